#include "controls/ProjectTile.h"

#include "controls/IconsUnit.h"
#include "controls/KitThread.h"
#include "core/services/MervoDPI.h"
#include "platform/Fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

QImage HamburgerPng1;
QImage HamburgerPng2;
QImage HamburgerPngW;
int PlayButtonIndex = -1;
int PauseButtonIndex = -1;

namespace {

constexpr TColor DarkText = 0x3D3D4D;
constexpr TColor SoftText = 0x7070A7;
constexpr TColor GreyText = 0x808080;
constexpr char16_t CloudGlyph = 0xF0C2;
// A flag the stored files carry that the installed icon font (4.7) lacks, and its stand-in.
constexpr char16_t MissingFlagGlyph = 0xF466;
constexpr char16_t MissingFlagStandIn = 0xF1B2;
constexpr int BaseFontSize = 10;

struct TTileFonts
{
    QFont Regular;
    QFont Bold;
    QFont Glyphs;
    int LineHeight = 0;    // of the bold name font
    int RegularHeight = 0; // of the regular font
};

// Built once: a tile repaints every second and must not look fonts up each time.
const TTileFonts& TileFonts()
{
    static const TTileFonts fonts = [] {
        TTileFonts f;
        f.Regular = FaceFont(QStringLiteral("Calibri"), BaseFontSize);
        f.Bold = f.Regular;
        f.Bold.setBold(true);
        f.Glyphs = FaceFont(QStringLiteral("FontAwesome"), BaseFontSize);
        f.LineHeight = QFontMetrics(f.Bold).height();
        f.RegularHeight = QFontMetrics(f.Regular).height();
        return f;
    }();
    return fonts;
}

int S(int n)
{
    return ScaleToDPI(n);
}

// A rectangle by its edges, right and bottom exclusive.
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void DrawTextIn(QPainter& canvas, const QRect& rect, const QString& text)
{
    if (rect.width() <= 0 || text.isEmpty())
        return;
    const QString shown = canvas.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

// Text with its cell's top-left corner at (x, y).
void TextOut(QPainter& canvas, int x, int y, const QString& text)
{
    canvas.drawText(QPoint(x, y + canvas.fontMetrics().ascent()), text);
}

int ImageHeight(const QImage& image)
{
    return static_cast<int>(image.deviceIndependentSize().height());
}

void DrawPicture(QPainter& canvas, const QImage& image, int x, int y)
{
    canvas.drawImage(QRectF(QPointF(x, y), image.deviceIndependentSize()), image);
}

void DrawButtonIcon(QPainter& canvas, int index, int x, int y, bool full)
{
    if (index < 0)
        return;
    GetIconLibrary().SmallImageList().Draw(canvas, x, y, index, full);
}

// The pen of text drawn on a tile: the tile's own shade where it reads on the background,
// else darker or lighter until it does (a running or selected row is far from white). The
// pen aims past 4.5:1: the thin strokes of the small regular face rarely cover a whole pixel,
// so the ink on the screen is always a little paler than the pen.
constexpr double PenContrast = 5.0;

void SetTextPen(QPainter& canvas, TColor text, TColor background)
{
    canvas.setPen(ToQColor(ReadableTextColor(text, background, PenContrast)));
}

// The menu glyph of a list row: the grey look where it stands off the row (3:1, as a control's
// symbol needs), else the dark or the white look, whichever stands off it more.
const QImage& RowMenuGlyph(TColor background)
{
    constexpr TColor Grey = 0x808080;
    constexpr TColor Dark = 0x4D3D3D;
    if (ContrastRatio(Grey, background) >= 3.0 || HamburgerPng2.isNull() || HamburgerPngW.isNull())
        return HamburgerPng1;
    return ContrastRatio(Dark, background) >= ContrastRatio(clWhite, background) ? HamburgerPng2
                                                                                 : HamburgerPngW;
}

void DrawPopupTile(QPainter& canvas, TProjectData& project, const QRect& r, bool compact,
                   TAeroButtonState state, TColor background, const QImage* picture, int size,
                   int button)
{
    const TTileFonts& fonts = TileFonts();
    const int left = r.left();
    const int top = r.top();
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    const int bar = S(26);
    canvas.fillRect(Edges(left, top, left + bar, bottom), ToQColor(project.GetColor()));

    DrawButtonIcon(canvas, button, left + (bar - 16) / 2, (top + bottom - 16) / 2,
                   compact || state == bsNormal);
    if (picture)
        DrawPicture(canvas, *picture, left + S(30), top + (bar - size) / 2);
    else
        DrawHVANIcon(canvas, left + S(30), top + (bar - size) / 2, size, project.GetColor());

    const int lineHeight = fonts.LineHeight;
    // The time is never cut and the name never runs into it: the layout's own boxes overlap
    // in the normal tile and are too small for a long total ("1933 h 19 m"), and in the narrow
    // one the time box (14 pixels, not scaled) holds no time at all, so the time box grows to
    // its text and the name ends before the time.
    const QString time = project.GetTotalTimeStr(compact ? ptlCompact : ptlDefault);
    SetTextPen(canvas, DarkText, background);
    canvas.setFont(fonts.Regular);
    const int timeRight = compact ? right - S(26) : right - S(21);
    int timeLeft = compact ? right - 40 : right - S(80);
    // Rounded up: elision measures the text's real width, and a box a fraction too narrow
    // cuts the last letters. A grown time keeps a small gap before the menu glyph.
    if (!time.isEmpty()) {
        const int needed = static_cast<int>(
            std::ceil(QFontMetricsF(canvas.font(), canvas.device()).horizontalAdvance(time)));
        timeLeft = std::min(timeLeft, timeRight - needed - (compact ? 0 : S(4)));
    }
    const int gap = time.isEmpty() ? 0 : S(4);
    const int nameRight = std::min(compact ? right - S(40) : right - S(75), timeLeft - gap);
    DrawTextIn(canvas, Edges(timeLeft, top + S(5), timeRight, top + S(5) + lineHeight), time);
    canvas.setFont(fonts.Bold);
    DrawTextIn(canvas, Edges(left + S(34) + size, top + S(5), nameRight, top + S(5) + lineHeight),
               project.GetName());
    canvas.setFont(fonts.Regular);

    // The look the state asks for where it stands off the tile, else the one that does (a
    // white glyph vanishes on a plain, light tile).
    const bool dark = state == bsHot || state == bsPressed;
    const QImage& glyph = compact ? HamburgerPng1
                          : ContrastRatio(dark ? TColor(0x4D3D3D) : clWhite, background) >= 3.0
                              ? (dark ? HamburgerPng2 : HamburgerPngW)
                              : RowMenuGlyph(background);
    if (!glyph.isNull()) {
        const int h = ImageHeight(HamburgerPng1.isNull() ? glyph : HamburgerPng1);
        DrawPicture(canvas, glyph, right - (bar + h) / 2 - 1, top + (bar - h) / 2);
    }
}

void DrawListRow(QPainter& canvas, TProjectData& project, const QRect& r, TAeroButtonState state,
                 TColor background, const QImage* picture, int size)
{
    const TTileFonts& fonts = TileFonts();
    const int left = r.left();
    const int top = r.top();
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    const TColor projectColor = project.GetColor();
    canvas.fillRect(Edges(left, top, left + 10, bottom), ToQColor(projectColor));

    const int iconTop = top + (r.height() - size) / 2;
    if (picture)
        DrawPicture(canvas, *picture, left + S(16), iconTop);
    else
        DrawHVANIcon(canvas, left + S(16), iconTop, size, projectColor);

    canvas.setFont(fonts.Regular);
    SetTextPen(canvas, SoftText, background);
    TextOut(canvas, left + S(22) + size, top + S(23), project.GetTotalTimeStr(ptlNone));

    const QFontMetrics regular(fonts.Regular);
    TProjectFlagList* flags = project.GetFlags();
    QString attr = project.GetAttrText();
    if (attr.size() > 10)
        attr = attr.left(8) + QStringLiteral("...");
    const int l = fonts.LineHeight;
    const bool cloud = project.GetCloud();

    QRect name;
    if (cloud)
        name = Edges(left + S(22) + size, top + 5, right - S(10) - S(26) - l, top + S(4) + l);
    else
        name = Edges(left + S(22) + size, top + S(5), right - S(10) - S(26), top + S(6) + l);
    if (cloud && project.GetCloudEmpty())
        name.setRight(name.right() - regular.horizontalAdvance(QStringLiteral("* ")));
    if (flags && !flags->empty())
        name.setRight(name.right() - l * static_cast<int>(flags->size()));
    if (!attr.isEmpty())
        name.setRight(name.right() - (regular.horizontalAdvance(attr) + l / 3));

    // The name rectangle shrinks to the text, so the marks follow the name closely.
    const QString projectName = project.GetName();
    // Rounded up: a width rounded down would make the eliding cut a name that fits.
    const int nameWidth =
        static_cast<int>(std::ceil(QFontMetricsF(fonts.Bold).horizontalAdvance(projectName)));
    if (nameWidth < name.width())
        name.setWidth(nameWidth);
    canvas.setFont(fonts.Bold);
    SetTextPen(canvas, project.GetArchived() ? GreyText : DarkText, background);
    DrawTextIn(canvas, name, projectName);
    int x = name.left() + name.width() + l / 3;
    const int y = name.top();
    const int nameBottom = name.top() + name.height();

    if (cloud) {
        canvas.setFont(fonts.Glyphs);
        SetTextPen(canvas, GreyText, background);
        TextOut(canvas, x, y + 3, QString(QChar(CloudGlyph)));
        x += l;
        if (project.GetCloudEmpty()) {
            canvas.setFont(fonts.Regular);
            TextOut(canvas, x, y - S(3), QStringLiteral("*"));
            x += regular.horizontalAdvance(QStringLiteral("*"));
        }
        x += l / 3;
    }
    if (flags) {
        canvas.setFont(fonts.Glyphs);
        for (TProjectFlag& flag : *flags) {
            canvas.setPen(ToQColor(flag.Color == clNone ? projectColor : flag.Color));
            const char16_t glyph = flag.Flag == MissingFlagGlyph ? MissingFlagStandIn : flag.Flag;
            TextOut(canvas, x, y + 3, QString(QChar(glyph)));
            flag.FlagRect = Edges(x - left, y - top + 3, x + l - left, nameBottom - top);
            x += l;
        }
    }
    if (!attr.isEmpty()) {
        canvas.setFont(fonts.Regular);
        SetTextPen(canvas, GreyText, background);
        TextOut(canvas, x, y + 2, attr);
    }
    if (state == bsHot && !HamburgerPng1.isNull()) {
        const QImage& glyph = RowMenuGlyph(background);
        const int h = ImageHeight(glyph);
        DrawPicture(canvas, glyph, right - (S(26) + h) / 2 - 1, (top + bottom - h) / 2);
    }
}

} // namespace

void DrawHVANIcon(QPainter& canvas, int left, int top, int size, TColor color)
{
    const QColor c = ToQColor(color);
    canvas.fillRect(Edges(left, top, left + size, top + size / 2), c);
    canvas.fillRect(Edges(left, top, left + size / 2, top + size), c);
}

void DrawProjectTile(QPainter& canvas, TProjectData& project, const QRect& rect, THVanLayout layout,
                     TAeroButtonState state, TColor background)
{
    AssertKitThread();
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.fillRect(rect, ToQColor(background));
    const QImage* picture = project.GetImage(layout == ptlNone);
    if (picture && picture->isNull())
        picture = nullptr;
    const int size = picture ? static_cast<int>(picture->deviceIndependentSize().width())
                             : (layout == ptlNone ? 32 : 16);
    const int button = project.GetActive() ? PauseButtonIndex : PlayButtonIndex;
    switch (layout) {
    case ptlDefault:
        DrawPopupTile(canvas, project, rect, false, state, background, picture, size, button);
        break;
    case ptlCompact:
        DrawPopupTile(canvas, project, rect, true, state, background, picture, size, button);
        break;
    case ptlNone:
        DrawListRow(canvas, project, rect, state, background, picture, size);
        break;
    }
    canvas.restore();
}

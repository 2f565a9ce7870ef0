// Draws the program's icon artwork and writes it as an icon library: every icon at 16, 24, 32
// and 48 pixels as 32-bit images with their masks (48 for the 24- and 32-pixel lists' twins on
// dense screens). Run at build time; with --sheet it also writes
// a contact sheet of the icons and the menu glyphs for a look, with --menu-glyphs the menu
// glyph pictures of the kit's resources, with --colorpick the colour picker's eyedropper
// picture and cursor, with --program-icon the program's desktop icon in the hicolor sizes.

#include "controls/IconImage.h"
#include "controls/IconLibrary.h"
#include "platform/Fonts.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

// Every design is drawn on a 32 × 32 grid and scaled to the image's size.
using TArtwork = std::function<void(QPainter&)>;

const QColor Grey(0x70, 0x70, 0x78);
const QColor Dark(0x3D, 0x3D, 0x4D);
const QColor Blue(0x2B, 0x6C, 0xC4);
const QColor Green(0x2E, 0x9E, 0x4F);
const QColor Red(0xD0, 0x3B, 0x3B);
const QColor Amber(0xF2, 0xB1, 0x1B);

// Round caps reach half the pen's width past both ends of a line, so a stroke needs that much room
// to the edge of the grid.
QPen Stroke(const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& color)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, color);
}

// A round button face that stays readable on any project colour.
void RoundFace(QPainter& p)
{
    p.setPen(QPen(QColor(0, 0, 0, 60), 1.2));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
}

// The hands show three o'clock. The rim is centred on the radius and adds 1.3 outside it, so a
// radius of 12.5 around (16, 16) reaches 29.8 of the 32 units.
void ClockFace(QPainter& p, QPointF centre, qreal radius, const QColor& rim)
{
    p.setPen(Stroke(rim, 2.6));
    p.setBrush(Qt::white);
    p.drawEllipse(centre, radius, radius);
    p.setPen(Stroke(Dark, 2.2));
    p.drawLine(centre, centre + QPointF(0, -radius * 0.62));
    p.drawLine(centre, centre + QPointF(radius * 0.5, 0));
}

// The head is a circle and the body starts 0.9 × scale below it (5.5 - 4.6), which leaves a gap
// between the two. All offsets grow with scale from the centre of the head.
void Person(QPainter& p, QPointF head, qreal scale, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(head, 4.6 * scale, 4.6 * scale);
    QPainterPath body;
    const QRectF shoulders(head.x() - 8.5 * scale, head.y() + 5.5 * scale, 17 * scale, 16 * scale);
    body.moveTo(shoulders.left(), shoulders.bottom() - 4 * scale);
    // Starting at the left (180 degrees), a sweep of -180 runs clockwise over the top to the
    // right. Straight sides of 4 × scale then join the ellipse's middle to the flat base.
    body.arcTo(shoulders, 180, -180);
    body.lineTo(shoulders.right(), shoulders.bottom() - 4 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

// Pairs each icon's name in the library with its drawing. The drawings count on Render for the
// 32-unit scale, antialiasing and a transparent ground, and set the pen and brush they need
// themselves.
QList<std::pair<QString, TArtwork>> Artwork()
{
    QList<std::pair<QString, TArtwork>> list;
    list.append({QStringLiteral("GrayArrowDown"), [](QPainter& p) {
                     Triangle(p, {8, 11}, {24, 11}, {16, 21}, Grey);
                 }});
    list.append({QStringLiteral("GrayArrowRight"), [](QPainter& p) {
                     Triangle(p, {12, 8}, {12, 24}, {22, 16}, Grey);
                 }});
    list.append({QStringLiteral("GrayClose"), [](QPainter& p) {
                     p.setPen(Stroke(Grey, 3.4));
                     p.drawLine(QPointF(9, 9), QPointF(23, 23));
                     p.drawLine(QPointF(23, 9), QPointF(9, 23));
                 }});
    list.append({QStringLiteral("PlayButton"), [](QPainter& p) {
                     RoundFace(p);
                     Triangle(p, {12.5, 9}, {12.5, 23}, {23.5, 16}, Green);
                 }});
    list.append({QStringLiteral("PauseButton"), [](QPainter& p) {
                     RoundFace(p);
                     p.fillRect(QRectF(10.5, 9.5, 4, 13), Red);
                     p.fillRect(QRectF(17.5, 9.5, 4, 13), Red);
                 }});
    list.append({QStringLiteral("MinimizeButton"), [](QPainter& p) {
                     p.setPen(Stroke(Grey, 3.4));
                     p.drawLine(QPointF(8, 22), QPointF(24, 22));
                 }});
    list.append({QStringLiteral("AdminButton"), [](QPainter& p) {
                     QPainterPath shield;
                     shield.moveTo(16, 3);
                     shield.lineTo(27, 7);
                     shield.cubicTo(27, 18, 23, 25, 16, 29);
                     shield.cubicTo(9, 25, 5, 18, 5, 7);
                     shield.closeSubpath();
                     p.fillPath(shield, Blue);
                     p.setPen(Stroke(Qt::white, 2.8));
                     p.drawPolyline(QPolygonF({{10.5, 16}, {14.5, 20}, {21.5, 12}}));
                 }});
    list.append({QStringLiteral("Alert"), [](QPainter& p) {
                     QPainterPath sign;
                     sign.moveTo(16, 3);
                     sign.lineTo(30, 28);
                     sign.lineTo(2, 28);
                     sign.closeSubpath();
                     p.setPen(Stroke(QColor(0xC2, 0x86, 0x00), 1.5));
                     p.setBrush(Amber);
                     p.drawPath(sign);
                     p.setPen(Stroke(Dark, 3.2));
                     p.drawLine(QPointF(16, 11), QPointF(16, 19));
                     p.drawPoint(QPointF(16, 24));
                 }});
    list.append({QStringLiteral("Enter"), [](QPainter& p) {
                     p.setPen(Stroke(Green, 3.4));
                     p.setBrush(Qt::NoBrush);
                     p.drawPolyline(QPolygonF({{25, 6}, {25, 19}, {9, 19}}));
                     // The line ends at x = 9, inside the arrowhead that spans 4 to 12, so its
                     // round cap is covered and the tip stays sharp.
                     Triangle(p, {4, 19}, {12, 12}, {12, 26}, Green);
                 }});
    list.append({QStringLiteral("Help"), [](QPainter& p) {
                     p.setPen(Qt::NoPen);
                     p.setBrush(Blue);
                     p.drawEllipse(QRectF(2, 2, 28, 28));
                     QFont font = FaceFont(QStringLiteral("DejaVu Sans"));
                     font.setBold(true);
                     // The size is in grid units because the painter's scale applies to text too:
                     // 20 becomes 10 pixels in the 16-pixel image and 30 in the 48-pixel one.
                     font.setPixelSize(20);
                     p.setFont(font);
                     p.setPen(Qt::white);
                     p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("?"));
                 }});
    list.append({QStringLiteral("Timer"), [](QPainter& p) { ClockFace(p, {16, 16}, 12.5, Blue); }});
    list.append({QStringLiteral("DownArrow"), [](QPainter& p) {
                     // The shaft runs to 17 while the head starts at 15; the overlap of 2 units
                     // prevents a pale seam where two antialiased edges would meet.
                     p.fillRect(QRectF(12.5, 4, 7, 13), Blue);
                     Triangle(p, {5, 15}, {27, 15}, {16, 28}, Blue);
                 }});
    list.append({QStringLiteral("UpArrow"), [](QPainter& p) {
                     p.fillRect(QRectF(12.5, 15, 7, 13), Blue);
                     Triangle(p, {5, 17}, {27, 17}, {16, 4}, Blue);
                 }});
    list.append({QStringLiteral("Updater2"), [](QPainter& p) {
                     p.setPen(Stroke(Green, 3.4));
                     p.setBrush(Qt::NoBrush);
                     const QRectF ring(6, 6, 20, 20);
                     // drawArc takes sixteenths of a degree, counted counter-clockwise from three
                     // o'clock. The arcs cover 30 to 170 and 210 to 350 degrees, and the
                     // arrowheads sit at the 40-degree gaps on the left and right.
                     p.drawArc(ring, 30 * 16, 140 * 16);
                     p.drawArc(ring, 210 * 16, 140 * 16);
                     Triangle(p, {3.5, 12}, {12, 12.5}, {6.5, 19.5}, Green);
                     Triangle(p, {28.5, 20}, {20, 19.5}, {25.5, 12.5}, Green);
                 }});
    list.append({QStringLiteral("Users"), [](QPainter& p) {
                     // Painting order is depth: the smaller, paler figure comes first so that the
                     // blue one covers it where they overlap.
                     Person(p, {21, 9}, 0.85, QColor(0x7F, 0xA7, 0xDB));
                     Person(p, {12, 11}, 1.0, Blue);
                 }});
    list.append({QStringLiteral("Play-Stop"), [](QPainter& p) {
                     Triangle(p, {3, 5}, {3, 27}, {18, 16}, Green);
                     p.fillRect(QRectF(19, 10, 11, 12), Red);
                 }});
    list.append({QStringLiteral("Stopwatch"), [](QPainter& p) {
                     p.fillRect(QRectF(13, 1.5, 6, 3.5), Dark);
                     p.setPen(Stroke(Dark, 2.6));
                     p.drawLine(QPointF(16, 5), QPointF(16, 7));
                     p.drawLine(QPointF(25, 8), QPointF(27, 6));
                     ClockFace(p, {16, 18.5}, 11, Dark);
                 }});
    return list;
}

// Each size is drawn anew from the vector design, not shrunk from a larger picture: at 16 pixels
// the scale is 0.5, so a 3.4 stroke becomes 1.7 pixels. The image must be cleared first, as a new
// QImage holds undefined pixels.
QImage Render(const TArtwork& art, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(side / 32.0, side / 32.0);
    art(p);
    return image;
}

// The menu glyph of the project tiles: three bars, in three looks.
QImage MenuGlyph(const QColor& color, int scale)
{
    QImage image(16 * scale, 16 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The bars fill rows 4-5, 7-8 and 10-11 with one empty row between them. Their edges are whole
    // numbers times a whole scale, so they stay sharp without antialiasing.
    for (int y : {4, 7, 10})
        p.fillRect(QRect(2 * scale, y * scale, 12 * scale, 2 * scale), color);
    return image;
}

struct TGlyphLook
{
    const char* Name = nullptr;
    QColor Color;
};

// Both the glyph files and the last row of the contact sheet come from this table. The sheet is
// four columns wide, so a fifth look would fall outside it.
const TGlyphLook GlyphLooks[] = {
    {"HAMBURGER1", QColor(0x80, 0x80, 0x80)},
    {"HAMBURGER2", QColor(0x3D, 0x3D, 0x4D)},
    {"HAMBURGERW", QColor(0xFF, 0xFF, 0xFF)},
};

// The program's own icon for the desktop's menus and docks: the tray's timer glyph (a square
// with its top-right quarter cut out) on the header's dark tile. Drawn per size on whole pixels
// so the small sizes stay crisp.
QImage ProgramIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = side / 6.0;
    p.setPen(Qt::NoPen);
    p.setBrush(Dark);
    p.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    // For side 22 the margin is 4.84 rounded to 5, half is (22 - 10) / 2 = 6 and left is (22 - 12)
    // / 2 = 5. Working from half keeps the glyph's quarters equal.
    const int margin = qRound(side * 0.22);
    const int half = (side - 2 * margin) / 2;
    const int left = (side - 2 * half) / 2;
    const QColor glyph(0x4C, 0xC2, 0x6E);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(left, left, half, half), glyph);
    p.fillRect(QRect(left, left + half, 2 * half, half), glyph);
    return image;
}

bool WriteProgramIcons(const QString& folder)
{
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // arg replaces both %1 marks, so 48 gives /48x48/apps. mkpath also succeeds for a folder
        // that exists; the first failure ends the loop and keeps the icons written before it.
        const QString dir = folder + QStringLiteral("/%1x%1/apps").arg(side);
        if (!QDir().mkpath(dir) ||
            !ProgramIcon(side).save(dir + QStringLiteral("/hourvane.png"), "PNG"))
            return false;
    }
    return true;
}

// The folder must exist, since it is not created here and save then returns false. Each look gets
// a 16-pixel file and a 32-pixel one whose @2x ending is the name Qt looks for on dense screens.
bool WriteMenuGlyphs(const QString& folder)
{
    for (const TGlyphLook& look : GlyphLooks) {
        const QString base = folder + QLatin1Char('/') + QLatin1String(look.Name);
        if (!MenuGlyph(look.Color, 1).save(base + QStringLiteral(".png")) ||
            !MenuGlyph(look.Color, 2).save(base + QStringLiteral("@2x.png")))
            return false;
    }
    return true;
}

// The eyedropper, its tip at the origin and its bulb up and to the right, drawn along an axis
// of the given length. The cursor look is white with a black outline, readable on any desktop.
void Eyedropper(QPainter& p, QPointF tip, qreal length, bool cursor)
{
    p.save();
    p.translate(tip);
    // With y pointing down, -45 degrees turns the x axis up and to the right. The parts below can
    // then be laid out along a straight axis, from the tip at 0 to the end of the bulb at 0.98 ×
    // length.
    p.rotate(-45);
    const qreal l = length;
    const QColor outline = cursor ? QColor(Qt::black) : Dark;
    const qreal pen = cursor ? l / 14.0 : l / 16.0;
    QPainterPath tube;
    tube.moveTo(0, 0);
    tube.lineTo(0.14 * l, -0.09 * l);
    tube.lineTo(0.58 * l, -0.09 * l);
    tube.lineTo(0.58 * l, 0.09 * l);
    tube.lineTo(0.14 * l, 0.09 * l);
    tube.closeSubpath();
    p.setPen(Stroke(outline, pen));
    p.setBrush(cursor ? QColor(Qt::white) : QColor(0xDD, 0xEA, 0xF6));
    p.drawPath(tube);
    if (!cursor) {
        // The drawn-up colour in the glass.
        p.setPen(Qt::NoPen);
        p.setBrush(Blue);
        p.drawRect(QRectF(0.16 * l, -0.05 * l, 0.26 * l, 0.1 * l));
    }
    // The pen is set again because the liquid above was drawn without one.
    p.setPen(Stroke(outline, pen));
    p.setBrush(cursor ? QColor(Qt::white) : Grey);
    p.drawRoundedRect(QRectF(0.56 * l, -0.2 * l, 0.1 * l, 0.4 * l), 0.03 * l, 0.03 * l);
    p.setBrush(cursor ? QColor(Qt::white) : Dark);
    p.drawRoundedRect(QRectF(0.66 * l, -0.15 * l, 0.32 * l, 0.3 * l), 0.14 * l, 0.14 * l);
    p.restore();
}

// The eyedropper alone on a transparent square of side logical pixels at a scale.
QImage EyedropperImage(int side, int scale, QPointF tip, qreal length, bool cursor)
{
    QImage image(side * scale, side * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    Eyedropper(p, tip, length, cursor);
    return image;
}

QImage ColorPickPicture(int scale)
{
    return EyedropperImage(16, scale, QPointF(1.5, 14.5), 18.0, false);
}

// 32 × 32 with the tip at the hot spot (8, 22).
QImage ColorPickCursor(int scale)
{
    // The half pixel puts the tip in the middle of pixel (8, 22). The tip and the hot spot must
    // move together, or clicks would pick a colour beside the tip.
    return EyedropperImage(32, scale, QPointF(8.5, 22.5), 19.0, true);
}

bool WriteColorPick(const QString& folder)
{
    const QString base = folder + QStringLiteral("/COLORPICK");
    return ColorPickPicture(1).save(base + QStringLiteral(".png")) &&
           ColorPickPicture(2).save(base + QStringLiteral("@2x.png")) &&
           ColorPickCursor(1).save(base + QStringLiteral("_CURSOR.png")) &&
           ColorPickCursor(2).save(base + QStringLiteral("_CURSOR@2x.png"));
}

// Shows the icons as decoded from the library's own data, not as drawn, so a fault in the encoding
// would be visible. The width allows four cells of 150 next to the name column of 140, one for
// each size main renders; a fifth size needs a wider sheet.
bool WriteSheet(const QString& fileName, const TIconLibrary& library)
{
    constexpr int Pitch = 56; // a row: the largest image and its margin
    const int cell = 150;
    const int rows = library.Icons().Count() + 1;
    QImage sheet(cell * 4 + 140, rows * Pitch + 10, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&sheet);
    p.setFont(FaceFont(QStringLiteral("DejaVu Sans"), 8));
    for (int i = 0; i < library.Icons().Count(); ++i) {
        const int top = 5 + i * Pitch;
        p.setPen(Qt::black);
        p.drawText(QRect(5, top, 130, Pitch - 8), Qt::AlignVCenter, library.Icons().Name(i));
        int x = 140;
        for (const auto& image : library.Icons().GetIcon(i)->Images()) {
            const QImage picture = DecodeIconData(image->IconData());
            p.drawImage(x, top + (Pitch - 8 - picture.height()) / 2, picture);
            // The same on a dark and a coloured ground, as tiles and popups show them.
            p.fillRect(QRect(x + 52, top, Pitch - 4, Pitch - 8), QColor(0x3D, 0x3D, 0x4D));
            p.drawImage(x + 54, top + (Pitch - 8 - picture.height()) / 2, picture);
            x += cell;
        }
    }
    const int top = 5 + library.Icons().Count() * Pitch;
    p.drawText(QRect(5, top, 130, 40), Qt::AlignVCenter, QStringLiteral("menu glyphs"));
    int x = 140;
    for (const TGlyphLook& look : GlyphLooks) {
        // The coloured ground makes the white look visible. Offsets 12 and 4 centre the 16- and
        // 32-pixel glyphs on the same line, 20 below the top.
        p.fillRect(QRect(x - 4, top, 60, 40), QColor(0x5B, 0x8D, 0xD6));
        p.drawImage(x, top + 12, MenuGlyph(look.Color, 1));
        p.drawImage(x + 20, top + 4, MenuGlyph(look.Color, 2));
        x += cell;
    }
    return sheet.save(fileName);
}

} // namespace

// Exits with 0 when all was written, 1 when writing failed and 2 for a wrong command line. The
// application object comes first because Qt's font handling needs it, and the font substitutions
// come before a drawing asks for a face.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--menu-glyphs"))
        return WriteMenuGlyphs(args[1]) ? 0 : 1;
    if (args.size() == 2 && args[0] == QLatin1String("--colorpick"))
        return WriteColorPick(args[1]) ? 0 : 1;
    if (args.size() == 2 && args[0] == QLatin1String("--program-icon"))
        return WriteProgramIcons(args[1]) ? 0 : 1;
    // Two arguments that matched no mode above end here, such as a library followed by --sheet
    // without a file name.
    if (args.isEmpty() || args.size() == 2 || args.size() > 3 ||
        (args.size() == 3 && args[1] != QLatin1String("--sheet"))) {
        std::fputs("usage: hv_iclgen <library.icl> [--sheet <sheet.png>]\n"
                   "       hv_iclgen --menu-glyphs <folder>\n"
                   "       hv_iclgen --colorpick <folder>\n"
                   "       hv_iclgen --program-icon <folder>\n",
                   stderr);
        return 2;
    }
    TIconLibrary library;
    for (const auto& [name, art] : Artwork()) {
        auto icon = std::make_unique<TAdvancedIcon>();
        for (int side : {16, 24, 32, 48}) {
            TIconResInfo info;
            // EncodeIconData fills info as well as returning the bytes, so it has to run before
            // the TIconImage is built from both.
            QByteArray data = EncodeIconData(Render(art, side), info);
            icon->Images().push_back(std::make_unique<TIconImage>(info, std::move(data)));
        }
        library.Icons().AddIcon(name, std::move(icon));
    }
    try {
        QDir().mkpath(QFileInfo(args[0]).absolutePath());
        library.SaveToFile(args[0]);
    } catch (const Exception& error) {
        std::fprintf(stderr, "hv_iclgen: %s\n", error.what());
        return 1;
    }
    // The sheet comes after the library is on disk, so when it fails the exit code is 1 although
    // the library has been written.
    if (args.size() == 3 && !WriteSheet(args[2], library)) {
        std::fputs("hv_iclgen: cannot write the sheet\n", stderr);
        return 1;
    }
    return 0;
}

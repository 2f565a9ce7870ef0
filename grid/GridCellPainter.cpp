// How a cell of the program's tables looks, for any grid model, on screen and in pictures.

#include "grid/GridCellPainter.h"

#include "grid/FloatGridModel.h"
#include "grid/GridFormatCodes.h"
#include "platform/FormatFloat.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <cmath>

// Paints one table cell at a time from a TFloatGridModel, with the cell's format code deciding
// what kind of cell it becomes. PaintCell is the centre: it strips the marks from the code,
// settles colours and font, fills heading backgrounds, then takes the first matching branch (group
// header, check box, bar, swatch, push button) or ends with plain text. The overridable hooks can
// change colours and font on the way or take over the drawing. Look supplies style, palette and
// alignments throughout, and the small painter guards hand the canvas back as it was, so cells can
// be painted one after another on one painter.
double GridScale = 1.0;

namespace {

// The contrast of two Qt colours through the one readability measure of platform/Color.
double ContrastRatio(const QColor& a, const QColor& b)
{
    // The leading :: reaches the global function; the plain name would find this wrapper first.
    // QColor::rgb() reports full opacity, so transparency plays no part in the result.
    return ::ContrastRatio(QRgbToColor(a.rgb()), QRgbToColor(b.rgb()));
}

// A text colour that can be read on every one of the fills (the ends of a gradient): black
// or white, or for a dimmed text (Dim) its colour moved just far enough toward them, so a
// greyed header stays grey, but legible.
QColor ReadableOn(const QColor& text, std::initializer_list<QColor> fills, bool dim)
{
    constexpr double Wanted = 4.5;
    // The contrast against the least favourable fill counts. With no fills the start value 21
    // stands and the text colour comes back unchanged.
    auto worst = [&](const QColor& c) {
        double ratio = 21;
        for (const QColor& fill : fills)
            ratio = std::min(ratio, ContrastRatio(c, fill));
        return ratio;
    };
    if (worst(text) >= Wanted)
        return text;
    // Picks whichever extreme keeps the better contrast on its own worst fill, so one choice
    // serves both ends of a gradient.
    const QColor target =
        worst(Qt::black) >= worst(Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
    if (!dim)
        return target;
    // Moves in steps of 5 percent and stops at the first legible mix. A channel at 0.5 heading for
    // black is 0.4 at step 4, since 0.5 + (0 - 0.5) * 0.2 = 0.4. The alpha stays that of the text.
    for (int step = 1; step < 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed = QColor::fromRgbF(
            float(text.redF() + (target.redF() - text.redF()) * t),
            float(text.greenF() + (target.greenF() - text.greenF()) * t),
            float(text.blueF() + (target.blueF() - text.blueF()) * t), text.alphaF());
        if (worst(mixed) >= Wanted)
            return mixed;
    }
    return target;
}

// Use the returned reference before asking for another picture: a later insert into the hash may
// move its entries.
const QImage& Picture(const char* name)
{
    // Loaded once; the module's pictures live as long as the program.
    static QHash<QByteArray, QImage> pictures;
    auto it = pictures.find(QByteArray(name));
    if (it == pictures.end())
        it = pictures.insert(QByteArray(name),
                             QImage(QStringLiteral(":/pictures/") + QString::fromLatin1(name) +
                                    QStringLiteral(".png")));
    return *it;
}

} // namespace

// Saves the whole painter state, clipping and transform included, which TCellPainterState does not
// cover. Guards on one painter must end in the reverse order of their creation, as block scope
// ensures, because save and restore work as a stack.
TPainterState::TPainterState(QPainter& p) : fPainter(p)
{
    fPainter.save();
}

TPainterState::~TPainterState()
{
    fPainter.restore();
}

namespace {

// Gives the painter back the pen, brush and font a cell changes, also on an exception: a whole
// save and restore of the painter costs more than the rest of a plain cell.
class TCellPainterState
{
public:
    // Takes copies of the three values; the painter itself is held by reference and must outlive
    // the guard.
    explicit TCellPainterState(QPainter& p)
        : fPainter(p), fPen(p.pen()), fBrush(p.brush()), fFont(p.font())
    {
    }
    ~TCellPainterState()
    {
        fPainter.setPen(fPen);
        fPainter.setBrush(fBrush);
        SetFontIfOther(fPainter, fFont);
    }
    // A copy would put the old values back a second time, at some later moment.
    TCellPainterState(const TCellPainterState&) = delete;
    TCellPainterState& operator=(const TCellPainterState&) = delete;

    // A font handed to the painter costs its engine a change even when it is the same one.
    static void SetFontIfOther(QPainter& painter, const QFont& font)
    {
        if (!(painter.font() == font))
            painter.setFont(font);
    }

private:
    QPainter& fPainter;
    QPen fPen;
    QBrush fBrush;
    QFont fFont;
};

} // namespace

QColor GridColorToQColor(TColor color, const QPalette& palette)
{
    // A cell without a colour of its own shows the window colour.
    if (color == clNone || color == clDefault)
        return palette.color(QPalette::Base);
    return ToQColor(color);
}

QColor GridDataLineColor(const QPalette& palette)
{
    return palette.color(QPalette::Midlight).darker(108);
}

TColor GridFixedLineColor(TGridDrawingStyle style)
{
    return style == gdsClassic ? clBlack : ChangeLuminance(ColorToRGB(0xFF00000F), -45);
}

// Returns a copy, so callers may bind it to a const reference, which keeps it alive to the end of
// their scope. Without a palette in Look the application's current one is asked for on each call.
QPalette TGridCellPainter::Palette() const
{
    return Look.Palette ? *Look.Palette : QApplication::palette();
}

// Leaves color as it came in, so the value PaintCell chose beforehand stands unless an override
// writes another.
void TGridCellPainter::GetCellColor(const TFloatGridModel& /*model*/, int /*col*/, int /*row*/,
                                    TColor& /*color*/)
{
}

void TGridCellPainter::GetTextColor(const TFloatGridModel& /*model*/, int /*col*/, int /*row*/,
                                    TColor& /*color*/)
{
}

void TGridCellPainter::GetCellFont(const TFloatGridModel& /*model*/, int /*col*/, int /*row*/,
                                   QFont& /*font*/)
{
}

// Reached only when DrawsOwnCells() is true. An override that sets defaultDraw to false ends
// PaintCell right after it; left true, the normal drawing follows on top.
void TGridCellPainter::DrawOwnCell(QPainter& /*canvas*/, int /*row*/, int /*col*/,
                                   const QRect& /*rect*/, TGridDrawState /*state*/,
                                   bool /*disabled*/, bool& /*defaultDraw*/)
{
}

void TGridCellPainter::DrawFixedBackground(QPainter& canvas, const QRect& rect)
{
    const QPalette& pal = Palette();
    if (Look.DrawingStyle == gdsThemed) {
        QStyleOptionHeader option;
        option.palette = pal;
        // One pixel larger on each side, so the outermost edge the style draws falls outside the
        // cell.
        option.rect = rect.adjusted(-1, -1, 1, 1);
        option.state = QStyle::State_Raised | QStyle::State_Enabled;
        option.position = QStyleOptionHeader::Middle;
        QApplication::style()->drawControl(QStyle::CE_HeaderSection, &option, &canvas, nullptr);
    } else if (Look.DrawingStyle == gdsGradient) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, GridColorToQColor(Look.GradientStartColor, pal));
        gradient.setColorAt(1, GridColorToQColor(Look.GradientEndColor, pal));
        canvas.fillRect(rect, gradient);
    } else {
        canvas.fillRect(rect, GridColorToQColor(Look.FixedColor, pal));
    }
}

// The panel goes first and the arrow over it, both with the same option object, whose rectangle is
// narrowed in between. A square 18 wide gets an inset of 18 / 4 = 4, leaving 10 for the arrow;
// narrow squares keep an inset of at least 2.
void TGridCellPainter::DrawDropDownButton(QPainter& canvas, const QRect& square)
{
    QStyle* style = QApplication::style();
    QStyleOption option;
    option.palette = Palette();
    option.rect = square;
    option.state = QStyle::State_Enabled;
    style->drawPrimitive(Look.DrawingStyle == gdsClassic ? QStyle::PE_PanelButtonBevel
                                                         : QStyle::PE_PanelButtonTool,
                         &option, &canvas, nullptr);
    const int inset = std::max(2, square.width() / 4);
    option.rect = square.adjusted(inset, inset, -inset, -inset);
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &canvas, nullptr);
}

// Measures with the font set on the canvas at that moment, so the caller must set font and pen
// first. Vertical centring is added here; callers pass only the horizontal alignment. An empty
// text or a box without width draws nothing, which lets PaintCell pass boxes shrunk by margins and
// buttons.
void TGridCellPainter::PaintCellText(QPainter& canvas, const QRect& box, const QString& text,
                                     Qt::Alignment alignment, Qt::TextElideMode elide)
{
    if (text.isEmpty() || box.width() <= 0)
        return;
    const QString shown = canvas.fontMetrics().elidedText(text, elide, box.width());
    canvas.drawText(box, static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                    shown);
}

// The order of the steps matters: code marks come off before the kind is tested, the drop-down
// square narrows rect before anything else is laid out, colours are final before the contrast
// check, and heading backgrounds are filled before any text. A branch that recognises its kind
// returns, so an earlier test wins over a later one. With interactive false no drop-down square
// appears; with onScreen false the selection tint and the heading styles are left out.
void TGridCellPainter::PaintCell(QPainter& canvas, const TFloatGridModel& model, int col, int row,
                                 const QRect& cellRect, TGridDrawState state, bool onScreen,
                                 double scale, bool interactive)
{
    const bool fixedCell = col < model.FixedCols() || row < model.FixedRows();
    QString code = model.GetFormat(col, row);
    if (HasDurationPrefix(code))
        code = code.mid(3);
    QString lcode = code.toLower();
    // A row height of -1 marks a hidden row; only a group header row is still painted then.
    if (model.GridCells().RowHeight(row) == -1 && lcode != QLatin1String("h"))
        return;
    // For a fixed cell this is true only off screen. On screen such a cell is caught by the
    // separate test fixedCell && onScreen, which is why the two conditions appear together further
    // down.
    const bool fixedLook =
        fixedCell ? !onScreen
                  : (lcode.startsWith(QLatin1Char('"')) || lcode.startsWith(QLatin1Char('s')) ||
                     lcode == QLatin1String("f") || lcode == QLatin1String("h"));
    // Covers every return below, so no branch has to put pen, brush or font back itself.
    TCellPainterState restore(canvas);
    QRect rect = cellRect;
    const QPalette& pal = Palette();

    bool disabled = !Look.Enabled || !model.CellsEnabled();
    bool hasButton = false;
    // Takes the marks off the front in the fixed order #, r, d. From "#d0.00" the # sets
    // hasButton, the d sets disabled, and "0.00" remains. The size test keeps a code that consists
    // of a single such letter. With markButton false the marks are removed but neither flag
    // changes.
    auto reduce = [&](QString& c, bool markButton) {
        if (c.size() > 1 && c[0] == QLatin1Char('#')) {
            c.remove(0, 1);
            hasButton = hasButton || markButton;
        }
        if (c.size() > 1 && c[0].toLower() == QLatin1Char('r'))
            c.remove(0, 1);
        if (c.size() > 1 && c[0].toLower() == QLatin1Char('d')) {
            c.remove(0, 1);
            disabled = disabled || markButton;
        }
    };
    reduce(code, true);
    lcode = code.toLower();
    if (!model.GetCellEnabled(col, row))
        disabled = true;

    // Drop-down square of list cells.
    if (!fixedCell && interactive && model.MayEdit() &&
        (lcode.startsWith(QLatin1Char('[')) || lcode.startsWith(QLatin1String("$[")) ||
         lcode.contains(QLatin1String("lookup")) ||
         lcode.contains(QLatin1String("listcheckbox")))) {
        // QRect::right() is the last pixel inside, hence the + 1. In a cell spanning 0 to 99 and
        // 20 high, the square covers 80 to 99 and rect then ends at 79, so text and fill stay
        // clear of the button.
        const int side = std::min(rect.height(), rect.width());
        const QRect square(rect.right() - side + 1, rect.top(), side, rect.height());
        canvas.fillRect(square, Look.Focused ? GridColorToQColor(model.RowColor(row), pal)
                                             : pal.color(QPalette::Base));
        DrawDropDownButton(canvas, square.adjusted(1, 1, -1, -1));
        rect.setRight(square.left() - 1);
    }

    // Colours: the row's background, text by kind; the screens' events have the last word.
    TColor brush = model.RowColor(row);
    TColor text = IsDollarTextFormat(code) ? model.StringColor() : 0xFF000008;
    QFont font = canvas.font();
    // The selection shift comes after the event, so a colour set by the screen is tinted too when
    // the cell is selected.
    auto applyCellColor = [&](TGridDrawState s) {
        GetCellColor(model, col, row, brush);
        if (s & gdSelected)
            brush = ChangeLuminance(ColorToRGB(brush), model.SelectionLumaOffset());
    };
    auto applyTextColor = [&] {
        GetTextColor(model, col, row, text);
        GetCellFont(model, col, row, font);
    };

    if (DrawsOwnCells()) {
        // Without the focus the handler sees no state flags, and applyCellColor adds no selection
        // shift; a selected cell gets fixed text and background colours instead.
        TGridDrawState drawState = Look.Focused ? state : 0;
        if (!Look.Focused && (state & gdSelected)) {
            text = 0xFF000008;
            brush = 0xFF000005;
        }
        if (disabled)
            text = (fixedCell || fixedLook) ? model.ReadOnlyColorFixed() : model.ReadOnlyColor();
        applyCellColor(drawState);
        applyTextColor();
        canvas.setBrush(GridColorToQColor(brush, pal));
        canvas.setPen(GridColorToQColor(text, pal));
        canvas.setFont(font);
        bool defaultDraw = true;
        {
            // A full save, because the handler may change clipping, transform or anything else on
            // the painter.
            TPainterState handlerState(canvas);
            DrawOwnCell(canvas, row, col, rect, drawState, disabled, defaultDraw);
        }
        if (!defaultDraw)
            return;
        // The format is read again, so a change the handler made to it takes effect. The flags for
        // button and disabled keep their values from the first reading.
        code = model.GetFormat(col, row);
        if (HasDurationPrefix(code))
            code = code.mid(3);
        reduce(code, false);
        lcode = code.toLower();
        brush = model.RowColor(row);
        text = IsDollarTextFormat(code) ? model.StringColor() : 0xFF000008;
        // handlerState has already restored the painter, so this is the font set before the
        // handler ran, with what GetCellFont made of it.
        font = canvas.font();
    }

    // A cell with code f shows the text of another cell: with ftColumn that of column 0 in its
    // row, with ftRows that of row 0 in its column. Cell (4, 2) under ftColumn reads (0, 2). Text
    // and alignment follow this source, while colours stay those of the cell itself.
    int srcCol = col, srcRow = row;
    if (lcode == QLatin1String("f")) {
        if (model.FormatType() == ftColumn && row >= model.FixedRows())
            srcCol = 0;
        else if (model.FormatType() == ftRows && col >= model.FixedCols())
            srcRow = 0;
    }
    const bool srcFixed = srcCol < model.FixedCols() || srcRow < model.FixedRows();

    // A font told what it already is still makes itself a private copy.
    const bool bold = (model.RowUpdate(row) && model.MakeChangedBold()) || model.RowBold(row);
    if (font.bold() != bold)
        font.setBold(bold);

    // In pictures a heading has a fixed grey and black and asks no event. Other cells start over
    // from the row colour, and state 0 keeps the selection out of the picture.
    if (!onScreen) {
        if (fixedLook) {
            brush = 0xC0C0C0;
            text = clBlack;
        } else {
            text = IsDollarTextFormat(code) ? model.StringColor() : clBlack;
            brush = model.RowColor(row);
            applyCellColor(0);
            applyTextColor();
        }
    } else if (!fixedLook && !fixedCell) {
        applyCellColor(state);
        applyTextColor();
    } else {
        brush = Look.FixedColor;
        text = 0xFF000012; // button text
    }
    // The read-only colour replaces the text colour, so the events are asked again to keep the
    // last word. GetTextColor and GetCellFont can thus run more than once per cell; an override
    // should set a value, not adjust the one it receives, or the change adds up.
    if (disabled) {
        text = (fixedCell || fixedLook) ? model.ReadOnlyColorFixed() : model.ReadOnlyColor();
        applyTextColor();
    }
    TCellPainterState::SetFontIfOther(canvas, font);
    const QColor brushColor = GridColorToQColor(brush, pal);
    QColor textColor = GridColorToQColor(text, pal);
    if (fixedLook || (fixedCell && onScreen)) {
        // Header texts stay readable on the fill drawn under them, a read-only column's too.
        if (!onScreen || Look.DrawingStyle == gdsClassic) {
            textColor = ReadableOn(textColor, {brushColor}, disabled);
        } else if (Look.DrawingStyle == gdsGradient) {
            textColor = ReadableOn(textColor,
                                   {GridColorToQColor(Look.GradientStartColor, pal),
                                    GridColorToQColor(Look.GradientEndColor, pal)},
                                   disabled);
        } else {
            // The style draws the themed header, so its exact fill is not known here; a lighter
            // and a darker shade of the button colour stand for its range.
            const QColor button = pal.color(QPalette::Button);
            textColor = ReadableOn(textColor, {button.lighter(112), button.darker(112)}, disabled);
        }
    } else if (disabled) {
        // A read-only cell's text stays readable, only dimmer: the default read-only colour is
        // the button face, which vanishes on a white row.
        textColor = ReadableOn(textColor, {brushColor}, true);
    }

    // Fixed source cells give their text as stored, others go through the model's formatting.
    QString shown =
        srcFixed ? model.Cells(srcCol, srcRow) : model.FormatCellText(srcCol, srcRow, true);
    // A header over a column of secrets is a title, not a secret.
    if (code == QLatin1String("*") && !srcFixed)
        shown = QString(std::min<qsizetype>(shown.size(), 12), QLatin1Char('*'));

    Qt::Alignment alignment = Qt::AlignLeft;
    // With one fixed column and one fixed row, (0, 3) takes the column alignment, (3, 0) the row
    // alignment, and the corner (0, 0), being in both, is centred.
    if (srcCol < model.FixedCols() && srcRow >= model.FixedRows())
        alignment = Look.AlignmentFixedCol;
    else if (srcRow < model.FixedRows() && srcCol >= model.FixedCols())
        alignment = Look.AlignmentFixedRow;
    else if (srcFixed)
        alignment = Qt::AlignHCenter;
    else if (IsDollarTextFormat(code) || lcode.startsWith(QLatin1Char('[')) ||
             lcode.startsWith(QLatin1Char('*')) || lcode.startsWith(QLatin1String("lookup")))
        alignment = Qt::AlignLeft;
    else
        alignment = Qt::AlignRight;

    QString line1 = shown, line2;
    const int firstHeight = model.GridCells().RowHeight(0);
    const bool twoLines = row == 0 && firstHeight > model.DefaultRowHeight();
    // In a first row that is tall enough, "Weight [kg]" splits into "Weight" and "[kg]". Without a
    // bracket line2 stays empty, and the text is drawn as one line at the end.
    if (twoLines && firstHeight > 30) {
        const qsizetype bracket = shown.indexOf(QLatin1Char('['));
        if (bracket >= 0) {
            line1 = shown.left(bracket).trimmed();
            line2 = shown.mid(bracket).trimmed();
        }
    }

    // Three pixels at scale 1, rounded for others, so 1.5 gives 5. A scale of zero or less falls
    // back to 3.
    const int margin = scale > 0 ? static_cast<int>(std::lround(scale * 3)) : 3;
    QRect box = rect.adjusted(margin, 0, -margin, 0);
    // Keeps the text off a square as wide as the row is high, the same size the "..." button takes
    // below.
    if (hasButton)
        box.setRight(box.right() - rect.height());

    if (fixedLook || (fixedCell && onScreen)) {
        if (onScreen)
            DrawFixedBackground(canvas, rect);
        else
            canvas.fillRect(rect, brushColor);
    }
    canvas.setPen(textColor);

    // Group header.
    if (lcode == QLatin1String("h") && col == 0) {
        if (row < model.RowCount() - 1) {
            bool folded = false;
            // The group reaches to the next h row or the end of the table. One hidden row within
            // it is enough to show it as folded. The last row of the table has nothing below it
            // and gets no sign.
            for (int r = row + 1; r < model.RowCount(); ++r) {
                if (model.GetFormat(0, r).compare(QLatin1String("h"), Qt::CaseInsensitive) == 0)
                    break;
                if (!model.RowVisible(r)) {
                    folded = true;
                    break;
                }
            }
            const QImage& sign = Picture(folded ? "grid_expand" : "grid_collapse");
            canvas.drawImage(
                QPoint(rect.left() + 4, (rect.top() + rect.top() + rect.height() - 9) / 2), sign);
        }
        const QString title = model.Cells(0, row);
        if (!title.isEmpty() && !(row == 0 && model.HeaderCollapse() && model.FixedRows() > 0)) {
            canvas.setPen(pal.color(QPalette::Mid).darker(130));
            PaintCellText(canvas,
                          QRect(rect.left() + 16, rect.top(), rect.width() - 16, rect.height()),
                          title, Qt::AlignLeft, Qt::ElideRight);
        }
        return;
    }

    // Check box.
    if (lcode == QLatin1String("b") && !fixedCell) {
        canvas.fillRect(rect, brushColor);
        const bool checked = model.GetCellBool(col, row);
        const QImage& image =
            Picture(checked ? (disabled ? "grid_check_true_disabled" : "grid_check_true")
                            : (disabled ? "grid_check_false_disabled" : "grid_check_false"));
        const int right = rect.left() + rect.width();
        const int bottom = rect.top() + rect.height();
        // The clip has to be undone before the next cell, and only a full save covers it.
        // Intersecting keeps a clip the caller has already set.
        const TPainterState clip(canvas);
        canvas.setClipRect(rect, Qt::IntersectClip);
        if (scale < 1.5) {
            canvas.drawImage(QPoint((rect.left() + right - 10) / 2, (rect.top() + bottom - 10) / 2),
                             image);
        } else {
            // Enlarges only by whole factors. Scale 1.6 rounds to 2 and gives 22; in a row 20 high
            // that exceeds 19, so the factor is cut down to 1 and the side is 11.
            int side = 11 * static_cast<int>(std::nearbyint(scale));
            if (side > 0.95 * rect.height())
                side = 11 * static_cast<int>(scale);
            const QRect target((rect.left() + right - side) / 2, (rect.top() + bottom - side) / 2,
                               side, side);
            canvas.drawImage(target, image);
        }
        return;
    }

    // Percentage bar.
    double number = 0;
    // The conversion only tests that the cell holds a number; the value drawn comes from
    // ScaleCellValue. A cell whose text is not a number falls through to the kinds below.
    if (!fixedCell && lcode.contains(QLatin1Char('%')) && !lcode.contains(QLatin1Char('"')) &&
        TryTextToFloat(model.Cells(col, row), number)) {
        const double value = model.ScaleCellValue(col, row, model.GetCell(col, row), false);
        canvas.fillRect(rect, brushColor);
        // In a cell 80 wide, 25 gives a bar of 20 pixels. Values above 100 fill the cell and
        // negative ones draw no bar, while the label still shows the real value.
        const double w = std::clamp(rect.width() * value / 100.0, 0.0, double(rect.width()));
        const int bar = static_cast<int>(std::lround(w));
        if (bar > 0)
            canvas.fillRect(QRect(rect.left(), rect.top(), bar, rect.height()),
                            QColor(238, 238, 255));
        const QString label =
            std::fabs(value) < 1e-9 ? QStringLiteral("-") : FormatFloat(code, value);
        PaintCellText(canvas, box, label, Qt::AlignRight, Qt::ElideRight);
        return;
    }

    // Colour swatch.
    if (!fixedCell && lcode.startsWith(QLatin1Char('c'))) {
        const QString stored = model.Cells(col, row);
        // The cell holds a colour number and, after the first comma, a caption: "255,Red" gives
        // colour 255 and the text Red. Without a comma there is no caption, and a missing or
        // unreadable number leaves Look.Color.
        const qsizetype comma = stored.indexOf(QLatin1Char(','));
        const QString number1 = comma < 0 ? stored : stored.left(comma);
        int colour = 0;
        TColor swatch = Look.Color;
        if (!number1.trimmed().isEmpty() && TryTextToInt(number1.trimmed(), colour))
            swatch = static_cast<TColor>(colour);
        canvas.fillRect(rect, GridColorToQColor(swatch, pal));
        const QString caption = comma < 0 ? QString() : stored.mid(comma + 1);
        int h = 0, l = 0, s = 0;
        ColorRGBToHLS(ColorToRGB(swatch), h, l, s);
        // Judged by lightness, so the caption contrasts with the swatch: black from 128 up, white
        // below.
        canvas.setPen(l >= 128 ? Qt::black : Qt::white);
        PaintCellText(canvas, box, caption, Qt::AlignHCenter, Qt::ElideRight);
        return;
    }

    // Push button.
    if (!fixedCell && lcode.startsWith(QLatin1Char('p'))) {
        // The caption comes from code, not lcode, to keep its capitals: "pOpen" shows Open, cut at
        // 100 characters. A bare p takes the caption from the cell.
        QString caption = code.size() > 1 ? code.mid(1, 100) : model.GetCellString(col, row);
        QFont regular = font;
        regular.setBold(false);
        canvas.setFont(regular);
        canvas.fillRect(rect, pal.color(QPalette::Button));
        if (!model.Cells(col, row).isEmpty()) {
            canvas.setPen(pal.color(QPalette::ButtonText));
            PaintCellText(canvas, box, caption, Qt::AlignHCenter, Qt::ElideRight);
        } else {
            // An empty cell gets an engraved, inactive look. The light copy goes first; the second
            // is centred in a box 2 pixels smaller at the right and bottom, so it lands about one
            // pixel up and to the left, over it.
            canvas.setPen(pal.color(QPalette::Light));
            PaintCellText(canvas, box, caption, Qt::AlignHCenter, Qt::ElideRight);
            canvas.setPen(pal.color(QPalette::Mid));
            PaintCellText(canvas, box.adjusted(0, 0, -2, -2), caption, Qt::AlignHCenter,
                          Qt::ElideRight);
        }
        return;
    }

    // Any other cell.
    if (!fixedLook && !(fixedCell && onScreen))
        canvas.fillRect(rect, brushColor);
    if (hasButton && !fixedCell) {
        const QRect square(rect.right() - rect.height() + 1, rect.top(), rect.height(),
                           rect.height());
        canvas.fillRect(square, pal.color(QPalette::Button));
        canvas.setPen(pal.color(QPalette::Mid));
        canvas.drawRect(square.adjusted(0, 0, -1, -1));
        canvas.setPen(pal.color(QPalette::ButtonText));
        canvas.drawText(square, Qt::AlignCenter, QStringLiteral("..."));
        // The button changed the pen, and the cell's text is still to come.
        canvas.setPen(textColor);
    }
    if (!line2.isEmpty()) {
        const QRect upper(box.left(), box.top(), box.width(), box.height() / 2);
        // The lower half takes the odd pixel: a height of 37 splits into 18 and 19.
        const QRect lower(box.left(), box.top() + box.height() / 2, box.width(),
                          box.height() - box.height() / 2);
        PaintCellText(canvas, upper, line1, alignment, Qt::ElideRight);
        PaintCellText(canvas, lower, line2, alignment, Qt::ElideRight);
        return;
    }
    PaintCellText(canvas, box, shown, alignment,
                  code == QLatin1String("$\\") ? Qt::ElideMiddle : Qt::ElideRight);
}

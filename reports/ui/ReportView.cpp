/*
 * Shows a report document as one scrolling page of headings and tables, painting just the rows
 * that reach into view. Layout measures the objects into fPlaced, one entry per document object in
 * the same order; FitColumns then narrows the elastic columns to the viewport, and
 * UpdateScrollBars follows with the ranges. Painting, hit testing and tips all read these figures,
 * so whatever changes the document, the font or the elastic columns has to go through Layout
 * first. Places are kept in content pixels; the scroll bars' values turn them into viewport
 * pixels. The document is not copied: it has to stay alive and unchanged while it is set.
 */
#include "reports/ui/ReportView.h"

#include "core/services/MervoDPI.h"
#include "grid/GridCellPainter.h"
#include "grid/GridFormatCodes.h"
#include "platform/Color.h"
#include "platform/Fonts.h"
#include "reports/ReportDocument.h"
#include "reports/ReportTable.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <limits>
#include <map>

namespace {

constexpr TColor HeaderColor = 0xA6A6B9;
constexpr TColor TextColor = 0x0A0A0A;
// The width of the lines between cells.
constexpr int GridLine = 1;
// The report bar's colour, for the note of a build on its way.
constexpr TColor NoteColor = 0x3D3D4D;
// Row heights in design pixels; RowHeight and SpacerHeight scale them.
constexpr int DesignRowHeight = 20;
constexpr int DesignSpacerHeight = 3;

// The free border on all four sides of the content, in screen pixels.
int Margin()
{
    return ScaleToDPI(10);
}

// The width a column needs to show a text of that width whole: what the cell painter keeps
// free either side of it, and the line between cells.
int CellWidthFor(int textWidth)
{
    // At a scale of 1 a text 50 pixels wide needs 50 + 8 + 1 = 59.
    return textWidth + ScaleToDPI(8) + GridLine;
}

// The least width an elastic column is given, in design pixels: the start of a number or a
// word, small enough that the invoice overview's tables fit a window of 1020 pixels.
constexpr int ElasticLeastWidth = 54;
// The data rows of a table whose texts set its column widths.
constexpr int MeasuredRows = 500;

// The report grids' own word in the grid's cell painter: the colour rule of each table, the
// report's text colour and the totals in bold.
class TReportCellPainter final : public TGridCellPainter
{
public:
    TReportCellPainter()
    {
        // The header row in the report's flat gradient.
        Look.DrawingStyle = gdsGradient;
        Look.GradientStartColor = HeaderColor;
        Look.GradientEndColor = HeaderColor;
        Look.FixedColor = HeaderColor;
        Look.Color = clWhite;
    }

protected:
    void GetCellColor(const TFloatGridModel& model, int col, int row, TColor& color) override
    {
        // The unchecked cast holds because PaintTable hands this painter nothing but a
        // TFloatGridEx; the same goes for the cast in GetCellFont.
        color = static_cast<const TFloatGridEx&>(model).CellColor(col, row);
    }
    void GetTextColor(const TFloatGridModel& /*model*/, int /*col*/, int /*row*/,
                      TColor& color) override
    {
        color = TextColor;
    }
    void GetCellFont(const TFloatGridModel& model, int /*col*/, int row, QFont& font) override
    {
        if (static_cast<const TFloatGridEx&>(model).RowKind(row) == rkTotals && !font.bold())
            font.setBold(true);
    }
};

} // namespace

TReportView::TReportView(QWidget* parent)
    : QAbstractScrollArea(parent), fCellPainter(std::make_unique<TReportCellPainter>())
{
    setObjectName(QStringLiteral("sbReport"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setObjectName(QStringLiteral("pnlReportArea"));
    viewport()->setAutoFillBackground(true);
    // White under both roles, whatever palette the application runs with.
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Base);
    fTableFont = FaceFont(QStringLiteral("Segoe UI"), 9);
}

void TReportView::SetDocument(const TReportDocument* document)
{
    // Null is allowed and leaves an empty page. Layout has to follow at once, since fPlaced is
    // indexed alongside the document's objects.
    fDocument = document;
    Layout();
    viewport()->update();
}

// Defined here, where the cell painter's type is known in full.
TReportView::~TReportView() = default;

void TReportView::SetBusy(bool busy)
{
    if (busy == fBusy)
        return;
    fBusy = busy;
    if (busy)
        viewport()->setCursor(Qt::BusyCursor);
    else
        viewport()->unsetCursor();
    // The note is drawn by paintEvent, so its coming and its going both need a repaint.
    viewport()->update();
}

void TReportView::PaintBusyNote(QPainter& painter)
{
    // In the top right corner, over whatever report is in view.
    const QString text = QStringLiteral("Building the report...");
    QFont font = fTableFont;
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int pad = ScaleToDPI(8);
    // One pad on each side of the text but only half a pad above and below: at a scale of 1 a text
    // of 140 by 16 gets a note of 156 by 24.
    const QSize size(metrics.horizontalAdvance(text) + 2 * pad, metrics.height() + pad);
    // Viewport coordinates without the scroll values, so the note stays in its corner while the
    // report moves under it.
    const QRect note(viewport()->width() - size.width() - ScaleToDPI(12), ScaleToDPI(8),
                     size.width(), size.height());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(NoteColor));
    painter.drawRoundedRect(note, ScaleToDPI(4), ScaleToDPI(4));
    painter.setPen(ToQColor(ReadableTextColor(clWhite, NoteColor)));
    painter.drawText(note, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void TReportView::SetTableFont(const QFont& font)
{
    // The font sets the row height and the natural widths, so everything is placed anew.
    fTableFont = font;
    Layout();
    viewport()->update();
}

void TReportView::SetElasticColumns(std::vector<int> columns)
{
    // Column indexes, applied to each table; one that a table lacks is skipped there. An empty
    // list turns the fitting off, and the tables keep their own widths. A full Layout is needed
    // because natural widths are measured only while there are elastic columns.
    fElastic = std::move(columns);
    Layout();
    viewport()->update();
}

int TReportView::ColumnWidth(int index, int col) const
{
    if (!fDocument || index < 0 || static_cast<size_t>(index) >= fPlaced.size())
        return 0;
    const TPlaced& placed = fPlaced[static_cast<size_t>(index)];
    const IReportTable* table = fDocument->Objects()[static_cast<size_t>(index)].Table;
    if (!table || col < 0 || col >= table->TableColCount())
        return 0;
    // Widths is filled by FitColumns; while it is empty the table's own design widths count.
    return placed.Widths.empty() ? ScaleToDPI(table->TableColWidth(col))
                                 : placed.Widths[static_cast<size_t>(col)];
}

namespace {

// The width of a text as the sum of its characters' advances, each measured once. Kerning only
// narrows Latin text, so this is the text's width or a little more, at a fraction of the cost
// of laying the text out.
class TCharWidths
{
public:
    // -1 marks a character not measured yet, since 0 is a possible advance.
    explicit TCharWidths(const QFont& font) : fMetrics(font) { fLow.fill(-1); }
    // Goes by UTF-16 units: for "1001" the metrics are asked for "1" and "0" once each, and four
    // advances are added.
    int Text(const QString& text)
    {
        int width = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < fLow.size()) {
                int& known = fLow[u];
                if (known < 0)
                    known = fMetrics.horizontalAdvance(c);
                width += known;
            } else {
                auto it = fOther.find(u);
                if (it == fOther.end())
                    it = fOther.insert(u, fMetrics.horizontalAdvance(c));
                width += *it;
            }
        }
        return width;
    }
    const QFontMetrics& Metrics() const { return fMetrics; }

private:
    QFontMetrics fMetrics;
    std::array<int, 0x250> fLow{};
    QHash<char16_t, int> fOther;
};

} // namespace

// One width per column in screen pixels, padding and line included. The quick sums of TCharWidths
// pick the widest text of each column, and just that one is then laid out for real.
std::vector<int> TReportView::NaturalWidths(const IReportTable& table) const
{
    TCharWidths plain(fTableFont);
    QFont boldFont = fTableFont;
    boldFont.setBold(true);
    TCharWidths bold(boldFont);
    const int cols = table.TableColCount();
    const int rows = table.TableRowCount();
    struct TWidest
    {
        int Width = 0;
        QString Text;
        bool Bold = false;
    };
    std::vector<TWidest> widest(static_cast<size_t>(std::max(cols, 0)));
    int dataRows = 0;
    for (int r = 0; r < rows; ++r) {
        const TReportRowKind kind = table.TableRowKind(r);
        if (kind == rkSpacer)
            continue;
        // A long table is measured by its first rows and its totals; a longer text further
        // down is cut short with its tip.
        if (kind == rkData && ++dataRows > MeasuredRows)
            continue;
        // Totals are painted in bold and so have to be measured in bold. They are reached even in
        // a long table: of 2000 data rows those from the 501st on are skipped, the totals after
        // them are not.
        TCharWidths& widths = kind == rkTotals ? bold : plain;
        for (int c = 0; c < cols; ++c) {
            const QString text = table.TableCellDisplay(c, r);
            TWidest& best = widest[static_cast<size_t>(c)];
            const int width = text.isEmpty() ? 0 : widths.Text(text);
            if (width > best.Width)
                best = {width, text, kind == rkTotals};
        }
    }
    std::vector<int> result;
    result.reserve(widest.size());
    for (const TWidest& best : widest) {
        // The widest text laid out as drawn, should its shaping make it wider still.
        const int exact = best.Text.isEmpty()
                              ? 0
                              : (best.Bold ? bold : plain).Metrics().horizontalAdvance(best.Text);
        // A column without any text still gets CellWidthFor(0), 9 pixels at a scale of 1.
        result.push_back(CellWidthFor(std::max(best.Width, exact)));
    }
    return result;
}

void TReportView::FitColumns()
{
    // Without elastic columns the widths and the content width Layout worked out stand as they
    // are.
    if (fElastic.empty() || !fDocument)
        return;
    const int available = std::max(0, viewport()->width() - 2 * Margin());
    const int least = ScaleToDPI(ElasticLeastWidth);
    // Tables of one kind line their columns up: each column as wide as the widest need.
    std::map<size_t, std::vector<int>> needs;
    for (const TPlaced& placed : fPlaced) {
        if (placed.Natural.empty())
            continue;
        // Tables count as one kind when they have the same number of columns: needs of 60, 100, 40
        // and 50, 120, 40 become 60, 120, 40 for both.
        auto [it, added] = needs.try_emplace(placed.Natural.size(), placed.Natural);
        if (!added)
            for (size_t c = 0; c < placed.Natural.size(); ++c)
                it->second[c] = std::max(it->second[c], placed.Natural[c]);
    }
    // Starts from the width without fitted tables, not from the last fContentWidth, so that the
    // content can get narrower again after a resize.
    int widest = fFixedWidth;
    for (TPlaced& placed : fPlaced) {
        if (placed.Natural.empty())
            continue;
        const std::vector<int>& natural = needs[placed.Natural.size()];
        // Each fitting starts from the full need, which gives narrowed columns their width back
        // when the window grows.
        placed.Widths = natural;
        const int cols = static_cast<int>(natural.size());
        int total = 0;
        for (const int width : natural)
            total += width;
        std::vector<int> elastic;
        for (const int c : fElastic)
            if (c >= 0 && c < cols)
                elastic.push_back(c);
        if (total > available && !elastic.empty()) {
            // What the columns that are not elastic leave over; below zero when they alone are
            // wider than the view.
            int room = available;
            for (int c = 0; c < cols; ++c)
                if (std::find(elastic.begin(), elastic.end(), c) == elastic.end())
                    room -= natural[static_cast<size_t>(c)];
            // The narrowest first: a column that needs less than an equal share keeps its width,
            // the others share the rest evenly, none below the least width.
            std::sort(elastic.begin(), elastic.end(), [&natural](int a, int b) {
                return natural[static_cast<size_t>(a)] < natural[static_cast<size_t>(b)];
            });
            // With room 200, needs of 50, 120 and 180 and a least width of 54: the first share is
            // 66, so 50 is kept and 150 is left; the second share is 75, and the last gets the
            // remaining 75.
            for (size_t k = 0; k < elastic.size(); ++k) {
                const auto c = static_cast<size_t>(elastic[k]);
                const int share = std::max(room, 0) / static_cast<int>(elastic.size() - k);
                // The least width may overdraw the room, but a column that needs less than it is
                // not widened. The table is then wider than the view and is scrolled sideways.
                const int width = std::min(natural[c], std::max(share, least));
                placed.Widths[c] = width;
                room -= width;
            }
        }
        placed.Width = 0;
        for (const int width : placed.Widths)
            placed.Width += width;
        widest = std::max(widest, placed.Width);
    }
    fContentWidth = widest + 2 * Margin();
}

// Finds the table cell under a viewport point. The three results mean something only when it
// returns true; on false they may be partly set.
bool TReportView::CellAt(const QPoint& at, size_t& index, int& col, int& row) const
{
    if (!fDocument || fPlaced.empty())
        return false;
    const int y = at.y() + verticalScrollBar()->value();
    // The first object that starts below y, so the one before it is the candidate: with tops 10,
    // 40 and 300 a y of 120 stops at 300 and steps back to 40. This relies on Layout placing the
    // tops in ascending order.
    auto it = std::upper_bound(fPlaced.begin(), fPlaced.end(), y,
                               [](int top, const TPlaced& p) { return top < p.Top; });
    if (it == fPlaced.begin())
        return false;
    --it;
    index = static_cast<size_t>(it - fPlaced.begin());
    const IReportTable* table = fDocument->Objects()[index].Table;
    // A heading has no cells, and y may lie in the gap under a table. A table without rows has
    // height 0 and ends here too, so RowAt gets a row to find.
    if (!table || y >= it->Top + it->Height)
        return false;
    row = RowAt(*table, y - it->Top);
    int x = at.x() + horizontalScrollBar()->value() - Margin();
    if (x < 0)
        return false;
    for (col = 0; col < table->TableColCount(); ++col) {
        const int width = ColumnWidth(static_cast<int>(index), col);
        // The spacer above the totals holds no cell to point at. A point right of the last column
        // runs out of the loop instead.
        if (x < width)
            return table->TableRowKind(row) != rkSpacer;
        x -= width;
    }
    return false;
}

QString TReportView::TipText(const QPoint& at) const
{
    size_t index = 0;
    int col = 0;
    int row = 0;
    if (!CellAt(at, index, col, row))
        return QString();
    const IReportTable& table = *fDocument->Objects()[index].Table;
    const QString text = table.TableCellDisplay(col, row);
    QFont font = fTableFont;
    font.setBold(table.TableRowKind(row) == rkTotals);
    // The same sum as in NaturalWidths, so a column at its full need gives no tip. At a scale of 1
    // a text of 92 pixels needs 101 and shows its tip in a column of 100.
    const int needed = CellWidthFor(QFontMetrics(font).horizontalAdvance(text));
    return needed > ColumnWidth(static_cast<int>(index), col) ? text : QString();
}

bool TReportView::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    // A text cut short shows whole in a tip.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = TipText(help->pos());
    if (text.isEmpty()) {
        // Takes away a tip still showing from the cell before.
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, viewport());
    }
    return true;
}

// With a scale of 1, a font 15 pixels high stays at the design's 20, while one of 22 gives rows of
// 26.
int TReportView::RowHeight() const
{
    // The design height, or the font's when the chosen face is taller.
    return std::max(ScaleToDPI(DesignRowHeight), QFontMetrics(fTableFont).height() + 4);
}

int TReportView::SpacerHeight() const
{
    return ScaleToDPI(DesignSpacerHeight);
}

// The vertical scroll bar's single step, one table row; a wheel notch moves WheelSteps of them.
int TReportView::StepHeight() const
{
    return RowHeight();
}

const TReportView::THeadingStyle& TReportView::HeadingStyle(const TReportObject& object) const
{
    // A report has a few kinds of heading but thousands of headings: each kind's font is
    // resolved and measured once.
    const TReportHeading& heading = object.Heading;
    // Defaults are filled in before the search, so a heading without face and size shares its
    // entry with one that names Segoe UI at 12 points.
    const QString face = heading.Face.isEmpty() ? QStringLiteral("Segoe UI") : heading.Face;
    const double points = heading.Points > 0 ? heading.Points : 12;
    for (const THeadingStyle& style : fHeadingStyles)
        if (style.Bold == heading.Bold && style.Points == points && style.Face == face)
            return style;
    QFont font = FaceFont(face, points);
    if (heading.Bold)
        font.setBold(true);
    fHeadingStyles.push_back({face, points, heading.Bold, font, QFontMetrics(font)});
    return fHeadingStyles.back();
}

QFont TReportView::HeadingFont(const TReportObject& object) const
{
    return HeadingStyle(object).Font;
}

// The same sum Layout places headings by; the two have to stay alike.
int TReportView::HeadingHeight(const TReportObject& object) const
{
    return HeadingStyle(object).Metrics.height() + ScaleToDPI(2);
}

// The row may equal the row count: the result is then the height of the whole table, which Layout
// uses, and PaintTable gets the last row's height from it.
int TReportView::RowTop(const IReportTable& table, int row) const
{
    // Every row is a table row high but the spacer above the totals.
    const int rows = table.TableRowCount();
    // The spacer is looked for at this one place, the last row but one. With 6 rows of 20 and a
    // spacer of 3, row 4 starts at 80, row 5 at 83, and the table ends at 103.
    const int spacer = rows - 2;
    if (spacer < 1 || table.TableRowKind(spacer) != rkSpacer || row <= spacer)
        return row * RowHeight();
    return spacer * RowHeight() + SpacerHeight() + (row - spacer - 1) * RowHeight();
}

// Divides by the row height for a first guess and then corrects it, since the spacer is lower than
// a row. In a table of 6 rows of 20 with a spacer of 3, y = 85 guesses row 4 and moves on to row
// 5, which starts at 83. A y outside the table gives the first or last row, and an empty table
// gives 0, so callers check for rows themselves.
int TReportView::RowAt(const IReportTable& table, int y) const
{
    const int rows = table.TableRowCount();
    if (rows <= 0 || y <= 0)
        return 0;
    int row = y / RowHeight();
    row = std::clamp(row, 0, rows - 1);
    while (row > 0 && RowTop(table, row) > y)
        --row;
    while (row + 1 < rows && RowTop(table, row + 1) <= y)
        ++row;
    return row;
}

// Places everything anew in two passes, tables' widths first and then the tops from above to
// below. Heights do not depend on the column widths, as texts are not wrapped.
void TReportView::Layout()
{
    fPlaced.clear();
    fContentWidth = 0;
    int top = Margin();
    if (fDocument) {
        const auto& objects = fDocument->Objects();
        fPlaced.resize(objects.size());
        // The tables first: a heading no wider than the widest table is not measured, which
        // spares thousands of period headings their text layout.
        for (size_t i = 0; i < objects.size(); ++i)
            if (const IReportTable* table = objects[i].Table) {
                int width = 0;
                for (int c = 0; c < table->TableColCount(); ++c)
                    width += ScaleToDPI(table->TableColWidth(c));
                fPlaced[i].Width = width;
                // Fitted tables stay out of fContentWidth here; FitColumns adds them once their
                // final widths are known.
                if (!fElastic.empty())
                    fPlaced[i].Natural = NaturalWidths(*table);
                else
                    fContentWidth = std::max(fContentWidth, width);
            }
        for (size_t i = 0; i < objects.size(); ++i) {
            const TReportObject& object = objects[i];
            TPlaced& placed = fPlaced[i];
            placed.Top = top;
            if (const IReportTable* table = object.Table) {
                placed.Height = RowTop(*table, table->TableRowCount());
                top += placed.Height + ScaleToDPI(10);
            } else {
                const THeadingStyle& style = HeadingStyle(object);
                placed.Height = style.Metrics.height() + ScaleToDPI(2);
                const qsizetype length = object.Heading.Text.size();
                // An upper bound by the font's widest character: 20 characters at 30 pixels give
                // 600, and beside a table 800 wide that stands in for the measured width. The
                // product is formed in qsizetype and capped before it becomes an int.
                const int bound = static_cast<int>(std::min<qsizetype>(
                    length * style.Metrics.maxWidth(), std::numeric_limits<int>::max() / 2));
                placed.Width = bound <= fContentWidth
                                   ? bound
                                   : style.Metrics.horizontalAdvance(object.Heading.Text);
                fContentWidth = std::max(fContentWidth, placed.Width);
                top += placed.Height;
            }
        }
    }
    // Taken before the margins are added, because FitColumns adds them itself.
    fFixedWidth = fContentWidth;
    fContentWidth += 2 * Margin();
    fContentHeight = top + Margin();
    // Has to run before the scroll bars are set, as it may change the content width.
    FitColumns();
    UpdateScrollBars();
}

// In content pixels, the unit of the vertical scroll bar; 0 for an index that is not placed.
int TReportView::ObjectTop(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < fPlaced.size()
               ? fPlaced[static_cast<size_t>(index)].Top
               : 0;
}

void TReportView::UpdateScrollBars()
{
    const QSize view = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    v->setSingleStep(StepHeight());
    v->setPageStep(std::max(1, view.height()));
    // A content of 1500 in a view of 600 scrolls from 0 to 900; one that fits gets an empty range.
    v->setRange(0, std::max(0, fContentHeight - view.height()));
    QScrollBar* h = horizontalScrollBar();
    h->setSingleStep(ScaleToDPI(20));
    h->setPageStep(std::max(1, view.width()));
    h->setRange(0, std::max(0, fContentWidth - view.width()));
}

void TReportView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes the fitted widths but no height, so the costly measuring in Layout is not
    // repeated.
    FitColumns();
    UpdateScrollBars();
}

void TReportView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    // Repainted whole instead of shifting the pixels, which would carry the busy note along with
    // the report.
    viewport()->update();
}

void TReportView::ScrollNotches(int notches)
{
    // Positive notches scroll up, towards smaller values.
    QScrollBar* v = verticalScrollBar();
    v->setValue(std::clamp(v->value() - notches * WheelSteps * v->singleStep(), v->minimum(),
                           v->maximum()));
}

void TReportView::wheelEvent(QWheelEvent* event)
{
    // Whole notches of 120; a fine-grained wheel adds up to them.
    fWheelRemainder += event->angleDelta().y();
    // The division drops the fraction towards zero and the remainder keeps it: three deltas of 50
    // make 150, which gives one notch and leaves 30. It works alike for negative deltas.
    const int notches = fWheelRemainder / 120;
    fWheelRemainder -= notches * 120;
    if (notches != 0)
        ScrollNotches(notches);
    // Accepted even when nothing moved, so that a widget around the view does not scroll in its
    // place.
    event->accept();
}

void TReportView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    painter.fillRect(clip, Qt::white);
    // Counts the rows of this one painting; PaintTable adds to it.
    fRowsPainted = 0;
    if (fDocument && !fPlaced.empty())
        PaintDocument(painter, clip);
    // Painted last, or the report would cover it.
    if (fBusy)
        PaintBusyNote(painter);
}

void TReportView::PaintDocument(QPainter& painter, const QRect& clip)
{
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    // The clip in content pixels, with the bottom exclusive: QRect::bottom() is the last row
    // inside, hence the + 1. Viewport rows 0 to 99 scrolled by 300 become 300 to 400.
    const int clipTop = clip.top() + dy;
    const int clipBottom = clip.bottom() + dy + 1;
    const int left = Margin() - dx;

    // The first object that reaches into view, found by its top.
    auto first = std::upper_bound(fPlaced.begin(), fPlaced.end(), clipTop,
                                  [](int y, const TPlaced& p) { return y < p.Top; });
    if (first != fPlaced.begin())
        --first;
    const auto& objects = fDocument->Objects();
    for (auto it = first; it != fPlaced.end() && it->Top < clipBottom; ++it) {
        // The object found may end above the clip, when the clip starts in the gap under a table.
        if (it->Top + it->Height <= clipTop)
            continue;
        const TReportObject& object = objects[static_cast<size_t>(it - fPlaced.begin())];
        if (object.Table) {
            // The clip is handed over relative to the table's top. It may begin above the table or
            // end below it; PaintTable and RowAt limit it to the rows.
            PaintTable(painter, *object.Table, *it, left, it->Top - dy, clipTop - it->Top,
                       clipBottom - it->Top);
        } else {
            painter.setFont(HeadingFont(object));
            painter.setPen(ToQColor(object.Heading.Color));
            // The width may be Layout's upper bound instead of the text's own; aligned left, the
            // text looks the same either way.
            painter.drawText(QRect(left, it->Top - dy, std::max(it->Width, 1) + 4, it->Height),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             object.Heading.Text);
        }
    }
}

void TReportView::PaintTable(QPainter& painter, const IReportTable& table, const TPlaced& placed,
                             int left, int top, int clipTop, int clipBottom)
{
    const int rows = table.TableRowCount();
    const int cols = table.TableColCount();
    if (rows <= 0 || cols <= 0)
        return;
    // Without fitted widths, or with a count that does not match the columns, the table's own
    // design widths are used.
    std::vector<int> widths = placed.Widths;
    if (widths.size() != static_cast<size_t>(cols)) {
        widths.resize(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c)
            widths[static_cast<size_t>(c)] = ScaleToDPI(table.TableColWidth(c));
    }
    const int firstRow = RowAt(table, std::max(0, clipTop));
    // The last row is included, so a clip that ends exactly on a row's edge paints one row more
    // than it needs.
    const int lastRow = RowAt(table, std::max(0, clipBottom));
    painter.setFont(fTableFont);
    const QPalette& pal = palette();
    // The painter is given just an address, so it is set again at each painting.
    fCellPainter->Look.Palette = &pal;
    const QColor dataLine = GridDataLineColor(pal);
    const QColor fixedLine = ToQColor(GridFixedLineColor(fCellPainter->Look.DrawingStyle));
    // Null for a table that is not a TFloatGridEx; its cells are then painted as plain text on
    // header colour or white.
    const auto* grid = dynamic_cast<const TFloatGridEx*>(&table);
    for (int r = firstRow; r <= lastRow && r < rows; ++r) {
        const int y = top + RowTop(table, r);
        // Taken from the difference of two tops, which gives the spacer its own low height without
        // a special case.
        const int h = RowTop(table, r + 1) - RowTop(table, r);
        const bool header = table.TableRowKind(r) == rkHeader;
        const QColor& line = header ? fixedLine : dataLine;
        int x = left;
        for (int c = 0; c < cols; ++c) {
            const int w = widths[static_cast<size_t>(c)];
            // As the grid lays its cells out: the cell, then a line right and below it.
            const QRect cell(x, y, w - GridLine, h - GridLine);
            if (grid) {
                fCellPainter->PaintCell(painter, *grid, c, r, cell, 0, true, GridScale, false);
            } else {
                painter.fillRect(cell, header ? ToQColor(HeaderColor) : QColor(Qt::white));
                painter.setPen(ToQColor(TextColor));
                TGridCellPainter::PaintCellText(
                    painter, cell.adjusted(ScaleToDPI(3), 0, -ScaleToDPI(3), 0),
                    table.TableCellDisplay(c, r), Qt::AlignLeft, Qt::ElideRight);
            }
            // The lines lie inside the column's width and the row's height: a column of 59 has a
            // cell of 58 and a line of 1, so tops and widths add up without counting lines apart.
            painter.fillRect(QRect(cell.right() + 1, y, GridLine, h), line);
            painter.fillRect(QRect(x, cell.bottom() + 1, w, GridLine), line);
            x += w;
        }
        ++fRowsPainted;
    }
}

/*
 * Draws a grid and its cells, both into images and on screen, then checks pixels, handler calls
 * and the state of popup and editor. Most tests build a TFloatGrid, set it up, paint it and read
 * back colours at positions worked out from column widths and row heights. Configure supplies the
 * sample table that three of the tests share, and Save can keep the pictures for viewing. The
 * contrast helpers serve the header test; ConfigureModel and RowImage serve the last one, which
 * compares the grid's own painting with that of a separate cell painter over a model.
 */
#include "TestSupport.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "grid/FloatGridPopup.h"
#include "platform/Color.h"

#include <QApplication>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

using hvtest::Q;

// The list is a function-local static because SetFormatStrings takes its address: the pointer
// stays valid for any grid or model built in a test. It is filled once, on the first call.
const TGridStrings& Tasks()
{
    static const TGridStrings tasks = [] {
        TGridStrings t;
        for (const char* s :
             {"Design", "Development", "Support", "Project management and planning"})
            t.Add(Q(s));
        return t;
    }();
    return tasks;
}

// Fills seven columns, one per format, so that a single grid shows text, list, date, percentage,
// check box and choice cells. The widths add up to 688, or 695 with a one-pixel line per column,
// which just fits the 700-pixel picture of the first test.
void Configure(TFloatGrid& grid, int rows)
{
    grid.SetColCount(7);
    grid.SetFormats({Q("f"), Q("$"), Q("lookuplist string"), Q("&DateTime"), Q("0.0%"), Q("b"),
                     Q("[Open,Closed]")});
    grid.SetFormatStrings(2, &Tasks());
    grid.SetColumnHeaders(
        {Q(""), Q("Description"), Q("Task"), Q("Start"), Q("Done"), Q("Billable"), Q("Status")});
    const int widths[] = {28, 200, 120, 130, 70, 60, 80};
    for (int c = 0; c < 7; ++c)
        grid.SetColWidths(c, widths[c]);
    // Row 0 holds the headers, so the data rows run from 1 to rows and the count is one higher.
    grid.SetRowCount(rows + 1);
    grid.InitializeGrid();
    for (int r = 1; r <= rows; ++r) {
        grid.SetCells(0, r, QString::number(r));
        // Every third row gets a text too long for its 200-pixel column; the others get a short
        // one that fits.
        grid.SetCells(1, r,
                      r % 3
                          ? Q("Design meeting")
                          : Q("Reviewing the quarterly report with the client and every question"));
        // The remainder is an index into the four tasks, so row 1 gets "Development" and row 4
        // starts again at "Design". With fewer than four entries in Tasks the index would run past
        // the end.
        grid.SetCells(2, r, Tasks().Items[r % 4]);
        // The whole part of the number counts days, one later per row, and the fraction 0.375 is
        // nine hours, so the time is 09:00.
        grid.SetCellDateTime(3, r, 45352.0 + r + 0.375);
        // Wraps at 160 so that tall grids also hold values above 100: row 8 gets 104, row 12 gets
        // 156, and row 13 starts low again with 9.
        grid.SetCell(4, r, r * 13 % 160);
        grid.SetCellBool(5, r, r % 2 == 0);
        grid.SetCellInteger(6, r, r % 3 == 0 ? 1 : 0);
    }
}

// Writes nothing unless HV_SHOT_DIR is set. The pictures are for looking at; no check reads them
// back.
void Save(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("HV_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + Q(name));
}

} // namespace

TEST(FloatGridPaint, PicturesScaleRowsAndFillPercentageBars)
{
    TFloatGrid grid;
    Configure(grid, 6);
    // These two values replace the 26 and 39 that Configure stored, to test both ends of the bar:
    // more than full, and empty.
    grid.SetCell(4, 2, 150);
    grid.SetCell(4, 3, 0);
    // Seven rows, the header and six data rows, each 18 high plus a line, with one pixel extra on
    // either side: 135. The image gets four more so that the pixel below the outline can still be
    // read.
    const int height = 1 + 7 * (18 + 1) + 1;
    for (double scale : {0.0, 2.0}) {
        // The expectations treat scale 0 as life size, so both passes use the same formulas with s
        // as 1 or 2.
        const double s = scale == 0 ? 1 : scale;
        QImage image(static_cast<int>(700 * s), static_cast<int>(height * s) + 4,
                     QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished before the image is saved
            // and read.
            QPainter p(&image);
            grid.DrawGridTo(p, 0, 0, scale);
        }
        Save(image, scale == 0 ? "picture-1x.png" : "picture-2x.png");
        // Every row band is (height + 1) × scale: the outline closes below the last one.
        const int bottom = static_cast<int>(7 * 19 * s);
        EXPECT_EQ(image.pixelColor(10, bottom), QColor(Qt::black)) << scale;
        EXPECT_NE(image.pixelColor(10, bottom + 2), QColor(Qt::black)) << scale;
        // Row 2's "0.0%" cell holds 150: the bar fills the whole cell.
        int x = 0;
        // Adds up the left edge of column 4. Each column is rounded by itself after scaling, not
        // the sum: at life size 29 + 201 + 121 + 131 = 482, at double size 964.
        for (int c = 0; c < 4; ++c)
            x += static_cast<int>(std::lround((grid.ColWidths(c) + 1) * s));
        const int y2 = static_cast<int>(std::lround(19 * s * 2 + 9 * s));
        EXPECT_EQ(image.pixelColor(x + static_cast<int>(3 * s), y2), QColor(238, 238, 255));
        // The second probe lies 60 pixels into a column 70 wide, so a bar of less than about 86
        // percent would not reach it. It sits 7 pixels above the middle, near the top of the cell,
        // to stay clear of the digits.
        EXPECT_EQ(image.pixelColor(x + static_cast<int>(60 * s), y2 - static_cast<int>(7 * s)),
                  QColor(238, 238, 255));
        // Row 3 holds 0: no bar.
        const int y3 = static_cast<int>(std::lround(19 * s * 3 + 9 * s));
        EXPECT_EQ(image.pixelColor(x + static_cast<int>(3 * s), y3), QColor(Qt::white));
    }
}

TEST(FloatGridPaint, CheckBoxSizesFollowTheScale)
{
    TFloatGrid grid;
    grid.SetColCount(2);
    grid.SetFormats({Q("f"), Q("b")});
    grid.SetRowCount(2);
    grid.SetCellBool(1, 1, true);
    struct Case
    {
        double scale;
        int cell;
        int side;
    };
    // The expected sides grow in whole steps of 11: scale 1.25 still gives 11, and 2.6 gives 22
    // just like 2.0. The last case also shows that the box's width is not cut down to the cell's
    // height, as 22 is more than 18.
    for (const Case& c : {Case{1.25, 18, 11}, Case{2.0, 40, 22}, Case{2.6, 18, 22}}) {
        QImage image(80, 80, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            grid.PaintCell(p, 1, 1, QRect(0, 0, 60, c.cell), 0, false, c.scale, false);
        }
        // The box's border is darker than the cell: measure its extent on the middle row.
        int first = -1, last = -1;
        const int y = c.cell / 2;
        // Takes the distance from the first to the last dark pixel, so light gaps inside the box
        // do not matter. If nothing dark is found both ends stay -1 and the extent comes out as 1,
        // which fails the check.
        for (int x = 0; x < 60; ++x)
            if (image.pixelColor(x, std::min(y, c.cell - 1)).lightness() < 200) {
                if (first < 0)
                    first = x;
                last = x;
            }
        EXPECT_NEAR(last - first + 1, c.side, 1) << c.scale;
    }
}

TEST(FloatGridPaint, SelectedCellsShiftTheirOwnColour)
{
    TFloatGrid grid;
    grid.SetColCount(2);
    grid.SetFormats({Q("f"), Q("$")});
    grid.SetRowCount(3);
    grid.SetRowColor(1, RGBToColor(200, 230, 255));
    QImage image(60, 20, QImage::Format_ARGB32);
    {
        QPainter p(&image);
        grid.PaintCell(p, 1, 1, QRect(0, 0, 60, 20), gdSelected, true, 1.0, false);
    }
    // The row has a colour of its own, so the selected cell must show that colour darkened by 50
    // and not a general selection colour. A TColor keeps red in its lowest byte, then green, then
    // blue, hence the shifts below.
    const TColor expected = ChangeLuminance(RGBToColor(200, 230, 255), -50);
    EXPECT_EQ(image.pixelColor(1, 1),
              QColor(int(expected & 0xFF), int((expected >> 8) & 0xFF), int(expected >> 16)));
    // White stays white at +40; black stays black at -40; past 240 channels saturate.
    EXPECT_EQ(ChangeLuminance(clWhite, 40), clWhite);
    EXPECT_EQ(ChangeLuminance(clBlack, -40), clBlack);
    EXPECT_EQ(ChangeLuminance(RGBToColor(128, 128, 128), 200), clWhite);
}

// Checks by assertion only that activating a cell opens the right helper; the look of the grid is
// left to the saved pictures. With 120 rows in a window 360 high, most rows lie outside the view.
TEST(FloatGridPaint, RendersOnScreenWithEditorsAndLists)
{
    TFloatGrid grid;
    Configure(grid, 120);
    grid.SetReadOnlyColor(0xFF000011);
    grid.SetRowBold(4, true);
    grid.SortRows(1, true, false);
    grid.resize(720, 360);
    grid.show();
    grid.FocusCell(2, 3, false);
    grid.FocusCell(4, 6, true);
    // Lets pending show, layout and paint events run before the grid is grabbed. The later calls
    // do the same before the popup and the date editor are tested.
    QApplication::processEvents();
    Save(grid.grab().toImage(), "screen.png");
    grid.FocusCell(6, 2, false);
    // Column 6 has the format "[Open,Closed]", so activating its cell opens the list popup. Below,
    // column 3 with "&DateTime" must bring up the date editor instead.
    grid.ActivateCell(false);
    QApplication::processEvents();
    ASSERT_TRUE(grid.GridPopup()->isVisible());
    Save(grid.GridPopup()->grab().toImage(), "popup.png");
    grid.GridPopup()->hide();
    grid.FocusCell(3, 2, false);
    grid.ActivateCell(false);
    QApplication::processEvents();
    ASSERT_FALSE(grid.DateTimeEdit()->isHidden());
    Save(grid.grab().toImage(), "dateeditor.png");
}

TEST(FloatGridPaint, CellEventsSeeTheirCellsAndTheirAnswersReachThePixels)
{
    TFloatGrid grid;
    grid.SetColCount(5);
    grid.SetFormats({Q("f"), Q("$"), Q("0.00"), Q("$"), Q("d$")});
    grid.SetRowCount(5);
    grid.InitializeGrid();
    for (int r = 1; r < 5; ++r) {
        grid.SetCells(1, r, Q("left out"));
        grid.SetCell(2, r, r);
        grid.SetCells(3, r, Q("WWWW"));
        grid.SetCells(4, r, Q("locked"));
    }
    // The hidden row lies between shown ones, so the lists of calls must go from row 2 straight to
    // row 4.
    grid.SetRowVisible(3, false);
    const TColor green = RGBToColor(0, 255, 0), red = RGBToColor(255, 0, 0);
    QList<QPoint> cellColors, textColors;
    grid.OnGetCellColor = [&](TFloatGrid*, int col, int row, TColor& color) {
        cellColors << QPoint(col, row);
        if (col == 2 && row == 2)
            color = green;
    };
    grid.OnGetTextColor = [&](TFloatGrid*, int col, int row, TColor& color) {
        textColors << QPoint(col, row);
        if (col == 3 && row == 1)
            color = red;
    };

    // A picture of columns 2 and 3: the events see exactly their shown data cells.
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        // The four numbers are first column, first row, last column and last row, all inclusive.
        // Column 1 is left out, while the fixed column and the header row are still drawn in
        // front.
        grid.DrawGridToEx(p, 0, 0, {2, 1, 3, 4}, 1.0);
    }
    Save(image, "events-picture.png");
    const QList<QPoint> shown{QPoint(2, 1), QPoint(3, 1), QPoint(2, 2),
                              QPoint(3, 2), QPoint(2, 4), QPoint(3, 4)};
    // Comparing whole lists checks the order too, row by row from left to right, and that no cell
    // is asked about twice. Fixed cells must not appear.
    EXPECT_EQ(cellColors, shown);
    EXPECT_EQ(textColors, shown);
    // Column 2 follows the fixed column directly because column 1 is not in the picture, so its
    // width must not be added here.
    const int x2 = grid.ColWidths(0) + 1, x3 = x2 + grid.ColWidths(2) + 1;
    const int rowBand = grid.DefaultRowHeight() + 1;
    EXPECT_EQ(image.pixelColor(x2 + 4, 2 * rowBand + 3), QColor(0, 255, 0));
    EXPECT_NE(image.pixelColor(x2 + 4, 1 * rowBand + 3), QColor(0, 255, 0));
    // Counts strongly red pixels of column 3 in one row band. The limits are loose because
    // smoothed glyph edges mix red with the fill; the zero expected for row 2 shows that the
    // colour does not carry over to the next cell.
    auto reddish = [&](int top) {
        int n = 0;
        for (int y = top; y < top + rowBand; ++y)
            for (int x = x3; x < x3 + grid.ColWidths(3); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    };
    EXPECT_GT(reddish(rowBand), 10);
    EXPECT_EQ(reddish(2 * rowBand), 0);

    // On screen, unfocused: the handler gets every shown cell with an empty state (also the
    // selected one), Row before Col, the disabled flag of "d" cells; declining the default
    // drawing leaves the cell to it.
    grid.OnGetCellColor = nullptr;
    grid.OnGetTextColor = nullptr;
    struct TCall
    {
        int row, col;
        QRect rect;
        TGridDrawState state;
        bool disabled;
    };
    std::vector<TCall> calls;
    grid.OnDrawCell = [&](QPainter& canvas, int row, int col, const QRect& rect,
                          TGridDrawState state, bool disabled, bool& defaultDraw) {
        calls.push_back({row, col, rect, state, disabled});
        if (row == 2 && col == 3) {
            canvas.fillRect(rect, Qt::magenta);
            defaultDraw = false;
        }
    };
    grid.resize(500, 200);
    grid.show();
    grid.FocusCell(3, 2, false);
    QApplication::processEvents();
    grid.clearFocus();
    // Showing and focusing may already have painted cells while the grid had the focus. Those
    // calls are dropped, so that what remains comes from the grab below, which paints at once.
    calls.clear();
    const QImage screen = grid.viewport()->grab().toImage();
    Save(screen, "events-screen.png");
    ASSERT_FALSE(calls.empty());
    bool sawSelected = false;
    for (const TCall& call : calls) {
        EXPECT_NE(call.row, 3) << "a hidden row is not painted";
        EXPECT_EQ(call.state, 0) << call.col << "," << call.row;
        EXPECT_EQ(call.disabled, call.col == 4) << call.col << "," << call.row;
        EXPECT_EQ(call.rect, grid.CellRect(call.col, call.row)) << call.col << "," << call.row;
        // Without this the loop would also pass if the selected cell, column 3 in row 2, had never
        // been painted.
        sawSelected = sawSelected || (call.row == 2 && call.col == 3);
    }
    EXPECT_TRUE(sawSelected);
    const QRect declined = grid.CellRect(3, 2);
    const qreal dpr = screen.devicePixelRatio();
    // CellRect counts in logical pixels, the grabbed image in device pixels: at a ratio of 2 a
    // centre at 100 is read at 200.
    EXPECT_EQ(screen.pixelColor(QPoint(declined.center().x(), declined.center().y()) * dpr),
              QColor(Qt::magenta));
}

namespace {

// Relative luminance as in WCAG, from 0 for black to 1 for white. The channels are turned into
// linear light before they are weighted.
double Luminance(QColor c)
{
    auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The order of the arguments does not matter. Equal colours give 1, black on white gives 1.05 /
// 0.05 = 21.
double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a cell's text on its fill, measured: the fill is the commonest colour of
// the cell, the text its pixel that stands out most.
double TextContrast(const QImage& image, const QRect& cell)
{
    std::map<QRgb, int> counts;
    // Two pixels are cut off on each side to keep grid lines and header edges out of the count,
    // and the rest is clipped to the image. If nothing is left the result is 1, which fails the
    // 4.5 limit.
    const QRect inner = cell.adjusted(2, 2, -2, -2) & image.rect();
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb fill = 0;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            most = n;
            fill = rgb;
        }
    // On a gradient the fill has many colours, and they are compared as well. The gradient used
    // here runs from 0xF0F0F0 to 0xB0B0B0, about 1.9:1 at most, so it cannot reach 4.5 without
    // readable text.
    double best = 1;
    for (const auto& [rgb, n] : counts)
        best = std::max(best, Contrast(QColor(rgb), QColor(fill)));
    return best;
}

} // namespace

TEST(FloatGridPaint, RendersHeaderTextsReadableOnTheirFill)
{
    // A plain, a read-only, a disabled and a secret column: every title reaches 4.5:1 on the
    // fill under it, on screen in each drawing style and in the picture.
    const struct
    {
        const char* what;
        TGridDrawingStyle style;
        TColor fixedColor, start, end;
    } cases[] = {
        {"themed", gdsThemed, 0xFF00000F, 0, 0}, // the button face
        {"classic-grey", gdsClassic, 0xC0C0C0, 0, 0},
        {"classic-dark", gdsClassic, 0x303030, 0, 0},
        {"gradient", gdsGradient, 0xFF00000F, 0xF0F0F0, 0xB0B0B0},
    };
    for (const auto& c : cases) {
        TFloatGrid grid;
        grid.SetColCount(6);
        grid.SetFormats({Q("f"), Q("$"), Q("r$"), Q("d$"), Q("*"), Q("$")});
        grid.SetColumnHeaders({Q(""), Q("Name"), Q("Fixed"), Q("Off"), Q("Pin"), Q("Pin")});
        grid.SetRowCount(3);
        grid.InitializeGrid();
        grid.SetDrawingStyle(c.style);
        grid.UpdateDrawingStyle();
        grid.SetFixedColor(c.fixedColor);
        grid.SetGradientStartColor(c.start);
        grid.SetGradientEndColor(c.end);
        grid.SetCells(4, 1, Q("1234"));
        grid.resize(420, 90);
        grid.show();
        QApplication::processEvents();
        const QImage screen = grid.grab().toImage();
        const qreal ratio = screen.devicePixelRatio();
        // The picture is made at scale 1, so its cell positions are plain sums of column widths,
        // with no device ratio as on screen.
        const QImage picture = grid.GridPicture(1);
        Save(screen, (std::string("header-") + c.what + ".png").c_str());
        int pictureLeft = 0;
        for (int col = 0; col < grid.ColCount(); ++col) {
            const QRect logical = grid.CellRect(col, 0);
            const QRect onScreen =
                QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toRect();
            const QRect inPicture(pictureLeft, 0, grid.ColWidths(col) + 1, grid.RowHeights(0) + 1);
            // Has to come before the skip below: column 0 has no title to measure, but its width
            // still moves the later columns.
            pictureLeft += grid.ColWidths(col) + 1;
            if (col == 0)
                continue;
            EXPECT_GE(TextContrast(screen, onScreen), 4.5) << c.what << ", column " << col;
            EXPECT_GE(TextContrast(picture, inPicture), 4.5) << c.what << ", column " << col;
        }
        // A column of secrets shows its title as it is.
        const QRect secret = grid.CellRect(4, 0), plain = grid.CellRect(5, 0);
        const QImage grabbed = grid.grab(secret).toImage();
        EXPECT_TRUE(grabbed == grid.grab(QRect(plain.topLeft(), secret.size())).toImage())
            << c.what;
    }
}

namespace {

// A bare model with what Configure gives a grid: formats, lists, headers, the same cells.
void ConfigureModel(TFloatGridModel& model, const TFloatGrid& grid)
{
    model.SetColCount(grid.ColCount());
    model.SetFormats(grid.Formats());
    model.SetFormatStrings(2, &Tasks());
    model.SetColumnHeaders(grid.ColumnHeaders());
    model.SetRowCount(grid.RowCount());
    model.InitializeGrid();
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            model.SetCells(c, r, grid.Cells(c, r));
}

// The cells of a row side by side, painted by Paint(painter, col, rect).
template <class TPaint> QImage RowImage(const TFloatGrid& grid, TPaint paint)
{
    QImage image(700, 24, QImage::Format_ARGB32);
    // Magenta marks what no cell has painted. The cells are 20 high in an image of 24, so painting
    // above or below a cell would show up as a difference too.
    image.fill(Qt::magenta);
    QPainter p(&image);
    // Both ways of painting start from the grid's font, as a painter without a grid has no other
    // source for it.
    p.setFont(grid.font());
    int x = 0;
    for (int c = 0; c < grid.ColCount(); ++c) {
        paint(p, c, QRect(x, 2, grid.ColWidths(c), 20));
        x += grid.ColWidths(c) + 1;
    }
    return image;
}

} // namespace

// The cell painter needs no grid: a bare model painted through it, with the look the grid has,
// is the grid's own picture, cell for cell, on screen and off, header and data rows; what a
// screen decides per cell reaches the pixels through its steps.
TEST(FloatGridPaint, AModelWithoutAGridPaintsAsTheGrid)
{
    TFloatGrid grid;
    Configure(grid, 4);
    grid.SetDrawingStyle(gdsGradient);
    grid.SetGradientStartColor(0xA6A6B9);
    grid.SetGradientEndColor(0x808080);
    grid.UpdateDrawingStyle();
    grid.SetRowBold(3, true);
    TFloatGridModel model;
    ConfigureModel(model, grid);
    model.SetRowBold(3, true);

    TGridCellPainter painter;
    // Look holds a pointer to the palette, not a copy, so the grid has to outlive the painter's
    // use.
    painter.Look.Palette = &grid.palette();
    painter.Look.DrawingStyle = grid.InternalDrawingStyle();
    painter.Look.FixedColor = grid.FixedColor();
    painter.Look.GradientStartColor = grid.GradientStartColor();
    painter.Look.GradientEndColor = grid.GradientEndColor();
    painter.Look.Color = grid.Color();
    for (const bool onScreen : {false, true})
        for (int row = 0; row < grid.RowCount(); ++row) {
            SCOPED_TRACE(testing::Message() << onScreen << " row " << row);
            const QImage own = RowImage(grid, [&](QPainter& p, int c, const QRect& r) {
                grid.PaintCell(p, c, row, r, 0, onScreen, 1.0, false);
            });
            const QImage bare = RowImage(grid, [&](QPainter& p, int c, const QRect& r) {
                painter.PaintCell(p, model, c, row, r, 0, onScreen, 1.0, false);
            });
            EXPECT_TRUE(own == bare);
            // Two images in which nothing was painted would be equal as well, so a pixel inside
            // column 0 must have lost its magenta.
            EXPECT_NE(own.pixelColor(3, 12), QColor(Qt::magenta)) << "cells were painted";
        }

    // A screen's word: a fill and a font of its own.
    class TScreenPainter final : public TGridCellPainter
    {
    protected:
        void GetCellColor(const TFloatGridModel&, int, int row, TColor& color) override
        {
            if (row == 2)
                color = 0x00FF00;
        }
        void GetCellFont(const TFloatGridModel&, int, int row, QFont& font) override
        {
            // Sets the weight both ways: row 1 becomes bold although the model does not ask for
            // it, and any other row would lose its bold.
            font.setBold(row == 1);
        }
    } screen;
    screen.Look = painter.Look;
    const QImage green = RowImage(grid, [&](QPainter& p, int c, const QRect& r) {
        screen.PaintCell(p, model, c, 2, r, 0, true, 1.0, false);
    });
    // Column 1 starts at 29, so this pixel is three to the right of the cell's left edge and two
    // below its top, in the corner away from the text.
    EXPECT_EQ(green.pixelColor(grid.ColWidths(0) + 4, 4), QColor(0, 255, 0));
    // Returns the x of the rightmost dark pixel in column 1 of row 1, whose short text fits its
    // cell, so bold can make it wider. The scan ends at 227, inside the cell: unpainted magenta
    // has a qGray of 127 and would count as dark in the gap to the right.
    const auto textWidth = [&](TGridCellPainter& cells) {
        const QImage image = RowImage(grid, [&](QPainter& p, int c, const QRect& r) {
            if (c == 1)
                cells.PaintCell(p, model, c, 1, r, 0, true, 1.0, false);
        });
        int right = 0;
        for (int x = grid.ColWidths(0); x < grid.ColWidths(0) + grid.ColWidths(1); ++x)
            for (int y = 2; y < 22; ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    right = x;
        return right;
    };
    EXPECT_GT(textWidth(screen), textWidth(painter)) << "bold text runs wider";
}

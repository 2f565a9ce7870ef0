#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "grid/FloatGridPopup.h"
#include "platform/Color.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QString Q(const char* s)
{
    return QString::fromUtf8(s);
}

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
    grid.SetRowCount(rows + 1);
    grid.InitializeGrid();
    for (int r = 1; r <= rows; ++r) {
        grid.SetCells(0, r, QString::number(r));
        grid.SetCells(1, r,
                      r % 3
                          ? Q("Design meeting")
                          : Q("Reviewing the quarterly report with the client and every question"));
        grid.SetCells(2, r, Tasks().Items[r % 4]);
        grid.SetCellDateTime(3, r, 45352.0 + r + 0.375);
        grid.SetCell(4, r, r * 13 % 160);
        grid.SetCellBool(5, r, r % 2 == 0);
        grid.SetCellInteger(6, r, r % 3 == 0 ? 1 : 0);
    }
}

void Save(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("HV_GRID_RENDER_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + Q(name));
}

} // namespace

TEST(FloatGridPaint, PicturesScaleRowsAndFillPercentageBars)
{
    TFloatGrid grid;
    Configure(grid, 6);
    grid.SetCell(4, 2, 150);
    grid.SetCell(4, 3, 0);
    const int height = 1 + 7 * (18 + 1) + 1;
    for (double scale : {0.0, 2.0}) {
        const double s = scale == 0 ? 1 : scale;
        QImage image(static_cast<int>(700 * s), static_cast<int>(height * s) + 4,
                     QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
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
        for (int c = 0; c < 4; ++c)
            x += static_cast<int>(std::lround((grid.ColWidths(c) + 1) * s));
        const int y2 = static_cast<int>(std::lround(19 * s * 2 + 9 * s));
        EXPECT_EQ(image.pixelColor(x + static_cast<int>(3 * s), y2), QColor(238, 238, 255));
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
    const TColor expected = ChangeLuminance(RGBToColor(200, 230, 255), -50);
    EXPECT_EQ(image.pixelColor(1, 1),
              QColor(int(expected & 0xFF), int((expected >> 8) & 0xFF), int(expected >> 16)));
    // White stays white at +40; black stays black at -40; past 240 channels saturate.
    EXPECT_EQ(ChangeLuminance(clWhite, 40), clWhite);
    EXPECT_EQ(ChangeLuminance(clBlack, -40), clBlack);
    EXPECT_EQ(ChangeLuminance(RGBToColor(128, 128, 128), 200), clWhite);
}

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
    QApplication::processEvents();
    Save(grid.grab().toImage(), "screen.png");
    grid.FocusCell(6, 2, false);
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

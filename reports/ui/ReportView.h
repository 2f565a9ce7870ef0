#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QFontMetrics>
#include <memory>
#include <vector>

class IReportTable;
class TGridCellPainter;
class TReportDocument;
struct TReportObject;

// The report area: one scroll area over a report document's headings and tables, top to
// bottom, the tables' cells drawn by the grid's cell painter. It paints only the rows in view, so a
// "Per day" report over years (tens of thousands of tables) costs no widget per table and a paint
// no more than a screenful. The document stays the caller's and must outlive the view or be taken
// away first (SetDocument(nullptr)).
class TReportView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // One wheel notch scrolls this many steps.
    static constexpr int WheelSteps = 10;

    explicit TReportView(QWidget* parent = nullptr);
    ~TReportView() override;

    // A new or rebuilt document: laid out again; the scroll position stays where it can.
    void SetDocument(const TReportDocument* document);
    const TReportDocument* Document() const { return fDocument; }
    // The table cells' face (the root's grid font).
    void SetTableFont(const QFont& font);
    // Tables laid out to the view's width instead of their design widths: each column as wide
    // as its widest text, the elastic ones (by index) sharing what the view has left down to a
    // least width, their texts then cut short with the whole text in a tip. Empty: design
    // widths (the reports page).
    void SetElasticColumns(std::vector<int> columns);
    // The width a column of the table at a document index has now, in pixels.
    int ColumnWidth(int index, int col) const;
    // The tip at a point of the viewport: the whole text of a cell cut short, else empty.
    QString TipText(const QPoint& at) const;

    // The whole report's size in pixels.
    QSize ContentSize() const { return {fContentWidth, fContentHeight}; }
    // The top of each object of the document, in report pixels.
    int ObjectTop(int index) const;
    // One step of the scroll bar and of the wheel (a table row).
    int StepHeight() const;
    // Moves by whole wheel notches (positive: up), as a wheel turned over the view does.
    void ScrollNotches(int notches);
    // A new report is on its way: the one in view stays and says so.
    void SetBusy(bool busy);
    bool Busy() const { return fBusy; }
    // The number of table rows the last paint drew.
    int RowsPainted() const { return fRowsPainted; }

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TPlaced
    {
        int Top = 0;
        int Height = 0;
        int Width = 0;
        // With elastic columns: what each column's texts need, and the widths given.
        std::vector<int> Natural;
        std::vector<int> Widths;
    };

    struct THeadingStyle
    {
        QString Face;
        double Points = 0;
        bool Bold = false;
        QFont Font;
        QFontMetrics Metrics;
    };

    void Layout();
    // The widest text of each column (header, data and bold totals) with the cell's margins.
    std::vector<int> NaturalWidths(const IReportTable& table) const;
    // Shares the view's width among the columns of each table; the content width follows.
    void FitColumns();
    // The table, column and row under a point of the viewport; false over no table cell.
    bool CellAt(const QPoint& at, size_t& index, int& col, int& row) const;
    const THeadingStyle& HeadingStyle(const TReportObject& object) const;
    void UpdateScrollBars();
    int RowHeight() const;
    int SpacerHeight() const;
    int HeadingHeight(const TReportObject& object) const;
    QFont HeadingFont(const TReportObject& object) const;
    // The top of a row within its table, and the row at a height within it.
    int RowTop(const IReportTable& table, int row) const;
    int RowAt(const IReportTable& table, int y) const;
    void PaintDocument(QPainter& painter, const QRect& clip);
    void PaintBusyNote(QPainter& painter);
    void PaintTable(QPainter& painter, const IReportTable& table, const TPlaced& placed, int left,
                    int top, int clipTop, int clipBottom);

    const TReportDocument* fDocument = nullptr;
    std::vector<TPlaced> fPlaced;
    mutable std::vector<THeadingStyle> fHeadingStyles;
    // The grid's cell painter, with the report's colours and bold totals.
    std::unique_ptr<TGridCellPainter> fCellPainter;
    QFont fTableFont;
    std::vector<int> fElastic;
    // The widest object that keeps its width (a heading), for the content width.
    int fFixedWidth = 0;
    int fContentWidth = 0;
    int fContentHeight = 0;
    int fRowsPainted = 0;
    int fWheelRemainder = 0;
    bool fBusy = false;
};

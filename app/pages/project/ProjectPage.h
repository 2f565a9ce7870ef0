#pragma once

#include "app/pages/HourvanePage.h"
#include "app/pages/project/ActivityTableModel.h"

#include <QString>
#include <functional>

class QLabel;
class TActivityTable;
class TAeroButton;
class TAeroPanel;
class TFloatGrid;
class THourvane;
class THourvaneProject;
struct TTotalsSummary;

// The project page: the selected project's activity table, the toolbar under it (add, delete,
// show inactive) and the collapsible totals panel at the bottom. The project list lives in the
// window's navigation column; the window hands the page its selection.
class THourvaneProjectPage : public THourvanePage
{
    Q_OBJECT

public:
    THourvaneProjectPage(IHourvaneShell& shell, THourvane& root, QWidget* parent = nullptr);

    // Each showing: the table takes the grid font and is filled for the selected project.
    void Initialize() override;

    // The project list's selection changed (its OnChanged): the table is filled for it, or
    // cleared when nothing is selected.
    void ProjectSelected(THourvaneProject* project);

    TActivityTable& Table() const { return *pgHourTable; }
    TFloatGrid& Totals() const { return *fgTotals; }
    // The selected project's time as the project header shows it; empty without a project.
    const QString& ProjectTimeText() const { return fProjectTimeText; }

    // --- The totals panel ---
    // The sums again from the listed activities (after an edit), then the project-time label
    // and the totals.
    void UpdateTotals();
    // The whole table's open activities against its open budget.
    void UpdateTotalsGrid();
    // The selected rows when two or more listed rows are selected, else the whole table.
    void UpdateSelectionTotals();
    // The table's selection moved: the window's one-shot timer (tmSelectionChanged) calls
    // UpdateSelectionTotals once the moves are over.
    std::function<void()> OnActivitySelectionChanged;
    void fgActivitySelectionChanged();
    // The totals grid's handlers, public so tests call them as the grid does.
    void fgTotalsGetCellFormat(int col, int row, QString& format);
    void fgTotalsGetCellColor(int col, int row, TColor& color);
    void fgTotalsTopLeftChanged();

    // "Show inactive" (Tag 0: closed activities hidden) and "Hide inactive" (Tag 1).
    int HideInactiveTag() const { return fHideInactiveTag; }
    void btnHideInactiveClick();
    // The totals panel's strip: collapses the panel to the strip, or opens it again.
    void Panel2Click();
    bool TotalsCollapsed() const { return fPanel2Tag == 1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SumsChanged(const TActivityTableSums& sums);
    void TotalsLayout(int scrollBarWidth, int extraWidth);
    void ShowArrow(const QString& name);
    void WriteTotals(const TTotalsSummary& summary);

    THourvane& fRoot;
    TAeroPanel* AeroPanel1 = nullptr;
    TAeroButton* btnAddActivity = nullptr;
    TAeroButton* btnDeleteActivities = nullptr;
    TAeroButton* btnHideInactive = nullptr;
    TActivityTable* pgHourTable = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Image1 = nullptr;
    TFloatGrid* fgTotals = nullptr;
    int fHideInactiveTag = 0;
    int fPanel2Tag = 0;
    QString fProjectTimeText;
};

#pragma once

#include "app/pages/project/ActivityTableModel.h"
#include "controls/MessageBox.h"
#include "core/model/ActivityLeaving.h"
#include "core/model/HourvaneActivity.h"
#include "core/services/MervoUtils.h"
#include "grid/FloatGrid.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class THourvane;
class THourvaneProject;
class TImageList;
class QTimer;

// The activity table of the project page (pgHourTable): the selected project's activities, one
// row each, oldest first. Row r (r >= 1) shows entry r - 1 of pgHourTableList; the slots of
// columns 0, 1 and 2 carry the activity, its running state and its IDHash. The list refers to
// activities the project owns: when one leaves the model before the next refill, its entry
// becomes null, its row blank, and a refill is requested. A null entry counts as outside the
// list for every handler.
class TActivityTable : public TFloatGrid
{
    Q_OBJECT

public:
    explicit TActivityTable(THourvane& root, QWidget* parent = nullptr);
    ~TActivityTable() override;

    // --- What the page tells the table ---
    // The project list's selection; the table keeps its serial, never the pointer.
    void SetSelectedProject(THourvaneProject* project);
    THourvaneProject* SelectedProject() const;
    // Closed activities listed too (the "Show inactive" button's Tag 1).
    bool ShowInactive() const { return fShowInactive; }
    void SetShowInactive(bool value) { fShowInactive = value; }
    // The window's stored widths by value name (logical pixels; not owned). Unset: the table's
    // own map.
    void SetColumnWidths(TStringIntList* widths) { fColumnWidths = widths ? widths : &fOwnWidths; }
    TStringIntList& ColumnWidths() const { return *fColumnWidths; }

    // --- Filling ---
    // Clears the columns and builds them anew for the project (local, cloud, invoicing), with
    // their widths; then the layout.
    void InitializeHourTable(THourvaneProject* project);
    // The full refill; Activity (or else the row shown before, by its IDHash) becomes the
    // current row. Raises "Must assign project" without a project.
    void FillHourTable(THourvaneProject* project, THourvaneActivity* activity);
    // No project selected: only the header row, sums 0.
    void ClearHourTable();
    // The eight sums again from the list, the totals told; then row Row rewritten from its
    // activity when it is listed and no cell editor is open.
    void RefreshHourTableRow(int row);
    // RefreshHourTableRow with the activity's row; not listed (or null): the sums only.
    void RefreshActivityRow(const THourvaneActivity* activity);
    // The immediate refill: the selected project, the current row's activity kept.
    void UpdateTable();
    // "Show inactive" / "Hide inactive": the closed activities' rows added or taken out, the
    // other rows moved, not written again; a table that is not the selected project's as filled
    // is filled anew.
    void ShowInactiveRows(bool show);
    // The column layout (pnlProjectsClientResize): the free width goes to Description.
    void ColumnLayout();
    // Repaints column 0 of the running row only (the timer image's animation).
    void RepaintRunningCell();

    // --- What the table shows ---
    THourvaneActivityList& pgHourTableList() { return fList; }
    const THourvaneActivityList& pgHourTableList() const { return fList; }
    // The activity of a row; null outside the list and for an entry that left the model.
    THourvaneActivity* RowActivity(int row) const;
    const TActivityTableSums& Sums() const { return fSums; }
    // The sums of rows Top to Bottom (both included; rows outside the list count nothing).
    TActivityTableSums SumRows(int top, int bottom) const;
    // The project whose rows are shown; null when none (or it has gone).
    THourvaneProject* ShownProject() const;
    int idxEndDate = -1;
    int idxEndTime = -1;
    int idxDuration = -1;
    // An activity was edited since the last fill.
    bool Modified = false;
    // The look-up lists of the Status and Task cells.
    const TGridStrings& StatusList() const { return fStatusList; }
    const TGridStrings& ProjectTaskList() const { return fProjectTaskList; }
    // The project settings drop-down changed the project's tasks: the Task list is rebuilt
    // on its next use.
    void ClearProjectTaskListName()
    {
        fProjectTaskListName.clear();
        fCellRulesValid = false;
    }
    void SetStatusNames(const QStringList& names);

    // --- Hooks of the page ---
    // A refill is due soon (an activity left the model): the window's deferred table timer.
    std::function<void()> OnRequestRefill;
    // The sums changed: the project-time label and the totals panel.
    std::function<void(const TActivityTableSums& sums)> OnSumsChanged;
    // After every layout: the totals panel lines up with the table.
    std::function<void(int scrollBarWidth, int extraWidth)> OnTotalsLayout;
    // The timer frames the running row shows (the tray's 16-pixel list); null draws none.
    std::function<const TImageList*()> TimerImages;

    // The handlers of the grid, public so tests call them as the grid does.
    void pgHourTableGetCellFormat(int col, int row, QString& format, const TGridStrings*& list,
                                  bool& enabled);
    void pgHourTableGetCellColor(int col, int row, TColor& color);
    void pgHourTableDrawCell(QPainter& canvas, int row, int col, const QRect& rect,
                             bool& defaultDraw);
    void fgActivityColumnSized(int col);
    // Until the editing rules are connected every cell answers not enabled and the grid does
    // not edit, so that an edit that would go nowhere never looks stored.
    bool EditingConnected() const { return fEditingConnected; }
    void SetEditingConnected(bool value);

    // --- What the editing rules (TActivityEditor) ask of the table ---
    // The value name of a column; empty outside the columns.
    QString ColumnValueName(int col) const;
    // Row Row written again from its activity (the sums as they are).
    void RewriteRow(int row, THourvaneActivity& activity, double now);
    // An edited activity's part of the sums replaced by its part after the edit: the sums follow
    // an edit without a pass over every row. Edits tell no one: the page hears the model.
    void ReplaceSums(const TActivityTableSums& before, const TActivityTableSums& after);
    // The sums again from the listed activities, told to no one.
    void RecountSums();
    // A new activity listed as the last row, its amounts added to the sums; its row.
    int AppendActivity(THourvaneActivity& activity);
    // The rows put in the order a refill gives them (by start, a tie in the project's own
    // order) at once; the current cell stays on its activity and in view. Done as each change
    // ends, so that a later refill never moves a row from where it was painted.
    void PutRowsInOrder();
    // PutRowsInOrder once the user's entry is over: no cell editor open, no entry pending and
    // no mouse button held, so that no row moves under an open editor or a click.
    void RequestRowOrder();
    bool RowOrderPending() const;
    // Whether a cell editor of the table (text, date and time, list) is open.
    bool CellEditorOpen() const;
    // An open cell editor closed and its entry stored into the row it was opened on, before
    // rows move.
    void EndCellEdit();
    // The row of a listed activity; 0 when it is not listed.
    int RowOfActivity(const THourvaneActivity* activity) const;
    // Rows Top to Bottom taken out of the list and the grid (their activities are being
    // removed).
    void RemoveListedRows(int top, int bottom);
    // While set, the activities leaving the model are the caller's own removal: the leave
    // observer leaves their rows to it.
    void SetOwnRemoval(bool value) { fDeleting = value; }
    // Data rows of the default height that fit in the view.
    int RowsThatFit() const;
    int64_t ShownSerial() const { return fShownSerial; }
    // Every paste (keys, menu) goes to the editing rules; unset, a paste does nothing.
    std::function<void(const QString& text)> OnPasteText;
    void PasteText(const QString& text) override;
    // How many times the rows were built anew (fills and clears): a command that asked a
    // question sees whether its rows still mean what they meant.
    uint64_t FillCount() const { return fFillCount; }
    // The data-cell import is off: it would empty cells without telling the table.
    void ImportData(const QStringList* lines = nullptr) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The copy writes a duration as "h:mm:ss", which a paste (and a spreadsheet) reads back as
    // the same time in every locale, where days as a number would read as hours.
    QString ExchangeCellText(int col, int row, bool asDisplay) const override;

private:
    void WriteRow(int row, THourvaneActivity& activity, double now);
    void ComputeSums();
    void ReadProjectSettings(const THourvaneProject* project);
    void BuildCellRules(THourvaneProject* project);
    void TellSums();
    void ActivityLeft(const THourvaneActivity* activity);
    int ScrollBarWidth() const;
    void RowOrderTick();
    // What the widest choice of a list column (Status, Task) needs; 0 for the other columns.
    int ChoicesWidth(int col);
    // A column's width before the layout: the user's stored one, else its default, a list
    // column's widened for its choices.
    int OwnWidth(int col);
    void ApplyProjectTaskList(const THourvaneProject& project);

    THourvane& fRoot;
    TActivityLeavingSubscription fLeavingObserver;
    THourvaneActivityList fList;
    // The rows of the listed activities, built on the first leave after a fill.
    std::unordered_map<const THourvaneActivity*, int> fRowIndex;
    bool fRowIndexValid = false;
    bool fRefillRequested = false;
    TActivityTableSums fSums;
    std::vector<TActivityColumn> fColumns;
    int64_t fSelectedSerial = 0;
    int64_t fShownSerial = 0;
    bool fShowInactive = false;
    TStringIntList fOwnWidths;
    TStringIntList* fColumnWidths = &fOwnWidths;
    TGridStrings fStatusList;
    TGridStrings fProjectTaskList;
    QString fProjectTaskListName;
    TActivityFormatContext fFormatContext;
    struct TCellRule
    {
        bool SetFormat = false;
        QString Format;
        bool SetList = false;
        const TGridStrings* List = nullptr;
        bool Enabled = true;
    };
    std::vector<TCellRule> fCellRules;
    TCellRule fBudgetDurationRule;
    bool fCellRulesValid = false;
    bool fInLayout = false;
    bool fEditingConnected = false;
    // Set while the fill writes rows: the format rule then reads what the fill knows.
    bool fFilling = false;
    uint64_t fFillCount = 0;
    // Set while a delete takes its own activities out: the leave observer leaves the rows to it.
    bool fDeleting = false;
    QTimer* fOrderTimer = nullptr;
};

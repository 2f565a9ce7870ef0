#pragma once

#include "app/pages/project/ActivityTableModel.h"
#include "controls/MessageBox.h"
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
struct TPastedActivity;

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

    // --- Editing (ActivityEditing.cpp) ---
    // Every edit goes straight into the model's activity. A question runs a nested event loop
    // in which a refill, a tray click or a cloud merge may free activities or projects: an edit
    // keeps the project serial and the activity's ID across it, takes the typed value before
    // it asks and looks the activity up after; what is gone by then is skipped.
    //
    // The grid's single-cell change (OnChanged): the rules of the edited column.
    void pgHourTableChanged();
    // The grid's range change (paste, clear): whole rows written back, without questions;
    // activities of closed invoices stay as they are, their rows restored, and one message
    // counts them.
    void fgActivityChangedRange(const TGridRect& range, TFloatGridChangedState state,
                                bool& handled);
    // A paste: the pasted lines read onto the shown columns from the first cell (a
    // spreadsheet's date, in, out, duration, description as well as the table's own copy),
    // straight into the activities; lines past the last row become new activities. The running
    // activity is never changed by a paste, rows on closed invoices and lines that do not read
    // are left out, and one message says what was left out.
    void PasteText(const QString& text) override;
    // Row Row's cells written back into its activity (range edits); false for a row outside
    // the list. Left and Right: the changed columns (a running activity stops when they hold
    // its end or duration).
    bool ApplyHourTableRow(int row, int left, int right);
    // Whether the invoice the activity is on lets it be changed (or deleted), asking where the
    // invoice's state calls for it. The activity may be gone once this returns (a question
    // ran): look it up again.
    bool CheckInvoiceLock(const THourvaneActivity* activity, bool forDelete);
    // The grid's insert and delete keys.
    void pgHourTableModify(int row, int col, TGridModifyOption option, bool& defaultAction);
    // Clicks on fixed cells: the corner selects all, a header its column or row, widened with
    // Shift.
    void pgHourTableButtonClick(int col, int row, bool shift);
    // The add command: a new activity (no description, the default duration up to now)
    // appended as the last row, which becomes current. Null without a project or the right to
    // add.
    THourvaneActivity* AppendActivityRow();
    // The delete command: the selected rows' activities, all or none (a row outside the list or
    // an invoice that says no cancels it). False when nothing was deleted.
    bool DeleteSelectedActivities();
    // The questions of the invoice lock; unset, a warning box over the table. Tests answer here.
    std::function<TMessageBox::TButton(const TMessageBox::TMessage& message)> OnAsk;
    // The tick count (milliseconds) of the last single-cell edit; 0 before any. The periodic
    // synchronisation waits until it is 10 seconds old; pastes and clears do not count.
    uint64_t LastEditTickCount() const { return fLastEditTickCount; }
    // How many times the rows were built anew (fills and clears): a command that asked a
    // question sees whether its rows still mean what they meant.
    uint64_t FillCount() const { return fFillCount; }
    // The data-cell import is off: it would empty cells without telling the table.
    void ImportData(const QStringList* lines = nullptr) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void WriteRow(int row, THourvaneActivity& activity, double now);
    void ComputeSums();
    void ReadProjectSettings(const THourvaneProject* project);
    void BuildCellRules(THourvaneProject* project);
    void TellSums();
    void ActivityLeft(const THourvaneActivity* activity);
    int ScrollBarWidth() const;
    // Data rows of the default height that fit in the view.
    int RowsThatFit() const;
    void ApplyProjectTaskList(const THourvaneProject& project);
    // --- Editing helpers (ActivityEditing.cpp) ---
    TMessageBox::TButton Ask(const TMessageBox::TMessage& message);
    // The listed activity of a project with an ID, its row preferred; Row is set to its row
    // (0 when it is not listed). Null when gone.
    THourvaneActivity* FindActivity(int64_t serial, int64_t id, int preferredRow, int& row) const;
    // One cell's rule on its activity; Stopped: the edit stopped the timer.
    void EditCell(THourvaneActivity& activity, const QString& valueName, double number,
                  const QString& text, bool& stopped);
    // Takes entries First to First + Count - 1 out of the list (rows First + 1 on).
    void EraseListEntries(int first, int count);
    void AppendListEntry(THourvaneActivity* activity);
    // A pasted line's values written into an activity (its times only when it gives any).
    void ApplyPastedRow(THourvaneActivity& activity, const TPastedActivity& row);
    bool Protected(const THourvaneActivity& activity) const;

    THourvane& fRoot;
    int fLeavingObserver = 0;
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
    uint64_t fLastEditTickCount = 0;
    uint64_t fFillCount = 0;
    // Set while a delete takes its own activities out: the leave observer leaves the rows to it.
    bool fDeleting = false;
};

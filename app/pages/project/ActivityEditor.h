#pragma once

#include "controls/MessageBox.h"
#include "grid/FloatGrid.h"

#include <QString>
#include <cstdint>
#include <functional>

class THourvane;
class THourvaneActivity;
struct TPastedActivity;
class TActivityTable;

// The activity table's editing rules, over the table: the grid's single-cell change, range
// clears, the paste, the insert and delete keys, header-click selection, the add and delete
// commands. It installs itself as the table's handlers and acts only while the table's editing
// is connected. Every edit goes straight into the model's activity. A question runs a nested
// event loop in which a refill, a tray click or a cloud merge may free activities or projects:
// an edit keeps the project serial and the activity's ID across it, takes the typed value before
// it asks and looks the activity up after; what is gone by then is skipped.
class TActivityEditor
{
public:
    TActivityEditor(TActivityTable& table, THourvane& root);
    ~TActivityEditor();
    TActivityEditor(const TActivityEditor&) = delete;
    TActivityEditor& operator=(const TActivityEditor&) = delete;

    // The grid's single-cell change (OnChanged): the rules of the edited column.
    void pgHourTableChanged();
    // The grid's range change (a clear): whole rows written back, without questions;
    // activities of closed invoices stay as they are, their rows restored, and one message
    // counts them.
    void fgActivityChangedRange(const TGridRect& range, TFloatGridChangedState state,
                                bool& handled);
    // A paste: the pasted lines read onto the shown columns from the first cell (a
    // spreadsheet's date, in, out, duration, description as well as the table's own copy),
    // straight into the activities; lines past the last row become new activities. The running
    // activity is never changed by a paste, rows on closed invoices and lines that do not read
    // are left out, and one message says what was left out.
    void PasteText(const QString& text);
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
    // The add command: a new activity (no description, the default duration up to now) listed
    // at its place in the start order, its row current and in view. Null without a project or
    // the right to add.
    THourvaneActivity* AppendActivityRow();
    // The delete command: the selected rows' activities, all or none (a row outside the list or
    // an invoice that says no cancels it). False when nothing was deleted.
    bool DeleteSelectedActivities();
    // The questions of the invoice lock and the paste's message; unset, a warning box over the
    // table. Tests answer here.
    std::function<TMessageBox::TButton(const TMessageBox::TMessage& message)> OnAsk;
    // The tick count (milliseconds) of the last single-cell edit; 0 before any. The periodic
    // synchronisation waits until it is 10 seconds old; pastes and clears do not count.
    uint64_t LastEditTickCount() const { return fLastEditTickCount; }

private:
    TMessageBox::TButton Ask(const TMessageBox::TMessage& message);
    // The listed activity of a project with an ID, its row preferred; Row is set to its row
    // (0 when it is not listed). Null when gone.
    THourvaneActivity* FindActivity(int64_t serial, int64_t id, int preferredRow, int& row) const;
    // One cell's rule on its activity; Stopped: the edit stopped the timer.
    void EditCell(THourvaneActivity& activity, const QString& valueName, double number,
                  const QString& text, bool& stopped);
    bool Protected(const THourvaneActivity& activity) const;
    // A pasted line's values written into an activity (its times only when it gives any).
    void ApplyPastedRow(THourvaneActivity& activity, const TPastedActivity& row);

    TActivityTable& fTable;
    THourvane& fRoot;
    uint64_t fLastEditTickCount = 0;
};

#include "app/pages/project/ActivityEditing.h"

#include "app/pages/project/ActivityPaste.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ActivityTotals.h"
#include "app/pages/project/ProjectRights.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/GridTextFiles.h"
#include "platform/Clock.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

// --- The rules without a widget ---

TInvoiceLock InvoiceLockRule(const QString& invoiceNumber, bool cloud, bool manager,
                             const THourvaneInvoiceList& invoices, bool forDelete)
{
    using enum TInvoiceLockVerdict;
    if (invoiceNumber.isEmpty())
        return {};
    const THourvaneInvoice* invoice = invoices.GetByName(invoiceNumber);
    if (!invoice) {
        if (cloud && manager)
            return {Ask, QStringLiteral("The associated invoice is not available. Changing this "
                                        "activity might change a remote invoice. Are you sure to "
                                        "continue?")};
        if (cloud)
            return {Refuse, QStringLiteral("You cannot change activity.")};
        return {Ask, QStringLiteral("The associated invoice cannot be found. Are you sure to "
                                    "continue editing?")};
    }
    switch (invoice->Status()) {
    case isDraft:
        if (forDelete)
            return {Ask, QStringLiteral("Changing this activity will change the associated draft "
                                        "invoice. Are you sure?")};
        return {};
    case isSubmitted:
        return {Ask, QStringLiteral("The associated invoice is submitted and changing this "
                                    "activity will change the submitted invoice. Are you sure?")};
    case isApproved:
    case isPaid:
    case isRejected:
        if (forDelete)
            return {Ask, QStringLiteral("The associated invoice is closed. This means when you "
                                        "delete the corresponding activities, you cann't set the "
                                        "invoice back to an editable draft. Are you sure?")};
        return {Refuse,
                QStringLiteral("The associated invoice is closed. Cannot change activity.")};
    }
    return {};
}

namespace {

bool Manages(const THourvaneProject& project)
{
    return project.IsProjectOwner() || project.IsProjectModerator();
}

double DayPart(double value)
{
    return std::floor(value);
}

double TimePart(double value)
{
    return value - std::floor(value);
}

constexpr double Epsilon = 1e-9;

} // namespace

TInvoiceLock InvoiceLockRule(const THourvaneActivity& activity,
                             const THourvaneInvoiceList& invoices, bool forDelete)
{
    if (activity.InvoiceNumber().isEmpty())
        return {};
    const THourvaneProject& project = *activity.Project();
    return InvoiceLockRule(activity.InvoiceNumber(), project.dbID() != 0, Manages(project),
                           invoices, forDelete);
}

QString ProtectedRowsMessage(int count)
{
    if (count == 1)
        return QStringLiteral("1 activity is on a closed or unavailable invoice and was left "
                              "unchanged.");
    return QStringLiteral("%1 activities are on closed or unavailable invoices and were left "
                          "unchanged.")
        .arg(count);
}

// --- The table's editing members ---

TMessageBox::TButton TActivityTable::Ask(const TMessageBox::TMessage& message)
{
    if (OnAsk)
        return OnAsk(message);
    return TMessageBox::Show(this, message);
}

bool TActivityTable::CheckInvoiceLock(const THourvaneActivity* activity, bool forDelete)
{
    if (!activity)
        return false;
    // Everything the question needs is read now: once it shows, the activity may go.
    const TInvoiceLock lock = InvoiceLockRule(*activity, fRoot.Invoices(), forDelete);
    switch (lock.Verdict) {
    case TInvoiceLockVerdict::Allow:
        return true;
    case TInvoiceLockVerdict::Refuse:
        Ask(TMessageBox::TMessage(TMessageBox::TKind::Warning, lock.Text));
        return false;
    case TInvoiceLockVerdict::Ask:
        break;
    }
    return Ask(TMessageBox::TMessage(TMessageBox::TKind::Warning, lock.Text,
                                     TMessageBox::Yes | TMessageBox::No, TMessageBox::No)) !=
           TMessageBox::No;
}

bool TActivityTable::Protected(const THourvaneActivity& activity) const
{
    return InvoiceLockRule(activity, fRoot.Invoices(), false).Verdict ==
           TInvoiceLockVerdict::Refuse;
}

THourvaneActivity* TActivityTable::FindActivity(int64_t serial, int64_t id, int preferredRow,
                                                int& row) const
{
    row = 0;
    THourvaneProject* project = fRoot.ProjectBySerial(serial);
    if (!project)
        return nullptr;
    auto fits = [&](const THourvaneActivity* a) {
        return a && a->Project() == project && a->ID() == id && !a->Deleted();
    };
    if (THourvaneActivity* a = RowActivity(preferredRow); fits(a)) {
        row = preferredRow;
        return a;
    }
    for (int r = 1; r <= fList.Count(); ++r)
        if (THourvaneActivity* a = RowActivity(r); fits(a)) {
            row = r;
            return a;
        }
    // Not listed (a refill during a question chose other rows): still the one the user typed
    // for, wherever the project keeps it.
    const THourvaneActivityListOwner& owned = project->Activities();
    for (int i = 0; i < owned.Count(); ++i)
        if (THourvaneActivity* a = owned[i]; fits(a))
            return a;
    return nullptr;
}

void TActivityTable::pgHourTableChanged()
{
    if (!fEditingConnected)
        return;
    const int col = ChangedCol();
    const int row = ChangedRow();
    Modified = true;
    fLastEditTickCount = GetTickCount64();
    THourvaneActivity* activity = RowActivity(row);
    if (!activity || col < 0 || col >= static_cast<int>(fColumns.size()))
        return;
    THourvaneProject* project = activity->Project();
    const QString valueName = fColumns[static_cast<size_t>(col)].ValueName;
    // The typed value and the keys are taken before any question.
    const QString text = Cells(col, row);
    const double number = GetCell(col, row);
    const int64_t serial = project->Serial();
    const int64_t id = activity->ID();

    auto restore = [&] {
        int at = 0;
        THourvaneActivity* a = FindActivity(serial, id, row, at);
        if (a && at > 0)
            WriteRow(at, *a, Now());
        ClearUpdate();
        viewport()->update();
    };
    if (!ProjectRights(project).EditCells) {
        restore();
        return;
    }
    // A date is never blank: an emptied one would put the activity in 1899.
    const bool dateColumn =
        valueName == QLatin1String("StartDate") || valueName == QLatin1String("EndDate");
    if (dateColumn && (text.trimmed().isEmpty() || number < 1)) {
        restore();
        return;
    }
    if (valueName != QLatin1String("Status") && !CheckInvoiceLock(activity, false)) {
        restore();
        return;
    }
    int at = 0;
    activity = FindActivity(serial, id, row, at);
    if (!activity) {
        ClearUpdate();
        viewport()->update();
        return;
    }
    activity->SetModified();
    // The edited row's part of the sums, to be replaced by its part after the edit: the sums
    // follow an edit without a pass over every row.
    auto part = [](const THourvaneActivity& a) {
        TActivityTableSums sums;
        const TActivityAmount amount = ActivityAmount(a, ShowsAmounts(*a.Project()));
        sums.Add(a, amount.Duration, amount.Euro);
        return sums;
    };
    const TActivityTableSums before = at > 0 ? part(*activity) : TActivityTableSums();
    bool stopped = false;
    EditCell(*activity, valueName, number, text, stopped);
    activity = FindActivity(serial, id, at, at);
    if (stopped || !activity) {
        // The timer stopped: every row's running state may have changed.
        fRoot.UpdateGUI(true);
        UpdateTable();
        ClearUpdate();
        return;
    }
    const bool runningHere = activity->ActiveState() == asActive;
    if (at > 0) {
        fSums.Replace(before, part(*activity));
        TellSums();
        WriteRow(at, *activity, Now());
    } else {
        RefreshHourTableRow(0);
    }
    fRoot.UpdateGUI(runningHere);
    ClearUpdate();
    viewport()->update();
}

void TActivityTable::EditCell(THourvaneActivity& a, const QString& valueName, double number,
                              const QString& text, bool& stopped)
{
    const THourvaneActiveState state = a.ActiveState();
    auto stop = [&] {
        if (state == asActive && fRoot.ActiveActivity() == &a) {
            fRoot.SetActiveActivity(nullptr);
            stopped = true;
        }
    };
    const bool startDate = valueName == QLatin1String("StartDate");
    if (startDate || valueName == QLatin1String("StartTime")) {
        const double start = a.StartTime();
        const double newStart =
            startDate ? DayPart(number) + TimePart(start) : DayPart(start) + TimePart(number);
        const double duration = a.Duration();
        const double defaultDuration = fRoot.DefaultDuration() / 1440.0;
        // A date moves a remotely running activity's end with it; a time moves only an
        // inactive one's.
        const bool mayMove = startDate ? state != asActive : state == asInactive;
        const bool keepDuration =
            fRoot.KeepDuration() && mayMove && std::fabs(duration - defaultDuration) >= Epsilon;
        a.SetStartTime(newStart);
        if (keepDuration)
            a.SetEndTime(newStart + duration);
        return;
    }
    const bool endDate = valueName == QLatin1String("EndDate");
    if (endDate || valueName == QLatin1String("EndTime")) {
        const double end = a.EndTime();
        stop();
        a.SetEndTime(endDate ? DayPart(number) + TimePart(end) : DayPart(end) + TimePart(number));
        return;
    }
    if (valueName == QLatin1String("Duration")) {
        stop();
        a.SetEndTime(a.StartTime() + std::max(0.0, number));
        return;
    }
    if (valueName == QLatin1String("Task")) {
        a.SetTaskName(text);
        if (a.StatusType() == ptsOpen)
            a.Project()->FindPrice(a.TaskName(), &a, true, false);
        return;
    }
    if (valueName == QLatin1String("Description")) {
        a.SetDescription(text);
        return;
    }
    if (valueName == QLatin1String("Status")) {
        // Refused for a running activity and a closed status: the row shows the old one again.
        a.TrySetStatus(text);
        return;
    }
    if (valueName == QLatin1String("Price"))
        a.SetDisplayPrice(number);
}

bool TActivityTable::ApplyHourTableRow(int row, int left, int right)
{
    THourvaneActivity* a = RowActivity(row);
    if (!a)
        return false;
    a->SetModified();
    auto inRange = [left, right](int col) { return col >= left && col <= right && col >= 0; };
    if (a->ActiveState() == asActive && fRoot.ActiveActivity() == a &&
        (inRange(idxEndDate) || inRange(idxEndTime) || inRange(idxDuration))) {
        fRoot.SetActiveActivity(nullptr);
        a = RowActivity(row);
        if (!a)
            return false;
    }
    THourvaneProject& project = *a->Project();
    const double startDate = GetCell(1, row);
    // An emptied In date starts the activity today at midnight, an emptied Out date ends it
    // where it starts.
    const double start =
        startDate < 1 ? DayPart(Now()) : DayPart(startDate) + TimePart(GetCell(2, row));
    // Only a real change is written: the cells hold 15 digits, the activity more.
    if (std::fabs(start - a->StartTime()) > Epsilon)
        a->SetStartTime(start);
    const double endDate = GetCell(3, row);
    const double end = endDate < 1 ? a->StartTime() : DayPart(endDate) + TimePart(GetCell(4, row));
    if (std::fabs(end - a->StoredEndTime()) > Epsilon)
        a->SetEndTime(end);
    a->SetTaskName(Cells(8, row));
    a->SetDescription(Cells(6, row));
    a->TrySetStatus(Cells(7, row));
    if (project.CloudSettings().UseTaskPrice())
        project.FindPrice(a->TaskName(), a, true, false);
    else if (!Cells(9, row).isEmpty())
        a->SetDisplayPrice(GetCell(9, row));
    else
        project.FindPrice(a->TaskName(), a, true, true);
    WriteRow(row, *a, Now());
    return true;
}

void TActivityTable::fgActivityChangedRange(const TGridRect& range, TFloatGridChangedState,
                                            bool& handled)
{
    handled = true;
    if (!fEditingConnected)
        return;
    THourvaneProject* project = ShownProject();
    const int first = std::max(range.Top, 1);
    const int last = std::min(range.Bottom, fList.Count());
    const bool mayEdit = project && ProjectRights(project).EditCells;
    int kept = 0;
    const double now = Now();
    for (int r = first; r <= last; ++r) {
        THourvaneActivity* a = RowActivity(r);
        if (!a)
            continue;
        if (!mayEdit || Protected(*a)) {
            ++kept;
            WriteRow(r, *a, now);
            continue;
        }
        ApplyHourTableRow(r, range.Left, range.Right);
    }
    RefreshHourTableRow(0);
    fRoot.UpdateGUI(false);
    ClearUpdate();
    viewport()->update();
    if (kept > 0 && mayEdit)
        Ask(TMessageBox::TMessage(TMessageBox::TKind::Warning, ProtectedRowsMessage(kept)));
}

void TActivityTable::ApplyPastedRow(THourvaneActivity& a, const TPastedActivity& row)
{
    a.SetModified();
    if (row.GivesTimes()) {
        const TPastedTimes times = PastedTimes(row, a.StartTime(), a.StoredEndTime());
        // Only a real change is written: the cells hold 15 digits, the activity more.
        if (std::fabs(times.Start - a.StartTime()) > Epsilon)
            a.SetStartTime(times.Start);
        if (std::fabs(times.End - a.StoredEndTime()) > Epsilon)
            a.SetEndTime(times.End);
    }
    if (row.Task)
        a.SetTaskName(*row.Task);
    if (row.Description)
        a.SetDescription(*row.Description);
    if (row.Status)
        a.TrySetStatus(*row.Status);
    THourvaneProject& project = *a.Project();
    if (project.CloudSettings().UseTaskPrice()) {
        if (row.Task || row.Price)
            project.FindPrice(a.TaskName(), &a, true, false);
    } else if (row.Price) {
        a.SetDisplayPrice(*row.Price);
    } else if (row.Task && a.StatusType() == ptsOpen) {
        project.FindPrice(a.TaskName(), &a, true, false);
    }
}

void TActivityTable::PasteText(const QString& text)
{
    if (!fEditingConnected || !MayEdit() || text.isEmpty())
        return;
    THourvaneProject* project = ShownProject();
    if (!project || !ProjectRights(project).EditCells)
        return;
    const TGridRect sel = Selection();
    const int startRow = std::max(sel.Top, 1);
    const int startCol = sel.Top < 1 ? 1 : std::max(sel.Left, 1);
    auto shown = [this](int col) { return col >= 1 && ColWidths(col) > 0; };
    auto valueName = [this](int col) { return fColumns[static_cast<size_t>(col)].ValueName; };

    // The rows the paste gives, each with the table row it lands on.
    std::vector<std::pair<int, TPastedActivity>> rows;
    TGridRect range{startCol, startRow, startCol, startRow};
    QStringList lines = SplitGridLines(text);
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.size() == 1 && !text.contains(u'\t')) {
        // One value fills every selected cell, as the grid pastes it.
        range.Right = std::max(sel.Right, startCol);
        range.Bottom = std::max(sel.Bottom, startRow);
        for (int r = range.Top; r <= range.Bottom; ++r) {
            TPastedActivity row;
            for (int c = range.Left; c <= range.Right && c < ColCount(); ++c)
                if (shown(c) && !ReadPastedField(valueName(c), lines[0], row))
                    row.Readable = false;
            rows.emplace_back(r, row);
        }
    } else {
        QStringList columns;
        std::vector<int> columnIndex;
        for (int c = startCol; c < ColCount(); ++c)
            if (shown(c)) {
                columns << valueName(c);
                columnIndex.push_back(c);
            }
        const TActivityPaste paste = ReadActivityPaste(text, columns);
        for (size_t i = 0; i < paste.Rows.size(); ++i)
            rows.emplace_back(startRow + static_cast<int>(i), paste.Rows[i]);
        for (const QString& target : paste.Targets)
            if (const qsizetype at = columns.indexOf(target); at >= 0)
                range.Right = std::max(range.Right, columnIndex[static_cast<size_t>(at)]);
    }

    const bool mayAdd = ProjectRights(project).AddDelete;
    const int listed = fList.Count();
    const double now = Now();
    bool runningLeft = false;
    int onInvoices = 0;
    int unreadable = 0;
    bool changed = false;
    for (const auto& [r, row] : rows) {
        if (r <= listed) {
            THourvaneActivity* a = RowActivity(r);
            if (!a)
                continue; // left the model before the refill
            if (a->ActiveState() != asInactive) {
                // Its end is the moving now, on this computer or another.
                runningLeft = true;
                continue;
            }
            if (!row.Readable) {
                ++unreadable;
                continue;
            }
            if (Protected(*a)) {
                ++onInvoices;
                continue;
            }
            ApplyPastedRow(*a, row);
            WriteRow(r, *a, now);
            range.Bottom = std::max(range.Bottom, r);
            changed = true;
            continue;
        }
        if (!row.Readable) {
            ++unreadable;
            continue;
        }
        if (!mayAdd)
            continue;
        // A new activity, as the add command makes one, then the pasted values; a description
        // only when one was pasted.
        const double defaultDuration = fRoot.DefaultDuration() / 1440.0;
        const TPastedTimes times = PastedTimes(row, now - defaultDuration, now);
        THourvaneActivity* a = project->Activities().InsertActivity(
            QString(), times.Start, std::max(0.0, times.End - times.Start));
        ApplyPastedRow(*a, row);
        AppendListEntry(a);
        const int added = fList.Count();
        SetRowCount(added + 1);
        WriteRow(added, *a, now);
        range.Bottom = std::max(range.Bottom, added);
        changed = true;
    }
    if (changed) {
        RefreshHourTableRow(0);
        fRoot.UpdateGUI(false);
        range.Right = std::min(range.Right, ColCount() - 1);
        range.Bottom = std::min(range.Bottom, RowCount() - 1);
        SetSelection(range);
    }
    ClearUpdate();
    viewport()->update();
    const QString report = PasteReport(runningLeft, onInvoices, unreadable);
    if (!report.isEmpty())
        Ask(TMessageBox::TMessage(TMessageBox::TKind::Warning, report));
}

void TActivityTable::pgHourTableModify(int, int, TGridModifyOption option, bool& defaultAction)
{
    if (!fEditingConnected)
        return;
    THourvaneProject* project = ShownProject();
    if (!project || !ProjectRights(project).AddDelete) {
        defaultAction = false;
        return;
    }
    switch (option) {
    case gmoInsert:
    case gmoInsertRow:
        defaultAction = false;
        AppendActivityRow();
        break;
    case gmoDelete: {
        // Whole rows go; a part of a row is cleared by the grid (a range edit).
        const TGridRect sel = Selection();
        if (sel.Left <= 1 && sel.Right == ColCount() - 1) {
            defaultAction = false;
            DeleteSelectedActivities();
        }
        break;
    }
    case gmoDeleteRow:
        defaultAction = false;
        DeleteSelectedActivities();
        break;
    }
}

void TActivityTable::pgHourTableButtonClick(int col, int row, bool shift)
{
    const int lastCol = ColCount() - 1;
    const int lastRow = RowCount() - 1;
    if ((col > 0 && row > 0) || lastRow < 1 || lastCol < 1)
        return;
    const TGridRect sel = Selection();
    TGridRect next;
    if (col == 0 && row == 0)
        next = {1, 1, lastCol, lastRow};
    else if (row == 0)
        next = shift ? TGridRect{std::min(sel.Left, col), 1, std::max(sel.Right, col), lastRow}
                     : TGridRect{col, 1, col, lastRow};
    else
        next = shift ? TGridRect{1, std::min(sel.Top, row), lastCol, std::max(sel.Bottom, row)}
                     : TGridRect{1, row, lastCol, row};
    next.Left = std::max(next.Left, 1);
    next.Top = std::max(next.Top, 1);
    SetSelection(next);
    viewport()->update();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

THourvaneActivity* TActivityTable::AppendActivityRow()
{
    THourvaneProject* project = ShownProject();
    if (!fEditingConnected || !project || !ProjectRights(project).AddDelete)
        return nullptr;
    THourvaneActivity* a = project->Activities().InsertActivity(QString(), NotGiven, NotGiven);
    AppendListEntry(a);
    const int row = fList.Count();
    SetRowCount(row + 1);
    // The new row's amounts join the sums by the fill's rule; the other rows are as they were.
    fFilling = true;
    WriteRow(row, *a, Now());
    fFilling = false;
    TellSums();
    SetRow(row);
    if (RowCount() >= 3)
        SetTopRow(std::max(FixedRows(), RowCount() - RowsThatFit()));
    viewport()->update();
    return a;
}

bool TActivityTable::DeleteSelectedActivities()
{
    THourvaneProject* project = ShownProject();
    if (!fEditingConnected || !project || !ProjectRights(project).AddDelete)
        return false;
    const TGridRect sel = Selection();
    if (sel.Top < 1 || sel.Bottom < 1 || sel.Bottom > fList.Count())
        return false;
    const int top = sel.Top;
    const int bottom = sel.Bottom;
    const int64_t serial = project->Serial();
    const uint64_t fills = fFillCount;
    // The keys first: the questions below may free any activity.
    std::vector<int64_t> ids;
    ids.reserve(static_cast<size_t>(bottom - top + 1));
    std::vector<QString> numbers; // invoice numbers, the bottom row's first, each once
    QSet<QString> seen;
    for (int r = top; r <= bottom; ++r) {
        const THourvaneActivity* a = RowActivity(r);
        if (!a)
            return false;
        ids.push_back(a->ID());
    }
    for (int r = bottom; r >= top; --r) {
        const QString& number = RowActivity(r)->InvoiceNumber();
        if (!number.isEmpty() && !seen.contains(number.toCaseFolded())) {
            seen.insert(number.toCaseFolded());
            numbers.push_back(number);
        }
    }
    // One question per invoice: its answer holds for every selected activity on it.
    for (const QString& number : numbers) {
        const THourvaneProject* now = fRoot.ProjectBySerial(serial);
        if (!now)
            return false;
        const TInvoiceLock lock =
            InvoiceLockRule(number, now->dbID() != 0, Manages(*now), fRoot.Invoices(), true);
        if (lock.Verdict == TInvoiceLockVerdict::Refuse) {
            Ask(TMessageBox::TMessage(TMessageBox::TKind::Warning, lock.Text));
            return false;
        }
        if (lock.Verdict == TInvoiceLockVerdict::Ask &&
            Ask(TMessageBox::TMessage(TMessageBox::TKind::Warning, lock.Text,
                                      TMessageBox::Yes | TMessageBox::No, TMessageBox::No)) ==
                TMessageBox::No)
            return false;
    }
    project = fRoot.ProjectBySerial(serial);
    if (!project)
        return false;

    // The rows still mean what they meant unless the table was built anew meanwhile; entries
    // whose activity left during a question are null and simply go with their rows.
    bool rowsIntact = fills == fFillCount && fShownSerial == serial;
    std::vector<THourvaneActivity*> doomed;
    doomed.reserve(ids.size());
    for (int r = top; rowsIntact && r <= bottom; ++r) {
        THourvaneActivity* a = RowActivity(r);
        if (a && a->ID() != ids[static_cast<size_t>(r - top)])
            rowsIntact = false;
        else if (a)
            doomed.push_back(a);
    }
    if (!rowsIntact) {
        doomed.clear();
        const std::unordered_set<int64_t> wanted(ids.begin(), ids.end());
        const THourvaneActivityListOwner& owned = project->Activities();
        for (int i = 0; i < owned.Count(); ++i) {
            THourvaneActivity* a = owned[i];
            if (!a->Deleted() && wanted.contains(a->ID()))
                doomed.push_back(a);
        }
    }

    // Rows that still mean what they meant leave below in one pass; otherwise the observer
    // blanks what leaves until the refill.
    const uint64_t fillsBeforeRemoval = fFillCount;
    fDeleting = rowsIntact;
    if (project->dbID() == 0) {
        QSet<const THourvaneActivity*> gone;
        gone.reserve(static_cast<qsizetype>(doomed.size()));
        for (const THourvaneActivity* a : doomed)
            gone.insert(a);
        project->Activities().RemoveWhere(
            [&gone](const THourvaneActivity& a) { return gone.contains(&a); }, nullptr);
    } else {
        // Kept, flagged deleted, for the next synchronisation to remove on the service.
        for (THourvaneActivity* a : doomed)
            a->Delete();
    }
    fDeleting = false;

    if (fFillCount != fillsBeforeRemoval) {
        // A listener of the model's change refilled the table already.
        RefreshHourTableRow(0);
    } else if (rowsIntact) {
        EraseListEntries(top - 1, bottom - top + 1);
        SetSelection({1, top, ColCount() - 1, bottom});
        RemoveSelectedRows();
        const int current = std::min(top, RowCount() - 1);
        SetSelection({std::max(Col(), 1), current, std::max(Col(), 1), current});
        RefreshHourTableRow(0);
        viewport()->update();
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    } else {
        UpdateTable();
    }
    return true;
}

void TActivityTable::ImportData(const QStringList*)
{
}

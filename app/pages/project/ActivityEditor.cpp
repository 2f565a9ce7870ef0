#include "app/pages/project/ActivityEditor.h"

#include "app/pages/project/ActivityEditing.h"
#include "app/pages/project/ActivityPaste.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ActivityTotals.h"
#include "app/pages/project/ProjectRights.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/GridDateTexts.h"
#include "grid/GridTextFiles.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <QGuiApplication>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <vector>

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

// A time cut to its minute, as the table shows it ("07:05" for 07:05:36). A value a hair
// below a whole minute, as a typed one may be in a day serial, is that minute.
double WholeMinute(double value)
{
    const double minutes = value * 1440;
    const double nearest = std::nearbyint(minutes);
    return (std::fabs(minutes - nearest) < 1e-6 ? nearest : std::floor(minutes)) / 1440;
}

// The "now" of an activity added by the table, to the minute: an added row holds no seconds
// that its In, Out and Duration, shown to the minute, would disagree by.
double AddedNow()
{
    return WholeMinute(Now());
}

} // namespace

TActivityEditor::TActivityEditor(TActivityTable& table, THourvane& root)
    : fTable(table), fRoot(root)
{
    fTable.OnChanged = [this](TFloatGridModel*) { pgHourTableChanged(); };
    fTable.OnChangedRange = [this](TFloatGridModel*, const TGridRect& range,
                                   TFloatGridChangedState state, bool& handled) {
        fgActivityChangedRange(range, state, handled);
    };
    fTable.OnModify = [this](TFloatGrid*, int row, int col, TGridModifyOption option,
                             bool& defaultAction) {
        pgHourTableModify(row, col, option, defaultAction);
    };
    auto headerClick = [this](int col, int row) {
        pgHourTableButtonClick(col, row, QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    };
    fTable.OnButtonClick = [headerClick](TFloatGrid*, int col, int row) { headerClick(col, row); };
    fTable.OnFixedCellClick = [headerClick](TStringGridEx*, int col, int row) {
        headerClick(col, row);
    };
    fTable.OnPasteText = [this](const QString& text) { PasteText(text); };
}

TActivityEditor::~TActivityEditor()
{
    fTable.OnChanged = nullptr;
    fTable.OnChangedRange = nullptr;
    fTable.OnModify = nullptr;
    fTable.OnButtonClick = nullptr;
    fTable.OnFixedCellClick = nullptr;
    fTable.OnPasteText = nullptr;
}

TMessageBox::TButton TActivityEditor::Ask(const TMessageBox::TMessage& message)
{
    if (OnAsk)
        return OnAsk(message);
    return TMessageBox::Show(&fTable, message);
}

bool TActivityEditor::CheckInvoiceLock(const THourvaneActivity* activity, bool forDelete)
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

bool TActivityEditor::Protected(const THourvaneActivity& activity) const
{
    return InvoiceLockRule(activity, fRoot.Invoices(), false).Verdict ==
           TInvoiceLockVerdict::Refuse;
}

THourvaneActivity* TActivityEditor::FindActivity(int64_t serial, int64_t id, int preferredRow,
                                                 int& row) const
{
    row = 0;
    THourvaneProject* project = fRoot.ProjectBySerial(serial);
    if (!project)
        return nullptr;
    auto fits = [&](const THourvaneActivity* a) {
        return a && a->Project() == project && a->ID() == id && !a->Deleted();
    };
    if (THourvaneActivity* a = fTable.RowActivity(preferredRow); fits(a)) {
        row = preferredRow;
        return a;
    }
    for (int r = 1; r <= fTable.pgHourTableList().Count(); ++r)
        if (THourvaneActivity* a = fTable.RowActivity(r); fits(a)) {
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

void TActivityEditor::pgHourTableChanged()
{
    if (!fTable.EditingConnected())
        return;
    const int col = fTable.ChangedCol();
    const int row = fTable.ChangedRow();
    fTable.Modified = true;
    fLastEditTickCount = GetTickCount64();
    THourvaneActivity* activity = fTable.RowActivity(row);
    if (!activity || col < 0 || col >= fTable.ColCount())
        return;
    THourvaneProject* project = activity->Project();
    const QString valueName = fTable.ColumnValueName(col);
    // The typed value and the keys are taken before any question.
    const QString text = fTable.Cells(col, row);
    const double number = fTable.GetCell(col, row);
    const int64_t serial = project->Serial();
    const int64_t id = activity->ID();

    auto restore = [&] {
        int at = 0;
        THourvaneActivity* a = FindActivity(serial, id, row, at);
        if (a && at > 0)
            fTable.RewriteRow(at, *a, Now());
        fTable.ClearUpdate();
        fTable.viewport()->update();
    };
    if (!ProjectRights(project).EditCells) {
        restore();
        return;
    }
    // A number is written only as read: a text the locale does not read is no 0 (the grid
    // refused it and said why).
    double read = 0;
    if (valueName == QLatin1String("Price") && !text.trimmed().isEmpty() &&
        !TryTextToFloat(text, read)) {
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
        fTable.ClearUpdate();
        fTable.viewport()->update();
        return;
    }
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
    {
        // The mark and the new value are one change to whoever listens.
        const TEventBatch batch(fRoot.Events());
        activity->SetModified();
        EditCell(*activity, valueName, number, text, stopped);
    }
    activity = FindActivity(serial, id, at, at);
    if (stopped || !activity) {
        // The timer stopped: every row's running state may have changed.
        fTable.UpdateTable();
        fTable.ClearUpdate();
        return;
    }
    // The other screens and the page's totals hear the change from the model.
    if (at > 0) {
        fTable.ReplaceSums(before, part(*activity));
        fTable.RewriteRow(at, *activity, Now());
    }
    fTable.ClearUpdate();
    fTable.viewport()->update();
    // A new start moves the row once the entry is over, not under the click that ended it.
    fTable.RequestRowOrder();
}

void TActivityEditor::EditCell(THourvaneActivity& a, const QString& valueName, double number,
                               const QString& text, bool& stopped)
{
    const THourvaneActiveState state = a.ActiveState();
    auto stop = [&] {
        if (state == asActive && fRoot.ActiveActivity() == &a) {
            fRoot.SetActiveActivity(nullptr);
            stopped = true;
        }
    };
    // A time or duration typed in hours and minutes, in a table that shows no seconds, leaves
    // none hidden on either end: In, Out and Duration, each shown to the minute, agree. A value
    // typed with its seconds is kept as typed, and so is the other end then.
    const bool toMinutes =
        !IncludeSeconds &&
        (valueName == QLatin1String("StartTime") || valueName == QLatin1String("EndTime") ||
         valueName == QLatin1String("Duration")) &&
        std::fabs(WholeMinute(number) - number) < Epsilon;
    auto cutEnd = [&] {
        if (toMinutes && a.ActiveState() == asInactive) {
            const double end = a.StoredEndTime();
            if (std::fabs(WholeMinute(end) - end) > Epsilon)
                a.SetEndTime(WholeMinute(end));
        }
    };
    const bool startDate = valueName == QLatin1String("StartDate");
    if (startDate || valueName == QLatin1String("StartTime")) {
        const double start = a.StartTime();
        double newStart =
            startDate ? DayPart(number) + TimePart(start) : DayPart(start) + TimePart(number);
        if (toMinutes)
            newStart = WholeMinute(newStart);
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
        cutEnd();
        return;
    }
    auto cutStart = [&] {
        if (toMinutes && std::fabs(WholeMinute(a.StartTime()) - a.StartTime()) > Epsilon)
            a.SetStartTime(WholeMinute(a.StartTime()));
    };
    const bool endDate = valueName == QLatin1String("EndDate");
    if (endDate || valueName == QLatin1String("EndTime")) {
        const double end = a.EndTime();
        stop();
        cutStart();
        a.SetEndTime(endDate ? DayPart(number) + TimePart(end) : DayPart(end) + TimePart(number));
        cutEnd();
        return;
    }
    if (valueName == QLatin1String("Duration")) {
        stop();
        cutStart();
        a.SetEndTime(a.StartTime() + std::max(0.0, number));
        cutEnd();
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

bool TActivityEditor::ApplyHourTableRow(int row, int left, int right)
{
    THourvaneActivity* a = fTable.RowActivity(row);
    if (!a)
        return false;
    a->SetModified();
    auto inRange = [left, right](int col) { return col >= left && col <= right && col >= 0; };
    if (a->ActiveState() == asActive && fRoot.ActiveActivity() == a &&
        (inRange(fTable.idxEndDate) || inRange(fTable.idxEndTime) || inRange(fTable.idxDuration))) {
        fRoot.SetActiveActivity(nullptr);
        a = fTable.RowActivity(row);
        if (!a)
            return false;
    }
    THourvaneProject& project = *a->Project();
    const double startDate = fTable.GetCell(1, row);
    // An emptied In date starts the activity today at midnight, an emptied Out date ends it
    // where it starts.
    const double start =
        startDate < 1 ? DayPart(Now()) : DayPart(startDate) + TimePart(fTable.GetCell(2, row));
    // Only a real change is written: the cells hold 15 digits, the activity more.
    if (std::fabs(start - a->StartTime()) > Epsilon)
        a->SetStartTime(start);
    const double endDate = fTable.GetCell(3, row);
    const double end =
        endDate < 1 ? a->StartTime() : DayPart(endDate) + TimePart(fTable.GetCell(4, row));
    if (std::fabs(end - a->StoredEndTime()) > Epsilon)
        a->SetEndTime(end);
    a->SetTaskName(fTable.Cells(8, row));
    a->SetDescription(fTable.Cells(6, row));
    a->TrySetStatus(fTable.Cells(7, row));
    if (project.CloudSettings().UseTaskPrice())
        project.FindPrice(a->TaskName(), a, true, false);
    else if (!fTable.Cells(9, row).isEmpty())
        a->SetDisplayPrice(fTable.GetCell(9, row));
    else
        project.FindPrice(a->TaskName(), a, true, true);
    fTable.RewriteRow(row, *a, Now());
    return true;
}

void TActivityEditor::fgActivityChangedRange(const TGridRect& range, TFloatGridChangedState,
                                             bool& handled)
{
    handled = true;
    if (!fTable.EditingConnected())
        return;
    THourvaneProject* project = fTable.ShownProject();
    const int first = std::max(range.Top, 1);
    const int last = std::min(range.Bottom, fTable.pgHourTableList().Count());
    const bool mayEdit = project && ProjectRights(project).EditCells;
    int kept = 0;
    const double now = Now();
    std::optional<TEventBatch> batch(std::in_place, fRoot.Events());
    for (int r = first; r <= last; ++r) {
        THourvaneActivity* a = fTable.RowActivity(r);
        if (!a)
            continue;
        if (!mayEdit || Protected(*a)) {
            ++kept;
            fTable.RewriteRow(r, *a, now);
            continue;
        }
        ApplyHourTableRow(r, range.Left, range.Right);
    }
    batch.reset(); // the rows' changes told at once, before the table counts again
    fTable.RecountSums();
    fTable.ClearUpdate();
    fTable.viewport()->update();
    fTable.RequestRowOrder();
    if (kept > 0 && mayEdit)
        Ask(TMessageBox::TMessage(TMessageBox::TKind::Warning, ProtectedRowsMessage(kept)));
}

void TActivityEditor::ApplyPastedRow(THourvaneActivity& a, const TPastedActivity& row)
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

void TActivityEditor::PasteText(const QString& text)
{
    if (!fTable.EditingConnected() || !fTable.MayEdit() || text.isEmpty())
        return;
    THourvaneProject* project = fTable.ShownProject();
    if (!project || !ProjectRights(project).EditCells)
        return;
    const TGridRect sel = fTable.Selection();
    const int startRow = std::max(sel.Top, 1);
    const int startCol = sel.Top < 1 ? 1 : std::max(sel.Left, 1);
    auto shown = [this](int col) { return col >= 1 && fTable.ColWidths(col) > 0; };
    auto valueName = [this](int col) { return fTable.ColumnValueName(col); };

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
            for (int c = range.Left; c <= range.Right && c < fTable.ColCount(); ++c)
                if (shown(c) && !ReadPastedField(valueName(c), lines[0], row))
                    row.Readable = false;
            rows.emplace_back(r, row);
        }
    } else {
        QStringList columns;
        std::vector<int> columnIndex;
        for (int c = startCol; c < fTable.ColCount(); ++c)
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
    const int listed = fTable.pgHourTableList().Count();
    const double now = Now();
    bool runningLeft = false;
    int onInvoices = 0;
    int unreadable = 0;
    bool changed = false;
    std::optional<TEventBatch> batch(std::in_place, fRoot.Events());
    for (const auto& [r, row] : rows) {
        if (r <= listed) {
            THourvaneActivity* a = fTable.RowActivity(r);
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
            fTable.RewriteRow(r, *a, now);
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
        const TPastedTimes times = PastedTimes(row, AddedNow() - defaultDuration, AddedNow());
        THourvaneActivity* a = project->Activities().InsertActivity(
            QString(), times.Start, std::max(0.0, times.End - times.Start));
        ApplyPastedRow(*a, row);
        const int added = fTable.AppendActivity(*a);
        range.Bottom = std::max(range.Bottom, added);
        changed = true;
    }
    batch.reset(); // told before the table counts again and before any question is asked
    if (changed) {
        fTable.RecountSums();
        range.Right = std::min(range.Right, fTable.ColCount() - 1);
        range.Bottom = std::min(range.Bottom, fTable.RowCount() - 1);
        fTable.SetSelection(range);
        fTable.RequestRowOrder();
    }
    fTable.ClearUpdate();
    fTable.viewport()->update();
    const QString report = PasteReport(runningLeft, onInvoices, unreadable);
    if (!report.isEmpty())
        Ask(TMessageBox::TMessage(TMessageBox::TKind::Warning, report));
}

void TActivityEditor::pgHourTableModify(int, int, TGridModifyOption option, bool& defaultAction)
{
    if (!fTable.EditingConnected())
        return;
    THourvaneProject* project = fTable.ShownProject();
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
        const TGridRect sel = fTable.Selection();
        if (sel.Left <= 1 && sel.Right == fTable.ColCount() - 1) {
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

void TActivityEditor::pgHourTableButtonClick(int col, int row, bool shift)
{
    const int lastCol = fTable.ColCount() - 1;
    const int lastRow = fTable.RowCount() - 1;
    if ((col > 0 && row > 0) || lastRow < 1 || lastCol < 1)
        return;
    const TGridRect sel = fTable.Selection();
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
    fTable.SetSelection(next);
    fTable.viewport()->update();
    if (fTable.OnSelectionChanged)
        fTable.OnSelectionChanged(&fTable);
}

THourvaneActivity* TActivityEditor::AppendActivityRow()
{
    if (!fTable.EditingConnected())
        return nullptr;
    // An entry still open belongs to the row it was opened on: stored before any row moves.
    // It may ask a question, during which the project may go.
    fTable.EndCellEdit();
    THourvaneProject* project = fTable.ShownProject();
    if (!project || !ProjectRights(project).AddDelete)
        return nullptr;
    const double defaultDuration = fRoot.DefaultDuration() / 1440.0;
    THourvaneActivity* a = project->Activities().InsertActivity(
        QString(), AddedNow() - defaultDuration, defaultDuration);
    fTable.AppendActivity(*a);
    // At its place in the start order at once, where every later refill leaves it: a click
    // aimed at the row it is painted in reaches it.
    fTable.PutRowsInOrder();
    const int row = fTable.RowOfActivity(a);
    // Selected and scrolled into view.
    fTable.FocusCell(std::max(fTable.Col(), 1), row, false);
    fTable.viewport()->update();
    return a;
}

bool TActivityEditor::DeleteSelectedActivities()
{
    THourvaneProject* project = fTable.ShownProject();
    if (!fTable.EditingConnected() || !project || !ProjectRights(project).AddDelete)
        return false;
    const TGridRect sel = fTable.Selection();
    if (sel.Top < 1 || sel.Bottom < 1 || sel.Bottom > fTable.pgHourTableList().Count())
        return false;
    const int top = sel.Top;
    const int bottom = sel.Bottom;
    const int64_t serial = project->Serial();
    const uint64_t fills = fTable.FillCount();
    // The keys first: the questions below may free any activity.
    std::vector<int64_t> ids;
    ids.reserve(static_cast<size_t>(bottom - top + 1));
    std::vector<QString> numbers; // invoice numbers, the bottom row's first, each once
    QSet<QString> seen;
    for (int r = top; r <= bottom; ++r) {
        const THourvaneActivity* a = fTable.RowActivity(r);
        if (!a)
            return false;
        ids.push_back(a->ID());
    }
    for (int r = bottom; r >= top; --r) {
        const QString& number = fTable.RowActivity(r)->InvoiceNumber();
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
    bool rowsIntact = fills == fTable.FillCount() && fTable.ShownSerial() == serial;
    std::vector<THourvaneActivity*> doomed;
    doomed.reserve(ids.size());
    for (int r = top; rowsIntact && r <= bottom; ++r) {
        THourvaneActivity* a = fTable.RowActivity(r);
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
    const uint64_t fillsBeforeRemoval = fTable.FillCount();
    fTable.SetOwnRemoval(rowsIntact);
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
    fTable.SetOwnRemoval(false);

    // A listener of the model's change may have refilled the table already.
    if (fTable.FillCount() != fillsBeforeRemoval)
        return true;
    if (rowsIntact) {
        fTable.RemoveListedRows(top, bottom);
        const int current = std::min(top, fTable.RowCount() - 1);
        fTable.SetSelection(
            {std::max(fTable.Col(), 1), current, std::max(fTable.Col(), 1), current});
        fTable.RecountSums();
        fTable.viewport()->update();
        if (fTable.OnSelectionChanged)
            fTable.OnSelectionChanged(&fTable);
    } else {
        fTable.UpdateTable();
    }
    return true;
}

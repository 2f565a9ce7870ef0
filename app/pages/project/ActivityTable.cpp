/*
 * Shows the activities of one project as a grid in which row 0 is the header and row r stands for
 * entry r - 1 of fList; methods that add, cut or reorder rows must change both sides together.
 * FillHourTable builds all of it anew, while ShowInactiveRows, AppendActivity, PutRowsInOrder and
 * RemoveListedRows work on the rows in place. Projects are kept by serial and looked up on use.
 * Activities are kept as pointers, which ActivityLeft nulls when the model reports one leaving, so
 * a row may stand without an activity until the refill. Editing stays closed until
 * SetEditingConnected opens it.
 */
#include "app/pages/project/ActivityTable.h"

#include "app/pages/project/ActivityTotals.h"
#include "controls/QuickHelpIntro.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "grid/FloatGridEditors.h"
#include "grid/FloatGridPopup.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/ImageList.h"
#include "platform/NumberText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr TColor RunningColor = 0x42E2EC;
// The most a list column widens by itself for its choices; a longer name is cut as any text.
constexpr int MaxChoicesWidth = 160;
// The system colour of inactive caption text: read-only cells.
constexpr TColor InactiveCaptionText = 0xFF000013;

// The list of the table, whose entries the table nulls when their activity leaves the model.
class TTableActivityList : public THourvaneActivityList
{
public:
    // Index counts from 0, so grid row r is entry r - 1. It is not checked here, and the result
    // may be null once Forget has been called for it.
    THourvaneActivity* Entry(int index) const { return fItems[static_cast<size_t>(index)]; }
    // The slot stays in place, so that the entries after it keep matching their grid rows.
    void Forget(int index) { fItems[static_cast<size_t>(index)] = nullptr; }
    void Erase(int first, int count)
    {
        fItems.erase(fItems.begin() + first, fItems.begin() + first + count);
    }
    const std::vector<THourvaneActivity*>& Entries() const { return fItems; }
    std::vector<THourvaneActivity*>& Items() { return fItems; }
};

TTableActivityList& Entries(THourvaneActivityList& list)
{
    return static_cast<TTableActivityList&>(list);
}

const TTableActivityList& Entries(const THourvaneActivityList& list)
{
    return static_cast<const TTableActivityList&>(list);
}

// By start, oldest first; a tie keeps the project's order, so that a refill, an added row and
// a row put in order after an edit all agree where each row goes.
void SortByStart(THourvaneActivityList& list)
{
    // The comparison reads each entry's start, so the list must hold no nulled entry; both callers
    // sort a list just taken from the project.
    std::vector<THourvaneActivity*>& items = Entries(list).Items();
    std::stable_sort(items.begin(), items.end(),
                     [](const THourvaneActivity* a, const THourvaneActivity* b) {
                         return a->StartTime() < b->StartTime();
                     });
}

} // namespace

TActivityTable::TActivityTable(THourvane& root, QWidget* parent) : TFloatGrid(parent), fRoot(root)
{
    setObjectName(QStringLiteral("pgHourTable"));
    // Tab reaches the table as a click does; in it Tab goes from cell to cell and Ctrl+Tab
    // goes on to the next control.
    setFocusPolicy(Qt::StrongFocus);
    SetBorderStyle(false);
    SetColor(0xFAFAFA);
    QFont gridFont(QStringLiteral("Segoe UI"));
    gridFont.setPixelSize(13);
    setFont(gridFont);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, ToQColor(0x0A0A0A));
    pal.setColor(QPalette::WindowText, ToQColor(0x0A0A0A));
    setPalette(pal);
    SetDefaultRowHeight(22);
    SetFixedHeight(22);
    SetFixedWidth(18);
    SetDrawingStyle(gdsGradient);
    SetGradientStartColor(0xA6A6B9);
    SetGradientEndColor(0xA6A6B9);
    UpdateDrawingStyle();
    SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect |
               goColSizing | goTabs | goFixedColClick | goFixedRowClick);
    SetScrollBars(ssVertical);
    SetShowHint(true);
    SetFormatType(ftColumn);
    // Editing is on once the editing rules are connected (SetEditingConnected): until then the
    // grid offers no editor and no list arrows for edits that would go nowhere.
    SetMayEdit(false);
    SetMayAddDelRows(false);
    SetMayAddDelCols(false);
    SetNextCellOnEnter(true);
    SetCellsEnabled(true);
    SetClearDataOnSizeChange(true);
    SetMakeChangedBold(false);
    SetStringColor(125);
    SetReadOnlyColor(ColorToRGB(InactiveCaptionText));
    SetAutoCompleteChars(QStringLiteral("."));
    SetAutoCompleteActivationChars(QStringLiteral(".+-*/"));
    SetDefaultDateTimeFormat(QStringLiteral("dd-mm-yy hh:nn:ss"));
    SetSelectionLumaOffset(-50);
    SetDisableInactiveScrollbars(true);

    OnClick = [](TFloatGrid*) { IntroTour().Execute(QStringLiteral("ProjectGrid"), 100); };
    OnDrawCell = [this](QPainter& canvas, int row, int col, const QRect& rect, TGridDrawState, bool,
                        bool& defaultDraw) {
        pgHourTableDrawCell(canvas, row, col, rect, defaultDraw);
    };
    OnGridCellHint = [](TFloatGrid*, int, int, QString&) {};
    OnGetCellFormat = [this](TFloatGridModel*, int col, int row, QString& format,
                             const TGridStrings*& list, bool& enabled) {
        pgHourTableGetCellFormat(col, row, format, list, enabled);
    };
    OnGetCellColor = [this](TFloatGrid*, int col, int row, TColor& color) {
        pgHourTableGetCellColor(col, row, color);
    };
    OnColumnSized = [this](TStringGridEx*, int col) { fgActivityColumnSized(col); };
    // The editing rules (TActivityEditor) install the change, modify, header-click and paste
    // handlers; each acts only once editing is connected.
    SetMayImportData(false);

    fOrderTimer = new QTimer(this);
    fOrderTimer->setObjectName(QStringLiteral("tmRowOrder"));
    // It fires once per start; RowOrderTick starts it again itself when the moment is not right.
    fOrderTimer->setSingleShot(true);
    connect(fOrderTimer, &QTimer::timeout, this, [this] { RowOrderTick(); });

    fLeavingObserver = fRoot.AddActivityLeavingObserver(
        [this](const THourvaneActivity* activity) { ActivityLeft(activity); });
    // Gives the new table its columns, a lone header row and empty sums before any project is
    // chosen.
    ClearHourTable();
}

TActivityTable::~TActivityTable()
{
    // Before any member goes: the observer reads them. A root that went first took it along.
    fLeavingObserver.Reset();
}

// --- The project ---

void TActivityTable::SetSelectedProject(THourvaneProject* project)
{
    // Serial 0 stands for no project. Keeping the serial and not the pointer means each use looks
    // the project up again.
    fSelectedSerial = project ? project->Serial() : 0;
}

THourvaneProject* TActivityTable::SelectedProject() const
{
    return fSelectedSerial ? fRoot.ProjectBySerial(fSelectedSerial) : nullptr;
}

// The shown project is the one the rows were last filled from. It differs from the selected one
// between SetSelectedProject and the next fill, so code that reads the rows must ask for this one.
THourvaneProject* TActivityTable::ShownProject() const
{
    return fShownSerial ? fRoot.ProjectBySerial(fShownSerial) : nullptr;
}

// The Status column is measured from these names, so its width follows at the next ColumnLayout,
// not here.
void TActivityTable::SetStatusNames(const QStringList& names)
{
    fStatusList = TGridStrings();
    for (const QString& name : names)
        fStatusList.Add(name);
}

void TActivityTable::ApplyProjectTaskList(const THourvaneProject& project)
{
    // The stored name marks whose tasks the list holds, which spares rebuilding it for each layout
    // or set of cell rules. An empty name is not taken as a match, so that list is built on each
    // call.
    if (fProjectTaskListName == project.Name() && !fProjectTaskListName.isEmpty())
        return;
    fProjectTaskList = TGridStrings();
    for (const auto& task : project.Tasks())
        fProjectTaskList.Add(task->Name());
    fProjectTaskListName = project.Name();
}

// --- Filling ---

void TActivityTable::InitializeHourTable(THourvaneProject* project)
{
    // The cell rules are stored by column index, and the columns are about to change.
    fCellRulesValid = false;
    SetValueNames({});
    SetColumnHeaders({});
    SetFormats({});
    SetValueHints({});
    const bool cloud = project && project->dbID() > 0;
    fColumns = ActivityColumns(cloud, fRoot.Invoices().Use(), fRoot.CurrencyGridFormat(),
                               DefaultRowHeight());
    QStringList names, headers, formats, hints;
    for (const TActivityColumn& column : fColumns) {
        names << column.ValueName;
        headers << column.Header;
        formats << column.Format;
        hints << column.Hint;
    }
    SetColCount(static_cast<int>(fColumns.size()));
    SetFormats(formats);
    SetValueNames(names);
    SetValueHints(hints);
    SetColumnHeaders(headers);
    // The widths must stand before ColumnLayout runs, because it takes the current widths as its
    // input.
    for (int c = 0; c < static_cast<int>(fColumns.size()); ++c)
        SetColWidths(c, OwnWidth(c));
    ColumnLayout();
}

void TActivityTable::ClearHourTable()
{
    // Counts the times the rows were built anew: here, in FillHourTable and in the in-place path
    // of ShowInactiveRows. Adding, removing or reordering rows leaves it alone.
    ++fFillCount;
    InitializeHourTable(nullptr);
    // The set of columns varies with the project and the settings, so positions are looked up by
    // name after each rebuild.
    idxEndDate = ActivityColumnIndex(fColumns, QStringLiteral("EndDate"));
    idxEndTime = ActivityColumnIndex(fColumns, QStringLiteral("EndTime"));
    idxDuration = ActivityColumnIndex(fColumns, QStringLiteral("Duration"));
    Modified = false;
    fList.Clear();
    fRowIndex.clear();
    fRowIndexValid = false;
    fRefillRequested = false;
    fShownSerial = 0;
    ReadProjectSettings(nullptr);
    SetRowCount(1);
    SetRow(0);
    fSums = TActivityTableSums();
    TellSums();
    viewport()->update();
}

// A null project throws. The row made current is the first that matches either Activity or the
// remembered hash; with no match it is the last row, which is the newest activity, or the header
// when there are none.
void TActivityTable::FillHourTable(THourvaneProject* project, THourvaneActivity* activity)
{
    if (!project)
        throw Exception(QStringLiteral("Must assign project"));
    // Within one project the row shown before stays current, found again by its hash.
    bool rememberHash = false;
    quintptr rememberedHash = 0;
    if (Row() >= 1 && Row() < RowCount() && project->Serial() == fSelectedSerial &&
        project->Serial() == fShownSerial) {
        // The hash is taken from the cell objects and not from the activity, so it can still be
        // compared after a reload has replaced the activity objects and their pointers.
        rememberHash = true;
        rememberedHash = Objects(2, Row());
    }

    TLock lock(*this);
    ++fFillCount;
    // Set first: the layout measures the project's own task names.
    fShownSerial = project->Serial();
    InitializeHourTable(project);
    ReadProjectSettings(project);
    idxEndDate = ActivityColumnIndex(fColumns, QStringLiteral("EndDate"));
    idxEndTime = ActivityColumnIndex(fColumns, QStringLiteral("EndTime"));
    idxDuration = ActivityColumnIndex(fColumns, QStringLiteral("Duration"));
    Modified = false;

    fList.Clear();
    fRowIndex.clear();
    fRowIndexValid = false;
    fRefillRequested = false;
    {
        THourvaneFilter filter;
        filter.SetStatusTypes(ShownStatusTypes(project->UserType(), fShowInactive));
        project->GetFilteredList(filter.AsMatch(), fList);
    }
    SortByStart(fList);
    // The list has just been sorted, so a pending reorder has nothing left to do.
    fOrderTimer->stop();

    const int count = fList.Count();
    SetRowCount(count + 1);
    // The sums must be empty before the loop, since WriteRow adds each row to them while fFilling
    // is set.
    fSums = TActivityTableSums();
    int chosen = -1;
    // One moment serves the whole fill, so that rows still running all show the same end.
    const double now = Now();
    const TTableActivityList& entries = Entries(fList);
    fFilling = true;
    for (int i = 0; i < count; ++i) {
        THourvaneActivity* a = entries.Entry(i);
        const int r = i + 1;
        if (a == activity && chosen < 0)
            chosen = r;
        WriteRow(r, *a, now);
        if (rememberHash && chosen < 0 && Objects(2, r) == rememberedHash)
            chosen = r;
    }
    fFilling = false;

    // Scrolls so that the newest row sits at the bottom: with 11 rows including the header and 6
    // that fit, the top row becomes 5 and rows 5 to 10 are in view.
    if (RowCount() > 2)
        SetTopRow(std::max(FixedRows(), RowCount() - RowsThatFit()));
    if (chosen >= RowCount())
        chosen = -1;
    SetRow(chosen >= 0 ? chosen : RowCount() - 1);
    TellSums();
    viewport()->update();
}

// Writes one activity into the cells. Columns 1 to 10 are addressed by fixed position, so the
// column list must keep that order; from 11 on the value name decides. The sums change only during
// a fill or an append, and other callers have to bring them up to date themselves.
void TActivityTable::WriteRow(int row, THourvaneActivity& a, double now)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    auto number = [separator](double value) { return FloatToGeneralText(value, 15, 0, separator); };
    const THourvaneActiveState state = a.ActiveState();
    const double start = a.StartTime();
    // An activity that is not inactive has no final end yet, so the given moment stands in for it.
    const double end = state == asInactive ? a.StoredEndTime() : now;
    const bool priced = ShowsAmounts(*a.Project());
    const TActivityAmount amount = ActivityAmount(a, priced);
    const double duration = amount.Duration;
    const double euro = amount.Euro;
    const double startDate = std::floor(start);
    const double endDate = std::floor(end);

    // The objects of the first three columns carry the row's data: the activity's address, its
    // state, and the hash of its ID. Painting reads the state, and a refill reads the hash to find
    // the current row again.
    SetObjects(0, row, reinterpret_cast<quintptr>(&a));
    SetObjects(1, row, static_cast<quintptr>(state));
    SetObjects(2, row, static_cast<quintptr>(a.IDHash()));
    // A moment is split over two cells: 45000.75 is written as 45000 in the date column and 0.75
    // in the time column.
    SetCells(1, row, number(startDate));
    SetCells(2, row, number(start - startDate));
    SetCells(3, row, number(endDate));
    SetCells(4, row, number(end - endDate));
    SetCells(5, row, number(duration));
    SetCells(6, row, a.Description());
    SetCells(7, row, a.Status());
    SetCells(8, row, a.TaskName());
    SetCells(9, row, number(priced ? a.Price() : 0.0));
    SetCells(10, row, number(euro));
    for (size_t c = 11; c < fColumns.size(); ++c) {
        const QString& name = fColumns[c].ValueName;
        SetCells(static_cast<int>(c), row,
                 name == QLatin1String("User") ? a.UserName() : a.InvoiceNumber());
    }
    // Outside a fill the row may already be part of the sums, and adding it again would count it
    // twice.
    if (fFilling)
        fSums.Add(a, duration, euro);
}

// Duration cells hold a fraction of a day, but text leaving the table in its non-display form gets
// hours: 0.0625 goes out as 1:30:00. The header row and cells that hold no number take the grid's
// own way.
QString TActivityTable::ExchangeCellText(int col, int row, bool asDisplay) const
{
    double days = 0;
    if (!asDisplay && col == idxDuration && col >= 0 && row >= FixedRows() &&
        TryTextToFloat(Cells(col, row), days))
        return FormatDurationText(days, true);
    return TFloatGrid::ExchangeCellText(col, row, asDisplay);
}

void TActivityTable::ComputeSums()
{
    // Counted from the list and not from the cells. Entries nulled by ActivityLeft are passed
    // along with the others.
    fSums = SumActivities(Entries(fList).Entries());
}

TActivityTableSums TActivityTable::SumRows(int top, int bottom) const
{
    const std::vector<THourvaneActivity*>& entries = Entries(fList).Entries();
    // Top and Bottom are grid rows, both included, and are cut to the rows listed. Rows 2 to 4
    // become First 1 and Last 4, which is the three entries 1 to 3; a range that lies outside the
    // list gives empty sums.
    const int first = std::max(top, 1) - 1;
    const int last = std::min(bottom, static_cast<int>(entries.size()));
    if (first >= last)
        return {};
    return SumActivities(std::span(entries).subspan(first, last - first));
}

void TActivityTable::ReadProjectSettings(const THourvaneProject* project)
{
    // The cell rules are made from this context, so they have to be built again at the next paint.
    // Without a project the context keeps its defaults.
    fCellRulesValid = false;
    fFormatContext = TActivityFormatContext();
    if (project) {
        fFormatContext.UserType = project->UserType();
        fFormatContext.PriceUsage = project->CloudSettings().PriceUsage();
        fFormatContext.PriceOption = project->CloudSettings().PriceOption();
    }
}

void TActivityTable::TellSums()
{
    if (OnSumsChanged)
        OnSumsChanged(fSums);
}

// The settings and the sums are renewed on each call, whatever Row is; row 0 therefore refreshes
// just those. The cells are left alone while an editor is active, so that a refresh does not write
// under what the user is typing.
void TActivityTable::RefreshHourTableRow(int row)
{
    ReadProjectSettings(ShownProject());
    ComputeSums();
    TellSums();
    if (row > 0 && row <= fList.Count() && !EditorActive()) {
        if (THourvaneActivity* a = Entries(fList).Entry(row - 1)) {
            WriteRow(row, *a, Now());
            viewport()->update();
        }
    }
}

void TActivityTable::RefreshActivityRow(const THourvaneActivity* activity)
{
    int row = 0;
    if (activity) {
        // The running activity is nearly always the newest, at the end.
        const std::vector<THourvaneActivity*>& entries = Entries(fList).Entries();
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i] == activity) {
                row = static_cast<int>(i) + 1;
                break;
            }
    }
    // An activity that is not listed, or null, leaves the row at 0, which renews the sums without
    // writing a row.
    RefreshHourTableRow(row);
}

void TActivityTable::UpdateTable()
{
    THourvaneProject* project = SelectedProject();
    if (!project) {
        ClearHourTable();
        return;
    }
    // Taken before the fill, which clears the list. It is null when the current row's activity has
    // left; the remembered hash may then still find the row.
    THourvaneActivity* activity = nullptr;
    if (Row() >= 1 && Row() < RowCount())
        activity = RowActivity(Row());
    FillHourTable(project, activity);
}

// Switches closed activities on or off by moving the rows that exist and writing just the new
// ones. It falls back on a full refill when nothing changed, when another project is shown, when a
// refill is pending, when the table is empty, or when the two lists differ by more than this
// switch explains.
void TActivityTable::ShowInactiveRows(bool show)
{
    const bool changed = show != fShowInactive;
    fShowInactive = show;
    THourvaneProject* project = SelectedProject();
    if (!changed || !project || project != ShownProject() || fRefillRequested ||
        RowCount() != fList.Count() + 1 || Entries(fList).Entries().empty()) {
        UpdateTable();
        return;
    }
    const std::vector<THourvaneActivity*>& old = Entries(fList).Entries();
    THourvaneActivityList next;
    {
        THourvaneFilter filter;
        filter.SetStatusTypes(ShownStatusTypes(project->UserType(), show));
        project->GetFilteredList(filter.AsMatch(), next);
    }
    SortByStart(next);
    const std::vector<THourvaneActivity*>& wanted = Entries(next).Entries();
    // Where each wanted activity's row comes from: its row now, or a new row at the end. The
    // rows kept are in the same order in both lists (one sort of one project); anything else
    // (a change the table has not heard yet) is filled anew.
    const int oldCount = static_cast<int>(old.size());
    std::vector<int> order;
    order.reserve(std::max(wanted.size(), old.size()));
    std::vector<int> added;
    std::vector<char> kept(old.size(), 0);
    size_t j = 0;
    for (size_t i = 0; i < wanted.size(); ++i) {
        // When hiding, closed rows missing from the wanted list are stepped over. When showing,
        // nothing is skipped, so an old row that is no longer wanted stops the matching and leads
        // to a refill.
        while (j < old.size() && old[j] != wanted[i] && old[j]->StatusType() == ptsClosed && !show)
            ++j;
        if (j < old.size() && old[j] == wanted[i]) {
            kept[j] = 1;
            order.push_back(static_cast<int>(j) + 1);
            ++j;
        } else {
            // New rows get numbers after the old ones. With old rows a, b, c and wanted a, n, b, c
            // the order becomes 1, 4, 2, 3, where 4 is the row that will be written for n.
            added.push_back(static_cast<int>(i));
            order.push_back(oldCount + static_cast<int>(added.size()));
        }
    }
    const int keptCount = static_cast<int>(wanted.size() - added.size());
    // Showing must keep each old row and hiding must add none; the loop below also demands that
    // each hidden row is a closed one.
    bool fits = show ? keptCount == oldCount : added.empty();
    for (size_t r = 0; r < old.size() && fits && !show; ++r)
        fits = kept[r] || old[r]->StatusType() == ptsClosed;
    if (!fits) {
        UpdateTable();
        return;
    }
    // The remembered row: the current row's activity, as a refill keeps it.
    const THourvaneActivity* current = RowActivity(Row());

    TLock lock(*this);
    ++fFillCount;
    Modified = false;
    if (show) {
        // The new rows are written at the bottom first, because the reorder can only move rows
        // that exist.
        SetRowCount(oldCount + static_cast<int>(added.size()) + 1);
        const double now = Now();
        for (size_t k = 0; k < added.size(); ++k)
            WriteRow(oldCount + 1 + static_cast<int>(k), *wanted[static_cast<size_t>(added[k])],
                     now);
    } else {
        // The rows that go follow the kept ones, and are cut off.
        for (size_t r = 0; r < old.size(); ++r)
            if (!kept[r])
                order.push_back(static_cast<int>(r) + 1);
    }
    // The order names the source row for each place and covers all rows. Hiding row 2 of three
    // gives 1, 3, 2, and the smaller row count then cuts off the last one.
    ApplyRowOrder(FixedRows(), order);
    SetRowCount(static_cast<int>(wanted.size()) + 1);
    // This comes after the last use of Old, which refers to this same list's storage; Wanted
    // refers to Next and stays valid.
    fList.Clear();
    for (THourvaneActivity* a : wanted)
        fList.Add(a);
    fRowIndex.clear();
    fRowIndexValid = false;
    // Running rows show now as their end.
    const double now = Now();
    for (int r = 1; r < RowCount(); ++r)
        if (Objects(1, r) != asInactive)
            WriteRow(r, *Entries(fList).Entry(r - 1), now);
    // WriteRow left the sums alone because no fill was running, so they are counted over the new
    // list.
    ComputeSums();

    int chosen = -1;
    // If the current activity was one of those hidden, no row matches and the last row becomes
    // current.
    for (int r = 1; r < RowCount() && current; ++r)
        if (Entries(fList).Entry(r - 1) == current) {
            chosen = r;
            break;
        }
    if (RowCount() > 2)
        SetTopRow(std::max(FixedRows(), RowCount() - RowsThatFit()));
    SetRow(chosen >= 0 ? chosen : RowCount() - 1);
    TellSums();
    viewport()->update();
}

// Null for the header, for a row beyond the list, and for a row whose activity has left but which
// awaits its refill, so callers have to test the result.
THourvaneActivity* TActivityTable::RowActivity(int row) const
{
    if (row < 1 || row > fList.Count())
        return nullptr;
    return Entries(fList).Entry(row - 1);
}

QString TActivityTable::ColumnValueName(int col) const
{
    if (col < 0 || col >= static_cast<int>(fColumns.size()))
        return {};
    return fColumns[static_cast<size_t>(col)].ValueName;
}

void TActivityTable::RewriteRow(int row, THourvaneActivity& activity, double now)
{
    // The sums stay as they were; a caller that changed the duration or amount follows with
    // ReplaceSums or RecountSums.
    WriteRow(row, activity, now);
}

void TActivityTable::ReplaceSums(const TActivityTableSums& before, const TActivityTableSums& after)
{
    // Swaps one contribution for another without walking the list. Nobody is told here; that takes
    // a call of TellSums.
    fSums.Replace(before, after);
}

void TActivityTable::RecountSums()
{
    ComputeSums();
}

// Adds the activity as the last row whatever its start, and returns that row. Putting it in its
// place by start is left to PutRowsInOrder, and telling the new sums to the caller.
int TActivityTable::AppendActivity(THourvaneActivity& activity)
{
    fList.Add(&activity);
    const int row = fList.Count();
    // The index can be extended because the other rows do not move; an invalid one is built when
    // ActivityLeft next needs it.
    if (fRowIndexValid)
        fRowIndex.emplace(&activity, row);
    SetRowCount(row + 1);
    // The new row's amounts join the sums by the fill's rule; the other rows are as they were.
    fFilling = true;
    WriteRow(row, activity, Now());
    fFilling = false;
    return row;
}

int TActivityTable::RowOfActivity(const THourvaneActivity* activity) const
{
    if (!activity)
        return 0;
    // An added or running activity is nearly always near the end.
    const std::vector<THourvaneActivity*>& entries = Entries(fList).Entries();
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i] == activity)
            return static_cast<int>(i) + 1;
    // Row 0 is the header, so 0 can stand for an activity that is not listed.
    return 0;
}

// Sorts the existing rows by start without a refill, moving cells and list entries alike. The
// current cell follows its activity to the new row.
void TActivityTable::PutRowsInOrder()
{
    fOrderTimer->stop();
    std::vector<THourvaneActivity*>& items = Entries(fList).Items();
    const size_t count = items.size();
    const THourvaneProject* project = ShownProject();
    // A row whose activity left waits for the refill that is on its way.
    if (!project || fRefillRequested || count < 2 ||
        RowCount() != static_cast<int>(count) + FixedRows() ||
        std::find(items.begin(), items.end(), nullptr) != items.end())
        return;
    bool ordered = true;
    bool ties = false;
    // The loop stops at the first pair out of order, so Ties may be incomplete then. That does no
    // harm: it is consulted only when the whole list proved ordered.
    for (size_t i = 1; i < count && ordered; ++i) {
        ordered = items[i - 1]->StartTime() <= items[i]->StartTime();
        ties = ties || items[i - 1]->StartTime() == items[i]->StartTime();
    }
    if (ordered && !ties)
        return;
    // Ties go by the project's own order, as the refill's stable sort leaves them.
    std::unordered_map<const THourvaneActivity*, int> place;
    place.reserve(count);
    // The map is seeded with the listed activities, because the project may own others that the
    // filter left out. Their positions in the project are filled in next and decide between equal
    // starts.
    for (const THourvaneActivity* a : items)
        place.emplace(a, 0);
    const THourvaneActivityListOwner& owned = project->Activities();
    for (int i = 0; i < owned.Count(); ++i)
        if (const auto it = place.find(owned[i]); it != place.end())
            it->second = i;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const THourvaneActivity* a = items[static_cast<size_t>(x)];
        const THourvaneActivity* b = items[static_cast<size_t>(y)];
        if (a->StartTime() != b->StartTime())
            return a->StartTime() < b->StartTime();
        return place[a] < place[b];
    });
    bool moved = false;
    // Ties alone may bring the sort this far; if they already stood in project order, the rows are
    // left untouched.
    for (size_t i = 0; i < count && !moved; ++i)
        moved = order[i] != static_cast<int>(i);
    if (!moved)
        return;

    const THourvaneActivity* current = RowActivity(Row());
    const int col = Col();
    std::vector<THourvaneActivity*> sorted(count);
    std::vector<int> rows(count);
    // Starts of 5, 3 and 4 give the order 1, 2, 0. The list uses those as they are, while the grid
    // wants row numbers, so with one fixed row it gets 2, 3, 1.
    for (size_t i = 0; i < count; ++i) {
        sorted[i] = items[static_cast<size_t>(order[i])];
        rows[i] = order[i] + FixedRows();
    }
    ApplyRowOrder(FixedRows(), rows);
    // The cells have just moved, and the list must follow before anything looks up a row; the old
    // row index no longer fits either.
    items = std::move(sorted);
    fRowIndex.clear();
    fRowIndexValid = false;
    if (const int row = RowOfActivity(current); row > 0)
        FocusCell(col, row, false);
    viewport()->update();
}

bool TActivityTable::CellEditorOpen() const
{
    // The date editors and the popup may exist while hidden, so their mere presence does not count
    // as open.
    auto open = [](const QWidget* editor) { return editor && !editor->isHidden(); };
    return EditorActive() || open(DateTimeEdit()) || open(GridDateTimePicker()) ||
           open(GridPopup());
}

void TActivityTable::EndCellEdit()
{
    // The cell's own editor is hidden first and its change finished after that; the two date
    // editors end through their exit handler.
    if (EditorActive()) {
        HideEditor();
        FinishCellChange();
    }
    if (DateTimeEdit() && !DateTimeEdit()->isHidden())
        DateTimeEditorExit(DateTimeEdit());
    if (GridDateTimePicker() && !GridDateTimePicker()->isHidden())
        DateTimeEditorExit(GridDateTimePicker());
}

void TActivityTable::RequestRowOrder()
{
    // A delay of 0 lets the current event finish first, and several requests made before the timer
    // fires lead to one sort.
    if (!fOrderTimer->isActive())
        fOrderTimer->start(0);
}

bool TActivityTable::RowOrderPending() const
{
    return fOrderTimer->isActive();
}

void TActivityTable::RowOrderTick()
{
    // The entry goes on, or a click is half done: the rows stay where the user sees them.
    if (CellEditorOpen() || ChangedRow() >= 0 || QGuiApplication::mouseButtons() != Qt::NoButton) {
        // Tries again in 100 ms, as often as needed, so the request is not lost while the user is
        // busy.
        fOrderTimer->start(100);
        return;
    }
    PutRowsInOrder();
}

void TActivityTable::RemoveListedRows(int top, int bottom)
{
    // The range is cut to the listed rows, so that the header is kept: rows 0 to 3 become 1 to 3.
    // The sums are not recounted here.
    top = std::max(top, 1);
    bottom = std::min(bottom, fList.Count());
    if (top > bottom)
        return;
    // The entries go before the grid rows, so code that the removal calls finds the list already
    // without them.
    Entries(fList).Erase(top - 1, bottom - top + 1);
    fRowIndex.clear();
    fRowIndexValid = false;
    SetSelection({1, top, ColCount() - 1, bottom});
    RemoveSelectedRows();
}

void TActivityTable::PasteText(const QString& text)
{
    if (OnPasteText)
        OnPasteText(text);
}

// Called by the model while an activity leaves it. The pointer is used as a key and not read
// through; its row is emptied at once, so that no later paint reaches the activity, and a refill
// is requested to close the gap.
void TActivityTable::ActivityLeft(const THourvaneActivity* activity)
{
    if (fList.Count() == 0 || fDeleting)
        return;
    // A project that goes reports its activities one by one. Building the index once makes each
    // report a lookup instead of a walk through the whole list.
    if (!fRowIndexValid) {
        fRowIndex.clear();
        fRowIndex.reserve(static_cast<size_t>(fList.Count()));
        const std::vector<THourvaneActivity*>& entries = Entries(fList).Entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i])
                fRowIndex.emplace(entries[i], static_cast<int>(i) + 1);
        fRowIndexValid = true;
    }
    const auto it = fRowIndex.find(activity);
    if (it == fRowIndex.end())
        return;
    const int row = it->second;
    fRowIndex.erase(it);
    Entries(fList).Forget(row - 1);
    if (row < RowCount()) {
        for (int c = 0; c < ColCount(); ++c)
            SetCells(c, row, QString());
        // The objects go too; otherwise the row would keep the old address and still count as
        // running when painted.
        for (int c = 0; c < 3 && c < ColCount(); ++c)
            SetObjects(c, row, 0);
    }
    viewport()->update();
    // A project deleted or reloaded frees all its activities: one request does for them all.
    if (OnRequestRefill && !fRefillRequested) {
        // Stays set until a fill or a clear resets it, and meanwhile keeps PutRowsInOrder and the
        // in-place path of ShowInactiveRows away from the gaps.
        fRefillRequested = true;
        OnRequestRefill();
    }
}

// --- Layout ---

int TActivityTable::RowsThatFit() const
{
    // The grid's visible count runs from its top row to the last, so near the end it tells how
    // many rows are left, not how many fit.
    const int line = GridLineWidth();
    const int fixedHeight = std::max(0, RowHeights(0)) + line;
    // The header and its line come off first. A view of 200 with header and rows of 22 and lines
    // of 1 leaves 177, which holds 7 rows of 23. The result is at least 1, also for a view with no
    // height yet.
    return std::max(1, (viewport()->height() - fixedHeight) / (DefaultRowHeight() + line));
}

int TActivityTable::ScrollBarWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void TActivityTable::ColumnLayout()
{
    // Setting a width can come back here through the column-sized handler; the flag turns such
    // nested calls away until the outer one has set all widths.
    if (fInLayout || fColumns.empty())
        return;
    fInLayout = true;
    TActivityLayoutInput input;
    input.GridWidth = width();
    input.ScrollBarWidth = ScrollBarWidth();
    // Hidden columns carry a width of -1, which must not be subtracted from the total, so they
    // count as 0.
    for (int c = 0; c < ColCount(); ++c)
        input.Widths.push_back(std::max(0, ColWidths(c)));
    input.DescriptionCol = ActivityColumnIndex(fColumns, QStringLiteral("Description"));
    input.InvoiceCol = ActivityColumnIndex(fColumns, QStringLiteral("Invoice"));
    if (input.InvoiceCol >= 0) {
        const TActivityColumn& invoice = fColumns[static_cast<size_t>(input.InvoiceCol)];
        // The invoice column's stored width is passed separately, because its present width may be
        // 0 while it is hidden.
        input.InvoiceWidth =
            StoredColumnWidth(*fColumnWidths, invoice.ValueName, invoice.DefaultWidth);
    }
    input.EndDateCol = ActivityColumnIndex(fColumns, QStringLiteral("EndDate"));
    input.UserCol = ActivityColumnIndex(fColumns, QStringLiteral("User"));
    input.StatusCol = ActivityColumnIndex(fColumns, QStringLiteral("Status"));
    input.TaskCol = ActivityColumnIndex(fColumns, QStringLiteral("Task"));
    input.StatusTextWidth = ChoicesWidth(input.StatusCol);
    input.TaskTextWidth = ChoicesWidth(input.TaskCol);
    // Narrowed for a narrow window, they start from their own widths each time, so that they
    // are whole again once the window is wide again.
    for (const int c : {input.StatusCol, input.TaskCol})
        if (c >= 0 && input.Widths[static_cast<size_t>(c)] > 0)
            input.Widths[static_cast<size_t>(c)] = OwnWidth(c);
    const TActivityLayout layout = ActivityColumnLayout(input);
    for (int c = 0; c < ColCount(); ++c) {
        const int w = layout.Widths[static_cast<size_t>(c)];
        // Width 0 hides the column (no grid line either).
        const int shown = w == 0 ? -1 : w;
        // Unchanged widths are not set again, which avoids needless size notices.
        if (ColWidths(c) != shown)
            SetColWidths(c, shown);
    }
    SetScrollBars(layout.BothScrollBars ? ssBoth : ssVertical);
    fInLayout = false;
    if (OnTotalsLayout)
        OnTotalsLayout(input.ScrollBarWidth, layout.TotalsExtraWidth);
}

int TActivityTable::ChoicesWidth(int col)
{
    const QString name = ColumnValueName(col);
    const bool status = name == QLatin1String("Status");
    if (!status && name != QLatin1String("Task"))
        return 0;
    if (!status)
        if (const THourvaneProject* project = ShownProject())
            ApplyProjectTaskList(*project);
    // The widest choice in the table's font, the cell's text margins of 3 on either side and
    // the drop-down square, as high as a row.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& text : (status ? fStatusList : fProjectTaskList).Items)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // With a widest name of 80, rows of 22 and a line of 1 this gives 80 + 6 + 22 + 1 = 109. An
    // empty list still leaves room for the margins and the square.
    return widest + 2 * 3 + DefaultRowHeight() + GridLineWidth();
}

int TActivityTable::OwnWidth(int col)
{
    const TActivityColumn& column = fColumns[static_cast<size_t>(col)];
    // The first column and the description have no width of the user's, so nothing is looked up
    // for them.
    if (col == 0 || column.ValueName == QLatin1String("Description"))
        return column.DefaultWidth;
    // Without a width of the user's, a list column is as wide as its choices need (within
    // reason), as the date and time columns are as wide as their values.
    const int choices = std::min(ChoicesWidth(col), ScaleSizeToDPI(MaxChoicesWidth));
    // The choices may widen the column beyond its default but only up to the cap: with a default
    // of 70, a need of 240 and an unscaled cap of 160 it becomes 160. The cap does not narrow a
    // larger default, and it is handed over as the fallback for a stored width.
    return StoredColumnWidth(*fColumnWidths, column.ValueName,
                             std::max(column.DefaultWidth, choices));
}

void TActivityTable::fgActivityColumnSized(int col)
{
    if (col >= 0 && col < static_cast<int>(fColumns.size())) {
        const QString& name = fColumns[static_cast<size_t>(col)].ValueName;
        if (!name.isEmpty() && name != QLatin1String("Description")) {
            // The dragged width is adjusted before it is stored, and the column is then set to the
            // same figure, so that screen and store agree.
            const int stored = DraggedColumnWidth(ColWidths(col));
            fColumnWidths->SetByName(name, stored);
            if (ColWidths(col) != stored)
                SetColWidths(col, stored);
        }
    }
    // Runs for columns that store nothing as well, so that the other columns adapt to the drag.
    ColumnLayout();
}

void TActivityTable::resizeEvent(QResizeEvent* event)
{
    TFloatGrid::resizeEvent(event);
    ColumnLayout();
    // A fill before the table had its size (the window not shown yet) scrolled for a small
    // view; grown, the view would end in empty space under the newest row.
    const int lastTop = std::max(FixedRows(), RowCount() - RowsThatFit());
    if (TopRow() > lastTop)
        SetTopRow(lastTop);
}

// --- Cell rules ---

void TActivityTable::BuildCellRules(THourvaneProject* project)
{
    // What the format rule does to each column for the project as it is now; a paint asks for
    // every cell's format several times, and only a Duration cell depends on its row.
    static const TGridStrings unchanged;
    // A marker put in before the call: if it comes back unchanged, the format rule set nothing and
    // the grid's own format must stand. The list is tested likewise, by the address of the shared
    // empty one.
    const QString keep = QStringLiteral("\x01");
    TActivityFormatContext context = fFormatContext;
    context.HasProject = project != nullptr;
    context.Statuses = &fStatusList;
    if (project) {
        ApplyProjectTaskList(*project);
        context.ProjectTasks = &fProjectTaskList;
    }
    auto rule = [&](const QString& valueName, bool budget) {
        TCellRule result;
        QString format = keep;
        const TGridStrings* list = &unchanged;
        result.Enabled = true;
        ActivityCellFormat(context, valueName, budget, format, list, result.Enabled);
        result.SetFormat = format != keep;
        result.Format = format;
        result.SetList = list != &unchanged;
        result.List = list;
        return result;
    };
    fCellRules.clear();
    for (const TActivityColumn& column : fColumns)
        fCellRules.push_back(rule(column.ValueName, false));
    // Durations of budget tasks follow their own rule, kept beside the per-column ones because the
    // choice depends on the row.
    fBudgetDurationRule = rule(QStringLiteral("Duration"), true);
    fCellRulesValid = true;
}

void TActivityTable::pgHourTableGetCellFormat(int col, int row, QString& format,
                                              const TGridStrings*& list, bool& enabled)
{
    if (!fEditingConnected)
        enabled = false;
    THourvaneProject* project = ShownProject();
    // With a project shown, the header and rows without an activity keep the format the grid
    // passed in. Without a project the column rules still apply.
    if ((project && !RowActivity(row)) || col < 0 || col >= static_cast<int>(fColumns.size()))
        return;
    if (!fCellRulesValid)
        BuildCellRules(project);
    // The task is read from the Task cell, column 8, so the row's rule follows the name as the
    // table shows it.
    const bool budget =
        project && col == idxDuration && project->Tasks().GetTaskType(Cells(8, row)) == ttBudget;
    const TCellRule& rule = budget ? fBudgetDurationRule : fCellRules[static_cast<size_t>(col)];
    if (rule.SetFormat)
        format = rule.Format;
    if (rule.SetList)
        list = rule.List;
    // A cell can be edited only if the grid, the column's rule and the connected editor all allow
    // it; a rule cannot open a cell that was closed before.
    enabled = enabled && rule.Enabled && fEditingConnected;
}

void TActivityTable::pgHourTableGetCellColor(int col, int row, TColor& color)
{
    const THourvaneActivity* a = RowActivity(row);
    if (!a)
        return;
    // The state is the one stored when the row was last written. The colour rule counts activities
    // from 0, hence the row less 1.
    const auto state = static_cast<THourvaneActiveState>(Objects(1, row));
    color = ActivityCellColor(*a, state, col, row - 1, Now());
}

void TActivityTable::pgHourTableDrawCell(QPainter& canvas, int row, int col, const QRect& rect,
                                         bool& defaultDraw)
{
    // Column 0 of the running row is drawn here; the other cells fall through to the grid's own
    // drawing.
    if (col != 0 || !RowActivity(row) || Objects(1, row) != asActive)
        return;
    canvas.fillRect(rect, ToQColor(RunningColor));
    const TImageList* images = TimerImages ? TimerImages() : nullptr;
    const THourvaneTrayIcon* icon = fRoot.TrayIcon();
    // The picture follows the tray icon's current one, so both animate in step, with picture 0
    // when there is no tray icon. Without an image list the cell is just filled with the colour.
    if (images)
        images->Draw(canvas, rect.left() + 1, rect.top() + 1, icon ? icon->IconIndex() : 0);
    defaultDraw = false;
}

void TActivityTable::SetEditingConnected(bool value)
{
    // While this is false pgHourTableGetCellFormat reports each cell as disabled, whatever the
    // column rules say.
    fEditingConnected = value;
    SetMayEdit(value);
    BuildGridPopupMenu();
    viewport()->update();
}

// Repaints the timer cell alone, so that each step of its animation does not redraw the whole
// table. Nothing happens when the running activity belongs to another project or its row is out of
// view.
void TActivityTable::RepaintRunningCell()
{
    const THourvaneActivity* running = fRoot.ActiveActivity();
    if (!running || fList.Count() == 0)
        return;
    // The running row is nearly always near the end; the rows in view are all that matter.
    const int first = TopRow();
    // Looks one row past the visible count, for a row cut off at the bottom edge, but not beyond
    // the last row.
    const int last = std::min(RowCount() - 1, first + VisibleRowCount() + 1);
    for (int r = first; r <= last; ++r)
        if (Objects(1, r) == asActive && RowActivity(r) == running) {
            const QRect cell = CellRect(0, r);
            if (!cell.isEmpty())
                viewport()->update(cell);
            return;
        }
}

void TActivityTable::ImportData(const QStringList*)
{
}

#pragma once

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneCloudSettings.h"
#include "core/model/HourvaneProject.h"
#include "platform/Color.h"

#include <QString>
#include <vector>

class TStringIntList;
struct TGridStrings;

// What the activity table computes without a widget: its columns, which activities it lists,
// the sums under it, the colour and format of each cell and the widths of its columns. The
// table (TActivityTable) shows what these say; the tests read them as tables of cases.

// One column of the table. Widths are logical pixels.
struct TActivityColumn
{
    QString ValueName;
    QString Header;
    QString Format;
    QString Hint;
    int DefaultWidth = 0;
};

// The columns for a project: User only for a cloud project, Invoice only while invoicing is in
// use. Column 0 is as wide as a row is high.
std::vector<TActivityColumn> ActivityColumns(bool cloudProject, bool invoicing,
                                             const QString& currencyGridFormat, int rowHeight);

// The column of a value name in a column set; -1 when it is not there.
int ActivityColumnIndex(const std::vector<TActivityColumn>& columns, const QString& valueName);

// The width a column starts with: the stored one, unless it is missing or outside S(16) to
// S(2000) (a hand-edited file, a column dragged shut), then the default.
int StoredColumnWidth(const TStringIntList& widths, const QString& valueName, int defaultWidth);
// The width a drag stores: within S(16) to S(2000), so that the next fill takes it.
int DraggedColumnWidth(int width);

// The status types the table lists: closed ones too only when the user asked for them and the
// user may see them (personal and restricted users see open activities only).
THourvaneStatusTypeSet ShownStatusTypes(THourvaneUserType userType, bool showInactive);

// The eight sums of the listed activities: hours as date-time days, money as doubles; budget
// tasks apart from standard and fixed-price ones, each also for the open activities alone.
struct TActivityTableSums
{
    double TotalHours = 0;
    double TotalHoursOpen = 0;
    double BudgetHours = 0;
    double BudgetHoursOpen = 0;
    double TotalEuro = 0;
    double TotalEuroOpen = 0;
    double BudgetEuro = 0;
    double BudgetEuroOpen = 0;

    // Duration and DisplayEuro are the activity's own (a running one counts up to now).
    void Add(const THourvaneActivity& activity, double duration, double euro);
    // One activity's part taken out before an edit and put back after: field by field, and a
    // remainder under 1e-9 of what was taken out of everything is 0, so that an emptied sum
    // shows as none.
    void Replace(const TActivityTableSums& before, const TActivityTableSums& after);
    bool operator==(const TActivityTableSums&) const = default;
};

// The background of a data cell of an activity at list index K (its row is K + 1).
TColor ActivityCellColor(const THourvaneActivity& activity, THourvaneActiveState state, int col,
                         int k, double now);

// What the format rule needs to know of the project the table shows.
struct TActivityFormatContext
{
    bool HasProject = false;
    THourvaneUserType UserType = utOwner;
    THourvanePriceUsage PriceUsage = puDefault;
    THourvanePriceOption PriceOption = poPrice;
    const TGridStrings* ProjectTasks = nullptr;
    const TGridStrings* Statuses = nullptr;
};

// The format rule of a cell: format and look-up list are what the column set gave unless the
// rule changes them; Enabled is cleared where the user may not edit. RowTaskIsBudget: the
// row's task is a budget task of the project.
void ActivityCellFormat(const TActivityFormatContext& context, const QString& valueName,
                        bool rowTaskIsBudget, QString& format, const TGridStrings*& list,
                        bool& enabled);

// The column layout: the free width goes to Description; when there is too little, Invoice
// gives up width down to S(25), then Out date hides, then both scroll bars show. Out date comes
// back once the free width is over S(200).
struct TActivityLayoutInput
{
    int GridWidth = 0;
    int ScrollBarWidth = 0;
    std::vector<int> Widths; // of every column, Description's included (ignored)
    int DescriptionCol = -1;
    int InvoiceCol = -1;
    int EndDateCol = -1;
    int UserCol = -1;
    // The text columns that narrow last, before the horizontal bar.
    int StatusCol = -1;
    int TaskCol = -1;
    // The widths their texts need (the widest choice, its margins and the drop-down square):
    // they narrow no further than that, nor below half their width; 0: only the half.
    int StatusTextWidth = 0;
    int TaskTextWidth = 0;
    // The width Invoice takes back when the grid is wide again (stored or default); 0: keep.
    int InvoiceWidth = 0;
};
struct TActivityLayout
{
    std::vector<int> Widths;
    bool BothScrollBars = false;
    // The totals grid's fourth column lines up with User and Invoice.
    int TotalsExtraWidth = 0;
};
TActivityLayout ActivityColumnLayout(const TActivityLayoutInput& input);

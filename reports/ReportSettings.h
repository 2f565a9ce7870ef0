#pragma once

#include "core/storage/TreeFiler.h"
#include "reports/ReportDocument.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class THourvane;
class THourvaneReportConfigList;

// The reports page's filters and options as plain values, and the saved report settings they
// are stored in and applied from: named settings of the user and one automatic setting per
// project ("PROJ:[name]"). Nothing here holds a model pointer: a project entry keeps its
// serial, a client its number.

// One entry of a check list (projects, tasks, statuses), "[Select all]" not included.
struct TReportCheckEntry
{
    QString Text;
    bool Checked = false;
    // Project entries: the project's serial; 0 for the other lists.
    int64_t ProjectSerial = 0;

    bool operator==(const TReportCheckEntry&) const = default;
};

// One entry of the client combo after "None".
struct TReportClientEntry
{
    QString Number;
    QString Text;

    bool operator==(const TReportClientEntry&) const = default;
};

struct TReportSettingsState
{
    bool Overviews = true;
    bool Details = true;
    bool Timeline = false;
    std::vector<TReportCheckEntry> Projects;
    std::vector<TReportCheckEntry> Tasks;
    std::vector<TReportCheckEntry> Statuses;
    // The item index of the period combo.
    int32_t PeriodType = 0;
    bool HasFromDate = false;
    double FromDate = 0;
    bool HasToDate = false;
    double ToDate = 0;
    // The user combo's entries after "(None)", and the chosen one (empty: "(None)").
    QStringList Users;
    QString User;
    // The client combo's entries after "None", and the chosen client's number (empty: "None").
    std::vector<TReportClientEntry> Clients;
    QString ClientNumber;
    bool OptionTimeColumns = true;
    bool OptionPrices = true;
    bool OptionArchived = false;
    bool OptionDecimal = false;
    // "Show user names" and "Show only invoiceable activities" exist only with cloud access
    // and with invoices.
    bool HasShowUsers = false;
    bool OptionShowUsers = false;
    bool HasShowInvoiceable = false;
    bool OptionShowInvoiceable = false;
    bool ShowBudgets = false;

    bool operator==(const TReportSettingsState&) const = default;
};

// "[Select all]" is checked: there are entries and every one is checked.
bool AllChecked(const std::vector<TReportCheckEntry>& entries);
// The entries whose box is checked.
int CheckedCount(const std::vector<TReportCheckEntry>& entries);

// The project entries the page lists: every project of the root in list order, archived ones
// only when they are shown; none checked.
std::vector<TReportCheckEntry> ReportProjectEntries(const THourvane& root, bool archived);
// Lists the projects again for a setting that shows (or hides) archived projects.
using TReportProjectRefill = std::function<std::vector<TReportCheckEntry>(bool archived)>;

// The report the state asks for: its checked projects looked up by serial now (a project gone
// since is left out), statuses, tasks, user, dates, client and options.
TReportOptions ReportOptionsFromSettings(const TReportSettingsState& state, const THourvane& root);

// Empties the node and writes the state's keys in their stored order. An automatic setting
// names its one project in ListProjects, never AllProjects.
void StoreReportSettings(const TReportSettingsState& state, TTreeFilerNode& node,
                         bool automatic = false);
// Applies the keys of a node, each read with the state's value as default, to the state.
// A stored setting never reports more than it did when stored: a client number that no
// longer exists is added to the clients as "(Client %s)" and chosen, a user name that no
// longer exists is added and chosen, checked task and status names not listed any more are
// added checked; a setting that shows archived projects while the list does not (or the other
// way round) has the projects listed again first, through Refill. OwnProject, when not empty,
// is the entry text of the one project an automatic setting is applied to, whatever it holds.
void ApplyReportSettings(TTreeFilerNode& node, TReportSettingsState& state,
                         const TReportProjectRefill& refill = {},
                         const QString& ownProject = QString());

// The name of a project's automatic setting, "PROJ:[" + the entry text + "]".
QString AutomaticSettingName(const QString& projectText);
bool IsAutomaticSettingName(const QString& name);
// The automatic setting a build of this state stores: the one of its project when exactly
// one project is checked, else empty.
QString AutomaticSettingToStore(const TReportSettingsState& state);

// Writes the state into the setting of that name (found ignoring case), adding it when there
// is none.
void StoreReportConfig(THourvaneReportConfigList& list, const QString& name,
                       const TReportSettingsState& state);
// Applies the setting of that name (ignoring case); false when there is none. An automatic
// setting applies to its own project alone.
bool LoadReportConfig(THourvaneReportConfigList& list, const QString& name,
                      TReportSettingsState& state, const TReportProjectRefill& refill = {});
// The names of the settings menu: the user's settings in the list's order, no automatic one.
QStringList SavedSettingNames(const THourvaneReportConfigList& list);
// Deletes every setting named exactly Name; the number deleted.
int DeleteReportConfig(THourvaneReportConfigList& list, const QString& name);

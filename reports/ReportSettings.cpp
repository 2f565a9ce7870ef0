/*
 * Moves the choices of the reports page between three forms: the plain state, the tree node of a
 * saved setting and the options of a build. StoreReportConfig writes a state into a named setting,
 * and LoadReportConfig applies one to a state that already holds the current lists.
 * ReportOptionsFromSettings then turns the state into options, and only there do project serials
 * become model pointers. Saved settings know projects, tasks and statuses by their text, so the
 * check lists are matched by text on the way back. The prefix of a setting's name alone tells an
 * automatic setting from a user's.
 */
#include "reports/ReportSettings.h"

#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"

#include <algorithm>

namespace {

const QString AutomaticPrefix = QStringLiteral("PROJ:");

// The node names that one check list is stored under. StoreList writes the first two only, while
// ApplyList falls back to Older when there is no List node.
struct TListKeys
{
    const char* All;
    const char* List;
    // The node of the older form: one Boolean per entry text.
    const char* Older;
};

const TListKeys ProjectKeys = {"AllProjects", "ListProjects", "Projects"};
const TListKeys TaskKeys = {"AllTasks", "ListTasks", "Tasks"};
const TListKeys StatusKeys = {"AllStatus", "ListStatus", "Status"};

QString Key(const char* name)
{
    return QString::fromLatin1(name);
}

// Stores a list either as the flag that all is checked or as the texts of the checked entries.
// With the flag, entries that join the list later are checked too when the setting is applied;
// forceList rules that out by always naming the entries.
void StoreList(TTreeFilerNode& node, const TListKeys& keys,
               const std::vector<TReportCheckEntry>& entries, bool forceList)
{
    const bool all = !forceList && AllChecked(entries);
    node.WriteBool(Key(keys.All), all);
    if (all)
        return;
    TTreeFilerNode* list = node.GetNodeByName(Key(keys.List));
    list->RemoveChilds();
    // Counts the checked entries only, so the numbers have no gaps: of A, B and C with B
    // unchecked, A becomes Item0 and C Item1.
    int index = 0;
    for (const TReportCheckEntry& entry : entries)
        if (entry.Checked)
            list->WriteString(QStringLiteral("Item%1").arg(index++), entry.Text);
}

// The index of the first entry with that text, ignoring case, or -1 when there is none.
int IndexOfText(const std::vector<TReportCheckEntry>& entries, const QString& text)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Text.compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Checks exactly the entries named; names not listed are added checked where the list may
// gain entries (tasks and statuses are names on the activities themselves).
void CheckNamed(std::vector<TReportCheckEntry>& entries, const QStringList& names, bool mayAdd)
{
    // Clears every box first, so that an empty list of names leaves nothing checked.
    for (TReportCheckEntry& entry : entries)
        entry.Checked = false;
    for (const QString& name : names) {
        // Searches the entries added by this loop as well, so a name that comes twice is added
        // once.
        const int at = IndexOfText(entries, name);
        if (at >= 0)
            entries[static_cast<size_t>(at)].Checked = true;
        else if (mayAdd && !name.isEmpty())
            entries.push_back({name, true, 0});
    }
}

// Reads what StoreList wrote, or the older form, and sets the boxes to match. The flag for all
// comes first, then the list of texts, then the older node; the first one that decides ends the
// search.
void ApplyList(TTreeFilerNode& node, const TListKeys& keys, std::vector<TReportCheckEntry>& entries,
               bool mayAdd)
{
    // Without a stored flag the present state of the list stands in for it: a fully checked list
    // stays so, and any other goes on to the stored names.
    if (node.ReadBool(Key(keys.All), AllChecked(entries))) {
        for (TReportCheckEntry& entry : entries)
            entry.Checked = true;
        return;
    }
    QStringList names;
    if (TTreeFilerNode* list = node.FindNodeNoCase(Key(keys.List))) {
        for (int i = 0; i < list->NodeCount(); ++i) {
            TTreeFilerNode* item = list->NodeByIndex(i);
            if (item->HasValue())
                names.append(item->AsString());
        }
    } else if (TTreeFilerNode* older = node.FindNodeNoCase(Key(keys.Older))) {
        // In the older form the entry text is the name of the item and its value tells whether it
        // was checked.
        for (int i = 0; i < older->NodeCount(); ++i) {
            TTreeFilerNode* item = older->NodeByIndex(i);
            if (item->HasValue() && item->AsBoolean())
                names.append(item->Name());
        }
    } else {
        // Nothing stored of this list: it stays as it is.
        return;
    }
    CheckNamed(entries, names, mayAdd);
}

} // namespace

bool AllChecked(const std::vector<TReportCheckEntry>& entries)
{
    // An empty list needs its own test, because all_of is true for no entries. It therefore counts
    // as not all checked, and StoreList writes the flag as false.
    return !entries.empty() && std::all_of(entries.begin(), entries.end(),
                                           [](const TReportCheckEntry& e) { return e.Checked; });
}

int CheckedCount(const std::vector<TReportCheckEntry>& entries)
{
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [](const TReportCheckEntry& e) { return e.Checked; }));
}

std::vector<TReportCheckEntry> ReportProjectEntries(const THourvane& root, bool archived)
{
    std::vector<TReportCheckEntry> entries;
    const THourvaneProjectList& projects = root.Projects();
    for (int i = 0; i < projects.Count(); ++i) {
        const THourvaneProject* project = projects[i];
        if (project->Archived() && !archived)
            continue;
        // The serial is what finds the project again later, even if its name has changed by then.
        entries.push_back({project->Name(), false, project->Serial()});
    }
    return entries;
}

// Resolves the state against the model as it is at this moment. The options hold plain project
// pointers, so they are good only as long as those projects live.
TReportOptions ReportOptionsFromSettings(const TReportSettingsState& state, const THourvane& root)
{
    TReportOptions options;
    for (const TReportCheckEntry& entry : state.Projects)
        if (entry.Checked)
            if (THourvaneProject* project = root.ProjectBySerial(entry.ProjectSerial))
                options.Projects.push_back(project);
    for (const TReportCheckEntry& entry : state.Statuses)
        if (entry.Checked)
            options.Statuses.append(entry.Text);
    // With all tasks checked the names are left out and the selection does not test tasks at all.
    // Statuses are passed on by name even when all of them are checked.
    options.AllTasks = AllChecked(state.Tasks);
    if (!options.AllTasks)
        for (const TReportCheckEntry& entry : state.Tasks)
            if (entry.Checked)
                options.Tasks.append(entry.Text);
    options.User = state.User;
    options.HasFromDate = state.HasFromDate;
    options.FromDate = state.FromDate;
    options.HasToDate = state.HasToDate;
    options.ToDate = state.ToDate;
    options.ClientNumber = state.ClientNumber;
    options.Overview = state.Overviews;
    options.Details = state.Details;
    options.Timeline = state.Timeline;
    // Keeps a stored number within the values 0 to 5 before the cast: 9 becomes 5 and -1 becomes
    // 0.
    options.PeriodType = static_cast<THourvanePeriodType>(std::clamp(state.PeriodType, 0, 5));
    options.ShowInOutTimes = state.OptionTimeColumns;
    options.ShowPrices = state.OptionPrices;
    options.ShowDecimalTimes = state.OptionDecimal;
    // A box that the page does not offer counts as unchecked, whatever value the state still holds
    // for it.
    options.DisplayUsers = state.HasShowUsers && state.OptionShowUsers;
    options.OnlyInvoiceable = state.HasShowInvoiceable && state.OptionShowInvoiceable;
    options.ShowBudgets = state.ShowBudgets;
    return options;
}

void StoreReportSettings(const TReportSettingsState& state, TTreeFilerNode& node, bool automatic)
{
    // Old keys have to go first: dates, user and client are written only when set, and
    // ApplyReportSettings takes a missing key as not set.
    node.RemoveChilds();
    node.WriteBool(QStringLiteral("ReportTypeOverviews"), state.Overviews);
    node.WriteBool(QStringLiteral("ReportTypeDetails"), state.Details);
    node.WriteBool(QStringLiteral("ReportTypeTimeline"), state.Timeline);
    // An automatic setting names its project even when that is the only one listed. The flag for
    // all would otherwise take in projects added later.
    StoreList(node, ProjectKeys, state.Projects, automatic);
    StoreList(node, TaskKeys, state.Tasks, false);
    StoreList(node, StatusKeys, state.Statuses, false);
    node.WriteInteger(QStringLiteral("PeriodType"), state.PeriodType);
    if (state.HasFromDate)
        node.WriteDouble(QStringLiteral("FromDate"), state.FromDate);
    if (state.HasToDate)
        node.WriteDouble(QStringLiteral("ToDate"), state.ToDate);
    if (!state.User.isEmpty())
        node.WriteString(QStringLiteral("User"), state.User);
    if (!state.ClientNumber.isEmpty())
        node.WriteString(QStringLiteral("Client"), state.ClientNumber);
    node.WriteBool(QStringLiteral("OptionTimeColumns"), state.OptionTimeColumns);
    node.WriteBool(QStringLiteral("OptionPrices"), state.OptionPrices);
    node.WriteBool(QStringLiteral("OptionArchived"), state.OptionArchived);
    node.WriteBool(QStringLiteral("OptionDecimal"), state.OptionDecimal);
    // The key is left out when the box does not exist.
    if (state.HasShowUsers)
        node.WriteBool(QStringLiteral("OptionShowUsers"), state.OptionShowUsers);
    if (state.HasShowInvoiceable)
        node.WriteBool(QStringLiteral("OptionShowInvoiceable"), state.OptionShowInvoiceable);
    node.WriteBool(QStringLiteral("ShowBudgets"), state.ShowBudgets);
}

void ApplyReportSettings(TTreeFilerNode& node, TReportSettingsState& state,
                         const TReportProjectRefill& refill, const QString& ownProject)
{
    // Every key is read with the present value as its default, so a setting that lacks a key
    // leaves that choice as it was. Dates, user and client differ: there a missing key means no
    // restriction.
    state.Overviews = node.ReadBool(QStringLiteral("ReportTypeOverviews"), state.Overviews);
    state.Details = node.ReadBool(QStringLiteral("ReportTypeDetails"), state.Details);
    state.Timeline = node.ReadBool(QStringLiteral("ReportTypeTimeline"), state.Timeline);

    // The projects the setting saw: archived ones listed exactly when it listed them, so that
    // "[Select all]" checks what it checked then.
    const bool archived = node.ReadBool(QStringLiteral("OptionArchived"), state.OptionArchived);
    // The list has to be exchanged before any boxes are set, since the checks go to entries of the
    // list in place at that time. Without refill the old list stays and only the option changes.
    if (archived != state.OptionArchived && refill)
        state.Projects = refill(archived);
    state.OptionArchived = archived;

    if (!ownProject.isEmpty()) {
        // A project's setting is that project's, whatever an older one holds of the others.
        int own = -1;
        // The exact name is tried first, so that of two projects differing only in case the right
        // one is taken. The search ignoring case is the second choice.
        for (size_t i = 0; i < state.Projects.size() && own < 0; ++i)
            if (state.Projects[i].Text == ownProject)
                own = static_cast<int>(i);
        if (own < 0)
            own = IndexOfText(state.Projects, ownProject);
        // If the project is not listed, own is still -1, which equals no index, and every box ends
        // up unchecked.
        for (size_t i = 0; i < state.Projects.size(); ++i)
            state.Projects[i].Checked = static_cast<int>(i) == own;
    } else {
        // Names of projects that are not listed are dropped, as an added entry would have no
        // serial to find a project by.
        ApplyList(node, ProjectKeys, state.Projects, false);
    }
    ApplyList(node, TaskKeys, state.Tasks, true);
    ApplyList(node, StatusKeys, state.Statuses, true);

    state.PeriodType = node.ReadInteger(QStringLiteral("PeriodType"), state.PeriodType);
    // The presence of the key is the flag itself. When it is missing, the old date stays in the
    // state but is not used.
    state.HasFromDate = node.FindNodeNoCase(QStringLiteral("FromDate")) != nullptr;
    if (state.HasFromDate)
        state.FromDate = node.ReadDouble(QStringLiteral("FromDate"), state.FromDate);
    state.HasToDate = node.FindNodeNoCase(QStringLiteral("ToDate")) != nullptr;
    if (state.HasToDate)
        state.ToDate = node.ReadDouble(QStringLiteral("ToDate"), state.ToDate);

    // A user or client that is gone stays the filter: reporting everyone instead would widen
    // the report (and an invoice made from it).
    state.User = node.ReadString(QStringLiteral("User"), QString());
    // The name is added to the combo's entries too, so that the chosen user is among them.
    if (!state.User.isEmpty() && !state.Users.contains(state.User))
        state.Users.append(state.User);
    state.ClientNumber = node.ReadString(QStringLiteral("Client"), QString());
    if (!state.ClientNumber.isEmpty() &&
        std::none_of(state.Clients.begin(), state.Clients.end(),
                     [&](const TReportClientEntry& c) { return c.Number == state.ClientNumber; }))
        state.Clients.push_back(
            {state.ClientNumber, QStringLiteral("(Client %1)").arg(state.ClientNumber)});

    state.OptionTimeColumns =
        node.ReadBool(QStringLiteral("OptionTimeColumns"), state.OptionTimeColumns);
    state.OptionPrices = node.ReadBool(QStringLiteral("OptionPrices"), state.OptionPrices);
    state.OptionDecimal = node.ReadBool(QStringLiteral("OptionDecimal"), state.OptionDecimal);
    // Read only where the box exists; otherwise the state keeps its own value.
    if (state.HasShowInvoiceable)
        state.OptionShowInvoiceable =
            node.ReadBool(QStringLiteral("OptionShowInvoiceable"), state.OptionShowInvoiceable);
    if (state.HasShowUsers)
        state.OptionShowUsers =
            node.ReadBool(QStringLiteral("OptionShowUsers"), state.OptionShowUsers);
    state.ShowBudgets = node.ReadBool(QStringLiteral("ShowBudgets"), state.ShowBudgets);
}

// For a project entry Garden the name is PROJ:[Garden]. LoadReportConfig takes the same form
// apart, so both have to agree.
QString AutomaticSettingName(const QString& projectText)
{
    return AutomaticPrefix + QLatin1Char('[') + projectText + QLatin1Char(']');
}

bool IsAutomaticSettingName(const QString& name)
{
    // The case counts here, so a name starting with proj: is a user's setting.
    return name.startsWith(AutomaticPrefix);
}

QString AutomaticSettingToStore(const TReportSettingsState& state)
{
    // With no project checked, or with several, there is no single project to keep the setting
    // for.
    if (CheckedCount(state.Projects) != 1)
        return QString();
    for (const TReportCheckEntry& entry : state.Projects)
        if (entry.Checked)
            return AutomaticSettingName(entry.Text);
    return QString();
}

void StoreReportConfig(THourvaneReportConfigList& list, const QString& name,
                       const TReportSettingsState& state)
{
    THourvaneReportConfig* config = list.GetByName(name);
    if (!config) {
        config = list.Add();
        config->SetName(name);
    }
    // Written beside the stored one and handed over whole, so that the model tells the change.
    TTreeFilerNode data;
    config->Data().CopyTo(data);
    // The copy is emptied and written anew, so no key of the earlier setting lingers. The name
    // decides whether the project is stored in the automatic form.
    StoreReportSettings(state, data, IsAutomaticSettingName(name));
    config->SetData(data);
}

bool LoadReportConfig(THourvaneReportConfigList& list, const QString& name,
                      TReportSettingsState& state, const TReportProjectRefill& refill)
{
    THourvaneReportConfig* config = list.GetByName(name);
    if (!config)
        return false;
    // Stays empty for a user's setting, and ApplyReportSettings then goes by the stored project
    // list.
    QString own;
    if (IsAutomaticSettingName(name)) {
        own = name.mid(AutomaticPrefix.size());
        // Only the outer pair of brackets comes off, so PROJ:[[A] B] gives the project [A] B.
        // Without that pair the rest of the name is used as it stands.
        if (own.startsWith(QLatin1Char('[')) && own.endsWith(QLatin1Char(']')))
            own = own.mid(1, own.size() - 2);
    }
    ApplyReportSettings(config->Data(), state, refill, own);
    return true;
}

QStringList SavedSettingNames(const THourvaneReportConfigList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        if (!IsAutomaticSettingName(list[i]->Name()))
            names.append(list[i]->Name());
    return names;
}

int DeleteReportConfig(THourvaneReportConfigList& list, const QString& name)
{
    int deleted = 0;
    // Goes backwards because a deletion moves the later settings down by one. The comparison is
    // exact, unlike the lookup for storing and loading, so a setting whose name differs only in
    // case stays.
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list[i]->Name() == name) {
            list.Delete(i);
            ++deleted;
        }
    return deleted;
}

/*
 * Works out which projects the list shows and in which rows, without touching a widget. The
 * constructor passes the root's projects through MatchFilter, sorts the survivors, gathers their
 * group keys, builds the headers and then lays out rows header by header, with Match deciding
 * where a project belongs. MatchFilter joins the text, keyword, category, client and attribute
 * tests with MatchOptions, and a project must pass them all. Searches fold ASCII letters through
 * LowerAscii, while group keys and categories use Qt's case-insensitive compare.
 */
#include "app/pages/project/ProjectListRows.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// A to Z onto a to z only, as the filter compares.
QString LowerAscii(const QString& text)
{
    // Letters outside A to Z stay as they are, so "É" in a name is not found by "é".
    QString result = text;
    for (QChar& c : result)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return result;
}

} // namespace

// --- THourvaneListBoxHeader ---

THourvaneListBoxHeader::THourvaneListBoxHeader(const QString& caption,
                                               THourvaneListBoxHeaderType headerType,
                                               THourvaneListBoxGrouping headerGroup,
                                               const QString& tag)
    : Caption(caption), Open(headerType != htArchived), HeaderType(headerType),
      HeaderGroup(headerGroup), Tag(tag)
{
}

bool THourvaneListBoxHeader::Match(const THourvaneProject& project,
                                   THourvaneListBoxGrouping grouping) const
{
    // Tested before the key, so an archived project never appears under its client or category.
    if (project.Archived())
        return HeaderType == htArchived;
    if (HeaderType == htArchived)
        return false;
    // A project without a key matches the empty tag of "Projects". Under lbgNone each key is
    // empty, so all projects that are not archived land there.
    return TProjectListRows::SameKey(TProjectListRows::GroupKeyOf(project, grouping), Tag);
}

// --- TProjectListRows ---

bool TProjectListRows::SameKey(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString TProjectListRows::GroupKeyOf(const THourvaneProject& project,
                                     THourvaneListBoxGrouping grouping)
{
    switch (grouping) {
    case lbgClients:
        return project.ClientNumber();
    case lbgCategory:
        return project.Category();
    case lbgNone:
        break;
    }
    return QString();
}

namespace {

// The filter's "contains": an empty text is found nowhere.
bool Contains(const QString& text, const QString& term)
{
    // Only the text is folded here; the caller must pass a term already in lower case, or capitals
    // in it would never match.
    return !term.isEmpty() && LowerAscii(text).contains(term);
}

// Whether one of the project's last 50 activities (deleted ones count towards the 50 but never
// match) that is not closed, or any when Closed is true, has a text the term is in.
bool RecentActivityText(const THourvaneProject& project, const QString& term, bool closedToo,
                        const QString& (THourvaneActivity::*field)() const)
{
    const THourvaneActivityListOwner& activities = project.Activities();
    const int last = activities.Count() - 1;
    // With 60 activities last is 59 and i runs from 59 down to 10, which is 50 of them; with fewer
    // the loop stops at 0. Skipped activities use up their place in the 50.
    for (int i = last; i >= 0 && i > last - 50; --i) {
        const THourvaneActivity* activity = activities[i];
        if (activity->Deleted() || (!closedToo && activity->StatusType() == ptsClosed))
            continue;
        if (Contains((activity->*field)(), term))
            return true;
    }
    return false;
}

// The keyword test of a search that begins with a keyword; false when it begins with none.
bool KeywordTest(const THourvaneProject& project, const QString& search, bool& passes)
{
    static const struct
    {
        const char* Keyword;
        int Test;
    } keywords[] = {{"tag:", 0},         {"attr:", 0},       {"attribute:", 0}, {"info:", 1},
                    {"description:", 1}, {"clientnr:", 2},   {"client:", 3},    {"category:", 4},
                    {"status:", 5},      {"openstatus:", 6}, {"task:", 7},      {"activity:", 8},
                    {"empty:", 9},       {"active:", 10},    {"act:", 10},      {"owner:", 11}};
    // The keyword must open the search, already in lower case. The colon is part of each keyword,
    // so "act:" can't be taken for "active:" and the order of the table doesn't matter.
    const auto it = std::find_if(std::begin(keywords), std::end(keywords), [&](const auto& k) {
        return search.startsWith(QLatin1String(k.Keyword));
    });
    if (it == std::end(keywords))
        return false;
    // Takes everything after the first colon, spaces included: "tag:!done" gives the term "done"
    // with negated set, while "tag: done" looks for " done".
    QString term = search.mid(search.indexOf(QLatin1Char(':')) + 1);
    const bool negated = term.startsWith(QLatin1Char('!'));
    if (negated)
        term.remove(0, 1);
    bool result = false;
    switch (it->Test) {
    case 0:
        result = Contains(project.Attributes(), term);
        break;
    case 1:
        result = Contains(project.Description(), term);
        break;
    case 2:
        result = Contains(project.ClientNumber(), term);
        break;
    case 3:
        result = Contains(project.ClientName(), term);
        break;
    case 4:
        result = Contains(project.Category(), term);
        break;
    case 5:
        result = RecentActivityText(project, term, true, &THourvaneActivity::Status);
        break;
    case 6:
        result = RecentActivityText(project, term, false, &THourvaneActivity::Status);
        break;
    case 7:
        result = RecentActivityText(project, term, false, &THourvaneActivity::TaskName);
        break;
    case 8:
        result = RecentActivityText(project, term, false, &THourvaneActivity::Description);
        break;
    // This test and the two after it ignore the term and heed only the "!": "empty:!" keeps the
    // projects that have activities.
    case 9:
        result = project.Activities().Count() == 0;
        break;
    case 10:
        result = project.GetActive();
        break;
    default:
        result = project.IsProjectOwner();
        break;
    }
    // A "!" turns the result round. "tag:" with no term passes no project, since Contains finds an
    // empty term nowhere, and so "tag:!" passes every one.
    passes = result != negated;
    return true;
}

// Whether an entry of a filter list names the text, letter case ignored.
bool InList(const QStringList& list, const QString& text)
{
    return std::any_of(list.begin(), list.end(), [&](const QString& entry) {
        return QString::compare(entry, text, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

TFilterOptionLimits TFilterOptionLimits::At(double now)
{
    // Today's midnight less the days of the previous calendar month; now less 91 days.
    const double today = std::floor(now);
    // On 15 March the previous month has 28 days in a common year, so the limit is midnight of 15
    // February. addMonths stops at the last day of a shorter month, so 31 March also gives
    // February and not an invalid date.
    const QDate date = SerialToDate(today);
    const QDate previousMonth = date.addMonths(-1);
    return {today - previousMonth.daysInMonth(), now - 91.0};
}

bool TProjectListRows::MatchOptions(const THourvaneProject& project,
                                    THourvaneListBoxFilterOptions options,
                                    const TFilterOptionLimits& limits)
{
    if (options == 0)
        return true;
    bool open = false, invoiced = false, recent1m = false, recent3m = false;
    const THourvaneActivityListOwner& activities = project.Activities();
    // Only activities with the status ptsOpen count, so an invoice number or a late start on
    // another one changes nothing. The scan ends early once all the facts are known; open is
    // already true by then.
    for (int i = activities.Count() - 1; i >= 0; --i) {
        const THourvaneActivity* activity = activities[i];
        if (activity->StatusType() != ptsOpen)
            continue;
        open = true;
        invoiced = invoiced || !activity->InvoiceNumber().isEmpty();
        recent1m = recent1m || activity->StartTime() > limits.OneMonth;
        recent3m = recent3m || activity->StartTime() > limits.ThreeMonths;
        if (invoiced && recent1m && recent3m)
            break;
    }
    // Index equals bit number in THourvaneListBoxFilterOption; note that both "recent" options
    // come before both "without" ones. Options 17 sets bits 0 and 4 and so asks for open and
    // recent1m. Checking an option with its opposite lets no project pass.
    const bool holds[] = {open,     !open,    invoiced,  !invoiced,
                          recent1m, recent3m, !recent1m, !recent3m};
    for (int bit = 0; bit < 8; ++bit)
        if ((options & (1 << bit)) && !holds[bit])
            return false;
    return true;
}

bool TProjectListRows::MatchFilter(const THourvaneProject& project,
                                   const THourvaneListBoxFilter& filter,
                                   const QString& searchStringEx)
{
    // Takes the time anew for each call; the constructor uses the other overload so that all
    // projects of a fill are measured against the same limits.
    return MatchFilter(project, filter, searchStringEx, TFilterOptionLimits::At(Now()));
}

bool TProjectListRows::MatchFilter(const THourvaneProject& project,
                                   const THourvaneListBoxFilter& filter,
                                   const QString& searchStringEx, const TFilterOptionLimits& limits)
{
    if (!filter.SearchString.isEmpty() &&
        !Contains(project.Name(), LowerAscii(filter.SearchString)))
        return false;
    if (!searchStringEx.isEmpty()) {
        const QString search = LowerAscii(searchStringEx);
        bool passes = false;
        // The return value tells whether a keyword was found, passes whether the project met it.
        // Only without a keyword is the search matched against the name.
        if (KeywordTest(project, search, passes)) {
            if (!passes)
                return false;
        } else if (search.startsWith(QLatin1Char('"'))) {
            // A leading quote asks for names that begin with the text. All quotes are removed, so
            // the closing one is optional.
            QString start = search;
            start.remove(QLatin1Char('"'));
            if (!LowerAscii(project.Name()).startsWith(start))
                return false;
        } else if (!Contains(project.Name(), search)) {
            return false;
        }
    }
    if (!filter.Categories.isEmpty() && !InList(filter.Categories, project.Category()))
        return false;
    // Client numbers are compared exactly, letter case included, unlike the categories above. An
    // empty entry finds projects without a client number.
    if (!filter.Clients.isEmpty() && !filter.Clients.contains(project.ClientNumber()))
        return false;
    if (!filter.Attributes.isEmpty()) {
        // Semicolons at both ends make each attribute a whole word: "Red;Done" becomes
        // ";red;done;", where ";done;" is found but ";don;" is not. One matching entry is enough.
        const QString attributes =
            QLatin1Char(';') + LowerAscii(project.Attributes()) + QLatin1Char(';');
        const bool any = std::any_of(
            filter.Attributes.begin(), filter.Attributes.end(), [&](const QString& entry) {
                return entry.isEmpty() ? project.Attributes().isEmpty()
                                       : attributes.contains(QLatin1Char(';') + LowerAscii(entry) +
                                                             QLatin1Char(';'));
            });
        if (!any)
            return false;
    }
    return MatchOptions(project, filter.Options, limits);
}

TProjectListRows::TProjectListRows(THourvane& root, const THourvaneListBoxFilter& filter,
                                   THourvaneListBoxGrouping grouping,
                                   const std::vector<THourvaneListBoxHeader>& openHeaders,
                                   const QString& searchStringEx)
{
    THourvaneProjectBaseList listed;
    const TFilterOptionLimits limits = TFilterOptionLimits::At(Now());
    for (THourvaneProject* project : root.Projects())
        if (MatchFilter(*project, filter, searchStringEx, limits))
            listed.Add(project);
    // Sorting comes before the keys are gathered, since the first spelling met becomes the group's
    // key and caption, and the rows below keep this order.
    listed.SortBy(root.SortMode());

    QStringList keys;
    if (grouping != lbgNone) {
        for (THourvaneProject* project : listed) {
            const QString key = GroupKeyOf(*project, grouping);
            // Projects without a key need no header of their own; "Projects" takes them. Archived
            // ones do add their key, so a group may show a header with no rows.
            if (key.isEmpty())
                continue;
            if (std::none_of(keys.begin(), keys.end(),
                             [&](const QString& k) { return SameKey(k, key); }))
                keys.append(key);
        }
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    }

    // The header of the last fill with this key, if any.
    const auto previous = [&](THourvaneListBoxHeaderType type, THourvaneListBoxGrouping group,
                              const QString& tag) -> const THourvaneListBoxHeader* {
        const auto it = std::find_if(openHeaders.begin(), openHeaders.end(), [&](const auto& h) {
            return h.HeaderType == type && h.HeaderGroup == group && SameKey(h.Tag, tag);
        });
        return it == openHeaders.end() ? nullptr : &*it;
    };
    const auto add = [&](const QString& caption, THourvaneListBoxHeaderType type,
                         THourvaneListBoxGrouping group, const QString& tag) {
        // The constructor's default, open except for the archive, holds only for a header the last
        // fill did not have. The grouping is part of the match, so a client's state never passes
        // to a category with the same key.
        THourvaneListBoxHeader header(caption, type, group, tag);
        if (const THourvaneListBoxHeader* kept = previous(type, group, tag))
            header.Open = kept->Open;
        fHeaders.push_back(header);
    };
    // Added with lbgNone whatever the grouping is, so its open state survives a change of
    // grouping. The archive's header works the same way.
    add(QStringLiteral("Projects"), htGeneral, lbgNone, QString());
    for (const QString& key : keys) {
        QString caption = key;
        if (grouping == lbgClients) {
            const THourvaneClient* client = root.Clients().GetClientByNumber(key);
            // A number without a client still gets a group: "1042" is shown as "1042 - (Unknown)".
            // The two-argument arg fills both places in one pass, so a "%2" inside the key is left
            // alone.
            caption = client ? client->DisplayText()
                             : QStringLiteral("%1 - %2").arg(key, QStringLiteral("(Unknown)"));
        }
        add(caption, htGeneral, grouping, key);
    }
    add(QStringLiteral("Archived projects"), htArchived, lbgNone, QString());

    for (size_t h = 0; h < fHeaders.size(); ++h) {
        THourvaneListBoxHeader& header = fHeaders[h];
        // Taken before the header's own row is added, so it is that row's index: if "Projects" at
        // 0 lists two projects, the next header gets 3.
        header.Index = static_cast<int>(fRows.size());
        fRows.push_back({static_cast<int>(h), 0, header.Caption});
        // A search shows the rows of closed headers without changing Open, so they close again
        // once the search is empty.
        if (!header.Open && searchStringEx.isEmpty())
            continue;
        // The keys are distinct under SameKey, which Match uses too, so a project is listed under
        // one header only.
        for (THourvaneProject* project : listed)
            if (header.Match(*project, grouping))
                fRows.push_back({-1, project->Serial(), project->Name()});
    }
}

#include "app/pages/project/ProjectListRows.h"

#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneUnit.h"

#include <algorithm>

namespace {

// A to Z onto a to z only, as the filter compares.
QString LowerAscii(const QString& text)
{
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
    if (project.Archived())
        return HeaderType == htArchived;
    if (HeaderType == htArchived)
        return false;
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

bool TProjectListRows::MatchFilter(const THourvaneProject& project,
                                   const THourvaneListBoxFilter& filter,
                                   const QString& searchStringEx)
{
    const QString name = LowerAscii(project.Name());
    if (!filter.SearchString.isEmpty() && !name.contains(LowerAscii(filter.SearchString)))
        return false;
    if (!searchStringEx.isEmpty() && !name.contains(LowerAscii(searchStringEx)))
        return false;
    return true;
}

TProjectListRows::TProjectListRows(THourvane& root, const THourvaneListBoxFilter& filter,
                                   THourvaneListBoxGrouping grouping,
                                   const std::vector<THourvaneListBoxHeader>& openHeaders,
                                   const QString& searchStringEx)
{
    THourvaneProjectBaseList listed;
    for (THourvaneProject* project : root.Projects())
        if (MatchFilter(*project, filter, searchStringEx))
            listed.Add(project);
    listed.SortBy(root.SortMode());

    QStringList keys;
    if (grouping != lbgNone) {
        for (THourvaneProject* project : listed) {
            const QString key = GroupKeyOf(*project, grouping);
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
        THourvaneListBoxHeader header(caption, type, group, tag);
        if (const THourvaneListBoxHeader* kept = previous(type, group, tag))
            header.Open = kept->Open;
        fHeaders.push_back(header);
    };
    add(QStringLiteral("Projects"), htGeneral, lbgNone, QString());
    for (const QString& key : keys) {
        QString caption = key;
        if (grouping == lbgClients) {
            const THourvaneClient* client = root.Clients().GetClientByNumber(key);
            caption = client ? client->DisplayText()
                             : QStringLiteral("%1 - %2").arg(key, QStringLiteral("(Unknown)"));
        }
        add(caption, htGeneral, grouping, key);
    }
    add(QStringLiteral("Archived projects"), htArchived, lbgNone, QString());

    for (size_t h = 0; h < fHeaders.size(); ++h) {
        THourvaneListBoxHeader& header = fHeaders[h];
        header.Index = static_cast<int>(fRows.size());
        fRows.push_back({static_cast<int>(h), 0, header.Caption});
        if (!header.Open && searchStringEx.isEmpty())
            continue;
        for (THourvaneProject* project : listed)
            if (header.Match(*project, grouping))
                fRows.push_back({-1, project->Serial(), project->Name()});
    }
}

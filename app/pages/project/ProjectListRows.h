#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class THourvane;
class THourvaneProject;

// How the project list groups its rows; stored as 0, 1, 2 under "ProjectGrouping".
enum THourvaneListBoxGrouping : uint8_t
{
    lbgNone,
    lbgClients,
    lbgCategory
};

enum THourvaneListBoxHeaderType : uint8_t
{
    htGeneral,
    htArchived
};

// A group row of the project list. Group keys are compared without regard to letter case
// everywhere (gathering, matching, dropping): keys that differ only in case are one group.
class THourvaneListBoxHeader
{
public:
    // Open unless it is the archive's header.
    THourvaneListBoxHeader(const QString& caption, THourvaneListBoxHeaderType headerType,
                           THourvaneListBoxGrouping headerGroup, const QString& tag);

    // An archived project belongs to the archive's header only; any other project to the
    // header whose tag is its group key under Grouping.
    bool Match(const THourvaneProject& project, THourvaneListBoxGrouping grouping) const;

    QString Caption;
    bool Open;
    THourvaneListBoxHeaderType HeaderType;
    THourvaneListBoxGrouping HeaderGroup;
    int Index = -1; // its row after the last fill
    QString Tag;    // the group key it stands for
};

enum THourvaneListBoxFilterOption : uint8_t
{
    lfoWithOpenHours = 1 << 0,
    lfoWithoutOpenHours = 1 << 1,
    lfoWithInvoices = 1 << 2,
    lfoWithoutInvoices = 1 << 3,
    lfoWithRecentActivity1m = 1 << 4,
    lfoWithRecentActivity3m = 1 << 5,
    lfoWithoutRecentActivity1m = 1 << 6,
    lfoWithoutRecentActivity3m = 1 << 7
};
using THourvaneListBoxFilterOptions = uint8_t;

// Where "recent" ends for the filter options: an open activity starting after OneMonth (today's
// midnight less the days of the previous calendar month) or ThreeMonths (now less 91 days).
struct TFilterOptionLimits
{
    double OneMonth = 0;
    double ThreeMonths = 0;
    static TFilterOptionLimits At(double now);
};

// What the filter panel narrows the list by. An empty entry of a list stands for projects
// without that property; clients are listed by their numbers.
class THourvaneListBoxFilter
{
public:
    QString SearchString;
    QStringList Categories;
    QStringList Attributes;
    QStringList Clients;
    THourvaneListBoxFilterOptions Options = 0;

    bool IsEmpty() const
    {
        return SearchString.isEmpty() && Categories.isEmpty() && Attributes.isEmpty() &&
               Clients.isEmpty() && Options == 0;
    }
};

// The rows of the project list without a widget: the root's projects that pass the filter
// (its text and the keyword search), sorted by the root's sort mode, under "Projects", one
// header per group key of the grouping (sorted, any letter case one key, the first spelling
// in the listed order names it) and "Archived projects". A group that stays keeps its open or
// closed state from OpenHeaders (the headers of the last fill); a closed header lists nothing
// unless a keyword search runs.
class TProjectListRows
{
public:
    struct TRow
    {
        // Index into Headers() for a header row; -1 for a project row.
        int Header = -1;
        // The project's serial (THourvane::ProjectBySerial); 0 for a header row.
        int64_t Serial = 0;
        QString Text;
    };

    TProjectListRows(THourvane& root, const THourvaneListBoxFilter& filter,
                     THourvaneListBoxGrouping grouping,
                     const std::vector<THourvaneListBoxHeader>& openHeaders,
                     const QString& searchStringEx = QString());

    const std::vector<THourvaneListBoxHeader>& Headers() const { return fHeaders; }
    const std::vector<TRow>& Rows() const { return fRows; }

    // Whether a project passes every part of the filter and the keyword search (ASCII letters
    // compared without case; an empty text is contained nowhere), with the option limits of
    // now or of Limits.
    static bool MatchFilter(const THourvaneProject& project, const THourvaneListBoxFilter& filter,
                            const QString& searchStringEx);
    static bool MatchFilter(const THourvaneProject& project, const THourvaneListBoxFilter& filter,
                            const QString& searchStringEx, const TFilterOptionLimits& limits);
    // Every checked option holds, from one scan of the activities from the last back.
    static bool MatchOptions(const THourvaneProject& project, THourvaneListBoxFilterOptions options,
                             const TFilterOptionLimits& limits);
    // The key a project is grouped by under a grouping, archived or not.
    static QString GroupKeyOf(const THourvaneProject& project, THourvaneListBoxGrouping grouping);
    // Group keys are one key whatever their letter case.
    static bool SameKey(const QString& a, const QString& b);

private:
    std::vector<THourvaneListBoxHeader> fHeaders;
    std::vector<TRow> fRows;
};

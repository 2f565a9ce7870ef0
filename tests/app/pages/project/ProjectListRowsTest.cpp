// The project list's rows without a widget: grouping, the archive, the filter and the headers'
// open state, as a table of cases.

#include "app/pages/project/ProjectListRows.h"
#include "TestSupport.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneUnit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Row texts with headers marked "# " (and "+"/"-" for open and closed), projects plain.
QStringList Texts(const THourvane& root, const TProjectListRows& rows)
{
    // One text is added for each row, so the size of this list is also the position of the row
    // being looked at. The header check below depends on that.
    QStringList texts;
    for (const TProjectListRows::TRow& row : rows.Rows()) {
        // A negative Header marks a project's row, whose serial must lead to an existing project.
        // Otherwise the value is an index into Headers().
        if (row.Header < 0) {
            EXPECT_NE(root.ProjectBySerial(row.Serial), nullptr);
            texts << row.Text;
            continue;
        }
        const THourvaneListBoxHeader& header = rows.Headers()[static_cast<size_t>(row.Header)];
        // A header must know its own row, counted over headers and projects together. In "+
        // Projects", "Loose", "+ Acme" the last has Index 2.
        EXPECT_EQ(header.Index, static_cast<int>(texts.size()));
        texts << (header.Open ? QStringLiteral("+ ") : QStringLiteral("- ")) + row.Text;
    }
    return texts;
}

// Five projects cover the special cases: one without category or client, two categories that
// differ only in case, a client number missing from the client list, and an archived project that
// is the only one of its category.
class ProjectListRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        Root = GetHourvane();
        THourvaneClient* client = Root->Clients().Add();
        // This is the only client in the list. Number 000009, used by "Lower", stays without one
        // and must appear as unknown.
        client->SetNumber(QStringLiteral("000001"));
        client->SetName(QStringLiteral("Northwind"));
        // Name, category, client, archived.
        const struct
        {
            const char* Name;
            const char* Category;
            const char* Client;
            bool Archived;
        } projects[] = {
            {"Loose", "", "", false},           {"Upper", "Acme", "000001", false},
            {"Lower", "acme", "000009", false}, {"Zed", "beta", "000001", false},
            {"Old", "Gamma", "000001", true},
        };
        // The projects are added in the table's order, and the expected rows follow it within a
        // group. It also decides that the shared group is called "Acme" after "Upper" and not
        // "acme" after "Lower".
        for (const auto& p : projects) {
            THourvaneProject* project = Root->Projects().Add();
            project->SetName(QString::fromLatin1(p.Name));
            project->SetCategory(QString::fromLatin1(p.Category));
            project->SetClientNumber(QString::fromLatin1(p.Client));
            project->SetArchived(p.Archived);
        }
    }
    void TearDown() override { DestroyHourvane(); }

    THourvane* Root = nullptr;
};

// Builds the rows anew for each case and compares them as text, so that grouping, order and open
// state are checked together.
TEST_F(ProjectListRows, GroupingArchiveAndFilter)
{
    // The headers of a last fill: the archive open, the "Acme" group closed.
    const std::vector<THourvaneListBoxHeader> archiveOpen = [] {
        THourvaneListBoxHeader archive(QStringLiteral("Archived projects"), htArchived, lbgNone,
                                       QString());
        // The opposite of the state an archive has without earlier headers, so a case can tell a
        // kept state from the default.
        archive.Open = true;
        // Spelled unlike either project's category. The group is still expected closed, and under
        // the caption "Acme", so the state is found without regard to case and the old caption is
        // not taken over.
        THourvaneListBoxHeader acme(QStringLiteral("ACME"), htGeneral, lbgCategory,
                                    QStringLiteral("ACME"));
        acme.Open = false;
        return std::vector<THourvaneListBoxHeader>{archive, acme};
    }();
    const struct
    {
        const char* Name;
        THourvaneListBoxGrouping Grouping;
        // Search goes into the filter, SearchEx is passed separately as the keyword search. Only
        // the latter lists projects under a closed header.
        const char* Search;
        const char* SearchEx;
        bool ArchiveOpen;
        QStringList Rows;
    } cases[] = {
        {"no grouping; the archive starts closed",
         lbgNone,
         "",
         "",
         false,
         {"+ Projects", "Loose", "Upper", "Lower", "Zed", "- Archived projects"}},
        {"by category: one group whatever the case, named by the first spelling; an archived "
         "project's group keeps an empty header",
         lbgCategory,
         "",
         "",
         false,
         {"+ Projects", "Loose", "+ Acme", "Upper", "Lower", "+ beta", "Zed", "+ Gamma",
          "- Archived projects"}},
        {"by client: captions from the client list, unknown numbers said so",
         lbgClients,
         "",
         "",
         false,
         {"+ Projects", "Loose", "+ 000001 - Northwind", "Upper", "Zed", "+ 000009 - (Unknown)",
          "Lower", "- Archived projects"}},
        {"open states kept: the archive lists, the closed group does not",
         lbgCategory,
         "",
         "",
         true,
         {"+ Projects", "Loose", "- Acme", "+ beta", "Zed", "+ Gamma", "+ Archived projects",
          "Old"}},
        {"the filter's text, ASCII without case; groups only from listed projects",
         lbgCategory,
         "LO",
         "",
         false,
         {"+ Projects", "Loose", "+ acme", "Lower", "- Archived projects"}},
        {"a keyword search lists under closed headers too",
         lbgCategory,
         "",
         "o",
         true,
         {"+ Projects", "Loose", "- acme", "Lower", "+ Gamma", "+ Archived projects", "Old"}},
        {"nothing passes: the fixed headers stay",
         lbgClients,
         "",
         "qqq",
         false,
         {"+ Projects", "- Archived projects"}},
    };
    // With the keyword "o", "Loose", "Lower" and "Old" pass. "Lower" is listed although its group
    // is closed, and Gamma's header stays empty because "Old" is listed under the archive.
    for (const auto& c : cases) {
        THourvaneListBoxFilter filter;
        filter.SearchString = QString::fromLatin1(c.Search);
        // An empty vector stands for a first fill, where groups start open and the archive closed.
        const TProjectListRows rows(*Root, filter, c.Grouping,
                                    c.ArchiveOpen ? archiveOpen
                                                  : std::vector<THourvaneListBoxHeader>{},
                                    QString::fromLatin1(c.SearchEx));
        EXPECT_EQ(Texts(*Root, rows), c.Rows) << c.Name;
    }
}

// A project's row names the project itself by its serial, not another of the same name.
TEST_F(ProjectListRows, RowsCarryTheirProject)
{
    // Added last, so it gets the same text as the first project but a serial of its own. Comparing
    // texts could not tell the two apart.
    THourvaneProject* twin = Root->Projects().Add();
    twin->SetName(QStringLiteral("Loose"));
    const TProjectListRows rows(*Root, THourvaneListBoxFilter(), lbgNone, {});
    std::vector<THourvaneProject*> listed;
    // Headers carry serial 0 and are passed over.
    for (const TProjectListRows::TRow& row : rows.Rows())
        if (row.Serial)
            listed.push_back(Root->ProjectBySerial(row.Serial));
    // Four unarchived projects and the twin; "Old" is hidden in the closed archive. The assertion
    // also protects front() and back() from an empty list.
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed.front(), Root->Projects()[0]);
    EXPECT_EQ(listed.back(), twin);
}

} // namespace

#include "ModelTestSupport.h"

#include "core/model/HourvaneReportConfig.h"
#include "core/model/IndexedNodes.h"
#include "core/storage/TreeFiler.h"

#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace hvtest;

constexpr int FarIndex = std::numeric_limits<int32_t>::max();

TEST(IndexedNodes, SmallGapsGiveEmptyItemsLargeOnesCloseUp)
{
    struct TCase
    {
        std::vector<QString> Children; // in file order
        QString Expected;              // the items in order; "_" for an empty one
    };
    const QString far = QStringLiteral("Item[%1]").arg(FarIndex);
    const TCase cases[] = {
        {{}, ""},
        {{"Item[1]", "Item[0]", "Item[2]"}, "0 1 2"},
        {{"Item[2]", "Item[0]"}, "0 _ 2"},
        {{"Item[3]"}, "_ _ _ 3"},
        // One child allows 17 empty items: a gap of 17 stays, one of 18 closes up.
        {{"Item[17]"}, "_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ 17"},
        {{"Item[18]"}, "18"},
        {{"Item[0]", far}, QStringLiteral("0 %1").arg(FarIndex)},
        {{"Item[2000000002]", "Item[2000000000]"}, "2000000000 _ 2000000002"},
        // The first gap uses up most of the allowance; the next one no longer fits.
        {{"Item[10]", "Item[30]"}, "_ _ _ _ _ _ _ _ _ _ 10 30"},
        // Names that only look like items, and an index given twice (the last counts).
        {{"Item[01]", "Item[-1]", "Item[x]", "Item[2147483648]", "Items[0]", "Item[1]", "Item[1]"},
         "_ 1"},
    };
    for (const TCase& c : cases) {
        TTreeFilerNode tree;
        std::vector<TTreeFilerNode*> added;
        for (const QString& name : c.Children)
            added.push_back(tree.AddUnChecked(name));
        QStringList items;
        for (const TTreeFilerNode* node : IndexedChildrenWithGaps(tree, QStringLiteral("Item")))
            items.append(node ? node->Name().mid(5).chopped(1) : QStringLiteral("_"));
        EXPECT_EQ(items.join(u' '), c.Expected)
            << c.Children.size() << " children, first "
            << (c.Children.empty() ? "" : c.Children[0].toStdString());
        if (!c.Children.empty() && c.Children.back() == QStringLiteral("Item[1]")) {
            EXPECT_EQ(IndexedChildren(tree, QStringLiteral("Item")),
                      std::vector<TTreeFilerNode*>{added.back()});
        }
    }
}

class IndexedListReaders : public TModelTest
{
};

// Every reader of a stored list, given items at 0 and 2 and one at the largest index: a
// damaged file like that must load at once, with the far item and no run of empty ones.
TEST_F(IndexedListReaders, CostFollowsTheChildrenNotTheLargestIndex)
{
    struct TCase
    {
        const char* Reader;
        const char* Item;     // the children's name
        const char* ValueKey; // the key each item keeps its text in
        bool GapItem;         // whether the missing index 1 reads as an empty item
        // Reads the list node (below Holder) and gives the items' texts.
        std::function<TTreeFilerNode&(TTreeFilerNode& holder)> ListNode;
        std::function<QStringList(THourvane& root, TTreeFilerNode& holder)> Read;
    };
    const auto self = [](TTreeFilerNode& holder) -> TTreeFilerNode& { return holder; };
    const TCase cases[] = {
        {"global tasks", "Task", "Name", true, self,
         [](THourvane& root, TTreeFilerNode& holder) {
             root.Tasks().ReadFromFiler(holder);
             QStringList names;
             for (int i = 0; i < root.Tasks().Count(); ++i)
                 names.append(root.Tasks()[i]->Name());
             return names;
         }},
        {"a project's own tasks", "Task", "Name", true,
         [](TTreeFilerNode& holder) -> TTreeFilerNode& {
             return *holder.GetNodeByName(QStringLiteral("ProjectTasks"));
         },
         [](THourvane& root, TTreeFilerNode& holder) {
             THourvaneProject* project = root.Projects().Add();
             project->ReadFromFiler(holder);
             QStringList names;
             for (int i = 0; i < project->ProjectTasks().Count(); ++i)
                 names.append(project->ProjectTasks()[i]->Name());
             return names;
         }},
        {"statuses", "Status", "Name", true, self,
         [](THourvane& root, TTreeFilerNode& holder) {
             root.Statuses().ReadFromFiler(holder);
             QStringList names;
             for (int i = 0; i < root.Statuses().Count(); ++i)
                 names.append(root.Statuses()[i]->Name());
             return names;
         }},
        {"projects", "Project", "Name", true, self,
         [](THourvane& root, TTreeFilerNode& holder) {
             root.Projects().ReadFromFiler(holder);
             QStringList names;
             for (const THourvaneProject* project : root.Projects())
                 names.append(project->Name());
             return names;
         }},
        {"report settings", "Config", "Name", true, self,
         [](THourvane& root, TTreeFilerNode& holder) {
             root.ReportConfigs().ReadFromFiler(holder);
             QStringList names;
             for (int i = 0; i < root.ReportConfigs().Count(); ++i)
                 names.append(root.ReportConfigs()[i]->Name());
             return names;
         }},
        {"imported activities", "Activity", "Description", false, self,
         [](THourvane& root, TTreeFilerNode& holder) {
             THourvaneProject* project = root.Projects().Add();
             project->Activities().SyncFromFiler(holder);
             QStringList descriptions;
             for (const THourvaneActivity* activity : project->Activities())
                 descriptions.append(activity->Description());
             return descriptions;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Reader);
        TTreeFilerNode holder;
        TTreeFilerNode& list = c.ListNode(holder);
        const QString item = QString::fromLatin1(c.Item);
        const QString key = QString::fromLatin1(c.ValueKey);
        list.GetNodes(item, 0)->WriteString(key, QStringLiteral("first"));
        list.GetNodes(item, 2)->WriteString(key, QStringLiteral("second"));
        list.GetNodes(item, FarIndex)->WriteString(key, QStringLiteral("far"));
        const QStringList expected = c.GapItem ? QStringList{"first", "", "second", "far"}
                                               : QStringList{"first", "second", "far"};
        EXPECT_EQ(c.Read(*Root, holder), expected);
    }
}

} // namespace

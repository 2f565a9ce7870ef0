// The window's page stack: pages made on their first visit and kept, shown from any page, and
// a page that refuses to leave stays.

#include "app/pages/HourvanePageStack.h"
#include "controls/HourvanePage.h"
#include "core/storage/TreeFiler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// A shell that does nothing: the stack only hands it to the pages.
using TIdleShell = THourvaneIdleShell;

// Counts what the stack asks of it; refuses to leave while Refuse is set.
class TProbePage final : public THourvanePage
{
public:
    using THourvanePage::THourvanePage;
    void Initialize() override { ++Initialized; }
    bool Leave() override
    {
        ++Leaves;
        return !Refuse;
    }
    int Initialized = 0;
    int Leaves = 0;
    bool Refuse = false;
};

const THVANPageType AllPages[] = {pptProject,  pptReport,  pptConfig,
                                  pptInvoices, pptClients, pptUsers};

class HourvanePageStack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (THVANPageType type : AllPages)
            Stack.SetFactory(type, [this, type](IHourvaneShell& shell, QWidget* parent) {
                ++Made[type];
                auto* page = new TProbePage(shell, QStringLiteral("page%1").arg(int(type)), parent);
                Pages[type] = page;
                return page;
            });
    }

    TIdleShell Shell;
    THourvanePageStack Stack{Shell};
    std::map<THVANPageType, int> Made;
    std::map<THVANPageType, TProbePage*> Pages;
};

TEST_F(HourvanePageStack, EachPageFromEachMadeOnce)
{
    for (THVANPageType from : AllPages)
        for (THVANPageType to : AllPages) {
            ASSERT_TRUE(Stack.ShowPage(from));
            const int initializedBefore = Pages[to] ? Pages[to]->Initialized : 0;
            const int leavesBefore = Pages[from]->Leaves;
            ASSERT_TRUE(Stack.ShowPage(to)) << from << " -> " << to;
            EXPECT_EQ(Stack.CurrentType(), to);
            EXPECT_EQ(Stack.CurrentPage(), Pages[to]);
            EXPECT_EQ(Stack.currentWidget(), Pages[to]);
            EXPECT_EQ(Pages[to]->Initialized, initializedBefore + 1) << "each time it is shown";
            // Showing the page already showing does not ask it to leave.
            EXPECT_EQ(Pages[from]->Leaves, leavesBefore + (from == to ? 0 : 1));
        }
    for (THVANPageType type : AllPages) {
        EXPECT_EQ(Made[type], 1) << type;
        EXPECT_EQ(Stack.Page(type)->objectName(), QStringLiteral("page%1").arg(int(type)));
        EXPECT_EQ(Stack.findChild<QWidget*>(QStringLiteral("page%1").arg(int(type))),
                  Stack.Page(type));
    }
    EXPECT_EQ(Stack.count(), 6);
}

TEST_F(HourvanePageStack, APageThatRefusesToLeaveStays)
{
    ASSERT_TRUE(Stack.ShowPage(pptConfig));
    Pages[pptConfig]->Refuse = true;
    EXPECT_FALSE(Stack.ShowPage(pptReport));
    EXPECT_EQ(Stack.CurrentType(), pptConfig);
    EXPECT_EQ(Stack.currentWidget(), Pages[pptConfig]);
    EXPECT_EQ(Stack.Page(pptReport), nullptr) << "not made for a visit that did not happen";
    EXPECT_EQ(Pages[pptConfig]->Initialized, 1);
    // Once its edit is committed it lets go.
    Pages[pptConfig]->Refuse = false;
    EXPECT_TRUE(Stack.ShowPage(pptReport));
    EXPECT_EQ(Stack.CurrentType(), pptReport);

    // A type without a factory is refused before the page showing is asked.
    THourvanePageStack bare(Shell);
    EXPECT_FALSE(bare.ShowPage(pptUsers));
    EXPECT_EQ(bare.CurrentPage(), nullptr);
}

// A page with one key of its own.
class TWidthPage final : public THourvanePage
{
public:
    using THourvanePage::THourvanePage;
    // Strict on purpose: a node without its child raises, as a page's list reader would.
    void ReadKeys(TTreeFilerNode& node) override { Width = node.GetNodeByIndex(0)->AsInteger(); }
    void WriteKeys(TTreeFilerNode& node) const override
    {
        node.WriteInteger(QStringLiteral("Width"), Width);
    }
    int32_t Width = 1;
};

// A page reads the node of the latest load, whether it was made before or after it; a node it
// cannot read (edited by hand) leaves it as it was and is not written back.
TEST_F(HourvanePageStack, PagesReadTheLatestLoadAndOutliveANodeTheyCannotRead)
{
    THourvanePageStack stack(Shell);
    TWidthPage* page = nullptr;
    stack.SetFactory(
        pptConfig,
        [&page](IHourvaneShell& shell, QWidget* parent) -> THourvanePage* {
            return page = new TWidthPage(shell, QStringLiteral("settings"), parent);
        },
        QStringLiteral("SettingsKeys"));
    const auto loaded = [](const std::function<void(TTreeFilerNode&)>& fill) {
        auto node = std::make_shared<TTreeFilerNode>();
        fill(*node);
        return std::vector<TPageKeys>{{QStringLiteral("SettingsKeys"), node}};
    };
    const auto width = [](int32_t value) {
        return [value](TTreeFilerNode& node) { node.WriteInteger(QStringLiteral("Width"), value); };
    };

    stack.ReadKeys(loaded(width(5)));
    ASSERT_TRUE(stack.ShowPage(pptConfig));
    EXPECT_EQ(page->Width, 5) << "read when made";

    EXPECT_NO_THROW(stack.ReadKeys(loaded([](TTreeFilerNode&) {})));
    EXPECT_EQ(page->Width, 5);
    std::vector<TPageKeys> saved;
    stack.WriteKeys(saved);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Name, QStringLiteral("SettingsKeys"));
    EXPECT_EQ(saved[0].Node->ReadInteger(QStringLiteral("Width"), 0), 5);

    stack.ReadKeys(loaded(width(9)));
    EXPECT_EQ(page->Width, 9) << "read again by the made page";
}

} // namespace

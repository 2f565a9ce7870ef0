/*
 * Tests a project context menu against a live model: which items are enabled for a project, what
 * reaches a receiver when an item is triggered, and how callbacks from a connected list box are
 * handled. The tests pick the project with Prepare or Popup, then read or trigger the menu's
 * actions. Outcomes are read from the model, from the list, and from signals that carry a
 * project's serial instead of a pointer. The model and the clock are global, so the fixture
 * replaces both around every test.
 */
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/pages/project/HourvaneListBox.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Keeps the menu's own order, so comparing the result checks the sequence of the items as well as
// their wording.
QStringList Texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << action->text();
    return texts;
}

class HourvaneProjectMenu : public ::testing::Test
{
protected:
    using TCommand = THourvaneProjectMenu::TCommand;

    void SetUp() override
    {
        // Drops a model left by an earlier test. The fake clock goes in before GetHourvane, so the
        // new model is first used with the fixed time already in place.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        Menu = std::make_unique<THourvaneProjectMenu>(*Root);
    }
    void TearDown() override
    {
        // The menu was built on a reference to the model and has to go before it. The global clock
        // pointer is reset last, because it points at a member of this fixture.
        Menu.reset();
        DestroyHourvane();
        SetClock(nullptr);
    }
    THourvaneProject* Add(const QString& name)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetName(name);
        return project;
    }

    // Times are day numbers with the time as a fraction, so adding 0.5 gives noon on 4 March 2025.
    TFakeClock Clock{EncodeDate(2025, 3, 4) + 0.5};
    THourvane* Root = nullptr;
    std::unique_ptr<THourvaneProjectMenu> Menu;
};

// What each command's item waits for: a receiver, the window's consent and the user's rights
// on a cloud project.
TEST_F(HourvaneProjectMenu, ItemsFollowReceiversAndTheUserType)
{
    QMenu& menu = Menu->Menu();
    EXPECT_EQ(Texts(menu), (QStringList{"Create Report", "Make invoice", "Move to archive",
                                        "Toggle timer in past", "Project Settings", "Change icon",
                                        "Delete project"}));
    THourvaneProject* local = Add(QStringLiteral("Local"));
    Menu->Prepare(local);
    const TCommand all[] = {TCommand::CreateReport,      TCommand::MakeInvoice,
                            TCommand::ToggleTimerInPast, TCommand::ProjectSettings,
                            TCommand::ChangeIcon,        TCommand::DeleteProject};
    for (TCommand command : all)
        EXPECT_FALSE(Menu->CommandAction(command)->isEnabled()) << int(command);
    EXPECT_TRUE(Menu->ArchiveAction()->isEnabled()) << "the menu archives by itself";

    QObject receiver;
    const auto none = [](int64_t) {};
    QObject::connect(Menu.get(), &THourvaneProjectMenu::CreateReportRequested, &receiver, none);
    QObject::connect(Menu.get(), &THourvaneProjectMenu::MakeInvoiceRequested, &receiver, none);
    QObject::connect(Menu.get(), &THourvaneProjectMenu::ToggleTimerInPastRequested, &receiver,
                     none);
    QObject::connect(Menu.get(), &THourvaneProjectMenu::ProjectSettingsRequested, &receiver, none);
    QObject::connect(Menu.get(), &THourvaneProjectMenu::ChangeIconRequested, &receiver, none);
    QObject::connect(Menu.get(), &THourvaneProjectMenu::DeleteProjectRequested, &receiver, none);
    // There is no second Prepare after the connects, so a new receiver must be enough to enable
    // its item.
    for (TCommand command : all)
        EXPECT_TRUE(Menu->CommandAction(command)->isEnabled()) << int(command);
    // Withdrawn consent outweighs the connected receiver. It is not given back, so the role cases
    // below leave MakeInvoice out.
    Menu->SetCommandAvailable(TCommand::MakeInvoice, false);
    EXPECT_FALSE(Menu->CommandAction(TCommand::MakeInvoice)->isEnabled());

    const struct
    {
        int32_t Role; // 0: a local project
        bool TogglePast;
        bool ChangeIcon;
    } cases[] = {{0, true, true},
                 {coOwner, true, true},
                 {coReadWrite, true, false},
                 {coReadOnly, false, false},
                 {coPersonal, true, false},
                 {coRestricted, false, false},
                 {coModerator, true, true}};
    for (const auto& c : cases) {
        THourvaneProject* project = Add(QStringLiteral("P%1").arg(c.Role));
        // Role 0 skips both calls, which leaves the project without a cloud id or cloud options.
        if (c.Role) {
            project->SetdbID(500 + c.Role);
            project->SetCloudOptions(c.Role);
        }
        Menu->Prepare(project);
        EXPECT_EQ(Menu->CommandAction(TCommand::ToggleTimerInPast)->isEnabled(), c.TogglePast)
            << c.Role;
        EXPECT_EQ(Menu->CommandAction(TCommand::ChangeIcon)->isEnabled(), c.ChangeIcon) << c.Role;
        EXPECT_TRUE(Menu->CommandAction(TCommand::DeleteProject)->isEnabled()) << c.Role;
    }
}

// The archive item names its direction, flips the state and refills the list; a command
// reaches its project only while it is still in the model, also when the project went while
// the menu was open.
TEST_F(HourvaneProjectMenu, CommandsReachOnlyAProjectStillThere)
{
    THourvaneProject* first = Add(QStringLiteral("First"));
    Add(QStringLiteral("Second"));
    THourvaneListBox list(*Root);
    Menu->ConnectProjectList(list);
    list.FillProjects(nullptr);
    // The spy counts over the whole test, so the later checks for 1 all refer to the first
    // archiving.
    QSignalSpy orders(Menu.get(), &THourvaneProjectMenu::OrderChanged);
    std::vector<int64_t> settings;
    QObject::connect(Menu.get(), &THourvaneProjectMenu::ProjectSettingsRequested,
                     [&](int64_t serial) { settings.push_back(serial); });

    Menu->Popup(&list, first, 5, 5);
    // The menu closes before the item is triggered, so closing must not lose the project it was
    // opened on.
    Menu->Menu().close();
    Menu->ArchiveAction()->trigger();
    EXPECT_TRUE(first->Archived());
    // The test makes no FillProjects call after the trigger; the refill has to come through
    // ConnectProjectList.
    EXPECT_EQ(list.VisibleCount(), 1) << "the closed archive hides it";
    EXPECT_EQ(orders.count(), 1);
    // The item's text is read after a new Prepare, which sees the project in its archived state.
    Menu->Prepare(first);
    EXPECT_EQ(Menu->ArchiveAction()->text(), QStringLiteral("Move from archive"));

    Menu->CommandAction(TCommand::ProjectSettings)->trigger();
    EXPECT_EQ(settings, std::vector<int64_t>{first->Serial()});

    // Open on the project, the project is deleted (a drop-down, the cloud), then the command;
    // a project added afterwards never takes the serial over.
    Menu->Popup(&list, first, 5, 5);
    Root->Projects().RemoveProject(first, false);
    // The new project has the removed one's name, so a lookup by name would wrongly find it; the
    // serial tells them apart.
    Add(QStringLiteral("First"));
    list.FillProjects(nullptr);
    Menu->CommandAction(TCommand::ProjectSettings)->trigger();
    Menu->ArchiveAction()->trigger();
    Menu->Menu().close();
    // Still the one entry from before the removal: neither the settings command nor the archive
    // item had any effect on the new project.
    EXPECT_EQ(settings.size(), 1u);
    EXPECT_EQ(orders.count(), 1);
    EXPECT_EQ(Menu->PopupProject(), nullptr);
}

TEST_F(HourvaneProjectMenu, StartStopAndDropsFromTheList)
{
    THourvaneProject* project = Add(QStringLiteral("Timer"));
    THourvaneListBox list(*Root);
    Menu->ConnectProjectList(list);
    QSignalSpy orders(Menu.get(), &THourvaneProjectMenu::OrderChanged);
    // The list's callback is invoked directly and brings its project as an argument, so no Prepare
    // or Popup is needed. The first call starts the timer, and the second, on the running project,
    // stops it.
    list.OnStartStop(&list, project);
    EXPECT_EQ(Root->ActiveProject(), project);
    list.OnStartStop(&list, project);
    EXPECT_EQ(Root->ActiveProject(), nullptr);
    list.OnOrderChanged(&list);
    // The spy was attached before the start and stop calls, so a count of 1 also shows that those
    // two did not report a changed order.
    EXPECT_EQ(orders.count(), 1);
}

} // namespace

// The cloud account menu against the test cloud over HTTPS: connecting (the same account, a
// new address of the same user, another user whose unsent work stays in offline copies, the
// refusals and a password change the service demands), disconnecting and the password reset,
// with the boxes answered by script and the password change handed in.

#include "cloud/ui/HourvaneCloudMenu.h"

#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneREST.h"
#include "cloud/JSON.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include "CloudUiTestSupport.h"
#include "TestSupport.h"
#include "cloud/CloudTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using TButton = TMessageBox::TButton;

// The accounts differ in what the menu must tell apart. Both of Ann's addresses have userID 7, so
// going from one to the other is no change of user, while Bob with 9 is one. "oldForm" accounts
// are refused with -109 until updateHash replaces the hash, and "stuckOld" keeps the refusal even
// then. Status 2 demands a new password. The project ids 5 and 6 are the ones the tests give to
// AddProject.
const char* const kMenuSeed = R"({
  "accounts": [
    {"email": "ann@example.org", "password": "pw-ann", "name": "Ann", "role": 1, "status": 0,
     "userID": 7, "statusEx": 0},
    {"email": "ann.smith@example.org", "password": "pw-smith", "name": "Ann", "role": 1,
     "status": 0, "userID": 7, "statusEx": 0},
    {"email": "bob@example.org", "password": "pw-bob", "name": "Bob", "role": 1, "status": 0,
     "userID": 9, "statusEx": 0},
    {"email": "old@example.org", "password": "pw-old", "oldForm": true, "name": "Old",
     "role": 1, "status": 0, "userID": 11, "statusEx": 0},
    {"email": "stuck@example.org", "password": "pw-stuck", "oldForm": true, "stuckOld": true,
     "name": "Stuck", "role": 1, "status": 0, "userID": 12, "statusEx": 0},
    {"email": "flag@example.org", "password": "pw-flag", "name": "Flag", "role": 1,
     "status": 2, "userID": 13, "statusEx": 0}
  ],
  "projects": [{"id": 5, "name": "Alpha"}, {"id": 6, "name": "Beta"}],
  "members": {"5": [{"email": "ann@example.org", "name": "Ann", "options": 1}],
              "6": [{"email": "ann@example.org", "name": "Ann", "options": 1}]}
})";

// Public: the table's rows set up their cases on the fixture.
class CloudMenu : public ::testing::Test
{
public:
    // Builds a new service process and a new model, with Ann signed in as user 7. The table tests
    // also call it by hand, paired with TearDown, to start a row afresh. It does not reset the
    // recorders (Events, Saves, the two passwords), so a test that runs several rows clears what
    // it compares.
    void SetUp() override
    {
        const QString seedFile = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seedFile, kMenuSeed);
        QString error;
        fBase = hvtest::StartFakeCloud(fProcess, seedFile, error);
        // A fatal failure leaves SetUp here, before the site address and the model are touched.
        ASSERT_FALSE(fBase.isEmpty()) << error.toStdString();
        // The cloud code reads its address from this global, so it has to point at the test
        // service before a request goes out.
        CloudSite().URL = fBase + QStringLiteral("/hv104.php");
        fRestUnit = std::make_unique<hvtest::TRestUnitScope>();
        // The old model goes first, so that the one fetched below starts empty and under the fake
        // clock.
        DestroyHourvane();
        SetClock(&fClock);
        Root = GetHourvane();
        // These values are the stored account that the tests compare against: a refused or
        // declined sign-in must leave the address, the password and id 7 as they are here.
        Root->SetCloudEmail(QStringLiteral("ann@example.org"));
        Root->SetCloudPassword(QStringLiteral("pw-ann"));
        Root->SetCloudUserID(7);
        Root->SetCloudConnectionMode(cmConnected);
        // Work is posted through the real service class, which reaches the test service by the
        // address set above.
        SetHourvaneCloudFactory([] { return std::make_unique<THourvaneCloudService>(); });
        TMessageBox::SetNextAnswers({});
    }
    // Takes things down in the order of their dependence: the menu holds a reference to the model,
    // so it goes first, and the model goes while the fake clock is still set.
    void TearDown() override
    {
        Menu.reset();
        // Both checks must come before EndScript ends the script they look at. An answer left over
        // means that an expected question was not asked. Boxes that merely inform need no answer:
        // the wrong password row shows an error box with an empty list.
        EXPECT_EQ(TMessageBox::AnswersLeft(), 0u);
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
        SetHourvaneCloudFactory(nullptr);
        fRestUnit.reset();
        DestroyHourvane();
        SetClock(nullptr);
        hvtest::StopFakeCloud(fProcess);
        // Reloads the site settings over the test address and empties the global account, so that
        // the next test does not inherit them.
        LoadCloudSiteSettings();
        CloudAccountName().clear();
        CloudAccount() = THourvaneCloudAccount();
    }

    // The menu as the window makes it, its events and saves recorded.
    void MakeMenu()
    {
        // The handlers write into Events in the order they are called, which lets a test compare
        // the sequence as well as the calls. Set the model up before calling this, since Fill
        // shows the state it finds.
        TCloudMenuServices services;
        services.Save = [this] { ++Saves; };
        // Stands in for the dialog. False means cancelled or refused; on true the new password has
        // been handed back through the reference, and the menu signs in with that one.
        services.ChangePassword = [this](QWidget*, const QString& email, QString& password) {
            Events << QStringLiteral("change ") + email;
            // An empty NewPassword plays the user who cancels, which is what a test gets unless it
            // sets one.
            if (NewPassword.isEmpty())
                return false;
            // As the dialog does once "Change" is pressed.
            if (THourvaneCloudService::ChangePassword(email, OldPassword, NewPassword) != 0)
                return false;
            password = NewPassword;
            return true;
        };
        // On a second call the new menu is built before the old one is destroyed, as happens when
        // a test opens the menu again.
        Menu = std::make_unique<TCloudMenuFrame>(*Root, services);
        // The flag says whether the user changed, not whether the connection did: disconnecting
        // records "changed false".
        Menu->OnCloudConnectionChanged = [this](QObject*, bool userChange) {
            Events << QStringLiteral("changed %1").arg(userChange ? "true" : "false");
        };
        // Anything but the removal is recorded as "select".
        Menu->OnCloudAction = [this](QObject*, TCloudMenuFrame::TCloudMenuFrameActionType type) {
            Events << (type == TCloudMenuFrame::catRemoveCloudProjects ? QStringLiteral("remove")
                                                                       : QStringLiteral("select"));
        };
        Menu->Fill();
    }
    QLineEdit* Edit(const char* name) const
    {
        return Menu->findChild<QLineEdit*>(QLatin1String(name));
    }
    bool ConnectedView() const
    {
        // isHidden() tells whether the panel itself was hidden, which works in the tests that
        // never show the menu; isVisible() would be false there in both views.
        return !Menu->findChild<QWidget*>(QStringLiteral("Panel1"))->isHidden();
    }
    // The menu as the cloud button drops it down: in its host under a button of a window.
    QWidget* DropDown(QWidget& window)
    {
        window.resize(900, 300);
        auto* button = new QWidget(&window);
        button->setGeometry(840, 4, 40, 30);
        window.show();
        // The tick of the last close is shared by the drop-downs, and the screenshot test opens
        // one right after closing another, so it is reset before opening.
        TDropDownFrame::ResetLastCloseTick();
        // No services and no handlers: the tests that use this look at the menu and do not sign
        // in.
        TCloudMenuFrame::ShowFor(button, *Root, {}, nullptr, nullptr);
        QApplication::processEvents();
        // The menu is found below the window, so the window must outlive the host that is
        // returned. Callers check for null.
        return TDropDownFrame::HostOf(window.findChild<TCloudMenuFrame*>());
    }

    // Talks to the service's control address: "log", "dump", "fault" and "store" read or set its
    // state. It goes by fBase and not by the site's URL, so it still works in the row that points
    // the site at a dead address.
    std::unique_ptr<TJSON> Control(const char* what, const char* body = "{}")
    {
        THVANRestClient control(fBase + QStringLiteral("/control"), true);
        auto js = TJSON::CreateFromString(QString::fromUtf8(body));
        return control.DoCall(QString::fromLatin1(what), js.get(), false);
    }
    // The requests since the last look, as "query user-of-the-body" (mode of a synchronisation).
    QStringList Requests(QStringList* notes = nullptr)
    {
        QStringList out;
        // The log is emptied by being read. Calling this without using the result therefore marks
        // the point from which the next call counts.
        const auto log = Control("log");
        for (int i = 0; i < log->Count(); ++i) {
            const TJSON& entry = log->Item(i);
            auto body = TJSON::Create();
            // The posted body sits in the log entry as a string, so it has to be parsed as JSON of
            // its own.
            body->LoadFromUtf8(entry.ReadString(QStringLiteral("body")).toUtf8());
            QString query = entry.ReadString(QStringLiteral("query"));
            // Dropped so that the expected lines need not carry it: "Retrieve&gz" is compared as
            // "Retrieve".
            if (query.endsWith(QStringLiteral("&gz")))
                query.chop(3);
            // A body without an address leaves the line as the query and a trailing blank.
            QString line = query + u' ' + body->ReadString(QStringLiteral("email"), QString());
            if (body->HasValue(QStringLiteral("mode")))
                line += QStringLiteral(" mode %1").arg(body->ReadInteger(QStringLiteral("mode")));
            out << line;
            // The notes must be collected in this same pass, because a second reading would no
            // longer find the entries.
            if (notes && entry.HasValue(QStringLiteral("note")))
                *notes << entry.ReadString(QStringLiteral("note"));
        }
        return out;
    }

    THourvaneProject* AddProject(const QString& name, int32_t id)
    {
        // The id ties the project to the store: with 5 or 6 it counts as a cloud project and
        // matches a project of the seed.
        THourvaneProject* project = Root->Projects().Add();
        project->SetUniqueName(name);
        project->SetdbID(id);
        return project;
    }
    THourvaneActivity* AddActivity(THourvaneProject& project, bool pending)
    {
        THourvaneActivity* activity = project.Activities().Add(true);
        // Times are in days. With the fake clock at noon, 0.1 and 0.05 put the work from 9:36 to
        // 10:48.
        activity->SetStartTime(fClock.Now() - 0.1);
        activity->SetEndTime(fClock.Now() - 0.05);
        activity->SetDescription(QStringLiteral("Work of ") + project.Name());
        // Id 0 marks work the cloud has not numbered yet. Otherwise the count includes the
        // activity just added, so a project's first one gets 901 and its second 902.
        activity->SetdbID(pending ? 0 : 900 + project.Activities().Count());
        // Set last, so that the activity ends in the state asked for whatever the setters above
        // did to it.
        activity->SetModifiedState(pending ? msPending : msUnchanged);
        return activity;
    }
    QStringList ProjectNames() const
    {
        QStringList names;
        // The mark tells a project still tied to the cloud from an offline copy, which is listed
        // by its name alone.
        for (const THourvaneProject* project : Root->Projects())
            names << project->Name() + (project->Cloud() ? QStringLiteral(" [cloud]") : QString());
        return names;
    }
    // The activities the store holds for a project, by description.
    QStringList StoredActivities(int32_t projectID)
    {
        QStringList out;
        // Asks the service itself and not the local model, so it shows what really arrived. The
        // lists are keyed by the project id as text; a project without a list gives an empty
        // result.
        const auto dump = Control("dump");
        if (const TJSON* list =
                dump->Value(QStringLiteral("activities")).Find(QString::number(projectID)))
            for (int i = 0; i < list->Count(); ++i)
                out << list->Item(i).ReadString(QStringLiteral("description"), QString());
        return out;
    }

    // Noon on a fixed day, so the times of the activities do not depend on when the test runs.
    TFakeClock fClock{EncodeDate(2026, 3, 4) + 0.5};
    QTemporaryDir fDir;
    QProcess fProcess;
    QString fBase;
    std::unique_ptr<hvtest::TRestUnitScope> fRestUnit;
    THourvane* Root = nullptr;
    std::unique_ptr<TCloudMenuFrame> Menu;
    QStringList Events;
    int Saves = 0;
    // Read by the password change handler in MakeMenu: the old one must match the seed for the
    // change to go through, and an empty new one means cancelled.
    QString OldPassword;
    QString NewPassword;
};

} // namespace

// Connect, one row per way it can go: what the events say in which order, what was posted
// and by whom, which projects stay (offline copies keep unsent work and the running timer),
// the mode and the account stored, the saves and the boxes.
TEST_F(CloudMenu, ConnectAsTable)
{
    // A local port where no service is expected to answer. The request does not reach the test
    // service, so this row expects an empty log.
    const QString noNetwork = QStringLiteral("https://127.0.0.1:1/hv104.php");
    const struct TRow
    {
        const char* Name;
        // The mode is set before the menu is made and decides which of its two views opens.
        THourvaneConnectionMode ModeBefore;
        QString Email;
        QString Password;
        // One answer for each question the row expects. A different address brings a question even
        // when the user is the same, as with ann.smith; the stored address, typed with or without
        // blanks, brings none.
        std::vector<TButton> Answers;
        // Before the click: the projects' work, a fault of the service.
        std::function<void(CloudMenu&)> Setup;
        // A change of user records "remove", "changed true", "remove", "select". Without one,
        // "changed false" is the only report of the connection, whether the sign-in worked or
        // failed.
        QStringList Events;
        THourvaneConnectionMode Mode;
        // After a refusal these remain Ann's values: the typed account is stored only once the
        // service has accepted it.
        QString StoredEmail;
        QString StoredPassword;
        int32_t UserID;
        // One save for a finished attempt, refused ones included, as the mode has changed; none
        // when the question is declined.
        int Saves;
        QStringList Projects;
        // The boxes shown, kind letter and text.
        QStringList Boxes;
        // An empty list in the declined row shows that the question comes before the first
        // request.
        QStringList Requests;
    } rows[] = {
        {"same e-mail with blanks",
         cmDisconnected,
         QStringLiteral("  ann@example.org "),
         QStringLiteral(" pw-ann "),
         {},
         nullptr,
         {QStringLiteral("changed false")},
         cmConnected,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         7,
         1,
         {QStringLiteral("Alpha [cloud]"), QStringLiteral("Beta [cloud]")},
         {},
         {QStringLiteral("getUserName ann@example.org")}},
        {"another e-mail of the same user",
         cmDisconnected,
         QStringLiteral("ann.smith@example.org"),
         QStringLiteral("pw-smith"),
         {TMessageBox::Yes},
         nullptr,
         {QStringLiteral("changed false")},
         cmConnected,
         QStringLiteral("ann.smith@example.org"),
         QStringLiteral("pw-smith"),
         7,
         1,
         {QStringLiteral("Alpha [cloud]"), QStringLiteral("Beta [cloud]")},
         {QStringLiteral("Q You are changing from user \"ann@example.org\" to user "
                         "\"ann.smith@example.org\". The cloud projects of the current user "
                         "will be removed from your local project list. Continue?")},
         {QStringLiteral("getUserName ann.smith@example.org")}},
        {"another user: the old one posts, the running timer stays in an offline copy",
         cmDisconnected,
         QStringLiteral("bob@example.org"),
         QStringLiteral("pw-bob"),
         {TMessageBox::Yes},
         [](CloudMenu& t) {
             // Alpha has unsent work, which the "Retrieve" in Ann's name delivers, so it can go.
             // Beta has nothing pending, but its timer runs, and that alone makes it stay as a
             // copy.
             t.AddActivity(*t.Root->Projects().GetProject(0), true);
             THourvaneActivity* timer = t.AddActivity(*t.Root->Projects().GetProject(1), false);
             // An end time of 0 makes the activity a running one.
             timer->SetEndTime(0);
             t.Root->SetActiveActivity(timer);
         },
         {QStringLiteral("remove"), QStringLiteral("changed true"), QStringLiteral("remove"),
          QStringLiteral("select")},
         cmConnected,
         QStringLiteral("bob@example.org"),
         QStringLiteral("pw-bob"),
         9,
         1,
         {QStringLiteral("Beta (offline copy)")},
         {QStringLiteral("Q You are changing from user \"ann@example.org\" to user "
                         "\"bob@example.org\". The cloud projects of the current user will be "
                         "removed from your local project list. Continue?"),
          QStringLiteral("I Work not yet sent to the cloud stays on this computer: \"Beta "
                         "(offline copy)\".")},
         {QStringLiteral("getUserName bob@example.org"),
          QStringLiteral("Retrieve ann@example.org mode 2")}},
        {"another user while the post is cut: the unsent work stays",
         cmDisconnected,
         QStringLiteral("bob@example.org"),
         QStringLiteral("pw-bob"),
         {TMessageBox::Yes},
         [](CloudMenu& t) {
             // The opposite outcome for Alpha: its work cannot be delivered, so it stays as a
             // copy, while Beta with nothing unsent is removed.
             t.AddActivity(*t.Root->Projects().GetProject(0), true);
             t.AddActivity(*t.Root->Projects().GetProject(1), false);
             // Cuts only the synchronisation; the sign-in as Bob goes through, and the change of
             // user is completed despite the lost post.
             t.Control("fault", R"({"fault": "cut", "method": "Retrieve"})");
         },
         {QStringLiteral("remove"), QStringLiteral("changed true"), QStringLiteral("remove"),
          QStringLiteral("select")},
         cmConnected,
         QStringLiteral("bob@example.org"),
         QStringLiteral("pw-bob"),
         9,
         1,
         {QStringLiteral("Alpha (offline copy)")},
         {QStringLiteral("Q You are changing from user \"ann@example.org\" to user "
                         "\"bob@example.org\". The cloud projects of the current user will be "
                         "removed from your local project list. Continue?"),
          QStringLiteral("I Work not yet sent to the cloud stays on this computer: \"Alpha "
                         "(offline copy)\".")},
         {QStringLiteral("getUserName bob@example.org"),
          QStringLiteral("Retrieve ann@example.org mode 2")}},
        {"the change of user declined",
         cmDisconnected,
         QStringLiteral("bob@example.org"),
         QStringLiteral("pw-bob"),
         {TMessageBox::No},
         nullptr,
         {},
         cmDisconnected,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         7,
         0,
         {QStringLiteral("Alpha [cloud]"), QStringLiteral("Beta [cloud]")},
         {QStringLiteral("Q You are changing from user \"ann@example.org\" to user "
                         "\"bob@example.org\". The cloud projects of the current user will be "
                         "removed from your local project list. Continue?")},
         {}},
        {"a wrong password (-102)",
         cmDisconnected,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-wrong"),
         {},
         nullptr,
         {QStringLiteral("changed false")},
         cmDisconnectedByError,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         7,
         1,
         {QStringLiteral("Alpha [cloud]"), QStringLiteral("Beta [cloud]")},
         {QStringLiteral("E ") + THourvaneCloudService::CodeStr(-102)},
         {QStringLiteral("getUserName ann@example.org")}},
        {"an unknown account (-103)",
         cmDisconnected,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         {},
         [](CloudMenu& t) { t.Control("store", R"({"accounts": []})"); },
         {QStringLiteral("changed false")},
         cmDisconnectedByError,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         7,
         1,
         {QStringLiteral("Alpha [cloud]"), QStringLiteral("Beta [cloud]")},
         {QStringLiteral("E ") + THourvaneCloudService::CodeStr(-103)},
         {QStringLiteral("getUserName ann@example.org")}},
        {"an older hash form is replaced on the way (-109)",
         cmDisconnected,
         QStringLiteral("old@example.org"),
         QStringLiteral("pw-old"),
         {TMessageBox::Yes},
         [](CloudMenu& t) { t.Root->Projects().Clear(); },
         {QStringLiteral("remove"), QStringLiteral("changed true"), QStringLiteral("remove"),
          QStringLiteral("select")},
         cmConnected,
         QStringLiteral("old@example.org"),
         QStringLiteral("pw-old"),
         11,
         1,
         {},
         {QStringLiteral("Q You are changing from user \"ann@example.org\" to user "
                         "\"old@example.org\". The cloud projects of the current user will be "
                         "removed from your local project list. Continue?")},
         {QStringLiteral("getUserName old@example.org"),
          QStringLiteral("updateHash old@example.org"),
          QStringLiteral("getUserName old@example.org")}},
        {"an older hash form the service keeps (-109)",
         cmDisconnected,
         QStringLiteral("stuck@example.org"),
         QStringLiteral("pw-stuck"),
         {TMessageBox::Yes},
         nullptr,
         {QStringLiteral("changed false")},
         cmDisconnectedByError,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         7,
         1,
         {QStringLiteral("Alpha [cloud]"), QStringLiteral("Beta [cloud]")},
         {QStringLiteral("Q You are changing from user \"ann@example.org\" to user "
                         "\"stuck@example.org\". The cloud projects of the current user will be "
                         "removed from your local project list. Continue?"),
          QStringLiteral("E ") + THourvaneCloudService::CodeStr(-109)},
         {QStringLiteral("getUserName stuck@example.org"),
          QStringLiteral("updateHash stuck@example.org"),
          QStringLiteral("getUserName stuck@example.org")}},
        {"no network",
         cmDisconnected,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         {},
         [noNetwork](CloudMenu&) { CloudSite().URL = noNetwork; },
         {QStringLiteral("changed false")},
         cmDisconnectedByError,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         7,
         1,
         {QStringLiteral("Alpha [cloud]"), QStringLiteral("Beta [cloud]")},
         {QStringLiteral("E no network")},
         {}},
        {"a password change demanded and made",
         cmDisconnected,
         QStringLiteral("flag@example.org"),
         QStringLiteral("pw-flag"),
         {TMessageBox::Yes},
         [](CloudMenu& t) {
             // Without projects there is nothing to post, so the five requests belong to signing
             // in: one that brings the demand, three from the password change (check, updateHash,
             // check) and one with the new password.
             t.Root->Projects().Clear();
             t.OldPassword = QStringLiteral("pw-flag");
             t.NewPassword = QStringLiteral("pw-flag-new-1");
         },
         {QStringLiteral("change flag@example.org"), QStringLiteral("remove"),
          QStringLiteral("changed true"), QStringLiteral("remove"), QStringLiteral("select")},
         cmConnected,
         QStringLiteral("flag@example.org"),
         QStringLiteral("pw-flag-new-1"),
         13,
         1,
         {},
         {QStringLiteral("Q You are changing from user \"ann@example.org\" to user "
                         "\"flag@example.org\". The cloud projects of the current user will be "
                         "removed from your local project list. Continue?")},
         {QStringLiteral("getUserName flag@example.org"),
          QStringLiteral("getUserName flag@example.org"),
          QStringLiteral("updateHash flag@example.org"),
          QStringLiteral("getUserName flag@example.org"),
          QStringLiteral("getUserName flag@example.org")}},
        {"a password change demanded and cancelled",
         cmDisconnected,
         QStringLiteral("flag@example.org"),
         QStringLiteral("pw-flag"),
         {TMessageBox::Yes},
         nullptr,
         {QStringLiteral("change flag@example.org"), QStringLiteral("changed false")},
         cmDisconnectedByError,
         QStringLiteral("ann@example.org"),
         QStringLiteral("pw-ann"),
         7,
         1,
         {QStringLiteral("Alpha [cloud]"), QStringLiteral("Beta [cloud]")},
         {QStringLiteral("Q You are changing from user \"ann@example.org\" to user "
                         "\"flag@example.org\". The cloud projects of the current user will be "
                         "removed from your local project list. Continue?")},
         {QStringLiteral("getUserName flag@example.org")}},
    };
    for (const TRow& row : rows) {
        // TearDown runs at the head of a pass, so an answer left over by one row is reported under
        // the name of the next. The last row is checked by the TearDown that gtest calls itself.
        SCOPED_TRACE(row.Name);
        // A fresh service and model per row.
        TearDown();
        SetUp();
        // These live in the fixture, which stays the same object through the table, so they are
        // cleared by hand.
        Events.clear();
        Saves = 0;
        OldPassword.clear();
        NewPassword.clear();
        AddProject(QStringLiteral("Alpha"), 5);
        AddProject(QStringLiteral("Beta"), 6);
        Root->SetCloudConnectionMode(row.ModeBefore);
        // Runs after the projects are added, since some rows reach for projects 0 and 1 or clear
        // them, and before the menu is made.
        if (row.Setup)
            row.Setup(*this);
        // Empties the log, so that the comparison at the end starts from the click.
        Requests();
        MakeMenu();
        EXPECT_EQ(ConnectedView(), row.ModeBefore == cmConnected);
        // The fields take the row's text unchanged; in the first row the blanks around address and
        // password must be gone from what is stored and sent.
        Edit("edCloudEmail")->setText(row.Email);
        Edit("edCloudPassword")->setText(row.Password);
        TMessageBox::SetNextAnswers(row.Answers);
        // Calls the handler directly, and it returns with the whole attempt finished, boxes and
        // events included, so the results can be compared at once.
        Menu->btnConnectClick();

        // The events separate a new address from a new user: ann.smith is asked about like Bob,
        // but reports "changed false" because the id is still 7.
        EXPECT_EQ(Events, row.Events);
        EXPECT_EQ(Root->CloudConnectionMode(), row.Mode);
        EXPECT_EQ(Root->CloudEmail(), row.StoredEmail);
        EXPECT_EQ(Root->CloudPassword(), row.StoredPassword);
        EXPECT_EQ(Root->CloudUserID(), row.UserID);
        EXPECT_EQ(Saves, row.Saves);
        EXPECT_EQ(ProjectNames(), row.Projects);
        EXPECT_EQ(ConnectedView(), row.Mode == cmConnected);
        // Compared only when connected, because the field then has to show the accepted password,
        // such as "pw-flag-new-1" after a demanded change.
        if (row.Mode == cmConnected) {
            EXPECT_EQ(Edit("edCloudPassword")->text(), row.StoredPassword);
        }
        QStringList boxes;
        for (const TMessageBox::TMessage& box : TMessageBox::Shown()) {
            // Kinds other than question and error are written as "I".
            const char kind = box.Kind == TMessageBox::TKind::Question ? 'Q'
                              : box.Kind == TMessageBox::TKind::Error  ? 'E'
                                                                       : 'I';
            boxes << QString(QLatin1Char(kind)) + u' ' + box.Text;
        }
        // The row is recognised by its name, so the two must be renamed together. Its expected
        // text "E no network" is only a placeholder.
        if (QString(QLatin1String(row.Name)) == QLatin1String("no network")) {
            // The transport's own text, whichever code it found.
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("E "))) << boxes[0].toStdString();
            // Leads the site back to the test service for the rest of the pass.
            CloudSite().URL = fBase + QStringLiteral("/hv104.php");
        } else {
            EXPECT_EQ(boxes, row.Boxes);
        }
        EXPECT_EQ(Requests(), row.Requests);
        Menu.reset();
    }
}

// What the old account has not sent reaches its store before its projects go; the project of
// the running timer stays whole in an offline copy (a post would take its new activity out until
// the cloud hands it back), the timer running on; the host stays held through the events.
TEST_F(CloudMenu, ChangeOfUserPostsFirstAndKeepsTheTimer)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    THourvaneProject* beta = AddProject(QStringLiteral("Beta"), 6);
    // Both projects have unsent work here, unlike in the table, where the timer's activity was
    // already known to the cloud. The different outcome below therefore comes from the timer
    // alone.
    AddActivity(*alpha, true);
    THourvaneActivity* timer = AddActivity(*beta, true);
    timer->SetEndTime(0);
    Root->SetActiveActivity(timer);
    // Signed out first, as the menu offers the fields only then.
    Root->SetCloudConnectionMode(cmDisconnected);
    MakeMenu();
    Edit("edCloudEmail")->setText(QStringLiteral("bob@example.org"));
    Edit("edCloudPassword")->setText(QStringLiteral("pw-bob"));
    // The window answers the events with dialogs and cloud calls of its own: the drop-down
    // stays held meanwhile, so it neither closes nor frees the menu under them.
    int held = 0;
    // These handlers replace the recorders from MakeMenu, so Events stays empty in this test. They
    // refer to the local counter and must not be called once the test body has ended.
    Menu->OnCloudConnectionChanged = [&](QObject*, bool) {
        held += (Menu->Tag() & ddtUpdating) != 0 ? 1 : 0;
    };
    Menu->OnCloudAction = [&](QObject*, TCloudMenuFrame::TCloudMenuFrameActionType) {
        held += (Menu->Tag() & ddtUpdating) != 0 ? 1 : 0;
    };
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Menu->btnConnectClick();
    // Four calls, each with the mark set: "remove" twice, "select" once and the connection change
    // once.
    EXPECT_EQ(held, 4);
    // The hold must be released at the end, with no other mark left behind.
    EXPECT_EQ(Menu->Tag(), 0);

    // Read from the service: Alpha's activity arrived, while Beta's was held back together with
    // its timer.
    EXPECT_EQ(StoredActivities(5), QStringList{QStringLiteral("Work of Alpha")});
    EXPECT_EQ(StoredActivities(6), QStringList());
    // Alpha and Beta may be gone after the click, so the remaining project is fetched anew and the
    // old pointers are not used.
    ASSERT_EQ(Root->Projects().Count(), 1);
    THourvaneProject* copy = Root->Projects().GetProject(0);
    EXPECT_EQ(copy->Name(), QStringLiteral("Beta (offline copy)"));
    EXPECT_FALSE(copy->Cloud());
    ASSERT_NE(Root->ActiveActivity(), nullptr);
    // The timer must belong to the copy; an active activity still tied to the removed cloud
    // project would fail here.
    EXPECT_EQ(Root->ActiveActivity()->Project(), copy);
    EXPECT_EQ(Root->ActiveActivity()->Description(), QStringLiteral("Work of Beta"));
}

// A change of user sends the old account's work first. A project kept as an offline copy for
// its draft invoice keeps the work the cloud has just confirmed, a new activity without its
// cloud id too.
TEST_F(CloudMenu, ChangeOfUserKeepsConfirmedWorkInTheOfflineCopy)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    // This activity is already known to the cloud. Its invoice number matches the invoice added
    // next, and that link is what makes the project worth keeping.
    AddActivity(*alpha, false)->SetInvoiceNumber(QStringLiteral("2026-001"));
    Root->Invoices().AddNew(QStringLiteral("2026-001"));
    // Without invoice items the project would have no reason to stay, and the checks below would
    // test something else.
    ASSERT_TRUE(alpha->HasInvoiceItems());
    // The new activity is pending with id 0. Posting it must not cost the copy this entry,
    // although it has no cloud id to be recognised by.
    AddActivity(*alpha, true)->SetDescription(QStringLiteral("Added just now"));
    Root->SetCloudConnectionMode(cmDisconnected);
    MakeMenu();
    Edit("edCloudEmail")->setText(QStringLiteral("bob@example.org"));
    Edit("edCloudPassword")->setText(QStringLiteral("pw-bob"));
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Menu->btnConnectClick();

    // The first half of the rule: the work did reach the old account's store.
    EXPECT_TRUE(StoredActivities(5).contains(QStringLiteral("Added just now")));
    ASSERT_EQ(Root->Projects().Count(), 1);
    THourvaneProject* copy = Root->Projects().GetProject(0);
    EXPECT_EQ(copy->Name(), QStringLiteral("Alpha (offline copy)"));
    QStringList kept;
    // The second half: the copy holds both activities, in the order they were added.
    for (const THourvaneActivity* a : copy->Activities())
        kept << a->Description();
    EXPECT_EQ(kept,
              QStringList({QStringLiteral("Work of Alpha"), QStringLiteral("Added just now")}));
}

// Disconnect keeps the account, shows the sign-in fields and saves at once.
TEST_F(CloudMenu, DisconnectKeepsTheAccount)
{
    AddProject(QStringLiteral("Alpha"), 5);
    MakeMenu();
    ASSERT_TRUE(ConnectedView());
    // Names the account from the model, as do the fields below, though the connected view is the
    // one shown.
    EXPECT_EQ(Menu->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
              QStringLiteral("You are connected to Hourvane Cloud as \"ann@example.org\""));
    EXPECT_EQ(Edit("edCloudEmail")->text(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(Edit("edCloudPassword")->text(), QStringLiteral("pw-ann"));
    EXPECT_EQ(Edit("edCloudPassword")->echoMode(), QLineEdit::Password);
    Menu->btnDisconnectClick();
    // Signing out is no change of user, so no removal is announced and the project keeps its tie
    // to the cloud.
    EXPECT_EQ(Events, QStringList{QStringLiteral("changed false")});
    EXPECT_EQ(Root->CloudConnectionMode(), cmDisconnected);
    EXPECT_EQ(Root->CloudEmail(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(Root->CloudPassword(), QStringLiteral("pw-ann"));
    EXPECT_EQ(Saves, 1);
    EXPECT_FALSE(ConnectedView());
    EXPECT_EQ(ProjectNames(), QStringList{QStringLiteral("Alpha [cloud]")});
    // Disconnecting is purely local: the service hears nothing of it.
    EXPECT_TRUE(Requests().isEmpty());
}

// The reset tells of a sent e-mail only when the service took the request; a refusal and a
// cut connection show the code's text. The temporary password then opens the account with the
// demand to change it.
TEST_F(CloudMenu, ResetPassword)
{
    // The address follows in quotation marks, added per row below.
    const QString question = QStringLiteral(
        "Would you like to reset the password for cloud account with email-address ");
    const struct
    {
        const char* Name;
        QString Email;
        // Null leaves the service undisturbed.
        const char* Fault;
        bool Sent;
        // A negative code is the service's own and its text is compared. The 1 merely stands for a
        // failure of the transport, whose text is not fixed here.
        int32_t Code;
    } rows[] = {
        {"taken", QStringLiteral("bob@example.org"), nullptr, true, 0},
        {"unknown account", QStringLiteral("nobody@example.org"), nullptr, false, -103},
        {"cut connection", QStringLiteral("bob@example.org"),
         R"({"fault": "cut", "method": "resetHash"})", false, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Unlike the connection table, the rows share one service, so a reset made by one row is
        // still in force for those after it. The cut in the last row therefore comes after the row
        // that needs Bob's reset to work.
        MakeMenu();
        Menu->btnDisconnectClick();
        Edit("edCloudEmail")->setText(row.Email);
        if (row.Fault)
            Control("fault", row.Fault);
        // Drops what came before, so that exactly one resetHash is found after the click.
        Requests();
        // Ending the script before starting the next gives each row its own list of boxes; the
        // check for two of them depends on it.
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({TMessageBox::Yes});
        Menu->ResetPasswordClick();
        const auto& shown = TMessageBox::Shown();
        // The question and one outcome. Fatal, since both entries are read below.
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].Text, question + u'"' + row.Email + QStringLiteral("\"?"));
        if (row.Sent) {
            EXPECT_EQ(shown[1].Kind, TMessageBox::TKind::Information);
            EXPECT_EQ(shown[1].Text,
                      QStringLiteral("An email with a temporary password is send to \"") +
                          row.Email +
                          QStringLiteral("\". This temporary password is only valid for 1 hour. "
                                         "\rIf you cannot find the password reset email, please "
                                         "check your spam-filter."));
        } else {
            EXPECT_EQ(shown[1].Kind, TMessageBox::TKind::Error);
            // Holds for the cut connection as well, where the wording is otherwise left open: a
            // failure must not sound like a sent e-mail.
            EXPECT_FALSE(shown[1].Text.contains(QStringLiteral("is send")));
            if (row.Code < 0) {
                EXPECT_EQ(shown[1].Text, THourvaneCloudService::CodeStr(row.Code));
            }
        }
        QStringList notes;
        // The refused and the cut request are in the log too, so a failure is not repeated behind
        // the user's back. The notes come from this same reading.
        EXPECT_EQ(Requests(&notes), QStringList{QStringLiteral("resetHash ") + row.Email});
        if (!row.Sent)
            continue;
        ASSERT_EQ(notes.size(), 1);
        ASSERT_TRUE(notes[0].startsWith(QStringLiteral("temporary password ")));
        // Skips the prefix checked above: "temporary", a blank, "password" and a blank are 9 + 1 +
        // 8 + 1 = 19 characters.
        const QString temporary = notes[0].mid(19);
        // The temporary password opens the account, which must change it.
        EXPECT_EQ(THourvaneCloudService::Validate(row.Email, temporary), 0);
        // Bob's status is 0 in the seed, so the bit that demands a new password was set by the
        // reset.
        EXPECT_NE(CloudAccount().Status & 2, 0);
        // The reset also ends the old password, which is now refused like a wrong one.
        EXPECT_EQ(THourvaneCloudService::Validate(row.Email, QStringLiteral("pw-bob")), -102);
    }
    // Declined: nothing is sent.
    TMessageBox::EndScript();
    TMessageBox::SetNextAnswers({TMessageBox::No});
    Menu->ResetPasswordClick();
    // Only the question; declining brings no second box.
    EXPECT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_TRUE(Requests().isEmpty());
}

// The menu in both views, at 100 % and 200 %, into HV_SHOT_DIR.
TEST_F(CloudMenu, Screenshot)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    // A long address shows in the picture how the menu copes with a text wider than usual.
    Root->SetCloudEmail(QStringLiteral("annabelle.longname-of-the-accounting-team@example.org"));
    // As the cloud button drops it down, in its host; the sign-in view with the focus on
    // "Lost password".
    for (const bool connected : {true, false}) {
        // Set before the menu opens, because that is when it picks its view.
        Root->SetCloudConnectionMode(connected ? cmConnected : cmDisconnected);
        QWidget window;
        QWidget* host = DropDown(window);
        ASSERT_NE(host, nullptr);
        // The focus frame in the sign-in picture needs an active window.
        host->activateWindow();
        QApplication::processEvents();
        if (!connected) {
            // Tabbed to, as the keyboard reaches it: its focus frame shows.
            auto* password = host->findChild<QLineEdit*>(QStringLiteral("edCloudPassword"));
            password->setFocus();
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(password, &tab);
        }
        QApplication::processEvents();
        for (const int ratio : {1, 2}) {
            QImage image(host->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // Black shows up any spot the host leaves unpainted, as the menu itself is white.
            image.fill(Qt::black);
            host->render(&image);
            EXPECT_TRUE(image.save(folder + QStringLiteral("/cloud-menu-%1-%2x.png")
                                                .arg(connected ? "connected" : "signin")
                                                .arg(ratio)));
        }
        // Closed and its events handled while the window still exists, as the host belongs to it.
        host->close();
        QApplication::processEvents();
    }
}

// A sign-in the service refused keeps the typed address: in the menu, and in a menu opened
// again (the first may close with the error box), with the password to type anew. The stored
// account stays as it was, and the next successful sign-in ends the offer.
TEST_F(CloudMenu, ARefusedSignInKeepsTheTypedAddress)
{
    const struct
    {
        const char* Name;
        // Empty means that no account has been stored yet.
        QString Stored;
        QString Email;
    } rows[] = {
        {"the first sign-in", QString(), QStringLiteral("bob@example.org")},
        {"another account", QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org")},
        {"the stored account", QStringLiteral("ann@example.org"),
         QStringLiteral("ann@example.org")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TearDown();
        SetUp();
        // Replaces the address from SetUp; the password and the user id stay Ann's.
        Root->SetCloudEmail(row.Stored);
        Root->SetCloudConnectionMode(cmDisconnected);
        MakeMenu();
        Edit("edCloudEmail")->setText(row.Email);
        Edit("edCloudPassword")->setText(QStringLiteral("pw-wrong"));
        // The question about changing users comes only when an address is stored and differs from
        // the typed one: one Yes for the second row, none for the other two.
        TMessageBox::SetNextAnswers(row.Stored.isEmpty() || row.Stored == row.Email
                                        ? std::vector<TButton>{}
                                        : std::vector<TButton>{TMessageBox::Yes});
        Menu->btnConnectClick();
        // Fatal, as the checks below mean something only after a refusal.
        ASSERT_EQ(Root->CloudConnectionMode(), cmDisconnectedByError);
        EXPECT_EQ(Root->CloudEmail(), row.Stored);
        EXPECT_EQ(Edit("edCloudEmail")->text(), row.Email);
        // Opened again.
        MakeMenu();
        EXPECT_FALSE(ConnectedView());
        // The model still holds the old address, or none, so in the two rows with Bob this one can
        // only come from the refused attempt.
        EXPECT_EQ(Edit("edCloudEmail")->text(), row.Email);
        // The stored password is not offered beside the kept address, not even when that address
        // is the stored one.
        EXPECT_EQ(Edit("edCloudPassword")->text(), QString());
    }
    // The right password now: connected, and the menu shows the stored account from then on.
    TMessageBox::EndScript();
    TMessageBox::SetNextAnswers({});
    // Goes on with the menu and model of the last row, where the address field already shows Ann,
    // so the password is all that is missing.
    Edit("edCloudPassword")->setText(QStringLiteral("pw-ann"));
    Menu->btnConnectClick();
    ASSERT_EQ(Root->CloudConnectionMode(), cmConnected);
    Menu->btnDisconnectClick();
    // Changed behind the menu's back. The address is Ann's whether or not the offer has ended, so
    // it is this password turning up in the new menu that shows it reads the stored account again.
    Root->SetCloudPassword(QStringLiteral("pw-stored"));
    MakeMenu();
    EXPECT_EQ(Edit("edCloudEmail")->text(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(Edit("edCloudPassword")->text(), QStringLiteral("pw-stored"));
}

// "Lost password" is reached by Tab after the password and acts on Enter and Space as on a
// click; other keys do nothing.
TEST_F(CloudMenu, LostPasswordByKeyboard)
{
    Root->SetCloudConnectionMode(cmDisconnected);
    MakeMenu();
    // Focus moves only within a shown window, and the loop below reads the focus widget without a
    // check for null.
    Menu->show();
    Menu->activateWindow();
    QApplication::processEvents();
    auto* link = Menu->findChild<QLabel*>(QStringLiteral("Label36"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
    // Tab through the sign-in fields as the keyboard does.
    QStringList order;
    Edit("edCloudEmail")->setFocus();
    for (int i = 0; i < 3; ++i) {
        // The name is taken before Tab is sent, so three passes list three stops; where the last
        // Tab leads is not looked at.
        order << QApplication::focusWidget()->objectName();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("edCloudEmail"), QStringLiteral("edCloudPassword"),
                                  QStringLiteral("Label36")}));
    // The address comes from the email field, which Fill has set to the stored account.
    const QString question =
        QStringLiteral("Would you like to reset the password for cloud account with "
                       "email-address \"ann@example.org\"?");
    const struct
    {
        Qt::Key Key;
        bool Asks;
    } keys[] = {{Qt::Key_Space, true},
                {Qt::Key_Return, true},
                {Qt::Key_Enter, true},
                {Qt::Key_A, false},
                {Qt::Key_Escape, false}};
    for (const auto& row : keys) {
        SCOPED_TRACE(row.Key);
        TMessageBox::EndScript();
        // Answering No keeps the keys that ask from sending a request. For the others the empty
        // script goes with the check that no box appears.
        TMessageBox::SetNextAnswers(row.Asks ? std::vector<TButton>{TMessageBox::No}
                                             : std::vector<TButton>{});
        QKeyEvent press(QEvent::KeyPress, row.Key, Qt::NoModifier);
        // Sent straight to the label, so it does not matter where the focus was left by the Tab
        // loop.
        QApplication::sendEvent(link, &press);
        ASSERT_EQ(TMessageBox::Shown().size(), row.Asks ? 1u : 0u);
        if (row.Asks) {
            EXPECT_EQ(TMessageBox::Shown()[0].Text, question);
        }
    }
    EXPECT_TRUE(Requests().isEmpty()) << "every question was declined";
}

// Dropped down by the cloud button, the menu is white and its header strip shows its caption in
// white on the cloud blue, not in the host's colours.
TEST_F(CloudMenu, HeaderStripInTheDropDown)
{
    QWidget window;
    QWidget* host = DropDown(window);
    ASSERT_NE(host, nullptr);
    auto* menu = host->findChild<TCloudMenuFrame*>();
    auto* strip = menu->findChild<QWidget*>(QStringLiteral("pnlHeader"));
    auto* caption = menu->findChild<QLabel*>(QStringLiteral("lbHeader"));
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(caption, nullptr);
    // Drawn without reading the screen, so windows lying over it do not disturb the colours.
    // Positions in the host are used as pixel positions below, which assumes a pixel ratio of 1.
    const QImage image = host->grab().toImage();
    // Strip and caption know their place only within their parents; mapTo gives it in the host's
    // coordinates, which are those of the picture.
    const QRect band(strip->mapTo(host, QPoint(0, 0)), strip->size());
    const QRect text(caption->mapTo(host, QPoint(0, 0)), caption->size());
    const TColor blue = 0x9A572B;
    // Two pixels in from the corner, to keep clear of the strip's edge and of the caption.
    EXPECT_EQ(hvtest::PixelColor(image, band.topLeft() + QPoint(2, 2)), blue);
    EXPECT_EQ(hvtest::PixelColor(image, QPoint(band.center().x(), band.bottom() + 30)), clWhite)
        << "the menu's own white below the strip";
    // The caption's pixels: light on the blue, none dark.
    int light = 0, dark = 0;
    // Both bounds are included, because bottom() and right() of a QRect are the last row and
    // column inside it.
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. The strip's own colour, with parts of 0x9A, 0x57 and
            // 0x2B, lies at about (154 + 43) / 2 = 98 and counts as neither, as do the softened
            // edges of the letters in between.
            light += c.lightness() > 200 ? 1 : 0;
            dark += c.lightness() < 60 ? 1 : 0;
        }
    // Enough light pixels to show that the caption was really drawn, without tying the test to a
    // font.
    EXPECT_GT(light, 20);
    EXPECT_EQ(dark, 0);
    host->close();
    QApplication::processEvents();
}

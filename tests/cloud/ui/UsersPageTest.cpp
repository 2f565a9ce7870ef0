/*
 * Runs the users page of the cloud against a fake service in a child process and checks what the
 * user sees and which requests go out. Each test gets a service seeded from kUsersSeed, a program
 * object signed in as the administrator of every group, and a page that is built on first use.
 * Tests type into the two grids and click the page's own buttons, and fAnswer stands in for the
 * dialogs. They then compare the grid cells, the status label and the service's request log.
 * Global state such as the site URL, the account and the message box script is set per test and
 * put back in TearDown.
 */
#include "cloud/HourvaneCloud.h"
#include "cloud/JSON.h"
#include "cloud/ui/HourvaneUserManagement.h"
#include "controls/ColorPickerButton.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "platform/Clock.h"

#include "../CloudTestSupport.h"
#include "CloudUiTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

// Readable failures.
namespace {

// Two administrators: one of every group (role 20) and one of Design (role 15). Design and
// Sales have colours; Sales is inactive (negative maximum). Cy is inactive, Dee revoked and
// without a group, Eve active with another flag set.
const char* const kUsersSeed = R"({
  "accounts": [
    {"email": "pa@example.org", "password": "pw-pa", "name": "Pa", "role": 20, "userID": 1},
    {"email": "ga@example.org", "password": "pw-ga", "name": "Ga", "role": 15, "userID": 2,
     "groupID": 3}
  ],
  "groups": [
    {"id": 3, "name": "Design", "color": 12603472, "maxUsers": 5, "owner": "Pa"},
    {"id": 4, "name": "Sales", "color": 5283888, "maxUsers": -1}
  ],
  "users": [
    {"id": 11, "email": "ann@example.org", "name": "Ann Archer", "status": 1, "role": 15,
     "groupID": 3, "lastlogin": "2026-12-01 09:30:00", "norecords": 10, "notransactions": 20,
     "datatransfer": 2048},
    {"id": 12, "email": "BOB@Example.org", "name": "Bob Baker", "status": 1, "role": 10,
     "groupID": 4},
    {"id": 13, "email": "cy@example.org", "name": "Cy Cole", "status": 0, "role": 10,
     "groupID": 3},
    {"id": 14, "email": "dee@example.org", "name": "Dee Dunn", "status": 1, "role": 10,
     "groupID": 0, "revoked": 1},
    {"id": 15, "email": "eve@example.org", "name": "Eve Evans", "status": 3, "role": 5,
     "groupID": 3}
  ]
})";

// The Design colour of the seed, repeated here to compare pixels. It is 0xC05050 in the 0x00BBGGRR
// order: blue 0xC0, green 0x50, red 0x50.
constexpr TColor kDesign = 12603472;

// Owns the fake service, the program object and the page, and gives the tests short ways to reach
// the grids by name. Row 0 of both grids is the header, so the row loops start at 1.
class UsersPage : public ::testing::Test
{
protected:
    // The order matters: the service must answer before its address is known, and the address must
    // be set before a page reads from it.
    void SetUp() override
    {
        // The seed goes through a file because the service is a separate process. fDir is
        // temporary, so each test has its own copy.
        const QString seedFile = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seedFile, kUsersSeed);
        QString error;
        fBase = hvtest::StartFakeCloud(fProcess, seedFile, error);
        // A fatal failure here keeps the test body from running against a service that did not
        // start; TearDown still runs.
        ASSERT_FALSE(fBase.isEmpty()) << error.toStdString();
        CloudSite().URL = fBase + QStringLiteral("/hv104.php");
        fRestUnit = std::make_unique<hvtest::TRestUnitScope>();
        // Starts from a new program object, so no connection state or sign-in of an earlier test
        // is carried over.
        DestroyHourvane();
        Root = GetHourvane();
        Root->SetCloudConnectionMode(cmConnected);
        SignIn("pa@example.org", "pw-pa", 1, 20);
    }
    // Takes things down in the reverse direction of their use: the page was built on *Root and
    // goes before DestroyHourvane, and the service stops last of the three. The site settings and
    // the account are globals that outlive the fixture, so they are reset for the next test.
    void TearDown() override
    {
        fPage.reset();
        TMessageBox::EndScript();
        fRestUnit.reset();
        DestroyHourvane();
        hvtest::StopFakeCloud(fProcess);
        LoadCloudSiteSettings();
        CloudAccount() = THourvaneCloudAccount();
    }

    // Sets the credentials and the role locally and sends no request. The values must agree with
    // an account of the seed, because the service answers by its own records while the page goes
    // by the role set here. A page that already exists is not rebuilt; the tests reset fPage
    // first.
    void SignIn(const char* email, const char* password, int32_t id, int32_t role)
    {
        Root->SetCloudEmail(QString::fromLatin1(email));
        Root->SetCloudPassword(QString::fromLatin1(password));
        Root->SetCloudUserID(id);
        CloudAccount().Role = role;
    }

    // Builds the page on first use and keeps it until fPage is reset; the next call then builds a
    // new one with the account of that moment. The page is shown but not read: a test calls
    // Initialize itself, so it can first change the role, the connection or the clock.
    THVANUsersFrame& Page()
    {
        if (!fPage) {
            TUsersPageServices services;
            services.Input = [this](QWidget*, const QString&, const QString&, QString& value) {
                value = fAnswer;
                return !fAnswer.isEmpty();
            };
            // Unlike the question above, this one reports true whatever fAnswer holds; the name is
            // the same for every added user.
            services.NewUser = [this](QWidget*, QString& email, QString& name) {
                email = fAnswer;
                name = QStringLiteral("New One");
                return true;
            };
            services.NewPassword = [this](QWidget*, const QString&) { return fAnswer; };
            fPage = std::make_unique<THVANUsersFrame>(fShell, *Root, std::move(services));
            fPage->resize(1100, 620);
            fPage->show();
        }
        return *fPage;
    }

    // Finds a child by type and object name, so renaming a widget in the page breaks the tests
    // here. The check is an EXPECT because the fatal ASSERT forms work only in functions that
    // return void. Calling it after fPage.reset() builds a new page that has not been initialized.
    template <class T> T* Child(const char* name)
    {
        T* child = Page().findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Looked up on every call rather than kept, so the reference follows the page when a test
    // replaces it.
    TFloatGrid& Users() { return *Child<TFloatGrid>("fgUsers"); }
    TFloatGrid& Groups() { return *Child<TFloatGrid>("fgGroups"); }

    // Talks to the service's control address with a client of its own, past the page. "log"
    // fetches the recorded requests and "fault" sets up a wrong reply for one method.
    std::unique_ptr<TJSON> Control(const char* what, const char* body = "{}")
    {
        THVANRestClient control(fBase + QStringLiteral("/control"), true);
        auto js = TJSON::CreateFromString(QString::fromUtf8(body));
        return control.DoCall(QString::fromLatin1(what), js.get(), false);
    }
    // The requests since the last look: the method and, for the named one, the member.
    QStringList Requests(const char* member = nullptr)
    {
        // Looking also empties the log, which is why some tests call this and drop the result: it
        // marks the point from which requests count.
        QStringList out;
        const auto log = Control("log");
        for (int i = 0; i < log->Count(); ++i) {
            QString line = log->Item(i).ReadString(QStringLiteral("query"));
            // Leaves the bare method name, so the expected lists need not mention how the reply is
            // packed.
            line.remove(QStringLiteral("&gz"));
            if (member) {
                auto body =
                    TJSON::CreateFromString(log->Item(i).ReadString(QStringLiteral("body")));
                // A request without the member, such as the listGroups after a save, stays as the
                // method name alone.
                if (TJSON* value = body->Find(QString::fromLatin1(member))) {
                    // The value is copied without its member name, so the line reads updateUsers
                    // [{...}] with the array directly after the method.
                    TJSON unnamed;
                    unnamed.Assign(*value, false);
                    line += u' ' + QString::fromUtf8(unnamed.ToUtf8());
                }
            }
            out << line;
        }
        return out;
    }

    // The e-mail and Nr of each users-grid row.
    QStringList Shown()
    {
        QStringList out;
        for (int r = 1; r < Users().RowCount(); ++r)
            out << Users().ValueAsString(QStringLiteral("Email"), r) + u'/' +
                       Users().ValueAsString(QStringLiteral("Nr"), r);
        return out;
    }
    int UserRow(const QString& email)
    {
        for (int r = 1; r < Users().RowCount(); ++r)
            if (Users().ValueAsString(QStringLiteral("Email"), r) == email)
                return r;
        return -1;
    }
    // Goes by the id held behind the Name cell, so it still finds a group whose name was edited.
    // The result is -1 when Hide Inactive leaves the group out.
    int GroupRow(int32_t id)
    {
        for (int r = 1; r < Groups().RowCount(); ++r)
            if (Groups().ValueID(QStringLiteral("Name"), r) == id)
                return r;
        return -1;
    }
    // Typed into a cell as the grid's editor would commit it.
    static void Type(TFloatGrid& grid, const char* column, int row, const QString& text)
    {
        grid.SetCellInput(grid.GetValueIndex(QString::fromLatin1(column)), row, text, false);
    }
    // Ticks or clears the group's Filter cell. The group must be in the grid, as GroupRow has no
    // row for a hidden one.
    void CheckGroup(int32_t id, bool checked)
    {
        Type(Groups(), "Filter", GroupRow(id), checked ? QStringLiteral("1") : QStringLiteral("0"));
    }

    QTemporaryDir fDir;
    QProcess fProcess;
    // Address of the running service without a path; SetUp adds the page's script and Control adds
    // /control. Empty means the service did not start.
    QString fBase;
    std::unique_ptr<hvtest::TRestUnitScope> fRestUnit;
    // A plain pointer: the object is released through DestroyHourvane, not by the fixture.
    THourvane* Root = nullptr;
    // The page is constructed with this shell, so it stands before fPage and is destroyed after
    // it.
    THourvaneIdleShell fShell;
    std::unique_ptr<THVANUsersFrame> fPage;
    // What the next question returns, as address, group name or password, depending on which
    // button is clicked.
    QString fAnswer;
};

TEST_F(UsersPage, ReadsBothReplyShapesByRole)
{
    // One of every group: the groups section, the Group column and the PowerAdmin role.
    Page().Initialize();
    EXPECT_TRUE(Page().PowerAdmin());
    EXPECT_TRUE(Child<QWidget>("pnGroups")->isVisible());
    EXPECT_EQ(Users().ColCount(), 11);
    // The header and the two groups. Sales is listed although inactive, because the groups' own
    // Hide Inactive is off at first.
    EXPECT_EQ(Groups().RowCount(), 3);
    EXPECT_EQ(Groups().ValueAsString(QStringLiteral("Owner"), GroupRow(4)),
              QStringLiteral("(unknown)"));
    // Totals over the group's users: Ann and Eve active, Cy not.
    EXPECT_EQ(Groups().ValueAsInteger(QStringLiteral("ActiveUsers"), GroupRow(3)), 2);
    EXPECT_FALSE(Child<QLabel>("lbGroupTotal")->isVisible());
    EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Users retrieved successfully..."));
    EXPECT_TRUE(Child<QPushButton>("btnAddUser")->isEnabled());
    // One request brings both lists; users and groups are not read separately.
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("listGroups")});

    // The administrator of one group: its users only, no groups section, no Group column.
    fPage.reset();
    // The page is built anew for the other account, because the checks below are about what it
    // shows from its first read.
    SignIn("ga@example.org", "pw-ga", 2, 15);
    Page().Initialize();
    EXPECT_FALSE(Page().PowerAdmin());
    EXPECT_FALSE(Child<QWidget>("pnGroups")->isVisible());
    EXPECT_EQ(Users().ColCount(), 10);
    // Bob is in Sales and Dee in no group, so neither is listed; Cy is in Design but hidden as
    // inactive. The numbers run over the rows shown, which gives Eve 2.
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("ann@example.org/1"),
                                    QStringLiteral("eve@example.org/2")}));
    // Freshly read, nothing shows as changed.
    EXPECT_FALSE(Users().RowUpdate(1) || Users().RowUpdate(2));
    // The total of 5 is the group's maximum from the seed, not a count: Design has three users,
    // Ann, Cy and Eve. The transfer is Ann's 2048 bytes, shown as 2.0 kb; the others have none in
    // the seed.
    EXPECT_EQ(Child<QLabel>("lbGroupTotal")->text(),
              QStringLiteral("Design: Number of active users: 2; Total users: 5; Total "
                             "transfer: 2.0 kb"));

    // A role below 15 reads but does not edit.
    fPage.reset();
    // Only the local role is lowered and the sign-in stays the same, so what is tested is the
    // page's own rule, not a refusal by the service.
    CloudAccount().Role = 10;
    Page().Initialize();
    EXPECT_FALSE(Users().MayEdit());
    EXPECT_FALSE(Child<QPushButton>("btnAddUser")->isEnabled());

    // A reply that is a number hides the panel and says why: no "Reading users..." or an old
    // success stays behind.
    Control("fault", R"({"fault": "raw", "bytes": "-105", "method": "listGroups"})");
    // LoadUsers is called on a page that already shows lists, so a status text left from the
    // earlier success would be noticed.
    Page().LoadUsers();
    EXPECT_FALSE(Child<QWidget>("pnlUsersAndGroups")->isVisible());
    EXPECT_TRUE(Child<QLabel>("lbUsersStatus")->text().startsWith(u"Cannot read users: "))
        << qPrintable(Child<QLabel>("lbUsersStatus")->text());

    // Not connected (a refused sign-in keeps the users button): nothing is read, and the page
    // says so instead of waiting on "Reading users..." over an empty row.
    fPage.reset();
    Root->SetCloudConnectionMode(cmDisconnectedByError);
    // Empties the log, so that the check at the end sees only what the unconnected page sends.
    Requests();
    Page().Initialize();
    EXPECT_FALSE(Child<QWidget>("pnlUsersAndGroups")->isVisible());
    EXPECT_TRUE(Child<QLabel>("lbUsersStatus")->isEnabled());
    EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Not connected to Hourvane Cloud. Connect with the cloud button to "
                             "manage users."));
    EXPECT_TRUE(Requests().isEmpty());
}

TEST_F(UsersPage, FiltersByGroupsSearchAndActivity)
{
    Page().Initialize();
    // Each case sets all three filters, which must all let a user through: "ann" with Sales ticked
    // shows nobody, as Ann is in Design. No tick means no group filter, so Dee is shown then, but
    // drops out even with both groups ticked because she has no group. Numbers count the active
    // users shown: with Design ticked Ann is 1, Cy has none and Eve is 2.
    const struct
    {
        std::vector<int32_t> Checked;
        const char* Search;
        bool HideInactive;
        QStringList Shown;
    } cases[] = {
        // Cy is inactive: hidden, and without a number when shown; Dee is revoked.
        {{},
         "",
         true,
         {"ann@example.org/1", "BOB@Example.org/2", "dee@example.org/X", "eve@example.org/3"}},
        {{},
         "",
         false,
         {"ann@example.org/1", "BOB@Example.org/2", "cy@example.org/", "dee@example.org/X",
          "eve@example.org/3"}},
        {{3}, "", false, {"ann@example.org/1", "cy@example.org/", "eve@example.org/2"}},
        {{3, 4}, "", true, {"ann@example.org/1", "BOB@Example.org/2", "eve@example.org/3"}},
        // Ignoring case in both directions, over the name followed by the e-mail.
        {{}, "baker", true, {"BOB@Example.org/1"}},
        {{}, "BOB@EXAMPLE", true, {"BOB@Example.org/1"}},
        {{}, "colecy@", false, {"cy@example.org/"}},
        {{4}, "ann", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Search) + (c.HideInactive ? " hide" : ""));
        // Both groups are set in every case, since ticks remain from the case before.
        for (const int32_t id : {3, 4}) {
            const bool checked =
                std::find(c.Checked.begin(), c.Checked.end(), id) != c.Checked.end();
            CheckGroup(id, checked);
        }
        Child<QLineEdit>("edSearch")->setText(QString::fromLatin1(c.Search));
        Child<QCheckBox>("cbHideInactive")->setChecked(c.HideInactive);
        // Applies the filter directly instead of waiting for the pause in typing, which has its
        // own test.
        Page().ApplyUserFilter();
        EXPECT_EQ(Shown(), c.Shown);
    }
    // Ticking the Filter column refilters at once and is no change to send.
    Child<QLineEdit>("edSearch")->clear();
    // Returns to no ticks and an applied filter, so the single tick that follows is the only cause
    // of the change in the list. ApplyUserFilter is deliberately not called after it.
    CheckGroup(3, false);
    CheckGroup(4, false);
    Page().ApplyUserFilter();
    CheckGroup(4, true);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("BOB@Example.org/1")});
    EXPECT_FALSE(Groups().RowUpdate(GroupRow(4)));
    EXPECT_FALSE(Child<QPushButton>("btnSaveGroups")->isEnabled());

    // The groups' Hide Inactive leaves out Sales (negative maximum) and keeps the ticks.
    Child<QCheckBox>("cbHideInactiveGroups")->setChecked(true);
    // The header and Design.
    EXPECT_EQ(Groups().RowCount(), 2);
    EXPECT_EQ(GroupRow(4), -1);
    Child<QCheckBox>("cbHideInactiveGroups")->setChecked(false);
    EXPECT_TRUE(Groups().ValueAsBool(QStringLiteral("Filter"), GroupRow(4)));
}

TEST_F(UsersPage, SearchWaitsForThePauseInTyping)
{
    // The fake clock is put in place before the page exists, so the page measures its wait by it
    // from the start and the test never sleeps.
    TFakeClock clock;
    TScopedClock scoped(clock);
    Page().Initialize();
    auto* timer = Child<QTimer>("Timer1");
    // Moves the fake clock and then fires the timer's signal directly. The event loop does not run
    // here, so the real timer adds no ticks of its own.
    const auto tick = [&](double ms) {
        clock.AdvanceSeconds(ms / 1000.0);
        QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    };
    const QStringList all = Shown();
    Child<QLineEdit>("edSearch")->setText(QStringLiteral("b"));
    EXPECT_TRUE(timer->isActive());
    // Two ticks make 200 ms, which is short of the pause; the list must still be the full one.
    tick(100);
    tick(100);
    EXPECT_EQ(Shown(), all);
    // Typing on starts the wait again.
    Child<QLineEdit>("edSearch")->setText(QStringLiteral("bo"));
    // By the second of these ticks 400 ms have passed since the first letter but only 200 since
    // the last. A wait that was not restarted would have filtered here; the third tick reaches 300
    // ms and does.
    tick(100);
    tick(100);
    EXPECT_EQ(Shown(), all);
    tick(100);
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("BOB@Example.org/1")});
    EXPECT_FALSE(timer->isActive());
    // Hide Inactive clicked by the user waits the same way.
    Child<QLineEdit>("edSearch")->clear();
    // One tick of the full 300 ms lets the cleared search take effect, so the wait measured next
    // belongs to the check box alone.
    tick(300);
    Child<QCheckBox>("cbHideInactive")->click();
    tick(200);
    // Still without Cy after 200 ms; at 300 ms the inactive user joins and makes five.
    EXPECT_EQ(Shown().size(), 4);
    tick(100);
    EXPECT_EQ(Shown().size(), 5);
}

TEST_F(UsersPage, SavesSendOnlyTheChangedRows)
{
    Page().Initialize();
    // Cy must be visible to be edited, and inactive users are hidden at first.
    Child<QCheckBox>("cbHideInactive")->setChecked(false);
    Page().ApplyUserFilter();
    // Drops the requests made by reading the page, so the comparison below begins with the save.
    Requests();
    // Bob renamed, Eve's address changed, Cy moved to Sales and made active; Ann's password
    // reset; Dee untouched.
    Type(Users(), "Name", UserRow(QStringLiteral("BOB@Example.org")), QStringLiteral("Bobby"));
    Type(Users(), "Email", UserRow(QStringLiteral("eve@example.org")),
         QStringLiteral("eve@new.example.org"));
    Type(Users(), "Group", UserRow(QStringLiteral("cy@example.org")), QStringLiteral("4"));
    Type(Users(), "Status", UserRow(QStringLiteral("cy@example.org")), QStringLiteral("1"));
    // The blanks around the password are there on purpose: the hash expected below is that of
    // "s3cret!" without them.
    fAnswer = QStringLiteral(" s3cret! ");
    // Calls the grid's button handler as a click in the Password cell would. The cell's text does
    // not change, yet the row must count as changed.
    Users().OnButtonClick(&Users(), Users().GetValueIndex(QStringLiteral("Password")),
                          UserRow(QStringLiteral("ann@example.org")));
    EXPECT_TRUE(Users().RowUpdate(UserRow(QStringLiteral("ann@example.org"))));
    EXPECT_FALSE(Users().RowUpdate(UserRow(QStringLiteral("dee@example.org"))));
    ASSERT_TRUE(Child<QPushButton>("btnSaveUsers")->isEnabled());
    Child<QPushButton>("btnSaveUsers")->click();
    const QString hash = THourvaneCloudService::Hash(QStringLiteral("s3cret!"), 1);
    // A changed row is sent with all its fields, not just the edited one. The email member stays
    // the old address, by which the service finds the user, and newemail is filled only for Eve.
    // The hash is filled only for Ann, whose password was reset. Eve's status goes back as 3, so
    // her other flag is kept. Dee is absent, and the lists are read again after the save.
    EXPECT_EQ(
        Requests("users"),
        (QStringList{
            QStringLiteral("updateUsers [{\"email\": \"ann@example.org\",\"name\": \"Ann Archer\","
                           "\"newemail\": \"\",\"hash\": \"%1\",\"status\": 1,\"groupID\": 3,"
                           "\"role\": 15},{\"email\": \"BOB@Example.org\",\"name\": \"Bobby\","
                           "\"newemail\": \"\",\"hash\": \"\",\"status\": 1,\"groupID\": 4,"
                           "\"role\": 10},{\"email\": \"cy@example.org\",\"name\": \"Cy Cole\","
                           "\"newemail\": \"\",\"hash\": \"\",\"status\": 1,\"groupID\": 4,"
                           "\"role\": 10},{\"email\": \"eve@example.org\",\"name\": \"Eve Evans\","
                           "\"newemail\": \"eve@new.example.org\",\"hash\": \"\",\"status\": 3,"
                           "\"groupID\": 3,\"role\": 5}]")
                .arg(hash),
            QStringLiteral("listGroups")}));
    EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Users retrieved successfully..."));
    EXPECT_GE(UserRow(QStringLiteral("eve@new.example.org")), 1);
    EXPECT_FALSE(Child<QPushButton>("btnSaveUsers")->isEnabled());

    // A colour picked alone is a change of its group, sent with its other fields.
    const int design = GroupRow(3);
    // The button in the Color cell opens the shared picker on that row, preset with the group's
    // present colour.
    Groups().OnButtonClick(&Groups(), Groups().GetValueIndex(QStringLiteral("Color")), design);
    auto* picker = Child<TColorPickerButton>("ColorPicker");
    EXPECT_TRUE(picker->DroppedDown());
    EXPECT_EQ(picker->SelectionColor(), kDesign);
    // The colour counts for the row once the drop-down is closed. 0x00C0FF is red 0xFF, green 0xC0
    // and blue 0, sent as the decimal 49407.
    picker->SetSelectionColor(0x00C0FF);
    picker->SetDroppedDown(false);
    EXPECT_TRUE(Groups().RowUpdate(design));
    ASSERT_TRUE(Child<QPushButton>("btnSaveGroups")->isEnabled());
    Child<QPushButton>("btnSaveGroups")->click();
    EXPECT_EQ(Requests("groups"),
              (QStringList{QStringLiteral("updateGroups [{\"ID\": 3,\"name\": \"Design\","
                                          "\"maxusers\": 5,\"color\": 49407}]"),
                           QStringLiteral("listGroups")}));
}

// A save typed in the grid's own editor, which stays open on its cell: after the reload no
// row looks changed (bold) any more, and nothing waits to be sent again.
TEST_F(UsersPage, ASavedEditNoLongerShowsAsChanged)
{
    Page().Initialize();
    const int ann = UserRow(QStringLiteral("ann@example.org"));
    // The editor is opened on the very cell that is changed, since it is the open editor that has
    // to survive the reload without marking its row as changed.
    Users().SetCol(Users().GetValueIndex(QStringLiteral("Name")));
    Users().SetRow(ann);
    Users().ShowEditor();
    ASSERT_TRUE(Users().EditorActive());
    Type(Users(), "Name", ann, QStringLiteral("Ann Archer-Smith"));
    ASSERT_TRUE(Users().RowUpdate(ann));
    Child<QPushButton>("btnSaveUsers")->click();
    ASSERT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Users retrieved successfully..."));
    // Looks at every row, not just Ann's, because the reload fills the whole grid anew.
    for (int r = 1; r < Users().RowCount(); ++r)
        EXPECT_FALSE(Users().RowUpdate(r)) << "row " << r;
    EXPECT_FALSE(Child<QPushButton>("btnSaveUsers")->isEnabled());
}

// A password reset changes no cell: the grid's cells are painted again all the same, so the
// row turns bold and its button shows again at once, not at the next move of the pointer.
TEST_F(UsersPage, AResetRepaintsTheUsersGrid)
{
    // Counts paint events and returns false, so the grid still receives them and paints as usual.
    struct TPaintCounter : QObject
    {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++Count;
            return false;
        }
    } painted;
    Page().Initialize();
    // Lets the paints from showing and filling the page happen first; otherwise they would be
    // counted as the reset's.
    QApplication::processEvents();
    // The cells are painted on the viewport, so a filter on the grid itself would not see them.
    Users().viewport()->installEventFilter(&painted);
    fAnswer = QStringLiteral("eve-secret-1");
    const int eve = UserRow(QStringLiteral("eve@example.org"));
    Users().OnButtonClick(&Users(), Users().GetValueIndex(QStringLiteral("Password")), eve);
    ASSERT_TRUE(Users().RowUpdate(eve));
    // A requested repaint is delivered by the event loop, so the count can rise only after this.
    QApplication::processEvents();
    EXPECT_GT(painted.Count, 0);
}

TEST_F(UsersPage, AddsAUserToTheOneCheckedGroup)
{
    Page().Initialize();
    // With exactly one group ticked the new user goes into it. With two ticked or none the choice
    // is not clear, and the user is sent with group 0.
    const struct
    {
        std::vector<int32_t> Checked;
        const char* Email;
        const char* Group;
    } cases[] = {{{4}, "new1@example.org", "4"},
                 {{3, 4}, "new2@example.org", "0"},
                 {{}, "new3@example.org", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Email);
        for (const int32_t id : {3, 4})
            CheckGroup(id, std::find(c.Checked.begin(), c.Checked.end(), id) != c.Checked.end());
        // Makes the addUser request the first entry of the log read after the click.
        Requests();
        fAnswer = QString::fromLatin1(c.Email);
        Child<QPushButton>("btnAddUser")->click();
        // Reads the log directly rather than through Requests, because several members of the body
        // are checked.
        const auto log = Control("log");
        ASSERT_GE(log->Count(), 1);
        auto body = TJSON::CreateFromString(log->Item(0).ReadString(QStringLiteral("body")));
        EXPECT_EQ(log->Item(0).ReadString(QStringLiteral("query")), QStringLiteral("addUser"));
        EXPECT_EQ(body->ReadInteger(QStringLiteral("userGroupID")),
                  QString::fromLatin1(c.Group).toInt());
        // The question asks for neither role nor status: a new user starts with role 10 and as
        // active.
        EXPECT_EQ(body->ReadInteger(QStringLiteral("userRole")), 10);
        EXPECT_EQ(body->ReadInteger(QStringLiteral("userstatus")), 1);
        EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
                  QStringLiteral("Users retrieved successfully..."));
    }
    // A new group is read back with the lists.
    fAnswer = QStringLiteral("Ops");
    Child<QPushButton>("btnAddGroup")->click();
    EXPECT_EQ(Groups().ValueAsString(QStringLiteral("Name"), Groups().RowCount() - 1),
              QStringLiteral("Ops"));

    // The service's refusals are told and the lists stay.
    TMessageBox::SetNextAnswers({});
    Control("fault", R"({"fault": "raw", "bytes": "-105", "method": "addGroup"})");
    Child<QPushButton>("btnAddGroup")->click();
    EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Cannot add group: Access Denied"));
    fAnswer = QStringLiteral("pa@example.org");
    Child<QPushButton>("btnAddUser")->click();
    EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Cannot add user: Access Denied"));
    // One box for each refusal, in the order of the clicks.
    ASSERT_EQ(TMessageBox::Shown().size(), 2u);
    EXPECT_EQ(TMessageBox::Shown()[1].Text, QStringLiteral("Cannot add user: Access Denied"));
}

TEST_F(UsersPage, AFailedSaveKeepsTheEditsForAnotherTry)
{
    Page().Initialize();
    // Scripts the message boxes with no answers prepared; the ones that come up are then listed by
    // Shown. TearDown ends the script.
    TMessageBox::SetNextAnswers({});
    Type(Users(), "Name", UserRow(QStringLiteral("BOB@Example.org")), QStringLiteral("Bobby"));
    // A filter that hides the edited row, and back: the edit stays.
    Child<QLineEdit>("edSearch")->setText(QStringLiteral("ann"));
    Page().ApplyUserFilter();
    EXPECT_EQ(UserRow(QStringLiteral("BOB@Example.org")), -1);
    // A change that is filtered out of view still waits to be saved, so the button must not depend
    // on the visible rows.
    EXPECT_TRUE(Child<QPushButton>("btnSaveUsers")->isEnabled());
    Child<QLineEdit>("edSearch")->clear();
    Page().ApplyUserFilter();
    const int bob = UserRow(QStringLiteral("BOB@Example.org"));
    EXPECT_EQ(Users().ValueAsString(QStringLiteral("Name"), bob), QStringLiteral("Bobby"));
    EXPECT_TRUE(Users().RowUpdate(bob));

    // Clears the log so that the next look proves there was no listGroups after the failed save; a
    // reload would overwrite the edits.
    Requests();
    // The fault serves for one call: the retry at the end goes through without anything being
    // lifted.
    Control("fault", R"({"fault": "raw", "bytes": "-105", "method": "updateUsers"})");
    Child<QPushButton>("btnSaveUsers")->click();
    // Told, not reloaded: the grid as edited, the buttons ready for a retry.
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("updateUsers")});
    EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Cannot update users: Access Denied"));
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Kind, TMessageBox::TKind::Error);
    // The row number from before the click is still good, because a failed save neither reloads
    // nor refilters.
    EXPECT_EQ(Users().ValueAsString(QStringLiteral("Name"), bob), QStringLiteral("Bobby"));
    EXPECT_TRUE(Users().RowUpdate(bob));
    EXPECT_TRUE(Child<QPushButton>("btnSaveUsers")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("btnUndoUsers")->isEnabled());

    // The same for the groups.
    Type(Groups(), "MaxUsers", GroupRow(3), QStringLiteral("9"));
    // Another number than for the users, so that the text is seen to follow the service's code:
    // -105 is Access Denied, -3 the network error.
    Control("fault", R"({"fault": "raw", "bytes": "-3", "method": "updateGroups"})");
    Child<QPushButton>("btnSaveGroups")->click();
    EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Cannot update group: Unknown network error"));
    EXPECT_EQ(Groups().ValueAsInteger(QStringLiteral("MaxUsers"), GroupRow(3)), 9);
    EXPECT_TRUE(Child<QPushButton>("btnSaveGroups")->isEnabled());

    // The retry lands and reads the lists again.
    Child<QPushButton>("btnSaveUsers")->click();
    EXPECT_EQ(Child<QLabel>("lbUsersStatus")->text(),
              QStringLiteral("Users retrieved successfully..."));
    EXPECT_FALSE(Child<QPushButton>("btnSaveUsers")->isEnabled());
    // The row is looked up again, as the grid has been filled anew. The name now comes from the
    // service, which shows that the retry was stored there.
    EXPECT_FALSE(Users().RowUpdate(UserRow(QStringLiteral("BOB@Example.org"))));
    EXPECT_EQ(
        Users().ValueAsString(QStringLiteral("Name"), UserRow(QStringLiteral("BOB@Example.org"))),
        QStringLiteral("Bobby"));
}

TEST_F(UsersPage, TintsRowsByTheirGroup)
{
    // Wide enough for the compared columns to lie within the picture.
    Page().resize(1500, 620);
    Page().Initialize();
    Child<QCheckBox>("cbHideInactive")->setChecked(false);
    Page().ApplyUserFilter();
    TFloatGrid& grid = Users();
    // The selection's own shade stays off the rows looked at.
    grid.SetRow(grid.RowCount() - 1);
    const QImage picture = grid.grab().toImage();
    // Reads one background pixel of a cell. CellRect counts from the viewport while the picture is
    // of the whole grid with its frame, so the point is mapped before it is read.
    const auto pixel = [&](const char* column, int row) {
        const QRect cell = grid.CellRect(grid.GetValueIndex(QString::fromLatin1(column)), row);
        // Right of the left-aligned text; a list cell's drop-down square takes its right end.
        const int inset = cell.height() + 4;
        // The point lies a cell height and 4 pixels in from the right edge, at half height.
        const QPoint at =
            grid.viewport()->mapTo(&grid, QPoint(cell.right() - inset, cell.center().y()));
        return hvtest::PixelColor(picture, at);
    };
    const int ann = UserRow(QStringLiteral("ann@example.org")); // row 1, odd
    const int bob = UserRow(QStringLiteral("BOB@Example.org")); // row 2, even
    const int cy = UserRow(QStringLiteral("cy@example.org"));   // row 3, odd
    const int dee = UserRow(QStringLiteral("dee@example.org")); // row 4, even
    ASSERT_EQ(ann, 1);
    ASSERT_EQ(dee, 4);
    // Rows take their group's colour at a light shade, a little darker on even rows: luminance 230
    // for rows 1 and 3, 227 for Bob's row 2. The Group cell carries the colour itself.
    EXPECT_EQ(pixel("Email", ann), SetLuminance(kDesign, 230));
    EXPECT_EQ(pixel("Name", cy), SetLuminance(kDesign, 230));
    EXPECT_EQ(pixel("Email", bob), SetLuminance(5283888, 227));
    EXPECT_EQ(pixel("Group", ann), kDesign);
    // Without a group: the plain alternating rows and a white Group cell.
    EXPECT_EQ(pixel("Email", dee), 0xFAFAFAu);
    EXPECT_EQ(pixel("Group", dee), clWhite);
    // Text: grey without a number, red when revoked, by the group colour in its cell.
    EXPECT_EQ(Page().UserTextColor(grid.GetValueIndex(QStringLiteral("Name")), cy), 0x808080u);
    // Colours are in 0x00BBGGRR order, so 0x0000FF is red.
    EXPECT_EQ(Page().UserTextColor(grid.GetValueIndex(QStringLiteral("Name")), dee), 0x0000FFu);
    EXPECT_EQ(Page().UserTextColor(grid.GetValueIndex(QStringLiteral("Name")), ann), clBlack);
    EXPECT_EQ(Page().UserTextColor(grid.GetValueIndex(QStringLiteral("Group")), ann),
              ContrastTextColor(kDesign));
}

// The reset's question: hidden, asked twice, OK only for two equal entries; a character the
// password hash cannot hold is refused as it is typed.
TEST_F(UsersPage, TheNewPasswordIsTypedHiddenAndTwice)
{
    QString answer = QStringLiteral("unset");
    // Queued before the question is asked, because AskNewCloudPassword returns only when its
    // dialog closes; the steps run inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"));
        auto* second = dialog->findChild<QLineEdit*>(QStringLiteral("edRepeat"));
        QPushButton* ok = nullptr;
        // The button is found by part of its text, so a mnemonic mark in the caption does not
        // matter.
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text().contains(QStringLiteral("OK"), Qt::CaseInsensitive))
                ok = b;
        ASSERT_TRUE(first && second && ok);
        EXPECT_EQ(first->echoMode(), QLineEdit::Password);
        EXPECT_EQ(second->echoMode(), QLineEdit::Password);
        // insert is checked by the field's validator as typing is, whereas setText would put the
        // text in unchecked.
        first->insert(QStringLiteral("s3cret"));
        EXPECT_FALSE(ok->isEnabled());
        // Differs from the first entry only in the case of the last letter, so the comparison must
        // be exact.
        second->insert(QStringLiteral("s3creT"));
        EXPECT_FALSE(ok->isEnabled());
        second->clear();
        second->insert(QStringLiteral("s3cret"));
        EXPECT_TRUE(ok->isEnabled());
        // The letter is Cyrillic; the field must keep its former text, and the two entries stay
        // equal for the OK below.
        first->insert(QStringLiteral("ж"));
        EXPECT_EQ(first->text(), QStringLiteral("s3cret"));
        hvtest::CloudShot(*dialog, QStringLiteral("UsersPage-reset"));
        ok->click();
    });
    answer = AskNewCloudPassword(nullptr, QStringLiteral("ann@example.org"));
    EXPECT_EQ(answer, QStringLiteral("s3cret"));
}

// Pictures: both shapes, bold rows, many users with long names.
TEST_F(UsersPage, Screenshots)
{
    // Without HV_SHOT_DIR no picture is written, but the page is still filled and edited in all
    // its shapes.
    Page().Initialize();
    Child<QCheckBox>("cbHideInactive")->setChecked(false);
    Page().ApplyUserFilter();
    Type(Users(), "Name", UserRow(QStringLiteral("BOB@Example.org")), QStringLiteral("Bobby"));
    Type(Groups(), "Name", GroupRow(3), QStringLiteral("Design and research"));
    hvtest::CloudShot(Page(), QStringLiteral("UsersPage-power"));

    // Builds a service reply by hand, to show far more rows than the seed has without sending a
    // request.
    auto reply = TJSON::CreateAs(vkObject);
    TJSON& groups = reply->AddNew(vkArray, QStringLiteral("Groups"));
    // One colour for each of the six groups below, taken by g - 1; adding a group needs another
    // entry here.
    const TColor colours[] = {0xC05050, 0x50A030, 0x3080E0, 0x20C0C0, 0x9040A0, 0x404040};
    for (int g = 1; g <= 6; ++g) {
        TJSON& group = groups.AddNew(vkObject);
        group.WriteInteger(QStringLiteral("ID"), g);
        group.WriteString(QStringLiteral("Name"),
                          g == 2 ? QStringLiteral("Customer support and field engineering, "
                                                  "northern region")
                                 : QStringLiteral("Group %1").arg(g));
        group.WriteInteger(QStringLiteral("color"), static_cast<int>(colours[g - 1]));
        // The last group is inactive, by the negative maximum.
        group.WriteInteger(QStringLiteral("maxUsers"), g == 6 ? -1 : 50);
    }
    TJSON& users = reply->AddNew(vkArray, QStringLiteral("Users"));
    // Different remainders spread the special cases over the rows, so they also meet in one row.
    // User 35, for example, has both the long address and the long name.
    for (int u = 1; u <= 300; ++u) {
        TJSON& user = users.AddNew(vkObject);
        user.WriteInteger(QStringLiteral("ID"), 100 + u);
        user.WriteString(QStringLiteral("email"),
                         u % 7 == 0 ? QStringLiteral("a.very.long.address.of.user%1@departments."
                                                     "example-corporation.org")
                                          .arg(u)
                                    : QStringLiteral("user%1@example.org").arg(u));
        user.WriteString(QStringLiteral("name"), u % 5 == 0 ? QStringLiteral("Maximilian "
                                                                             "Alexander "
                                                                             "Featherstonehaugh %1")
                                                                  .arg(u)
                                                            : QStringLiteral("User %1").arg(u));
        user.WriteInteger(QStringLiteral("status"), u % 9 == 0 ? 0 : 1);
        user.WriteInteger(QStringLiteral("revoked"), u % 23 == 0 ? 1 : 0);
        user.WriteInteger(QStringLiteral("role"), u % 4 == 0 ? 15 : 10);
        // Runs from 0 to 6, which gives the six groups and, for every seventh user, no group.
        user.WriteInteger(QStringLiteral("groupID"), u % 7);
        // The remainders keep the date valid: days 01 to 28 and minutes 00 to 59. User 29 gets
        // 2026-11-02 08:29:00.
        user.WriteString(QStringLiteral("lastlogin"), QStringLiteral("2026-11-%1 08:%2:00")
                                                          .arg(1 + u % 28, 2, 10, QLatin1Char('0'))
                                                          .arg(u % 60, 2, 10, QLatin1Char('0')));
        user.WriteInteger(QStringLiteral("norecords"), u * 13);
        user.WriteInteger(QStringLiteral("notransactions"), u * 31);
        user.WriteInt64(QStringLiteral("datatransfer"), int64_t(u) * 40000);
    }
    // Takes the same path as a reply from the service, but without the connection.
    Page().FillFromReply(reply.get());
    Type(Users(), "Name", 3, QStringLiteral("Edited name"));
    hvtest::CloudShot(Page(), QStringLiteral("UsersPage-many"));

    // The third picture needs a new page, as the administrator of one group sees neither the
    // groups section nor the Group column.
    fPage.reset();
    SignIn("ga@example.org", "pw-ga", 2, 15);
    Page().Initialize();
    hvtest::CloudShot(Page(), QStringLiteral("UsersPage-group"));
}

} // namespace

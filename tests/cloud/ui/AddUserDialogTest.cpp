#include "cloud/HourvaneCloud.h"
#include "cloud/JSON.h"
#include "cloud/ui/HourvaneAddUser.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneCloudSettings.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Registry.h"

#include "../CloudTestSupport.h"
#include "CloudUiTestSupport.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Readable failures.
namespace {

// Ann owns project 5, Bob is a member; Cy, Dee and Eve are users of the account; the service
// answers 3 for x3 and -105 for odd.
const char* const kAddUserSeed = R"({
  "accounts": [{"email": "ann@example.org", "password": "pw-ann", "name": "Ann", "role": 15,
                "userID": 7}],
  "projects": [{"id": 5, "name": "Alpha", "color": 255}],
  "members": {"5": [{"email": "ann@example.org", "name": "Ann", "options": 1},
                    {"email": "bob@example.org", "name": "Bob", "options": 2,
                     "cloudsettings": "PriceOption=1"}]},
  "users": [{"id": 7, "email": "ann@example.org", "name": "Ann"},
            {"id": 8, "email": "bob@example.org", "name": "Bob"},
            {"id": 9, "email": "cy@example.org", "name": "Cy"},
            {"id": 10, "email": "dee@example.org", "name": "Dee"},
            {"id": 11, "email": "eve@example.org", "name": "Eve"}],
  "validate": {"x3@example.org": 3, "odd@example.org": -105}
})";

class AddUserDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seed has to be on disk before the service starts, and the service has to run before
        // the site address can be set, as its base address comes from the start call.
        const QString seedFile = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seedFile, kAddUserSeed);
        QString error;
        fBase = hvtest::StartFakeCloud(fProcess, seedFile, error);
        // A fatal failure here skips the test body, but gtest still runs TearDown, where resetting
        // the empty pointers does no harm.
        ASSERT_FALSE(fBase.isEmpty()) << error.toStdString();
        CloudSite().URL = fBase + QStringLiteral("/hv104.php");
        fRestUnit = std::make_unique<hvtest::TRestUnitScope>();
        // The registry is redirected before a form is built, because the form reads its remembered
        // choices from there. Each test has its own folder, so it starts with no remembered
        // choices.
        fRegistry = std::make_unique<TScopedRegistryRoot>(fDir.filePath(QStringLiteral("reg")));
        // A model left by an earlier test in this process is dropped first, so the account set
        // below goes into a new one.
        DestroyHourvane();
        Root = GetHourvane();
        Root->SetCloudEmail(QStringLiteral("ann@example.org"));
        Root->SetCloudPassword(QStringLiteral("pw-ann"));
        Root->SetCloudConnectionMode(cmConnected);
        // Just a path at this point: a test that wants a users file writes it there, and the
        // others get the list from the cloud.
        Services.UsersFile = fDir.filePath(QStringLiteral("users.ini"));
    }
    void TearDown() override
    {
        // Ends the message box script that the last test starts; the other tests reach this
        // without having started one.
        TMessageBox::EndScript();
        fRegistry.reset();
        fRestUnit.reset();
        DestroyHourvane();
        hvtest::StopFakeCloud(fProcess);
        // Reads the site settings again, since SetUp overwrote the URL in the shared CloudSite
        // object, which outlives the fixture.
        LoadCloudSiteSettings();
    }

    // Sends a command to the fake service itself, at its own path beside the one the program uses.
    // The tests use "log" for the requests received, "fault" to spoil an answer and "dump" for the
    // stored state.
    std::unique_ptr<TJSON> Control(const char* what, const char* body = "{}")
    {
        THVANRestClient control(fBase + QStringLiteral("/control"), true);
        auto js = TJSON::CreateFromString(QString::fromUtf8(body));
        return control.DoCall(QString::fromLatin1(what), js.get(), false);
    }
    // The methods asked since the last look.
    QStringList Requests()
    {
        QStringList out;
        // Reading the log also empties it, so counts start from the previous look: the group test
        // finds 4 validations, then 1. The log command does not list itself, which lets a test
        // expect an empty result.
        const auto log = Control("log");
        for (int i = 0; i < log->Count(); ++i)
            out << log->Item(i).ReadString(QStringLiteral("query"));
        return out;
    }

    // Runs Step on the dialog once its own loop runs; Step ends it.
    static void WhileShown(std::function<void()> step)
    {
        // The zero timer fires once Execute has entered its event loop, so this must be called
        // before Execute. Step may capture the test's locals by reference because Execute blocks
        // in the same scope. A step that does not close the dialog leaves Execute waiting.
        QTimer::singleShot(0, [step] { step(); });
    }
    // Finds a widget by both its object name and its class T, so renaming a widget in the form or
    // changing its type breaks the tests here.
    template <class T> static T* Child(QWidget& form, const char* name)
    {
        T* child = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static QString Message(QWidget& form) { return Child<QLabel>(form, "Label4")->text(); }
    static bool Green(QWidget& form)
    {
        // Judges the text colour by its green part, above 100 of 255, so that the tests do not
        // depend on an exact shade.
        return Child<QLabel>(form, "Label4")->palette().color(QPalette::WindowText).green() > 100;
    }
    static void TypeAddress(QWidget& form, const QString& text)
    {
        // Changes the edit text as typing would, including the change signal that the dialog
        // reacts to, and takes text that is not in the list.
        Child<QComboBox>(form, "edUserEmail")->setEditText(text);
    }
    // Qt ignores click() on a disabled button, so pressing Button1 closes the dialog only after
    // something has enabled it, normally a successful validation.
    static void Press(QWidget& form, const char* name) { Child<QPushButton>(form, name)->click(); }

    // Declared first and so destroyed last: the seed, the users file and the registry root live in
    // this folder.
    QTemporaryDir fDir;
    QProcess fProcess;
    QString fBase;
    std::unique_ptr<hvtest::TRestUnitScope> fRestUnit;
    std::unique_ptr<TScopedRegistryRoot> fRegistry;
    // Not owned here: DestroyHourvane frees the model in TearDown, after the forms that refer to
    // it have gone with the test body.
    THourvane* Root = nullptr;
    TAddUserServices Services;
};

TEST_F(AddUserDialog, AcceptsTheAddressesOfAUsersFileGroupThatCanJoin)
{
    // Windows-1252, as older files were written: "[Équipe]" with its E acute as one byte.
    hvtest::WriteFileBytes(Services.UsersFile, "; who may join\r\n"
                                               "[Team A]\r\n"
                                               "bob@example.org\r\n"
                                               "cy@example.org\r\n"
                                               "dee@example.org\r\n"
                                               "[\xC9quipe]\r\n"
                                               "zed@example.org\r\n");
    // The users file is read by the constructor: the box is already filled when it is examined
    // below, before Execute.
    TAddUserForm form(*Root, Services);
    QComboBox* box = Child<QComboBox>(form, "edUserEmail");
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // Groups first, then the addresses; the cloud's users (Eve) are not offered.
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("[Team A]"), QStringLiteral("[\u00C9quipe]"),
                           QStringLiteral("bob@example.org"), QStringLiteral("cy@example.org"),
                           QStringLiteral("dee@example.org"), QStringLiteral("zed@example.org")}));
    QString emails, settings;
    int32_t level = 0;
    WhileShown([&] {
        // A group whose every address is refused.
        TypeAddress(form, QStringLiteral("[\u00C9quipe]"));
        // The group holds one address, zed, who is not a user of the account, so one is skipped
        // and none is left to add.
        Press(form, "SpeedButton1");
        EXPECT_EQ(Message(form),
                  QStringLiteral("No user can be added to the project, 1 users skipped..."));
        EXPECT_FALSE(Child<QPushButton>(form, "Button1")->isEnabled());
        // Bob is a member already: skipped.
        TypeAddress(form, QStringLiteral("[Team A]"));
        Press(form, "SpeedButton1");
        EXPECT_EQ(Message(form),
                  QStringLiteral("2 user in group can be added to the project, 1 users skipped"));
        EXPECT_TRUE(Green(form));
        // The group name has been replaced by its accepted addresses, joined with semicolons. This
        // change of text by the dialog itself does not take OK back, unlike typing.
        EXPECT_EQ(box->currentText(), QStringLiteral("cy@example.org;dee@example.org"));
        EXPECT_TRUE(Child<QPushButton>(form, "Button1")->isEnabled());
        Press(form, "Button1");
    });
    ASSERT_TRUE(form.Execute(QStringLiteral("Alpha"), 5, emails, level, settings));
    EXPECT_EQ(emails, QStringLiteral("cy@example.org;dee@example.org"));
    // 3 is the level of rbReadOnly, the button in force when the registry holds no earlier choice.
    EXPECT_EQ(level, 3);
    // One call for each address in the two groups: zed, then bob, cy and dee.
    EXPECT_EQ(Requests().count(QStringLiteral("validateProjectUserEmail")), 4);

    // A transport failure stops the group: nothing is known of the other addresses.
    TAddUserForm again(*Root, Services);
    WhileShown([&] {
        // The fault names its method, so that it hits the validation and not some other request
        // the dialog may make.
        Control("fault", R"({"fault": "html", "ms": 500, "bytes": "<html><body>500 Internal )"
                         R"(Server Error</body></html>", "method": "validateProjectUserEmail"})");
        TypeAddress(again, QStringLiteral("[Team A]"));
        Press(again, "SpeedButton1");
        EXPECT_EQ(Message(again), QStringLiteral("Unknown network error"));
        EXPECT_FALSE(Child<QPushButton>(again, "Button1")->isEnabled());
        // Bob comes first in the group and his call fails, so cy and dee are not asked about. The
        // earlier four calls were cleared by the previous look at the log.
        EXPECT_EQ(Requests().count(QStringLiteral("validateProjectUserEmail")), 1);
        Press(again, "Button2");
    });
    EXPECT_FALSE(again.Execute(QStringLiteral("Alpha"), 5, emails, level, settings));
}

// Checks the message, colour and OK button for each kind of answer, all in one showing of the
// dialog, so each round also proves that the state of the round before is replaced.
TEST_F(AddUserDialog, TellsEachValidationResult)
{
    // A null Fault leaves the answer to the seeded service; otherwise the text is sent as a fault
    // just before validating. Ok stands for both the green text and the enabled Button1.
    const struct
    {
        const char* Address;
        const char* Fault;
        const char* Message;
        bool Ok;
    } cases[] = {
        {"cy@example.org", nullptr, "User exists and can be added to the project", true},
        {"bob@example.org", nullptr, "User is already part of project", false},
        {"x3@example.org", nullptr, "User is already part of project", false},
        {"ann@example.org", nullptr, "User is the project owner", false},
        {"nobody@example.org", nullptr, "User is not available in the cloud...", false},
        {"odd@example.org", nullptr, "Access Denied", false},
        // The transport's own codes are not the service's answers of the same number.
        {"cy@example.org",
         R"({"fault": "html", "ms": 500, "bytes": "<html>500 Internal Server Error</html>"})",
         "Unknown network error", false},
        {"cy@example.org", R"({"fault": "html", "ms": 404, "bytes": "<html>404 Not Found</html>"})",
         "Cloud URL is not valid. This might be due to maintenance, please try again later.",
         false},
        {"cy@example.org", R"({"fault": "cut"})", "Unknown error, please try again later...",
         false},
    };
    TAddUserForm form(*Root, Services);
    WhileShown([&] {
        for (const auto& c : cases) {
            // The address alone would not tell the cases apart, as cy appears four times, so the
            // fault is added to the trace.
            SCOPED_TRACE(std::string(c.Address) + (c.Fault ? c.Fault : ""));
            // A fault is used up by the next validation: nothing clears the last one, yet cy
            // validates normally after the loop.
            if (c.Fault)
                Control("fault", c.Fault);
            TypeAddress(form, QString::fromLatin1(c.Address));
            Press(form, "SpeedButton1");
            EXPECT_EQ(Message(form), QString::fromLatin1(c.Message));
            EXPECT_EQ(Green(form), c.Ok);
            EXPECT_EQ(Child<QPushButton>(form, "Button1")->isEnabled(), c.Ok);
        }
        // Typing after a validation takes OK back until the next one.
        TypeAddress(form, QStringLiteral("cy@example.org"));
        Press(form, "SpeedButton1");
        EXPECT_TRUE(Child<QPushButton>(form, "Button1")->isEnabled());
        TypeAddress(form, QStringLiteral("cy@example.or"));
        EXPECT_FALSE(Child<QPushButton>(form, "Button1")->isEnabled());
        EXPECT_EQ(Message(form), QStringLiteral("Please press validate..."));
        EXPECT_FALSE(Green(form));
        // Return in the address box validates it first, and only then adds it.
        QLineEdit* address = Child<QComboBox>(form, "edUserEmail")->lineEdit();
        TypeAddress(form, QStringLiteral("cy@example.org"));
        // Sent straight to the line edit and handled before sendEvent returns, so the checks below
        // need no waiting.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(address, &press);
        EXPECT_EQ(Message(form), QStringLiteral("User exists and can be added to the project"));
        // Still open, so the first Return has only validated. Button1 is now the default button,
        // which makes a second Return the one that adds.
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(Child<QPushButton>(form, "Button1")->isDefault());
        // An empty address differs from an unvalidated one: the validate button is disabled too,
        // and there is no prompt to press it.
        TypeAddress(form, QString());
        EXPECT_FALSE(Child<QPushButton>(form, "SpeedButton1")->isEnabled());
        EXPECT_EQ(Message(form), QString()) << "nothing left to validate";
        Press(form, "Button2");
    });
    QString emails, settings;
    int32_t level = 0;
    EXPECT_FALSE(form.Execute(QStringLiteral("Alpha"), 5, emails, level, settings));
    // A cancelled dialog leaves the caller's empty strings empty, although an address had been
    // validated in it.
    EXPECT_TRUE(emails.isEmpty());
    EXPECT_TRUE(settings.isEmpty());
}

// Runs the dialog once for each level button and checks the level number it returns and whether
// the invoicer tick survives. For example, a tick made under rbModerator must come back as 0 after
// switching to rbReadOnly, and as 1 after rbReadWrite.
TEST_F(AddUserDialog, InvoicerOnlyForReadWriteAndModerators)
{
    const struct
    {
        const char* Button;
        int32_t Level;
        bool InvoicerEnabled;
        const char* Invoicer;
    } cases[] = {{"rbReadOnly", 3, false, "0"},
                 {"rbReadWrite", 2, true, "1"},
                 {"rbPersonal", 4, false, "0"},
                 {"rbRestricted", 5, false, "0"},
                 {"rbModerator", 10, true, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        // A new form each round, but one registry for the whole test, so choices from the round
        // before are remembered; the step therefore sets the level and price option itself. Cy can
        // be validated every time because Execute returns the choice without adding anyone.
        TAddUserForm form(*Root, Services);
        QString emails, settings;
        int32_t level = 0;
        WhileShown([&] {
            // The box ticked while allowed, then the level chosen.
            Child<QRadioButton>(form, "rbModerator")->click();
            Child<QCheckBox>(form, "cbInvoicer")->setChecked(true);
            Child<QRadioButton>(form, c.Button)->click();
            EXPECT_EQ(Child<QCheckBox>(form, "cbInvoicer")->isEnabled(), c.InvoicerEnabled);
            Child<QComboBox>(form, "cbPriceOption")->setCurrentIndex(1);
            TypeAddress(form, QStringLiteral("cy@example.org"));
            Press(form, "SpeedButton1");
            Press(form, "Button1");
        });
        ASSERT_TRUE(form.Execute(QStringLiteral("Alpha"), 5, emails, level, settings));
        EXPECT_EQ(level, c.Level);
        const THourvaneCloudSettings read = THourvaneCloudSettings::CreateAs(settings);
        EXPECT_EQ(read.Invoicer(), QString::fromLatin1(c.Invoicer) == QLatin1String("1"));
        EXPECT_EQ(read.PriceOption(), THourvanePriceOption(1));
        // The step leaves the price usage box alone, so its first entry is expected.
        EXPECT_EQ(read.PriceUsage(), THourvanePriceUsage(0));
    }
}

TEST_F(AddUserDialog, EditKeepsTheSettingsItDoesNotShow)
{
    TAddUserForm form(*Root, Services);
    int32_t level = 4;
    // Custom is a key the dialog has no widget for; it must come through the edit unchanged. Level
    // and settings are passed in as the current values and overwritten when OK is pressed.
    QString settings = QStringLiteral("PriceOption=0;Custom=7;Invoicer=0;PriceUsage=1");
    WhileShown([&] {
        EXPECT_FALSE(Child<QPushButton>(form, "SpeedButton1")->isVisible());
        EXPECT_FALSE(Child<QLabel>(form, "Label4")->isVisible());
        EXPECT_FALSE(Child<QComboBox>(form, "edUserEmail")->isEnabled());
        EXPECT_EQ(Child<QComboBox>(form, "edUserEmail")->currentText(),
                  QStringLiteral("bob@example.org"));
        // The level of 4 passed in selects rbPersonal, which is also why the invoicer box is
        // disabled below.
        EXPECT_TRUE(Child<QRadioButton>(form, "rbPersonal")->isChecked());
        EXPECT_EQ(Child<QComboBox>(form, "cbPriceUsage")->currentIndex(), 1);
        EXPECT_FALSE(Child<QCheckBox>(form, "cbInvoicer")->isEnabled());
        // OK is available at once, because the address is fixed and there is nothing to validate.
        EXPECT_TRUE(Child<QPushButton>(form, "Button1")->isEnabled());
        // The level is changed before the tick, as rbReadWrite is one of the two levels that allow
        // the invoicer.
        Child<QRadioButton>(form, "rbReadWrite")->click();
        Child<QCheckBox>(form, "cbInvoicer")->setChecked(true);
        Child<QComboBox>(form, "cbPriceOption")->setCurrentIndex(1);
        Press(form, "Button1");
    });
    ASSERT_TRUE(form.ExecuteEdit(QStringLiteral("Alpha"), 5, QStringLiteral("bob@example.org"),
                                 level, settings));
    EXPECT_EQ(level, 2);
    const THourvaneCloudSettings read = THourvaneCloudSettings::CreateAs(settings);
    EXPECT_EQ(read.ValueAsInteger(QStringLiteral("Custom")), 7);
    EXPECT_EQ(read.PriceOption(), THourvanePriceOption(1));
    // Not touched in the dialog, so this is the 1 from the settings passed in.
    EXPECT_EQ(read.PriceUsage(), THourvanePriceUsage(1));
    EXPECT_TRUE(read.Invoicer());
    EXPECT_TRUE(Requests().isEmpty()) << "edit mode validates nothing";
}

TEST_F(AddUserDialog, TheLastChoicesComeBackAlsoAfterCancel)
{
    {
        // The block destroys the first form before the registry is read and the next form is
        // built.
        TAddUserForm form(*Root, Services);
        QString emails, settings;
        int32_t level = 0;
        WhileShown([&] {
            Child<QRadioButton>(form, "rbModerator")->click();
            Child<QComboBox>(form, "cbPriceUsage")->setCurrentIndex(1);
            Press(form, "Button2");
        });
        EXPECT_FALSE(form.Execute(QStringLiteral("Alpha"), 5, emails, level, settings));
    }
    const TRegistry key(QStringLiteral("\\Software\\Mervo\\Hourvane"));
    // The stored number is the position of the button counted from 0, not the access level:
    // rbModerator is fifth and gives 4, while its level is 10. Read as a level, 4 would mean
    // rbPersonal.
    EXPECT_EQ(key.ReadInteger(QStringLiteral("AddUserRights")), 4);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("AddUserPriceUsage")), 1);
    EXPECT_EQ(key.ReadInteger(QStringLiteral("AddUserPriceOption")), 0);
    TAddUserForm next(*Root, Services);
    EXPECT_TRUE(Child<QRadioButton>(next, "rbModerator")->isChecked());
    EXPECT_EQ(Child<QComboBox>(next, "cbPriceUsage")->currentIndex(), 1);
    // A value outside the buttons changes nothing.
    key.WriteInteger(QStringLiteral("AddUserRights"), 9);
    TAddUserForm odd(*Root, Services);
    EXPECT_TRUE(Child<QRadioButton>(odd, "rbReadOnly")->isChecked());
}

TEST_F(AddUserDialog, WithoutAUsersFileTheCloudsUsersAreOffered)
{
    TAddUserForm form(*Root, Services);
    QStringList items;
    WhileShown([&] {
        QComboBox* box = Child<QComboBox>(form, "edUserEmail");
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // The list is filled but no entry is preselected, so the user has to choose or type.
        EXPECT_TRUE(box->currentText().isEmpty());
        // Nothing typed yet: nothing to validate, so no call to do it.
        EXPECT_EQ(Message(form), QString());
        hvtest::CloudShot(form, QStringLiteral("AddUserDialog-add"));
        TypeAddress(form, QStringLiteral("cy@example.org"));
        EXPECT_EQ(Message(form), QStringLiteral("Please press validate..."));
        hvtest::CloudShot(form, QStringLiteral("AddUserDialog-typed"));
        Press(form, "Button2");
    });
    QString emails, settings;
    int32_t level = 0;
    // The result is not checked, since the step cancels; this run is for the list, the messages
    // and the look of a long project name.
    form.Execute(QStringLiteral("Alpha and a project name long enough to fill the field"), 5,
                 emails, level, settings);
    // The five users of the seed in their order, including Ann, the owner, and Bob, a member,
    // although validation would refuse both. Cy is third, at index 2.
    EXPECT_EQ(items.size(), 5);
    EXPECT_EQ(items.value(2), QStringLiteral("cy@example.org"));

    TAddUserForm edit(*Root, Services);
    WhileShown([&] {
        hvtest::CloudShot(edit, QStringLiteral("AddUserDialog-edit"));
        Press(edit, "Button2");
    });
    QString editSettings = QStringLiteral("PriceOption=1");
    int32_t editLevel = 10;
    edit.ExecuteEdit(QStringLiteral("Alpha"), 5, QStringLiteral("bob@example.org"), editLevel,
                     editSettings);
}

// The drop-down's commands: each accepted address added in turn, the first refusal told; an
// edit sends the member's new rights and settings.
TEST_F(AddUserDialog, AddsAndEditsProjectMembers)
{
    TMessageBox::SetNextAnswers({});
    // Called to empty the log, so that the requests counted later come from the dialog command
    // alone.
    Requests();
    QTimer::singleShot(0, [&] {
        // The form is created inside the function under test, so the step has to find it as the
        // active modal window.
        auto* form = qobject_cast<TAddUserForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Child<QRadioButton>(*form, "rbReadWrite")->click();
        TypeAddress(*form, QStringLiteral("cy@example.org"));
        Press(*form, "SpeedButton1");
        // Bob joined meanwhile: his add is refused and stops the rest.
        Child<QComboBox>(*form, "edUserEmail")
            ->setEditText(QStringLiteral("cy@example.org;bob@example.org;dee@example.org"));
        // Replacing the text took OK back, and validating again would drop Bob from the list.
        // Enabling the button by hand lets the outdated list through.
        Child<QPushButton>(*form, "Button1")->setEnabled(true);
        Press(*form, "Button1");
    });
    // True although Bob was refused, as cy had been added before him.
    EXPECT_TRUE(AddProjectUsersThroughDialog(*Root, nullptr, QStringLiteral("Alpha"), 5, Services));
    QStringList sent = Requests();
    sent.removeAll(QStringLiteral("listUsers"));
    sent.removeAll(QStringLiteral("validateProjectUserEmail"));
    // The list and validation calls are set aside. Two adds remain, cy accepted and Bob refused;
    // dee, after him, is not sent.
    EXPECT_EQ(sent,
              (QStringList{QStringLiteral("addProjectUser"), QStringLiteral("addProjectUser")}));
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text, QStringLiteral("Access Denied"));

    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TAddUserForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // Bob's level and settings as the project lists them.
        EXPECT_TRUE(Child<QRadioButton>(*form, "rbReadWrite")->isChecked());
        // This comes from Bob's stored PriceOption=1, not from the remembered choices: the dialog
        // before left the price option at its first entry.
        EXPECT_EQ(Child<QComboBox>(*form, "cbPriceOption")->currentIndex(), 1);
        Child<QRadioButton>(*form, "rbRestricted")->click();
        Press(*form, "Button1");
    });
    EXPECT_TRUE(EditProjectUserThroughDialog(*Root, nullptr, QStringLiteral("Alpha"), 5,
                                             QStringLiteral("bob@example.org"), Services));
    // Asks the service for its stored state, to show that the edit arrived there and was not just
    // reported as done.
    const auto dump = Control("dump");
    const TJSON& members = dump->Value(QStringLiteral("members")).Value(QStringLiteral("5"));
    bool found = false;
    for (int i = 0; i < members.Count(); ++i)
        if (members.Item(i).ReadString(QStringLiteral("email")) ==
            QLatin1String("bob@example.org")) {
            found = true;
            // 5 is the level of rbRestricted, in place of the 2 in the seed. The settings now hold
            // the three values the dialog shows, where the seed had PriceOption alone.
            EXPECT_EQ(members.Item(i).ReadInteger(QStringLiteral("options")), 5);
            EXPECT_EQ(members.Item(i).ReadString(QStringLiteral("cloudsettings")),
                      QStringLiteral("PriceOption=1;PriceUsage=0;Invoicer=0"));
        }
    // Without this, a member list lacking Bob would pass, because the checks in the loop would not
    // run.
    EXPECT_TRUE(found);
}

} // namespace

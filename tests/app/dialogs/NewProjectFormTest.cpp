/*
 * Drives the new-project dialog against a scripted cloud and checks the name, id and result code
 * it hands back, along with its message boxes and the stored choice. Steps are given to WhenShown
 * before the call that opens the dialog, because that call returns only once the dialog has
 * closed. Inside the steps a test plays the cloud's answer through TFakeCloudState::Deliver, at
 * the moment it chooses. The state lives in the fixture, so it can still be read after the dialog
 * and its cloud object are gone. The last test fetches a linked project from a test cloud that
 * holds its replies.
 */
#include "app/dialogs/NewProjectForm.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/JSON.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "platform/Registry.h"
#include "tests/app/dialogs/ProjectDialogsTestSupport.h"

#include "CloudTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hvtest::Child;
using hvtest::Shot;
using hvtest::WhenShown;

// The cloud as the test answers it: the listing waits until the test delivers it, and is
// dropped, as the service drops it, once its owner is no longer registered.
struct TFakeCloudState
{
    // Turns null by itself when the dialog is destroyed, so the state can be asked about it
    // afterwards without a dangling pointer.
    QPointer<QObject> Owner;
    // Empty until the dialog asks for the listing; it then stays set, even after the dialog has
    // closed.
    TNewProjectCloud::TListed Done;
    // Names in the order of the AddProject calls, recorded also when the call is made to fail.
    QStringList Added;
    // The member array of the latest AddProject call as JSON text, or "none" when a null array was
    // passed.
    QString Members;
    // Zero lets AddProject succeed; any other value is returned as its error code, with project id
    // -1.
    int32_t AddResult = 0;

    void Deliver(int32_t response, const QList<THourvaneProjectInfo>& projects,
                 const TCloudUserList& users)
    {
        // Without a request there is nothing to call, and with the owner gone the callback would
        // run into a destroyed dialog.
        if (!Done || !IsCloudClientRegistered(Owner.data()))
            return;
        auto list = std::make_unique<THourvaneProjectInfoList>();
        for (const THourvaneProjectInfo& p : projects)
            *list->Add() = p;
        // The list is moved, so the callback owns it from here on.
        Done(response, std::move(list), users);
    }
};

// Keeps nothing itself: the factory gives the object away as a unique_ptr, so whatever a test
// wants to read later has to go into the shared state.
class TFakeNewProjectCloud : public TNewProjectCloud
{
public:
    explicit TFakeNewProjectCloud(TFakeCloudState& state) : fState(state) {}
    // Returns without calling done, which leaves the dialog open and unanswered until Deliver
    // runs.
    void ListProjectsAndUsers(QObject* owner, TListed done) override
    {
        fState.Owner = owner;
        fState.Done = std::move(done);
    }
    // On success the id is 900, the number a test expects back from the dialog as the id of its
    // new cloud project.
    int32_t AddProject(const QString& name, int32_t, TJSON* users, int32_t& projectID) override
    {
        fState.Added << name;
        fState.Members = users ? users->Text() : QStringLiteral("none");
        projectID = fState.AddResult == 0 ? 900 : -1;
        return fState.AddResult;
    }
    QString CodeStr(int32_t code) override { return QStringLiteral("code %1").arg(code); }

private:
    // Refers to the fixture's state, which has to outlive this object.
    TFakeCloudState& fState;
};

// Builds one catalogue entry. A sync code of -1 is what makes "Fresh" appear as "Fresh*" in the
// list of cloud projects.
THourvaneProjectInfo Info(const char* name, int32_t id, int32_t syncCode = 0)
{
    THourvaneProjectInfo info;
    info.Name = QString::fromUtf8(name);
    info.dbID = id;
    info.SyncCode = syncCode;
    return info;
}

// Gives each test a new root, a registry of its own and an unanswered cloud, so a remembered
// choice or a project cannot leak into the next test.
class NewProjectForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fRoot = hvtest::FreshHourvane();
        // Begins a message box script with no answers queued; TearDown ends it again.
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        DestroyHourvane();
    }
    // Stores the choice before the dialog opens, under the same key the link test reads back after
    // OK.
    void Remember(int choice)
    {
        TRegistry(QStringLiteral("\\Software\\Mervo\\Hourvane"))
            .WriteInteger(QStringLiteral("AddProject"), choice);
    }

    // Has to stand before fRegistry, which takes its path. Members are destroyed in reverse order,
    // so the registry root is released before the folder is deleted.
    QTemporaryDir fSettings;
    TScopedRegistryRoot fRegistry{fSettings.path()};
    THourvane* fRoot = nullptr;
    TFakeCloudState fCloud;
    // What the dialog is handed instead of the cloud service.
    const TNewProjectCloudFactory fCloudFactory = [this] {
        // Each call makes a new fake, but all of them write to the one fCloud.
        return std::make_unique<TFakeNewProjectCloud>(fCloud);
    };
};

TEST_F(NewProjectForm, WithoutTheCloudOnlyALocalProjectAndTheRegistrationLabel)
{
    // Name and id start with other values than the expected ones, so the checks at the end prove
    // that the dialog resets both even when no project is confirmed.
    QString name = QStringLiteral("kept");
    int32_t id = 5;
    WhenShown([](QDialog& d) {
        EXPECT_FALSE(Child<QRadioButton>(d, "rbNewCloud")->isEnabled());
        EXPECT_FALSE(Child<QRadioButton>(d, "rbLink")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(d, "edRemoteProjectName")->isEnabled());
        EXPECT_TRUE(Child<QLabel>(d, "lbRegister")->isVisible());
        EXPECT_FALSE(Child<QPushButton>(d, "btnOK")->isEnabled());
        Shot(d, QStringLiteral("new-project-no-cloud"));
        // Emitting the signal stands in for a click on the link; it closes the dialog with
        // nrRegister.
        Q_EMIT Child<QLabel>(d, "lbRegister")->linkActivated(QStringLiteral("register"));
    });
    EXPECT_EQ(TNewProjectForm::ExecuteNewProject(*fRoot, name, id, false, nullptr, fCloudFactory),
              TNewProjectForm::nrRegister);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(id, 0);
}

TEST_F(NewProjectForm, LinksOfferOnlyCloudProjectsWithoutALocalCopy)
{
    THourvaneProject* linked = fRoot->Projects().Add();
    linked->SetName(QStringLiteral("Mine"));
    // The listing below carries an entry with this same id 11, and that one must be missing from
    // the combo box.
    linked->SetdbID(11);
    Remember(TNewProjectForm::chLink);
    QString name;
    int32_t id = 0;
    WhenShown([this](QDialog& d) {
        auto* combo = Child<QComboBox>(d, "cbCloudProjects");
        // Linking was remembered, yet it cannot be chosen before the listing has arrived.
        EXPECT_FALSE(Child<QRadioButton>(d, "rbLink")->isEnabled());
        fCloud.Deliver(0, {Info("Mine", 11), Info("Shared", 12), Info("Fresh", 13, -1)},
                       {{QStringLiteral("Ann"), 1}});
        // Three entries are delivered, Mine (11) is already linked, so Shared (12) and Fresh (13)
        // remain.
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("Shared"));
        EXPECT_EQ(combo->itemText(1), QStringLiteral("Fresh*"));
        EXPECT_FALSE(Child<QLabel>(d, "lbRegister")->isVisible());
        // The remembered link choice is taken now that linking can run.
        EXPECT_TRUE(Child<QRadioButton>(d, "rbLink")->isChecked());
        // Linking is chosen but no cloud project is picked yet, so there is nothing to confirm.
        EXPECT_FALSE(Child<QPushButton>(d, "btnOK")->isEnabled());
        combo->setCurrentIndex(1);
        // The picked entry fills in the local name, without the asterisk that the list shows.
        EXPECT_EQ(Child<QLineEdit>(d, "edProjectName")->text(), QStringLiteral("Fresh"));
        Shot(d, QStringLiteral("new-project-link"));
        Child<QPushButton>(d, "btnOK")->click();
    });
    EXPECT_EQ(TNewProjectForm::ExecuteNewProject(*fRoot, name, id, true, nullptr, fCloudFactory),
              TNewProjectForm::nrConfirmed);
    EXPECT_EQ(name, QStringLiteral("Fresh"));
    // Index 1 counts in the filtered list, so it means Fresh with id 13 and not the second entry
    // delivered.
    EXPECT_EQ(id, 13);
    // A missing value would read as -1. The choice was chLink before as well, so this holds that
    // confirming a link keeps it.
    EXPECT_EQ(TRegistry(QStringLiteral("\\Software\\Mervo\\Hourvane"))
                  .ReadInteger(QStringLiteral("AddProject"))
                  .value_or(-1),
              TNewProjectForm::chLink);
}

TEST_F(NewProjectForm, RememberedLinkIsIgnoredWhenTheListingFails)
{
    Remember(TNewProjectForm::chLink);
    QString name;
    int32_t id = 0;
    WhenShown([this](QDialog& d) {
        // A response other than 0 with empty lists plays the failed listing; the dialog falls back
        // to the local choice and shows the registration label.
        fCloud.Deliver(-4, {}, {});
        EXPECT_FALSE(Child<QRadioButton>(d, "rbLink")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(d, "rbLocal")->isChecked());
        EXPECT_TRUE(Child<QLabel>(d, "lbRegister")->isVisible());
        QTest::keyClicks(Child<QLineEdit>(d, "edProjectName"), QStringLiteral("Offline"));
        Child<QPushButton>(d, "btnOK")->click();
    });
    EXPECT_EQ(TNewProjectForm::ExecuteNewProject(*fRoot, name, id, true, nullptr, fCloudFactory),
              TNewProjectForm::nrConfirmed);
    EXPECT_EQ(name, QStringLiteral("Offline"));
    // Id 0 marks a project that has no cloud counterpart.
    EXPECT_EQ(id, 0);
}

TEST_F(NewProjectForm, TheNamesMirrorUntilTheRemoteOneIsTyped)
{
    QString name;
    int32_t id = 0;
    WhenShown([this](QDialog& d) {
        fCloud.Deliver(0, {Info("Taken", 20)}, {});
        auto* local = Child<QLineEdit>(d, "edProjectName");
        auto* remote = Child<QLineEdit>(d, "edRemoteProjectName");
        QTest::keyClicks(local, QStringLiteral("Taken"));
        // Typing the local name fills the remote one too, but leaves the local choice in place.
        EXPECT_EQ(remote->text(), QStringLiteral("Taken"));
        EXPECT_TRUE(Child<QRadioButton>(d, "rbLocal")->isChecked());
        // Typing the remote name chooses the new cloud project and parts the two.
        QTest::keyClicks(remote, QStringLiteral(" two"));
        EXPECT_TRUE(Child<QRadioButton>(d, "rbNewCloud")->isChecked());
        // The typed " two" lands behind the mirrored "Taken". From now on the local field follows
        // the remote one and is locked.
        EXPECT_EQ(local->text(), QStringLiteral("Taken two"));
        EXPECT_FALSE(local->isEnabled());
        // A name the catalogue carries is refused and the dialog stays.
        remote->setText(QStringLiteral("Taken"));
        Child<QPushButton>(d, "btnOK")->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(TMessageBox::Shown().back().Text,
                  QStringLiteral("Remote project name already exist"));
        // The name is compared with the delivered listing before anything is sent, so AddProject
        // has not been called.
        EXPECT_TRUE(fCloud.Added.isEmpty());
        remote->setText(QStringLiteral("Brand new"));
        Child<QPushButton>(d, "btnOK")->click();
    });
    EXPECT_EQ(TNewProjectForm::ExecuteNewProject(*fRoot, name, id, true, nullptr, fCloudFactory),
              TNewProjectForm::nrConfirmed);
    EXPECT_EQ(name, QStringLiteral("Brand new"));
    EXPECT_EQ(id, 900);
    // No user was ticked, so a null array went to AddProject and not an empty one.
    EXPECT_EQ(fCloud.Members, QStringLiteral("none"));
}

TEST_F(NewProjectForm, MemberArraysCarryTheTickedRowsOnly)
{
    QString name;
    int32_t id = 0;
    WhenShown([this](QDialog& d) {
        // Grid rows count from 1 below the header: Ann (31) is row 1, Bob (32) row 2 and Cy (33)
        // row 3.
        fCloud.Deliver(
            0, {},
            {{QStringLiteral("Ann"), 31}, {QStringLiteral("Bob"), 32}, {QStringLiteral("Cy"), 33}});
        auto* grid = Child<TFloatGrid>(d, "fgUsers");
        QTest::keyClicks(Child<QLineEdit>(d, "edRemoteProjectName"),
                         QStringLiteral("Team project with a rather long name for the box"));
        EXPECT_TRUE(Child<QPushButton>(d, "btnUsers")->isEnabled());
        Child<QPushButton>(d, "btnUsers")->click();
        grid->SetValueAsBool(QStringLiteral("Select"), 1, true);
        grid->SetValueAsInteger(QStringLiteral("Rights"), 1, 4); // Moderator
        grid->SetValueAsInteger(QStringLiteral("Prices"), 1, 2); // Hide
        grid->SetValueAsBool(QStringLiteral("Invoicer"), 1, true);
        // Row 2 is never ticked, so Bob must not appear in the array at all.
        grid->SetValueAsBool(QStringLiteral("Select"), 3, true);
        grid->SetValueAsInteger(QStringLiteral("Prices"), 3, 1); // Read Only
        grid->SetValueAsBool(QStringLiteral("Inform"), 3, true);
        Shot(d, QStringLiteral("new-project-users"));
        Child<QPushButton>(d, "btnOK")->click();
    });
    EXPECT_EQ(TNewProjectForm::ExecuteNewProject(*fRoot, name, id, true, nullptr, fCloudFactory),
              TNewProjectForm::nrConfirmed);
    ASSERT_EQ(fCloud.Added.size(), 1);
    const std::unique_ptr<TJSON> members = TJSON::CreateFromString(fCloud.Members);
    // Asserted and not just expected, because Item(0) and Item(1) are read next.
    ASSERT_EQ(members->Count(), 2);
    EXPECT_EQ(members->Item(0).ReadInteger(QStringLiteral("ID")), 31);
    // Rights 4 with prices 2 go out as options 10; row 3, with prices 1 and its rights left as
    // they were, goes out as 3.
    EXPECT_EQ(members->Item(0).ReadInteger(QStringLiteral("options")), 10);
    EXPECT_FALSE(members->Item(0).ReadBoolean(QStringLiteral("inform")));
    // The settings travel as a string inside the JSON, so they are read back through the model's
    // own class.
    THourvaneCloudSettings first;
    first.SetCloudSettings(members->Item(0).ReadString(QStringLiteral("cloudSettings")));
    // Hide and Read Only both give puReadonly; the price option tells them apart, poNone here and
    // poPrice for the third user.
    EXPECT_EQ(first.PriceOption(), poNone);
    EXPECT_EQ(first.PriceUsage(), puReadonly);
    EXPECT_TRUE(first.Invoicer());
    // The array has no gap for the row left out: Item(1) is grid row 3.
    EXPECT_EQ(members->Item(1).ReadInteger(QStringLiteral("ID")), 33);
    EXPECT_EQ(members->Item(1).ReadInteger(QStringLiteral("options")), 3);
    EXPECT_TRUE(members->Item(1).ReadBoolean(QStringLiteral("inform")));
    THourvaneCloudSettings third;
    third.SetCloudSettings(members->Item(1).ReadString(QStringLiteral("cloudSettings")));
    EXPECT_EQ(third.PriceOption(), poPrice);
    EXPECT_EQ(third.PriceUsage(), puReadonly);
    EXPECT_FALSE(third.Invoicer());
}

TEST_F(NewProjectForm, ALateListingForAClosedDialogIsDropped)
{
    QString name;
    int32_t id = 0;
    // Closes the dialog while the listing is still outstanding.
    WhenShown([](QDialog& d) { d.reject(); });
    EXPECT_EQ(TNewProjectForm::ExecuteNewProject(*fRoot, name, id, true, nullptr, fCloudFactory),
              TNewProjectForm::nrCancelled);
    // The dialog is gone: the answer must not reach it.
    fCloud.Deliver(0, {Info("Late", 1)}, {{QStringLiteral("Ann"), 1}});
    EXPECT_TRUE(fCloud.Owner.isNull());
}

TEST_F(NewProjectForm, TheAddRoadMakesAUniquelyNamedProject)
{
    // Takes the name beforehand, so that the same name typed in the dialog has to become "Garden
    // (1)".
    fRoot->Projects().Add()->SetName(QStringLiteral("Garden"));
    WhenShown([](QDialog& d) {
        QTest::keyClicks(Child<QLineEdit>(d, "edProjectName"), QStringLiteral("Garden"));
        Child<QPushButton>(d, "btnOK")->click();
    });
    int result = -1;
    // The listing is never delivered here, so the project is made as a local one with id 0.
    const int64_t serial = AddProjectThroughDialog(*fRoot, nullptr, &result, fCloudFactory);
    EXPECT_EQ(result, TNewProjectForm::nrConfirmed);
    THourvaneProject* added = fRoot->ProjectBySerial(serial);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name(), QStringLiteral("Garden (1)"));
    EXPECT_EQ(added->dbID(), 0);
    // Cancelled: nothing is made.
    WhenShown([](QDialog& d) { d.reject(); });
    EXPECT_EQ(AddProjectThroughDialog(*fRoot, nullptr, nullptr, fCloudFactory), 0);
    // Garden and Garden (1); the cancelled run returned serial 0 and added nothing.
    EXPECT_EQ(fRoot->Projects().Count(), 2);
}

// A project linked to a cloud project is fetched whole from the test cloud, which holds its
// reply: meanwhile the window keeps painting (input stays shut out; never a third of the hold
// without a paint) and the wait box shows while the reply is held.
TEST_F(NewProjectForm, ALinkedProjectsFirstFetchKeepsTheWindowPainting)
{
    hvtest::TAnnsCloud cloud(*fRoot, hvtest::AnnsProjectSeed(6, "Shared"));
    ASSERT_FALSE(cloud.Base.isEmpty()) << cloud.Error.toStdString();
    Remember(TNewProjectForm::chLink);
    // The queries are read and thrown away here; the read at the end expects just the one query of
    // the fetch.
    hvtest::FakeCloudQueries(cloud.Base);
    // The same 1500 is passed to the probe's check below, so the two have to be changed together.
    // A third of it, the longest gap allowed without a paint, is 500.
    hvtest::HoldCloudReplies(cloud.Base, 1500);

    hvtest::TPaintProbe probe;
    probe.show();
    // A window that is not exposed gets no paint events, so the probe would have nothing to count.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    // Stays -1 if the steps never get as far as the click, which would leave the probe unstarted
    // and its answer without meaning.
    qint64 confirmedAt = -1;
    WhenShown([&](QDialog& d) {
        fCloud.Deliver(0, {Info("Shared", 6)}, {});
        Child<QComboBox>(d, "cbCloudProjects")->setCurrentIndex(0);
        // Started directly before the click, so that the wait for the held reply falls inside the
        // measured time.
        probe.Start();
        confirmedAt = 0;
        Child<QPushButton>(d, "btnOK")->click();
    });
    const int64_t serial = AddProjectThroughDialog(*fRoot, nullptr, nullptr, fCloudFactory);
    ASSERT_EQ(confirmedAt, 0);
    EXPECT_TRUE(probe.PaintedThroughAHeldWait(1500));
    const THourvaneProject* added = fRoot->ProjectBySerial(serial);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->dbID(), 6);
    const QStringList queries = hvtest::FakeCloudQueries(cloud.Base);
    // The project has to arrive with a single request; the assertion also guards queries[0].
    ASSERT_EQ(queries.size(), 1);
    EXPECT_TRUE(queries[0].startsWith(QStringLiteral("Retrieve")));
}

} // namespace

// The project page's header: the name committed only by Enter, the colour, the client combo,
// the notes without their placeholder, the picture; and how it looks on the page.

#include "app/pages/project/ProjectHeader.h"
#include "ProjectPageTestSupport.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneWebViews.h"
#include "app/pages/project/ProjectPage.h"
#include "controls/BevelCombo.h"
#include "controls/ColorPickerButton.h"
#include "controls/ControlKit.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using hvtest::Now0;

// Answers a cloud rename as told; every other call succeeds.
class TRenameCloud : public THourvaneNullCloud
{
public:
    explicit TRenameCloud(bool accept) : fAccept(accept) {}
    int32_t SetProjectName(int32_t, const QString&) override { return fAccept ? 0 : -105; }

private:
    bool fAccept;
};

// The suite shares its name with the rights table's plain tests, so the page is set up by
// an object each test makes rather than by a fixture class.
class THeaderPage
{
public:
    THeaderPage()
    {
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        InitControlKit();
        Project = Root->Projects().Add();
        Project->SetName(QStringLiteral("Website"));
        Other = Root->Projects().Add();
        Other->SetName(QStringLiteral("Taken"));
        Page = std::make_unique<THourvaneProjectPage>(Shell, *Root);
        Page->resize(1000, 560);
        Page->show();
        Page->Initialize();
    }
    ~THeaderPage()
    {
        Page.reset();
        SetHourvaneCloudFactory(nullptr);
        DestroyHourvane();
        SetClock(nullptr);
    }
    TProjectHeader& Header() const { return Page->Header(); }
    // Types into the name box and presses Enter (or leaves it).
    void Type(const QString& text, bool enter)
    {
        Header().Edit1->setText(text);
        if (enter)
            Header().CommitName();
        else
            Header().Edit1Exit();
    }

    TFakeClock Clock{Now0};
    THourvane* Root = nullptr;
    THourvaneProject* Project = nullptr;
    THourvaneProject* Other = nullptr;
    THourvaneIdleShell Shell;
    std::unique_ptr<THourvaneProjectPage> Page;
};

TEST(ProjectHeaderTest, Fields)
{
    THeaderPage f;
    THourvaneProject* Project = f.Project;
    THourvaneProject* Other = f.Other;
    THourvane* Root = f.Root;
    const auto Header = [&f]() -> TProjectHeader& { return f.Header(); };
    const auto Type = [&f](const QString& text, bool enter) { f.Type(text, enter); };
    THourvaneProjectPage* Page = f.Page.get();
    Page->ProjectSelected(Project);
    ASSERT_EQ(Header().Edit1->text(), QStringLiteral("Website"));

    // The name: Enter commits, a taken name gets " (1)", leaving drops the typing, a blank
    // name is refused, a cloud project takes only what the cloud accepted.
    struct TNameCase
    {
        const char* Typed;
        bool Enter;
        int Cloud; // 0 local, 1 the cloud accepts, -1 it refuses
        const char* Expected;
    };
    const TNameCase names[] = {
        {"Web shop", true, 0, "Web shop"},
        {"Taken", true, 0, "Taken (1)"},
        {"Never committed", false, 0, "Taken (1)"},
        {"   ", true, 0, "Taken (1)"},
        {"", true, 0, "Taken (1)"},
        {"Cloud name", true, -1, "Taken (1)"},
        {"Cloud name", true, 1, "Cloud name"},
    };
    for (const TNameCase& c : names) {
        SCOPED_TRACE(c.Typed);
        Project->SetdbID(c.Cloud ? 77 : 0);
        const bool accept = c.Cloud > 0;
        SetHourvaneCloudFactory([accept] { return std::make_unique<TRenameCloud>(accept); });
        Type(QString::fromUtf8(c.Typed), c.Enter);
        EXPECT_EQ(Project->Name(), QString::fromUtf8(c.Expected));
        EXPECT_EQ(Header().Edit1->text(), Project->Name());
    }
    Project->SetdbID(0);
    // A refresh of the same project keeps a name being typed.
    Page->activateWindow();
    Header().Edit1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Header().Edit1->hasFocus(); }, 10000));
    Header().Edit1->setText(QStringLiteral("Half typ"));
    Page->ProjectSelected(Project);
    EXPECT_EQ(Header().Edit1->text(), QStringLiteral("Half typ"));
    Header().Edit1->clearFocus(); // leaving drops it
    EXPECT_EQ(Header().Edit1->text(), Project->Name());

    // The client combo keeps numbers: a number without a client shows as "(Client 123)" on
    // row 0, selected; a row picked sets the project's number.
    THourvaneClient* client = Root->Clients().Add();
    client->SetNumber(QStringLiteral("7"));
    client->SetName(QStringLiteral("Acme"));
    Project->SetClientNumber(QStringLiteral("123"));
    Header().UpdateProjectLists();
    Page->ProjectSelected(Project);
    TSComboBox& combo = *Header().cbClient;
    // Without a clients dialog a new client cannot be made: the row is not offered.
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), client->DisplayText());
    EXPECT_FALSE(Header().OffersNewClient());
    // With one it is, at the next showing of a project.
    Header().NewClientAvailable = [] { return true; };
    Page->ProjectSelected(Project);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("(Client 123)"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("[Add new client...]"));
    EXPECT_EQ(combo.itemText(2), client->DisplayText());
    combo.setCurrentIndex(2);
    EXPECT_EQ(Project->ClientNumber(), QStringLiteral("7"));
    // The new-client dialog: cancelled leaves the client and no row selected; a new client
    // is listed and chosen.
    Header().NewClient = [] { return QString(); };
    combo.setCurrentIndex(1);
    EXPECT_EQ(Project->ClientNumber(), QStringLiteral("7"));
    EXPECT_EQ(combo.currentIndex(), -1);
    Header().NewClient = [Root] {
        THourvaneClient* made = Root->Clients().Add();
        made->SetNumber(QStringLiteral("8"));
        made->SetName(QStringLiteral("Bolt"));
        return made->Number();
    };
    combo.setCurrentIndex(1);
    EXPECT_EQ(Project->ClientNumber(), QStringLiteral("8"));
    EXPECT_EQ(combo.itemData(combo.currentIndex()).toString(), QStringLiteral("8"));

    // Notes: the placeholder is only drawn; emptying the memo stores an empty description.
    TProjectNotes& notes = *Header().mmProject;
    EXPECT_EQ(notes.placeholderText(), QStringLiteral("[place your notes here]"));
    EXPECT_TRUE(notes.toPlainText().isEmpty());
    notes.setPlainText(QStringLiteral("Call Anna"));
    EXPECT_EQ(Project->Description(), QStringLiteral("Call Anna"));
    notes.clear();
    EXPECT_TRUE(Project->Description().isEmpty());
    Page->ProjectSelected(Other);
    Page->ProjectSelected(Project);
    EXPECT_TRUE(Project->Description().isEmpty());
    EXPECT_TRUE(notes.toPlainText().isEmpty());

    // The colour bar and the default picture in the project's colour, as drawn.
    Header().ColorPickerButton1->SetSelectionColor(0x0000FF); // red
    Header().ColorChanged();
    EXPECT_EQ(Project->Color(), TColor(0x0000FF));
    QApplication::processEvents();
    const QImage bar = Header().shColorBar->grab().toImage();
    EXPECT_EQ(bar.pixelColor(bar.width() / 2, bar.height() / 2), QColor(Qt::red));
    const QImage picture = Header().ImgProject->grab().toImage();
    const int w = picture.width();
    EXPECT_EQ(picture.pixelColor(w / 8, w - w / 8), QColor(Qt::red)); // left half
    EXPECT_EQ(picture.pixelColor(w - w / 8, w / 8), QColor(Qt::red)); // upper half
    EXPECT_EQ(picture.pixelColor(w - w / 8, w - w / 8), QColor(Qt::white));

    // A read-only member sees the name, colour, picture and notes disabled.
    Project->SetdbID(501);
    Project->SetCloudOptions(coReadOnly);
    Page->ProjectSelected(Project);
    EXPECT_FALSE(Header().Edit1->isEnabled());
    EXPECT_FALSE(Header().ColorPickerButton1->isEnabled());
    EXPECT_FALSE(Header().ImgProject->isEnabled());
    EXPECT_FALSE(Header().mmProject->isEnabled());

    // Cloud projects may share a name: each offers its own tasks in the table.
    THourvaneProject* twinA = Root->Projects().Add();
    THourvaneProject* twinB = Root->Projects().Add();
    for (THourvaneProject* twin : {twinA, twinB}) {
        twin->SetName(QStringLiteral("Shared"));
        twin->SetdbID(twin == twinA ? 601 : 602);
        twin->SetCloudOptions(coOwner);
        twin->ProjectTasks().Add(twin == twinA ? QStringLiteral("Alpha task")
                                               : QStringLiteral("Beta task"));
        twin->Activities().InsertActivity(QStringLiteral("Work"), Now0 - 1, 0.05);
    }
    // The Task cell's format asks for the list, as a paint does.
    const auto askTaskList = [Page] {
        QString format;
        const TGridStrings* list = nullptr;
        bool enabled = true;
        Page->Table().pgHourTableGetCellFormat(8, 1, format, list, enabled);
    };
    Page->ProjectSelected(twinA);
    askTaskList();
    ASSERT_GE(Page->Table().ProjectTaskList().IndexOf(QStringLiteral("Alpha task")), 0);
    Page->ProjectSelected(twinB);
    askTaskList();
    EXPECT_GE(Page->Table().ProjectTaskList().IndexOf(QStringLiteral("Beta task")), 0);
    EXPECT_LT(Page->Table().ProjectTaskList().IndexOf(QStringLiteral("Alpha task")), 0);

    // The web links stay open for their own project and close for another one, of the same
    // name too.
    Page->ProjectSelected(twinA);
    Page->ShowWebLinks();
    EXPECT_FALSE(Page->WebLinks().isHidden());
    EXPECT_TRUE(Page->Table().isHidden());
    Page->ProjectSelected(twinA);
    EXPECT_FALSE(Page->WebLinks().isHidden());
    Page->ProjectSelected(twinB);
    EXPECT_TRUE(Page->WebLinks().isHidden());
    EXPECT_FALSE(Page->Table().isHidden());

    // Without a project the header is empty and nothing is enabled.
    Page->ProjectSelected(nullptr);
    EXPECT_TRUE(Header().Edit1->text().isEmpty());
    EXPECT_FALSE(Header().Edit1->isEnabled());
}

// The picture dialog names a file: the project takes it and uploads it next; a project that
// left while the dialog was open is not touched.
TEST(ProjectHeaderTest, PictureByDialog)
{
    THeaderPage f;
    THourvaneProject* Project = f.Project;
    THourvaneProject* Other = f.Other;
    THourvane* Root = f.Root;
    const auto Header = [&f]() -> TProjectHeader& { return f.Header(); };
    THourvaneProjectPage* Page = f.Page.get();
    Page->ProjectSelected(Project);
    QString asked;
    Header().PictureFile = [&asked](const QString& start) {
        asked = start;
        return QStringLiteral("/no/such/picture.png");
    };
    Header().ChangeProjectImage(Project->Serial());
    EXPECT_EQ(Project->ImageName(), QStringLiteral("/no/such/picture.png"));
    EXPECT_EQ(Project->ImageHash(), QStringLiteral("new"));
    Header().ChangeProjectImage(Project->Serial());
    EXPECT_EQ(asked, QStringLiteral("/no/such/picture.png"));

    const int64_t gone = Other->Serial();
    Header().PictureFile = [Root, gone](const QString&) {
        Root->Projects().RemoveProject(Root->ProjectBySerial(gone), false);
        return QStringLiteral("/x.png");
    };
    Header().ChangeProjectImage(gone);
    EXPECT_EQ(Root->ProjectBySerial(gone), nullptr);
}

} // namespace

// The main window's start-up, its one way out and its periodic and system-driven saves, with
// real data files in a temporary program folder.

#include "app/shell/HourvaneMainForm.h"
#include "app/datafile/DataFilePrompter.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/HourvaneSessionWatch.h"
#include "app/shell/MainFormCloud.h"
#include "app/shell/MainWindowPlace.h"
#include "app/shell/ProgramVersion.h"
#include "app/tray/HourvaneAlert.h"
#include "app/tray/MainFormTray.h"
#include "app/tray/ProjectButton.h"
#include "app/tray/ProjectButtons.h"
#include "app/tray/TrayIcon.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneREST.h"
#include "cloud/JSON.h"
#include "cloud/ui/HourvaneCloudMenu.h"
#include "controls/DropDownFrame.h"
#include "controls/HourvanePage.h"
#include "controls/MervoTransparentButton.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpBalloon.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

#include "../AppTestSupport.h"
#include "../dialogs/ProjectDialogsTestSupport.h"
#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

namespace {

// What the user does while a question of the load is open: Form is the window being made.
using THold = std::function<void(QWidget& form)>;

// Answers the load's questions from a script; its messages go where the window's go.
class TScriptedPrompter final : public IDataFilePrompter
{
public:
    TScriptedPrompter(std::deque<TAnswer>& answers, QStringList& messages, QWidget* form,
                      const THold& hold, const QString& located)
        : fAnswers(answers), fMessages(messages), fForm(form), fHold(hold), fLocated(located)
    {
    }
    TAnswer AskRecovery(const QString& text) override { return Next(text); }
    TAnswer AskNotFound(const QString& text) override { return Next(text); }
    QString LocateFile(const QString&, const QString&, const QString&) override
    {
        Hold();
        return fLocated;
    }
    void ShowMessage(const QString& text) override
    {
        fMessages << text;
        Hold();
    }
    bool AskLoadBackup(const QString& text) override { return Next(text) == paOK; }

private:
    void Hold()
    {
        if (fHold && fForm)
            fHold(*fForm);
    }
    TAnswer Next(const QString& text)
    {
        fMessages << text;
        Hold();
        if (fAnswers.empty()) {
            ADD_FAILURE() << "unscripted question " << qPrintable(text);
            return paClose;
        }
        const TAnswer answer = fAnswers.front();
        fAnswers.pop_front();
        return answer;
    }
    std::deque<TAnswer>& fAnswers;
    QStringList& fMessages;
    QWidget* fForm;
    const THold& fHold;
    const QString& fLocated;
};

// Lets Seconds pass for the window's own timers on the fake clock: the clock moves in steps of
// 100 ms and every running timer fires as often as it would have meanwhile, a single-shot one
// once. Without waiting: an hour takes a moment.
void LetTimePass(QObject& window, TFakeClock& clock, double seconds)
{
    const QList<QTimer*> timers = window.findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    std::map<QTimer*, int> waited;
    for (int elapsed = 0; elapsed < seconds * 1000; elapsed += 100) {
        clock.AdvanceSeconds(0.1);
        for (QTimer* timer : timers) {
            if (!timer->isActive()) {
                waited.erase(timer);
                continue;
            }
            if ((waited[timer] += 100) < timer->interval())
                continue;
            waited[timer] = 0;
            if (timer->isSingleShot())
                timer->stop();
            QMetaObject::invokeMethod(timer, "timeout");
        }
    }
}

class MainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        DataFile = Folder->DataFolder() + "/HourvaneData.xml";
        // Every box is recorded and answered from the script; none shows.
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        Form.reset();
        DestroyHourvane();
        EXPECT_EQ(TMessageBox::Unscripted(), 0) << "a question the test did not expect";
        TMessageBox::EndScript();
        SetHourvanePopupFactory(nullptr);
        Folder.reset();
    }

    THourvaneMainForm& Create()
    {
        THourvaneMainFormServices services;
        // Offscreen there is no notification area; a test that needs one says so.
        services.TrayIcon = [this] { return std::make_unique<TRecordingTrayIcon>(TrayHost); };
        services.DataFileOps = Ops;
        services.Pages = PageRows;
        services.WindowAtStart = WindowAtStart;
        if (!RealPrompter)
            services.Prompter = [this](QWidget* form) {
                return std::make_unique<TScriptedPrompter>(Answers, Messages, form, Hold, Located);
            };
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
        return *Form;
    }
    // The document the last save left.
    std::unique_ptr<TTreeFilerNode> Saved()
    {
        auto document = std::make_unique<TTreeFilerNode>();
        DestroyHourvane();
        THourvane& root = *GetHourvane();
        EXPECT_TRUE(LoadHourvaneData(root, DataFile, *document));
        return document;
    }

    // The start's "--window".
    bool WindowAtStart = false;
    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString DataFile;
    // The texts of the message boxes shown since the last ClearBoxes.
    static QStringList Boxes()
    {
        QStringList texts;
        for (const TMessageBox::TMessage& message : TMessageBox::Shown())
            texts << message.Text;
        return texts;
    }
    static void ClearBoxes()
    {
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
    }
    // The load's questions through the message boxes (scripted above) instead of the
    // scripted prompter below.
    bool RealPrompter = false;
    QStringList Messages;
    std::deque<IDataFilePrompter::TAnswer> Answers;
    THold Hold;
    QString Located;
    std::shared_ptr<hvtest::TFailingOps> Ops = std::make_shared<hvtest::TFailingOps>();
    bool TrayHost = false;
    // Rows of the page table the test puts in.
    std::function<void(THourvanePageStack&)> PageRows;
    std::unique_ptr<THourvaneMainForm> Form;
};

// A page with keys of its own: a text and a nested node.
class TKeysPage final : public THourvanePage
{
public:
    using THourvanePage::THourvanePage;
    void ReadKeys(TTreeFilerNode& node) override
    {
        Text = node.ReadString(QStringLiteral("Text"), QString());
        Width =
            node.GetNodeByName(QStringLiteral("Columns"))->ReadInteger(QStringLiteral("Width"), 0);
    }
    void WriteKeys(TTreeFilerNode& node) const override
    {
        node.WriteString(QStringLiteral("Text"), Text);
        node.GetNodeByName(QStringLiteral("Columns"))->WriteInteger(QStringLiteral("Width"), Width);
    }
    QString Text;
    int32_t Width = 0;
};

TEST_F(MainForm, StartsWithTheModelAndWritesBackWhatItDoesNotOwn)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false, 1));
    THourvaneMainForm& form = Create();
    EXPECT_FALSE(form.Terminating());
    EXPECT_EQ(GetHourvane()->Projects().Count(), 2);
    EXPECT_EQ(form.ProjectList()->VisibleCount(), 2);
    EXPECT_EQ(form.PageType(), pptProject);
    EXPECT_EQ(form.SavesWritten(), 0) << "the data file was found where it belongs";
    EXPECT_TRUE(BalloonHintsEnabled) << "the help button's stored state";
    // Parked by the load, running again once the start-up step woke the model.
    EXPECT_EQ(GetHourvane()->ActiveActivity(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return GetHourvane()->ActiveActivity() != nullptr; }, 3000));
    EXPECT_EQ(GetHourvane()->ActiveProject()->Name(), "Quarterly report");

    form.ApplicationOnTerminate(&form);
    EXPECT_EQ(form.SavesWritten(), 1);
    Form.reset();
    const auto document = Saved();
    EXPECT_EQ(document->ReadString("HVANVersion", ""), ProgramVersionInfo.BuildNr);
    EXPECT_EQ(document->ReadInteger("ArchiveNr", -1), 2);
    EXPECT_FALSE(document->ReadBool("PopupVisible", true));
    EXPECT_EQ(document->ReadInteger("Layout", 0), 1);
    EXPECT_EQ(document->ReadString("InvoiceTemplateDLL", ""), "plain.so");
    EXPECT_TRUE(document->ReadBool("HelpEnabled", false));
    EXPECT_TRUE(document->NodeExists("IntroHints"));
    BalloonHintsEnabled = false;
    // Saved running, so the next start continues it.
    ASSERT_NE(GetHourvane()->SleepActivity(), nullptr);
    EXPECT_EQ(GetHourvane()->SleepActivity()->Project()->Name(), "Quarterly report");
}

// The window's pages by their given names, each made on its first visit; the navigation column
// goes with the project page.
TEST_F(MainForm, PagesByTheirGivenNames)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    const struct
    {
        THVANPageType Type;
        const char* Name;
    } pages[] = {{pptReport, "ReportFrame"}, {pptConfig, "fSettings"}, {pptInvoices, "fInvoices"},
                 {pptClients, "fClients"},   {pptUsers, "fUsers"},     {pptProject, "pnlProjects"}};
    EXPECT_EQ(form.Pages().count(), 1) << "only the project page before a visit";
    QWidget* navigation = form.findChild<QWidget*>(QStringLiteral("pnlProjectNavigation"));
    ASSERT_NE(navigation, nullptr);
    for (const auto& page : pages) {
        form.SetPageType(page.Type);
        EXPECT_EQ(form.PageType(), page.Type);
        EXPECT_EQ(form.CurrentPage(), page.Type);
        QWidget* shown = form.findChild<QWidget*>(QString::fromLatin1(page.Name));
        ASSERT_NE(shown, nullptr) << page.Name;
        EXPECT_EQ(form.Pages().currentWidget(), shown) << page.Name;
        EXPECT_EQ(navigation->isVisibleTo(&form), page.Type == pptProject) << page.Name;
        if (page.Type == pptInvoices) {
            EXPECT_TRUE(shown->inherits("THVANInvoicesFrame")) << "the invoices page, not a blank";
        }
        if (page.Type == pptUsers) {
            EXPECT_TRUE(shown->inherits("THVANUsersFrame")) << "the users page, not a blank";
        }
    }
    EXPECT_EQ(form.Pages().count(), 6);
}

// The project header's "[Add new client...]" opens the new-client dialog; the client made
// there is the project's and shows on the clients page.
TEST_F(MainForm, TheNewClientRowMakesAClientTheClientsPageLists)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    auto* combo = form.findChild<QComboBox*>(QStringLiteral("cbClient"));
    ASSERT_NE(combo, nullptr);
    THourvaneProject* project = GetHourvane()->Projects()[0];
    ASSERT_NE(project, nullptr);
    form.ProjectList()->SetSelected(project);
    const int clients = GetHourvane()->Clients().Count();
    hvtest::WhenShown([](QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("edName"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, "Nova");
        hvtest::Click(dialog, "btnOK");
    });
    combo->setCurrentIndex(1);
    ASSERT_EQ(GetHourvane()->Clients().Count(), clients + 1);
    const THourvaneClient* made = GetHourvane()->Clients()[clients];
    EXPECT_EQ(made->Name(), "Nova");
    EXPECT_EQ(project->ClientNumber(), made->Number());

    form.SetPageType(pptClients);
    auto* list = form.findChild<QListWidget*>(QStringLiteral("lbClients"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 0);
    EXPECT_EQ(list->item(list->count() - 1)->text(), made->DisplayText());
}

// What the window keeps in the data file comes back unchanged: a start on the file the last
// run wrote and a close write the same document (only the rotating backup's number moves),
// in both storage forms.
TEST_F(MainForm, AStartAndACloseWriteTheDataFileBackUnchangedInBothForms)
{
    // The document in its form with the backup number fixed, so the bytes can be compared.
    const auto normalized = [](const QByteArray& bytes, bool binary) {
        TTreeFilerNode document;
        EXPECT_TRUE(binary ? document.LoadFromBinaryBytes(bytes)
                           : document.LoadFromXMLBytes(bytes, true));
        EXPECT_NE(document.ReadInteger(QStringLiteral("ArchiveNr"), -1), -1);
        document.WriteInteger(QStringLiteral("ArchiveNr"), 0);
        EXPECT_GT(document.ReadDouble(QStringLiteral("SaveTime"), 0), 0);
        document.WriteDouble(QStringLiteral("SaveTime"), 0);
        QByteArray again;
        EXPECT_TRUE(binary ? document.SaveToBinaryBytes(again) : document.SaveToXMLBytes(again));
        return again;
    };
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        ASSERT_TRUE(SetBinaryFileMode(binary));
        // A first run, then what a user leaves behind: another grouping, the window where the
        // screen lets it be.
        THourvaneMainForm& first = Create();
        first.ProjectList()->SetGrouping(lbgClients);
        first.ApplicationOnTerminate(&first);
        const QString fileName = first.ProjectFileName();
        EXPECT_TRUE(fileName.endsWith(binary ? ".bin" : ".xml")) << qPrintable(fileName);
        Form.reset();
        DestroyHourvane();
        const QByteArray written = hvtest::ReadFileBytes(fileName);
        ASSERT_FALSE(written.isEmpty());

        THourvaneMainForm& second = Create();
        EXPECT_EQ(second.ProjectList()->Grouping(), lbgClients);
        second.ApplicationOnTerminate(&second);
        EXPECT_EQ(second.SavesWritten(), 1);
        Form.reset();
        DestroyHourvane();
        const QByteArray rewritten = hvtest::ReadFileBytes(fileName);
        EXPECT_NE(written, rewritten) << "the backup number moves on";
        EXPECT_EQ(normalized(written, binary), normalized(rewritten, binary));

        for (const QString& name : QDir(Folder->DataFolder()).entryList(QDir::Files))
            QFile::remove(Folder->DataFolder() + "/" + name);
    }
}

// Each page keeps its own node of the data file: what it writes comes back through a save and a
// load, a page not visited in a run writes its node back as loaded, and a page named like a key
// of the window or the model writes nothing over it.
TEST_F(MainForm, PagesKeepTheirOwnNodesOfTheDataFile)
{
    std::map<THVANPageType, TKeysPage*> made;
    PageRows = [&made](THourvanePageStack& pages) {
        made.clear();
        const std::pair<THVANPageType, const char*> rows[] = {{pptReport, "ReportKeys"},
                                                              {pptConfig, "SettingsKeys"},
                                                              {pptClients, "Projects"},
                                                              {pptUsers, "Width"}};
        for (const auto& [type, node] : rows)
            pages.SetFactory(
                type,
                [&made, type](IHourvaneShell& shell, QWidget* parent) -> THourvanePage* {
                    return made[type] = new TKeysPage(shell, QStringLiteral("keys"), parent);
                },
                QString::fromLatin1(node));
    };
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        ASSERT_TRUE(SetBinaryFileMode(binary));
        QString fileName;
        const auto stored = [&fileName, binary] {
            auto document = std::make_unique<TTreeFilerNode>();
            const QByteArray bytes = hvtest::ReadFileBytes(fileName);
            EXPECT_TRUE(binary ? document->LoadFromBinaryBytes(bytes)
                               : document->LoadFromXMLBytes(bytes, true));
            return document;
        };
        const auto xml = [](const TTreeFilerNode* node) {
            QByteArray bytes;
            if (node) {
                EXPECT_TRUE(node->SaveToXMLBytes(bytes));
            }
            return bytes;
        };

        THourvaneMainForm& first = Create();
        fileName = first.ProjectFileName();
        for (THVANPageType type : {pptReport, pptConfig, pptClients, pptUsers})
            first.SetPageType(type);
        made[pptReport]->Text = QStringLiteral("report 1");
        made[pptConfig]->Text = QStringLiteral("settings 1");
        made[pptConfig]->Width = 7;
        made[pptClients]->Text = QStringLiteral("over the projects");
        made[pptUsers]->Text = QStringLiteral("over the window");
        first.ApplicationOnTerminate(&first);
        Form.reset();
        DestroyHourvane();
        {
            const auto document = stored();
            EXPECT_EQ(document->Node("ReportKeys")->ReadString("Text", ""), "report 1");
            EXPECT_EQ(document->Node("SettingsKeys")->Node("Columns")->ReadInteger("Width", 0), 7);
            EXPECT_EQ(document->FindNode("Projects")->FindNode("Text"), nullptr);
            EXPECT_EQ(document->FindNode("Width")->FindNode("Text"), nullptr);
            EXPECT_GT(document->ReadInteger("Width", 0), 0);
        }
        const QByteArray settings = xml(stored()->FindNode("SettingsKeys"));
        ASSERT_FALSE(settings.isEmpty());

        // Only the report page is visited: it reads what it wrote, and changes it.
        THourvaneMainForm& second = Create();
        EXPECT_TRUE(made.empty()) << "no page of the test is made before its visit";
        second.SetPageType(pptReport);
        EXPECT_EQ(made[pptReport]->Text, "report 1");
        made[pptReport]->Text = QStringLiteral("report 2");
        second.ApplicationOnTerminate(&second);
        EXPECT_EQ(second.SavesWritten(), 1);
        Form.reset();
        DestroyHourvane();
        {
            const auto document = stored();
            EXPECT_EQ(document->Node("ReportKeys")->ReadString("Text", ""), "report 2");
            EXPECT_EQ(xml(document->FindNode("SettingsKeys")), settings);
        }

        // The node kept is the page's when it is made at last.
        THourvaneMainForm& third = Create();
        EXPECT_GT(GetHourvane()->Projects().Count(), 0);
        third.SetPageType(pptConfig);
        EXPECT_EQ(made[pptConfig]->Text, "settings 1");
        EXPECT_EQ(made[pptConfig]->Width, 7);
        Form.reset();
        DestroyHourvane();

        for (const QString& name : QDir(Folder->DataFolder()).entryList(QDir::Files))
            QFile::remove(Folder->DataFolder() + "/" + name);
    }
}

// Tests and later screens find the window's parts by their given names.
TEST_F(MainForm, GivenNamesFindTheirParts)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    for (const char* name :
         {"pnlUpdate", "pnlMain", "pnlHeader", "pnlPage", "shPageEdge", "pnlProjectNavigation",
          "pnFindProjects", "pnlFilters", "Label3", "mmDebug", "pnlProjects"})
        EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.findChild<THourvaneListBox*>(QStringLiteral("lbProjects")), form.ProjectList());
    for (const char* name :
         {"tmStartup", "tmRefresher", "tmCloud", "Timer1", "tmCheckCloudMessages", "tmUpdateGUI",
          "tmUpdateTable", "tmUpdateProjects", "tmSelectionChanged", "tmActivitySave"})
        EXPECT_NE(form.findChild<QTimer*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.TrayIcon()->TrayMenu().objectName(), QStringLiteral("pmTrayIcon"));
    EXPECT_EQ(form.ProjectMenu()->Menu().objectName(), QStringLiteral("pmProjects"));
}

// What a page asks of the window: a reload takes what another writer put in the data file, all
// or nothing; busy holds nest; a save on request.
TEST_F(MainForm, ShellReloadSaveAndBusy)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    IHourvaneShell& shell = form;
    ASSERT_EQ(GetHourvane()->Projects().Count(), 2);
    const double loaded = shell.LastSaveTime();
    EXPECT_GT(loaded, 0) << "the load counts: the hourly save waits an hour from it";

    // Another writer (a restore, say) leaves three projects.
    {
        THourvane other;
        TTreeFilerNode document;
        ASSERT_TRUE(LoadHourvaneData(other, DataFile, document));
        other.Projects().Add()->SetName(QStringLiteral("Restored"));
        ASSERT_TRUE(SaveHourvaneData(other, DataFile, false, nullptr));
    }
    EXPECT_TRUE(shell.Reload());
    EXPECT_EQ(GetHourvane()->Projects().Count(), 3);
    EXPECT_EQ(form.ProjectList()->VisibleCount(), 3) << "the list follows at once";

    // A damaged file changes nothing and says why.
    const QByteArray good = hvtest::ReadFileBytes(DataFile);
    hvtest::WriteFileBytes(DataFile, good.left(good.size() / 2));
    ClearBoxes();
    EXPECT_FALSE(shell.Reload());
    EXPECT_EQ(GetHourvane()->Projects().Count(), 3);
    EXPECT_EQ(Boxes().size(), 1);

    EXPECT_TRUE(shell.SaveNow(true));
    EXPECT_GE(shell.LastSaveTime(), loaded);
    EXPECT_EQ(form.SavesWritten(), 1);

    EXPECT_FALSE(shell.Busy());
    shell.BeginBusy();
    {
        THourvaneShellBusy nested(shell);
        EXPECT_TRUE(shell.Busy());
    }
    EXPECT_TRUE(shell.Busy()) << "the outer hold is still there";
    shell.EndBusy();
    EXPECT_FALSE(shell.Busy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A colour set in the model shows at once in the tray icon (while the project runs) and in the
// project list's row (running or not), without a refresh request or an event loop turn.
TEST_F(MainForm, AProjectColourSetInTheModelShowsAtOnce)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([] { return GetHourvane()->ActiveActivity() != nullptr; }, 3000));
    THourvaneProject* running = GetHourvane()->ActiveProject();
    THourvaneProject* idle = GetHourvane()->Projects()[0];
    ASSERT_NE(running, idle);
    THourvaneTray& tray = *form.TrayIcon();
    const auto& icon = static_cast<TRecordingTrayIcon&>(tray.Icon());
    THourvaneListBox& list = *form.ProjectList();

    // The tray frame as the panel gets it, inside the filled quarters and off the rim.
    const auto trayPixel = [&] {
        const QImage frame = icon.Icon().pixmap(24).toImage().convertToFormat(QImage::Format_RGB32);
        return QColor(frame.pixel(5, 18));
    };
    // The row's colour strip at the list's left edge, as the screen shows it.
    const auto rowPixel = [&](THourvaneProject* project) {
        int row = -1;
        for (int r = 0; r < list.Count(); ++r)
            if (list.RowProject(r) == project)
                row = r;
        EXPECT_GE(row, 0);
        const QImage shot = list.viewport()->grab().toImage();
        const QRect rect = list.ItemRect(row);
        const qreal ratio = shot.devicePixelRatio();
        return QColor(shot.pixel(qRound(2 * ratio), qRound(rect.center().y() * ratio)));
    };
    const struct
    {
        const char* Name;
        THourvaneProject* Project;
        TColor Color;
        bool Tray; // the tray takes the colour
    } cases[] = {{"running", running, 0x2F9E44, true},
                 {"stopped", idle, 0xB02A87, false},
                 {"running again", running, 0xD0D0D0, true}};
    for (const auto& c : cases) {
        const QColor trayBefore = trayPixel();
        c.Project->SetColor(c.Color);
        EXPECT_EQ(rowPixel(c.Project), ToQColor(c.Color)) << c.Name;
        if (c.Tray) {
            EXPECT_EQ(tray.IconsColor(), c.Color) << c.Name;
            EXPECT_EQ(trayPixel(), ToQColor(c.Color)) << c.Name;
            EXPECT_TRUE(tray.Animating()) << c.Name;
        } else {
            EXPECT_EQ(trayPixel(), trayBefore) << c.Name;
        }
    }
    // The name set in the model reaches the hint and the row.
    running->SetName(QStringLiteral("Quarterly report, final"));
    EXPECT_TRUE(icon.ToolTip().startsWith("Running: Quarterly report, final"))
        << qPrintable(icon.ToolTip());
    bool named = false;
    for (int r = 0; r < list.Count(); ++r)
        named = named || list.RowText(r) == QStringLiteral("Quarterly report, final");
    EXPECT_TRUE(named);
}

// Options set in the model reach the screens that show them through OptionsChanged, with no
// one else asking: the header's idle glyph and the tray take the inactive colour, the project
// list takes the sort order.
TEST_F(MainForm, OptionsSetInTheModelReachListHeaderAndTray)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    THourvane* root = GetHourvane();
    ASSERT_TRUE(QTest::qWaitFor([root] { return root->ActiveActivity() != nullptr; }, 3000));
    root->SetActiveActivity(nullptr);
    root->SetResetInactiveTimerColor(true);
    THourvaneListBox& list = *form.ProjectList();
    QWidget& header = form.Header();
    QApplication::processEvents();
    ASSERT_EQ(list.RowText(1), QStringLiteral("Website redesign"));

    hvtest::TPaintCounter headerPaints(&header);
    constexpr TColor green = 0x2F9E44;
    root->SetInactiveTimerColor(green);
    EXPECT_EQ(form.TrayIcon()->IconsColor(), green);
    EXPECT_TRUE(QTest::qWaitFor([&] { return headerPaints.Count > 0; }, 10000));
    // The glyph's lower left quarter, as the header paints it.
    const QImage shot = header.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(QColor(shot.pixel(qRound(24 * ratio), qRound(46 * ratio))), ToQColor(green));

    root->SetSortMode(smName);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return list.RowText(1) == QStringLiteral("Quarterly report"); }, 10000));
}

// The window sets up what the cloud needs of the program: every request names this build, and
// a project icon the cloud sends is kept in the data folder.
TEST_F(MainForm, CloudRequestsNameThisBuildAndItsIconsStayInTheDataFolder)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString seed = Dir.filePath(QStringLiteral("seed.json"));
    hvtest::WriteFileBytes(
        seed, R"({"accounts": [{"email": "ann@example.org", "password": "pw-ann", "name": "Ann",
        "role": 1, "status": 0, "userID": 7, "statusEx": 0}],
        "projects": [{"id": 5, "name": "Alpha", "imagehash": "h1"}],
        "members": {"5": [{"email": "ann@example.org", "options": 1}]},
        "icons": {"5": ")" +
                  png.toBase64() + R"("}})");
    QProcess cloud;
    QString error;
    const QString base = hvtest::StartFakeCloud(cloud, seed, error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    {
        hvtest::TRestUnitScope restUnit;
        CloudSite().URL = base + QStringLiteral("/hv104.php");
        CloudClientVersion().clear();
        CloudIconFolder().clear();
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        Create();
        THourvane* root = GetHourvane();
        root->SetCloudEmail(QStringLiteral("ann@example.org"));
        root->SetCloudPassword(QStringLiteral("pw-ann"));
        THourvaneProject* alpha = root->Projects().Add();
        alpha->SetUniqueName(QStringLiteral("Alpha"));
        alpha->SetdbID(5);
        const int64_t serial = alpha->Serial();
        THourvaneCloudService service;
        EXPECT_EQ(service.Synchronize({}, smFull), 0);

        THVANRestClient control(base + QStringLiteral("/control"), true);
        auto empty = TJSON::CreateFromString(QStringLiteral("{}"));
        const auto log = control.DoCall(QStringLiteral("log"), empty.get(), false);
        ASSERT_TRUE(log && log->Count() > 0);
        for (int i = 0; i < log->Count(); ++i) {
            const auto body =
                TJSON::CreateFromString(log->Item(i).ReadString(QStringLiteral("body")));
            EXPECT_EQ(body->ReadString(QStringLiteral("version"), QString()),
                      ProgramVersionInfo.BuildNr)
                << log->Item(i).ReadString(QStringLiteral("query")).toStdString();
        }
        const QString icon = Folder->DataFolder() + QStringLiteral("/Cache_Alpha.png");
        EXPECT_TRUE(QFileInfo::exists(icon));
        ASSERT_NE(root->ProjectBySerial(serial), nullptr);
        EXPECT_EQ(root->ProjectBySerial(serial)->ImageName(), icon);
        Form.reset();
        DestroyHourvane();
    }
    hvtest::StopFakeCloud(cloud);
    LoadCloudSiteSettings();
    CloudClientVersion().clear();
    CloudIconFolder().clear();
}

// The cloud button shows once the window binds its menu and drops the account menu down under
// it (the new-project dialog's way to the cloud too); a disconnect there is on disk at once and
// turns the glyph white.
TEST_F(MainForm, TheCloudButtonDropsDownTheAccountMenu)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    THourvane* root = GetHourvane();
    root->SetCloudEmail(QStringLiteral("ann@example.org"));
    root->SetCloudPassword(QStringLiteral("pw-ann"));
    root->SetCloudConnectionMode(cmConnected);
    EXPECT_TRUE(form.Header().btnCloud->isVisibleTo(&form.Header()));
    TDropDownFrame::ResetLastCloseTick();
    // Through the new-project dialog's second answer, as through the button.
    ASSERT_NE(form.ProjectPage(), nullptr);
    ASSERT_TRUE(form.ProjectPage()->Dialogs().CloudMenu != nullptr);
    form.ProjectPage()->Dialogs().CloudMenu();
    TCloudMenuFrame* menu = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* frame = window->findChild<TCloudMenuFrame*>())
            menu = frame;
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(TDropDownFrame::HostOf(menu), nullptr);
    EXPECT_EQ(menu->findChild<QLineEdit*>(QStringLiteral("edCloudEmail"))->text(),
              QStringLiteral("ann@example.org"));
    menu->btnDisconnectClick();
    EXPECT_EQ(form.Cloud()->GlyphColor(), TMainFormCloud::GlyphOffline);
    // On disk before anything else is saved.
    TTreeFilerNode onDisk;
    ASSERT_TRUE(onDisk.LoadFromXML(DataFile, false));
    EXPECT_EQ(onDisk.ReadInteger(QStringLiteral("CloudConnectionMode"), -1),
              static_cast<int>(cmDisconnected));
    TDropDownFrame::CloseFrame(menu);
    QApplication::processEvents();
    Form.reset();
    TTreeFilerNode document;
    DestroyHourvane();
    ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
    EXPECT_EQ(GetHourvane()->CloudConnectionMode(), cmDisconnected);
    EXPECT_EQ(GetHourvane()->CloudEmail(), QStringLiteral("ann@example.org"));
}

TEST_F(MainForm, FirstRunMakesTheInitialProjectsAndWritesThem)
{
    THourvaneMainForm& form = Create();
    EXPECT_GT(GetHourvane()->Projects().Count(), 0);
    EXPECT_EQ(form.SavesWritten(), 1) << "what the first run made is on disk at once";
    EXPECT_TRUE(QFile::exists(DataFile));
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainForm, UnreadableDataFileEndsTheStartAndWritesNothing)
{
    RealPrompter = true;
    const QByteArray garbage("<?xml version=\"1.0\"?><Hourvane><Projects>");
    QDir().mkpath(Folder->DataFolder());
    hvtest::WriteFileBytes(DataFile, garbage);
    THourvaneMainForm& form = Create();
    EXPECT_TRUE(form.Terminating());
    EXPECT_TRUE(form.LoadFailTerminated());
    EXPECT_EQ(form.ExitCode(), 1);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith("Cannot read the configuration \""))
        << qPrintable(Boxes()[0]);
    EXPECT_TRUE(Boxes()[0].endsWith("\".\r\nHourvane will be closed."));
    EXPECT_FALSE(form.isVisible());
    form.ApplicationOnTerminate(&form);
    EXPECT_FALSE(form.Save(pmsMessageOnError));
    EXPECT_EQ(form.SavesWritten(), 0);
    EXPECT_EQ(hvtest::ReadFileBytes(DataFile), garbage);
    EXPECT_EQ(QDir(Folder->DataFolder()).entryList(QDir::Files), QStringList{"HourvaneData.xml"});
}

TEST_F(MainForm, ARecoveryFileLeftByACrashIsOfferedAtStart)
{
    RealPrompter = true;
    struct TCase
    {
        TMessageBox::TButton Answer;
        bool Terminates;
        int Projects;
    };
    // The fixture has two projects; the recovery file holds a third.
    const TCase cases[] = {{TMessageBox::Close, true, 0},
                           {TMessageBox::Ok, false, 3},
                           {TMessageBox::Ignore, false, 2}};
    const QString recovery = Folder->DataFolder() + "/HourvaneData.recovery";
    for (const TCase& c : cases) {
        ASSERT_TRUE(hvtest::WriteShellFixture(recovery, false));
        {
            TTreeFilerNode document;
            ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), recovery, document));
            GetHourvane()->Projects().Add()->SetName("Only in the recovery file");
            ASSERT_TRUE(SaveHourvaneData(*GetHourvane(), recovery, false, nullptr));
            DestroyHourvane();
        }
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        const QByteArray before = hvtest::ReadFileBytes(DataFile);
        ClearBoxes();
        TMessageBox::SetNextAnswers({c.Answer});
        THourvaneMainForm& form = Create();
        EXPECT_EQ(TMessageBox::AnswersLeft(), 0u);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(Boxes()[0].startsWith("The application has been closed incorrectly."));
        EXPECT_EQ(form.Terminating(), c.Terminates) << c.Answer;
        EXPECT_EQ(form.LoadFailTerminated(), c.Terminates);
        EXPECT_EQ(form.ExitCode(), 0) << "the user chose to close";
        if (c.Terminates) {
            EXPECT_EQ(hvtest::ReadFileBytes(DataFile), before);
            EXPECT_TRUE(QFile::exists(recovery)) << "asked again at the next start";
        } else {
            EXPECT_EQ(GetHourvane()->Projects().Count(), c.Projects) << c.Answer;
            form.ApplicationOnTerminate(&form);
            EXPECT_FALSE(QFile::exists(recovery)) << "the save removes it";
        }
        Form.reset();
        DestroyHourvane();
        QFile::remove(recovery);
    }
}

// A data file gone from a folder that had saves (a backup lies there): the question offers to
// look for it, go on with new projects, or close.
TEST_F(MainForm, AMissingDataFileIsAskedForThroughTheMessageBox)
{
    RealPrompter = true;
    const struct
    {
        TMessageBox::TButton Answer;
        bool Terminates;
    } cases[] = {{TMessageBox::Close, true}, {TMessageBox::Ignore, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(hvtest::WriteShellFixture(Folder->DataFolder() + "/HourvaneData_1.bak", false));
        ClearBoxes();
        TMessageBox::SetNextAnswers({c.Answer});
        THourvaneMainForm& form = Create();
        EXPECT_EQ(TMessageBox::AnswersLeft(), 0u);
        ASSERT_EQ(TMessageBox::Shown().size(), 1u);
        const TMessageBox::TMessage& asked = TMessageBox::Shown()[0];
        EXPECT_EQ(asked.Kind, TMessageBox::TKind::Error);
        EXPECT_EQ(asked.Buttons, TMessageBox::Retry | TMessageBox::Ignore | TMessageBox::Close);
        EXPECT_EQ(asked.Default, TMessageBox::Retry);
        EXPECT_EQ(asked.Escape, TMessageBox::Ignore) << "closing the box goes on";
        EXPECT_EQ(form.Terminating(), c.Terminates) << c.Answer;
        EXPECT_EQ(form.ExitCode(), 0);
        EXPECT_EQ(QFile::exists(DataFile), !c.Terminates) << "new projects are written at once";
        if (!c.Terminates) {
            EXPECT_GT(GetHourvane()->Projects().Count(), 0);
        }
        Form.reset();
        DestroyHourvane();
        QFile::remove(DataFile);
    }
}

TEST_F(MainForm, AFailedSilentSaveWarnsInTheTrayOnceUntilASaveSucceeds)
{
    RealPrompter = true;
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    const auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
    const size_t before = icon.Messages().size();
    Ops->Fail = {"write HourvaneData.xml"};
    EXPECT_FALSE(form.Save(psmSilent));
    EXPECT_FALSE(form.Save(psmSilent));
    ASSERT_EQ(icon.Messages().size(), before + 1);
    EXPECT_EQ(icon.Messages().back().Text, "File did not save (medium not writable?)...");
    EXPECT_EQ(icon.Messages().back().Flags, bfWarning);
    EXPECT_TRUE(Boxes().isEmpty()) << "a silent save shows no message box";
    Ops->Fail.clear();
    EXPECT_TRUE(form.Save(psmSilent));
    EXPECT_EQ(form.SavesWritten(), 1);
    Ops->Fail = {"write HourvaneData.xml"};
    EXPECT_FALSE(form.Save(psmSilent));
    EXPECT_EQ(icon.Messages().size(), before + 2) << "warned again after the success";
    // Asked for, the failure is a message instead.
    EXPECT_FALSE(form.Save(pmsMessageOnError));
    EXPECT_EQ(Boxes(), QStringList{"File did not save (medium not writable?)..."});
    Ops->Fail.clear();
}

// A binary save that gave way to the XML form kept the data: the tray tells it as news, not
// as a failed save, and a real failure after it still warns.
TEST_F(MainForm, ABinarySaveThatFellBackToXmlInformsTheTray)
{
    RealPrompter = true;
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    SetBinaryFileMode(true);
    const auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
    const size_t before = icon.Messages().size();
    Ops->PlantBinaryFault = true;
    EXPECT_TRUE(form.Save(psmSilent));
    Ops->PlantBinaryFault = false;
    ASSERT_EQ(icon.Messages().size(), before + 1);
    const TRecordingTrayIcon::TMessage& news = icon.Messages().back();
    EXPECT_EQ(news.Flags, bfInfo);
    EXPECT_TRUE(news.Text.startsWith("Your data was saved in the XML form"))
        << news.Text.toStdString();
    EXPECT_TRUE(news.Text.contains("Nothing was lost")) << news.Text.toStdString();
    EXPECT_EQ(form.TrayIcon()->Tag(), bkSaveNews);
    EXPECT_TRUE(Boxes().isEmpty()) << "a silent save shows no message box";
    Ops->Fail = {"write HourvaneData.xml"};
    EXPECT_FALSE(form.Save(psmSilent));
    Ops->Fail.clear();
    ASSERT_EQ(icon.Messages().size(), before + 2);
    EXPECT_EQ(icon.Messages().back().Flags, bfWarning);
    SetBinaryFileMode(false);
}

TEST_F(MainForm, EveryPairOfTerminateRequestsSavesOnce)
{
    // Each source is what the program wires to the one terminate path: the tray menu, a close
    // without a notification area, the termination signals, the end of the event loop.
    const QDBusConnection noBus = QDBusConnection::connectToBus(QString(), "hv-none");
    THourvaneSessionWatch watch(noBus);
    ASSERT_TRUE(watch.InstallSignalHandlers());
    struct TSource
    {
        const char* Name;
        std::function<void(THourvaneMainForm&)> Fire;
    };
    const TSource sources[] = {
        {"menu", [](THourvaneMainForm& f) { f.ApplicationOnTerminate(&f); }},
        {"close",
         [](THourvaneMainForm& f) {
             QCloseEvent event;
             QCoreApplication::sendEvent(&f, &event);
         }},
        {"SIGTERM", [](THourvaneMainForm&) { std::raise(SIGTERM); }},
        {"SIGHUP", [](THourvaneMainForm&) { std::raise(SIGHUP); }},
        {"aboutToQuit", [](THourvaneMainForm& f) { f.ApplicationOnTerminate(nullptr); }},
    };
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    for (const TSource& first : sources) {
        for (const TSource& second : sources) {
            THourvaneMainForm& form = Create();
            QObject::connect(&watch, &THourvaneSessionWatch::TerminateRequested, &form,
                             [&form] { form.ApplicationOnTerminate(&form); });
            first.Fire(form);
            second.Fire(form);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(form.Terminating()) << first.Name << " + " << second.Name;
            EXPECT_EQ(form.SavesWritten(), 1) << first.Name << " + " << second.Name;
            // Nothing writes after the final save.
            EXPECT_FALSE(form.Save(pmsMessageOnError));
            Form.reset();
            DestroyHourvane();
        }
    }
}

TEST_F(MainForm, SignalDuringStartUpEndsTheProgramOnceCreationIsComplete)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    const QDBusConnection noBus = QDBusConnection::connectToBus(QString(), "hv-none");
    THourvaneSessionWatch watch(noBus);
    ASSERT_TRUE(watch.InstallSignalHandlers());
    THourvaneMainForm* made = nullptr;
    int requests = 0;
    QObject::connect(&watch, &THourvaneSessionWatch::TerminateRequested,
                     [&](const QString& source) {
                         ++requests;
                         EXPECT_EQ(source, "SIGINT");
                         ASSERT_NE(made, nullptr) << "the request waits for the window";
                         made->ApplicationOnTerminate(made);
                     });
    std::raise(SIGINT);
    made = &Create();
    EXPECT_FALSE(made->Terminating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return made->Terminating(); }, 3000));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(made->SavesWritten(), 1);
}

TEST_F(MainForm, SleepSavesTheStopAndWakeResumesWithinTheIdleTimeOut)
{
    struct TCase
    {
        int TimeOutMinutes;
        int AwayMinutes;
        bool Resumes;
    };
    const TCase cases[] = {{10, 5, true}, {10, 20, false}, {0, 600, true}};
    for (const TCase& c : cases) {
        TFakeClock clock(46000.4);
        TScopedClock scoped(clock);
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        THourvaneMainForm& form = Create();
        THourvane* root = GetHourvane();
        root->SetIdleReminderTimeOut(c.TimeOutMinutes);
        root->WakeUp();
        ASSERT_NE(root->ActiveActivity(), nullptr);
        const int64_t running = root->ActiveActivity()->ID();

        form.SystemSleep();
        EXPECT_EQ(root->ActiveActivity(), nullptr);
        EXPECT_EQ(form.SavesWritten(), 1) << "the stop is on disk before the machine sleeps";
        clock.AdvanceSeconds(c.AwayMinutes * 60.0);
        form.SystemWakeUp();
        EXPECT_EQ(root->ActiveActivity() != nullptr, c.Resumes) << c.AwayMinutes;
        if (c.Resumes) {
            EXPECT_EQ(root->ActiveActivity()->ID(), running);
        }
        Form.reset();
        DestroyHourvane();
    }
}

// A start-up question (recovery file, missing file, unreadable file) waits in a nested loop for
// as long as the user leaves it. Meanwhile no timer of the window may run: none may wake,
// refresh or save a model that is not loaded yet, and the files stay as they were until the
// answer. Afterwards the activity that ran at the last save comes back, once.
TEST_F(MainForm, AStartUpQuestionLeftOpenChangesNothingAndTheWakeUpFollowsTheLoad)
{
    using P = IDataFilePrompter;
    struct TCase
    {
        const char* Name;
        QStringList Files; // the fixture under these names in the data folder
        std::deque<P::TAnswer> Answers;
        bool Locate; // the locate prompt chooses the backup
        bool Damaged;
        bool Terminates;
        bool Resumes; // the fixture's running activity runs again
    };
    const TCase cases[] = {
        {"recovery, loaded",
         {"HourvaneData.xml", "HourvaneData.recovery"},
         {P::paOK},
         false,
         false,
         false,
         true},
        {"recovery, ignored",
         {"HourvaneData.xml", "HourvaneData.recovery"},
         {P::paIgnore},
         false,
         false,
         false,
         true},
        {"recovery, closed",
         {"HourvaneData.xml", "HourvaneData.recovery"},
         {P::paClose},
         false,
         false,
         true,
         false},
        {"missing, backup located",
         {"HourvaneData-00.bak"},
         {P::paRetry},
         true,
         false,
         false,
         true},
        {"missing, empty", {"HourvaneData-00.bak"}, {P::paIgnore}, false, false, false, false},
        {"unreadable", {"HourvaneData.xml"}, {}, false, true, true, false},
    };
    const QString dataFolder = Folder->DataFolder();
    for (const double held : {31.0, 3700.0}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << ", held " << held << " s");
            TFakeClock clock(46000.4);
            TScopedClock scoped(clock);
            QDir(dataFolder).removeRecursively();
            for (const QString& name : c.Files) {
                if (c.Damaged) {
                    QDir().mkpath(dataFolder);
                    hvtest::WriteFileBytes(dataFolder + "/" + name, "<?xml version=\"1.0\"?><Hou");
                } else {
                    ASSERT_TRUE(hvtest::WriteShellFixture(dataFolder + "/" + name, false));
                }
            }
            const QString recovery = dataFolder + "/HourvaneData.recovery";
            const auto snapshot = [&] {
                return std::make_pair(QFile::exists(DataFile) ? hvtest::ReadFileBytes(DataFile)
                                                              : QByteArray("(none)"),
                                      QFile::exists(recovery) ? hvtest::ReadFileBytes(recovery)
                                                              : QByteArray("(none)"));
            };
            const auto before = snapshot();
            int questions = 0;
            Hold = [&](QWidget& form) {
                ++questions;
                EXPECT_EQ(snapshot(), before);
                LetTimePass(form, clock, held);
                EXPECT_EQ(snapshot(), before) << "written while the question waited";
            };
            Answers = c.Answers;
            Located = c.Locate ? dataFolder + "/HourvaneData-00.bak" : QString();
            Messages.clear();
            THourvaneMainForm& form = Create();
            Hold = nullptr;
            EXPECT_GE(questions, 1);
            EXPECT_EQ(form.Terminating(), c.Terminates);
            if (c.Terminates) {
                EXPECT_EQ(snapshot(), before);
                EXPECT_EQ(form.SavesWritten(), 0);
            } else {
                // The start-up step comes 100 ms after creation; then half a minute of the
                // refresher on the loaded model.
                LetTimePass(form, clock, 31);
                THourvane* root = GetHourvane();
                ASSERT_EQ(root->ActiveProject() != nullptr, c.Resumes);
                if (c.Resumes) {
                    EXPECT_EQ(root->ActiveProject()->Name(), "Quarterly report");
                    // Stopped by the user, it stays stopped: the wake-up ran once.
                    root->ActiveProject()->SetActive(false);
                    LetTimePass(form, clock, 31);
                    EXPECT_EQ(root->ActiveActivity(), nullptr);
                }
            }
            Form.reset();
            DestroyHourvane();
        }
    }
}

// The program's own tray popup for one test; the stand-in again afterwards.
struct TScopedRealPopup
{
    TScopedRealPopup() { InstallHourvanePopup(); }
    ~TScopedRealPopup() { SetHourvanePopupFactory(nullptr); }
    TScopedRealPopup(const TScopedRealPopup&) = delete;
    TScopedRealPopup& operator=(const TScopedRealPopup&) = delete;
};

// A first run shows its window and, beside the icon, the popup, whatever order the desktop
// brings them in: the notification area may place the icon only after the program started, and
// the desktop may give the window the focus only after the popup showed. That focus is the
// program's own doing, not the user working in the window the popup covers: the popup stays.
// (The first case is the usual order, the window's focus before the icon.)
TEST_F(MainForm, AFirstRunShowsItsPopupWhateverOrderTheWindowAndTheTrayComeUpIn)
{
    const struct
    {
        const char* Name;
        bool HostAtStart;
        bool FocusAfterThePopup;
    } cases[] = {
        {"the window's focus, then the icon", true, false},
        {"the icon, then the window's focus", true, true},
        {"a notification area that comes up after the program", false, true},
    };
    const TScopedRealPopup realPopup;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A first run: the data folder without a data file or a backup.
        Form.reset();
        DestroyHourvane();
        QDir folder(Folder->DataFolder());
        for (const QString& file : folder.entryList(QDir::Files))
            ASSERT_TRUE(folder.remove(file));
        // Another program's window has the focus; the desktop may hand it to the new window
        // only once the popup is up.
        QWidget other;
        other.setGeometry(10, 10, 120, 80);
        other.show();
        TrayHost = c.HostAtStart;
        THourvaneMainForm& form = Create();
        ASSERT_TRUE(form.isVisible());
        if (c.FocusAfterThePopup)
            other.activateWindow();
        const QWindow* first = (c.FocusAfterThePopup ? &other : &form)->windowHandle();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == first; }, 10000));
        auto* alert = dynamic_cast<THourvaneAlert*>(&GetHourvane()->DA());
        ASSERT_NE(alert, nullptr);
        auto* icon = dynamic_cast<TRecordingTrayIcon*>(&form.TrayIcon()->Icon());
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(alert->Showing()) << "shown before the icon's corner is known";
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        icon->SetGeometry(QRect(screen.right() - 23, screen.top(), 24, 24));
        ASSERT_TRUE(QTest::qWaitFor([&] { return alert->Showing(); }, 10000));
        if (c.FocusAfterThePopup) {
            form.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return QGuiApplication::focusWindow() == form.windowHandle(); }, 10000));
        }
        QApplication::processEvents();
        EXPECT_TRUE(alert->Showing());
        EXPECT_TRUE(alert->Form().frameGeometry().intersects(form.frameGeometry()))
            << "the window leaves the popup no room beside it";
        EXPECT_EQ(GetHourvane()->PopupPosition(), dapTopRight);
    }
}

// A first run whose notification area does not come within the minute the popup waits for it:
// the window's focus was the program's doing only for that wait. A popup the user opens later
// (the icon's click once a panel came) closes for the window the user goes to work in, as any
// popup does, instead of only stepping aside from it for the rest of the run.
TEST_F(MainForm, AFirstRunsPopupThatNeverShowedLeavesLaterPopupsToTheUser)
{
    TFakeClock clock(46000.4);
    const TScopedClock scoped(clock);
    const TScopedRealPopup realPopup;
    QDir folder(Folder->DataFolder());
    for (const QString& file : folder.entryList(QDir::Files))
        ASSERT_TRUE(folder.remove(file));
    TrayHost = false;
    THourvaneMainForm& form = Create();
    ASSERT_TRUE(form.isVisible());
    auto* alert = dynamic_cast<THourvaneAlert*>(&GetHourvane()->DA());
    ASSERT_NE(alert, nullptr);
    auto* icon = dynamic_cast<TRecordingTrayIcon*>(&form.TrayIcon()->Icon());
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(alert->WaitsForIcon());
    clock.AdvanceSeconds(61);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alert->WaitsForIcon(); }, 10000));
    EXPECT_FALSE(alert->Showing()) << "no notification area came within the minute";

    // Later a panel comes; the user works in another program, clicks the icon, then goes to
    // the window under the popup.
    QWidget other;
    other.setGeometry(10, 10, 120, 80);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::focusWindow() == other.windowHandle(); }, 10000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    icon->SetGeometry(QRect(screen.right() - 23, screen.top(), 24, 24));
    icon->Click();
    ASSERT_TRUE(alert->Showing());
    ASSERT_TRUE(alert->Form().frameGeometry().intersects(form.frameGeometry()));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::focusWindow() == form.windowHandle(); }, 10000));
    QApplication::processEvents();
    EXPECT_FALSE(alert->Showing()) << "the window the user went to has no room beside it";
}

// The popup by keyboard: a press in it gives it the keys, so what is typed next goes to the
// popup and not to the window under it, which would hide it. Space on the pressed tile is the
// play click, Tab goes on through the popup's controls, each showing its focus.
TEST_F(MainForm, KeysTypedAfterAPressInThePopupGoToThePopup)
{
    const TScopedRealPopup realPopup;
    TrayHost = true;
    // No timer running: the fixture's, parked by the load, runs on at the start's wake, which a
    // loaded machine reaches before the press.
    ASSERT_TRUE(hvtest::WriteChangedShellFixture(DataFile, false, [](THourvane&) {}));
    THourvaneMainForm& form = Create();
    THourvane* root = GetHourvane();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* alert = dynamic_cast<THourvaneAlert*>(&root->DA());
    ASSERT_NE(alert, nullptr);
    root->Execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->Form().isVisible(); }, 10000));
    ASSERT_GT(alert->Projects().Count(), 1);
    ASSERT_EQ(root->ActiveProject(), nullptr);
    ASSERT_EQ(QGuiApplication::focusWindow(), form.windowHandle()) << "shown without the focus";

    // Pressed between its play and menu zones, the first tile does nothing yet.
    TProjectButton* tile = alert->Projects().GetButton(0);
    QWindow* popup = alert->Form().windowHandle();
    const QPoint middle = tile->mapTo(&alert->Form(), tile->rect().center());
    QTest::mouseClick(popup, Qt::LeftButton, {}, middle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == popup; }, 10000))
        << "the pressed popup takes the keys";
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space);
    EXPECT_TRUE(alert->Showing());
    ASSERT_NE(root->ActiveProject(), nullptr) << "Space on the tile starts its timer";
    EXPECT_EQ(static_cast<TProjectData*>(root->ActiveProject()), tile->Data());

    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
    EXPECT_TRUE(alert->Showing());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->window(), &alert->Form()) << qPrintable(focused->objectName());
    const QImage withFocus = focused->grab().toImage();
    alert->Projects().GetButton(0)->setFocus(Qt::OtherFocusReason);
    EXPECT_NE(focused->grab().toImage(), withFocus) << "the focus is seen";
    focused->setFocus(Qt::TabFocusReason);
    if (auto* next = dynamic_cast<TProjectButton*>(focused)) {
        const TProjectData* project = next->Data();
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        EXPECT_EQ(static_cast<TProjectData*>(root->ActiveProject()), project);
    }
}

// A reload (a restored backup) replaces every project: a popup that was showing shows the new
// ones instead of an empty list.
TEST_F(MainForm, AReloadRefillsAShowingPopup)
{
    const TScopedRealPopup realPopup;
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    THourvane* root = GetHourvane();
    auto* alert = dynamic_cast<THourvaneAlert*>(&root->DA());
    ASSERT_NE(alert, nullptr);
    root->Execute();
    ASSERT_TRUE(alert->Showing());
    const auto shown = [root] {
        int count = 0;
        for (THourvaneProject* project : root->Projects())
            count += project->Archived() ? 0 : 1;
        return count;
    };
    ASSERT_GT(shown(), 0);
    EXPECT_EQ(alert->Projects().Count(), shown());
    form.ReloadDataFile();
    EXPECT_TRUE(alert->Showing());
    EXPECT_EQ(alert->Projects().Count(), shown()) << "a tile for every project read";
}

// The resume question waits in the tray popup while the user starts a timer elsewhere: the
// start settles the question as No, so the later "Yes" cannot count the same minutes twice.
TEST_F(MainForm, AStartWhileTheResumeQuestionWaitsSettlesItAsNo)
{
    TFakeClock clock(46000.4);
    TScopedClock scoped(clock);
    const TScopedRealPopup realPopup;
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    const double lastSave = clock.Now();
    THourvaneMainForm& form = Create();
    THourvane* root = GetHourvane();
    root->SetIdleReminderTimeOut(5);
    clock.AdvanceSeconds(3600);
    LetTimePass(form, clock, 1);
    auto* alert = dynamic_cast<THourvaneAlert*>(&root->DA());
    ASSERT_NE(alert, nullptr);
    TProjectQuestionList& questions = alert->Projects().Questions();
    QPointer<TProjectQuestion> question = questions.ByDataType(ResumeQuestionDataType);
    ASSERT_NE(question, nullptr) << "an hour away asks";
    EXPECT_TRUE(
        question->CaptionText().startsWith("Activity in project Quarterly report was running"))
        << qPrintable(question->CaptionText());
    EXPECT_TRUE(alert->Showing()) << "the question comes up with the popup";

    // The tray click hides the popup; the question waits in it and is there at the next click.
    auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
    icon.Click();
    EXPECT_FALSE(alert->Showing());
    icon.Click();
    EXPECT_TRUE(alert->Showing());
    EXPECT_EQ(questions.ByDataType(ResumeQuestionDataType), question.data());

    THourvaneProject* other = root->Projects().GetProject(0);
    ASSERT_EQ(other->Name(), "Website redesign");
    form.ProjectList()->OnStartStop(form.ProjectList(), other);
    clock.AdvanceSeconds(600);
    // The user answers what is still open.
    if (TProjectQuestion* open = questions.ByDataType(ResumeQuestionDataType))
        open->QuestionAnswered(true);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(questions.ByDataType(ResumeQuestionDataType), nullptr);
    EXPECT_TRUE(question.isNull()) << "the panel went with the start";
    EXPECT_EQ(root->SleepActivity(), nullptr);
    ASSERT_EQ(root->ActiveProject(), other);
    const THourvaneActivityListOwner& parked = root->Projects().GetProject(1)->Activities();
    ASSERT_GT(parked.Count(), 0);
    EXPECT_NEAR(parked[parked.Count() - 1]->EndTime(), lastSave, 1.0 / 86400)
        << "ended where the last save left it, as No ends it";

    ASSERT_TRUE(form.Save(psmSilent));
    Form.reset();
    const auto document = Saved();
    std::vector<std::pair<double, double>> spans;
    for (THourvaneProject* project : GetHourvane()->Projects())
        for (int i = 0; i < project->Activities().Count(); ++i)
            spans.emplace_back(project->Activities()[i]->StartTime(),
                               project->Activities()[i]->StoredEndTime());
    for (size_t i = 0; i < spans.size(); ++i)
        for (size_t j = i + 1; j < spans.size(); ++j)
            EXPECT_FALSE(spans[i].first < spans[j].second - 1e-9 &&
                         spans[j].first < spans[i].second - 1e-9)
                << "activities " << i << " and " << j << " share time in the data file";
}

// The running and the parked activity of a data file, as a restart would find them: the
// names of their projects, empty when none.
QStringList TimerRoadIn(const QString& fileName)
{
    THourvane other;
    TTreeFilerNode document;
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(fileName, bytes));
    EXPECT_TRUE(LoadHourvaneDataBytes(other, bytes, document));
    const THourvaneActivity* running = other.SleepActivity();
    return running ? QStringList({running->Project()->Name()}) : QStringList();
}

// The files beside the data file with their bytes: the backups a save must leave alone.
std::map<QString, QByteArray> Backups(const QString& dataFile)
{
    std::map<QString, QByteArray> backups;
    const QDir folder = QFileInfo(dataFile).absoluteDir();
    for (const QString& name : folder.entryList({QStringLiteral("*.bak")}, QDir::Files))
        backups[name] = hvtest::ReadFileBytes(folder.filePath(name));
    return backups;
}

// Every change of the timer road (start, stop, sleep, wake, both answers to the resume
// question) is on disk within 2 s: the first change starts a wait of at most 2 s that later
// ones join, so a burst gives one save. Those saves leave the backups alone.
TEST_F(MainForm, TimerChangesAreWrittenWithinTwoSecondsAndLeaveTheBackups)
{
    TFakeClock clock(46000.4);
    TScopedClock scoped(clock);
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    THourvane* root = GetHourvane();
    EXPECT_FALSE(form.ActivitySavePending()) << "the load itself changes nothing on disk";
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] { return !form.ActivitySavePending() && !form.DataFile().SaveInProgress(); },
            10000);
    };
    // An option is a change of its own, written by a quick save too.
    root->SetIdleReminderTimeOut(10);
    ASSERT_TRUE(settled());
    const int optionSaves = form.SavesWritten();
    EXPECT_EQ(optionSaves, 1);
    const std::map<QString, QByteArray> backups = Backups(DataFile);

    THourvaneProject* website = root->Projects().GetProject(0);
    THourvaneProject* report = root->Projects().GetProject(1);
    website->SetActive(true);
    ASSERT_TRUE(form.ActivitySavePending());
    QTimer* pending = nullptr;
    for (QTimer* timer : form.findChildren<QTimer*>())
        if (timer->isSingleShot() && timer->isActive())
            pending = timer;
    ASSERT_NE(pending, nullptr);
    EXPECT_LE(pending->interval(), 2000);
    const int before = pending->remainingTime();
    report->SetActive(true);
    EXPECT_LE(pending->remainingTime(), before) << "a later change joins the wait";
    ASSERT_TRUE(settled());
    EXPECT_EQ(form.SavesWritten(), optionSaves + 1);
    EXPECT_EQ(TimerRoadIn(DataFile), QStringList({"Quarterly report"}));

    // A hundred clicks within a second: at most two saves, the last state on disk. The wait is
    // the real clock's, so a loaded machine that stretches the clicks past 2 s may add one save
    // per 2 s they took, never one per click.
    QElapsedTimer clicking;
    clicking.start();
    for (int click = 0; click < 100; ++click) {
        (click % 2 ? report : website)->SetActive(true);
        QTest::qWait(10);
    }
    const int stretched = static_cast<int>(clicking.elapsed() / 2000);
    ASSERT_TRUE(settled());
    EXPECT_LE(form.SavesWritten(), optionSaves + 3 + stretched);
    EXPECT_EQ(TimerRoadIn(DataFile), QStringList({"Quarterly report"}));

    // Asleep for 20 minutes, the resume question answered No: the answer is on disk, so a
    // restart asks nothing; a timer started then is there too.
    form.SystemSleep();
    clock.AdvanceSeconds(20 * 60);
    form.SystemWakeUp();
    ASSERT_NE(root->SleepActivity(), nullptr) << "the question is open";
    ASSERT_TRUE(settled());
    const int asked = form.SavesWritten();
    void* data = nullptr;
    root->ResumeQuestionAnswered(nullptr, data, ResumeQuestionDataType, false);
    ASSERT_TRUE(form.ActivitySavePending());
    ASSERT_TRUE(settled());
    EXPECT_EQ(form.SavesWritten(), asked + 1);
    EXPECT_EQ(TimerRoadIn(DataFile), QStringList());
    website->SetActive(true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(TimerRoadIn(DataFile), QStringList({"Website redesign"}));

    EXPECT_EQ(Backups(DataFile), backups) << "no timer change rotated a backup";
    // Edits that leave the timer road as it was ask for nothing.
    root->RaiseChange();
    EXPECT_FALSE(form.ActivitySavePending());
}

// A change of the model is what asks for the quick save, not the time passing: a program left
// alone with its timer running (the refresher, the running row, the popup's totals) writes
// nothing until its hourly save, and that one makes the backups however many quick saves came
// before it.
TEST_F(MainForm, AnIdleRunWritesOnlyTheHourlySave)
{
    TFakeClock clock(46000.4);
    TScopedClock scoped(clock);
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] { return !form.ActivitySavePending() && !form.DataFile().SaveInProgress(); },
            10000);
    };
    // The start-up step resumes the fixture's timer: one quick save.
    LetTimePass(form, clock, 3);
    ASSERT_TRUE(settled());
    ASSERT_NE(GetHourvane()->ActiveActivity(), nullptr);
    const int started = form.SavesWritten();
    const std::map<QString, QByteArray> backups = Backups(DataFile);
    for (int minute = 0; minute < 50; ++minute) {
        LetTimePass(form, clock, 60);
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(form.SavesWritten(), started) << "saves without a change";
    // Quick saves of changes all through the hour do not hold off the hourly one.
    for (int minute = 50; minute < 62; ++minute) {
        GetHourvane()->Projects().GetProject(0)->SetDescription(
            QStringLiteral("Minute %1").arg(minute));
        LetTimePass(form, clock, 60);
        ASSERT_TRUE(settled());
    }
    EXPECT_GE(form.SavesWritten(), started + 12);
    EXPECT_NE(Backups(DataFile), backups) << "the hourly save made its backups";
}

// Which saves rotate the backups: the hourly one, Ctrl+S and the final one do; the saves of
// the timer road write the data file alone. Ctrl+S keeps its caption until its save is done.
TEST_F(MainForm, OnlyTheHourlyTheKeyboardAndTheFinalSavesRotateTheBackups)
{
    TFakeClock clock(46000.4);
    TScopedClock scoped(clock);
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    THourvane* root = GetHourvane();
    root->SetBackupInterval(pbiHour);
    // The start-up step resumes the fixture's timer (a timer change of its own).
    QTest::qWait(300);
    QTimer* refresher = nullptr;
    for (QTimer* timer : form.findChildren<QTimer*>())
        if (timer->interval() == 30000)
            refresher = timer;
    ASSERT_NE(refresher, nullptr);
    // It runs only when this test says.
    refresher->stop();
    QShortcut* keyboard = form.findChild<QShortcut*>();
    ASSERT_NE(keyboard, nullptr);
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] { return !form.ActivitySavePending() && !form.DataFile().SaveInProgress(); },
            10000);
    };

    struct TCaller
    {
        const char* Name;
        std::function<void()> Save;
        bool Rotates;
    };
    int project = 0;
    const TCaller callers[] = {
        {"timer change", [&] { root->Projects().GetProject(project++ % 2)->SetActive(true); },
         false},
        {"sleep", [&] { form.SystemSleep(); }, false},
        {"wake", [&] { form.SystemWakeUp(); }, false},
        {"hourly",
         [&] {
             clock.AdvanceSeconds(3601);
             refresher->start(0);
             QTest::qWait(50);
             refresher->stop();
             refresher->setInterval(30000);
         },
         true},
        {"Ctrl+S",
         [&] {
             const QString caption = form.windowTitle();
             Q_EMIT keyboard->activated();
             EXPECT_EQ(form.windowTitle(), caption + " - Saving...");
             EXPECT_TRUE(QTest::qWaitFor([&] { return form.windowTitle() == caption; }, 10000))
                 << "the caption comes back once the save is done";
         },
         true},
        {"timer change again", [&] { root->Projects().GetProject(project++ % 2)->SetActive(true); },
         false},
        {"close", [&] { form.ApplicationOnTerminate(&form); }, true},
    };
    for (const TCaller& caller : callers) {
        SCOPED_TRACE(caller.Name);
        clock.AdvanceSeconds(2 * 3600);
        ASSERT_TRUE(settled());
        const std::map<QString, QByteArray> before = Backups(DataFile);
        const QByteArray old = hvtest::ReadFileBytes(DataFile);
        const int saves = form.SavesWritten();
        caller.Save();
        ASSERT_TRUE(settled());
        EXPECT_EQ(form.SavesWritten(), saves + 1);
        const std::map<QString, QByteArray> after = Backups(DataFile);
        if (!caller.Rotates) {
            EXPECT_EQ(after, before);
            continue;
        }
        // A rotating backup and a period backup of the file the data file left, new names
        // both (the clock moved on by two hours).
        int kept = 0;
        for (const auto& [name, bytes] : after) {
            if (before.count(name) && before.at(name) == bytes)
                continue;
            EXPECT_EQ(bytes, old) << name.toStdString();
            ++kept;
        }
        EXPECT_EQ(kept, 2);
    }
}

TEST_F(MainForm, WithATrayHostCloseHidesAndTheIconTogglesThePopup)
{
    const TScopedRealPopup realPopup;
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
    THourvanePopup& popup = GetHourvane()->DA();
    EXPECT_TRUE(form.HasTrayHost());
    EXPECT_TRUE(icon.Visible());
    EXPECT_FALSE(form.isVisible()) << "a tray program starts hidden";
    EXPECT_FALSE(popup.Showing()) << "hidden at the last save";
    icon.Click();
    EXPECT_TRUE(popup.Showing());
    EXPECT_FALSE(form.isVisible()) << "the icon shows the popup, not the window";
    icon.Click();
    EXPECT_FALSE(popup.Showing());
    // "Administer" in the popup brings the window.
    icon.Click();
    auto* alert = dynamic_cast<THourvaneAlert*>(&popup);
    ASSERT_NE(alert, nullptr);
    QTest::mouseClick(&alert->Form().PropertiesButton(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    QCloseEvent event;
    QCoreApplication::sendEvent(&form, &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Terminating()) << "closing only hides";
    icon.Click();
    icon.Click();
    EXPECT_FALSE(form.isVisible()) << "the icon leaves the window alone";
    // "Close Hourvane" is the way out.
    QAction* close = nullptr;
    for (QAction* item : form.TrayIcon()->TrayMenu().actions())
        if (item->text() == "Close Hourvane")
            close = item;
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_TRUE(form.Terminating());
    EXPECT_EQ(form.SavesWritten(), 1);
}

// Closing the window hides it while a notification area holds the icon, and ends the program
// while none does, whatever there was at the start: a panel may start after the program, or
// go away.
TEST_F(MainForm, ClosingTheWindowAsksForTheNotificationAreaThereIsNow)
{
    const struct
    {
        const char* Name;
        bool HostAtStart;
        bool HostAtClose;
    } cases[] = {
        {"an area that comes up after the program", false, true},
        {"an area that goes away", true, false},
        {"an area all along", true, true},
        {"never an area", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        TrayHost = c.HostAtStart;
        THourvaneMainForm& form = Create();
        auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
        icon.SetHostAvailable(c.HostAtClose);
        form.show();
        QCloseEvent event;
        QCoreApplication::sendEvent(&form, &event);
        EXPECT_EQ(form.Terminating(), !c.HostAtClose);
        if (c.HostAtClose) {
            EXPECT_FALSE(form.isVisible());
            // A later start still brings the window where there is no area to reach it from.
            icon.SetHostAvailable(false);
            form.InstanceMessageReceived(QStringLiteral(" --from-a-later-start"));
            EXPECT_TRUE(form.isVisible());
        }
        Form.reset();
        DestroyHourvane();
    }
}

// A later start shows the tray popup (the main window only where there is no notification
// area); the popup's place and state are what the next save keeps.
TEST_F(MainForm, SecondStartShowsThePopup)
{
    const TScopedRealPopup realPopup;
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "with a tray host" : "without a tray host");
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        TrayHost = host;
        THourvaneMainForm& form = Create();
        auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
        THourvanePopup& popup = GetHourvane()->DA();
        EXPECT_FALSE(popup.Showing());
        // A later start with "--window" brings the window up, and only the window.
        form.InstanceMessageReceived("--window");
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(popup.Showing());
        form.hide();
        form.InstanceMessageReceived(" --from-a-later-start");
        EXPECT_TRUE(popup.Showing());
        EXPECT_EQ(form.isVisible(), !host);
        EXPECT_TRUE(icon.Visible());
        // What the user sees is what the next start shows.
        const auto popupVisible = [&] {
            TTreeFilerNode document;
            EXPECT_TRUE(document.LoadFromXML(DataFile, false));
            return document.ReadBool("PopupVisible", false);
        };
        ASSERT_TRUE(form.Save(psmSilent));
        EXPECT_TRUE(popupVisible());
        popup.Close();
        ASSERT_TRUE(form.Save(psmSilent));
        EXPECT_FALSE(popupVisible());
        Form.reset();
        DestroyHourvane();
    }
}

// A start with "--window" opens the window at once, and not the popup the data file would show
// (the demo starts so beside a Hourvane the user runs); without it the popup comes back.
TEST_F(MainForm, AStartAskingForTheWindowOpensItInsteadOfThePopup)
{
    const TScopedRealPopup realPopup;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    TrayHost = true;
    {
        THourvaneMainForm& form = Create();
        form.InstanceMessageReceived(QString());
        ASSERT_TRUE(GetHourvane()->DA().Showing());
        ASSERT_TRUE(form.Save(psmSilent));
        Form.reset();
        DestroyHourvane();
    }
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "--window" : "a plain start");
        WindowAtStart = window;
        THourvaneMainForm& form = Create();
        EXPECT_EQ(form.isVisible(), window);
        EXPECT_EQ(GetHourvane()->DA().Showing(), !window);
        Form.reset();
        DestroyHourvane();
    }
}

// A window closed maximised opens maximised again: shown again after the close that only hides
// it, and at the next start after the program ended so; restored by the user, it takes the
// place it had before it was maximised, which is the place the data file keeps.
TEST_F(MainForm, AWindowClosedMaximisedOpensMaximisedAgain)
{
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    const auto maximised = [](const QWidget& form) {
        return form.isVisible() && form.isMaximized() &&
               form.frameGeometry() == form.screen()->availableGeometry();
    };
    QRect normal;
    {
        THourvaneMainForm& form = Create();
        form.FormProperties(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
        normal = QRect(form.pos(), form.size());
        form.showMaximized();
        QApplication::processEvents();
        ASSERT_TRUE(maximised(form));
        SCOPED_TRACE("closed and shown from the tray");
        QCloseEvent close;
        QCoreApplication::sendEvent(&form, &close);
        ASSERT_FALSE(form.isVisible());
        form.FormProperties(nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(maximised(form)) << "shown again maximised";
        // The program ends with the window closed maximised.
        QCoreApplication::sendEvent(&form, &close);
        form.ApplicationOnTerminate(&form);
        Form.reset();
    }
    {
        const auto document = Saved();
        EXPECT_TRUE(document->ReadBool("Maximized", false));
        EXPECT_EQ(QRect(document->ReadInteger("Left", -1), document->ReadInteger("Top", -1),
                        document->ReadInteger("Width", -1), document->ReadInteger("Height", -1)),
                  normal)
            << "the place before it was maximised";
        DestroyHourvane();
    }
    SCOPED_TRACE("the next start");
    THourvaneMainForm& form = Create();
    form.FormProperties(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    EXPECT_TRUE(maximised(form));
    form.showNormal();
    QApplication::processEvents();
    // Where it was: on a screen hardly wider than the window, the frame assumed before the
    // window shows may take a few pixels off its width.
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.pos(), normal.topLeft()) << "restored where it was";
    EXPECT_EQ(form.height(), normal.height());
    EXPECT_NEAR(form.width(), normal.width(), 8);
    ASSERT_TRUE(form.Save(psmSilent));
    Form.reset();
    EXPECT_FALSE(Saved()->ReadBool("Maximized", true)) << "restored, it stays so";
}

// The place stored is where the window stood, not one reported for a moment on its way (a window
// manager reports a window it just framed at the frame's corner until it tells where it is; a
// save then stored it with its title bar above the screen): a place is taken once the window
// stands there a moment.
TEST_F(MainForm, StoresThePlaceTheWindowStoodAtNotOneOnTheWay)
{
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    form.FormProperties(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The place is taken once the window has stood there its settling time, however late a
    // loaded machine runs the timer that takes it.
    const TMainWindowPlacer* placer = nullptr;
    for (QObject* child : form.children())
        if (const auto* found = dynamic_cast<const TMainWindowPlacer*>(child))
            placer = found;
    ASSERT_NE(placer, nullptr);
    QTest::qWait(TMainWindowPlacer::kSettleMs * 2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return placer->NormalPlace() == QRect(form.pos(), form.size()); }, 10000));
    const QRect stood(form.pos(), form.size());
    // Each save kept aside, read once the window is gone.
    const auto keep = [&](const QString& name) {
        ASSERT_TRUE(form.Save(psmSilent));
        ASSERT_TRUE(QFile::copy(DataFile, Dir.filePath(name)));
    };
    const QPoint onTheWay = stood.topLeft() + QPoint(30, 40);
    form.move(onTheWay);
    QApplication::processEvents();
    ASSERT_EQ(form.pos(), onTheWay);
    keep("moment.hvd");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return placer->NormalPlace().topLeft() == onTheWay; }, 10000));
    keep("stands.hvd");
    Form.reset();

    const auto stored = [&](const QString& name) {
        EXPECT_TRUE(QFile::remove(DataFile));
        EXPECT_TRUE(QFile::copy(Dir.filePath(name), DataFile));
        const auto document = Saved();
        return QRect(document->ReadInteger("Left", -1), document->ReadInteger("Top", -1),
                     document->ReadInteger("Width", -1), document->ReadInteger("Height", -1));
    };
    EXPECT_EQ(stored("moment.hvd"), stood) << "a place of a moment";
    EXPECT_EQ(stored("stands.hvd"), QRect(onTheWay, stood.size()))
        << "a place the window stands at";
}

// The window on a screen of a chosen size and scale. The offscreen platform takes its screens
// from a file at start, so the parent test runs this program again for each screen, naming the
// case in HV_SCREEN_CASE; there this test does the work.
TEST_F(MainForm, FitsTheScreenOfTheChildRun)
{
    if (qEnvironmentVariableIsEmpty("HV_SCREEN_CASE"))
        GTEST_SKIP() << "runs in the child runs of MainFormScreens.TheWindowFitsItsScreen";
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    std::cout << "screen " << area.width() << "x" << area.height() << " at "
              << screen->devicePixelRatio() << "\n";
    // Shown: the designed minimum where it fits, else all the screen has; the window with its
    // title bar and borders on the screen.
    const auto onScreen = [&](const THourvaneMainForm& form) {
        ASSERT_NE(form.windowHandle(), nullptr);
        const QRect room = area.marginsRemoved(form.windowHandle()->frameMargins());
        EXPECT_EQ(form.minimumSize(), QSize(1024, 600).boundedTo(room.size()));
        // From 960 x 540 (1920 x 1080 at 200 %) up, what the pages need fits too: a window held
        // at less than its layout's minimum cuts its lowest controls, and a window manager that
        // keeps that minimum runs it off the screen.
        if (area.width() >= 960 && area.height() >= 540) {
            const QSize needs = form.minimumSizeHint();
            EXPECT_LE(needs.width(), room.width()) << "the pages need " << needs.width();
            EXPECT_LE(needs.height(), room.height()) << "the pages need " << needs.height();
        }
        const QRect frame = form.frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    };
    {
        SCOPED_TRACE("first run: the default size, shown");
        THourvaneMainForm& form = Create();
        ASSERT_TRUE(form.isVisible());
        onScreen(form);
        if (area.height() >= 640 && area.width() >= 1024) {
            EXPECT_EQ(form.size(), QSize(1024, 640)) << "the designed size where it fits";
        }
        // A screen as wide as 1920 pixels at 200 %: the activity table shows its totals
        // without a horizontal bar.
        if (area.width() >= 960) {
            const auto* table = form.findChild<TActivityTable*>();
            ASSERT_NE(table, nullptr);
            QApplication::processEvents();
            EXPECT_EQ(table->ScrollBars(), ssVertical) << table->width();
        }
        Form.reset();
        DestroyHourvane();
    }
    {
        // Made by hand or by a tool (the demo data): centred as on a first run, not in the
        // screen's corner.
        SCOPED_TRACE("a data file without the window's place");
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        THourvaneMainForm& form = Create();
        form.FormProperties(nullptr);
        onScreen(form);
        // Centred by the frame assumed before the window manager tells it, which differs from
        // the one drawn by a title bar's height at most.
        const QPoint off = form.frameGeometry().center() - area.center();
        EXPECT_LE(std::abs(off.x()), AssumedWindowFrame().left()) << off.x();
        EXPECT_LE(std::abs(off.y()), AssumedWindowFrame().top()) << off.y();
        Form.reset();
        DestroyHourvane();
    }
    struct TStored
    {
        QRect Bounds;
        bool Kept; // where it fits, the stored place and size stay
    };
    const TStored stored[] = {{{0, 0, 1900, 1000}, false},
                              {{-40, -30, 3000, 2000}, false},
                              {{50, 50, 1100, 700}, area.contains(QRect(50, 50, 1100, 700))}};
    for (const TStored& c : stored) {
        SCOPED_TRACE(testing::Message()
                     << "stored " << c.Bounds.width() << "x" << c.Bounds.height());
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        {
            TTreeFilerNode document;
            ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
            ASSERT_TRUE(SaveHourvaneData(*GetHourvane(), DataFile, false, [&](TTreeFilerNode& d) {
                d.WriteInteger("Left", c.Bounds.left());
                d.WriteInteger("Top", c.Bounds.top());
                d.WriteInteger("Width", c.Bounds.width());
                d.WriteInteger("Height", c.Bounds.height());
            }));
            DestroyHourvane();
        }
        THourvaneMainForm& form = Create();
        EXPECT_LE(form.width(), area.width());
        EXPECT_LE(form.height(), area.height());
        // The stored place is the outer window's, title bar included; the size the inner one's.
        if (c.Kept) {
            EXPECT_EQ(form.frameGeometry().topLeft(), c.Bounds.topLeft());
            EXPECT_EQ(form.size(), c.Bounds.size());
        }
        form.FormProperties(nullptr);
        onScreen(form);
        if (c.Kept) {
            ASSERT_TRUE(form.Save(psmSilent));
            Form.reset();
            const auto document = Saved();
            EXPECT_EQ(QRect(document->ReadInteger("Left", -1), document->ReadInteger("Top", -1),
                            document->ReadInteger("Width", -1),
                            document->ReadInteger("Height", -1)),
                      c.Bounds)
                << "saved as it was read, so a window does not move at each start";
        }
        Form.reset();
        DestroyHourvane();
    }
}

TEST(MainFormScreens, TheWindowFitsItsScreen)
{
    if (!qEnvironmentVariableIsEmpty("HV_SCREEN_CASE"))
        GTEST_SKIP() << "the child run";
    struct TCase
    {
        const char* Name;
        int Width; // device pixels
        int Height;
        int Scale;
    };
    // Logical 960 x 540: the designed 1024 x 600 would run off it. Then a screen where it fits,
    // and a small one.
    const TCase cases[] = {{"1920x1080 at 200 %", 1920, 1080, 2},
                           {"1920x1080 at 100 %", 1920, 1080, 1},
                           {"1280x800 at 200 %", 1280, 800, 2}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString config = dir.filePath("screens.json");
        hvtest::WriteFileBytes(config, QStringLiteral(R"({"screens": [{"name": "screen", "x": 0,
            "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
            "dpr": %3}]})")
                                           .arg(c.Width / c.Scale)
                                           .arg(c.Height / c.Scale)
                                           .arg(c.Scale)
                                           .toUtf8());
        // The platform takes the screen's size in logical pixels.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        environment.insert("HV_SCREEN_CASE", c.Name);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=MainForm.FitsTheScreenOfTheChildRun"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        // The child saw the screen it was given.
        EXPECT_TRUE(output.contains(QStringLiteral("screen %1x%2 at %3")
                                        .arg(c.Width / c.Scale)
                                        .arg(c.Height / c.Scale)
                                        .arg(c.Scale)
                                        .toUtf8()))
            << output.toStdString();
    }
}

TEST_F(MainForm, Screenshot)
{
    const QByteArray folder = qgetenv("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    for (int i = 0; i < 12; ++i)
        GetHourvane()->Projects().Add()->SetName(
            QStringLiteral("Client project with a rather long name number %1").arg(i + 1));
    form.RequestProjectsUpdate();
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ProjectList()->VisibleCount() == 14; }, 3000));
    const QString name = QStringLiteral("%1/main-window@%2x.png")
                             .arg(QString::fromLocal8Bit(folder))
                             .arg(qRound(form.devicePixelRatioF()));
    EXPECT_TRUE(form.grab().save(name));
}

} // namespace

// The end of the program stops long work that runs its steps under a progress box (a print, a
// PDF, a folder's copy) at its next step: the box reads as cancelled once the save is done,
// instead of the work running to its end before the program can.
TEST_F(MainForm, TerminateCancelsTheWorkUnderAProgressBox)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    QProgressDialog progress(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0, 100,
                             &form);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    form.ApplicationOnTerminate(&form);
    EXPECT_TRUE(form.Terminating());
    EXPECT_EQ(form.SavesWritten(), 1);
    EXPECT_TRUE(progress.wasCanceled());
}

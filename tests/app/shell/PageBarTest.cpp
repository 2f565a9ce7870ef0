// The main window's header and page bar: the page switch between every pair of pages, the
// silent save after an invoice change, the bar's places with and without its hidden buttons,
// the timer glyph and the triangle as painted, the help and bug-report buttons and the intro
// tour's steps; pictures of the header, and of the whole window on a real X server.

#include "app/dialogs/ActivityTimerBookForm.h"
#include "app/dialogs/SelectTimeForm.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneWebViews.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/shell/MainFormIntro.h"
#include "app/tray/TrayIcon.h"
#include "controls/HourvanePage.h"
#include "controls/MervoTransparentButton.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "controls/TransparentButton.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoBrowseURL.h"
#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

#include "../AppTestSupport.h"
#include "TestSupport.h"
#include "tests/grid/SaveBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>

namespace {

const THVANPageType AllPages[] = {pptProject,  pptReport,  pptConfig,
                                  pptInvoices, pptClients, pptUsers};

// A page that counts how often it was shown and left, and may refuse to be left.
class TCountingPage final : public THourvanePage
{
public:
    using THourvanePage::THourvanePage;
    void Initialize() override { ++Shown; }
    bool Leave() override
    {
        ++Left;
        FocusOnLeave = window()->focusWidget();
        return !Refuse;
    }
    int Shown = 0;
    int Left = 0;
    bool Refuse = false;
    QWidget* FocusOnLeave = nullptr;
};

// Records what would have opened instead of opening it.
class TRecordingLauncher : public IBrowserLauncher
{
public:
    QStringList Opened;
    QString DefaultBrowser() override { return QStringLiteral("/usr/bin/true"); }
    bool StartBrowser(const QString&, const QStringList& arguments) override
    {
        Opened.append(arguments.join(QLatin1Char(' ')));
        return true;
    }
    bool OpenWithDesktop(const QUrl& url) override
    {
        Opened.append(url.toString());
        return true;
    }
};

class PageBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        DataFile = Folder->DataFolder() + "/HourvaneData.xml";
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        IntroTour().CancelHints();
        Form.reset();
        DestroyHourvane();
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
        Folder.reset();
    }

    // The window with counting pages in every row; the project page's placeholders carry the
    // names the intro tour points at when Placeholders is set.
    THourvaneMainForm& Create(bool counting = true, bool placeholders = false)
    {
        THourvaneMainFormServices services;
        services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
        services.Pages = [this, counting, placeholders](THourvanePageStack& stack) {
            if (!counting)
                return;
            for (THVANPageType type : AllPages)
                stack.SetFactory(type, [this, type, placeholders](IHourvaneShell& shell,
                                                                  QWidget* parent) {
                    auto* page =
                        new TCountingPage(shell, QStringLiteral("page%1").arg(int(type)), parent);
                    Pages[type] = page;
                    if (type == pptProject) {
                        Table = new TFloatGrid(page);
                        Table->setObjectName(QStringLiteral("Table"));
                        Table->SetColCount(3);
                        Table->SetFormats(
                            {QStringLiteral("f"), QStringLiteral("$"), QStringLiteral("0.00")});
                        Table->SetRowCount(3);
                        Table->InitializeGrid();
                        Table->setGeometry(10, 10, 400, 120);
                    }
                    if (type == pptProject && placeholders) {
                        for (const char* name :
                             {"btnAddProject", "Edit1", "ImgProject", "ColorPickerButton1",
                              "btnAddActivity", "btnHideInactive"}) {
                            auto* control = new QWidget(page);
                            control->setObjectName(QString::fromLatin1(name));
                        }
                        auto* grid = new TFloatGrid(page);
                        grid->setObjectName(QStringLiteral("pgHourTable"));
                    }
                    return page;
                });
        };
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
        Form->resize(1100, 640);
        return *Form;
    }

    static TColor FaceOf(const TTransparentButton* button)
    {
        if (const auto* glyph = dynamic_cast<const TMvTransparentButton*>(button))
            return glyph->GlyphFontColor();
        return button->FontColor();
    }

    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString DataFile;
    std::map<THVANPageType, TCountingPage*> Pages;
    TFloatGrid* Table = nullptr;
    std::unique_ptr<THourvaneMainForm> Form;
};

// Every page from every page, the same page again included: the page shows and is initialized
// each time, the page left is asked to leave, the navigation column goes with the project
// page, and only the button of the page in front is yellow. Nothing is saved without an
// invoice change.
TEST_F(PageBar, EveryPageFromEveryPage)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    THourvaneHeader& header = form.Header();
    QWidget* navigation = form.findChild<QWidget*>(QStringLiteral("pnlProjectNavigation"));
    ASSERT_NE(navigation, nullptr);
    for (THVANPageType from : AllPages) {
        for (THVANPageType to : AllPages) {
            form.SetPageType(from);
            ASSERT_EQ(form.PageType(), from);
            const int shown = Pages.count(to) ? Pages[to]->Shown : 0;
            const int left = Pages[from]->Left;
            form.SetPageType(to);
            SCOPED_TRACE(testing::Message() << "from " << int(from) << " to " << int(to));
            EXPECT_EQ(form.PageType(), to);
            EXPECT_EQ(header.PageType(), to);
            EXPECT_EQ(form.Pages().currentWidget(), Pages[to]);
            EXPECT_EQ(Pages[to]->Shown, shown + 1) << "shown again is initialized again";
            EXPECT_EQ(Pages[from]->Left, left + (from != to ? 1 : 0));
            EXPECT_EQ(navigation->isVisibleTo(&form), to == pptProject);
            for (THVANPageType other : AllPages) {
                const TColor expected =
                    other == to ? THourvaneHeader::FrontFaceColor : TColor(clWhite);
                EXPECT_EQ(FaceOf(header.PageButton(other)), expected) << int(other);
            }
        }
    }
    EXPECT_EQ(form.SavesWritten(), 0);
    EXPECT_FALSE(header.btnUsers->isVisibleTo(&form)) << "until the cloud grants user management";
}

// Without invoices in use the invoices and clients buttons hide and their pages are not
// shown; with invoices in use again both come back.
TEST_F(PageBar, InvoicesNotInUseHideTheirPages)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    THourvaneHeader& header = form.Header();
    GetHourvane()->Invoices().SetUse(false);
    form.SetPageType(pptReport);
    EXPECT_FALSE(header.btnInvoices->isVisibleTo(&form));
    EXPECT_FALSE(header.btnClients->isVisibleTo(&form));
    for (THVANPageType page : {pptInvoices, pptClients}) {
        form.SetPageType(page);
        EXPECT_EQ(form.PageType(), pptReport);
        EXPECT_EQ(Pages.count(page), 0u) << "never made";
    }
    GetHourvane()->Invoices().SetUse(true);
    form.SetPageType(pptInvoices);
    EXPECT_EQ(form.PageType(), pptInvoices);
    EXPECT_TRUE(header.btnClients->isVisibleTo(&form));
}

// An invoice change while the invoices page is in front: showing that page again saves
// nothing, leaving it saves silently once, and the next switch saves no more. A change while
// another page is in front, or a leave the page refuses, saves nothing.
TEST_F(PageBar, LeavingInvoicesAfterAChangeSavesOnce)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    THourvaneEvents& events = GetHourvane()->Events();
    form.SetPageType(pptReport);
    events.NotifyInvoices();
    form.SetPageType(pptProject);
    EXPECT_EQ(form.SavesWritten(), 0) << "changed on another page";

    form.SetPageType(pptInvoices);
    events.NotifyInvoices();
    EXPECT_TRUE(form.InvoiceChanged());
    form.SetPageType(pptInvoices);
    EXPECT_EQ(form.SavesWritten(), 0) << "the same page again";
    Pages[pptInvoices]->Refuse = true;
    form.SetPageType(pptClients);
    EXPECT_EQ(form.PageType(), pptInvoices);
    EXPECT_EQ(form.SavesWritten(), 0) << "the page did not let go";
    EXPECT_TRUE(form.InvoiceChanged());
    Pages[pptInvoices]->Refuse = false;
    form.SetPageType(pptClients);
    EXPECT_EQ(form.SavesWritten(), 1);
    EXPECT_FALSE(form.InvoiceChanged());
    form.SetPageType(pptProject);
    EXPECT_EQ(form.SavesWritten(), 1);
}

// The bar lies right-aligned, eight pixels from the edge, without gaps: hidden buttons leave
// none, Reports and Projects always end it. A wider window moves it all along.
TEST_F(PageBar, FormResizeClosesTheGapsOfHiddenButtons)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(false);
    form.show();
    THourvaneHeader& header = form.Header();
    const struct
    {
        bool Invoices;
        bool Support;
        bool Cloud;
        std::vector<QWidget*> Order; // left to right
    } cases[] = {
        {true,
         true,
         true,
         {header.btnProjects, header.btnReports, header.btnInvoices, header.btnClients,
          header.btnCloud, header.btnBugReport, header.btnHelp, header.btnSettings}},
        {false,
         true,
         true,
         {header.btnProjects, header.btnReports, header.btnCloud, header.btnBugReport,
          header.btnHelp, header.btnSettings}},
        {true,
         false,
         false,
         {header.btnProjects, header.btnReports, header.btnInvoices, header.btnClients,
          header.btnHelp, header.btnSettings}},
        {false,
         false,
         false,
         {header.btnProjects, header.btnReports, header.btnHelp, header.btnSettings}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Invoices << c.Support << c.Cloud);
        GetHourvane()->Invoices().SetUse(c.Invoices);
        form.SetPageType(pptProject);
        header.SetSupportURL(c.Support ? QStringLiteral("https://support.example") : QString());
        header.SetCloudAvailable(c.Cloud);
        for (int width : {1100, 1300}) {
            form.resize(width, 640);
            QApplication::processEvents();
            ASSERT_EQ(header.width(), width);
            EXPECT_EQ(c.Order.back()->geometry().right() + 1, width - 8);
            for (size_t i = 0; i + 1 < c.Order.size(); ++i) {
                EXPECT_TRUE(c.Order[i]->isVisible()) << c.Order[i]->objectName().toStdString();
                EXPECT_EQ(c.Order[i]->geometry().right() + 1, c.Order[i + 1]->x())
                    << c.Order[i]->objectName().toStdString();
            }
            int visible = 0;
            for (QWidget* button : header.findChildren<TTransparentButton*>())
                visible += button->isVisible() ? 1 : 0;
            EXPECT_EQ(visible, int(c.Order.size())) << "nothing else shows";
        }
    }
}

QColor PixelAt(const QImage& image, QPoint logical)
{
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(logical.x() * ratio + ratio / 2),
                            int(logical.y() * ratio + ratio / 2));
}

// The timer glyph leaves out the quarter of the tray's frame, in the running project's colour;
// the triangle sits under the button of the page in front, in the colour of the project in
// view, and follows the button when the bar closes a gap.
TEST_F(PageBar, GlyphQuarterAndTriangleAsPainted)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(false);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return GetHourvane()->ActiveActivity() != nullptr; }, 3000));
    THourvaneHeader& header = form.Header();
    const QColor background = ToQColor(THourvaneHeader::HeaderColor);
    const QColor timer = ToQColor(GetHourvane()->ActiveProject()->Color());
    int frame = 0;
    header.IconIndex = [&frame] { return frame; };
    const QRect glyph = THourvaneHeader::GlyphRect();
    const int q = glyph.width() / 4;
    const QPoint quarters[] = {glyph.topLeft() + QPoint(3 * q, q),
                               glyph.topLeft() + QPoint(3 * q, 3 * q),
                               glyph.topLeft() + QPoint(q, 3 * q), glyph.topLeft() + QPoint(q, q)};
    for (frame = 0; frame < 8; ++frame) {
        const QImage image = header.grab().toImage();
        for (int quarter = 0; quarter < 4; ++quarter)
            EXPECT_EQ(PixelAt(image, quarters[quarter]), quarter == frame % 4 ? background : timer)
                << "frame " << frame << " quarter " << quarter;
    }

    const THourvaneProject* selected = form.ProjectList()->Selected();
    const QColor mark = ToQColor(selected ? selected->Color() : TColor(clWhite));
    const auto under = [&header](const QWidget* button) {
        return QPoint(button->x() + button->width() / 2, header.height() - 2);
    };
    // Wider, the bar moves right and the triangle with it.
    form.SetPageType(pptProject);
    const QPoint before = under(header.btnProjects);
    form.resize(form.width() + 150, form.height());
    QApplication::processEvents();
    ASSERT_EQ(under(header.btnProjects), before + QPoint(150, 0));
    EXPECT_EQ(PixelAt(header.grab().toImage(), before + QPoint(150, 0)), mark);
    EXPECT_EQ(PixelAt(header.grab().toImage(), before), background);
    for (bool invoices : {true, false}) {
        GetHourvane()->Invoices().SetUse(invoices);
        for (THVANPageType page : {pptProject, pptReport, pptConfig, pptInvoices, pptClients}) {
            form.SetPageType(page);
            if (form.PageType() != page)
                continue;
            const QImage image = header.grab().toImage();
            for (THVANPageType other :
                 {pptProject, pptReport, pptConfig, pptInvoices, pptClients}) {
                const QWidget* button = header.PageButton(other);
                if (button->isHidden())
                    continue;
                EXPECT_EQ(PixelAt(image, under(button)), other == page ? mark : background)
                    << "page " << int(page) << " button " << int(other) << " invoices " << invoices;
            }
        }
    }
}

// A click on a page button takes the focus before the page changes, so a cell editor open on
// the page commits first.
TEST_F(PageBar, APageButtonTakesTheFocusBeforeTheSwitch)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Table->setFocus();
    Table->FocusCell(2, 1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Table->hasFocus(); }, 10000));
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(QApplication::focusWidget(), &five);
    ASSERT_TRUE(Table->EditorActive());
    THourvaneHeader& header = form.Header();
    QTest::mouseClick(header.btnReports, Qt::LeftButton, {}, header.btnReports->rect().center());
    EXPECT_EQ(form.PageType(), pptReport);
    EXPECT_EQ(Pages[pptProject]->FocusOnLeave, header.btnReports);
    EXPECT_FALSE(Table->EditorActive());
    EXPECT_DOUBLE_EQ(Table->GetCell(2, 1), 5) << "stored before the page went";
    QTest::mouseClick(header.btnSettings, Qt::LeftButton, {}, header.btnSettings->rect().center());
    EXPECT_EQ(form.PageType(), pptConfig);
    QTest::mouseClick(header.btnProjects, Qt::LeftButton, {}, header.btnProjects->rect().center());
    EXPECT_EQ(form.PageType(), pptProject);
    if (IntroTour().Enabled && !IntroTour().IsGroupHandled(QStringLiteral("Project"))) {
        EXPECT_EQ(IntroTour().ActiveGroup(), QStringLiteral("Project"));
    }
}

// The page bar by keyboard alone: Ctrl+1 to Ctrl+6 switch pages in the bar's order (a cell
// being typed committed first, as by a click; a hidden page's key does nothing), Tab walks the
// bar left to right, the focused button shows its focus, and Space or Enter on it does what a
// click does.
TEST_F(PageBar, TheKeyboardSwitchesPages)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWindow* window = form.windowHandle();
    THourvaneHeader& header = form.Header();
    Table->setFocus();
    Table->FocusCell(2, 1, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Table->hasFocus(); }, 10000));
    QTest::keyClick(window, Qt::Key_7);
    ASSERT_TRUE(Table->EditorActive());
    QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(form.PageType(), pptReport);
    EXPECT_EQ(Pages[pptProject]->FocusOnLeave, header.btnReports) << "the focus first";
    EXPECT_DOUBLE_EQ(Table->GetCell(2, 1), 7) << "stored before the page went";
    const std::pair<Qt::Key, THVANPageType> keys[] = {{Qt::Key_6, pptConfig},
                                                      {Qt::Key_3, pptInvoices},
                                                      {Qt::Key_4, pptClients},
                                                      {Qt::Key_1, pptProject}};
    for (const auto& [key, page] : keys) {
        QTest::keyClick(window, key, Qt::ControlModifier);
        EXPECT_EQ(form.PageType(), page) << int(page);
    }
    GetHourvane()->Invoices().SetUse(false);
    QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(form.PageType(), pptProject) << "no invoices page in use";
    QTest::keyClick(window, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(form.PageType(), pptProject) << "no users page offered";
    GetHourvane()->Invoices().SetUse(true);

    // Tab along the bar; each button shows where the focus is.
    header.btnProjects->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return header.btnProjects->hasFocus(); }, 10000));
    const QImage unfocused = header.btnReports->grab().toImage();
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(header.btnReports->hasFocus());
    EXPECT_NE(header.btnReports->grab().toImage(), unfocused) << "the focus is seen";
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(form.PageType(), pptReport);
    for (QWidget* next :
         {static_cast<QWidget*>(header.btnInvoices), static_cast<QWidget*>(header.btnClients)}) {
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << qPrintable(next->objectName());
    }
    // The glyphs the build shows, then the settings at the right edge.
    for (int i = 0; i < 6 && !header.btnSettings->hasFocus(); ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->parentWidget(), &header)
            << qPrintable(QApplication::focusWidget()->objectName());
    }
    ASSERT_TRUE(header.btnSettings->hasFocus());
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(form.PageType(), pptConfig);
    const bool help = header.HelpDown();
    header.btnHelp->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_NE(header.HelpDown(), help) << "Space on the help button is its click";
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(header.HelpDown(), help);
}

// The help button stays down and switches the help balloons, and the data file keeps its
// state; the bug-report button opens the support site's page, and without a site it hides.
TEST_F(PageBar, HelpAndBugReportButtons)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(false);
    form.show();
    THourvaneHeader& header = form.Header();
    EXPECT_TRUE(header.HelpDown()) << "the stored state";
    EXPECT_TRUE(BalloonHintsEnabled);
    QTest::mouseClick(header.btnHelp, Qt::LeftButton, {}, header.btnHelp->rect().center());
    EXPECT_FALSE(header.HelpDown());
    EXPECT_FALSE(BalloonHintsEnabled);
    QTest::mouseClick(header.btnHelp, Qt::LeftButton, {}, header.btnHelp->rect().center());
    EXPECT_TRUE(header.HelpDown());
    EXPECT_TRUE(BalloonHintsEnabled);
    QTest::mouseClick(header.btnHelp, Qt::LeftButton, {}, header.btnHelp->rect().center());
    Form->ApplicationOnTerminate(nullptr);
    Form.reset();
    {
        TTreeFilerNode document;
        DestroyHourvane();
        ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
        EXPECT_FALSE(document.ReadBool(QStringLiteral("HelpEnabled"), true));
        DestroyHourvane();
    }
    THourvaneMainForm& again = Create(false);
    THourvaneHeader& bar = again.Header();
    TRecordingLauncher launcher;
    SetBrowserLauncher(&launcher);
    const struct
    {
        const char* Site;
        const char* Opens;
    } sites[] = {{"", nullptr},
                 {"https://support.example", "https://support.example/bugreport/"},
                 {"https://support.example/", "https://support.example/bugreport/"}};
    for (const auto& site : sites) {
        bar.SetSupportURL(QString::fromLatin1(site.Site));
        EXPECT_EQ(bar.btnBugReport->isHidden(), site.Opens == nullptr) << site.Site;
        if (!site.Opens)
            continue;
        launcher.Opened.clear();
        Q_EMIT bar.BugReportClicked();
        ASSERT_EQ(launcher.Opened.size(), 1);
        EXPECT_TRUE(launcher.Opened.front().endsWith(QString::fromLatin1(site.Opens)))
            << launcher.Opened.front().toStdString();
    }
    SetBrowserLauncher(nullptr);
    BalloonHintsEnabled = false;
}

// The web-link viewer is offered where the user's settings ask for it (the value
// "HourvaneWebView" of the key "Software\Mervo"): its button shows, and a click opens the selected
// project's links over the activity table.
TEST_F(PageBar, TheWebViewButtonOpensTheProjectsLinks)
{
    QTemporaryDir registry;
    const TScopedRegistryRoot root(registry.path());
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered);
        ASSERT_TRUE(TRegistry(QStringLiteral("\\Software\\Mervo"))
                        .WriteBool(QStringLiteral("HourvaneWebView"), offered));
        THourvaneMainForm& form = Create(false);
        form.show();
        THourvaneHeader& header = form.Header();
        EXPECT_EQ(header.btnWebView->isVisible(), offered);
        if (offered) {
            THourvaneProject* project = form.ProjectList()->Selected();
            ASSERT_NE(project, nullptr);
            project->SetDescription(QStringLiteral("Notes\n[Wiki=https://wiki.example.org/p]"));
            form.SetPageType(pptConfig);
            QTest::mouseClick(header.btnWebView, Qt::LeftButton, {},
                              header.btnWebView->rect().center());
            EXPECT_EQ(form.PageType(), pptProject);
            auto* page = dynamic_cast<THourvaneProjectPage*>(form.Pages().Page(pptProject));
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(page->WebLinks().isVisible());
            ASSERT_EQ(page->WebLinks().Links().size(), 1);
            EXPECT_EQ(page->WebLinks().Links()[0].Caption, QStringLiteral("Wiki"));
            EXPECT_FALSE(page->Table().isVisible());
        }
        Form.reset();
        DestroyHourvane();
    }
}

// The eleven steps in their order, each at its control with its stem and offsets; a control
// that is not there gets no step. The window also makes the application's balloon component.
TEST_F(PageBar, IntroStepsInOrder)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(true, true);
    const struct
    {
        const char* Group;
        const char* Title;
        const char* Target;
        const char* ValueName;
        TJvBalloonPosition Stem;
        int X;
        int Y;
    } expected[] = {
        {"Project", "Add new project", "btnAddProject", nullptr, bpRightUp, 0, 4},
        {"Project", "Project name", "Edit1", nullptr, bpRightUp, 10, 5},
        {"Project", "Project image", "ImgProject", nullptr, bpRightUp, 0, 1},
        {"Project", "Project color", "ColorPickerButton1", nullptr, bpRightUp, 0, 1},
        {"Project", "Activity table", "pgHourTable", nullptr, bpLeftUp, 20, 20},
        {"Project", "Add and delete activity", "btnAddActivity", nullptr, bpRightUp, 0, 4},
        {"Project", "Show inactive activity", "btnHideInactive", nullptr, bpRightUp, 0, 4},
        {"Report", "Projects", "btnProjects", nullptr, bpAuto, 0, 0},
        {"ProjectGrid", "Duration", "pgHourTable", "Duration", bpAuto, 0, 0},
        {"ProjectGrid", "Status", "pgHourTable", "Status", bpAuto, 0, 0},
        {"Project", "Help hints", "btnHelp", nullptr, bpLeftDown, 0, 0},
    };
    TQuickHelpIntro tour;
    EXPECT_EQ(CreateMainFormIntro(tour, form), 11);
    ASSERT_EQ(tour.Items().size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        const auto& e = expected[i];
        const TQuickHelpIntroItem* item = tour.Items()[i].get();
        SCOPED_TRACE(e.Title);
        EXPECT_EQ(item->Group, QString::fromLatin1(e.Group));
        EXPECT_EQ(item->Title, QString::fromLatin1(e.Title));
        EXPECT_FALSE(item->Text.isEmpty());
        QWidget* target = form.findChild<QWidget*>(QString::fromLatin1(e.Target));
        ASSERT_NE(target, nullptr);
        if (e.ValueName) {
            const auto* cell = dynamic_cast<const TQuickHelpIntroFloatGridItem*>(item);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->FloatGrid.data(), target);
            EXPECT_EQ(cell->ValueName, QString::fromLatin1(e.ValueName));
        } else {
            const auto* control = dynamic_cast<const TQuickHelpIntroControlItem*>(item);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->Control.data(), target);
            EXPECT_EQ(control->StemLocation, e.Stem);
            EXPECT_EQ(control->OffsetX, e.X);
            EXPECT_EQ(control->OffsetY, e.Y);
        }
    }
    // A second window's controls take the same steps, which keep whether they were seen.
    tour.Items()[0]->Status = qsActivated;
    EXPECT_EQ(CreateMainFormIntro(tour, form), 11);
    EXPECT_EQ(tour.Items().size(), 11u);
    EXPECT_EQ(tour.Items()[0]->Status, qsActivated);

    // Only the page bar's own targets on a window without the project page's controls.
    QWidget bare;
    auto* projects = new QWidget(&bare);
    projects->setObjectName(QStringLiteral("btnProjects"));
    auto* help = new QWidget(&bare);
    help->setObjectName(QStringLiteral("btnHelp"));
    TQuickHelpIntro partial;
    EXPECT_EQ(CreateMainFormIntro(partial, bare), 2);
    ASSERT_EQ(partial.Items().size(), 2u);
    EXPECT_EQ(partial.Items()[0]->Title, QStringLiteral("Projects"));
    EXPECT_EQ(partial.Items()[1]->Title, QStringLiteral("Help hints"));
    EXPECT_EQ(help->toolTip(),
              partial.Items()[1]->Text + QStringLiteral("~") + QStringLiteral("Help hints"));

    // The window's own steps are in the process tour, and its balloon component.
    EXPECT_TRUE(
        std::any_of(IntroTour().Items().begin(), IntroTour().Items().end(),
                    [](const auto& item) { return item->Title == "Show inactive activity"; }));
    const auto balloons = form.findChildren<TQuickHelpBalloonHint*>();
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons.front()->DefaultHeader, QStringLiteral("Hourvane"));
    EXPECT_EQ(balloons.front()->DefaultIcon, ikCustom);
    EXPECT_EQ(balloons.front()->CustomAnimationStyle, atNone);
    EXPECT_TRUE(balloons.front()->UseBalloonAsApplicationHint());
}

// The header on each page, with every button the bar can show and with the hidden ones gone.
TEST_F(PageBar, Screenshot)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(false);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return GetHourvane()->ActiveActivity() != nullptr; }, 3000));
    THourvaneHeader& header = form.Header();
    const QString suffix = QStringLiteral("@%1x.png").arg(qRound(form.devicePixelRatioF()));
    header.SetSupportURL(QStringLiteral("https://support.example"));
    header.SetCloudAvailable(true);
    // The pointer away from the bar: no button shows hot.
    QTest::mouseMove(&form, QPoint(form.width() / 2, form.height() - 10));
    QApplication::processEvents();
    for (TTransparentButton* button : header.findChildren<TTransparentButton*>()) {
        if (button->MouseInControl()) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
        }
    }
    const std::pair<THVANPageType, const char*> shots[] = {{pptProject, "page-bar-projects"},
                                                           {pptReport, "page-bar-reports"},
                                                           {pptConfig, "page-bar-settings"},
                                                           {pptInvoices, "page-bar-invoices"},
                                                           {pptClients, "page-bar-clients"}};
    for (const auto& [page, name] : shots) {
        form.SetPageType(page);
        EXPECT_TRUE(header.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + suffix));
    }
    // The pointer over a page button and over a glyph button.
    form.SetPageType(pptProject);
    for (TTransparentButton* button :
         {header.btnReports, static_cast<TTransparentButton*>(header.btnCloud)}) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(button, &enter);
    }
    EXPECT_TRUE(header.grab().save(folder + QStringLiteral("/page-bar-hover") + suffix));
    for (TTransparentButton* button :
         {header.btnReports, static_cast<TTransparentButton*>(header.btnCloud)}) {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
    }
    header.SetSupportURL(QString());
    header.SetCloudAvailable(false);
    GetHourvane()->Invoices().SetUse(false);
    form.SetPageType(pptReport);
    EXPECT_TRUE(header.grab().save(folder + QStringLiteral("/page-bar-no-invoices") + suffix));
}

// --- The whole window on a real X server (make screenshots runs it under Xvfb) ---

// Runs Shoot on the next modal dialog of type T once it is on the screen, then closes it.
template <typename T> void WhenModal(std::function<void(QDialog&)> shoot)
{
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, shoot] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        timer->stop();
        timer->deleteLater();
        QTest::qWait(300);
        shoot(*dialog);
        dialog->reject();
    });
    timer->start();
}

QString ScaleName()
{
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    return scale.isEmpty() ? QStringLiteral("1") : QString::fromLatin1(scale);
}

TEST(PageBarDesktop, ScreenshotsOnTheDemoData)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "pictures of a real X server: HV_SHOT_DIR and QT_QPA_PLATFORM=xcb";
    QDir().mkpath(folder);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    hvtest::TScopedProgramFolder programFolder(dir.path());
    QProcess generator;
    generator.start(QStringLiteral(HV_DEMO_DATA),
                    {"--program", dir.path() + "/hourvane", "--count", "2000"});
    ASSERT_TRUE(generator.waitForFinished(120000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    TMessageBox::SetNextAnswers({});

    THourvaneMainFormServices services;
    services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
    auto form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
    ASSERT_FALSE(form->Terminating());
    form->resize(1180, 720);
    form->FormProperties(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::qWait(800);
    const QString scale = ScaleName();
    const auto save = [&](const QPixmap& picture, const QString& name) {
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_TRUE(picture.save(QStringLiteral("%1/%2@%3.png").arg(folder, name, scale)));
    };
    QScreen* screen = form->screen();
    save(screen->grabWindow(form->winId()), QStringLiteral("desktop-main-project"));
    form->OnPageChange(pptConfig);
    QTest::qWait(300);
    save(screen->grabWindow(form->winId()), QStringLiteral("desktop-main-settings"));
    form->OnPageChange(pptProject);
    IntroTour().CancelHints();
    QTest::qWait(300);

    WhenModal<QDialog>([&](QDialog& dialog) {
        save(dialog.screen()->grabWindow(dialog.winId()), QStringLiteral("desktop-select-time"));
    });
    double time = Now();
    QPoint place(-1, -1);
    TSelectTimeForm::Execute(time, place, 0, form.get());

    const THourvaneProject* project = GetHourvane()->Projects().GetByName("Website relaunch");
    ASSERT_NE(project, nullptr);
    WhenModal<QDialog>([&](QDialog& dialog) {
        save(dialog.screen()->grabWindow(dialog.winId()), QStringLiteral("desktop-add-activity"));
    });
    {
        TActivityTimerBookForm book(form.get());
        TActivityChoice choice;
        book.Execute(place, *project, choice);
    }

    IntroTour().CancelHints();
    form->ApplicationOnTerminate(nullptr);
    form.reset();
    DestroyHourvane();
    TMessageBox::EndScript();
}

// The intro tour's steps belong to the page they were started on: one waiting to show on the
// project page is dropped when another page comes, instead of pointing into it a moment later.
TEST_F(PageBar, APageChangeDropsTheTourStepWaitingToShow)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(true, true);
    form.show();
    const bool enabled = IntroTour().Enabled;
    IntroTour().Reset();
    form.OnPageChange(pptProject);
    ASSERT_NE(IntroTour().PendingItem(), nullptr);
    EXPECT_EQ(IntroTour().PendingItem()->Group, QStringLiteral("Project"));
    form.OnPageChange(pptReport);
    EXPECT_EQ(IntroTour().PendingItem(), nullptr);
    EXPECT_FALSE(IntroTour().Timer()->isActive());
    EXPECT_EQ(IntroTour().Balloon(), nullptr);
    IntroTour().Enabled = enabled;
}

// The tour on the main window gives way to a modal box of ours, here the save box of the
// activity table's export: a step due while the box is up waits for it, and a balloon on screen
// when the box opens leaves the screen until the box closes, then shows again at its step.
// Neither floats over the box.
TEST_F(PageBar, TheTourGivesWayToTheExportSaveBox)
{
    hvtest::TScopedSaveBoxHome home;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(false);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* table = form.findChild<TFloatGrid*>(QStringLiteral("pgHourTable"));
    ASSERT_NE(table, nullptr);
    const bool enabled = IntroTour().Enabled;
    IntroTour().Reset();
    const auto showing = [] {
        const TQuickHelpBalloonHint* balloon = IntroTour().Balloon();
        return balloon && balloon->Active() && balloon->BalloonWindow()->isVisible();
    };
    // Looks while the export's save box is up, then cancels it.
    const auto exportLooking = [&](int wait, const char* what) {
        bool looked = false;
        QTimer::singleShot(0, table, [&looked, wait, what, &showing] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no save box came up";
            QTest::qWait(wait);
            EXPECT_FALSE(showing()) << what;
            looked = true;
            box->reject();
        });
        EXPECT_FALSE(table->ExportData());
        EXPECT_TRUE(looked);
    };

    form.OnPageChange(pptProject);
    ASSERT_NE(IntroTour().PendingItem(), nullptr);
    const QString step = IntroTour().PendingItem()->Title;
    // Well past the second the step waits for.
    exportLooking(1800, "a step due under the box");
    ASSERT_TRUE(QTest::qWaitFor(showing, 10000));
    EXPECT_EQ(IntroTour().Balloon()->Data().RHeader, step);

    exportLooking(200, "a balloon shown before the box");
    EXPECT_TRUE(QTest::qWaitFor(showing, 10000));
    EXPECT_EQ(IntroTour().Balloon()->Data().RHeader, step);
    IntroTour().CancelHints();
    IntroTour().Enabled = enabled;
}

// The tour's balloons on the main window as the user meets them: the first step at the add
// button and the project name's step at its box.
TEST_F(PageBar, TourBalloonScreenshot)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(false);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const bool enabled = IntroTour().Enabled;
    IntroTour().Reset();
    const QString suffix = QStringLiteral("@%1x.png").arg(qRound(form.devicePixelRatioF()));
    form.OnPageChange(pptProject);
    for (const char* name : {"tour-add-project", "tour-project-name"}) {
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return IntroTour().Balloon() && IntroTour().Balloon()->Active(); }, 10000));
        QTest::qWait(400);
        TQuickHelpBalloonWindowEx& balloon = *IntroTour().Balloon()->BalloonWindow();
        const QRect area = form.geometry().united(balloon.geometry());
        QImage image(area.size() * form.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(form.devicePixelRatioF());
        image.fill(QColor(0x3A, 0x6E, 0xA5));
        {
            QPainter painter(&image);
            painter.drawPixmap(form.geometry().topLeft() - area.topLeft(), form.grab());
            const QPoint at = balloon.geometry().topLeft() - area.topLeft();
            if (!balloon.mask().isEmpty())
                painter.setClipRegion(balloon.mask().translated(at));
            painter.drawPixmap(at, balloon.grab());
        }
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + QLatin1String(name) + suffix));
        // "Next >>" goes on to the following step.
        QTest::mouseClick(&balloon, Qt::LeftButton, {}, balloon.LinkRects()[1].center());
    }
    IntroTour().CancelHints();
    IntroTour().Enabled = enabled;
}

} // namespace

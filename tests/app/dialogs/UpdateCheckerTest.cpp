/*
 * Runs the update check against a local https server and follows it from the index over the PAD
 * files to the dialog, the bar, the launcher and the main window's tray balloon. Tests put answers
 * into a table of paths, start a check, and then assert both its outcome and the paths that were
 * asked for. The network part runs on worker threads and the completion arrives through the event
 * loop, so results are read only after waiting for the threads and then serving events. The table
 * and the request log are shared with the server's handler under one mutex. The certificate
 * authority, the message box script and the index address are process-wide, so tests set them and
 * clear them again.
 */
#include "app/dialogs/UpdateUnit.h"

#include "app/shell/HourvaneMainForm.h"
#include "app/shell/ProgramVersion.h"
#include "app/tray/MainFormTray.h"
#include "app/tray/TrayIcon.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDownload.h"
#include "core/services/MervoThreads.h"

#include "../AppTestSupport.h"
#include "../RecordingLauncher.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Leaves the body unset, so a path missing from the table looks to the checker like a file the
// server does not have.
TLocalHttpServer::TAnswer NotFound()
{
    TLocalHttpServer::TAnswer answer;
    answer.Status = 404;
    return answer;
}

// The version and the extra part are pasted in unescaped, so a caller passes well-formed XML. The
// extra part lands just before the closing root tag, beside Program_Info and not inside it, which
// is where the tests put their Message element.
QByteArray Pad(const char* version, const QByteArray& extra = {})
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML_DIZ_INFO>"
                             "<Program_Info><Program_Name>Hourvane</Program_Name>"
                             "<Program_Version>") +
           version +
           "</Program_Version><Program_Release_Status>Major Update</Program_Release_Status>"
           "<Program_Change_Info>Faster saves</Program_Change_Info></Program_Info>"
           "<Program_Descriptions><English><Char_Desc_2000>A time tracker</Char_Desc_2000>"
           "</English></Program_Descriptions><Web_Info><Download_URLs><Primary_Download_URL>"
           "https://example.org/download/hourvane.deb</Primary_Download_URL></Download_URLs>"
           "</Web_Info><MervoChanges>- Reports print faster - The tray popup remembers its "
           "place</MervoChanges>" +
           extra + "</XML_DIZ_INFO>";
}

// An https server with the index and the channels' PAD files, the download trusted through the
// test authority, a recording launcher and the state file in a fresh folder.
class UpdateChecker : public ::testing::Test
{
protected:
    // The order matters: the server needs the certificates, and the addresses in the index come
    // from the running server. A failing ASSERT here ends the set-up, and googletest then skips
    // the test body.
    void SetUp() override
    {
        fCerts = TTestCertificates::Make(fDir.path());
        ASSERT_TRUE(fCerts.Error.isEmpty()) << fCerts.Error.toStdString();
        fServer = std::make_unique<TLocalHttpServer>(fCerts.ServerCertificate, fCerts.ServerKey);
        ASSERT_TRUE(fServer->IsRunning()) << fServer->Error().toStdString();
        TMervoDownload::SetCAFile(fCerts.CAFile);
        // A failed check the user asked for tells it in a box: recorded, none shown.
        TMessageBox::SetNextAnswers({});
        // Every request is logged and answered from the table (404 for what it lacks).
        fServer->SetHandler([this](const TLocalHttpServer::TRequest& request) {
            // The lock is held until the return value has been copied out of the table, so a test
            // that replaces an answer at the same moment cannot change it halfway.
            std::lock_guard lock(fLogLock);
            // Logged before the lookup, so requests answered with 404 appear in the log too.
            fLog << QString::fromLatin1(request.Target);
            const auto found = fAnswers.find(request.Target);
            return found == fAnswers.end() ? NotFound() : found->second;
        });
        SetIndex(true, true);
        // The index names /main.xml while the answer is stored under /main.php, because the
        // checker turns a PAD address into its PHP form before asking.
        Answer("/main.php", TLocalHttpServer::TAnswer::Ok(Pad("2.1")));
        Answer("/beta.php", TLocalHttpServer::TAnswer::Ok(Pad("2.5.0.0")));
        Answer("/alpha.php", TLocalHttpServer::TAnswer::Ok(Pad("2.3")));
        Update.SoftwareURL = fServer->Url("/software.xml");
        Update.EXEVersion = QStringLiteral("2.0.0.0");
        Update.ConfigFile = fDir.filePath(QStringLiteral("Updater.xml"));
        // The labels are read while the form exists and kept as plain strings, because the tests
        // look at them after the check has ended.
        Update.OnFormShown = [this](TUpdateForm& form) {
            ++Forms;
            FormTitle = form.findChild<QLabel*>(QStringLiteral("Label1"))->text();
            // isHidden looks at the panel's own hide flag, so the answer does not depend on
            // whether the form around it is on screen yet. A hidden panel is recorded as an empty
            // message.
            FormMessage = form.findChild<QWidget*>(QStringLiteral("pnlMessage"))->isHidden()
                              ? QString()
                              : form.findChild<QLabel*>(QStringLiteral("mmMessage"))->text();
            // Called last, so a test's hook may click a button in the form after title and message
            // have been recorded.
            if (OnForm)
                OnForm(form);
        };
    }
    // Both settings are static and would otherwise carry over into the next test in the same
    // process.
    void TearDown() override
    {
        TMervoDownload::SetCAFile(QString());
        TMessageBox::EndScript();
    }

    // The main channel is listed in any case; a false flag leaves out that channel's element. The
    // call replaces the stored /software.xml, so it also repairs an index that a table row has
    // damaged or removed.
    void SetIndex(bool beta, bool alpha)
    {
        QByteArray index = "<?xml version=\"1.0\"?>\n<software><HVAN1><MAIN>" +
                           fServer->Url("/main.xml").toUtf8() + "</MAIN>";
        if (beta)
            index += "<BETA>" + fServer->Url("/beta.xml").toUtf8() + "</BETA>";
        if (alpha)
            index += "<ALPHA>" + fServer->Url("/alpha.xml").toUtf8() + "</ALPHA>";
        index += "<UPDATE>https://example.org/hourvane/update?from=app</UPDATE></HVAN1></software>";
        Answer("/software.xml", TLocalHttpServer::TAnswer::Ok(index));
    }
    // Runs a check to its end, the completion served.
    void Run(TUpdateOptions options)
    {
        Update.Execute(options);
        Finish();
    }
    // Waiting comes first, because the completion is posted from the worker and there is nothing
    // to serve before the worker is done. Several rounds of events follow, since handling one
    // event may post another. A timeout after 15 seconds is reported, but the test goes on.
    void Finish()
    {
        EXPECT_TRUE(WorkerThreads().WaitForThreads(15000));
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    }
    void Answer(const QByteArray& path, const TLocalHttpServer::TAnswer& answer)
    {
        std::lock_guard lock(fLogLock);
        fAnswers[path] = answer;
    }
    // Hands out the log and empties it in one step under the lock. Called as a bare statement it
    // discards what was asked so far, so the next call returns only the requests made since.
    QStringList Requests()
    {
        std::lock_guard lock(fLogLock);
        QStringList all = fLog;
        fLog.clear();
        return all;
    }

    // Declared first and so destroyed last: the certificates and the state file stay on disk until
    // the server and the checker are gone.
    QTemporaryDir fDir;
    TTestCertificates fCerts;
    std::unique_ptr<TLocalHttpServer> fServer;
    std::mutex fLogLock;
    QStringList fLog;
    std::map<QByteArray, TLocalHttpServer::TAnswer> fAnswers;
    TUpdate Update;
    int Forms = 0;
    QString FormTitle;
    QString FormMessage;
    std::function<void(TUpdateForm&)> OnForm;
};

TEST_F(UpdateChecker, VersionsCompareByParts)
{
    struct TCase
    {
        const char* Low;
        const char* High;
    };
    const TCase ordered[] = {{"1.9.0.5", "2.0"},      {"2.0.0.0", "2.0.0.1"}, {"2.9", "2.10"},
                             {"1.999", "2.0"},        {"1.0.0.999", "1.0.1"}, {"x.1", "0.2"},
                             {"1.2.3.4", "1.2.3.5.9"}};
    for (const TCase& c : ordered)
        EXPECT_LT(VersionToNumber(QString::fromLatin1(c.Low)),
                  VersionToNumber(QString::fromLatin1(c.High)))
            << c.Low << " < " << c.High;
    const TCase same[] = {{"2.1", "2.1.0.0"}, {"2.1.0", "2.1.0.0"}, {"3.5000", "3.999"},
                          {" 2.1 ", "2.1"},   {"2.1.0.0.7", "2.1"}, {"", "0.0.0.0"}};
    for (const TCase& c : same)
        EXPECT_EQ(VersionToNumber(QString::fromLatin1(c.Low)),
                  VersionToNumber(QString::fromLatin1(c.High)))
            << c.Low << " == " << c.High;
    // Many parts never overflow.
    EXPECT_GT(VersionToNumber(QStringLiteral("999.999.999.999.999.999.999")), 0);
    // The PHP rule changes the last segment only.
    EXPECT_EQ(PHPAddress(QStringLiteral("https://a.example/v1.2/pads/main.xml?x=1.xml")),
              QStringLiteral("https://a.example/v1.2/pads/main.php?x=1.xml"));
    // Without an extension in the last segment, .php is appended. The dot in v1.2 belongs to an
    // earlier segment and must not be taken for an extension.
    EXPECT_EQ(PHPAddress(QStringLiteral("https://a.example/v1.2/pad")),
              QStringLiteral("https://a.example/v1.2/pad.php"));
}

TEST_F(UpdateChecker, ChannelsPickTheNewestTheyMayRead)
{
    struct TCase
    {
        const char* Name;
        TUpdateUserType Channel;
        bool IndexServed;
        bool Https;
        TUpdateOptions Options;
        int FormsShown;
        const char* Version; // the version the dialog offers
        TUpdateResult Result;
        // The paths in the order they are expected; the comparison is exact, so an extra, missing
        // or reordered request fails the row.
        QStringList Fetched;
    };
    const QStringList base = {"/software.xml", "/main.php"};
    const TCase cases[] = {
        {"full never reads beta", utFull, true, true, uoShowAlways, 1, "2.1",
         TUpdateResult::urNewVersionAvailable, base},
        {"minor takes the beta", utMinor, true, true, uoShowAlways, 1, "2.5.0.0",
         TUpdateResult::urNewVersionAvailable, base + QStringList{"/beta.php"}},
        {"an alpha below the beta leaves the beta", utAlpha, true, true, uoShowAlways, 1, "2.5.0.0",
         TUpdateResult::urNewVersionAvailable, base + QStringList{"/beta.php", "/alpha.php"}},
        {"no index: nothing even with show-always",
         utAlpha,
         false,
         true,
         uoShowAlways,
         0,
         "",
         TUpdateResult::urErrorNoInternet,
         {"/software.xml"}},
        {"http counts as no internet",
         utFull,
         true,
         false,
         uoShowAlways,
         0,
         "",
         TUpdateResult::urErrorNoInternet,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows share one fixture, so the form count, the title and the request log are reset
        // before each check.
        Forms = 0;
        FormTitle.clear();
        Requests();
        if (c.IndexServed)
            SetIndex(true, true);
        else
            Answer("/software.xml", NotFound());
        Update.SoftwareURL = fServer->Url("/software.xml");
        // Only the scheme changes; host, port and path stay as they were, so the refusal can come
        // from nothing but the missing https.
        if (!c.Https)
            Update.SoftwareURL.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        Update.UserType = c.Channel;
        Run(c.Options);
        EXPECT_EQ(Update.UpdateResult(), c.Result);
        EXPECT_EQ(Forms, c.FormsShown);
        if (c.FormsShown) {
            EXPECT_EQ(FormTitle, QStringLiteral("An update to Hourvane version %1 is available.")
                                     .arg(QString::fromLatin1(c.Version)));
        }
        QStringList fetched;
        for (const QString& path : Requests())
            fetched << path;
        EXPECT_EQ(fetched, c.Fetched);
    }
}

TEST_F(UpdateChecker, NothingIsFetchedButIndexAndPads)
{
    hvtest::TScopedLauncher launcher;
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Points the temporary folder at an empty one of the test's own, so that a downloaded package
    // or other leftover would be found there at the end.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    bool quit = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quit = true; });
    // Presses the install button the way a user would. The ASSERT leaves only this lambda, not the
    // test, so a missing button also shows up later as a wrong launcher count.
    OnForm = [](TUpdateForm& form) {
        auto* install = form.findChild<QPushButton*>(QStringLiteral("AeroButton1"));
        ASSERT_TRUE(install && !install->isHidden());
        install->click();
    };
    Run(uoShowAlways | uoShowDetails | uoInstallSilent);
    // The bar's and the automatic road: straight to the page.
    Run(uoDownload | uoInstallSilent);
    qputenv("TMPDIR", oldTemp);
    // Two checks but one form: the run with uoDownload goes to the page without a dialog.
    EXPECT_EQ(Forms, 1);
    for (const QString& path : Requests())
        EXPECT_TRUE(path == "/software.xml" || path.endsWith(".php")) << path.toStdString();
    // One entry for each run: the click in the dialog and the direct download.
    ASSERT_EQ(launcher.Launcher.Count(), 2);
    // The address opened is the UPDATE entry of the index, not the Primary_Download_URL of the PAD
    // file, which names a package.
    for (const QString& opened : launcher.Launcher.Everything())
        EXPECT_EQ(opened, QStringLiteral("https://example.org/hourvane/update?from=app"));
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
    EXPECT_NE(Update.UpdateResult(), TUpdateResult::urNewVersionInstall);
    EXPECT_FALSE(quit);
}

// A check the user asked for that gets no answer says why, once; the quiet check at start and
// a check that answered say nothing of the kind.
TEST_F(UpdateChecker, AnAskedCheckWithoutAnAnswerSaysWhy)
{
    struct TCase
    {
        const char* Name;
        // Runs after the address, the index and the box script have been reset, so it only has to
        // describe what is wrong in its own row.
        std::function<void()> Prepare;
        TUpdateOptions Options;
        const char* Said; // empty: no box
    };
    // Port 1 on the loopback address, where no server is expected to listen, so the connection
    // fails without leaving the machine.
    const QString closed = QStringLiteral("https://127.0.0.1:1/software.xml");
    // The damaged index breaks off with its elements still open, while the next one is well-formed
    // XML that has no HVAN1 entry. The two must lead to different texts. The quiet row has the
    // same dead address as the first and differs only in its options.
    const TCase cases[] = {
        {"no network, asked", [&] { Update.SoftwareURL = closed; },
         uoShowAlways | uoShowDetails | uoInstallSilent, "could not be reached"},
        {"no network, at start", [&] { Update.SoftwareURL = closed; }, uoInstallSilent, ""},
        {"a damaged index, asked",
         [&] { Answer("/software.xml", TLocalHttpServer::TAnswer::Ok("<software><HVAN1>")); },
         uoShowAlways | uoShowDetails | uoInstallSilent, "could not be read"},
        {"no such program, asked",
         [&] { Answer("/software.xml", TLocalHttpServer::TAnswer::Ok("<software/>")); },
         uoShowAlways | uoShowDetails | uoInstallSilent, "does not list this program"},
        {"an answer, asked", [] {}, uoShowAlways | uoShowDetails | uoInstallSilent, ""},
    };
    const QString server = Update.SoftwareURL;
    for (const TCase& c : cases) {
        Update.SoftwareURL = server;
        SetIndex(true, true);
        TMessageBox::SetNextAnswers({});
        c.Prepare();
        Run(c.Options);
        // Taken as a copy before the script ends, so the checks below do not depend on what
        // EndScript does with its list.
        const std::vector<TMessageBox::TMessage> shown = TMessageBox::Shown();
        TMessageBox::EndScript();
        if (QByteArray(c.Said).isEmpty()) {
            EXPECT_TRUE(shown.empty()) << c.Name;
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << c.Name;
        // Compares a telling fragment only, which leaves the rest of the sentence free to change.
        EXPECT_TRUE(shown[0].Text.contains(QLatin1String(c.Said))) << shown[0].Text.toStdString();
    }
}

TEST_F(UpdateChecker, SupportMessageCountsOnlyWhenShown)
{
    Answer("/main.php",
           TLocalHttpServer::TAnswer::Ok(
               Pad("2.0.0.0", "<Message>Planned maintenance on &lt;b&gt;Sunday&lt;/b&gt;\\nall day"
                              "<ID>5</ID><Caption>Maintenance</Caption>"
                              "<URL>https://example.org/status</URL></Message>")));
    // The automatic check: the window takes the news into its bar; no dialog, nothing stored.
    int announced = 0;
    // The hook is called for a message as well as for a version, hence the result urNone. Setting
    // openDialog to false is what keeps the dialog closed in this run.
    Update.OnUpdateAvailable = [&](const TUpdateCheck& check, bool& openDialog) {
        ++announced;
        openDialog = false;
        EXPECT_EQ(check.Result, TUpdateResult::urNone);
        EXPECT_EQ(check.MessageCaption, QStringLiteral("Maintenance"));
    };
    Run(uoInstallSilent);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(Forms, 0);
    // Being announced does not count as being read: the stored number stays 0 until the dialog has
    // shown message 5.
    EXPECT_EQ(Update.ReadState().LastMessageID, 0);
    TUpdateBar bar;
    bar.ShowCheck(Update.LastCheck());
    EXPECT_EQ(bar.Caption(), QStringLiteral("Maintenance"));
    // A message brings no new version, so there is nothing to install from the bar.
    EXPECT_TRUE(bar.findChild<QPushButton*>(QStringLiteral("btnInstallUpdate"))->isHidden());

    // The dialog shows it, as plain text with its line break, and only then it counts.
    Run(uoShowAlways | uoShowDetails);
    EXPECT_EQ(Forms, 1);
    EXPECT_EQ(FormMessage, QStringLiteral("Planned maintenance on <b>Sunday</b>\nall day"));
    EXPECT_EQ(Update.ReadState().LastMessageID, 5);
    // The dialog opens again because it was asked for, but message 5 is stored as read by now, so
    // the message panel stays hidden.
    Run(uoShowAlways);
    EXPECT_EQ(Forms, 2);
    EXPECT_TRUE(FormMessage.isEmpty());
    Run(uoInstallSilent);
    EXPECT_EQ(announced, 1) << "up to date and nothing new: no news";
}

TEST_F(UpdateChecker, ASlowCheckReplacedShowsNothing)
{
    // Counted in the server's handler and read by the test, hence atomic.
    std::atomic<int> indexRequests{0};
    const TLocalHttpServer::TAnswer fast = [&] {
        TLocalHttpServer::TAnswer a = TLocalHttpServer::TAnswer::Ok(Pad("2.1"));
        return a;
    }();
    const auto index = [&](const char* pad) -> QByteArray {
        return "<software><HVAN1><MAIN>" + fServer->Url(pad).toUtf8() +
               "</MAIN></HVAN1></software>";
    };
    // Replaces the fixture's handler, so the answer table and the request log play no part in this
    // test.
    fServer->SetHandler([&](const TLocalHttpServer::TRequest& request) {
        TLocalHttpServer::TAnswer answer;
        if (request.Target == "/slow.xml" || request.Target == "/fast.xml") {
            // The slow index leads to version 2.1 and the fast one to 2.2, so the title of the
            // form tells which of the two checks was shown.
            answer = TLocalHttpServer::TAnswer::Ok(
                index(request.Target == "/slow.xml" ? "/main.xml" : "/second.xml"));
            if (request.Target == "/slow.xml")
                answer.DelayMs = 700;
            ++indexRequests;
        } else if (request.Target == "/main.php") {
            answer = fast;
        } else if (request.Target == "/second.php") {
            answer = TLocalHttpServer::TAnswer::Ok(Pad("2.2"));
        } else {
            answer.Status = 404;
        }
        return answer;
    });
    Update.SoftwareURL = fServer->Url("/slow.xml");
    int completed = 0;
    QObject::connect(&Update, &TUpdate::Completed, [&] { ++completed; });
    Update.Execute(uoShowAlways);
    // Long enough for the first request to reach the server and well short of its 700 ms delay, so
    // the second check starts while the first is still waiting. Sleeping serves no events, so
    // nothing can complete in between.
    QThread::msleep(100);
    Update.SoftwareURL = fServer->Url("/fast.xml");
    Update.Execute(uoShowAlways);
    Finish();
    // Both requests arrived, which shows that the first check was really under way when it was
    // replaced. It must still bring no form and no Completed signal.
    EXPECT_EQ(indexRequests.load(), 2);
    EXPECT_EQ(Forms, 1);
    EXPECT_EQ(FormTitle, QStringLiteral("An update to Hourvane version 2.2 is available."));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(Update.Running());
}

TEST_F(UpdateChecker, Screenshots)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    const auto shoot = [&](QWidget& w, const QString& name) {
        w.show();
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(
            folder + QStringLiteral("/%1@%2x.png").arg(name).arg(qRound(w.devicePixelRatioF()))));
    };
    const QByteArray message =
        "<Message>The cloud service moves to a new data centre on Sunday night; synchronisation "
        "pauses for about two hours and picks up by itself afterwards.\\nNothing is lost."
        "<ID>9</ID><Caption>Planned maintenance of the cloud service</Caption>"
        "<URLCaption>Read the announcement</URLCaption>"
        "<URL>https://example.org/status/2026-12-maintenance</URL></Message>";
    // The main channel still has the 2.1 from the set-up here; the two runs after it switch to the
    // running version, first without and then with a message.
    OnForm = [&](TUpdateForm& form) { shoot(form, QStringLiteral("update-new")); };
    Run(uoShowAlways | uoShowDetails);
    Answer("/main.php", TLocalHttpServer::TAnswer::Ok(Pad("2.0.0.0")));
    OnForm = [&](TUpdateForm& form) { shoot(form, QStringLiteral("update-current")); };
    Run(uoShowAlways);
    Answer("/main.php", TLocalHttpServer::TAnswer::Ok(Pad("2.0.0.0", message)));
    OnForm = [&](TUpdateForm& form) { shoot(form, QStringLiteral("update-message")); };
    Run(uoShowAlways);
    EXPECT_EQ(Forms, 3);
    OnForm = nullptr;

    Answer("/main.php", TLocalHttpServer::TAnswer::Ok(Pad("2.1.15.230")));
    Run(uoInstallSilent);
    QWidget window;
    window.resize(760, 10);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new TUpdateBar(&window);
    layout->addWidget(bar);
    bar->ShowCheck(Update.LastCheck());
    // The bar is filled before this point because its content decides the height. The width is
    // then set back to 760 and only the height is taken from the layout.
    window.adjustSize();
    window.resize(760, window.sizeHint().height());
    shoot(window, QStringLiteral("update-bar"));
}

// The window checks the channel the user chose on the settings page, each time anew.
TEST_F(UpdateChecker, TheWindowChecksTheChosenChannel)
{
    QTemporaryDir dir;
    hvtest::TScopedProgramFolder folder(dir.path());
    TMessageBox::SetNextAnswers({});
    // Set before the window is built, because a window without an index address gets no update
    // checker.
    HourvaneUpdateURL = fServer->Url("/software.xml");
    // Offers the program's own version, so the checks find nothing new and only the paths asked
    // for matter.
    Answer("/main.php", TLocalHttpServer::TAnswer::Ok(Pad(qPrintable(ProgramVersionInfo.BuildNr))));
    THourvaneMainFormServices services;
    services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(true); };
    auto form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
    // The window creates its checker from the event loop, not in the constructor, so a few rounds
    // may be needed before it is there.
    for (int i = 0; i < 5 && !form->UpdateChecker(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(form->UpdateChecker());
    // Lets the check made at start run out, or its requests would mix with those of the first row.
    Finish();
    const struct
    {
        int Channel; // as the settings page stores it
        bool Beta;
        bool Alpha;
    } rows[] = {{2, true, true}, {1, true, false}, {0, false, false}, {7, false, false}};
    // 2 reads beta and alpha, 1 the beta only, 0 neither. The value 7 stands for no known channel
    // and must fall back to the main one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Channel);
        form->SetUpdateUser(row.Channel);
        Requests();
        form->StartUpdateCheck(uoInstallSilent);
        Finish();
        const QStringList asked = Requests();
        EXPECT_TRUE(asked.contains(QStringLiteral("/main.php"))) << asked.join(u' ').toStdString();
        EXPECT_EQ(asked.contains(QStringLiteral("/beta.php")), row.Beta);
        EXPECT_EQ(asked.contains(QStringLiteral("/alpha.php")), row.Alpha);
    }
    // The window goes before the model it was built on.
    form.reset();
    HourvaneUpdateURL.clear();
    DestroyHourvane();
    EXPECT_EQ(TMessageBox::Unscripted(), 0);
    TMessageBox::EndScript();
}

// The window: an automatic check of an up-to-date program shows no bar and no balloon; a newer
// version shows both, once.
TEST_F(UpdateChecker, TheWindowAnnouncesOnlyNews)
{
    QTemporaryDir dir;
    hvtest::TScopedProgramFolder folder(dir.path());
    TMessageBox::SetNextAnswers({});
    HourvaneUpdateURL = fServer->Url("/software.xml");
    Answer("/main.php", TLocalHttpServer::TAnswer::Ok(Pad(qPrintable(ProgramVersionInfo.BuildNr))));
    TRecordingTrayIcon* icon = nullptr;
    THourvaneMainFormServices services;
    services.TrayIcon = [&] {
        auto made = std::make_unique<TRecordingTrayIcon>(true);
        // The window owns the icon; this pointer is only for looking at it and is valid until the
        // form is reset.
        icon = made.get();
        return made;
    };
    auto form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
    EXPECT_TRUE(form->TrayIcon()->CommandAction(THourvaneTray::TCommand::UpdateCheck)->isVisible());
    for (int i = 0; i < 5 && !form->UpdateChecker(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(form->UpdateChecker());
    Finish();
    EXPECT_EQ(form->UpdateChecker()->UpdateResult(), TUpdateResult::urNone);
    auto* bar = form->findChild<QWidget*>(QStringLiteral("pnlUpdate"));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(icon->Messages().empty());

    // Far above the program's own version, so the result does not depend on the build under test.
    Answer("/main.php", TLocalHttpServer::TAnswer::Ok(Pad("99.0")));
    form->StartUpdateCheck(uoInstallSilent);
    Finish();
    EXPECT_FALSE(bar->isHidden());
    // An ASSERT, because the next line reads the first entry.
    ASSERT_EQ(icon->Messages().size(), 1);
    EXPECT_EQ(icon->Messages()[0].Title, QStringLiteral("Click here to install the update..."));
    EXPECT_EQ(form->UpdateBar()->Caption(),
              QStringLiteral("An update to Hourvane version 99.0 is available. Install the new "
                             "version?"));
    form->StartUpdateCheck(uoInstallSilent);
    Finish();
    EXPECT_EQ(icon->Messages().size(), 1) << "the same news once";
    form.reset();
    HourvaneUpdateURL.clear();
    DestroyHourvane();

    // A build without an index offers no check at all.
    THourvaneMainFormServices quiet;
    quiet.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(true); };
    auto plain = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(quiet));
    EXPECT_FALSE(
        plain->TrayIcon()->CommandAction(THourvaneTray::TCommand::UpdateCheck)->isVisible());
    // Gives a checker created from the event loop its chance to appear, so that its absence
    // afterwards means something.
    QApplication::processEvents();
    EXPECT_FALSE(plain->UpdateChecker());
    plain.reset();
    DestroyHourvane();
    EXPECT_EQ(TMessageBox::Unscripted(), 0);
    TMessageBox::EndScript();
}

} // namespace

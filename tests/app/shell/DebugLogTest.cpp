/*
 * Exercises a debug log that writes timestamped lines into a plain-text memo, first directly and
 * then through the REST layer's line signal. The early tests call the log themselves on a frozen
 * clock, so expected text can be compared letter by letter. The later ones emit on the global
 * RestDebugLines object, once into the fixture's log during a synchronisation with a local test
 * cloud and then into the panel of a real main window. Clock, cloud address, application root and
 * message box script are process-wide state, so each test that changes one puts it back or tears
 * it down before it ends.
 */
#include "app/shell/HourvaneDebugLog.h"

#include "app/shell/HourvaneMainForm.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvaneCloudWork.h"
#include "cloud/HourvaneREST.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoThreads.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include "../AppTestSupport.h"
#include "CloudTestSupport.h"
#include "TestSupport.h"
#include "app/tray/TrayIcon.h"
#include "controls/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A shown memo with the log writing into it, on a fixed clock.
class DebugLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is installed by address, so TearDown has to take it out again before the
        // fixture and its fClock are destroyed.
        SetClock(&fClock);
        fMemo.show();
    }
    void TearDown() override { SetClock(nullptr); }

    QStringList Lines() const { return fMemo.toPlainText().split(QLatin1Char('\n')); }
    // Replaces the whole memo with unstamped lines numbered from 0, so 1001 lines run from "old 0"
    // to "old 1000".
    void Fill(int lines)
    {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("old %1").arg(i);
        fMemo.setPlainText(text.join(QLatin1Char('\n')));
    }

    TFakeClock fClock{EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 9, 0)};
    QPlainTextEdit fMemo;
    // Must stay below fMemo: members are built in declaration order and destroyed in reverse, so
    // the memo outlives the log that refers to it.
    THourvaneDebugLog fLog{fMemo};
};

TEST_F(DebugLog, EntriesStampTrimAndContinue)
{
    // The stamp is day first: 7 March 2026 at 14:05:09. The clock stands still, so one string fits
    // each entry.
    const QString stamp = QStringLiteral("07-03-2026 14:05:09 - ");
    struct TCase
    {
        const char* Name;
        int Before; // lines in the memo first (0: empty)
        bool Hidden;
        QStringList Entries;
        int LinesAfter; // -1: memo empty
        // Compared in full, stamp included; not looked at when LinesAfter is -1.
        QString LastLine;
    };
    // The line count is checked before an entry is written. 1000 lines are left alone and grow to
    // 1001; 1001 lines lose the oldest 501, which leaves 500, and a new entry makes 501. A
    // continuation adds no line, so that case ends at 500. The leading underscore is dropped when
    // text is joined to an existing line, but in an empty memo there is nothing to join, so it
    // stays and the entry gets a stamp.
    const TCase cases[] = {
        {"hidden: nothing", 0, true, {QStringLiteral("Call Retrieve")}, -1, QString()},
        {"plain entry",
         0,
         false,
         {QStringLiteral("Call Retrieve")},
         1,
         stamp + QStringLiteral("Call Retrieve")},
        {"first entry with _ keeps it",
         0,
         false,
         {QStringLiteral("_ OK")},
         1,
         stamp + QStringLiteral("_ OK")},
        {"_ continues the last line",
         0,
         false,
         {QStringLiteral("Call Retrieve... "), QStringLiteral("_Done (12 ms)")},
         1,
         stamp + QStringLiteral("Call Retrieve... Done (12 ms)")},
        {"1000 lines: no trim",
         1000,
         false,
         {QStringLiteral("new")},
         1001,
         stamp + QStringLiteral("new")},
        {"1001 lines: the oldest 501 go",
         1001,
         false,
         {QStringLiteral("new")},
         501,
         stamp + QStringLiteral("new")},
        {"_ at the cap: trim first, then join the newest line",
         1001,
         false,
         {QStringLiteral("_ done")},
         500,
         QStringLiteral("old 1000 done")},
        {"a break inside a message stays one line",
         0,
         false,
         {QStringLiteral("a\r\nb\nc")},
         1,
         stamp + QStringLiteral("a b c")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One memo serves all cases, so text and visibility are both set anew for each.
        fMemo.clear();
        if (c.Before > 0)
            Fill(c.Before);
        fMemo.setVisible(!c.Hidden);
        for (const QString& entry : c.Entries)
            fLog.AddDebugLine(nullptr, entry);
        // The document is asked directly because splitting empty text still gives a list with one
        // empty string, so Lines() would count 1.
        if (c.LinesAfter < 0) {
            EXPECT_TRUE(fMemo.document()->isEmpty());
            continue;
        }
        const QStringList lines = Lines();
        EXPECT_EQ(lines.size(), c.LinesAfter);
        EXPECT_EQ(lines.last(), c.LastLine);
        // With "old 0" to "old 500" gone, the first survivor is "old 501".
        if (c.Before == 1001) {
            EXPECT_EQ(lines.first(), QStringLiteral("old 501"));
        }
    }
}

// Many trims in a row: the memo never passes the cap, and what stays is the newest entries in
// order, each whole, with the continuations on their own lines.
TEST_F(DebugLog, LongRunStaysBoundedAndInOrder)
{
    const QString stamp = QStringLiteral("07-03-2026 14:05:09 - ");
    const int entries = 2600;
    int most = 0;
    for (int i = 0; i < entries; ++i) {
        fLog.AddDebugLine(nullptr, QStringLiteral("call %1").arg(i));
        // Every third call gets a continuation, which lengthens its line without adding one.
        if (i % 3 == 0)
            fLog.AddDebugLine(nullptr, QStringLiteral("_ ok %1").arg(i));
        // Measured after each round, since the peak stands just before a trim and would be missed
        // at the end.
        most = std::max(most, fMemo.document()->blockCount());
    }
    // One above the cap is right: trimming happens on the next write, so a memo at the cap still
    // takes one more line.
    EXPECT_EQ(most, THourvaneDebugLog::MaxLines + 1);
    const QStringList lines = Lines();
    ASSERT_GE(lines.size(), THourvaneDebugLog::MaxLines - THourvaneDebugLog::TrimLines);
    // Each call makes exactly one line, so the line count tells which call is the oldest left.
    // With a cap of 1000 and 501 lines cut, trims come at calls 1001, 1502, 2003 and 2504; the run
    // ends with 596 lines, so the first is call 2004.
    const int first = entries - int(lines.size());
    for (int k = 0; k < lines.size(); ++k) {
        const int i = first + k;
        QString expected = stamp + QStringLiteral("call %1").arg(i);
        if (i % 3 == 0)
            expected += QStringLiteral(" ok %1").arg(i);
        // An assertion rather than an expectation, so one shifted line ends the test instead of
        // failing hundreds of times.
        ASSERT_EQ(lines[k], expected) << "line " << k;
    }
}

TEST_F(DebugLog, MenuCopiesSelectsAndClears)
{
    fLog.AddDebugLine(nullptr, QStringLiteral("one"));
    QMenu& menu = fLog.Menu();
    EXPECT_EQ(menu.objectName(), QStringLiteral("pmDebug"));
    const QList<QAction*> actions = menu.actions();
    // Stops here on a wrong count, because the actions are indexed by position below.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Copy"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Select all"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Clear"));
    // Select all runs before Copy so that there is a selection to copy. The clipboard text is
    // checked by its end, as the stamp comes first.
    actions[1]->trigger();
    actions[0]->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("one")));
    actions[2]->trigger();
    EXPECT_TRUE(fMemo.document()->isEmpty());
}

// A synchronisation against the test cloud with the panel shown: the account's e-mail, its
// password and hashes and the service password never show, and no line outgrows its cap, also
// when a caller hands them in itself.
TEST_F(DebugLog, NoCredentialsAndBoundedLines)
{
    QTemporaryDir dir;
    const QString seed = dir.filePath(QStringLiteral("seed.json"));
    hvtest::WriteFileBytes(seed, R"({"accounts": [{"email": "ann@example.org", "password":
        "pw-ann-secret", "name": "Ann", "role": 1, "status": 0, "userID": 7, "statusEx": 0}],
        "projects": [{"id": 5, "name": "Alpha"}],
        "members": {"5": [{"email": "ann@example.org", "options": 1}]}})");
    QProcess cloud;
    QString error;
    const QString base = hvtest::StartFakeCloud(cloud, seed, error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    // The site settings are global; they are loaded again at the end so later tests don't point at
    // a stopped server.
    CloudSite().URL = base + QStringLiteral("/hv104.php");
    {
        hvtest::TRestUnitScope restUnit;
        // Drops a root left by an earlier test, so the account below is set on a fresh one.
        DestroyHourvane();
        THourvane* root = GetHourvane();
        root->SetCloudEmail(QStringLiteral("ann@example.org"));
        root->SetCloudPassword(QStringLiteral("pw-ann-secret"));
        // The order matters: the hand-made line below takes secrets[3], the second kind of hash.
        const QStringList secrets = {
            QStringLiteral("ann@example.org"), QStringLiteral("pw-ann-secret"),
            THourvaneCloudService::Hash(QStringLiteral("pw-ann-secret"), 0),
            THourvaneCloudService::Hash(QStringLiteral("pw-ann-secret"), 1),
            HourvaneCloudProtocol::DefaultAuthPassword};
        // The list is captured by value because the log keeps the function after this block has
        // ended.
        fLog.SetSecretsSource([secrets] { return secrets; });
        const QMetaObject::Connection heard = QObject::connect(
            &RestDebugLines(), &TRestDebugLines::Line,
            [this](const void* sender, const QString& msg) { fLog.AddDebugLine(sender, msg); });
        THourvaneProject* alpha = root->Projects().Add();
        alpha->SetUniqueName(QStringLiteral("Alpha"));
        // Matches the id of the seeded project, of which the account is a member.
        alpha->SetdbID(5);
        THourvaneCloudService service;
        EXPECT_EQ(service.Synchronize({}, smFull), 0);
        // What a careless caller might hand in.
        Q_EMIT RestDebugLines().Line(
            nullptr,
            QStringLiteral("Body {\"email\":\"ANN@example.org\",\"hash\":\"%1\"}").arg(secrets[3]));
        Q_EMIT RestDebugLines().Line(nullptr,
                                     QStringLiteral("reply ") + QString(5000, QLatin1Char('x')));
        // Continues the 5000-character line before it, so the cap has to hold for the joined line
        // and not just for each message.
        Q_EMIT RestDebugLines().Line(nullptr,
                                     QStringLiteral("_") + QString(3000, QLatin1Char('y')));
        QObject::disconnect(heard);
        // Lines handed over from the worker arrive through the event loop.
        QApplication::processEvents();
        const QString text = fMemo.toPlainText();
        // Guards the checks that follow: an empty memo would contain no secrets either.
        EXPECT_TRUE(text.contains(QStringLiteral("Retrieve"))) << text.toStdString();
        // Case is ignored because the address was also sent with its name in capitals.
        for (const QString& secret : secrets)
            EXPECT_FALSE(text.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"email\":\"***\"")));
        for (const QString& line : Lines())
            EXPECT_LE(line.size(), THourvaneDebugLog::MaxLineChars + 20)
                << line.left(80).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("... (")));
        DestroyHourvane();
    }
    hvtest::StopFakeCloud(cloud);
    LoadCloudSiteSettings();
}

// The window's panel: the data file's "Debug" key shows it under the page in the splitter, the
// save stores its state, and the REST hook writes into it from creation to the destructor.
TEST_F(DebugLog, TheDebugKeyShowsThePanelAndTheHookFollowsTheWindow)
{
    QTemporaryDir dir;
    // Both windows use this temporary folder, so the second can find what the first one saved.
    hvtest::TScopedProgramFolder folder(dir.path());
    // With no answers scripted, a message box that appears is counted, and the count is checked at
    // the end.
    TMessageBox::SetNextAnswers({});
    const auto make = [] {
        THourvaneMainFormServices services;
        services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(true); };
        return std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
    };
    auto form = make();
    auto* memo = form->findChild<QPlainTextEdit*>(QStringLiteral("mmDebug"));
    auto* splitter = form->findChild<QSplitter*>(QStringLiteral("spDebug"));
    ASSERT_TRUE(memo && splitter);
    EXPECT_EQ(memo->parentWidget(), splitter);
    EXPECT_EQ(splitter->widget(0)->objectName(), QStringLiteral("pnlPage"));
    EXPECT_EQ(splitter->handleWidth(), 3);
    EXPECT_FALSE(form->DebugVisible());
    // The window connected itself on creation; without that, the emptiness check on the hidden
    // panel would prove nothing.
    ASSERT_TRUE(RestDebugLines().Heard());
    Q_EMIT RestDebugLines().Line(nullptr, QStringLiteral("while hidden"));
    EXPECT_TRUE(memo->document()->isEmpty());

    form->SetDebugVisible(true);
    Q_EMIT RestDebugLines().Line(nullptr, QStringLiteral("shown"));
    EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("shown")));
    ASSERT_TRUE(form->Save(psmSilent));

    // The window goes before the root it was built on. Destroying the root as well forces the
    // second window to get its state from the saved data, not from memory.
    form.reset();
    EXPECT_FALSE(RestDebugLines().Heard());
    DestroyHourvane();
    form = make();
    EXPECT_TRUE(form->DebugVisible());
    form.reset();
    DestroyHourvane();
    EXPECT_EQ(TMessageBox::Unscripted(), 0);
    TMessageBox::EndScript();
}

// Skipped unless the environment variable names a folder, so an ordinary run writes no pictures.
TEST_F(DebugLog, Screenshots)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    QTemporaryDir dir;
    hvtest::TScopedProgramFolder programFolder(dir.path());
    TMessageBox::SetNextAnswers({});
    THourvaneMainFormServices services;
    services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(true); };
    {
        THourvaneMainForm form(*GetHourvane(), std::move(services));
        form.resize(900, 520);
        form.show();
        form.SetDebugVisible(true);
        Q_EMIT RestDebugLines().Line(nullptr, QStringLiteral("Start Synchronization."));
        Q_EMIT RestDebugLines().Line(nullptr, QStringLiteral("Call Retrieve&gz... "));
        Q_EMIT RestDebugLines().Line(nullptr, QStringLiteral("_Done (412 ms, 18.2 kB)"));
        // A long line, to show in the picture how the panel copes with one.
        Q_EMIT RestDebugLines().Line(nullptr,
                                     QStringLiteral("Reply ") + QString(3000, QLatin1Char('x')));
        Q_EMIT RestDebugLines().Line(nullptr,
                                     QStringLiteral("Synchronization done - records: 1204"));
        // Lets pending layout and paint events run before the window is grabbed.
        QApplication::processEvents();
        // The rounded pixel ratio is part of the name, so runs at 1x and 2x don't overwrite each
        // other.
        EXPECT_TRUE(form.grab().save(
            folder + QStringLiteral("/debug-panel@%1x.png").arg(qRound(form.devicePixelRatioF()))));
    }
    DestroyHourvane();
    TMessageBox::EndScript();
}

} // namespace

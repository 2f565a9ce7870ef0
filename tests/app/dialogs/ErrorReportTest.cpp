#include "app/dialogs/ExceptionDlg.h"

#include "app/shell/HourvaneEntry.h"
#include "core/services/MervoThreads.h"
#include "platform/Exceptions.h"

#include "../RecordingLauncher.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <stdexcept>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/stat.h>

// Outside the anonymous namespace, so the report can name it.
void ThrowFromAClick();
void ThrowFromAClick()
{
    throw EConvertError(QStringLiteral("'abc' is not a valid integer value"));
}

namespace {

// Without the leak checker there is nothing to pause, but the guard keeps its constructor and
// destructor so that a build without the sanitizers sees it used.
struct TLeakCheckPause
{
    TLeakCheckPause()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~TLeakCheckPause()
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    TLeakCheckPause(const TLeakCheckPause&) = delete;
    TLeakCheckPause& operator=(const TLeakCheckPause&) = delete;
};

// A control whose release handler fails: the exception leaves its own code only.
class TFaultyControl : public QWidget
{
protected:
    void mouseReleaseEvent(QMouseEvent*) override { ThrowFromAClick(); }
};

// The program's event guard on the test's application object, the log in a fresh folder, no
// dialog left behind.
class ErrorReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hvtest::NotifyGuard = &HourvaneGuardedNotify;
        ErrorLogFileName = fDir.filePath(QStringLiteral("Exception.log"));
        ErrorReportURL.clear();
        ErrorReportMailAddress.clear();
    }
    void TearDown() override
    {
        CloseDialogs();
        hvtest::NotifyGuard = nullptr;
        ErrorLogFileName.clear();
        ErrorReportURL.clear();
    }

    // Answers the preview of what Send sends once it is up, keeping the text it shows.
    static void AnswerSendPreview(bool send, QString* shown = nullptr)
    {
        QTimer::singleShot(0, [send, shown] {
            auto* preview = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(preview);
            EXPECT_EQ(preview->objectName(), QStringLiteral("SendPreview"));
            if (shown)
                if (auto* memo = preview->findChild<QPlainTextEdit*>())
                    *shown = memo->toPlainText();
            if (send)
                preview->accept();
            else
                preview->reject();
        });
    }

    static void CloseDialogs()
    {
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TExceptionDialog*>(w))
                delete d;
        QApplication::processEvents();
    }
    static int Dialogs()
    {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TExceptionDialog*>(w) && w->isVisible())
                ++count;
        return count;
    }
    QString Log() const { return QString::fromUtf8(hvtest::ReadFileBytes(ErrorLogFileName)); }
    // A report opened the way the program opens one: an exception through the guard.
    TExceptionDialog* Raise(const QString& message)
    {
        HourvaneGuardedNotify([&]() -> bool { throw EConvertError(message); });
        QApplication::processEvents();
        return TExceptionDialog::Current();
    }

    QTemporaryDir fDir;
};

TEST_F(ErrorReport, AClickAndAWorkerReachOneDialog)
{
    TFaultyControl button;
    button.resize(40, 20);
    {
        // Qt's event delivery is built without unwinding tables: the few bytes its frames hold
        // (the event's point, a guard pointer) are lost once per exception that crosses them.
        // The program accepts that for a report; the leak check looks away for this one click.
        TLeakCheckPause pause;
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
    }
    // The dialog opens from a queued call, not inside the click.
    EXPECT_EQ(Dialogs(), 0);
    QApplication::processEvents();
    ASSERT_EQ(Dialogs(), 1);
    TExceptionDialog* dialog = TExceptionDialog::Current();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QTextEdit*>(QStringLiteral("TextLabel"))->toPlainText(),
              QStringLiteral("'abc' is not a valid integer value."));
    const QString details = dialog->Report().Details.join(QLatin1Char('\n'));
    EXPECT_TRUE(details.contains(QStringLiteral("Exception class: EConvertError")));
    // The stack names where it came from: the function the click ran.
    EXPECT_TRUE(details.contains(QStringLiteral("ThrowFromAClick"))) << details.toStdString();
    // The stack starts where it was raised, not in the exception's constructors.
    const QStringList stack =
        details.section(QStringLiteral("Stack list, generated"), 1).split(QLatin1Char('\n'));
    ASSERT_GT(stack.size(), 2);
    EXPECT_FALSE(stack[1].contains(QStringLiteral("Exception(")));
    EXPECT_TRUE(details.contains(QStringLiteral("List of loaded modules:")));
    EXPECT_TRUE(details.contains(QStringLiteral("Processor: ")));

    // A worker's exception rises on the main thread, reaches the log and opens no second one.
    WorkerThreads().ExecuteMethod([] { throw std::runtime_error("worker failed."); }, nullptr, {});
    ASSERT_TRUE(WorkerThreads().WaitForThreads(5000));
    for (int i = 0; i < 50 && !Log().contains(QStringLiteral("worker failed.")); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("Exception class: std::runtime_error")));
    EXPECT_EQ(Dialogs(), 1);
    EXPECT_EQ(TExceptionDialog::Current(), dialog);
    EXPECT_EQ(Log().count(QStringLiteral("Exception message: ")), 2);
}

TEST_F(ErrorReport, EveryReportReachesTheLog)
{
    TExceptionDialog* first = Raise(QStringLiteral("first"));
    ASSERT_TRUE(first);
    // A second while the first is open: not shown, but in the log all the same.
    EXPECT_EQ(Raise(QStringLiteral("second")), first);
    EXPECT_EQ(Dialogs(), 1);
    EXPECT_TRUE(Log().contains(QStringLiteral("first.")));
    EXPECT_TRUE(Log().contains(QStringLiteral("second.")));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(ErrorLogFileName).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Past its cap the log moves aside once; the new report starts a fresh one.
    hvtest::WriteFileBytes(ErrorLogFileName, QByteArray(MaxExceptionLogBytes, 'o'));
    ASSERT_TRUE(AppendExceptionLog(ErrorLogFileName, QStringLiteral("third")));
    EXPECT_EQ(QFileInfo(ErrorLogFileName + QStringLiteral(".1")).size(), MaxExceptionLogBytes);
    EXPECT_EQ(Log(), QStringLiteral("third\n"));
    // A log that cannot be written is said so, the report still shows.
    ErrorLogFileName = fDir.filePath(QStringLiteral("missing/folder/Exception.log"));
    CloseDialogs();
    EXPECT_TRUE(Raise(QStringLiteral("fourth")));
}

TEST_F(ErrorReport, SendShowsWhatGoesAndEncodesItAsOneValue)
{
    hvtest::TScopedLauncher launcher;
    ErrorReportURL = QStringLiteral("https://support.example.org/bugreport/?detail-report=%s");
    const QString message =
        QStringLiteral("a&b#c=d+e%f in ") + QDir::homePath() + QStringLiteral("/work\nline two");
    TExceptionDialog* dialog = Raise(message);
    ASSERT_TRUE(dialog);
    auto* send = dialog->findChild<QPushButton*>(QStringLiteral("Button1"));
    ASSERT_TRUE(send && send->isVisible());

    QString shown;
    AnswerSendPreview(false, &shown);
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_EQ(launcher.Launcher.Count(), 0) << "Cancel sends nothing";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(shown, ReportTextToSend(dialog->Report().ShortDetails));
    EXPECT_FALSE(shown.contains(QDir::homePath()));
    EXPECT_TRUE(shown.contains(QStringLiteral("~/work")));
    EXPECT_FALSE(shown.contains(QStringLiteral("List of loaded modules:")));

    AnswerSendPreview(true);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_EQ(launcher.Launcher.Count(), 1);
    const QUrl sent(launcher.Launcher.Everything().first(), QUrl::StrictMode);
    EXPECT_EQ(sent.host(), QStringLiteral("support.example.org"));
    EXPECT_EQ(sent.path(), QStringLiteral("/bugreport/"));
    const QUrlQuery query(sent);
    ASSERT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("detail-report"), QUrl::FullyDecoded), shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("a&b#c=d+e%f")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\nline two")));

    // A long report is cut at a line end within the cap.
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many << QStringLiteral("frame %1 of a deep stack").arg(i);
    const QString cut = ReportTextToSend(many);
    EXPECT_LE(cut.size(), MaxSentReportChars);
    EXPECT_TRUE(many.join(QLatin1Char('\n')).startsWith(cut + QLatin1Char('\n')));
    // Mail: the address and subject, the text as the body; nothing without either.
    const QUrl mail = ErrorReportMail(QStringLiteral("support@example.org"),
                                      QStringLiteral("Hourvane Error Report"), shown);
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(
        QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).endsWith(shown));
    EXPECT_FALSE(ErrorReportAddress(QStringLiteral("https://x.example/no-place"), shown).isValid());
}

TEST_F(ErrorReport, CountdownDetailsAndNoSendButtonWithoutAPlace)
{
    TExceptionDialog* dialog = Raise(QStringLiteral("Counting."));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("Button1"))->isVisible());
    auto* close = dialog->findChild<QLabel*>(QStringLiteral("lbClose"));
    EXPECT_EQ(close->text(), QStringLiteral("Dialog will automatically close in 31 seconds"));
    QMetaObject::invokeMethod(dialog, "Timer1Timer");
    EXPECT_EQ(close->text(), QStringLiteral("Dialog will automatically close in 30 seconds"));
    // Details stop the countdown; the dialog grows and shrinks back.
    const int collapsed = dialog->height();
    auto* details = dialog->findChild<QPushButton*>(QStringLiteral("DetailsBtn"));
    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_TRUE(dialog->DetailsVisible());
    EXPECT_TRUE(close->text().isEmpty());
    EXPECT_FALSE(dialog->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    EXPECT_GT(dialog->height(), collapsed);
    EXPECT_EQ(details->text(), QStringLiteral("<< &Details"));
    QTest::mouseClick(details, Qt::LeftButton);
    EXPECT_EQ(dialog->height(), collapsed);
    EXPECT_EQ(details->text(), QStringLiteral("&Details >>"));
    CloseDialogs();

    // Untouched, it closes itself after 31 ticks.
    QPointer<TExceptionDialog> again = Raise(QStringLiteral("Closing"));
    ASSERT_TRUE(again);
    for (int i = 0; i < 31; ++i)
        QMetaObject::invokeMethod(again.data(), "Timer1Timer");
    QApplication::processEvents();
    EXPECT_TRUE(!again || !again->isVisible());
}

TEST_F(ErrorReport, Screenshots)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    ErrorReportURL = QStringLiteral("https://support.example.org/bugreport/?detail-report=%s");
    TExceptionDialog* dialog = Raise(QStringLiteral(
        "The data file /home/someone/Documents/Hourvane/HourvaneData.xml could not be written "
        "because the disk is full; the previous file was kept and nothing was lost. Free some "
        "space and save again; the program goes on meanwhile and saves every hour"));
    ASSERT_TRUE(dialog);
    QApplication::processEvents();
    const int ratio = qRound(dialog->devicePixelRatioF());
    EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/error-report@%1x.png").arg(ratio)));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("DetailsBtn")),
                      Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(
        dialog->grab().save(folder + QStringLiteral("/error-report-details@%1x.png").arg(ratio)));
}

} // namespace

#include "core/services/HourvaneOtherInstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// One start of the probe program, with the runtime folder of the test, so that tests running
// side by side never meet each other's instance.
class TProbe
{
public:
    TProbe(const QString& runtimeFolder, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        fProcess.setProcessEnvironment(env);
        fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fProcess.start(QStringLiteral(HV_INSTANCE_PROBE), arguments);
    }

    // Reads output until the line has come or the program ended.
    bool WaitForLine(const QString& line)
    {
        const QDeadlineTimer deadline(60000);
        for (;;) {
            Read();
            if (fLines.contains(line))
                return true;
            if (fProcess.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            fProcess.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
    }

    bool WaitForEnd()
    {
        const bool ended = fProcess.waitForFinished(60000);
        Read();
        return ended && fProcess.exitStatus() == QProcess::NormalExit && fProcess.exitCode() == 0;
    }

    void Kill()
    {
        fProcess.kill();
        fProcess.waitForFinished(60000); // reaps it: a zombie would still own the lock
    }

    bool Signal(int signal)
    {
        const qint64 pid = fProcess.processId();
        return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
    }

    QStringList Lines()
    {
        Read();
        return fLines;
    }

private:
    void Read()
    {
        fPending += fProcess.readAllStandardOutput();
        qsizetype end;
        while ((end = fPending.indexOf('\n')) >= 0) {
            fLines << QString::fromUtf8(fPending.left(end));
            fPending.remove(0, end + 1);
        }
    }

    QProcess fProcess;
    QByteArray fPending;
    QStringList fLines;
};

} // namespace

TEST(HourvaneOtherInstance, CommandLineJoinsTheArgumentsAndTrimsTheEnds)
{
    const struct
    {
        QStringList arguments;
        QString expected;
    } cases[] = {
        {{"hourvane"}, ""},
        {{"hourvane", "a", "b c"}, "a b c"},
        {{"hourvane", "\t x ", "", "y\n"}, "x   y"},
        {{"hourvane", " ", "\x01"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstanceCommandLine(c.arguments), c.expected)
            << c.arguments.join('|').toStdString();
}

TEST(HourvaneOtherInstance, LaterStartsHandOverTheirCommandLineAndACrashedInstanceIsReplaced)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());

    TProbe first(runtime.path(), {});
    ASSERT_TRUE(first.WaitForLine(QStringLiteral("false")));

    TProbe second(runtime.path(), {QStringLiteral("a"), QStringLiteral("b c")});
    ASSERT_TRUE(second.WaitForEnd());
    EXPECT_EQ(second.Lines(), QStringList{QStringLiteral("true")});

    // Far beyond what the old fixed block could hold; arriving after the first hand-over, it
    // also shows that one was delivered once only.
    const QString longArgument(20000, QLatin1Char('x'));
    TProbe third(runtime.path(), {QStringLiteral(" d "), longArgument});
    ASSERT_TRUE(third.WaitForEnd());
    EXPECT_EQ(third.Lines(), QStringList{QStringLiteral("true")});
    ASSERT_TRUE(first.WaitForLine(QStringLiteral("received:d  ") + longArgument));
    EXPECT_EQ(first.Lines(), (QStringList{QStringLiteral("false"), QStringLiteral("received:a b c"),
                                          QStringLiteral("received:d  ") + longArgument}));

    // Killed, the first instance leaves its lock file and socket behind.
    first.Kill();
    ASSERT_TRUE(QFile::exists(runtime.filePath(QStringLiteral("HVAN_APP_INST.lock"))));
    ASSERT_TRUE(QFile::exists(runtime.filePath(QStringLiteral("HVAN_APP_INST"))));
    TProbe next(runtime.path(), {});
    EXPECT_TRUE(next.WaitForLine(QStringLiteral("false")));
    TProbe afterNext(runtime.path(), {QStringLiteral("e")});
    ASSERT_TRUE(afterNext.WaitForEnd());
    EXPECT_EQ(afterNext.Lines(), QStringList{QStringLiteral("true")});
    EXPECT_TRUE(next.WaitForLine(QStringLiteral("received:e")));
    next.Kill();
}

// A running instance that does not answer (stopped here; a long nested loop alike) still holds
// the lock and the socket: a later start must end rather than run as a second instance on the
// same data file, and its command line arrives once the first runs again.
TEST(HourvaneOtherInstance, AStoppedInstanceStillCountsAndReceivesTheCommandLineLater)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    TProbe first(runtime.path(), {});
    ASSERT_TRUE(first.WaitForLine(QStringLiteral("false")));
    ASSERT_TRUE(first.Signal(SIGSTOP));

    TProbe second(runtime.path(), {QStringLiteral("while"), QStringLiteral("stopped")});
    const bool secondEnded = second.WaitForEnd();
    ASSERT_TRUE(first.Signal(SIGCONT));
    EXPECT_TRUE(secondEnded);
    EXPECT_EQ(second.Lines(), QStringList{QStringLiteral("true")});
    EXPECT_TRUE(first.WaitForLine(QStringLiteral("received:while stopped")));
    EXPECT_EQ(first.Lines(),
              (QStringList{QStringLiteral("false"), QStringLiteral("received:while stopped")}));
    first.Kill();
}

TEST(HourvaneOtherInstance, WithoutARegisteredNameTheProgramStartsAlone)
{
    const QString saved = InstanceMessage;
    RegisterInstanceMessage(QString());
    EXPECT_FALSE(OtherInstanceRunning());
    RegisterInstanceMessage(saved);
}

/*
 * Checks where the cloud password ends up when the program's data is saved and loaded: in a
 * keyring that accepts it, otherwise encrypted in the file's CloudHash field. One group of tests
 * puts an in-memory keyring behind the password store hook and rebuilds the program's root object
 * to stand for a restart. The other starts a private session bus and keyring daemon in a temporary
 * folder and runs a separate client program for each step, so a password can pass between steps
 * only through the file or the keyring. The hook and the root are global, so the first group
 * resets both around each test.
 */
#include "cloud/HourvanePasswordStore.h"
#include "core/model/HourvaneCipher.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "platform/AppFolders.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <signal.h>

namespace {

// --- The model's side, through the hook ---

// A keyring in memory that can refuse or fall silent.
class TFakeKeyring : public THourvanePasswordStoreHook
{
public:
    std::map<QString, QString> Items;
    // Only Store looks at this: a refusing keyring still answers Lookup and still forgets items.
    bool Refuses = false;
    // Touches all three operations: Store fails, Forget leaves the item in place and Lookup
    // returns plNoAnswer, as opposed to plNotFound, where the keyring did answer.
    bool Silent = false;
    // Counted on entry, before any refusal, so an unchanged count proves that the keyring was not
    // even asked. Tests that reach into Items directly do not change it.
    int Calls = 0;

    bool Store(const QString& email, const QString& password) override
    {
        ++Calls;
        if (Refuses || Silent)
            return false;
        Items[email] = password;
        return true;
    }
    void Forget(const QString& email) override
    {
        ++Calls;
        if (!Silent)
            Items.erase(email);
    }
    TLookup Lookup(const QString& email, QString& password) override
    {
        ++Calls;
        if (Silent)
            return plNoAnswer;
        const auto it = Items.find(email);
        if (it == Items.end())
            return plNotFound;
        password = it->second;
        return plFound;
    }
};

const QString Email = QStringLiteral("anna@example.com");

class CloudPasswordStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A root left over from before has to go first, so that the one built by Start comes up
        // with this test's keyring already installed.
        DestroyHourvane();
        Keyring = std::make_shared<TFakeKeyring>();
        SetHourvanePasswordStore(Keyring);
        Start(false);
    }
    void TearDown() override
    {
        // The root goes while its keyring is still installed; clearing the hook afterwards keeps
        // the fake from reaching later tests.
        DestroyHourvane();
        SetHourvanePasswordStore(nullptr);
    }

    // A fresh start of the program, installed or portable.
    void Start(bool portable)
    {
        // Every start drops the old root, so nothing held in memory survives it; Root must be
        // fetched again because the old pointer is dead.
        DestroyHourvane();
        if (portable) {
            Root = GetHourvane();
            return;
        }
        // The override lasts until the function returns and so covers the creation of the root.
        // The portable branch has already returned by then and runs under the test program's own
        // path.
        const TScopedExecutablePath installed(QStringLiteral("/usr/bin/hourvane"));
        Root = GetHourvane();
    }

    QByteArray Save()
    {
        QByteArray bytes;
        // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and this
        // method must hand back the bytes.
        EXPECT_TRUE(SaveHourvaneDataBytes(*Root, false, bytes));
        return bytes;
    }

    // A restart that loads Bytes.
    void Reload(const QByteArray& bytes)
    {
        Start(false);
        TTreeFilerNode document;
        QString error;
        ASSERT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document, &error)) << error.toStdString();
    }

    static QString Key(const QByteArray& bytes, const char* key)
    {
        // Two spellings are accepted: an element with text, whose text is captured, and a
        // self-closing one, where the first group stays unset and captured(1) is an empty string.
        // An empty result therefore means that the field is there without a value, while
        // "(missing)" means that neither spelling was found.
        const QRegularExpression pattern(
            QStringLiteral("<%1>([^<]*)</%1>|<%1(?:\\s[^>]*)?/>").arg(QLatin1String(key)));
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(bytes));
        return match.hasMatch() ? match.captured(1) : QStringLiteral("(missing)");
    }

    // Shared with the hook, so a test can change the keyring's behaviour and inspect its items
    // while the program is using it.
    std::shared_ptr<TFakeKeyring> Keyring;
    // Not owned: DestroyHourvane ends its life, and Start sets it again.
    THourvane* Root = nullptr;
};

TEST_F(CloudPasswordStore, TheKeyringTakesThePasswordWhereItCanElseTheFileKeepsIt)
{
    struct TCase
    {
        const char* Name;
        bool Portable;
        QString Email;
        QString Password;
        bool Refuses;
        bool NoStore;
        bool InFile;                      // the file keeps the password
        std::optional<QString> InKeyring; // the keyring's item for the e-mail afterwards
    };
    // The outer spaces and the umlaut must survive encryption and decryption unchanged, as the
    // check on CloudHash compares the exact text.
    const QString password = QStringLiteral(" pä ss ");
    const QString older = QStringLiteral("older");
    const TCase cases[] = {
        {"keyring", false, Email, password, false, false, false, password},
        {"portable", true, Email, password, false, false, true, older},
        {"no e-mail", false, QString(), password, false, false, true, older},
        {"refused", false, Email, password, true, false, true, older},
        {"no store", false, Email, password, false, true, true, older},
        // A password taken away must not come back from the keyring at the next start.
        {"emptied", false, Email, QString(), false, false, false, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Keyring = std::make_shared<TFakeKeyring>();
        // Seeding another password makes three outcomes distinguishable: replaced by the new one,
        // left as "older", or removed. Without it, an untouched keyring and an emptied one would
        // look the same.
        Keyring->Items[Email] = older;
        Keyring->Refuses = c.Refuses;
        // The hook is set before Start, so the root of each case is created with that case's
        // store. With no store the fake still exists, and its seeded item must stay as it was.
        SetHourvanePasswordStore(c.NoStore ? nullptr : Keyring);
        Start(c.Portable);
        Root->SetCloudEmail(c.Email);
        Root->SetCloudPassword(c.Password);
        Root->SetCloudConnectionMode(cmConnected);
        const QByteArray bytes = Save();
        // With InFile false the field must decrypt to an empty string. In the "emptied" case the
        // password itself is empty too, so there the keyring check below carries the weight:
        // nullopt, the item is gone.
        EXPECT_EQ(DecryptCloudPassword(Key(bytes, "CloudHash")), c.InFile ? c.Password : QString());
        // Looked up under the fixed address and not c.Email, so the case without an e-mail also
        // shows that the seeded item was left alone.
        const auto item = Keyring->Items.find(Email);
        EXPECT_EQ(item == Keyring->Items.end() ? std::nullopt : std::optional(item->second),
                  c.InKeyring);
    }
}

TEST_F(CloudPasswordStore, AFileThatHoldsThePasswordLoadsAndTheNextSaveMovesIt)
{
    // Taking the store away makes the next save fall back to the file, which yields a file with a
    // filled CloudHash for the rest of the test.
    SetHourvanePasswordStore(nullptr);
    Root->SetCloudEmail(Email);
    Root->SetCloudPassword(QStringLiteral("s3cret"));
    Root->SetCloudConnectionMode(cmConnected);
    const QByteArray older = Save();
    ASSERT_FALSE(Key(older, "CloudHash").isEmpty());

    SetHourvanePasswordStore(Keyring);
    Reload(older);
    EXPECT_EQ(Root->CloudPassword(), QStringLiteral("s3cret"));
    // The count runs from SetUp, so it covers the first start as well as this load.
    EXPECT_EQ(Keyring->Calls, 0) << "the file's own password needs no keyring";
    const QByteArray moved = Save();
    EXPECT_EQ(Key(moved, "CloudHash"), QString());
    EXPECT_EQ(Keyring->Items[Email], QStringLiteral("s3cret"));

    // The file no longer carries the password, so after this restart it can only come from the
    // keyring.
    Reload(moved);
    EXPECT_EQ(Root->CloudPassword(), QStringLiteral("s3cret"));
    EXPECT_TRUE(Root->CloudConnectionAllowed());
}

// The keyring that held the password gives none: the cloud stays shut this run, and the file
// and the keyring come out of a save as they went in.
TEST_F(CloudPasswordStore, AKeyringWithoutAnAnswerShutsTheCloudAndLosesNothing)
{
    // Both ways of getting no password are covered: a keyring that answers but has no item, and
    // one that gives no answer.
    struct TCase
    {
        const char* Name;
        bool Silent;
        bool ThroughOptions; // the new password comes in a copy of all the options
    };
    for (const TCase c : {TCase{"not found", false, false}, TCase{"no answer", true, false},
                          TCase{"no answer, options", true, true}}) {
        SCOPED_TRACE(c.Name);
        Keyring = std::make_shared<TFakeKeyring>();
        SetHourvanePasswordStore(Keyring);
        Start(false);
        Root->SetCloudEmail(Email);
        Root->SetCloudPassword(QStringLiteral("s3cret"));
        Root->SetCloudConnectionMode(cmConnected);
        const QByteArray bytes = Save();
        // For "not found" the item is removed behind the program's back after a good save; for "no
        // answer" it stays in place and only the replies stop.
        if (!c.Silent)
            Keyring->Items.clear();
        Keyring->Silent = c.Silent;
        // A copy taken before the reload, to compare with after the save.
        const auto held = Keyring->Items;

        Reload(bytes);
        EXPECT_EQ(Root->CloudPassword(), QString());
        EXPECT_TRUE(Root->CloudPasswordUnavailable());
        EXPECT_FALSE(Root->CloudConnectionAllowed());
        // The chosen mode has to stay although connecting is not allowed; otherwise the save below
        // would write the closed state over the user's setting.
        EXPECT_EQ(Root->CloudConnectionMode(), cmConnected);
        // The load has already asked the keyring, so the save is measured from here. A save that
        // took the empty password for a deliberate removal would call Forget and lose the item.
        const int callsAtLoad = Keyring->Calls;
        const QByteArray again = Save();
        EXPECT_EQ(Key(again, "CloudHash"), QString());
        EXPECT_EQ(Key(again, "CloudConnectionMode"), QStringLiteral("2"));
        EXPECT_EQ(Keyring->Calls, callsAtLoad) << "a save must not touch the keyring";
        EXPECT_EQ(Keyring->Items, held);

        // A password given anew opens the cloud and goes to the keyring.
        Keyring->Silent = false;
        if (c.ThroughOptions) {
            // The copy carries the empty password of the failed load, so SetOptions has to notice
            // the new one among otherwise unchanged options and end the unavailable state just as
            // SetCloudPassword does.
            THourvaneOptions options = Root->Options();
            options.CloudPassword = QStringLiteral("n3w");
            Root->SetOptions(options);
        } else {
            Root->SetCloudPassword(QStringLiteral("n3w"));
        }
        EXPECT_FALSE(Root->CloudPasswordUnavailable());
        EXPECT_TRUE(Root->CloudConnectionAllowed());
        EXPECT_EQ(Key(Save(), "CloudHash"), QString());
        EXPECT_EQ(Keyring->Items[Email], QStringLiteral("n3w"));
    }
}

// --- The desktop's keyring: a private session bus and keyring daemon in a fresh home ---

const QString Site = QStringLiteral("https://cloud.example.test/hvan104.php");

// Runs the client against a real Secret Service that belongs to the test alone. SetUp must go in
// order: folders, bus, bus address, then keyring, since each step uses what the one before it
// produced.
class CloudPasswordStoreKeyring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping returns from SetUp with neither process started; TearDown still runs and finds
        // nothing to stop.
        for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon", "secret-tool"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(Dir.isValid());
        const QString home = Dir.filePath(QStringLiteral("home"));
        const QString run = Dir.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.local/share")));
        ASSERT_TRUE(QDir().mkpath(run));
        // The runtime folder must belong to its user alone, which is what XDG_RUNTIME_DIR promises
        // to the programs that use it.
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // A bus that starts nothing on demand: a keyring that is gone stays gone.
        const QString config = Dir.filePath(QStringLiteral("bus.conf"));
        QFile configFile(config);
        ASSERT_TRUE(configFile.open(QIODevice::WriteOnly));
        // No service folder is listed, which is why nothing can be started on demand. The run
        // folder replaces %1, so the bus puts its socket inside the temporary folder.
        configFile.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                             .arg(run)
                             .toUtf8());
        // Closing flushes the text to disk before dbus-daemon reads it.
        configFile.close();

        // Children get a changed copy of the environment and the test process keeps its own.
        // Without the two display variables no child can put a prompt on the desktop of whoever
        // runs the tests.
        Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("HOME"), home);
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        Env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        Env.remove(QStringLiteral("DISPLAY"));
        Env.remove(QStringLiteral("WAYLAND_DISPLAY"));

        Bus.setProcessEnvironment(Env);
        // Without forking, the bus stays a direct child that TearDown can kill; its address
        // arrives as a line on standard output.
        Bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        ASSERT_TRUE(Bus.waitForStarted(10000));
        // Waits for a whole line, as the address may come in pieces. A time-out or the end of the
        // process also ends the loop, and the check on the empty address then reports it.
        while (!Bus.canReadLine() && Bus.waitForReadyRead(10000)) {
        }
        const QString address = QString::fromUtf8(Bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon gave no address";
        // Replaces any address inherited from the real session. It has to be set before Keyring
        // receives its copy of Env, or the daemon would go to the wrong bus.
        Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

        // The login keyring is made on first unlock with the password piped in; an empty one
        // makes no login collection, so the test's keyring has a password of its own.
        Keyring.setProcessEnvironment(Env);
        Keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                       QStringLiteral("--components=secrets")});
        ASSERT_TRUE(Keyring.waitForStarted(10000));
        Keyring.write("hv-test-keyring");
        // Nothing runs an event loop here: the password must be out before the pipe closes.
        Keyring.waitForBytesWritten(10000);
        // End of input tells the daemon that the password is complete.
        Keyring.closeWriteChannel();
        // A started process does not own its bus name yet, so this polls up to 100 times with 100
        // ms between tries, at least 10 s in all.
        for (int attempt = 0; attempt < 100 && !ServiceOnBus(); ++attempt)
            QThread::msleep(100);
        ASSERT_TRUE(ServiceOnBus()) << "gnome-keyring-daemon did not take the Secret Service: "
                                    << Keyring.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        for (QProcess* process : {&Keyring, &Bus})
            if (process->state() != QProcess::NotRunning) {
                // SIGKILL also ends a process that is stopped, so a keyring frozen by a test does
                // not hold this up.
                process->kill();
                process->waitForFinished(10000);
            }
    }

    bool ServiceOnBus()
    {
        // Asks the bus itself who owns the name, so the keyring need not reply and is not started
        // by the question.
        return Run(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("string:org.freedesktop.secrets")})
            .contains(QLatin1String("boolean true"));
    }

    QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr)
    {
        QProcess process;
        // GLib is built without frame pointers: the leak checker needs the slow unwind to see
        // that what GIO keeps is GIO's (tests/lsan.supp).
        QProcessEnvironment env = Env;
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Added to options already set, with a colon between: "a=1" becomes
        // "a=1:fast_unwind_on_malloc=0", and an empty value gets no colon.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("fast_unwind_on_malloc=0"));
        process.setProcessEnvironment(env);
        process.start(program, args);
        process.waitForFinished(60000);
        if (exitCode)
            *exitCode = process.exitCode();
        LastErrors = QString::fromUtf8(process.readAllStandardError());
        // Trimming drops the line end, but also outer spaces of a printed password, so passwords
        // compared through here must not have any.
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QString Client(const QStringList& args, int timeOutMs = 5000)
    {
        int exitCode = -1;
        // The site and the time-out come first, then the command with its own arguments. A
        // non-zero exit fails the test and shows both outputs of the client.
        const QString out = Run(QStringLiteral(HV_KEYRING_CLIENT),
                                QStringList{Site, QString::number(timeOutMs)} + args, &exitCode);
        EXPECT_EQ(exitCode, 0) << out.toStdString() << LastErrors.toStdString();
        return out;
    }

    QString SecretToolLookup(const QString& email)
    {
        return Run(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("email"), email,
                    QStringLiteral("site"), Site});
    }

    QString File(const char* name) const { return Dir.filePath(QLatin1String(name)); }
    static QString Key(const QString& file, const char* key)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return QStringLiteral("(no file)");
        const QRegularExpression pattern(
            QStringLiteral("<%1>([^<]*)</%1>|<%1(?:\\s[^>]*)?/>").arg(QLatin1String(key)));
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(f.readAll()));
        return match.hasMatch() ? match.captured(1) : QStringLiteral("(missing)");
    }

    // Declared before the processes and so destroyed after them: the folder with their socket and
    // files outlives both.
    QTemporaryDir Dir;
    QProcessEnvironment Env;
    // Standard error of the latest Run only; each call overwrites it.
    QString LastErrors;
    QProcess Bus;
    QProcess Keyring;
};

const QString Password = QStringLiteral("pä ss wörd");

TEST_F(CloudPasswordStoreKeyring, ASaveLeavesThePasswordInTheKeyringAndTheFieldEmpty)
{
    Client({QStringLiteral("save"), File("data.xml"), Email, Password});
    EXPECT_EQ(Key(File("data.xml"), "CloudHash"), QString());
    EXPECT_EQ(SecretToolLookup(Email), Password);
    // Filed per e-mail and site: another account finds nothing.
    EXPECT_EQ(SecretToolLookup(QStringLiteral("bert@example.com")), QString());

    // This is a new process: it reads data.xml, writes again.xml and reports on the password it is
    // given. "same" here means the password came out of the keyring, as the field in data.xml is
    // empty.
    EXPECT_EQ(Client({QStringLiteral("load"), File("data.xml"), File("again.xml"), Password}),
              QStringLiteral("password=same allowed=1 unavailable=0"));
    EXPECT_EQ(Key(File("again.xml"), "CloudHash"), QString());
}

TEST_F(CloudPasswordStoreKeyring, AFileWithTheFieldLoadsAndTheNextSaveMovesIt)
{
    // A portable program keeps the password in the file.
    Client({QStringLiteral("save"), File("data.xml"), Email, Password, QStringLiteral("portable")});
    EXPECT_EQ(DecryptCloudPassword(Key(File("data.xml"), "CloudHash")), Password);
    EXPECT_EQ(SecretToolLookup(Email), QString());

    // Without the portable argument the same file is loaded by an installed program, whose save
    // moves the password.
    EXPECT_EQ(Client({QStringLiteral("load"), File("data.xml"), File("moved.xml"), Password}),
              QStringLiteral("password=same allowed=1 unavailable=0"));
    EXPECT_EQ(Key(File("moved.xml"), "CloudHash"), QString());
    EXPECT_EQ(SecretToolLookup(Email), Password);
}

TEST_F(CloudPasswordStoreKeyring, WithoutASecretServiceTheFieldIsWritten)
{
    Keyring.kill();
    Keyring.waitForFinished(10000);
    // The bus drops a name when its owner disconnects, and the test only means something once that
    // has happened.
    ASSERT_FALSE(ServiceOnBus());
    Client({QStringLiteral("save"), File("data.xml"), Email, Password});
    EXPECT_EQ(DecryptCloudPassword(Key(File("data.xml"), "CloudHash")), Password);
    EXPECT_EQ(Client({QStringLiteral("load"), File("data.xml"), File("again.xml"), Password}),
              QStringLiteral("password=same allowed=1 unavailable=0"));
}

// A keyring that stops answering (stopped, not gone: its calls just wait) costs one time-out,
// shuts the cloud for the run and loses nothing.
TEST_F(CloudPasswordStoreKeyring, AStalledKeyringShutsTheCloudAndTheFileComesBackAsRead)
{
    Client({QStringLiteral("save"), File("data.xml"), Email, Password});
    // Fatal, since a password still in the file would load without the keyring and the stall would
    // go unnoticed.
    ASSERT_EQ(Key(File("data.xml"), "CloudHash"), QString());
    ASSERT_EQ(::kill(static_cast<pid_t>(Keyring.processId()), SIGSTOP), 0);
    // One second instead of the default five keeps the wait short. The daemon is resumed straight
    // afterwards, before any check, because the final lookup needs it to answer.
    const QString seen =
        Client({QStringLiteral("load"), File("data.xml"), File("again.xml"), Password}, 1000);
    ::kill(static_cast<pid_t>(Keyring.processId()), SIGCONT);
    EXPECT_EQ(seen, QStringLiteral("password=empty allowed=0 unavailable=1"));
    EXPECT_EQ(Key(File("again.xml"), "CloudHash"), QString());
    EXPECT_EQ(Key(File("again.xml"), "CloudConnectionMode"),
              QString::number(static_cast<int>(cmConnected)));
    EXPECT_EQ(SecretToolLookup(Email), Password);
}

} // namespace

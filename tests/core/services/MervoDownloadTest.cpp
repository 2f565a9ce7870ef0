/*
 * Runs downloads against a local HTTP or HTTPS server and checks the data, the progress reports,
 * the files left on disk and the download method that is remembered. The fixture gives each test a
 * temporary folder and registry root, sets the certificate authority file and reloads the method
 * choice, which is state shared by the whole program. The last test leaves the network out: it
 * drives a separate TDownloadMethodChoice with scripted outcomes and follows it from the stored
 * registry value to the one written back.
 */
#include "core/services/MervoDownload.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "platform/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using TAnswer = TLocalHttpServer::TAnswer;

// Builds a body of repeating letters: byte 0 is 'a', byte 25 is 'z' and byte 26 is 'a' again. The
// array starts uninitialised, which is fine because the loop writes each byte. A shifted or
// missing piece changes the content as well as the length, unless it is a multiple of 26 bytes.
QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// Every test gets its own registry, its own folder and a trusted test authority; the method
// choice starts from an empty registry, as on a first run.
class DownloadTest : public ::testing::Test
{
protected:
    // The certificates are made once and shared by the tests of the suite. Their folder must live
    // until the last test has ended, so it is held in a static pointer and released in
    // TearDownTestSuite.
    static void SetUpTestSuite()
    {
        sCertificateDir = std::make_unique<QTemporaryDir>();
        sCertificates = TTestCertificates::Make(sCertificateDir->path());
    }
    static void TearDownTestSuite() { sCertificateDir.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(sCertificates.Error.isEmpty()) << sCertificates.Error.toStdString();
        TMervoDownload::SetCAFile(sCertificates.CAFile);
        // Has to run after the scoped registry root is in place, which it is because members are
        // constructed before SetUp. It also wipes out the method choice that an earlier test left
        // in memory.
        LoadDownloadMethod();
    }
    void TearDown() override { TMervoDownload::SetCAFile(QString()); }

    std::unique_ptr<TLocalHttpServer> MakeServer(bool https)
    {
        auto server = https ? std::make_unique<TLocalHttpServer>(sCertificates.ServerCertificate,
                                                                 sCertificates.ServerKey)
                            : std::make_unique<TLocalHttpServer>();
        // A failed start is recorded without ending the helper, because a fatal assertion cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(server->IsRunning()) << server->Error().toStdString();
        return server;
    }

    QString Target(const char* name) const { return fDir.filePath(QString::fromLatin1(name)); }

    static inline std::unique_ptr<QTemporaryDir> sCertificateDir;
    static inline TTestCertificates sCertificates;
    QTemporaryDir fDir;
    // Must stay below fDir: members are initialised in order of declaration and this one needs the
    // folder's path. On destruction the order is reversed, so the registry root goes before its
    // folder.
    TScopedRegistryRoot fRegistry{fDir.filePath(QStringLiteral("registry"))};
};

} // namespace

TEST_F(DownloadTest, FetchesIntoMemoryAndFilesOverHttpAndHttpsAndRemembersTheMethod)
{
    for (const bool https : {false, true}) {
        SCOPED_TRACE(https ? "https" : "http");
        auto server = MakeServer(https);
        const QByteArray body = Pattern(100000);
        server->Answer("/index.xml", TAnswer::Ok(body));
        // The redirect leads back to the same server, so a download of /moved has to end with the
        // same body as /index.xml.
        server->Answer("/moved", TAnswer::Redirect(server->Url("/index.xml").toUtf8()));

        QByteArray data;
        EXPECT_TRUE(TMervoDownload::Download(server->Url("/index.xml"), data));
        EXPECT_EQ(data, body);
        EXPECT_TRUE(TMervoDownload::Download(server->Url("/moved"), data));
        EXPECT_EQ(data, body);

        // An existing file is replaced whole, and no part file remains. A link planted under
        // the part's name is not written through.
        const QString target = Target("setup.bin");
        const QString victim = Target("victim");
        hvtest::WriteFileBytes(target, "old installer");
        hvtest::WriteFileBytes(victim, "keep me");
        // QFile::link does not overwrite an existing name, so anything at the part's path has to
        // go first.
        QFile::remove(target + QStringLiteral(".part"));
        ASSERT_TRUE(QFile::link(victim, target + QStringLiteral(".part")));
        EXPECT_TRUE(TMervoDownload::DownloadToFile(server->Url("/moved"), target, {}, nullptr));
        EXPECT_EQ(hvtest::ReadFileBytes(target), body);
        EXPECT_EQ(hvtest::ReadFileBytes(victim), QByteArray("keep me"));
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
    }
    // A first run probes method 1; it worked, so it is what the end of the run remembers.
    EXPECT_EQ(TMervoDownload::MethodChoice().DownloadMethod(), 1);
    SaveDownloadMethod();
    // Reads the value back through the registry itself, to show that the choice was written out
    // and not just kept in memory.
    EXPECT_EQ(
        TRegistry(QStringLiteral("\\Software\\Mervo")).ReadInteger(QStringLiteral("Alternative")),
        1);
}

TEST_F(DownloadTest, ProgressIsPerMilleAndMinusOneWithoutALength)
{
    auto server = MakeServer(false);
    const QByteArray body = Pattern(256 * 1024);
    server->Answer("/sized", TAnswer::Ok(body).Slowly(32, 5));
    // The same body without a declared length, so no share of the whole can be worked out while it
    // arrives.
    server->Answer("/unsized", TAnswer::Ok(body).Unsized().Slowly(32, 5));

    for (const bool sized : {true, false}) {
        SCOPED_TRACE(sized ? "sized" : "unsized");
        std::vector<int32_t> reports;
        QObject caller;
        QObject* seenSender = nullptr;
        const TMervoDownloadOnProgress onProgress = [&](QObject* sender, int32_t progress,
                                                        const QString&, bool&) {
            seenSender = sender;
            reports.push_back(progress);
        };
        const QString target = Target("file.bin");
        ASSERT_TRUE(TMervoDownload::DownloadToFile(server->Url(sized ? "/sized" : "/unsized"),
                                                   target, onProgress, &caller));
        EXPECT_EQ(hvtest::ReadFileBytes(target), body);
        EXPECT_EQ(seenSender, &caller);
        // At least three reports are needed: the last is split off below, and the rest must not be
        // empty when front() and back() are called on it.
        ASSERT_GE(reports.size(), 3u);
        EXPECT_EQ(reports.back(), 1000) << "the end of a download is reported as 1000";
        const std::vector<int32_t> during(reports.begin(), reports.end() - 1);
        if (sized) {
            // Equal neighbours are allowed, since two reports may fall in the same thousandth.
            EXPECT_TRUE(std::is_sorted(during.begin(), during.end()));
            EXPECT_GE(during.front(), 0);
            EXPECT_LE(during.back(), 1000);
            // Asks for at least one true intermediate value; reports of only 0 and 1000 would
            // satisfy the checks above.
            EXPECT_TRUE(std::any_of(during.begin(), during.end(),
                                    [](int32_t p) { return p > 0 && p < 1000; }));
        } else {
            for (const int32_t p : during)
                EXPECT_EQ(p, -1);
        }
    }
}

TEST_F(DownloadTest, AbortAtFiftyPerMilleLeavesNoFileAndTriesNoOtherMethod)
{
    auto server = MakeServer(false);
    // The body is sent slowly so that the abort falls in the middle of it. Fifty per mille of its
    // 204800 bytes is 10240, so most of the body is still to come at the threshold.
    server->Answer("/slow", TAnswer::Ok(Pattern(200 * 1024)).Slowly(200, 5));
    const QString target = Target("setup.bin");
    int reportsAfterAbort = 0;
    bool abortSent = false;
    const TMervoDownloadOnProgress onProgress = [&](QObject*, int32_t progress, const QString&,
                                                    bool& aborted) {
        // Tested before the flag is set below, so the report that asks for the abort is not
        // counted as one that came after it.
        if (abortSent)
            ++reportsAfterAbort;
        // Compares with "at least" because progress moves in steps and may jump over exactly 50.
        if (progress >= 50) {
            aborted = true;
            abortSent = true;
        }
    };
    EXPECT_FALSE(TMervoDownload::DownloadToFile(server->Url("/slow"), target, onProgress, nullptr));
    EXPECT_TRUE(abortSent);
    EXPECT_EQ(reportsAfterAbort, 0);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    EXPECT_EQ(server->Requests("/slow"), 1) << "an abort must not start the download again";
    // Zero means that no method has proved itself: an aborted attempt does not count as a success
    // for method 1.
    EXPECT_EQ(TMervoDownload::MethodChoice().DownloadMethod(), 0);
}

TEST_F(DownloadTest, FailuresGiveFalseAndLeaveNothingBehind)
{
    auto http = MakeServer(false);
    auto https = MakeServer(true);
    http->Answer("/to-file", TAnswer::Redirect("file:///etc/hostname"));
    http->Answer("/to-https", TAnswer::Redirect(https->Url("/ok").toUtf8()));
    // One byte over the limit and with no length announced, so the excess can only be noticed
    // while the data arrives. The next answer has the same body but announces its length.
    http->Answer("/huge", TAnswer::Ok(Pattern(TMervoDownload::MaxMemoryDownload + 1)).Unsized());
    http->Answer("/huge-sized", TAnswer::Ok(Pattern(TMervoDownload::MaxMemoryDownload + 1)));
    // Half of the announced 100000 bytes arrive, so the transfer has to be recognised as
    // incomplete from the length.
    http->Answer("/cut", TAnswer::Ok(Pattern(100000)).CutAfter(50000));
    https->Answer("/ok", TAnswer::Ok("fine"));

    struct Case
    {
        const char* name;
        QString url;
        // Set anew for each case, so that the same HTTPS address can be tried with a matching and
        // with a different authority.
        QString caFile;
        bool memoryOnly = false; // files have no size cap
    };
    const Case cases[] = {
        {"404", http->Url("/missing"), sCertificates.CAFile},
        {"redirect to file://", http->Url("/to-file"), sCertificates.CAFile},
        {"file:// itself", QStringLiteral("file:///etc/hostname"), sCertificates.CAFile},
        {"untrusted certificate", https->Url("/ok"), sCertificates.OtherCAFile},
        {"untrusted after a redirect", http->Url("/to-https"), sCertificates.OtherCAFile},
        {"cut short", http->Url("/cut"), sCertificates.CAFile},
        {"over the memory cap without a length", http->Url("/huge"), sCertificates.CAFile, true},
        {"over the memory cap with a length", http->Url("/huge-sized"), sCertificates.CAFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMervoDownload::SetCAFile(c.caFile);
        // Starts with content so that the check below proves a failed download empties the
        // caller's buffer.
        QByteArray data = "stale";
        EXPECT_FALSE(TMervoDownload::Download(c.url, data));
        EXPECT_TRUE(data.isEmpty());
        if (c.memoryOnly)
            continue;

        const QString target = Target("setup.bin");
        // A file from an earlier download must survive a failed one, which holds only if the
        // target is not touched before the new data is complete.
        hvtest::WriteFileBytes(target, "previous");
        EXPECT_FALSE(TMervoDownload::DownloadToFile(c.url, target, {}, nullptr));
        EXPECT_EQ(hvtest::ReadFileBytes(target), QByteArray("previous"));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    }
    // The same server is trusted with the right authority.
    TMervoDownload::SetCAFile(sCertificates.CAFile);
    QByteArray data;
    // The counterpart to the failing case above: same address and same redirect with only the
    // authority changed, so that failure came from the certificate check and not from the server
    // or the redirect.
    EXPECT_TRUE(TMervoDownload::Download(http->Url("/to-https"), data));
    EXPECT_EQ(data, QByteArray("fine"));
}

TEST_F(DownloadTest, MethodChoiceTable)
{
    using O = TDownloadOutcome;
    struct Case
    {
        const char* name;
        // No value means that the registry entry is deleted before the case, as on a first run.
        std::optional<int32_t> stored;
        // The outcome of methods 1 and 3, for each download of the run in turn.
        std::vector<std::pair<O, O>> runs;
        // The methods called over all runs of the case, in one list: {1, 1} with two runs is one
        // attempt in each.
        std::vector<int32_t> expectedTries;
        // One entry for each run, unlike the tries, of which a single run can add up to three.
        std::vector<bool> expectedResults;
        int32_t remembered; // written to "Alternative" at the end
    };
    const O ok = O::doSuccess, fail = O::doFailed, stop = O::doStopped;
    // For example, with 3 stored and both methods failing, the stored method is tried first, then
    // the first-run order of 1 and 3 follows. That gives the tries 3, 1, 3, a false result and 0
    // written back. Once a method has worked in the run there is no such fallback: in the two-run
    // case the second download fails with method 1 although method 3 would have succeeded.
    const Case cases[] = {
        {"first run, method 1 works", std::nullopt, {{ok, ok}}, {1}, {true}, 1},
        {"first run, only method 3 works", std::nullopt, {{fail, ok}}, {1, 3}, {true}, 3},
        {"first run, nothing works", std::nullopt, {{fail, fail}}, {1, 3}, {false}, 0},
        {"stored 3 works", 3, {{fail, ok}}, {3}, {true}, 3},
        {"stored 3 failing, method 1 works", 3, {{ok, fail}}, {3, 1}, {true}, 1},
        {"stored 3 failing, nothing works", 3, {{fail, fail}}, {3, 1, 3}, {false}, 0},
        {"stored 5 is read as 0", 5, {{ok, ok}}, {1}, {true}, 1},
        {"a method that worked in this run is not replaced",
         std::nullopt,
         {{ok, ok}, {fail, ok}},
         {1, 1},
         {true, false},
         1},
        {"an abort ends the download at once", std::nullopt, {{stop, ok}}, {1}, {false}, 0},
        {"an abort keeps a stored method", 3, {{ok, stop}}, {3}, {false}, 3},
    };
    const TRegistry key(QStringLiteral("\\Software\\Mervo"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            ASSERT_TRUE(key.WriteInteger(QStringLiteral("Alternative"), *c.stored));
        else
            ASSERT_TRUE(key.DeleteValue(QStringLiteral("Alternative")));
        // A new object for each case but the same one for all its runs, because what worked in an
        // earlier run decides what a later one may try.
        TDownloadMethodChoice choice;
        choice.LoadFromRegistry();
        // An empty optional equals neither number, so a missing value and the stored 5 both expect
        // false here.
        EXPECT_EQ(choice.DownloadMethodFromRegistry(), c.stored == 1 || c.stored == 3);

        std::vector<int32_t> tries;
        std::vector<bool> results;
        for (const auto& [first, third] : c.runs) {
            // The pair's parts are copied into named captures because C++17 does not let a lambda
            // capture structured bindings directly.
            results.push_back(choice.Run([&, method1 = first, method3 = third](int32_t method) {
                tries.push_back(method);
                return method == 1 ? method1 : method3;
            }));
        }
        EXPECT_EQ(tries, c.expectedTries);
        EXPECT_EQ(results, c.expectedResults);
        choice.SaveToRegistry();
        // An abort on a first run leaves 0 here, while an abort with 3 stored leaves the 3 in
        // place.
        EXPECT_EQ(key.ReadInteger(QStringLiteral("Alternative")), c.remembered);
    }
}

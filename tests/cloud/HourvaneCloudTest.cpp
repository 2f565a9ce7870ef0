/*
 * GoogleTest cases for the cloud layer: error texts, password hashing, wire times, site files, the
 * user management rule, client registration and error reporting. Several of them work on
 * process-wide state, namely the CloudSite and CloudAccount records, the root object, the password
 * store and the cloud factory. A case that changes such state puts it back before it ends, through
 * LoadCloudSiteSettings, DestroyHourvane or a setter given an empty value, because later cases in
 * the same process would otherwise start from it. Requests go to a local HTTP server inside the
 * test, and the site files live in a temporary folder.
 */
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvanePasswordStore.h"
#include "cloud/HourvaneRestThread.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "platform/AppFolders.h"
#include "platform/DateTimeSerial.h"

#include "CloudTestSupport.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

namespace {

namespace P = HourvaneCloudProtocol;

// Codes outside the known list split at -1000: -1000 and -4711 read as server errors with the
// number attached, while -999, -109 and the positive 7 read as invalid codes. The rows on both
// sides of -1000 pin that border, so a new code with its own text needs a row here.
TEST(CloudFrame, CodeStrGivesEveryCodeItsText)
{
    const struct
    {
        int32_t Code;
        const char* Text;
    } rows[] = {
        {0, "Ok"},
        {-1, "Unknown error, please try again later..."},
        {-2, "No network connection or server not available"},
        {-3, "Unknown network error"},
        {-4, "Cloud URL is not valid. This might be due to maintenance, please try again later."},
        {-5, "Connection Denied error"},
        {-100, "User already exists"},
        {-102, "Invalid password"},
        {-103, "User not found"},
        {-104, "Session not found"},
        {-105, "Access Denied"},
        {-106, "Invalid operation"},
        {-107, "This client is no longer supported by the cloud. Make sure that you are using the "
               "latest client."},
        {-108, "Cloud server in maintenance, please try later..."},
        {-201, "Project is no longer available in the cloud"},
        {-1000, "Server error: -1000"},
        {-4711, "Server error: -4711"},
        {-999, "Invalid error code: -999"},
        {-109, "Invalid error code: -109"},
        {7, "Invalid error code: 7"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(THourvaneCloudService::CodeStr(row.Code).toStdString(), row.Text) << row.Code;
}

TEST(CloudFrame, HashTakesTheSaltedCodePageBytesAndRefusesWhatTheCodePageLacks)
{
    // The expected digests are fixed literals, so a change of salt, byte order or text encoding
    // shows up here even if the code still agrees with itself.
    const struct
    {
        const char16_t* Password;
        const char* Md5;
        const char* Sha256;
    } rows[] = {
        {u"secret", "f9591e7a7310ae6d3b2fe36417387c84",
         "cc5d42e4ceba9eb4d403bc1071b4256765f04d1d8819adb239102836ffe92572"},
        // One byte 0xE9 in the code page, not two bytes of UTF-8.
        {u"\u00e9", "f5d727ec67734664c3af1f8140592d5c",
         "1867dcc0fe019959d99a11221fce39f9c8c95dd5ef8033f7d193ec40116bb191"},
        {u"", "51b5dcf9ce2355dd4fc6cfeb38b1ad14",
         "5f3d9a97cb3ecd2aebc2097210749170453b4a160366ebf5b07ed2e19a0b355e"},
    };
    for (const auto& row : rows) {
        const QString password = QString::fromUtf16(row.Password);
        EXPECT_EQ(THourvaneCloudService::Hash(password, 0).toStdString(), row.Md5);
        EXPECT_EQ(THourvaneCloudService::Hash(password, 1).toStdString(), row.Sha256);
        // Selector 0 gives the MD5 digest and 1 the SHA-256 one; 2 must match 1.
        EXPECT_EQ(THourvaneCloudService::Hash(password, 2),
                  THourvaneCloudService::Hash(password, 1));
    }
    // Cyrillic would fold into "?": every such password of one length would share a hash.
    for (const char16_t* refused : {u"\u0436", u"pass\u0436word", u"\u0436\u0436\u0436\u0436"}) {
        // An empty result is the refusal, since a real digest is never empty. One missing
        // character is enough: the word with a single Cyrillic letter in the middle is refused as
        // a whole, under both digests.
        EXPECT_TRUE(THourvaneCloudService::Hash(QString::fromUtf16(refused), 1).isEmpty());
        EXPECT_TRUE(THourvaneCloudService::Hash(QString::fromUtf16(refused), 0).isEmpty());
    }
}

// A password that cannot be hashed never reaches the wire: every call answers "Invalid
// password" without a request, on both roads of the model's calls.
TEST(CloudFrame, AnUnhashablePasswordSendsNothing)
{
    TLocalHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    // Atomic because the handler may run on another thread than the one that reads the count.
    std::atomic<int> requests{0};
    server.SetHandler([&](const TLocalHttpServer::TRequest&) {
        ++requests;
        return TLocalHttpServer::TAnswer::Ok("0");
    });
    // The shared site record is pointed at the local server, so both services below take their
    // address from it. The last line of the test loads the settings again to undo this.
    CloudSite().URL = server.Url("/hv.php");
    hvtest::TRestUnitScope restUnit;
    THourvaneCloudService refused(QStringLiteral("ann@example.org"), QString::fromUtf16(u"\u0436"));
    EXPECT_FALSE(refused.PasswordUsable());
    THourvaneTask task(QStringLiteral("Work"));
    THourvaneTaskList tasks;
    // The refusal comes as a return code from each call. UpdateTasks with an empty list and
    // Synchronize with an empty first argument also return it, rather than a success for having
    // nothing to do.
    EXPECT_EQ(refused.SetProjectName(5, QStringLiteral("A")), P::rcWrongHash);
    EXPECT_EQ(refused.DeleteProject(5), P::rcWrongHash);
    EXPECT_EQ(refused.AddTask(task), P::rcWrongHash);
    EXPECT_EQ(refused.UpdateTasks(5, tasks), P::rcWrongHash);
    EXPECT_EQ(refused.Synchronize({}, smChanges), P::rcWrongHash);
    // The refused AddTask must leave the task without a database id, or it would look as if the
    // server had stored it.
    EXPECT_EQ(task.dbID(), 0);
    EXPECT_EQ(requests.load(), 0);
    // The same service with a password the code page holds does reach the server.
    THourvaneCloudService fine(QStringLiteral("ann@example.org"),
                               QString::fromUtf16(u"\u00e9t\u00e9"));
    // The counterpart that gives the zero count its meaning: the same server and handler do count
    // a request when the password is usable. The handler's body "0" comes back as result 0.
    EXPECT_EQ(fine.DeleteProject(5), 0);
    EXPECT_EQ(requests.load(), 1);
    LoadCloudSiteSettings();
}

// Times before 1970 clamp to 0, fractions round to the nearest second (1.5 becomes 2), and no zone
// shift is applied. For 12 March 2024, 09:30:15, midnight is 1710201600 and the time of day adds
// 9*3600 + 30*60 + 15 = 34215, which gives 1710235815.
TEST(CloudFrame, WireTimesAreWholeLocalSecondsSince1970In64Bits)
{
    const double epoch = EncodeDate(1970, 1, 1);
    const struct
    {
        double Time;
        int64_t Seconds;
    } rows[] = {
        {epoch, 0},
        {epoch - 1.0 / 86400, 0},
        {EncodeDate(1900, 5, 1), 0},
        {epoch + 1.0 / 86400, 1},
        {epoch + 1.5 / 86400, 2},
        {EncodeDate(2024, 3, 12) + EncodeTime(9, 30, 15, 0), 1710235815},
        // Past the 32-bit end in 2038.
        {EncodeDate(2040, 1, 1), 2208988800LL},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DateTimeToCloudTime(row.Time), row.Seconds) << row.Time;
    // 1 January 2040 lies 25567 days after the epoch, and 25567 * 86400 = 2208988800, above the
    // signed 32-bit limit of 2147483647. The way back must keep the full width too.
    EXPECT_DOUBLE_EQ(CloudTimeToDateTime(2208988800LL), EncodeDate(2040, 1, 1));
    EXPECT_DOUBLE_EQ(CloudTimeToDateTime(0), epoch);
    EXPECT_EQ(DateTimeToCloudTime(CloudTimeToDateTime(1710235815)), 1710235815);
}

// Site files beside a program that lives in a temporary folder (its settings folder is the
// "Data" folder beside it).
class CloudFrameSiteFiles : public ::testing::Test
{
protected:
    // The program path has to change before the folder cache is dropped, so that the next lookup
    // computes the settings folder from the temporary path.
    void SetUp() override
    {
        fProgram =
            std::make_unique<TScopedExecutablePath>(fDir.filePath(QStringLiteral("hourvane")));
        ResetFolderCache();
    }
    // Runs in the same order: first the real path returns, then the cached folders go, and only
    // then are the settings loaded, so nothing is read from the temporary folder.
    void TearDown() override
    {
        fProgram.reset();
        ResetFolderCache();
        LoadCloudSiteSettings();
    }
    QString Site() const { return fDir.filePath(QStringLiteral("site.xml")); }
    QString Settings() const { return GetSettingsFolder() + QStringLiteral("/settings.xml"); }

    QTemporaryDir fDir;
    std::unique_ptr<TScopedExecutablePath> fProgram;
};

TEST_F(CloudFrameSiteFiles, SiteXmlFirstThenSettingsXmlAndABrokenFileKeepsTheDefaults)
{
    const auto xml = [](const char* body) {
        return QByteArray(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>") + body +
                          "</Root>\n");
    };
    // Nothing at all: the built-in site.
    EXPECT_TRUE(LoadCloudSiteSettings().isEmpty());
    EXPECT_EQ(CloudSite().URL, P::DefaultEndpoint);
    EXPECT_FALSE(CloudSite().Custom);
    EXPECT_TRUE(CloudSite().Name.isEmpty());

    // settings.xml serves when there is no site.xml.
    hvtest::WriteFileBytes(Settings(), xml("<CloudURL>https://own.example/h.php</CloudURL>"
                                           "<CloudName>Own</CloudName>"));
    EXPECT_EQ(LoadCloudSiteSettings(), Settings());
    EXPECT_EQ(CloudSite().URL, QStringLiteral("https://own.example/h.php"));
    EXPECT_TRUE(CloudSite().Custom);
    EXPECT_EQ(CloudSite().Name, QStringLiteral("Own"));

    // site.xml wins; only a name keeps the built-in address and service pair.
    hvtest::WriteFileBytes(Site(), xml("<CloudName>Team</CloudName>"));
    // A non-zero marker, so that the later check for 0.0 proves that loading a site clears the
    // last full sync time.
    LastFullSyncTime() = 45000;
    // The files are not merged. settings.xml still holds its own address at this point, yet the
    // address falls back to the built-in one because site.xml names none.
    EXPECT_EQ(LoadCloudSiteSettings(), Site());
    EXPECT_EQ(CloudSite().URL, P::DefaultEndpoint);
    EXPECT_FALSE(CloudSite().Custom);
    EXPECT_EQ(CloudSite().Name, QStringLiteral("Team"));
    EXPECT_TRUE(CloudSite().AuthUser.isEmpty());
    EXPECT_EQ(LastFullSyncTime(), 0.0);

    // The built-in address written out is not a custom site; our key names an authority.
    hvtest::WriteFileBytes(Site(), xml("<CloudURL>https://cloud.hourvane.app/hvan104.php</CloudURL>"
                                       "<CloudAuthU>svc</CloudAuthU><CloudAuthP>pw</CloudAuthP>"
                                       "<CloudCAFile>/etc/own-ca.pem</CloudCAFile>"));
    LoadCloudSiteSettings();
    EXPECT_FALSE(CloudSite().Custom);
    EXPECT_EQ(CloudSite().AuthUser, QStringLiteral("svc"));
    EXPECT_EQ(CloudSite().AuthPassword, QStringLiteral("pw"));
    EXPECT_EQ(CloudSite().CAFile, QStringLiteral("/etc/own-ca.pem"));

    // A site.xml that does not load is not half read.
    hvtest::WriteFileBytes(Site(), "<Root><CloudURL>https://half.example/</CloudURL><Cloud");
    // The settings.xml written earlier is still there and valid, but a broken site.xml does not
    // fall through to it: the returned path is empty and the defaults apply.
    EXPECT_TRUE(LoadCloudSiteSettings().isEmpty());
    EXPECT_EQ(CloudSite().URL, P::DefaultEndpoint);
    EXPECT_TRUE(CloudSite().Name.isEmpty());
}

TEST_F(CloudFrameSiteFiles, TheUnitStartSetsTheAuthorityAndTheFactory)
{
    const QByteArray site = "<?xml version=\"1.0\"?>\n<Root><CloudCAFile>" +
                            fDir.filePath(QStringLiteral("ca.pem")).toUtf8() +
                            "</CloudCAFile></Root>\n";
    hvtest::WriteFileBytes(Site(), site);
    // Reads the site file first, since the certificate file and the store's site checked below
    // both come from the loaded settings.
    InitHourvaneCloud();
    EXPECT_EQ(RestCAFile(), fDir.filePath(QStringLiteral("ca.pem")));
    EXPECT_NE(dynamic_cast<THourvaneCloudService*>(CreateHourvaneCloud().get()), nullptr);
    const auto* store = dynamic_cast<THourvaneSecretServiceStore*>(HourvanePasswordStore().get());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Site(), P::DefaultEndpoint);
    // InitHourvaneCloud sets these three for the whole process and the fixture's TearDown does not
    // touch them, so they are cleared here. The raw store pointer above is not used past this
    // point.
    SetHourvanePasswordStore(nullptr);
    SetHourvaneCloudFactory(nullptr);
    SetRestCAFile(QString());
}

// The entry is hidden when the mode is cmConnected, StatusEx has 16 without 8, and the role falls
// short: role 14 hides it, 15 shows it. With 16 | 8 even role 0 sees it, and in the two other
// modes 16 has no effect.
TEST(CloudFrame, UserManagementIsHiddenOnlyFromAConnectedRestrictedAccount)
{
    DestroyHourvane();
    THourvane* root = GetHourvane();
    const struct
    {
        THourvaneConnectionMode Mode;
        int32_t StatusEx;
        int32_t Role;
        bool Shown;
    } rows[] = {
        {cmConnected, 16, 14, false}, {cmConnected, 16, 15, true}, {cmConnected, 16 | 8, 0, true},
        {cmConnected, 8, 0, true},    {cmConnected, 0, 0, true},   {cmDisconnected, 16, 0, true},
        {cmNoCloud, 16, 0, true},
    };
    for (const auto& row : rows) {
        root->SetCloudConnectionMode(row.Mode);
        CloudAccount().StatusEx = row.StatusEx;
        CloudAccount().Role = row.Role;
        EXPECT_EQ(THourvaneCloudService::CanShowUserManagement(), row.Shown)
            << row.Mode << " " << row.StatusEx << " " << row.Role;
    }
    // Without a root only the account decides.
    DestroyHourvane();
    CloudAccount().StatusEx = 16;
    CloudAccount().Role = 1;
    EXPECT_FALSE(THourvaneCloudService::CanShowUserManagement());
    // The account record is separate from the root and outlives DestroyHourvane, so it needs its
    // own reset.
    CloudAccount() = THourvaneCloudAccount();
}

// Registrations are counted per owner and end with the owner's life. The second object registers
// twice and so needs two calls to unregister.
TEST(CloudFrame, AFreedOwnerIsNoLongerRegistered)
{
    auto first = std::make_unique<QObject>();
    QObject second;
    RegisterCloudClient(first.get());
    RegisterCloudClient(&second);
    RegisterCloudClient(&second);
    EXPECT_TRUE(IsCloudClientRegistered(first.get()));
    // Kept only as an address to look up after the object is freed; it must not be dereferenced.
    const QObject* gone = first.get();
    first.reset();
    // Whatever comes to live at the freed address is not the owner that registered.
    EXPECT_FALSE(IsCloudClientRegistered(gone));
    auto later = std::make_unique<QObject>();
    EXPECT_FALSE(IsCloudClientRegistered(later.get()));
    // Unregistering removes one registration at a time.
    UnregisterCloudClient(&second);
    EXPECT_TRUE(IsCloudClientRegistered(&second));
    UnregisterCloudClient(&second);
    EXPECT_FALSE(IsCloudClientRegistered(&second));
    EXPECT_FALSE(IsCloudClientRegistered(nullptr));
}

// Only negative codes count as errors: 0 and 3 pass silently, while -105 and -201 reach the
// handler in call order. A null sender does not stop the report from reaching the root.
TEST(CloudFrame, ErrorsReachTheRootWithTheirText)
{
    DestroyHourvane();
    THourvane* root = GetHourvane();
    std::vector<std::pair<int32_t, QString>> seen;
    root->OnCloudError = [&](THourvane*, int32_t code, const QString& text) {
        seen.emplace_back(code, text);
    };
    EXPECT_TRUE(ReportCloudError(nullptr, 0));
    THourvaneCloudService::Check(0);
    THourvaneCloudService::Check(3);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(ReportCloudError(nullptr, -105));
    THourvaneCloudService::Check(-201);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(-105, QStringLiteral("Access Denied")));
    EXPECT_EQ(seen[1].first, -201);
    // The handler holds a reference to the local list, so the root must go before that list does.
    DestroyHourvane();
}

} // namespace

/*
 * Holds the process-wide cloud state in function-local statics, handed out by reference, together
 * with the parts of the service that the single operations build on. A service object takes an
 * account, notes whether its password fits the code page and makes one REST client from the
 * current site, test switch and client version. Operations then run through Guarded, which turns
 * an unusable password or an exception into a result code. CodeStr supplies the text for such
 * codes, and Check and ReportCloudError pass them to the root's handler. InitHourvaneCloud has to
 * load the site before it uses the certificate file or the address.
 */
#include "cloud/HourvaneCloud.h"

#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvanePasswordStore.h"
#include "cloud/HourvaneRestThread.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/MervoHash.h"
#include "core/storage/MervoSHA256.h"
#include "core/storage/TreeFiler.h"
#include "platform/AppFolders.h"
#include "platform/Cp1252.h"
#include "platform/DateTimeSerial.h"

#include <QFileInfo>
#include <QPointer>

namespace P = HourvaneCloudProtocol;

namespace {

// The test switch's credentials: three letters each, never a real site's.
const QString kTestAuthUser = QStringLiteral("tst");
const QString kTestAuthPassword = QStringLiteral("tsp");

// A QPointer turns null by itself when its object is destroyed, so entries can go stale here but
// do not dangle.
std::vector<QPointer<QObject>>& CloudClients()
{
    static std::vector<QPointer<QObject>> clients;
    return clients;
}

void DropFreedClients()
{
    auto& clients = CloudClients();
    std::erase_if(clients, [](const QPointer<QObject>& p) { return p.isNull(); });
}

// Lets callers test for a null root instead of asking for one that does not exist, as may happen
// at start-up or shutdown.
THourvane* RootIfAny()
{
    return HourvaneExists() ? GetHourvane() : nullptr;
}

// The test switch and the site are read at this moment. Changing them later affects clients made
// afterwards and does not by itself reach one already set up.
void SetUpRest(THVANRestClient& rest)
{
    rest.SetVersion(CloudClientVersion());
    if (CloudTestMode())
        rest.Auth(kTestAuthUser, kTestAuthPassword);
    else
        rest.Auth(CloudSite().AuthUser, CloudSite().AuthPassword);
}

} // namespace

// --- Unit state ---

THourvaneCloudSite& CloudSite()
{
    static THourvaneCloudSite site{P::DefaultEndpoint, {}, {}, {}, {}, false};
    return site;
}

THourvaneCloudAccount& CloudAccount()
{
    static THourvaneCloudAccount account;
    return account;
}

double& LastFullSyncTime()
{
    static double time = 0;
    return time;
}

bool& CloudTestMode()
{
    static bool on = false;
    return on;
}

QString& CloudClientVersion()
{
    static QString version;
    return version;
}

QString& CloudIconFolder()
{
    static QString folder;
    return folder;
}

QString LoadCloudSiteSettings()
{
    THourvaneCloudSite& site = CloudSite();
    // Reset before any file is looked for, so each early return below leaves the built-in site and
    // not the values of an earlier call.
    site = THourvaneCloudSite{P::DefaultEndpoint, {}, {}, {}, {}, false};
    LastFullSyncTime() = 0;
    CloudGlobalAttributes().clear();

    // The file beside the program wins by existing, not by loading: when it is there but cannot be
    // read, settings.xml is not tried and the defaults stay.
    QString fileName = ExecutableFolder() + QStringLiteral("/site.xml");
    if (!QFileInfo::exists(fileName)) {
        // A settings folder that cannot be made leaves the built-in site; the data file's road
        // reports that folder itself.
        try {
            fileName = GetSettingsFolder() + QStringLiteral("/settings.xml");
        } catch (const Exception&) {
            return QString();
        }
    }
    if (!QFileInfo::exists(fileName))
        return QString();
    // Read whole before anything is taken: a file that does not load keeps the defaults.
    TTreeFilerNode doc;
    if (!doc.LoadFromXML(fileName, false))
        return QString();
    // The values go into a copy, so an exception halfway through the reads cannot leave the site
    // with a new address and old credentials.
    THourvaneCloudSite read = site;
    try {
        read.URL = doc.ReadString(QStringLiteral("CloudURL"), site.URL);
        read.AuthUser = doc.ReadString(QStringLiteral("CloudAuthU"), site.AuthUser);
        read.AuthPassword = doc.ReadString(QStringLiteral("CloudAuthP"), site.AuthPassword);
        read.Name = doc.ReadString(QStringLiteral("CloudName"), QString());
        read.CAFile = doc.ReadString(QStringLiteral("CloudCAFile"), QString());
    } catch (const Exception&) {
        return QString();
    }
    // Compared as exact text: a file that repeats the built-in address leaves this false, while
    // the same address with one more character counts as custom.
    read.Custom = read.URL != P::DefaultEndpoint;
    site = read;
    return fileName;
}

// Duplicates are not filtered out: an object registered twice has two entries and stays registered
// until it is unregistered twice or freed.
void RegisterCloudClient(QObject* client)
{
    DropFreedClients();
    CloudClients().emplace_back(client);
}

void UnregisterCloudClient(QObject* client)
{
    DropFreedClients();
    auto& clients = CloudClients();
    for (auto it = clients.begin(); it != clients.end(); ++it)
        if (it->data() == client) {
            // Erasing invalidates the iterator, so the loop must end here. One call removes one
            // entry.
            clients.erase(it);
            return;
        }
}

// A new object that happens to get a freed one's address is not mistaken for it, because the old
// entry has turned null and is skipped.
bool IsCloudClientRegistered(const QObject* client)
{
    if (!client)
        return false;
    for (const QPointer<QObject>& p : CloudClients())
        if (!p.isNull() && p.data() == client)
            return true;
    return false;
}

int64_t DateTimeToCloudTime(double dateTime)
{
    return SerialToUnixSeconds(dateTime);
}

double CloudTimeToDateTime(int64_t seconds)
{
    return UnixSecondsToSerial(seconds);
}

// Stricter than Check: a positive code also goes to the handler and gives false. The result is the
// same when there is no root or handler to tell.
bool ReportCloudError(THourvane* sender, int32_t code)
{
    if (code == 0)
        return true;
    if (THourvane* root = RootIfAny(); root && root->OnCloudError)
        root->OnCloudError(sender, code, THourvaneCloudService::CodeStr(code));
    return false;
}

// --- THourvaneCloudService ---

THourvaneCloudService::THourvaneCloudService()
{
    THourvane* root = RootIfAny();
    const QString email = root ? root->CloudEmail() : QString();
    const QString password = root ? root->CloudPassword() : QString();
    // The client is made even for an unusable password, with an empty hash. This flag is what
    // keeps Guarded from sending it.
    fPasswordUsable = FitsCp1252(password);
    rest = CreateRest(email, password, false);
}

THourvaneCloudService::THourvaneCloudService(const QString& userName, const QString& password)
{
    fPasswordUsable = FitsCp1252(password);
    rest = CreateRest(userName, password, false);
}

THourvaneCloudService::~THourvaneCloudService() = default;

QString THourvaneCloudService::Hash(const QString& password, int version)
{
    if (!FitsCp1252(password))
        return QString();
    const QByteArray text =
        QByteArray(P::HashPrefixSalt) + ToCp1252(password) + QByteArray(P::HashSuffixSalt);
    if (version == 0)
        return MD5HexOfText(text).toLower();
    return SHA256HexOfText(text);
}

QString THourvaneCloudService::CodeStr(int32_t code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Ok");
    case -1:
        return QStringLiteral("Unknown error, please try again later...");
    case -2:
        return QStringLiteral("No network connection or server not available");
    case -3:
        return QStringLiteral("Unknown network error");
    case -4:
        return QStringLiteral("Cloud URL is not valid. This might be due to maintenance, please "
                              "try again later.");
    case -5:
        return QStringLiteral("Connection Denied error");
    case -100:
        return QStringLiteral("User already exists");
    case -102:
        return QStringLiteral("Invalid password");
    case -103:
        return QStringLiteral("User not found");
    case -104:
        return QStringLiteral("Session not found");
    case -105:
        return QStringLiteral("Access Denied");
    case -106:
        return QStringLiteral("Invalid operation");
    case -107:
        return QStringLiteral("This client is no longer supported by the cloud. Make sure that "
                              "you are using the latest client.");
    case -108:
        return QStringLiteral("Cloud server in maintenance, please try later...");
    case -201:
        return QStringLiteral("Project is no longer available in the cloud");
    default:
        break;
    }
    // Unlisted codes at or below -1000 keep their number as server errors, and the others are
    // called invalid: -1005 gives "Server error: -1005", -101 gives "Invalid error code: -101".
    if (code <= -1000)
        return QStringLiteral("Server error: ") + QString::number(code);
    return QStringLiteral("Invalid error code: ") + QString::number(code);
}

// Positive results pass silently, since some operations return an id or a count on success, such
// as AddTask and ListTasks.
void THourvaneCloudService::Check(int32_t errorCode)
{
    if (errorCode >= 0)
        return;
    if (THourvane* root = RootIfAny(); root && root->OnCloudError)
        root->OnCloudError(nullptr, errorCode, CodeStr(errorCode));
}

bool THourvaneCloudService::CanShowUserManagement()
{
    if (THourvane* root = RootIfAny(); root && !root->CloudConnectionAllowed())
        return true;
    const THourvaneCloudAccount& account = CloudAccount();
    const bool flag16 = (account.StatusEx & 16) != 0;
    const bool flag8 = (account.StatusEx & 8) != 0;
    // Without bit 16 the answer is yes. With it, a role of at least 15 or bit 8 is needed:
    // StatusEx 16 with role 10 gives false, StatusEx 24 with role 10 gives true.
    return (flag16 && account.Role >= 15) || flag8 || !flag16;
}

int THourvaneCloudService::ThreadQueueCount()
{
    return RestQueueCount();
}

std::unique_ptr<THVANRestClient> THourvaneCloudService::CreateRest(bool threadCall)
{
    THourvane* root = RootIfAny();
    return CreateRest(root ? root->CloudEmail() : QString(),
                      root ? root->CloudPassword() : QString(), threadCall);
}

std::unique_ptr<THVANRestClient>
THourvaneCloudService::CreateRest(const QString& email, const QString& password, bool threadCall)
{
    auto client =
        std::make_unique<THVANRestClient>(CloudSite().URL, email, Hash(password, 1), threadCall);
    SetUpRest(*client);
    return client;
}

// The password test comes first, so the call does not even start without a usable one. Only
// Exception is caught; other types, such as std::bad_alloc, go on to the caller.
int32_t THourvaneCloudService::Guarded(const std::function<int32_t()>& call)
{
    if (!fPasswordUsable)
        return P::rcWrongHash;
    try {
        return call();
    } catch (const Exception&) {
        return P::rcFailed;
    }
}

void THourvaneCloudService::UpdatePerformanceText(int records)
{
    THourvane* root = RootIfAny();
    if (!root)
        return;
    QString text = rest->Performance();
    if (records != 0)
        text += QStringLiteral(" - records: ") + QString::number(records);
    root->SetCloudPerformance(text);
}

void InitHourvaneCloud()
{
    LoadCloudSiteSettings();
    if (!CloudSite().CAFile.isEmpty())
        SetRestCAFile(CloudSite().CAFile);
    // The factory builds a new service at each call, so the account is read from the root at that
    // time and not fixed at start-up.
    SetHourvaneCloudFactory([] { return std::make_unique<THourvaneCloudService>(); });
    // The keyring files the password per site: one account on two sites is two items.
    InstallHourvanePasswordStore(CloudSite().URL);
}

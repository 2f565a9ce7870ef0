/*
 * Runs a fake cloud service as a child process for the cloud tests and points the program's REST
 * client at it. StartFakeCloud sets the test authority and reads the port from the child's first
 * line; StartFakeCloudSite adds the seed file and the cloud site's address; TAnnsCloud puts the
 * REST unit and Ann's sign-in on top. The CA file, the site address and the cloud factory are
 * settings of the whole process, so whatever a test starts here has to be undone before the next
 * one. The control calls go to the same child under "/control".
 */
#include "CloudTestSupport.h"

#include "TestSupport.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneREST.h"
#include "cloud/HourvaneRestThread.h"
#include "cloud/JSON.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneUnit.h"

namespace hvtest {

void SignInAsAnn(THourvane& root)
{
    root.SetCloudEmail(QStringLiteral("ann@example.org"));
    root.SetCloudPassword(QStringLiteral("pw-ann"));
    root.SetCloudUserID(7);
    root.SetCloudConnectionMode(cmConnected);
    SetHourvaneCloudFactory([] { return std::make_unique<THourvaneCloudService>(); });
}

// Builds one project entry and one member list for each pair: (5, "Alpha") gives {"id": 5, "name":
// "Alpha"} and "5": [Ann]. Names are put into the JSON as they are, so they must hold no quote or
// backslash.
QByteArray AnnsProjectsSeed(std::initializer_list<std::pair<int, const char*>> projects)
{
    QStringList listed;
    QStringList members;
    for (const auto& [id, name] : projects) {
        listed << QStringLiteral(R"({"id": %1, "name": "%2"})").arg(id).arg(QLatin1String(name));
        members << QStringLiteral(R"("%1": [{"email": "ann@example.org", "options": 1}])").arg(id);
    }
    // Both texts go into one arg call, which fills %1 and %2 in a single pass. With two calls, a
    // project name containing "%2" would be replaced as well.
    return QStringLiteral(R"({
      "accounts": [{"email": "ann@example.org", "password": "pw-ann", "name": "Ann",
                    "role": 1, "status": 0, "userID": 7, "statusEx": 0}],
      "projects": [%1],
      "members": {%2}})")
        .arg(listed.join(QStringLiteral(", ")), members.join(QStringLiteral(", ")))
        .toUtf8();
}

const TTestCertificates& CloudCertificates()
{
    // Declared before the certificates and kept for the whole program, because they are files in
    // this folder which each later start of the service needs.
    static QTemporaryDir folder;
    static const TTestCertificates certificates = TTestCertificates::Make(folder.path());
    return certificates;
}

TRestUnitScope::TRestUnitScope()
{
    InitHourvaneREST();
}

TRestUnitScope::~TRestUnitScope()
{
    FinalizeHourvaneREST();
    AbortRestTransfers(false);
}

// Fails with an empty address and a reason in Error at three points: no certificates, no start
// within ten seconds, or a first line that is not "PORT <number>".
QString StartFakeCloud(QProcess& process, const QString& seedFile, QString& error, int port)
{
    const TTestCertificates& c = CloudCertificates();
    if (!c.Error.isEmpty()) {
        error = c.Error;
        return QString();
    }
    SetRestCAFile(c.CAFile);
    QStringList arguments = {c.ServerCertificate, c.ServerKey, seedFile};
    if (port != 0)
        arguments << QString::number(port);
    process.start(QStringLiteral(HV_FAKE_CLOUD), arguments);
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("hv_fake_cloud did not start: ") + process.errorString();
        return QString();
    }
    QByteArray line;
    // The line may arrive in pieces, so they are gathered up to the newline. If the child ends or
    // stays silent for ten seconds the loop stops too, and the check below reports whatever came.
    while (!line.contains('\n') && process.waitForReadyRead(10000))
        line += process.readAllStandardOutput();
    if (!line.startsWith("PORT ")) {
        error = QStringLiteral("hv_fake_cloud said: ") + QString::fromUtf8(line);
        return QString();
    }
    // "PORT 43210" with its newline loses five characters and the white space, which leaves 43210.
    return QStringLiteral("https://127.0.0.1:%1").arg(line.mid(5).trimmed().toInt());
}

QString StartFakeCloudSite(QProcess& process, const QTemporaryDir& folder, const QByteArray& seed,
                           QString& error)
{
    const QString seedFile = folder.filePath(QStringLiteral("seed.json"));
    WriteFileBytes(seedFile, seed);
    const QString base = StartFakeCloud(process, seedFile, error);
    if (!base.isEmpty())
        CloudSite().URL = base + QStringLiteral("/hv104.php");
    return base;
}

void StopFakeCloud(QProcess& process)
{
    // The end of its input tells the service to stop; the kill is for one that has not done so
    // after five seconds.
    process.closeWriteChannel();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
    SetRestCAFile(QString());
}

void HoldCloudReplies(const QString& base, int ms, int count)
{
    const QByteArray fault =
        QStringLiteral(R"({"fault": "delay", "ms": %1, "count": %2})").arg(ms).arg(count).toUtf8();
    FakeCloudControl(base, "fault", fault.constData());
}

TAnnsCloud::TAnnsCloud(THourvane& root, const QByteArray& seed)
{
    Base = StartFakeCloudSite(fProcess, fDir, seed, Error);
    if (Base.isEmpty())
        return;
    // Made only once the authority and the address are in place, so the worker has a service to
    // reach from its start.
    fRestUnit.emplace();
    SignInAsAnn(root);
}

TAnnsCloud::~TAnnsCloud()
{
    // An empty Base means the constructor stopped before the REST unit and the sign-in, so there
    // is nothing of theirs to undo.
    if (Base.isEmpty())
        return;
    // The REST unit goes while the service still runs, so its worker is not left calling an
    // address that no longer answers.
    fRestUnit.reset();
    SetHourvaneCloudFactory(nullptr);
    StopFakeCloud(fProcess);
    LoadCloudSiteSettings();
}

std::unique_ptr<TJSON> FakeCloudControl(const QString& base, const char* what, const char* body)
{
    // Straight to the transfer, past the client's one-call-at-a-time rule: the test's look at
    // its cloud may overlap a round the program's worker is sending.
    const QString url = base + QStringLiteral("/control?") + QString::fromLatin1(what);
    const QByteArray request = QByteArray(body);
    QByteArray reply;
    // A negative result is handed back as an error JSON, so callers get an object in either case
    // and can read the code from it.
    const int32_t result = RestHttpRequest(url, QString(), QString(), &request, reply);
    if (result < 0)
        return std::make_unique<THVANErrorJSON>(result);
    auto js = TJSON::Create();
    js->LoadFromUtf8(reply);
    return js;
}

QStringList FakeCloudQueries(const QString& base)
{
    const auto log = FakeCloudControl(base, "log");
    QStringList queries;
    for (int i = 0; i < log->Count(); ++i)
        queries << log->Item(i).ReadString(QStringLiteral("query"));
    return queries;
}

} // namespace hvtest

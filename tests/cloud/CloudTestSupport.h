#pragma once

#include "LocalHttpServer.h"
#include "cloud/JSON.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace hvtest {

// One test authority and server certificate per test program, made on first use.
const TTestCertificates& CloudCertificates();

// The REST unit for one scope: its worker and queue, and at the end transfers allowed again,
// so that the thread-call clients of later tests are not left aborted.
class TRestUnitScope
{
public:
    TRestUnitScope();
    ~TRestUnitScope();
    TRestUnitScope(const TRestUnitScope&) = delete;
    TRestUnitScope& operator=(const TRestUnitScope&) = delete;
};

// Starts hv_fake_cloud over HTTPS on the store in SeedFile, trusted through the test authority
// (the REST client's CA file is set): its address "https://127.0.0.1:<port>", or an empty text
// with the reason in Error.
// With Port, on that port (a service that comes back where it was).
QString StartFakeCloud(QProcess& process, const QString& seedFile, QString& error, int port = 0);
// StartFakeCloud on Seed, written to "seed.json" in Folder, and once it runs the cloud site's
// service address set to it.
QString StartFakeCloudSite(QProcess& process, const QTemporaryDir& folder, const QByteArray& seed,
                           QString& error);
// Ends it (its input closed, then killed if it lingers) and forgets the test authority.
void StopFakeCloud(QProcess& process);
// One call of the test cloud's control service at Base (a fault to set, its log, a dump of its
// store) with the JSON Body: its answer.
std::unique_ptr<TJSON> FakeCloudControl(const QString& base, const char* what,
                                        const char* body = "{}");
// The queries the test cloud at Base was sent since the last look, in order.
QStringList FakeCloudQueries(const QString& base);

} // namespace hvtest

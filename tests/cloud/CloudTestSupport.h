#pragma once

#include "LocalHttpServer.h"
#include "PaintRecorder.h"
#include "cloud/HourvaneWaiting.h"
#include "cloud/JSON.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

class THourvane;

namespace hvtest {

// Signs Root in as Ann (user 7, "pw-ann"), the member the seeds of the window's cloud tests
// name, with the real cloud service made for every call.
void SignInAsAnn(THourvane& root);
// A test cloud's store of Ann alone, a member of each of the projects (ID, name) given.
QByteArray AnnsProjectsSeed(std::initializer_list<std::pair<int, const char*>> projects);
// The same with one project.
inline QByteArray AnnsProjectSeed(int id, const char* name)
{
    return AnnsProjectsSeed({{id, name}});
}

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
// The test cloud at Base holds its next Count replies Ms milliseconds each.
void HoldCloudReplies(const QString& base, int ms, int count = 1);

// For one test's scope: the test cloud on Seed, the REST unit, and Root signed in as Ann; at
// its end the REST unit goes, the service is stopped and the cloud site read back as stored.
class TAnnsCloud
{
public:
    TAnnsCloud(THourvane& root, const QByteArray& seed);
    ~TAnnsCloud();
    TAnnsCloud(const TAnnsCloud&) = delete;
    TAnnsCloud& operator=(const TAnnsCloud&) = delete;

    // The service's address, or empty with the reason in Error (nothing else was set up).
    QString Base;
    QString Error;

private:
    QTemporaryDir fDir;
    QProcess fProcess;
    std::optional<TRestUnitScope> fRestUnit;
};

// The paint recorder for a road that may wait on the cloud, with what the tests ask of it.
class TPaintProbe : public TPaintRecorder
{
public:
    // The paints before the waiting call's box showed (all of them when it never did).
    qsizetype PaintsBeforeTheBox() const
    {
        if (BoxAt < 0)
            return static_cast<qsizetype>(Paints.size());
        return std::count_if(Paints.begin(), Paints.end(),
                             [this](qint64 at) { return at < BoxAt; });
    }

    // Since Start: the road waited out a reply held HeldMs and the window painted all through
    // it. The fault this finds is a window that does not paint while the reply is held, so the
    // bounds leave a busy two-core machine room: no stretch of a third of the hold without a
    // paint, more than one paint before the box (the call's first half second paints too), and
    // the box shown while the reply was held. How smooth the painting is, in milliseconds, is
    // bench_cloud_wait's to tell.
    testing::AssertionResult PaintedThroughAHeldWait(qint64 heldMs) const
    {
        if (Clock.elapsed() < heldMs - 100)
            return testing::AssertionFailure()
                   << "the reply was not held: " << Clock.elapsed() << " ms";
        qint64 from = 0;
        if (const qint64 gap = LongestGap(&from); gap >= heldMs / 3)
            return testing::AssertionFailure()
                   << gap << " ms without a paint from " << from << " ms on, in a " << heldMs
                   << " ms hold (" << Paints.size() << " paints, the box at " << BoxAt << " ms)";
        if (BoxAt < 0)
            return testing::AssertionFailure() << "the wait box never showed";
        if (PaintsBeforeTheBox() < 2)
            return testing::AssertionFailure()
                   << PaintsBeforeTheBox() << " paints before the wait box showed at " << BoxAt
                   << " ms";
        return testing::AssertionSuccess();
    }
};

} // namespace hvtest

// hv_cloud_client: one machine of a cloud team, headless. The model, its data file and the
// real cloud service in one process; two of them are two machines of the same account.
//
//   hv_cloud_client <site URL> <CA file> <data file> <e-mail> <password> [time-out ms]
//
// The data file is loaded when it exists, else the model starts empty with a fresh machine
// id. Steps come on stdin, one a line; each answers with its lines on stdout and a line "."
// after them:
//   project <cloud id> <name>    a cloud project of that id (kept when there is one)
//   start <cloud id> <text>      a new activity of that project runs: "uid <n>"
//   stop                         the running activity ends now
//   edit <uid> <text>            a new description ("missing" when there is no such activity)
//   delete <uid>                 deleted as the user deletes it
//   sync full|changes|post       the synchronous call: "result <code>"
//   bg full|changes|post         a background item is queued; the main-thread steps are served
//                                until it has gone out (or is done): "queued"
//   wait                         until the background item is done: "result <code>"
//   offline | online             the service unreachable or reachable again
//   save                         the data file written: "saved" or "failed <reason>"
//   dump                         "running <uid>|none", then per activity of every cloud project
//                                in uid order: "act <project> <id> <uid> <user> <start> <end>
//                                <deleted> <state> <modified> <text>" (wire seconds; a running
//                                activity's end as "-")
//   quit

#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudWork.h"
#include "cloud/HourvaneREST.h"
#include "cloud/HourvaneRestThread.h"
#include "core/model/HourvaneCipher.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoThreads.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

void Say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

bool ModeOf(const QString& text, THourvaneSyncMode& mode)
{
    if (text == QLatin1String("full"))
        mode = smFull;
    else if (text == QLatin1String("changes"))
        mode = smChanges;
    else if (text == QLatin1String("post"))
        mode = smPost;
    else
        return false;
    return true;
}

THourvaneActivity* ActivityByUID(THourvane& root, int64_t uid)
{
    for (THourvaneProject* p : root.Projects())
        for (THourvaneActivity* a : p->Activities())
            if (a->ID() == uid)
                return a;
    return nullptr;
}

// Serves the main-thread steps of the worker until the condition holds or the time is up.
bool Serve(const std::function<bool()>& condition, int timeOutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        WorkerThreads().ProcessMainThreadQueue();
        if (condition())
            return true;
        if (timer.elapsed() >= timeOutMs)
            return false;
        QThread::msleep(5);
    }
}

const char* StateText(THourvaneActiveState state)
{
    switch (state) {
    case asActive:
        return "active";
    case asRemote:
        return "remote";
    default:
        return "-";
    }
}

void Dump(THourvane& root)
{
    const THourvaneActivity* running = root.ActiveActivity();
    Say(running ? QStringLiteral("running %1").arg(running->ID()) : QStringLiteral("running none"));
    std::vector<const THourvaneActivity*> all;
    for (const THourvaneProject* p : root.Projects())
        if (p->dbID() != 0)
            for (const THourvaneActivity* a : p->Activities())
                all.push_back(a);
    std::sort(all.begin(), all.end(), [](const THourvaneActivity* a, const THourvaneActivity* b) {
        return a->ID() < b->ID();
    });
    for (const THourvaneActivity* a : all) {
        const bool runs = a == running;
        Say(QStringLiteral("act %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                .arg(a->Project()->dbID())
                .arg(a->dbID())
                .arg(a->ID())
                .arg(a->UserName().isEmpty() ? QStringLiteral("?") : a->UserName())
                .arg(DateTimeToCloudTime(a->StartTime()))
                .arg(runs ? QStringLiteral("-")
                          : QString::number(DateTimeToCloudTime(a->StoredEndTime())))
                .arg(a->Deleted() ? 1 : 0)
                .arg(QString::fromLatin1(StateText(a->ActiveState())))
                .arg(static_cast<int>(a->Modified()))
                .arg(a->Description()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: hv_cloud_client site-url ca-file data-file e-mail password "
                             "[time-out-ms]\n");
        return 2;
    }
    const QString siteURL = args[1];
    const QString dataFile = args[3];

    InitHourvaneREST();
    InitHourvaneCloud();
    // The password stays in the data file: this is about synchronising, not the keyring.
    SetHourvanePasswordStore(nullptr);
    CloudSite().URL = siteURL;
    SetRestCAFile(args[2]);
    if (args.size() > 6) {
        TRestLimits limits = RestLimits();
        limits.Timeouts.TotalMs = args[6].toLong();
        limits.Timeouts.StallSeconds = std::max(1L, limits.Timeouts.TotalMs / 1000);
        SetRestLimits(limits);
    }

    THourvane* root = GetHourvane();
    if (QFileInfo::exists(dataFile)) {
        TTreeFilerNode document;
        QString error;
        if (!LoadHourvaneData(*root, dataFile, document, &error)) {
            std::fprintf(stderr, "load: %s\n", error.toUtf8().constData());
            return 1;
        }
    } else {
        root->GenerateUserID();
        root->SetCloudEmail(args[4]);
        root->SetCloudPassword(args[5]);
        root->SetCloudConnectionMode(cmConnected);
    }

    QObject owner;
    RegisterCloudClient(&owner);
    bool itemDone = true;
    int32_t itemResult = 0;

    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QString line = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString first = line.section(QLatin1Char(' '), 1, 1);
        const QString rest = line.section(QLatin1Char(' '), 2);
        THourvaneSyncMode mode = smChanges;
        // Results of an item that finished meanwhile land before the next step.
        WorkerThreads().ProcessMainThreadQueue();
        if (command == QLatin1String("quit")) {
            Say(QStringLiteral("."));
            std::fflush(stdout);
            break;
        }
        if (command == QLatin1String("project")) {
            const int32_t id = first.toInt();
            if (!root->Projects().GetByID(id)) {
                THourvaneProject* p = root->Projects().Add();
                p->SetUniqueName(rest);
                p->SetdbID(id);
            }
            Say(QStringLiteral("ok"));
        } else if (command == QLatin1String("start")) {
            THourvaneProject* p = root->Projects().GetByID(first.toInt());
            if (!p) {
                Say(QStringLiteral("missing"));
            } else {
                THourvaneActivity* a = p->Activities().Add(true);
                a->SetStartTime(Now());
                a->SetDuration(0);
                a->SetDescription(rest);
                a->SetModified();
                root->SetActiveActivity(a);
                Say(QStringLiteral("uid %1").arg(a->ID()));
            }
        } else if (command == QLatin1String("stop")) {
            root->SetActiveActivity(nullptr);
            Say(QStringLiteral("ok"));
        } else if (command == QLatin1String("edit") || command == QLatin1String("delete")) {
            THourvaneActivity* a = ActivityByUID(*root, first.toLongLong());
            if (!a) {
                Say(QStringLiteral("missing"));
            } else {
                if (command == QLatin1String("edit")) {
                    a->SetDescription(line.section(QLatin1Char(' '), 2));
                    a->SetModified();
                } else {
                    a->Delete();
                }
                Say(QStringLiteral("ok"));
            }
        } else if (command == QLatin1String("sync") && ModeOf(first, mode)) {
            const int32_t result = CallHourvaneCloud(
                [mode](THourvaneCloud& cloud) { return cloud.Synchronize({}, mode); });
            Say(QStringLiteral("result %1").arg(result));
        } else if (command == QLatin1String("bg") && ModeOf(first, mode)) {
            if (!itemDone)
                Serve([&] { return itemDone; }, 120000);
            itemDone = false;
            THourvaneCloudSynchronize::Create({}, mode, &owner,
                                              [&](THourvaneCloudSynchronize* item) {
                                                  itemResult = item->fResponse;
                                                  itemDone = true;
                                              });
            // The request is built on the main thread when the item's turn comes: serve that
            // step, so what the user does next happens while the request is out.
            Serve([&] { return itemDone; }, 500);
            Say(QStringLiteral("queued"));
        } else if (command == QLatin1String("wait")) {
            if (Serve([&] { return itemDone; }, 120000))
                Say(QStringLiteral("result %1").arg(itemResult));
            else
                Say(QStringLiteral("pending"));
        } else if (command == QLatin1String("offline")) {
            // A port nothing listens on: the connection is refused at once.
            CloudSite().URL = QStringLiteral("https://127.0.0.1:1/hv104.php");
            Say(QStringLiteral("ok"));
        } else if (command == QLatin1String("online")) {
            CloudSite().URL = siteURL;
            Say(QStringLiteral("ok"));
        } else if (command == QLatin1String("save")) {
            QString error;
            if (SaveHourvaneData(*root, dataFile, false, nullptr, &error))
                Say(QStringLiteral("saved"));
            else
                Say(QStringLiteral("failed ") + error);
        } else if (command == QLatin1String("dump")) {
            Dump(*root);
        } else {
            Say(QStringLiteral("unknown ") + line);
        }
        Say(QStringLiteral("."));
        std::fflush(stdout);
    }

    Serve([&] { return itemDone; }, 120000);
    UnregisterCloudClient(&owner);
    FinalizeHourvaneREST();
    DestroyHourvane();
    SetHourvanePasswordStore(nullptr);
    return 0;
}

// One run of the program's data file against the desktop's keyring, for the keyring tests:
// each run is a process of its own, as each start of the program is.
//
//   hv_keyring_client <site> <time-out ms> save <file> <e-mail> <password> [portable]
//       a model with that account, connected, saved to File
//   hv_keyring_client <site> <time-out ms> load <file> <out> <expected password>
//       loads File, prints what it found, saves the model to Out
//
// "load" prints "password=same|empty|other allowed=0|1 unavailable=0|1": never the password.

#include "cloud/HourvanePasswordStore.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    const QString site = args[1];
    const int timeOutMs = args[2].toInt();
    const QString command = args[3];
    const bool portable = args.size() > 7 && args[7] == QLatin1String("portable");
    // An installed program unless told otherwise: a portable one never uses the keyring.
    std::unique_ptr<TScopedExecutablePath> installed;
    if (!portable)
        installed = std::make_unique<TScopedExecutablePath>(QStringLiteral("/usr/bin/hourvane"));
    SetHourvanePasswordStore(std::make_shared<THourvaneSecretServiceStore>(site, timeOutMs));

    THourvane* root = GetHourvane();
    QTextStream out(stdout);
    int result = 0;
    if (command == QLatin1String("save") && args.size() >= 7) {
        root->SetCloudEmail(args[5]);
        root->SetCloudPassword(args[6]);
        root->SetCloudConnectionMode(cmConnected);
        result = SaveHourvaneData(*root, args[4], false) ? 0 : 1;
    } else if (command == QLatin1String("load") && args.size() >= 7) {
        TTreeFilerNode document;
        QString error;
        if (!LoadHourvaneData(*root, args[4], document, &error)) {
            out << "load failed: " << error << '\n';
            result = 1;
        } else {
            const QString& password = root->CloudPassword();
            out << "password="
                << (password.isEmpty()    ? "empty"
                    : password == args[6] ? "same"
                                          : "other")
                << " allowed=" << (root->CloudConnectionAllowed() ? 1 : 0)
                << " unavailable=" << (root->CloudPasswordUnavailable() ? 1 : 0) << '\n';
            result = SaveHourvaneData(*root, args[5], false) ? 0 : 1;
        }
    } else {
        result = 2;
    }
    out.flush();
    DestroyHourvane();
    SetHourvanePasswordStore(nullptr);
    return result;
}

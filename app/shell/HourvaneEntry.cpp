#include "app/shell/HourvaneEntry.h"

#include "app/dialogs/ExceptionDlg.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/shell/HourvaneSessionWatch.h"
#include "app/shell/ProgramVersion.h"
#include "app/tray/HourvaneAlert.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneRestThread.h"
#include "controls/ControlKit.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/HourvaneOtherInstance.h"
#include "core/services/Languages.h"
#include "core/services/MervoDPI.h"
#include "core/services/MervoDownload.h"
#include "core/services/MervoThreads.h"
#include "grid/FloatGrid.h"
#include "platform/IdleTime.h"
#include "platform/ProcessMemory.h"
#include "reports/HourvanePrintTemplates.h"

#include <QApplication>
#include <QMessageBox> // the stand-in keeps its box in a QPointer

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

// A running instance that holds the lock gets this long to take a later start's command line.
constexpr int InstanceAnswerWaitMs = 10000;

// Exceptions never cross the event loop: each one is reported (stderr, the error log, one
// dialog at a time) and the program goes on.
class THourvaneApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        return HourvaneGuardedNotify([&] { return QApplication::notify(receiver, event); });
    }
};

// The cloud's thread and the worker threads end before anything they may call into goes.
void StopWorkers()
{
    FinalizeHourvaneREST();
    WorkerThreads().Shutdown();
}

// The main window's unit: the texts of shared dialogs and the grid's look.
void InitMainFormUnit()
{
    SetLanguageStrings({QStringLiteral("40626=&OK")});
    GridDrawingMode = 4;
    GridScale = static_cast<double>(ScreenDPI) / DesignDPI;
}

} // namespace

bool HourvaneGuardedNotify(const std::function<bool()>& deliver)
{
    try {
        return deliver();
    } catch (...) {
        ShowException(std::current_exception());
    }
    return false;
}

void InstallErrorReport()
{
    // A settings folder that cannot be made leaves the reports to stderr; the window says why.
    try {
        ErrorLogFileName = GetSettingsFolder() + QStringLiteral("/Exception.log");
    } catch (const std::exception&) {
        ErrorLogFileName.clear();
    }
    ErrorReportSubject = QStringLiteral("Hourvane Error Report");
    ErrorReportAppVersion = ProgramVersionInfo.BuildNr;
    const QString support = QStringLiteral(HOURVANE_SUPPORT_URL);
    ErrorReportURL =
        support.isEmpty() ? QString() : support + QStringLiteral("/bugreport/?detail-report=%s");
    ErrorReportMailAddress = QStringLiteral(HOURVANE_SUPPORT_MAIL);
}

QString ChooseQpaPlatform(const std::function<QString(const char*)>& getEnv)
{
    QString explicitPlatform = getEnv("QT_QPA_PLATFORM");
    if (!explicitPlatform.isEmpty())
        return explicitPlatform;
    if (!getEnv("DISPLAY").isEmpty())
        return QStringLiteral("xcb");
    if (!getEnv("WAYLAND_DISPLAY").isEmpty())
        return QStringLiteral("wayland");
    return {};
}

bool AsksForWindow(const QString& commandLine)
{
    return commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts)
        .contains(QStringLiteral("--window"));
}

int HourvaneMain(int argc, char* argv[])
{
    KeepBigBlocksInProcess();
    const QString platform = ChooseQpaPlatform(
        [](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); });
    if (platform.isEmpty()) {
        std::fputs("hourvane: no display to show on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", platform.toLocal8Bit());
    auto application = std::make_unique<THourvaneApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Hourvane"));
    QApplication::setOrganizationName(QStringLiteral("Mervo"));
    QApplication::setDesktopFileName(QStringLiteral("hourvane"));

    // Unit initialisation, in link order.
    InitMervoDPI();
    InstallInputWatcher();
    InitControlKit();
    InitHourvaneREST();
    InitHourvaneCloud();
    InitMainFormUnit();
    InstallHourvanePopup();
    InstallErrorReport();
    LoadDownloadMethod();

    // A later start hands over and ends before any window or data file.
    RegisterInstanceMessage(QStringLiteral("HVAN_APP_INST"));
    switch (CheckOtherInstance(InstanceAnswerWaitMs)) {
    case oisAlone:
        break;
    case oisHandedOver:
        StopWorkers();
        return 0;
    case oisUnanswered:
        std::fputs("hourvane: another instance holds the data file but does not answer; not "
                   "starting a second one\n",
                   stderr);
        StopWorkers();
        return 1;
    }

    // Every way the system ends the program, watched before the window exists: a request that
    // arrives while it is made runs once it is complete.
    auto session = std::make_unique<THourvaneSessionWatch>();
    session->InstallSignalHandlers();

    int exitCode = 0;
    {
        std::unique_ptr<THourvaneMainForm> form;
        try {
            THourvaneMainFormServices services;
            services.WindowAtStart =
                AsksForWindow(InstanceCommandLine(QCoreApplication::arguments()));
            form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
        } catch (const std::exception& error) {
            // Nothing to run without the window (the data folder cannot be made, say).
            std::fprintf(stderr, "hourvane: cannot start: %s\n", error.what());
            TMessageBox::Error(
                nullptr,
                QStringLiteral("Hourvane cannot start: %1").arg(QString::fromUtf8(error.what())));
            StopWorkers();
            session.reset();
            DestroyHourvane();
            return 1;
        }
        // Each connection ends with the window; a request that came while it was made is
        // delivered as the first receiver connects.
        THourvaneMainForm* window = form.get();
        const auto terminate = [window] { window->ApplicationOnTerminate(window); };
        QObject::connect(session.get(), &THourvaneSessionWatch::TerminateRequested, window,
                         terminate);
        QObject::connect(session.get(), &THourvaneSessionWatch::SleepStarting, window,
                         &THourvaneMainForm::SystemSleep);
        QObject::connect(session.get(), &THourvaneSessionWatch::WokeUp, window,
                         &THourvaneMainForm::SystemWakeUp);
        QObject::connect(&InstanceMessages(), &TInstanceMessages::Received, window,
                         &THourvaneMainForm::InstanceMessageReceived);
        // Whatever else ends the event loop still goes through the one save.
        QObject::connect(application.get(), &QCoreApplication::aboutToQuit, window, terminate);

        // quit() does nothing before the loop runs: a start that already ended (the data file
        // could not be read, the user chose Close, a signal during creation) does not enter it.
        if (form->Terminating())
            exitCode = form->ExitCode();
        else
            exitCode = QApplication::exec();

        StopWorkers();
        form.reset();
    }
    session.reset();
    // The model is not freed: every save has ended (the window waited for them), the data is
    // on disk, and handing each activity back to the allocator would only delay the end, the
    // process returning its memory at once. It stays reachable, so no leak is reported.
    FinalizeLanguages();
    SaveDownloadMethod();
    application.reset();
    if (TemplateReadingsLeftRunning()) {
        // A layout still reads a report on a thread of its own, inside its library: the static
        // destructors of the library and the program must not run under it. Everything is
        // saved and closed by now.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

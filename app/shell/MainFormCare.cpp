#include "app/shell/MainFormCare.h"

#include "app/dialogs/UpdateUnit.h"
#include "app/shell/HourvaneDebugLog.h"
#include "app/shell/ProgramVersion.h"
#include "app/tray/MainFormTray.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvaneREST.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Color.h"

#include <QAction>
#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>

namespace {

constexpr TColor DebugColor = 0x515166;
constexpr int DebugHeight = 89;
constexpr int DebugSplitterWidth = 3;

// The account's secrets as the wire carries them; the hashes are worked out once per account.
QStringList AccountSecrets(const THourvane& root)
{
    static QString email;
    static QString password;
    static QStringList secrets;
    if (secrets.isEmpty() || email != root.CloudEmail() || password != root.CloudPassword()) {
        email = root.CloudEmail();
        password = root.CloudPassword();
        secrets = {HourvaneCloudProtocol::DefaultAuthPassword};
        for (const QString& text : {email, password, THourvaneCloudService::Hash(password, 0),
                                    THourvaneCloudService::Hash(password, 1)})
            if (!text.isEmpty())
                secrets << text;
    }
    return secrets;
}

} // namespace

TMainFormCare::TMainFormCare(const THourvane& root, TMainFormCarePlaces places, QWidget& window)
    : QObject(&window), fRoot(root), fPlaces(places), fWindow(window)
{
    QSplitter* splitter = fPlaces.spDebug;
    QPlainTextEdit* memo = fPlaces.mmDebug;
    splitter->setHandleWidth(DebugSplitterWidth);
    splitter->setChildrenCollapsible(false);
    splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(ToQColor(DebugColor).name()));
    memo->setFrameShape(QFrame::NoFrame);
    memo->setAutoFillBackground(true);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, ToQColor(DebugColor));
    palette.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xF0));
    memo->setPalette(palette);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    fDebugLog = new THourvaneDebugLog(*memo, &fWindow);
    fDebugLog->SetSecretsSource([this] { return AccountSecrets(fRoot); });
    // From creation to the destructor; other threads' lines are handed over by the client.
    connect(
        &RestDebugLines(), &TRestDebugLines::Line, fDebugLog,
        [this](const void* sender, const QString& msg) { fDebugLog->AddDebugLine(sender, msg); });
}

TMainFormCare::~TMainFormCare()
{
    if (fDebugLog)
        disconnect(&RestDebugLines(), nullptr, fDebugLog, nullptr);
    // No check result may reach a window on its way out.
    delete fUpdate;
    fUpdate = nullptr;
}

void TMainFormCare::SetUp(THourvaneTray& tray, std::function<int()> channel,
                          std::function<bool()> ending)
{
    fTray = &tray;
    fChannel = std::move(channel);
    fEnding = std::move(ending);
    connect(&tray, &THourvaneTray::UpdateCheckRequested, this,
            [this] { StartUpdateCheck(uoShowAlways | uoShowDetails | uoInstallSilent); });
    // A build without a software index has no checker: its menu item is not offered at all.
    tray.SetCommandAvailable(THourvaneTray::TCommand::UpdateCheck, false);
    if (QAction* check = tray.CommandAction(THourvaneTray::TCommand::UpdateCheck))
        check->setVisible(!HourvaneUpdateURL.isEmpty());
    // The first idle moment: once creation and the load's questions are over.
    QTimer::singleShot(0, this, &TMainFormCare::CreateUpdateChecker);
}

void TMainFormCare::CreateUpdateChecker()
{
    if (fUpdate || HourvaneUpdateURL.isEmpty() || (fEnding && fEnding()))
        return;
    fUpdate = new TUpdate(&fWindow);
    fUpdate->SoftwareURL = HourvaneUpdateURL;
    fUpdate->SoftwareKey = QStringLiteral("HVAN1");
    fUpdate->ConfigFile = GetSettingsFolder() + QStringLiteral("/Updater.xml");
    fUpdate->EXEVersion = ProgramVersionInfo.BuildNr;
    fUpdate->UsePHPDownload = true;
    // The window shows automatic news in its bar and a balloon, never in a dialog.
    fUpdate->OnUpdateAvailable = [this](const TUpdateCheck& check, bool& openDialog) {
        openDialog = false;
        UpdateAvailable(check);
    };
    fUpdateBar = new TUpdateBar(fPlaces.pnlUpdate);
    auto* layout = new QVBoxLayout(fPlaces.pnlUpdate);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fUpdateBar);
    connect(fUpdateBar, &TUpdateBar::InstallClicked, this,
            [this] { TUpdate::OpenUpdatePage(fUpdate->LastCheck(), &fWindow); });
    connect(fUpdateBar, &TUpdateBar::InfoClicked, this,
            [this] { StartUpdateCheck(uoShowAlways | uoShowDetails | uoInstallSilent); });
    connect(fUpdateBar, &TUpdateBar::Closed, fPlaces.pnlUpdate, &QWidget::hide);
    if (fTray)
        fTray->SetCommandAvailable(THourvaneTray::TCommand::UpdateCheck, true);
    StartUpdateCheck(uoInstallSilent);
}

void TMainFormCare::StartUpdateCheck(TUpdateOptions options)
{
    if (!fUpdate)
        return;
    // The channel the user chose on the settings page (0 major, 1 minor, 2 beta), in the
    // checker's order; a hand-edited number outside them checks main releases only.
    const int channel = fChannel ? fChannel() : 0;
    fUpdate->UserType =
        channel >= utFull && channel <= utAlpha ? static_cast<TUpdateUserType>(channel) : utFull;
    fUpdate->Execute(options);
}

void TMainFormCare::UpdateAvailable(const TUpdateCheck& check)
{
    const bool update = check.Result == TUpdateResult::urNewVersionAvailable;
    // Only a newer version is announced as one; a message alone shows its caption.
    if (!update && check.MessageStr.isEmpty())
        return;
    const QString info = update ? check.InfoText() : check.MessageCaption;
    if (info == fLastUpdateInfoText)
        return;
    fLastUpdateInfoText = info;
    fUpdateBar->ShowCheck(check);
    fPlaces.pnlUpdate->show();
    if (update && fTray)
        fTray->BalloonHint(info, QStringLiteral("Click here to install the update..."), bfInfo,
                           5000, bkUpdate);
}

void TMainFormCare::SetDebugVisible(bool value)
{
    if (value == DebugVisible())
        return;
    fPlaces.mmDebug->setVisible(value);
    if (value)
        fPlaces.spDebug->setSizes({qMax(1, fPlaces.spDebug->height() - ScaleSizeToDPI(DebugHeight)),
                                   ScaleSizeToDPI(DebugHeight)});
}

bool TMainFormCare::DebugVisible() const
{
    return !fPlaces.mmDebug->isHidden();
}

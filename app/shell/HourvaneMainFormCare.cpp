// The main window's part in the program's care: the debug panel under the page and the update
// checker with its bar. Kept apart from the window's creation so that each stays readable.
#include "app/shell/HourvaneMainForm.h"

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

void THourvaneMainForm::BuildDebugPanel()
{
    fParts.spDebug->setHandleWidth(DebugSplitterWidth);
    fParts.spDebug->setChildrenCollapsible(false);
    fParts.spDebug->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(ToQColor(DebugColor).name()));
    fParts.mmDebug->setFrameShape(QFrame::NoFrame);
    fParts.mmDebug->setAutoFillBackground(true);
    QPalette palette = fParts.mmDebug->palette();
    palette.setColor(QPalette::Base, ToQColor(DebugColor));
    palette.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xF0));
    fParts.mmDebug->setPalette(palette);
    fParts.mmDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    fParts.spDebug->setStretchFactor(0, 1);
    fParts.spDebug->setStretchFactor(1, 0);
    fDebugLog = new THourvaneDebugLog(*fParts.mmDebug, this);
    fDebugLog->SetSecretsSource([this] { return AccountSecrets(fRoot); });
    // From creation to the destructor; other threads' lines are handed over by the client.
    connect(
        &RestDebugLines(), &TRestDebugLines::Line, fDebugLog,
        [this](const void* sender, const QString& msg) { fDebugLog->AddDebugLine(sender, msg); });
}

void THourvaneMainForm::ReleaseCare()
{
    if (fDebugLog)
        disconnect(&RestDebugLines(), nullptr, fDebugLog, nullptr);
    // No check result may reach a window on its way out.
    delete Update;
    Update = nullptr;
}

void THourvaneMainForm::SetUpCare()
{
    THourvaneTray* tray = TrayIcon();
    connect(tray, &THourvaneTray::UpdateCheckRequested, this,
            [this] { StartUpdateCheck(uoShowAlways | uoShowDetails | uoInstallSilent); });
    // A build without a software index has no checker: its menu item is not offered at all.
    tray->SetCommandAvailable(THourvaneTray::TCommand::UpdateCheck, false);
    if (QAction* check = tray->CommandAction(THourvaneTray::TCommand::UpdateCheck))
        check->setVisible(!HourvaneUpdateURL.isEmpty());
    // The first idle moment: once creation and the load's questions are over.
    QTimer::singleShot(0, this, &THourvaneMainForm::CreateUpdateChecker);
}

void THourvaneMainForm::CreateUpdateChecker()
{
    if (Update || HourvaneUpdateURL.isEmpty() || fTerminating)
        return;
    Update = new TUpdate(this);
    Update->SoftwareURL = HourvaneUpdateURL;
    Update->SoftwareKey = QStringLiteral("HVAN1");
    Update->ConfigFile = GetSettingsFolder() + QStringLiteral("/Updater.xml");
    Update->EXEVersion = ProgramVersionInfo.BuildNr;
    Update->UsePHPDownload = true;
    // The window shows automatic news in its bar and a balloon, never in a dialog.
    Update->OnUpdateAvailable = [this](const TUpdateCheck& check, bool& openDialog) {
        openDialog = false;
        UpdateAvailable(check);
    };
    fUpdateBar = new TUpdateBar(fParts.pnlUpdate);
    auto* layout = new QVBoxLayout(fParts.pnlUpdate);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fUpdateBar);
    connect(fUpdateBar, &TUpdateBar::InstallClicked, this,
            [this] { TUpdate::OpenUpdatePage(Update->LastCheck(), this); });
    connect(fUpdateBar, &TUpdateBar::InfoClicked, this,
            [this] { StartUpdateCheck(uoShowAlways | uoShowDetails | uoInstallSilent); });
    connect(fUpdateBar, &TUpdateBar::Closed, fParts.pnlUpdate, &QWidget::hide);
    TrayIcon()->SetCommandAvailable(THourvaneTray::TCommand::UpdateCheck, true);
    StartUpdateCheck(uoInstallSilent);
}

void THourvaneMainForm::StartUpdateCheck(TUpdateOptions options)
{
    if (!Update)
        return;
    // The channel the user chose on the settings page (0 major, 1 minor, 2 beta), in the
    // checker's order; a hand-edited number outside them checks main releases only.
    const int channel = UpdateUser();
    Update->UserType =
        channel >= utFull && channel <= utAlpha ? static_cast<TUpdateUserType>(channel) : utFull;
    Update->Execute(options);
}

void THourvaneMainForm::UpdateAvailable(const TUpdateCheck& check)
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
    fParts.pnlUpdate->show();
    if (update)
        TrayIcon()->BalloonHint(info, QStringLiteral("Click here to install the update..."), bfInfo,
                                5000, bkUpdate);
}

void THourvaneMainForm::SetDebugVisible(bool value)
{
    if (value == DebugVisible())
        return;
    fParts.mmDebug->setVisible(value);
    if (value)
        fParts.spDebug->setSizes({qMax(1, fParts.spDebug->height() - ScaleSizeToDPI(DebugHeight)),
                                  ScaleSizeToDPI(DebugHeight)});
}

bool THourvaneMainForm::DebugVisible() const
{
    return !fParts.mmDebug->isHidden();
}

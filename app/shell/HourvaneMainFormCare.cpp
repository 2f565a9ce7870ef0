// The main window's part in the program's care: the debug panel under the page and the update
// checker with its bar. Kept apart from the window's creation so that each stays readable.
#include "app/shell/HourvaneMainForm.h"

#include "app/shell/HourvaneDebugLog.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvaneREST.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Color.h"

#include <QPlainTextEdit>
#include <QSplitter>

namespace {

constexpr TColor DebugColor = 0x515166;
constexpr int DebugHeight = 89;
constexpr int DebugSplitterWidth = 3;

// The account's secrets as the wire carries them; the hashes are worked out once per account.
QStringList AccountSecrets()
{
    static QString email;
    static QString password;
    static QStringList secrets;
    if (!HourvaneExists())
        return {HourvaneCloudProtocol::DefaultAuthPassword};
    const THourvane* root = GetHourvane();
    if (secrets.isEmpty() || email != root->CloudEmail() || password != root->CloudPassword()) {
        email = root->CloudEmail();
        password = root->CloudPassword();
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
    spDebug->setHandleWidth(DebugSplitterWidth);
    spDebug->setChildrenCollapsible(false);
    spDebug->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(ToQColor(DebugColor).name()));
    mmDebug->setFrameShape(QFrame::NoFrame);
    mmDebug->setAutoFillBackground(true);
    QPalette palette = mmDebug->palette();
    palette.setColor(QPalette::Base, ToQColor(DebugColor));
    palette.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xF0));
    mmDebug->setPalette(palette);
    mmDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    spDebug->setStretchFactor(0, 1);
    spDebug->setStretchFactor(1, 0);
    fDebugLog = new THourvaneDebugLog(*mmDebug, this);
    fDebugLog->SetSecretsSource(&AccountSecrets);
    // From creation to the destructor; other threads' lines are handed over by the client.
    OnRestDebug = [this](const void* sender, const QString& msg) {
        fDebugLog->AddDebugLine(sender, msg);
    };
}

void THourvaneMainForm::ReleaseCare()
{
    OnRestDebug = nullptr;
}

void THourvaneMainForm::SetDebugVisible(bool value)
{
    if (value == DebugVisible())
        return;
    mmDebug->setVisible(value);
    if (value)
        spDebug->setSizes({qMax(1, spDebug->height() - ScaleSizeToDPI(DebugHeight)),
                           ScaleSizeToDPI(DebugHeight)});
}

bool THourvaneMainForm::DebugVisible() const
{
    return !mmDebug->isHidden();
}

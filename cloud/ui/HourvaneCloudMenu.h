#pragma once

#include "controls/DropDownFrame.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QWidget;
class THourvane;
class TTransparentButton;

// What the cloud menu asks of whoever opens it, handed in at construction (tests hand in their
// own). ChangePassword: the password change the service demands for Email, true with the new
// password (empty: the change dialog). Save: a silent save of the data file, asked for as soon
// as the account or its connection changed (empty: none).
struct TCloudMenuServices
{
    std::function<bool(QWidget* parent, const QString& email, QString& newPassword)> ChangePassword;
    std::function<void()> Save;
};

// The cloud account menu, dropped down under the cloud button: signs the program in to the
// cloud service, out of it, or asks for a password reset. Every box, dialog and cloud call runs
// inside an update of the drop-down host, so none of them closes it. A change of account first
// posts what the old account has not sent; a cloud project that still holds unsent work, the
// running activity or invoice items becomes an offline copy instead of being removed.
class TCloudMenuFrame : public TDropDownFrameBase
{
    Q_OBJECT

public:
    enum TCloudMenuFrameActionType : uint8_t
    {
        // The local copies of the previous account's cloud projects were removed: refresh.
        catRemoveCloudProjects,
        // Offer the user the new account's cloud projects.
        catSelectCloudProjects
    };
    using TCloudMenuFrameConnectionChanged = std::function<void(QObject* sender, bool userChange)>;
    using TCloudMenuFrameAction =
        std::function<void(QObject* sender, TCloudMenuFrameActionType actionType)>;

    explicit TCloudMenuFrame(THourvane& root, TCloudMenuServices services = {},
                             QWidget* parent = nullptr);
    ~TCloudMenuFrame() override;

    TCloudMenuFrameConnectionChanged OnCloudConnectionChanged;
    TCloudMenuFrameAction OnCloudAction;

    // The stored account into the edits (the address of a sign-in the service refused instead,
    // with an empty password); the connected view exactly when connected.
    void Fill();

    // The command handlers, named as the controls that run them.
    void btnConnectClick();
    void btnDisconnectClick();
    void ResetPasswordClick();

    // Makes, fills and drops down a menu under Caller (right-aligned, focused, freed on close).
    // Nothing while the opening guard of the host holds.
    static void ShowFor(QWidget* caller, THourvane& root, const TCloudMenuServices& services,
                        const TCloudMenuFrameConnectionChanged& onConnectionChanged,
                        const TCloudMenuFrameAction& onAction);

private:
    // One pass of Connect; UserChange: the change of user was confirmed already.
    void Connect(bool userChangeConfirmed);
    void ResetPassword();
    // The host's update, counted: the handlers hold it whole and each box or call inside again.
    void BeginUpdate();
    void EndUpdate();
    void ShowConnected(bool connected);
    void Tell(const QString& text, bool error = false);
    bool Ask(const QString& text);
    void Action(TCloudMenuFrameActionType type);
    void Save();
    // The cloud projects of the previous account leave: each one holding unsent work, the
    // running activity or invoice items stays as an offline copy (named in Kept).
    void WithdrawCloudProjects(QStringList& kept);

    THourvane& fRoot;
    TCloudMenuServices fServices;
    int fUpdateDepth = 0;

    QWidget* pnlTop = nullptr;
    QWidget* pnlSignIn = nullptr;
    QLabel* lbEmail = nullptr;
    QLabel* lbPassword = nullptr;
    QLineEdit* edCloudEmail = nullptr;
    QLineEdit* edCloudPassword = nullptr;
    QLabel* Label36 = nullptr;
    TTransparentButton* btnConnect = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    TTransparentButton* btnDisconnect = nullptr;
};

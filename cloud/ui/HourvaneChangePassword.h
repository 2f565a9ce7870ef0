#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

namespace Ui {
class THourvaneChangePassword;
}

// The change of the cloud password the service asks for (the status flag 2 of the account):
// the old password, the new one twice. "Change" is offered once the old one is typed, the new
// one has at least ten characters and the repetition matches it; every entry is hidden and
// refuses a character the password hash cannot hold.
class THourvaneChangePassword : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MinimumLength = 10;

    explicit THourvaneChangePassword(QWidget* parent = nullptr);
    ~THourvaneChangePassword() override;

    // Shows the dialog for Email, modally; "Change" sends the change. A refused change is told
    // in a box and the dialog stays for another try; true with the new password once the
    // service took it, false after Cancel.
    static bool ChangePassWord(QWidget* parent, const QString& email, QString& newPassword);

    // The account "Change" changes the password of.
    void SetEmail(const QString& email) { fEmail = email; }

    // The change with the passwords as typed: the service's result (0: the new password
    // holds).
    int32_t SendChange(const QString& email) const;
    QString NewPassword() const;

private Q_SLOTS:
    void edOldPasswordChange();
    void btnChangeClick();

private:
    std::unique_ptr<Ui::THourvaneChangePassword> ui;
    QString fEmail;
};

/*
 * Asks for the old cloud password and twice for the new one, has the service make the change and
 * hands the new password back. ChangePassWord builds the dialog, gives it the account and runs it
 * modally; each text change passes through edOldPasswordChange, which decides whether the change
 * button is enabled, and btnChangeClick sends the request. The dialog closes as accepted only when
 * the service answers 0.
 */
#include "cloud/ui/HourvaneChangePassword.h"

#include "cloud/HourvaneCloud.h"
#include "cloud/ui/CloudFormParts.h"
#include "controls/MessageBox.h"

#include "ui_HourvaneChangePassword.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

THourvaneChangePassword::THourvaneChangePassword(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::THourvaneChangePassword>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("HourvaneChangePassword"));
    // A dialog border without the title bar's buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // A label leaves its background unpainted by default, so the blue would not show without this.
    ui->lbHeader->setAutoFillBackground(true);
    QPalette header = ui->lbHeader->palette();
    header.setColor(QPalette::Window, QColor(0x2B, 0x57, 0x9A));
    header.setColor(QPalette::WindowText, Qt::white);
    ui->lbHeader->setPalette(header);
    ui->lbHeader->setMargin(8);
    QFont headerFont = ui->lbHeader->font();
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.35);
    ui->lbHeader->setFont(headerFont);
    QPalette note = ui->lbLengthNote->palette();
    note.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    ui->lbLengthNote->setPalette(note);
    for (QLineEdit* edit : {ui->edOldPassword, ui->edNewPassword, ui->edRepeatPassword}) {
        MakePasswordEdit(edit);
        connect(edit, &QLineEdit::textChanged, this, &THourvaneChangePassword::edOldPasswordChange);
    }
    connect(ui->btnChange, &QPushButton::clicked, this, &THourvaneChangePassword::btnChangeClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumWidth(461);
    // No text has changed yet, so the button's first state, disabled while the fields are empty,
    // is set by hand.
    edOldPasswordChange();
}

THourvaneChangePassword::~THourvaneChangePassword() = default;

void THourvaneChangePassword::edOldPasswordChange()
{
    // Length is counted in UTF-16 units as typed, spaces included: nine leave the button off, ten
    // allow it once the repetition matches exactly.
    const QString typed = ui->edNewPassword->text();
    ui->btnChange->setEnabled(!ui->edOldPassword->text().isEmpty() &&
                              typed.size() >= MinimumLength &&
                              ui->edRepeatPassword->text() == typed);
}

QString THourvaneChangePassword::NewPassword() const
{
    return ui->edNewPassword->text();
}

void THourvaneChangePassword::btnChangeClick()
{
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const int32_t result = SendChange(fEmail);
    // Restored before the error box can open, which would otherwise show under the busy cursor.
    QGuiApplication::restoreOverrideCursor();
    if (result == 0) {
        accept();
        return;
    }
    // A mistyped old password is the usual cause: the user learns why and tries again, the
    // new password still typed.
    TMessageBox::Error(this, THourvaneCloudService::CodeStr(result));
    ui->edOldPassword->selectAll();
    ui->edOldPassword->setFocus();
}

int32_t THourvaneChangePassword::SendChange(const QString& email) const
{
    return THourvaneCloudService::ChangePassword(email, ui->edOldPassword->text(), NewPassword());
}

bool THourvaneChangePassword::ChangePassWord(QWidget* parent, const QString& email,
                                             QString& newPassword)
{
    THourvaneChangePassword dialog(parent);
    // Needed before exec: btnChangeClick sends the change for this account.
    dialog.SetEmail(email);
    // Sized first, since the centring below works from the dialog's geometry.
    dialog.adjustSize();
    // Centred on the window it belongs to.
    if (QWidget* window = parent ? parent->window() : nullptr) {
        QRect place = dialog.frameGeometry();
        place.moveCenter(window->frameGeometry().center());
        dialog.move(place.topLeft());
    }
    // On Cancel newPassword keeps the value the caller passed in.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    newPassword = dialog.NewPassword();
    return true;
}

// The change-password dialog: when "Change" is offered, hidden entries that refuse characters
// the password hash cannot hold, and against the test cloud the change itself (a refused old
// password changes nothing).

#include "cloud/ui/HourvaneChangePassword.h"

#include "cloud/HourvaneCloud.h"
#include "controls/MessageBox.h"

#include "TestSupport.h"
#include "cloud/CloudTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Looks up one of the dialog's entries by its Qt object name, at whatever depth it sits. A name
// that matches no line edit gives null, and the callers use the result at once, so the names here
// must follow the dialog's.
QLineEdit* Edit(const QDialog& dialog, const char* name)
{
    return dialog.findChild<QLineEdit*>(QLatin1String(name));
}

// Each character as the keyboard would type it.
void Type(QLineEdit* edit, const QString& text)
{
    // Sent one at a time and handled before sendEvent returns, so a refused character drops out
    // alone and the rest stays. The event carries key code 0, so it is the text that gets entered.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

} // namespace

TEST(ChangePasswordDialog, ChangeIsOfferedOnlyForAFullMatchingPassword)
{
    THourvaneChangePassword dialog;
    auto* change = dialog.findChild<QPushButton*>(QStringLiteral("btnChange"));
    ASSERT_NE(change, nullptr);
    // With nothing typed yet the button must already be off, before a change of text could have
    // switched it.
    EXPECT_FALSE(change->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hourvane"));
    EXPECT_EQ(Edit(dialog, "edOldPassword")->placeholderText(),
              QStringLiteral("Enter old password"));
    EXPECT_EQ(Edit(dialog, "edNewPassword")->placeholderText(), QStringLiteral("Enter password"));
    EXPECT_EQ(Edit(dialog, "edRepeatPassword")->placeholderText(),
              QStringLiteral("repeat password"));
    // The three fields' labels read alike, each with its colon.
    QStringList labels;
    for (const char* name : {"lbOldPassword", "lbNewPassword", "lbRepeatPassword"})
        labels << dialog.findChild<QLabel*>(QLatin1String(name))->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Old password:"), QStringLiteral("New password:"),
                                   QStringLiteral("Repeat password:")}));
    // The rows step around the limit: "012345678" has nine characters and stays off, "0123456789"
    // has ten and is offered. "Grüße-€-ñø" is ten characters too, though longer in UTF-8, so the
    // length must be counted in characters.
    const struct
    {
        const char* Name;
        QString Old;
        QString New;
        QString Repeat;
        bool Enabled;
    } rows[] = {
        {"no old password", QString(), QStringLiteral("0123456789"), QStringLiteral("0123456789"),
         false},
        {"nine characters", QStringLiteral("old"), QStringLiteral("012345678"),
         QStringLiteral("012345678"), false},
        {"ten matching", QStringLiteral("old"), QStringLiteral("0123456789"),
         QStringLiteral("0123456789"), true},
        {"repetition differs", QStringLiteral("old"), QStringLiteral("0123456789"),
         QStringLiteral("0123456788"), false},
        {"repetition longer", QStringLiteral("old"), QStringLiteral("0123456789"),
         QStringLiteral("0123456789 "), false},
        {"accented letters the code page holds", QStringLiteral("old"),
         QStringLiteral("Grüße-€-ñø"), QStringLiteral("Grüße-€-ñø"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // One dialog serves the whole table, and typing adds to what an entry holds, so the
        // entries are emptied first.
        for (const char* name : {"edOldPassword", "edNewPassword", "edRepeatPassword"})
            Edit(dialog, name)->clear();
        Type(Edit(dialog, "edOldPassword"), row.Old);
        Type(Edit(dialog, "edNewPassword"), row.New);
        Type(Edit(dialog, "edRepeatPassword"), row.Repeat);
        // Shows that no typed character was refused; otherwise the button's state would be judged
        // on a shorter text than the row gives.
        EXPECT_EQ(Edit(dialog, "edNewPassword")->text(), row.New);
        EXPECT_EQ(change->isEnabled(), row.Enabled);
    }
    // Every entry is hidden, and a character the code page lacks is refused where typed: a
    // "ж" would reach the service as "?".
    for (const char* name : {"edOldPassword", "edNewPassword", "edRepeatPassword"}) {
        SCOPED_TRACE(name);
        QLineEdit* edit = Edit(dialog, name);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->clear();
        Type(edit, QStringLiteral("abжc"));
        EXPECT_EQ(edit->text(), QStringLiteral("abc"));
        // Text put in by insert() comes without a key press, so this checks the refusal on a
        // second way in.
        edit->insert(QStringLiteral("ж"));
        EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    }
}

// Against the test cloud: a refused old password sends no updateHash and leaves the account;
// the right one changes the password and clears the demand to change it. Through "Change", a
// refusal is told and the dialog stays open.
TEST(ChangePasswordDialog, AgainstTheTestCloud)
{
    QTemporaryDir dir;
    // Status 2 has the bit set that demands a new password; the check on Status after the change
    // looks for that bit to be gone.
    const QByteArray seed = R"({"accounts": [
      {"email": "flag@example.org", "password": "pw-flag", "name": "Flag", "role": 1,
       "status": 2, "userID": 13, "statusEx": 0}]})";
    QProcess process;
    QString error;
    const QString base = hvtest::StartFakeCloudSite(process, dir, seed, error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    {
        // The inner block makes this scope end before the test cloud is stopped below.
        hvtest::TRestUnitScope restUnit;
        // Reading the log also empties it, so a reading holds just the calls since the one before.
        const auto requests = [&base] { return hvtest::FakeCloudQueries(base); };
        const QString fresh = QStringLiteral("fresh-password-1");
        // The wrong password has to go first: the right one replaces "pw-flag", and the check that
        // the account was left alone needs it still valid.
        for (const bool right : {false, true}) {
            SCOPED_TRACE(right ? "right old password" : "wrong old password");
            THourvaneChangePassword dialog;
            Edit(dialog, "edOldPassword")
                ->setText(right ? QStringLiteral("pw-flag") : QStringLiteral("pw-wrong"));
            Edit(dialog, "edNewPassword")->setText(fresh);
            Edit(dialog, "edRepeatPassword")->setText(fresh);
            // Called directly instead of through the button, so the code itself can be compared: 0
            // for done, -102 for a refused old password.
            const int32_t result = dialog.SendChange(QStringLiteral("flag@example.org"));
            if (right) {
                EXPECT_EQ(result, 0);
                // The old password is checked before the hash is replaced, and the account is
                // asked for once more after it.
                EXPECT_EQ(requests(),
                          (QStringList{QStringLiteral("getUserName"), QStringLiteral("updateHash"),
                                       QStringLiteral("getUserName")}));
            } else {
                EXPECT_EQ(result, -102);
                EXPECT_EQ(requests(), QStringList{QStringLiteral("getUserName")});
                // Signing in with the old password proves that the refused change left it in
                // force.
                EXPECT_EQ(THourvaneCloudService::Validate(QStringLiteral("flag@example.org"),
                                                          QStringLiteral("pw-flag")),
                          0);
                // Drops the getUserName that Validate has just sent, or the next pass would find
                // it at the head of its list.
                requests();
            }
        }
        EXPECT_EQ(THourvaneCloudService::Validate(QStringLiteral("flag@example.org"), fresh), 0);
        // Read after the sign-in with the new password, so the account record reflects the state
        // after the change.
        EXPECT_EQ(CloudAccount().Status & 2, 0);

        // "Change" itself: a refused old password is told and the dialog stays, the new
        // password still typed, for another try that then closes it.
        const QString newer = QStringLiteral("newer-password-2");
        THourvaneChangePassword dialog;
        dialog.SetEmail(QStringLiteral("flag@example.org"));
        dialog.show();
        // An empty script is enough, as the error box asks nothing that needs an answer; it is
        // still recorded in Shown().
        TMessageBox::SetNextAnswers({});
        Edit(dialog, "edOldPassword")->setText(QStringLiteral("pw-wrong"));
        Edit(dialog, "edNewPassword")->setText(newer);
        Edit(dialog, "edRepeatPassword")->setText(newer);
        auto* change = dialog.findChild<QPushButton*>(QStringLiteral("btnChange"));
        ASSERT_TRUE(change && change->isEnabled());
        change->click();
        ASSERT_EQ(TMessageBox::Shown().size(), 1U);
        EXPECT_EQ(TMessageBox::Shown()[0].Kind, TMessageBox::TKind::Error);
        EXPECT_EQ(TMessageBox::Shown()[0].Text, THourvaneCloudService::CodeStr(-102));
        EXPECT_TRUE(dialog.isVisible());
        // Rejected is also the result of a dialog that has not been finished, so it is the
        // visibility above that shows it stayed open.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(Edit(dialog, "edNewPassword")->text(), newer);
        Edit(dialog, "edOldPassword")->setText(fresh);
        change->click();
        // Still the one box from the refusal: a change that succeeds closes the dialog without a
        // message.
        EXPECT_EQ(TMessageBox::Shown().size(), 1U);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        TMessageBox::EndScript();
        EXPECT_EQ(THourvaneCloudService::Validate(QStringLiteral("flag@example.org"), newer), 0);
    }
    // The site settings, the account name and the account record are global and would carry over
    // into later tests, so they are put back once the service is gone.
    hvtest::StopFakeCloud(process);
    LoadCloudSiteSettings();
    CloudAccountName().clear();
    CloudAccount() = THourvaneCloudAccount();
}

// The dialog at 100 % and 200 %, into HV_SHOT_DIR.
TEST(ChangePasswordDialog, Screenshot)
{
    // An unset variable reads as an empty string, so an ordinary run skips this test.
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    THourvaneChangePassword dialog;
    Edit(dialog, "edOldPassword")->setText(QStringLiteral("temp-1000"));
    Edit(dialog, "edNewPassword")->setText(QStringLiteral("0123456789"));
    dialog.adjustSize();
    dialog.show();
    // Lets the pending layout and show events run before the dialog is drawn.
    QApplication::processEvents();
    for (const int ratio : {1, 2}) {
        // Size and pixel ratio grow together, so the dialog keeps its logical size: 300 by 200
        // would give 600 by 400 pixels at ratio 2.
        QImage image(dialog.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::white);
        dialog.render(&image);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/change-password-%1x.png").arg(ratio)));
    }
}

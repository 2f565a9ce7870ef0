/*
 * Drives the dialog that chooses who joins a cloud project and with which rights, then sends the
 * outcome to the cloud service. The two free functions at the end build a TAddUserForm, run
 * Execute or ExecuteEdit, and call the service once the dialog is confirmed. When adding, the text
 * of the e-mail box carries the state: an edit disables OK, Validate asks the service and enables
 * it, and a group name gives way to its accepted addresses joined with ";", which the caller
 * splits again. Rights are held as the checked radio button and become a level through Levels.
 */
#include "cloud/ui/HourvaneAddUser.h"

#include "cloud/HourvaneCloud.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneCloudSettings.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "grid/GridTextFiles.h"
#include "platform/Registry.h"

#include "ui_HourvaneAddUser.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

namespace {

const QString RegistryKey = QStringLiteral("\\Software\\Mervo\\Hourvane");
// Holds the index of the radio button, not the level: 1 stands for the second button, whose level
// is 2.
const QString RightsValue = QStringLiteral("AddUserRights");
const QString PriceOptionValue = QStringLiteral("AddUserPriceOption");
const QString PriceUsageValue = QStringLiteral("AddUserPriceUsage");

// The rights levels in the order of the radio buttons.
constexpr int32_t Levels[] = {3, 2, 4, 5, 10};

bool MayInvoice(int32_t level)
{
    return level == 2 || level == 10;
}

} // namespace

TAddUserForm::TAddUserForm(THourvane& root, TAddUserServices services, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TAddUserForm>()), fRoot(root),
      fServices(std::move(services))
{
    ui->setupUi(this);
    ui->edUserEmail->lineEdit()->setPlaceholderText(QStringLiteral("Enter user email here..."));
    ui->edProjectName->setFocusPolicy(Qt::ClickFocus);
    SetMessage(QString(), false);
    // The message's line stays when empty: the dialog does not jump as the first one shows.
    ui->Label4->setMinimumHeight(ui->Label4->fontMetrics().height());
    connect(ui->edUserEmail, &QComboBox::editTextChanged, this, [this] { ContentChanged(); });
    connect(ui->SpeedButton1, &QPushButton::clicked, this, [this] {
        Validate();
        UpdateDefaultButton();
    });
    // setChecked does not emit clicked, so Prepare and ExecuteEdit call RightsClicked themselves.
    for (int i = 0; i < 5; ++i)
        connect(RightsButton(i), &QRadioButton::clicked, this, [this] { RightsClicked(); });
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    LoadUsersFile(fServices.UsersFile.isEmpty() ? GetDataFolder() + QStringLiteral("/users.ini")
                                                : fServices.UsersFile);
    ReadChoices();
}

TAddUserForm::~TAddUserForm() = default;

// Index runs from 0 to 4 in the order of Levels; the two arrays must change together, as must the
// loops up to 5.
QRadioButton* TAddUserForm::RightsButton(int index) const
{
    QRadioButton* const buttons[] = {ui->rbReadOnly, ui->rbReadWrite, ui->rbPersonal,
                                     ui->rbRestricted, ui->rbModerator};
    return buttons[index];
}

// Fills fUsers and the e-mail box. With a missing, unreadable or empty file fUsers stays empty,
// which makes Execute ask the service for users instead.
void TAddUserForm::LoadUsersFile(const QString& fileName)
{
    fUsers.clear();
    QString text;
    if (!QFileInfo::exists(fileName) || !ReadGridTextFile(fileName, text))
        return;
    // Only group lines and addresses mean anything; the rest is left out.
    for (const QString& line : SplitGridLines(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) || trimmed.contains(QLatin1Char('@')))
            fUsers << trimmed;
    }
    if (fUsers.isEmpty())
        return;
    // The box lists groups first, while fUsers keeps the file's order, because ExpandUserGroup
    // finds a group's members by their place after its "[" line.
    QStringList groups, addresses;
    for (const QString& line : fUsers)
        (line.startsWith(QLatin1Char('[')) ? groups : addresses) << line;
    ui->edUserEmail->clear();
    ui->edUserEmail->addItems(groups + addresses);
    ui->edUserEmail->setEditText(QString());
}

// A value that is missing or out of range is skipped, so the form keeps its own default; the check
// on the rights also keeps RightsButton inside its array.
void TAddUserForm::ReadChoices()
{
    const TRegistry key(RegistryKey);
    if (const std::optional<int32_t> rights = key.ReadInteger(RightsValue);
        rights && *rights >= 0 && *rights <= 4)
        RightsButton(*rights)->setChecked(true);
    if (const std::optional<int32_t> option = key.ReadInteger(PriceOptionValue);
        option && *option >= 0 && *option < ui->cbPriceOption->count())
        ui->cbPriceOption->setCurrentIndex(*option);
    if (const std::optional<int32_t> usage = key.ReadInteger(PriceUsageValue);
        usage && *usage >= 0 && *usage < ui->cbPriceUsage->count())
        ui->cbPriceUsage->setCurrentIndex(*usage);
}

void TAddUserForm::WriteChoices() const
{
    const TRegistry key(RegistryKey);
    for (int i = 0; i < 5; ++i)
        if (RightsButton(i)->isChecked())
            key.WriteInteger(RightsValue, i);
    key.WriteInteger(PriceOptionValue, ui->cbPriceOption->currentIndex());
    key.WriteInteger(PriceUsageValue, ui->cbPriceUsage->currentIndex());
}

void TAddUserForm::done(int result)
{
    // OK and Cancel alike: the next dialog opens on these choices.
    WriteChoices();
    QDialog::done(result);
}

void TAddUserForm::Prepare(const QString& projectName, int32_t projectID)
{
    ui->edProjectName->setText(projectName);
    fProjectID = projectID;
    ui->cbInform->setChecked(fRoot.InformProjectUsers());
    RightsClicked();
}

// The level of the checked button: with the second one checked, Levels[1] gives 2. 0 means none is
// checked.
int32_t TAddUserForm::Level() const
{
    for (int i = 0; i < 5; ++i)
        if (RightsButton(i)->isChecked())
            return Levels[i];
    return 0;
}

void TAddUserForm::RightsClicked()
{
    ui->cbInvoicer->setEnabled(MayInvoice(Level()));
}

void TAddUserForm::ReadOutputs(int32_t& userLevel, THourvaneCloudSettings& settings) const
{
    userLevel = Level();
    settings.SetPriceOption(static_cast<THourvanePriceOption>(ui->cbPriceOption->currentIndex()));
    settings.SetPriceUsage(static_cast<THourvanePriceUsage>(ui->cbPriceUsage->currentIndex()));
    // A ticked box stays ticked when it is disabled, so the level decides again: ticked under
    // level 2 and then switched to 4 yields false.
    settings.SetInvoicer(ui->cbInvoicer->isChecked() && MayInvoice(userLevel));
}

bool TAddUserForm::Execute(const QString& projectName, int32_t projectID, QString& userEmail,
                           int32_t& userLevel, QString& userSettings)
{
    userEmail.clear();
    userLevel = 0;
    userSettings.clear();
    Prepare(projectName, projectID);
    // Without lines from a users file the box offers the users the service lists; the service
    // object is gone before the dialog opens.
    if (fUsers.isEmpty()) {
        THourvaneProjectUserList users;
        {
            std::unique_ptr<THourvaneCloudService> cloud =
                fServices.Cloud ? fServices.Cloud() : std::make_unique<THourvaneCloudService>();
            cloud->listUsers(users);
        }
        ui->edUserEmail->clear();
        for (int i = 0; i < users.Count(); ++i)
            ui->edUserEmail->addItem(users.User(i)->Email());
        ui->edUserEmail->setEditText(QString());
    }
    // OK stays off until Validate accepts the text; set here as well, since filling the box need
    // not have changed its text.
    ui->Button1->setEnabled(false);
    UpdateDefaultButton();
    if (exec() != QDialog::Accepted)
        return false;
    THourvaneCloudSettings settings;
    ReadOutputs(userLevel, settings);
    userEmail = ui->edUserEmail->currentText();
    userSettings = settings.CloudSettings();
    fRoot.SetInformProjectUsers(ui->cbInform->isChecked());
    return true;
}

bool TAddUserForm::ExecuteEdit(const QString& projectName, int32_t projectID,
                               const QString& userEmail, int32_t& userLevel, QString& userSettings)
{
    // Set before the box is touched: ContentChanged then returns at once instead of showing the
    // hint and disabling OK. Nothing resets it, so a form used for editing stays in edit mode.
    fEditMode = true;
    Prepare(projectName, projectID);
    ui->SpeedButton1->hide();
    ui->Label4->hide();
    ui->edUserEmail->clear();
    ui->edUserEmail->setEditText(userEmail);
    ui->edUserEmail->setEnabled(false);
    // An auto-exclusive radio button that is checked refuses to be unchecked. With that off, level
    // 5 checks the fourth button alone, and a level without a button leaves all five clear instead
    // of keeping the choice read from the registry.
    for (int i = 0; i < 5; ++i)
        RightsButton(i)->setAutoExclusive(false);
    for (int i = 0; i < 5; ++i)
        RightsButton(i)->setChecked(Levels[i] == userLevel);
    for (int i = 0; i < 5; ++i)
        RightsButton(i)->setAutoExclusive(true);
    THourvaneCloudSettings settings = THourvaneCloudSettings::CreateAs(userSettings);
    // The member's values replace the remembered choices. Clamping keeps the index on the first
    // two entries: a 3 becomes 1, a negative value 0.
    ui->cbPriceOption->setCurrentIndex(std::clamp(int(settings.PriceOption()), 0, 1));
    ui->cbPriceUsage->setCurrentIndex(std::clamp(int(settings.PriceUsage()), 0, 1));
    ui->cbInvoicer->setChecked(settings.Invoicer());
    RightsClicked();
    ui->Button1->setEnabled(true);
    UpdateDefaultButton();
    if (exec() != QDialog::Accepted)
        return false;
    // The settings read above are written back: what the dialog does not show is kept.
    ReadOutputs(userLevel, settings);
    userSettings = settings.CloudSettings();
    fRoot.SetInformProjectUsers(ui->cbInform->isChecked());
    return true;
}

void TAddUserForm::SetMessage(const QString& text, bool good)
{
    ui->Label4->setText(text);
    QPalette palette = ui->Label4->palette();
    palette.setColor(QPalette::WindowText, good ? QColor(0, 128, 0) : QColor(192, 0, 0));
    ui->Label4->setPalette(palette);
}

// An answer holds only for the exact text it was given for, so an edit takes OK back until the
// next Validate.
void TAddUserForm::ContentChanged()
{
    if (fEditMode)
        return;
    const bool typed = !ui->edUserEmail->currentText().isEmpty();
    ui->SpeedButton1->setEnabled(typed);
    ui->Button1->setEnabled(false);
    // The hint once there is something to validate, and only then.
    SetMessage(typed ? QStringLiteral("Please press validate...") : QString(), false);
    UpdateDefaultButton();
}

// Reads whether OK is enabled, so it has to run after a change of that state. Validate leaves this
// to the click handler in the constructor.
void TAddUserForm::UpdateDefaultButton()
{
    const bool validate = !fEditMode && !ui->Button1->isEnabled();
    ui->SpeedButton1->setDefault(validate);
    ui->Button1->setDefault(!validate);
}

// Collects the lines after the matching "[" line up to the next one: for [A], x, y, [B], z the
// group [A] gives x and y. An unknown name gives an empty list.
QStringList TAddUserForm::ExpandUserGroup(const QString& group) const
{
    QStringList addresses;
    bool inGroup = false;
    for (const QString& line : fUsers) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == group;
        else if (inGroup)
            addresses << line;
    }
    return addresses;
}

// Asks the service about the typed address, or about each member of a group, and enables OK only
// on a usable answer. ContentChanged has already disabled OK, so a refusal here only has to change
// the message.
void TAddUserForm::Validate()
{
    const QString text = ui->edUserEmail->currentText();
    if (text.isEmpty())
        return;
    std::unique_ptr<THourvaneCloudService> cloud =
        fServices.Cloud ? fServices.Cloud() : std::make_unique<THourvaneCloudService>();
    // A "[" text counts as a group only when the users file gave lines to look it up in; otherwise
    // it goes to the service as typed.
    if (!text.startsWith(QLatin1Char('[')) || fUsers.isEmpty()) {
        const int32_t code = cloud->ValidateUserEmail(fProjectID, text);
        // A transport failure has codes of its own that the service's answers share: told as
        // the failure it is.
        if (cloud->LastResultFromTransport() && code != 0) {
            SetMessage(THourvaneCloudService::CodeStr(code), false);
            return;
        }
        switch (code) {
        case -3:
            SetMessage(QStringLiteral("User is the project owner"), false);
            break;
        case -2:
            SetMessage(QStringLiteral("User is not available in the cloud..."), false);
            break;
        case 0:
            SetMessage(QStringLiteral("User exists and can be added to the project"), true);
            ui->Button1->setEnabled(true);
            break;
        case 1:
        case 2:
        case 3:
            SetMessage(QStringLiteral("User is already part of project"), false);
            break;
        default:
            SetMessage(THourvaneCloudService::CodeStr(code), false);
            break;
        }
        return;
    }
    QStringList accepted;
    int skipped = 0;
    for (const QString& address : ExpandUserGroup(text)) {
        const int32_t code = cloud->ValidateUserEmail(fProjectID, address);
        // Without an answer nothing is known of this or the other addresses.
        if (cloud->LastResultFromTransport() && code != 0) {
            SetMessage(THourvaneCloudService::CodeStr(code), false);
            return;
        }
        // Whatever the reason, a nonzero answer from the service only drops that address: answers
        // 0, 1 and -2 give one accepted and two skipped.
        if (code == 0)
            accepted << address;
        else
            ++skipped;
    }
    if (accepted.isEmpty()) {
        SetMessage(
            QStringLiteral("No user can be added to the project, %1 users skipped...").arg(skipped),
            false);
        return;
    }
    // Swapping the group name for its addresses is no edit by the user; unblocked, it would run
    // ContentChanged, which treats the text as not validated.
    const QSignalBlocker blocker(ui->edUserEmail);
    ui->edUserEmail->setEditText(accepted.join(QLatin1Char(';')));
    SetMessage(QStringLiteral("%1 user in group can be added to the project, %2 users skipped")
                   .arg(accepted.size())
                   .arg(skipped),
               true);
    ui->Button1->setEnabled(true);
}

// --- The drop-down's commands ---

bool AddProjectUsersThroughDialog(THourvane& root, QWidget* parent, const QString& projectName,
                                  int32_t projectID, TAddUserServices services)
{
    // Copied before services is moved into the form, as the factory is needed again after the
    // dialog.
    const auto makeCloud = services.Cloud;
    QString emails, settings;
    int32_t level = 0;
    {
        TAddUserForm form(root, std::move(services), parent);
        if (!form.Execute(projectName, projectID, emails, level, settings))
            return false;
    }
    std::unique_ptr<THourvaneCloudService> cloud =
        makeCloud ? makeCloud() : std::make_unique<THourvaneCloudService>();
    for (const QString& email : emails.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int32_t code = cloud->AddProjectUser(projectID, email.trimmed(), level, settings,
                                                   root.InformProjectUsers());
        // Addresses added before a refusal stay added and the later ones are not sent. The result
        // below is true even then, as the project may have changed.
        if (code < 0) {
            TMessageBox::Error(parent, THourvaneCloudService::CodeStr(code));
            break;
        }
    }
    return true;
}

bool EditProjectUserThroughDialog(THourvane& root, QWidget* parent, const QString& projectName,
                                  int32_t projectID, const QString& email,
                                  TAddUserServices services)
{
    const auto makeCloud = services.Cloud;
    // Makes a new service object for each call, so none is held while the dialog is open.
    const auto cloud = [&makeCloud] {
        return makeCloud ? makeCloud() : std::make_unique<THourvaneCloudService>();
    };
    int32_t level = 0;
    QString settings;
    {
        THourvaneProjectUserList members;
        const int32_t code = cloud()->ListProjectUser(projectID, members);
        if (code < 0) {
            TMessageBox::Error(parent, THourvaneCloudService::CodeStr(code));
            return false;
        }
        for (int i = 0; i < members.Count(); ++i)
            if (members.User(i)->Email().compare(email, Qt::CaseInsensitive) == 0) {
                level = members.User(i)->Options();
                settings = members.User(i)->CloudSettings();
            }
    }
    {
        TAddUserForm form(root, std::move(services), parent);
        if (!form.ExecuteEdit(projectName, projectID, email, level, settings))
            return false;
    }
    const int32_t code =
        cloud()->EditProjectUser(projectID, email, level, settings, root.InformProjectUsers());
    // A refusal is told but the result stays true: it reports the confirmed dialog, not the
    // service's answer.
    if (code < 0)
        TMessageBox::Error(parent, THourvaneCloudService::CodeStr(code));
    return true;
}

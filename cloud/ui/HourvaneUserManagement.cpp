/*
 * Lists the cloud service's users and groups in two editable grids, filters them, and sends added
 * or changed ones back. Initialize checks the connection and calls LoadUsers; one reply then
 * passes through FillFromReply into fGroups and fUsers, and from there into the grids. Grid edits
 * travel the other way: the change handlers find the record by the ID stored on the row's Name
 * cell, copy the values and set its Changed mark. The save methods send the marked records and, on
 * success, read everything again, which also clears the marks. While fFilling is set the change
 * handlers do nothing, so code that writes cells must set it.
 */
#include "cloud/ui/HourvaneUserManagement.h"

#include "cloud/HourvaneCloud.h"
#include "cloud/JSON.h"
#include "cloud/ui/CloudFormParts.h"
#include "controls/ColorPickerButton.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "grid/FloatGrid.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/NumberText.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The users grid's columns; the last only for a power administrator.
const char* const UserNames[] = {"Nr",   "Email",     "Name",      "Password",       "Status",
                                 "Role", "LastLogin", "norecords", "notransactions", "datatransfer",
                                 "Group"};
// The four user tables run in parallel: entry c of each describes column c, so a column is added,
// moved or removed in all of them at once, and UserCols with them.
const char* const UserHeaders[] = {"Nr",           "Email",         "Name",      "Password",
                                   "Status",       "Role",          "LastLogin", "Records",
                                   "Transactions", "Data transfer", "Group"};
// Status is written as 0 or 1, which picks Inactive or Active from the bracketed list in that
// order. The two lookup columns, Role and Group, get their choices in SetupUsersGrid.
const char* const UserFormats[] = {
    "$",         "$", "$", "pReset", "[Inactive,Active]", "lookuplist object",
    "&datetime", "i", "i", "0.0 kb", "lookuplist object"};
// Widths at 100% scaling. SetupGrid scales them and widens a column whose header text needs more.
const int UserWidths[] = {30, 239, 162, 55, 94, 108, 137, 69, 90, 87, 99};
// FillFromReply cuts the grid to UserCols - 1 columns for anyone but a power administrator, which
// works because Group is the last column.
constexpr int UserCols = 11;

// The same parallel layout as the user tables, with GroupCols as the shared length. The code finds
// the columns by these names, not by their position.
const char* const GroupNames[] = {"Filter",         "Name",         "MaxUsers",
                                  "ActiveUsers",    "Color",        "norecords",
                                  "notransactions", "datatransfer", "Owner"};
const char* const GroupHeaders[] = {"Filter",       "Name",          "Max Users",
                                    "Active users", "Color",         "Records",
                                    "Transactions", "Data transfer", "Owner"};
// The Color column holds its value as an integer. GroupsGridChanged and ColorPicked read and write
// it that way.
const char* const GroupFormats[] = {"b", "$", "i", "i", "c", "i", "i", "0.0 kb", "$"};
const int GroupWidths[] = {50, 216, 68, 71, 40, 58, 78, 87, 140};
constexpr int GroupCols = 9;

// How long the search must rest before the users are filtered again. Timer1 checks every 100 ms,
// so the refill comes roughly 300 to 400 ms after the last key.
constexpr int FilterDelayMs = 300;
// A TColor keeps red in its lowest byte, so 0x0000FF below is red and not blue.
constexpr TColor GreyText = 0x808080;
constexpr TColor RedText = 0x0000FF;

// A fixed five bullets for every user, so the cell tells nothing about a password or its length.
const QString Bullets = QStringLiteral("\u2022\u2022\u2022\u2022\u2022");

// The stored text of a yes/no cell, used for the Filter tick and for Status.
QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString Name(const char* name)
{
    return QString::fromLatin1(name);
}

// The tables are plain pointer arrays without a length of their own, so count must not exceed the
// number of entries.
QStringList Texts(const char* const* texts, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(texts[i]);
    return out;
}

// "2026-12-01 10:15:00" as the service sends it; 0 when it does not read.
double LastLoginSerial(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Trimmed first, so that a blank at either end does not turn into a T. "2026-12-01 10:15:00"
    // becomes "2026-12-01T10:15:00", which Qt::ISODate reads.
    QString iso = text.trimmed();
    iso.replace(QLatin1Char(' '), QLatin1Char('T'));
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
    return when.isValid() ? DateTimeToSerial(when) : 0;
}

// Gives either grid its columns, texts, font and widths and leaves it with the header row alone.
// It has to run before UserCol or GroupCol is used, because those look a column up by the value
// names set here.
void SetupGrid(TFloatGrid* grid, const char* const* names, const char* const* headers,
               const char* const* formats, const int* widths, int count)
{
    grid->SetColCount(count);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetFormats(Texts(formats, count));
    grid->SetFormatType(ftColumn);
    grid->SetValueNames(Texts(names, count));
    grid->SetColumnHeaders(Texts(headers, count));
    QFont font(QStringLiteral("Calibri"));
    font.setPixelSize(ScaleToDPI(14));
    grid->setFont(font);
    // At least as wide as the header's text: a cut title reads badly.
    const QFontMetrics metrics(font);
    // The larger of two widths wins. With a table width of 50 and a header text 60 pixels wide at
    // 100% scaling, the column becomes 60 + 10 = 70 pixels.
    for (int c = 0; c < count; ++c)
        grid->SetColWidths(c, std::max(ScaleToDPI(widths[c]),
                                       metrics.horizontalAdvance(QString::fromLatin1(headers[c])) +
                                           ScaleToDPI(10)));
    // Row 0 is the header. The fill methods later set the count to the number of records plus one.
    grid->SetRowCount(1);
    grid->SetDefaultRowHeight(ScaleToDPI(18));
    // Rows come and go through the fill methods alone: a row typed in by hand would have no ID and
    // so no record behind it.
    grid->SetMayAddDelRows(false);
    grid->SetMayAddDelCols(false);
    grid->SetMakeChangedBold(true);
    grid->SetScrollBars(ssBoth);
    grid->SetStringColor(clBlack);
    grid->InitializeGrid();
    // Without a fixed column the first column is the first to show.
    grid->SetLeftCol(0);
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(Name(name));
    // Inside a QDialog a push button is auto-default, and Enter in an edit such as the search box
    // could then click it. Switched off, Enter presses none of these buttons.
    button->setAutoDefault(false);
    return button;
}

QLabel* Heading(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(Name(name));
    QFont font = label->font();
    // Relative to the label's own font, so the heading follows the application's font size: 10
    // points become 12.5.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// --- The plain questions ---

bool AskUsersPageText(QWidget* parent, const QString& caption, const QString& prompt,
                      QString& value)
{
    // The flag tells an accepted empty text from a cancelled box, which the returned text alone
    // does not show clearly. On cancel, value keeps what it held.
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

// Asks for both texts in one modal dialog, starting from the values passed in. They are written
// back, trimmed and possibly empty, when the dialog is accepted; after a cancel both arguments are
// unchanged.
bool AskNewCloudUser(QWidget* parent, QString& email, QString& name)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("New user..."));
    auto* form = new QFormLayout(&dialog);
    auto* edEmail = new QLineEdit(email, &dialog);
    edEmail->setObjectName(QStringLiteral("edEmail"));
    edEmail->setMinimumWidth(ScaleToDPI(260));
    auto* edName = new QLineEdit(name, &dialog);
    edName->setObjectName(QStringLiteral("edName"));
    form->addRow(QStringLiteral("Email address:"), edEmail);
    form->addRow(QStringLiteral("User Name:"), edName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    email = edEmail->text().trimmed();
    name = edName->text().trimmed();
    return true;
}

// Returns the new password, or an empty string after a cancel. The two cannot be confused, because
// OK stays disabled while the trimmed password is empty.
QString AskNewCloudPassword(QWidget* parent, const QString& email)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Reset Password"));
    auto* form = new QFormLayout(&dialog);
    if (!email.isEmpty())
        form->addRow(new QLabel(email, &dialog));
    // Hidden, and a character the password hash's code page lacks refused as it is typed.
    auto* edPassword = new QLineEdit(&dialog);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    MakePasswordEdit(edPassword);
    edPassword->setMinimumWidth(ScaleToDPI(220));
    auto* edRepeat = new QLineEdit(&dialog);
    edRepeat->setObjectName(QStringLiteral("edRepeat"));
    MakePasswordEdit(edRepeat);
    auto* lbHint = new QLabel(&dialog);
    lbHint->setObjectName(QStringLiteral("lbHint"));
    lbHint->setStyleSheet(QStringLiteral("color: #c00000"));
    form->addRow(QStringLiteral("Password"), edPassword);
    form->addRow(QStringLiteral("Repeat password"), edRepeat);
    form->addRow(lbHint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Both edits start empty, and check first runs when one of them changes, so the button must
    // start disabled here.
    ok->setEnabled(false);
    // Captures the local widgets by reference. That holds because the connections have the dialog
    // as their context and the dialog does not outlive this function.
    const auto check = [&] {
        const QString first = edPassword->text().trimmed();
        QString hint;
        // No complaint while the second edit is still empty: the user has not got to it yet.
        if (!edRepeat->text().isEmpty() && edRepeat->text().trimmed() != first)
            hint = QStringLiteral("The passwords differ");
        lbHint->setText(hint);
        // "abc" with an empty repeat gives no hint but keeps OK off; "abc" with "abd" shows the
        // hint; "abc" with "abc " passes, since both sides are compared trimmed.
        ok->setEnabled(hint.isEmpty() && !first.isEmpty() && edRepeat->text().trimmed() == first);
    };
    QObject::connect(edPassword, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(edRepeat, &QLineEdit::textChanged, &dialog, check);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // Trimmed in the same way as in check, so the text returned is the one that was compared.
    return edPassword->text().trimmed();
}

// --- The page ---

THVANUsersFrame::THVANUsersFrame(IHourvaneShell& shell, THourvane& root,
                                 TUsersPageServices services, QWidget* parent)
    : THourvanePage(shell, QStringLiteral("fUsers"), parent), fRoot(root),
      fServices(std::move(services))
{
    // The three questions get their real dialogs when the caller hands in none, so the handlers
    // can call them without testing. An empty Cloud stays empty and is dealt with in MakeCloud.
    if (!fServices.Input)
        fServices.Input = AskUsersPageText;
    if (!fServices.NewUser)
        fServices.NewUser = AskNewCloudUser;
    if (!fServices.NewPassword)
        fServices.NewPassword = AskNewCloudPassword;
    // Comes before the rest, since SetFormEnabled and the hiding of pnGroups work on the widgets
    // made here.
    BuildControls();
    // Entry 0 of fGroups stands for "no group" and is there even before the first read. Real
    // groups start at index 1, which is why FillGroupsGrid begins its loop there.
    fGroupIndex.insert(0, 0);
    fGroups.push_back(TCloudGroup());
    RefillRoles();
    // Stays hidden until a reply says that the account is a power administrator.
    pnGroups->hide();
    SetFormEnabled(false);
}

THVANUsersFrame::~THVANUsersFrame() = default;

// Builds the page from top to bottom: the status line, then a splitter with the groups above the
// users. The status line stands outside pnlUsersAndGroups, so it can still give a reason when
// ShowPanel hides the lists.
void THVANUsersFrame::BuildControls()
{
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    const int margin = ScaleToDPI(8);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(ScaleToDPI(6));
    lbUsersStatus = new QLabel(QStringLiteral("Reading users..."), this);
    lbUsersStatus->setObjectName(QStringLiteral("lbUsersStatus"));
    // At the top also when it is all the page shows (not connected, nothing read).
    outer->addWidget(lbUsersStatus, 0, Qt::AlignTop);

    pnlUsersAndGroups = new QWidget(this);
    pnlUsersAndGroups->setObjectName(QStringLiteral("pnlUsersAndGroups"));
    auto* panel = new QVBoxLayout(pnlUsersAndGroups);
    panel->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, pnlUsersAndGroups);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither list can be dragged down to nothing, where a user might not find it again.
    Splitter1->setChildrenCollapsible(false);
    panel->addWidget(Splitter1);
    outer->addWidget(pnlUsersAndGroups, 1);

    // The groups: heading, buttons, the grid.
    pnGroups = new QWidget(Splitter1);
    pnGroups->setObjectName(QStringLiteral("pnGroups"));
    auto* groups = new QVBoxLayout(pnGroups);
    groups->setContentsMargins(0, 0, 0, ScaleToDPI(4));
    auto* groupBar = new QHBoxLayout;
    groupBar->addWidget(Heading(pnGroups, "lbGroupsHeading", QStringLiteral("Cloud groups")));
    groupBar->addSpacing(ScaleToDPI(12));
    btnAddGroup = Button(pnGroups, "btnAddGroup", QStringLiteral("Add"));
    btnUndoGroups = Button(pnGroups, "btnUndoGroups", QStringLiteral("Reread groups"));
    btnSaveGroups = Button(pnGroups, "btnSaveGroups", QStringLiteral("Save changes"));
    btnUndoGroups->setEnabled(false);
    btnSaveGroups->setEnabled(false);
    for (QPushButton* b : {btnAddGroup, btnUndoGroups, btnSaveGroups})
        groupBar->addWidget(b);
    groupBar->addStretch(1);
    cbHideInactiveGroups = new QCheckBox(QStringLiteral("Hide Inactive"), pnGroups);
    cbHideInactiveGroups->setObjectName(QStringLiteral("cbHideInactiveGroups"));
    groupBar->addWidget(cbHideInactiveGroups);
    groups->addLayout(groupBar);
    fgGroups = new TFloatGrid(pnGroups);
    fgGroups->setObjectName(QStringLiteral("fgGroups"));
    SetupGroupsGrid();
    groups->addWidget(fgGroups, 1);
    Splitter1->addWidget(pnGroups);

    // The users: heading, buttons, search, the group's summary, the grid.
    pnUsers = new QWidget(Splitter1);
    pnUsers->setObjectName(QStringLiteral("pnUsers"));
    auto* users = new QVBoxLayout(pnUsers);
    users->setContentsMargins(0, ScaleToDPI(4), 0, 0);
    auto* userBar = new QHBoxLayout;
    lbUsersHeading = Heading(pnUsers, "lbUsersHeading", QStringLiteral("Cloud users"));
    userBar->addWidget(lbUsersHeading);
    userBar->addSpacing(ScaleToDPI(12));
    btnAddUser = Button(pnUsers, "btnAddUser", QStringLiteral("Add"));
    btnUndoUsers = Button(pnUsers, "btnUndoUsers", QStringLiteral("Reread users"));
    btnSaveUsers = Button(pnUsers, "btnSaveUsers", QStringLiteral("Save changes"));
    for (QPushButton* b : {btnAddUser, btnUndoUsers, btnSaveUsers})
        userBar->addWidget(b);
    userBar->addSpacing(ScaleToDPI(12));
    edSearch = new QLineEdit(pnUsers);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Enter search text..."));
    edSearch->setClearButtonEnabled(true);
    edSearch->setMinimumWidth(ScaleToDPI(200));
    userBar->addWidget(edSearch, 1);
    cbHideInactive = new QCheckBox(QStringLiteral("Hide Inactive"), pnUsers);
    cbHideInactive->setObjectName(QStringLiteral("cbHideInactive"));
    // Inactive users are hidden from the start, whereas the box for inactive groups starts
    // unticked.
    cbHideInactive->setChecked(true);
    userBar->addWidget(cbHideInactive);
    users->addLayout(userBar);
    lbGroupTotal = new QLabel(pnUsers);
    lbGroupTotal->setObjectName(QStringLiteral("lbGroupTotal"));
    lbGroupTotal->hide();
    users->addWidget(lbGroupTotal);
    fgUsers = new TFloatGrid(pnUsers);
    fgUsers->setObjectName(QStringLiteral("fgUsers"));
    SetupUsersGrid();
    users->addWidget(fgUsers, 1);
    Splitter1->addWidget(pnUsers);
    // Extra height goes one part to the groups and three parts to the users.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 3);

    // One picker serves all rows. As a child of the grid it can be laid over the cell that was
    // clicked, and fPickerRow remembers which row that was.
    ColorPicker = new TColorPickerButton(fgGroups);
    ColorPicker->setObjectName(QStringLiteral("ColorPicker"));
    ColorPicker->SetCustomText(QStringLiteral("Custom"));
    ColorPicker->SetDefaultText(QStringLiteral("Standard"));
    ColorPicker->hide();
    ColorPicker->OnChange = [this](QObject*) { ColorPicked(); };
    // Closed without a pick: the row is forgotten.
    ColorPicker->OnDropChanged = [this](QObject*) {
        if (!ColorPicker->DroppedDown())
            fPickerRow = 0;
    };

    // Runs only between a change of the search and the refill that follows: SearchChanged starts
    // it and ApplyUserFilter stops it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &THVANUsersFrame::DebounceTick);

    connect(btnAddGroup, &QPushButton::clicked, this, &THVANUsersFrame::AddGroup);
    connect(btnSaveGroups, &QPushButton::clicked, this, &THVANUsersFrame::SaveGroups);
    // Both reread buttons read the lists again: edits are dropped on request only.
    connect(btnUndoGroups, &QPushButton::clicked, this, &THVANUsersFrame::LoadUsers);
    connect(btnAddUser, &QPushButton::clicked, this, &THVANUsersFrame::AddUser);
    connect(btnUndoUsers, &QPushButton::clicked, this, &THVANUsersFrame::LoadUsers);
    connect(btnSaveUsers, &QPushButton::clicked, this, &THVANUsersFrame::SaveUsers);
    connect(edSearch, &QLineEdit::textChanged, this, &THVANUsersFrame::SearchChanged);
    // Clicked, not toggled: only the user's click filters, not a programme's setting.
    connect(cbHideInactive, &QCheckBox::clicked, this, &THVANUsersFrame::SearchChanged);
    // Refills at once without the delay of the user filter, as this is a single click and not
    // typing.
    connect(cbHideInactiveGroups, &QCheckBox::toggled, this, [this] { FillGroupsGrid(); });
}

void THVANUsersFrame::SetupGroupsGrid()
{
    SetupGrid(fgGroups, GroupNames, GroupHeaders, GroupFormats, GroupWidths, GroupCols);
    // These columns show figures and an owner from the service, and SaveGroups does not send them.
    // Filter, Name, MaxUsers and Color stay editable.
    for (const char* readOnly :
         {"ActiveUsers", "norecords", "notransactions", "datatransfer", "Owner"})
        fgGroups->SetFormatEnabled(GroupCol(readOnly), false);
    // Also reached when a fill changes the grid; the fFilling test at the top of the handler keeps
    // those writes from counting as edits.
    fgGroups->OnChange = [this](TFloatGridModel*) { GroupsGridChanged(); };
    fgGroups->OnButtonClick = [this](TFloatGrid*, int col, int row) {
        GroupsButtonClick(col, row);
    };
    fgGroups->OnGetCellColor = [](TFloatGrid*, int, int row, TColor& color) {
        if (row >= 1)
            color = row % 2 == 1 ? OddRowColor : EvenRowColor;
    };
}

void THVANUsersFrame::SetupUsersGrid()
{
    SetupGrid(fgUsers, UserNames, UserHeaders, UserFormats, UserWidths, UserCols);
    // Nr comes from the filter and the others from the service; none of them is part of what
    // SaveUsers sends.
    for (const char* readOnly : {"Nr", "LastLogin", "norecords", "notransactions", "datatransfer"})
        fgUsers->SetFormatEnabled(UserCol(readOnly), false);
    // Both lists are handed over by address. RefillRoles and FillFromReply therefore give these
    // same members new contents and must not swap them for other objects.
    fgUsers->SetFormatStrings(UserCol("Role"), &fRoles);
    fgUsers->SetFormatStrings(UserCol("Group"), &fGroupList);
    fgUsers->SetOptions(fgUsers->Options() | goFixedRowClick);
    fgUsers->OnFixedCellClick = [this](TStringGridEx*, int col, int row) {
        // A click on a header sorts by that column once there are at least two data rows, since
        // RowCount includes the header. After sorting, a row number no longer matches the order of
        // the filter result, so records are found through UserOfRow.
        if (row == 0 && col >= 0 && col < fgUsers->ColCount() && fgUsers->RowCount() > 2)
            fgUsers->SortRows(col, true, false);
    };
    fgUsers->OnChange = [this](TFloatGridModel*) { UsersGridChanged(); };
    fgUsers->OnButtonClick = [this](TFloatGrid*, int col, int row) { UsersButtonClick(col, row); };
    fgUsers->OnGetCellColor = [this](TFloatGrid*, int col, int row, TColor& color) {
        if (row >= 1)
            color = UserCellColor(col, row);
    };
    fgUsers->OnGetTextColor = [this](TFloatGrid*, int col, int row, TColor& color) {
        if (row >= 1)
            color = UserTextColor(col, row);
    };
}

int THVANUsersFrame::UserCol(const char* name) const
{
    return fgUsers->GetSafeValueIndex(Name(name));
}

int THVANUsersFrame::GroupCol(const char* name) const
{
    return fgGroups->GetSafeValueIndex(Name(name));
}

// Makes a new service object for each operation, from the caller's factory if there is one. The
// callers keep it in a block of its own, so it is gone before a message box opens or LoadUsers
// makes the next one.
std::unique_ptr<THourvaneCloudService> THVANUsersFrame::MakeCloud() const
{
    return fServices.Cloud ? fServices.Cloud() : std::make_unique<THourvaneCloudService>();
}

void THVANUsersFrame::SetStatus(const QString& text)
{
    lbUsersStatus->setText(text);
}

void THVANUsersFrame::ShowPanel(bool visible)
{
    pnlUsersAndGroups->setVisible(visible);
}

// --- Loading ---

void THVANUsersFrame::Initialize()
{
    // Without a connection there is no read, and the form stays disabled as the constructor left
    // it.
    if (!fRoot.CloudConnectionAllowed()) {
        // Nothing is being read: the page says why it stays empty instead of "Reading users...".
        ShowPanel(false);
        // The constructor's SetFormEnabled(false) disabled this label too; enabled again, the
        // explanation is not drawn greyed.
        lbUsersStatus->setEnabled(true);
        SetStatus(QStringLiteral("Not connected to Hourvane Cloud. Connect with the cloud button "
                                 "to manage users."));
        return;
    }
    LoadUsers();
    // 15 is Admin in RefillRoles, so Admin (15) and PowerAdmin (20) may edit, while Normal (10)
    // sees the page disabled. It runs after the load because it sets the buttons from the users
    // just read.
    SetFormEnabled(CloudAccount().Role >= 15);
}

// Reads groups and users afresh and replaces what the page holds. The reread buttons, a successful
// add and a successful save all end up here.
void THVANUsersFrame::LoadUsers()
{
    fGroups.assign(1, TCloudGroup());
    fGroupIndex.clear();
    fGroupIndex.insert(0, 0);
    if (fRoot.CloudUserID() == 0 || !fRoot.CloudConnectionAllowed()) {
        ShowPanel(false);
        return;
    }
    std::unique_ptr<TJSON> reply;
    {
        std::unique_ptr<THourvaneCloudService> cloud = MakeCloud();
        // Despite its name the reply brings the users as well: FillFromReply takes both lists from
        // it.
        reply = cloud->ListGroups();
    }
    FillFromReply(reply.get());
}

// Turns one reply into the page's data and shows it. The order matters: groups first, then the
// users that are counted into them, then the grids that show those counts. Returns false, with the
// reason in the status line, when the reply does not read.
bool THVANUsersFrame::FillFromReply(const TJSON* reply)
{
    TUsersReply read = ReadUsersReply(reply);
    if (!read.Ok) {
        ShowPanel(false);
        // The service's refusal or the failed transfer, not a wait that never ends.
        const int32_t code = reply && reply->Kind() == vkInteger ? reply->AsInteger() : -1;
        SetStatus(QStringLiteral("Cannot read users: ") + THourvaneCloudService::CodeStr(code));
        return false;
    }
    ShowPanel(read.HasUsers);
    // Held over the whole rebuild: until fUsers and both indexes fit together again, a change
    // handler would look up records by IDs from the old rows.
    fFilling = true;
    fPowerAdmin = read.PowerAdmin;
    fGroups.assign(1, TCloudGroup());
    fGroupIndex.clear();
    fGroupIndex.insert(0, 0);
    fGroupList = TGridStrings();
    // The first group with an ID wins and a repeat is skipped. An ID of 0 is skipped too, since
    // entry 0 has taken it.
    for (TCloudGroup& group : read.Groups) {
        if (fGroupIndex.contains(group.ID))
            continue;
        // Worked out once per group, because the colour callbacks run for each cell that is
        // painted.
        group.OddTint = SetLuminance(group.Color, OddRowLuminance);
        group.EvenTint = SetLuminance(group.Color, EvenRowLuminance);
        group.TextOn = ContrastTextColor(group.Color);
        // The index is the size before the push: with entry 0 in place, the first group gets 1 and
        // the second 2. Both this and the name for fGroupList must be taken before the group is
        // moved away below.
        fGroupIndex.insert(group.ID, static_cast<int>(fGroups.size()));
        fGroupList.Add(group.Name, group.ID);
        fGroups.push_back(std::move(group));
    }
    fUsers = std::move(read.Users);
    fUserIndex.clear();
    fUserIndex.reserve(static_cast<qsizetype>(fUsers.size()));
    for (size_t i = 0; i < fUsers.size(); ++i) {
        const TCloudUser& user = fUsers[i];
        fUserIndex.insert(user.ID, static_cast<int>(i));
        // Adds up each group's figures from its users. Users without a group count into entry 0,
        // which is not shown, and those with an unknown group ID count nowhere. The pointer holds
        // because fGroups no longer grows at this point.
        if (TCloudGroup* group = GroupByID(user.Group)) {
            if (user.Active())
                ++group->ActiveUsers;
            group->TotalTransfer += user.datatransfer;
            group->notransactions += user.notransactions;
            group->norecords += user.norecords;
        }
    }
    // A checked group that is gone filters nothing any more.
    fChecked.erase(std::remove_if(fChecked.begin(), fChecked.end(),
                                  [this](int32_t id) { return !fGroupIndex.contains(id); }),
                   fChecked.end());
    // isVisibleTo asks whether the panel itself was hidden, even if the whole page is not on
    // screen yet. Thus a reread leaves a splitter the user has moved alone.
    if (fPowerAdmin && !pnGroups->isVisibleTo(this)) {
        pnGroups->setVisible(true);
        // Shown after being hidden, the groups take their share of the splitter again.
        const int height = std::max(Splitter1->height(), ScaleToDPI(400));
        // The second size is the remainder, so nothing is lost in rounding: 400 gives 133 and 267.
        Splitter1->setSizes({height / 3, height - height / 3});
    } else if (!fPowerAdmin) {
        pnGroups->setVisible(false);
    }
    fgUsers->SetColCount(fPowerAdmin ? UserCols : UserCols - 1);
    FillGroupsGrid();
    UpdateGroupTotal();
    // After fPowerAdmin has been set, since that decides whether PowerAdmin is among the choices.
    RefillRoles();
    fFilling = false;
    // Left until the end because it needs the new fUsers, fGroups and fChecked. It sets fFilling
    // for itself.
    ApplyUserFilter();
    btnUndoGroups->setEnabled(false);
    btnSaveGroups->setEnabled(false);
    SetStatus(QStringLiteral("Users retrieved successfully..."));
    return true;
}

// Rewrites the groups grid from fGroups. Edits not yet saved survive, because GroupsGridChanged
// has already copied them there.
void THVANUsersFrame::FillGroupsGrid()
{
    const bool hideInactive = cbHideInactiveGroups->isChecked();
    std::vector<const TCloudGroup*> shown;
    // A negative MaxUsers marks an inactive group: -1 is left out when the box is ticked, 0 is
    // still shown.
    for (size_t i = 1; i < fGroups.size(); ++i)
        if (!(hideInactive && fGroups[i].MaxUsers < 0))
            shown.push_back(&fGroups[i]);
    // The old value is put back at the end rather than false: called from FillFromReply, the flag
    // must stay set until that method is done.
    const bool filling = fFilling;
    fFilling = true;
    TFloatGrid& grid = *fgGroups;
    grid.SetRowCount(static_cast<int>(shown.size()) + 1);
    // The cells are written as stored texts, which marks nothing; new rows take their
    // defaults as changes.
    grid.ClearUpdate();
    for (int r = 1; r <= static_cast<int>(shown.size()); ++r) {
        const TCloudGroup& group = *shown[static_cast<size_t>(r - 1)];
        const bool checked =
            std::find(fChecked.begin(), fChecked.end(), group.ID) != fChecked.end();
        grid.SetValueAsString(QStringLiteral("Filter"), r, Flag(checked));
        grid.SetValueAsString(QStringLiteral("Name"), r, group.Name);
        // The ID travels with the Name cell; CheckedGroups, GroupsGridChanged and ColorPicked use
        // it to find the group of a row.
        grid.SetValueID(QStringLiteral("Name"), r, group.ID);
        grid.SetValueAsString(QStringLiteral("MaxUsers"), r, QString::number(group.MaxUsers));
        grid.SetValueAsString(QStringLiteral("ActiveUsers"), r, QString::number(group.ActiveUsers));
        grid.SetValueAsString(QStringLiteral("Color"), r, QString::number(group.Color));
        grid.SetValueAsString(QStringLiteral("norecords"), r, QString::number(group.norecords));
        grid.SetValueAsString(QStringLiteral("notransactions"), r,
                              QString::number(group.notransactions));
        grid.SetValueAsString(QStringLiteral("datatransfer"), r,
                              FloatToStoredText(KiloBytes(group.TotalTransfer)));
        grid.SetValueAsString(QStringLiteral("Owner"), r, group.Owner);
        // Puts the bold mark back on groups that were edited before this refill and are not saved
        // yet.
        grid.SetRowUpdate(r, group.Changed);
    }
    fFilling = filling;
    grid.viewport()->update();
    UpdateGroupButtons();
}

// A power administrator has the groups grid for these figures; anyone else gets one line of text
// above the users. It must run after the users have been counted into the groups.
void THVANUsersFrame::UpdateGroupTotal()
{
    if (fPowerAdmin) {
        lbGroupTotal->hide();
        return;
    }
    QString text;
    // Each real group overwrites the text, so with several groups the last one is shown, and with
    // none the label is hidden.
    for (const TCloudGroup& group : fGroups)
        if (group.ID >= 1)
            text = QStringLiteral("%1: Number of active users: %2; Total users: %3; Total "
                                  "transfer: %4 kb")
                       .arg(group.Name)
                       .arg(group.ActiveUsers)
                       .arg(group.MaxUsers)
                       .arg(QLocale().toString(KiloBytes(group.TotalTransfer), 'f', 1));
    lbGroupTotal->setText(text);
    lbGroupTotal->setVisible(!text.isEmpty());
}

// The numbers are what is stored in a user's Role and sent back by SaveUsers, so they must keep
// agreeing with the service. The PowerAdmin choice is offered to power administrators alone.
void THVANUsersFrame::RefillRoles()
{
    fRoles = TGridStrings();
    fRoles.Add(QStringLiteral("Readonly"), 0);
    fRoles.Add(QStringLiteral("Restricted"), 5);
    fRoles.Add(QStringLiteral("Normal"), 10);
    fRoles.Add(QStringLiteral("Admin"), 15);
    if (fPowerAdmin)
        fRoles.Add(QStringLiteral("PowerAdmin"), 20);
}

// Null for an unknown ID, but entry 0 for ID 0, so callers that want a real group test for both.
// The pointer is good until fGroups is filled again.
TCloudGroup* THVANUsersFrame::GroupByID(int32_t id)
{
    const auto it = fGroupIndex.constFind(id);
    return it == fGroupIndex.cend() ? nullptr : &fGroups[static_cast<size_t>(*it)];
}

const TCloudGroup* THVANUsersFrame::GroupByID(int32_t id) const
{
    const auto it = fGroupIndex.constFind(id);
    return it == fGroupIndex.cend() ? nullptr : &fGroups[static_cast<size_t>(*it)];
}

// Goes by the ID on the Name cell and not by the row number, which sorting and filtering change.
// Null when the row has no known user.
TCloudUser* THVANUsersFrame::UserOfRow(int row)
{
    const auto it = fUserIndex.constFind(fgUsers->ValueID(QStringLiteral("Name"), row));
    return it == fUserIndex.cend() ? nullptr : &fUsers[static_cast<size_t>(*it)];
}

const TCloudUser* THVANUsersFrame::UserOfRow(int row) const
{
    const auto it = fUserIndex.constFind(fgUsers->ValueID(QStringLiteral("Name"), row));
    return it == fUserIndex.cend() ? nullptr : &fUsers[static_cast<size_t>(*it)];
}

// --- The filter ---

std::vector<int32_t> THVANUsersFrame::CheckedGroups() const
{
    // Reads the ticks from the grid itself. GroupsGridChanged compares the result with fChecked to
    // see whether the filter has changed.
    std::vector<int32_t> checked;
    for (int r = 1; r < fgGroups->RowCount(); ++r)
        if (fgGroups->ValueAsBool(QStringLiteral("Filter"), r))
            checked.push_back(fgGroups->ValueID(QStringLiteral("Name"), r));
    return checked;
}

// Refills the users grid with the users that pass the filter. It reads and writes no edits of its
// own: they are in fUsers already, so a filtered-out user keeps them.
void THVANUsersFrame::ApplyUserFilter()
{
    // A search still waiting is covered by this refill, so the timer need not fire for it again.
    Timer1->stop();
    TUserFilter filter;
    // Without the groups grid the user could neither see nor clear a tick, so ticks count only for
    // a power administrator.
    filter.CheckedGroups = fPowerAdmin ? fChecked : std::vector<int32_t>();
    filter.Search = edSearch->text();
    filter.HideInactive = cbHideInactive->isChecked();
    const std::vector<TShownUser> shown = FilterUsers(fUsers, filter);

    const bool filling = fFilling;
    fFilling = true;
    TFloatGrid& grid = *fgUsers;
    grid.SetRowCount(static_cast<int>(shown.size()) + 1);
    // The cells are written as stored texts, which marks nothing; new rows take their
    // defaults as changes.
    grid.ClearUpdate();
    const QString nr = QStringLiteral("Nr"), email = QStringLiteral("Email"),
                  name = QStringLiteral("Name"), password = QStringLiteral("Password"),
                  status = QStringLiteral("Status"), role = QStringLiteral("Role"),
                  lastLogin = QStringLiteral("LastLogin"), records = QStringLiteral("norecords"),
                  transactions = QStringLiteral("notransactions"),
                  transfer = QStringLiteral("datatransfer"), group = QStringLiteral("Group");
    const int statusCol = UserCol("Status");
    for (int r = 1; r <= static_cast<int>(shown.size()); ++r) {
        const TShownUser& row = shown[static_cast<size_t>(r - 1)];
        // The filter returns positions in fUsers, not copies, so its result is good only as long
        // as fUsers is unchanged.
        const TCloudUser& user = fUsers[static_cast<size_t>(row.Index)];
        grid.SetValueAsString(nr, r, row.Nr);
        // The address as edited, which may differ from Email, the one the service still knows.
        grid.SetValueAsString(email, r, user.NewEmail);
        grid.SetValueID(email, r, user.ID);
        grid.SetValueAsString(name, r, user.Name);
        grid.SetValueID(name, r, user.ID);
        grid.SetValueAsString(password, r, Bullets);
        grid.SetValueAsString(status, r, Flag(user.Active()));
        grid.SetCellID(statusCol, r, user.Revoked);
        grid.SetValueAsString(role, r, QString::number(user.Role));
        const double login = LastLoginSerial(user.LastLogin);
        // 0 means no login or an unreadable text. The cell is emptied, as a date value of 0 would
        // appear as a real but wrong date.
        if (login != 0)
            grid.SetValueAsDateTime(lastLogin, r, login);
        else
            grid.SetValueAsString(lastLogin, r, QString());
        grid.SetValueAsString(records, r, QString::number(user.norecords));
        grid.SetValueAsString(transactions, r, QString::number(user.notransactions));
        grid.SetValueAsString(transfer, r, FloatToStoredText(KiloBytes(user.datatransfer)));
        // Other accounts have no Group column in the grid at this point.
        if (fPowerAdmin)
            grid.SetValueAsString(group, r, QString::number(user.Group));
        // The user's own mark decides, also on the row under an open editor, which the grid
        // would keep marked: a row refilled after a save is no longer changed.
        grid.SetRowUpdate(r, user.Changed);
    }
    fFilling = filling;
    grid.viewport()->update();
    UpdateUserButtons();
}

void THVANUsersFrame::SearchChanged()
{
    // Each key moves the time forward and restarts the timer. With keys at 0 and 250 ms, the
    // refill comes at about 550 ms and the first key causes none of its own.
    fFilterChanged = GetTickCount64();
    Timer1->start();
}

void THVANUsersFrame::DebounceTick()
{
    // The filter waits until the typing has paused: a list of thousands is not refilled on
    // every key.
    if (GetTickCount64() - fFilterChanged < FilterDelayMs)
        return;
    Timer1->stop();
    ApplyUserFilter();
}

// --- Tints ---

TColor THVANUsersFrame::UserCellColor(int col, int row) const
{
    // Users in a group take that group's colour in the Group column and a light or dark variant of
    // it elsewhere, by odd and even row. Users without a known group get the normal row colours
    // and a white Group cell.
    const TCloudUser* user = UserOfRow(row);
    const TCloudGroup* group = user ? GroupByID(user->Group) : nullptr;
    const bool groupCol = col == UserCol("Group");
    if (!group || group->ID == 0) {
        if (groupCol)
            return clWhite;
        return row % 2 == 1 ? OddRowColor : EvenRowColor;
    }
    if (groupCol)
        return group->Color;
    return row % 2 == 1 ? group->OddTint : group->EvenTint;
}

TColor THVANUsersFrame::UserTextColor(int col, int row) const
{
    // The Group cell is filled with the group's own colour, so its text uses the contrast colour
    // worked out for it. In other columns the Nr text that the filter gave the row decides.
    if (col == UserCol("Group")) {
        const TCloudUser* user = UserOfRow(row);
        const TCloudGroup* group = user ? GroupByID(user->Group) : nullptr;
        return group && group->ID != 0 ? group->TextOn : clBlack;
    }
    const QString& nr = fgUsers->Cells(UserCol("Nr"), row);
    if (nr.isEmpty())
        return GreyText;
    if (nr == QLatin1String("X"))
        return RedText;
    return clBlack;
}

// --- Editing ---

void THVANUsersFrame::SetFormEnabled(bool enabled)
{
    // Set before UpdateUserButtons is called below, which reads it.
    fFormEnabled = enabled;
    for (QWidget* w :
         std::initializer_list<QWidget*>{fgUsers, lbUsersHeading, lbGroupTotal, btnAddUser,
                                         cbHideInactive, edSearch, lbUsersStatus})
        w->setEnabled(enabled);
    fgUsers->SetMayEdit(enabled);
    fgGroups->SetMayEdit(enabled);
    // Disabling the panel disables the buttons in it as well, whatever their own state, so
    // UpdateGroupButtons need not look at fFormEnabled.
    pnGroups->setEnabled(enabled);
    btnUndoUsers->setEnabled(false);
    btnSaveUsers->setEnabled(false);
    if (enabled)
        UpdateUserButtons();
}

void THVANUsersFrame::UpdateUserButtons()
{
    // Looks at the records and not at the grid rows, so an edited user who is filtered out still
    // keeps Save available.
    const bool changed =
        std::any_of(fUsers.begin(), fUsers.end(), [](const TCloudUser& u) { return u.Changed; });
    btnUndoUsers->setEnabled(fFormEnabled && changed);
    btnSaveUsers->setEnabled(fFormEnabled && changed);
}

void THVANUsersFrame::UpdateGroupButtons()
{
    const bool changed =
        std::any_of(fGroups.begin(), fGroups.end(), [](const TCloudGroup& g) { return g.Changed; });
    btnUndoGroups->setEnabled(changed);
    btnSaveGroups->setEnabled(changed);
}

// Copies edits from the grid into fUsers. It goes through all marked rows, since the event does
// not say which cell changed. The filter is not applied again here, so a user just set to Inactive
// stays in view until the next refill.
void THVANUsersFrame::UsersGridChanged()
{
    if (fFilling)
        return;
    TFloatGrid& grid = *fgUsers;
    const int statusCol = UserCol("Status");
    const int roleCol = UserCol("Role");
    // Without the Group column there is nothing to read, and -1 makes the user keep the present
    // group.
    const int groupCol = fPowerAdmin ? UserCol("Group") : -1;
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (!grid.RowUpdate(r))
            continue;
        TCloudUser* user = UserOfRow(r);
        if (!user)
            continue;
        const QString email = grid.ValueAsString(QStringLiteral("Email"), r);
        const QString name = grid.ValueAsString(QStringLiteral("Name"), r);
        // Only the lowest bit is the Active switch; the others are kept as they came. A Status of
        // 5 with the cell at 0 becomes 4, and 4 with the cell at 1 becomes 5.
        const int32_t status = (user->Status & ~1) | (grid.GetCellInteger(statusCol, r) & 1);
        const int32_t role = grid.GetCellInteger(roleCol, r);
        const int32_t group = groupCol >= 0 ? grid.GetCellInteger(groupCol, r) : user->Group;
        if (email != user->NewEmail || name != user->Name || status != user->Status ||
            role != user->Role || group != user->Group) {
            user->NewEmail = email;
            user->Name = name;
            user->Status = status;
            user->Role = role;
            user->Group = group;
            user->Changed = true;
            // The search works on a key made from the user's texts, so it must be made again or
            // the filter would still find the old name.
            user->UpdateSearchKey();
        }
        // The grid marks a row when a cell is edited, even if the value ends up the same. Such a
        // row loses its mark, so bold stands for something to save.
        if (!user->Changed)
            grid.SetRowUpdate(r, false);
    }
    UpdateUserButtons();
}

// Handles two kinds of edit: a tick in Filter changes which users are shown, and the other columns
// change the group itself and are kept for SaveGroups.
void THVANUsersFrame::GroupsGridChanged()
{
    if (fFilling)
        return;
    TFloatGrid& grid = *fgGroups;
    const std::vector<int32_t> checked = CheckedGroups();
    const bool filterChanged = checked != fChecked;
    fChecked = checked;
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (!grid.RowUpdate(r))
            continue;
        TCloudGroup* group = GroupByID(grid.ValueID(QStringLiteral("Name"), r));
        if (!group || group->ID == 0)
            continue;
        const QString name = grid.ValueAsString(QStringLiteral("Name"), r);
        const int32_t maxUsers = grid.ValueAsInteger(QStringLiteral("MaxUsers"), r);
        const auto color = static_cast<TColor>(grid.ValueAsInteger(QStringLiteral("Color"), r));
        if (name != group->Name || maxUsers != group->MaxUsers || color != group->Color) {
            group->Name = name;
            group->MaxUsers = maxUsers;
            group->Color = color;
            group->Changed = true;
        }
        // A tick in the Filter column alone changes nothing to send.
        if (!group->Changed)
            grid.SetRowUpdate(r, false);
    }
    UpdateGroupButtons();
    // Last, and only when the ticks differ, so that editing a group's name does not refill the
    // users grid.
    if (filterChanged)
        ApplyUserFilter();
}

void THVANUsersFrame::GroupsButtonClick(int col, int row)
{
    if (col != GroupCol("Color") || row < 1 || !fFormEnabled)
        return;
    // The cell's rectangle is in screen coordinates, but the picker is a child of the grid, so the
    // corner is mapped back first.
    const QRect cell = fgGroups->CellScreenRect(col, row);
    ColorPicker->setGeometry(QRect(fgGroups->mapFromGlobal(cell.topLeft()), cell.size()));
    // Cleared while the starting colour is set: if that raises OnChange, ColorPicked finds row 0
    // and returns. The row is stored just before the picker opens.
    fPickerRow = 0;
    ColorPicker->SetSelectionColor(
        static_cast<TColor>(fgGroups->ValueAsInteger(QStringLiteral("Color"), row)));
    fPickerRow = row;
    ColorPicker->SetDroppedDown(true);
}

void THVANUsersFrame::ColorPicked()
{
    // Taken and cleared at once, so one pick is applied once. The range test that follows covers a
    // grid that has become shorter in the meantime.
    const int row = fPickerRow;
    fPickerRow = 0;
    if (row < 1 || row >= fgGroups->RowCount())
        return;
    TCloudGroup* group = GroupByID(fgGroups->ValueID(QStringLiteral("Name"), row));
    if (!group)
        return;
    const TColor color = ColorPicker->SelectionColor();
    fgGroups->SetValueAsInteger(QStringLiteral("Color"), row, static_cast<int>(color));
    group->Color = color;
    // The tints and the text colour are derived from the group's colour and must be renewed with
    // it, or the users grid would go on showing the old ones.
    group->OddTint = SetLuminance(color, OddRowLuminance);
    group->EvenTint = SetLuminance(color, EvenRowLuminance);
    group->TextOn = ContrastTextColor(color);
    group->Changed = true;
    fgGroups->SetRowUpdate(row, true);
    UpdateGroupButtons();
    fgGroups->viewport()->update();
    // The users' cells are coloured from their group, so that grid is repainted too although its
    // contents are the same.
    fgUsers->viewport()->update();
}

void THVANUsersFrame::UsersButtonClick(int col, int row)
{
    if (col != UserCol("Password") || row < 1 || !fFormEnabled)
        return;
    const int32_t id = fgUsers->ValueID(QStringLiteral("Name"), row);
    if (!fUserIndex.contains(id))
        return;
    // A copy and not a reference: fUsers may be replaced while the password dialog is open.
    const QString email = fUsers[static_cast<size_t>(fUserIndex.value(id))].Email;
    // The question runs a loop of its own: the user is looked up again afterwards.
    const QString password = fServices.NewPassword(this, email).trimmed();
    // Empty means cancelled. The ID is tested again because a reread during the dialog may have
    // removed the user.
    if (password.isEmpty() || !fUserIndex.contains(id))
        return;
    TCloudUser& user = fUsers[static_cast<size_t>(fUserIndex.value(id))];
    user.Password = password;
    user.Changed = true;
    // The row is looked for by ID, since sorting or filtering may have moved it while the dialog
    // was open. If the user is not shown, the Changed mark alone is enough for saving.
    for (int r = 1; r < fgUsers->RowCount(); ++r)
        if (fgUsers->ValueID(QStringLiteral("Name"), r) == id)
            fgUsers->SetRowUpdate(r, true);
    UpdateUserButtons();
    fgUsers->viewport()->update();
}

// --- Adding and saving ---

void THVANUsersFrame::AddGroup()
{
    QString name;
    if (!fServices.Input(this, QStringLiteral("New group..."), QStringLiteral("Group name"), name))
        return;
    int32_t result = 0;
    {
        std::unique_ptr<THourvaneCloudService> cloud = MakeCloud();
        result = cloud->AddGroup(name);
    }
    // Success is a positive number here, so 0 counts as a failure too. UpdateGroups and
    // UpdateUsers differ: there only a negative result is one.
    if (result <= 0) {
        const QString text =
            QStringLiteral("Cannot add group: ") + THourvaneCloudService::CodeStr(result);
        SetStatus(text);
        TMessageBox::Error(this, text);
        return;
    }
    SetStatus(QStringLiteral("User group successfully"));
    // The new group gets its row from this reread; nothing is added to fGroups by hand.
    LoadUsers();
}

// Sends the changed groups in one array and reads all again when the service accepts them. Entry 0
// is left out, as it is no group of the service.
void THVANUsersFrame::SaveGroups()
{
    auto groups = TJSON::CreateAs(vkArray);
    for (const TCloudGroup& group : fGroups) {
        if (!group.Changed || group.ID == 0)
            continue;
        TJSON& item = groups->AddNew(vkObject);
        item.WriteInteger(QStringLiteral("ID"), group.ID);
        item.WriteString(QStringLiteral("name"), group.Name);
        item.WriteInteger(QStringLiteral("maxusers"), group.MaxUsers);
        item.WriteInteger(QStringLiteral("color"), static_cast<int32_t>(group.Color));
    }
    // No call is made when nothing has changed.
    if (groups->Count() == 0)
        return;
    int32_t result = 0;
    {
        std::unique_ptr<THourvaneCloudService> cloud = MakeCloud();
        result = cloud->UpdateGroups(*groups);
    }
    if (result < 0) {
        // Kept as edited, buttons enabled: the user tries again.
        const QString text =
            QStringLiteral("Cannot update group: ") + THourvaneCloudService::CodeStr(result);
        SetStatus(text);
        TMessageBox::Error(this, text);
        return;
    }
    SetStatus(QStringLiteral("Groups updated correctly"));
    // Brings back the lists as the service now holds them, without Changed marks, which also
    // disables the save button.
    LoadUsers();
}

void THVANUsersFrame::AddUser()
{
    QString email, name;
    if (!fServices.NewUser(this, email, name))
        return;
    // With exactly one group ticked the new user goes into it: ticks {7} give 7, while {7, 9} or
    // none give 0, no group.
    const int32_t group = fChecked.size() == 1 ? fChecked.front() : 0;
    int32_t result = 0;
    {
        std::unique_ptr<THourvaneCloudService> cloud = MakeCloud();
        result = cloud->AddUser(email, name, QString(), 1, group, 10);
    }
    if (result < 1) {
        const QString text =
            QStringLiteral("Cannot add user: ") + THourvaneCloudService::CodeStr(result);
        SetStatus(text);
        TMessageBox::Error(this, text);
        return;
    }
    SetStatus(QStringLiteral("User added successfully"));
    LoadUsers();
}

// Works on fUsers and not on the grid, so changed users who are filtered out are sent as well.
void THVANUsersFrame::SaveUsers()
{
    auto users = TJSON::CreateAs(vkArray);
    for (const TCloudUser& user : fUsers) {
        if (!user.Changed)
            continue;
        TJSON& item = users->AddNew(vkObject);
        // The address the service knows the user by. The item carries no ID, so an edited address
        // must not be written here but goes into newemail.
        item.WriteString(QStringLiteral("email"), user.Email);
        item.WriteString(QStringLiteral("name"), user.Name);
        // Filled only when the address was edited; an empty string stands for no change. The hash
        // below works the same way and is empty unless a new password was entered.
        item.WriteString(QStringLiteral("newemail"),
                         user.NewEmail != user.Email ? user.NewEmail : QString());
        item.WriteString(QStringLiteral("hash"),
                         user.Password.isEmpty() ? QString()
                                                 : THourvaneCloudService::Hash(user.Password, 1));
        item.WriteInteger(QStringLiteral("status"), user.Status);
        item.WriteInteger(QStringLiteral("groupID"), user.Group);
        item.WriteInteger(QStringLiteral("role"), user.Role);
    }
    if (users->Count() == 0)
        return;
    int32_t result = 0;
    {
        std::unique_ptr<THourvaneCloudService> cloud = MakeCloud();
        result = cloud->UpdateUsers(*users);
    }
    if (result < 0) {
        // Kept as edited, buttons enabled: the user tries again.
        const QString text =
            QStringLiteral("Cannot update users: ") + THourvaneCloudService::CodeStr(result);
        SetStatus(text);
        TMessageBox::Error(this, text);
        return;
    }
    SetStatus(QStringLiteral("Users updated correctly"));
    // Replaces fUsers, so the entered passwords and the Changed marks are gone once they have been
    // sent.
    LoadUsers();
}

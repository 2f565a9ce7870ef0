/*
 * Lets the user name a new project and tie it to nothing, to a new cloud project or to one the
 * cloud already holds. AddProjectThroughDialog runs the form and adds the local project only after
 * it was confirmed. A listing of cloud projects and users is requested before the modal loop, and
 * Listed fills the controls when it answers. The Choose methods keep the name fields and the OK
 * button in step with the radio buttons. Accept settles the name and cloud ID, and creates a new
 * cloud project while the dialog is still open.
 */
#include "app/dialogs/NewProjectForm.h"

#include "app/dialogs/ProjectDialogSupport.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudWork.h"
#include "cloud/JSON.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneCloudSettings.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "platform/Registry.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString RegistryKey = QStringLiteral("\\Software\\Mervo\\Hourvane");
// These names are the keys by which cells are written in Listed and read in MemberArray. They are
// given to the grid in column order, so the names, formats, headers and widths in the constructor
// must stay in the same order.
const QString vSelect = QStringLiteral("Select");
const QString vName = QStringLiteral("Name");
const QString vRights = QStringLiteral("Rights");
const QString vPrices = QStringLiteral("Prices");
const QString vInvoicer = QStringLiteral("Invoicer");
const QString vInform = QStringLiteral("Inform");

// The rights column's items as the service's levels.
constexpr int32_t RightsLevels[] = {3, 2, 4, 5, 10};
// The link box becomes searchable above this count: 20 projects still give a plain list, 21 a box
// to type in.
constexpr int LinkSearchThreshold = 20;

// The cloud used when the form is given no factory. The form talks to the cloud for its listing
// and creation only through this interface, so another implementation can take its place.
class TServiceNewProjectCloud : public TNewProjectCloud
{
public:
    void ListProjectsAndUsers(QObject* owner, TListed done) override
    {
        // Answers through the callback, which gets the project list as its own and the users by
        // reference. Listed therefore copies the users it keeps.
        THourvaneCloudListProjectsAndUsers::Create(
            owner, [done](THourvaneCloudListProjectsAndUsers* sender) {
                done(sender->fResponse, sender->ExtractProjects(), sender->Users());
            });
    }
    int32_t AddProject(const QString& name, int32_t color, TJSON* users,
                       int32_t& projectID) override
    {
        // Runs within the call and returns the result directly, so Accept can decide at once
        // whether the dialog may close.
        THourvaneCloudService service;
        return service.AddProject(name, color, users, projectID);
    }
    QString CodeStr(int32_t code) override { return THourvaneCloudService::CodeStr(code); }
};

} // namespace

TNewProjectForm::TNewProjectForm(THourvane& root, QWidget* parent,
                                 const TNewProjectCloudFactory& cloud)
    : QDialog(parent), fRoot(root),
      fCloud(cloud ? cloud() : std::make_unique<TServiceNewProjectCloud>())
{
    setObjectName(QStringLiteral("NewProjectForm"));
    setWindowTitle(QStringLiteral("New project"));
    // The kind of project chosen at an earlier OK, or 0 when none is stored. It takes effect in
    // Listed, because the cloud choices are of use only after the listing.
    fDefaultSetting = TRegistry(RegistryKey).ReadInteger(QStringLiteral("AddProject")).value_or(0);

    auto* outer = new QHBoxLayout(this);
    auto* left = new QGridLayout;
    outer->addLayout(left);
    left->addWidget(new QLabel(QStringLiteral("Project name:"), this), 0, 0, 1, 2);
    edProjectName = new QLineEdit(this);
    edProjectName->setObjectName(QStringLiteral("edProjectName"));
    edProjectName->setToolTip(QStringLiteral("Enter project name here"));
    edProjectName->setMinimumWidth(300);
    left->addWidget(edProjectName, 1, 0, 1, 2);
    rbLocal = new QRadioButton(QStringLiteral("Local project"), this);
    rbLocal->setObjectName(QStringLiteral("rbLocal"));
    rbLocal->setChecked(true);
    rbNewCloud = new QRadioButton(QStringLiteral("Create new cloud project:"), this);
    rbNewCloud->setObjectName(QStringLiteral("rbNewCloud"));
    edRemoteProjectName = new QLineEdit(this);
    edRemoteProjectName->setObjectName(QStringLiteral("edRemoteProjectName"));
    edRemoteProjectName->setToolTip(QStringLiteral("Enter cloud project name here..."));
    rbLink = new QRadioButton(QStringLiteral("Link to existing cloud project:"), this);
    rbLink->setObjectName(QStringLiteral("rbLink"));
    cbCloudProjects = new QComboBox(this);
    cbCloudProjects->setObjectName(QStringLiteral("cbCloudProjects"));
    cbCloudProjects->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbCloudProjects->setMinimumContentsLength(20);
    left->addWidget(rbLocal, 2, 0, 1, 2);
    left->addWidget(rbNewCloud, 3, 0);
    left->addWidget(edRemoteProjectName, 3, 1);
    left->addWidget(rbLink, 4, 0);
    left->addWidget(cbCloudProjects, 4, 1);
    lbRegister = new QLabel(
        QStringLiteral("<a href=\"register\">Click here to enter a valid Cloud registration.</a>"),
        this);
    lbRegister->setObjectName(QStringLiteral("lbRegister"));
    left->addWidget(lbRegister, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    btnUsers = new QPushButton(QStringLiteral("Users"), this);
    btnUsers->setObjectName(QStringLiteral("btnUsers"));
    btnUsers->setToolTip(QStringLiteral("Shows the advanced project user selection"));
    // Users can be picked only once a listing has brought some, so the button starts disabled.
    btnUsers->setEnabled(false);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // OK starts disabled because the name is empty; the edit and Choose handlers switch it on.
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnUsers);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    left->addLayout(buttons, 6, 0, 1, 2);
    left->setRowStretch(7, 1);

    pnUsers = new QWidget(this);
    pnUsers->setObjectName(QStringLiteral("pnUsers"));
    auto* users = new QVBoxLayout(pnUsers);
    users->setContentsMargins(0, 0, 0, 0);
    users->addWidget(new QLabel(QStringLiteral("Select project users:"), pnUsers));
    fgUsers = new TFloatGrid(pnUsers);
    fgUsers->setObjectName(QStringLiteral("fgUsers"));
    fgUsers->SetColCount(6);
    fgUsers->SetFixedCols(0);
    fgUsers->SetFixedRows(1);
    // The position of an item in these lists is the cell's integer value. MemberArray depends on
    // it: the rights items index RightsLevels, and in the prices list 0 is Default, 1 Read Only
    // and 2 Hide.
    fgUsers->SetFormats({QStringLiteral("b"), QStringLiteral("$"),
                         QStringLiteral("[Read Only,Read-Write,Personal,Restricted,Moderator]"),
                         QStringLiteral("[Default,Read Only,Hide]"), QStringLiteral("b"),
                         QStringLiteral("b")});
    fgUsers->SetFormatType(ftColumn);
    fgUsers->SetValueNames({vSelect, vName, vRights, vPrices, vInvoicer, vInform});
    fgUsers->SetColumnHeaders({QString(), QStringLiteral("Name"), QStringLiteral("Rights"),
                               QStringLiteral("Prices"), QStringLiteral("Invoicer"),
                               QStringLiteral("Inform")});
    const int widths[] = {24, 150, 100, 90, 60, 60};
    for (int c = 0; c < 6; ++c)
        fgUsers->SetColWidths(c, widths[c]);
    // Just the header row for now; Listed adds one row for each user.
    fgUsers->SetRowCount(1);
    fgUsers->InitializeGrid();
    fgUsers->SetScrollBars(ssVertical);
    fgUsers->setMinimumSize(510, 200);
    users->addWidget(fgUsers, 1);
    outer->addWidget(pnUsers);
    pnUsers->setVisible(false);

    // The signal textEdited comes from typing only, not from setText. The two name fields can thus
    // fill each other without a loop and without marking the other as edited by hand.
    connect(edProjectName, &QLineEdit::textEdited, this, [this] { ProjectNameEdited(); });
    connect(edRemoteProjectName, &QLineEdit::textEdited, this, [this] { RemoteNameEdited(); });
    // The signal clicked is not sent by setChecked, so code that checks one of these buttons has
    // to call the matching Choose method itself where it wants the fields to follow.
    connect(rbNewCloud, &QRadioButton::clicked, this, [this] { ChooseNewCloud(); });
    connect(rbLink, &QRadioButton::clicked, this, [this] { ChooseLink(); });
    connect(rbLocal, &QRadioButton::clicked, this, [this] { ChooseLocal(); });
    // Refilling the box in Listed changes its text too. The test keeps such a change from
    // switching to link mode unless the user is in the box or has already chosen to link.
    connect(cbCloudProjects, &QComboBox::currentTextChanged, this, [this] {
        if (cbCloudProjects->hasFocus() || rbLink->isChecked())
            LinkChanged();
    });
    connect(btnUsers, &QPushButton::clicked, this, [this] { ShowUsers(); });
    // Ends the modal loop with a code of its own, distinct from Accepted (1) and Rejected (0),
    // which Execute turns into nrRegister.
    connect(lbRegister, &QLabel::linkActivated, this, [this] { done(128); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Accept(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TNewProjectForm::~TNewProjectForm() = default;

// The form lives on the stack, so its registration as a cloud client has to end before this
// returns. The result is kept in a variable for that reason.
int TNewProjectForm::ExecuteNewProject(THourvane& root, QString& projectName, int32_t& projectID,
                                       bool enableCloud, QWidget* parent,
                                       const TNewProjectCloudFactory& cloud)
{
    TNewProjectForm form(root, parent, cloud);
    // A listing that answers after the dialog went is dropped by the registration.
    RegisterCloudClient(&form);
    const int result = form.Execute(projectName, projectID, enableCloud);
    UnregisterCloudClient(&form);
    return result;
}

// The outputs are set on OK and emptied when the user asks to register; on Cancel they keep the
// caller's values.
int TNewProjectForm::Execute(QString& projectName, int32_t& projectID, bool enableCloud)
{
    Collapse();
    PrepareCloud(enableCloud);
    CentreProjectDialog(*this, parentWidget());
    const int answer = exec();
    if (answer == QDialog::Accepted) {
        projectName = fProjectName;
        projectID = fProjectID;
        return nrConfirmed;
    }
    if (answer == 128) {
        projectName.clear();
        projectID = 0;
        return nrRegister;
    }
    return nrCancelled;
}

// Without the cloud only a local project can be made, and the registration link is shown.
// Otherwise linking is blocked until Listed has projects to offer, while a new cloud project can
// be chosen during the wait.
void TNewProjectForm::PrepareCloud(bool enableCloud)
{
    if (!enableCloud) {
        for (QWidget* w : std::initializer_list<QWidget*>{rbNewCloud, rbLink, edRemoteProjectName,
                                                          cbCloudProjects})
            w->setEnabled(false);
        lbRegister->setVisible(true);
        return;
    }
    cbCloudProjects->clear();
    rbLink->setEnabled(false);
    cbCloudProjects->setEnabled(false);
    // The QPointer turns null when the form is destroyed, so a late answer is ignored instead of
    // reaching a dead object.
    QPointer<TNewProjectForm> self(this);
    fCloud->ListProjectsAndUsers(this, [self](int32_t response,
                                              std::unique_ptr<THourvaneProjectInfoList> projects,
                                              const TCloudUserList& users) {
        if (self)
            self->Listed(response, std::move(projects), users);
    });
}

// Fills the form from the listing. An error code or a missing list leaves it in the same state as
// no cloud at all, and no users are taken over.
void TNewProjectForm::Listed(int32_t response, std::unique_ptr<THourvaneProjectInfoList> projects,
                             const TCloudUserList& users)
{
    if (response != 0 || !projects) {
        for (QWidget* w : std::initializer_list<QWidget*>{rbNewCloud, rbLink, edRemoteProjectName,
                                                          cbCloudProjects})
            w->setEnabled(false);
        lbRegister->setVisible(true);
        return;
    }
    // A cloud project that a local project already carries is not offered again.
    fProjects = std::make_unique<THourvaneProjectInfoList>();
    // Entries are copied into the form's own list, since the one passed in ends with this call.
    // Only a positive ID is compared with the local projects.
    for (int i = 0; i < projects->Count(); ++i) {
        const THourvaneProjectInfo* info = projects->Items(i);
        if (info->dbID > 0 && fRoot.Projects().ByID(info->dbID))
            continue;
        *fProjects->Add() = *info;
    }
    cbCloudProjects->clear();
    for (int i = 0; i < fProjects->Count(); ++i) {
        const THourvaneProjectInfo* info = fProjects->Items(i);
        // The item carries its index in fProjects, because its text can differ from the project
        // name: a SyncCode of -1 adds a star. LinkIndex reads this index back.
        cbCloudProjects->addItem(
            info->SyncCode == -1 ? info->Name + QStringLiteral("*") : info->Name, i);
    }
    // Adding the first item to an empty box selects it. Resetting the index makes the user choose
    // a project rather than link to the first one by accident.
    cbCloudProjects->setCurrentIndex(-1);
    rbLink->setEnabled(true);
    cbCloudProjects->setEnabled(true);
    lbRegister->setVisible(false);
    if (fProjects->Count() > LinkSearchThreshold) {
        // Must come before the completer is used: a box that is not editable has none and returns
        // null. NoInsert keeps typed text from becoming an item, and matching anywhere lets "port"
        // find "Airport".
        cbCloudProjects->setEditable(true);
        cbCloudProjects->setInsertPolicy(QComboBox::NoInsert);
        cbCloudProjects->completer()->setCompletionMode(QCompleter::PopupCompletion);
        cbCloudProjects->completer()->setFilterMode(Qt::MatchContains);
        cbCloudProjects->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    }
    // Applies the remembered choice now that the cloud is known to answer. A stored number that
    // matches neither cloud case falls back to a local project.
    switch (fDefaultSetting) {
    case chNewCloud:
        rbNewCloud->setChecked(true);
        edRemoteProjectName->setFocus();
        ChooseNewCloud();
        break;
    case chLink:
        if (rbLink->isEnabled()) {
            rbLink->setChecked(true);
            cbCloudProjects->setFocus();
            ChooseLink();
        }
        break;
    default:
        rbLocal->setChecked(true);
        break;
    }
    // Row i + 1 shows user i, below the header. Each row starts unselected and with the first item
    // of both lists, Read Only and Default.
    fUsers = users;
    fgUsers->SetRowCount(1 + static_cast<int>(fUsers.size()));
    for (size_t i = 0; i < fUsers.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        fgUsers->SetValueAsBool(vSelect, row, false);
        fgUsers->SetValueAsString(vName, row, fUsers[i].first);
        fgUsers->SetValueAsInteger(vRights, row, 0);
        fgUsers->SetValueAsInteger(vPrices, row, 0);
        fgUsers->SetValueAsBool(vInvoicer, row, false);
        fgUsers->SetValueAsBool(vInform, row, false);
        // The slot is one more than the index in fUsers, so that 0 can mean no user. The second
        // user gets slot 2, and MemberArray reads fUsers[1] from it.
        fgUsers->SetCellIDN(1, row, i + 1);
    }
    fgUsers->SetLeftCol(0);
}

void TNewProjectForm::Collapse()
{
    pnUsers->setVisible(false);
    adjustSize();
}

void TNewProjectForm::ShowUsers()
{
    pnUsers->setVisible(true);
    adjustSize();
}

// Until the cloud name has been typed by hand it follows the project name, so one entry serves
// both. A name of spaces alone keeps OK off.
void TNewProjectForm::ProjectNameEdited()
{
    fNameEdited = true;
    if (!fRemoteEdited)
        edRemoteProjectName->setText(edProjectName->text());
    btnOK->setEnabled(!edProjectName->text().trimmed().isEmpty());
}

// Typing a cloud name is itself a choice of a new cloud project. The flag set here stops later
// edits of the project name from overwriting what was typed.
void TNewProjectForm::RemoteNameEdited()
{
    rbNewCloud->setChecked(true);
    btnUsers->setEnabled(fgUsers->RowCount() > 1 && !fUsers.empty());
    fRemoteEdited = true;
    if (!fNameEdited) {
        edProjectName->setText(edRemoteProjectName->text());
        btnOK->setEnabled(!edProjectName->text().trimmed().isEmpty());
    }
    ChooseNewCloud();
}

// With a new cloud project the local name is not entered separately: it is locked and copied from
// the cloud name. The copy has to come before the OK test, which reads the project name.
void TNewProjectForm::ChooseNewCloud()
{
    Collapse();
    rbNewCloud->setChecked(true);
    edProjectName->setEnabled(false);
    edProjectName->setText(edRemoteProjectName->text());
    btnUsers->setEnabled(!fUsers.empty());
    btnOK->setEnabled(!edProjectName->text().trimmed().isEmpty());
}

void TNewProjectForm::ChooseLink()
{
    rbLink->setChecked(true);
    edProjectName->setEnabled(false);
    Collapse();
    LinkChanged();
}

// Reached from the radio button and from each change of text in the box, so it sets the mode
// itself. OK is on only while the text stands for a listed project, whose name without the star is
// then shown.
void TNewProjectForm::LinkChanged()
{
    if (!rbLink->isChecked())
        rbLink->setChecked(true);
    edProjectName->setEnabled(false);
    const int index = LinkIndex();
    if (index >= 0) {
        edProjectName->setText(fProjects->Items(index)->Name);
        btnOK->setEnabled(true);
    } else {
        btnOK->setEnabled(false);
    }
}

// Index in fProjects of the project named in the box, or -1. It goes by the text because typing in
// an editable box need not move the current index: with only "Alpha" listed, "Alp" gives -1 and OK
// stays off.
int TNewProjectForm::LinkIndex() const
{
    if (!fProjects)
        return -1;
    const int item = cbCloudProjects->findText(cbCloudProjects->currentText(), Qt::MatchExactly);
    if (item < 0)
        return -1;
    const int index = cbCloudProjects->itemData(item).toInt();
    return index >= 0 && index < fProjects->Count() ? index : -1;
}

// Gives the name field back to the user after a cloud choice had locked it; the text taken from
// the cloud stays as a starting point.
void TNewProjectForm::ChooseLocal()
{
    edProjectName->setEnabled(true);
    Collapse();
    btnOK->setEnabled(!edProjectName->text().trimmed().isEmpty());
}

// The selected users as the JSON array the service takes, or null when none is selected, as the
// array is made at the first selected row. The caller owns it.
std::unique_ptr<TJSON> TNewProjectForm::MemberArray() const
{
    std::unique_ptr<TJSON> array;
    for (int row = 1; row < fgUsers->RowCount(); ++row) {
        const quintptr slot = fgUsers->CellIDN(1, row);
        // The slot test guards the fUsers[slot - 1] below: 0 would wrap around and a slot above
        // the size would read past the end.
        if (!fgUsers->ValueAsBool(vSelect, row) || slot == 0 || slot > fUsers.size())
            continue;
        if (!array)
            array = TJSON::CreateAs(vkArray);
        THourvaneCloudSettings settings;
        const int prices = fgUsers->ValueAsInteger(vPrices, row);
        // Two settings come from one column: Default gives poPrice with puDefault, Read Only gives
        // poPrice with puReadonly, and Hide gives poNone with puReadonly.
        settings.SetPriceOption(prices == 2 ? poNone : poPrice);
        settings.SetPriceUsage(prices == 0 ? puDefault : puReadonly);
        settings.SetInvoicer(fgUsers->ValueAsBool(vInvoicer, row));
        // Limits the index to the five entries of RightsLevels. Item 0, Read Only, is sent as 3;
        // item 1, Read-Write, as 2; item 4, Moderator, as 10.
        const int rights = std::clamp(fgUsers->ValueAsInteger(vRights, row), 0, 4);
        TJSON& member = array->Add();
        member.WriteInteger(QStringLiteral("ID"), fUsers[slot - 1].second);
        member.WriteString(QStringLiteral("cloudSettings"), settings.CloudSettings());
        member.WriteInteger(QStringLiteral("options"), RightsLevels[rights]);
        member.WriteBoolean(QStringLiteral("inform"), fgUsers->ValueAsBool(vInform, row));
    }
    return array;
}

// Checks the input again and closes the form only on success; each plain return leaves it open.
// The kind of project is stored before the checks, so it is remembered even if this attempt fails.
void TNewProjectForm::Accept()
{
    fDefaultSetting = rbNewCloud->isChecked() ? chNewCloud : rbLink->isChecked() ? chLink : chLocal;
    TRegistry(RegistryKey).WriteInteger(QStringLiteral("AddProject"), fDefaultSetting);
    fProjectName = edProjectName->text().trimmed();
    if (fDefaultSetting == chLocal) {
        if (fProjectName.isEmpty())
            return;
        // An ID of 0 marks a project without a cloud side; AddProjectThroughDialog synchronizes
        // only above 0.
        fProjectID = 0;
        accept();
        return;
    }
    if (fDefaultSetting == chNewCloud) {
        const QString remote = edRemoteProjectName->text().trimmed();
        if (remote.isEmpty())
            return;
        // Spares a call to the service for a name already in the list. Before the listing has
        // answered there is no list, and the service's result alone decides.
        if (fProjects && fProjects->IndexOfName(remote) >= 0) {
            TMessageBox::Information(this, QStringLiteral("Remote project name already exist"));
            edRemoteProjectName->setFocus();
            return;
        }
        std::unique_ptr<TJSON> members = MemberArray();
        // The number of local projects picks the colour and wraps around: when the count equals
        // PaletteSize the index is 0 again.
        const TColor color = THourvaneProjectList::PaletteColor(fRoot.Projects().Count() %
                                                                THourvaneProjectList::PaletteSize);
        int32_t id = 0;
        // The call borrows the member array, which is null when no user was selected; members
        // keeps it alive until the call is done.
        const int32_t result =
            fCloud->AddProject(remote, static_cast<int32_t>(color), members.get(), id);
        // Success needs both a zero result and a positive ID. A zero result without an ID is
        // reported as code -1, since 0 would not describe a failure.
        if (result != 0 || id <= 0) {
            TMessageBox::Information(this,
                                     QStringLiteral("Remote project name could not be created: ") +
                                         fCloud->CodeStr(result != 0 ? result : -1));
            edRemoteProjectName->setFocus();
            return;
        }
        fProjectName = remote;
        fProjectID = id;
        accept();
        return;
    }
    const int index = LinkIndex();
    if (index < 0)
        return;
    // Linking needs no call to the service: name and ID come from the listing, and the name is the
    // one without the star.
    fProjectName = fProjects->Items(index)->Name;
    fProjectID = fProjects->Items(index)->dbID;
    accept();
}

// Result, when given, receives the answer in every case, so a caller can tell a wish to register
// from a plain Cancel, both of which return 0.
int64_t AddProjectThroughDialog(THourvane& root, QWidget* parent, int* result,
                                const TNewProjectCloudFactory& cloud)
{
    QString name;
    int32_t id = 0;
    const int answer = TNewProjectForm::ExecuteNewProject(
        root, name, id, root.CloudConnectionAllowed(), parent, cloud);
    if (result)
        *result = answer;
    if (answer != TNewProjectForm::nrConfirmed)
        return 0;
    THourvaneProject* project = root.Projects().Add();
    project->SetUniqueName(name);
    project->SetdbID(id);
    // Taken before the synchronization, after which the project pointer is not used again. The
    // final lookup by serial returns 0 if the project is no longer there.
    const int64_t serial = project->Serial();
    if (id > 0)
        project->Synchronize(smFull);
    root.ReSyncButtons();
    return root.ProjectBySerial(serial) ? serial : 0;
}

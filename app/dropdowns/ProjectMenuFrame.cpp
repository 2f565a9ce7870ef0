/*
 * Builds and runs the drop-down panel of one project: price options, category and tags, and for a
 * cloud project also its members and cloud commands. Fill is the centre: it copies the project's
 * state into the controls while fFilling mutes their handlers, and FillMembers sets the rights
 * that decide what is enabled. The handlers write a changed control back to the project, then call
 * RequireUpdate or Fill where others must follow. The project is kept by serial and looked up
 * again after boxes and slow calls, since it may be gone by then. Dialogs and cloud access come
 * through TProjectMenuServices.
 */
#include "app/dropdowns/ProjectMenuFrame.h"

#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneWaiting.h"
#include "controls/CaptionText.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ProjectRoads.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The rights suffix of a member line.
QString LevelSuffix(int32_t level)
{
    // The numbers are the levels that Options gives for a member. A level not listed gets an empty
    // suffix, so its line shows only the name and address.
    switch (level) {
    case 0:
        return QStringLiteral(" - (Unknown)");
    case 1:
        return QStringLiteral(" - (Owner)");
    case 2:
        return QStringLiteral(" - (Read and write)");
    case 3:
        return QStringLiteral(" - (Read only)");
    case 4:
        return QStringLiteral(" - (Personal)");
    case 5:
        return QStringLiteral(" - (Restricted)");
    case 10:
        return QStringLiteral(" - (Moderator)");
    default:
        return QString();
    }
}

// Levels 1 (owner) and 10 (moderator) may manage the project. The levels are not a scale: 2 may
// write tags but manages nothing, so a comparison such as "level <= 2" would be wrong here.
bool IsManager(int32_t level)
{
    return level == 1 || level == 10;
}

// The cloud access used when the services supply none: it passes the calls on to the real service,
// so the frame itself depends only on the TProjectMenuCloud interface.
class TServiceProjectMenuCloud : public TProjectMenuCloud
{
public:
    int32_t ListProjectUser(int32_t projectID, THourvaneProjectUserList& users) override
    {
        return fService.ListProjectUser(projectID, users);
    }
    int32_t ValidateUser(int32_t projectID) override { return fService.ValidateUser(projectID); }
    int32_t SetProjectCloudSettings(THourvaneProject& project) override
    {
        return fService.SetProjectCloudSettings(project);
    }
    int32_t ListProjectNames(std::vector<std::pair<QString, int32_t>>& names) override
    {
        return fService.ListProjectNames(names);
    }
    int32_t AddProject(const QString& name, int32_t color, int32_t& projectID) override
    {
        return fService.AddProject(name, color, nullptr, projectID);
    }
    int32_t DeleteProjectUser(int32_t projectID, const QString& email) override
    {
        return fService.DeleteProjectUser(projectID, email);
    }
    QString CodeStr(int32_t code) override { return THourvaneCloudService::CodeStr(code); }

private:
    THourvaneCloudService fService;
};

// The parent owns the button. The object name lets code outside the frame find it with findChild,
// so renaming one can break such a lookup.
QPushButton* FlatButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// Builds the controls and connects them, but shows no project: SetProject and then Fill must
// follow, as ShowFor does. Both panels are created once and later only shown, hidden or enabled.
TProjectMenuFrame::TProjectMenuFrame(TProjectMenuServices services, QWidget* parent)
    : TDropDownFrameBase(parent), fServices(std::move(services)),
      fUsers(std::make_unique<THourvaneProjectUserList>())
{
    setObjectName(QStringLiteral("ProjectMenuFrame"));
    // Without the automatic fill the white window colour set below would not be painted for a
    // child widget.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(4);

    pnGeneralOptions = new QWidget(this);
    pnGeneralOptions->setObjectName(QStringLiteral("pnGeneralOptions"));
    auto* general = new QGridLayout(pnGeneralOptions);
    general->setContentsMargins(0, 0, 0, 0);
    lbHeading = Heading(QStringLiteral("Project "), pnGeneralOptions);
    lbHeading->setObjectName(QStringLiteral("lbHeading"));
    general->addWidget(lbHeading, 0, 0, 1, 3);
    lbPriceOption = new QLabel(QStringLiteral("Display prices:"), pnGeneralOptions);
    lbPriceUsage = new QLabel(QStringLiteral("Task price options:"), pnGeneralOptions);
    auto* lbCategory = new QLabel(QStringLiteral("Category"), pnGeneralOptions);
    cbPriceOption = new QComboBox(pnGeneralOptions);
    cbPriceOption->setObjectName(QStringLiteral("cbPriceOption"));
    // The order of these items is data: Fill casts THourvanePriceOption to the index and
    // PriceChanged casts the index back. The same goes for cbPriceUsage, so a new item must match
    // the value of its enum.
    cbPriceOption->addItems(
        {QStringLiteral("Display prices"), QStringLiteral("Display no prices")});
    cbPriceUsage = new QComboBox(pnGeneralOptions);
    cbPriceUsage->setObjectName(QStringLiteral("cbPriceUsage"));
    cbPriceUsage->addItems({QStringLiteral("Default"), QStringLiteral("Read-only")});
    cbCategory = new QComboBox(pnGeneralOptions);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    cbCategory->setEditable(true);
    // Typed text would otherwise be added to the list on Enter. The list comes from the categories
    // of the projects, which Fill collects afresh.
    cbCategory->setInsertPolicy(QComboBox::NoInsert);
    general->addWidget(lbPriceOption, 1, 0);
    general->addWidget(cbPriceOption, 1, 1);
    general->addWidget(lbPriceUsage, 2, 0);
    general->addWidget(cbPriceUsage, 2, 1);
    general->addWidget(lbCategory, 3, 0);
    general->addWidget(cbCategory, 3, 1);
    auto* commands = new QVBoxLayout;
    btnEditTasks = FlatButton(QStringLiteral("Edit tasks..."), "btnEditTasks", pnGeneralOptions);
    btnEditTasks->setToolTip(
        QStringLiteral("Add delete or modify the task list for this project.~Edit tasks"));
    btnMakeCloud = FlatButton(QStringLiteral("Make cloud"), "btnMakeCloud", pnGeneralOptions);
    btnEditIcon = FlatButton(QStringLiteral("Edit icon..."), "btnEditIcon", pnGeneralOptions);
    // The icon chooser belongs to the project page, which is not bound yet.
    btnEditIcon->setVisible(false);
    btnAttributes = FlatButton(QStringLiteral("Attributes"), "btnAttributes", pnGeneralOptions);
    for (QPushButton* b : {btnEditTasks, btnMakeCloud, btnEditIcon, btnAttributes})
        commands->addWidget(b);
    commands->addStretch(1);
    general->addLayout(commands, 1, 2, 3, 1);
    general->setColumnStretch(1, 1);
    layout->addWidget(pnGeneralOptions);

    pmTags = new QMenu(this);
    pmTags->setObjectName(QStringLiteral("pmTags"));
    acAddTag = pmTags->addAction(QStringLiteral("Add new tag..."));
    acAddTag->setObjectName(QStringLiteral("acAddTag"));
    // "Add new tag..." and this separator are entries 0 and 1 of the menu. FillTags keeps them by
    // index, so another fixed entry here needs its start index changed too.
    pmTags->addSeparator();
    // The tag menu's last item: the attribute dialog of name and value pairs.
    acEditAttributes = new QAction(QStringLiteral("Edit attributes..."), this);
    acEditAttributes->setObjectName(QStringLiteral("acEditAttributes"));

    pnCloudOptions = new QWidget(this);
    pnCloudOptions->setObjectName(QStringLiteral("pnCloudOptions"));
    auto* cloud = new QGridLayout(pnCloudOptions);
    cloud->setContentsMargins(0, 6, 0, 0);
    auto* heading = new QHBoxLayout;
    heading->addWidget(Heading(QStringLiteral("Cloud options"), pnCloudOptions));
    lbCloudError = new QLabel(pnCloudOptions);
    lbCloudError->setObjectName(QStringLiteral("lbCloudError"));
    lbCloudError->setStyleSheet(QStringLiteral("color: red"));
    lbCloudError->setWordWrap(true);
    lbCloudError->setVisible(false);
    heading->addWidget(lbCloudError, 1);
    cloud->addLayout(heading, 0, 0, 1, 2);
    auto* userButtons = new QVBoxLayout;
    userButtons->addWidget(new QLabel(QStringLiteral("Users:"), pnCloudOptions));
    btnAddUser = FlatButton(QStringLiteral("Add user"), "btnAddUser", pnCloudOptions);
    btnAddUser->setToolTip(
        QStringLiteral("Users can be added to share this project with them.~Add user"));
    btnDeleteUser = FlatButton(QStringLiteral("Delete user"), "btnDeleteUser", pnCloudOptions);
    btnDeleteUser->setToolTip(QStringLiteral("Delete users.~Delete user"));
    btnEditUser = FlatButton(QStringLiteral("Edit user"), "btnEditUser", pnCloudOptions);
    btnRefresh = FlatButton(QStringLiteral("Refresh"), "btnRefresh", pnCloudOptions);
    btnMakeOffline = FlatButton(QStringLiteral("Make offline"), "btnMakeOffline", pnCloudOptions);
    btnDeleteProject =
        FlatButton(QStringLiteral("Delete Project"), "btnDeleteProject", pnCloudOptions);
    for (QPushButton* b :
         {btnAddUser, btnDeleteUser, btnEditUser, btnRefresh, btnMakeOffline, btnDeleteProject})
        userButtons->addWidget(b);
    userButtons->addStretch(1);
    cloud->addLayout(userButtons, 1, 0, 2, 1);
    cloud->addWidget(new QLabel(QStringLiteral("Project users:"), pnCloudOptions), 1, 1);
    lbUsers = new QListWidget(pnCloudOptions);
    lbUsers->setObjectName(QStringLiteral("lbUsers"));
    lbUsers->setMinimumHeight(150);
    // A long name and address wrap rather than hide behind a scroll bar.
    lbUsers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbUsers->setWordWrap(true);
    cloud->addWidget(lbUsers, 2, 1);
    cloud->setColumnStretch(1, 1);
    layout->addWidget(pnCloudOptions);

    // Connected only after the items were added: the first item moves a combo box from index -1 to
    // 0, which would call PriceChanged during construction.
    connect(cbPriceOption, &QComboBox::currentIndexChanged, this, [this] { PriceChanged(); });
    connect(cbPriceUsage, &QComboBox::currentIndexChanged, this, [this] { PriceChanged(); });
    // Leaving the field or pressing Enter reports a typed category, and activated reports one
    // picked from the list. When both fire for one edit, the second finds the category already
    // stored and does nothing.
    connect(cbCategory->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { CategoryChanged(); });
    connect(cbCategory, &QComboBox::activated, this, [this] { CategoryChanged(); });
    connect(btnEditTasks, &QPushButton::clicked, this, &TProjectMenuFrame::EditTasks);
    connect(btnMakeCloud, &QPushButton::clicked, this, &TProjectMenuFrame::MakeCloud);
    connect(btnEditIcon, &QPushButton::clicked, this, [this] {
        CloseDropDown();
        RequireUpdate(ruEditIcon);
    });
    connect(btnAttributes, &QPushButton::clicked, this, [this] {
        pmTags->popup(btnAttributes->mapToGlobal(QPoint(0, btnAttributes->height())));
    });
    connect(acAddTag, &QAction::triggered, this, &TProjectMenuFrame::AddTag);
    connect(acEditAttributes, &QAction::triggered, this, &TProjectMenuFrame::EditAttributes);
    // StartUpdate and StopUpdate enclose the dialog, and Fill runs only after StopUpdate and only
    // when the dialog reports a change. Fill looks the project up itself, so the pointer from
    // before the dialog is not used again.
    connect(btnAddUser, &QPushButton::clicked, this, [this] {
        THourvaneProject* project = Project();
        if (!project || !CloudAllowed() || !fServices.AddUser)
            return;
        StartUpdate();
        const bool changed = fServices.AddUser(this, project->Name(), project->dbID(), QString());
        StopUpdate();
        if (changed)
            Fill();
    });
    connect(btnEditUser, &QPushButton::clicked, this, [this] {
        THourvaneProject* project = Project();
        if (!project || !CloudAllowed() || !fServices.EditUser)
            return;
        // A row of the list is also the index into fUsers, because FillMembers adds the lines in
        // that order. The check against Count covers no selection (-1) and a line that has no user
        // behind it.
        const int row = lbUsers->currentRow();
        if (row < 0 || row >= fUsers->Count()) {
            Tell(QStringLiteral("Please select a user first."));
            return;
        }
        StartUpdate();
        const bool changed =
            fServices.EditUser(this, project->Name(), project->dbID(), fUsers->User(row)->Email());
        StopUpdate();
        if (changed)
            Fill();
    });
    connect(btnDeleteUser, &QPushButton::clicked, this, &TProjectMenuFrame::DeleteUser);
    connect(btnRefresh, &QPushButton::clicked, this, &TProjectMenuFrame::Refresh);
    connect(btnMakeOffline, &QPushButton::clicked, this, &TProjectMenuFrame::MakeOffline);
    connect(btnDeleteProject, &QPushButton::clicked, this, &TProjectMenuFrame::DeleteProject);
    connect(lbUsers, &QListWidget::currentRowChanged, this, [this] { MemberSelected(); });
}

// Deleting the unique_ptr's member list needs its complete type, which the includes here provide.
TProjectMenuFrame::~TProjectMenuFrame() = default;

// Gives the project for the stored serial, or null when none is set or the root no longer finds
// it. Callers must test the result, and must call this again after a box, a dialog or a cloud call
// rather than keep the old pointer.
THourvaneProject* TProjectMenuFrame::Project() const
{
    return fRoot ? fRoot->ProjectBySerial(fProjectSerial) : nullptr;
}

// Stores the root and the serial instead of the project pointer, so that a project removed in the
// meantime shows up as null in Project(). The root itself has to outlive the frame's use of it.
void TProjectMenuFrame::SetProject(THourvaneProject* project)
{
    fRoot = project ? project->Hourvane() : nullptr;
    fProjectSerial = project ? project->Serial() : 0;
}

// Makes a new access object for each call, owned by the caller. Code that needs the text of an
// error keeps the object, so that CodeStr is asked of the one that returned the code.
std::unique_ptr<TProjectMenuCloud> TProjectMenuFrame::Cloud() const
{
    if (fServices.Cloud)
        return fServices.Cloud();
    return std::make_unique<TServiceProjectMenuCloud>();
}

// False without a root, so handlers can test it without checking fRoot first.
bool TProjectMenuFrame::CloudAllowed() const
{
    return fRoot && fRoot->CloudConnectionAllowed();
}

void TProjectMenuFrame::RequireUpdate(int eventType)
{
    if (OnRequireUpdate)
        OnRequireUpdate(this, eventType);
}

void TProjectMenuFrame::Tell(const QString& text)
{
    StartUpdate();
    TMessageBox::Information(this, text);
    StopUpdate();
}

// Returns true only for Ok or Yes, depending on okCancel; another answer counts as a refusal. The
// agreeing button is the default, so Enter confirms, also for the questions about deleting.
bool TProjectMenuFrame::Ask(const QString& text, bool okCancel)
{
    StartUpdate();
    const TMessageBox::TButton answer =
        okCancel ? TMessageBox::Question(this, text, TMessageBox::Ok | TMessageBox::Cancel,
                                         TMessageBox::Ok)
                 : TMessageBox::Question(this, text, TMessageBox::Yes | TMessageBox::No,
                                         TMessageBox::Yes);
    StopUpdate();
    return answer == (okCancel ? TMessageBox::Ok : TMessageBox::Yes);
}

QStringList TProjectMenuFrame::MemberLines() const
{
    QStringList lines;
    for (int i = 0; i < lbUsers->count(); ++i)
        lines << lbUsers->item(i)->text();
    return lines;
}

// Does nothing without a caller or project, or when CanClick refuses. The order matters: the
// project and the width must be set before Fill, which needs both, and Fill comes before Execute
// so that the frame already has its height when it opens.
void TProjectMenuFrame::ShowFor(QWidget* caller, THourvaneProject* project,
                                const TRequireUpdateEvent& onRequireUpdate,
                                const TProjectMenuServices& services)
{
    if (!caller || !project || !TDropDownFrame::CanClick(caller))
        return;
    auto* frame = new TProjectMenuFrame(services);
    frame->SetProject(project);
    frame->OnRequireUpdate = onRequireUpdate;
    // The width counts from here on, as Fill cuts the heading to it; the height of 10 is only a
    // start, replaced by FitHeight.
    frame->resize(440, 10);
    frame->Fill();
    TDropDownFrame::Execute(caller, nullptr, frame, true, true, true);
}

// Loads the whole panel from the project and can be called again after a change. A project that is
// gone leaves only the cloud panel hidden. For a cloud project the members are read first, because
// the rights found there decide which controls and tags are enabled.
void TProjectMenuFrame::Fill()
{
    THourvaneProject* project = Project();
    if (!project) {
        pnCloudOptions->setVisible(false);
        FitHeight();
        return;
    }
    StartUpdate();
    // Setting the combo boxes below emits their change signals. With this flag on, PriceChanged
    // returns at once; without it, loading a project would write half-loaded settings back to it
    // and to the cloud.
    fFilling = true;
    fUsers->Clear();
    // The levels go before the lines: clearing the list can change the current row and so call
    // MemberSelected, which then finds no level for any row and leaves the member buttons off.
    fMemberLevels.clear();
    lbUsers->clear();
    lbCloudError->setVisible(false);
    const QString heading = QStringLiteral("Project ") + project->Name();
    // A long name is cut with an ellipsis and stays readable in full in the tooltip. At the width
    // of 440 from ShowFor the text gets 420 pixels; it never gets less than 100.
    lbHeading->setText(
        lbHeading->fontMetrics().elidedText(heading, Qt::ElideRight, std::max(100, width() - 20)));
    lbHeading->setToolTip(project->Name());
    cbPriceOption->setCurrentIndex(static_cast<int>(project->CloudSettings().PriceOption()));
    cbPriceUsage->setCurrentIndex(static_cast<int>(project->CloudSettings().PriceUsage()));
    cbCategory->clear();
    // The categories in use, to pick from; the text stays free.
    QStringList categories;
    // Spellings that differ only in case count as one category and the first one met stays: "Work"
    // followed by "work" gives the single item "Work".
    for (const auto& p : fRoot->Projects())
        if (!p->Category().isEmpty() && !categories.contains(p->Category(), Qt::CaseInsensitive))
            categories << p->Category();
    categories.sort(Qt::CaseInsensitive);
    cbCategory->addItems(categories);
    cbCategory->setEditText(project->Category());

    bool allTags = true;
    // A dbID above 0 marks a project that is in the cloud. When the connection is not allowed,
    // such a project is shown like a local one, with its options enabled and without the member
    // panel.
    const bool cloud = project->dbID() > 0 && CloudAllowed();
    if (cloud) {
        // Off while the rights are still being asked for; the loop after FillMembers sets it by
        // the result.
        btnEditTasks->setEnabled(false);
        btnMakeCloud->setVisible(false);
        pnCloudOptions->setVisible(true);
        btnRefresh->setEnabled(true);
        // Reset before the members are read, so that a failed listing leaves no rights from an
        // earlier fill: level 0 is no manager, and the options then stay disabled.
        fProjectOption = 0;
        FillMembers(*project);
        // The project may have gone during the cloud calls. This early way out must clear fFilling
        // and call StopUpdate itself, or the handlers would stay muted and the update bracket
        // open.
        project = Project();
        if (!project) {
            fFilling = false;
            StopUpdate();
            CloseDropDown();
            return;
        }
        const bool manager = IsManager(fProjectOption);
        for (QWidget* w :
             std::initializer_list<QWidget*>{cbPriceOption, cbPriceUsage, lbPriceOption,
                                             lbPriceUsage, btnEditTasks, btnEditIcon})
            w->setEnabled(manager);
        // Managers and members with level 2 may change any tag. For example, level 3 disables the
        // price options and leaves only the tags marked Global to be switched.
        allTags = manager || fProjectOption == 2;
    } else {
        pnCloudOptions->setVisible(false);
        for (QWidget* w :
             std::initializer_list<QWidget*>{cbPriceOption, cbPriceUsage, lbPriceOption,
                                             lbPriceUsage, btnEditTasks, btnEditIcon})
            w->setEnabled(true);
        // Offered only for a project that is not shown as a cloud one, and only when a connection
        // is allowed.
        btnMakeCloud->setVisible(CloudAllowed());
    }
    acAddTag->setEnabled(allTags);
    FillTags(*project, allTags);
    fFilling = false;
    FitHeight();
    StopUpdate();
}

// Reads the members into fUsers and the own level into fProjectOption, then fills the list. A
// result of 0 is success, a negative one is an error shown as text, and a positive one shows the
// list as unavailable. The own level is asked for only after a successful listing.
void TProjectMenuFrame::FillMembers(THourvaneProject& project)
{
    const int32_t id = project.dbID();
    std::unique_ptr<TProjectMenuCloud> cloud = Cloud();
    const int32_t result = cloud->ListProjectUser(id, *fUsers);
    if (result == 0) {
        const int32_t level = cloud->ValidateUser(id);
        // A negative answer is an error code, not a level, and becomes 0: -3 gives 0, while 10
        // stays 10.
        fProjectOption = level > 0 ? level : 0;
    }
    if (result < 0) {
        ShowError(cloud->CodeStr(result));
    } else if (result > 0) {
        lbUsers->setEnabled(false);
        btnAddUser->setEnabled(false);
        btnDeleteProject->setEnabled(false);
        btnDeleteUser->setEnabled(false);
        // This line has no entry in fMemberLevels, so MemberSelected would not enable the member
        // buttons for it.
        lbUsers->addItem(QStringLiteral("(unavailable)"));
    } else {
        lbUsers->setEnabled(true);
        for (int i = 0; i < fUsers->Count(); ++i) {
            const THourvaneProjectUser* user = fUsers->User(i);
            // A member without a name yet (just added) shows the address alone, not " (address)".
            QString line = (user->Name().trimmed().isEmpty()
                                ? user->Email()
                                : QStringLiteral("%1 (%2)").arg(user->Name(), user->Email())) +
                           LevelSuffix(user->Options());
            if (user->Invoicer())
                line += QStringLiteral(" - Invoicer");
            lbUsers->addItem(line);
            lbUsers->item(lbUsers->count() - 1)->setToolTip(line);
            // Added in step with the lines, so that a row number finds the level of its member.
            fMemberLevels.push_back(user->Options());
        }
        btnAddUser->setEnabled(IsManager(fProjectOption));
        btnDeleteUser->setEnabled(IsManager(fProjectOption));
        // Only the owner may delete the project: a moderator (level 10) can add and remove members
        // but finds this button disabled.
        btnDeleteProject->setEnabled(fProjectOption == 1);
    }
    // Until the member dialogs are bound, adding and editing cannot run.
    if (!fServices.AddUser)
        btnAddUser->setEnabled(false);
    btnEditUser->setEnabled(false);
    // Has the last word on the delete and edit buttons. After a fill no row is current yet, so
    // both are off until a member is picked, even for a manager.
    MemberSelected();
}

// Delete and edit need a manager and a selected member who is not an owner. With own level 10 and
// member levels 1, 2 and 3, row 0 keeps both off and rows 1 and 2 allow them; with own level 2 no
// row does.
void TProjectMenuFrame::MemberSelected()
{
    const int row = lbUsers->currentRow();
    const bool editable = row >= 0 && row < static_cast<int>(fMemberLevels.size()) &&
                          fMemberLevels[static_cast<size_t>(row)] != 1 && IsManager(fProjectOption);
    btnDeleteUser->setEnabled(editable);
    btnEditUser->setEnabled(editable && fServices.EditUser);
}

// Rebuilds the tags between the fixed start of the menu and "Edit attributes...". The entries
// offered are those of all projects, and a tick marks the ones this project has.
void TProjectMenuFrame::FillTags(THourvaneProject& project, bool allTags)
{
    const QList<QAction*> actions = pmTags->actions();
    // "Add new tag..." and its separator stay.
    for (int i = 2; i < actions.size(); ++i) {
        pmTags->removeAction(actions[i]);
        // The attribute action is only taken out and added again at the end; deleting it would
        // leave acEditAttributes dangling. The tags and the second separator are made anew and so
        // must be deleted.
        if (actions[i] != acEditAttributes)
            delete actions[i];
    }
    std::vector<THourvaneAttribute> all;
    fRoot->Projects().GetAllAttributes(all);
    QStringList own;
    project.GetAttributes(own);
    for (const THourvaneAttribute& attribute : all) {
        QAction* action = pmTags->addAction(CaptionText(attribute.Text));
        // The caption passes through CaptionText and may differ from the tag, so the exact text is
        // kept as data; WriteTags and AddTag read only that.
        action->setData(attribute.Text);
        action->setCheckable(true);
        // Ticked before toggled is connected, so that setting the start state writes nothing.
        action->setChecked(own.contains(attribute.Text));
        action->setEnabled(allTags || attribute.Global);
        connect(action, &QAction::toggled, this, [this] {
            if (!fFilling)
                WriteTags();
        });
    }
    pmTags->addSeparator();
    pmTags->addAction(acEditAttributes);
    acEditAttributes->setEnabled(allTags && fServices.AttrDialog);
}

// Builds the attribute text from the ticks and stores it if it changed. With Red ticked and Blue
// not, a project that had "Blue;Size=3" gets "Red;Size=3": Blue is offered but not ticked and so
// goes, while Size=3 is not in the menu and is kept.
void TProjectMenuFrame::WriteTags()
{
    THourvaneProject* project = Project();
    if (!project)
        return;
    // The checked tags in menu order, then the project's "name=value" entries as they were.
    QStringList entries;
    QStringList offered;
    for (QAction* action : pmTags->actions()) {
        if (!action->isCheckable())
            continue;
        offered << action->data().toString();
        if (action->isChecked())
            entries << action->data().toString();
    }
    QStringList own;
    project->GetAttributes(own);
    for (const QString& entry : own)
        if (!offered.contains(entry))
            entries << entry;
    const QString text = entries.join(QLatin1Char(';'));
    if (text == project->Attributes())
        return;
    StartUpdate();
    project->SetAttributes(text);
    StopUpdate();
}

// Asks for a tag and sets it on the project. A tag the menu already has is only ticked, and its
// toggled signal does the writing; if it was ticked before, nothing happens. A new one is put
// after the other tags.
void TProjectMenuFrame::AddTag()
{
    QString text;
    StartUpdate();
    bool ok = false;
    if (fServices.Input) {
        ok = fServices.Input(QStringLiteral("Add attribute"), QStringLiteral("Enter attribute"),
                             text);
    } else {
        QInputDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Add attribute"));
        dialog.setLabelText(QStringLiteral("Enter attribute"));
        dialog.setOkButtonText(QStringLiteral("Ok"));
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        ok = dialog.exec() == QDialog::Accepted;
        text = dialog.textValue();
    }
    StopUpdate();
    // ";" would make two entries of one tag.
    text = text.remove(QLatin1Char(';')).trimmed();
    if (!ok || text.isEmpty())
        return;
    for (QAction* action : pmTags->actions())
        if (action->isCheckable() && action->data().toString() == text) {
            action->setChecked(true);
            return;
        }
    QAction* before = acEditAttributes;
    const QList<QAction*> actions = pmTags->actions();
    const qsizetype at = actions.indexOf(acEditAttributes);
    // Moves the insertion point ahead of the separator, so that the new tag joins the tags and not
    // the attribute command.
    if (at > 0)
        before = actions[at - 1]; // the separator before the attribute dialog
    auto* action = new QAction(CaptionText(text), pmTags);
    action->setData(text);
    action->setCheckable(true);
    action->setChecked(true);
    pmTags->insertAction(before, action);
    connect(action, &QAction::toggled, this, [this] {
        if (!fFilling)
            WriteTags();
    });
    // Needed here because the tick was set before the signal was connected, so no toggled signal
    // has written the new tag.
    WriteTags();
}

void TProjectMenuFrame::EditAttributes()
{
    THourvaneProject* project = Project();
    if (!project || !fServices.AttrDialog)
        return;
    StartUpdate();
    const bool changed = fServices.AttrDialog(project, this);
    StopUpdate();
    if (changed)
        Fill();
}

// Stores both price choices together, on the project first, since the cloud call sends the
// project's own settings. A cloud failure is reported but does not undo the local change, and the
// activities are updated either way.
void TProjectMenuFrame::PriceChanged()
{
    THourvaneProject* project = Project();
    if (fFilling || !project)
        return;
    THourvaneCloudSettings settings = project->CloudSettings();
    // An empty selection has index -1, which is no value of the enum, so it is taken as 0.
    const auto option =
        static_cast<THourvanePriceOption>(std::max(0, cbPriceOption->currentIndex()));
    const auto usage = static_cast<THourvanePriceUsage>(std::max(0, cbPriceUsage->currentIndex()));
    if (option == settings.PriceOption() && usage == settings.PriceUsage())
        return;
    settings.SetPriceOption(option);
    settings.SetPriceUsage(usage);
    project->SetCloudSettings(settings);
    if (project->dbID() > 0 && CloudAllowed()) {
        StartUpdate();
        const int32_t result = Cloud()->SetProjectCloudSettings(*project);
        StopUpdate();
        if (result != 0)
            ReportCloudError(fRoot, result);
    }
    RequireUpdate(ruActivities);
}

// An empty text is accepted and clears the category. The comparison keeps an unchanged field from
// causing an update each time it loses the focus.
void TProjectMenuFrame::CategoryChanged()
{
    THourvaneProject* project = Project();
    if (fFilling || !project)
        return;
    const QString category = cbCategory->currentText().trimmed();
    if (category == project->Category())
        return;
    project->SetCategory(category);
    RequireUpdate(ruCategory);
}

void TProjectMenuFrame::EditTasks()
{
    THourvaneProject* project = Project();
    if (!project || !fServices.TaskDialog)
        return;
    StartUpdate();
    fServices.TaskDialog(project, this);
    StopUpdate();
}

// Confirms, finds a free name, creates the cloud project and then ties the local one to its id. A
// refusal, a failed call or a cancelled name before that last step leaves the local project
// unchanged.
void TProjectMenuFrame::MakeCloud()
{
    THourvaneProject* project = Project();
    if (!project || project->dbID() > 0)
        return;
    if (!Ask(QStringLiteral("Are you sure to add project \"%1\" to the cloud?")
                 .arg(project->Name())))
        return;
    std::vector<std::pair<QString, int32_t>> names;
    StartUpdate();
    const int32_t listed = Cloud()->ListProjectNames(names);
    StopUpdate();
    if (listed != 0) {
        Tell(QStringLiteral("Getting project list failed..."));
        return;
    }
    // The question and the cloud call have passed since the first lookup; the pointer is also used
    // below to leave the project itself out of the taken names.
    project = Project();
    if (!project)
        return;
    // A name must be free both in the cloud and among the other local projects, because the local
    // project takes it over as well.
    QStringList taken;
    for (const auto& entry : names)
        taken << entry.first;
    for (const auto& p : fRoot->Projects())
        if (p != project)
            taken << p->Name();
    const auto isTaken = [&taken](const QString& name) {
        return taken.contains(name, Qt::CaseInsensitive);
    };
    QString candidate = project->Name();
    // Asks until the name is free or the user cancels. With "Garden" in the cloud, a project
    // "garden" counts as taken because case is ignored; the answer "Garden 2" ends the loop and is
    // used for both sides.
    while (isTaken(candidate)) {
        QString answer = candidate;
        bool ok = false;
        const QString title =
            QStringLiteral("Cloud project with name \"%1\" already exists").arg(candidate);
        StartUpdate();
        if (fServices.Input) {
            ok = fServices.Input(title, QStringLiteral("Enter new project name:"), answer);
        } else {
            QInputDialog dialog(this);
            dialog.setWindowTitle(title);
            dialog.setLabelText(QStringLiteral("Enter new project name:"));
            dialog.setTextValue(candidate);
            ok = dialog.exec() == QDialog::Accepted;
            answer = dialog.textValue();
        }
        StopUpdate();
        if (!ok)
            return;
        candidate = answer.trimmed();
        if (candidate.isEmpty())
            candidate = answer;
    }
    project = Project();
    if (!project)
        return;
    int32_t projectID = 0;
    StartUpdate();
    const int32_t added =
        Cloud()->AddProject(candidate, static_cast<int32_t>(project->Color()), projectID);
    StopUpdate();
    project = Project();
    if (!project)
        return;
    // Success needs both a result of 0 and a real id: without a positive dbID the project would
    // still count as local.
    if (added != 0 || projectID <= 0) {
        Tell(QStringLiteral("Error adding project to cloud"));
        return;
    }
    // The name only once the cloud took it: a refused project keeps its own.
    if (candidate != project->Name())
        project->SetName(candidate);
    StartUpdate();
    TakeProjectToCloud(*project, projectID);
    StopUpdate();
    RequireUpdate(ruCloudState);
    // Looked up once more because the receiver of RequireUpdate may have changed the projects; the
    // name sent to the cloud serves if it is gone.
    project = Project();
    const QString name = project ? project->Name() : candidate;
    CloseDropDown();
    Tell(QStringLiteral("Project \"%1\" added sucessfully to the cloud ").arg(name));
}

void TProjectMenuFrame::DeleteUser()
{
    THourvaneProject* project = Project();
    if (!project || !CloudAllowed())
        return;
    const int row = lbUsers->currentRow();
    if (row < 0 || row >= fUsers->Count()) {
        Tell(QStringLiteral("Please select a user first."));
        return;
    }
    // Copied before the question opens, since a new Fill clears fUsers and the row would then no
    // longer lead to the same member.
    const QString name = fUsers->User(row)->Name();
    const QString email = fUsers->User(row)->Email();
    if (!Ask(QStringLiteral("Are you sure to remove user \"%1\" (%2) from this project?")
                 .arg(name, email),
             true))
        return;
    project = Project();
    if (!project)
        return;
    std::unique_ptr<TProjectMenuCloud> cloud = Cloud();
    StartUpdate();
    const int32_t result = cloud->DeleteProjectUser(project->dbID(), email);
    StopUpdate();
    // On success Fill reads the members again instead of removing the line, so the list shows what
    // the cloud holds.
    if (result != 0)
        Tell(cloud->CodeStr(result));
    else
        Fill();
}

// Runs a full synchronisation of this project. The pointer is not used after it; the window is
// told to update its activities instead.
void TProjectMenuFrame::Refresh()
{
    THourvaneProject* project = Project();
    if (!project || !CloudAllowed())
        return;
    btnRefresh->setEnabled(false);
    StartUpdate();
    {
        // The box names what it waits for: no other synchronisation need be running.
        const THVANWaitTopic topic(
            QStringLiteral("Refreshing %1 from the cloud...").arg(project->Name()));
        project->Synchronize(smFull);
    }
    StopUpdate();
    RequireUpdate(ruActivities);
}

void TProjectMenuFrame::MakeOffline()
{
    THourvaneProject* project = Project();
    if (!project || !CloudAllowed())
        return;
    btnRefresh->setEnabled(false);
    // Only a successful change tells the window and hides the cloud panel, after which the height
    // has to be fitted again.
    if (project->MakeOffline()) {
        RequireUpdate(ruCloudState);
        pnCloudOptions->setVisible(false);
        FitHeight();
    }
}

// Removes the project from the cloud after a question and keeps the local copy. The name is copied
// first, as the closing messages need it after the project was looked up again.
void TProjectMenuFrame::DeleteProject()
{
    THourvaneProject* project = Project();
    if (!project || !CloudAllowed())
        return;
    btnRefresh->setEnabled(false);
    const QString name = project->Name();
    if (!Ask(QStringLiteral(
                 "Are you sure to delete project \"%1\" from the cloud and all its data (cannot "
                 "be undone)?")
                 .arg(name)))
        return;
    project = Project();
    if (!project)
        return;
    StartUpdate();
    const bool deleted = project->DeleteFromCloud();
    StopUpdate();
    if (deleted) {
        RequireUpdate(ruCloudState);
        pnCloudOptions->setVisible(false);
        FitHeight();
        Tell(QStringLiteral(
                 "Project \"%1\" removed sucessfully from the cloud and the local copy project "
                 "is kept")
                 .arg(name));
    } else {
        Tell(QStringLiteral("Could not remove project \"%1\" from the cloud...").arg(name));
    }
}

void TProjectMenuFrame::ShowError(const QString& text)
{
    lbCloudError->setText(text);
    lbCloudError->setVisible(true);
}

// Must follow each change of a panel's visibility: hidden panels do not count in the layout's size
// hint, so the frame would otherwise keep their space. The width is at least 420.
void TProjectMenuFrame::FitHeight()
{
    // The width stays; the height is the visible panels'.
    const int width = std::max(this->width(), 420);
    // Brings the layout up to date first, so that the size hint reflects a panel shown or hidden
    // just before.
    layout()->activate();
    const int height = layout()->sizeHint().height();
    resize(width, height);
    // The host gets 2 pixels more than the frame, 302 for a height of 300. Without a host, as when
    // ShowFor fills the frame before Execute, only the frame is resized.
    if (TDropDownFrame* host = TDropDownFrame::HostOf(this))
        host->resize(host->width(), height + 2);
}

#pragma once

#include "controls/DropDownFrame.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QWidget;
class THourvane;
class THourvaneProject;
class THourvaneProjectUserList;

// What the settings drop-down asks of the cloud service, one object per command. The program
// uses the cloud service; tests record the calls and answer them.
class TProjectMenuCloud
{
public:
    virtual ~TProjectMenuCloud() = default;
    virtual int32_t ListProjectUser(int32_t projectID, THourvaneProjectUserList& users) = 0;
    // The signed-in user's rights level in the project, or a negative code.
    virtual int32_t ValidateUser(int32_t projectID) = 0;
    virtual int32_t SetProjectCloudSettings(THourvaneProject& project) = 0;
    virtual int32_t ListProjectNames(std::vector<std::pair<QString, int32_t>>& names) = 0;
    virtual int32_t AddProject(const QString& name, int32_t color, int32_t& projectID) = 0;
    virtual int32_t DeleteProjectUser(int32_t projectID, const QString& email) = 0;
    // The text of a result code.
    virtual QString CodeStr(int32_t code) = 0;
};
using TProjectMenuCloudFactory = std::function<std::unique_ptr<TProjectMenuCloud>()>;

// A one-line question ("Add attribute", a free cloud name); true with the text on OK.
using TProjectMenuInput =
    std::function<bool(const QString& title, const QString& prompt, QString& value)>;

// A member dialog of the cloud screens: it gets the project's name and cloud id (edit also the
// member's e-mail) and returns whether the member list changed.
using TProjectMemberDialog = std::function<bool(QWidget* parent, const QString& projectName,
                                                int32_t projectID, const QString& email)>;

// A dialog of a room beside this one (tasks, attributes); whether it was confirmed.
using TProjectDialog = std::function<bool(THourvaneProject* project, QWidget* parent)>;

// What the drop-down asks of whoever opens it, handed in at construction (tests hand in their
// own). An empty entry: Cloud and Input fall back to the cloud service and a plain input box;
// the dialogs' commands show disabled.
struct TProjectMenuServices
{
    TProjectMenuCloudFactory Cloud;
    TProjectMenuInput Input;
    TProjectMemberDialog AddUser;
    TProjectMemberDialog EditUser;
    TProjectDialog TaskDialog;
    TProjectDialog AttrDialog;
};

// The settings of one project, dropped down under the control that opened it: prices,
// category, tags, own tasks, cloud state and members. Every box, dialog and cloud call runs
// inside an update of the drop-down host, so none of them closes it. The project is kept by
// its serial: a cloud merge while a box is up may replace it.
class TProjectMenuFrame : public TDropDownFrameBase
{
    Q_OBJECT

public:
    // What OnRequireUpdate tells the window.
    enum TRequireUpdate : int
    {
        ruActivities = 0, // prices changed or the project was synchronised: refill the table
        ruCloudState = 1, // made cloud, offline or deleted from the cloud
        ruCategory = 2,
        ruEditIcon = 4
    };
    using TRequireUpdateEvent = std::function<void(QObject* sender, int eventType)>;

    explicit TProjectMenuFrame(TProjectMenuServices services = {}, QWidget* parent = nullptr);
    ~TProjectMenuFrame() override;

    THourvaneProject* Project() const;
    void SetProject(THourvaneProject* project);
    int32_t ProjectOption() const { return fProjectOption; }
    TRequireUpdateEvent OnRequireUpdate;

    void Fill();

    // Makes, fills and drops down a frame for Project under Caller (right-aligned, focused,
    // freed on close). Nothing while the opening guard of the host holds.
    static void ShowFor(QWidget* caller, THourvaneProject* project,
                        const TRequireUpdateEvent& onRequireUpdate,
                        const TProjectMenuServices& services);

    // The command handlers, named as the controls that run them.
    void EditTasks();
    void MakeCloud();
    void AddTag();
    void DeleteUser();
    void Refresh();
    void MakeOffline();
    void DeleteProject();
    void EditAttributes();

    QMenu* TagMenu() const { return pmTags; }
    // The member lines as shown.
    QStringList MemberLines() const;

private:
    void RequireUpdate(int eventType);
    void FillMembers(THourvaneProject& project);
    void FillTags(THourvaneProject& project, bool allTags);
    void WriteTags();
    void PriceChanged();
    void CategoryChanged();
    void MemberSelected();
    void FitHeight();
    void ShowError(const QString& text);
    // A command's box, over the frame.
    void Tell(const QString& text);
    bool Ask(const QString& text, bool okCancel = false);
    std::unique_ptr<TProjectMenuCloud> Cloud() const;
    bool CloudAllowed() const;
    TProjectMenuServices fServices;
    THourvane* fRoot = nullptr;
    int64_t fProjectSerial = 0;
    int32_t fProjectOption = 0;
    std::unique_ptr<THourvaneProjectUserList> fUsers;
    std::vector<int32_t> fMemberLevels;
    bool fFilling = false;

    QWidget* pnGeneralOptions = nullptr;
    QWidget* pnCloudOptions = nullptr;
    QLabel* lbHeading = nullptr;
    QLabel* lbPriceOption = nullptr;
    QLabel* lbPriceUsage = nullptr;
    QComboBox* cbPriceOption = nullptr;
    QComboBox* cbPriceUsage = nullptr;
    QComboBox* cbCategory = nullptr;
    QPushButton* btnEditTasks = nullptr;
    QPushButton* btnMakeCloud = nullptr;
    QPushButton* btnEditIcon = nullptr;
    QPushButton* btnAttributes = nullptr;
    QMenu* pmTags = nullptr;
    QAction* acAddTag = nullptr;
    QAction* acEditAttributes = nullptr;
    QLabel* lbCloudError = nullptr;
    QPushButton* btnAddUser = nullptr;
    QPushButton* btnDeleteUser = nullptr;
    QPushButton* btnEditUser = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnMakeOffline = nullptr;
    QPushButton* btnDeleteProject = nullptr;
    QListWidget* lbUsers = nullptr;
};

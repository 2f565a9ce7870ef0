#pragma once

#include "cloud/ui/UsersModel.h"
#include "controls/HourvanePage.h"
#include "grid/FloatGridModel.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTimer;
class TColorPickerButton;
class TFloatGrid;
class THourvane;
class THourvaneCloudService;
class TJSON;

// What the users page asks for, handed in by the window (tests hand in their own). An empty
// entry takes the cloud service of the signed-in account or the plain question.
struct TUsersPageServices
{
    std::function<std::unique_ptr<THourvaneCloudService>()> Cloud;
    // A one-line question; true with the text on OK.
    std::function<bool(QWidget* parent, const QString& caption, const QString& prompt,
                       QString& value)>
        Input;
    // The new user's address and name; true on OK.
    std::function<bool(QWidget* parent, QString& email, QString& name)> NewUser;
    // A new password for the user of that address, typed hidden and twice; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& email)> NewPassword;
};

// The questions the page asks when nothing else is handed in.
bool AskUsersPageText(QWidget* parent, const QString& caption, const QString& prompt,
                      QString& value);
bool AskNewCloudUser(QWidget* parent, QString& email, QString& name);
// Hidden, twice; OK only while both agree and the code page of the password hash holds them.
QString AskNewCloudPassword(QWidget* parent, const QString& email);

// The users and groups page: an administrator of the cloud account edits its users (and, with
// the highest role, its groups) in two grids and sends the changed rows with the save buttons.
// A failed save keeps every edit for another try; only a successful one reads the lists again.
// Edits of users or groups a filter hides are kept and sent with the others.
class THVANUsersFrame : public THourvanePage
{
    Q_OBJECT

public:
    THVANUsersFrame(IHourvaneShell& shell, THourvane& root, TUsersPageServices services,
                    QWidget* parent = nullptr);
    ~THVANUsersFrame() override;

    void Initialize() override;

    // Reads groups and users from the cloud again; edits are dropped.
    void LoadUsers();
    // The lists and both grids from a "listGroups" reply; false (the panel hidden) for no
    // reply or a number.
    bool FillFromReply(const TJSON* reply);
    // The users grid from the filter's controls.
    void ApplyUserFilter();
    void SetFormEnabled(bool enabled);

    const std::vector<TCloudUser>& Users() const { return fUsers; }
    const std::vector<TCloudGroup>& Groups() const { return fGroups; }
    bool PowerAdmin() const { return fPowerAdmin; }
    // The tints of a users-grid data row: the cell's background and text colour.
    TColor UserCellColor(int col, int row) const;
    TColor UserTextColor(int col, int row) const;

private:
    void BuildControls();
    void SetupGroupsGrid();
    void SetupUsersGrid();
    std::unique_ptr<THourvaneCloudService> MakeCloud() const;
    void SetStatus(const QString& text);
    void ShowPanel(bool visible);
    void FillGroupsGrid();
    void RefillRoles();
    void UpdateGroupTotal();
    TCloudGroup* GroupByID(int32_t id);
    const TCloudGroup* GroupByID(int32_t id) const;
    TCloudUser* UserOfRow(int row);
    const TCloudUser* UserOfRow(int row) const;
    int UserCol(const char* name) const;
    int GroupCol(const char* name) const;
    std::vector<int32_t> CheckedGroups() const;
    // The rows the grid marked changed, compared with what they show, into their items.
    void UsersGridChanged();
    void GroupsGridChanged();
    void UpdateUserButtons();
    void UpdateGroupButtons();
    void GroupsButtonClick(int col, int row);
    void UsersButtonClick(int col, int row);
    void ColorPicked();
    void SearchChanged();
    void DebounceTick();
    void AddGroup();
    void SaveGroups();
    void AddUser();
    void SaveUsers();

    THourvane& fRoot;
    TUsersPageServices fServices;

    // Named apart from the project page's cloud status line: each name of the window names
    // one widget.
    QLabel* lbUsersStatus = nullptr;
    QWidget* pnlUsersAndGroups = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* pnGroups = nullptr;
    QPushButton* btnAddGroup = nullptr;
    QPushButton* btnUndoGroups = nullptr;
    QPushButton* btnSaveGroups = nullptr;
    QCheckBox* cbHideInactiveGroups = nullptr;
    TFloatGrid* fgGroups = nullptr;
    QWidget* pnUsers = nullptr;
    QLabel* lbUsersHeading = nullptr;
    QPushButton* btnAddUser = nullptr;
    QPushButton* btnUndoUsers = nullptr;
    QPushButton* btnSaveUsers = nullptr;
    QLineEdit* edSearch = nullptr;
    QCheckBox* cbHideInactive = nullptr;
    QLabel* lbGroupTotal = nullptr;
    TFloatGrid* fgUsers = nullptr;
    TColorPickerButton* ColorPicker = nullptr;
    QTimer* Timer1 = nullptr;

    TGridStrings fGroupList;
    TGridStrings fRoles;
    std::vector<TCloudGroup> fGroups;
    QHash<int32_t, int> fGroupIndex;
    std::vector<TCloudUser> fUsers;
    QHash<int32_t, int> fUserIndex;
    // The group ids checked in the Filter column, kept while the groups grid is rebuilt.
    std::vector<int32_t> fChecked;
    bool fPowerAdmin = false;
    bool fFormEnabled = false;
    bool fFilling = false;
    // The groups-grid row the colour picker writes into; 0 for none.
    int fPickerRow = 0;
    // The tick count of the last change of the search or of Hide Inactive.
    uint64_t fFilterChanged = 0;
};

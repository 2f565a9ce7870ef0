#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QRadioButton;
class THourvane;
class THourvaneCloudService;
class THourvaneCloudSettings;

namespace Ui {
class TAddUserForm;
}

// What the add-user dialog asks for; empty entries take the cloud service of the signed-in
// account and "users.ini" in the data folder.
struct TAddUserServices
{
    std::function<std::unique_ptr<THourvaneCloudService>()> Cloud;
    QString UsersFile;
};

// The rights levels the dialog hands out, by radio button.
enum class TAddUserLevel : int32_t
{
    ReadWrite = 2,
    ReadOnly = 3,
    Personal = 4,
    Restricted = 5,
    Moderator = 10
};

// "Add user": the owner of a cloud project picks who joins it (one address, or a named group of
// addresses from "users.ini"), with which rights and settings; in edit mode the rights and
// settings of one member change. An address is validated with the service before OK is
// offered; a transport failure is told as such, never read as one of the service's answers.
class TAddUserForm : public QDialog
{
    Q_OBJECT

public:
    TAddUserForm(THourvane& root, TAddUserServices services = {}, QWidget* parent = nullptr);
    ~TAddUserForm() override;

    // True on OK: the addresses (";" between those of a group), the rights level and the
    // settings text.
    bool Execute(const QString& projectName, int32_t projectID, QString& userEmail,
                 int32_t& userLevel, QString& userSettings);
    // The member's rights and settings; the settings the dialog does not show are kept.
    bool ExecuteEdit(const QString& projectName, int32_t projectID, const QString& userEmail,
                     int32_t& userLevel, QString& userSettings);

    // The users file's group lines and addresses (also what the e-mail box offers).
    const QStringList& UsersFileLines() const { return fUsers; }

protected:
    void done(int result) override;

private:
    void LoadUsersFile(const QString& fileName);
    void ReadChoices();
    void WriteChoices() const;
    void Prepare(const QString& projectName, int32_t projectID);
    void ContentChanged();
    // Return validates the typed address until it is accepted, then adds it.
    void UpdateDefaultButton();
    void Validate();
    void RightsClicked();
    // The addresses of the group whose "[" line is exactly Group.
    QStringList ExpandUserGroup(const QString& group) const;
    void SetMessage(const QString& text, bool good);
    int32_t Level() const;
    QRadioButton* RightsButton(int index) const;
    void ReadOutputs(int32_t& userLevel, THourvaneCloudSettings& settings) const;

    std::unique_ptr<Ui::TAddUserForm> ui;
    THourvane& fRoot;
    TAddUserServices fServices;
    QStringList fUsers;
    int32_t fProjectID = 0;
    bool fEditMode = false;
};

// The drop-down's "Add user": the dialog, then each address added to the project in turn; the
// first refusal stops and is told. True when the dialog was confirmed (the list is read again).
bool AddProjectUsersThroughDialog(THourvane& root, QWidget* parent, const QString& projectName,
                                  int32_t projectID, TAddUserServices services = {});
// "Edit user": the dialog in edit mode for the member, then its new rights and settings sent.
bool EditProjectUserThroughDialog(THourvane& root, QWidget* parent, const QString& projectName,
                                  int32_t projectID, const QString& email,
                                  TAddUserServices services = {});

#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TFloatGrid;
class TJSON;
class THourvane;
class THourvaneProjectInfoList;

using TCloudUserList = std::vector<std::pair<QString, int32_t>>;

// What the new project dialog asks of the cloud service. The program uses the service (the
// listing on its worker thread); tests answer from the test itself.
class TNewProjectCloud
{
public:
    using TListed =
        std::function<void(int32_t response, std::unique_ptr<THourvaneProjectInfoList> projects,
                           const TCloudUserList& users)>;
    virtual ~TNewProjectCloud() = default;
    // Queues the listing of the account's cloud projects and users; Done runs later on the
    // main thread, and only while Owner is still registered for cloud results.
    virtual void ListProjectsAndUsers(QObject* owner, TListed done) = 0;
    // 0 with the new id, else the service's or the transport's code.
    virtual int32_t AddProject(const QString& name, int32_t color, TJSON* users,
                               int32_t& projectID) = 0;
    virtual QString CodeStr(int32_t code) = 0;
};
// What the dialog is handed to reach the cloud; empty: the cloud service.
using TNewProjectCloudFactory = std::function<std::unique_ptr<TNewProjectCloud>()>;

// "New project": the name of a new project and whether it is local, a new cloud project
// (created at once, optionally with members of the account) or a link to a cloud project that
// has no local copy yet. It returns the name and the cloud id; the caller makes the project.
class TNewProjectForm : public QDialog
{
    Q_OBJECT

public:
    enum TResult : int
    {
        nrCancelled = 0,
        nrConfirmed = 1,
        nrRegister = 2 // the registration label: the caller opens the cloud account menu
    };
    enum TChoice : int
    {
        chLocal = 0,
        chNewCloud = 1,
        chLink = 2
    };

    TNewProjectForm(THourvane& root, QWidget* parent = nullptr,
                    const TNewProjectCloudFactory& cloud = {});
    ~TNewProjectForm() override;

    static int ExecuteNewProject(THourvane& root, QString& projectName, int32_t& projectID,
                                 bool enableCloud, QWidget* parent = nullptr,
                                 const TNewProjectCloudFactory& cloud = {});
    int Execute(QString& projectName, int32_t& projectID, bool enableCloud);

    // The listing's answer (public for the cloud seam).
    void Listed(int32_t response, std::unique_ptr<THourvaneProjectInfoList> projects,
                const TCloudUserList& users);
    // The member array of the ticked rows; null when none is ticked.
    std::unique_ptr<TJSON> MemberArray() const;

private:
    void PrepareCloud(bool enableCloud);
    void ChooseNewCloud();
    void ChooseLink();
    void ChooseLocal();
    void ProjectNameEdited();
    void RemoteNameEdited();
    void LinkChanged();
    void ShowUsers();
    void Collapse();
    void Accept();
    int LinkIndex() const;

    THourvane& fRoot;
    std::unique_ptr<TNewProjectCloud> fCloud;
    QString fProjectName;
    int32_t fProjectID = 0;
    int fDefaultSetting = 0;
    std::unique_ptr<THourvaneProjectInfoList> fProjects;
    TCloudUserList fUsers;
    bool fNameEdited = false;
    bool fRemoteEdited = false;

    QLineEdit* edProjectName = nullptr;
    QRadioButton* rbLocal = nullptr;
    QRadioButton* rbNewCloud = nullptr;
    QRadioButton* rbLink = nullptr;
    QLineEdit* edRemoteProjectName = nullptr;
    QComboBox* cbCloudProjects = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnUsers = nullptr;
    QLabel* lbRegister = nullptr;
    QWidget* pnUsers = nullptr;
    TFloatGrid* fgUsers = nullptr;
};

// The add-project road of the tray and the move dialog: the dialog, then on confirmation a new
// project at the end of the root's list, named uniquely, with the cloud id and, for a cloud
// project, fully synchronised; the tray's buttons rebuilt. The new project's serial, or 0.
// Result gets the dialog's result.
int64_t AddProjectThroughDialog(THourvane& root, QWidget* parent, int* result = nullptr,
                                const TNewProjectCloudFactory& cloud = {});

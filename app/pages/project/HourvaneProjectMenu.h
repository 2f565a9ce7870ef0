#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QMenu;
class THourvane;
class THourvaneListBox;
class THourvaneProject;

// The project list's companion: its start-stop clicks, its drops and the menu of a project
// (the right button or the row's right edge). The menu's commands go out as signals naming the
// project the menu was opened on; a command is enabled only while a receiver is connected, the
// window did not withhold it (SetCommandAvailable) and the user's rights allow it. The menu
// keeps the project it was opened on only as a key and looks it up when a command runs, so a
// project deleted while the menu is open makes the command do nothing.
class THourvaneProjectMenu : public QObject
{
    Q_OBJECT

public:
    enum class TCommand : uint8_t
    {
        CreateReport,
        MakeInvoice,
        ToggleTimerInPast,
        ProjectSettings,
        ChangeIcon,
        DeleteProject
    };

    explicit THourvaneProjectMenu(THourvane& root, QObject* parent = nullptr);
    ~THourvaneProjectMenu() override;
    THourvaneProjectMenu(const THourvaneProjectMenu&) = delete;
    THourvaneProjectMenu& operator=(const THourvaneProjectMenu&) = delete;

    // Binds the list's OnStartStop, OnPopup and OnOrderChanged to the handlers below.
    void ConnectProjectList(THourvaneListBox& list);
    // A press on a project's icon: its timer starts or stops.
    void StartStop(THourvaneProject* project);
    // Prepares the menu for the project and pops it up at the list's client point.
    void Popup(THourvaneListBox* list, THourvaneProject* project, int x, int y);
    // Enabled items by receivers and the user's rights, the archive item's caption.
    void Prepare(THourvaneProject* project);
    // The project of the last menu; null once it left the model.
    THourvaneProject* PopupProject() const;

    void SetCommandAvailable(TCommand command, bool available);
    QAction* CommandAction(TCommand command) const;
    QAction* ArchiveAction() const { return fArchive; }
    QMenu& Menu() { return *fMenu; }

Q_SIGNALS:
    // Each names the project the menu was opened on by its serial, while it is still in the
    // model.
    void CreateReportRequested(int64_t projectSerial);
    void MakeInvoiceRequested(int64_t projectSerial);
    void ToggleTimerInPastRequested(int64_t projectSerial);
    void ProjectSettingsRequested(int64_t projectSerial);
    void ChangeIconRequested(int64_t projectSerial);
    void DeleteProjectRequested(int64_t projectSerial);
    // A drop changed the projects' order, group or archive state, or the archive item ran.
    void OrderChanged();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    struct TCommandState
    {
        QAction* Action = nullptr;
        void (THourvaneProjectMenu::*Signal)(int64_t) = nullptr;
        bool Available = true;
        bool Allowed = true;
    };

    void Build();
    void UpdateCommands();
    void Run(TCommand command);
    void ToggleArchive();

    THourvane& fRoot;
    std::unique_ptr<QMenu> fMenu;
    QAction* fArchive = nullptr;
    std::array<TCommandState, 6> fCommands;
    int64_t fPopupProject = 0; // serial
    QPointer<THourvaneListBox> fList;
};

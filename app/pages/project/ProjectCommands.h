#pragma once

#include "controls/HourvaneShell.h"
#include "core/model/ProjectRoads.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class IHourvaneShell;
class QProgressDialog;
class THourvane;
class THourvaneActivityList;
class THourvaneProjectInfoList;
class THourvaneProjectPage;

// The questions and refusals of the project commands, as the user reads them.
namespace ProjectCommandTexts {
QString CannotDeleteActive(const QString& name);
QString DeleteCloudProject(const QString& name);
QString DeleteProject(const QString& name);
QString InvoicedActivities(const QString& name);
// The cloud selection's one question for the local copies that leave: how many projects and
// activities, and the names of the first few.
QString RemoveCloudCopies(int projects, int activities, const QStringList& names);
QString UnsentChanges(const QString& name);
inline constexpr const char* CannotMergeActive =
    "Cannot merge an active project. Please stop the Hourvane first";
inline constexpr const char* SelectToCopy = "Please select activities to copy";
inline constexpr const char* SelectToMove = "Please select activities to move";
inline constexpr const char* NotInvoiceable = "This project cannot be invoiced";
inline constexpr const char* NothingToInvoice =
    "There are no activities to invoice in this project.";
} // namespace ProjectCommandTexts

// The project page's commands on whole projects and groups of activities: add and delete a
// project (a cloud project posted first and removed only once its changes are sent, else
// asked, No by default), toggle the timer in the past, copy and move, merge, close, the invoice
// seeds, the cloud selection, export and import, the settings drop-down's requests and the
// page's refresh. Every dialog and question may run a nested event loop in which the
// refresher, a tray click or a cloud merge refill the table or free projects and activities: a
// command therefore holds a project serial and activity keys across them, looks them up
// afterwards and skips what is gone. What it opens comes from the page's dialogs; what it asks
// of the window, through the page's bindings and the shell.
class TProjectCommands
{
public:
    TProjectCommands(THourvaneProjectPage& page, IHourvaneShell& shell, THourvane& root);

    void btnAddProjectClick();
    // Nothing for a project gone; AskFirst: the confirmation and the refresh (false for
    // the cloud selection). True when the project left.
    bool DeleteProject(bool askFirst, int64_t projectSerial);
    void ToggleTimerInPast(int64_t projectSerial);
    void CopyMoveActivities(bool isCopy);
    void MergeProjects();
    void btnAddToInvoiceClick();
    void MakeInvoiceOf(int64_t projectSerial);
    // "Select cloud projects": the listing runs in the background (its box, shown once it takes
    // a moment, cancels it), then the two-list dialog over the page it was asked from, then
    // the copies that leave and the projects that come. False when it did not start (unbound,
    // or one runs already).
    bool SelectCloudProjects();
    bool CloudSelectionRunning() const { return !fCloudSelection.isNull(); }
    void CloseActivities(bool all);
    void ExportActivities();
    void ImportActivities();
    // The settings drop-down of the selected project (or a project of the list) under
    // btnProjectMenu.
    void btnProjectMenuClick();
    void OpenProjectSettings(int64_t projectSerial);
    // The drop-down's update requests: 0 the header and table again, 1 the whole page, 2
    // the filter lists, 4 the picture dialog.
    void PopupRequireUpdate(int eventType);
    // The drop-down closed: the table's task list is rebuilt on next use, the totals again.
    void DropDownClosed();
    // The list, the tray popup and the table all again.
    void RefreshProjectPage();

private:
    // DeleteProject's road; PostFirst: a cloud project's unsent changes are sent before the
    // question about them (the cloud selection sent them already).
    bool RemoveProject(bool askFirst, bool postFirst, int64_t projectSerial);
    bool Ask(const QString& text);
    void Tell(const QString& text);
    // The activities of the selected rows when the selection spans listed rows, else of all.
    std::vector<TActivityKey> ChosenActivities() const;
    void FillActivityList(const std::vector<TActivityKey>& keys, THourvaneActivityList& list);
    void RunInvoice(THourvaneActivityList& list, bool allowSelected);
    THourvaneProject* SelectedProject() const;
    void CloudProjectsListed(const std::shared_ptr<THourvaneProjectInfoList>& listed,
                             const QString& failure);
    void KeepCloudProjects(const QList<QPair<int32_t, QString>>& chosen);
    void EndCloudSelection();

    THourvaneProjectPage& fPage;
    IHourvaneShell& fShell;
    THourvane& fRoot;
    // The running "Select cloud projects" and the page it was asked from.
    QPointer<QObject> fCloudSelection;
    THVANPageType fCloudSelectionPage = pptProject;
    QPointer<QProgressDialog> fCloudSelectionWait;
};

#pragma once

#include "app/tray/ProjectButton.h"
#include "app/tray/ProjectQuestionList.h"
#include "core/model/ProjectData.h"

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class THourvane;
class THourvaneProject;
class TJvFormDesktopAlert;

// What "Add activity" chose: the activity to start.
struct TPopupActivityChoice
{
    double Start = 0;
    QString Task;
    QString Status;
    QString Description;
};

// The dialogs the popup's project menu runs, handed in by the main window (the tray does not
// reach the dialogs itself). Both run a nested event loop and return true when confirmed.
// NotBefore (0: none) is the earliest moment they may return: the running activity's start.
using TSelectTimeDialog = std::function<bool(double& time, QPoint& windowPos, double notBefore)>;
using TAddActivityDialog = std::function<bool(QPoint& windowPos, const THourvaneProject& project,
                                              TPopupActivityChoice& choice, double notBefore)>;

// The popup's body: the tiles, the questions, the running tile's description edit and task
// button, the project and task menus; lays the whole window out.
class TProjectButtons : public QObject
{
    Q_OBJECT

public:
    TProjectButtons(TJvFormDesktopAlert& parent, THourvane& root);
    ~TProjectButtons() override;

    TJvFormDesktopAlert& Parent() const { return fParent; }
    TProjectTotals* Totals() const { return fTotals; }
    void SetTotals(TProjectTotals* value) { fTotals = value; }
    THVanLayout Layout() const { return fLayout; }
    void SetLayout(THVanLayout value);
    TProjectQuestionList& Questions() { return *fQuestions; }
    QMenu& ProjectMenu() const { return *fProjectMenu; }
    QMenu& TaskMenu() const { return *fTaskPopupMenu; }
    QLineEdit& InfoEdit() const { return *fInfoEdit; }
    TAeroButton& TaskButton() const { return *fbtnTask; }
    QPoint TimeWindowPosition() const { return fTimeWindowPosition; }
    void SetTimeWindowPosition(const QPoint& value) { fTimeWindowPosition = value; }
    QPoint ActivityWindowPosition() const { return fActivityWindowPosition; }

    TProjectButton* Add(TProjectData* data);
    void Clear();
    int Count() const { return static_cast<int>(fItems.size()); }
    TProjectButton* GetButton(int index) const { return fItems[static_cast<size_t>(index)]; }
    TProjectButton* GetButtonByData(const TProjectData* data) const;
    TProjectButton* GetButtonByID(int32_t id) const;
    void RemoveProject(const TProjectData* project);
    // The running project among the tiles, or null.
    TProjectData* ActiveProject() const;
    void ReAlign();
    // Every tile repaints itself.
    void RefreshButtons();
    // Every tile of a running project repaints itself.
    void RefreshRunning();

    // --- Commands ---
    void PausePlayClick(TProjectButton* sender);
    // Opens the project menu of a tile at the anchor of the popup's position; returns once
    // the menu closed and its command ran.
    void OpenProjectMenu(TProjectButton* tile, const QPoint* atScreen = nullptr);
    // The menu's command on the project with that serial (or, without serial, Data).
    void ProjectMenuCommand(int tag, int64_t serial, TProjectData* data);
    void TaskButtonClick();
    void TaskMenuClick(const QString& task);
    void InfoEditCommit();
    // Where the project menu opens for a tile (screen coordinates, before the menu's size).
    QPoint ProjectMenuTopLeft(const TProjectButton& tile, const QSize& menu) const;
    QPoint TaskMenuTopLeft(const QSize& menu) const;

    // The dialogs of the project menu; unset, their commands do nothing.
    TSelectTimeDialog SelectTime;
    TAddActivityDialog AddActivity;
    // The height the tiles may fill (80 % of it); the window's screen by default.
    std::function<int()> ScreenHeight;
    // Called by ReAlign with the window size it computed.
    std::function<void(const QSize& size)> OnLaidOut;
    // The id of the activity the info edit was filled from (0: none).
    int64_t InfoEditActivity() const { return fInfoActivity; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTaskMenu();
    static void Redraw(TProjectButton& tile);
    void EndInfoEditing();
    void InfoEditChanged(const QString& text);
    void ShowTaskCaption(const QString& task);
    // The project of a serial (or Data when there is none) after a nested loop; null when gone.
    TProjectData* Resolve(int64_t serial, TProjectData* data) const;

    // The running activity's id; 0 when none runs.
    int64_t RunningActivityID() const;

    TJvFormDesktopAlert& fParent;
    THourvane& fRoot;
    std::vector<TProjectButton*> fItems;
    QLineEdit* fInfoEdit = nullptr;
    QAction* fInfoEnter = nullptr;
    TAeroButton* fbtnTask = nullptr;
    std::unique_ptr<QMenu> fTaskPopupMenu;
    std::unique_ptr<QMenu> fProjectMenu;
    QStringList fTaskNames;
    TProjectTotals* fTotals = nullptr;
    THVanLayout fLayout = ptlDefault;
    std::unique_ptr<TProjectQuestionList> fQuestions;
    QPoint fTimeWindowPosition{-1, -1};
    QPoint fActivityWindowPosition{-1, -1};
    int64_t fInfoActivity = 0;
    bool fFilling = false;
    // The tile whose menu is open and its serial, for the menu's command.
    int64_t fMenuSerial = 0;
    TProjectData* fMenuData = nullptr;
    int fMenuTag = 0;
};

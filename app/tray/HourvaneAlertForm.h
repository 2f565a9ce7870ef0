#pragma once

#include "controls/AeroPanel.h"
#include "core/model/HourvanePopup.h"
#include "core/model/ProjectData.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class THourvaneProject;
class TImageList;
class TJvFormDesktopAlert;
class TProjectButtons;
class TProjectQuestionList;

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

// Where a menu opens beside an anchor: its top-left corner when Anchor is the corner the
// alignment names (right: the menu's right edge at the anchor; bottom: its bottom edge).
QPoint AlignedMenuTopLeft(const QPoint& anchor, const QSize& menu, bool alignRight,
                          bool alignBottom);

// What a user of this project may do from a tile: start its timer (anyone who may book time,
// restricted members too) and date a switch back or add an activity (editors only). Stopping
// is always allowed. A tile of something other than a model project allows everything.
bool PopupMayStart(const TProjectData* project);
bool PopupMayEditTime(const TProjectData* project);

// One project's tile in the popup: the play or pause zone at the left, the menu zone at the
// right. Keeps the project's serial, so commands that wait in a nested loop find the project
// again, or nothing when it went meanwhile.
class TProjectButton : public TAeroButton
{
    Q_OBJECT

public:
    TProjectButton(TProjectButtons& list, TProjectData* project, int index);

    TProjectData* Data() const { return fData; }
    int64_t Serial() const { return fSerial; }
    int Index() const { return fIndex; }
    std::function<void(TProjectButton* sender)> OnPausePlayClick;

    // The zones, in tile coordinates.
    bool InStartZone(const QPoint& point) const;
    bool InMenuZone(const QPoint& point) const;

protected:
    void DrawCustomContent(QPainter& canvas, bool& drawDefault) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TProjectButtons& fProjects;
    TProjectData* fData;
    int64_t fSerial = 0;
    int fIndex;
};

// A yes-or-no question in the popup, between the header and the tiles; with a time-out it
// counts down and answers No by itself.
class TProjectQuestion : public TAeroPanel
{
    Q_OBJECT

public:
    TProjectQuestion(TProjectQuestionList& list, QWidget* parent);
    ~TProjectQuestion() override;

    QString HeaderText() const;
    void SetHeaderText(const QString& value);
    QString CaptionText() const;
    void SetCaptionText(const QString& value);
    QString TimeText() const;
    void* Data() const { return fData; }
    int32_t DataType() const { return fDataType; }
    int32_t TimeOut() const { return fTimeOut; }
    void SetTimeOut(int32_t value);
    bool Answered() const { return fAnswered; }
    TAeroButton* YesButton() const { return fYes; }
    TAeroButton* NoButton() const { return fNo; }

    // The height the panel needs at its current width.
    int QuestionHeight() const;
    // Places the labels and buttons for the panel's size.
    void Arrange();
    // One second of the countdown (the timer's tick).
    void QuestionCountdown();
    // Asks the refresher for the texts as of now; true when they changed.
    bool RefreshTexts();
    // Answers once; the panel then goes.
    void QuestionAnswered(bool confirmed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TProjectQuestionList;
    void PlaceTimeLabel();

    TProjectQuestionList& fQuestions;
    QLabel* fHeaderLabel = nullptr;
    QLabel* fCaptionLabel = nullptr;
    QLabel* fTimeLabel = nullptr;
    TAeroButton* fYes = nullptr;
    TAeroButton* fNo = nullptr;
    void* fData = nullptr;
    TQuestionEvent fOnResponse;
    TQuestionTexts fRefresher;
    int32_t fDataType = 0;
    int32_t fTimeOut = 0;
    bool fAnswered = false;
    QTimer fTimer;
    QTimer fRefreshTimer;
};

// The open questions of the popup, in the order they were asked.
class TProjectQuestionList
{
public:
    explicit TProjectQuestionList(TProjectButtons& projects) : fProjectButtons(projects) {}
    ~TProjectQuestionList();
    TProjectQuestionList(const TProjectQuestionList&) = delete;
    TProjectQuestionList& operator=(const TProjectQuestionList&) = delete;

    // Null, adding nothing, when a question of the data type is open.
    TProjectQuestion* Add(const QString& header, const QString& text, void* data, int32_t dataType,
                          TQuestionEvent onResponse, int32_t timeOut);
    int Count() const { return static_cast<int>(fItems.size()); }
    TProjectQuestion* GetQuestion(int index) const { return fItems[static_cast<size_t>(index)]; }
    TProjectQuestion* ByDataType(int32_t dataType) const;
    // Takes the panel out (it goes once the events in progress are done) and lays out again.
    void RemoveQuestion(TProjectQuestion* question);
    // Every open question's refresher.
    void RefreshTexts();
    // Gives an open question its refresher; it runs about once a minute from now on.
    void SetRefresher(TProjectQuestion* question, TQuestionTexts refresher);
    TProjectButtons& ProjectButtons() const { return fProjectButtons; }

private:
    TProjectButtons& fProjectButtons;
    std::vector<TProjectQuestion*> fItems;
};

// The popup's body: the tiles, the questions, the running tile's description edit and task
// button, the project and task menus; lays the whole window out.
class TProjectButtons : public QObject
{
    Q_OBJECT

public:
    explicit TProjectButtons(TJvFormDesktopAlert& parent);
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

    TJvFormDesktopAlert& fParent;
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

// A small image button of the popup (minimize, "Administer"): the image, and the caption
// beside it when there is one.
class TJvDesktopAlertButton : public QWidget
{
    Q_OBJECT

public:
    explicit TJvDesktopAlertButton(QWidget* parent);
    void SetImages(const TImageList* images) { fImages = images; }
    void SetImageIndex(int index);
    int ImageIndex() const { return fImageIndex; }
    void SetCaption(const QString& caption);
    const QString& Caption() const { return fCaption; }
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const TImageList* fImages = nullptr;
    int fImageIndex = -1;
    QString fCaption;
    bool fPressed = false;
    bool fHot = false;
};

// The popup window: a dark frameless tool window that stays on top and does not take the
// focus when it shows. Header (the tray icon's frame, "Hourvane", the total), the questions
// and tiles of its TProjectButtons, and a footer with "Administer" and the menu symbol.
class TJvFormDesktopAlert : public QWidget
{
    Q_OBJECT

public:
    TJvFormDesktopAlert();
    ~TJvFormDesktopAlert() override;

    TProjectButtons& Projects() { return *fProjects; }
    const TImageList* IconImageList() const { return fIconImageList; }
    void SetIconImageList(const TImageList* value);
    int IconImageIndex() const { return fIconImageIndex; }
    // A frame of the tray icon: repaints the icon square and the menu symbol only; the total
    // and the running tile at most every 15 s.
    void SetIconImageIndex(int value);
    // Drops the cached total; the header repaints.
    void RefreshHeader();
    // The cached total ("" until the next paint).
    const QString& TotalText() const { return fTotalText; }

    bool Moveable = true;
    bool MoveAnywhere = true;
    bool Closeable = true;
    // The position of the popup, for where its menus open.
    TJvDesktopAlertPosition Position = dapBottomRight;
    void SetTrayMenu(QMenu* menu) { fTrayMenu = menu; }
    QMenu* TrayMenu() const { return fTrayMenu; }

    QRect HeaderIconRect() const;
    QRect HamburgerRect() const;
    QRect HeaderRect() const;
    TJvDesktopAlertButton& MinimizeButton() const { return *tbMinimize; }
    TJvDesktopAlertButton& PropertiesButton() const { return *tbProperties; }

    // The close command: the question "Close Hourvane?", 10 s.
    void acCloseExecute();
    void OnHamburgerClick();
    QPoint HamburgerMenuTopLeft(const QSize& menu) const;

    // Raised to the owner: the project, or null for the popup itself.
    THourvanePopupEvent OnProperties;
    THourvanePopupEvent OnExport;
    THourvanePopupEvent OnReport;
    std::function<void()> OnTerminate;
    // The window hid (a close of any kind).
    std::function<void()> OnClose;
    // The user moved the window by dragging it.
    std::function<void(const QPoint& topLeft)> OnUserMove;
    // Called before the window shows: questions refresh their texts.
    std::function<void()> OnShowing;

    void RaiseProperties(TProjectData* project);
    void RaiseExport(TProjectData* project);
    void RaiseReport(TProjectData* project);

    // Paints counted, for the header's tests.
    int HeaderPaints() const { return fHeaderPaints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AddIntroSteps();
    void PaintHeaderIcon(QPainter& canvas);
    void PlaceFooter();
    bool DragZone(const QPoint& point) const;

    std::unique_ptr<TProjectButtons> fProjects;
    QString fTotalText;
    const TImageList* fIconImageList = nullptr;
    int fIconImageIndex = 0;
    QPointer<QMenu> fTrayMenu;
    TJvDesktopAlertButton* tbMinimize = nullptr;
    TJvDesktopAlertButton* tbProperties = nullptr;
    uint64_t fLastActiveProjectUpdate = 0;
    int fHeaderPaints = 0;
    // A drag without a window manager: the window follows the pointer.
    bool fDragging = false;
    QPoint fDragOffset;
    bool fUserMoving = false;
};

// The popup's drawing font: the face of AlertFontType at a size in points.
QFont AlertFont(bool light, int points, bool bold = false);

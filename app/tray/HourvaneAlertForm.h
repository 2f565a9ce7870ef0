#pragma once

#include "app/tray/AlertLayout.h"
#include "app/tray/HourvaneAlertButton.h"
#include "app/tray/ProjectButtons.h"
#include "core/model/HourvanePopup.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class THourvane;
class TImageList;

// The popup window: a dark frameless tool window that stays on top and does not take the
// focus when it shows. Header (the tray icon's frame, "Hourvane", the total), the questions
// and tiles of its TProjectButtons, and a footer with "Administer" and the menu symbol.
class TJvFormDesktopAlert : public QWidget
{
    Q_OBJECT

public:
    explicit TJvFormDesktopAlert(THourvane& root);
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
    // Whether "Export" and "Create report" have a receiver; unset: whether the event is set.
    // A command without one shows disabled.
    std::function<bool()> CanExport;
    std::function<bool()> CanReport;
    bool ExportAvailable() const { return CanExport ? CanExport() : OnExport != nullptr; }
    bool ReportAvailable() const { return CanReport ? CanReport() : OnReport != nullptr; }
    std::function<void()> OnTerminate;
    // The window hid (a close of any kind).
    std::function<void()> OnClose;
    // The user moved the window by dragging it.
    std::function<void(const QPoint& topLeft)> OnUserMove;
    // A move of the program's own: never taken for the user's, even while a drag that the
    // window manager ran has not told its end.
    void MoveTo(const QPoint& topLeft);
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

#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QWidget;
class THourvane;
class THourvaneHeader;
class THourvaneListBox;
class THourvaneProjectPage;
class THourvaneTray;
class TPopupWiring;
class TTrayIcon;

// What the tray needs of the window: the window itself (its frame the popup keeps clear of,
// the parent of the new project dialog), its way to the front, and the parts that show the
// project a popup asks for and the timer's frames.
class ITrayWindow
{
public:
    virtual ~ITrayWindow() = default;
    virtual QWidget& Widget() = 0;
    virtual void FormProperties(QObject* sender) = 0;
    virtual THourvaneListBox* ProjectList() const = 0;
    // Null until the project page is made.
    virtual THourvaneProjectPage* ProjectPage() const = 0;
    virtual THourvaneHeader& Header() const = 0;
};

// The window's side of the notification area: the tray icon with its frames, hint, balloons
// and menus, and the tray popup bound to the window. A click on the icon shows or hides the
// popup; the menu's and the popup's requests reach the window or go out as signals; a later
// start of the program brings the icon back and shows the program. The popup and the tray
// belong to the root, which outlives the window: both let go of it when this goes.
class TTrayWiring : public QObject
{
    Q_OBJECT

public:
    TTrayWiring(THourvane& root, ITrayWindow& window, std::unique_ptr<TTrayIcon> icon);
    ~TTrayWiring() override;

    THourvaneTray& Tray() const { return *fTray; }
    // Whether a notification area holds the icon now: one may come up after the program (a
    // panel that starts later in the session) and may go away again.
    bool HasHost() const;
    // Without a notification area the window is the only way in; on a first run the user sees
    // what was made, the popup too, in the corner nearest the icon.
    void ShowAtStart(bool firstRun, bool windowAtStart);
    // A later start of the program, with its command line.
    void InstanceMessageReceived(const QString& commandLine);

Q_SIGNALS:
    void TerminateRequested();
    // A report of the project by its serial; -1 for all projects.
    void ReportRequested(int64_t serial);
    // "Add project..." made a project while the project page was not made yet.
    void ProjectAdded();

private:
    void WirePopup();
    // A frame changes the timer glyph alone.
    void Animated();

    THourvane& fRoot;
    ITrayWindow& fWindow;
    std::unique_ptr<THourvaneTray> fTray;
    std::unique_ptr<TPopupWiring> fPopup;
};

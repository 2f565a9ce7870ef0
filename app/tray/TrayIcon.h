#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

// The icon a balloon carries.
enum TBalloonFlags : uint8_t
{
    bfNone,
    bfInfo,
    bfWarning,
    bfError
};

// The notification-area icon as the shell drives it. The desktop's own icon sits behind
// TSystemTrayIcon; TRecordingTrayIcon keeps what it was told, so the shell's tray logic runs
// the same on a desktop without a tray host and in tests.
class TTrayIcon
{
public:
    virtual ~TTrayIcon() = default;

    // Whether a tray host shows icons on this desktop (a StatusNotifierItem watcher with a
    // host on the session bus, or an XEmbed system tray).
    virtual bool HostAvailable() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    virtual void SetIcon(const QIcon& icon) = 0;
    virtual void SetToolTip(const QString& text) = 0;
    // The menu of a right click (not owned).
    virtual void SetContextMenu(QMenu* menu) = 0;
    // The icon's place on the screen; empty where the host does not tell it (StatusNotifierItem
    // hosts do not, XEmbed trays do).
    virtual QRect Geometry() const { return QRect(); }
    // A balloon; a new one replaces the one showing.
    virtual void ShowMessage(const QString& title, const QString& text, TBalloonFlags flags,
                             int timeOutMs) = 0;

    // A left click on the icon.
    std::function<void()> OnClick;
    // A click on the balloon; only some hosts report it.
    std::function<void()> OnMessageClicked;
};

// QSystemTrayIcon underneath.
class TSystemTrayIcon : public TTrayIcon
{
public:
    TSystemTrayIcon();
    ~TSystemTrayIcon() override;

    bool HostAvailable() const override;
    void SetVisible(bool visible) override;
    bool Visible() const override;
    void SetIcon(const QIcon& icon) override;
    void SetToolTip(const QString& text) override;
    void SetContextMenu(QMenu* menu) override;
    void ShowMessage(const QString& title, const QString& text, TBalloonFlags flags,
                     int timeOutMs) override;
    QRect Geometry() const override;

    QSystemTrayIcon* Native() const { return fIcon.get(); }

private:
    std::unique_ptr<QSystemTrayIcon> fIcon;
};

// Keeps every call; Click and ClickMessage act as the user would.
class TRecordingTrayIcon : public TTrayIcon
{
public:
    struct TMessage
    {
        QString Title;
        QString Text;
        TBalloonFlags Flags;
        int TimeOutMs;
    };

    explicit TRecordingTrayIcon(bool hostAvailable = true) : fHostAvailable(hostAvailable) {}

    bool HostAvailable() const override { return fHostAvailable; }
    // A notification area that comes up, or goes, while the program runs.
    void SetHostAvailable(bool available) { fHostAvailable = available; }
    void SetVisible(bool visible) override { fVisible = visible; }
    bool Visible() const override { return fVisible; }
    void SetIcon(const QIcon& icon) override
    {
        fIcon = icon;
        ++fIconChanges;
    }
    void SetToolTip(const QString& text) override { fToolTip = text; }
    void SetContextMenu(QMenu* menu) override { fMenu = menu; }
    QRect Geometry() const override { return fGeometry; }
    void SetGeometry(const QRect& geometry) { fGeometry = geometry; }
    void ShowMessage(const QString& title, const QString& text, TBalloonFlags flags,
                     int timeOutMs) override
    {
        fMessages.push_back({title, text, flags, timeOutMs});
    }

    void Click()
    {
        if (OnClick)
            OnClick();
    }
    void ClickMessage()
    {
        if (OnMessageClicked)
            OnMessageClicked();
    }

    const QIcon& Icon() const { return fIcon; }
    int IconChanges() const { return fIconChanges; }
    const QString& ToolTip() const { return fToolTip; }
    QMenu* ContextMenu() const { return fMenu; }
    const std::vector<TMessage>& Messages() const { return fMessages; }

private:
    bool fHostAvailable;
    bool fVisible = false;
    QIcon fIcon;
    int fIconChanges = 0;
    QString fToolTip;
    QMenu* fMenu = nullptr;
    QRect fGeometry;
    std::vector<TMessage> fMessages;
};

#pragma once

#include <QString>
#include <cstdint>

// How long the user has not touched keyboard or mouse, from the best source the session
// offers. Main thread only.

enum class TIdleSource
{
    XScreenSaver,           // the X server's screen saver extension
    GnomeIdleMonitor,       // org.gnome.Mutter.IdleMonitor on the session bus
    FreedesktopScreenSaver, // org.freedesktop.ScreenSaver on the session bus
    ProcessInput            // the last input this program itself received
};

QString IdleSourceName(TIdleSource source);

class IIdleTime
{
public:
    virtual ~IIdleTime() = default;
    // Milliseconds since the last input, and the source that answered.
    virtual uint64_t IdleMilliseconds(TIdleSource& source) = 0;
};

// The provider in force: the system's unless a test installed another (not owned; nullptr
// restores the system's).
IIdleTime& IdleTime();
void SetIdleTime(IIdleTime* provider);

// Records an input to this program now; the input watcher calls it for every key, button,
// wheel and mouse move the application receives.
void NoteUserInput();
// Installs the input watcher on the application object (once; nothing without one).
void InstallInputWatcher();

// The system's provider with its sources chosen explicitly, for tests: a source that is not
// allowed or not available is skipped. Never fails: the last input to this program answers
// when nothing else does, and no display or bus is needed.
class TSystemIdleTime : public IIdleTime
{
public:
    TSystemIdleTime(bool allowX11 = true, bool allowDBus = true);
    ~TSystemIdleTime() override;
    TSystemIdleTime(const TSystemIdleTime&) = delete;
    TSystemIdleTime& operator=(const TSystemIdleTime&) = delete;

    uint64_t IdleMilliseconds(TIdleSource& source) override;

private:
    bool QueryX11(uint64_t& ms);
    bool QueryDBus(uint64_t& ms, TIdleSource& source);

    bool fAllowX11;
    bool fAllowDBus;
    bool fX11Tried = false;
    void* fDisplay = nullptr; // Display*, kept open while the provider lives
    bool fX11Usable = false;
    bool fGnomeUsable = true;
    bool fFreedesktopUsable = true;
};

#pragma once

#include <cstdint>

// The main window's pages, in the order of the page bar.
enum THVANPageType : uint8_t
{
    pptProject,
    pptReport,
    pptConfig,
    pptInvoices,
    pptClients,
    pptUsers
};

// What a page, a dialog or a cloud screen asks of the main window, from whichever layer it
// lives in; the window implements it and hands it to what it makes. A page never reaches the
// window's own members.
class IHourvaneShell
{
public:
    virtual ~IHourvaneShell() = default;

    // --- The data file ---
    // Writes the data file now; True only when it is in place. ShowErrors: a failure is shown
    // in a message box, else in the tray's warning balloon.
    virtual bool SaveNow(bool showErrors) = 0;
    // Reads the data file again from the disk (after a restore or a cloud merge wrote it);
    // False when the load did not take place.
    virtual bool Reload() = 0;
    // When the data file was last read at start or written (a date-time serial); the hourly
    // save counts from it.
    virtual double LastSaveTime() const = 0;

    // --- Deferred refreshes (the work runs once a burst of requests is over) ---
    virtual void RequestProjectsUpdate() = 0;
    virtual void RequestTableUpdate(bool immediate) = 0;
    virtual void RequestGUIUpdate(bool immediate) = 0;
    // A timer start or stop is on disk within two seconds.
    virtual void RequestActivitySave() = 0;

    // --- Pages ---
    virtual THVANPageType CurrentPage() const = 0;
    // False when the page shown refused to be left (an edit it could not commit).
    virtual bool ShowPage(THVANPageType page) = 0;

    // --- Busy state ---
    // Long work (a synchronisation, an import) holds the shell busy: the periodic saves and
    // refreshes wait, the busy cursor shows. Nested holds count.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    virtual bool Busy() const = 0;
};

// A shell that answers and does nothing: a page made without a window (tests, benchmarks, a
// page shown on its own) talks to this one. Override what should be counted or answered.
class THourvaneIdleShell : public IHourvaneShell
{
public:
    bool SaveNow(bool) override { return true; }
    bool Reload() override { return true; }
    double LastSaveTime() const override { return 0; }
    void RequestProjectsUpdate() override {}
    void RequestTableUpdate(bool) override {}
    void RequestGUIUpdate(bool) override {}
    void RequestActivitySave() override {}
    THVANPageType CurrentPage() const override { return pptProject; }
    bool ShowPage(THVANPageType) override { return true; }
    void BeginBusy() override {}
    void EndBusy() override {}
    bool Busy() const override { return false; }
};

// Holds the shell busy for a scope.
class THourvaneShellBusy
{
public:
    explicit THourvaneShellBusy(IHourvaneShell& shell) : fShell(shell) { fShell.BeginBusy(); }
    ~THourvaneShellBusy() { fShell.EndBusy(); }
    THourvaneShellBusy(const THourvaneShellBusy&) = delete;
    THourvaneShellBusy& operator=(const THourvaneShellBusy&) = delete;

private:
    IHourvaneShell& fShell;
};

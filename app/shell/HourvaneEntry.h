#pragma once

#include <QString>

#include <functional>

// Which Qt platform plug-in the program asks for. An explicit QT_QPA_PLATFORM is kept;
// otherwise X11 wherever an X display exists (also inside a Wayland session, where the
// tray, balloons and the eyedropper need X), then Wayland. Empty when neither is there.
QString ChooseQpaPlatform(const std::function<QString(const char*)>& getEnv);

// Whether a start's command line (its arguments joined by blanks, as a later start hands it
// over) asks for the window: "--window" opens the main window instead of the tray popup.
bool AsksForWindow(const QString& commandLine);

// The program: chooses the platform, then runs until the user quits. Returns the exit code.
int HourvaneMain(int argc, char* argv[]);

// Delivers an event; an exception it raises goes to the error report (ShowException) instead of
// across the event loop. The application object's notify runs every event through it.
bool HourvaneGuardedNotify(const std::function<bool()>& deliver);

// Where error reports go: "Exception.log" in the settings folder, the support site's report
// page and mail address of this build.
void InstallErrorReport();

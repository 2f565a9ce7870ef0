#pragma once

#include <QString>

#include <functional>

// Which Qt platform plug-in the program asks for. An explicit QT_QPA_PLATFORM is kept;
// otherwise X11 wherever an X display exists (also inside a Wayland session, where the
// tray, balloons and the eyedropper need X), then Wayland. Empty when neither is there.
QString ChooseQpaPlatform(const std::function<QString(const char*)>& getEnv);

// The program: chooses the platform, then runs until the user quits. Returns the exit code.
int HourvaneMain(int argc, char* argv[]);

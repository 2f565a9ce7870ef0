#pragma once

#include "controls/HourvaneShell.h"

class QWidget;
class THourvane;
class THourvaneHeader;
class THourvaneListBox;
class THourvaneProjectPage;
class THourvaneTray;

// What the header needs of the window: the window itself (the parent of the browser's
// message, the context of every connection), the parts it paints from, and the page moves.
class IHeaderWindow
{
public:
    virtual ~IHeaderWindow() = default;
    virtual QWidget& Widget() = 0;
    virtual THourvaneHeader& Header() const = 0;
    virtual THourvaneListBox* ProjectList() const = 0;
    // Null until the tray is made.
    virtual THourvaneTray* TrayIcon() const = 0;
    // Null until the project page is made.
    virtual THourvaneProjectPage* ProjectPage() const = 0;
    virtual THVANPageType PageType() const = 0;
    virtual void SetPageType(THVANPageType value) = 0;
    // The page bar's click.
    virtual void OnPageChange(THVANPageType page) = 0;
};

// Binds the window's header once the tray and the project list are made: the model it
// repaints on, the tray's timer frame and the selected project's colour it paints, the page
// clicks to the window, the help button to the help balloons, the bug report to the browser,
// the web button to the project page's web links (where the user asked for the viewer), and a
// repaint on every change of the list's selection.
void WireMainFormHeader(IHeaderWindow& window, THourvane& root);

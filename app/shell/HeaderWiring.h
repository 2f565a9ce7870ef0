#pragma once

class THourvane;
class THourvaneMainForm;

// Binds the window's header once the tray and the project list are made: the model it
// repaints on, the tray's timer frame and the selected project's colour it paints, the page
// clicks to the window, the help button to the help balloons, the bug report to the browser,
// the web button to the project page's web links (where the user asked for the viewer), and a
// repaint on every change of the list's selection.
void WireMainFormHeader(THourvaneMainForm& window, THourvane& root);

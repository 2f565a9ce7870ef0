#pragma once

class QLabel;
class QPlainTextEdit;
class QSplitter;
class QWidget;
class THourvaneHeader;

// The main window's component tree under their given names: the update bar on top, the dark
// header, the page over the debug panel in a splitter, and in the page row the dark edge, the
// navigation column (its version label at the bottom) and a divider; the pages go in after the
// divider.
struct TMainFormComponents
{
    QWidget* pnlUpdate = nullptr;
    QWidget* pnlMain = nullptr;
    THourvaneHeader* pnlHeader = nullptr;
    QSplitter* spDebug = nullptr;
    QWidget* pnlPage = nullptr;
    QWidget* shPageEdge = nullptr;
    QWidget* pnlProjectNavigation = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* mmDebug = nullptr;
};

// Builds the tree into the window (its font and layout included).
TMainFormComponents BuildMainFormComponents(QWidget& window);

#pragma once

class QWidget;
class TTreeFilerNode;
class TQuickHelpIntro;

// The main window's steps of the intro tour, in the order the tour shows them: the project
// page's controls, the way back from the reports page, two columns of the activity table and
// the help button. Each step points at the window's child of its given name; a control the
// window does not have (yet) gets no step, so the tour never stops at an empty place. A step
// the tour already holds (a window made again in the same run) is pointed at the new control
// and keeps whether it was seen; steps made here take what `seen` (the data file's) says was
// seen. Returns the number of steps that point at a control.
int CreateMainFormIntro(TQuickHelpIntro& tour, QWidget& window, TTreeFilerNode* seen = nullptr);

// The help balloons' look (faces, sizes, width at the screen's scale) and the tour's pictures,
// set before anything shows a balloon.
void SetUpHelpLook(TQuickHelpIntro& tour);

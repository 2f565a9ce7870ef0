#pragma once

#include <functional>

class QWidget;
class THourvane;
class THourvaneListBox;
class THourvaneProjectMenu;
class THourvaneProjectPage;
class TProjectListFilters;

// Binds the project page's seams to the program's dialogs and the window's lists: the move,
// merge and invoice-scope dialogs, the new-project road, the select-time dialog, the picture
// dialog, the settings drop-down, the project list's refill and the tray's buttons; and the
// project menu's and list's commands to the page. Seams whose dialogs come later stay unbound,
// so their commands show disabled.
void WireProjectPage(THourvaneProjectPage& page, THourvane& root, QWidget& window,
                     THourvaneListBox& list, TProjectListFilters& filters,
                     THourvaneProjectMenu& menu);

// The product's home page of this build (empty when the build names none).
const char* HourvaneHomeUrl();

// The page header's logo square: the tray icon's frame, the running project's colour (the
// inactive colour without one).
void ShowProjectLogoFrame(THourvaneProjectPage& page, THourvane& root);

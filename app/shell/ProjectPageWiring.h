#pragma once

#include <functional>
#include <memory>

class QWidget;
class THourvane;
class THourvaneListBox;
class THourvaneProjectMenu;
class THourvaneProjectPage;
class TMainFormCloud;
class TProjectListFilters;
struct TProjectPageDialogs;

// The dialogs the project page is made with: the move, merge, invoice-scope and add-invoice
// dialogs, the new-project road, the select-time dialog, the picture dialog and the settings
// drop-down; Cloud: the window's cloud side once made (the account menu, the background fetch
// of chosen cloud projects).
// Dialogs that come later stay unbound, so their commands show disabled.
std::shared_ptr<TProjectPageDialogs> ProjectPageDialogs(THourvane& root, QWidget& window,
                                                        std::function<TMainFormCloud*()> cloud);

// Connects the project page's signals to the window's lists (the project list's refill, the
// tray's buttons, the filter lists) and the project menu's commands to the page, and hands it
// the project list.
void WireProjectPage(THourvaneProjectPage& page, THourvane& root, THourvaneListBox& list,
                     TProjectListFilters& filters, THourvaneProjectMenu& menu);

// The product's home page of this build (empty when the build names none).
const char* HourvaneHomeUrl();

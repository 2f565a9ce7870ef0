#pragma once

#include <memory>

class IHourvaneShell;
class QWidget;
class TDataFileOps;
class THourvane;
class THourvaneMainForm;
class THVANSettingsFrame;

// Makes the settings page over the root with its host answered by the window: the project list's
// grouping, the update channel, the debug panel, the data file's name, operations and saves in
// flight, the relocation and price-change dialogs. The host lives as long as the page. The window
// connects the page's signals.
THVANSettingsFrame* MakeSettingsPage(IHourvaneShell& shell, THourvane& root,
                                     THourvaneMainForm& window,
                                     std::shared_ptr<TDataFileOps> fileOps, QWidget* parent);

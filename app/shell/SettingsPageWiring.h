#pragma once

#include <memory>

class IHourvaneShell;
class QWidget;
class TDataFileOps;
class THourvane;
class THourvaneListBox;
class THVANSettingsFrame;
class TMainFormCare;
class TMainFormDataFile;

// Makes the settings page over the root with its host answered by the pieces of the window it
// asks: the project list's grouping, the data file (its name, the update channel in its keys,
// the saves in flight), the debug panel, the disk operations, the relocation and price-change
// dialogs. The host lives as long as the page. The window connects the page's signals.
THVANSettingsFrame* MakeSettingsPage(IHourvaneShell& shell, THourvane& root, THourvaneListBox& list,
                                     TMainFormDataFile& dataFile, TMainFormCare& care,
                                     std::shared_ptr<TDataFileOps> fileOps, QWidget* parent);

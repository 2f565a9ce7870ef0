#pragma once

#include "core/model/ProjectRoads.h"

#include <QString>
#include <vector>

class QWidget;
class THourvane;
class THourvaneActivityList;

// "Make invoice" as the window binds it for the project and reports pages: the add-invoice
// dialog over the activities, with the invoice-scope dialog reachable from it. The number of
// the invoice that took them, empty when none did.
QString MakeInvoiceThroughDialog(THourvane& root, QWidget& window,
                                 const THourvaneActivityList& activities);
// The same for activities named by (project serial, ID), as the reports page hands them.
QString MakeInvoiceOfKeys(THourvane& root, QWidget& window,
                          const std::vector<TActivityKey>& activities);

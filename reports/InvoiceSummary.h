#pragma once

#include "core/model/HourvaneInvoiceLine.h"
#include "core/model/ProjectRoads.h"

#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

class THourvane;
class THourvaneActivity;
class THourvaneInvoice;
class THourvaneInvoiceList;

// What an invoice takes of a choice of activities, and the invoice it then is, without widgets:
// the add-invoice dialog shows exactly the invoice its OK makes, and the add-activities dialog
// offers only what an invoice may take.

// Whether an invoice may take the activity now: not deleted, on no invoice, and not running
// here or on another computer (its time still grows, so no invoice can bill it as it stands).
bool ActivityInvoiceable(const THourvaneActivity& activity);

// Whether an invoice of the kind takes the activity: a budget invoice takes only budget tasks
// unless the other activities are included too.
bool InvoiceKindTakes(THourvaneInvoiceKind kind, bool includeSelected,
                      const THourvaneActivity& activity);

// The client a new invoice names: that of the first activity's project that has one.
QString InvoiceClientNumber(const std::vector<THourvaneActivity*>& activities);

// The grouping a new invoice starts with: the last invoice's, as the list's AddNew gives it.
THourvaneInvoiceGrouping NewInvoiceGrouping(const THourvaneInvoiceList& invoices);

struct TInvoiceSummaryChoice
{
    THourvaneInvoiceKind Kind = ptikActivities;
    bool IncludeSelected = false;
    // The open invoice the activities go to; null for a new one.
    const THourvaneInvoice* Draft = nullptr;
};

// Activity keys as a lookup: per project serial its IDs, sorted, each once.
using TActivityKeyIndex = std::unordered_map<int64_t, std::vector<int64_t>>;
TActivityKeyIndex IndexActivityKeys(const std::vector<TActivityKey>& keys);

// The activities of the keys that an invoice may take now, none twice, in the order the invoice
// list rebuilds an invoice's copies in (projects in the model's order, then each one's
// activities): what is gone, invoiced or running meanwhile is left out.
std::vector<THourvaneActivity*> InvoiceableActivities(const THourvane& root,
                                                      const TActivityKeyIndex& keys);

// Fills Summary, an invoice of no list, with the invoice as it will stand once the activities
// the kind takes carry its number and the invoices page shows it: the draft's lines (edited
// prices kept) and copies, the new activities' copies with their project's VAT, all in the
// order the page rebuilds them, then the lines computed from the copies. Its totals are the
// invoice's. Activities come in the order InvoiceableActivities gives; they are looked at,
// never changed.
void BuildInvoiceSummary(const THourvane& root, const std::vector<THourvaneActivity*>& activities,
                         const TInvoiceSummaryChoice& choice, THourvaneInvoice& summary);

// Looks the keys up again (after a nested loop): the activities still there, in key order.
std::vector<THourvaneActivity*> FindActivities(const THourvane& root,
                                               const std::vector<TActivityKey>& keys);

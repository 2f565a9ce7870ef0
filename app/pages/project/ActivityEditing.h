#pragma once

#include <QString>
#include <cstdint>

class THourvaneActivity;
class THourvaneInvoiceList;

// What the activity table's editing rules decide without a widget. The table
// (TActivityTable, whose editing members live in ActivityEditing.cpp) asks and acts.

// Whether the invoice an activity is on lets it be changed or deleted.
enum class TInvoiceLockVerdict : uint8_t
{
    Allow,
    // Only after a Yes to Text.
    Ask,
    // Never; Text says why.
    Refuse
};

struct TInvoiceLock
{
    TInvoiceLockVerdict Verdict = TInvoiceLockVerdict::Allow;
    QString Text;
    bool operator==(const TInvoiceLock&) const = default;
};

// The lock of an invoice number (empty: on no invoice). Cloud: the activity's project is a
// cloud project; Manager: its user owns or moderates it. A draft asks only before a delete; a
// submitted invoice always asks; a closed one (approved, paid, rejected) refuses changes and
// asks before a delete; a number no invoice of the list has asks, or refuses in a cloud
// project the user does not manage.
TInvoiceLock InvoiceLockRule(const QString& invoiceNumber, bool cloud, bool manager,
                             const THourvaneInvoiceList& invoices, bool forDelete);
TInvoiceLock InvoiceLockRule(const THourvaneActivity& activity,
                             const THourvaneInvoiceList& invoices, bool forDelete);

// The one message after a paste or clear left Count activities unchanged for their invoices.
QString ProtectedRowsMessage(int count);

#pragma once

#include <QString>
#include <cstdint>

class THourvane;
class THourvaneInvoice;
class THourvaneInvoiceItem;
enum THourvaneInvoiceStatus : uint8_t;

// Whether a new or typed invoice number may be taken: not empty, no other invoice has it
// (ignoring case) and no activity carries it. An activity of a teammate's invoice carries its
// number, and an invoice of that number would take those activities at its next rebuild.
// Except: the invoice being renumbered, whose own number does not count against it.
bool InvoiceNumberFree(const THourvane& root, const QString& number,
                       const THourvaneInvoice* except = nullptr);

// A money amount in the root's currency format, with the user's decimal separator; the bare
// amount when there is no currency symbol.
QString InvoiceMoneyText(const THourvane& root, double value);

// Whether an activity carrying the invoice's number is running, here or on another computer:
// its time is still growing, so it cannot be billed as it stands.
bool InvoiceCarriesRunningActivity(const THourvaneInvoice& invoice);

// The number a new invoice is offered: the list's next number, counted on past any number
// InvoiceNumberFree refuses (a teammate's invoice that only activities carry).
QString ProposeInvoiceNumber(const THourvane& root);

// The due period typed into a box: the whole number at its start, blanks before it skipped
// ("30 days" gives 30), 0 when there is none, at most ten years of days.
constexpr int MaxDuePeriod = 3650;
int DuePeriodFromText(const QString& text);
QString DuePeriodText(int days);

// Records an open invoice in a final status: the status, the final date and the client copy
// as the client stands now.
void RecordInvoiceAs(THourvaneInvoice& invoice, THourvaneInvoiceStatus status, double now);

// Why an activity is listed on an invoice at another amount than its own: its line bills its
// time x price rounded once, and the activities under it share those cents. Empty where the
// two agree.
QString InvoiceShareNote(const THourvane& root, const THourvaneInvoiceItem& line, double listed,
                         double own);

#pragma once

#include <QString>
#include <cstdint>

class THourvaneInvoice;

// The invoices page's filter as plain values: what its controls show, the text the invoice list
// keeps in FilterSettings, and the one test the page's list and the overview both apply.
struct TInvoiceFilter
{
    // Bit i: status i is shown (Draft 1 ... Rejected 16).
    static constexpr uint32_t AllStatuses = 31;

    uint32_t Statuses = AllStatuses;
    // As typed; an optional "field:" in front names the one field it is sought in.
    QString Text;
    bool FromChecked = false;
    // Whole day numbers; shown in the pickers even while unchecked.
    int32_t FromDay = 0;
    bool ToChecked = false;
    int32_t ToDay = 0;
    bool HideOlderThanYear = false;
    bool SameClient = false;

    // The stored text read back; keys missing or unreadable take the defaults: every status,
    // no text, from today - 91 and to today unchecked, both boxes off. Empty text: no filter.
    static TInvoiceFilter Parse(const QString& stored, double today);
    // What a reset shows.
    static TInvoiceFilter Defaults(double today) { return Parse(QString(), today); }
    // "Status=7;Text=x;FormDate=45000;ToDate=45010;OlderOneYear=1;SameClients=1", each key
    // after Status only when in force; empty while the filter is not Active.
    QString ToText() const;
    // Anything narrows the list.
    bool Active() const;
    // What the filter lets through, said to a person ("status Draft, Submitted or Approved;
    // not older than one year"); empty while it is not Active.
    QString Description() const;
    bool StatusShown(int status) const { return (Statuses >> status & 1U) != 0; }

    // Whether the invoice is listed. ReferenceClient is the client number of the invoice kept
    // selected ("_" without one); Now the moment the one-year bound counts back from.
    bool Match(const THourvaneInvoice& invoice, const QString& referenceClient, double now) const;
};

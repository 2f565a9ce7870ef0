/*
 * Writes an invoice into a tree node as named values for the print layouts: the head and client,
 * then a child per activity copy, visible line and VAT rate, and last the company and payment
 * text. Figures go in as plain numbers, with ready texts beside them for dates, quantities and
 * hours. The node is emptied first, so it can be filled again. An invoice without a root or list
 * is accepted: the currency gets defaults and the company keys are left out.
 */
#include "reports/InvoiceTemplateData.h"

#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/InvoiceMoney.h"
#include "core/storage/TreeFiler.h"
#include "platform/FormatSettings.h"
#include "reports/HourvanePrintTemplates.h"

#include <QRegularExpression>

namespace {

// Texts enter the node through here so that each passes XmlSafeText; calling WriteString directly
// would skip that. Names are read as Latin-1.
void Text(TTreeFilerNode& node, const char* name, const QString& value)
{
    node.WriteString(QString::fromLatin1(name), XmlSafeText(value));
}

void Number(TTreeFilerNode& node, const char* name, double value)
{
    node.WriteDouble(QString::fromLatin1(name), value);
}

} // namespace

void BuildInvoiceTemplateData(const THourvaneInvoice& invoice, TTreeFilerNode& node)
{
    node.RemoveChilds();
    const THourvane* root = invoice.Hourvane();
    const THourvaneInvoiceList* list = invoice.List();

    Text(node, "Number", invoice.Number());
    Text(node, "Description", invoice.Description());
    const THourvaneClient& client = *invoice.Client();
    Text(node, "ClientName", client.Name());
    Text(node, "ClientContact", client.Contact());
    Text(node, "ClientAddress", client.Address());
    Text(node, "ClientAddress2", client.Postal() + QLatin1Char(' ') + client.City());
    // City first, as in "Springfield, IL   62701"; the separators stay even where a part is empty.
    Text(node, "ClientAddress2US",
         client.City() + QLatin1String(", ") + client.State() + QLatin1String("   ") +
             client.Postal());
    // The layouts read the postal code and state under this name.
    Text(node, "ClientCountry", client.Postal() + QLatin1Char(' ') + client.State());
    Text(node, "ClientTaxNumber", client.TaxNumber());

    Number(node, "Date", invoice.Date());
    Text(node, "DateStr", FormatDateTimeText(QStringLiteral("ddddd"), invoice.Date()));
    // Written as the enum's value, so reordering THourvaneInvoiceStatus would change what a layout
    // reads.
    node.WriteInteger(QStringLiteral("Status"), static_cast<int32_t>(invoice.Status()));
    Text(node, "Memo", invoice.Memo());
    node.WriteBool(QStringLiteral("IncludeVATColumn"), false);
    Text(node, "Currency", root ? root->Currency() : QString());
    // What the layouts need beyond the keys above to show money and the due date as the
    // invoices page does: the currency format, the user's decimal separator, the due date.
    Text(node, "CurrencyFormat", root ? root->CurrencyFormat() : QStringLiteral(" %.2f"));
    Text(node, "DecimalSeparator", QString(FormatSettings().DecimalSeparator));
    // Empty when the invoice has no date or a negative period, but the key is written either way.
    // The period counts in days, so 0 gives the invoice date itself.
    Text(node, "DueDateStr",
         invoice.Date() > 0 && invoice.DuePeriod() >= 0
             ? FormatDateTimeText(QStringLiteral("ddddd"), invoice.Date() + invoice.DuePeriod())
             : QString());

    // The copies' money as listed: the cents of their line shared among them.
    const std::vector<double> copyTotals = invoice.ActivityTotals();
    int index = 0;
    for (const auto& entry : invoice.Activities()) {
        const auto& copy = static_cast<const THourvaneInvoiceActivity&>(*entry);
        TTreeFilerNode& child = *node.AddUnChecked(QStringLiteral("Activity"), index++);
        Text(child, "Date",
             FormatDateOrDefault(QStringLiteral("dd-mm-yyyy"), copy.StartTime(), QString()));
        Text(child, "Description", copy.Description());
        Text(child, "Task", copy.Task());
        // Durations are in days: 0.25 is written as 6 hours.
        Number(child, "Hours", copy.Duration() * 24);
        Text(child, "QuantityText", DurationExactText(copy.Duration()));
        Number(child, "Price", copy.Price());
        Number(child, "VAT", copy.VAT());
        // The index moved on when the child was added, so the first copy reads copyTotals[0]. This
        // needs ActivityTotals to give an amount for each copy, in the order of Activities().
        Number(child, "Total", copyTotals[static_cast<size_t>(index - 1)]);
    }

    // Two counters, as each child name is numbered from 0 by itself: a time line, one of another
    // type and a time line become Summary 0, Item 0 and Summary 1. Hidden lines use up no number.
    int summaries = 0;
    int items = 0;
    for (const auto& entry : invoice.Items()) {
        const auto& line = static_cast<const THourvaneInvoiceItem&>(*entry);
        if (!line.Visible())
            continue;
        if (line.ItemType() == iiuTime) {
            TTreeFilerNode& child = *node.AddUnChecked(QStringLiteral("Summary"), summaries++);
            Text(child, "Description", line.Description());
            Text(child, "Task", line.Task());
            Number(child, "Hours", line.Amount());
            Text(child, "QuantityText", line.QuantityText());
            Number(child, "Price", line.Price());
            Number(child, "VAT", line.VAT());
            Number(child, "Total", line.Total());
        } else {
            TTreeFilerNode& child = *node.AddUnChecked(QStringLiteral("Item"), items++);
            Text(child, "ItemUnit", line.ItemUnit());
            Text(child, "Description", line.Description());
            Text(child, "Task", line.Task());
            // Without a task the line gets its texts only: the Amount, QuantityText, Price, VAT
            // and Total keys are then absent, not zero.
            if (!line.Task().isEmpty()) {
                Number(child, "Amount", line.Amount());
                Text(child, "QuantityText", line.QuantityText());
                Number(child, "Price", line.Price());
                Number(child, "VAT", line.VAT());
                Number(child, "Total", line.Total());
            }
        }
    }

    const TInvoiceMoneyTotals totals = invoice.Totals();
    Number(node, "TotalExclVAT", totals.ExclVAT());
    Number(node, "TotalVAT", totals.VAT());
    Number(node, "TotalIncVAT", totals.IncVAT());
    Number(node, "TotalHours", invoice.TotalHours());
    // TotalHours is in hours while DurationExactText takes days: 36 hours go in as 1.5.
    Text(node, "TotalHoursText", DurationExactText(invoice.TotalHours() / 24));
    Number(node, "TotalEuroHours", invoice.TotalEuroHours());
    // The VAT of each rate as the invoice reckons it, so a layout that lists VAT by rate shows
    // the figures that make up TotalVAT instead of working them out again.
    index = 0;
    for (const TInvoiceVATRate& rate : totals.Rates()) {
        TTreeFilerNode& child = *node.AddUnChecked(QStringLiteral("VATRate"), index++);
        Number(child, "Rate", rate.Rate);
        Number(child, "ExclVAT", rate.ExclVAT);
        Number(child, "VAT", rate.VAT);
    }

    // Without a list these keys are not written at all, unlike PaymentInformation below, which is
    // then written empty.
    if (list) {
        Text(node, "Company", list->Company());
        Text(node, "Representative", list->Representative());
        Text(node, "Address1", list->Address1());
        Text(node, "Address2", list->Address2());
        Text(node, "TaxID", list->TaxID());
        Text(node, "Phone", list->Phone());
        Text(node, "LogoFileName", list->LogoFileName());
    }
    QString payment = list ? list->PaymentInformation() : QString();
    static const QRegularExpression due(QStringLiteral("\\[due\\]"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Replaces each marker, in upper or lower case, in this local copy: "Within [Due] days" with a
    // period of 14 becomes "Within 14 days". The list's own text keeps the marker for the next
    // invoice.
    payment.replace(due, QString::number(invoice.DuePeriod()));
    Text(node, "PaymentInformation", payment);
    node.WriteInteger(QStringLiteral("PaymentDue"), invoice.DuePeriod());
    Text(node, "PurchaseOrder", invoice.PurchaseOrder());
}

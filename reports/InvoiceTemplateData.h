#pragma once

class THourvaneInvoice;
class TTreeFilerNode;

// The invoice as a layout plug-in reads it: number, client, dates, copies ("Activity[i]"),
// visible time lines ("Summary[i]") and amount lines ("Item[i]"), totals with the VAT of each
// rate ("VATRate[i]": "Rate", "ExclVAT", "VAT"), all money in cents as the invoice reckons it,
// the issuer and the payment text with its due period. Node's children are replaced; nothing else
// is read or changed, so a final invoice prints exactly as stored.
void BuildInvoiceTemplateData(const THourvaneInvoice& invoice, TTreeFilerNode& node);

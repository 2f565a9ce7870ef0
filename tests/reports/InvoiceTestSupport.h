#pragma once

#include "ReportTestSupport.h"
#include "core/model/HourvaneInvoice.h"

namespace hvtest {

// An invoice as a small business sends it: the issuer's settings and payment text with its due
// period, a client with a full address and tax number, four activities on two tasks (one
// described in Greek, one in Japanese) grouped into time lines at 21 % VAT, an amount line with
// a unit, a text line without a task, a memo over two lines and a purchase order.
class TInvoiceTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        THourvaneInvoiceList& list = Root->Invoices();
        list.SetCompany(QStringLiteral("Mervo Design Studio"));
        list.SetRepresentative(QStringLiteral("Jan de Vries"));
        list.SetAddress1(QStringLiteral("Keizersgracht 12"));
        list.SetAddress2(QStringLiteral("1015 CS Amsterdam"));
        list.SetTaxID(QStringLiteral("NL123456789B01"));
        list.SetPhone(QStringLiteral("+31 20 555 0100"));
        list.SetPaymentInformation(
            QStringLiteral("Please transfer the amount within [due] days to IBAN NL91 ABNA 0417 "
                           "1643 00, stating the invoice number. Due in [DUE] days."));

        THourvaneClient& client = *Root->Clients().GetClient(0);
        client.SetAddress(QStringLiteral("1200 Market Street"));
        client.SetPostal(QStringLiteral("94102"));
        client.SetCity(QStringLiteral("San Francisco"));
        client.SetState(QStringLiteral("CA"));
        client.SetTaxNumber(QStringLiteral("US-94-1234567"));

        Add(Alpha, Day(2024, 3, 7) + Hours(9), 150, "Design", 50, "Open", "anna",
            "\u03A3\u03C7\u03AD\u03B4\u03B9\u03B1 \u03B3\u03B9\u03B1 \u03C4\u03B7\u03BD "
            "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AE \u03AD\u03BA\u03B4\u03BF\u03C3"
            "\u03B7");
        Add(Alpha, Day(2024, 3, 8) + Hours(10), 45, "Support", 40, "Open", "anna",
            "\u65E5\u672C\u8A9E\u7248\u306E\u30EC\u30D3\u30E5\u30FC");

        Invoice = list.AddNew(QStringLiteral("2024-0042"));
        Invoice->SetDate(Day(2024, 3, 12));
        Invoice->SetDescription(QStringLiteral("Website redesign, March"));
        Invoice->SetMemo(QStringLiteral("Thank you for your business.\r\nQuestions: "
                                        "billing@example.com \u2014 "
                                        "\u3042\u308A\u304C\u3068\u3046"));
        Invoice->SetPurchaseOrder(QStringLiteral("PO-7781"));
        Invoice->SetDuePeriod(30);
        Invoice->SetClientNumber(client.Number());
        // "Sketches", "Calls" and the two above.
        for (int i : {0, 2, 5, 6})
            Alpha->Activities()[i]->SetInvoiceNumber(Invoice->Number());
        list.UpdateInvoiceItems(Invoice);
        Invoice->ComputeInvoiceEntries(false);
        for (int i = 0; i < Invoice->Items().Count(); ++i)
            Invoice->Items()[i]->SetVAT(0.21);
        Invoice->UpdateActivityPrices();

        THourvaneInvoiceItem* hosting = Invoice->Items().Add();
        hosting->SetItemType(iiuAmount);
        hosting->SetTask(QStringLiteral("Design"));
        hosting->SetDescription(
            QStringLiteral("\u03A6\u03B9\u03BB\u03BF\u03BE\u03B5\u03BD\u03AF\u03B1 (hosting)"));
        hosting->SetItemUnit(QStringLiteral("months"));
        hosting->SetAmount(12);
        hosting->SetPrice(9.5);
        hosting->SetVAT(0.21);
        THourvaneInvoiceItem* note = Invoice->Items().Add();
        note->SetItemType(iiuAmount);
        note->SetDescription(QStringLiteral("Travel is not charged"));
    }

    THourvaneInvoice* Invoice = nullptr;
};

} // namespace hvtest

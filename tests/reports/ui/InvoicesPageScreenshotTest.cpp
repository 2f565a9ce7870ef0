/*
 * Draws the invoices page, its status list, print preview and options panel in set states. SetUp
 * puts the shared data into the model under Root; a test then builds a page on that model, brings
 * it to a state through model calls or the page's own widgets, and hands it to Shoot. Model data
 * and filter are set before the page's Initialize, and an invoice is selected after it. Message
 * boxes follow a script from SetUp to TearDown, so none waits for a click.
 */
#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneInvoice.h"
#include "reports/ui/HourvanePrint.h"
#include "reports/ui/InvoiceMenuFrame.h"
#include "reports/ui/InvoicesFrame.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QToolButton>
#include <cmath>

using namespace hvtest;

namespace {

// The invoices page as a careful user meets it: many invoices of every status, long texts, a
// paid invoice with its lines and copies, the status list open and the filters shown; drawn
// at 100 % and 200 % into HV_SHOT_DIR (or a temporary folder).
class InvoicesPageScreenshot : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        // An empty filter hides nothing; the default of a new data file would leave the paid
        // invoices out of the list.
        Root->Invoices().SetFilterSettings(QString());
        THourvaneClient* client = Root->Clients()[0];
        client->SetName(
            QStringLiteral("Acme Civil Engineering and Consulting Services International Ltd."));
        client->SetAddress(QStringLiteral("Long Harbour Road 1200"));
        client->SetCity(QStringLiteral("Rotterdam"));
        for (int i = 0; i < 60; ++i) {
            THourvaneInvoice* invoice =
                Root->Invoices().AddNew(QStringLiteral("2024-%1").arg(i + 1, 5, 10, QChar('0')));
            // The remainder runs through the five statuses in turn, so 60 invoices give 12 of
            // each. The dates run on with i, from 2 January to 1 March 2024.
            invoice->SetStatus(InvoiceStatusFromOrdinal(i % 5));
            invoice->SetDate(Day(2024, 1, 2) + i);
            // Every third invoice (i = 0, 3, 6 and so on) has the short text, so short and long
            // entries stand side by side in the list.
            invoice->SetDescription(i % 3 ? QStringLiteral("Bridge approach drawings and the "
                                                           "council's remarks, revision %1")
                                                .arg(i)
                                          : QStringLiteral("Support"));
        }
        Paid = Root->Invoices().AddNew(QStringLiteral("2024-00099"));
        Paid->SetDescription(QStringLiteral("March work for the northern district"));
        Paid->SetClientNumber(client->Number());
        Paid->SetDate(Day(2024, 3, 31));
        for (int i : {0, 1, 2})
            Alpha->Activities()[i]->SetInvoiceNumber(Paid->Number());
        // Together with the next call this builds the copies and time lines from the activities
        // that carry the invoice's number, so the numbers must be set before it.
        Root->Invoices().UpdateInvoiceItems(Paid);
        Paid->ComputeInvoiceEntries(false);
        THourvaneInvoiceItem* amount = Paid->Items().Add();
        amount->SetItemType(iiuAmount);
        amount->SetTask(QStringLiteral("Design"));
        amount->SetDescription(QStringLiteral("Printed copies"));
        amount->SetItemUnit(QStringLiteral("sets"));
        amount->SetAmount(3);
        amount->SetPrice(20);
        Paid->SetMemo(QStringLiteral("Paid by bank transfer on 12 April."));
        // The file need not exist: the page shows the link for any stored name and looks for the
        // file only on a click.
        Paid->SetLastPDFFileName(
            QStringLiteral("/home/anna/Documents/Invoices/Invoice 2024-00099 (Acme).pdf"));
        // Set on the model and not in the status box, so no record question comes up.
        Paid->SetStatus(isPaid);
    }
    void TearDown() override
    {
        // The script is static state of TMessageBox and would otherwise last beyond this test.
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }

    void Shoot(QWidget& widget, const QString& name)
    {
        hvtest::ShootAtBothRatios(widget, name, Temp.path());
    }

    THourvaneInvoice* Paid = nullptr;
    // Removed with its contents when the fixture goes, so pictures kept here do not outlast the
    // test.
    QTemporaryDir Temp;
    THourvaneIdleShell Shell;
};

TEST_F(InvoicesPageScreenshot, PaidInvoice)
{
    TInvoicesPageServices services;
    // The page calls this when a preview is first asked for and owns what it returns; the widget
    // it passes becomes the parent.
    services.Preview = [](QWidget* over) -> std::unique_ptr<IInvoicePreview> {
        return std::make_unique<TPrintPreviewFrame>(over);
    };
    THVANInvoicesFrame page(Shell, *Root, std::move(services));
    page.resize(1100, 720);
    page.show();
    page.Initialize();
    page.SelectInvoice(Paid->Number());
    Shoot(page, QStringLiteral("InvoicesPage-paid"));

    page.findChild<QToolButton*>(QStringLiteral("btnInvoiceFilterToggle"))->click();
    Shoot(page, QStringLiteral("InvoicesPage-filters"));

    auto* status = page.findChild<QComboBox*>(QStringLiteral("cbStatus"));
    status->showPopup();
    QCoreApplication::processEvents();
    // The open list is a top-level window of its own, so a picture of the page would not hold it.
    // The events processed before let it appear first.
    Shoot(*status->view()->window(), QStringLiteral("InvoicesPage-statuslist"));
    status->hidePopup();

    page.PreviewInvoice();
    Shoot(page, QStringLiteral("InvoicesPage-preview"));
}

// A draft as it is edited: time lines, one with an edited price (bold, and bold on its copies),
// an amount line with its task and one still without, the options dropped down beside it.
TEST_F(InvoicesPageScreenshot, DraftInvoice)
{
    THourvaneInvoice* draft = Root->Invoices().AddNew(QStringLiteral("2024-00100"));
    draft->SetDescription(QStringLiteral("April work, bridge approach"));
    draft->SetClientNumber(Root->Clients()[0]->Number());
    draft->SetDate(Day(2024, 4, 30));
    // Activities 0 to 2 already belong to the paid invoice. The count check allows for a project
    // with fewer than six, and Beta's activity below gives the draft something to bill in any
    // case.
    for (int i : {3, 4, 5})
        if (i < Alpha->Activities().Count())
            Alpha->Activities()[i]->SetInvoiceNumber(draft->Number());
    Beta->Activities()[0]->SetInvoiceNumber(draft->Number());
    Root->Invoices().UpdateInvoiceItems(draft);
    draft->ComputeInvoiceEntries(false);
    // Changed on the model so that the line stays marked as edited. A price typed in the page's
    // grid goes on to the billed activities, and the line then no longer counts as edited.
    draft->Items()[0]->SetPrice(draft->Items()[0]->Price() + 15);
    draft->UpdateActivityPrices();
    THourvaneInvoiceItem* priced = draft->Items().Add();
    priced->SetItemType(iiuAmount);
    priced->SetTask(QStringLiteral("Design"));
    priced->SetDescription(QStringLiteral("Site visit with the council's engineers"));
    priced->SetItemUnit(QStringLiteral("visits"));
    priced->SetAmount(2);
    priced->SetPrice(120);
    // A fraction, not a percentage: 2 visits at 120 make 240, and 0.21 of that adds 50.40.
    priced->SetVAT(0.21);
    THourvaneInvoiceItem* bare = draft->Items().Add();
    bare->SetItemType(iiuAmount);
    bare->SetDescription(QStringLiteral("Printing (task still to choose)"));

    THVANInvoicesFrame page(Shell, *Root, {});
    page.resize(1100, 720);
    page.show();
    page.Initialize();
    page.SelectInvoice(draft->Number());
    Shoot(page, QStringLiteral("InvoicesPage-draft"));

    TInvoiceMenuFrame options(*Root);
    options.SetInvoice(draft);
    options.Fill();
    // At least 380 wide with the height left to the hint: a hint of 300 by 500 becomes 380 by 500.
    options.resize(options.sizeHint().expandedTo(QSize(380, 0)));
    options.show();
    Shoot(options, QStringLiteral("InvoicesPage-options"));

    // Without a currency symbol: the bare amounts, in the grids and the totals alike.
    Root->SetCurrency(QString());
    // Filled anew so that the page takes up the changed currency, then the draft is selected
    // again.
    page.Initialize();
    page.SelectInvoice(draft->Number());
    Shoot(page, QStringLiteral("InvoicesPage-draft-no-symbol"));
}

// A draft with a long number recorded as paid under a new data file's filter: it stays in the
// list with the note under it.
TEST_F(InvoicesPageScreenshot, PaidUnderTheDefaultFilter)
{
    THourvaneInvoice* draft = Root->Invoices().AddNew(QStringLiteral("2024-NORTH-DISTRICT-00100"));
    draft->SetDescription(QStringLiteral("April work on the bridge approach and the council's "
                                         "remarks"));
    // The floor drops the time of day. Dated today, the draft passes the filter's one-year limit,
    // so only its status can hide it later.
    draft->SetDate(std::floor(Clock.Now()));
    // Status is a set of bits by status ordinal: 7 is 1 + 2 + 4 for draft, submitted and approved,
    // which leaves out paid (8).
    Root->Invoices().SetFilterSettings(QStringLiteral("Status=7;OlderOneYear=1"));
    THVANInvoicesFrame page(Shell, *Root, {});
    page.resize(1100, 720);
    page.show();
    page.Initialize();
    page.SelectInvoice(draft->Number());
    // The answer must be ready before the index changes, because the record question is asked
    // during that call.
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    page.findChild<QComboBox*>(QStringLiteral("cbStatus"))->setCurrentIndex(isPaid);
    // A further filling applies the filter again; the invoice must stay selected through it, or
    // the check below stops the test before a picture is drawn.
    page.FillInvoiceList();
    ASSERT_EQ(page.Active(), draft);
    Shoot(page, QStringLiteral("InvoicesPage-paid-filter-hides"));
}

} // namespace

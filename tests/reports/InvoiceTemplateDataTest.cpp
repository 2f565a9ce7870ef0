#include "reports/InvoiceTemplateData.h"
#include "InvoiceTestSupport.h"
#include "TestSupport.h"
#include "core/storage/TreeFiler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace hvtest;

namespace {

// Set to rewrite the golden file from the current output (then review the difference).
using hvtest::UpdateGolden;

} // namespace

class InvoiceTemplateDataTest : public TInvoiceTest
{
};

// The layouts read the invoice's data tree by these names, so it is held to a golden text: the
// fixture's invoice with a hidden line (left out, still in the totals), a copy dated before
// day 30000 (no date), texts holding characters XML does not allow, the payment text's due
// placeholder in two cases, and the client in both address notations.
TEST_F(InvoiceTemplateDataTest, Golden)
{
    THourvaneInvoiceItem* hidden = Invoice->Items().Add();
    hidden->SetItemType(iiuAmount);
    hidden->SetTask(QStringLiteral("Design"));
    hidden->SetDescription(QStringLiteral("Discount kept off the page"));
    hidden->SetAmount(1);
    hidden->SetPrice(-25);
    hidden->SetVAT(0.21);
    hidden->SetVisible(false);
    Invoice->SetDescription(QStringLiteral("Redesign\vphase\x01 two & <more>"));
    Add(Alpha, Day(1982, 2, 18), 30, "Support", 40, "Open", "anna", "Old call")
        ->SetInvoiceNumber(Invoice->Number());
    Root->Invoices().UpdateInvoiceItems(Invoice);
    Invoice->ComputeInvoiceEntries(false);
    Invoice->UpdateActivityPrices();

    TTreeFilerNode data;
    data.WriteString(QStringLiteral("Stale"), QStringLiteral("replaced"));
    BuildInvoiceTemplateData(*Invoice, data);
    EXPECT_EQ(data.FindNode(QStringLiteral("Stale")), nullptr);
    QByteArray xml;
    ASSERT_TRUE(data.SaveToXMLBytes(xml));

    const QString path = SourceDir() + "/tests/reports/fixtures/invoice/template-data.xml";
    if (UpdateGolden()) {
        QDir().mkpath(QFileInfo(path).path());
        WriteFileBytes(path, xml);
        return;
    }
    const QByteArray expected = ReadFileBytes(path);
    ASSERT_FALSE(expected.isEmpty()) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(xml), QString::fromUtf8(expected)) << path.toStdString();
}

#include "reports/ui/InvoiceMenuFrame.h"
#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneInvoice.h"
#include "core/storage/TreeFiler.h"
#include "reports/InvoiceTemplateData.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace hvtest;

namespace {

class InvoiceOptionsTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        Root->Invoices().SetDefaultDuePeriod(14);
        Draft = Root->Invoices().AddNew(QStringLiteral("INV-1"));
        for (int i : {0, 1, 2})
            Alpha->Activities()[i]->SetInvoiceNumber(QStringLiteral("INV-1"));
        Root->Invoices().UpdateInvoiceItems(Draft);
        Draft->ComputeInvoiceEntries(false);
        Draft->UpdateActivityPrices();
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }

    // A frame on the invoice, its changes counted.
    std::unique_ptr<TInvoiceMenuFrame> Frame()
    {
        auto frame = std::make_unique<TInvoiceMenuFrame>(*Root);
        frame->SetInvoice(Draft);
        frame->OnChanged = [this] { ++Told; };
        frame->OnRequireUpdate = [this] { ++Updates; };
        frame->Fill();
        return frame;
    }
    template <typename T> static T* Find(QWidget& frame, const char* name)
    {
        return frame.findChild<T*>(QString::fromLatin1(name));
    }

    THourvaneInvoice* Draft = nullptr;
    int Told = 0;
    int Updates = 0;
};

// What each status lets change: the due period until paid or rejected, the purchase order while
// open, the grouping in a draft.
TEST_F(InvoiceOptionsTest, EnabledByStatus)
{
    struct Case
    {
        THourvaneInvoiceStatus Status;
        bool Due, Order, Grouping;
    };
    const Case cases[] = {{isDraft, true, true, true},
                          {isSubmitted, true, true, false},
                          {isApproved, true, false, false},
                          {isPaid, false, false, false},
                          {isRejected, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(InvoiceStatusName(c.Status).toStdString());
        Draft->SetStatus(c.Status);
        auto frame = Frame();
        EXPECT_EQ(Find<QComboBox>(*frame, "cbInvoiceDuePeriod")->isEnabled(), c.Due);
        EXPECT_EQ(Find<QLineEdit>(*frame, "edPurchaseOrder")->isEnabled(), c.Order);
        EXPECT_EQ(Find<QComboBox>(*frame, "cbGrouping")->isEnabled(), c.Grouping);
    }
}

// The due period is the leading number of what is typed or chosen, and the layout data's payment
// text names it wherever it says "[due]" in any case; a text without a leading number above 0
// changes nothing and says so under the box, and a run of digits gives at most ten years.
TEST_F(InvoiceOptionsTest, DuePeriodAndPurchaseOrder)
{
    Root->Invoices().SetPaymentInformation(QStringLiteral("Pay within [due] days ([DUE])."));
    auto frame = Frame();
    auto* due = Find<QComboBox>(*frame, "cbInvoiceDuePeriod");
    auto* refused = Find<QLabel>(*frame, "lblDuePeriodRefused");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(due->currentText(), QStringLiteral("14 days"));
    EXPECT_EQ(Told, 0) << "filling is no change";
    EXPECT_TRUE(refused->isHidden());
    struct Case
    {
        const char* Text;
        int32_t Days;
        const char* Said; // under the box; "" for nothing
    };
    const Case cases[] = {
        {"30", 30, ""},
        {"  21 days (three weeks)", 21, ""},
        {"days", 21, "\"days\" is not a number of days. The due period stays 21 days."},
        {"0 days", 21, "\"0 days\" is not a number of days. The due period stays 21 days."},
        {"-5", 21, "\"-5\" is not a number of days. The due period stays 21 days."},
        {"", 21, "No number of days. The due period stays 21 days."},
        {"7x", 7, ""},
        {"99999999999", 3650, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        due->setEditText(QString::fromUtf8(c.Text));
        EXPECT_EQ(Draft->DuePeriod(), c.Days);
        EXPECT_EQ(refused->isHidden(), !*c.Said);
        if (*c.Said) {
            EXPECT_EQ(refused->text(), QString::fromUtf8(c.Said));
        }
    }
    EXPECT_EQ(Told, 4);
    // Typed at the keyboard over the whole text: "abc" is refused in words, the period kept.
    due->lineEdit()->selectAll();
    QTest::keyClicks(due->lineEdit(), QStringLiteral("abc"));
    EXPECT_EQ(Draft->DuePeriod(), 3650);
    EXPECT_FALSE(refused->isHidden());
    EXPECT_EQ(refused->text(),
              QStringLiteral("\"abc\" is not a number of days. The due period stays 3650 days."));
    EXPECT_EQ(Told, 4);
    due->setCurrentIndex(1);
    EXPECT_EQ(Draft->DuePeriod(), 14);
    TTreeFilerNode data;
    BuildInvoiceTemplateData(*Draft, data);
    EXPECT_EQ(data.ReadString(QStringLiteral("PaymentInformation"), QString()),
              QStringLiteral("Pay within 14 days (14)."));

    Find<QLineEdit>(*frame, "edPurchaseOrder")->setText(QStringLiteral("PO-778"));
    EXPECT_EQ(Draft->PurchaseOrder(), QStringLiteral("PO-778"));
    EXPECT_EQ(Told, 6);
    EXPECT_EQ(Updates, 0);
}

// Regrouping asks first: No leaves lines, prices and the box as they were; Yes builds the time
// lines anew from the copies, an edited price lost on the line and on its copies.
TEST_F(InvoiceOptionsTest, Grouping)
{
    ASSERT_EQ(Draft->Items().Count(), 2);
    THourvaneInvoiceItem* design = Draft->Items()[0];
    design->SetPrice(99);
    Draft->UpdateActivityPrices();
    ASSERT_DOUBLE_EQ(Draft->Activities()[0]->Price(), 99);
    auto frame = Frame();
    auto* box = Find<QComboBox>(*frame, "cbGrouping");

    TMessageBox::SetNextAnswers({TMessageBox::No});
    box->setCurrentIndex(iaPriceOnly);
    Q_EMIT box->activated(iaPriceOnly);
    EXPECT_EQ(Draft->Grouping(), iaTask);
    EXPECT_EQ(box->currentIndex(), iaTask);
    EXPECT_DOUBLE_EQ(Draft->Items()[0]->Price(), 99);
    EXPECT_EQ(Told + Updates, 0);

    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    box->setCurrentIndex(iaPriceOnly);
    Q_EMIT box->activated(iaPriceOnly);
    EXPECT_EQ(Draft->Grouping(), iaPriceOnly);
    // Two prices (50 and 40): two lines, none edited.
    ASSERT_EQ(Draft->Items().Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(Draft->Items()[i]->PriceModified()) << i;
    EXPECT_DOUBLE_EQ(Draft->Activities()[0]->Price(), 50);
    EXPECT_EQ(Told, 1);
    EXPECT_EQ(Updates, 1);
    EXPECT_EQ(TMessageBox::Shown().size(), 2U);
    EXPECT_TRUE(TMessageBox::Shown()[0].Text.startsWith(QStringLiteral("This will update")));
}

} // namespace

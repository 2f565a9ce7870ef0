#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneTask.h"
#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "reports/HourvaneExportHTML.h"
#include "reports/InvoiceOverview.h"
#include "reports/InvoiceTemplateData.h"
#include "reports/ReportBuilders.h"
#include "reports/ui/InvoiceDialogs.h"
#include "reports/ui/InvoiceReportFrame.h"
#include "reports/ui/InvoicesFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace hvtest;

namespace {

// Money as the invoices page shows and hands it on: an invoice without activities whose amount
// lines are typed in the editor, and one with activities for the copies' sums.
class InvoiceMoneyTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        Root->Invoices().SetFilterSettings(QString());
        const std::pair<const char*, THourvaneTaskType> tasks[] = {
            {"Hourly", ttStandard}, {"Fixed", ttFixPrice}, {"Budgeted", ttBudget}};
        for (const auto& [name, type] : tasks)
            Root->Tasks().Add(QString::fromLatin1(name))->SetTaskType(type);
        Invoice = Root->Invoices().AddNew(QStringLiteral("INV-1"));
    }
    void TearDown() override
    {
        Page.reset();
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }
    void MakePage()
    {
        Page = std::make_unique<THVANInvoicesFrame>(Shell, *Root, TInvoicesPageServices{});
        Page->resize(1100, 760);
        Page->show();
        Page->Initialize();
        Page->SelectInvoice(QStringLiteral("INV-1"));
    }
    template <typename T> T* Find(const char* name) const
    {
        return Page->findChild<T*>(QString::fromLatin1(name));
    }
    QString Label(const char* name) const { return Find<QLabel>(name)->text(); }
    TFloatGrid& Entries() const { return *Find<TFloatGrid>("fgInvoiceItems"); }

    // Typed at the keyboard into a cell, Enter to finish.
    static void Type(TFloatGrid& grid, int col, int row, const QString& text)
    {
        grid.SetCol(col);
        grid.SetRow(row);
        QTest::keyClick(&grid, text.at(0).toLatin1());
        QLineEdit* editor = grid.InplaceEditor();
        ASSERT_TRUE(editor->isVisible()) << col << "," << row;
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // A line with a task chosen from the cell's list, then quantity and price typed.
    void AmountLine(const QString& task, const QString& amount, const QString& price)
    {
        Page->Editor().AddEntry();
        TFloatGrid& grid = Entries();
        const int row = grid.RowCount() - 1;
        grid.SetCells(1, row, task);
        grid.SetChangedCell(1, row);
        grid.FinishCellChange();
        Type(grid, 3, row, amount);
        Type(grid, 5, row, price);
    }

    // The invoice with Alpha's first two activities on it, shown, and an amount line of 3 × 20
    // typed below them.
    void MakePageWithActivitiesAndAmountLine()
    {
        for (int i : {0, 1})
            Alpha->Activities()[i]->SetInvoiceNumber(QStringLiteral("INV-1"));
        Root->Invoices().UpdateInvoiceItems(Invoice);
        MakePage();
        AmountLine(QStringLiteral("Hourly"), QStringLiteral("3"), QStringLiteral("20"));
    }

    THourvaneInvoice* Invoice = nullptr;
    THourvaneIdleShell Shell;
    std::unique_ptr<THVANInvoicesFrame> Page;
};

// An amount line bills quantity × price whatever the invoice kind and the task's type: 3 × 20
// of a fixed-price task is 60, not the price once; quantity 0 of a budget task bills nothing,
// not the budget.
TEST_F(InvoiceMoneyTest, AmountLines)
{
    MakePage();
    struct Case
    {
        const char* Task;
        const char* Amount;
        double Total;
    };
    const Case lines[] = {
        {"Hourly", "3", 60}, {"Fixed", "3", 60}, {"Budgeted", "3", 60}, {"Budgeted", "0", 0}};
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        Find<QComboBox>("cbInvoiceKind")->setCurrentIndex(kind);
        ASSERT_EQ(Invoice->InvoiceKind(), kind);
        while (Invoice->Items().Count() > 0)
            Invoice->Items().Delete(0);
        Page->SelectInvoice(QStringLiteral("INV-1"));
        double sum = 0;
        for (const Case& c : lines) {
            SCOPED_TRACE(c.Task);
            AmountLine(QString::fromLatin1(c.Task), QString::fromLatin1(c.Amount),
                       QStringLiteral("20"));
            const THourvaneInvoiceItem& line = *Invoice->Items()[Invoice->Items().Count() - 1];
            EXPECT_DOUBLE_EQ(line.Price(), 20);
            EXPECT_DOUBLE_EQ(line.Total(), c.Total);
            EXPECT_DOUBLE_EQ(Entries().GetCell(7, Entries().RowCount() - 1), c.Total);
            sum += c.Total;
        }
        EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), sum);
        EXPECT_EQ(Label("lblTotalExclVAT"), QStringLiteral("\u20AC 180.00"));
    }
}

// A dollar currency shows as dollars everywhere the invoice's money goes: the grids' money
// cells, the sums and totals, and the layout data a PDF is drawn from; a change of currency is
// taken up at the next showing of the page.
TEST_F(InvoiceMoneyTest, Currency)
{
    MakePageWithActivitiesAndAmountLine();
    EXPECT_EQ(Label("lblTotalExclVAT"), QStringLiteral("\u20AC 235.00"));

    Root->SetCurrency(QStringLiteral("$"));
    Page->Initialize();
    Page->SelectInvoice(QStringLiteral("INV-1"));
    for (const char* name :
         {"lblTotalExclVAT", "lblTotalVAT", "lblTotalIncVAT", "lblActivitiesTotal"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Label(name).startsWith(QLatin1Char('$'))) << Label(name).toStdString();
    }
    EXPECT_EQ(Label("lblTotalExclVAT"), QStringLiteral("$ 235.00"));
    TFloatGrid& entries = Entries();
    auto* copies = Find<TFloatGrid>("fgActivities");
    for (const auto& [grid, col] :
         {std::pair{&entries, 5}, {&entries, 7}, {copies, 4}, {copies, 6}}) {
        const QString shown = grid->GetCellDisplay(col, 1);
        EXPECT_TRUE(shown.contains(QLatin1Char('$')) && !shown.contains(QChar(0x20AC)))
            << grid->objectName().toStdString() << " " << col << ": " << shown.toStdString();
    }
    TTreeFilerNode data;
    BuildInvoiceTemplateData(*Invoice, data);
    EXPECT_EQ(data.ReadString(QStringLiteral("Currency"), QString()), QStringLiteral("$"));
    EXPECT_NEAR(data.ReadDouble(QStringLiteral("TotalExclVAT"), 0), 235, 1e-6);
}

// Without a currency symbol money shows and is written as the bare amount, no blank where the
// symbol would stand: the editor's totals and grids, the overview's table and its files, the
// reports page's files. With one: the symbol, a blank, the amount.
TEST_F(InvoiceMoneyTest, NoBlankWithoutCurrencySymbol)
{
    MakePageWithActivitiesAndAmountLine();
    for (const QString& symbol : {QString(), QStringLiteral("$")}) {
        SCOPED_TRACE(symbol.toStdString());
        Root->SetCurrency(symbol);
        const auto money = [&](const QString& amount) {
            return symbol.isEmpty() ? amount : symbol + QLatin1Char(' ') + amount;
        };
        Page->Initialize();
        Page->SelectInvoice(QStringLiteral("INV-1"));
        EXPECT_EQ(Label("lblTotalExclVAT"), money(QStringLiteral("235.00")));
        EXPECT_EQ(Label("lblActivitiesTotal"), money(QStringLiteral("175.00")));
        TFloatGrid& entries = Entries();
        EXPECT_EQ(entries.GetCellDisplay(5, entries.RowCount() - 1),
                  money(QStringLiteral("20.00")));
        EXPECT_EQ(entries.GetCellDisplay(7, entries.RowCount() - 1),
                  money(QStringLiteral("60.00")));
        auto* copies = Find<TFloatGrid>("fgActivities");
        EXPECT_EQ(copies->GetCellDisplay(4, 1), money(QStringLiteral("50.00")));

        TInvoiceOverview overview;
        TInvoiceOverviewSelection all;
        all.Filter = TInvoiceFilter::Defaults(Now());
        overview.Build(*Root, all, Now());
        const TFloatGridEx& drafts = *overview.Table(otDraft);
        EXPECT_EQ(drafts.GetCellDisplay(5, drafts.FixedRows()), money(QStringLiteral("235.00")));
        TCSVDocument tab = OverviewTextDocument(QStringLiteral("\t"));
        tab.Execute(overview.Document());
        EXPECT_EQ(tab.Lines()[1].split('\t')[7], money(QStringLiteral("235.00")));

        TReportDocument report;
        Options.Overview = false;
        Options.Projects = {Alpha};
        BuildReport(Options, report);
        TCSVDocument details(QStringLiteral("\t"));
        details.Execute(report);
        // Project, Period, In time, Out time, Task, Description, Status, Hours, Price, Total.
        const QStringList fields = details.Lines()[2].split('\t');
        ASSERT_EQ(fields.size(), 10);
        EXPECT_EQ(fields[8], money(QStringLiteral("50.00")));
    }
}

// Three activities of 1:30, 0:45 and 0:20 at 59.00 on one line at 21 %: the page, the record
// dialog, the layout data and the overview with its file all show 152.42 + 32.01 = 184.43, and
// the recorded invoice shows the same figures as the draft did.
TEST_F(InvoiceMoneyTest, SameCentsEverywhere)
{
    Root->Invoices().SetReportFilterSettings(QString());
    THourvaneTask* consulting = Root->Tasks().Add(QStringLiteral("Consulting"));
    consulting->SetPrice(59);
    consulting->SetVAT(0.21);
    double start = Day(2024, 3, 11) + Hours(9);
    for (double minutes : {90.0, 45.0, 20.0}) {
        Add(Alpha, start, minutes, "Consulting", 59, "Open", "anna", "Advice")
            ->SetInvoiceNumber(QStringLiteral("INV-1"));
        start += Hours(2);
    }
    Root->Invoices().UpdateInvoiceItems(Invoice);
    MakePage();
    const QStringList figures = {QStringLiteral("\u20AC 152.42"), QStringLiteral("\u20AC 32.01"),
                                 QStringLiteral("\u20AC 184.43")};
    const auto pageTotals = [this] {
        return QStringList{Label("lblTotalExclVAT"), Label("lblTotalVAT"), Label("lblTotalIncVAT")};
    };
    EXPECT_EQ(pageTotals(), figures);
    EXPECT_EQ(Entries().GetCellDisplay(7, 1), figures[0]);
    // The copies' own sum adds up what their rows show: 88.50 + 44.25 + 19.67.
    EXPECT_EQ(Label("lblActivitiesTotal"), figures[0]);
    QTemporaryDir shots;
    ShootAtBothRatios(*Page, QStringLiteral("InvoiceMoney-draft"), shots.path());

    // What the layouts print from, the VAT of each rate with it.
    TTreeFilerNode data;
    BuildInvoiceTemplateData(*Invoice, data);
    const auto number = [](TTreeFilerNode& node, const char* name) {
        return node.ReadDouble(QString::fromLatin1(name), -1);
    };
    EXPECT_EQ(number(data, "TotalExclVAT"), 152.42);
    EXPECT_EQ(number(data, "TotalVAT"), 32.01);
    EXPECT_EQ(number(data, "TotalIncVAT"), 184.43);
    EXPECT_EQ(number(*data.FindNode(QStringLiteral("Summary[0]")), "Total"), 152.42);
    TTreeFilerNode* rate = data.FindNode(QStringLiteral("VATRate[0]"));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(number(*rate, "Rate"), 0.21);
    EXPECT_EQ(number(*rate, "ExclVAT"), 152.42);
    EXPECT_EQ(number(*rate, "VAT"), 32.01);
    EXPECT_EQ(data.FindNode(QStringLiteral("VATRate[1]")), nullptr);

    // Recorded as paid: the dialog shows the figures the page showed.
    QStringList recorded;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        for (const char* name : {"lblTotalExclVAT", "lblTotalVAT", "lblTotalIncVAT"})
            recorded << dialog->findChild<QLabel*>(QString::fromLatin1(name))->text();
        ShootAtBothRatios(*dialog, QStringLiteral("InvoiceMoney-record"), shots.path());
        dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    ASSERT_TRUE(TProjectInvoicesRecordDialog::Execute(*Root, Invoice->UID(), isPaid, nullptr));
    EXPECT_EQ(recorded, figures);
    Page->Initialize();
    Page->SelectInvoice(QStringLiteral("INV-1"));
    EXPECT_EQ(pageTotals(), figures);

    // The overview's paid table, its totals row and its file.
    Page->ShowReport();
    ASSERT_NE(Page->InvoiceReport(), nullptr);
    const TInvoiceOverview& overview = Page->InvoiceReport()->Overview();
    const TFloatGridEx& paid = *overview.Table(otPaid);
    ASSERT_EQ(overview.InvoiceCount(otPaid), 1);
    for (int row : {paid.FixedRows(), paid.TotalsRow()})
        EXPECT_EQ((QStringList{paid.GetCellDisplay(5, row), paid.GetCellDisplay(6, row),
                               paid.GetCellDisplay(7, row)}),
                  figures)
            << row;
    TCSVDocument tab = OverviewTextDocument(QStringLiteral("\t"));
    tab.Execute(overview.Document());
    EXPECT_EQ(tab.Lines()[1].split('\t').mid(7, 3), figures);
    EXPECT_EQ(tab.Lines()[2].split('\t').mid(7, 3), figures);
    ShootAtBothRatios(*Page, QStringLiteral("InvoiceMoney-overview"), shots.path());
}

} // namespace

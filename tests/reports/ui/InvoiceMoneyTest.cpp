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

// 3 x 10 min at 59.00, 3 x 20 min at 10.00 and 7 x 17 min at 33.33, grouped by task, by project
// and price and by price only: the copies listed on the page share their line's cents (their
// sum is the lines' sum, 29.50 + 10.00 + 66.10, not 29.49 + 9.99 + 66.08), the layout data
// hands the plug-in the same figures, and every quantity shows as a time, exactly.
TEST_F(InvoiceMoneyTest, CopiesAddUpToTheirLines)
{
    struct TRun
    {
        int Count;
        double Minutes;
        double Price;
        const char* Task;
        const char* Hours;
    };
    const TRun runs[] = {{3, 10, 59, "Hourly", "00:10"},
                         {3, 20, 10, "Hourly", "00:20"},
                         {7, 17, 33.33, "Hourly", "00:17"}};
    double start = Day(2024, 3, 11) + Hours(9);
    for (const TRun& run : runs)
        for (int i = 0; i < run.Count; ++i) {
            Add(Alpha, start, run.Minutes, run.Task, run.Price, "Open", "anna", "Work")
                ->SetInvoiceNumber(QStringLiteral("INV-1"));
            start += Hours(1);
        }
    MakePage();
    for (THourvaneInvoiceGrouping grouping : {iaTask, iaProjectPrice, iaPriceOnly}) {
        SCOPED_TRACE(static_cast<int>(grouping));
        Invoice->SetGrouping(grouping);
        Root->Invoices().UpdateInvoiceItems(Invoice);
        Invoice->ComputeInvoiceEntries(true);
        Page->Editor().ShowInvoice(Invoice, false);
        ASSERT_EQ(Invoice->Items().Count(), 3);
        EXPECT_EQ(Label("lblTotalExclVAT"), QStringLiteral("\u20AC 105.60"));
        EXPECT_EQ(Label("lblActivitiesTotal"), QStringLiteral("\u20AC 105.60"));

        // Each line's copies, as the page lists them, add up to the line's amount.
        auto* copies = Find<TFloatGrid>("fgActivities");
        TFloatGrid& entries = Entries();
        ASSERT_EQ(copies->RowCount(), 14);
        for (int r = 1; r < entries.RowCount(); ++r) {
            const double price = entries.GetCell(5, r);
            double sum = 0;
            for (int c = 1; c < copies->RowCount(); ++c)
                if (std::fabs(copies->GetCell(4, c) - price) < 1e-9) {
                    const double shown = copies->GetCell(6, c);
                    EXPECT_EQ(shown, std::round(shown * 100) / 100);
                    sum += shown;
                }
            EXPECT_NEAR(sum, entries.GetCell(7, r), 1e-9) << price;
        }
        const QStringList lineHours = {QStringLiteral("00:30"), QStringLiteral("01:00"),
                                       QStringLiteral("01:59")};
        QStringList shownHours;
        for (int r = 1; r < entries.RowCount(); ++r)
            shownHours << entries.GetCellDisplay(3, r);
        shownHours.sort();
        EXPECT_EQ(shownHours, lineHours);
        for (int c = 1; c < copies->RowCount(); ++c) {
            const double price = copies->GetCell(4, c);
            const QString hours = copies->GetCellDisplay(3, c);
            EXPECT_EQ(hours, QString::fromLatin1(price == 59   ? runs[0].Hours
                                                 : price == 10 ? runs[1].Hours
                                                               : runs[2].Hours));
        }

        // The plug-in is handed the same figures: copies summing to the lines, times as text.
        TTreeFilerNode data;
        BuildInvoiceTemplateData(*Invoice, data);
        double copySum = 0;
        for (int i = 0; i < 13; ++i) {
            TTreeFilerNode& copy = *data.FindNode(QStringLiteral("Activity[%1]").arg(i));
            copySum += copy.ReadDouble(QStringLiteral("Total"), 0);
            EXPECT_EQ(copy.ReadString(QStringLiteral("QuantityText"), QString()),
                      copies->GetCellDisplay(3, i + 1));
        }
        EXPECT_NEAR(copySum, 105.6, 1e-9);
        EXPECT_EQ(data.ReadDouble(QStringLiteral("TotalEuroHours"), 0), 105.6);
        EXPECT_EQ(data.ReadString(QStringLiteral("TotalHoursText"), QString()),
                  QStringLiteral("03:29"));
    }
}

// An hour amount takes h:mm (and h:mm:ss) as the activity table does and shows as a time; text
// that reads as no number is refused with a message, the old value kept, in the amount, the
// price and the VAT alike; a number still reads in the user's form.
TEST_F(InvoiceMoneyTest, TypedAmountsAreReadOrRefused)
{
    MakePage();
    // A task not billed by the hour: the line keeps no unit until one is typed.
    AmountLine(QStringLiteral("Fixed"), QStringLiteral("3"), QStringLiteral("20"));
    TFloatGrid& grid = Entries();
    const int row = grid.RowCount() - 1;
    THourvaneInvoiceItem& line = *Invoice->Items()[Invoice->Items().Count() - 1];
    ASSERT_EQ(line.Total(), 60);

    // Not an hour unit: "0:20" is refused, 3 stays.
    Type(grid, 3, row, QStringLiteral("0:20"));
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown().back().Text,
              QStringLiteral("\"0:20\" is not a number. The amount stays 3.00."));
    EXPECT_EQ(line.Amount(), 3);
    EXPECT_EQ(grid.GetCellDisplay(3, row), QStringLiteral("3.00"));

    Type(grid, 4, row, QStringLiteral("hours"));
    ASSERT_EQ(line.ItemUnit(), QStringLiteral("hours"));
    EXPECT_EQ(grid.GetCellDisplay(3, row), QStringLiteral("03:00"));
    struct TCase
    {
        const char* Typed;
        double Hours;
        const char* Shown;
        double Total;
    };
    const TCase cases[] = {{"0:20", 1.0 / 3, "00:20", 6.67},
                           {"1:30:15", 1.5 + 15 / 3600.0, "01:30:15", 30.08},
                           {"2.25", 2.25, "02:15", 45},
                           {"20m", 1.0 / 3, "00:20", 6.67}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        Type(grid, 3, row, QString::fromLatin1(c.Typed));
        EXPECT_NEAR(line.Amount(), c.Hours, 1e-9);
        EXPECT_EQ(grid.GetCellDisplay(3, row), QString::fromLatin1(c.Shown));
        EXPECT_EQ(line.Total(), c.Total);
    }
    EXPECT_EQ(TMessageBox::Shown().size(), 1u);

    const struct
    {
        int Col;
        const char* Typed;
        const char* Message;
    } refused[] = {
        {3, "0:2x",
         "\"0:2x\" is not a number of hours. Type hours and minutes (1:30) or a "
         "number (1.5). The amount stays 00:20."},
        {5, "2o", "\"2o\" is not a number. The price stays \u20AC 20.00."},
        {6, "2l", "\"2l\" is not a number. The VAT stays 0.0%."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Typed);
        const size_t before = TMessageBox::Shown().size();
        Type(grid, c.Col, row, QString::fromLatin1(c.Typed));
        ASSERT_EQ(TMessageBox::Shown().size(), before + 1);
        EXPECT_EQ(TMessageBox::Shown().back().Kind, TMessageBox::TKind::Warning);
        EXPECT_EQ(TMessageBox::Shown().back().Text, QString::fromUtf8(c.Message));
        EXPECT_NEAR(line.Amount(), 1.0 / 3, 1e-9);
        EXPECT_EQ(line.Price(), 20);
        EXPECT_EQ(line.Total(), 6.67);
    }
    EXPECT_EQ(grid.GetCellDisplay(3, row), QStringLiteral("00:20"));
}

// "Add entry" and a task billed by the hour: the line takes the hour unit as the task is chosen,
// so "0:20" typed in its amount is kept as 00:20 and billed at once, with no unit typed first. A
// task billed otherwise, or a line that has a unit of its own, keeps its unit, and there "0:20"
// is refused as before.
TEST_F(InvoiceMoneyTest, AnHourlyTaskBillsHoursAndMinutes)
{
    Root->Tasks().GetByName(QStringLiteral("Hourly"))->SetPrice(59);
    Root->Tasks().GetByName(QStringLiteral("Fixed"))->SetPrice(59);
    MakePage();
    struct TCase
    {
        const char* Task;
        const char* OwnUnit; // typed before the task is chosen; null: none
        const char* Unit;    // after the task is chosen
        bool Kept;           // "0:20" typed in the amount is kept
        const char* Shown;   // the amount then
        double Total;
    };
    const TCase cases[] = {
        {"Hourly", nullptr, "hours", true, "00:20", 19.67},
        {"Fixed", nullptr, "", false, "0.00", 0},
        {"Hourly", "visits", "visits", false, "0.00", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Task) + (c.OwnUnit ? " in " : "") +
                     (c.OwnUnit ? c.OwnUnit : ""));
        const size_t told = TMessageBox::Shown().size();
        Find<QPushButton>("btnAddEntry")->click();
        TFloatGrid& grid = Entries();
        const int row = grid.RowCount() - 1;
        THourvaneInvoiceItem& line = *Invoice->Items()[Invoice->Items().Count() - 1];
        if (c.OwnUnit)
            line.SetItemUnit(QString::fromLatin1(c.OwnUnit));
        grid.SetCells(1, row, QString::fromLatin1(c.Task));
        grid.SetChangedCell(1, row);
        grid.FinishCellChange();
        EXPECT_EQ(line.ItemUnit(), QString::fromLatin1(c.Unit));
        EXPECT_EQ(grid.GetCellDisplay(4, row), QString::fromLatin1(c.Unit));
        Type(grid, 3, row, QStringLiteral("0:20"));
        EXPECT_EQ(grid.GetCellDisplay(3, row), QString::fromLatin1(c.Shown));
        EXPECT_EQ(line.Total(), c.Total);
        EXPECT_EQ(grid.GetCell(7, row), c.Total);
        if (c.Kept) {
            EXPECT_NEAR(line.Amount(), 1.0 / 3, 1e-9);
            EXPECT_EQ(TMessageBox::Shown().size(), told);
        } else {
            ASSERT_EQ(TMessageBox::Shown().size(), told + 1);
            EXPECT_TRUE(TMessageBox::Shown().back().Text.startsWith(
                QStringLiteral("\"0:20\" is not a number.")));
        }
    }
    EXPECT_EQ(Label("lblTotalExclVAT"), QStringLiteral("\u20AC 19.67"));
}

} // namespace

// The invoice overview on screen: reached from the invoices page's "Report", its client list
// and filters, the stored filter text, exports through the dialog, and its pictures.

#include "reports/ui/InvoiceReportFrame.h"
#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneInvoiceLine.h"
#include "platform/AppFolders.h"
#include "reports/ui/InvoicesFrame.h"
#include "reports/ui/ReportView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

using namespace hvtest;

namespace {

class InvoiceReportFrameTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        Root->Invoices().SetFilterSettings(QString());
        Root->Invoices().SetReportFilterSettings(QString());
        Beta = Root->Clients().AddNew();
        Beta->SetName(QStringLiteral("Beta Logistics"));
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }

    THourvaneInvoice* Invoice(const QString& number, THourvaneInvoiceStatus status, double date,
                              const QString& client, const QString& description = QString())
    {
        THourvaneInvoice* invoice = Root->Invoices().AddNew(number);
        invoice->SetDate(date);
        invoice->SetClientNumber(client);
        invoice->SetDescription(description);
        THourvaneInvoiceItem* line = invoice->Items().Add();
        line->SetItemType(iiuAmount);
        line->SetTask(QStringLiteral("Design"));
        line->SetAmount(3);
        line->SetPrice(125);
        line->SetVAT(0.21);
        invoice->SetStatus(status);
        return invoice;
    }

    // The overview alone in a window of the given size, shown and filled; the window owns it.
    TInvoiceReportFrame& ShowFrame(QWidget& host, int width, int height)
    {
        host.resize(width, height);
        auto* frame = new TInvoiceReportFrame(*Root, TInvoiceReportServices(), &host);
        host.show();
        frame->Initialize();
        frame->show();
        return *frame;
    }

    static QListWidget& Clients(TInvoiceReportFrame& frame)
    {
        return *frame.findChild<QListWidget*>(QStringLiteral("clbInvoiceReportClients"));
    }

    THourvaneClient* Beta = nullptr;
    THourvaneIdleShell Shell;
};

TEST_F(InvoiceReportFrameTest, ReportButtonClientsAndFilters)
{
    const QString acme = Root->Clients()[0]->Number();
    Invoice(QStringLiteral("A-1"), isSubmitted, Day(2024, 2, 1), acme);
    Invoice(QStringLiteral("B-1"), isSubmitted, Day(2024, 2, 2), Beta->Number());
    Invoice(QStringLiteral("N-1"), isDraft, Day(2024, 2, 3), QString());

    THVANInvoicesFrame page(Shell, *Root, TInvoicesPageServices());
    page.resize(1000, 600);
    page.show();
    page.Initialize();
    EXPECT_EQ(page.InvoiceReport(), nullptr);

    // "Report" makes the overview over the whole page, built at once; again, it goes.
    page.ShowReport();
    TInvoiceReportFrame* frame = page.InvoiceReport();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->geometry(), page.rect());
    EXPECT_EQ(frame->Overview().InvoiceCount(otOpen), 2);
    EXPECT_EQ(frame->Overview().InvoiceCount(otDraft), 1);
    page.resize(1100, 650);
    EXPECT_EQ(frame->geometry(), page.rect());
    page.ShowReport();
    EXPECT_FALSE(frame->isVisible());
    page.ShowReport();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(page.InvoiceReport(), frame);

    // A double click on the bar under the list frees the overview; "Report" makes it anew.
    page.ShowReport();
    auto* bar = page.findChild<QWidget*>(QStringLiteral("AeroPanel2"));
    ASSERT_NE(bar, nullptr);
    QTest::mouseDClick(bar, Qt::LeftButton);
    EXPECT_EQ(page.InvoiceReport(), nullptr);
    page.ShowReport();
    frame = page.InvoiceReport();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());

    // Unchecking a client greys "[Select all]" and leaves its invoices out; "[No client]"
    // keeps those without one. The choice is not stored, yet the filter shows as active.
    QListWidget& clients = Clients(*frame);
    ASSERT_EQ(clients.count(), 4);
    clients.item(2)->setCheckState(Qt::Unchecked); // Acme
    EXPECT_EQ(clients.item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(frame->UpdatePending());
    frame->UpdateReport();
    EXPECT_EQ(frame->Overview().InvoiceCount(otOpen), 1);
    EXPECT_EQ(frame->Overview().InvoiceCount(otDraft), 1);
    EXPECT_EQ(Root->Invoices().ReportFilterSettings(), QString());
    EXPECT_TRUE(frame->findChild<QLabel*>(QStringLiteral("InvoiceReportFilterLabel"))
                    ->text()
                    .contains(QStringLiteral("Click to reset")));
    clients.item(1)->setCheckState(Qt::Unchecked); // [No client]
    frame->UpdateReport();
    EXPECT_EQ(frame->Overview().InvoiceCount(otDraft), 0);
    // "[Select all]" checks every entry and drops the client test.
    clients.item(0)->setCheckState(Qt::Checked);
    for (int i = 1; i < clients.count(); ++i)
        EXPECT_EQ(clients.item(i)->checkState(), Qt::Checked) << i;
    EXPECT_TRUE(frame->CurrentSelection().AllClients);

    // The filters are stored as the invoices page stores its own, without "SameClients".
    frame->findChild<QCheckBox*>(QStringLiteral("cbInvoiceReportOlderYear"))->setChecked(true);
    frame->UpdateReport();
    EXPECT_EQ(Root->Invoices().ReportFilterSettings(), QStringLiteral("Status=31;OlderOneYear=1"));
    EXPECT_EQ(Root->Invoices().FilterSettings(), QString()) << "the page's own filter";
    frame->ResetFilters();
    frame->UpdateReport();
    EXPECT_EQ(Root->Invoices().ReportFilterSettings(), QString());

    // A stored filter comes back at the next showing.
    Root->Invoices().SetReportFilterSettings(QStringLiteral("Status=1"));
    page.ShowReport();
    page.ShowReport();
    EXPECT_EQ(frame->Overview().InvoiceCount(otOpen), 0);
    EXPECT_EQ(frame->Overview().InvoiceCount(otDraft), 1);

    // "Export" by the dialog's entry: a name without extension gets the type's.
    QTemporaryDir dir;
    TInvoiceReportServices services;
    TInvoiceReportFrame asked(*Root, services, nullptr);
    asked.Initialize();
    for (const auto& [entry, name] : {std::pair{1, "out.csv"}, {2, "out.txt"}, {3, "out.html"}}) {
        ASSERT_TRUE(asked.ExportTo(dir.filePath(QStringLiteral("out")), entry));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(name)))) << name;
    }
    // The text files start with the header, no empty line after the byte-order mark.
    EXPECT_TRUE(ReadFileBytes(dir.filePath(QStringLiteral("out.csv")))
                    .startsWith("\xEF\xBB\xBF\"Project\""));
    EXPECT_TRUE(
        ReadFileBytes(dir.filePath(QStringLiteral("out.txt"))).startsWith("\xEF\xBB\xBFProject\t"));
}

// In the width the window at its first size leaves the page, the tables fit without scrolling
// sideways and lose nothing: the short columns as wide as their texts, a long description or
// client cut short with the whole text in a tip. The tables' columns line up; given room, the
// long texts show whole.
TEST_F(InvoiceReportFrameTest, TablesFitTheWidth)
{
    const QString longName =
        QStringLiteral("Acme Civil Engineering and Consulting Services International Ltd.");
    Root->Clients()[0]->SetName(longName);
    const QString acme = Root->Clients()[0]->Number();
    const QString longText =
        QStringLiteral("Bridge approach drawings and the council's remarks, second revision");
    Invoice(QStringLiteral("2024-00001"), isSubmitted, Day(2024, 1, 5), acme, longText);
    Invoice(QStringLiteral("2024-00002"), isPaid, Day(2024, 1, 9), Beta->Number(), "Support")
        ->SetFinalDate(Day(2024, 2, 1));
    QWidget host;
    TInvoiceReportFrame& frame = ShowFrame(host, 1020, 560);
    QCoreApplication::processEvents();
    TReportView& view = frame.View();
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);

    // The tables are objects 1 and 3, under their captions.
    const IReportTable& open = *view.Document()->Objects()[1].Table;
    const IReportTable& paid = *view.Document()->Objects()[3].Table;
    ASSERT_EQ(open.TableCellDisplay(0, 1), QStringLiteral("2024-00001"));
    for (int col = 0; col < open.TableColCount(); ++col)
        EXPECT_EQ(view.ColumnWidth(1, col), view.ColumnWidth(3, col)) << col;
    // The tip over a cell: the whole text where it was cut short, none where it fits.
    const auto at = [&](int index, int col, int row) {
        int x = 10 + view.ColumnWidth(index, col) / 2;
        for (int c = 0; c < col; ++c)
            x += view.ColumnWidth(index, c);
        return QPoint(x, view.ObjectTop(index) + row * view.StepHeight() + view.StepHeight() / 2);
    };
    const auto tip = [&](int index, int col, int row) { return view.TipText(at(index, col, row)); };
    // Hovered, the client cut short shows whole.
    const QPoint client = at(1, 3, 1);
    QHelpEvent event(QEvent::ToolTip, client, view.viewport()->mapToGlobal(client));
    QCoreApplication::sendEvent(view.viewport(), &event);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), open.TableCellDisplay(3, 1));
    QToolTip::hideText();
    EXPECT_TRUE(tip(1, 3, 1).contains(longName));
    EXPECT_EQ(tip(1, 1, 1), longText);
    for (const auto& [index, table] : {std::pair{1, &open}, {3, &paid}})
        for (int row = 0; row < table->TableRowCount(); ++row)
            for (int col : {0, 2, 4, 5, 6, 7, 8}) {
                if (table->TableRowKind(row) == rkSpacer)
                    continue;
                EXPECT_EQ(tip(index, col, row), QString())
                    << index << ": " << col << ", " << row << " "
                    << table->TableCellDisplay(col, row).toStdString();
            }

    // Wide enough: nothing is cut short.
    host.resize(1900, 560);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(tip(1, 3, 1), QString());
    EXPECT_EQ(tip(1, 1, 1), QString());
    QToolTip::hideText();
}

// The overview as a user meets it: long names and many rows in every table, drawn at 100 % and
// 200 % into HV_SHOT_DIR (or a temporary folder); no pixel left unpainted.
TEST_F(InvoiceReportFrameTest, Screenshot)
{
    Root->Clients()[0]->SetName(
        QStringLiteral("Acme Civil Engineering and Consulting Services International Ltd."));
    for (int i = 0; i < 5; ++i)
        Root->Clients().AddNew()->SetName(
            QStringLiteral("Client with a rather long name %1").arg(i));
    for (int i = 0; i < 120; ++i) {
        const auto status = InvoiceStatusFromOrdinal(i % 5);
        THourvaneInvoice* invoice =
            Invoice(QStringLiteral("2024-%1").arg(i + 1, 5, 10, QChar('0')), status,
                    Day(2023, 6, 1) + i * 2, Root->Clients()[i % 6]->Number(),
                    i % 4 ? QStringLiteral("Bridge approach drawings and the council's remarks, "
                                           "revision %1")
                                .arg(i)
                          : QStringLiteral("Support"));
        // As recorded: the final date and the client as it stood.
        invoice->SetFinalDate(invoice->Date() + 20);
        invoice->UpdatePersistentClient();
    }
    QWidget host;
    TInvoiceReportFrame& frame = ShowFrame(host, 1280, 760);
    QTemporaryDir temp;
    const auto shoot = [&](const QString& name) {
        hvtest::ShootAtBothRatios(host, name, temp.path());
    };
    shoot(QStringLiteral("InvoiceOverview-top"));
    frame.findChild<QToolButton*>(QStringLiteral("btnInvoiceReportFilterToggle"))->click();
    frame.View().verticalScrollBar()->setValue(frame.View().verticalScrollBar()->maximum() / 2);
    shoot(QStringLiteral("InvoiceOverview-filters"));

    // The page as the window at its first size leaves it: the tables fit without scrolling
    // sideways.
    host.resize(1020, 560);
    frame.View().verticalScrollBar()->setValue(0);
    shoot(QStringLiteral("InvoiceOverview-window"));
    EXPECT_EQ(frame.View().horizontalScrollBar()->maximum(), 0);
    frame.View().verticalScrollBar()->setValue(frame.View().ObjectTop(5) - 40);
    shoot(QStringLiteral("InvoiceOverview-window-paid"));
}

// An overview with nothing to show says so in place of a blank page, naming the filter that left
// everything out; with tables again the note goes.
TEST_F(InvoiceReportFrameTest, NothingToShowNamesTheFilter)
{
    THourvaneInvoice* paid =
        Invoice(QStringLiteral("2024-NORTH-DISTRICT-00100"), isPaid, std::floor(Clock.Now()) - 3,
                Beta->Number(), QStringLiteral("April work on the bridge approach"));
    // The default of a new data file's filter.
    Root->Invoices().SetReportFilterSettings(QStringLiteral("Status=7;OlderOneYear=1"));
    QWidget host;
    TInvoiceReportFrame& frame = ShowFrame(host, 1020, 560);
    auto* note = frame.findChild<QLabel*>(QStringLiteral("lbInvoiceReportEmpty"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(frame.Overview().Document().Count(), 0);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("No invoice passes the filter: status Draft, Submitted "
                                           "or Approved; not older than one year."));
    QTemporaryDir temp;
    hvtest::ShootAtBothRatios(host, QStringLiteral("InvoiceOverview-nothing"), temp.path());

    // Every status: the paid one shows, the note goes.
    frame.ResetFilters();
    frame.UpdateReport();
    EXPECT_GT(frame.Overview().Document().Count(), 0);
    EXPECT_FALSE(note->isVisible());

    // Only clients without invoices checked.
    Clients(frame).item(0)->setCheckState(Qt::Unchecked);
    frame.UpdateReport();
    EXPECT_EQ(note->text(), QStringLiteral("No invoice passes the filter: no client checked."));
    EXPECT_TRUE(note->isVisible());

    // No invoices at all.
    Root->Invoices().DeleteInvoice(paid);
    Clients(frame).item(0)->setCheckState(Qt::Checked);
    frame.UpdateReport();
    EXPECT_EQ(note->text(), QStringLiteral("There are no invoices yet."));
}

// "HTML" writes the page into the data folder and shows it; where no program shows web pages,
// it says so instead of doing nothing.
TEST_F(InvoiceReportFrameTest, HtmlSaysWhenNothingShowsIt)
{
    Invoice(QStringLiteral("INV-7"), isSubmitted, std::floor(Clock.Now()), Beta->Number());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Not installed, the data folder is "Data" beside the program.
    TScopedExecutablePath program(dir.filePath(QStringLiteral("hourvane")));
    ResetFolderCache();
    const QString html = dir.filePath(QStringLiteral("Data/export.html"));
    TRecordingOpener opener;
    TInvoiceReportServices services;
    services.OpenFile = opener.Service();
    QWidget host;
    host.resize(1020, 560);
    auto* frame = new TInvoiceReportFrame(*Root, services, &host);
    host.show();
    frame->Initialize();
    for (const bool shows : {true, false}) {
        SCOPED_TRACE(shows);
        opener.Viewer = shows;
        opener.Opened.clear();
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        frame->ShowHTML();
        EXPECT_EQ(opener.Opened, QStringList{QStringLiteral("text/html ") + html});
        EXPECT_TRUE(QFile::exists(html));
        if (shows) {
            EXPECT_TRUE(TMessageBox::Shown().empty());
            continue;
        }
        ASSERT_EQ(TMessageBox::Shown().size(), 1u);
        EXPECT_EQ(TMessageBox::Shown()[0].Kind, TMessageBox::TKind::Warning);
        EXPECT_EQ(TMessageBox::Shown()[0].Text,
                  QDir::toNativeSeparators(html) +
                      QStringLiteral(" was written, but it could not be opened: no program to "
                                     "show HTML files was found."));
    }
    ResetFolderCache();
}

} // namespace

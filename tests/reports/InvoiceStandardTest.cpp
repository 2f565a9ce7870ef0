#include "InvoiceTestSupport.h"
#include "TestSupport.h"
#include "controls/ColorPickerButton.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "controls/TransparentButton.h"
#include "core/model/InvoiceMoney.h"
#include "core/storage/TreeFiler.h"
#include "platform/AppFolders.h"
#include "platform/FormatFloat.h"
#include "platform/Registry.h"
#include "reports/HourvanePrintTemplates.h"
#include "reports/HourvaneTemplates.h"
#include "reports/InvoiceRules.h"
#include "reports/InvoiceTemplateData.h"
#include "reports/ui/HourvanePrint.h"
#include "reports/ui/InvoicesFrame.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <iostream>
#include <sys/stat.h>
#include <tuple>
#include <vector>

using namespace hvtest;

namespace {

const QString BuiltTemplates = QStringLiteral(HV_TEMPLATES_BUILD_DIR);

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPages(const QString& pdf)
{
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(RunTool(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Ink: any pixel that is not white.
QRect InvoiceInkBounds(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    QRect bounds;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

// A line of an invoice's table as pdftotext lays it out: hours (with " h" on a summary line,
// none on an activity's copy), price, amount.
struct TPdfInvoiceRow
{
    QString Whole;
    double Hours;
    double Price;
    double Amount;
    bool Summary;
};

std::vector<TPdfInvoiceRow> PdfInvoiceRows(const QString& text)
{
    static const QRegularExpression row(
        QStringLiteral("(\\d\\d):(\\d\\d)(?::(\\d\\d))?( h)? +(?:\\S+ )?(\\d+\\.\\d\\d) +(?:\\S+ "
                       ")?(\\d+\\.\\d\\d)"));
    std::vector<TPdfInvoiceRow> rows;
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        rows.push_back(
            {m.captured(0),
             m.captured(1).toInt() + m.captured(2).toInt() / 60.0 + m.captured(3).toInt() / 3600.0,
             m.captured(5).toDouble(), m.captured(6).toDouble(), !m.captured(4).isEmpty()});
    }
    return rows;
}

} // namespace

// A program folder whose Templates hold the shipped invoice layout, as the program finds it.
class InvoiceStandardTest : public TInvoiceTest
{
protected:
    void SetUp() override
    {
        TInvoiceTest::SetUp();
        ASSERT_TRUE(Folder.isValid());
        ::chmod(QFile::encodeName(Folder.path()).constData(), 0755);
        Program = std::make_unique<TScopedExecutablePath>(Folder.filePath("hourvane"));
        Registry = std::make_unique<TScopedRegistryRoot>(Folder.filePath("registry"));
        QDir().mkpath(TemplatesFolder());
        ::chmod(QFile::encodeName(TemplatesFolder()).constData(), 0755);
        const QString target = TemplatesFolder() + "invoiceStandard.so";
        ASSERT_TRUE(QFile::copy(BuiltTemplates + "/invoiceStandard.so", target));
        ::chmod(QFile::encodeName(target).constData(), 0755);
        RefreshDLLList();
    }
    void TearDown() override
    {
        UnloadTemplateLibrary();
        Registry.reset();
        Program.reset();
        TInvoiceTest::TearDown();
    }

    // The invoice written to a PDF through the preview's "PDF..." with these stored fields;
    // the PDF's file, the preview's page count and pdftotext's text.
    struct TPdf
    {
        QString File;
        int PreviewPages = 0;
        QString Text;
    };
    TPdf SavePdf(const QString& fields)
    {
        TPdf result;
        TPrintPreviewFrame frame;
        frame.resize(900, 700);
        frame.SetRendererType(rtInvoice);
        frame.SetFields(QStringLiteral("TemplateDLL=Standard;") + fields);
        BuildInvoiceTemplateData(*Invoice, frame.RenderData());
        frame.UpdatePreview();
        frame.FinishRendering();
        EXPECT_TRUE(frame.LoadError().isEmpty()) << frame.LoadError().toStdString();
        result.PreviewPages = frame.PageCount();
        result.File = Folder.filePath(QStringLiteral("invoice-%1.pdf").arg(++fSaved));
        frame.AskPdfFileName = [&](QWidget*, const QString&) { return result.File; };
        frame.OpenPdf = [](const QString&) { return true; };
        frame.findChild<QPushButton*>(QStringLiteral("btnPDF"))->click();
        EXPECT_EQ(frame.PDFFileName(), result.File);
        result.Text = RunTool("pdftotext", {"-layout", result.File, "-"});
        return result;
    }

    QString Money(double value) const { return InvoiceMoneyText(*Root, value); }

    QTemporaryDir Folder;
    std::unique_ptr<TScopedExecutablePath> Program;
    std::unique_ptr<TScopedRegistryRoot> Registry;

private:
    int fSaved = 0;
};

// Every invoice layout with every VAT option, read back from the PDF: the issuer, the client,
// number, dates and purchase order, the lines the layout chooses, VAT where the option puts
// it, the totals as the invoices page shows them, Greek and Japanese texts, the payment text
// with its due period.
TEST_F(InvoiceStandardTest, Pdf)
{
    const QString summaryLine = Invoice->Items()[0]->Description();
    ASSERT_FALSE(summaryLine.isEmpty());
    const QString greekActivity = Alpha->Activities()[5]->Description();
    const QString japaneseActivity = Alpha->Activities()[6]->Description();
    const QString exclVat = Money(Invoice->TotalExclVAT());
    const QString vat = Money(Invoice->TotalVAT());
    const QString inclVat = Money(Invoice->TotalIncVAT());
    ASSERT_TRUE(inclVat.startsWith(QStringLiteral("\u20AC "))) << inclVat.toStdString();

    for (int layout = 0; layout < 3; ++layout)
        for (int option = 0; option < 3; ++option) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << ", VAT option " << option);
            const TPdf pdf =
                SavePdf(QStringLiteral("InvoiceLayout=%1;VATOptions=%2").arg(layout).arg(option));
            const QString& text = pdf.Text;
            ASSERT_FALSE(text.isEmpty());
            EXPECT_EQ(PdfPages(pdf.File), pdf.PreviewPages);
            for (const QString& expected :
                 {QStringLiteral("Invoice"), QStringLiteral("2024-0042"),
                  QStringLiteral("Mervo Design Studio"), QStringLiteral("Keizersgracht 12"),
                  QStringLiteral("NL123456789B01"), QStringLiteral("Acme"),
                  QStringLiteral("Ann Smith"), QStringLiteral("1200 Market Street"),
                  QStringLiteral("94102 San Francisco"), QStringLiteral("US-94-1234567"),
                  QStringLiteral("PO-7781"), QStringLiteral("Website redesign, March"),
                  QStringLiteral("\u03A6\u03B9\u03BB\u03BF\u03BE\u03B5\u03BD\u03AF\u03B1"),
                  QString(FormatFloat(QStringLiteral("0.00"), 12) + QStringLiteral(" months")),
                  QStringLiteral("Travel is not charged"),
                  QStringLiteral("Thank you for your business."),
                  QStringLiteral("\u3042\u308A\u304C\u3068\u3046"),
                  QStringLiteral("within 30 days"), QStringLiteral("Due in 30 days.")})
                EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
            EXPECT_EQ(text.contains(summaryLine), layout != 1) << summaryLine.toStdString();
            for (const QString& activity :
                 {QStringLiteral("Sketches"), greekActivity, japaneseActivity})
                EXPECT_EQ(text.contains(activity), layout != 0) << activity.toStdString();
            EXPECT_EQ(text.contains("Specification of hours"), layout == 2);

            const qsizetype rates = text.count(QStringLiteral("21%"));
            if (option == 2) {
                EXPECT_FALSE(text.contains("VAT"));
                EXPECT_EQ(rates, 0);
                EXPECT_TRUE(text.contains(exclVat));
                EXPECT_FALSE(text.contains(inclVat));
            } else {
                // The rate in the totals; with the column, on every priced line as well.
                EXPECT_TRUE(text.contains("VAT 21%"));
                EXPECT_EQ(rates > 1, option == 1) << rates;
                for (const QString& total : {exclVat, vat, inclVat})
                    EXPECT_TRUE(text.contains(total)) << total.toStdString();
            }
            if (HasFailure()) {
                std::cerr << text.toStdString();
                return;
            }
        }

    // The US notation puts the city before state and postal code; the layout's title field
    // names the document.
    const QString us = SavePdf(QStringLiteral("USAddressSettings=False;Title=Tax invoice")).Text;
    EXPECT_TRUE(us.contains("San Francisco, CA")) << us.toStdString();
    EXPECT_FALSE(us.contains("94102 San Francisco"));
    EXPECT_TRUE(us.contains("Tax invoice"));

    // Lines at two rates: the VAT of each rate on a line of its own.
    Invoice->Items()[1]->SetVAT(0.09);
    Invoice->UpdateActivityPrices();
    const QString rates = SavePdf(QStringLiteral("VATOptions=0")).Text;
    const THourvaneInvoiceItem& reduced = *Invoice->Items()[1];
    EXPECT_TRUE(rates.contains("VAT 9%")) << rates.toStdString();
    EXPECT_TRUE(rates.contains(Money(reduced.Total() * 0.09)));
    EXPECT_TRUE(rates.contains("VAT 21%"));
    EXPECT_TRUE(rates.contains(Money(Invoice->TotalVAT() - reduced.Total() * 0.09)));
    EXPECT_TRUE(rates.contains(Money(Invoice->TotalIncVAT())));
}

// Lines whose amounts fall on half cents and between them, read back from the PDF in every
// layout: each line, the subtotal, the VAT and the total in cents, the total the sum of the
// figures above it; at two rates, each rate's VAT as the invoice reckons it.
TEST_F(InvoiceStandardTest, PdfTotalsAddUp)
{
    // 4.5 h Design at 33.33 = 149.985, 1.75 h Support at 59 = 103.25, hosting 12 x 9.50.
    Invoice->Items()[0]->SetPrice(33.33);
    Invoice->Items()[1]->SetPrice(59);
    Invoice->UpdateActivityPrices();
    ASSERT_NEAR(Invoice->Items()[0]->Amount(), 4.5, 1e-6);
    ASSERT_NEAR(Invoice->Items()[1]->Amount(), 1.75, 1e-6);
    const auto shows = [this](const QString& text, const QString& label, double amount) {
        const QString pattern = QRegularExpression::escape(label) + QStringLiteral("\\s+") +
                                QRegularExpression::escape(Money(amount)) + QStringLiteral("\\b");
        EXPECT_TRUE(text.contains(QRegularExpression(pattern)))
            << label.toStdString() << " " << Money(amount).toStdString() << "\n"
            << text.toStdString();
    };
    for (int layout = 0; layout < 3; ++layout) {
        SCOPED_TRACE(layout);
        const QString text =
            SavePdf(QStringLiteral("InvoiceLayout=%1;VATOptions=0").arg(layout)).Text;
        if (layout != 1) {
            for (double line : {149.99, 103.25, 114.0})
                EXPECT_TRUE(text.contains(Money(line))) << line;
        }
        shows(text, QStringLiteral("Subtotal"), 367.24);
        shows(text, QStringLiteral("VAT 21%"), 77.12);
        shows(text, QStringLiteral("Total"), 444.36);
    }

    Invoice->Items()[1]->SetVAT(0.09);
    Invoice->UpdateActivityPrices();
    const QString rates = SavePdf(QStringLiteral("VATOptions=0")).Text;
    shows(rates, QStringLiteral("Subtotal"), 367.24);
    shows(rates, QStringLiteral("VAT 9%"), 9.29);   // 103.25 x 9 % = 9.2925
    shows(rates, QStringLiteral("VAT 21%"), 55.44); // 263.99 x 21 % = 55.4379
    shows(rates, QStringLiteral("Total"), 431.97);
}

// 3 x 10 min at 59.00, 3 x 20 min at 10.00 and 7 x 17 min at 33.33 in each grouping, read
// back from the PDF of every layout: each line's hours print as a time that times its price
// rounds to its amount; the activities listed (every activity, or the "Specification of
// hours" after the totals) add up to the subtotal, 105.60, not 105.56, each within a cent of
// hours x price.
TEST_F(InvoiceStandardTest, PdfQuantitiesAndCopiesCheckOut)
{
    Invoice = Root->Invoices().AddNew(QStringLiteral("CHK-1"));
    const std::tuple<int, double, double> runs[] = {{3, 10, 59}, {3, 20, 10}, {7, 17, 33.33}};
    double start = Day(2024, 4, 1) + Hours(8);
    for (const auto& [count, minutes, price] : runs)
        for (int i = 0; i < count; ++i) {
            Add(Alpha, start, minutes, "Design", price, "Open", "anna", "Check")
                ->SetInvoiceNumber(Invoice->Number());
            start += Hours(1);
        }
    for (THourvaneInvoiceGrouping grouping : {iaTask, iaProjectPrice, iaPriceOnly}) {
        Invoice->SetGrouping(grouping);
        Root->Invoices().UpdateInvoiceItems(Invoice);
        Invoice->ComputeInvoiceEntries(true);
        ASSERT_EQ(Invoice->Items().Count(), 3);
        for (int layout = 0; layout < 3; ++layout) {
            SCOPED_TRACE(
                QStringLiteral("grouping %1, layout %2").arg(grouping).arg(layout).toStdString());
            const QString text =
                SavePdf(QStringLiteral("InvoiceLayout=%1;VATOptions=0").arg(layout)).Text;
            int lines = 0, copies = 0;
            double copySum = 0;
            for (const TPdfInvoiceRow& r : PdfInvoiceRows(text)) {
                if (r.Summary) {
                    ++lines;
                    EXPECT_EQ(RoundMoney(r.Hours * r.Price), r.Amount) << r.Whole.toStdString();
                } else {
                    ++copies;
                    copySum += r.Amount;
                    EXPECT_LE(std::fabs(r.Hours * r.Price - r.Amount), 0.01 + 1e-9)
                        << r.Whole.toStdString();
                }
            }
            EXPECT_EQ(lines, layout == 1 ? 0 : 3) << text.toStdString();
            EXPECT_EQ(copies, layout == 0 ? 0 : 13) << text.toStdString();
            if (layout != 0) {
                EXPECT_NEAR(copySum, 105.6, 1e-6);
            }
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Subtotal\\s+") +
                                                         QRegularExpression::escape(Money(105.6)))))
                << text.toStdString();
            if (layout == 2) {
                EXPECT_TRUE(
                    text.contains(QRegularExpression(QStringLiteral("Total\\s+03:29\\s+") +
                                                     QRegularExpression::escape(Money(105.6)))))
                    << text.toStdString();
            }
        }
    }
}

// Activities timed to a fraction of a second, read back from the PDF of every layout: each line
// prints its time to the second, and that time times its price is its amount (40:28.5 at 59.00
// had printed "0.67 h" beside 39.80, 2:38.4 at 60.00 "0.04" beside 2.64); the activities listed
// add up to the subtotal.
TEST_F(InvoiceStandardTest, PdfTimesWithFractionsOfASecondCheckOut)
{
    Invoice = Root->Invoices().AddNew(QStringLiteral("SEC-1"));
    const std::tuple<double, const char*, double> runs[] = {
        {2428.5, "Design", 59}, {158.4, "Support", 60}, {30.6, "Research", 61}};
    double start = Day(2024, 4, 1) + Hours(8);
    for (const auto& [seconds, task, price] : runs) {
        Add(Alpha, start, seconds / 60, task, price, "Open", "anna", "Timed")
            ->SetInvoiceNumber(Invoice->Number());
        start += Hours(1);
    }
    Root->Invoices().UpdateInvoiceItems(Invoice);
    Invoice->ComputeInvoiceEntries(true);
    ASSERT_EQ(Invoice->Items().Count(), 3);
    for (int layout = 0; layout < 3; ++layout) {
        SCOPED_TRACE(layout);
        const QString text =
            SavePdf(QStringLiteral("InvoiceLayout=%1;VATOptions=0").arg(layout)).Text;
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\b0\\.\\d\\d h\\b"))))
            << text.toStdString();
        QStringList lines;
        double copySum = 0;
        for (const TPdfInvoiceRow& r : PdfInvoiceRows(text)) {
            if (r.Summary) {
                lines << r.Whole.simplified();
                EXPECT_EQ(RoundMoney(r.Hours * r.Price), r.Amount) << r.Whole.toStdString();
            } else {
                copySum += r.Amount;
            }
        }
        if (layout != 1) {
            EXPECT_EQ(lines.size(), 3) << text.toStdString();
            for (const char* time : {"00:40:28 h", "00:02:38 h", "00:00:31 h"})
                EXPECT_TRUE(lines.filter(QString::fromLatin1(time)).size() == 1)
                    << time << "\n"
                    << text.toStdString();
        }
        if (layout != 0) {
            EXPECT_NEAR(copySum, 39.79 + 2.63 + 0.53, 1e-6) << text.toStdString();
        }
    }
}

// 300 activity copies run over pages: each page of the table repeats its header, every page says
// which of how many it is, every copy is printed once, and the totals stand once, with the
// table's last line.
TEST_F(InvoiceStandardTest, ThreeHundredCopies)
{
    for (int i = 1; i <= 296; ++i)
        Add(Alpha, Day(2024, 1, 1) + i * Hours(5), 30, "Design", 50, "Open", "anna",
            QStringLiteral("Row %1").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData())
            ->SetInvoiceNumber(Invoice->Number());
    Root->Invoices().UpdateInvoiceItems(Invoice);
    Invoice->ComputeInvoiceEntries(false);
    ASSERT_EQ(Invoice->Activities().Count(), 300);

    const TPdf pdf = SavePdf(QStringLiteral("InvoiceLayout=1;VATOptions=1"));
    const int pages = PdfPages(pdf.File);
    EXPECT_EQ(pages, pdf.PreviewPages);
    ASSERT_GE(pages, 4);
    QStringList texts = pdf.Text.split(QLatin1Char('\f'));
    while (!texts.isEmpty() && texts.last().trimmed().isEmpty())
        texts.removeLast();
    ASSERT_EQ(texts.size(), pages);
    // The last line of the table: the totals follow it on its page.
    const QString last = QStringLiteral("Travel is not charged");
    const QString total = Money(Invoice->TotalIncVAT());
    int totals = 0;
    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_TRUE(texts[page].contains(QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages)));
        if (texts[page].contains(QRegularExpression("\\bRow \\d\\d\\d\\b"))) {
            EXPECT_TRUE(texts[page].contains("Unit price"));
        }
        EXPECT_EQ(texts[page].contains(total), texts[page].contains(last));
        totals += texts[page].contains(total) ? 1 : 0;
    }
    EXPECT_EQ(totals, 1);
    for (int i = 1; i <= 296; ++i) {
        const QRegularExpression row(
            QStringLiteral("\\bRow %1\\b").arg(i, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(pdf.Text.count(row), 1) << i;
    }
}

// The pages of each layout keep inside the print area at 100 % and 200 % (pictures of them into
// HV_SHOT_DIR).
TEST_F(InvoiceStandardTest, PagesStayInsideThePrintArea)
{
    for (int i = 1; i <= 40; ++i)
        Add(Alpha, Day(2024, 2, 1) + i * Hours(7), 45 + i, i % 2 ? "Design" : "Support", 50, "Open",
            "anna",
            i % 5 ? "Wireframes for the checkout flow and the account pages"
                  : "A long description that runs over more than one line of the table, as "
                    "notes taken during a client meeting tend to do when pasted in whole")
            ->SetInvoiceNumber(Invoice->Number());
    Root->Invoices().UpdateInvoiceItems(Invoice);
    Invoice->ComputeInvoiceEntries(false);
    // The issuer's logo, wider than its box is high.
    QImage logo(480, 120, QImage::Format_RGB32);
    logo.fill(QColor(31, 78, 121));
    logo.save(Folder.filePath("logo.png"));
    Root->Invoices().SetLogoFileName(Folder.filePath("logo.png"));
    TTreeFilerNode data;
    BuildInvoiceTemplateData(*Invoice, data);
    THourvaneTemplate renderer(static_cast<int>(TemplateFiles().indexOf("invoiceStandard")), &data);
    ASSERT_TRUE(renderer.InitializeTemplate());
    EXPECT_EQ(renderer.PDFFileName(), "Invoice 2024-0042 (Acme).pdf");
    const QSize page(794, 1123);
    const QRect print(40, 40, 714, 1043);
    for (int layout = 0; layout < 3; ++layout)
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << " at " << ratio);
            data.WriteInteger(QStringLiteral("InvoiceLayout"), layout);
            data.WriteInteger(QStringLiteral("VATOptions"), layout == 2 ? 1 : 0);
            std::vector<QImage> pages;
            QString error;
            ASSERT_TRUE(renderer.RenderToImages(page, print, pages, &error, ratio))
                << error.toStdString();
            ASSERT_GE(pages.size(), 1u);
            const QRect printPixels =
                QRectF(QPointF(print.topLeft()) * ratio, QSizeF(print.size()) * ratio).toRect();
            for (size_t i = 0; i < pages.size(); ++i) {
                const QRect ink = InvoiceInkBounds(pages[i]);
                EXPECT_FALSE(ink.isEmpty()) << i;
                EXPECT_TRUE(printPixels.contains(ink)) << i;
                if (const QString shots = qEnvironmentVariable("HV_SHOT_DIR"); !shots.isEmpty())
                    pages[i].save(shots + QStringLiteral("/invoice-layout%1-page%2-x%3.png")
                                              .arg(layout)
                                              .arg(i + 1)
                                              .arg(ratio));
            }
        }
}

// An invoice with nothing on it yet (no client, no lines, no date) prints one page with its title
// and number, and data that is no invoice at all one page as well.
TEST_F(InvoiceStandardTest, EmptyInvoice)
{
    THourvaneInvoice* empty = Root->Invoices().AddNew(QStringLiteral("E-1"));
    TTreeFilerNode data;
    BuildInvoiceTemplateData(*empty, data);
    THourvaneTemplate renderer(static_cast<int>(TemplateFiles().indexOf("invoiceStandard")), &data);
    ASSERT_TRUE(renderer.InitializeTemplate());
    const QString pdf = Folder.filePath("empty.pdf");
    QString error;
    ASSERT_TRUE(renderer.SaveToPdf(pdf, &error)) << error.toStdString();
    EXPECT_EQ(PdfPages(pdf), 1);
    const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
    for (const char* expected : {"Invoice", "E-1", "No lines", "Total"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();

    TTreeFilerNode other;
    other.WriteString(QStringLiteral("Items"), QStringLiteral("<not an invoice>"));
    renderer.SetData(&other);
    ASSERT_TRUE(renderer.SaveToPdf(pdf, &error)) << error.toStdString();
    EXPECT_EQ(PdfPages(pdf), 1);
}

// The preview offers the layout's own fields, the title as text and the accent as a colour,
// filled from their defaults (pictures of the preview into HV_SHOT_DIR at 100 % and 200 %).
TEST_F(InvoiceStandardTest, PreviewOffersTheLayoutsFields)
{
    TPrintPreviewFrame frame;
    frame.resize(1000, 720);
    frame.SetRendererType(rtInvoice);
    BuildInvoiceTemplateData(*Invoice, frame.RenderData());
    frame.show();
    frame.UpdatePreview();
    frame.FinishRendering();
    ASSERT_TRUE(frame.LoadError().isEmpty()) << frame.LoadError().toStdString();
    const auto* title = frame.findChild<QLineEdit*>(QStringLiteral("Field0"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Invoice");
    EXPECT_NE(frame.findChild<TColorPickerButton*>(QStringLiteral("Field1")), nullptr);
    EXPECT_TRUE(frame.Fields().contains("Accent colour=7949855")) << frame.Fields().toStdString();
    if (const QString shots = qEnvironmentVariable("HV_SHOT_DIR"); !shots.isEmpty())
        for (const int ratio : {1, 2}) {
            QImage image(frame.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            frame.render(&image);
            image.save(shots + QStringLiteral("/reports-invoice-preview-%1x.png").arg(ratio));
        }
}

// The program finds the shipped layouts in "Templates" beside it in the build tree, as it does
// installed (the end-to-end install test looks there).
TEST(ShippedLayouts, BesideTheBuiltProgram)
{
    TScopedExecutablePath program(QFileInfo(BuiltTemplates).path() + "/hourvane");
    RefreshDLLList();
    EXPECT_TRUE(TemplateFiles().contains("invoiceStandard"));
    EXPECT_TRUE(TemplateFiles().contains("reportStandard"));
    const auto invoices = GetTemplates(rtInvoice);
    ASSERT_FALSE(invoices.empty());
    EXPECT_EQ(invoices[0].first, "Standard");
}

// "Print or PDF" on the invoices page shows the invoice through the standard layout with the
// window's preview, and a PDF written there becomes the invoice's last PDF.
TEST_F(InvoiceStandardTest, InvoicesPagePrintsThroughTheStandardLayout)
{
    TMessageBox::SetNextAnswers({});
    Root->Invoices().SetFilterSettings(QString());
    TPrintPreviewFrame* preview = nullptr;
    TInvoicesPageServices services;
    services.Preview = [&](QWidget* over) -> std::unique_ptr<IInvoicePreview> {
        auto frame = std::make_unique<TPrintPreviewFrame>(over);
        preview = frame.get();
        return frame;
    };
    THourvaneIdleShell shell;
    THVANInvoicesFrame page(shell, *Root, std::move(services));
    page.resize(1100, 760);
    page.show();
    page.Initialize();
    page.SelectInvoice(Invoice->Number());
    page.findChild<TTransparentButton*>(QStringLiteral("btnPreview"))->OnClick(nullptr);
    ASSERT_NE(preview, nullptr);
    preview->FinishRendering();
    EXPECT_TRUE(preview->LoadError().isEmpty()) << preview->LoadError().toStdString();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_GE(preview->PageCount(), 1);

    const QString file = Folder.filePath("page.pdf");
    preview->AskPdfFileName = [&](QWidget*, const QString&) { return file; };
    preview->OpenPdf = [](const QString&) { return true; };
    preview->findChild<QPushButton*>(QStringLiteral("btnPDF"))->click();
    EXPECT_EQ(Invoice->LastPDFFileName(), file);
    EXPECT_TRUE(Invoice->PreviewFields().contains("TemplateDLL=Standard"));
    EXPECT_TRUE(RunTool("pdftotext", {file, "-"}).contains(Money(Invoice->TotalIncVAT())));
    TMessageBox::EndScript();
}

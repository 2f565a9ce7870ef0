// Every total of a report is the sum of the figures shown above it, on every road a report
// takes: the page, the CSV, tab text, HTML and XML exports, and the standard layout's PDF.
// Figures that do not foot when summed before rounding: activities of 20 minutes at 59.00 an
// hour (19.67 each, 19.666... before rounding), 20 minutes as 0.33 hours, timer activities of
// 20 minutes, 40.6 seconds (00:20 without seconds, 00:20:40 with them).

#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/storage/TreeFiler.h"
#include "grid/GridDateTexts.h"
#include "platform/AppFolders.h"
#include "platform/FormatSettings.h"
#include "reports/HourvanePrintTemplates.h"
#include "reports/HourvaneTemplates.h"
#include "reports/ui/HourvaneReportFrame.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace hvtest;

namespace {

// A shown figure in ten-thousandths of its unit, or seconds for a clock time; "n.a." and an
// empty cell are nothing.
int64_t FootingUnits(const QString& shown)
{
    const QString text = shown.trimmed();
    if (text.isEmpty() || text == QLatin1String("n.a.") || text == QLatin1String("-"))
        return 0;
    if (text.contains(QLatin1Char(':'))) {
        const QStringList parts = text.split(QLatin1Char(':'));
        int64_t seconds = 0;
        for (int i = 0; i < 3; ++i)
            seconds = seconds * 60 + (i < parts.size() ? parts[i].toLongLong() : 0);
        return text.startsWith(QLatin1Char('-')) ? -std::abs(seconds) : seconds;
    }
    const QChar separator = FormatSettings().DecimalSeparator;
    QString digits;
    int decimals = -1;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits += c;
            if (decimals >= 0)
                ++decimals;
        } else if (c == separator) {
            decimals = 0;
        }
    }
    int64_t units = digits.toLongLong();
    for (int d = std::max(decimals, 0); d < 4; ++d)
        units *= 10;
    return text.contains(QLatin1Char('-')) ? -units : units;
}

// A table as a road shows it: the hours and money of each row, and of its totals.
struct TFootingTable
{
    QString Where;
    std::vector<std::pair<QString, QString>> Rows;
    std::pair<QString, QString> Total;
};

void ExpectFooting(const std::vector<TFootingTable>& tables, const char* road)
{
    ASSERT_FALSE(tables.empty()) << road;
    for (const TFootingTable& table : tables) {
        int64_t hours = 0, money = 0;
        QStringList shown;
        for (const auto& [h, m] : table.Rows) {
            hours += FootingUnits(h);
            money += FootingUnits(m);
            shown << h + QLatin1Char('/') + m;
        }
        EXPECT_EQ(hours, FootingUnits(table.Total.first))
            << road << " " << table.Where.toStdString() << ": " << shown.join(" + ").toStdString()
            << " = " << table.Total.first.toStdString();
        EXPECT_EQ(money, FootingUnits(table.Total.second))
            << road << " " << table.Where.toStdString() << ": " << shown.join(" + ").toStdString()
            << " = " << table.Total.second.toStdString();
    }
}

// The tables of a CSV or tab text export: a header line naming "Hours" and "Total", rows up
// to an empty line, the one with "Total:" the totals. A table without (a budget) is left out.
std::vector<TFootingTable> FootingOfDelimited(const QString& content, QChar delimiter, bool quoted)
{
    std::vector<TFootingTable> tables;
    const QStringList lines = content.split(QStringLiteral("\r\n"));
    int hoursCol = -1, totalCol = -1;
    TFootingTable table;
    bool hasTotal = false;
    const auto fieldsOf = [&](const QString& line) {
        QStringList fields = line.split(delimiter);
        if (quoted)
            for (QString& field : fields)
                if (field.size() >= 2 && field.startsWith('"'))
                    field = field.mid(1, field.size() - 2);
        return fields;
    };
    for (const QString& raw : lines) {
        const QString line = raw.startsWith(QChar(0xFEFF)) ? raw.mid(1) : raw;
        if (line.isEmpty()) {
            if (hasTotal)
                tables.push_back(table);
            table = TFootingTable();
            hasTotal = false;
            hoursCol = totalCol = -1;
            continue;
        }
        const QStringList fields = fieldsOf(line);
        if (hoursCol < 0) {
            hoursCol = static_cast<int>(fields.indexOf(QStringLiteral("Hours")));
            totalCol = static_cast<int>(fields.lastIndexOf(QStringLiteral("Total")));
            table.Where = line.left(40);
            continue;
        }
        if (hoursCol >= fields.size() || totalCol >= fields.size())
            continue;
        const std::pair<QString, QString> figures(fields[hoursCol], fields[totalCol]);
        if (fields.contains(QStringLiteral("Total:"))) {
            table.Total = figures;
            hasTotal = true;
        } else {
            table.Where = fields.value(0);
            table.Rows.push_back(figures);
        }
    }
    if (hasTotal)
        tables.push_back(table);
    return tables;
}

std::vector<TFootingTable> FootingOfHtml(const QString& content)
{
    std::vector<TFootingTable> tables;
    static const QRegularExpression tableRx(QStringLiteral("<table.*?</table>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // A row runs to the next one: the rows are not closed.
    static const QRegularExpression rowRx(QStringLiteral("<tr>(.*?)(?=<tr>|</table>)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRx(QStringLiteral("<t[hd]><span>(.*?)</span></t[hd]>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    for (auto t = tableRx.globalMatch(content); t.hasNext();) {
        const QString html = t.next().captured(0);
        TFootingTable table;
        int hoursCol = -1, totalCol = -1;
        bool hasTotal = false;
        for (auto r = rowRx.globalMatch(html); r.hasNext();) {
            QStringList cells;
            const QString row = r.next().captured(1);
            for (auto c = cellRx.globalMatch(row); c.hasNext();)
                cells << c.next().captured(1);
            if (hoursCol < 0) {
                hoursCol = static_cast<int>(cells.indexOf(QStringLiteral("Hours")));
                totalCol = static_cast<int>(cells.lastIndexOf(QStringLiteral("Total")));
                continue;
            }
            if (hoursCol >= cells.size() || totalCol >= cells.size() || cells.join("").isEmpty())
                continue;
            const std::pair<QString, QString> figures(cells[hoursCol], cells[totalCol]);
            if (cells.contains(QStringLiteral("Total:"))) {
                table.Total = figures;
                hasTotal = true;
            } else {
                table.Where = cells.value(3);
                table.Rows.push_back(figures);
            }
        }
        if (hasTotal)
            tables.push_back(table);
    }
    return tables;
}

// The XML export is the layout plug-ins' data: columns by name, rows of cells, the totals row.
std::vector<TFootingTable> FootingOfXml(const QString& file)
{
    std::vector<TFootingTable> tables;
    TTreeFilerNode read;
    QString error;
    if (!read.LoadFromXML(file, false, &error))
        return tables;
    for (int i = 0; TTreeFilerNode* item = read.FindNode(QStringLiteral("Items[%1]").arg(i)); ++i) {
        TTreeFilerNode* totals = item->FindNode(QStringLiteral("TotalRow"));
        if (!totals)
            continue;
        int hoursCol = -1, totalCol = -1;
        for (int c = 0;
             TTreeFilerNode* column = item->FindNode(QStringLiteral("Column[%1]").arg(c)); ++c) {
            const QString name = column->ReadString(QStringLiteral("Name"), QString());
            if (name == QLatin1String("Duration"))
                hoursCol = c;
            else if (name == QLatin1String("Total"))
                totalCol = c;
        }
        const auto figures = [&](TTreeFilerNode* row) {
            const auto cell = [row](int c) {
                TTreeFilerNode* node = row->FindNode(QStringLiteral("Cell[%1]").arg(c));
                return node ? node->AsString() : QString();
            };
            return std::pair<QString, QString>(cell(hoursCol), cell(totalCol));
        };
        TFootingTable table;
        table.Where = QStringLiteral("Items[%1]").arg(i);
        for (int r = 0; TTreeFilerNode* row = item->FindNode(QStringLiteral("Row[%1]").arg(r)); ++r)
            table.Rows.push_back(figures(row));
        table.Total = figures(totals);
        // A budget's last row is its difference, no total.
        bool hasTotal = false;
        for (int c = 0; TTreeFilerNode* cell = totals->FindNode(QStringLiteral("Cell[%1]").arg(c));
             ++c)
            hasTotal = hasTotal || cell->AsString() == QLatin1String("Total:");
        if (hasTotal)
            tables.push_back(table);
    }
    return tables;
}

// What the page shows: each table's cells as the report area paints them.
std::vector<TFootingTable> FootingOfDocument(const TReportDocument& document)
{
    std::vector<TFootingTable> tables;
    for (const TReportObject& object : document.Objects()) {
        if (!object.Table || object.Table->TableKind() == tkBudget)
            continue;
        const IReportTable& grid = *object.Table;
        int hoursCol = -1, totalCol = -1;
        for (int c = 0; c < grid.TableColCount(); ++c) {
            if (grid.TableValueName(c) == QLatin1String("Duration"))
                hoursCol = c;
            else if (grid.TableValueName(c) == QLatin1String("Total"))
                totalCol = c;
        }
        TFootingTable table;
        table.Where = grid.TableTitle();
        for (int r = 0; r < grid.TableRowCount(); ++r) {
            const std::pair<QString, QString> figures(grid.TableCellDisplay(hoursCol, r),
                                                      grid.TableCellDisplay(totalCol, r));
            if (grid.TableRowKind(r) == rkData)
                table.Rows.push_back(figures);
            else if (grid.TableRowKind(r) == rkTotals)
                table.Total = figures;
        }
        tables.push_back(table);
    }
    return tables;
}

// A text of figures written with "." in the user's decimal separator.
QString FootingText(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ReportTotalsLocaleTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        ASSERT_TRUE(Dir.isValid());
        // "Beta é" of the report that did not foot: 19.67 + 500.00 + 19.67.
        Priced = AddProject(QStringLiteral("Beta \u00E9"));
        Add(Priced, Day(2024, 3, 11) + Hours(9), 20, "Design", 59, "Open", "anna", "Call");
        THourvaneActivity* fixed =
            Add(Priced, Day(2024, 3, 12) + Hours(9), 30, "Setup", 500, "Open", "anna", "Fixed");
        fixed->SetTaskType(ttFixPrice);
        Add(Priced, Day(2024, 3, 13) + Hours(9), 20, "Design", 59, "Open", "anna", "Call");
        // Timer activities with seconds and a part of one.
        Timed = AddProject(QStringLiteral("Timed"));
        const double minutes = 20 + 40.6 / 60;
        Add(Timed, Day(2024, 3, 14) + Hours(9), minutes, "Design", 30, "Open", "anna", "Timer");
        Add(Timed, Day(2024, 3, 15) + Hours(9), minutes, "Design", 30, "Open", "anna", "Timer");
    }
    void TearDown() override
    {
        Page.reset();
        IncludeSeconds = false;
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }

    // The reports page over every project with every report type, decimal times or not.
    TReportFrame& ShowPage(bool decimal)
    {
        Page = std::make_unique<TReportFrame>(Shell, *Root, TReportPageServices());
        Page->resize(1100, 760);
        Page->InitializeFor(0);
        TReportSettingsState state = Page->CurrentState();
        state.Timeline = true;
        state.OptionDecimal = decimal;
        Page->ApplyState(state);
        Page->BuildReports();
        return *Page;
    }

    QTemporaryDir Dir;
    THourvaneIdleShell Shell;
    std::unique_ptr<TReportFrame> Page;
    THourvaneProject* Priced = nullptr;
    THourvaneProject* Timed = nullptr;
};

} // namespace

// On the page (with and without seconds shown) and in each export, with clock and decimal
// times: every table's hours and money add up to its totals row.
TEST_F(ReportTotalsLocaleTest, TotalsAddTheFiguresShownOnThePageAndInEveryExport)
{
    for (const bool decimal : {false, true}) {
        SCOPED_TRACE(decimal ? "decimal times" : "clock times");
        TReportFrame& page = ShowPage(decimal);
        for (const bool seconds : {false, true}) {
            IncludeSeconds = seconds;
            ExpectFooting(FootingOfDocument(page.Document()),
                          seconds ? "page with seconds" : "page");
        }
        IncludeSeconds = false;
        // The details of "Beta é" as the report that did not foot showed them.
        QStringList priced;
        for (const TFootingTable& table : FootingOfDocument(page.Document()))
            if (table.Where == Priced->Name())
                priced << table.Total.second;
        EXPECT_EQ(priced, QStringList{FootingText("\u20AC 539.34")})
            << "the details of Beta \u00E9";

        const QChar list = FormatSettings().DecimalSeparator == ',' ? ';' : ',';
        const QString csv = Dir.filePath(QStringLiteral("report.csv"));
        ASSERT_TRUE(page.ExportTo(csv, TReportFrame::exCSV));
        ExpectFooting(FootingOfDelimited(ReadText(csv), list, true), "CSV");
        const QString tab = Dir.filePath(QStringLiteral("report.txt"));
        ASSERT_TRUE(page.ExportTo(tab, TReportFrame::exTab));
        ExpectFooting(FootingOfDelimited(ReadText(tab), '\t', false), "tab text");
        const QString html = Dir.filePath(QStringLiteral("report.html"));
        ASSERT_TRUE(page.ExportTo(html, TReportFrame::exHTML));
        ExpectFooting(FootingOfHtml(ReadText(html)), "HTML");
        const QString xml = Dir.filePath(QStringLiteral("report.xml"));
        ASSERT_TRUE(page.ExportTo(xml, TReportFrame::exXML));
        ExpectFooting(FootingOfXml(xml), "XML");
    }
    EXPECT_TRUE(TMessageBox::Shown().empty());
}

// The standard layout prints the totals the page shows: "Beta é" at 539.34, 0.33 + 0.50 +
// 0.33 hours at 1.16, the timer rows' 00:20 twice at 00:40 (and 0.34 twice at 0.68).
TEST_F(ReportTotalsLocaleTest, TheLayoutPluginPrintsTotalsThatFoot)
{
    ::chmod(QFile::encodeName(Dir.path()).constData(), 0755);
    TScopedExecutablePath program(Dir.filePath(QStringLiteral("hourvane")));
    ASSERT_TRUE(QDir().mkpath(TemplatesFolder()));
    const QString plugin = TemplatesFolder() + QStringLiteral("reportStandard.so");
    QFile::remove(plugin);
    ASSERT_TRUE(QFile::copy(QStringLiteral(HV_TEMPLATES_BUILD_DIR "/reportStandard.so"), plugin));
    ::chmod(QFile::encodeName(plugin).constData(), 0755);
    RefreshDLLList();

    for (const bool decimal : {false, true}) {
        SCOPED_TRACE(decimal ? "decimal times" : "clock times");
        Options.Projects = {Priced, Timed};
        Options.Overview = false;
        Options.ShowDecimalTimes = decimal;
        TReportDocument report;
        BuildReport(Options, report);
        TTreeFilerNode data;
        BuildReportTemplateData(report, data);
        THourvaneTemplate renderer(static_cast<int>(TemplateFiles().indexOf("reportStandard")),
                                   &data);
        ASSERT_TRUE(renderer.InitializeTemplate());
        const QString pdf = Dir.filePath(QStringLiteral("report.pdf"));
        QString error;
        ASSERT_TRUE(renderer.SaveToPdf(pdf, &error)) << error.toStdString();
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        // The totals row of a table: its last line with "Total:".
        QStringList totals;
        for (const QString& line : content.split('\n'))
            if (line.contains(QStringLiteral("Total:")))
                totals << line.simplified();
        const QStringList expected = decimal
                                         ? QStringList{FootingText("Total: 1.16 \u20AC 539.34"),
                                                       FootingText("Total: 0.68 \u20AC 20.68")}
                                         : QStringList{FootingText("Total: 01:10 \u20AC 539.34"),
                                                       FootingText("Total: 00:40 \u20AC 20.68")};
        EXPECT_EQ(totals.size(), 2) << content.toStdString();
        for (const QString& total : expected)
            EXPECT_TRUE(totals.contains(total)) << total.toStdString() << "\n"
                                                << totals.join('\n').toStdString();
        UnloadTemplateLibrary();
    }
}

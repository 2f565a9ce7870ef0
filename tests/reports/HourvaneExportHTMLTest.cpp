/*
 * Builds reports from the fixture's projects, runs them through the CSV, tab-separated, detailed
 * and HTML documents, and checks what comes out. Some output is compared with golden files kept
 * per locale; some CSV is read back through TCSVTable, which ties the writer to the reader. The
 * order is fixed: set Options, let BuildReport fill a TReportDocument, call Execute on an export
 * document, and only then use its FileContent, Lines or SaveToFile.
 */
#include "reports/HourvaneExportHTML.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "platform/AppFolders.h"
#include "reports/CSVTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

using namespace hvtest;

namespace {

// Set to rewrite the golden files from the current output (then review the difference).
using hvtest::UpdateGolden;

// In update mode the file is written and nothing is compared, so such a run proves nothing about
// the output. Any system locale whose name does not start with "de" uses the C folder.
void ExpectGolden(const QString& name, const QByteArray& actual)
{
    const QString locale = QLocale::system().name().startsWith("de") ? "de_DE" : "C";
    const QString path = SourceDir() + "/tests/reports/fixtures/export/" + locale + "/" + name;
    if (UpdateGolden()) {
        QDir().mkpath(QFileInfo(path).path());
        WriteFileBytes(path, actual);
        return;
    }
    const QByteArray expected = ReadFileBytes(path);
    // An empty golden file is a failure in itself, or an empty export could match it. ASSERT
    // leaves only this function; the calling test goes on to its next file.
    ASSERT_FALSE(expected.isEmpty()) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(actual), QString::fromUtf8(expected)) << path.toStdString();
}

// Runs a document over the report and gives its file.
template <class TDocument> QByteArray Export(TDocument& document, const TReportDocument& report)
{
    document.Execute(report);
    return document.FileContent();
}

} // namespace

// Builds one report for each test under freshly loaded format settings, with budgets off. The
// reload in TearDown comes after the base class has finished, so it decides which settings the
// next test finds.
class ExportLocaleTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        ReloadFormatSettings();
        Options.ShowBudgets = false;
        BuildReport(Options, Report);
    }
    void TearDown() override
    {
        TReportTest::TearDown();
        ReloadFormatSettings();
    }

    TReportDocument Report;
};

TEST_F(ExportLocaleTest, GoldenFilesOfEveryKind)
{
    QTemporaryDir folder;
    TScopedExecutablePath program(folder.filePath("hourvane"));
    {
        TCSVDocument csv;
        ExpectGolden("report.csv", Export(csv, Report));
        TCSVDocument tab(QStringLiteral("\t"));
        ExpectGolden("report.txt", Export(tab, Report));
        TExportDetailDocument details;
        ExpectGolden("details.csv", Export(details, Report));
        THTMLDocument html;
        ExpectGolden("report.html", Export(html, Report));
    }
    // The plain HTML has to be exported before this file exists: a default.css in the program's
    // folder changes the page, which is then compared with a golden file of its own.
    WriteFileBytes(folder.filePath("default.css"),
                   "table { border: 0; }\nh2 { color: #353535; }\n");
    THTMLDocument styled;
    ExpectGolden("report-styled.html", Export(styled, Report));
}

TEST_F(ExportLocaleTest, TimesAndDurationsCarrySecondsAndEmptyCellsStayEmpty)
{
    TCSVDocument csv(QStringLiteral("\t"));
    csv.Execute(Report);
    const QString text = csv.Lines().join("\n");
    // Shown without seconds, exported with them.
    EXPECT_TRUE(text.contains("02:00:00")) << text.toStdString();
    // The totals row has no times: nothing, not the first day of the calendar.
    EXPECT_FALSE(text.contains("1899"));
}

// Adds only a suite name to TReportTest; unlike in ExportLocaleTest, each test builds its own
// report after setting the Options it needs.
class ExportDocumentsTest : public TReportTest
{
};

TEST_F(ExportDocumentsTest, HostileTextsStayInTheirField)
{
    const QString hostile[] = {
        "say \"hi\"",
        "a,b;c",
        "tab\there",
        "line\rbreak",
        "line\nfeed",
        "<script>alert('x')</script>",
        "\u20AC 12 & more",
        "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC",
        "\u6642\u9593\u8A18\u9332",
    };
    // With one project and no overview the row under test has a fixed place, which the index into
    // Lines() below relies on.
    Options.Projects = {Beta};
    Options.Overview = false;
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.toStdString());
        Beta->Activities().Activity(0)->SetDescription(text);
        TReportDocument report;
        BuildReport(Options, report);
        // The CSV kinds turn each tab, carriage return and line feed into one space, so
        // "line\rbreak" is expected as "line break" and a record stays on one line.
        QString flat = text;
        flat.replace('\t', ' ').replace('\r', ' ').replace('\n', ' ');

        TCSVDocument csv;
        const QByteArray bytes = Export(csv, report);
        ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_EQ(bytes.count("\r\n"), csv.Lines().size());
        TCSVTable table;
        // The separator is set by hand, so the check does not hang on detection when a text such
        // as "a,b;c" holds both candidates.
        table.SetAutoDetectDelimiter(false);
        table.SetDelimiter(FormatSettings().ListSeparator);
        // The empty line before the table is dropped; the header is the first line.
        ASSERT_TRUE(table.LoadFromBytes(bytes, true)) << table.ErrorText().toStdString();
        EXPECT_EQ(table.ReadString("Description", "?"), flat);
        EXPECT_EQ(table.ReadString("Project", "?"), "Beta");

        TCSVDocument tab(QStringLiteral("\t"));
        tab.Execute(report);
        EXPECT_EQ(tab.Lines()[2].split('\t')[5], flat);

        THTMLDocument html;
        const QString page = QString::fromUtf8(Export(html, report));
        EXPECT_FALSE(page.contains("<script>"));
        EXPECT_FALSE(page.contains(QChar(0x20AC)));
        // Compared with the escaped original, not with flat: the page keeps the tabs and breaks
        // that the CSV kinds replace.
        EXPECT_TRUE(page.contains("<td><span>" + HtmlEscape(text).replace(QChar(0x20AC), "&euro;") +
                                  "</span></td>"));
    }
}

TEST_F(ExportDocumentsTest, DetailedCsvHoldsOnlyDetails)
{
    TReportDocument report;
    Options.Timeline = true;
    Options.ShowBudgets = true;
    BuildReport(Options, report);
    TExportDetailDocument details;
    details.Execute(report);
    // One header; Alpha's budget and hour rows and Beta's row; no totals, no summary.
    ASSERT_EQ(details.Lines().size(), 1 + 5 + 1);
    EXPECT_TRUE(details.Lines()[0].startsWith("\"Project\""));
    for (const QString& line : details.Lines())
        EXPECT_FALSE(line.contains("Total:") || line.contains("Underspend"));

    TReportDocument overviewOnly;
    Options.Details = false;
    BuildReport(Options, overviewOnly);
    TExportDetailDocument none;
    none.Execute(overviewOnly);
    QTemporaryDir folder;
    QString error;
    // Without details there is nothing to write, so the save must refuse with a reason and create
    // no file.
    EXPECT_FALSE(none.SaveToFile(folder.filePath("details.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath("details.csv")));
}

TEST_F(ExportDocumentsTest, AFailedWriteLeavesTheOldFile)
{
    TReportDocument report;
    BuildReport(Options, report);
    THTMLDocument html;
    html.Execute(report);
    QTemporaryDir folder;
    const QString path = folder.filePath("export.html");
    WriteFileBytes(path, "old");

    // A file-size limit makes the write fail half-way, as a full disk would.
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored by now, so a write over the limit comes back as an error instead of
    // ending the process.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    limit.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    QString error;
    const bool saved = html.SaveToFile(path, &error);
    ::setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old"));
    // No half-written helper file may be left beside the old one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"export.html"}));
}

// A text a spreadsheet would run as a formula (= + - @ first) is led by "'" in the CSV, tab
// and detailed exports, wherever it stands (title, task, description); numbers never are.
TEST_F(ExportDocumentsTest, FormulaCellsAreGuardedNumbersNever)
{
    // Without a currency text an amount can begin with its own minus sign, the very character that
    // gets a text guarded.
    Root->SetCurrency(QString());
    THourvaneProject* gamma = AddProject(QStringLiteral("@Gamma"));
    THourvaneActivity* activity =
        Add(gamma, Day(2024, 3, 4) + Hours(9), 60, "-Task", -50, "Open", "anna", "");
    Options.Projects = {gamma};
    Options.Overview = false;
    // Only the first character decides: "a=b" and " =x" stay as typed, and "'quoted" gets no
    // second mark. "-2" is guarded because it was typed as a description, not because of its
    // value.
    const struct
    {
        const char* Typed;
        const char* Written;
    } cases[] = {{"=1+2", "'=1+2"},     {"+SUM(A1)", "'+SUM(A1)"},
                 {"-2", "'-2"},         {"@cmd", "'@cmd"},
                 {"a=b", "a=b"},        {" =x", " =x"},
                 {"'quoted", "'quoted"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Typed);
        activity->SetDescription(QString::fromUtf8(test.Typed));
        TReportDocument report;
        BuildReport(Options, report);

        TCSVDocument tab(QStringLiteral("\t"));
        tab.Execute(report);
        // Project, Period, In time, Out time, Task, Description, Status, Hours, Price, Total.
        const QStringList fields = tab.Lines()[2].split('\t');
        ASSERT_EQ(fields.size(), 10) << tab.Lines()[2].toStdString();
        EXPECT_EQ(fields[0], "'@Gamma");
        EXPECT_EQ(fields[4], "'-Task");
        EXPECT_EQ(fields[5], test.Written);
        // Fields 8 and 9 are Price and Total; the negative price puts -50 in both.
        for (int money : {8, 9}) {
            EXPECT_TRUE(fields[money].contains("-50")) << fields[money].toStdString();
            EXPECT_FALSE(fields[money].startsWith('\'')) << fields[money].toStdString();
        }

        TCSVDocument csv;
        const QByteArray bytes = Export(csv, report);
        TCSVTable table;
        table.SetAutoDetectDelimiter(false);
        table.SetDelimiter(FormatSettings().ListSeparator);
        ASSERT_TRUE(table.LoadFromBytes(bytes, true)) << table.ErrorText().toStdString();
        // The mark is part of the exported text, so it is still there after reading back.
        EXPECT_EQ(table.ReadString("Description", "?"), test.Written);
        EXPECT_EQ(table.ReadString("Project", "?"), "'@Gamma");

        TExportDetailDocument details;
        details.Execute(report);
        // The header and one row: this export has no empty line in front, so the row is at index
        // 1, not 2.
        ASSERT_EQ(details.Lines().size(), 2);
        EXPECT_TRUE(details.Lines()[1].startsWith("\"'@Gamma\""));
        EXPECT_TRUE(details.Lines()[1].contains(QuoteField(QString::fromUtf8(test.Written))));
    }
}

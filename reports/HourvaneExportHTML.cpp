/*
 * Turns a report's tables, and on the HTML page its headings too, into bytes that can be saved as
 * a file. Execute walks the report's objects and the Add methods append finished UTF-8 lines to
 * fBody; FileContent then puts the byte-order mark, and for HTML the page frame, around that body,
 * and SaveToFile writes the result. The delimited formats pass each cell through the same steps:
 * choose its text, guard it against being read as a formula, flatten it to one line, then quote it
 * where the format quotes. The detail export has its own Execute, which merges the details tables
 * into one.
 */
#include "reports/HourvaneExportHTML.h"

#include "grid/GridDateTexts.h"
#include "grid/GridFormatCodes.h"
#include "platform/AppFolders.h"
#include "platform/AtomicFile.h"
#include "platform/FormatSettings.h"
#include "platform/HugePages.h"

#include <QFile>

namespace {

const QString EuroSign = QString(QChar(0x20AC));
const QByteArray LineEnd("\r\n");
const QByteArray ByteOrderMark("\xEF\xBB\xBF");

QString ListSeparator()
{
    return QString(FormatSettings().ListSeparator);
}

bool SaveBytes(const QString& fileName, const QByteArray& bytes, QString* error)
{
    return WriteFileAtomic(fileName, bytes, TFileMode::fmNormal, error);
}

// Appends the text as UTF-8 (plain ASCII byte by byte, without a temporary).
void AppendUtf8(QByteArray& bytes, QStringView text)
{
    // Room is made for one byte per UTF-16 unit, which is exact for ASCII. At the first other
    // character the unused tail is cut off and the rest converted in one go, so surrogate pairs
    // stay whole. For "ab€c" 4 bytes are added, cut back to 2 at the euro sign, and the 4 bytes of
    // "€c" appended.
    const qsizetype start = bytes.size();
    bytes.resize(start + text.size());
    char* out = bytes.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            bytes.truncate(start + i);
            bytes += text.mid(i).toUtf8();
            return;
        }
        out[i] = static_cast<char>(c);
    }
}

// The file's bytes: a body of tens of megabytes copied once, onto huge pages.
QByteArray WithByteOrderMark(const QByteArray& body)
{
    QByteArray bytes;
    // The full size is reserved first, so the two appends stay in the buffer the advice was given
    // for.
    bytes.reserve(ByteOrderMark.size() + body.size());
    AdviseHugePages(bytes.data(), static_cast<size_t>(bytes.capacity()));
    bytes += ByteOrderMark;
    bytes += body;
    return bytes;
}

void AppendLine(QByteArray& body, QStringView line)
{
    AppendUtf8(body, line);
    body += LineEnd;
}

QStringList BodyLines(const QByteArray& body)
{
    // Since each line ends in CR LF, the split leaves one empty piece at the end. An empty body
    // gives just that piece, and so no lines.
    QStringList lines = QString::fromUtf8(body).split(QLatin1String("\r\n"));
    lines.removeLast(); // after the last line's end
    return lines;
}

// The entity of one of the five markup characters, else null.
const char* MarkupEntity(char16_t c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

// Text of the page: entities for the five markup characters and, as everywhere on the page,
// for the euro sign.
void AppendHtml(QByteArray& bytes, QStringView text)
{
    // Start of the stretch not yet copied; text between entities is appended as a whole. For "A&B"
    // the loop appends "A" and "&amp;" and sets this to 2, and the call after the loop appends
    // "B".
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char* entity = c == 0x20AC ? "&euro;" : MarkupEntity(c);
        if (!entity)
            continue;
        AppendUtf8(bytes, text.mid(plain, i - plain));
        bytes += entity;
        plain = i + 1;
    }
    AppendUtf8(bytes, text.mid(plain));
}

const char* const HtmlIndent = "    ";

} // namespace

// --- Shared ---

QString QuoteField(const QString& text)
{
    // The text a"b becomes "a""b", and an empty text becomes a pair of quotes.
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString FlatField(const QString& text)
{
    QString flat = text;
    // Each character is replaced by one blank, so a CR LF pair leaves two and the length stays the
    // same.
    for (QChar& c : flat)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return flat;
}

QString ExportCellText(const IReportTable& table, int col, int row)
{
    const QString format = table.TableCellFormat(col, row);
    // A format led by & marks a date, time or duration. It is written from the cell's number and
    // not from its display text, so a minute figure set for a sum's row does not reach the file.
    // The raw text is looked at first, because an empty cell must not come out as a formatted
    // time.
    if (format.startsWith(QLatin1Char('&'))) {
        if (table.TableCellRaw(col, row).trimmed().isEmpty())
            return QString();
        return DateTimeToStr(format, table.TableCellNumber(col, row), true);
    }
    return table.TableCellDisplay(col, row);
}

QString GuardFormula(const QString& text, bool apostrophe)
{
    if (text.isEmpty())
        return text;
    // "=A1" becomes "'=A1", while "A=1" stays as it is. Callers guard before they quote, so that
    // the apostrophe lands inside the quotes and the first character tested is the text's own.
    const QChar first = text[0];
    if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
        first == QLatin1Char('@') || (apostrophe && first == QLatin1Char('\'')))
        return QLatin1Char('\'') + text;
    return text;
}

QString ExportTextField(const IReportTable& table, int col, int row, bool apostrophe)
{
    // Header cells are guarded whatever their format; below them the format decides. A negative
    // number in a number format thus keeps its plain minus sign, while a typed text "-5" is led by
    // an apostrophe.
    if (table.TableRowKind(row) == rkHeader)
        return GuardFormula(table.TableCellDisplay(col, row), apostrophe);
    const QString text = ExportCellText(table, col, row);
    // Numbers, times and fixed marks are the program's own; only texts a user typed can
    // start a formula.
    return IsTextFormat(table.TableCellFormat(col, row)) ? GuardFormula(text, apostrophe) : text;
}

QString HtmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Unlike the text put on the page by AppendHtml, a euro sign stays a character here.
    for (const QChar c : text) {
        if (const char* entity = MarkupEntity(c.unicode()))
            out += QLatin1String(entity);
        else
            out += c;
    }
    return out;
}

// --- TExportDocument ---

void TExportDocument::Execute(const TReportDocument& /*objects*/)
{
}

// --- TExportFileDocument ---

void TExportFileDocument::Execute(const TReportDocument& objects)
{
    // A details report of 100,000 activities is hundreds of tables and tens of megabytes.
    for (const TReportObject& object : objects.Objects())
        if (object.Table)
            fRowsTotal += object.Table->TableRowCount();
    // The rows of all tables are counted before the first is written, since RowWritten measures
    // progress against that total. An object without a table is a heading: tags 0 and 1 give the
    // second level, any other tag the third. The body and both row counts carry on from an earlier
    // run.
    for (const TReportObject& object : objects.Objects()) {
        if (object.Table)
            AddTable(*object.Table);
        else if (object.Heading.Tag == 0 || object.Heading.Tag == 1)
            AddHeader2(object.Heading.Text);
        else
            AddHeader3(object.Heading.Text);
    }
}

void TExportFileDocument::RowWritten()
{
    // The count goes up before the row's text is appended, so it includes the row about to be
    // written.
    ReserveForRows(fBody, ++fRowsDone, fRowsTotal);
}

// This and the next three methods do nothing by default; a format overrides those it has a form
// for.
void TExportFileDocument::AddParagraph(const QString& /*text*/)
{
}
void TExportFileDocument::AddHeader2(const QString& /*text*/)
{
}
void TExportFileDocument::AddHeader3(const QString& /*text*/)
{
}
void TExportFileDocument::AddTable(const IReportTable& /*table*/)
{
}

QByteArray TExportFileDocument::FileContent() const
{
    return WithByteOrderMark(fBody);
}

QStringList TExportFileDocument::Lines() const
{
    return BodyLines(fBody);
}

bool TExportFileDocument::SaveToFile(const QString& fileName, QString* error) const
{
    // FileContent is virtual, so a format that frames its body, as the HTML page does, is saved
    // complete without a SaveToFile of its own.
    return SaveBytes(fileName, FileContent(), error);
}

// --- TCSVDocument ---

TCSVDocument::TCSVDocument() : fDelimiter(ListSeparator()), fIsCSV(true)
{
}

TCSVDocument::TCSVDocument(const QString& delimiter) : fDelimiter(delimiter)
{
    // Only an empty delimiter switches quoting on here. A separator passed in explicitly, even the
    // locale's own, leaves the fields unquoted.
    if (fDelimiter.isEmpty()) {
        fDelimiter = ListSeparator();
        fIsCSV = true;
    }
}

void TCSVDocument::AddTable(const IReportTable& table)
{
    // Flattening applies to both forms: unquoted tab text would be split by a tab or line end
    // within a field.
    const auto field = [this](const QString& text) {
        const QString flat = FlatField(text);
        return fIsCSV ? QuoteField(flat) : flat;
    };
    const bool reportGrid = table.TableKind() != tkOther;
    const QString projectWord = field(QStringLiteral("Project"));
    const QString periodWord = field(QStringLiteral("Period"));
    // Title and period are the same for each row of a table, so they are prepared once, before the
    // loop.
    const QString title = field(GuardFormula(table.TableTitle(), fGuardApostrophe));
    const QString period = field(GuardFormula(table.TablePeriod(), fGuardApostrophe));
    if (!fLinesOnlyBetweenTables || !fBody.isEmpty())
        fBody += LineEnd;
    const int cols = table.TableColCount();
    for (int row = 0; row < table.TableRowCount(); ++row) {
        // Called for spacer rows too, although they are not written, because the total includes
        // them.
        RowWritten();
        const TReportRowKind kind = table.TableRowKind(row);
        if (kind == rkSpacer)
            continue;
        QString line;
        // In a report grid, rows below the header are led by the table's title and period, so each
        // still names its project when sorted or filtered in a spreadsheet.
        if (kind != rkHeader && reportGrid)
            line = title + fDelimiter + period;
        else
            line = projectWord + fDelimiter + periodWord;
        for (int col = 0; col < cols; ++col) {
            line += fDelimiter;
            line += field(ExportTextField(table, col, row, fGuardApostrophe));
        }
        AppendLine(fBody, line);
    }
}

// --- THTMLDocument ---

void THTMLDocument::AddParagraph(const QString& text)
{
    fBody += HtmlIndent;
    fBody += "<p style=\"text-align: left\">";
    AppendHtml(fBody, text);
    fBody += "</p>\r\n";
}

void THTMLDocument::AddHeader2(const QString& text)
{
    fBody += HtmlIndent;
    fBody += "<h2>";
    AppendHtml(fBody, text);
    fBody += "</h2>\r\n";
}

void THTMLDocument::AddHeader3(const QString& text)
{
    fBody += HtmlIndent;
    fBody += "<h3>";
    AppendHtml(fBody, text);
    fBody += "</h3>\r\n";
}

void THTMLDocument::AddTable(const IReportTable& table)
{
    fBody += HtmlIndent;
    fBody += "<table width=\"100%\" id=\"_ptbl\">\r\n";
    const int cols = table.TableColCount();
    // Spacer rows are kept here, unlike in the CSV, as they set the totals apart on the page. No
    // closing row tag is written: HTML ends a row at the next one or at the end of the table.
    for (int row = 0; row < table.TableRowCount(); ++row) {
        RowWritten();
        fBody += HtmlIndent;
        fBody += "<tr>\r\n";
        const bool header = table.TableRowKind(row) == rkHeader;
        for (int col = 0; col < cols; ++col) {
            fBody += HtmlIndent;
            fBody += header ? "<th><span>" : "<td><span>";
            // The page takes the display text, so its times have seconds only when the table shows
            // them.
            AppendHtml(fBody, table.TableCellDisplay(col, row));
            fBody += header ? "</span></th>\r\n" : "</span></td>\r\n";
        }
    }
    fBody += HtmlIndent;
    fBody += "</table>\r\n";
}

QByteArray THTMLDocument::FileContent() const
{
    // Stays empty when the style sheet cannot be opened; the page is then written with an empty
    // style element.
    QString style;
    QFile css(ExecutableFolder() + QStringLiteral("/default.css"));
    if (css.open(QIODevice::ReadOnly)) {
        // A style sheet is a few kilobytes; a huge one is not ours to copy into every page.
        const QByteArray bytes = css.read(4 * 1024 * 1024);
        QString text = QString::fromUtf8(bytes);
        // The page has its own byte-order mark at its start; one from the style sheet would end up
        // in the middle.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // CR LF has to be reduced before single CRs, or each pair would turn into two line ends.
        // The join then gives the style the same line ends as the rest of the page.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        style = text.split(QLatin1Char('\n')).join(QLatin1String("\r\n"));
    }
    QByteArray bytes = ByteOrderMark;
    // The frame is allowed 1024 bytes and each UTF-16 unit of the style 3, the most it takes in
    // UTF-8. A style of 2000 units and a body of 50000 bytes reserve 57024. A euro sign becomes a
    // six-byte entity, so this is an estimate, and the array grows if it falls short.
    const qsizetype room = 1024 + style.size() * 3 + fBody.size();
    bytes.reserve(room);
    AdviseHugePages(bytes.data(), static_cast<size_t>(room));
    const auto add = [&bytes](const QString& line) { AppendLine(bytes, line); };
    add(QStringLiteral("<!DOCTYPE html>"));
    add(QStringLiteral("<html>"));
    add(QStringLiteral("  <head>"));
    add(QStringLiteral("    <title>Hourvane Report</title>"));
    // The style sheet's euro signs are written as entities too, as everywhere on the page.
    add(QStringLiteral("    <style>") + QString(style).replace(EuroSign, QLatin1String("&euro;")) +
        QStringLiteral("</style>"));
    add(QStringLiteral("  </head>"));
    add(QStringLiteral("  <body>"));
    add(QStringLiteral("    <div id=\"_pd\" class=\"project\" >"));
    add(QStringLiteral("    <div id=\"_wr\" align=\"left\" style=\"display:none;\"></div>"));
    // Added as it is: the body is already escaped UTF-8 with its line ends.
    bytes += fBody;
    add(QStringLiteral("    </div>"));
    add(QStringLiteral("  </body>"));
    add(QStringLiteral("</html>"));
    return bytes;
}

// --- TExportDetailDocument ---

void TExportDetailDocument::Execute(const TReportDocument& objects)
{
    const QString separator = ListSeparator();
    const auto field = [](const QString& text) { return QuoteField(FlatField(text)); };
    // Shared by all tables of the run: the first header row met is written and later ones are
    // skipped. The details tables therefore need the same columns in the same order for that
    // header to fit.
    bool header = true;
    for (const TReportObject& object : objects.Objects()) {
        const IReportTable* table = object.Table;
        // Only details: overviews and timelines hold the same hours again.
        if (!table || table->TableKind() != tkDetails || table->TableIsBudget())
            continue;
        // Set as soon as a details table is found, even if it has no data rows; SaveToFile relies
        // on it.
        fHasDetails = true;
        const int cols = table->TableColCount();
        for (int row = 0; row < table->TableRowCount(); ++row) {
            const TReportRowKind kind = table->TableRowKind(row);
            // Leaving the loop is enough because the spacer and the totals close a table, with no
            // data after them.
            if (kind == rkSpacer || kind == rkTotals)
                break;
            QStringList fields;
            if (kind == rkHeader) {
                if (!header)
                    continue;
                header = false;
                fields << field(QStringLiteral("Project")) << field(QStringLiteral("Client"))
                       << field(QStringLiteral("Contact")) << field(QStringLiteral("Period"));
                for (int col = 0; col < cols; ++col)
                    fields << field(ExportTextField(*table, col, row));
            } else {
                // These four fields must keep the order of the four header words above.
                fields << field(GuardFormula(table->TableTitle()))
                       << field(GuardFormula(table->TableClient()))
                       << field(GuardFormula(table->TableContact()))
                       << field(GuardFormula(table->TablePeriod()));
                for (int col = 0; col < cols; ++col)
                    fields << field(ExportTextField(*table, col, row));
            }
            AppendLine(fBody, fields.join(separator));
        }
    }
}

QByteArray TExportDetailDocument::FileContent() const
{
    return WithByteOrderMark(fBody);
}

QStringList TExportDetailDocument::Lines() const
{
    return BodyLines(fBody);
}

bool TExportDetailDocument::SaveToFile(const QString& fileName, QString* error) const
{
    // Checked before anything is written, so a report without details leaves an existing file
    // untouched.
    if (!fHasDetails) {
        if (error)
            *error = QStringLiteral(
                "The report shows no details to export. Check \"Details\" and build the report "
                "again.");
        return false;
    }
    return SaveBytes(fileName, FileContent(), error);
}

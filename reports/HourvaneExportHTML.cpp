#include "reports/HourvaneExportHTML.h"

#include "grid/GridDateTexts.h"
#include "platform/AppFolders.h"
#include "platform/AtomicFile.h"
#include "platform/FormatSettings.h"

#include <QFile>

namespace {

const QString EuroSign = QString(QChar(0x20AC));

QString ListSeparator()
{
    return QString(FormatSettings().ListSeparator);
}

bool SaveBytes(const QString& fileName, const QByteArray& bytes, QString* error)
{
    return WriteFileAtomic(fileName, bytes, TFileMode::fmNormal, error);
}

} // namespace

// --- Shared ---

QString QuoteField(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString FlatField(const QString& text)
{
    QString flat = text;
    for (QChar& c : flat)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return flat;
}

QString ExportCellText(const IReportTable& table, int col, int row)
{
    const QString format = table.TableCellFormat(col, row);
    if (format.startsWith(QLatin1Char('&'))) {
        if (table.TableCellRaw(col, row).trimmed().isEmpty())
            return QString();
        return DateTimeToStr(format, table.TableCellNumber(col, row), true);
    }
    return table.TableCellDisplay(col, row);
}

QString HtmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray LinesToFileBytes(const QStringList& lines)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

// --- TExportDocument ---

void TExportDocument::Execute(const TReportDocument& /*objects*/)
{
}

// --- TExportFileDocument ---

void TExportFileDocument::Execute(const TReportDocument& objects)
{
    for (const TReportObject& object : objects.Objects()) {
        if (object.Table)
            AddTable(*object.Table);
        else if (object.Heading.Tag == 0 || object.Heading.Tag == 1)
            AddHeader2(object.Heading.Text);
        else
            AddHeader3(object.Heading.Text);
    }
}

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
    return LinesToFileBytes(fLines);
}

bool TExportFileDocument::SaveToFile(const QString& fileName, QString* error) const
{
    return SaveBytes(fileName, FileContent(), error);
}

// --- TCSVDocument ---

TCSVDocument::TCSVDocument() : fDelimiter(ListSeparator()), fIsCSV(true)
{
}

TCSVDocument::TCSVDocument(const QString& delimiter) : fDelimiter(delimiter)
{
    if (fDelimiter.isEmpty()) {
        fDelimiter = ListSeparator();
        fIsCSV = true;
    }
}

void TCSVDocument::AddTable(const IReportTable& table)
{
    const auto field = [this](const QString& text) {
        const QString flat = FlatField(text);
        return fIsCSV ? QuoteField(flat) : flat;
    };
    const bool reportGrid = table.TableKind() != tkOther;
    const QString projectWord = field(QStringLiteral("Project"));
    const QString periodWord = field(QStringLiteral("Period"));
    fLines.append(QString());
    const int cols = table.TableColCount();
    for (int row = 0; row < table.TableRowCount(); ++row) {
        const TReportRowKind kind = table.TableRowKind(row);
        if (kind == rkSpacer)
            continue;
        QString line;
        if (kind != rkHeader && reportGrid)
            line = field(table.TableTitle()) + fDelimiter + field(table.TablePeriod());
        else
            line = projectWord + fDelimiter + periodWord;
        for (int col = 0; col < cols; ++col) {
            line += fDelimiter;
            line += field(kind == rkHeader ? table.TableCellDisplay(col, row)
                                           : ExportCellText(table, col, row));
        }
        fLines.append(line);
    }
}

// --- THTMLDocument ---

void THTMLDocument::AddParagraph(const QString& text)
{
    fLines.append(QStringLiteral("<p style=\"text-align: left\">") + HtmlEscape(text) +
                  QStringLiteral("</p>"));
}

void THTMLDocument::AddHeader2(const QString& text)
{
    fLines.append(QStringLiteral("<h2>") + HtmlEscape(text) + QStringLiteral("</h2>"));
}

void THTMLDocument::AddHeader3(const QString& text)
{
    fLines.append(QStringLiteral("<h3>") + HtmlEscape(text) + QStringLiteral("</h3>"));
}

void THTMLDocument::AddTable(const IReportTable& table)
{
    fLines.append(QStringLiteral("<table width=\"100%\" id=\"_ptbl\">"));
    const int cols = table.TableColCount();
    for (int row = 0; row < table.TableRowCount(); ++row) {
        fLines.append(QStringLiteral("<tr>"));
        const bool header = table.TableRowKind(row) == rkHeader;
        for (int col = 0; col < cols; ++col) {
            const QString text = HtmlEscape(table.TableCellDisplay(col, row));
            fLines.append(
                header ? QStringLiteral("<th><span>") + text + QStringLiteral("</span></th>")
                       : QStringLiteral("<td><span>") + text + QStringLiteral("</span></td>"));
        }
    }
    fLines.append(QStringLiteral("</table>"));
}

QByteArray THTMLDocument::FileContent() const
{
    QString style;
    QFile css(ExecutableFolder() + QStringLiteral("/default.css"));
    if (css.open(QIODevice::ReadOnly)) {
        // A style sheet is a few kilobytes; a huge one is not ours to copy into every page.
        const QByteArray bytes = css.read(4 * 1024 * 1024);
        QString text = QString::fromUtf8(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        style = text.split(QLatin1Char('\n')).join(QLatin1String("\r\n"));
    }
    QByteArray bytes("\xEF\xBB\xBF");
    qsizetype size = 1024 + style.size() * 3;
    for (const QString& line : fLines)
        size += line.size() + 8;
    bytes.reserve(size);
    // Every euro sign of the page, the style sheet's too, is written as its entity.
    const auto add = [&bytes](const QString& indent, const QString& line) {
        bytes += indent.toUtf8();
        if (line.contains(EuroSign))
            bytes += QString(line).replace(EuroSign, QLatin1String("&euro;")).toUtf8();
        else
            bytes += line.toUtf8();
        bytes += "\r\n";
    };
    const QString none;
    add(none, QStringLiteral("<!DOCTYPE html>"));
    add(none, QStringLiteral("<html>"));
    add(none, QStringLiteral("  <head>"));
    add(none, QStringLiteral("    <title>Hourvane Report</title>"));
    add(none, QStringLiteral("    <style>") + style + QStringLiteral("</style>"));
    add(none, QStringLiteral("  </head>"));
    add(none, QStringLiteral("  <body>"));
    add(none, QStringLiteral("    <div id=\"_pd\" class=\"project\" >"));
    add(none, QStringLiteral("    <div id=\"_wr\" align=\"left\" style=\"display:none;\"></div>"));
    const QString indent = QStringLiteral("    ");
    for (const QString& line : fLines)
        add(indent, line);
    add(none, QStringLiteral("    </div>"));
    add(none, QStringLiteral("  </body>"));
    add(none, QStringLiteral("</html>"));
    return bytes;
}

// --- TExportDetailDocument ---

void TExportDetailDocument::Execute(const TReportDocument& objects)
{
    const QString separator = ListSeparator();
    const auto field = [](const QString& text) { return QuoteField(FlatField(text)); };
    bool header = true;
    for (const TReportObject& object : objects.Objects()) {
        const IReportTable* table = object.Table;
        // Only details: overviews and timelines hold the same hours again.
        if (!table || table->TableKind() != tkDetails || table->TableIsBudget())
            continue;
        fHasDetails = true;
        const int cols = table->TableColCount();
        for (int row = 0; row < table->TableRowCount(); ++row) {
            const TReportRowKind kind = table->TableRowKind(row);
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
                    fields << field(table->TableCellDisplay(col, row));
            } else {
                fields << field(table->TableTitle()) << field(table->TableClient())
                       << field(table->TableContact()) << field(table->TablePeriod());
                for (int col = 0; col < cols; ++col)
                    fields << field(ExportCellText(*table, col, row));
            }
            fLines.append(fields.join(separator));
        }
    }
}

QByteArray TExportDetailDocument::FileContent() const
{
    return LinesToFileBytes(fLines);
}

bool TExportDetailDocument::SaveToFile(const QString& fileName, QString* error) const
{
    if (!fHasDetails) {
        if (error)
            *error = QStringLiteral(
                "The report shows no details to export. Check \"Details\" and build the report "
                "again.");
        return false;
    }
    return SaveBytes(fileName, FileContent(), error);
}

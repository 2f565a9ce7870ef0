#pragma once

#include "reports/ReportDocument.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// The export documents: a report's headings and tables as comma-separated values, tab
// text, an HTML page, and a detailed CSV with project, client and contact columns. Files are
// UTF-8 with a byte-order mark, lines ending in CR LF (the last too), written atomically.

class TExportDocument
{
public:
    virtual ~TExportDocument() = default;
    // Appends the content of the objects in order; the objects stay the caller's.
    virtual void Execute(const TReportDocument& objects);
};

class TExportFileDocument : public TExportDocument
{
public:
    void Execute(const TReportDocument& objects) override;
    virtual void AddParagraph(const QString& text);
    virtual void AddHeader2(const QString& text);
    virtual void AddHeader3(const QString& text);
    virtual void AddTable(const IReportTable& table);
    // The whole file as it is written.
    virtual QByteArray FileContent() const;
    // False, with the reason in *error, when the file could not be written; an existing file
    // then stays as it was.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;

    // The lines written so far (the page's own frame not included).
    QStringList Lines() const;

protected:
    // Called as each table row is reached: keeps room for the rest of the report in the body, as
    // worked out from the rows written so far.
    void RowWritten();

    // The lines go straight into their file form (UTF-8, each ended by CR LF): a big report
    // never holds a text object per line or cell.
    QByteArray fBody;

private:
    // The rows of all tables of the report being executed, and those written.
    int64_t fRowsTotal = 0;
    int64_t fRowsDone = 0;
};

class TCSVDocument : public TExportFileDocument
{
public:
    // The locale's list separator; fields are quoted.
    TCSVDocument();
    // The given delimiter, fields unquoted ("\t" gives tab text); an empty one is the list
    // separator with quoted fields.
    explicit TCSVDocument(const QString& delimiter);

    const QString& Delimiter() const { return fDelimiter; }
    bool IsCSV() const { return fIsCSV; }
    // A text cell that starts with "'" is led by another, which a spreadsheet takes off (the
    // invoice overview's files; the reports page writes such a text as it is).
    void SetGuardApostrophe(bool value) { fGuardApostrophe = value; }
    // An empty line only between tables, none before the first, so a spreadsheet's first row
    // is the header (the invoice overview's files; the reports page's begin with one).
    void SetLinesOnlyBetweenTables(bool value) { fLinesOnlyBetweenTables = value; }

    void AddParagraph(const QString&) override {}
    void AddHeader2(const QString&) override {}
    void AddHeader3(const QString&) override {}
    void AddTable(const IReportTable& table) override;

private:
    QString fDelimiter;
    bool fIsCSV = false;
    bool fGuardApostrophe = false;
    bool fLinesOnlyBetweenTables = false;
};

class THTMLDocument : public TExportFileDocument
{
public:
    void AddParagraph(const QString& text) override;
    void AddHeader2(const QString& text) override;
    void AddHeader3(const QString& text) override;
    void AddTable(const IReportTable& table) override;
    // The page around the lines, with "default.css" beside the program as its style.
    QByteArray FileContent() const override;
};

// One CSV of the details tables of a report, each row led by project, client, contact and
// period; one header line, no totals, no budget summaries.
class TExportDetailDocument : public TExportDocument
{
public:
    void Execute(const TReportDocument& objects) override;
    // Whether a details table was written.
    bool HasDetails() const { return fHasDetails; }
    QByteArray FileContent() const;
    // Fails with a message when the report holds no details table.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;

    QStringList Lines() const;

private:
    QByteArray fBody;
    bool fHasDetails = false;
};

// --- Shared by the documents ---

// Doubles every double quote and encloses the text in double quotes.
QString QuoteField(const QString& text);
// TAB, CR and LF inside a field become blanks, so that a field never breaks the line.
QString FlatField(const QString& text);
// Date, time and duration cells with seconds, whatever the screen shows; an empty cell
// stays empty; other cells as shown.
QString ExportCellText(const IReportTable& table, int col, int row);
// A text starting with = + - or @ (with Apostrophe also ') led by "'", so that a spreadsheet
// shows it instead of running it as a formula or eating its first character.
QString GuardFormula(const QString& text, bool apostrophe = false);
// A cell as the CSV and tab exports write it: header and text cells guarded, numbers, times
// and fixed marks as they are.
QString ExportTextField(const IReportTable& table, int col, int row, bool apostrophe = false);
// & < > " ' as entities.
QString HtmlEscape(const QString& text);

#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// A reader of delimited text files: the non-blank lines, the separator (guessed from the
// first lines when asked), the column names of the first line (or "Column %d"), and a cursor
// over the data lines with fields by column name. The bytes are untrusted: a file over
// MaxFileSize or a header of more than MaxColumns fields loads invalid with a message.
class TCSVTable
{
public:
    static constexpr qsizetype MaxFileSize = 64 * 1024 * 1024;
    static constexpr int MaxColumns = 10000;

    TCSVTable() = default;

    // A byte-order mark decides the encoding, else valid UTF-8, else Windows-1252; CR LF,
    // LF and CR all end lines, except inside a quoted field, which runs on to its closing
    // quote (a file that ends inside one loads invalid); blank lines are dropped. Returns
    // IsValid().
    bool LoadFromFile(const QString& fileName, bool hasHeader);
    bool LoadFromBytes(const QByteArray& bytes, bool hasHeader);
    // Blank lines are dropped.
    bool LoadFromStrings(const QStringList& items, bool hasHeader);
    // The lines as they are, blank ones too, with a header.
    void SetLines(const QStringList& lines);
    QStringList Lines() const;
    void Update(bool hasHeader);

    // --- Cursor ---
    void Top();
    void Bottom();
    void Next() { SetCurrentLine(fCurrentLine + 1); }
    void Prev() { SetCurrentLine(fCurrentLine - 1); }
    int CurrentLine() const { return fCurrentLine; }
    void SetCurrentLine(int line);
    // The data lines.
    int TotalLines() const;
    bool Eof() const { return fEOF; }
    bool Bof() const { return fBOF; }

    // --- Fields of the current line ---
    // Exception "Field not found: " + name for an unknown column (any letter case finds it).
    QString GetFieldAsString(const QString& fieldName) const;
    int GetFieldAsInteger(const QString& fieldName) const;
    // In the user's number format; 0 when it is no number.
    double GetFieldAsDouble(const QString& fieldName) const;
    bool GetFieldAsBool(const QString& fieldName) const;
    bool FieldExists(const QString& fieldName) const { return ColumnOf(fieldName) >= 0; }
    QString AsString(const QString& name) const { return GetFieldAsString(name); }
    QString ReadString(const QString& fieldName, const QString& def) const;
    int ReadInteger(const QString& fieldName, int def) const;
    double ReadDouble(const QString& fieldName, double def) const;
    bool ReadBool(const QString& fieldName, bool def) const;
    // The fields the current line has (more than the columns where a line has more).
    int CurrentFieldCount() const { return static_cast<int>(fCurrentFields.size()); }
    // The line of the file (from 1) on which line Index begins: blank lines and line breaks
    // inside quoted fields counted.
    int FileLine(int index) const;

    // --- Lines read apart from the cursor ---
    // A field of a line as a place in the text; FieldText makes it the string GetItem gives.
    struct TFieldSpan
    {
        qsizetype Start = 0;
        qsizetype Length = 0;
        // Begins with a double quote: the body after it, still to be unquoted.
        bool Quoted = false;
    };
    // The line index of the first data line (after the header when there is one).
    int FirstDataLine() const { return fHasHeader ? 1 : 0; }
    // The fields of line Index as the cursor splits them, the cursor left where it is. A reader
    // of a long file may read lines on several threads at once while nothing changes the table.
    void LineFields(int index, std::vector<TFieldSpan>& fields) const;
    QString FieldText(const TFieldSpan& field) const;
    // The field's characters as they stand in the text: a quoted one still with its closing
    // quote and its quotes doubled. Valid while the table is unchanged.
    QStringView FieldBody(const TFieldSpan& field) const
    {
        return QStringView(fText).mid(field.Start, field.Length);
    }
    // Field number ColumnIndex of the current line; empty past its end.
    QString GetItem(int columnIndex) const;
    QString Item(int columnIndex) const { return GetItem(columnIndex); }

    QChar Delimiter() const { return fDelimiter; }
    void SetDelimiter(QChar value) { fDelimiter = value; }
    bool AutoDetectDelimiter() const { return fAutoDetectDelimiter; }
    void SetAutoDetectDelimiter(bool value) { fAutoDetectDelimiter = value; }
    const QStringList& Columns() const { return fColumns; }
    bool IsValid() const { return fIsValid; }
    bool HasHeader() const { return fHasHeader; }
    // Why the last load is invalid, when it was the input's size or shape (a line of the first
    // ones that no separator splits as the first line, named by its line of the file).
    const QString& ErrorText() const { return fErrorText; }

    // The fields of one line: a field that begins with a double quote runs to the first
    // separator after an even number of quotes, loses its closing quote, and has each pair of
    // quotes made one. At most MaxFields fields; the rest of a longer line is dropped.
    static QStringList SplitLine(QStringView line, QChar separator, int maxFields = MaxColumns + 1);
    // The number of fields SplitLine finds, without making them.
    static int CountFields(QStringView line, QChar separator);
    // The text of file bytes by the rules of LoadFromBytes.
    static QString DecodeText(const QByteArray& bytes);
    // The place of the first character at or after From that is a double quote or comes
    // before it (line ends, TAB), or the text's size: what a reader or writer of CSV stops at,
    // passing eight characters at a time over the rest.
    static qsizetype FindQuoteOrControl(QStringView text, qsizetype from);

private:
    QStringView LineText(int index) const;
    int LineCount() const { return static_cast<int>(fSpans.size()); }
    void SetText(QString text, bool dropBlank);
    int ColumnOf(const QString& name) const;
    bool DetectDelimiter();
    void Invalidate(const QString& reason);

    // The lines are spans of one text: a file of many short lines costs two numbers a line.
    QString fText;
    std::vector<std::pair<qsizetype, qsizetype>> fSpans;
    QStringList fColumns;
    // The current line's fields, made into strings only when read: a reader that takes a few
    // columns of a long file makes no list per line.
    std::vector<TFieldSpan> fCurrentFields;
    // Lower-case names with their column, sorted; the first of equal names wins.
    std::vector<std::pair<QString, int>> fColumnsIndex;
    int fCurrentLine = 0;
    bool fEOF = false;
    bool fBOF = false;
    QChar fDelimiter;
    bool fAutoDetectDelimiter = true;
    bool fHasHeader = false;
    bool fIsValid = false;
    // The line of the file on which a quoted field opened that the file never closed, or 0.
    int fOpenQuoteLine = 0;
    QString fErrorText;
};

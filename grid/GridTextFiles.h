#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Text files the grid exchanges with people and spreadsheets: exports, its own tab-delimited
// files and the import dialog's "Load File...".

// Larger files are refused before they are read: the grid could not hold them anyway.
constexpr qint64 MaxGridTextFileSize = qint64(64) << 20;

// A byte-order mark decides (UTF-8, UTF-16 LE or BE); else valid UTF-8; else Windows-1252,
// which older files were written in.
QString DecodeGridText(const QByteArray& bytes);
// The whole file decoded; false with the reason for a missing, unreadable or too large file.
bool ReadGridTextFile(const QString& fileName, QString& text, QString* error = nullptr);
// Lines ended by CR LF, LF or a lone CR; a final line break starts no further line.
QStringList SplitGridLines(QStringView text);
// Lines each ended by CR LF, in UTF-8 (with a byte-order mark when asked: spreadsheets need
// it to read UTF-8), written atomically.
bool WriteGridTextFile(const QString& fileName, const QStringList& lines, bool byteOrderMark,
                       QString* error = nullptr);
// The same with the lines already joined, each ended by CR LF.
bool WriteGridText(const QString& fileName, QStringView text, bool byteOrderMark,
                   QString* error = nullptr);
// Calls Field(line, column, text, last) for every TAB-separated field of every non-empty line
// (lines as SplitGridLines cuts them, counted from 0), Last for the line's final field,
// without copying the text.
template <typename F> void ForEachGridField(QStringView text, F&& field);
// Characters up to code 32 removed from both ends.
QString TrimControls(QStringView text);
// The same, sharing the text itself when there is nothing to remove.
QString TrimControls(const QString& text);
// TAB, CR and LF inside a text become blanks: a cell stays one field of one line.
QString OneLine(QString text);

template <typename F> void ForEachGridField(QStringView text, F&& field)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    int line = 0;
    int column = 0;
    qsizetype fieldStart = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t c = i < n ? text[i].unicode() : u'\n';
        if (c == u'\t') {
            field(line, column++, text.mid(fieldStart, i - fieldStart), false);
            fieldStart = i + 1;
            continue;
        }
        if (c != u'\r' && c != u'\n')
            continue;
        if (i > start) {
            field(line, column, text.mid(fieldStart, i - fieldStart), true);
            ++line;
        }
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = fieldStart = i + 1;
        column = 0;
    }
}

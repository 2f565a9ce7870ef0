/*
 * Moves text between files and the grid and cleans single cell texts. Reading checks the size,
 * loads the bytes and lets DecodeGridText settle the encoding; SplitGridLines then cuts such text
 * into lines. Writing goes the other way: lines are joined with CR LF and handed to WriteGridText
 * as UTF-8. TrimControls and OneLine work on one text at a time and avoid a copy when nothing
 * needs changing.
 */
#include "grid/GridTextFiles.h"

#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

QString DecodeGridText(const QByteArray& bytes)
{
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        // The flag keeps the mark as a character in the decoded text, so it is removed by hand
        // below.
        QStringDecoder decoder(*bom, QStringDecoder::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. A lone 0xE9 therefore falls through to Windows-1252, where it is "é".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1252(bytes);
}

bool ReadGridTextFile(const QString& fileName, QString& text, QString* error)
{
    const QFileInfo info(fileName);
    // A missing file passes here, so that ReadWholeFile reports it. Exactly 64 MB is still
    // accepted.
    if (info.exists() && info.size() > MaxGridTextFileSize) {
        if (error)
            *error = QStringLiteral("The file %1 is larger than 64 MB").arg(fileName);
        return false;
    }
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes, error))
        return false;
    // The file may have grown since it was measured.
    if (bytes.size() > MaxGridTextFileSize) {
        if (error)
            *error = QStringLiteral("The file %1 is larger than 64 MB").arg(fileName);
        return false;
    }
    // The only assignment to text: after a refusal the caller still has its old one.
    text = DecodeGridText(bytes);
    return true;
}

QStringList SplitGridLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        // Empty lines are kept, so line numbers match the file: "a\r\n\nb" gives "a", "" and "b".
        lines.append(text.mid(start, i - start).toString());
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

bool WriteGridTextFile(const QString& fileName, const QStringList& lines, bool byteOrderMark,
                       QString* error)
{
    QString text;
    qsizetype size = 0;
    // Two more per line for CR LF, so the joined text is allocated once.
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return WriteGridText(fileName, text, byteOrderMark, error);
}

bool WriteGridText(const QString& fileName, QStringView text, bool byteOrderMark, QString* error)
{
    QByteArray bytes;
    if (byteOrderMark)
        bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return WriteFileAtomic(fileName, bytes, TFileMode::fmNormal, error);
}

QString TrimControls(QStringView text)
{
    // Both loops stop where the ends meet, so a text of blanks alone gives an empty one. A
    // no-break space (160) is kept.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first).toString();
}

QString TrimControls(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0 || (text[0].unicode() > 32 && text[n - 1].unicode() > 32))
        return text;
    // The explicit view picks the other overload; passing the QString would call this one again
    // without end.
    return TrimControls(QStringView(text));
}

QString OneLine(QString text)
{
    // Most cells hold none: only a text that has one is copied.
    const auto isBreak = [](QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; };
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    const QChar* found = std::find_if(begin, end, isBreak);
    if (found == end)
        return text;
    // Kept as an index because data() may move a shared text to a new buffer, leaving found
    // pointing into the old one. Each break becomes one blank, so CR LF gives two and the length
    // stays.
    const qsizetype first = found - begin;
    QChar* data = text.data();
    for (qsizetype i = first; i < text.size(); ++i)
        if (isBreak(data[i]))
            data[i] = u' ';
    return text;
}

/*
 * Turns the bytes or strings of a delimited file into a table that is read line by line and field
 * by field. A load decodes the bytes, cuts the text into line spans with SetText, then has Update
 * choose the separator, name the columns and put the cursor on the first data line. Spans and
 * fields are offsets into one shared text, so they hold only until that text is replaced. One
 * scanner finds the field ends for counting, splitting and the cursor, which keeps the three in
 * agreement. Update wipes the error text, so a load that fails early calls it first and sets its
 * message afterwards.
 */
#include "reports/CSVTable.h"

#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The order matters: where two separators split the first lines into equally many fields,
// DetectDelimiter keeps the earlier one.
const QChar Candidates[] = {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(','),
                            QLatin1Char('|'),  QLatin1Char('/'), QLatin1Char('\\')};

// One field from Pos on; Pos moves past its separator. Returns false at the end of the line
// (no field left).
template <class OnField> void ScanFields(QStringView line, QChar separator, OnField onField)
{
    // A separator at the very end still leaves one empty field after it, as pos then equals n and
    // the unquoted branch hands on an empty rest: "a;b;" gives a, b and an empty field. An empty
    // line likewise gives one empty field.
    qsizetype pos = 0;
    const qsizetype n = line.size();
    while (true) {
        if (pos < n && line[pos] == QLatin1Char('"')) {
            qsizetype i = pos + 1;
            // The opening quote is counted already, so an odd count means inside the quotes and an
            // even one outside, where a separator ends the field. A doubled quote flips the count
            // twice and changes nothing.
            int quotes = 1;
            while (i < n) {
                // Inside the quotes only the next quote counts: passed over in one search.
                if (quotes % 2 == 1) {
                    const qsizetype quote = line.indexOf(QLatin1Char('"'), i);
                    // The quote is never closed on this line: the rest of the line is the field,
                    // separators included.
                    if (quote < 0) {
                        i = n;
                        break;
                    }
                    ++quotes;
                    i = quote + 1;
                    continue;
                }
                if (line[i] == separator)
                    break;
                if (line[i] == QLatin1Char('"'))
                    ++quotes;
                ++i;
            }
            // The body goes out without its opening quote but with its closing one: "a;b";c hands
            // on a;b" as quoted and then c as unquoted. Unquote relies on this form.
            if (!onField(line.mid(pos + 1, i - pos - 1), true))
                return;
            if (i >= n)
                return;
            pos = i + 1;
        } else {
            const qsizetype sep = line.indexOf(separator, pos);
            if (!onField(sep < 0 ? line.mid(pos) : line.mid(pos, sep - pos), false))
                return;
            if (sep < 0)
                return;
            pos = sep + 1;
        }
    }
}

QString Unquote(QStringView body)
{
    // The closing quote must go before the pairs are joined, or it could be taken for half of a
    // pair. The body a""b" becomes a"b.
    if (body.endsWith(QLatin1Char('"')))
        body.chop(1);
    // Most quoted fields hold no quote of their own: one copy, no search and replace.
    if (!body.contains(QLatin1Char('"')))
        return body.toString();
    QString field = body.toString();
    field.replace(QLatin1String("\"\""), QLatin1String("\""));
    return field;
}

bool IsBlank(QStringView line)
{
    // TABs count as white space, so a line of nothing but TABs is blank even where TAB is the
    // separator.
    return line.trimmed().isEmpty();
}

} // namespace

QStringList TCSVTable::SplitLine(QStringView line, QChar separator, int maxFields)
{
    QStringList fields;
    ScanFields(line, separator, [&](QStringView body, bool quoted) {
        fields.append(quoted ? Unquote(body) : body.toString());
        // Tested after the append, so the field that reaches the cap is still kept and the scan
        // stops right behind it.
        return fields.size() < maxFields;
    });
    return fields;
}

int TCSVTable::CountFields(QStringView line, QChar separator)
{
    // The result is at least 1, as an empty line holds one empty field; this is why
    // DetectDelimiter asks for 2 before it believes a separator.
    int count = 0;
    ScanFields(line, separator, [&](QStringView, bool) {
        ++count;
        return true;
    });
    return count;
}

QString TCSVTable::DecodeText(const QByteArray& bytes)
{
    // With a mark the encoding is settled: invalid bytes after it do not lead to the Windows-1252
    // reading below.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of being held
    // back for a further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // One invalid sequence anywhere has the whole text read again as Windows-1252; the two
    // encodings are never mixed within a file.
    return FromCp1252(bytes);
}

qsizetype TCSVTable::FindQuoteOrControl(QStringView text, qsizetype from)
{
    // From must lie between 0 and the text's size, as it is not checked. A blank and "!" also come
    // before the quote and stop the search, so callers must look at the character they get.
    const char16_t* const begin = text.utf16();
    const char16_t* p = begin + from;
    const char16_t* const end = begin + text.size();
#if defined(__SSE2__)
    // Compared as signed numbers with the top bit flipped, which orders them as unsigned.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    // One above the quote, because the comparison below is a strict "less than" and the quote
    // itself has to match.
    const __m128i limit = _mm_set1_epi16(static_cast<short>(0x8000 + u'"' + 1));
    for (; end - p >= 8; p += 8) {
        const __m128i chars =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip);
        const int below = _mm_movemask_epi8(_mm_cmplt_epi16(chars, limit));
        // The mask has two bits for each character. A first match in the third character sets bits
        // 4 and 5, so 4 trailing zeros halved give index 2.
        if (below != 0)
            return (p - begin) + __builtin_ctz(static_cast<unsigned>(below)) / 2;
    }
#endif
    // The last characters, fewer than eight, or the whole text where there is no SSE2.
    for (; p != end; ++p)
        if (*p <= u'"')
            return p - begin;
    return text.size();
}

void TCSVTable::SetText(QString text, bool dropBlank)
{
    // The spans are offsets into this text, so both are always replaced together.
    fText = std::move(text);
    fSpans.clear();
    fOpenQuoteLine = 0;
    // Read through a view: the member's own operator[] would check for a detach at every
    // character.
    const QStringView chars(fText);
    const qsizetype n = chars.size();
    qsizetype start = 0;
    // Reads start as it stands at the call, so a line must be added before start moves on to the
    // next one.
    const auto add = [&](qsizetype end) {
        const QStringView line = chars.mid(start, end - start);
        if (!dropBlank || !IsBlank(line))
            fSpans.emplace_back(start, end - start);
    };
    // A quoted field may hold line breaks (a spreadsheet writes an address that way): a quote
    // that opens a field (at the start of a line or after a possible separator) runs on
    // across CR LF, LF and CR to its closing quote, a doubled quote staying inside.
    const auto opensField = [&](qsizetype i) {
        // Tested first, which also keeps i - 1 below from reaching before the text when i is 0.
        if (i == start)
            return true;
        const QChar before = chars[i - 1];
        // Every candidate counts beside the set separator, since detection runs only later, in
        // Update, on the lines cut here.
        return (!fDelimiter.isNull() && before == fDelimiter) ||
               std::find(std::begin(Candidates), std::end(Candidates), before) !=
                   std::end(Candidates);
    };
    int physicalLine = 1;
    // 0 outside quotes, otherwise the line on which the open field began; it serves both as the
    // state and as the number for the message.
    int quoteLine = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Neither a quote nor a line end, in or out of quotes: most characters of any file.
        i = FindQuoteOrControl(chars, i);
        if (i == n)
            break;
        const QChar c = chars[i];
        if (quoteLine > 0) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && chars[i + 1] == QLatin1Char('"'))
                    ++i;
                else
                    quoteLine = 0;
            } else if (c == QLatin1Char('\n') ||
                       (c == QLatin1Char('\r') &&
                        !(i + 1 < n && chars[i + 1] == QLatin1Char('\n')))) {
                // CR LF inside quotes is counted once, at its LF; a CR alone counts by itself.
                ++physicalLine;
            }
            continue;
        }
        if (c == QLatin1Char('"') && opensField(i)) {
            quoteLine = physicalLine;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            add(i);
            // The LF of a CR LF is skipped, or it would end a second, empty line. In "a", CR LF,
            // "b" the spans are (0, 1) and (3, 1).
            if (c == QLatin1Char('\r') && i + 1 < n && chars[i + 1] == QLatin1Char('\n'))
                ++i;
            ++physicalLine;
            start = i + 1;
        }
    }
    // The last line may lack a line end; a text that ends in one adds nothing here.
    if (start < n)
        add(n);
    // Nothing of a file that ends inside a quoted field is read: where its fields end is
    // anybody's guess.
    fOpenQuoteLine = quoteLine;
    if (quoteLine > 0)
        fSpans.clear();
}

QStringView TCSVTable::LineText(int index) const
{
    // The index is not checked: callers keep it between 0 and LineCount() - 1. The view points
    // into fText and dies with any change of it.
    const auto& [start, length] = fSpans[static_cast<size_t>(index)];
    return QStringView(fText).mid(start, length);
}

bool TCSVTable::LoadFromFile(const QString& fileName, bool hasHeader)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Emptying the table first means no lines of an earlier load survive a failed one.
        SetText(QString(), true);
        Update(hasHeader);
        Invalidate(QStringLiteral("Cannot open \"%1\": %2").arg(fileName, file.errorString()));
        return false;
    }
    if (file.size() > MaxFileSize) {
        SetText(QString(), true);
        Update(hasHeader);
        Invalidate(QStringLiteral("\"%1\" is larger than 64 MB and is not read.").arg(fileName));
        return false;
    }
    // One byte over the limit is asked for, so a file that grew after the size check is still
    // refused by LoadFromBytes.
    return LoadFromBytes(file.read(MaxFileSize + 1), hasHeader);
}

bool TCSVTable::LoadFromBytes(const QByteArray& bytes, bool hasHeader)
{
    if (bytes.size() > MaxFileSize) {
        SetText(QString(), true);
        Update(hasHeader);
        Invalidate(QStringLiteral("The file is larger than 64 MB and is not read."));
        return false;
    }
    SetText(DecodeText(bytes), true);
    Update(hasHeader);
    return fIsValid;
}

bool TCSVTable::LoadFromStrings(const QStringList& items, bool hasHeader)
{
    QStringList kept;
    for (const QString& item : items)
        if (!IsBlank(item))
            kept.append(item);
    // SetLines ends with an Update that assumes a header; the Update after it redoes the columns
    // and the cursor for the hasHeader given here.
    SetLines(kept);
    Update(hasHeader);
    return fIsValid;
}

void TCSVTable::SetLines(const QStringList& lines)
{
    fText.clear();
    fSpans.clear();
    fOpenQuoteLine = 0;
    qsizetype total = 0;
    for (const QString& line : lines)
        total += line.size();
    // The lines are joined with nothing between them and only the spans tell them apart: "ab" and
    // "cd" become "abcd" with (0, 2) and (2, 2). Each span is noted before its text is added,
    // while the text's size is still the line's start.
    fText.reserve(total);
    for (const QString& line : lines) {
        // A line of its own: its breaks do not make new lines here.
        fSpans.emplace_back(fText.size(), line.size());
        fText += line;
    }
    Update(true);
}

QStringList TCSVTable::Lines() const
{
    QStringList lines;
    lines.reserve(LineCount());
    for (int i = 0; i < LineCount(); ++i)
        lines.append(LineText(i).toString());
    return lines;
}

void TCSVTable::Invalidate(const QString& reason)
{
    fIsValid = false;
    fErrorText = reason;
}

void TCSVTable::Update(bool hasHeader)
{
    fIsValid = false;
    fErrorText.clear();
    fColumns.clear();
    fCurrentFields.clear();
    fColumnsIndex.clear();
    fCurrentLine = 0;
    fEOF = false;
    fBOF = false;
    fHasHeader = hasHeader;
    // Must come before the test for no lines: SetText drops all spans in this case, and the
    // message would be lost.
    if (fOpenQuoteLine > 0) {
        Invalidate(QStringLiteral("The quoted field that starts on line %1 is never closed.")
                       .arg(fOpenQuoteLine));
        return;
    }
    // An empty table is invalid without any error text, which lets a caller tell it from a file of
    // a wrong shape.
    if (LineCount() == 0)
        return;
    // Set before detection, which can only take it back. A failed detection does not end the
    // update: columns and cursor are still set up, with IsValid() false.
    fIsValid = true;
    if (fAutoDetectDelimiter)
        DetectDelimiter();
    const QStringView header = LineText(0);
    // Counted before any string is made, so an enormous header costs only a scan. Exactly
    // MaxColumns fields still pass.
    if (CountFields(header, fDelimiter) > MaxColumns) {
        Invalidate(QStringLiteral("The file has more than %1 columns.").arg(MaxColumns));
        return;
    }
    const QStringList pieces = SplitLine(header, fDelimiter);
    if (hasHeader) {
        fColumns = pieces;
    } else {
        for (int i = 1; i <= pieces.size(); ++i)
            fColumns.append(QStringLiteral("Column %1").arg(i));
    }
    // Needs fHasHeader and fDelimiter in place, as it splits the line it lands on. With a header
    // and no data lines it sets Eof at once.
    Top();
    for (int i = 0; i < fColumns.size(); ++i)
        fColumnsIndex.emplace_back(fColumns[i].toLower(), i);
    // Stable, so columns of equal name keep their order and the lookup in ColumnOf meets the
    // leftmost one.
    std::stable_sort(fColumnsIndex.begin(), fColumnsIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool TCSVTable::DetectDelimiter()
{
    // Only the first ten lines are compared; a later line with another number of fields does not
    // affect the choice.
    const int sample = std::min(10, LineCount());
    int bestCount = -1;
    QChar best;
    for (const QChar candidate : Candidates) {
        int count = -1;
        bool same = true;
        for (int i = 0; i < sample && same; ++i) {
            const int n = CountFields(LineText(i), candidate);
            if (count >= 0 && n != count)
                same = false;
            count = n;
        }
        // A separator qualifies only if it splits all sampled lines alike, and the most fields
        // win. For "a;b,c" and "d;e" the comma gives 2 and 1 and is out, while the semicolon gives
        // 2 and 2 and is taken.
        if (same && count > bestCount) {
            bestCount = count;
            best = candidate;
        }
    }
    if (bestCount < 2) {
        // No separator splits the first lines alike into columns. Where one splits the header
        // into columns, the first line it splits otherwise is what is wrong with the file.
        int headerCount = 1;
        QChar byHeader;
        for (const QChar candidate : Candidates) {
            const int n = CountFields(LineText(0), candidate);
            if (n > headerCount) {
                headerCount = n;
                byHeader = candidate;
            }
        }
        for (int i = 1; i < sample && headerCount > 1; ++i) {
            const QStringView line = LineText(i);
            const int n = CountFields(line, byHeader);
            if (n == headerCount)
                continue;
            // Only a field without quotes can hold a separator that splits it; a line of quoted
            // fields merely has too many.
            bool bare = false;
            ScanFields(line, byHeader, [&](QStringView, bool quoted) {
                bare = !quoted;
                return !bare;
            });
            // Said once the separator is chosen as before.
            fErrorText =
                QStringLiteral("Line %1 has %2 fields where line %3 has %4%5.")
                    .arg(FileLine(i))
                    .arg(n)
                    .arg(FileLine(0))
                    .arg(headerCount)
                    .arg(n > headerCount && bare
                             ? QStringLiteral(" (a field holds the separator outside quotes)")
                             : QString());
            break;
        }
    }
    // No candidate was even consistent, so the separator set before stays.
    if (bestCount < 0) {
        fIsValid = false;
        return false;
    }
    fDelimiter = best;
    // The separator is set all the same, but a single column counts as no table when the separator
    // is being guessed.
    if (bestCount < 2)
        fIsValid = false;
    return fIsValid;
}

void TCSVTable::Top()
{
    SetCurrentLine(fHasHeader ? 1 : 0);
}

void TCSVTable::Bottom()
{
    // On a table without data lines this lands before the first one and sets Bof.
    SetCurrentLine(LineCount() - 1);
}

void TCSVTable::SetCurrentLine(int line)
{
    fEOF = false;
    // Past the end only Eof changes: the current line and its fields stay on the last line read,
    // so Prev() from there goes to the line before it. A loop from Top() with Next() until Eof()
    // sees each data line once.
    if (line > LineCount() - 1) {
        fEOF = true;
        return;
    }
    fBOF = false;
    // The header is never the current line; stepping back onto it sets Bof and keeps the fields as
    // they were.
    if (line < (fHasHeader ? 1 : 0)) {
        fBOF = true;
        return;
    }
    fCurrentLine = line;
    LineFields(line, fCurrentFields);
}

void TCSVTable::LineFields(int index, std::vector<TFieldSpan>& fields) const
{
    // The fields SplitLine would give, as places: the same cap, the same ends.
    fields.clear();
    if (index < 0 || index >= LineCount())
        return;
    const QStringView text = LineText(index);
    const qsizetype base = fSpans[static_cast<size_t>(index)].first;
    ScanFields(text, fDelimiter, [&](QStringView body, bool quoted) {
        // The body is a view into the line, so its distance from the line's start plus the line's
        // own offset gives its place in fText.
        fields.push_back({base + (body.data() - text.data()), body.size(), quoted});
        // One field more than MaxColumns is let through, enough for a caller to see that the line
        // is too long.
        return fields.size() < static_cast<size_t>(MaxColumns + 1);
    });
}

QString TCSVTable::FieldText(const TFieldSpan& field) const
{
    const QStringView body = QStringView(fText).mid(field.Start, field.Length);
    return field.Quoted ? Unquote(body) : body.toString();
}

int TCSVTable::FileLine(int index) const
{
    if (index < 0 || index >= LineCount())
        return 0;
    // Walks the text from its beginning at each call, so it suits a message rather than a loop
    // over all lines. With "a", two CR LF and "b", the dropped blank line still counts and line
    // index 1 gives 3.
    const qsizetype end = fSpans[static_cast<size_t>(index)].first;
    int line = 1;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = fText[i];
        if (c == QLatin1Char('\n') ||
            (c == QLatin1Char('\r') && !(i + 1 < end && fText[i + 1] == QLatin1Char('\n'))))
            ++line;
    }
    return line;
}

int TCSVTable::TotalLines() const
{
    // Without the lower bound an empty table with a header would give -1.
    return std::max(0, LineCount() - (fHasHeader ? 1 : 0));
}

int TCSVTable::ColumnOf(const QString& name) const
{
    // Lowered just as Update lowers the index keys; the binary search depends on both sides being
    // alike.
    const QString key = name.toLower();
    const auto it =
        std::lower_bound(fColumnsIndex.begin(), fColumnsIndex.end(), key,
                         [](const auto& entry, const QString& k) { return entry.first < k; });
    return it != fColumnsIndex.end() && it->first == key ? it->second : -1;
}

QString TCSVTable::GetItem(int columnIndex) const
{
    // A line may have fewer fields than the header; the columns it lacks read as empty and raise
    // nothing.
    if (columnIndex < 0 || static_cast<size_t>(columnIndex) >= fCurrentFields.size())
        return QString();
    return FieldText(fCurrentFields[static_cast<size_t>(columnIndex)]);
}

QString TCSVTable::GetFieldAsString(const QString& fieldName) const
{
    const int col = ColumnOf(fieldName);
    if (col < 0)
        throw Exception(QStringLiteral("Field not found: ") + fieldName);
    return GetItem(col);
}

int TCSVTable::GetFieldAsInteger(const QString& fieldName) const
{
    int value = 0;
    // A text that is no number gives 0, which the caller cannot tell from a written 0.
    return TryTextToInt(GetFieldAsString(fieldName), value) ? value : 0;
}

double TCSVTable::GetFieldAsDouble(const QString& fieldName) const
{
    double value = 0;
    return TryTextToFloat(GetFieldAsString(fieldName), value) ? value : 0;
}

bool TCSVTable::GetFieldAsBool(const QString& fieldName) const
{
    const QString text = GetFieldAsString(fieldName).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    // Beside "true", any number other than 0 is true; a text that is neither gives false.
    double value = 0;
    return TryTextToFloat(text, value) && value != 0;
}

QString TCSVTable::ReadString(const QString& fieldName, const QString& def) const
{
    // The default stands in for a missing column only. A column that exists but is empty on this
    // line gives the empty text, and in the numeric readers below an unreadable value gives 0, not
    // the default.
    return FieldExists(fieldName) ? GetFieldAsString(fieldName) : def;
}

int TCSVTable::ReadInteger(const QString& fieldName, int def) const
{
    return FieldExists(fieldName) ? GetFieldAsInteger(fieldName) : def;
}

double TCSVTable::ReadDouble(const QString& fieldName, double def) const
{
    return FieldExists(fieldName) ? GetFieldAsDouble(fieldName) : def;
}

bool TCSVTable::ReadBool(const QString& fieldName, bool def) const
{
    return FieldExists(fieldName) ? GetFieldAsBool(fieldName) : def;
}

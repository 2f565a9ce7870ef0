/*
 * Turns pasted text into activity values, and those values into a start and an end, without
 * touching any widget. ReadActivityPaste splits the text into lines and fields, chooses one column
 * per field position from sampled text, then reads each line through ReadPastedField into a
 * TPastedActivity. The same field reader serves as the probe that chooses the columns, so a field
 * is placed by the very test that later accepts or refuses it. PastedTimes is a later, separate
 * step that merges a row with the times an activity already has, and PasteReport words what was
 * left out.
 */
#include "app/pages/project/ActivityPaste.h"

#include "app/pages/project/ActivityEditing.h"
#include "grid/GridDateTexts.h"
#include "grid/GridTextFiles.h"
#include "platform/FormatSettings.h"

#include <cmath>

namespace {

bool IsDateColumn(const QString& name)
{
    return name == QLatin1String("StartDate") || name == QLatin1String("EndDate");
}

bool IsTimeColumn(const QString& name)
{
    return name == QLatin1String("StartTime") || name == QLatin1String("EndTime");
}

// The columns whose fields must read as values.
bool IsValueColumn(const QString& name)
{
    return IsDateColumn(name) || IsTimeColumn(name) || name == QLatin1String("Duration") ||
           name == QLatin1String("Price");
}

// The time column that belongs to a date column.
QString TimeColumnOf(const QString& dateColumn)
{
    return dateColumn == QLatin1String("StartDate") ? QStringLiteral("StartTime")
                                                    : QStringLiteral("EndTime");
}

// Tries the date formats first and a plain number last; Value is written only when the result is
// true.
bool ReadDate(const QString& text, double& value)
{
    PrepareGridDateFormats();
    double read = 0;
    if (TryTextToDate(text, read, GridDateFormats(false)) ||
        TryTextToDateTime(text, read, GridDateFormats(false))) {
        if (read < 1)
            return false; // a time alone is no date
        // The time of day is dropped here, so 45000.75 gives 45000; a time column has to supply
        // the other part.
        value = std::floor(read);
        return true;
    }
    // The table's own cells hold date serials.
    if (TryTextToFloat(text, read) && read >= 1) {
        value = std::floor(read);
        return true;
    }
    return false;
}

bool ReadTime(const QString& text, double& value)
{
    double read = 0;
    if (TryTextToTime(text, read, FormatSettings())) {
        // Only the fraction counts, whatever whole days the reader put before it.
        value = read - std::floor(read);
        return true;
    }
    PrepareGridDateFormats();
    if (TryTextToDateTime(text, read, GridDateFormats(false))) {
        value = read - std::floor(read);
        return true;
    }
    // The table's own cells hold fractions of a day.
    if (TryTextToFloat(text, read) && read >= 0 && read < 1) {
        // The range stops short of 1, because a whole day is no time of day; a serial such as
        // 45000 is refused by this branch.
        value = read;
        return true;
    }
    return false;
}

bool ReadDuration(const QString& text, double& value)
{
    double read = 0;
    // The one reader of a typed duration, so that a pasted text means what it means typed into
    // the table or an invoice's hour amount. The table's own copy writes "h:mm:ss", which it
    // reads back as it was.
    if (!ParseDurationText(text, read) || read < 0)
        return false;
    value = read;
    return true;
}

// A price as shown, with a currency sign or name before or after the number.
bool ReadPrice(const QString& text, double& value)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    auto isNumberChar = [separator](QChar c) {
        return c.isDigit() || c == separator || c == u'-' || c == u'+';
    };
    // Both ends move inward to the first and last character that can belong to a number. With a
    // point as the decimal separator "EUR 12.50" becomes "12.50"; what stands between the ends is
    // left for the number reader to judge.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && !isNumberChar(text[first]))
        ++first;
    while (last > first && !isNumberChar(text[last - 1]))
        --last;
    double read = 0;
    // First reaching Last means the text had no digit, sign or separator at all.
    if (first >= last || !TryTextToFloat(QStringView(text).mid(first, last - first), read))
        return false;
    value = read;
    return true;
}

// The probe row is thrown away; only the verdict matters. Text columns and blank texts read as
// true too, so callers that look for real values must rule those out themselves.
bool ReadsAs(const QString& column, const QString& text)
{
    TPastedActivity probe;
    return ReadPastedField(column, text, probe);
}

// The column of each field of Fields (empty: none takes it).
QStringList MapFields(const QStringList& fields, const QStringList& columns)
{
    // Next is the first column still free. It only moves to the right, so no column gets two
    // fields, and a column stepped over gets none. With StartDate, StartTime, EndDate and EndTime,
    // the fields date, 9:00 and 17:00 go to StartDate, StartTime and, past EndDate, EndTime.
    QStringList targets;
    qsizetype next = 0;
    for (const QString& field : fields) {
        // More fields than columns: the empty name keeps the targets in step with the fields, and
        // the reading loop passes over it.
        if (next >= columns.size()) {
            targets << QString();
            continue;
        }
        qsizetype at = next;
        const QString text = field.trimmed();
        if (!text.isEmpty()) {
            const QString& column = columns[at];
            // The step aside needs the matching time column directly to the right and a text that
            // reads there. Otherwise the field stays on the date column, where its failure marks
            // the row as unreadable.
            if (IsDateColumn(column) && !ReadsAs(column, text) && at + 1 < columns.size() &&
                columns[at + 1] == TimeColumnOf(column) && ReadsAs(columns[at + 1], text))
                ++at;
            else if (column == QLatin1String("Duration") && !ReadsAs(column, text) &&
                     at + 1 < columns.size())
                ++at;
        }
        targets << columns[at];
        next = at + 1;
    }
    return targets;
}

// Whether the fields give any value a value column reads.
bool GivesValues(const QStringList& fields, const QStringList& targets)
{
    // Blank fields are left out because ReadPastedField accepts them, which would make an empty
    // line look as if it gave values.
    for (qsizetype k = 0; k < fields.size() && k < targets.size(); ++k) {
        const QString text = fields[k].trimmed();
        if (!text.isEmpty() && IsValueColumn(targets[k]) && ReadsAs(targets[k], text))
            return true;
    }
    return false;
}

// Per field position, the first line from First on that has something there: a column
// empty in the first line (a duration left blank) is decided by a later one.
QStringList SampleFields(const std::vector<QStringList>& lines, size_t first)
{
    // The sample grows to the longest line, so the targets made from it cover each field of the
    // lines it was taken from.
    QStringList sample;
    for (size_t i = first; i < lines.size(); ++i)
        for (qsizetype k = 0; k < lines[i].size(); ++k) {
            if (k >= sample.size())
                sample << QString();
            if (sample[k].trimmed().isEmpty())
                sample[k] = lines[i][k];
        }
    return sample;
}

QStringList SplitFields(const QString& line, bool tabs)
{
    QStringList fields = tabs ? line.split(u'\t') : QStringList{line};
    while (!fields.isEmpty() && fields.constLast().trimmed().isEmpty())
        fields.removeLast();
    return fields;
}

} // namespace

// On false Into is left as it was. A column name that no branch knows is accepted and its text
// dropped, which is how read-only columns take their fields.
bool ReadPastedField(const QString& valueName, const QString& text, TPastedActivity& into)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    double value = 0;
    if (IsDateColumn(valueName)) {
        if (!ReadDate(trimmed, value))
            return false;
        (valueName == QLatin1String("StartDate") ? into.StartDate : into.EndDate) = value;
    } else if (IsTimeColumn(valueName)) {
        if (!ReadTime(trimmed, value))
            return false;
        (valueName == QLatin1String("StartTime") ? into.StartTime : into.EndTime) = value;
    } else if (valueName == QLatin1String("Duration")) {
        if (!ReadDuration(trimmed, value))
            return false;
        into.Duration = value;
    } else if (valueName == QLatin1String("Price")) {
        if (!ReadPrice(trimmed, value))
            return false;
        into.Price = value;
    } else if (valueName == QLatin1String("Description")) {
        // The description keeps its outer spaces, unlike status and task; one of nothing but
        // spaces was already returned above as no value.
        into.Description = text;
    } else if (valueName == QLatin1String("Status")) {
        into.Status = trimmed;
    } else if (valueName == QLatin1String("Task")) {
        into.Task = trimmed;
    }
    return true;
}

TActivityPaste ReadActivityPaste(const QString& text, const QStringList& columns)
{
    TActivityPaste paste;
    const bool tabs = text.contains(u'\t');
    std::vector<QStringList> lines;
    for (const QString& line : SplitGridLines(text))
        lines.push_back(SplitFields(line, tabs));
    // Only blank lines at the end go. One in the middle stays as an empty row, so the rows after
    // it keep their place relative to the lines.
    while (!lines.empty() && lines.back().isEmpty())
        lines.pop_back();
    if (lines.empty())
        return paste;

    size_t first = 0;
    if (lines.size() >= 2) {
        // The columns are judged from the lines below the first, so that header words cannot shift
        // the mapping.
        const QStringList sample = SampleFields(lines, 1);
        const QStringList targets = MapFields(sample, columns);
        // Both halves are needed: without the second, a paste of descriptions alone, which gives
        // no values anywhere, would lose its first line as a header.
        if (!GivesValues(lines[0], targets) && GivesValues(sample, targets)) {
            paste.HeaderSkipped = true;
            first = 1;
        }
    }
    paste.Targets = MapFields(SampleFields(lines, first), columns);
    for (size_t i = first; i < lines.size(); ++i) {
        TPastedActivity row;
        const QStringList& fields = lines[i];
        // One bad field spoils the whole row, but the fields after it are still read.
        for (qsizetype k = 0; k < fields.size() && k < paste.Targets.size(); ++k)
            if (!paste.Targets[k].isEmpty() && !ReadPastedField(paste.Targets[k], fields[k], row))
                row.Readable = false;
        paste.Rows.push_back(row);
    }
    return paste;
}

TPastedTimes PastedTimes(const TPastedActivity& row, double start, double end)
{
    TPastedTimes times;
    const double duration = end - start;
    times.Start = start;
    // The part not pasted comes from the old start: 100.5 with a pasted time of 0.25 becomes
    // 100.25.
    if (row.StartDate || row.StartTime)
        times.Start = (row.StartDate ? *row.StartDate : std::floor(start)) +
                      (row.StartTime ? *row.StartTime : start - std::floor(start));
    if (row.EndDate) {
        times.End = *row.EndDate + (row.EndTime ? *row.EndTime : end - std::floor(end));
    } else if (row.EndTime) {
        // In at 22:00 and out at 02:00 on day 100 gives about 100.92 and 100.08; the end lies
        // before the start, so a day is added and it becomes 101.08. An equal time is not moved
        // and gives a length of zero.
        times.End = std::floor(times.Start) + *row.EndTime;
        if (times.End < times.Start)
            times.End += 1;
    } else {
        // A pasted duration counts only here, where no out date or time was given. With just a new
        // start the activity moves and keeps its length.
        times.End = times.Start + (row.Duration ? *row.Duration : duration);
    }
    return times;
}

QString PasteReport(bool runningLeft, int onInvoices, int unreadable)
{
    QStringList parts;
    if (runningLeft)
        parts << QStringLiteral("The running activity was left as it is: a paste never changes "
                                "an activity while its timer runs.");
    if (onInvoices > 0)
        parts << ProtectedRowsMessage(onInvoices);
    if (unreadable == 1)
        parts << QStringLiteral("1 pasted row was skipped: a date, time, duration or price in "
                                "it could not be read.");
    else if (unreadable > 1)
        parts << QStringLiteral("%1 pasted rows were skipped: a date, time, duration or price in "
                                "them could not be read.")
                     .arg(unreadable);
    return parts.join(u' ');
}

#include "grid/TextSplitter.h"

#include "grid/GridTextFiles.h"

namespace {

// Blanks and control characters off both ends; a TAB delimiter keeps its TABs, whose empty
// fields hold a place.
QString TrimLine(const QString& text, bool keepTabs)
{
    auto strip = [keepTabs](QChar c) { return c.unicode() <= 32 && !(keepTabs && c == u'\t'); };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && strip(text[first]))
        ++first;
    while (last > first && strip(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// A field without its blanks and without one qualifier at either end.
QString CleanField(const QString& field, QChar qualifier)
{
    QString text = TrimControls(field);
    if (!qualifier.isNull()) {
        if (text.startsWith(qualifier))
            text.remove(0, 1);
        if (text.endsWith(qualifier))
            text.chop(1);
    }
    return text;
}

// A field that opens with the qualifier: up to the qualifier that is followed by the
// delimiter or the end of the line; a doubled qualifier inside stands for one. Pos is at the
// opening qualifier and ends after the field's delimiter (or at the end).
QString QualifiedField(const QString& line, qsizetype& pos, QChar q, const QString& delimiter,
                       bool& closed)
{
    QString value;
    qsizetype j = pos + 1;
    closed = false;
    while (j < line.size()) {
        if (line[j] == q) {
            if (j + 1 < line.size() && line[j + 1] == q) {
                value += q;
                j += 2;
                continue;
            }
            const QStringView rest = QStringView(line).mid(j + 1);
            if (rest.isEmpty() || rest.startsWith(delimiter)) {
                closed = true;
                pos = rest.isEmpty() ? line.size() : j + 1 + delimiter.size();
                return value;
            }
        }
        value += line[j];
        ++j;
    }
    pos = line.size();
    return value;
}

// Writes a cell, growing the row to reach it.
void Put(QStringList& cells, int col, const QString& text)
{
    while (cells.size() <= col)
        cells.append(QString());
    cells[col] = text;
}

} // namespace

std::vector<QStringList> TTextSplitter::Split(const QStringList& lines) const
{
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(lines.size()));
    for (const QString& line : lines)
        rows.push_back(Mode == TMode::Delimited ? SplitDelimited(line) : SplitFixed(line));
    return rows;
}

std::vector<QStringList> TTextSplitter::SplitText(QStringView text) const
{
    return Split(SplitGridLines(text));
}

QStringList TTextSplitter::SplitDelimited(const QString& whole) const
{
    const QString& d = Delimiter;
    const QChar q = Qualifier;
    const bool tab = d == QLatin1String("\t");
    const auto entries = static_cast<qsizetype>(FieldColumns.size());
    QStringList cells;
    QString line = TrimLine(whole, tab);
    int col = 0;
    qsizetype field = 0;
    while (!line.isEmpty()) {
        QString text;
        if (!q.isNull() && line.startsWith(q) && !d.isEmpty()) {
            qsizetype pos = 0;
            bool closed = false;
            text = QualifiedField(line, pos, q, d, closed);
            text = closed ? TrimControls(text) : CleanField(text, q);
            line = TrimLine(line.mid(pos), tab);
        } else {
            // An empty delimiter is found nowhere: the line is one field.
            const qsizetype at = d.isEmpty() ? -1 : line.indexOf(d);
            if (at < 0) {
                text = line;
                line.clear();
            } else {
                text = line.left(at);
                line = TrimLine(line.mid(at + d.size()), tab);
            }
            text = CleanField(text, q);
        }
        Put(cells, col, text);
        const bool advance = field >= entries - 1 || FieldColumns[static_cast<size_t>(field)];
        ++field;
        if (advance)
            ++col;
        if (ColumnLimit >= 0 && col >= ColumnLimit)
            break;
    }
    return cells;
}

QStringList TTextSplitter::SplitFixed(const QString& line) const
{
    QStringList cells;
    int col = 0;
    for (const TField& f : Fields) {
        if (f.From < 1 || f.To < f.From)
            continue;
        Put(cells, col, CleanField(line.mid(f.From - 1, f.To - f.From + 1), Qualifier));
        ++col;
        if (ColumnLimit >= 0 && col >= ColumnLimit)
            break;
    }
    return cells;
}

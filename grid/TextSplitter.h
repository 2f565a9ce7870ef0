#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

// Lines of text cut into cells, at a delimiter or at fixed character positions: what the
// text import dialog shows in its preview and writes into a grid, without any widget.
class TTextSplitter
{
public:
    enum class TMode : uint8_t
    {
        Delimited,
        FixedWidth
    };
    // Character positions of a fixed-width field, from 1, both ends included. A field that
    // starts before 1 or ends before it starts is no field.
    struct TField
    {
        int From = 0;
        int To = 0;
    };

    TMode Mode = TMode::Delimited;
    // Delimited: the text between fields; empty, a line is one field.
    QString Delimiter = QStringLiteral("\t");
    // A field that opens with it runs to the qualifier before the next delimiter, delimiters
    // inside included; a doubled qualifier stands for one. Null: no qualifier.
    QChar Qualifier = u'"';
    // Delimited: whether field i takes a column of its own; an unchecked field is written into
    // its column and the next field takes the same column. From the last entry on (and
    // beyond the list) every field takes its own column.
    std::vector<bool> FieldColumns;
    // Fixed width: the fields of every line, in order.
    std::vector<TField> Fields;
    // A line ends when its next cell would reach this column (below 0: no limit).
    int ColumnLimit = -1;

    // Each line's cells from column 0.
    std::vector<QStringList> Split(const QStringList& lines) const;
    // The same for a whole text, cut into lines at CR LF, LF or a lone CR.
    std::vector<QStringList> SplitText(QStringView text) const;

private:
    QStringList SplitDelimited(const QString& line) const;
    QStringList SplitFixed(const QString& line) const;
};

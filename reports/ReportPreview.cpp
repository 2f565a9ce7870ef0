/*
 * Turns name and value pairs into one text and back, and reads or sets single values among the
 * pairs. ParseFieldsText undoes the quoting that FieldsText applies, so the two have to change
 * together. Both keep the order of the pairs, and a lookup goes to the first pair of a name.
 */
#include "reports/ReportPreview.h"

QString FieldsText(const TPreviewFields& fields)
{
    QString text;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(';');
        QString entry = fields[i].first + QLatin1Char('=') + fields[i].second;
        // The quotes enclose the whole entry, not just its value: the name a with the value x;"y"
        // is written as "a=x;""y""".
        if (entry.contains(QLatin1Char(';')) || entry.contains(QLatin1Char('"')))
            entry = QLatin1Char('"') + entry.replace(QLatin1String("\""), QLatin1String("\"\"")) +
                    QLatin1Char('"');
        text += entry;
    }
    return text;
}

TPreviewFields ParseFieldsText(const QString& text)
{
    TPreviewFields fields;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        QString entry;
        if (text[i] == QLatin1Char('"')) {
            for (++i; i < n; ++i) {
                if (text[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote and does not end the entry.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        entry += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i];
            }
            // Anything between the closing quote and the next ";" belongs to the entry.
            while (i < n && text[i] != QLatin1Char(';'))
                entry += text[i++];
        } else {
            while (i < n && text[i] != QLatin1Char(';'))
                entry += text[i++];
        }
        ++i; // the ";"
        if (entry.isEmpty())
            continue;
        // Only the first "=" separates, so a=b=c gives the name a and the value b=c.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            fields.append({entry, QString()});
        else
            fields.append({entry.left(eq), entry.mid(eq + 1)});
    }
    return fields;
}

QString FieldValue(const TPreviewFields& fields, const QString& name)
{
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return QString();
}

void SetFieldValue(TPreviewFields& fields, const QString& name, const QString& value)
{
    for (auto& [key, old] : fields)
        if (key == name) {
            old = value;
            return;
        }
    fields.append({name, value});
}

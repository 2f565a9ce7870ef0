/*
 * Keeps the user's cloud settings as the pieces of one ";"-separated text and reads or writes
 * single options in it by name. Each option is parsed from its piece when asked for, so a newly
 * set text takes effect at once. Pieces with unknown names stay in place and go back out with the
 * rest.
 */
#include "core/model/HourvaneCloudSettings.h"

#include "platform/NumberText.h"

THourvaneCloudSettings THourvaneCloudSettings::CreateAs(const QString& aUserSettings)
{
    THourvaneCloudSettings settings;
    settings.SetCloudSettings(aUserSettings);
    return settings;
}

QString THourvaneCloudSettings::CloudSettings() const
{
    return fLines.join(QLatin1Char(';'));
}

void THourvaneCloudSettings::SetCloudSettings(const QString& text)
{
    // Empty parts are kept so that joining gives back the same text: "a;;b" stays "a;;b".
    fLines = text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

int THourvaneCloudSettings::IndexOfName(const QString& name) const
{
    for (int i = 0; i < fLines.size(); ++i) {
        const QString& line = fLines[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A piece without "=" is compared whole. Case is ignored, blanks are not, and the first
        // match wins.
        const QStringView lineName = eq < 0 ? QStringView(line) : QStringView(line).left(eq);
        if (lineName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int32_t THourvaneCloudSettings::ValueAsInteger(const QString& name) const
{
    const int i = IndexOfName(name);
    if (i < 0)
        return 0;
    const QString& line = fLines[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return 0;
    int32_t value = 0;
    // A missing name, a piece without "=" and a value that is no integer all read as 0, the same
    // as a stored 0.
    return TryStrToInt(QStringView(line).mid(eq + 1), value) ? value : 0;
}

void THourvaneCloudSettings::SetValueAsInteger(const QString& name, int32_t value)
{
    const QString line = name + QLatin1Char('=') + QString::number(value);
    const int i = IndexOfName(name);
    if (i >= 0) {
        const QString& old = fLines[i];
        const qsizetype eq = old.indexOf(QLatin1Char('='));
        // Keeps the name as it was spelled: setting PriceOption to 1 turns "priceoption=0" into
        // "priceoption=1".
        fLines[i] = (eq < 0 ? old : old.left(eq)) + QLatin1Char('=') + QString::number(value);
    } else {
        fLines.append(line);
    }
}

THourvanePriceOption THourvaneCloudSettings::PriceOption() const
{
    return ValueAsInteger(QStringLiteral("PriceOption")) >= 1 ? poNone : poPrice;
}

void THourvaneCloudSettings::SetPriceOption(THourvanePriceOption value)
{
    SetValueAsInteger(QStringLiteral("PriceOption"), value);
}

THourvanePriceUsage THourvaneCloudSettings::PriceUsage() const
{
    return ValueAsInteger(QStringLiteral("PriceUsage")) >= 1 ? puReadonly : puDefault;
}

void THourvaneCloudSettings::SetPriceUsage(THourvanePriceUsage value)
{
    SetValueAsInteger(QStringLiteral("PriceUsage"), value);
}

bool THourvaneCloudSettings::UseTaskPrice() const
{
    // Either option is enough: "PriceOption=0;PriceUsage=1" gives true, while settings naming
    // neither give false.
    return PriceOption() == poNone || PriceUsage() == puReadonly;
}

bool THourvaneCloudSettings::Invoicer() const
{
    return ValueAsInteger(QStringLiteral("Invoicer")) > 0;
}

void THourvaneCloudSettings::SetInvoicer(bool value)
{
    SetValueAsInteger(QStringLiteral("Invoicer"), value ? 1 : 0);
}

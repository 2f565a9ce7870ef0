#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

enum THourvanePriceOption : uint8_t
{
    poPrice,
    poNone
};
enum THourvanePriceUsage : uint8_t
{
    puDefault,
    puReadonly
};

// What a cloud project grants its user (price visibility, price editing, invoicing): lines of
// name "=" value; lines the program does not know travel along unchanged.
class THourvaneCloudSettings
{
public:
    THourvaneCloudSettings() = default;
    virtual ~THourvaneCloudSettings() = default;
    static THourvaneCloudSettings CreateAs(const QString& aUserSettings);

    // All lines joined with ";"; setting it splits at ";" (an empty text gives one empty line).
    QString CloudSettings() const;
    void SetCloudSettings(const QString& text);

    THourvanePriceOption PriceOption() const;
    void SetPriceOption(THourvanePriceOption value);
    THourvanePriceUsage PriceUsage() const;
    void SetPriceUsage(THourvanePriceUsage value);
    bool UseTaskPrice() const;
    bool Invoicer() const;
    void SetInvoicer(bool value);

    // The value of the line with that name (ignoring case) as an integer; 0 when the line is
    // missing or its value is no number.
    int32_t ValueAsInteger(const QString& name) const;
    void SetValueAsInteger(const QString& name, int32_t value);

    const QStringList& Lines() const { return fLines; }
    void Assign(const THourvaneCloudSettings& source) { fLines = source.fLines; }
    bool operator==(const THourvaneCloudSettings& other) const { return fLines == other.fLines; }

private:
    int IndexOfName(const QString& name) const;

    QStringList fLines;
};

/*
 * Turns the stored filter text into plain values and back, words the same values for a person, and
 * tests single invoices against them. Parse and ToText are a pair: a key written by one has to be
 * known to the other, with the same spelling and the same meaning of its number. Active gates
 * ToText, so a filter that narrows nothing is stored as empty text, which Parse reads back as the
 * defaults. Match changes no state and takes the current moment and the reference client from its
 * caller.
 */
#include "reports/InvoiceFilter.h"

#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "platform/NumberText.h"

#include <QStringList>
#include <cmath>

namespace {

bool WholeNumber(const QString& text, int32_t& value)
{
    return TryStrToInt(text, value);
}

} // namespace

TInvoiceFilter TInvoiceFilter::Parse(const QString& stored, double today)
{
    TInvoiceFilter f;
    const auto todayDay = static_cast<int32_t>(std::floor(today));
    f.FromDay = todayDay - 91;
    f.ToDay = todayDay;
    // 255 stands for "no usable Status" and needs no case of its own: the mask at the end turns it
    // into 31, every status.
    int32_t status = 255;
    for (const QString& pair : stored.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? pair : pair.left(eq)).trimmed();
        // Only the first "=" separates, so "Text=a=b" yields "a=b". The name is trimmed but the
        // value is not, which keeps spaces typed in the text.
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        int32_t number = 0;
        const bool isNumber = WholeNumber(value, number);
        if (name.compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0)
            status = isNumber ? number : 255;
        else if (name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
            f.Text = value;
        else if (name.compare(QLatin1String("FormDate"), Qt::CaseInsensitive) == 0 && isNumber) {
            // The stored key itself ticks the box; with an unreadable number the box stays
            // unticked and the default day stands.
            f.FromChecked = true;
            f.FromDay = number;
        } else if (name.compare(QLatin1String("ToDate"), Qt::CaseInsensitive) == 0 && isNumber) {
            f.ToChecked = true;
            f.ToDay = number;
        } else if (name.compare(QLatin1String("OlderOneYear"), Qt::CaseInsensitive) == 0)
            f.HideOlderThanYear = isNumber && number > 0;
        else if (name.compare(QLatin1String("SameClients"), Qt::CaseInsensitive) == 0)
            f.SameClient = isNumber && number > 0;
    }
    // Drops bits that belong to no status: 39 becomes 7.
    f.Statuses = static_cast<uint32_t>(status) & AllStatuses;
    return f;
}

bool TInvoiceFilter::Active() const
{
    // The days of unticked pickers don't count, so they are not stored either and start from the
    // current day at the next Parse.
    return FromChecked || ToChecked || !Text.isEmpty() || Statuses != AllStatuses ||
           HideOlderThanYear || SameClient;
}

QString TInvoiceFilter::Description() const
{
    QStringList parts;
    if (Statuses != AllStatuses) {
        QStringList names;
        for (int status = isDraft; status <= isRejected; ++status)
            if (StatusShown(status))
                names << InvoiceStatusName(static_cast<THourvaneInvoiceStatus>(status));
        if (names.isEmpty())
            parts << QStringLiteral("no status");
        else if (names.size() == 1)
            parts << QStringLiteral("status ") + names[0];
        else
            parts << QStringLiteral("status ") +
                         names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                         QStringLiteral(" or ") + names.constLast();
    }
    if (!Text.isEmpty())
        parts << QStringLiteral("text \"%1\"").arg(Text);
    if (FromChecked)
        parts << QStringLiteral("from ") + FormatDateTimeText(QStringLiteral("ddddd"), FromDay);
    if (ToChecked)
        parts << QStringLiteral("to ") + FormatDateTimeText(QStringLiteral("ddddd"), ToDay);
    if (HideOlderThanYear)
        parts << QStringLiteral("not older than one year");
    if (SameClient)
        parts << QStringLiteral("only the client of the selected invoice");
    return parts.join(QStringLiteral("; "));
}

QString TInvoiceFilter::ToText() const
{
    if (!Active())
        return QString();
    // Status is written even when it is 31, so a filter on text alone gives "Status=31;Text=x".
    QStringList pairs{QStringLiteral("Status=%1").arg(Statuses & AllStatuses)};
    if (!Text.isEmpty())
        pairs << QStringLiteral("Text=") + Text;
    if (FromChecked)
        pairs << QStringLiteral("FormDate=%1").arg(FromDay);
    if (ToChecked)
        pairs << QStringLiteral("ToDate=%1").arg(ToDay);
    if (HideOlderThanYear)
        pairs << QStringLiteral("OlderOneYear=1");
    if (SameClient)
        pairs << QStringLiteral("SameClients=1");
    return pairs.join(QLatin1Char(';'));
}

bool TInvoiceFilter::Match(const THourvaneInvoice& invoice, const QString& referenceClient,
                           double now) const
{
    if (!StatusShown(invoice.Status()))
        return false;
    // Lowered as a whole so that the field name before the colon matches however it was typed.
    QString search = Text.toLower();
    if (const qsizetype colon = search.indexOf(QLatin1Char(':')); colon >= 0) {
        const QString field = search.left(colon);
        search = search.mid(colon + 1);
        // Sees the search after the prefix is cut off. With nothing after the colon, as in
        // "client:", every value contains it and the invoice passes.
        const auto has = [&search](const QString& value) {
            return value.contains(search, Qt::CaseInsensitive);
        };
        if (field == QLatin1String("client") && !has(invoice.ClientNumber()))
            return false;
        if (field == QLatin1String("number") && !has(invoice.Number()))
            return false;
        if (field == QLatin1String("description") && !has(invoice.Description()))
            return false;
        if (field == QLatin1String("purchaseorder") && !has(invoice.PurchaseOrder()))
            return false;
    } else if (!search.isEmpty() && !invoice.PrettyText().toLower().contains(search)) {
        return false;
    }
    // By calendar day: an invoice dated today at noon is within "To date" today.
    const double day = std::floor(invoice.Date());
    // Both bounds are inclusive: from 45000 to 45010 admits eleven days.
    if (FromChecked && day < FromDay)
        return false;
    if (ToChecked && day > ToDay)
        return false;
    // Counts from the exact moment, not the calendar day: at 45400.5 the bound is 45035.5, so an
    // invoice dated 45035 is hidden and one dated 45036 stays.
    if (HideOlderThanYear && now - 365 > invoice.Date())
        return false;
    // An exact, case-sensitive comparison, unlike the text search above.
    if (SameClient && invoice.ClientNumber() != referenceClient)
        return false;
    return true;
}

/*
 * Decides which invoice numbers are free and proposes the next one, spots invoices whose time is
 * still running, and words money, due periods and shared cents. The number test walks the root's
 * invoices and then all projects' activities; the proposal repeats it, counting up until a number
 * passes. Nothing is kept between calls: the root or invoice passed in holds all state, and only
 * recording an invoice changes it.
 */
#include "reports/InvoiceRules.h"

#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/InvoiceMoney.h"
#include "platform/FormatFloat.h"

bool InvoiceNumberFree(const THourvane& root, const QString& number, const THourvaneInvoice* except)
{
    if (number.trimmed().isEmpty())
        return false;
    for (const auto& invoice : root.Invoices())
        if (invoice.get() != except && invoice->Number().compare(number, Qt::CaseInsensitive) == 0)
            return false;
    // Empty without Except, and then it excuses nothing, as empty carried numbers are skipped.
    // With it, activities carrying exactly that invoice's present number do not block: "A7" can
    // become "a7" while its activities still carry "A7".
    const QString own = except ? except->Number() : QString();
    for (const THourvaneProject* project : root.Projects())
        for (const THourvaneActivity* activity : project->Activities()) {
            const QString& carried = activity->InvoiceNumber();
            if (!carried.isEmpty() && carried.compare(number, Qt::CaseInsensitive) == 0 &&
                carried != own)
                return false;
        }
    return true;
}

QString InvoiceMoneyText(const THourvane& root, double value)
{
    // In cents as the invoice reckons them, whatever way the number formatter rounds a half.
    const QString amount = FormatFloat(QStringLiteral("0.00"), RoundMoney(value));
    // Without a symbol the format's blank would lead the amount.
    if (root.Currency().isEmpty())
        return amount;
    // A copy, as replace works in place: "EUR %.2f" with 12.5 gives "EUR 12.50" under a decimal
    // point.
    QString format = root.CurrencyFormat();
    return format.replace(QLatin1String("%.2f"), amount);
}

bool InvoiceCarriesRunningActivity(const THourvaneInvoice& invoice)
{
    const THourvane* root = invoice.Hourvane();
    // An empty number would match the activities that are on no invoice, so it is ruled out before
    // the search.
    if (!root || invoice.Number().isEmpty())
        return false;
    const THourvaneActivity* running = root->ActiveActivity();
    for (const THourvaneProject* project : root->Projects())
        for (const THourvaneActivity* activity : project->Activities())
            if (activity->InvoiceNumber() == invoice.Number() && !activity->Deleted() &&
                (activity == running || activity->ActiveState() == asRemote))
                return true;
    return false;
}

namespace {

// The number after Number: its last run of digits counted up in the same width (wider when it
// overflows), or "-2" appended when it has none.
QString NextNumber(const QString& number)
{
    // Text behind the digits is kept: in "INV-099/B" end stops after the last 9 and start before
    // the 0, so "099" is counted up and the result is "INV-100/B".
    qsizetype end = number.size();
    while (end > 0 && !number[end - 1].isDigit())
        --end;
    qsizetype start = end;
    while (start > 0 && number[start - 1].isDigit())
        --start;
    if (start == end)
        return number + QStringLiteral("-2");
    QString digits = number.mid(start, end - start);
    qsizetype i = digits.size() - 1;
    for (; i >= 0; --i) {
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            continue;
        }
        digits[i] = QChar(digits[i].unicode() + 1);
        break;
    }
    // Below zero only when every digit was a 9: "99" has become "00" and takes a leading 1, giving
    // "100".
    if (i < 0)
        digits.prepend(QLatin1Char('1'));
    return number.left(start) + digits + number.mid(end);
}

} // namespace

QString ProposeInvoiceNumber(const THourvane& root)
{
    QString number = root.Invoices().ComputeNewInvoiceNumber();
    // Each step passes one refused number; there are never more of those than activities.
    for (int guard = 0; guard < 1000000 && !InvoiceNumberFree(root, number); ++guard)
        number = NextNumber(number);
    return number;
}

void RecordInvoiceAs(THourvaneInvoice& invoice, THourvaneInvoiceStatus status, double now)
{
    invoice.UpdatePersistentClient();
    invoice.SetStatus(status);
    invoice.SetFinalDate(now);
}

int DuePeriodFromText(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    int days = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only ASCII digits pass, as the sum below subtracts '0'. A sign ends the loop too, so
        // "-5" gives 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        days = days * 10 + (c.unicode() - '0');
        // Twelve digits would overflow the due date long before they overflow the sum.
        if (days > MaxDuePeriod)
            return MaxDuePeriod;
    }
    return days;
}

QString DuePeriodText(int days)
{
    return QStringLiteral("%1 Days").arg(days);
}

QString InvoiceShareNote(const THourvane& root, const THourvaneInvoiceItem& line, double listed,
                         double own)
{
    // Compared in cents, as the texts show them, so a difference lost in rounding gives no note.
    if (MoneyCents(listed) == MoneyCents(own))
        return QString();
    const QString bills = line.TaskType() == ttFixPrice
                              ? InvoiceMoneyText(root, line.Total())
                              : QStringLiteral("%1 x %2 = %3")
                                    .arg(line.QuantityText(), InvoiceMoneyText(root, line.Price()),
                                         InvoiceMoneyText(root, line.Total()));
    // All four texts go in through one arg call: Qt fills the places in a single pass, so a "%1"
    // typed in the line's description stays as it is.
    return QStringLiteral("Listed at %1, its share of its line \"%2\" (%3): the line is "
                          "rounded once and its activities share its cents. On its own it "
                          "comes to %4.")
        .arg(InvoiceMoneyText(root, listed), line.Description(), bills,
             InvoiceMoneyText(root, own));
}

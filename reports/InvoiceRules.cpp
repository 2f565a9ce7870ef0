#include "reports/InvoiceRules.h"

#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "platform/FormatFloat.h"

bool InvoiceNumberFree(const THourvane& root, const QString& number, const THourvaneInvoice* except)
{
    if (number.trimmed().isEmpty())
        return false;
    for (const auto& invoice : root.Invoices())
        if (invoice.get() != except && invoice->Number().compare(number, Qt::CaseInsensitive) == 0)
            return false;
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
    QString format = root.CurrencyFormat();
    return format.replace(QLatin1String("%.2f"), FormatFloat(QStringLiteral("0.00"), value));
}

bool InvoiceCarriesRunningActivity(const THourvaneInvoice& invoice)
{
    const THourvane* root = invoice.Hourvane();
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

/*
 * Both functions run the same invoice dialog with the same callback for invoice options; one
 * passes an activity list, the other sets keys before executing.
 */
#include "app/shell/InvoiceWiring.h"

#include "app/dialogs/MoveMergeDialogs.h"
#include "core/model/HourvaneActivity.h"
#include "reports/ui/InvoiceDialogs.h"

namespace {

TAddInvoiceServices AddInvoiceServices(THourvane& root)
{
    TAddInvoiceServices services;
    // Captures root by reference, so root must outlive every copy of this callback.
    services.InvoiceScope = [&root](QWidget* parent, THourvaneActivityList& list) {
        return TCreateInvoiceOptionsDialog::Execute(root, list, true, parent);
    };
    return services;
}

} // namespace

QString MakeInvoiceThroughDialog(THourvane& root, QWidget& window,
                                 const THourvaneActivityList& activities)
{
    return TProjectInvoicesDialog::AddInvoice(root, activities, AddInvoiceServices(root), &window);
}

QString MakeInvoiceOfKeys(THourvane& root, QWidget& window,
                          const std::vector<TActivityKey>& activities)
{
    // Without keys no dialog opens, and the caller gets the same empty string as when Execute
    // returns false.
    if (activities.empty())
        return QString();
    TProjectInvoicesDialog dialog(root, AddInvoiceServices(root), &window);
    dialog.SetActivities(activities);
    return dialog.Execute() ? dialog.InvoiceNumber() : QString();
}

/*
 * Turns the state of an activity's invoice into a verdict and the text to show with it. The
 * overload for an activity gathers the number, cloud state and rights from the activity and its
 * project, then defers to the overload for a number, which a delete can call once per invoice. A
 * default TInvoiceLock, Allow without text, means nothing stands in the way.
 */
#include "app/pages/project/ActivityEditing.h"

#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"

TInvoiceLock InvoiceLockRule(const QString& invoiceNumber, bool cloud, bool manager,
                             const THourvaneInvoiceList& invoices, bool forDelete)
{
    using enum TInvoiceLockVerdict;
    if (invoiceNumber.isEmpty())
        return {};
    const THourvaneInvoice* invoice = invoices.GetByName(invoiceNumber);
    if (!invoice) {
        // The order matters: managers of a cloud project are taken out first, so the plain cloud
        // test below refuses just the others, and the last return is left for local projects.
        if (cloud && manager)
            return {Ask, QStringLiteral("The associated invoice is not available. Changing this "
                                        "activity might change a remote invoice. Are you sure to "
                                        "continue?")};
        if (cloud)
            return {Refuse, QStringLiteral("You cannot change activity.")};
        return {Ask, QStringLiteral("The associated invoice cannot be found. Are you sure to "
                                    "continue editing?")};
    }
    switch (invoice->Status()) {
    case isDraft:
        if (forDelete)
            return {Ask, QStringLiteral("Changing this activity will change the associated draft "
                                        "invoice. Are you sure?")};
        return {};
    case isSubmitted:
        return {Ask, QStringLiteral("The associated invoice is submitted and changing this "
                                    "activity will change the submitted invoice. Are you sure?")};
    case isApproved:
    case isPaid:
    case isRejected:
        // A paid invoice gives Ask when forDelete is true and Refuse when it is false.
        if (forDelete)
            return {Ask, QStringLiteral("The associated invoice is closed. This means when you "
                                        "delete the corresponding activities, you cann't set the "
                                        "invoice back to an editable draft. Are you sure?")};
        return {Refuse,
                QStringLiteral("The associated invoice is closed. Cannot change activity.")};
    }
    // Reached by a status that no case names: it does not lock the activity.
    return {};
}

namespace {

bool Manages(const THourvaneProject& project)
{
    return project.IsProjectOwner() || project.IsProjectModerator();
}

} // namespace

TInvoiceLock InvoiceLockRule(const THourvaneActivity& activity,
                             const THourvaneInvoiceList& invoices, bool forDelete)
{
    // Returns before the project is dereferenced, so an activity on no invoice does not need one
    // here.
    if (activity.InvoiceNumber().isEmpty())
        return {};
    const THourvaneProject& project = *activity.Project();
    // A dbID of 0 marks a local project; a missing invoice then asks, whatever Manages returns.
    return InvoiceLockRule(activity.InvoiceNumber(), project.dbID() != 0, Manages(project),
                           invoices, forDelete);
}

QString ProtectedRowsMessage(int count)
{
    // 3 gives "3 activities are on..."; 0 would take that plural too, so the range edit calls this
    // only when it kept at least one row.
    if (count == 1)
        return QStringLiteral("1 activity is on a closed or unavailable invoice and was left "
                              "unchanged.");
    return QStringLiteral("%1 activities are on closed or unavailable invoices and were left "
                          "unchanged.")
        .arg(count);
}

/*
 * Registers four factories with the page stack and builds no page itself: a factory, when called,
 * is given the shell and a parent and returns a new page. For three of the pages it first fills in
 * services, callbacks among them, through which the page reaches dialogs, print preview or the
 * window's keys. The closures outlive this call, so they copy the parts they use but hold the
 * model by reference; the model and the window must outlive the factories and their pages.
 */
#include "app/shell/MainFormPages.h"

#include "app/datafile/MainFormDataFile.h"
#include "app/pages/HourvanePageStack.h"
#include "app/shell/InvoiceWiring.h"
#include "cloud/ui/HourvaneUserManagement.h"
#include "core/model/HourvaneClient.h"
#include "reports/ui/ClientDialog.h"
#include "reports/ui/ClientsFrame.h"
#include "reports/ui/HourvanePrint.h"
#include "reports/ui/HourvaneReportFrame.h"
#include "reports/ui/InvoiceDialogs.h"
#include "reports/ui/InvoicesFrame.h"

void SetMainFormPageFactories(THourvanePageStack& pages, const TMainFormPageParts& parts)
{
    // Bound to the model itself, so the closures that capture it by reference stay valid after the
    // caller's parts struct is gone.
    THourvane& root = parts.Root;
    pages.SetFactory(pptReport, [parts, &root](IHourvaneShell& shell, QWidget* parent) {
        TReportPageServices services;
        // "Create Report" names its project; the page bar opens on the selected one the first
        // time and on the page's own choice after that.
        services.ProjectToOpen = parts.ReportProject;
        // The function is handed over uncalled, so the page gets the answer of the moment it asks.
        services.ProjectAsked = parts.ReportProjectAsked;
        services.MakePreview = [](QWidget* owner) -> std::unique_ptr<IReportPreview> {
            return std::make_unique<TPrintPreviewFrame>(owner);
        };
        auto* page = new TReportFrame(shell, root, std::move(services), parent);
        QObject::connect(page, &TReportFrame::MakeInvoiceRequested, page,
                         [parts, &root](const std::vector<TActivityKey>& activities) {
                             const QString number =
                                 MakeInvoiceOfKeys(root, parts.Window, activities);
                             // With an empty number there is no invoice to show, and the invoices
                             // page is not brought forward.
                             if (!number.isEmpty())
                                 parts.ShowInvoice(number);
                         });
        return page;
    });
    pages.SetFactory(pptInvoices, [parts, &root](IHourvaneShell& shell, QWidget* parent) {
        TInvoicesPageServices services;
        services.Preview = [](QWidget* over) -> std::unique_ptr<IInvoicePreview> {
            return std::make_unique<TPrintPreviewFrame>(over);
        };
        // The layout chosen last is the data file's "InvoiceTemplateDLL".
        services.TemplateDLL = [parts] { return parts.Keys().InvoiceTemplateDLL; };
        services.RecordInvoice = [&root](QWidget* over, int64_t invoiceUID,
                                         THourvaneInvoiceStatus status) {
            return TProjectInvoicesRecordDialog::Execute(root, invoiceUID, status, over);
        };
        // Writes through the reference Keys returns, so TemplateDLL gives the new name at its next
        // call. Only the keys in memory change here.
        services.SetTemplateDLL = [parts](const QString& name) {
            parts.Keys().InvoiceTemplateDLL = name;
        };
        services.AddActivities = [&root](QWidget* over, int64_t invoiceUID) {
            return TAddInvoiceActivitiesForm::Execute(root, invoiceUID, over);
        };
        // "[Add new client...]" of the invoice's client box: the new-client dialog.
        services.NewClient = [&root](QWidget* over) {
            // A null client is passed on as an empty number.
            const THourvaneClient* client =
                TClientDialog::NewClient(root, RichTextInformationEditor(), over);
            return client ? client->Number() : QString();
        };
        return new THVANInvoicesFrame(shell, root, std::move(services), parent);
    });
    pages.SetFactory(pptClients, [&root](IHourvaneShell& shell, QWidget* parent) {
        return new THVANClientsFrame(shell, root, TClientsPageServices::FileDialogs(), parent);
    });
    pages.SetFactory(pptUsers, [&root](IHourvaneShell& shell, QWidget* parent) {
        return new THVANUsersFrame(shell, root, TUsersPageServices(), parent);
    });
}

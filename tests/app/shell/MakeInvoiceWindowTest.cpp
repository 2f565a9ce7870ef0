// "Make invoice" inside the main window: from the project menu (through the invoice-scope
// dialog) and from the reports page, the add-invoice dialog makes the invoice and the window
// shows it selected on the invoices page; recording it there runs the record dialog.

#include "app/AppTestSupport.h"
#include "app/dialogs/ProjectDialogsTestSupport.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/tray/TrayIcon.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "platform/DateTimeSerial.h"
#include "reports/ui/HourvaneReportFrame.h"
#include "reports/ui/InvoicesFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Builds the real main form over a data file in a temporary folder, then drives it the way a user
// would and checks the model and the page in front. The fixture adds two activities without an
// invoice to one project. The test bills them from the project menu, adds a third to the same
// invoice, records that invoice paid, and bills a fourth from the reports page. Each dialog is
// answered by a WhenShown handler, which has to be set before the action that opens the dialog.
class MakeInvoiceWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        const QString dataFile = Folder->DataFolder() + "/HourvaneData.xml";
        TMessageBox::SetNextAnswers({});
        // The data file has to be in place before the form is made over GetHourvane(), as the
        // project looked up below comes from it.
        ASSERT_TRUE(hvtest::WriteShellFixture(dataFile, false));
        THourvaneMainFormServices services;
        services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
        Root()->Invoices().SetFilterSettings(QString());
        Website = Root()->Projects().GetByName(QStringLiteral("Website redesign"));
        ASSERT_NE(Website, nullptr);
        for (int day = 1; day <= 2; ++day) {
            THourvaneActivity* activity = Website->Activities().Add(true);
            // Times are day serials with the time as a fraction: 0.375 is 9/24, so 09:00 on 1 and
            // 2 March, and 2.0 / 24 lasts two hours.
            activity->SetStartTime(EncodeDate(2024, 3, day) + 0.375);
            activity->SetDuration(2.0 / 24);
            activity->SetPrice(50);
            activity->SetDescription(QStringLiteral("Day %1").arg(day));
        }
    }
    void TearDown() override
    {
        // The form goes before the model it was given by reference, and the folder last.
        // Unscripted() is read after both are gone, so a message box raised while they close
        // counts too.
        Form.reset();
        DestroyHourvane();
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
        Folder.reset();
    }
    static THourvane* Root() { return GetHourvane(); }
    QString Selected() const
    {
        // Without an invoices page or an active invoice this gives a null string, so a comparison
        // fails instead of crashing.
        auto* page = qobject_cast<THVANInvoicesFrame*>(Form->Pages().Page(pptInvoices));
        const THourvaneInvoice* invoice = page ? page->Active() : nullptr;
        return invoice ? invoice->Number() : QString();
    }

    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    std::unique_ptr<THourvaneMainForm> Form;
    // Borrowed from the model, so it is valid only until DestroyHourvane().
    THourvaneProject* Website = nullptr;
};

TEST_F(MakeInvoiceWindow, FromBothPagesToTheInvoicesPage)
{
    using hvtest::WhenShown;
    // The project menu offers it now that the dialogs are bound.
    THourvaneProjectMenu& menu = *Form->ProjectMenu();
    menu.Prepare(Website);
    QAction* make = menu.CommandAction(THourvaneProjectMenu::TCommand::MakeInvoice);
    ASSERT_TRUE(make->isEnabled());
    // The scope dialog first (this project), then the add-invoice dialog over what it chose.
    WhenShown([](QDialog& scope) {
        // Set from inside the first handler, just before the OK that leads on to the second
        // dialog.
        WhenShown([](QDialog& add) { hvtest::Click(add, "btnOK"); });
        hvtest::Child<QDialogButtonBox>(scope, "")->button(QDialogButtonBox::Ok)->click();
    });
    make->trigger();
    // Checked without waiting: both dialogs have run to their end inside trigger().
    ASSERT_EQ(Root()->Invoices().Count(), 1);
    const QString first = Root()->Invoices().Invoice(0)->Number();
    EXPECT_EQ(Form->PageType(), pptInvoices);
    EXPECT_EQ(Selected(), first);
    for (const THourvaneActivity* activity : Website->Activities())
        EXPECT_EQ(activity->InvoiceNumber(), first);

    // The editor's "Add activities" adds one more of the project through its dialog.
    auto* page = qobject_cast<THVANInvoicesFrame*>(Form->Pages().Page(pptInvoices));
    THourvaneActivity* extra = Website->Activities().Add(true);
    extra->SetStartTime(EncodeDate(2024, 3, 4) + 0.375);
    extra->SetDuration(1.0 / 24);
    extra->SetPrice(50);
    extra->SetDescription(QStringLiteral("Extra"));
    auto* addActivities = page->findChild<QPushButton*>(QStringLiteral("btnAddActivities"));
    ASSERT_NE(addActivities, nullptr);
    ASSERT_TRUE(addActivities->isEnabled());
    WhenShown([](QDialog& add) {
        auto* box = hvtest::Child<QComboBox>(add, "cbProject");
        EXPECT_EQ(box->currentText(), QStringLiteral("Website redesign"));
        // Qt sends activated only for a user's choice, so the test emits it for the project
        // already current.
        Q_EMIT box->activated(box->currentIndex());
        auto* list = hvtest::Child<QListWidget>(add, "clbActivities");
        // The first two activities already carry an invoice number, which leaves only the extra
        // one to offer.
        ASSERT_EQ(list->count(), 1);
        list->item(0)->setCheckState(Qt::Checked);
        hvtest::Click(add, "btnOK");
    });
    addActivities->click();
    EXPECT_EQ(extra->InvoiceNumber(), first);

    // Recorded paid through its dialog; the activities take the closed status.
    WhenShown([](QDialog& record) { hvtest::Click(record, "btnOK"); });
    page->ChangeStatus(isPaid);
    EXPECT_EQ(Root()->Invoices().Invoice(0)->Status(), isPaid);
    // Three activities by now, the extra one included.
    for (const THourvaneActivity* activity : Website->Activities())
        EXPECT_EQ(activity->StatusType(), ptsClosed);

    // The reports page's "Make invoice" over a new activity.
    THourvaneActivity* later = Website->Activities().Add(true);
    later->SetStartTime(EncodeDate(2024, 3, 3) + 0.375);
    later->SetDuration(1.0 / 24);
    later->SetPrice(50);
    // Leaving the invoices page first makes the later page check prove a real switch.
    Form->SetPageType(pptReport);
    auto* report = dynamic_cast<TReportFrame*>(Form->Pages().Page(pptReport));
    ASSERT_NE(report, nullptr);
    std::vector<TActivityKey> keys = {KeyOf(*later)};
    WhenShown([](QDialog& add) { hvtest::Click(add, "btnOK"); });
    // The signal is emitted directly with the activity's key. No scope dialog comes this way, so
    // one handler is enough.
    Q_EMIT report->MakeInvoiceRequested(keys);
    ASSERT_EQ(Root()->Invoices().Count(), 2);
    EXPECT_EQ(Form->PageType(), pptInvoices);
    EXPECT_EQ(Selected(), later->InvoiceNumber());
    // A different number shows that the activity got an invoice of its own instead of joining the
    // paid one.
    EXPECT_NE(later->InvoiceNumber(), first);
}

} // namespace

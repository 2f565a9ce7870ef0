#include "reports/ui/InvoiceDialogs.h"
#include "ClientsTestSupport.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneStatus.h"
#include "reports/InvoiceRules.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace hvtest;

namespace {

template <typename T> T* DialogChild(QWidget& dialog, const char* name)
{
    T* child = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void DialogClickOK(QDialog& dialog)
{
    DialogChild<QPushButton>(dialog, "btnOK")->click();
}

// The user's choice of a project in the list (a choice from code fills nothing).
void ChooseProject(QDialog& dialog, const QString& name)
{
    auto* box = DialogChild<QComboBox>(dialog, "cbProject");
    const int row = box->findText(name);
    ASSERT_GE(row, 0) << name.toStdString();
    box->setCurrentIndex(row);
    Q_EMIT box->activated(row);
}

QStringList Entries(QDialog& dialog)
{
    QStringList texts;
    const auto* list = DialogChild<QListWidget>(dialog, "clbActivities");
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text().split(QLatin1Char('\t')).value(2);
    return texts;
}

class InvoiceDialogsTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        Draft = Root->Invoices().AddNew(QStringLiteral("INV-1"));
        Alpha->Activities()[0]->SetInvoiceNumber(QStringLiteral("INV-1"));
        Root->Invoices().UpdateInvoiceItems(Draft);
        Draft->ComputeInvoiceEntries(false);
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }
    QStringList Carrying(const QString& number) const
    {
        QStringList descriptions;
        for (const THourvaneProject* project : Root->Projects())
            for (const THourvaneActivity* activity : project->Activities())
                if (activity->InvoiceNumber() == number)
                    descriptions << activity->Description();
        return descriptions;
    }
    // Three Support calls on 6 May 2024 of Minutes each at Price: two ("Call") on the draft,
    // the third ("Third call") not yet; the draft's entries made again.
    void AddThreeSupportCalls(double minutes, double price)
    {
        for (int i = 0; i < 3; ++i) {
            THourvaneActivity* activity =
                Add(Alpha, Day(2024, 5, 6) + Hours(9 + i), minutes, "Support", price, "Open",
                    "anna", i < 2 ? "Call" : "Third call");
            if (i < 2)
                activity->SetInvoiceNumber(QStringLiteral("INV-1"));
        }
        Root->Invoices().UpdateInvoiceItems(Draft);
        Draft->ComputeInvoiceEntries(false);
    }

    THourvaneInvoice* Draft = nullptr;
};

} // namespace

// The project offered first is that of the invoice's last copy, among the projects the user
// may invoice, its activities listed at once; choosing one lists its open activities that no
// invoice has and none running, unchecked, the totals the invoice's own (Sketches, 100.00);
// checked ones join them in the root's currency and go to the invoice on OK,
// whose copies are rebuilt whatever was checked; what the dialog's loop took away is skipped.
TEST_F(InvoiceDialogsTest, AddActivities)
{
    Root->SetCurrency(QStringLiteral("$"));
    THourvaneProject* foreign = AddProject(QStringLiteral("Foreign"), 77);
    foreign->SetCloudOptions(coReadOnly);
    THourvaneActivity* running = Alpha->Activities()[3];
    const QString budget = QStringLiteral("Hours budget for the second phase of the customer "
                                          "portal, agreed in the March planning meeting");
    Alpha->Activities()[4]->SetDescription(budget);
    Root->SetActiveActivity(running);
    QStringList offered;
    QStringList shownFirst;
    QString first;
    WhenShown([&](QDialog& d) {
        auto* box = DialogChild<QComboBox>(d, "cbProject");
        first = box->currentText();
        for (int i = 0; i < box->count(); ++i)
            offered << box->itemText(i);
        shownFirst = Entries(d);
        ChooseProject(d, QStringLiteral("Please select a project..."));
        EXPECT_TRUE(Entries(d).isEmpty());
        ChooseProject(d, QStringLiteral("Alpha"));
        // Not the invoiced one, not the closed one, not the running one.
        EXPECT_EQ(Entries(d), QStringList({QStringLiteral("Calls"), budget}));
        EXPECT_EQ(DialogChild<QLabel>(d, "lblTotalExclVAT")->text(), InvoiceMoneyText(*Root, 100));
        DialogChild<QListWidget>(d, "clbActivities")->item(0)->setCheckState(Qt::Checked);
        EXPECT_EQ(DialogChild<QLabel>(d, "lblTotalExclVAT")->text(), InvoiceMoneyText(*Root, 140));
        EXPECT_TRUE(DialogChild<QLabel>(d, "lblTotalExclVAT")->text().contains(QLatin1Char('$')));
        DialogChild<QListWidget>(d, "clbActivities")->item(1)->setCheckState(Qt::Checked);
        Shot(d, QStringLiteral("AddActivitiesDialog"));
        // Meanwhile the budget goes to another invoice.
        Alpha->Activities()[4]->SetInvoiceNumber(QStringLiteral("OTHER"));
        DialogClickOK(d);
    });
    EXPECT_TRUE(TAddInvoiceActivitiesForm::Execute(*Root, Draft->UID(), nullptr));
    EXPECT_EQ(first, QStringLiteral("Alpha"));
    EXPECT_EQ(shownFirst, QStringList({QStringLiteral("Calls"), budget}));
    EXPECT_EQ(offered, QStringList({"Please select a project...", "Alpha", "Beta"}));
    EXPECT_EQ(Carrying(QStringLiteral("INV-1")), QStringList({"Sketches", "Calls"}));
    EXPECT_EQ(Draft->Activities().Count(), 2);
    Root->SetActiveActivity(nullptr);

    // OK with nothing checked: false, yet the copies follow the activities.
    Alpha->Activities()[2]->SetInvoiceNumber(QString());
    WhenShown([](QDialog& d) { DialogClickOK(d); });
    EXPECT_FALSE(TAddInvoiceActivitiesForm::Execute(*Root, Draft->UID(), nullptr));
    EXPECT_EQ(Draft->Activities().Count(), 1);

    // An invoice without copies opens on the prompt; a final one is not offered the dialog.
    THourvaneInvoice* empty = Root->Invoices().AddNew(QStringLiteral("INV-2"));
    WhenShown([&](QDialog& d) { first = DialogChild<QComboBox>(d, "cbProject")->currentText(); });
    EXPECT_FALSE(TAddInvoiceActivitiesForm::Execute(*Root, empty->UID(), nullptr));
    EXPECT_EQ(first, QStringLiteral("Please select a project..."));
    empty->SetStatus(isPaid);
    EXPECT_FALSE(TAddInvoiceActivitiesForm::Execute(*Root, empty->UID(), nullptr));
}

// The totals shown are those of the invoice the activities join: a third 10 minutes at 59.00
// goes onto the line of the two already there, 0:30 = 29.50 beside Sketches' 100.00 (not 9.83 for
// the activity alone), and the invoice OK makes shows them; a budget invoice bills no hourly
// work, so checking it changes nothing.
TEST_F(InvoiceDialogsTest, AddActivitiesShowsTheInvoiceTotals)
{
    AddThreeSupportCalls(10, 59);
    ASSERT_EQ(Draft->TotalExclVAT(), 119.67);
    const std::pair<THourvaneInvoiceKind, double> kinds[] = {{ptikBudget, 0},
                                                             {ptikActivities, 129.5}};
    for (const auto& [kind, checked] : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        Draft->SetInvoiceKind(kind);
        const QString before = InvoiceMoneyText(*Root, Draft->TotalExclVAT());
        QString shown, unchecked;
        WhenShown([&](QDialog& d) {
            ChooseProject(d, QStringLiteral("Alpha"));
            unchecked = DialogChild<QLabel>(d, "lblTotalExclVAT")->text();
            const int row = static_cast<int>(Entries(d).indexOf(QStringLiteral("Third call")));
            ASSERT_GE(row, 0);
            DialogChild<QListWidget>(d, "clbActivities")->item(row)->setCheckState(Qt::Checked);
            shown = DialogChild<QLabel>(d, "lblTotalExclVAT")->text();
            if (kind == ptikActivities)
                DialogClickOK(d);
            else
                d.reject();
        });
        TAddInvoiceActivitiesForm::Execute(*Root, Draft->UID(), nullptr);
        // As the invoices page shows it.
        Draft->ComputeInvoiceEntries(false);
        EXPECT_EQ(unchecked, before);
        EXPECT_EQ(shown, InvoiceMoneyText(*Root, checked));
        EXPECT_EQ(InvoiceMoneyText(*Root, Draft->TotalExclVAT()), shown);
    }
}

// Each checked activity is listed at what the invoice will list it for, its share of its line's
// cents: three calls of 2:06 at 61.00 are 2.135 each, 2.14 on their own, but their line bills
// 6.41, so one of them is listed at 2.13. Its hint says why; an unchecked one shows its own.
TEST_F(InvoiceDialogsTest, AddActivitiesListsWhatTheInvoiceWillList)
{
    AddThreeSupportCalls(2.1, 61);
    QString before, listed, hint;
    WhenShown([&](QDialog& d) {
        ChooseProject(d, QStringLiteral("Alpha"));
        auto* list = DialogChild<QListWidget>(d, "clbActivities");
        const int row = static_cast<int>(Entries(d).indexOf(QStringLiteral("Third call")));
        ASSERT_GE(row, 0);
        before = list->item(row)->text().split(QLatin1Char('\t')).last();
        list->item(row)->setCheckState(Qt::Checked);
        listed = list->item(row)->text().split(QLatin1Char('\t')).last();
        hint = list->item(row)->toolTip();
        DialogClickOK(d);
    });
    ASSERT_TRUE(TAddInvoiceActivitiesForm::Execute(*Root, Draft->UID(), nullptr));
    Draft->ComputeInvoiceEntries(false);
    const std::vector<double> totals = Draft->ActivityTotals();
    double onInvoice = -1;
    for (int i = 0; i < Draft->Activities().Count(); ++i)
        if (Draft->Activities()[i]->Description() == QLatin1String("Third call"))
            onInvoice = totals[static_cast<size_t>(i)];
    EXPECT_EQ(onInvoice, 2.13) << "the fixture's point: the share is not the own amount";
    EXPECT_EQ(before, InvoiceMoneyText(*Root, 2.14)) << "unchecked: its own amount";
    EXPECT_EQ(listed, InvoiceMoneyText(*Root, onInvoice));
    EXPECT_TRUE(
        hint.contains(QStringLiteral("On its own it comes to ") + InvoiceMoneyText(*Root, 2.14)))
        << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("00:06:18 x ") + InvoiceMoneyText(*Root, 61) +
                              QStringLiteral(" = ") + InvoiceMoneyText(*Root, 6.41)))
        << hint.toStdString();
}

// Recording freezes what is billed now: the copies and lines are rebuilt before the dialog
// and again on OK; an invoice carrying a running activity (here or on another computer) is
// not recorded; each activity action; with no closed status the status choice is not offered
// and nothing happens to the activities.
TEST_F(InvoiceDialogsTest, Record)
{
    enum TAction : uint8_t
    {
        SetStatus,
        DeleteActivities,
        NoAction
    };
    struct Case
    {
        const char* Name;
        TAction Action;
        bool Running;
        bool RemoteRunning;
        bool NoClosedStatus;
        bool Recorded;
        QStringList Left; // what still carries the number afterwards, with its status
    };
    const Case cases[] = {
        {"set status", SetStatus, false, false, false, true, {"Sketches:Closed", "Calls:Closed"}},
        {"delete", DeleteActivities, false, false, false, true, {}},
        {"no action", NoAction, false, false, false, true, {"Sketches:Open", "Calls:Open"}},
        {"running here", SetStatus, true, false, false, false, {"Sketches:Open", "Calls:Open"}},
        {"running elsewhere",
         SetStatus,
         false,
         true,
         false,
         false,
         {"Sketches:Open", "Calls:Open"}},
        {"no closed status", SetStatus, false, false, true, true, {"Sketches:Open", "Calls:Open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        // Added after the copies were last built: recorded all the same.
        THourvaneActivity* late = Alpha->Activities()[2];
        late->SetInvoiceNumber(QStringLiteral("INV-1"));
        if (c.Running)
            Root->SetActiveActivity(late);
        if (c.RemoteRunning) {
            Alpha->SetdbID(5);
            late->SetdbID(42);
            Alpha->ActiveRemoteActivities().Add(42);
        }
        if (c.NoClosedStatus)
            for (const auto& status : Root->Statuses())
                status->SetStatusType(ptsOpen);
        bool setStatusEnabled = true;
        QString shownTotal;
        // A running activity refuses the recording before any dialog shows.
        if (c.Recorded)
            WhenShown([&](QDialog& d) {
                setStatusEnabled = DialogChild<QRadioButton>(d, "rbSetStatus")->isEnabled();
                // What the note says holds: a recorded invoice is restored to draft on the
                // invoices page, and only deleted activities are gone for good.
                const QString note = DialogChild<QLabel>(d, "Memo1")->text();
                EXPECT_FALSE(note.contains(QStringLiteral("cannot be undone")))
                    << note.toStdString();
                EXPECT_TRUE(note.contains(QStringLiteral("until it is restored to draft")));
                shownTotal = DialogChild<QLabel>(d, "lblTotalExclVAT")->text();
                if (c.Action == DeleteActivities)
                    DialogChild<QRadioButton>(d, "rbDeleteActivities")->click();
                else if (c.Action == NoAction)
                    DialogChild<QRadioButton>(d, "rbNoAction")->click();
                if (c.Action == SetStatus && !c.NoClosedStatus)
                    Shot(d, QStringLiteral("RecordInvoiceDialog"));
                DialogClickOK(d);
            });
        const bool recorded =
            TProjectInvoicesRecordDialog::Execute(*Root, Draft->UID(), isPaid, nullptr);
        EXPECT_EQ(recorded, c.Recorded);
        EXPECT_EQ(Draft->Status(), c.Recorded ? isPaid : isDraft);
        EXPECT_EQ(setStatusEnabled, !c.NoClosedStatus);
        if (c.Recorded) {
            // Design 2 h x 50 and Support 1 h x 40, the late one included.
            EXPECT_EQ(shownTotal, InvoiceMoneyText(*Root, 140));
            EXPECT_EQ(Draft->Activities().Count(), 2);
            EXPECT_NEAR(Draft->TotalExclVAT(), 140, 1e-6);
            EXPECT_EQ(Draft->FinalDate(), Clock.Now());
        } else {
            ASSERT_EQ(TMessageBox::Shown().size(), 1U);
            EXPECT_TRUE(TMessageBox::Shown()[0].Text.contains(QStringLiteral("still running")));
        }
        QStringList left;
        for (const THourvaneActivity* activity : Alpha->Activities())
            if (activity->InvoiceNumber() == QLatin1String("INV-1") && !activity->Deleted())
                left << activity->Description() + QLatin1Char(':') + activity->Status();
        EXPECT_EQ(left, c.Left);
        Root->SetActiveActivity(nullptr);
    }

    // A sync while the dialog is open brings one more activity of the invoice: OK shows the
    // new totals first, and the next OK records what is billed now.
    TearDown();
    SetUp();
    int boxes = 0;
    WhenShown([&](QDialog& d) {
        THourvaneActivity* synced = Alpha->Activities()[2];
        synced->SetInvoiceNumber(QStringLiteral("INV-1"));
        synced->SetModified();
        DialogClickOK(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(DialogChild<QLabel>(d, "lblTotalExclVAT")->text(), InvoiceMoneyText(*Root, 140));
        boxes = static_cast<int>(TMessageBox::Shown().size());
        DialogClickOK(d);
    });
    EXPECT_TRUE(TProjectInvoicesRecordDialog::Execute(*Root, Draft->UID(), isPaid, nullptr));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(Draft->Activities().Count(), 2);
    EXPECT_NEAR(Draft->TotalExclVAT(), 140, 1e-6);
}

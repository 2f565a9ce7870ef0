#include "ClientsTestSupport.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneTask.h"
#include "platform/FormatFloat.h"
#include "platform/FormatSettings.h"
#include "platform/Registry.h"
#include "reports/InvoiceRules.h"
#include "reports/ui/InvoiceDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <tuple>

using namespace hvtest;

namespace {

template <typename T> T* Child(QWidget& dialog, const char* name)
{
    T* child = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void ClickOK(QDialog& dialog)
{
    Child<QPushButton>(dialog, "btnOK")->click();
}

// The summary as the dialog shows it: one text per row, then the three totals.
QStringList Shown(QDialog& dialog)
{
    QStringList rows;
    const auto* grid = Child<QTableWidget>(dialog, "fgInvoiceItems");
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << grid->item(r, c)->text();
        rows << cells.join(QLatin1Char('|'));
    }
    for (const char* total : {"lblTotalExclVAT", "lblTotalVAT", "lblTotalIncVAT"})
        rows << Child<QLabel>(dialog, total)->text();
    return rows;
}

// The same texts of an invoice as the invoices page computes and shows it.
QStringList AsShownOnThePage(THourvane& root, THourvaneInvoice& invoice)
{
    root.Invoices().UpdateInvoiceItems(&invoice);
    invoice.ComputeInvoiceEntries(false);
    invoice.UpdateActivityPrices();
    QStringList rows;
    for (int i = 0; i < invoice.Items().Count(); ++i) {
        const THourvaneInvoiceItem& line = *invoice.Items()[i];
        rows << QStringList{line.Task(),
                            line.Description(),
                            line.QuantityText(),
                            line.ItemUnit(),
                            InvoiceMoneyText(root, line.Price()),
                            FormatFloat(QStringLiteral("0.0%"), line.VAT() * 100),
                            InvoiceMoneyText(root, line.Total())}
                    .join(QLatin1Char('|'));
    }
    rows << InvoiceMoneyText(root, invoice.TotalExclVAT())
         << InvoiceMoneyText(root, invoice.TotalVAT())
         << InvoiceMoneyText(root, invoice.TotalIncVAT());
    return rows;
}

class AddInvoiceDialogTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        Registry = std::make_unique<TScopedRegistryRoot>(RegistryFolder.path());
        QFile::remove(TRegistry(QStringLiteral("\\Software\\Mervo\\Hourvane")).FileName());
        // The budget bills by the hour; Alpha's own tasks carry a VAT the global list does not.
        Alpha->Activities()[4]->SetPrice(20);
        Root->Tasks().Add(QStringLiteral("Design"))->SetVAT(0.09);
        Alpha->ProjectTasks().Add(QStringLiteral("Design"))->SetVAT(0.21);
        Alpha->ProjectTasks().Add(QStringLiteral("Support"));
        Alpha->ProjectTasks().Add(QStringLiteral("Setup"))->SetTaskType(ttFixPrice);
        Alpha->ProjectTasks().Add(QStringLiteral("Budget"))->SetTaskType(ttBudget);
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        Registry.reset();
        TReportTest::TearDown();
    }

    // Alpha's open activities (the budget among them) and Beta's.
    std::vector<TActivityKey> Chosen(bool withBudget = true) const
    {
        std::vector<TActivityKey> keys;
        for (int i : {0, 2, 3, 4})
            if (withBudget || i != 4)
                keys.push_back(KeyOf(*Alpha->Activities()[i]));
        keys.push_back(KeyOf(*Beta->Activities()[0]));
        return keys;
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
    TRegistry Stored() const { return TRegistry(QStringLiteral("\\Software\\Mervo\\Hourvane")); }

    QTemporaryDir RegistryFolder;
    std::unique_ptr<TScopedRegistryRoot> Registry;
};

} // namespace

// Each kind with and without the box: what the summary shows is the invoice OK makes (lines,
// the project's VAT, totals of the lines with a task, in the root's currency), which activities
// take the number, and what the registry keeps for the next budget invoice.
TEST_F(AddInvoiceDialogTest, KindTable)
{
    struct Case
    {
        const char* Name;
        bool Budget; // a budget task among the activities
        const char* Kind;
        bool Include;
        QStringList Billed;
        double TotalExcl;
        int StoredType; // -1: nothing stored
    };
    const QStringList all = {"Sketches", "Calls", "Fixed", "Hours budget", "Hidden money"};
    const QStringList noBudget = {"Sketches", "Calls", "Fixed", "Hidden money"};
    // Design 2 h x 50, Support 1 h x 40, Setup 300 fixed, Beta's Design 0.75 h x 80: 500;
    // the budget 10 h x 20: 200.
    const Case cases[] = {
        {"no budget task", false, nullptr, false, noBudget, 500, -1},
        {"activities", true, "rbInvoiceActivities", false, all, 500, 0},
        {"budget only", true, "rbInvoiceBudget", false, {"Hours budget"}, 200, 1},
        {"budget with the rest", true, "rbInvoiceBudget", true, all, 200, 1},
        {"overspend", true, "rbInvoiceOverspend", false, all, 300, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        // A stored kind is read only when a budget task is among the activities.
        if (!c.Budget)
            Stored().WriteInteger(QStringLiteral("InvoiceType"), 2);
        TProjectInvoicesDialog dialog(*Root);
        dialog.SetActivities(Chosen(c.Budget));
        QStringList shown;
        bool kindShown = false;
        WhenShown([&](QDialog& d) {
            kindShown = Child<QWidget>(d, "pnlInvoiceKind")->isVisibleTo(&d);
            if (c.Kind)
                Child<QRadioButton>(d, c.Kind)->click();
            auto* include = Child<QCheckBox>(d, "cbIncludeSelected");
            EXPECT_EQ(include->isEnabled(), c.Kind && QLatin1String(c.Kind) == "rbInvoiceBudget");
            if (c.Include)
                include->click();
            shown = Shown(d);
            ClickOK(d);
        });
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(kindShown, c.Budget);
        THourvaneInvoice* invoice = Root->Invoices().GetByName(dialog.InvoiceNumber());
        ASSERT_NE(invoice, nullptr);
        EXPECT_EQ(Carrying(invoice->Number()), c.Billed);
        EXPECT_EQ(invoice->ClientNumber(), Alpha->ClientNumber());
        EXPECT_NEAR(invoice->TotalExclVAT(), c.TotalExcl, 1e-6);
        EXPECT_EQ(shown, AsShownOnThePage(*Root, *invoice));
        // Alpha's Design at its project's 21 %, not the global list's 9 %.
        if (c.StoredType != 1 || c.Include) {
            EXPECT_TRUE(shown.filter(QStringLiteral("Alpha (Design)"))
                            .join(QString())
                            .contains(FormatFloat(QStringLiteral("0.0%"), 21)));
        }
        const std::optional<int32_t> stored = Stored().ReadInteger(QStringLiteral("InvoiceType"));
        if (c.StoredType < 0) {
            EXPECT_EQ(stored, 2) << "the registry is neither read nor written";
            EXPECT_EQ(invoice->InvoiceKind(), ptikActivities);
        } else {
            EXPECT_EQ(stored, c.StoredType);
            EXPECT_EQ(invoice->InvoiceKind(), c.StoredType);
        }
        if (c.StoredType == 1) {
            EXPECT_EQ(Stored().ReadBool(QStringLiteral("InvoiceBudgetSelection")), c.Include);
        }
    }

    // What the registry keeps presets the next budget invoice, box enabled and checked.
    TearDown();
    SetUp();
    Stored().WriteInteger(QStringLiteral("InvoiceType"), 1);
    Stored().WriteBool(QStringLiteral("InvoiceBudgetSelection"), true);
    // Long names for the picture: a description cut short tells itself whole.
    Beta->SetUniqueName(QStringLiteral("Beta customer portal, second phase with the new "
                                       "reporting module"));
    TProjectInvoicesDialog dialog(*Root);
    dialog.SetActivities(Chosen());
    WhenShown([&](QDialog& d) {
        EXPECT_TRUE(Child<QRadioButton>(d, "rbInvoiceBudget")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(d, "cbIncludeSelected")->isEnabled());
        EXPECT_TRUE(Child<QCheckBox>(d, "cbIncludeSelected")->isChecked());
        EXPECT_EQ(Child<QTableWidget>(d, "fgInvoiceItems")->rowCount(), 5);
        Shot(d, QStringLiteral("AddInvoiceDialog"));
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(Root->Invoices().Count(), 0);
    EXPECT_TRUE(Carrying(QStringLiteral("2024-00001")).isEmpty());
}

// New numbers are free ones: proposed past a number only activities carry, a typed one taken
// by an invoice (any case) or an activity refused with the dialog kept, an empty one the next
// free number. "Add to existing invoice:" is offered only with a draft, which then keeps its
// client; already invoiced activities are refused before the dialog shows.
TEST_F(AddInvoiceDialogTest, Numbers)
{
    // A teammate's invoice that only its activities carry.
    Alpha->Activities()[1]->SetInvoiceNumber(QStringLiteral("2024-00001"));
    TProjectInvoicesDialog dialog(*Root);
    dialog.SetActivities(Chosen(false));
    WhenShown([&](QDialog& d) {
        auto* number = Child<QLineEdit>(d, "edInvoiceNumber");
        EXPECT_EQ(number->text(), QStringLiteral("2024-00002"));
        EXPECT_FALSE(Child<QRadioButton>(d, "rbAddToInvoice")->isEnabled());
        number->setText(QStringLiteral("2024-00001"));
        ClickOK(d);
        EXPECT_TRUE(d.isVisible());
        number->clear();
        ClickOK(d);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.InvoiceNumber(), QStringLiteral("2024-00002"));
    ASSERT_EQ(TMessageBox::Shown().size(), 1U);
    EXPECT_TRUE(TMessageBox::Shown()[0].Text.startsWith(
        QStringLiteral("The invoice number 2024-00001 is already in use")));

    // The same activities again: refused, no dialog.
    TProjectInvoicesDialog again(*Root);
    again.SetActivities(Chosen(false));
    EXPECT_FALSE(again.Execute());
    EXPECT_EQ(TMessageBox::Shown().back().Text,
              QStringLiteral("Your selection contains activities that are already invoiced."));

    // To a draft: a typed number another invoice has in another case is refused first; the
    // draft keeps its client and the summary is the whole draft with what it takes.
    Root->Invoices().AddNew(QStringLiteral("INV-7"))->SetStatus(isPaid);
    THourvaneInvoice* draft = Root->Invoices().Invoice(0);
    draft->SetClientNumber(Root->Clients().Clients(0)->Number());
    THourvaneClient* other = Root->Clients().AddNew();
    other->SetName(QStringLiteral("Other"));
    Beta->SetClientNumber(other->Number());
    THourvaneActivity* extra = AddActivity(Beta, Day(2024, 3, 8) + Hours(9), 30, "Design", 80);
    extra->SetDescription(QStringLiteral("Extra"));
    THourvaneActivityList list;
    list.Add(extra);
    TProjectInvoicesDialog toDraft(*Root);
    toDraft.SetActivities(list);
    QStringList shown;
    WhenShown([&](QDialog& d) {
        Child<QLineEdit>(d, "edInvoiceNumber")->setText(QStringLiteral("inv-7"));
        ClickOK(d);
        EXPECT_TRUE(d.isVisible());
        auto* existing = Child<QRadioButton>(d, "rbAddToInvoice");
        EXPECT_TRUE(existing->isEnabled());
        existing->click();
        EXPECT_EQ(Child<QComboBox>(d, "cbInvoices")->currentText(),
                  QStringLiteral("2024-00002 %1 (%2)")
                      .arg(FormatDateOrDefault(QStringLiteral("ddddd"), draft->Date(), QString()),
                           draft->ClientNumber()));
        shown = Shown(d);
        ClickOK(d);
    });
    ASSERT_TRUE(toDraft.Execute());
    EXPECT_EQ(toDraft.InvoiceNumber(), QStringLiteral("2024-00002"));
    EXPECT_EQ(Root->Invoices().Count(), 2);
    EXPECT_TRUE(TMessageBox::Shown().back().Text.startsWith(
        QStringLiteral("The invoice number inv-7 is already in use")));
    EXPECT_EQ(draft->ClientNumber(), Root->Clients().Clients(0)->Number());
    EXPECT_EQ(shown, AsShownOnThePage(*Root, *draft));
    EXPECT_EQ(Carrying(QStringLiteral("2024-00002")),
              QStringList({"Sketches", "Calls", "Fixed", "Hidden money", "Extra"}));

    // A new invoice names the client of the first project that has one.
    THourvaneActivity* late = AddActivity(Beta, Day(2024, 3, 9) + Hours(9), 30, "Design", 80);
    THourvaneProject* gamma = AddProject(QStringLiteral("Gamma"));
    THourvaneActivity* first = AddActivity(gamma, Day(2024, 3, 9) + Hours(11), 30, "Design", 10);
    THourvaneActivityList mixed;
    mixed.Add(first);
    mixed.Add(late);
    TProjectInvoicesDialog clientOf(*Root);
    clientOf.SetActivities(mixed);
    WhenShown([](QDialog& d) { ClickOK(d); });
    ASSERT_TRUE(clientOf.Execute());
    EXPECT_EQ(Root->Invoices().GetByName(clientOf.InvoiceNumber())->ClientNumber(),
              other->Number());
}

// The dialog's loop may see anything go: activities, their project, the draft chosen; a timer
// may start. OK then makes no invoice from what it showed before: the summary is rebuilt and
// shown first, and only what is still there and not running is billed. Runs under ASan.
TEST_F(AddInvoiceDialogTest, NestedLoop)
{
    THourvaneInvoice* draft = Root->Invoices().AddNew(QStringLiteral("D-1"));
    const int64_t draftUID = draft->UID();
    THourvaneActivity* running = Alpha->Activities()[2];
    TProjectInvoicesDialog dialog(*Root);
    dialog.SetActivities(Chosen(false));
    WhenShown([&](QDialog& d) {
        Child<QRadioButton>(d, "rbAddToInvoice")->click();
        ASSERT_EQ(Child<QComboBox>(d, "cbInvoices")->count(), 1);
        // Meanwhile: the draft and Beta go, a timer starts on one of Alpha's activities.
        Root->Invoices().DeleteInvoice(Root->Invoices().GetByName(QStringLiteral("D-1")));
        Root->Projects().RemoveProject(Beta, false);
        Beta = nullptr;
        Root->SetActiveActivity(running);
        ClickOK(d);
        ASSERT_TRUE(d.isVisible());
        EXPECT_TRUE(Child<QLabel>(d, "lblLeftOut")->isVisibleTo(&d));
        // The drafts are listed again as the model tells: nothing left to add to.
        QApplication::processEvents();
        EXPECT_FALSE(Child<QRadioButton>(d, "rbAddToInvoice")->isEnabled());
        ClickOK(d);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(TMessageBox::Shown().size(), 1U);
    EXPECT_TRUE(TMessageBox::Shown()[0].Text.startsWith(
        QStringLiteral("The activities changed while this dialog was open")));
    for (const auto& invoice : Root->Invoices())
        EXPECT_NE(invoice->UID(), draftUID);
    EXPECT_EQ(Carrying(dialog.InvoiceNumber()), QStringList({"Sketches", "Fixed"}));
    EXPECT_TRUE(running->InvoiceNumber().isEmpty());
    Root->SetActiveActivity(nullptr);
}

// Hours in the summary are a time, exactly, as the invoice page and the printed invoice show
// them, so that a reader finds each line's amount as quantity x price: 1:30 + 0:45 + 0:20 at
// 59.00 reads 02:35 (not 2.58) beside 152.42, a time with seconds shows them (to the second it
// bills where it was timed to a fraction of one), and a draft's own
// lines keep their unit's form: hours as a time, anything else as a number.
TEST_F(AddInvoiceDialogTest, HoursReadAsATimeThatMultipliesOut)
{
    Root->Tasks().Add(QStringLiteral("Consulting"))->SetVAT(0.21);
    THourvaneProject* gamma = AddProject(QStringLiteral("Gamma"));
    std::vector<TActivityKey> keys;
    double start = Day(2024, 3, 11) + Hours(9);
    for (const auto& [minutes, price] :
         {std::pair{90.0, 59.0}, {45.0, 59.0}, {20.0, 59.0}, {20.5, 10.0}, {2.64, 60.0}}) {
        keys.push_back(
            KeyOf(*Add(gamma, start, minutes, "Consulting", price, "Open", "anna", "Advice")));
        start += Hours(2);
    }
    THourvaneInvoice* draft = Root->Invoices().AddNew(QStringLiteral("D-1"));
    for (const auto& [unit, amount, price] :
         {std::tuple{"hours", 0.5, 40.0}, {"pieces", 3.0, 12.5}}) {
        THourvaneInvoiceItem* line = draft->Items().Add();
        line->SetItemType(iiuAmount);
        line->SetTask(QStringLiteral("Consulting"));
        line->SetItemUnit(QString::fromLatin1(unit));
        line->SetAmount(amount);
        line->SetPrice(price);
    }
    // Amount, unit, price and total of each summary line, in the order shown; numbers carry the
    // user's decimal separator.
    const QChar point = FormatSettings().DecimalSeparator;
    const auto local = [&](const char* line) {
        return QString::fromUtf8(line).replace(QLatin1Char('.'), point);
    };
    // 2.64 minutes (2:38.4, a timer's) bill the 2:38 they print: 2.63, not 2.64 beside "0.04".
    const QStringList activityLines = {local("00:20:30|hours|\u20AC 10.00|\u20AC 3.42"),
                                       local("02:35|hours|\u20AC 59.00|\u20AC 152.42"),
                                       local("00:02:38|hours|\u20AC 60.00|\u20AC 2.63")};
    const QStringList draftLines = {local("00:30|hours|\u20AC 40.00|\u20AC 20.00"),
                                    local("3.00|pieces|\u20AC 12.50|\u20AC 37.50")};
    struct Case
    {
        const char* Target;
        QStringList Lines;
    };
    const Case cases[] = {{"rbNewInvoice", activityLines},
                          {"rbAddToInvoice", activityLines + draftLines}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        TProjectInvoicesDialog dialog(*Root);
        dialog.SetActivities(keys);
        QStringList lines;
        WhenShown([&](QDialog& d) {
            Child<QRadioButton>(d, c.Target)->click();
            // A draft without a client is listed by number and date, no empty brackets.
            EXPECT_EQ(Child<QComboBox>(d, "cbInvoices")->currentText(),
                      QStringLiteral("D-1 ") +
                          FormatDateOrDefault(QStringLiteral("ddddd"), draft->Date(), QString()));
            const auto* grid = Child<QTableWidget>(d, "fgInvoiceItems");
            for (int r = 0; r < grid->rowCount(); ++r) {
                const QString amount = grid->item(r, 2)->text();
                const QString price = grid->item(r, 4)->text();
                const QString total = grid->item(r, 6)->text();
                lines << QStringList{amount, grid->item(r, 3)->text(), price, total}.join('|');
                // What a reader does by hand: the shown quantity times the shown price.
                const auto number = [&](QString text) {
                    return text.replace(point, QLatin1Char('.')).toDouble();
                };
                const QStringList clock = amount.split(QLatin1Char(':'));
                const double quantity =
                    clock.size() == 1 ? number(amount)
                                      : clock[0].toDouble() + clock[1].toDouble() / 60 +
                                            (clock.size() > 2 ? clock[2].toDouble() / 3600 : 0);
                const double each = number(price.mid(2));
                EXPECT_EQ(QStringLiteral("\u20AC %1")
                              .arg(std::round(quantity * each * 100) / 100, 0, 'f', 2)
                              .replace(QLatin1Char('.'), point),
                          total)
                    << amount.toStdString() << " x " << price.toStdString();
            }
            Shot(d, QStringLiteral("AddInvoiceDialog-hours-%1").arg(QLatin1String(c.Target)));
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(lines, c.Lines);
    }
}

#include "reports/ui/InvoiceEditor.h"
#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneTask.h"
#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "reports/ui/InvoiceMenuFrame.h"
#include "reports/ui/InvoicesFrame.h"

#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace hvtest;

namespace {

using hvtest::MessageTexts;

// A draft of Alpha's first three activities (two Design copies at 50, one Support at 40),
// shown in the invoices page's editor; a global task to choose on amount lines.
class InvoiceEditorTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        Root->Invoices().SetFilterSettings(QString());
        // The activities' tasks without VAT; a copy takes the VAT of its task.
        Root->Tasks().Add(QStringLiteral("Design"));
        Root->Tasks().Add(QStringLiteral("Support"));
        THourvaneTask* drafting = Root->Tasks().Add(QStringLiteral("Drafting"));
        drafting->SetPrice(60);
        drafting->SetVAT(0.21);
        Draft = Root->Invoices().AddNew(QStringLiteral("INV-1"));
        Draft->SetDate(std::floor(Clock.Now()));
        for (int i : {0, 1, 2})
            Alpha->Activities()[i]->SetInvoiceNumber(QStringLiteral("INV-1"));
        Root->Invoices().UpdateInvoiceItems(Draft);
        Draft->ComputeInvoiceEntries(false);
    }

    void TearDown() override
    {
        Page.reset();
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }

    THVANInvoicesFrame& MakePage(TInvoicesPageServices services = {})
    {
        Page = std::make_unique<THVANInvoicesFrame>(Shell, *Root, std::move(services));
        Page->resize(1100, 760);
        Page->show();
        Page->Initialize();
        Page->SelectInvoice(QStringLiteral("INV-1"));
        QCoreApplication::processEvents();
        return *Page;
    }

    template <typename T> T* Find(const char* name) const
    {
        T* child = Page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    TFloatGrid& Entries() const { return *Find<TFloatGrid>("fgInvoiceItems"); }
    TFloatGrid& Copies() const { return *Find<TFloatGrid>("fgActivities"); }
    QString Label(const char* name) const { return Find<QLabel>(name)->text(); }

    // The user types into a cell and presses Enter, as at the keyboard: a cell the grid does
    // not let change takes nothing.
    static void Type(TFloatGrid& grid, int col, int row, const QString& text)
    {
        grid.SetCol(col);
        grid.SetRow(row);
        QTest::keyClick(&grid, text.at(0).toLatin1());
        QLineEdit* editor = grid.InplaceEditor();
        if (!editor->isVisible())
            return;
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // A choice from a cell's list, as the list writes it back.
    static void Choose(TFloatGrid& grid, int col, int row, const QString& text)
    {
        grid.SetCells(col, row, text);
        grid.SetChangedCell(col, row);
        grid.FinishCellChange();
    }
    int RowOf(THourvaneInvoiceItemType type, const QString& task) const
    {
        for (int i = 0; i < Draft->Items().Count(); ++i)
            if (Draft->Items()[i]->ItemType() == type && Draft->Items()[i]->Task() == task)
                return i + 1;
        return -1;
    }

    static QStringList Tree(const THourvaneInvoice& invoice)
    {
        TTreeFilerNode node;
        invoice.WriteToFiler(node);
        QStringList lines;
        node.AssignTo(lines);
        return lines;
    }

    THourvaneInvoice* Draft = nullptr;
    THourvaneIdleShell Shell;
    std::unique_ptr<THVANInvoicesFrame> Page;
};

// Which cells of the entries grid the user may change, by line kind and invoice status: a time
// line its display, text and pricing; an amount line its task first, then everything but the
// total; nothing at all once the invoice has left the draft.
TEST_F(InvoiceEditorTest, CellsByLineAndStatus)
{
    THourvaneInvoiceItem* bare = Draft->Items().Add();
    bare->SetItemType(iiuAmount);
    THourvaneInvoiceItem* priced = Draft->Items().Add();
    priced->SetItemType(iiuAmount);
    priced->SetTask(QStringLiteral("Drafting"));
    priced->SetAmount(2);
    priced->SetPrice(15);
    struct Case
    {
        THourvaneInvoiceStatus Status;
        const char* Time; // per column Show..Total: 1 enabled, 0 not
        const char* Bare;
        const char* Priced;
    };
    const Case cases[] = {
        {isDraft, "10100110", "11100000", "11111110"},
        {isSubmitted, "00000000", "00000000", "00000000"},
        {isPaid, "00000000", "00000000", "00000000"},
    };
    MakePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(InvoiceStatusName(c.Status).toStdString());
        Draft->SetStatus(c.Status);
        Page->SelectInvoice(QStringLiteral("INV-1"));
        TFloatGrid& grid = Entries();
        ASSERT_EQ(grid.RowCount(), 5);
        const int time = RowOf(iiuTime, QStringLiteral("Design"));
        const std::pair<int, const char*> rows[] = {{time, c.Time}, {3, c.Bare}, {4, c.Priced}};
        for (const auto& [row, expected] : rows) {
            QString enabled;
            for (int col = 0; col < grid.ColCount(); ++col)
                enabled += grid.GetCellEnabled(col, row) ? QLatin1Char('1') : QLatin1Char('0');
            EXPECT_EQ(enabled, QString::fromLatin1(expected)) << "row " << row;
        }
        // A line without a task shows no figures; a time line its task as plain text.
        EXPECT_EQ(grid.GetFormat(3, 3), QStringLiteral("x"));
        EXPECT_EQ(grid.GetFormat(1, time), QStringLiteral("$"));
        EXPECT_EQ(grid.MayEdit(), c.Status == isDraft);
        EXPECT_EQ(Find<QPushButton>("btnAddEntry")->isEnabled(), c.Status == isDraft);
    }
}

// An amount line without a task bills nothing, so its figures take nothing: the cells are filled
// as no cell to type in is, and a key typed into any of them is answered in words (the task cell
// then current) instead of vanishing; once the line has a task the same keys are taken.
TEST_F(InvoiceEditorTest, ALineWithoutTaskSaysWhyItsFiguresTakeNothing)
{
    MakePage();
    Page->Editor().AddEntry();
    ASSERT_EQ(Draft->Items().Count(), 3);
    const THourvaneInvoiceItem& line = *Draft->Items()[2];
    TFloatGrid& grid = Entries();
    const QStringList before = Tree(*Draft);
    QColor filled[8];
    const QImage picture = grid.grab().toImage();
    for (int col = 0; col < grid.ColCount(); ++col) {
        const QRect cell = grid.CellRect(col, 3);
        filled[col] = picture.pixelColor(QPoint(cell.left() + 3, cell.center().y()) *
                                         picture.devicePixelRatio());
    }
    for (int col : {3, 4, 5, 6}) {
        SCOPED_TRACE(col);
        EXPECT_NE(filled[col], filled[2]) << "a figure looks like the description, which is typed";
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        Type(grid, col, 3, QStringLiteral("3"));
        ASSERT_EQ(MessageTexts().size(), 1);
        EXPECT_EQ(MessageTexts().last(),
                  QStringLiteral("Choose a task for this line first: a line without a task bills "
                                 "nothing, so it takes no amount, unit, price or VAT."));
        EXPECT_EQ(grid.Col(), 1) << "the task is what the line needs";
    }
    TMessageBox::EndScript();
    TMessageBox::SetNextAnswers({});
    EXPECT_EQ(Tree(*Draft), before);

    Choose(grid, 1, 3, QStringLiteral("Drafting"));
    Type(grid, 3, 3, QStringLiteral("3"));
    Type(grid, 5, 3, QStringLiteral("20"));
    EXPECT_TRUE(MessageTexts().isEmpty());
    EXPECT_DOUBLE_EQ(line.Amount(), 3);
    EXPECT_DOUBLE_EQ(line.Price(), 20);
    EXPECT_DOUBLE_EQ(line.Total(), 60);
}

// Editing lines: a task fills a fresh amount line's price and VAT from the global task (a
// priced line keeps its own); the VAT is typed in percent; a price typed for a time line reaches
// the activities it bills and their copies, an edited VAT shows bold there and on the line, with
// their sums; a
// deleted time line is back at once while its activities are on the invoice, an amount line
// stays deleted.
// An activity copy reads "project - description"; without a description the project alone.
TEST_F(InvoiceEditorTest, ACopyWithoutDescriptionIsNamedByItsProject)
{
    Alpha->Activities()[1]->SetDescription(QString());
    Root->Invoices().UpdateInvoiceItems(Draft);
    MakePage();
    QStringList texts;
    for (int r = 1; r < Copies().RowCount(); ++r)
        texts << Copies().Cells(1, r);
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alpha - Calls"),
                                  QStringLiteral("Alpha - Sketches")}));
}

TEST_F(InvoiceEditorTest, Entries)
{
    MakePage();
    TFloatGrid& grid = Entries();
    QSignalSpy announced(&Root->Events(), &THourvaneEvents::InvoicesChanged);

    // A task on a fresh line, and on one that has a price of its own.
    Page->Editor().AddEntry();
    Page->Editor().AddEntry();
    ASSERT_EQ(Draft->Items().Count(), 4);
    THourvaneInvoiceItem* fresh = Draft->Items()[2];
    THourvaneInvoiceItem* own = Draft->Items()[3];
    own->SetPrice(12);
    Page->SelectInvoice(QStringLiteral("INV-1"));
    Choose(grid, 1, 3, QStringLiteral("Drafting"));
    Choose(grid, 1, 4, QStringLiteral("drafting"));
    EXPECT_EQ(fresh->Task(), QStringLiteral("Drafting"));
    EXPECT_DOUBLE_EQ(fresh->Price(), 60);
    EXPECT_DOUBLE_EQ(fresh->VAT(), 0.21);
    EXPECT_DOUBLE_EQ(grid.GetCell(5, 3), 60);
    EXPECT_DOUBLE_EQ(grid.GetCell(6, 3), 21);
    EXPECT_DOUBLE_EQ(own->Price(), 12);
    EXPECT_DOUBLE_EQ(own->VAT(), 0.21);
    // "(none)" takes the task off again: the line bills nothing.
    Choose(grid, 1, 4, QStringLiteral("(none)"));
    EXPECT_TRUE(own->Task().isEmpty());

    // Amount and VAT typed: the VAT in percent; the line's total and the invoice's totals.
    Type(grid, 3, 3, QStringLiteral("2.5"));
    Type(grid, 6, 3, QStringLiteral("9"));
    EXPECT_DOUBLE_EQ(fresh->Amount(), 2.5);
    EXPECT_DOUBLE_EQ(fresh->VAT(), 0.09);
    EXPECT_DOUBLE_EQ(grid.GetCell(7, 3), 150);
    EXPECT_EQ(Label("lblTotalExclVAT"), QStringLiteral("\u20AC 365.00"));
    EXPECT_EQ(Label("lblTotalVAT"), QStringLiteral("\u20AC 13.50"));
    // Space on the "Show" box hides the line from the printed invoice; it still counts.
    grid.SetCol(0);
    grid.SetRow(3);
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_FALSE(fresh->Visible());
    EXPECT_EQ(Label("lblTotalVAT"), QStringLiteral("\u20AC 13.50"));

    // A time line's price reaches the activities it bills, so it is no edit of the invoice
    // alone; its VAT (activities carry none) is, bold. Both carried to its copies.
    const int design = RowOf(iiuTime, QStringLiteral("Design"));
    ASSERT_GT(design, 0);
    Type(grid, 5, design, QStringLiteral("55"));
    Type(grid, 6, design, QStringLiteral("21"));
    THourvaneInvoiceItem* line = Draft->Items()[design - 1];
    EXPECT_FALSE(line->PriceModified());
    EXPECT_TRUE(line->VATModified());
    const auto bold = [](TFloatGrid& g, int col, int row) {
        QFont font = g.font();
        g.OnGetCellFont(&g, col, row, font);
        return font.bold();
    };
    EXPECT_FALSE(bold(grid, 5, design));
    EXPECT_TRUE(bold(grid, 6, design));
    EXPECT_FALSE(bold(grid, 5, 3)) << "an amount line's price is its own, never bold";
    TFloatGrid& copies = Copies();
    double designHours = 0;
    for (int r = 1; r < copies.RowCount(); ++r) {
        const THourvaneInvoiceActivity& copy = *Draft->Activities()[r - 1];
        const bool billed = copy.Task() == QLatin1String("Design");
        EXPECT_DOUBLE_EQ(copy.Price(), billed ? 55 : 40) << r;
        EXPECT_DOUBLE_EQ(copy.VAT(), billed ? 0.21 : 0) << r;
        EXPECT_DOUBLE_EQ(copies.GetCell(4, r), copy.Price()) << r;
        EXPECT_FALSE(bold(copies, 4, r)) << r;
        EXPECT_EQ(bold(copies, 5, r), billed) << r;
        designHours += billed ? copy.Amount() : 0;
    }
    EXPECT_NEAR(designHours, 3.5, 1e-6);
    EXPECT_EQ(Label("lblActivitiesTotal"), QStringLiteral("\u20AC 232.50"));
    // Shown again (the page comes back), the edits stay.
    Page->Initialize();
    EXPECT_DOUBLE_EQ(Draft->Items()[RowOf(iiuTime, QStringLiteral("Design")) - 1]->Price(), 55);

    // Deleting both a time line and an amount line: the time line is back, the other gone.
    const int count = Draft->Items().Count();
    const int designRow = RowOf(iiuTime, QStringLiteral("Design"));
    grid.SetSelection({0, designRow, 7, designRow});
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Page->Editor().DeleteEntries();
    EXPECT_EQ(MessageTexts().last(), QStringLiteral("Delete selected invoice entries?"));
    EXPECT_EQ(Draft->Items().Count(), count);
    EXPECT_GT(RowOf(iiuTime, QStringLiteral("Design")), 0);
    grid.SetSelection({0, 3, 7, 3});
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Page->Editor().DeleteEntries();
    EXPECT_EQ(Draft->Items().Count(), count - 1);
    EXPECT_EQ(RowOf(iiuAmount, QStringLiteral("Drafting")), -1);
    EXPECT_EQ(grid.RowCount(), count);
    EXPECT_GE(announced.count(), 10);
}

// Every edit of the editor reaches the model's listeners, so the save on leaving runs.
TEST_F(InvoiceEditorTest, EveryEditAnnounced)
{
    THourvaneClient* other = Root->Clients().AddNew();
    other->SetName(QStringLiteral("Globex"));
    int added = 0;
    TInvoicesPageServices services;
    services.AddActivities = [&](QWidget*, int64_t uid) {
        ++added;
        EXPECT_EQ(uid, Draft->UID());
        Alpha->Activities()[3]->SetInvoiceNumber(QStringLiteral("INV-1"));
        Root->Invoices().UpdateInvoiceItems(Draft);
        return true;
    };
    services.NewClient = [&](QWidget*) { return Root->Clients().AddNew()->Number(); };
    MakePage(std::move(services));
    struct Case
    {
        const char* Name;
        std::function<void()> Edit;
        std::function<bool()> Done;
    };
    const Case cases[] = {
        {"memo", [&] { Find<QPlainTextEdit>("mmExtra")->setPlainText(QStringLiteral("Net 30")); },
         [&] { return Draft->Memo() == QLatin1String("Net 30"); }},
        {"kind", [&] { Find<QComboBox>("cbInvoiceKind")->setCurrentIndex(2); },
         [&] { return Draft->InvoiceKind() == ptikOverspend; }},
        {"client",
         [&] {
             auto* box = Find<QComboBox>("cbInvoiceClient");
             box->setCurrentIndex(box->findData(other->Number()));
         },
         [&] { return Draft->ClientNumber() == other->Number(); }},
        {"new client",
         [&] {
             auto* box = Find<QComboBox>("cbInvoiceClient");
             box->setCurrentIndex(box->findText(QStringLiteral("[Add new client...]")));
         },
         [&] { return Root->Clients().Count() == 3 && Draft->ClientNumber() == "000003"; }},
        {"entry cell", [&] { Type(Entries(), 2, 1, QStringLiteral("Drawings")); },
         [&] { return Draft->Items()[0]->Description() == QLatin1String("Drawings"); }},
        {"add entry", [&] { Page->Editor().AddEntry(); },
         [&] { return Draft->Items().Count() == 3; }},
        {"delete entry",
         [&] {
             Entries().SetSelection({0, 3, 7, 3});
             TMessageBox::SetNextAnswers({TMessageBox::Yes});
             Page->Editor().DeleteEntries();
         },
         [&] { return Draft->Items().Count() == 2; }},
        {"options",
         [&] {
             // The options button drops its frame down; the frame's edits reach the invoice.
             QTest::mouseClick(Find<QToolButton>("btnInvoiceOptions"), Qt::LeftButton);
             TInvoiceMenuFrame* frame = nullptr;
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (!frame && top->isVisible())
                     frame = top->findChild<TInvoiceMenuFrame*>();
             ASSERT_NE(frame, nullptr);
             frame->findChild<QLineEdit*>(QStringLiteral("edPurchaseOrder"))
                 ->setText(QStringLiteral("PO-9"));
             frame->window()->close();
         },
         [&] { return Draft->PurchaseOrder() == QLatin1String("PO-9"); }},
        {"add activities", [&] { Find<QPushButton>("btnAddActivities")->click(); },
         [&] { return added == 1 && Draft->Activities().Count() == 4; }},
        {"delete activities",
         [&] {
             Copies().SetSelection({0, 1, 6, 1});
             TMessageBox::SetNextAnswers({TMessageBox::Yes});
             Page->Editor().DeleteActivities();
         },
         [&] {
             return Draft->Activities().Count() == 3 &&
                    Alpha->Activities()[0]->InvoiceNumber().isEmpty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QSignalSpy announced(&Root->Events(), &THourvaneEvents::InvoicesChanged);
        c.Edit();
        EXPECT_TRUE(c.Done());
        EXPECT_GE(announced.count(), 1);
    }
    EXPECT_EQ(TMessageBox::Unscripted(), 0);
}

// The client box names a client by number, name, contact, address and city; a part that is
// empty is left out with its separator ("000002 - M\u00FCller & S\u00F6hne", never
// "000002 - M\u00FCller & S\u00F6hne () ,"), in the list and for a recorded invoice's stored
// client.
TEST_F(InvoiceEditorTest, ClientBoxLeavesOutEmptyParts)
{
    struct Case
    {
        const char* Name;
        const char* Contact;
        const char* Address;
        const char* City;
        const char* Shown; // %1: the client's number
    };
    const Case cases[] = {
        {"M\u00FCller & S\u00F6hne", "", "", "", "%1 - M\u00FCller & S\u00F6hne"},
        {"M\u00FCller & S\u00F6hne", "Hans M\u00FCller", "", "",
         "%1 - M\u00FCller & S\u00F6hne (Hans M\u00FCller)"},
        {"M\u00FCller & S\u00F6hne", "", "Hauptstra\u00DFe 1", "",
         "%1 - M\u00FCller & S\u00F6hne Hauptstra\u00DFe 1"},
        {"M\u00FCller & S\u00F6hne", "", "", "K\u00F6ln",
         "%1 - M\u00FCller & S\u00F6hne, K\u00F6ln"},
        {"M\u00FCller & S\u00F6hne", "Hans M\u00FCller", "Hauptstra\u00DFe 1", "K\u00F6ln",
         "%1 - M\u00FCller & S\u00F6hne (Hans M\u00FCller) Hauptstra\u00DFe 1, K\u00F6ln"},
        {"", "Hans M\u00FCller", " ", "K\u00F6ln", "%1 (Hans M\u00FCller), K\u00F6ln"},
        {"", "", "", "", "%1"},
    };
    std::vector<QString> numbers;
    for (const Case& c : cases) {
        THourvaneClient* client = Root->Clients().AddNew();
        client->SetName(QString::fromUtf8(c.Name));
        client->SetContact(QString::fromUtf8(c.Contact));
        client->SetAddress(QString::fromUtf8(c.Address));
        client->SetCity(QString::fromUtf8(c.City));
        numbers.push_back(client->Number());
    }
    MakePage();
    auto* box = Find<QComboBox>("cbInvoiceClient");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Shown);
        const int item = box->findData(numbers[i]);
        ASSERT_GE(item, 0);
        EXPECT_EQ(box->itemText(item), QString::fromUtf8(cases[i].Shown).arg(numbers[i]));
    }
    // Chosen for the draft, shown closed; recorded, the stored copy reads the same.
    box->setCurrentIndex(box->findData(numbers[0]));
    ASSERT_EQ(Draft->ClientNumber(), numbers[0]);
    QTemporaryDir shots;
    ShootAtBothRatios(*Page, QStringLiteral("InvoiceEditor-client"), shots.path());
    Draft->SetStatus(isPaid);
    Root->Clients().GetClientByNumber(numbers[0])->SetName(QStringLiteral("Renamed"));
    Page->SelectInvoice(QStringLiteral("INV-1"));
    EXPECT_EQ(box->currentText(), QStringLiteral("%1 - M\u00FCller & S\u00F6hne").arg(numbers[0]));
}

// The number is committed on Enter or when the edit is left, never per keystroke (a prefix of
// another invoice's number passes on the way); a taken number (another invoice in any case, or
// one only activities carry) is said and the edit shows the invoice's number again.
TEST_F(InvoiceEditorTest, Number)
{
    Root->Invoices().AddNew(QStringLiteral("INV-2"));
    Alpha->Activities()[3]->SetInvoiceNumber(QStringLiteral("TEAM-7"));
    MakePage();
    auto* edit = Find<QLineEdit>("edNumber");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("INV-29"));
    EXPECT_EQ(Draft->Number(), QStringLiteral("INV-1"));
    EXPECT_TRUE(MessageTexts().isEmpty());
    struct Case
    {
        const char* Typed;
        const char* Result;
        bool Said;
    };
    const Case cases[] = {{"inv-2", "INV-1", true},
                          {"TEAM-7", "INV-1", true},
                          {"", "INV-1", false},
                          {"INV-1", "INV-1", false},
                          {"INV-9", "INV-9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        const qsizetype before = MessageTexts().size();
        edit->setText(QString::fromUtf8(c.Typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(Draft->Number(), QString::fromUtf8(c.Result));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.Result));
        ASSERT_EQ(MessageTexts().size() - before, c.Said ? 1 : 0);
        if (c.Said) {
            EXPECT_TRUE(MessageTexts().last().contains(QString::fromUtf8(c.Typed)));
        }
    }
    EXPECT_EQ(Alpha->Activities()[0]->InvoiceNumber(), QStringLiteral("INV-9"));
    EXPECT_EQ(Page->findChild<QListWidget*>(QStringLiteral("lbInvoices"))->currentItem()->text(),
              Draft->PrettyText());

    // Leaving the edit commits too.
    edit->setFocus();
    edit->setText(QStringLiteral("INV-10"));
    Find<QLineEdit>("edDescription")->setFocus();
    Q_EMIT edit->editingFinished();
    EXPECT_EQ(Draft->Number(), QStringLiteral("INV-10"));
    // So does leaving the page with a number typed and not yet committed.
    {
        const QSignalBlocker quiet(edit);
        edit->setText(QStringLiteral("INV-11"));
    }
    EXPECT_TRUE(Page->Leave());
    EXPECT_EQ(Draft->Number(), QStringLiteral("INV-11"));
}

// A draft of many activities: the grid shows a screenful and scrolls its own rows under the
// wheel, where a short grid leaves the wheel to the editor.
TEST_F(InvoiceEditorTest, LongGridScrollsItself)
{
    for (int i = 0; i < 40; ++i)
        AddActivity(Alpha, Day(2024, 3, 10) + i, 30, QStringLiteral("Design"), 50)
            ->SetInvoiceNumber(QStringLiteral("INV-1"));
    MakePage();
    Page->resize(1100, 500);
    QCoreApplication::processEvents();
    TFloatGrid& copies = Copies();
    TFloatGrid& entries = Entries();
    ASSERT_EQ(copies.RowCount(), 44);
    EXPECT_LT(copies.height(), 17 * (copies.DefaultRowHeight() + 1) + 8);
    EXPECT_EQ(copies.VisibleRowCount(), 15);
    const auto at = [](QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); };
    EXPECT_FALSE(Page->HandleMouseWheel(at(copies), -120));
    Find<QScrollArea>("sbEditor")->ensureWidgetVisible(&entries);
    EXPECT_TRUE(Page->HandleMouseWheel(at(entries), -120));
}

// In a narrow editor (a large scale, a small screen) both grids keep every money column whole
// and in view: the task and the description give way first; narrower still, the grid scrolls
// sideways to them.
TEST_F(InvoiceEditorTest, NarrowGridsKeepTheMoneyColumnsInView)
{
    MakePage();
    struct TGrid
    {
        const char* Name;
        std::vector<int> Money;
        int Task;
        int Description;
    };
    const TGrid grids[] = {{"fgActivities", {3, 4, 5, 6}, 2, 1},
                           {"fgInvoiceItems", {3, 5, 6, 7}, 1, 2}};
    std::map<std::string, std::vector<int>> designed;
    for (const TGrid& g : grids)
        for (int c : g.Money)
            designed[g.Name].push_back(Find<TFloatGrid>(g.Name)->ColWidths(c));
    for (const int width : {1100, 960, 800, 600}) {
        SCOPED_TRACE(width);
        Page->resize(width, 760);
        QCoreApplication::processEvents();
        for (const TGrid& g : grids) {
            SCOPED_TRACE(g.Name);
            TFloatGrid& grid = *Find<TFloatGrid>(g.Name);
            for (size_t i = 0; i < g.Money.size(); ++i)
                EXPECT_EQ(grid.ColWidths(g.Money[i]), designed[g.Name][i]) << g.Money[i];
            int used = 0;
            for (int c = 0; c < grid.ColCount(); ++c)
                used += grid.ColWidths(c) + grid.GridLineWidth();
            const int inView = grid.viewport()->width();
            if (used <= inView) {
                EXPECT_EQ(grid.ScrollBars() & ssHorizontal, 0);
                continue;
            }
            // Too narrow for the money columns even so: the task and the description are
            // as narrow as they go and the grid scrolls to the last column.
            EXPECT_LE(grid.ColWidths(g.Task), grid.ColWidths(g.Description));
            EXPECT_NE(grid.ScrollBars() & ssHorizontal, 0);
            EXPECT_LT(width, 960) << "scrolls only where nothing else helps";
        }
    }
}

// A final invoice stays as recorded: a line whose group the copies no longer make (files from
// before task type and rate joined the key), an edited price, an amount line and copies whose
// activities changed survive display, every edit the editor offers and the save, byte for byte.
TEST_F(InvoiceEditorTest, FinalFrozen)
{
    THourvaneInvoiceItem* line = Draft->Items()[0];
    line->SetTaskType(ttFixPrice);
    line->SetPrice(line->Price() + 7);
    THourvaneInvoiceItem* amount = Draft->Items().Add();
    amount->SetItemType(iiuAmount);
    amount->SetTask(QStringLiteral("Drafting"));
    amount->SetAmount(2);
    amount->SetPrice(15);
    Draft->SetStatus(isPaid);
    Alpha->Activities()[0]->SetPrice(999);
    Alpha->Activities()[1]->SetInvoiceNumber(QString());
    const QStringList before = Tree(*Draft);

    MakePage();
    TFloatGrid& grid = Entries();
    for (int col = 0; col < grid.ColCount(); ++col)
        for (int row = 1; row < grid.RowCount(); ++row)
            Type(grid, col, row, QStringLiteral("7"));
    for (const char* name : {"btnAddEntry", "btnDeleteEntry", "btnDeleteInvoiceActivities"})
        Find<QPushButton>(name)->click();
    Page->Editor().AddEntry();
    Page->Editor().DeleteEntries();
    Page->Editor().DeleteActivities();
    Page->Initialize();
    EXPECT_TRUE(Page->Leave());
    EXPECT_EQ(Tree(*Draft), before);
    EXPECT_TRUE(MessageTexts().isEmpty());

    // The same invoice open again follows its activities: the fixture is one a recompute changes.
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Find<QComboBox>("cbStatus")->setCurrentIndex(isDraft);
    EXPECT_NE(Tree(*Draft), before);
}

} // namespace

namespace {

// The invoice's date and the filter's dates show as the tables and dialogs write dates, in the
// user's format, and a day typed in that format lands on the invoice.
TEST_F(InvoiceEditorTest, DatesFollowFormatSettings)
{
    Draft->SetDate(Day(2024, 3, 1));
    for (const auto& [locale, shown] :
         {std::pair(QLocale::c(), "2024-03-01"),
          std::pair(QLocale(QLocale::German, QLocale::Germany), "01.03.2024"),
          std::pair(QLocale(QLocale::English, QLocale::UnitedStates), "03/01/2024")}) {
        SCOPED_TRACE(shown);
        const TScopedFormatSettings settings(locale);
        MakePage();
        auto* date = Find<QDateEdit>("dtDate");
        EXPECT_EQ(date->text(), QString::fromLatin1(shown));
        EXPECT_EQ(Find<QDateEdit>("dtInvoiceFrom")->displayFormat(), date->displayFormat());
        date->setFocus();
        date->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(date, QStringLiteral("15"));
        QTest::keyClick(date, Qt::Key_Enter);
        EXPECT_DOUBLE_EQ(Draft->Date(), Day(2024, 3, 15));
        Draft->SetDate(Day(2024, 3, 1));
    }
}

} // namespace

namespace {

// An hour amount reads hours and minutes or the locale's number of hours, never a time that is
// neither, as the activity table reads it: under a decimal comma "1.5" and "1.30" are refused
// with a word, under a decimal point "1.30" is 1.3 hours as typed into the table.
TEST_F(InvoiceEditorTest, HourAmountsReadAsTheLocaleWritesNumbers)
{
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const struct
    {
        QLocale locale;
        const char* typed;
        bool reads;
        double hours;
    } cases[] = {
        {de, "1.5", false, 0},       {de, "1,5", true, 1.5},  {de, "1.30", false, 0},
        {de, "0:20", true, 1.0 / 3}, {us, "1.5", true, 1.5},  {us, "1,5", false, 0},
        {us, "0:20", true, 1.0 / 3}, {us, "1.30", true, 1.3}, {us, "0.25", true, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.typed);
        const TScopedFormatSettings settings(c.locale);
        MakePage();
        Page->Editor().AddEntry();
        THourvaneInvoiceItem* line = Draft->Items()[Draft->Items().Count() - 1];
        const int row = Draft->Items().Count();
        TFloatGrid& grid = Entries();
        Choose(grid, 1, row, QStringLiteral("Drafting"));
        line->SetItemUnit(QStringLiteral("hours"));
        line->SetAmount(2);
        Page->SelectInvoice(QStringLiteral("INV-1"));
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        Type(grid, 3, row, QString::fromLatin1(c.typed));
        if (c.reads) {
            EXPECT_NEAR(line->Amount(), c.hours, 1e-9);
            EXPECT_TRUE(MessageTexts().isEmpty());
        } else {
            EXPECT_DOUBLE_EQ(line->Amount(), 2);
            ASSERT_EQ(MessageTexts().size(), 1);
            EXPECT_TRUE(MessageTexts()[0].contains(QStringLiteral("is not a number of hours")))
                << MessageTexts()[0].toStdString();
        }
    }
}

} // namespace

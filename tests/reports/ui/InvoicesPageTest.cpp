#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/CheckedComboBox.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/InvoiceMoney.h"
#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"
#include "reports/InvoiceRules.h"
#include "reports/ui/InvoicesFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

using namespace hvtest;

namespace {

using hvtest::MessageTexts;

// A preview that records what the page hands it.
class TFakePreview : public IInvoicePreview
{
public:
    explicit TFakePreview(QWidget* parent) : fWidget(new QWidget(parent)) {}
    ~TFakePreview() override { delete fWidget; }
    QWidget* Widget() override { return fWidget; }
    void SetRendererType(THourvaneTemplateType type) override { Type = type; }
    TTreeFilerNode& RenderData() override { return Data; }
    void SetFileName(const QString& name) override { FileName = name; }
    QString Fields() const override { return FieldText; }
    void SetFields(const QString& text) override { FieldText = text; }
    QString PDFFileName() const override { return PDF; }
    bool OpenPDFAfterExport() const override { return false; }
    void UpdatePreview(const QString& defaultTemplate) override { Updates << defaultTemplate; }

    QWidget* fWidget;
    THourvaneTemplateType Type = rtNone;
    TTreeFilerNode Data;
    QString FileName;
    QString FieldText;
    QString PDF;
    QStringList Updates;
};

class InvoicesPageTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        // Every invoice listed (a new file's default hides paid ones).
        Root->Invoices().SetFilterSettings(QString());
        // Alpha's first and third activities on one invoice; its copies and lines built.
        Billed = Root->Invoices().AddNew(QStringLiteral("INV-1"));
        Billed->SetDate(std::floor(Clock.Now()));
        Billed->SetDescription(QStringLiteral("March"));
        Alpha->Activities()[0]->SetInvoiceNumber(QStringLiteral("INV-1"));
        Alpha->Activities()[2]->SetInvoiceNumber(QStringLiteral("INV-1"));
        Root->Invoices().UpdateInvoiceItems(Billed);
        Billed->ComputeInvoiceEntries(false);
    }
    // What the record dialog does once the user confirms: the invoice of UID recorded as Status.
    void RecordByUID(int64_t uid, THourvaneInvoiceStatus status)
    {
        for (const auto& invoice : Root->Invoices())
            if (invoice->UID() == uid)
                RecordInvoiceAs(*invoice, status, Clock.Now());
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
        return *Page;
    }

    template <typename T> T* Find(const char* name) const
    {
        return Page->findChild<T*>(QString::fromLatin1(name));
    }
    QStringList Listed() const
    {
        QStringList texts;
        const auto& list = *Find<QListWidget>("lbInvoices");
        for (int i = 0; i < list.count(); ++i)
            texts << list.item(i)->text();
        return texts;
    }
    QString Selected() const
    {
        const QListWidgetItem* item = Find<QListWidget>("lbInvoices")->currentItem();
        return item ? item->text() : QString();
    }

    THourvaneInvoice* Billed = nullptr;
    THourvaneIdleShell Shell;
    std::unique_ptr<THVANInvoicesFrame> Page;
};

// Each road of the status box: what is asked, what the invoice becomes, what the box shows,
// and that every change reaches the model's listeners (the quick save).
TEST_F(InvoicesPageTest, Workflow)
{
    using B = TMessageBox::TButton;
    enum TSetup : uint8_t
    {
        Plain,
        Running,
        SourceDeleted,
        Bound
    };
    struct Case
    {
        const char* Name;
        THourvaneInvoiceStatus From;
        THourvaneInvoiceStatus To;
        TSetup Setup;
        std::vector<B> Answers;
        THourvaneInvoiceStatus Result;
        bool FinalDateNow;
        const char* Message; // the start of the one box shown; "" for none
    };
    const Case cases[] = {
        {"draft to submitted", isDraft, isSubmitted, Plain, {}, isSubmitted, true, ""},
        {"submitted to draft", isSubmitted, isDraft, Plain, {}, isDraft, false, ""},
        {"record cancelled", isDraft, isPaid, Plain, {B::No}, isDraft, false, "Record invoice"},
        {"recorded", isSubmitted, isPaid, Plain, {B::Yes}, isPaid, true, "Record invoice"},
        {"running activity",
         isDraft,
         isApproved,
         Running,
         {},
         isDraft,
         false,
         "Invoice INV-1 holds an activity that is still running"},
        {"record by the dialog", isDraft, isRejected, Bound, {}, isRejected, true, ""},
        {"restore safely",
         isPaid,
         isDraft,
         Plain,
         {B::Yes},
         isDraft,
         true,
         "You can safely restore the invoice"},
        {"restore refused",
         isApproved,
         isSubmitted,
         Plain,
         {B::No},
         isApproved,
         false,
         "You can safely restore"},
        {"restore with missing",
         isPaid,
         isDraft,
         SourceDeleted,
         {B::Yes},
         isDraft,
         true,
         "Warning: your invoice will change! There are 1 missing activities and 1 changed "
         "activities."},
        {"final to final", isApproved, isPaid, Plain, {}, isPaid, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        Billed->SetStatus(c.From);
        Billed->SetFinalDate(1);
        if (c.Setup == Running)
            Root->SetActiveActivity(Alpha->Activities()[2]);
        if (c.Setup == SourceDeleted)
            Alpha->Activities().Delete(0);
        int recordCalls = 0;
        TInvoicesPageServices services;
        if (c.Setup == Bound)
            services.RecordInvoice = [&](QWidget*, int64_t uid, THourvaneInvoiceStatus status) {
                ++recordCalls;
                RecordByUID(uid, status);
                return true;
            };
        MakePage(std::move(services));
        Page->SelectInvoice(QStringLiteral("INV-1"));
        QSignalSpy announced(&Root->Events(), &THourvaneEvents::InvoicesChanged);
        TMessageBox::SetNextAnswers(c.Answers);
        Clock.AdvanceSeconds(6 * 3600);
        Find<QComboBox>("cbStatus")->setCurrentIndex(c.To);

        EXPECT_EQ(Billed->Status(), c.Result);
        EXPECT_EQ(Find<QComboBox>("cbStatus")->currentIndex(), c.Result);
        EXPECT_EQ(Billed->FinalDate() == Clock.Now(), c.FinalDateNow);
        EXPECT_EQ(TMessageBox::AnswersLeft(), 0U);
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        const QStringList shown = MessageTexts();
        if (*c.Message) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.Message)))
                << shown[0].toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        if (c.Result != c.From) {
            EXPECT_GE(announced.count(), 1);
        }
        EXPECT_EQ(recordCalls, c.Setup == Bound ? 1 : 0);
        // The list names the status the invoice has.
        EXPECT_EQ(Selected(), Billed->PrettyText());
        // Only a draft is edited.
        EXPECT_EQ(Find<QLineEdit>("edDescription")->isEnabled(), c.Result == isDraft);
        TearDown();
    }
}

// A price typed for a time line of a draft reaches the activities the line bills, in their
// project as on the invoice (marked for the cloud); the line is then no edit of the invoice
// alone. Recorded as paid and restored to draft, the invoice finds its activities as it stored
// them and bills the same. A VAT typed stays the invoice's own (activities carry none).
TEST_F(InvoicesPageTest, AnEditedPriceReachesTheActivitiesItBills)
{
    THourvaneActivity& sketches = *Alpha->Activities()[0]; // Design, 2 h at 50
    THourvaneActivity& review = *Alpha->Activities()[1];   // Design, not on the invoice
    THourvaneActivity& calls = *Alpha->Activities()[2];    // Support, 1 h at 40
    sketches.SetModifiedState(msUnchanged);
    MakePage();
    Page->SelectInvoice(QStringLiteral("INV-1"));
    auto& grid = *Find<TFloatGrid>("fgInvoiceItems");
    int design = -1;
    for (int i = 0; i < Billed->Items().Count(); ++i)
        if (Billed->Items()[i]->Task() == QLatin1String("Design"))
            design = i + 1;
    ASSERT_GT(design, 0);
    const auto type = [&](int col, const QString& text) {
        grid.SetCol(col);
        grid.SetRow(design);
        QTest::keyClick(&grid, text.at(0).toLatin1());
        QTest::keyClicks(grid.InplaceEditor(), text.mid(1));
        QTest::keyClick(grid.InplaceEditor(), Qt::Key_Return);
    };
    type(5, QStringLiteral("45.50"));
    type(6, QStringLiteral("9"));
    const THourvaneInvoiceItem& line = *Billed->Items()[design - 1];
    EXPECT_DOUBLE_EQ(sketches.Price(), 45.5);
    EXPECT_EQ(RoundMoney(sketches.Euro()), 91);
    EXPECT_EQ(sketches.Modified(), msModified);
    EXPECT_DOUBLE_EQ(review.Price(), 50) << "not on the invoice";
    EXPECT_DOUBLE_EQ(calls.Price(), 40) << "billed by another line";
    EXPECT_DOUBLE_EQ(line.Price(), 45.5);
    EXPECT_FALSE(line.PriceModified());
    EXPECT_TRUE(line.VATModified());
    EXPECT_DOUBLE_EQ(line.Total(), 91);
    for (const auto& copy : Billed->Activities())
        if (copy->Task() == QLatin1String("Design")) {
            EXPECT_DOUBLE_EQ(copy->Price(), 45.5);
        }

    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Find<QComboBox>("cbStatus")->setCurrentIndex(isPaid);
    ASSERT_EQ(Billed->Status(), isPaid);
    const double billed = Billed->TotalIncVAT();
    TMessageBox::EndScript();
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Find<QComboBox>("cbStatus")->setCurrentIndex(isDraft);
    ASSERT_EQ(Billed->Status(), isDraft);
    ASSERT_EQ(MessageTexts().size(), 1);
    EXPECT_TRUE(MessageTexts()[0].startsWith(QStringLiteral("You can safely restore the invoice")))
        << MessageTexts()[0].toStdString();
    Root->Invoices().UpdateInvoiceItems(Billed);
    Page->SelectInvoice(QStringLiteral("INV-1"));
    EXPECT_DOUBLE_EQ(Billed->TotalIncVAT(), billed);
    EXPECT_DOUBLE_EQ(sketches.Price(), 45.5);
}

// Recording takes the client as it stands, and the copies as the activities stand now (a
// change made after the page was shown is billed, not the page's older picture).
TEST_F(InvoicesPageTest, RecordFreezesWhatIsBilledNow)
{
    THourvaneClient* client = Root->Clients().AddNew();
    client->SetName(QStringLiteral("Globex"));
    Billed->SetClientNumber(client->Number());
    MakePage();
    Page->SelectInvoice(QStringLiteral("INV-1"));
    Alpha->Activities()[1]->SetInvoiceNumber(QStringLiteral("INV-1"));
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Find<QComboBox>("cbStatus")->setCurrentIndex(isPaid);
    ASSERT_EQ(Billed->Status(), isPaid);
    EXPECT_EQ(Billed->Activities().Count(), 3);
    EXPECT_EQ(Billed->PersistentClient().Name(), QStringLiteral("Globex"));
    client->SetName(QStringLiteral("Renamed"));
    EXPECT_EQ(Billed->Client()->Name(), QStringLiteral("Globex"));
}

TEST_F(InvoicesPageTest, ListAndSelection)
{
    THourvaneInvoice* paid = Root->Invoices().AddNew(QStringLiteral("INV-2"));
    paid->SetStatus(isPaid);
    paid->SetDate(std::floor(Clock.Now()) - 3);
    THourvaneInvoice* old = Root->Invoices().AddNew(QStringLiteral("INV-0"));
    old->SetDate(std::floor(Clock.Now()) - 500);
    // The default of a new data file: draft, submitted, approved within the year.
    Root->Invoices().SetFilterSettings(QStringLiteral("Status=7;OlderOneYear=1"));
    MakePage();
    EXPECT_EQ(Listed(), QStringList{Billed->PrettyText()});
    EXPECT_EQ(Find<QLabel>("FilterLabel")->text(), QStringLiteral(" Filters (Click to reset)"));

    // A reset lists everything in number order and stores no filter.
    QTest::mouseClick(Find<QLabel>("FilterLabel"), Qt::LeftButton);
    EXPECT_EQ(Root->Invoices().FilterSettings(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed().size() == 3; }, 10000));
    EXPECT_EQ(Listed(), (QStringList{old->PrettyText(), Billed->PrettyText(), paid->PrettyText()}));
    EXPECT_EQ(Find<QLabel>("FilterLabel")->text(), QStringLiteral(" Filters"));

    // Typing filters only once the typing has settled, and stores the filter.
    Find<QLineEdit>("edInvoiceFilterText")->setText(QStringLiteral("paid"));
    EXPECT_EQ(Listed().size(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed().size() == 1; }, 10000));
    EXPECT_EQ(Listed(), QStringList{paid->PrettyText()});
    EXPECT_EQ(Root->Invoices().FilterSettings(), QStringLiteral("Status=31;Text=paid"));

    // A new invoice shows and is selected although the filter would hide it.
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Page->AddInvoice();
    ASSERT_EQ(Listed().size(), 2);
    THourvaneInvoice* added = Page->Active();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Number(), QStringLiteral("INV-3"));
    EXPECT_EQ(Selected(), added->PrettyText());
    EXPECT_EQ(Find<QLineEdit>("edNumber")->text(), QStringLiteral("INV-3"));

    // A final invoice is not deleted; an open one is, and the list selects the new last entry.
    Find<QListWidget>("lbInvoices")->setCurrentRow(0);
    EXPECT_EQ(Page->Active(), paid);
    Page->DeleteInvoice();
    EXPECT_EQ(MessageTexts().last(), QStringLiteral("Cannot delete finalized invoices"));
    EXPECT_EQ(Root->Invoices().Count(), 4);
    Find<QListWidget>("lbInvoices")->setCurrentRow(1);
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Page->DeleteInvoice();
    EXPECT_EQ(MessageTexts().last(), QStringLiteral("Delete invoice INV-3?"));
    EXPECT_EQ(Root->Invoices().Count(), 3);
    EXPECT_EQ(Listed(), QStringList{paid->PrettyText()});
    EXPECT_EQ(Page->Active(), paid);

    // Another screen's change is listed at once; the selection stays.
    Root->Invoices().AddNew(QStringLiteral("INV-paid-9"));
    EXPECT_EQ(Listed().size(), 2);
    EXPECT_EQ(Page->Active(), paid);

    // The invoice asked for is selected and shown.
    Find<QLineEdit>("edInvoiceFilterText")->clear();
    Page->FillInvoiceList();
    Page->SelectInvoice(QStringLiteral("INV-1"));
    EXPECT_EQ(Page->Active(), Billed);
    EXPECT_EQ(Find<QLineEdit>("edDescription")->text(), QStringLiteral("March"));
}

// An invoice whose status the page just changed stays in view although the filter hides its new
// status: listed and selected through every filling of the list, with a note under the list and
// one click to show its status; choosing another invoice lets the filter hide it again.
TEST_F(InvoicesPageTest, AStatusChangeKeepsTheInvoiceInView)
{
    THourvaneInvoice* other = Root->Invoices().AddNew(QStringLiteral("INV-2"));
    other->SetDate(std::floor(Clock.Now()));
    // The default of a new data file: draft, submitted, approved within the year.
    Root->Invoices().SetFilterSettings(QStringLiteral("Status=7;OlderOneYear=1"));
    MakePage();
    Page->SelectInvoice(QStringLiteral("INV-1"));
    auto* note = Find<QLabel>("lbFilterHides");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());

    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Find<QComboBox>("cbStatus")->setCurrentIndex(isPaid);
    ASSERT_EQ(Billed->Status(), isPaid);
    // Marked at once as listed against the filter, and through every later filling.
    const auto italic = [&] {
        std::vector<bool> marks;
        const auto& list = *Find<QListWidget>("lbInvoices");
        for (int i = 0; i < list.count(); ++i)
            marks.push_back(list.item(i)->font().italic());
        return marks;
    };
    EXPECT_EQ(Listed(), (QStringList{Billed->PrettyText(), other->PrettyText()}));
    EXPECT_EQ(italic(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(note->isVisible());
    // The model's announcement and the filter's own tick fill the list again.
    Root->Events().NotifyInvoices();
    Page->FillInvoiceList();
    EXPECT_EQ(Listed(), (QStringList{Billed->PrettyText(), other->PrettyText()}));
    EXPECT_EQ(italic(), (std::vector<bool>{true, false}));
    EXPECT_EQ(Page->Active(), Billed);
    EXPECT_FALSE(Find<QLabel>("lblNoInvoice")->isVisible());
    EXPECT_EQ(Find<QLineEdit>("edNumber")->text(), QStringLiteral("INV-1"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Invoice INV-1 is paid, and the filter hides paid "
                                           "invoices. <a href=\"show\">Show paid invoices</a>"));

    // Another invoice chosen: the filter has its way at the next filling.
    Find<QListWidget>("lbInvoices")->setCurrentRow(1);
    EXPECT_FALSE(note->isVisible());
    Page->FillInvoiceList();
    EXPECT_EQ(Listed(), QStringList{other->PrettyText()});

    // Rejected now: the one click shows rejected invoices, and the note goes.
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Find<QComboBox>("cbStatus")->setCurrentIndex(isRejected);
    ASSERT_EQ(other->Status(), isRejected);
    ASSERT_TRUE(note->isVisible());
    Q_EMIT note->linkActivated(QStringLiteral("show"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Root->Invoices().FilterSettings(), QStringLiteral("Status=23;OlderOneYear=1"));
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(Listed(), QStringList{other->PrettyText()});
    EXPECT_EQ(Page->Active(), other);

    // Hidden by more than its status: the click clears the filter.
    Find<QLineEdit>("edInvoiceFilterText")->setText(QStringLiteral("INV-2"));
    Page->FillInvoiceList();
    TMessageBox::SetNextAnswers({});
    Find<QComboBox>("cbStatus")->setCurrentIndex(isApproved);
    Find<QLineEdit>("edInvoiceFilterText")->setText(QStringLiteral("nothing"));
    Page->FillInvoiceList();
    EXPECT_EQ(Page->Active(), other);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("The filter hides invoice INV-2 (status "
                                                       "Draft, Submitted, Approved or Rejected; "
                                                       "text &quot;nothing&quot;")))
        << note->text().toStdString();
    Q_EMIT note->linkActivated(QStringLiteral("show"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Root->Invoices().FilterSettings(), QString());
    EXPECT_EQ(Listed().size(), 2);
    EXPECT_FALSE(note->isVisible());
}

// The status box's questions and the record dialog run nested loops. What the model tells
// meanwhile (here another invoice renamed) is listed once they close, and the page still hears
// the model after the record dialog failed with an exception.
TEST_F(InvoicesPageTest, TheListHearsThroughTheStatusBoxes)
{
    enum TRoad : uint8_t
    {
        RecordDialog,
        RecordQuestion,
        RestoreQuestion,
        RecordDialogThrows
    };
    struct Case
    {
        const char* Name;
        TRoad Road;
        THourvaneInvoiceStatus From;
        THourvaneInvoiceStatus To;
    };
    const Case cases[] = {
        {"record dialog", RecordDialog, isDraft, isPaid},
        {"record question", RecordQuestion, isDraft, isApproved},
        {"restore question", RestoreQuestion, isPaid, isDraft},
        {"record dialog throws", RecordDialogThrows, isDraft, isPaid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        THourvaneInvoice* other = Root->Invoices().AddNew(QStringLiteral("INV-2"));
        const int64_t otherUID = other->UID();
        const auto renameOther = [&](const QString& text) {
            for (const auto& invoice : Root->Invoices())
                if (invoice->UID() == otherUID)
                    invoice->SetDescription(text);
        };
        Billed->SetStatus(c.From);
        TInvoicesPageServices services;
        if (c.Road == RecordDialog || c.Road == RecordDialogThrows)
            services.RecordInvoice = [&](QWidget*, int64_t uid, THourvaneInvoiceStatus status) {
                renameOther(QStringLiteral("While open"));
                if (c.Road == RecordDialogThrows)
                    throw std::runtime_error("record failed");
                RecordByUID(uid, status);
                return true;
            };
        MakePage(std::move(services));
        Page->SelectInvoice(QStringLiteral("INV-1"));
        if (c.Road == RecordQuestion || c.Road == RestoreQuestion) {
            // Real boxes: the change comes while one is up, then Yes is clicked.
            TMessageBox::EndScript();
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                renameOther(QStringLiteral("While open"));
                box->button(QMessageBox::Yes)->click();
            });
        }
        if (c.Road == RecordDialogThrows) {
            EXPECT_THROW(Page->ChangeStatus(c.To), std::runtime_error);
            // The next change, made with no box open, is listed.
            renameOther(QStringLiteral("After the failure"));
            EXPECT_TRUE(Listed().contains(other->PrettyText()))
                << Listed().join(u'|').toStdString();
            EXPECT_TRUE(other->PrettyText().contains(QStringLiteral("After the failure")));
        } else {
            Page->ChangeStatus(c.To);
            EXPECT_EQ(Billed->Status(), c.To);
            EXPECT_EQ(Listed(), (QStringList{Billed->PrettyText(), other->PrettyText()}));
            EXPECT_TRUE(other->PrettyText().contains(QStringLiteral("While open")));
            EXPECT_EQ(Page->Active(), Billed);
        }
        TearDown();
    }
}

// "Print or PDF" shows the preview of the selected invoice over the editor, follows the
// selection, and keeps what the preview tells: fields, the PDF written, the layout chosen.
TEST_F(InvoicesPageTest, Preview)
{
    THourvaneInvoice* other = Root->Invoices().AddNew(QStringLiteral("INV-2"));
    Billed->SetPreviewFields(QStringLiteral("TemplateDLL=invoiceStandard"));
    TFakePreview* preview = nullptr;
    int made = 0;
    QString layout = QStringLiteral("invoiceStandard");
    TInvoicesPageServices services;
    services.Preview = [&](QWidget* parent) -> std::unique_ptr<IInvoicePreview> {
        ++made;
        auto fake = std::make_unique<TFakePreview>(parent);
        preview = fake.get();
        return fake;
    };
    services.TemplateDLL = [&] { return layout; };
    services.SetTemplateDLL = [&](const QString& name) { layout = name; };
    MakePage(std::move(services));

    Find<QListWidget>("lbInvoices")->setCurrentRow(-1);
    Page->PreviewInvoice();
    EXPECT_EQ(MessageTexts(), QStringList{QStringLiteral("Please select an invoice first")});
    EXPECT_EQ(made, 0);

    Page->SelectInvoice(QStringLiteral("INV-1"));
    Page->PreviewInvoice();
    ASSERT_EQ(made, 1);
    EXPECT_EQ(preview->Type, rtInvoice);
    EXPECT_TRUE(preview->Widget()->isVisible());
    EXPECT_EQ(preview->Data.ReadString(QStringLiteral("Number"), QString()),
              QStringLiteral("INV-1"));
    EXPECT_EQ(preview->FileName, Billed->ComputeFileName());
    EXPECT_EQ(preview->FieldText, QStringLiteral("TemplateDLL=invoiceStandard"));
    EXPECT_EQ(preview->Updates, QStringList{QStringLiteral("invoiceStandard")});

    // Another invoice selected: the preview shows it.
    Page->SelectInvoice(QStringLiteral("INV-2"));
    EXPECT_EQ(preview->Data.ReadString(QStringLiteral("Number"), QString()),
              QStringLiteral("INV-2"));

    // What the preview tells lands in the invoice it shows, and is announced.
    QSignalSpy announced(&Root->Events(), &THourvaneEvents::InvoicesChanged);
    preview->FieldText = QStringLiteral("TemplateDLL=invoiceModern;Copies=2");
    preview->PDF = QStringLiteral("/tmp/Invoice INV-2.pdf");
    preview->OnFieldChanged();
    EXPECT_EQ(other->PreviewFields(), QStringLiteral("TemplateDLL=invoiceModern;Copies=2"));
    EXPECT_EQ(other->LastPDFFileName(), QStringLiteral("/tmp/Invoice INV-2.pdf"));
    EXPECT_EQ(Billed->PreviewFields(), QStringLiteral("TemplateDLL=invoiceStandard"));
    EXPECT_EQ(layout, QStringLiteral("invoiceModern"));
    EXPECT_EQ(announced.count(), 1);

    // A second click hides it; the next shows the same preview again.
    Page->PreviewInvoice();
    EXPECT_FALSE(preview->Widget()->isVisible());
    Page->PreviewInvoice();
    EXPECT_TRUE(preview->Widget()->isVisible());
    EXPECT_EQ(made, 1);
}

// The wheel anywhere over the editor scrolls it two steps per notch, even over a box that would
// otherwise change the invoice's status or date; over the list the list takes the focus.
TEST_F(InvoicesPageTest, Wheel)
{
    MakePage();
    Page->resize(900, 260);
    Page->SelectInvoice(QStringLiteral("INV-1"));
    QCoreApplication::processEvents();
    auto* area = Find<QScrollArea>("sbEditor");
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Whatever child of the editor lies under the pointer (a caption, an edit, a table).
    QWidget* viewport = area->viewport();
    const QPoint over = viewport->mapToGlobal(viewport->rect().center());
    QWidget* table = viewport->childAt(viewport->rect().center());
    if (!table)
        table = viewport;
    QWheelEvent down(table->mapFromGlobal(over), over, QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    const int status = Find<QComboBox>("cbStatus")->currentIndex();
    QApplication::sendEvent(table, &down);
    EXPECT_EQ(Find<QComboBox>("cbStatus")->currentIndex(), status);
    EXPECT_EQ(Billed->Status(), isDraft);
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), 2 * bar->singleStep()));
    EXPECT_TRUE(Page->HandleMouseWheel(over, 120));
    EXPECT_EQ(bar->value(), 0);

    auto* list = Find<QListWidget>("lbInvoices");
    EXPECT_FALSE(Page->HandleMouseWheel(list->mapToGlobal(list->rect().center()), -120));
    EXPECT_TRUE(list->hasFocus() || QApplication::focusWidget() == list ||
                list->window()->focusWidget() == list);
}

// The link to the last PDF names file and folder and opens only a PDF that is there; a click
// that opens nothing says why, no program to show PDF files among the reasons.
TEST_F(InvoicesPageTest, PdfLink)
{
    TRecordingOpener opener;
    TInvoicesPageServices services;
    services.OpenFile = opener.Service();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("Invoice INV-1.pdf"));
    const QString script = dir.filePath(QStringLiteral("run.sh"));
    for (const QString& name : {pdf, script}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    MakePage(std::move(services));
    Page->SelectInvoice(QStringLiteral("INV-1"));
    auto* link = Find<QLabel>("lbPDFFileName");
    EXPECT_FALSE(link->isVisible());

    const QString gone = dir.filePath(QStringLiteral("gone.pdf"));
    struct Case
    {
        QString File;
        bool Viewer;
        bool Opens;
        QString Told; // the warning; empty for none
    };
    const Case cases[] = {
        {pdf, true, true, QString()},
        {pdf, false, false,
         pdf + QStringLiteral(" could not be opened: no program to show PDF files was found.")},
        {script, true, false, script + QStringLiteral(" is not a PDF file.")},
        {gone, true, false, gone + QStringLiteral(" was not found.")},
        {dir.path(), true, false, dir.path() + QStringLiteral(" was not found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        opener.Opened.clear();
        opener.Viewer = c.Viewer;
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        Billed->SetLastPDFFileName(c.File);
        Page->SelectInvoice(QStringLiteral("INV-1"));
        ASSERT_TRUE(link->isVisible());
        EXPECT_TRUE(link->text().contains(QFileInfo(c.File).fileName() + QStringLiteral(" in ")));
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(opener.Opened.size(), c.Opens || !c.Viewer ? 1 : 0);
        if (c.Told.isEmpty()) {
            EXPECT_TRUE(TMessageBox::Shown().empty());
            continue;
        }
        ASSERT_EQ(TMessageBox::Shown().size(), 1u);
        EXPECT_EQ(TMessageBox::Shown()[0].Kind, TMessageBox::TKind::Warning);
        EXPECT_EQ(TMessageBox::Shown()[0].Text, c.Told);
    }
}

// The filter's dates and the invoice's date read a typed date whole once the entry ends (Enter,
// Tab): a day the month does not have is refused with words and the date from before stays,
// in the stored filter and on the invoice alike, where the toolkit's edit made "2026-02-31"
// the 3rd without a word; a date typed with one-digit parts is taken.
TEST_F(InvoicesPageTest, TypedDatesAreReadWholeOrRefused)
{
    const TScopedFormatSettings settings(QLocale::c());
    Billed->SetDate(DateToSerial(QDate(2026, 1, 20)));
    MakePage();
    Page->SelectInvoice(QStringLiteral("INV-1"));
    Find<QToolButton>("btnInvoiceFilterToggle")->click();
    Find<QCheckBox>("cbdtInvoiceFrom")->setChecked(true);
    Find<QCheckBox>("cbdtInvoiceToDate")->setChecked(true);
    Find<QDateEdit>("dtInvoiceFrom")->setDate(QDate(2026, 1, 10));
    Find<QDateEdit>("dtInvoiceToDate")->setDate(QDate(2026, 1, 31));

    struct TCase
    {
        const char* field;
        const char* typed;
        Qt::Key end;
        QDate kept;
        const char* told;
    };
    const TCase cases[] = {
        {"dtInvoiceFrom", "2026-02-31", Qt::Key_Enter, QDate(2026, 1, 10),
         "\"2026-02-31\" is not a date. The from date stays 2026-01-10."},
        {"dtInvoiceToDate", "2026-04-31", Qt::Key_Tab, QDate(2026, 1, 31),
         "\"2026-04-31\" is not a date. The to date stays 2026-01-31."},
        {"dtInvoiceFrom", "2026-1-5", Qt::Key_Tab, QDate(2026, 1, 5), nullptr},
        {"dtDate", "2026-02-30", Qt::Key_Enter, QDate(2026, 1, 20),
         "\"2026-02-30\" is not a date. The invoice date stays 2026-01-20."},
        {"dtDate", "2026-01-21", Qt::Key_Enter, QDate(2026, 1, 21), nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        auto* edit = Find<QDateEdit>(c.field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, c.end);
        QCoreApplication::processEvents();
        EXPECT_EQ(edit->date(), c.kept);
        EXPECT_EQ(edit->text(), c.kept.toString(Qt::ISODate));
        EXPECT_EQ(MessageTexts(),
                  c.told ? QStringList{QString::fromLatin1(c.told)} : QStringList());
    }
    EXPECT_DOUBLE_EQ(Billed->Date(), DateToSerial(QDate(2026, 1, 21)));
    const QString stored = QStringLiteral("FormDate=%1;ToDate=%2")
                               .arg(static_cast<int>(DateToSerial(QDate(2026, 1, 5))))
                               .arg(static_cast<int>(DateToSerial(QDate(2026, 1, 31))));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return Root->Invoices().FilterSettings().contains(stored); }, 10000))
        << Root->Invoices().FilterSettings().toStdString();
}

} // namespace

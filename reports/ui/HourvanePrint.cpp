/*
 * Shows a report laid out by a template plug-in as scrolling pages, and prints it or saves it as
 * PDF. RenderPreview starts a job: a thread reads the data, DataReady takes the answer, and
 * RenderSlice records pages as pictures in short turns of the event loop until EndRendering.
 * PrintPages and SavePdf run a renderer of their own over the same fRenderData. A renderer dropped
 * while its plug-in still reads waits in fRetired, and no new preview starts until that is empty.
 * The tree may therefore be written only while no reading runs.
 */
#include "reports/ui/HourvanePrint.h"

#include "controls/ColorPickerButton.h"
#include "controls/MessageBox.h"
#include "core/services/MervoBrowseURL.h"
#include "core/services/MervoDPI.h"
#include "core/storage/TreeFiler.h"
#include "grid/SaveBox.h"
#include "platform/Registry.h"
#include "reports/HourvanePrintTemplates.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString RegistryKey = QStringLiteral("\\Software\\Mervo\\Hourvane");
constexpr TColor BarColor = 0x3D3D4D;
// Before DPI scaling; used between the pages and as the margin around them.
constexpr int PageGap = 12;

// Takes red from the lowest byte: 0x3D3D4D becomes QColor(0x4D, 0x3D, 0x3D).
QColor BgrColor(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Empty or non-numeric text gives the fallback. The range is not checked here; the callers check
// or clamp it.
int ReadInt(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

// The pages in one column, scaled by the scale mode; only the pages in view are drawn, so a
// preview of thousands of pages scrolls as one of a few.
class TPreviewPages : public QAbstractScrollArea
{
public:
    enum TScaleMode : uint8_t
    {
        smFullPage,
        smPageWidth,
        smScale
    };

    // Keeps just the scale and the message. Pages, their number and their size are asked from the
    // frame at each layout and paint, so the frame calls Relayout when they change.
    explicit TPreviewPages(TPrintPreviewFrame& frame, QWidget* parent)
        : QAbstractScrollArea(parent), fFrame(frame)
    {
        setObjectName(QStringLiteral("Preview"));
        viewport()->setAutoFillBackground(true);
        QPalette p = viewport()->palette();
        p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        viewport()->setPalette(p);
    }

    void SetScale(TScaleMode mode, int percent)
    {
        fMode = mode;
        // The percentage counts in smScale alone; the limits keep an odd value from giving a sheet
        // without size or an enormous one.
        fPercent = std::clamp(percent, 5, 1000);
        Relayout();
    }
    // The text is painted only while there are no pages, so a message set beside existing pages
    // stays unseen.
    void SetMessage(const QString& text)
    {
        fMessage = text;
        viewport()->update();
    }
    // A page more, or the list anew.
    void Relayout()
    {
        const QSize page = PageSize();
        const int count = fFrame.PageCount();
        const int gap = ScaleSizeToDPI(PageGap);
        // One gap above each page and one below the last: 3 pages of 800 with a gap of 12 need 3 *
        // 812 + 12 = 2448. In a view 600 high the scroll range is then 0 to 1848.
        const int height = count * (page.height() + gap) + gap;
        verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(std::max(1, page.height() / 10));
        horizontalScrollBar()->setRange(0,
                                        std::max(0, page.width() + 2 * gap - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        viewport()->update();
    }
    // A page on the screen, in pixels.
    QSize PageSize() const
    {
        const QRect r = fFrame.PageRect();
        // The page rectangle is empty before the first rendering; returning early keeps the
        // divisions by its width and height away from zero.
        if (r.isEmpty())
            return QSize(1, 1);
        const int gap = ScaleSizeToDPI(PageGap);
        const QSize area = viewport()->size() - QSize(2 * gap, 2 * gap);
        double factor = 1;
        switch (fMode) {
        case smFullPage:
            // The tighter direction decides: a sheet of 2480 by 3508 in an area of 800 by 600
            // gives min(0.32, 0.17), so the height fits and the sides stay free.
            factor = std::min(double(area.width()) / r.width(), double(area.height()) / r.height());
            break;
        case smPageWidth:
            factor = double(area.width()) / r.width();
            break;
        // At 50 % on a 96 dpi screen the factor is 0.5 * 96 / 300 = 0.16, and a sheet 2480 units
        // wide takes 396 pixels.
        case smScale:
            // 100 % is the sheet at the screen's size: 96 pixels an inch, at 300 in page units.
            factor = fPercent / 100.0 * logicalDpiX() / 300.0;
            break;
        }
        // A view smaller than its margins makes the area, and so the factor, negative; the floor
        // keeps a drawable size.
        factor = std::max(factor, 0.01);
        return QSize(std::max(1, int(r.width() * factor)), std::max(1, int(r.height() * factor)));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // The two fitting modes take the page size from the view, and the scroll ranges depend on
        // the view in every mode.
        Relayout();
    }
    // Pages are placed from the scroll bars' values at each paint, so a repaint is all that a
    // scroll needs.
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
        if (!fMessage.isEmpty() && fFrame.PageCount() == 0) {
            painter.setPen(Qt::white);
            painter.drawText(viewport()->rect().adjusted(20, 20, -20, -20),
                             Qt::AlignCenter | Qt::TextWordWrap, fMessage);
            return;
        }
        const QSize page = PageSize();
        const int gap = ScaleSizeToDPI(PageGap);
        const int step = page.height() + gap;
        const int top = verticalScrollBar()->value();
        // Centres a narrow page: 600 in a view of 1000 starts at 200. A page wider than the view
        // starts at the gap and is moved by the horizontal bar.
        const int left = std::max(gap, (viewport()->width() - page.width()) / 2) -
                         horizontalScrollBar()->value();
        // Skips the pages above the view: with pages of 800, a gap of 12 and the bar at 2000,
        // (2000 - 12) / 812 gives 2, so drawing begins with the third page.
        const int first = std::max(0, (top - gap) / step);
        const QRect source = fFrame.PageRect();
        for (int i = first; i < fFrame.PageCount(); ++i) {
            const int y = gap + i * step - top;
            // y grows with i, so the pages after this one lie below the view as well.
            if (y > viewport()->height())
                break;
            const QRect target(left, y, page.width(), page.height());
            // The shadow goes first, 3 pixels to the lower right, so the white sheet covers all
            // but its edge.
            painter.fillRect(target.translated(3, 3), QColor(0x50, 0x50, 0x50));
            painter.fillRect(target, Qt::white);
            // Clip, offset and scale belong to this page; without save and restore they would pile
            // up on the next one.
            painter.save();
            painter.setClipRect(target);
            painter.translate(target.topLeft());
            // Pictures are recorded in the units of the 300 dpi sheet; this maps the sheet onto
            // its rectangle on the screen.
            painter.scale(double(page.width()) / source.width(),
                          double(page.height()) / source.height());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.drawPicture(0, 0, fFrame.Page(i));
            painter.restore();
        }
    }

private:
    TPrintPreviewFrame& fFrame;
    TScaleMode fMode = smPageWidth;
    int fPercent = 100;
    QString fMessage;
};

// The controls are built before the registry values are read, as those are set into them. The data
// tree is held by a shared pointer because a renderer may go on reading it after the frame has
// taken a new one.
TPrintPreviewFrame::TPrintPreviewFrame(QWidget* parent)
    : QWidget(parent), fRenderData(std::make_shared<TTreeFilerNode>())
{
    setObjectName(QStringLiteral("PrintPreviewFrame"));
    BuildControls();
    fSliceTimer.setSingleShot(true);
    // An interval of 0 returns to the event loop between two slices, so input and painting get
    // their turn.
    fSliceTimer.setInterval(0);
    connect(&fSliceTimer, &QTimer::timeout, this, &TPrintPreviewFrame::RenderSlice);
    fProgressTimer.setSingleShot(true);
    // The progress box appears only for a rendering that lasts longer than this.
    fProgressTimer.setInterval(ProgressDelayMs);
    connect(&fProgressTimer, &QTimer::timeout, this, &TPrintPreviewFrame::ShowProgress);
    // The preview follows about 1.1 s after the last keystroke in a field.
    fFieldTimer.setInterval(100);
    connect(&fFieldTimer, &QTimer::timeout, this, [this] {
        // The timer repeats every 100 ms and the eleventh tick acts. FieldChanged sets the count
        // back to 0, so typing on puts the rendering off.
        if (++fFieldTicks < 11)
            return;
        fFieldTimer.stop();
        RenderPreview();
        if (OnFieldChanged)
            OnFieldChanged();
    });
    AskPdfFileName = [](QWidget* owner, const QString& suggested) {
        TSaveBox box;
        box.Kind = TFileKind::Pdf;
        box.Title = QStringLiteral("Save PDF file...");
        box.Filters = QStringList{QStringLiteral("Portable Document Files (*.pdf)")};
        box.ProposedName = suggested;
        return AskSaveFile(owner, box);
    };
    OpenPdf = [](const QString& fileName) {
        return OpenFileWithDesktop(fileName, QStringLiteral("application/pdf"));
    };
    const TRegistry registry(RegistryKey);
    // A missing value, or an index the list does not have, leaves the combo at its default.
    if (const auto layout = registry.ReadInteger(QStringLiteral("InvoiceLayout")))
        if (*layout >= 0 && *layout < cbLayout->count())
            cbLayout->setCurrentIndex(*layout);
    if (const auto vat = registry.ReadInteger(QStringLiteral("VATOptions")))
        if (*vat >= 0 && *vat < cbVATOptions->count())
            cbVATOptions->setCurrentIndex(*vat);
    if (const auto us = registry.ReadBool(QStringLiteral("USAddress"))) {
        // toggled is also sent for a change from code, unlike the activated signal the two combos
        // use. Unblocked, this line would render and write the registry.
        const QSignalBlocker block(cbUSAddress);
        cbUSAddress->setChecked(*us);
    }
    UpdateButtons();
}

TPrintPreviewFrame::~TPrintPreviewFrame()
{
    fSliceTimer.stop();
    fProgressTimer.stop();
    // Each waits for its plug-in's reading, which the program cannot stop, before finalising,
    // unless the reading was left running at the program's end.
    fRenderer.reset();
    fRetired.clear();
}

// Gives the tree out for writing and blocks the caller until no reading uses it. Do not keep the
// reference: LeaveReadingsRunning and HandData may put a new tree in its place.
TTreeFilerNode& TPrintPreviewFrame::RenderData()
{
    // The caller changes the tree: no start may still be reading it.
    if (fRenderer)
        fRenderer->WaitForStart();
    for (const auto& retired : fRetired)
        retired->WaitForStart();
    return *fRenderData;
}

// Puts the pages with their bar on the left and the settings column on the right, then connects
// the controls. The view is made first, as ScaleModeChanged at the end already sends it a scale.
void TPrintPreviewFrame::BuildControls()
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    fView = new TPreviewPages(*this, this);
    left->addWidget(fView, 1);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlBottom"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, BgrColor(BarColor));
    bar->setPalette(barPalette);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(ScaleSizeToDPI(6), ScaleSizeToDPI(4), ScaleSizeToDPI(6),
                               ScaleSizeToDPI(4));
    auto* close = new QPushButton(QStringLiteral("Close preview"), bar);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, [this] {
        // Just hides the frame; ShowReportPreview finds the same one again the next time.
        hide();
        if (OnClose)
            OnClose();
    });
    barRow->addStretch(1);
    barRow->addWidget(close);
    left->addWidget(bar);
    outer->addLayout(left, 1);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    // The column scrolls where the window is low (a small screen at a large scale): its boxes
    // keep the height their texts need instead of being squashed into lines that cut them.
    auto* columnScroll = new QScrollArea(this);
    columnScroll->setObjectName(QStringLiteral("sbSettings"));
    columnScroll->setFrameShape(QFrame::NoFrame);
    columnScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    columnScroll->setWidgetResizable(true);
    columnScroll->setFixedWidth(ScaleSizeToDPI(201));
    columnScroll->viewport()->setAutoFillBackground(true);
    columnScroll->viewport()->setPalette(white);
    auto* column = new QVBoxLayout(panel);
    const int m = ScaleSizeToDPI(8);
    column->setContentsMargins(m, m, m, m);
    column->setSpacing(ScaleSizeToDPI(4));
    // Returns the plain QWidget pointer, which is why the callers cast back to the type they have
    // just created.
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    btnPrint = static_cast<QPushButton*>(
        named(new QPushButton(QStringLiteral("Print..."), panel), "btnPrint"));
    btnPDF = static_cast<QPushButton*>(
        named(new QPushButton(QStringLiteral("PDF..."), panel), "btnPDF"));
    cbOpenPDF = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("Open PDF after export"), panel), "cbOpenPDF"));
    cbOpenPDF->setChecked(true);
    auto* setup = named(new QPushButton(QStringLiteral("Printer settings..."), panel), "Button1");
    column->addWidget(btnPrint);
    column->addWidget(btnPDF);
    column->addWidget(cbOpenPDF);
    column->addWidget(setup);
    column->addSpacing(m);
    column->addWidget(new QLabel(QStringLiteral("Template:"), panel));
    cbTemplates = static_cast<QComboBox*>(named(new QComboBox(panel), "cbTemplates"));
    column->addWidget(cbTemplates);
    column->addWidget(new QLabel(QStringLiteral("Scale Mode:"), panel));
    cbScaleMode = static_cast<QComboBox*>(named(new QComboBox(panel), "cbScaleMode"));
    // ScaleModeChanged goes by these texts, not by their position. Another percentage needs no
    // more than its text here, while a renamed mode has to be changed there too.
    cbScaleMode->addItems({"Full Page", "Page Width", "Use Auto Scale", "25%", "50%", "75%", "100%",
                           "150%", "200%", "250%", "300%"});
    cbScaleMode->setCurrentIndex(1);
    column->addWidget(cbScaleMode);

    pnlInvoiceSettings = named(new QWidget(panel), "pnlInvoiceSettings");
    auto* invoice = new QVBoxLayout(pnlInvoiceSettings);
    invoice->setContentsMargins(0, m, 0, 0);
    invoice->setSpacing(ScaleSizeToDPI(4));
    auto* heading = new QLabel(QStringLiteral("Invoice settings:"), pnlInvoiceSettings);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    invoice->addWidget(heading);
    invoice->addWidget(new QLabel(QStringLiteral("Invoice lay-out:"), pnlInvoiceSettings));
    cbLayout = static_cast<QComboBox*>(named(new QComboBox(pnlInvoiceSettings), "cbLayout"));
    // The index is the value handed to the plug-in, the registry and the report's fields, so the
    // order must stay as it is. The same goes for the VAT options below.
    cbLayout->addItems({"Summary only", "Details only", "Summary and details"});
    invoice->addWidget(cbLayout);
    invoice->addWidget(new QLabel(QStringLiteral("VAT options"), pnlInvoiceSettings));
    cbVATOptions =
        static_cast<QComboBox*>(named(new QComboBox(pnlInvoiceSettings), "cbVATOptions"));
    cbVATOptions->addItems({"VAT in total only", "VAT in column and total", "No VAT"});
    invoice->addWidget(cbVATOptions);
    cbUSAddress = static_cast<QCheckBox*>(
        named(new QCheckBox(QStringLiteral("Use US address notation"), pnlInvoiceSettings),
              "cbUSAddress"));
    invoice->addWidget(cbUSAddress);
    // Hidden until SetInvoiceSettings; InvoiceSettings takes this state as its answer.
    pnlInvoiceSettings->setVisible(false);
    column->addWidget(pnlInvoiceSettings);

    pnlFields = named(new QWidget(panel), "pnlFields");
    fFieldsLayout = new QVBoxLayout(pnlFields);
    fFieldsLayout->setContentsMargins(0, m, 0, 0);
    fFieldsLayout->setSpacing(ScaleSizeToDPI(4));
    lbFieldsHeader = new QLabel(QStringLiteral("Invoice Options"), pnlFields);
    lbFieldsHeader->setObjectName(QStringLiteral("lbFieldsHeader"));
    lbFieldsHeader->setFont(bold);
    fFieldsLayout->addWidget(lbFieldsHeader);
    pnlFields->setVisible(false);
    column->addWidget(pnlFields);
    column->addStretch(1);
    columnScroll->setWidget(panel);
    outer->addWidget(columnScroll);

    connect(btnPrint, &QPushButton::clicked, this, &TPrintPreviewFrame::PrintClicked);
    connect(btnPDF, &QPushButton::clicked, this, &TPrintPreviewFrame::PdfClicked);
    connect(static_cast<QPushButton*>(setup), &QPushButton::clicked, this,
            &TPrintPreviewFrame::PrinterSettingsClicked);
    // activated comes from the user's choice alone, so refilling the list from code does not start
    // a rendering.
    connect(cbTemplates, &QComboBox::activated, this, [this] {
        RenderPreview();
        if (OnFieldChanged)
            OnFieldChanged();
    });
    connect(cbScaleMode, &QComboBox::currentIndexChanged, this,
            &TPrintPreviewFrame::ScaleModeChanged);
    connect(cbLayout, &QComboBox::activated, this, [this] { SettingsChanged(cbLayout); });
    connect(cbVATOptions, &QComboBox::activated, this, [this] { SettingsChanged(cbVATOptions); });
    // toggled fires for code as well, so a setChecked on this box needs a signal blocker around
    // it.
    connect(cbUSAddress, &QCheckBox::toggled, this, [this] { SettingsChanged(cbUSAddress); });
    // The index was set before the connection was made, so the view gets its first scale through
    // this call.
    ScaleModeChanged();
}

// Fills the template list for the type and shows the invoice settings for rtInvoice alone. Nothing
// is rendered yet; that is left to UpdatePreview.
void TPrintPreviewFrame::SetRendererType(THourvaneTemplateType type)
{
    fRendererType = type;
    cbTemplates->clear();
    // Entries keep the plug-in's file name: the index moves when the folder is listed anew.
    for (const auto& [name, index] : GetTemplates(type))
        cbTemplates->addItem(name, TemplateFiles().value(index));
    // Without templates the index is -1, at which RenderPreview stops with an empty view.
    cbTemplates->setCurrentIndex(cbTemplates->count() > 0 ? 0 : -1);
    SetInvoiceSettings(type == rtInvoice);
}

bool TPrintPreviewFrame::InvoiceSettings() const
{
    // isHidden looks at the panel's own state. isVisible would also be false while the whole frame
    // is hidden, and the invoice settings would then be left out of the data.
    return !pnlInvoiceSettings->isHidden();
}

void TPrintPreviewFrame::SetInvoiceSettings(bool visible)
{
    pnlInvoiceSettings->setVisible(visible);
}

bool TPrintPreviewFrame::OpenPDFAfterExport() const
{
    return cbOpenPDF->isChecked();
}

// Brings the controls in line with fFields and renders. The template named in fFields comes first,
// or defaultTemplate where that field is empty. If the name is not in the list, the entry chosen
// before stays, or else the first one.
void TPrintPreviewFrame::UpdatePreview(const QString& defaultTemplate)
{
    RefreshDLLList();
    const QString chosen = cbTemplates->currentData().toString();
    {
        // The list anew (plug-ins come and go), the chosen entry kept by its file.
        const QSignalBlocker block(cbTemplates);
        cbTemplates->clear();
        for (const auto& [name, index] : GetTemplates(fRendererType))
            cbTemplates->addItem(name, TemplateFiles().value(index));
        const int kept = cbTemplates->findData(chosen);
        cbTemplates->setCurrentIndex(kept >= 0 ? kept : (cbTemplates->count() > 0 ? 0 : -1));
    }
    QString name = FieldValue(fFields, QStringLiteral("TemplateDLL"));
    if (name.isEmpty())
        name = defaultTemplate;
    if (!name.isEmpty()) {
        const int index = cbTemplates->findText(name);
        if (index >= 0)
            cbTemplates->setCurrentIndex(index);
    }
    {
        // These values come from the report, not from the user. A signal here could render too
        // early and save them in the registry as the user's own choice.
        const QSignalBlocker blockLayout(cbLayout);
        const QSignalBlocker blockVat(cbVATOptions);
        const QSignalBlocker blockUs(cbUSAddress);
        // A missing or unreadable field keeps what the combo shows, and the check below drops an
        // index outside the list: "7" with three entries changes nothing.
        const int layout =
            ReadInt(FieldValue(fFields, QStringLiteral("InvoiceLayout")), cbLayout->currentIndex());
        if (layout >= 0 && layout < cbLayout->count())
            cbLayout->setCurrentIndex(layout);
        const int vat = ReadInt(FieldValue(fFields, QStringLiteral("VATOptions")),
                                cbVATOptions->currentIndex());
        if (vat >= 0 && vat < cbVATOptions->count())
            cbVATOptions->setCurrentIndex(vat);
        // Stored inverted: "False" means the US notation is on.
        const QString us = FieldValue(fFields, QStringLiteral("USAddressSettings"));
        // Empty means the report has no stored choice, so the box keeps its state.
        if (!us.isEmpty())
            cbUSAddress->setChecked(us == QLatin1String("False"));
    }
    // No longer equal to the chosen file, so RenderPreview builds the field editors anew from
    // fFields even for the same template.
    fLastTemplate.clear();
    pnlFields->setVisible(false);
    fPDFFileName.clear();
    RenderPreview();
}

// Turns the entry's file name into its present index at each call, since RefreshDLLList may have
// moved it. The result is -1 without an entry or when the file is no longer listed.
int TPrintPreviewFrame::ChosenTemplateIndex() const
{
    const QString file = cbTemplates->currentData().toString();
    return file.isEmpty() ? -1 : static_cast<int>(TemplateFiles().indexOf(file));
}

// Starts from nothing each time: the old job and its pages go, the settings are written, the
// layout is loaded and its fields are read, and then StartRendering takes over.
void TPrintPreviewFrame::RenderPreview()
{
    // A newer request ends the running one: its plug-in is finalised before the next starts.
    fSliceTimer.stop();
    DropRenderer();
    fPages.clear();
    fLoadError.clear();
    // No job is under way until StartRendering sets this to false; DataReady and RenderSlice
    // return early while it is true.
    fDone = true;
    fView->SetMessage(QString());
    // RetiredStartEnded sees fRenderAgain and calls this method again as soon as fRetired is
    // empty.
    if (!fRetired.empty()) {
        // The host draws one layout at a time: this one starts once the dropped one is done.
        fRenderAgain = true;
        fView->SetMessage(QStringLiteral("Preparing the preview..."));
        fView->Relayout();
        UpdateButtons();
        return;
    }
    fRenderAgain = false;
    if (cbTemplates->currentIndex() < 0) {
        fView->Relayout();
        UpdateButtons();
        return;
    }
    if (InvoiceSettings()) {
        // The tree can be written at this point: the old renderer is gone and fRetired is empty,
        // so no reading is under way.
        fRenderData->WriteInteger(QStringLiteral("InvoiceLayout"), cbLayout->currentIndex());
        fRenderData->WriteInteger(QStringLiteral("VATOptions"), cbVATOptions->currentIndex());
        fRenderData->WriteBool(QStringLiteral("USAddress"), cbUSAddress->isChecked());
    }
    const int index = ChosenTemplateIndex();
    // index may be -1 here; the test below refuses it before InitializeTemplate is reached.
    fRenderer = std::make_unique<THourvaneTemplate>(index, fRenderData);
    QString error;
    if (index < 0 || !fRenderer->InitializeTemplate(&error)) {
        // Old pages would print as current: the preview empties and says why.
        fRenderer.reset();
        EndRendering(error.isEmpty() ? QStringLiteral("The layout could not be loaded.") : error);
        return;
    }
    const QString chosen = cbTemplates->currentData().toString();
    // The editors are rebuilt for another template only. Doing it at every rendering would delete
    // the edit the user is typing in.
    if (chosen != fLastTemplate)
        BuildTemplateFields(fRenderer->TemplateInfo(3), fRenderer->TemplateInfo(4));
    // After the rebuild, so the values of the new editors are the ones written, and before
    // StartRendering, whose thread reads the tree.
    ReadFieldEditors();
    WriteFrameFields();
    fLastTemplate = chosen;
    StartRendering();
}

// Gets rid of the current renderer without waiting for its plug-in.
void TPrintPreviewFrame::DropRenderer()
{
    if (fRenderer && fRenderer->Starting()) {
        // Its plug-in still reads the data and cannot be stopped: it ends on its own.
        fRenderer->CancelStart();
        // It stays alive in the list until RetiredStartEnded finds its reading done.
        fRetired.push_back(std::move(fRenderer));
    }
    // Does nothing if the renderer was moved away just above; otherwise it is destroyed here.
    fRenderer.reset();
    fDataPending = false;
}

// Gives the whole sheet and the part to print on, both in dots at the printer's present
// resolution. It also switches the printer to full page, so that positions count from the corner
// of the sheet.
void TPrintPreviewFrame::DeviceRects(QPrinter& printer, QRect& pageRect, QRect& printRect) const
{
    printer.setFullPage(true);
    const int dpiX = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    pageRect = layout.fullRectPixels(dpiX);
    const QMarginsF minimum = layout.minimumMargins();
    // Points, 72 to the inch, into dots, rounded up so that a margin does not shrink: 18 points at
    // 300 dpi are 75 dots.
    const auto pixels = [&](double points) { return int(std::ceil(points * dpiX / 72.0)); };
    // Half an inch rounded up, 150 dots at 300 dpi, is the least margin on each side: a device
    // minimum of 75 still gives 150, one of 200 gives 200.
    const int half = (dpiX + 1) / 2;
    const int left = std::max(half, pixels(minimum.left()));
    const int top = std::max(half, pixels(minimum.top()));
    const int right = std::max(half, pixels(minimum.right()));
    const int bottom = std::max(half, pixels(minimum.bottom()));
    printRect = pageRect.adjusted(left, top, -right, -bottom);
}

// Made on first use and then kept, so what is chosen in the page setup holds for both the preview
// and the print.
QPrinter& TPrintPreviewFrame::Printer()
{
    if (!fPrinter) {
        fPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        fPrinter->setResolution(300);
        fPrinter->setFullPage(true);
    }
    return *fPrinter;
}

void TPrintPreviewFrame::StartRendering()
{
    // The preview's page: the printer's sheet at 300 dots an inch.
    QPrinter& printer = Printer();
    // The preview borrows the printer for its sheet size; restoring the resolution keeps the 300
    // dots out of the print.
    const int keep = printer.resolution();
    printer.setResolution(300);
    DeviceRects(printer, fPageRect, fPrintRect);
    printer.setResolution(keep);
    fDone = false;
    UpdateButtons();
    // The data's text and the layout's reading of it run on a thread of their own; page 1
    // follows as soon as they are done, the rest from the event loop.
    const int generation = ++fGeneration;
    QString error;
    if (!fRenderer->StartData(
            this, [this, generation] { DataReady(generation); }, &error)) {
        fRenderer.reset();
        EndRendering(error);
        return;
    }
    fDataPending = true;
    fView->SetMessage(QStringLiteral("Preparing the preview..."));
    // Single shot: a job that ends earlier stops it in EndRendering and the box does not appear.
    fProgressTimer.start();
}

// Runs for the answer of each start, and by hand from FinishRendering. The late answer of a start
// already handled finds fDataPending false and does no more than tidy up the retired renderers.
void TPrintPreviewFrame::DataReady(int generation)
{
    if (generation != fGeneration || !fDataPending) {
        RetiredStartEnded();
        return;
    }
    fDataPending = false;
    if (!fRenderer || fDone)
        return;
    fView->SetMessage(QString());
    RenderSlice();
}

// Destroys the retired renderers whose reading has ended. When the last one goes, the rendering
// that RenderPreview put off is started.
void TPrintPreviewFrame::RetiredStartEnded()
{
    for (auto it = fRetired.begin(); it != fRetired.end();)
        it = (*it)->Starting() ? std::next(it) : fRetired.erase(it);
    if (fRetired.empty() && fRenderAgain)
        RenderPreview();
}

void TPrintPreviewFrame::ShowProgress()
{
    if (!Rendering())
        return;
    if (!fProgress) {
        // Told nothing through setValue: a modal box's setValue would run the event loop
        // inside the rendering's slice.
        fProgress = new QProgressDialog(this);
        fProgress->setObjectName(QStringLiteral("PreviewProgress"));
        fProgress->setWindowTitle(QStringLiteral("Print preview"));
        fProgress->setCancelButtonText(QStringLiteral("Cancel"));
        // An empty range shows a busy bar, as the number of pages is unknown until the last one is
        // drawn.
        fProgress->setRange(0, 0);
        fProgress->setAutoClose(false);
        fProgress->setAutoReset(false);
        fProgress->setMinimumDuration(0);
        fProgress->setWindowModality(Qt::WindowModal);
        // The box is hidden and used again, not deleted. The test keeps a cancel that comes after
        // the job's end from throwing away finished pages.
        connect(fProgress, &QProgressDialog::canceled, this, [this] {
            if (Rendering())
                CancelRendering();
        });
    }
    // The page named is the one about to be drawn: with 4 pages done it says page 5.
    fProgress->setLabelText(fDataPending || PageCount() == 0
                                ? QStringLiteral("Reading the report...")
                                : QStringLiteral("Drawing page %1...").arg(PageCount() + 1));
    fProgress->show();
}

void TPrintPreviewFrame::CancelRendering()
{
    // A print or PDF command that was waiting for the pages is given up along with them.
    fAfterRendering = TAfterRendering::arNone;
    fSliceTimer.stop();
    DropRenderer();
    fRenderAgain = false;
    // A part of the report must not pass for the whole. The message given to EndRendering also
    // lands in fLoadError, which keeps "Print..." and "PDF..." disabled until the next rendering.
    fPages.clear();
    EndRendering(QStringLiteral("The preview was cancelled."));
}

// Draws at least one page, goes on until SliceMs is used up, and then leaves the next turn to the
// zero timer. Pages are drawn strictly in order, PageCount() being the index of the next one.
void TPrintPreviewFrame::RenderSlice()
{
    if (!fRenderer || fDone || fDataPending)
        return;
    QElapsedTimer clock;
    clock.start();
    const int before = PageCount();
    do {
        QPicture picture;
        bool more = false;
        bool ok = false;
        QString error;
        {
            // The inner block ends the painter, and with it the recording, before the picture is
            // moved into the list.
            QPainter painter(&picture);
            ok = fRenderer->DoAddPage(PageCount(), painter, fPageRect, fPrintRect, more, &error);
        }
        if (!ok) {
            // After a failure no page is kept, so the view shows the error instead of an
            // incomplete report.
            fPages.clear();
            EndRendering(error);
            return;
        }
        // Set to the whole sheet, whatever part of it the layout drew on.
        picture.setBoundingRect(fPageRect);
        fPages.push_back(std::move(picture));
        if (!more) {
            EndRendering(QString());
            return;
        }
    } while (clock.elapsed() < SliceMs);
    // Scroll ranges are updated for the first pages and then once per 50: going from 48 to 51
    // pages changes the quotient from 0 to 1, going from 51 to 60 does not. EndRendering does the
    // final update.
    if (before == 0 || PageCount() / 50 != before / 50)
        fView->Relayout();
    if (fProgress && fProgress->isVisible())
        fProgress->setLabelText(QStringLiteral("Drawing page %1...").arg(PageCount() + 1));
    fSliceTimer.start();
}

// Ends a job, with an empty error for success. The error also decides, through fLoadError, whether
// the buttons are usable.
void TPrintPreviewFrame::EndRendering(const QString& error)
{
    fDone = true;
    fProgressTimer.stop();
    if (fProgress)
        fProgress->hide();
    fLoadError = error;
    fView->SetMessage(error);
    fView->Relayout();
    UpdateButtons();
    Q_EMIT RenderingFinished();
    // Taken and cleared before it is used, so a waiting command runs once; after a failure it is
    // dropped.
    const TAfterRendering after = fAfterRendering;
    fAfterRendering = TAfterRendering::arNone;
    if (after != TAfterRendering::arNone && error.isEmpty())
        QTimer::singleShot(0, this,
                           after == TAfterRendering::arPrint ? &TPrintPreviewFrame::PrintClicked
                                                             : &TPrintPreviewFrame::PdfClicked);
}

// Draws the remaining pages without returning to the event loop. Each pass takes the step the job
// is at: wait for retired readings, wait for its own reading, or draw a slice.
void TPrintPreviewFrame::FinishRendering()
{
    fSliceTimer.stop();
    while (Rendering()) {
        if (!fRetired.empty() || fRenderAgain) {
            for (const auto& retired : fRetired)
                retired->WaitForStart();
            // With the waits above done this empties fRetired, and a rendering that was put off
            // starts here.
            RetiredStartEnded();
        } else if (fDataPending) {
            fRenderer->WaitForStart();
            // Called directly instead of waiting for the callback; should that still come,
            // DataReady finds nothing pending.
            DataReady(fGeneration);
        } else {
            RenderSlice();
        }
    }
    // A slice that did not finish has started the timer again; nothing is left for it to draw.
    fSliceTimer.stop();
}

// Stops the timers and lets plug-ins that are still reading carry on, so that destroying the frame
// need not wait for them.
void TPrintPreviewFrame::LeaveReadingsRunning()
{
    // Also read by HandData, whose renderer is local to a print or PDF command and cannot be
    // reached from here.
    fLeaveReadings = true;
    fSliceTimer.stop();
    fFieldTimer.stop();
    fProgressTimer.stop();
    bool left = false;
    if (fRenderer)
        left = fRenderer->LeaveStartRunning();
    // The call stands before the || so that each retired renderer is asked, even once left is
    // true.
    for (const auto& retired : fRetired)
        left = retired->LeaveStartRunning() || left;
    // Nothing here may write the tree a left reading still reads.
    if (left)
        fRenderData = std::make_shared<TTreeFilerNode>();
}

// The buttons are usable while pages are still being drawn too; PrintClicked and PdfClicked then
// note the wish in fAfterRendering and wait.
void TPrintPreviewFrame::UpdateButtons()
{
    const bool usable = fRenderer != nullptr && fLoadError.isEmpty();
    btnPrint->setEnabled(usable);
    btnPDF->setEnabled(usable);
}

// Builds one editor for each field the template declares. fieldList holds names with optional
// defaults, separated by semicolons, and kindList the matching kinds by position: "filename",
// "color", "list:" with its items, or anything else for plain text.
void TPrintPreviewFrame::BuildTemplateFields(const QString& fieldList, const QString& kindList)
{
    // Deleted at once, so the old editors are gone before new ones take the same object names. The
    // heading belongs to the panel and stays.
    for (QWidget* w : pnlFields->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != lbFieldsHeader)
            delete w;
    fFieldEdit.clear();
    fFieldEditNames.clear();
    if (fieldList.isEmpty()) {
        pnlFields->setVisible(false);
        return;
    }
    pnlFields->setVisible(false);
    const QStringList entries = fieldList.split(QLatin1Char(';'));
    const QStringList kinds = kindList.split(QLatin1Char(';'));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& entry = entries[i];
        // Split at the first equals sign: "Title=Hours" gives the name "Title" and the default
        // "Hours"; an entry without the sign is a name with no default.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? entry : entry.left(eq);
        const QString fallback = eq < 0 ? QString() : entry.mid(eq + 1);
        // The value stored with the report comes first; the template's default steps in when that
        // is missing or empty.
        QString value = FieldValue(fFields, name);
        if (value.isEmpty())
            value = fallback;
        // A kind list shorter than the field list is allowed: the fields beyond it become text
        // edits.
        const QString kindText =
            i < kinds.size() && !kinds[i].isEmpty() ? kinds[i] : QStringLiteral("text");
        // Lower case serves the comparison only; list items are cut from kindText further down, so
        // they keep their spelling.
        const QString kind = kindText.toLower();
        auto* label = new QLabel(name, pnlFields);
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        fFieldsLayout->addWidget(label);
        QWidget* editor = nullptr;
        if (kind == QLatin1String("filename")) {
            auto* box = new QWidget(pnlFields);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(2);
            auto* edit = new QLineEdit(value, box);
            // ReadFieldEditors finds the edit inside its box by this name.
            edit->setObjectName(QStringLiteral("FileName"));
            auto* browse = new QToolButton(box);
            browse->setText(QStringLiteral("..."));
            row->addWidget(edit, 1);
            row->addWidget(browse);
            connect(browse, &QToolButton::clicked, this, [this, edit] {
                // An empty field starts browsing in the templates folder, a filled one at its
                // present file.
                const QString start = edit->text().isEmpty() ? TemplatesFolder() : edit->text();
                const QString file = QFileDialog::getOpenFileName(this, QString(), start);
                if (!file.isEmpty())
                    edit->setText(file);
            });
            connect(edit, &QLineEdit::textChanged, this, &TPrintPreviewFrame::FieldChanged);
            box->setProperty("hvKind", QStringLiteral("filename"));
            editor = box;
        } else if (kind == QLatin1String("color")) {
            auto* button = new TColorPickerButton(pnlFields);
            button->SetCustomText(QStringLiteral("Custom"));
            button->SetDefaultText(QStringLiteral("Standard"));
            button->SetPopupSpacing(8);
            button->SetFlat(true);
            button->SetShowSystemColors(true);
            bool ok = false;
            // Colours are stored as decimal numbers, which is how ReadFieldEditors writes them;
            // text that is no number shows light grey.
            const int colour = value.trimmed().toInt(&ok);
            button->SetSelectionColor(ok ? static_cast<TColor>(colour) : TColor(0xC0C0C0));
            button->setMinimumHeight(ScaleSizeToDPI(22));
            button->OnChange = [this](QObject*) { FieldChanged(); };
            button->setProperty("hvKind", QStringLiteral("color"));
            editor = button;
        } else if (kind.startsWith(QLatin1String("list:"))) {
            auto* combo = new QComboBox(pnlFields);
            // Drops the 5 characters of "list:", so "list:Left|Right" offers "Left" and "Right".
            const QStringList items = kindText.mid(5).split(QLatin1Char('|'));
            combo->addItems(items);
            const qsizetype at = items.indexOf(value);
            // A value the list does not offer selects the first item, and that is what
            // ReadFieldEditors then stores.
            combo->setCurrentIndex(at >= 0 ? static_cast<int>(at) : 0);
            // Connected after the index is set, so filling the combo does not count as a change by
            // the user.
            connect(combo, &QComboBox::currentIndexChanged, this,
                    &TPrintPreviewFrame::FieldChanged);
            combo->setProperty("hvKind", QStringLiteral("list"));
            editor = combo;
        } else {
            auto* edit = new QLineEdit(value, pnlFields);
            edit->setCursorPosition(0);
            connect(edit, &QLineEdit::textChanged, this, &TPrintPreviewFrame::FieldChanged);
            edit->setProperty("hvKind", QStringLiteral("text"));
            editor = edit;
        }
        editor->setObjectName(QStringLiteral("Field%1").arg(i));
        fFieldsLayout->addWidget(editor);
        fFieldsLayout->addSpacing(ScaleSizeToDPI(4));
        // The editor and its name go to the same position in two lists; ReadFieldEditors pairs
        // them by index.
        fFieldEdit.push_back(editor);
        fFieldEditNames.append(name);
    }
    pnlFields->setVisible(!fFieldEdit.empty());
}

// Stores each value twice: in fFields under the field's name, and in the data tree under its
// position, as Field0, Field1 and so on.
void TPrintPreviewFrame::ReadFieldEditors()
{
    // Asks for the panel's own state, so the values are also read while the whole frame is hidden.
    if (pnlFields->isHidden())
        return;
    for (size_t i = 0; i < fFieldEdit.size(); ++i) {
        QWidget* editor = fFieldEdit[i];
        QString value;
        // The file name editor is a plain box around its edit, so it fails the three casts and is
        // found through its child.
        if (auto* button = qobject_cast<TColorPickerButton*>(editor))
            value = QString::number(button->SelectionColor());
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            value = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            value = edit->text();
        else if (auto* file = editor->findChild<QLineEdit*>(QStringLiteral("FileName")))
            value = file->text();
        SetFieldValue(fFields, fFieldEditNames[static_cast<qsizetype>(i)], value);
        fRenderData->WriteString(QStringLiteral("Field%1").arg(i), value);
    }
}

// The counterpart of the reading in UpdatePreview, so the names here and there must agree. The
// template is stored by its shown name, as UpdatePreview searches the list by text.
void TPrintPreviewFrame::WriteFrameFields()
{
    SetFieldValue(fFields, QStringLiteral("TemplateDLL"), cbTemplates->currentText());
    SetFieldValue(fFields, QStringLiteral("InvoiceLayout"),
                  QString::number(cbLayout->currentIndex()));
    SetFieldValue(fFields, QStringLiteral("VATOptions"),
                  QString::number(cbVATOptions->currentIndex()));
    // Stored inverted, as files written before expect.
    SetFieldValue(fFields, QStringLiteral("USAddressSettings"),
                  cbUSAddress->isChecked() ? QStringLiteral("False") : QStringLiteral("True"));
}

// Restarts both the count and the current tick, so the full delay runs from this change.
void TPrintPreviewFrame::FieldChanged()
{
    fFieldTicks = 0;
    fFieldTimer.start();
}

// RenderPreview has stored the settings with the report through WriteFrameFields, if the layout
// loaded. Here the one control that changed is saved in the registry too, where the next frame
// picks it up as its default.
void TPrintPreviewFrame::SettingsChanged(QObject* sender)
{
    RenderPreview();
    const TRegistry registry(RegistryKey);
    if (sender == cbLayout)
        registry.WriteInteger(QStringLiteral("InvoiceLayout"), cbLayout->currentIndex());
    else if (sender == cbVATOptions)
        registry.WriteInteger(QStringLiteral("VATOptions"), cbVATOptions->currentIndex());
    else if (sender == cbUSAddress)
        registry.WriteBool(QStringLiteral("USAddress"), cbUSAddress->isChecked());
}

// "Use Auto Scale" is treated like "Full Page". The other texts are percentages: "75%" loses its
// sign and becomes 75, and 100 stands in for a text that is no number.
void TPrintPreviewFrame::ScaleModeChanged()
{
    const QString text = cbScaleMode->currentText();
    if (text == QLatin1String("Full Page") || text == QLatin1String("Use Auto Scale"))
        fView->SetScale(TPreviewPages::smFullPage, 100);
    else if (text == QLatin1String("Page Width"))
        fView->SetScale(TPreviewPages::smPageWidth, 100);
    else
        fView->SetScale(TPreviewPages::smScale, ReadInt(QString(text).remove('%'), 100));
}

void TPrintPreviewFrame::PrinterSettingsClicked()
{
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
    // Rendered anew whichever way the dialog was closed, since StartRendering takes the sheet from
    // this printer.
    RenderPreview();
}

// The name set for the frame comes first, then the one the layout proposes; without a renderer it
// is empty.
QString TPrintPreviewFrame::SuggestedPdfName() const
{
    if (!fFileName.trimmed().isEmpty())
        return fFileName.trimmed() + QStringLiteral(".pdf");
    return fRenderer ? fRenderer->PDFFileName() : QString();
}

void TPrintPreviewFrame::PrintClicked()
{
    if (!fRenderer)
        return;
    if (Rendering()) {
        // The dialog offers the pages to print: it opens once they are all drawn, the
        // progress box showing meanwhile.
        fAfterRendering = TAfterRendering::arPrint;
        ShowProgress();
        return;
    }
    // A rendering that failed or was cancelled leaves no pages, and then there is nothing to
    // offer.
    if (PageCount() == 0)
        return;
    QPrinter& printer = Printer();
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, PageCount());
    dialog.setFromTo(1, PageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = 1;
    int to = PageCount();
    if (printer.printRange() == QPrinter::PageRange) {
        // A 0 from the printer means no limit was set. With 12 pages, a choice of 3 to 20 becomes
        // 3 to 12.
        from = std::max(1, printer.fromPage());
        to = printer.toPage() > 0 ? std::min(PageCount(), printer.toPage()) : PageCount();
    }
    QString error;
    // False with an empty error means the user cancelled, which needs no message.
    if (!PrintPages(printer, from, to, &error) && !error.isEmpty())
        TMessageBox::Error(this, QStringLiteral("The report could not be printed: %1").arg(error));
}

// Prints the pages from and to, counted from 1 and both included. False with an empty error stands
// for a cancel.
bool TPrintPreviewFrame::PrintPages(QPrinter& printer, int from, int to, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!fRenderer || !fLoadError.isEmpty())
        return fail(QStringLiteral("No layout is loaded."));
    // PageCount() is final only after this, and the clamping of the range below depends on it.
    FinishRendering();
    from = std::max(1, from);
    to = std::min(to, PageCount());
    if (from > to)
        return fail(QStringLiteral("There are no pages to print."));
    // The pages anew at the printer's resolution; those before the range are drawn where no
    // one sees them, as the layout draws in order.
    THourvaneTemplate renderer(ChosenTemplateIndex(), fRenderData);
    QString reason;
    if (!renderer.InitializeTemplate(&reason))
        return fail(reason);
    QRect pageRect;
    QRect printRect;
    printer.setFullPage(true);
    // The loop below picks the pages itself, so the printer is set back to all pages and the range
    // is not applied twice.
    printer.setFromTo(0, 0);
    printer.setPrintRange(QPrinter::AllPages);
    DeviceRects(printer, pageRect, printRect);
    QProgressDialog progress(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0,
                             to - from + 1, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // HandData needs the box first as a busy indicator, so its text and range are set again
    // afterwards.
    if (!HandData(renderer, progress, &reason))
        return fail(reason);
    progress.setLabelText(QStringLiteral("Printing..."));
    progress.setRange(0, to - from + 1);
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(QStringLiteral("The printer could not be started."));
    bool more = true;
    // index counts from 0: for pages 3 to 5, the indexes 0 and 1 are drawn unseen and 2, 3 and 4
    // go to the printer. The loop stops early if the layout reports no more pages.
    for (int index = 0; more && index < to; ++index) {
        const bool shown = index + 1 >= from;
        if (shown) {
            progress.setValue(index + 1 - from);
            if (progress.wasCanceled()) {
                printer.abort();
                return fail(QString());
            }
            // begin() has already opened the first sheet, so a new one is asked for from the
            // second printed page on.
            if (index + 1 > from)
                printer.newPage();
        }
        // Takes the drawing of a page before the range and is thrown away with this pass. Declared
        // before its painter, so it outlives it.
        QPicture unseen;
        QPainter hidden;
        if (!shown)
            hidden.begin(&unseen);
        const bool ok =
            renderer.DoAddPage(index, shown ? painter : hidden, shown ? pageRect : fPageRect,
                               shown ? printRect : fPrintRect, more, &reason);
        if (!shown)
            hidden.end();
        if (!ok) {
            printer.abort();
            return fail(reason);
        }
    }
    painter.end();
    progress.setValue(to - from + 1);
    return true;
}

// Writes the whole report through a renderer of its own, leaving the preview's pages as they are.
// A false from the page callback tells SaveToPdf to stop.
bool TPrintPreviewFrame::SavePdf(const QString& chosen, QString* error)
{
    if (!fRenderer || !fLoadError.isEmpty()) {
        if (error)
            *error = QStringLiteral("No layout is loaded.");
        return false;
    }
    FinishRendering();
    QProgressDialog progress(QStringLiteral("Writing %1...").arg(QFileInfo(chosen).fileName()),
                             QStringLiteral("Cancel"), 0, std::max(1, PageCount()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    THourvaneTemplate renderer(ChosenTemplateIndex(), fRenderData);
    if (!renderer.InitializeTemplate(error))
        return false;
    if (!HandData(renderer, progress, error)) {
        // HandData leaves the error empty on a cancel. PdfClicked recognises exactly this text and
        // stays silent, so the two must match.
        if (error && error->isEmpty())
            *error = QStringLiteral("Cancelled.");
        return false;
    }
    progress.setLabelText(QStringLiteral("Writing %1...").arg(QFileInfo(chosen).fileName()));
    // HandData has set the range to 0, 0. At least 1 is needed here, since a maximum of 0 would
    // keep the bar in its busy form.
    progress.setRange(0, std::max(1, PageCount()));
    return renderer.SaveToPdf(chosen, error, [&progress](int page) {
        progress.setValue(std::min(page, progress.maximum()));
        return !progress.wasCanceled();
    });
}

// Starts the reading for a print or PDF renderer and waits in a local event loop, so that "Cancel"
// works meanwhile. True means the data is ready; false comes with a reason after a failure and
// with an empty error after a cancel.
bool TPrintPreviewFrame::HandData(THourvaneTemplate& renderer, QProgressDialog& progress,
                                  QString* error)
{
    // What the thread's answer reaches: the loop only while it runs.
    struct TWait
    {
        QEventLoop* Loop = nullptr;
        bool Ready = false;
    };
    // Shared with the callback, which may still run after this method has returned; it then finds
    // Loop null and touches nothing that is gone.
    auto wait = std::make_shared<TWait>();
    QEventLoop loop;
    wait->Loop = &loop;
    if (!renderer.StartData(
            this,
            [wait] {
                // Noted apart from quit(), which has no effect on a loop that is not running yet:
                // an answer that comes before exec() would otherwise be waited for without end.
                wait->Ready = true;
                if (wait->Loop)
                    wait->Loop->quit();
            },
            error))
        return false;
    const QMetaObject::Connection cancel =
        connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    progress.setLabelText(QStringLiteral("Reading the report..."));
    progress.setRange(0, 0);
    progress.show();
    // Ends at the answer, at Cancel, or when the program is ending (its exit ends every loop).
    if (!wait->Ready)
        loop.exec();
    // loop ends with this method, so a later answer must not find it.
    wait->Loop = nullptr;
    disconnect(cancel);
    // The loop ended without an answer: the user cancelled or the program is closing.
    if (!wait->Ready) {
        // At the program's end the reading is not waited for as the renderer goes; it keeps
        // the tree it reads.
        if (fLeaveReadings && renderer.LeaveStartRunning())
            fRenderData = std::make_shared<TTreeFilerNode>();
        else
            renderer.CancelStart();
        // An empty text is the callers' sign of a cancel, so an older one must not be left
        // standing.
        if (error)
            error->clear();
        return false;
    }
    // The answer came, but it may be that the reading itself failed.
    if (!renderer.StartError().isEmpty()) {
        if (error)
            *error = renderer.StartError();
        return false;
    }
    return true;
}

void TPrintPreviewFrame::PdfClicked()
{
    if (!fRenderer)
        return;
    if (Rendering()) {
        // EndRendering calls this method again once the pages are drawn without an error.
        fAfterRendering = TAfterRendering::arPdf;
        ShowProgress();
        return;
    }
    QString chosen = AskPdfFileName(this, SuggestedPdfName());
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // "report.txt" becomes "report.pdf", and "May.total.txt" becomes "May.total.pdf", as
    // completeBaseName drops the last extension alone.
    if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        // The name the dialog confirmed is not the one written: a file of the new name is
        // asked about before it is replaced.
        chosen = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".pdf");
        if (QFileInfo::exists(chosen) &&
            TMessageBox::Question(
                this, QStringLiteral("%1 already exists. Replace it?").arg(chosen),
                TMessageBox::Yes | TMessageBox::No, TMessageBox::No) != TMessageBox::Yes)
            return;
    }
    QString error;
    if (!SavePdf(chosen, &error)) {
        if (error != QLatin1String("Cancelled."))
            TMessageBox::Error(this,
                               QStringLiteral("%1 could not be written: %2").arg(chosen, error));
        return;
    }
    // Set after a successful write and before OnFieldChanged, so whoever is notified can already
    // read the new name.
    fPDFFileName = chosen;
    if (OnFieldChanged)
        OnFieldChanged();
    // The file is written by now, so a failure to open it is a warning, not an error. An empty
    // OpenPdf skips the step.
    if (cbOpenPDF->isChecked() && OpenPdf && !OpenPdf(chosen))
        TMessageBox::Warning(this, QStringLiteral("%1 was written, but it could not be opened: "
                                                  "no program to show PDF files was found.")
                                       .arg(QDir::toNativeSeparators(chosen)));
}

namespace {

// Keeps the preview over the whole of its parent.
class TCoverParent : public QObject
{
public:
    // A child of the cover, so it is destroyed with it, and Qt then drops the event filter too.
    TCoverParent(QWidget* cover, QWidget* parent) : QObject(cover), fCover(cover)
    {
        parent->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fCover->setGeometry(fCover->parentWidget()->rect());
        // False lets the parent handle the event as usual.
        return false;
    }

private:
    QWidget* fCover;
};

} // namespace

// Shows the report over the whole of parent. One frame serves each parent: it is found again by
// the object name its constructor sets, searching direct children so that a preview deeper down is
// not taken. The parent owns it.
TPrintPreviewFrame* ShowReportPreview(const TReportDocument& report, QWidget* parent)
{
    auto* frame = parent->findChild<TPrintPreviewFrame*>(QStringLiteral("PrintPreviewFrame"),
                                                         Qt::FindDirectChildrenOnly);
    if (!frame) {
        frame = new TPrintPreviewFrame(parent);
        // Needed before UpdatePreview, which lists the templates of the type set here.
        frame->SetRendererType(rtReport);
        new TCoverParent(frame, parent);
    }
    // RenderData waits until no reading uses the tree. The data has to be in it before
    // UpdatePreview starts the next one.
    BuildReportTemplateData(report, frame->RenderData());
    frame->setGeometry(parent->rect());
    frame->show();
    frame->raise();
    frame->UpdatePreview();
    return frame;
}

/*
 * Shows an overview of the invoices as tables over the whole parent widget, with a column of
 * client checks and filters beside it. Initialize has to run first: it fills the controls from the
 * model and makes the first tables. After that, control changes and model events start one timer,
 * whose end runs UpdateReport: it reads the controls into a selection, builds fOverview from it,
 * hands the document to the view and stores the filter. The HTML view and the exports read that
 * same document, so they give the tables as last built.
 */
#include "reports/ui/InvoiceReportFrame.h"

#include "controls/MessageBox.h"
#include "controls/TransparentButton.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoBrowseURL.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/Color.h"
#include "platform/Fonts.h"
#include "reports/HourvaneExportHTML.h"
#include "reports/ui/HourvaneReportFrame.h"
#include "reports/ui/InvoiceFilterPanel.h"
#include "reports/ui/PageParts.h"
#include "reports/ui/ReportExport.h"
#include "reports/ui/ReportView.h"

#include <QBoxLayout>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QUrl>

namespace {

constexpr TColor ReportBarColor = 4013389;
constexpr TColor FilterBarColor = 5593180;
constexpr TColor ColumnColor = 0xFAFAFA;
// Holds a client's number on its list item, apart from the text shown.
constexpr int NumberRole = Qt::UserRole + 1;

// Double semicolons separate the choices of a Qt file dialog; these are the three types ExportTo
// writes.
const char* const ExportFilter =
    "Comma separated values (*.csv);;Tab separated values (*.txt);;HTML (*.html)";

QFont TextFont(int pixels = 12)
{
    QFont font = FaceFont(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleToDPI(pixels));
    return font;
}

QLabel* Caption(const QString& text, int pixels)
{
    auto* label = new QLabel(text);
    label->setFont(LightFont(pixels));
    label->setContentsMargins(ScaleToDPI(8), ScaleToDPI(6), ScaleToDPI(8), ScaleToDPI(2));
    return label;
}

} // namespace

// The frame is laid over its parent without a layout, so it takes the parent's size here and
// follows it through eventFilter. No tables are built yet; that is left to Initialize.
TInvoiceReportFrame::TInvoiceReportFrame(THourvane& root, TInvoiceReportServices services,
                                         QWidget* parent)
    : QWidget(parent), fRoot(root), fServices(std::move(services))
{
    setObjectName(QStringLiteral("fInvoiceReport"));
    setAutoFillBackground(true);
    tmUpdate = new QTimer(this);
    tmUpdate->setObjectName(QStringLiteral("tmInvoiceReportUpdate"));
    // Each start begins the interval again, so a burst of changes costs one build: starts at 0,
    // 100 and 150 ms build once, at 350 ms.
    tmUpdate->setSingleShot(true);
    // The tables follow 200 ms after the last change.
    tmUpdate->setInterval(200);
    connect(tmUpdate, &QTimer::timeout, this, &TInvoiceReportFrame::UpdateReport);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(CreateFilterColumn());
    h->addWidget(CreateReportPart(), 1);

    // The tables hold texts, not invoices: a change elsewhere only asks for a new build.
    const auto changed = [this] {
        // A hidden frame spends no work on changes; Initialize builds everything anew.
        if (isVisible())
            tmUpdate->start();
    };
    connect(&fRoot.Events(), &THourvaneEvents::InvoicesChanged, this, changed);
    connect(&fRoot.Events(), &THourvaneEvents::ClientsChanged, this, changed);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

// Members are destroyed before the QWidget base deletes the child widgets, so fOverview is gone
// while fView still exists.
TInvoiceReportFrame::~TInvoiceReportFrame()
{
    // The view reads the overview's document, which goes first.
    fView->SetDocument(nullptr);
}

// The widgets are made without a parent and get one from the layouts they are added to; the column
// itself gets the frame from the constructor's layout.
QWidget* TInvoiceReportFrame::CreateFilterColumn()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pnlInvoiceReportFilters"));
    column->setFixedWidth(ScaleToDPI(290));
    PaintBackground(column, ColumnColor);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(Caption(QStringLiteral("Report filters"), 22));
    v->addWidget(Caption(QStringLiteral("Clients"), 16));

    clbClients = new QListWidget;
    clbClients->setObjectName(QStringLiteral("clbInvoiceReportClients"));
    clbClients->setFont(TextFont());
    clbClients->setFrameShape(QFrame::NoFrame);
    // Only the check boxes matter here, so rows can be neither selected nor focused.
    clbClients->setSelectionMode(QAbstractItemView::NoSelection);
    clbClients->setFocusPolicy(Qt::NoFocus);
    clbClients->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clbClients->setTextElideMode(Qt::ElideRight);
    clbClients->setUniformItemSizes(true);
    PaintBackground(clbClients, ColumnColor);
    PaintBackground(clbClients->viewport(), ColumnColor);
    // The signal also comes for check states set by code, which is why the filling and the handler
    // itself raise fUpdating.
    connect(clbClients, &QListWidget::itemChanged, this, &TInvoiceReportFrame::ClientItemChanged);
    v->addWidget(clbClients, 1);

    // The page's filters with names of their own; the clients list above stands for the
    // page's "Hide invoices from other client".
    TInvoiceFilterPanelNames names;
    names.Panel = QStringLiteral("pnlInvoiceReportFilterPanel");
    names.Header = QStringLiteral("pnlInvoiceReportFilterHeader");
    names.Toggle = QStringLiteral("btnInvoiceReportFilterToggle");
    names.Label = QStringLiteral("InvoiceReportFilterLabel");
    names.Inner = QStringLiteral("pnlInvoiceReportFilterInner");
    names.Status = QStringLiteral("clbInvoiceReportStatus");
    names.Text = QStringLiteral("edInvoiceReportFilterText");
    names.FromDate = QStringLiteral("dtInvoiceReportFrom");
    names.ToDate = QStringLiteral("dtInvoiceReportTo");
    names.OlderYear = QStringLiteral("cbInvoiceReportOlderYear");
    // The Clients name stays empty, so the panel leaves that box out and the filter read from it
    // has SameClient off.
    fFilters = new TInvoiceFilterPanel(names);
    connect(fFilters, &TInvoiceFilterPanel::Changed, this, &TInvoiceReportFrame::FilterChanged);
    connect(fFilters, &TInvoiceFilterPanel::ResetRequested, this,
            &TInvoiceReportFrame::ResetFilters);
    v->addWidget(fFilters);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pnlInvoiceReportFilterBar"));
    bar->setFixedHeight(ScaleToDPI(40));
    PaintBackground(bar, FilterBarColor);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(ScaleToDPI(6), 0, ScaleToDPI(6), 0);
    btnCloseReport =
        NewBarButton(QStringLiteral("btnCloseInvoiceReport"), QStringLiteral("Close report"), 16);
    btnCloseReport->OnClick = [this](QObject*) {
        // The frame is only hidden, not deleted. An update still waiting runs all the same, so a
        // filter changed just before closing is stored.
        hide();
        Q_EMIT CloseRequested();
    };
    bh->addWidget(btnCloseReport);
    bh->addStretch(1);
    v->addWidget(bar);
    return column;
}

QWidget* TInvoiceReportFrame::CreateReportPart()
{
    auto* part = new QWidget;
    part->setObjectName(QStringLiteral("pnlInvoiceReportMain"));
    auto* v = new QVBoxLayout(part);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    fView = new TReportView;
    // Names of its own: the reports page's view carries the view's given names.
    fView->setObjectName(QStringLiteral("sbInvoiceReport"));
    fView->viewport()->setObjectName(QStringLiteral("pnlInvoiceReportArea"));
    // The tables fit the width the page leaves them; a long description or client name is
    // cut short rather than the table scrolling sideways.
    fView->SetElasticColumns(TInvoiceOverview::ElasticColumns());
    lbInvoiceReportEmpty = new QLabel;
    lbInvoiceReportEmpty->setObjectName(QStringLiteral("lbInvoiceReportEmpty"));
    lbInvoiceReportEmpty->setFont(TextFont(14));
    lbInvoiceReportEmpty->setWordWrap(true);
    // The message names the filter and so may hold typed text; by default a label would show text
    // that looks like HTML as markup.
    lbInvoiceReportEmpty->setTextFormat(Qt::PlainText);
    lbInvoiceReportEmpty->setContentsMargins(ScaleToDPI(16), ScaleToDPI(16), ScaleToDPI(16),
                                             ScaleToDPI(8));
    PaintBackground(lbInvoiceReportEmpty, 0xFFFFFF);
    lbInvoiceReportEmpty->hide();
    v->addWidget(lbInvoiceReportEmpty);
    v->addWidget(fView, 1);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pnlInvoiceReportBar"));
    bar->setFixedHeight(ScaleToDPI(40));
    PaintBackground(bar, ReportBarColor);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(ScaleToDPI(6), 0, ScaleToDPI(6), 0);
    bh->setSpacing(ScaleToDPI(4));
    bh->addStretch(1);
    btnHTML = NewBarButton(QStringLiteral("btnInvoiceReportHTML"), QStringLiteral("HTML"), 24);
    btnHTML->OnClick = [this](QObject*) { ShowHTML(); };
    btnExport =
        NewBarButton(QStringLiteral("btnInvoiceReportExport"), QStringLiteral("Export"), 24);
    btnExport->OnClick = [this](QObject*) { Export(); };
    bh->addWidget(btnHTML);
    bh->addWidget(btnExport);
    v->addWidget(bar);
    return part;
}

// The parent already has its new size when the resize event arrives. The event is passed on, since
// the parent needs it too.
bool TInvoiceReportFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// --- Filters ---

void TInvoiceReportFrame::Initialize()
{
    // The checks and filters are set under fUpdating, so filling them does not start the timer.
    // The tables are then built directly, without the 200 ms wait, and after the font is set.
    fUpdating = true;
    FillClients();
    fFilters->SetFilter(TInvoiceFilter::Parse(fRoot.Invoices().ReportFilterSettings(), Now()));
    fUpdating = false;
    QFont gridFont = FaceFont(fRoot.GetGridFontName());
    // A size of 0 or less keeps the size FaceFont gives.
    if (fRoot.GetGridFontSize() > 0)
        gridFont.setPointSize(fRoot.GetGridFontSize());
    fView->SetTableFont(gridFont);
    UpdateReport();
}

// Starts the list over with every row checked, so an earlier choice of clients is lost. fUpdating
// gets its former value back because Initialize calls this with the flag already raised and still
// needs it afterwards.
void TInvoiceReportFrame::FillClients()
{
    const bool was = fUpdating;
    fUpdating = true;
    clbClients->clear();
    const auto add = [this](const QString& text, const QVariant& number) {
        auto* item = new QListWidgetItem(text, clbClients);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(NumberRole, number);
        return item;
    };
    // Row 0 carries no number and is never read as a client; the loops over the clients start at
    // 1. The empty number of row 1 stands for invoices without a client.
    add(QStringLiteral("[Select all]"), QVariant());
    add(QStringLiteral("[No client]"), QString());
    // A long name is cut short in the column, so the tooltip gives it whole.
    for (const auto& client : fRoot.Clients())
        add(client->DisplayText(), client->Number())->setToolTip(client->DisplayText());
    fUpdating = was;
}

// Keeps row 0 and the rows below in step, in both directions. Every setCheckState here fires
// itemChanged again, and fUpdating makes those inner calls return at once; the single
// FilterChanged at the end speaks for all of them.
void TInvoiceReportFrame::ClientItemChanged(QListWidgetItem* item)
{
    if (fUpdating)
        return;
    fUpdating = true;
    const int row = clbClients->row(item);
    if (row == 0) {
        // The item is not tristate for the user, so a click on a half-checked box makes it
        // checked, which then checks every row.
        if (item->checkState() != Qt::PartiallyChecked)
            for (int i = 1; i < clbClients->count(); ++i)
                clbClients->item(i)->setCheckState(item->checkState());
    } else {
        int checked = 0;
        for (int i = 1; i < clbClients->count(); ++i)
            checked += clbClients->item(i)->checkState() == Qt::Checked ? 1 : 0;
        // Row 0 itself is not counted. With [No client] and three clients there are 4 entries: 4
        // checked gives a full check, 0 none, and 1 to 3 the half-checked state.
        const int entries = clbClients->count() - 1;
        clbClients->item(0)->setCheckState(checked == entries ? Qt::Checked
                                           : checked == 0     ? Qt::Unchecked
                                                              : Qt::PartiallyChecked);
    }
    fUpdating = false;
    FilterChanged();
}

// Reads the controls afresh at each call and changes nothing. One unchecked row is enough to turn
// AllClients off.
TInvoiceOverviewSelection TInvoiceReportFrame::CurrentSelection() const
{
    TInvoiceOverviewSelection selection;
    selection.Filter = fFilters->Filter();
    bool all = true;
    for (int i = 1; i < clbClients->count(); ++i) {
        const QListWidgetItem* item = clbClients->item(i);
        if (item->checkState() == Qt::Checked)
            selection.ClientNumbers << item->data(NumberRole).toString();
        else
            all = false;
    }
    selection.AllClients = all;
    // With every row checked the flag says it all and the numbers are dropped. With no row checked
    // the list is empty too, so an empty list means "all" only together with AllClients.
    if (all)
        selection.ClientNumbers.clear();
    return selection;
}

// Starting a timer that already runs restarts it, so the tables wait until the user pauses.
void TInvoiceReportFrame::FilterChanged()
{
    if (!fUpdating)
        tmUpdate->start();
}

void TInvoiceReportFrame::ResetFilters()
{
    // The defaults go in silently and the timer is started once below. The stored text is cleared
    // at once; the build that follows writes what the controls then show.
    fUpdating = true;
    fFilters->SetFilter(TInvoiceFilter::Defaults(Now()));
    fUpdating = false;
    fRoot.Invoices().SetReportFilterSettings(QString());
    tmUpdate->start();
}

// While this is true the document still holds the previous build, and so do the HTML view and the
// exports.
bool TInvoiceReportFrame::UpdatePending() const
{
    return tmUpdate->isActive();
}

// Runs from the timer or directly. The selection is read once, so the tables, the empty message,
// the header and the stored filter all agree.
void TInvoiceReportFrame::UpdateReport()
{
    // A direct call makes a waiting update needless; otherwise the same tables would be built
    // twice.
    tmUpdate->stop();
    const TInvoiceOverviewSelection selection = CurrentSelection();
    // The view lets go of the old tables before they are made anew.
    fView->SetDocument(nullptr);
    fOverview.Build(fRoot, selection, Now());
    fView->SetDocument(&fOverview.Document());
    // Nothing passed: a blank page would look broken, so it says why, naming the filter.
    const bool empty = fOverview.Document().Count() == 0;
    if (empty)
        lbInvoiceReportEmpty->setText(OverviewEmptyText(selection, fRoot.Invoices().Count()));
    // Set at every build, so the message goes away again as soon as an invoice passes the filter.
    lbInvoiceReportEmpty->setVisible(empty);
    // The client choice is not stored; everything else as the invoices page stores it.
    fFilters->ShowState(!selection.AllClients || selection.Filter.Active());
    fRoot.Invoices().SetReportFilterSettings(selection.Filter.ToText());
}

// --- HTML and exports ---

void TInvoiceReportFrame::ShowHTML()
{
    // A waiting update is not run first: this shows what the view shows.
    ShowReportAsHTML(this, fOverview.Document(), fServices.OpenFile);
}

void TInvoiceReportFrame::Export()
{
    // Only the asking happens here. When the question gives no file nothing is written; otherwise
    // ExportTo does the work from a name and a type, without a dialog of its own.
    QString fileName;
    int entry = exCSV;
    if (AskReportExportFile(this, fServices.AskExportFile, ExportFilter, QStringLiteral("Invoices"),
                            fileName, entry))
        ExportTo(fileName, entry);
}

// Checks the type, settles the name, asks whether it may be written and only then writes. True
// means the file was saved; false covers an unknown type, a refusal and a failed write alike.
bool TInvoiceReportFrame::ExportTo(const QString& dialogName, int entry)
{
    if (entry < exCSV || entry > exHTML)
        return false;
    // The reports page's rule for the names of the same three types.
    const QString fileName = TReportFrame::ExportFileName(dialogName, entry);
    // Both names are passed because the file written may be called something other than what the
    // dialog returned.
    if (!MayWriteReportExport(this, fileName, dialogName))
        return false;
    QString error;
    bool ok = false;
    if (entry == exHTML) {
        THTMLDocument html;
        html.Execute(fOverview.Document());
        ok = html.SaveToFile(fileName, &error);
    } else {
        // After the range check above, every type that is neither exHTML nor exCSV is written with
        // tabs between the columns.
        TCSVDocument csv = OverviewTextDocument(entry == exCSV ? QString() : QStringLiteral("\t"));
        csv.Execute(fOverview.Document());
        ok = csv.SaveToFile(fileName, &error);
    }
    // A failed write is told here, so a caller must not report it again. The earlier returns never
    // reach this message.
    if (!ok)
        TellReportWriteFailure(this, fileName, error);
    return ok;
}

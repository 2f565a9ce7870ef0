/*
 * Turns the filter controls into a settings state, the state into report options and the options
 * into a document that the view, the exports and the preview read. A filter change goes to
 * UpdateReports, which drops a running build and restarts a short wait; StartBuild then works in
 * slices on the event loop until ShowReport swaps the finished document in. fUpdating is raised
 * while code changes controls, so their signals start no builds. The view paints from fDocument
 * through a plain pointer, so it has to be pointed elsewhere before an old document is freed.
 * Saved settings pass through the same state, by CurrentState and ApplyState.
 */
#include "reports/ui/HourvaneReportFrame.h"
#include "controls/CaptionText.h"
#include "reports/ui/ReportExport.h"

#include "controls/MessageBox.h"
#include "controls/QuickHelpIntro.h"
#include "controls/TransparentButton.h"
#include "controls/TypedDateEdit.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneTask.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoBrowseURL.h"
#include "core/services/MervoDPI.h"
#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/Color.h"
#include "platform/DateTimeSerial.h"
#include "platform/Fonts.h"
#include "reports/HourvaneExportHTML.h"
#include "reports/HourvanePrintTemplates.h"
#include "reports/ReportBuilders.h"
#include "reports/ReportSelection.h"
#include "reports/ui/HourvaneReportSelectProjects.h"
#include "reports/ui/PageParts.h"
#include "reports/ui/ReportView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <exception>

namespace {

constexpr TColor FilterColor = 0xF5F5F5;
constexpr TColor ListColor = 0xFAFAFA;
constexpr TColor ReportBarColor = 0x3D3D4D;
constexpr TColor FilterBarColor = 0x55585C;
constexpr int NavigationWidth = 270;
// The deferred build: ticks of 50 ms, the build on the fourth.
constexpr int UpdateIntervalMs = 50;
// UpdateReports sets the count back to zero, so the wait of about 4 x 50 = 200 ms runs from the
// last filter change and a row of quick clicks leads to one build.
constexpr int UpdateTicks = 4;

// Row 0 of the project, task and status lists. Loops over real entries therefore start at 1, and
// the count of entries is the row count less one.
const QString SelectAllText = QStringLiteral("[Select all]");
// Holds a project's serial on its list item. An item that was given none reads back as 0, which
// FillEntries in turn takes as "no project".
constexpr int SerialRole = Qt::UserRole + 1;

// The option list's fixed entries.
enum : int
{
    // These are row numbers in clbOptions and must match the order in which FillOptions adds its
    // first four rows. The rows after them depend on the program's setup and have their index in
    // members instead.
    idxTimeColumns,
    idxPrices,
    idxArchived,
    idxDecimal
};

// The filters stand in the order of the extensions in ExportFileName. Two of them write ".csv", so
// the chosen entry, not the suffix, decides between the plain and the detailed file.
const char* const ExportFilter = "Comma separated values (*.csv);;Tab separated values (*.txt);;"
                                 "HTML (*.html);;XML (*.xml);;Detailed csv file (*.csv)";

QFont ListFont()
{
    QFont font = FaceFont(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleToDPI(11));
    return font;
}

// A null item counts as unchecked. CurrentState depends on this for optional rows: their index is
// -1 when absent, and item(-1) gives null. A partly checked item is not checked either.
bool IsChecked(const QListWidgetItem* item)
{
    return item && item->checkState() == Qt::Checked;
}

// Ignores a null item, so ApplyState can set an optional row without asking whether it exists.
void SetChecked(QListWidgetItem* item, bool checked)
{
    if (item)
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QListWidgetItem* AddCheckItem(QListWidget& list, const QString& text, bool checked)
{
    // Giving the list to the constructor appends the item at once, so the flags and the check
    // state set afterwards already raise itemChanged.
    auto* item = new QListWidgetItem(text, &list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    SetChecked(item, checked);
    return item;
}

// The entries after "[Select all]" as the settings keep them.
std::vector<TReportCheckEntry> EntriesOf(const QListWidget& list)
{
    std::vector<TReportCheckEntry> entries;
    for (int i = 1; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        entries.push_back({item->text(), IsChecked(item), item->data(SerialRole).value<qint64>()});
    }
    return entries;
}

// Replaces the whole list and so raises itemChanged many times; callers hold fUpdating meanwhile.
// Row 0 goes in unchecked, and callers follow with UpdateSelectAllState to give it its real state.
void FillEntries(QListWidget& list, const std::vector<TReportCheckEntry>& entries)
{
    list.clear();
    AddCheckItem(list, SelectAllText, false);
    for (const TReportCheckEntry& entry : entries) {
        QListWidgetItem* item = AddCheckItem(list, entry.Text, entry.Checked);
        if (entry.ProjectSerial != 0)
            item->setData(SerialRole, QVariant::fromValue<qint64>(entry.ProjectSerial));
    }
}

// Skips row 0, the "(None)" entry, which ApplyState puts back itself.
QStringList ComboEntries(const QComboBox& combo)
{
    QStringList entries;
    for (int i = 1; i < combo.count(); ++i)
        entries.append(combo.itemText(i));
    return entries;
}

QDate ToDate(double serial)
{
    // A serial that makes no valid date becomes today, so a date edit never receives an invalid
    // one.
    const QDate date = SerialToDate(serial);
    return date.isValid() ? date : SerialToDate(Now());
}

// A step of the tour's "Report" group at a control; a page made again points the step at its
// own control.
void IntroStep(const QString& title, const QString& text, QWidget* control, TJvBalloonPosition stem,
               int offsetY)
{
    const QString group = QStringLiteral("Report");
    for (const auto& item : IntroTour().Items())
        if (item->Group == group && item->Title == title)
            if (auto* step = dynamic_cast<TQuickHelpIntroControlItem*>(item.get())) {
                step->Control = control;
                if (control->toolTip().isEmpty())
                    control->setToolTip(text + QLatin1Char('~') + title);
                // Leaving here keeps a page made again from adding a second step with the same
                // title.
                return;
            }
    IntroTour().Add(std::make_unique<TQuickHelpIntroControlItem>(group, title, text, control, stem,
                                                                 0, offsetY));
}

// Frees a report nobody shows on a pooled thread: the tables of 100,000 rows take longer to
// free than the window may wait. What it holds is its own (texts shared with the model are
// counted atomically).
void ReleaseElsewhere(std::unique_ptr<TReportDocument> document)
{
    // A document without content is not worth a thread: the parameter frees it on return.
    if (!document || document->Count() == 0)
        return;
    // The task has to be copyable to fit a std::function, and a lambda holding a unique_ptr is
    // not; the shared_ptr carries the document instead.
    QThreadPool::globalInstance()->start(
        [old = std::shared_ptr<TReportDocument>(std::move(document))]() mutable {
            try {
                // Frees the document inside the try. Left to the lambda's own destruction, it
                // would go outside the handler.
                old.reset();
            } catch (...) {
                // A destructor raises nothing; the thread never ends the program.
            }
        });
}

} // namespace

// --- The project entries ---

TReportProjectDelegate::TReportProjectDelegate(THourvane& root, QObject* parent)
    : QStyledItemDelegate(parent), fRoot(root)
{
}

// Draws a project entry in two steps: the style paints background and check box, then the swatch,
// name and attributes are painted into the rectangle the style reserves for text. Row 0, and an
// entry whose project no longer exists, are left to the base class.
void TReportProjectDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The project is looked up at each paint rather than kept, so no pointer outlives it, and a
    // changed colour needs no more than a repaint.
    const THourvaneProject* project =
        index.row() > 0 ? fRoot.ProjectBySerial(index.data(SerialRole).value<qint64>()) : nullptr;
    if (!project) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The check box as the style draws it, then the swatch, the name and the attributes.
    const QString name = opt.text;
    // With the text emptied the style draws no name of its own under the one painted below.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    painter->save();
    const QRect swatch(text.left(), text.top() + 1, ScaleToDPI(8), text.height() - 2);
    painter->fillRect(swatch, ToQColor(project->Color()));
    const int nameLeft = text.left() + ScaleToDPI(10);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(QPalette::Text));
    const QFontMetrics metrics(opt.font);
    const QRect nameRect(nameLeft, text.top(), text.right() - nameLeft, text.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(name, Qt::ElideRight, nameRect.width()));
    QString attributes = project->Attributes();
    if (!attributes.isEmpty()) {
        // Turns the attribute text into a readable list: "a!;b" is shown as "a, b".
        attributes.remove(QLatin1Char('!'));
        attributes.replace(QLatin1Char(';'), QStringLiteral(", "));
        // Measures the full name, not the shortened one. A name that had to be cut therefore puts
        // the start beyond the right edge, and the attributes are left out instead of painted over
        // it.
        const int left = nameLeft + ScaleToDPI(5) + metrics.horizontalAdvance(name);
        if (left < text.right()) {
            painter->setPen(ToQColor(0x808080));
            painter->drawText(QRect(left, text.top(), text.right() - left, text.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              metrics.elidedText(attributes, Qt::ElideRight, text.right() - left));
        }
    }
    painter->restore();
}

// --- Creation ---

TReportFrame::TReportFrame(IHourvaneShell& shell, THourvane& root, TReportPageServices services,
                           QWidget* parent)
    : THourvanePage(shell, QStringLiteral("ReportFrame"), parent), fRoot(root),
      fServices(std::move(services)), fDocument(std::make_unique<TReportDocument>())
{
    tmUpdate = new QTimer(this);
    tmUpdate->setObjectName(QStringLiteral("tmUpdate"));
    tmUpdate->setInterval(UpdateIntervalMs);
    connect(tmUpdate, &QTimer::timeout, this, &TReportFrame::Tick);
    // Each idle turn of the event loop runs a slice of the build.
    fBuildSlices = new QTimer(this);
    fBuildSlices->setObjectName(QStringLiteral("tmBuildSlices"));
    fBuildSlices->setInterval(0);
    connect(fBuildSlices, &QTimer::timeout, this, &TReportFrame::ContinueBuild);
    // The tour steps below take pointers to controls, so the controls have to exist first.
    CreateControls();

    IntroStep(QStringLiteral("Report filters"),
              QStringLiteral("Here you can modify the filters that will be applied to the "
                             "report directly. "),
              pnActiveProjects, bpRightDown, 0);
    IntroStep(QStringLiteral("Export to HTML"),
              QStringLiteral("Exports the report to HTML, that can be copied into a Word "
                             "document or Email."),
              btnHTML, bpRightUp, 4);
    IntroStep(QStringLiteral("Print report"),
              QStringLiteral("Prints the report to a printer and can be used to create PDF "
                             "files."),
              JvTransparentButton1, bpRightUp, 4);
    IntroStep(QStringLiteral("Export"),
              QStringLiteral("Exports the report to a data file, like csv, tab or xml."), btnExport,
              bpRightUp, 4);

    const THourvaneEvents& events = fRoot.Events();
    connect(&events, &THourvaneEvents::ProjectsChanged, this, &TReportFrame::ProjectsChanged);
    connect(&events, &THourvaneEvents::ProjectChanged, this, [this](int64_t) {
        // A rename or a new colour: the entries show it, and a shown report follows.
        clbProjects->viewport()->update();
        ProjectsChanged();
    });
    // A hidden page builds nothing on a change of activities; Prepare asks for a build when it
    // sets the page up again.
    connect(&events, &THourvaneEvents::ActivitiesChanged, this, [this](int64_t) {
        if (isVisible())
            UpdateReports();
    });
    connect(&events, &THourvaneEvents::ClientsChanged, this, &TReportFrame::ClientsChanged);
    // The saved settings' menu follows the list, whoever stored or removed one.
    connect(&events, &THourvaneEvents::ReportConfigsChanged, this, &TReportFrame::FillSettingsMenu);
}

TReportFrame::~TReportFrame()
{
    // The page may be destroyed while shown, before hideEvent could take the filter away. Qt
    // ignores the call when no filter is installed.
    qApp->removeEventFilter(this);
    // Runs while the timers, children of the page, still exist: DropBuild stops one of them.
    DropBuild();
    // The view paints from the document: it lets go first.
    if (fView)
        fView->SetDocument(nullptr);
    // The preview goes while the widget it was placed in is still there; that widget is deleted
    // with the page's children later.
    fPreview.reset();
}

// Makes an empty check list whose changes go to ListItemChanged. The connection stands before the
// first entry is added, so filling the list reaches the slot too; fUpdating, or an fView not yet
// made, keeps that from starting a build.
QListWidget* TReportFrame::NewCheckList(const QString& name)
{
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(ListFont());
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    PaintBackground(list->viewport(), ListColor);
    PaintBackground(list, ListColor);
    connect(list, &QListWidget::itemChanged, this,
            [this, list](QListWidgetItem* item) { ListItemChanged(*list, item); });
    return list;
}

QLabel* TReportFrame::SectionCaption(const QString& text, const QString& name, QWidget* content)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // The plain caption is kept apart because ShowSectionStates rewrites the label's text, adding
    // a chevron while the section is folded.
    label->setProperty("SectionText", text);
    label->setFont(LightFont(16));
    label->setCursor(Qt::PointingHandCursor);
    label->setContentsMargins(ScaleToDPI(6), ScaleToDPI(4), 0, ScaleToDPI(2));
    // Clicks on the caption arrive in eventFilter, which looks the label up in fSections.
    label->installEventFilter(this);
    // A caption without content gets no section, so a click on it folds nothing.
    if (content)
        fSections.emplace_back(label, content);
    return label;
}

// The filter column has to come first: its lists announce their entries while fView is still null,
// which is how UpdateReports knows to ignore them.
void TReportFrame::CreateControls()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateFilterColumn());
    layout->addWidget(CreateReportPart(), 1);
}

QWidget* TReportFrame::CreateFilterColumn()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pnlReportNavigation"));
    column->setFixedWidth(ScaleToDPI(NavigationWidth));
    PaintBackground(column, FilterColor);
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header: "Report filters" and the settings menu.
    pnActiveProjects = new QWidget;
    pnActiveProjects->setObjectName(QStringLiteral("pnActiveProjects"));
    PaintBackground(pnActiveProjects, FilterBarColor);
    auto* header = new QHBoxLayout(pnActiveProjects);
    header->setContentsMargins(ScaleToDPI(8), ScaleToDPI(4), ScaleToDPI(4), ScaleToDPI(4));
    auto* caption = new QLabel(QStringLiteral("Report filters"));
    caption->setObjectName(QStringLiteral("lbReportFilters"));
    caption->setFont(LightFont(16));
    QPalette white = caption->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    white.setColor(QPalette::ButtonText, Qt::white);
    caption->setPalette(white);
    header->addWidget(caption, 1);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    btnProjectMenu = new QToolButton;
    btnProjectMenu->setObjectName(QStringLiteral("btnReportSettings"));
    btnProjectMenu->setText(QStringLiteral("Settings"));
    btnProjectMenu->setToolTip(QStringLiteral("Saved report settings"));
    btnProjectMenu->setPopupMode(QToolButton::InstantPopup);
    btnProjectMenu->setAutoRaise(true);
    btnProjectMenu->setPalette(white);
    // The style's own hover and press panels are light, under a white caption: the bar's
    // shades instead, so the caption reads in every state.
    btnProjectMenu->setStyleSheet(
        QStringLiteral("QToolButton { color: white; background: transparent; border: 1px solid "
                       "transparent; border-radius: 2px; padding: %1px %2px; }"
                       "QToolButton:hover { background: #6C7075; border-color: #8A8E93; }"
                       "QToolButton:pressed, QToolButton:open { background: #3E4144; "
                       "border-color: #8A8E93; }"
                       "QToolButton:disabled { color: #D8DADC; }")
            .arg(ScaleToDPI(2))
            .arg(ScaleToDPI(6)));
    btnProjectMenu->setMenu(PopupMenu1);
    header->addWidget(btnProjectMenu);
    outer->addWidget(pnActiveProjects);
    FillSettingsMenu();

    pnlNavigationEx = new QWidget;
    pnlNavigationEx->setObjectName(QStringLiteral("pnlReportFilters"));
    // A resize of this widget runs CollapseRule from eventFilter.
    pnlNavigationEx->installEventFilter(this);
    auto* v = new QVBoxLayout(pnlNavigationEx);
    v->setContentsMargins(ScaleToDPI(4), 0, ScaleToDPI(4), ScaleToDPI(4));
    v->setSpacing(0);
    // The filters never hold the window taller than it is: the collapse rule folds sections
    // to fit instead.
    v->setSizeConstraint(QLayout::SetNoConstraint);
    pnlNavigationEx->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    outer->addWidget(pnlNavigationEx, 1);

    // The row order has a meaning: CurrentState and ApplyState take rows 0, 1 and 2 as Overviews,
    // Details and Timeline. There is no "[Select all]" row, and ListItemChanged treats this list
    // apart for that reason.
    clbReportTypes = NewCheckList(QStringLiteral("clbReportTypes"));
    for (const char* text : {"Overviews", "Details", "Timeline"})
        AddCheckItem(*clbReportTypes, QString::fromLatin1(text), false);
    SizeCheckList(*clbReportTypes, false);
    v->addWidget(SectionCaption(QStringLiteral("Report types"), QStringLiteral("lblReportTypes"),
                                clbReportTypes));
    v->addWidget(clbReportTypes);

    auto* projectsRow = new QHBoxLayout;
    auto* projectsCaption =
        SectionCaption(QStringLiteral("Projects "), QStringLiteral("lblProjects"), nullptr);
    // SectionCaption gives a hand cursor, but this caption has no section to fold.
    projectsCaption->setCursor(Qt::ArrowCursor);
    projectsRow->addWidget(projectsCaption);
    Label10 = new QLabel(QStringLiteral("<a href=\"select\">Select...</a>"));
    Label10->setObjectName(QStringLiteral("lblSelectProjects"));
    Label10->setFont(ListFont());
    Label10->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(Label10, &QLabel::linkActivated, this, [this] {
        // Queued, so the dialog opens after the label has finished handling its click and not from
        // inside it.
        QMetaObject::invokeMethod(this, &TReportFrame::SelectProjects, Qt::QueuedConnection);
    });
    projectsRow->addWidget(Label10, 1, Qt::AlignBottom | Qt::AlignLeft);
    v->addLayout(projectsRow);
    clbProjects = NewCheckList(QStringLiteral("clbProjects"));
    clbProjects->setItemDelegate(new TReportProjectDelegate(fRoot, clbProjects));
    clbProjects->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    clbProjects->setMinimumHeight(ScaleToDPI(40));
    // The one stretched row of the column: the project list gets the height that the other
    // sections leave, and CollapseRule measures exactly this remainder.
    v->addWidget(clbProjects, 1);

    clbTasks = NewCheckList(QStringLiteral("clbTasks"));
    v->addWidget(SectionCaption(QStringLiteral("Tasks"), QStringLiteral("lblTasks"), clbTasks));
    v->addWidget(clbTasks);

    clbStatus = NewCheckList(QStringLiteral("clbStatus"));
    v->addWidget(SectionCaption(QStringLiteral("Status"), QStringLiteral("lblStatus"), clbStatus));
    v->addWidget(clbStatus);

    pnlPeriodFilterInner = new QWidget;
    pnlPeriodFilterInner->setObjectName(QStringLiteral("pnlPeriodFilterInner"));
    auto* period = new QGridLayout(pnlPeriodFilterInner);
    period->setContentsMargins(ScaleToDPI(2), ScaleToDPI(2), ScaleToDPI(2), ScaleToDPI(2));
    period->setHorizontalSpacing(ScaleToDPI(5));
    // The index goes into the settings state as PeriodType, a bare number, so reordering these
    // entries would change what a given number means.
    cbPeriodType = new QComboBox;
    cbPeriodType->setObjectName(QStringLiteral("cbPeriodType"));
    cbPeriodType->setFont(ListFont());
    cbPeriodType->addItems({QStringLiteral("None"), QStringLiteral("Per day"),
                            QStringLiteral("Per week"), QStringLiteral("Per month"),
                            QStringLiteral("Per quarter"), QStringLiteral("Per year")});
    period->addWidget(cbPeriodType, 0, 0, 1, 2);
    // Makes one check box with its date edit and stores both in the members passed by reference.
    // The edit is usable only while its box is checked, and both ask for a build unless code is
    // setting them.
    const auto dateEdit = [this](const QString& name, QCheckBox*& box, QDateEdit*& edit,
                                 const QString& text) {
        box = new QCheckBox(text);
        box->setObjectName(QStringLiteral("cb") + name);
        box->setFont(ListFont());
        // A typed day the month does not have is refused with words, never made another.
        edit = new TTypedDateEdit(text.toLower());
        edit->setObjectName(name);
        edit->setFont(ListFont());
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
        connect(box, &QCheckBox::toggled, this, [this, edit](bool on) {
            edit->setEnabled(on);
            if (!fUpdating)
                UpdateReports();
        });
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            if (!fUpdating)
                UpdateReports();
        });
    };
    dateEdit(QStringLiteral("dtFrom"), cbFromDate, dtFrom, QStringLiteral("From date"));
    dateEdit(QStringLiteral("dtToDate"), cbToDate, dtToDate, QStringLiteral("To date"));
    ShowUserDateFormat();
    period->addWidget(cbFromDate, 1, 0);
    period->addWidget(cbToDate, 1, 1);
    period->addWidget(dtFrom, 2, 0);
    period->addWidget(dtToDate, 2, 1);
    v->addWidget(SectionCaption(QStringLiteral("Report Period "), QStringLiteral("lblReportPeriod"),
                                pnlPeriodFilterInner));
    v->addWidget(pnlPeriodFilterInner);
    // Connected after the entries were added, so the change of index from -1 to 0 by the first
    // entry goes unnoticed.
    connect(cbPeriodType, &QComboBox::currentIndexChanged, this, [this] {
        if (!fUpdating)
            UpdateReports();
    });

    clbOptions = NewCheckList(QStringLiteral("clbOptions"));
    // NewCheckList has connected this list to ListItemChanged, which takes row 0 for "[Select
    // all]". Here row 0 is an ordinary option, and toggling it would set all the others, so
    // OptionChanged takes over.
    disconnect(clbOptions, &QListWidget::itemChanged, this, nullptr);
    connect(clbOptions, &QListWidget::itemChanged, this, &TReportFrame::OptionChanged);
    v->addWidget(SectionCaption(QStringLiteral("Report options"),
                                QStringLiteral("lblReportOptions"), clbOptions));
    v->addWidget(clbOptions);

    const auto combo = [this](const QString& name) {
        auto* box = new QComboBox;
        box->setObjectName(name);
        box->setFont(ListFont());
        // Sizes the box by ten characters instead of by its longest entry, so a long client or
        // user name does not ask for more width than the column has.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(10);
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!fUpdating)
                UpdateReports();
        });
        return box;
    };
    cbClient = combo(QStringLiteral("cbReportClient"));
    v->addWidget(SectionCaption(QStringLiteral("Report per client"),
                                QStringLiteral("lblReportClient"), cbClient));
    v->addWidget(cbClient);
    cbUsers = combo(QStringLiteral("cbUsers"));
    // Caption and box share a panel, so FillOptions can show or hide the user section as one.
    pnlReportUser = new QWidget;
    pnlReportUser->setObjectName(QStringLiteral("pnlReportUser"));
    auto* users = new QVBoxLayout(pnlReportUser);
    users->setContentsMargins(0, 0, 0, 0);
    users->setSpacing(0);
    users->addWidget(SectionCaption(QStringLiteral("Report per user"),
                                    QStringLiteral("lblReportUser"), cbUsers));
    users->addWidget(cbUsers);
    v->addWidget(pnlReportUser);

    // The collapse rule hides contents in this order while room is short.
    std::vector<std::pair<QLabel*, QWidget*>> order;
    // clbReportTypes comes last because CollapseRule stops there. A content widget left out of
    // this list would drop out of fSections, and its caption could no longer fold it.
    for (QWidget* content :
         {static_cast<QWidget*>(cbUsers), static_cast<QWidget*>(cbClient),
          static_cast<QWidget*>(clbOptions), pnlPeriodFilterInner, static_cast<QWidget*>(clbStatus),
          static_cast<QWidget*>(clbTasks), static_cast<QWidget*>(clbReportTypes)})
        for (const auto& section : fSections)
            if (section.second == content)
                order.push_back(section);
    fSections = std::move(order);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pnlFilterBar"));
    bar->setFixedHeight(ScaleToDPI(40));
    PaintBackground(bar, FilterBarColor);
    outer->addWidget(bar);
    return column;
}

QWidget* TReportFrame::CreateReportPart()
{
    auto* part = new QWidget;
    part->setObjectName(QStringLiteral("pnlReport"));
    auto* v = new QVBoxLayout(part);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // From here on UpdateReports accepts requests, since it takes a null fView as a page still
    // being made.
    fView = new TReportView;
    fView->SetDocument(fDocument.get());
    v->addWidget(fView, 1);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pnlReportBar"));
    bar->setFixedHeight(ScaleToDPI(40));
    PaintBackground(bar, ReportBarColor);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(ScaleToDPI(8), 0, ScaleToDPI(8), 0);
    h->setSpacing(ScaleToDPI(8));
    const auto button = [](const QString& name, const QString& caption) {
        return NewBarButton(name, caption, 20);
    };
    btnHTML = button(QStringLiteral("btnHTML"), QStringLiteral("HTML"));
    btnHTML->OnClick = [this](QObject*) { ShowHTML(); };
    JvTransparentButton1 = button(QStringLiteral("JvTransparentButton1"), QStringLiteral("Print"));
    JvTransparentButton1->OnClick = [this](QObject*) { Print(); };
    btnExport = button(QStringLiteral("btnExport"), QStringLiteral("Export"));
    btnExport->OnClick = [this](QObject*) { Export(); };
    btnAddToInvoice = button(QStringLiteral("btnReportInvoice"), QStringLiteral("Make invoice"));
    btnAddToInvoice->OnClick = [this](QObject*) { MakeInvoice(); };
    h->addWidget(btnHTML);
    h->addWidget(JvTransparentButton1);
    h->addWidget(btnExport);
    h->addStretch(1);
    h->addWidget(btnAddToInvoice);
    v->addWidget(bar);
    UpdateCommandStates();
    return part;
}

// --- Showing ---

void TReportFrame::Initialize()
{
    const int64_t serial = fServices.ProjectToOpen ? fServices.ProjectToOpen() : 0;
    // Without the ProjectAsked callback each showing counts as asked, so the checks of the last
    // visit are not kept.
    const bool asked = !fServices.ProjectAsked || fServices.ProjectAsked();
    // A page switch keeps what the user checked; none checked (say, after the data file was
    // loaded again) opens as the first time did.
    bool anyChecked = false;
    for (const TReportCheckEntry& entry : EntriesOf(*clbProjects))
        anyChecked = anyChecked || entry.Checked;
    // Checks are kept only when no project was asked for, the page was filled before, and at least
    // one project is still checked. In other cases the serial decides, and serial 0 checks all
    // listed projects.
    if (!asked && fProjectsChosen && anyChecked)
        Prepare(0, true);
    else
        InitializeFor(serial);
}

void TReportFrame::InitializeFor(int64_t projectSerial)
{
    Prepare(projectSerial, false);
    // Lets a later Initialize keep the user's checks; before the first fill there are none worth
    // keeping.
    fProjectsChosen = true;
}

// Sets all filters to their opening state, then lays the project's saved automatic setting over
// them, then asks for one build. With keepProjects the project checks and the archived option
// survive, while the other options, tasks, statuses, users, clients and dates still start afresh.
void TReportFrame::Prepare(int64_t projectSerial, bool keepProjects)
{
    // Read before FillOptions, which clears the list that holds this answer.
    const bool archived = keepProjects && IsChecked(clbOptions->item(idxArchived));
    // Held down to the end of the filling, or the many control changes would each restart the wait
    // for a build.
    fUpdating = true;
    const THourvaneProject* project =
        projectSerial ? fRoot.ProjectBySerial(projectSerial) : nullptr;
    QFont gridFont = FaceFont(fRoot.GetGridFontName());
    // A size of zero or less means none was chosen, and the font keeps its default size.
    if (fRoot.GetGridFontSize() > 0)
        gridFont.setPointSize(fRoot.GetGridFontSize());
    fView->SetTableFont(gridFont);
    btnAddToInvoice->setVisible(fRoot.Invoices().Use());
    ShowUserDateFormat();

    // Overviews and Details are switched on at each opening; the Timeline row is not touched and
    // keeps what the user last chose.
    SetChecked(clbReportTypes->item(0), true);
    SetChecked(clbReportTypes->item(1), true);
    FillOptions();
    // A report opened on an archived project lists the archived projects, or it would be
    // empty; projects kept keep the list they were checked in.
    if ((project && project->Archived()) || archived)
        SetChecked(clbOptions->item(idxArchived), true);
    // Has to follow the archived option above, because the project list is made from that check
    // box.
    FillReportProjects(project ? project->Serial() : 0, keepProjects);
    FillSettingsMenu();
    FillTasks();
    FillUsers();
    FillClients(QString());
    FillStatuses();
    const QDate today = SerialToDate(Now());
    cbFromDate->setChecked(false);
    cbToDate->setChecked(false);
    dtFrom->setDate(today);
    dtToDate->setDate(today);
    // The boxes signal toggled only when their state changes. A box that was already unchecked
    // would leave its edit as it was, so the edits are disabled outright.
    dtFrom->setEnabled(false);
    dtToDate->setEnabled(false);
    fUpdating = false;

    // Only a project opened by serial gets its automatic setting; projects kept from the last
    // visit keep their fresh filters. ApplyState raises fUpdating itself, so lowering it above
    // does no harm.
    if (project && !keepProjects)
        ApplySavedSetting(AutomaticSettingName(project->Name()));
    // The automatic setting was not picked from the menu, so "Delete setting" must not act on it,
    // nor on one picked during an earlier visit.
    fActiveSetting.clear();
    UpdateCommandStates();
    CollapseRule();
    UpdateReports();
    IntroTour().Execute(QStringLiteral("Report"), 1000);
}

bool TReportFrame::Leave()
{
    // A big report is not kept while another page is in front; a showing builds it anew.
    Finalize();
    return true;
}

void TReportFrame::Finalize()
{
    // Stops a waiting build as well as a running one; otherwise a tick after leaving would build a
    // report for a page no longer in front.
    tmUpdate->stop();
    fTimerTag = 0;
    DropBuild();
    fView->SetBusy(false);
    // The order matters: the view lets go, the old document leaves for a pooled thread, and the
    // view gets an empty one. fDocument is never null this way, which the exports rely on when
    // they dereference it.
    fView->SetDocument(nullptr);
    ReleaseElsewhere(std::exchange(fDocument, std::make_unique<TReportDocument>()));
    fView->SetDocument(fDocument.get());
}

void TReportFrame::showEvent(QShowEvent* event)
{
    THourvanePage::showEvent(event);
    // The filter sits on the application to catch the wheel over any child widget. It sees the
    // events of the whole program, so it is installed only while the page is shown.
    qApp->installEventFilter(this);
    CollapseRule();
}

void TReportFrame::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    THourvanePage::hideEvent(event);
}

// --- Filling the filters ---

void TReportFrame::ShowUserDateFormat()
{
    // The same day in another dress asks for no build.
    for (QDateEdit* edit : {dtFrom, dtToDate})
        ::ShowUserDateFormat(edit);
}

// Builds the option rows with their default checks, dropping what was checked before. Callers that
// need an old choice read it first.
void TReportFrame::FillOptions()
{
    clbOptions->clear();
    AddCheckItem(*clbOptions, QStringLiteral("Show in and out time columns"), true);
    AddCheckItem(*clbOptions, QStringLiteral("Show prices"), true);
    AddCheckItem(*clbOptions, QStringLiteral("Show archived projects"), false);
    AddCheckItem(*clbOptions, QStringLiteral("Show decimal times"), false);
    // -1 stands for an optional row that is absent; item(-1) is null, which IsChecked and
    // SetChecked accept.
    idxShowUsers = idxShowInvoiceable = -1;
    if (fRoot.CloudConnectionAllowed()) {
        idxShowUsers = clbOptions->count();
        AddCheckItem(*clbOptions, QStringLiteral("Show user names"), false);
    }
    if (fRoot.Invoices().Use()) {
        idxShowInvoiceable = clbOptions->count();
        AddCheckItem(*clbOptions, QStringLiteral("Show only invoiceable activities"), false);
    }
    // The budget row comes after the optional ones, so its index moves. With user names shown and
    // invoices off, the users get 4, invoiceable stays -1 and budgets get 5; with both it is 6.
    idxShowBudgets = clbOptions->count();
    AddCheckItem(*clbOptions, QStringLiteral("Show budgets"), false);
    SizeCheckList(*clbOptions, false);
    pnlReportUser->setVisible(idxShowUsers >= 0);
}

// Makes the project list anew from the model. With keepChecks a project keeps its check by serial,
// and one that was not listed before comes in unchecked. Without it selectedSerial alone is
// checked, or all projects when it is 0.
void TReportFrame::FillReportProjects(int64_t selectedSerial, bool keepChecks)
{
    // The old value is put back at the end instead of false, because Prepare calls this while it
    // holds fUpdating for more work to follow.
    const bool was = fUpdating;
    fUpdating = true;
    // Gathered before FillEntries clears the list, which is the one place where the checks are
    // kept.
    std::vector<int64_t> checked;
    if (keepChecks)
        for (const TReportCheckEntry& entry : EntriesOf(*clbProjects))
            if (entry.Checked)
                checked.push_back(entry.ProjectSerial);
    std::vector<TReportCheckEntry> entries =
        ReportProjectEntries(fRoot, IsChecked(clbOptions->item(idxArchived)));
    for (TReportCheckEntry& entry : entries)
        entry.Checked = keepChecks ? std::find(checked.begin(), checked.end(),
                                               entry.ProjectSerial) != checked.end()
                                   : (selectedSerial == 0 || entry.ProjectSerial == selectedSerial);
    FillEntries(*clbProjects, entries);
    UpdateSelectAllState(*clbProjects);
    fUpdating = was;
}

// Collects the general task names first, then those of projects with tasks of their own, and
// checks them all. Prepare holds fUpdating around the call.
void TReportFrame::FillTasks()
{
    std::vector<TReportCheckEntry> entries;
    QHash<QString, bool> seen;
    const auto add = [&](const QString& name) {
        // Names that differ only in case share one entry: with "Design" and "design" the spelling
        // met first is shown.
        const QString key = name.toCaseFolded();
        if (seen.contains(key))
            return;
        seen.insert(key, true);
        entries.push_back({name, true, 0});
    };
    for (int i = 0; i < fRoot.Tasks().Count(); ++i)
        add(fRoot.Tasks().Task(i)->Name());
    const THourvaneProjectList& projects = fRoot.Projects();
    for (int p = 0; p < projects.Count(); ++p)
        if (projects[p]->HasProjectTasks())
            for (int i = 0; i < projects[p]->ProjectTasks().Count(); ++i)
                add(projects[p]->ProjectTasks().Task(i)->Name());
    FillEntries(*clbTasks, entries);
    UpdateSelectAllState(*clbTasks);
    // The count includes "[Select all]", so three tasks still stand in one column and a fourth
    // brings the switch to two.
    SizeCheckList(*clbTasks, clbTasks->count() > 4);
}

void TReportFrame::FillStatuses()
{
    std::vector<TReportCheckEntry> entries;
    // Only statuses of the open type start checked, so the first report leaves finished work out,
    // and "[Select all]" is partly checked when both kinds exist.
    for (const auto& status : fRoot.Statuses())
        entries.push_back({status->Name(), status->StatusType() == ptsOpen, 0});
    FillEntries(*clbStatus, entries);
    UpdateSelectAllState(*clbStatus);
    SizeCheckList(*clbStatus, clbStatus->count() > 4);
}

void TReportFrame::FillUsers()
{
    // One pass over every activity; names repeat, so each distinct text is kept once.
    QHash<QString, QString> names;
    // Neighbouring activities often carry the same user, and comparing with the last name spares
    // trimming, case folding and a hash lookup for each of them.
    QString last;
    const THourvaneProjectList& projects = fRoot.Projects();
    for (int p = 0; p < projects.Count(); ++p) {
        const THourvaneActivityListOwner& activities = projects[p]->Activities();
        for (int i = 0; i < activities.Count(); ++i) {
            const QString& user = activities[i]->UserName();
            if (user.isEmpty() || user == last)
                continue;
            last = user;
            const QString trimmed = user.trimmed();
            if (trimmed.isEmpty())
                continue;
            const QString key = trimmed.toCaseFolded();
            // Keeps the first spelling of a name; later ones that differ in case or outer blanks
            // are dropped.
            if (!names.contains(key))
                names.insert(key, trimmed);
        }
    }
    // A QHash gives its values in no useful order, so they are sorted without regard to case.
    QStringList sorted = names.values();
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // Clearing and filling change the current index, and this method raises no fUpdating of its
    // own: Prepare does that for it.
    cbUsers->clear();
    cbUsers->addItem(QStringLiteral("(None)"));
    cbUsers->addItems(sorted);
    cbUsers->setCurrentIndex(0);
}

// Lists the clients again and selects the one with the given number. An empty number selects
// "None".
void TReportFrame::FillClients(const QString& keepNumber)
{
    const bool was = fUpdating;
    fUpdating = true;
    cbClient->clear();
    cbClient->addItem(QStringLiteral("None"));
    // Real clients start at index 1, so a 0 after the loop also means that the number was not
    // found.
    int chosen = 0;
    for (int i = 0; i < fRoot.Clients().Count(); ++i) {
        const THourvaneClient* client = fRoot.Clients()[i];
        // The number travels as item data because the shown text may change or repeat; the filter
        // and ClientsChanged both go by the number.
        cbClient->addItem(client->DisplayText(), client->Number());
        if (!keepNumber.isEmpty() && client->Number() == keepNumber)
            chosen = cbClient->count() - 1;
    }
    if (!keepNumber.isEmpty() && chosen == 0) {
        // A client gone stays the filter: the report never widens to everyone.
        cbClient->addItem(QStringLiteral("(Client %1)").arg(keepNumber), keepNumber);
        chosen = cbClient->count() - 1;
    }
    cbClient->setCurrentIndex(chosen);
    fUpdating = was;
}

// Fixes the list's height to its entries, so the project list alone gives way when the column
// shrinks. Called again after each fill, since the count may have changed.
void TReportFrame::SizeCheckList(QListWidget& list, bool twoColumns)
{
    const int item = QFontMetrics(list.font()).height() + ScaleToDPI(4);
    // Two columns are four rows high whatever the count; one column has a row for each entry, and
    // at least one so an empty list does not vanish.
    const int rows = twoColumns ? 4 : std::max(1, list.count());
    // With rows of 18 pixels and no scaling, seven entries in one column take 18 x 7 + 8 = 134
    // pixels, and a list in two columns takes 18 x 4 + 8 = 80.
    int height = item * rows + ScaleToDPI(8);
    // More entries than two columns hold scroll sideways: the scroll bar takes room of its
    // own, or the fourth row would go under it and the entries into a third column.
    if (twoColumns && list.count() > 2 * rows)
        height += list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    list.setFixedHeight(height);
    if (twoColumns) {
        list.setFlow(QListView::TopToBottom);
        list.setWrapping(true);
        list.setResizeMode(QListView::Adjust);
        // Without scaling a cell is (270 - 16) / 2 = 127 pixels wide, so two of them fit beside
        // each other in the column.
        list.setGridSize(QSize((ScaleToDPI(NavigationWidth) - ScaleToDPI(16)) / 2, item));
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        list.setFlow(QListView::TopToBottom);
        list.setWrapping(false);
        // An invalid size switches the fixed grid off again, for a list that held enough entries
        // for two columns at its last fill.
        list.setGridSize(QSize());
    }
}

// --- Checks ---

void TReportFrame::UpdateSelectAllState(QListWidget& list)
{
    if (list.count() == 0)
        return;
    int checked = 0;
    for (int i = 1; i < list.count(); ++i)
        checked += IsChecked(list.item(i)) ? 1 : 0;
    const int entries = list.count() - 1;
    const bool was = fUpdating;
    fUpdating = true;
    // All entries checked gives checked, none gives unchecked, and a mix such as 3 of 5 gives
    // partly checked. A list without entries also ends up partly checked, as neither of the first
    // two cases admits it.
    list.item(0)->setCheckState(entries > 0 && checked == entries ? Qt::Checked
                                : entries > 0 && checked == 0     ? Qt::Unchecked
                                                                  : Qt::PartiallyChecked);
    fUpdating = was;
}

// Handles a check made by the user: an entry updates "[Select all]", and "[Select all]" updates
// the entries. Either way one build is asked for at the end.
void TReportFrame::ListItemChanged(QListWidget& list, QListWidgetItem* item)
{
    if (fUpdating)
        return;
    if (&list != clbReportTypes) {
        const int row = list.row(item);
        if (row > 0) {
            UpdateSelectAllState(list);
        } else if (row == 0 && item->checkState() != Qt::PartiallyChecked) {
            // Without the flag each entry set here would enter this slot again, recount the list
            // and restart the wait. The flag was down on entry, so it can simply be lowered
            // afterwards.
            fUpdating = true;
            const bool on = item->checkState() == Qt::Checked;
            for (int i = 1; i < list.count(); ++i)
                SetChecked(list.item(i), on);
            fUpdating = false;
        }
    }
    UpdateReports();
}

void TReportFrame::OptionChanged(QListWidgetItem* item)
{
    if (fUpdating)
        return;
    if (clbOptions->row(item) == idxArchived) {
        // The list shows the archived projects or not; what was checked stays checked.
        FillReportProjects(0, true);
        return;
    }
    UpdateReports();
}

// --- The model changed under the page ---

void TReportFrame::ProjectsChanged()
{
    // The list is refilled even on a hidden page, so that it holds no entries of removed projects;
    // only the build waits for a visible page.
    FillReportProjects(0, true);
    if (isVisible())
        UpdateReports();
}

void TReportFrame::ClientsChanged()
{
    // The client is remembered by number, not by index, since the positions may shift. "None"
    // carries no data and yields an empty string, which selects "None" again.
    const QString number = cbClient->currentData().toString();
    FillClients(number);
    if (isVisible())
        UpdateReports();
}

// --- The state ---

TReportSettingsState TReportFrame::CurrentState() const
{
    // Gathers the whole content of the lists, not only what is checked, so that ApplyState can
    // make the same page from the state alone.
    TReportSettingsState state;
    state.Overviews = IsChecked(clbReportTypes->item(0));
    state.Details = IsChecked(clbReportTypes->item(1));
    state.Timeline = IsChecked(clbReportTypes->item(2));
    state.Projects = EntriesOf(*clbProjects);
    state.Tasks = EntriesOf(*clbTasks);
    state.Statuses = EntriesOf(*clbStatus);
    state.PeriodType = cbPeriodType->currentIndex();
    state.HasFromDate = cbFromDate->isChecked();
    // The dates are taken even when their boxes are off; HasFromDate and HasToDate say whether
    // they count.
    state.FromDate = DateToSerial(dtFrom->date());
    state.HasToDate = cbToDate->isChecked();
    state.ToDate = DateToSerial(dtToDate->date());
    state.Users = ComboEntries(*cbUsers);
    // Index 0 is "(None)" and becomes an empty text, so the caption itself never acts as a user
    // name.
    state.User = cbUsers->currentIndex() > 0 ? cbUsers->currentText() : QString();
    for (int i = 1; i < cbClient->count(); ++i)
        state.Clients.push_back({cbClient->itemData(i).toString(), cbClient->itemText(i)});
    state.ClientNumber =
        cbClient->currentIndex() > 0 ? cbClient->currentData().toString() : QString();
    state.OptionTimeColumns = IsChecked(clbOptions->item(idxTimeColumns));
    state.OptionPrices = IsChecked(clbOptions->item(idxPrices));
    state.OptionArchived = IsChecked(clbOptions->item(idxArchived));
    state.OptionDecimal = IsChecked(clbOptions->item(idxDecimal));
    // Tells an absent row from an unchecked one, because both give false for the option itself.
    state.HasShowUsers = idxShowUsers >= 0;
    state.OptionShowUsers = IsChecked(clbOptions->item(idxShowUsers));
    state.HasShowInvoiceable = idxShowInvoiceable >= 0;
    state.OptionShowInvoiceable = IsChecked(clbOptions->item(idxShowInvoiceable));
    state.ShowBudgets = IsChecked(clbOptions->item(idxShowBudgets));
    return state;
}

// Puts a state onto the controls without asking for a build; callers do that themselves. Lists and
// combos are filled from the state, not from the model.
void TReportFrame::ApplyState(const TReportSettingsState& state)
{
    const bool was = fUpdating;
    fUpdating = true;
    SetChecked(clbReportTypes->item(0), state.Overviews);
    SetChecked(clbReportTypes->item(1), state.Details);
    SetChecked(clbReportTypes->item(2), state.Timeline);
    SetChecked(clbOptions->item(idxTimeColumns), state.OptionTimeColumns);
    SetChecked(clbOptions->item(idxPrices), state.OptionPrices);
    SetChecked(clbOptions->item(idxArchived), state.OptionArchived);
    SetChecked(clbOptions->item(idxDecimal), state.OptionDecimal);
    // The optional rows may be absent, in which case SetChecked gets null and the stored value has
    // no effect.
    SetChecked(clbOptions->item(idxShowUsers), state.OptionShowUsers);
    SetChecked(clbOptions->item(idxShowInvoiceable), state.OptionShowInvoiceable);
    SetChecked(clbOptions->item(idxShowBudgets), state.ShowBudgets);
    FillEntries(*clbProjects, state.Projects);
    UpdateSelectAllState(*clbProjects);
    FillEntries(*clbTasks, state.Tasks);
    UpdateSelectAllState(*clbTasks);
    SizeCheckList(*clbTasks, clbTasks->count() > 4);
    FillEntries(*clbStatus, state.Statuses);
    UpdateSelectAllState(*clbStatus);
    SizeCheckList(*clbStatus, clbStatus->count() > 4);
    // A number outside the six entries falls to the nearest end: 9 becomes 5, "Per year", and -1
    // becomes 0, "None".
    cbPeriodType->setCurrentIndex(std::clamp(state.PeriodType, 0, cbPeriodType->count() - 1));
    cbFromDate->setChecked(state.HasFromDate);
    dtFrom->setEnabled(state.HasFromDate);
    // With the limit off the edit keeps the date it shows, so a stored but unused date does not
    // replace it.
    if (state.HasFromDate)
        dtFrom->setDate(ToDate(state.FromDate));
    cbToDate->setChecked(state.HasToDate);
    dtToDate->setEnabled(state.HasToDate);
    if (state.HasToDate)
        dtToDate->setDate(ToDate(state.ToDate));
    cbUsers->clear();
    cbUsers->addItem(QStringLiteral("(None)"));
    cbUsers->addItems(state.Users);
    // findText answers -1 for a user not in the list, and the maximum turns that into 0, "(None)".
    cbUsers->setCurrentIndex(std::max(0, state.User.isEmpty() ? 0 : cbUsers->findText(state.User)));
    cbClient->clear();
    cbClient->addItem(QStringLiteral("None"));
    int chosen = 0;
    for (const TReportClientEntry& client : state.Clients) {
        cbClient->addItem(client.Text, client.Number);
        if (!state.ClientNumber.isEmpty() && client.Number == state.ClientNumber)
            chosen = cbClient->count() - 1;
    }
    cbClient->setCurrentIndex(chosen);
    fUpdating = was;
}

TReportOptions TReportFrame::CurrentOptions() const
{
    return ReportOptionsFromSettings(CurrentState(), fRoot);
}

// --- Building ---

void TReportFrame::UpdateReports()
{
    // The lists being made announce their first entries: nothing to build yet.
    if (!fView)
        return;
    // A running build works with filters that no longer hold, so its result must not be shown.
    DropBuild();
    fView->SetBusy(true);
    // Zeroing the count and restarting the timer give the full wait again, so the build starts
    // only once the changes pause.
    fTimerTag = 0;
    tmUpdate->start();
}

// True both while the wait runs and while slices are being built, so it turns false only when the
// asked report is shown or dropped.
bool TReportFrame::BuildPending() const
{
    return tmUpdate->isActive() || fBuild;
}

void TReportFrame::Tick()
{
    // The count goes 1, 2, 3 with nothing done, and the fourth tick starts the build.
    if (++fTimerTag < UpdateTicks)
        return;
    tmUpdate->stop();
    fTimerTag = 0;
    StartBuild();
}

// Ends the running build, if there is one; without one it does nothing, so it may be called at any
// time.
void TReportFrame::DropBuild()
{
    fBuildSlices->stop();
    // The unfinished document may already be large, so it is freed on a pooled thread like a
    // replaced one.
    if (fBuild)
        ReleaseElsewhere(fBuild->Abandon());
    fBuild.reset();
}

void TReportFrame::StartBuild()
{
    // SelectProjects and ContinueBuild come here without passing Tick, and a wait still running
    // would start the same build a second time.
    tmUpdate->stop();
    fTimerTag = 0;
    DropBuild();
    // The state is kept beside the build, so ShowReport stores the very filters the document was
    // made from.
    fBuildState = CurrentState();
    fBuild = std::make_unique<TReportBuild>(ReportOptionsFromSettings(fBuildState, fRoot));
    fView->SetBusy(true);
    // A small report is complete after its first slice and shows at once.
    if (fBuild->Run(fBuildSliceMs))
        ShowBuiltReport();
    else
        fBuildSlices->start();
}

void TReportFrame::ContinueBuild()
{
    // Guards against a turn of the timer after the build was dropped.
    if (!fBuild)
        return;
    // Asked before Run on each turn, because Run would go on reading what the model has freed.
    if (fBuild->Stale()) {
        // The model freed what the build was reading: the same filters, read anew.
        StartBuild();
        return;
    }
    if (!fBuild->Done()) {
        // The last slice and the showing take a turn each.
        fBuild->Run(fBuildSliceMs);
        return;
    }
    ShowBuiltReport();
}

void TReportFrame::ShowBuiltReport()
{
    // The document is taken out before the build object goes, and fBuild is empty before
    // ShowReport runs, so BuildPending is already false while the report is shown.
    fBuildSlices->stop();
    std::unique_ptr<TReportDocument> document = fBuild->TakeDocument();
    fBuild.reset();
    ShowReport(std::move(document), fBuildState);
}

// Builds and shows the report in one go, before it returns. The waiting or running build is
// dropped first, so no later slice can replace this result with an older one.
void TReportFrame::BuildReports()
{
    tmUpdate->stop();
    fTimerTag = 0;
    DropBuild();
    const TReportSettingsState state = CurrentState();
    const TReportOptions options = ReportOptionsFromSettings(state, fRoot);
    auto document = std::make_unique<TReportDocument>();
    BuildReport(options, *document);
    ShowReport(std::move(document), state);
}

// The one place where a finished document reaches the page, from the sliced and the direct build
// alike. It takes ownership of the document and needs the state it was built from.
void TReportFrame::ShowReport(std::unique_ptr<TReportDocument> document,
                              const TReportSettingsState& state)
{
    fView->SetBusy(false);
    // The view moves to the new document before the swap; after the swap the parameter holds the
    // old one, which nothing paints from any more and which can be freed elsewhere.
    fView->SetDocument(document.get());
    std::swap(fDocument, document);
    ReleaseElsewhere(std::move(document));
    ++fBuildCount;
    // A hidden preview is left alone, as Print fills it again when it is opened.
    if (PreviewShowing())
        UpdatePreview();
    StoreAutomaticSetting(state);
}

void TReportFrame::StoreAutomaticSetting(const TReportSettingsState& state)
{
    // An empty name means that this state has no automatic setting to update.
    const QString name = AutomaticSettingToStore(state);
    if (!name.isEmpty())
        StoreReportConfig(fRoot.ReportConfigs(), name, state);
}

// --- Scrolling ---

bool TReportFrame::HandleMouseWheel(const QPoint& globalPos, int angleDelta)
{
    // The filter column and the report part are children of the page, so in page coordinates the
    // left edge of the report part separates the two.
    const QPoint p = mapFromGlobal(globalPos);
    if (!rect().contains(p))
        return false;
    // Over the filters the lists and combos take the wheel themselves.
    if (p.x() < fView->parentWidget()->x())
        return false;
    QScrollBar* bar = fView->verticalScrollBar();
    // A wheel notch is 120 units, so -240 means two notches down. Multiplying before dividing
    // keeps small deltas: 30 units still move a quarter of a notch.
    const int steps = TReportView::WheelSteps * bar->singleStep() * angleDelta / 120;
    // A turn away from the user gives a positive delta and has to lower the value, hence the
    // minus; the clamp stops at both ends.
    bar->setValue(std::clamp(bar->value() - steps, 0, bar->maximum()));
    return true;
}

// Serves three purposes: the wheel anywhere in the window while the page is shown, clicks on
// section captions, and resizing of the filter column.
bool TReportFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && isVisible()) {
        // An application filter also sees events for objects that are not widgets, such as the
        // window object a wheel event passes first. Those go on, so the wheel is handled once it
        // reaches a widget.
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the wheel of this window: a dialog over the page scrolls itself.
        if (widget && widget->window() == window() && widget->isWidgetType()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (HandleMouseWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y()))
                return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The "Projects" caption has the filter installed too but no section, so its clicks find
        // no match and go on.
        for (const auto& [caption, content] : fSections)
            if (watched == caption) {
                // The release comes to this filter through the application as well as through the
                // label. Returning true at the first of them ends the delivery, or the section
                // would toggle twice and stay as it was.
                ToggleSection(content);
                return true;
            }
    } else if (event->type() == QEvent::Resize && watched == pnlNavigationEx) {
        CollapseRule();
    }
    return THourvanePage::eventFilter(watched, event);
}

// --- Sections ---

void TReportFrame::ToggleSection(QWidget* content)
{
    content->setVisible(!content->isVisible());
    ShowSectionStates();
}

void TReportFrame::ShowSectionStates()
{
    // A folded section says so: its caption ends in a chevron that the click opens.
    for (const auto& [caption, content] : fSections) {
        // isVisibleTo answers for the column as if it were shown, so the captions come out right
        // while the page itself is hidden.
        const QString text = caption->property("SectionText").toString();
        caption->setText(content->isVisibleTo(pnlNavigationEx) ? text
                                                               : text + QStringLiteral("  \u203A"));
    }
}

void TReportFrame::CollapseRule()
{
    if (!pnlNavigationEx)
        return;
    // All sections open first, so the outcome depends on the height alone and not on an earlier
    // run; a section folded by a click opens again here too.
    for (const auto& section : fSections)
        section.second->setVisible(true);
    // The room the project list would get: the column less what the layout asks for the
    // rest (sections of hidden parts, such as the user section without cloud access, ask
    // nothing).
    QLayout* layout = pnlNavigationEx->layout();
    // With a height of 480, a layout hint of 640 and a project list hint of 192, the room is 480 -
    // (640 - 192) = 32. For rows of 18 pixels 54 are needed, so a section goes; if it was 24 high,
    // the room becomes 56 and the folding stops.
    const auto projectRoom = [&] {
        // Makes the layout measure again after each hidden section instead of answering from its
        // cache.
        layout->invalidate();
        return pnlNavigationEx->height() -
               (layout->sizeHint().height() - clbProjects->sizeHint().height());
    };
    const int item = QFontMetrics(clbProjects->font()).height() + ScaleToDPI(4);
    // The report types stay; the others fold away from the bottom while the project list
    // would show fewer than three entries.
    for (const auto& [caption, content] : fSections) {
        if (content == clbReportTypes || projectRoom() >= 3 * item)
            break;
        // A section whose caption is hidden, like the users' without cloud access, takes no room,
        // so folding it would gain nothing.
        if (caption->isVisibleTo(pnlNavigationEx))
            content->setVisible(false);
    }
    ShowSectionStates();
}

// --- Settings ---

void TReportFrame::FillSettingsMenu()
{
    // Clearing deletes the menu's own actions with their connections, so each call starts from an
    // empty menu and nothing is connected twice.
    PopupMenu1->clear();
    QAction* store = PopupMenu1->addAction(QStringLiteral("Store current settings"));
    store->setObjectName(QStringLiteral("Storecurrentsettings1"));
    connect(store, &QAction::triggered, this, [this] {
        // Queued, because storing can refill this menu through ReportConfigsChanged, and that
        // would delete the action while its triggered signal is still running.
        QMetaObject::invokeMethod(this, &TReportFrame::StoreCurrentSettings, Qt::QueuedConnection);
    });
    PopupMenu1->setDefaultAction(store);
    QAction* remove = PopupMenu1->addAction(QStringLiteral("Delete setting"));
    remove->setObjectName(QStringLiteral("Deletesetting1"));
    connect(remove, &QAction::triggered, this, [this] {
        // Deleting a setting can refill the menu in the same way, so this call waits for the event
        // loop too.
        QMetaObject::invokeMethod(this, &TReportFrame::DeleteSetting, Qt::QueuedConnection);
    });
    PopupMenu1->addSeparator();
    for (const QString& name : SavedSettingNames(fRoot.ReportConfigs())) {
        // The menu shows a text prepared for captions, while the lambda keeps the stored name, by
        // which the setting is found.
        QAction* item = PopupMenu1->addAction(CaptionText(name));
        item->setData(name);
        connect(item, &QAction::triggered, this, [this, name] {
            if (ApplySavedSetting(name)) {
                // Only a setting that was really loaded becomes the active one, which is what
                // "Delete setting" acts on.
                fActiveSetting = name;
                // ApplyState works under fUpdating and its changes start no build, so the build is
                // asked for here.
                UpdateReports();
            }
        });
    }
}

bool TReportFrame::ApplySavedSetting(const QString& name)
{
    TReportSettingsState state = CurrentState();
    // Lets the loading make a project list with or without the archived projects while the
    // controls stay as they are.
    const TReportProjectRefill refill = [this](bool archived) {
        return ReportProjectEntries(fRoot, archived);
    };
    // The state is a local copy, so a setting that cannot be loaded leaves the page unchanged.
    if (!LoadReportConfig(fRoot.ReportConfigs(), name, state, refill))
        return false;
    ApplyState(state);
    return true;
}

void TReportFrame::StoreCurrentSettings()
{
    QString name;
    bool ok = false;
    // The service, when given, takes the place of the input dialog; either way a false ok ends the
    // method with nothing stored.
    if (fServices.AskSettingName) {
        ok = fServices.AskSettingName(this, name);
    } else {
        name =
            QInputDialog::getText(this, QStringLiteral("Store settings"),
                                  QStringLiteral("Enter name"), QLineEdit::Normal, QString(), &ok);
    }
    if (!ok)
        return;
    // A name in use is replaced only on an explicit Yes: No is the default, and any other answer
    // also returns without storing.
    if (fRoot.ReportConfigs().GetByName(name) &&
        TMessageBox::Question(this, QStringLiteral("This setting already exist, update?"),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::No) != TMessageBox::Yes)
        return;
    StoreReportConfig(fRoot.ReportConfigs(), name, CurrentState());
}

void TReportFrame::DeleteSetting()
{
    // The menu has no choice of what to delete: the target is the setting last picked from it,
    // which Prepare and this method clear.
    if (fActiveSetting.isEmpty()) {
        TMessageBox::Information(this, QStringLiteral("Please activate the setting before "
                                                      "deleting it"));
    } else if (TMessageBox::Question(
                   this, QStringLiteral("Delete setting \"%1\"?").arg(fActiveSetting),
                   TMessageBox::Yes | TMessageBox::No, TMessageBox::No) == TMessageBox::Yes) {
        DeleteReportConfig(fRoot.ReportConfigs(), fActiveSetting);
    }
    // Cleared whatever the answer was, so another deletion needs a setting to be picked again
    // first.
    fActiveSetting.clear();
}

// --- Commands ---

void TReportFrame::connectNotify(const QMetaMethod& signal)
{
    THourvanePage::connectNotify(signal);
    // A first listener for MakeInvoiceRequested enables the invoice button at once.
    UpdateCommandStates();
}

void TReportFrame::disconnectNotify(const QMetaMethod& signal)
{
    THourvanePage::disconnectNotify(signal);
    // Qt may hold an internal lock while it calls this, and isSignalConnected must not be used
    // under it. The queued call asks later, when the connection is gone, and is dropped if the
    // page is destroyed before.
    QMetaObject::invokeMethod(this, &TReportFrame::UpdateCommandStates, Qt::QueuedConnection);
}

void TReportFrame::UpdateCommandStates()
{
    // Nothing can be set before CreateReportPart has made the buttons. This one is made after the
    // print button, so its presence stands for both.
    if (!btnAddToInvoice)
        return;
    // Without a listener for the signal a click would have no effect, so the button shows that
    // beforehand.
    btnAddToInvoice->setEnabled(
        isSignalConnected(QMetaMethod::fromSignal(&TReportFrame::MakeInvoiceRequested)));
    JvTransparentButton1->setEnabled(fServices.MakePreview != nullptr);
}

void TReportFrame::ShowHTML()
{
    // Like the exports, this reads fDocument, the report last shown, and does not wait for one
    // still being built.
    ShowReportAsHTML(this, *fDocument, fServices.OpenFile);
}

// Gives the name to write for a chosen filter entry. "Report" with the tab entry becomes
// "Report.txt", while "Report.dat" keeps its suffix. The detailed entry replaces the last suffix
// in any case: "Report.old.txt" becomes "Report.old.csv".
QString TReportFrame::ExportFileName(const QString& fileName, int entry)
{
    static const char* const extensions[] = {".csv", ".txt", ".html", ".xml", ".csv"};
    // Keeps the index into the table in range; an unknown entry leaves the name as it came.
    if (entry < exCSV || entry > exDetails)
        return fileName;
    const QString extension = QString::fromLatin1(extensions[entry - 1]);
    const QFileInfo info(fileName);
    if (entry == exDetails)
        return QDir(info.path()).filePath(info.completeBaseName() + extension);
    return info.suffix().isEmpty() ? fileName + extension : fileName;
}

void TReportFrame::Export()
{
    QString fileName;
    int entry = exCSV;
    if (AskReportExportFile(this, fServices.AskExportFile, ExportFilter, QStringLiteral("Report"),
                            fileName, entry))
        ExportTo(fileName, entry);
}

// Writes the shown report to a file and returns true only when it was written. The entry picks the
// writer, and a failed write is reported to the user here, so callers need not do it.
bool TReportFrame::ExportTo(const QString& dialogName, int entry)
{
    const QString fileName = ExportFileName(dialogName, entry);
    // The dialog's name goes along because ExportFileName may have changed it, and the file dialog
    // could ask about overwriting only for the name it knew.
    if (!MayWriteReportExport(this, fileName, dialogName))
        return false;
    QString error;
    bool ok = false;
    switch (entry) {
    case exCSV:
    case exTab: {
        // Both text formats use the same writer and differ in the separator alone.
        TCSVDocument csv = entry == exCSV ? TCSVDocument() : TCSVDocument(QStringLiteral("\t"));
        csv.Execute(*fDocument);
        ok = csv.SaveToFile(fileName, &error);
        break;
    }
    case exHTML: {
        THTMLDocument html;
        html.Execute(*fDocument);
        ok = html.SaveToFile(fileName, &error);
        break;
    }
    case exXML: {
        TTreeFilerNode node;
        // The XML holds the same template data that UpdatePreview gives to the preview.
        BuildReportTemplateData(*fDocument, node);
        ok = node.SaveToXML(fileName, false, &error);
        break;
    }
    case exDetails: {
        TExportDetailDocument details;
        details.Execute(*fDocument);
        ok = details.SaveToFile(fileName, &error);
        break;
    }
    default:
        return false;
    }
    if (!ok)
        TellReportWriteFailure(this, fileName, error);
    return ok;
}

// Asks for visibility within the report part, so the answer stays true for an open preview even
// while the whole page is hidden.
bool TReportFrame::PreviewShowing() const
{
    return fPreview && fPreview->Widget()->isVisibleTo(fView->parentWidget());
}

void TReportFrame::UpdatePreview()
{
    // Needs an existing preview, which both callers make sure of. RenderData comes first because
    // it may wait for a layout still reading the tree; only then may the children be removed and
    // filled anew.
    TTreeFilerNode& render = fPreview->RenderData();
    render.RemoveChilds();
    BuildReportTemplateData(*fDocument, render);
    fPreview->UpdatePreview();
}

// Works as a switch: with the preview open it brings the report back, otherwise it makes the
// preview if needed, puts it in the view's place and fills it.
void TReportFrame::Print()
{
    if (PreviewShowing()) {
        fPreview->Widget()->hide();
        fView->show();
        return;
    }
    if (!fPreview) {
        // Without a factory, or when it yields nothing, the method returns before the report is
        // hidden, so the page never ends up empty.
        if (!fServices.MakePreview)
            return;
        fPreview = fServices.MakePreview(fView->parentWidget());
        if (!fPreview)
            return;
        // The preview takes the report's place; closing it gives the place back.
        auto* layout = static_cast<QVBoxLayout*>(fView->parentWidget()->layout());
        // Placed above the view and the command bar with the view's stretch, so it fills the same
        // space. Made once, the preview is kept for later openings.
        layout->insertWidget(0, fPreview->Widget(), 1);
        fPreview->SetRendererType(rtReport);
        fPreview->OnClose = [this] { fView->show(); };
    }
    fView->hide();
    fPreview->Widget()->show();
    // Filled at each opening, since builds that finished while the preview was hidden were not
    // passed on to it.
    UpdatePreview();
}

void TReportFrame::SelectProjects()
{
    // The dialog works on copies of the entries, so cancelling leaves the list and the report as
    // they are.
    std::vector<TProjectChoice> choices;
    for (const TReportCheckEntry& entry : EntriesOf(*clbProjects))
        choices.push_back({entry.Text, entry.ProjectSerial, entry.Checked});
    bool confirmed = false;
    if (fServices.SelectProjects) {
        confirmed = fServices.SelectProjects(this, choices);
    } else {
        THourvaneProjectSelect dialog(fRoot.Projects(), this);
        confirmed = dialog.Execute(choices);
    }
    if (!confirmed)
        return;
    // The list may have been filled anew meanwhile: the choices go to their projects by serial,
    // and a project gone since is left out.
    const bool was = fUpdating;
    fUpdating = true;
    for (int i = 1; i < clbProjects->count(); ++i) {
        QListWidgetItem* item = clbProjects->item(i);
        const int64_t serial = item->data(SerialRole).value<qint64>();
        // Matching by serial also leaves a project that was added meanwhile, and so has no choice,
        // with the check it has.
        for (const TProjectChoice& choice : choices)
            if (choice.Serial == serial)
                SetChecked(item, choice.Checked);
    }
    fUpdating = was;
    UpdateSelectAllState(*clbProjects);
    // The dialog delivers its changes together, so there is nothing to wait for and the build
    // starts at once.
    StartBuild();
}

void TReportFrame::MakeInvoice()
{
    // The button's state is refreshed with a delay after a disconnect, so the listener is checked
    // again at the click.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TReportFrame::MakeInvoiceRequested)))
        return;
    const TReportSettingsState state = CurrentState();
    const TReportOptions options = ReportOptionsFromSettings(state, fRoot);
    // The activities are picked from the model with the present filters, not from the shown
    // document, so a report still being built has no influence.
    const TReportSelection selection(options);
    QStringList refused;
    // Activities are named by project serial and ID instead of by pointer, so the keys do not
    // dangle when the model frees an activity.
    std::vector<TActivityKey> keys;
    int counted = 0;
    int invoiced = 0;
    for (THourvaneProject* project : options.Projects) {
        if (!ProjectAdmitted(options, *project))
            continue;
        // In a project of another owner the user needs the invoicer right. One refused project is
        // enough to stop the whole invoice below.
        if (project->UserType() != utOwner && !project->CloudSettings().Invoicer()) {
            refused.append(project->Name());
            continue;
        }
        const THourvaneActivityListOwner& activities = project->Activities();
        for (int i = 0; i < activities.Count(); ++i) {
            const THourvaneActivity& activity = *activities[i];
            if (activity.Deleted() || !selection.Match(activity))
                continue;
            // Counts each matching activity, running ones included, while keys gets only those
            // ready to be billed.
            ++counted;
            if (!activity.InvoiceNumber().isEmpty())
                ++invoiced;
            // A running activity has no end yet: no invoice bills it, here or on another
            // device.
            else if (activity.ActiveState() == asInactive)
                keys.push_back({project->Serial(), activity.ID()});
        }
    }
    const QString onlyInvoiceable =
        QStringLiteral("Please use the \"Only Invoiceable\" option to exclude them in the report");
    // The cases are tried in order and only the last makes an invoice. Two matches that both still
    // run give no keys and none invoiced, so the user hears there is nothing to invoice. Of three
    // matches with one invoiced already, none is billed. One running and one ended activity yield
    // an invoice for the ended one.
    if (!refused.isEmpty()) {
        TMessageBox::Information(this, QStringLiteral("The following projects cannot be "
                                                      "invoiced:\n") +
                                           refused.join(QStringLiteral(", ")) +
                                           QStringLiteral(". \n") + onlyInvoiceable);
    } else if (counted == 0 || (keys.empty() && invoiced == 0)) {
        TMessageBox::Information(
            this, QStringLiteral("There are no activities in the report. Cannot make an invoice."));
    } else if (invoiced > 0) {
        TMessageBox::Information(
            this, QStringLiteral("The report contains %1 activities that have already been "
                                 "invoiced.\n")
                          .arg(invoiced) +
                      onlyInvoiceable);
    } else {
        Q_EMIT MakeInvoiceRequested(keys);
    }
}

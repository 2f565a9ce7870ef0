/*
 * Builds the project list's find box and collapsible filter panel and turns what they hold into
 * the list's filter. A change in a control runs through Changed to OnRequestUpdate; a later
 * FillProjects reads the controls, writes them into fList's filter and search text, fills the list
 * and recolours the header. Enter in the find box goes through FillNow instead. UpdateFilterLists
 * rebuilds the entries from fRoot and needs the controls made by Build. fUpdating and the signal
 * blockers keep changes made by this code itself from each asking for a refill.
 */
#include "app/pages/project/ProjectListFilters.h"

#include "app/pages/project/HourvaneListBox.h"
#include "controls/CheckedComboBox.h"
#include "controls/FilledPanel.h"
#include "controls/MervoTransparentButton.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QShortcut>
#include <algorithm>

namespace {

constexpr char16_t GlyphInfo = u'\xF05A';
constexpr char16_t GlyphCollapsed = u'\xF054';
constexpr char16_t GlyphExpanded = u'\xF078';
constexpr TColor FilterActiveColor = 0x3686E2;
constexpr TColor HeaderColor = 0xDCDCDC;

// The order is a contract: FillProjects turns the index of a checked entry into bit 1 << index, so
// each text must stand at the bit number of its THourvaneListBoxFilterOption. Eight entries fill
// the uint8_t completely.
const char* const OptionTexts[] = {"Projects with open hours",
                                   "Projects without open hours",
                                   "Projects with invoices",
                                   "Projects without invoices",
                                   "Projects with recent activity (<1 months)",
                                   "Projects with recent activity (<3 months)",
                                   "Projects without recent activity (>1 months)",
                                   "Projects without recent activity (>3 months)"};

QLineEdit* Edit(QWidget* parent, const QString& name, TColor color, const QString& hint)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFrame(false);
    edit->setPlaceholderText(hint);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, ToQColor(color));
    edit->setPalette(palette);
    const int margin = ScaleSizeToDPI(3);
    edit->setTextMargins(margin, margin, margin, margin);
    return edit;
}

TMvTransparentButton* GlyphButton(QWidget* parent, const QString& name, char16_t glyph)
{
    auto* button = new TMvTransparentButton(parent);
    button->setObjectName(name);
    button->SetGlyphFont(FaceFont(QStringLiteral("FontAwesome"), 10));
    button->SetGlyphFontColor(0x606060);
    button->SetGlyphFontChar(glyph);
    button->SetFrameStyle(fsNone);
    // Reached by Tab; a click leaves the focus in the find box or the list.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The entries of a list, refilled; an entry is checked again when one of its text (or value)
// was. The first entry, standing for "none", has an empty value.
template <class Entries> void Refill(TCheckedComboBox& box, const Entries& entries, bool byValue)
{
    // The checks are collected before ClearItems, because the indexes they belong to end with the
    // old entries. A checked entry that is missing from the new ones is simply forgotten.
    QSet<QString> checked;
    for (int i : box.CheckedIndexes())
        checked.insert(byValue ? box.ItemValue(i).toString() : box.ItemText(i));
    box.ClearItems();
    for (const auto& [text, value] : entries) {
        box.AddItem(text, value);
        // With byValue a client stays checked after its display text changes, as long as its
        // number is the same. The entry just added is the last one, hence Count() - 1.
        if (checked.contains(byValue ? value : text))
            box.SetChecked(box.Count() - 1, true);
    }
}

} // namespace

TProjectListFilters::TProjectListFilters(THourvane& root, THourvaneListBox& list, QWidget* window,
                                         QWidget* parent)
    : QObject(parent), fRoot(root), fList(list), fWindow(window)
{
    // Build comes first: UpdateFilterLists and ShowFilterState use its controls without testing
    // for null. The callbacks are still unassigned here, so a Changed during construction does
    // nothing.
    Build(parent);
    if (window) {
        // The shortcut is a child of the window, not of this object. Naming this as the receiver
        // makes Qt drop the connection when this object is destroyed first.
        fFindShortcut = new QShortcut(QKeySequence(Qt::Key_F3), window);
        fFindShortcut->setContext(Qt::WindowShortcut);
        connect(fFindShortcut, &QShortcut::activated, this, &TProjectListFilters::FocusFind);
    }
    UpdateFilterLists();
    ShowFilterState();
}

TProjectListFilters::~TProjectListFilters() = default;

void TProjectListFilters::Build(QWidget* parent)
{
    const int border = ScaleSizeToDPI(5);

    pnFindProjects = NewFilledPanel(parent, QStringLiteral("pnFindProjects"), 0xF5F5F5);
    pnFindProjects->setFixedHeight(ScaleSizeToDPI(34));
    auto* findLayout = new QHBoxLayout(pnFindProjects);
    findLayout->setContentsMargins(border, border, border, border);
    findLayout->setSpacing(ScaleSizeToDPI(2));
    edFindProjects = Edit(pnFindProjects, QStringLiteral("edFindProjects"), 0xE5E5E5,
                          QStringLiteral("Find projects (F3)"));
    edFindProjects->setClearButtonEnabled(true);
    // The filter sees key presses before the edit does, which lets eventFilter pass them to the
    // list or use up Enter and Escape.
    edFindProjects->installEventFilter(this);
    findLayout->addWidget(edFindProjects, 1);
    MvTransparentButton3 =
        GlyphButton(pnFindProjects, QStringLiteral("MvTransparentButton3"), GlyphInfo);
    MvTransparentButton3->setFixedSize(ScaleSizeToDPI(24), ScaleSizeToDPI(24));
    MvTransparentButton3->setToolTip(QStringLiteral("Keywords"));
    MvTransparentButton3->OnClick = [this](QObject*) { ShowKeywordHelp(); };
    findLayout->addWidget(MvTransparentButton3);
    // textChanged also fires when code changes the text, unlike textEdited, so the clear button,
    // Reset and typing all take the same path.
    connect(edFindProjects, &QLineEdit::textChanged, this, &TProjectListFilters::Changed);

    pnlFilters = NewFilledPanel(parent, QStringLiteral("pnlFilters"), 0xEBEBEB);
    auto* filtersLayout = new QVBoxLayout(pnlFilters);
    filtersLayout->setContentsMargins(0, 0, 0, 0);
    filtersLayout->setSpacing(0);

    pnlFilterHeader = NewFilledPanel(pnlFilters, QStringLiteral("pnlFilterHeader"), HeaderColor);
    pnlFilterHeader->setFixedHeight(ScaleSizeToDPI(23));
    auto* headerLayout = new QHBoxLayout(pnlFilterHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    btnFilterToggle =
        GlyphButton(pnlFilterHeader, QStringLiteral("btnFilterToggle"), GlyphCollapsed);
    btnFilterToggle->setFixedSize(ScaleSizeToDPI(23), ScaleSizeToDPI(23));
    btnFilterToggle->OnClick = [this](QObject*) { ToggleFilters(); };
    headerLayout->addWidget(btnFilterToggle);
    Label8 = new QLabel(QStringLiteral(" Filters"), pnlFilterHeader);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->installEventFilter(this);
    headerLayout->addWidget(Label8, 1);
    filtersLayout->addWidget(pnlFilterHeader);

    pnlFilterInternal = NewFilledPanel(pnlFilters, QStringLiteral("pnlFilterInternal"), 0xF5F5F5);
    auto* inner = new QVBoxLayout(pnlFilterInternal);
    inner->setContentsMargins(border, border, border, border);
    inner->setSpacing(ScaleSizeToDPI(2));
    const auto caption = [&](const char* text) {
        auto* label = new QLabel(QString::fromLatin1(text), pnlFilterInternal);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x68));
        label->setPalette(palette);
        inner->addWidget(label);
    };
    // Each combo is connected to Changed as it is created and lands below the caption added just
    // before it, so the order of the calls below is the order on screen.
    const auto combo = [&](const char* name, const char* empty) {
        auto* box = new TCheckedComboBox(pnlFilterInternal);
        box->setObjectName(QString::fromLatin1(name));
        box->SetEmptyText(QString::fromLatin1(empty));
        connect(box, &TCheckedComboBox::Changed, this, &TProjectListFilters::Changed);
        inner->addWidget(box);
        return box;
    };
    caption("Filter on text");
    edFilterText = Edit(pnlFilterInternal, QStringLiteral("edFilterText"), 0xFAFAFA,
                        QStringLiteral("Enter search text..."));
    connect(edFilterText, &QLineEdit::textChanged, this, &TProjectListFilters::Changed);
    inner->addWidget(edFilterText);
    caption("Filter client");
    clbFilterClient = combo("clbFilterClient", "(All clients)");
    caption("Filter category");
    clbFilterCategory = combo("clbFilterCategory", "(All categories)");
    caption("Filter Attributes");
    clbFilterAttributes = combo("clbFilterAttributes", "(All attributes)");
    caption("Filter options");
    clbFilterOptions = combo("clbFilterOptions", "(No options)");
    // The options are fixed and filled once here; UpdateFilterLists leaves this box alone.
    for (const char* text : OptionTexts)
        clbFilterOptions->AddItem(QString::fromLatin1(text));
    filtersLayout->addWidget(pnlFilterInternal);
    pnlFilterInternal->hide(); // collapsed to the header at first
}

bool TProjectListFilters::Expanded() const
{
    // isHidden tells only whether the panel itself was hidden. isVisible would also be false while
    // a parent is not yet shown, and an expanded panel would then count as collapsed.
    return !pnlFilterInternal->isHidden();
}

void TProjectListFilters::ToggleFilters()
{
    const bool expand = !Expanded();
    pnlFilterInternal->setVisible(expand);
    btnFilterToggle->SetGlyphFontChar(expand ? GlyphExpanded : GlyphCollapsed);
}

void TProjectListFilters::Changed()
{
    // Set while Reset empties the controls, so that its changes end in one request instead of one
    // for each control.
    if (fUpdating)
        return;
    if (OnRequestUpdate)
        OnRequestUpdate();
}

void TProjectListFilters::FillNow()
{
    if (OnFillNow)
        OnFillNow();
    else
        FillProjects(nullptr);
}

void TProjectListFilters::FillProjects(THourvaneProject* selectProject)
{
    THourvaneListBoxFilter& filter = fList.Filter();
    // Collects the checked entries of a box as filter values: the item value when values is true
    // (client numbers), else the shown text.
    const auto read = [](const TCheckedComboBox& box, bool values) {
        QStringList list;
        // Entry 0 is the "none" entry, so it becomes an empty string rather than its caption.
        // Checking "(No category)" and "Retail" gives {"", "Retail"}, and the empty one matches
        // projects without a category.
        for (int i : box.CheckedIndexes())
            list << (i == 0 ? QString() : values ? box.ItemValue(i).toString() : box.ItemText(i));
        return list;
    };
    filter.Categories = read(*clbFilterCategory, false);
    fList.SetSearchStringEx(edFindProjects->text());
    filter.Attributes = read(*clbFilterAttributes, false);
    filter.Clients = read(*clbFilterClient, true);
    filter.SearchString = edFilterText->text();
    filter.Options = 0;
    // Entry i sets bit i: checking the first and the fifth option gives 1 | 16 = 17.
    for (int i : clbFilterOptions->CheckedIndexes())
        filter.Options |= static_cast<THourvaneListBoxFilterOptions>(1 << i);
    fList.FillProjects(selectProject);
    // Comes after the filter has been rewritten, since the header shows the list's filter and not
    // the controls.
    ShowFilterState();
}

void TProjectListFilters::ShowFilterState()
{
    // The find box text is not part of this filter, so a keyword search alone leaves the header in
    // its plain colours.
    const bool empty = fList.Filter().IsEmpty();
    QPalette palette = pnlFilterHeader->palette();
    palette.setColor(QPalette::Window, ToQColor(empty ? HeaderColor : FilterActiveColor));
    pnlFilterHeader->setPalette(palette);
    QPalette labelPalette = Label8->palette();
    labelPalette.setColor(QPalette::WindowText, empty ? QColor(0x35, 0x35, 0x35) : Qt::white);
    Label8->setPalette(labelPalette);
    btnFilterToggle->SetGlyphFontColor(empty ? 0x606060 : 0xFFFFFF);
    btnFilterToggle->SetTransparent(false);
    btnFilterToggle->SetColor(empty ? HeaderColor : FilterActiveColor);
    Label8->setCursor(empty ? Qt::ArrowCursor : Qt::PointingHandCursor);
    Label8->setText(empty ? QStringLiteral(" Filters")
                          : QStringLiteral(" Filters (Click to reset)"));
}

void TProjectListFilters::UpdateFilterLists()
{
    // Clearing and rechecking the entries must not look like a choice of the user: without the
    // blockers a refill of these boxes could ask for a refill of the list. They end with the
    // method.
    const QSignalBlocker blockClients(clbFilterClient);
    const QSignalBlocker blockCategories(clbFilterCategory);
    const QSignalBlocker blockAttributes(clbFilterAttributes);
    using TEntries = std::vector<std::pair<QString, QString>>;

    QStringList categories;
    for (const THourvaneProject* project : fRoot.Projects()) {
        const QString& category = project->Category();
        // Keeps one entry for spellings that differ only in case: after "Retail", a project with
        // "retail" adds nothing. One entry is enough because MatchFilter compares categories
        // without case too.
        if (!category.isEmpty() &&
            std::none_of(categories.begin(), categories.end(), [&](const QString& c) {
                return QString::compare(c, category, Qt::CaseInsensitive) == 0;
            }))
            categories << category;
    }
    std::sort(categories.begin(), categories.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // The "none" entry has to stay first in all three boxes, because FillProjects recognises it by
    // index 0 alone.
    TEntries categoryEntries{{QStringLiteral("(No category)"), QString()}};
    for (const QString& category : categories)
        categoryEntries.emplace_back(category, category);
    Refill(*clbFilterCategory, categoryEntries, false);

    std::vector<THourvaneAttribute> attributes;
    fRoot.Projects().GetAllAttributes(attributes);
    TEntries attributeEntries{{QStringLiteral("(No attributes)"), QString()}};
    for (const THourvaneAttribute& attribute : attributes)
        attributeEntries.emplace_back(attribute.Text, attribute.Text);
    Refill(*clbFilterAttributes, attributeEntries, false);

    TEntries clientEntries{{QStringLiteral("(No client)"), QString()}};
    const THourvaneClientList& clients = fRoot.Clients();
    for (int i = 0; i < clients.Count(); ++i)
        clientEntries.emplace_back(clients[i]->DisplayText(), clients[i]->Number());
    // Matched by number, the value of each entry; the display text is only what the user sees.
    Refill(*clbFilterClient, clientEntries, true);
}

void TProjectListFilters::Reset()
{
    {
        // A flag is used here rather than blocked signals, so the signals of the controls still
        // reach other receivers.
        fUpdating = true;
        edFilterText->clear();
        for (TCheckedComboBox* box :
             {clbFilterClient, clbFilterCategory, clbFilterAttributes, clbFilterOptions})
            box->UncheckAll();
        fUpdating = false;
    }
    // The one request for all the changes above. The list's filter, and with it the header, keeps
    // its old state until FillProjects runs.
    Changed();
}

void TProjectListFilters::FocusFind()
{
    edFindProjects->setFocus(Qt::ShortcutFocusReason);
    edFindProjects->selectAll();
}

void TProjectListFilters::ShowKeywordHelp()
{
    // This text is kept by hand beside the keyword table of KeywordTest, which also knows others
    // such as attr:, status: and task:.
    TMessageBox::Information(
        fWindow,
        QStringLiteral(
            "You can use the keywords to find specific projects, e.g. \"tag:done\" finds all "
            "project with the \"done\" tag.\r\rThe following keywords are allowed:\rtag: info: "
            "clientnr: client: category: empty: owner:, active:\r\rUse the \"!\" to have an "
            "exclusion find, so \"tag:!done\" returns all projects that have not the attribute "
            "\"done\""));
}

bool TProjectListFilters::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label8) {
        // The release counts as the click, whichever mouse button it was. With an empty filter it
        // is used up without effect, so a click on the plain caption causes no refill.
        if (event->type() == QEvent::MouseButtonRelease) {
            if (!fList.Filter().IsEmpty())
                Reset();
            return true;
        }
        // A double click reloads the entries from the model. Its first release has already gone
        // through the branch above, so an active filter is reset as well.
        if (event->type() == QEvent::MouseButtonDblClick) {
            UpdateFilterLists();
            return true;
        }
    }
    if (watched == edFindProjects && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // Qt marks keys of the number pad with KeypadModifier; dropping it lets them count as
        // pressed without a modifier.
        const Qt::KeyboardModifiers modifiers = keyEvent->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            int key = keyEvent->key();
            // The list gets the key first, and a key it has set to 0 counts as used up and never
            // reaches the edit. Enter and Escape pass through here too when no modifier is held.
            fList.HandleKey(key);
            if (key == 0)
                return true;
        }
        // Fills before moving the focus, so the activity table is asked only after the pending
        // search has been applied. The result is ignored: if the table can't take the focus, it
        // stays where it is.
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            FillNow();
            if (OnFocusActivityTable)
                OnFocusActivityTable();
            return true;
        }
        if (keyEvent->key() == Qt::Key_Escape) {
            // The focus goes to the activity table if that accepts it, else to the list; an
            // unassigned callback counts as a refusal.
            if (!OnFocusActivityTable || !OnFocusActivityTable())
                fList.setFocus(Qt::OtherFocusReason);
            {
                // Without the blocker clear would run Changed through textChanged, and the call
                // below would make a second request.
                const QSignalBlocker block(edFindProjects);
                edFindProjects->clear();
            }
            // Drops the list's search text at once instead of leaving it in place until the
            // deferred fill reads the empty box.
            fList.SetSearchStringEx(QString());
            Changed();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

/*
 * Lets the user split a set of entries over an available and a selected list, then writes the
 * outcome back to the caller's list. A run fills fEntries once; from then on both list widgets and
 * fAvailableProjects refer to an entry by its position there. The buttons carry that position from
 * one side to the other, while the search rebuilds the available side from fAvailableProjects, so
 * entries it hides are kept. fSelectList tells the painting and the search whether report projects
 * or the cloud catalogue is on show. A cancelled run returns before anything is written back.
 */
#include "reports/ui/HourvaneReportSelectProjects.h"

#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"
#include "ui_HourvaneReportSelectProjects.h"

#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Each row of either list carries its entry's position in fEntries under this role. The row's own
// index cannot serve, since moves and searches change it.
constexpr int EntryRole = Qt::UserRole + 1;

// Red sits in the lowest byte and blue in the third: 0x00FF8000 gives red 0x00, green 0x80 and
// blue 0xFF. Bits above the third byte are ignored.
QColor BgrColor(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

// The text comes back in lower case on both ways out, which ApplyProjectFilter relies on when it
// compares it with lowered names. A "from:" whose rest is not a date is cut away all the same and
// leaves the date at 0, so a half-typed date narrows nothing.
QString SplitFromDate(const QString& search, double& date)
{
    date = 0;
    QString text = search.toLower();
    const qsizetype at = text.indexOf(QLatin1String("from:"));
    if (at < 0)
        return text;
    double value = 0;
    // Five is the length of "from:". The view reads from text itself, so the date has to be parsed
    // before text is cut below.
    if (TryTextToDate(QStringView(text).mid(at + 5).trimmed(), value, FormatSettings()))
        date = value;
    // The character before "from:", normally a space, goes too: in "acme from:" the tag starts at
    // 5, so 4 characters stay and "acme" is left. With the tag at the very start the length would
    // be -1, hence the lower bound of 0.
    text.truncate(std::max<qsizetype>(0, at - 1));
    return text;
}

// An entry: its colour as a swatch at the left, the text, and in grey (or navy) what the
// entry adds: a project's tags, a cloud project's "(empty)" or "(changed)".
class TProjectSelectDelegate : public QStyledItemDelegate
{
public:
    TProjectSelectDelegate(const THourvaneProjectSelect& dialog, QObject* parent)
        : QStyledItemDelegate(parent), fDialog(dialog)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The row follows the font with four scaled pixels to spare, and is higher where the style
        // asks for more.
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + ScaleSizeToDPI(4)));
        return size;
    }
    // Paints the whole row without the base class, so the order counts: the background first, the
    // swatch over its left edge, then the texts. What is drawn comes from the dialog's entry and
    // not from the item, so the entry has to exist for as long as its row does.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const auto& entry = fDialog.fEntries[static_cast<size_t>(index.data(EntryRole).toInt())];
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), 8, option.rect.height()),
                          BgrColor(entry.Color));
        const int x = option.rect.left() + ScaleSizeToDPI(10);
        painter->setFont(option.font);
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        const QRect textRect(x, option.rect.top(), option.rect.right() - x, option.rect.height());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, entry.Text);
        QString remark;
        QColor remarkColor(0x80, 0x80, 0x80);
        // Cloud entries fill SyncCode and Lastactivity, report projects fill Attributes, so the
        // kind of run decides the remark. "(empty)" wins over "(changed)", which needs a known
        // activity less than 31 days old: 30.5 days still shows it, 31 does not.
        if (fDialog.fSelectList) {
            const double lastActivity = UnixSecondsToSerial(entry.Lastactivity);
            if (entry.SyncCode == -1) {
                remark = QStringLiteral("(empty)");
            } else if (entry.Lastactivity > 0 && Now() - lastActivity < 31) {
                remark = QStringLiteral("(changed)");
                remarkColor = QColor(0x00, 0x00, 0x80);
            }
        } else {
            remark = entry.Attributes;
        }
        if (remark.isEmpty())
            return;
        // The remark starts five pixels after the measured text. Where the name fills the row, the
        // width left is held at 0 instead of going negative.
        const int after = x + option.fontMetrics.horizontalAdvance(entry.Text) + 5;
        painter->setPen(selected ? palette.highlightedText().color() : remarkColor);
        painter->drawText(QRect(after, option.rect.top(), std::max(0, option.rect.right() - after),
                                option.rect.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, remark);
    }

private:
    const THourvaneProjectSelect& fDialog;
};

THourvaneProjectSelect::THourvaneProjectSelect(const THourvaneProjectList& projects,
                                               QWidget* parent)
    : QDialog(parent), fUi(std::make_unique<Ui::THourvaneProjectSelect>()), fProjects(projects)
{
    fUi->setupUi(this);
    auto* delegate = new TProjectSelectDelegate(*this, this);
    fUi->lbAvailableProject->setItemDelegate(delegate);
    fUi->lbSelectedProjects->setItemDelegate(delegate);
    // The tags start hidden, and the run for report projects shows them. ApplyProjectFilter asks
    // whether the box is hidden, so this state also decides if tags take part in the search.
    fUi->ccbAttributes->setVisible(false);
    fUi->lbAttributes->setVisible(false);
    connect(fUi->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(fUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fUi->btnAddCurrent, &QPushButton::clicked, this, &THourvaneProjectSelect::AddCurrent);
    connect(fUi->btnAddAll, &QPushButton::clicked, this, &THourvaneProjectSelect::AddAll);
    connect(fUi->btnDeleteCurrent, &QPushButton::clicked, this,
            &THourvaneProjectSelect::DeleteCurrent);
    connect(fUi->btnDeleteAll, &QPushButton::clicked, this, &THourvaneProjectSelect::DeleteAll);
    // A double click does what the button does: the slots work on the selected rows, and the
    // clicked row is selected by then.
    connect(fUi->lbAvailableProject, &QListWidget::itemDoubleClicked, this,
            &THourvaneProjectSelect::AddCurrent);
    connect(fUi->lbSelectedProjects, &QListWidget::itemDoubleClicked, this,
            &THourvaneProjectSelect::DeleteCurrent);
    connect(fUi->edLocate, &QLineEdit::textChanged, this, &THourvaneProjectSelect::StartFilter);
    connect(fUi->ccbAttributes, &TCheckedComboBox::Changed, this,
            &THourvaneProjectSelect::StartFilter);
    // The search runs about 300 ms after the last change.
    fFilterTimer.setSingleShot(true);
    fFilterTimer.setInterval(300);
    connect(&fFilterTimer, &QTimer::timeout, this, &THourvaneProjectSelect::ApplyProjectFilter);
}

THourvaneProjectSelect::~THourvaneProjectSelect() = default;

const THourvaneProjectSelect::TEntry&
THourvaneProjectSelect::EntryOf(const QListWidgetItem* item) const
{
    return fEntries[static_cast<size_t>(item->data(EntryRole).toInt())];
}

// Creating the item with the list as its parent appends it and gives the list ownership. The item
// holds the entry's position, so fEntries may grow but must not be reordered while rows exist.
void THourvaneProjectSelect::Append(QListWidget* list, int entry)
{
    auto* item = new QListWidgetItem(fEntries[static_cast<size_t>(entry)].Text, list);
    item->setData(EntryRole, entry);
}

std::vector<int> THourvaneProjectSelect::SelectedEntries() const
{
    std::vector<int> entries;
    for (int i = 0; i < fUi->lbSelectedProjects->count(); ++i)
        entries.push_back(fUi->lbSelectedProjects->item(i)->data(EntryRole).toInt());
    return entries;
}

QStringList THourvaneProjectSelect::AvailableTexts() const
{
    QStringList texts;
    for (int i = 0; i < fUi->lbAvailableProject->count(); ++i)
        texts.append(fUi->lbAvailableProject->item(i)->text());
    return texts;
}

QStringList THourvaneProjectSelect::SelectedTexts() const
{
    QStringList texts;
    for (int i = 0; i < fUi->lbSelectedProjects->count(); ++i)
        texts.append(fUi->lbSelectedProjects->item(i)->text());
    return texts;
}

// Expects fEntries to be empty: entries are appended in the order of the list, so entry i belongs
// to list[i] and the answer goes back by position alone. Entries left from an earlier run would
// shift that.
bool THourvaneProjectSelect::Execute(std::vector<TProjectChoice>& list)
{
    fSelectList = false;
    fUi->lbAttributes->setVisible(true);
    fUi->ccbAttributes->setVisible(true);
    std::vector<THourvaneAttribute> tags;
    fProjects.GetAllAttributes(tags);
    for (const THourvaneAttribute& tag : tags)
        fUi->ccbAttributes->AddItem(tag.Text);
    for (const TProjectChoice& choice : list) {
        TEntry entry;
        entry.Text = choice.Text;
        entry.Serial = choice.Serial;
        // A serial without a project still gets its row, with colour 0 and no tags, so that the
        // positions stay in step with the list.
        if (const THourvaneProject* project = fProjects.BySerial(choice.Serial)) {
            entry.Color = project->GetColor();
            entry.Attributes = project->Attributes();
        }
        fEntries.push_back(entry);
        const int index = static_cast<int>(fEntries.size()) - 1;
        if (choice.Checked)
            Append(fUi->lbSelectedProjects, index);
        else
            fAvailableProjects.push_back(index);
    }
    for (const int index : fAvailableProjects)
        Append(fUi->lbAvailableProject, index);
    if (Run(*this) != QDialog::Accepted)
        return false;
    // Whatever is not on the selected side stays false, entries hidden by the search included.
    std::vector<bool> chosen(fEntries.size(), false);
    for (const int entry : SelectedEntries())
        chosen[static_cast<size_t>(entry)] = true;
    for (size_t i = 0; i < list.size(); ++i)
        list[i].Checked = chosen[i];
    return true;
}

// Row 0 is the summary row, so choice i belongs to row i + 1 both on the way in and on the way
// back. The rows must stay the same while the dialog runs.
bool THourvaneProjectSelect::Execute(QListWidget& list, int serialRole)
{
    std::vector<TProjectChoice> choices;
    for (int i = 1; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        choices.push_back(
            {item->text(), item->data(serialRole).toLongLong(), item->checkState() == Qt::Checked});
    }
    if (!Execute(choices))
        return false;
    int checked = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        list.item(static_cast<int>(i) + 1)
            ->setCheckState(choices[i].Checked ? Qt::Checked : Qt::Unchecked);
        checked += choices[i].Checked ? 1 : 0;
    }
    // The summary row follows from the count: of five projects, 0 checked gives unchecked, 5
    // checked and 3 partly checked. With no projects at all, 0 also equals the size; the test for
    // 0 comes first and makes the row unchecked.
    if (list.count() > 0)
        list.item(0)->setCheckState(checked == 0 ? Qt::Unchecked
                                    : checked == static_cast<int>(choices.size())
                                        ? Qt::Checked
                                        : Qt::PartiallyChecked);
    return true;
}

bool THourvaneProjectSelect::ExecuteList(THourvaneProjectInfoList& list)
{
    fSelectList = true;
    setWindowTitle(QStringLiteral("Select cloud projects..."));
    fUi->lbAvailable->setText(QStringLiteral("Projects available in the Cloud:"));
    fUi->lbSelected->setText(QStringLiteral("Cloud projects available on this device:"));
    fUi->lbAttributes->setVisible(false);
    fUi->ccbAttributes->setVisible(false);
    for (int i = 0; i < list.Count(); ++i) {
        const THourvaneProjectInfo* info = list.Items(i);
        TEntry entry;
        entry.Text = info->Name;
        entry.Color = info->Color;
        entry.Index = i;
        entry.SyncCode = info->SyncCode;
        entry.Lastactivity = info->Lastactivity;
        fEntries.push_back(entry);
        const int index = static_cast<int>(fEntries.size()) - 1;
        // An entry starts on the selected side when its id is above 0 and a project with that id
        // is in the local list.
        if (info->dbID > 0 && fProjects.ByID(info->dbID))
            Append(fUi->lbSelectedProjects, index);
        else
            fAvailableProjects.push_back(index);
    }
    for (const int index : fAvailableProjects)
        Append(fUi->lbAvailableProject, index);
    if (Run(*this) != QDialog::Accepted)
        return false;
    std::vector<bool> kept(static_cast<size_t>(list.Count()), false);
    for (const int entry : SelectedEntries())
        kept[static_cast<size_t>(fEntries[static_cast<size_t>(entry)].Index)] = true;
    fUi->lbAvailableProject->clear();
    fUi->lbSelectedProjects->clear();
    // Runs from the end because a deletion moves the later items forward: after item 3 is deleted,
    // items 0 to 2 still stand where kept expects them. The items that remain carry Data 1.
    for (int i = list.Count() - 1; i >= 0; --i) {
        list.Items(i)->Data = kept[static_cast<size_t>(i)] ? 1 : 0;
        if (!kept[static_cast<size_t>(i)])
            list.Delete(i);
    }
    return true;
}

// Walks the rows upwards so that taking one does not shift those still to come; several selected
// rows therefore arrive in reverse order. The entry must leave fAvailableProjects as well, or the
// next search would show it on both sides.
void THourvaneProjectSelect::AddCurrent()
{
    QListWidget* available = fUi->lbAvailableProject;
    for (int i = available->count() - 1; i >= 0; --i) {
        QListWidgetItem* item = available->item(i);
        if (!item->isSelected())
            continue;
        const int entry = item->data(EntryRole).toInt();
        Append(fUi->lbSelectedProjects, entry);
        std::erase(fAvailableProjects, entry);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete available->takeItem(i);
    }
}

// Moves the rows in sight and not the whole of fAvailableProjects: entries the search hides stay
// available and show again once it is cleared.
void THourvaneProjectSelect::AddAll()
{
    QListWidget* available = fUi->lbAvailableProject;
    for (int i = available->count() - 1; i >= 0; --i) {
        const int entry = available->item(i)->data(EntryRole).toInt();
        Append(fUi->lbSelectedProjects, entry);
        std::erase(fAvailableProjects, entry);
    }
    available->clear();
}

// An entry goes back to fAvailableProjects but not straight into the list, since the search may
// exclude it. The search started at the end shows it about 300 ms later if it matches.
void THourvaneProjectSelect::DeleteCurrent()
{
    QListWidget* selected = fUi->lbSelectedProjects;
    for (int i = selected->count() - 1; i >= 0; --i) {
        QListWidgetItem* item = selected->item(i);
        if (!item->isSelected())
            continue;
        fAvailableProjects.push_back(item->data(EntryRole).toInt());
        delete selected->takeItem(i);
    }
    StartFilter();
}

void THourvaneProjectSelect::DeleteAll()
{
    QListWidget* selected = fUi->lbSelectedProjects;
    for (int i = selected->count() - 1; i >= 0; --i)
        fAvailableProjects.push_back(selected->item(i)->data(EntryRole).toInt());
    selected->clear();
    StartFilter();
}

void THourvaneProjectSelect::StartFilter()
{
    // Starting a timer that already runs begins its interval anew, so a burst of typing leads to
    // one search after the last key.
    fFilterTimer.start();
}

void THourvaneProjectSelect::ApplyProjectFilter()
{
    // A direct call takes the place of a pending search instead of being followed by it.
    fFilterTimer.stop();
    QStringList patterns;
    // isHidden tells whether the box itself was hidden and does not depend on the dialog being on
    // screen, as isVisible would. Each checked tag becomes a pattern between semicolons, "urgent"
    // giving ";urgent;".
    if (!fUi->ccbAttributes->isHidden())
        for (const int index : fUi->ccbAttributes->CheckedIndexes())
            patterns.append(QLatin1Char(';') + fUi->ccbAttributes->ItemText(index) +
                            QLatin1Char(';'));
    QListWidget* available = fUi->lbAvailableProject;
    available->clear();
    const QString search = fUi->edLocate->text();
    if (search.isEmpty() && patterns.isEmpty()) {
        for (const int index : fAvailableProjects)
            Append(available, index);
        return;
    }
    double date = 0;
    const QString text = SplitFromDate(search, date);
    for (const int index : fAvailableProjects) {
        const TEntry& entry = fEntries[static_cast<size_t>(index)];
        // The text is empty when the search consists of the "from:" part alone; names then do not
        // count.
        if (!text.isEmpty() && !entry.Text.toLower().contains(text))
            continue;
        // Tags and date exclude each other: the cloud run hides the tag box, which leaves patterns
        // empty and lets the date be tested. With tags checked, an entry whose project has gone
        // drops out.
        if (!patterns.isEmpty()) {
            const THourvaneProject* project = fProjects.BySerial(entry.Serial);
            if (!project || !project->HasAttributes(patterns, true))
                continue;
        } else if (date > 0 && fSelectList) {
            // Only cloud projects know their last activity; a project list ignores the date.
            if (UnixSecondsToSerial(entry.Lastactivity) < date)
                continue;
        }
        Append(available, index);
    }
}

/*
 * Shows a list of check boxes in a combo box, with the item model as the one place where texts,
 * values and check states live. A click or Space in the open list comes through the event filter
 * to Toggle and SetChecked, while the context menu goes to SetAll; both repaint and send Changed
 * only when a state really differs. Painting ignores the combo box's current item and draws the
 * joined texts of the checked entries, read from the model each time.
 */
#include "controls/CheckedComboBox.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

TCheckedComboBox::TCheckedComboBox(QWidget* parent)
    : QComboBox(parent), fModel(new QStandardItemModel(this))
{
    setModel(fModel);
    // An item view gets its mouse events on the viewport and its key events on the view itself, so
    // the filter has to sit on both.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

void TCheckedComboBox::AddItem(const QString& text, const QVariant& value)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // A box is drawn only for an item whose check state role holds a value, so the state is set
    // even though it is unchecked.
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    item->setData(value, Qt::UserRole);
    fModel->appendRow(item);
}

void TCheckedComboBox::ClearItems()
{
    fModel->clear();
    update();
}

int TCheckedComboBox::Count() const
{
    return fModel->rowCount();
}

QString TCheckedComboBox::ItemText(int index) const
{
    // The model returns null for an index out of range, so this and the methods below answer with
    // an empty text, an empty value or false instead of failing.
    const QStandardItem* item = fModel->item(index);
    return item ? item->text() : QString();
}

QVariant TCheckedComboBox::ItemValue(int index) const
{
    const QStandardItem* item = fModel->item(index);
    return item ? item->data(Qt::UserRole) : QVariant();
}

bool TCheckedComboBox::Checked(int index) const
{
    const QStandardItem* item = fModel->item(index);
    return item && item->checkState() == Qt::Checked;
}

void TCheckedComboBox::SetChecked(int index, bool checked)
{
    QStandardItem* item = fModel->item(index);
    // An unknown index or an unchanged state ends here, so Changed always means a real change.
    if (!item || (item->checkState() == Qt::Checked) == checked)
        return;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    update();
    Q_EMIT Changed();
}

std::vector<int> TCheckedComboBox::CheckedIndexes() const
{
    std::vector<int> result;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            result.push_back(i);
    return result;
}

bool TCheckedComboBox::AnyChecked() const
{
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            return true;
    return false;
}

void TCheckedComboBox::SetAll(int mode)
{
    bool changed = false;
    for (int i = 0; i < Count(); ++i) {
        const bool on = mode == 2 ? !Checked(i) : mode == 1;
        if (on != Checked(i)) {
            // Sets the item directly, because SetChecked would send Changed once for each entry.
            // If two of three entries change, the signal still goes out once, after the loop, when
            // all the states are final.
            fModel->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            changed = true;
        }
    }
    if (changed) {
        update();
        Q_EMIT Changed();
    }
}

void TCheckedComboBox::CheckAll()
{
    SetAll(1);
}

void TCheckedComboBox::UncheckAll()
{
    SetAll(0);
}

void TCheckedComboBox::InvertAll()
{
    SetAll(2);
}

QString TCheckedComboBox::DisplayText() const
{
    QStringList texts;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            texts << ItemText(i);
    return texts.join(QStringLiteral(", "));
}

void TCheckedComboBox::SetEmptyText(const QString& text)
{
    fEmptyText = text;
    update();
}

void TCheckedComboBox::Toggle(int index)
{
    SetChecked(index, !Checked(index));
}

void TCheckedComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = DisplayText();
    option.currentText = text.isEmpty() ? fEmptyText : text;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The text shown while nothing is checked is a hint, in the hint colour.
    if (text.isEmpty())
        option.palette.setColor(QPalette::ButtonText,
                                option.palette.color(QPalette::PlaceholderText));
    // The checked texts may not fit: they end in an ellipsis instead of being cut.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText =
        fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TCheckedComboBox::showPopup()
{
    fPressInList = false;
    QStyleOptionButton check;
    check.initFrom(this);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &check, this) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &check, this);
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < Count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(ItemText(i)));
    // Room for the box, the margins of an entry and a scroll bar, within the screen.
    int wanted = widest + indicator + 4 * metrics.averageCharWidth() +
                 style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (const QScreen* s = screen())
        wanted = std::min(wanted, s->availableGeometry().width());
    // The list is never narrower than the box. With a widest text of 120, an indicator of 20, an
    // average character of 6 and a scroll bar of 16, wanted is 120 + 20 + 24 + 16 = 180, which
    // wins over a box 150 wide.
    view()->setMinimumWidth(std::max(wanted, width()));
    QComboBox::showPopup();
}

void TCheckedComboBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Select all"), this, &TCheckedComboBox::CheckAll);
    menu.addAction(QStringLiteral("&Deselect all"), this, &TCheckedComboBox::UncheckAll);
    menu.addAction(QStringLiteral("&Invert all"), this, &TCheckedComboBox::InvertAll);
    menu.exec(event->globalPos());
}

bool TCheckedComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // A click or Space in the open list checks the entry; the list stays open for the next.
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonPress) {
        fPressInList = true;
        return true;
    }
    if (watched == view()->viewport() && (event->type() == QEvent::MouseButtonRelease ||
                                          event->type() == QEvent::MouseButtonDblClick)) {
        // A double click arrives as press, release, double click, release. The double click clears
        // fPressInList, so the last release checks nothing and the entry changes once.
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->pos());
        if (index.isValid() && event->type() == QEvent::MouseButtonRelease && fPressInList)
            Toggle(index.row());
        fPressInList = false;
        // Returning true stops the combo box's own handling, which would take the release as the
        // choice of an entry and close the list.
        return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        if (view()->currentIndex().isValid())
            Toggle(view()->currentIndex().row());
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

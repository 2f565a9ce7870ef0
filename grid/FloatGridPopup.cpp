/*
 * Offers a list of entries over a grid cell, narrows it while the user types and writes the choice
 * back. Open shows the entries; typing and list keys lead to UpdateList, where FilterItems refills
 * fShown, fPrefix and fIsPartialResult, and Close ends it with ApplyValue, hiding and the return
 * of the focus. The list and the edit line hand their keys to ListKey and EditKey first.
 * TAutoCompletePopup does this without knowing about grids; TFloatGridPopup supplies mode, start
 * entry and target cell. Its DataType, Col, Row, entries and AutoCompleteRect must be set before
 * Open.
 */
#include "grid/FloatGridPopup.h"

#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// A longer list scrolls. Open cuts the height here and adds the width of a scroll bar.
constexpr int MaxRows = 20;
// This limits the width that the entries ask for; a wider cell still gets a pop-up of its own
// width.
constexpr int MaxWidth = 200;

// The character a key press stands for in the pop-up's character steps.
QChar KeyChar(const QKeyEvent* e)
{
    // Enter, Escape, Tab and Backspace get fixed codes, so the steps below need not depend on the
    // text the event carries. A key without text gives a null character, which callers leave to
    // the widget.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QChar(9);
    case Qt::Key_Backspace:
        return QChar(8);
    default:
        return e->text().isEmpty() ? QChar() : e->text()[0];
    }
}

bool WantTab(QWidget* w, QEvent* e, const std::function<bool(QKeyEvent*)>& onKey)
{
    // Tab is caught in event() because QWidget uses it there to move the focus, before
    // keyPressEvent would see it. The result is true whatever onKey answers, so Tab cannot move
    // the focus inside the pop-up.
    if (e->type() != QEvent::KeyPress)
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab)
        return false;
    if (onKey)
        onKey(k);
    Q_UNUSED(w);
    return true;
}

} // namespace

// A painted strip of the header: the drop button or the current item.
class TPopupPaintBox : public QWidget
{
public:
    TPopupPaintBox(QWidget* parent, std::function<void(QPainter&, const QRect&)> paint,
                   std::function<void()> click)
        : QWidget(parent), fPaint(std::move(paint)), fClick(std::move(click))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        fPaint(p, rect());
    }
    void mouseReleaseEvent(QMouseEvent*) override { fClick(); }

private:
    std::function<void(QPainter&, const QRect&)> fPaint;
    std::function<void()> fClick;
};

namespace {

// Hands the painting of a row to a function, so that it can use the state of the pop-up, such as
// fListboxChanged, which a delegate does not know.
class TPopupDelegate : public QStyledItemDelegate
{
public:
    TPopupDelegate(
        QObject* parent,
        std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> paint)
        : QStyledItemDelegate(parent), fPaint(std::move(paint))
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        fPaint(p, o, i);
    }

private:
    std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> fPaint;
};

} // namespace

bool TListBox2::event(QEvent* e)
{
    if (WantTab(this, e, OnKey))
        return true;
    return QListWidget::event(e);
}

void TListBox2::keyPressEvent(QKeyEvent* e)
{
    // The pop-up sees the key first. When it answers false, the list handles the key in its usual
    // way, which is how the arrow keys still move the row.
    if (OnKey && OnKey(e))
        return;
    QListWidget::keyPressEvent(e);
}

bool TFloatGridEdit::event(QEvent* e)
{
    if (WantTab(this, e, OnKey))
        return true;
    return QLineEdit::event(e);
}

void TFloatGridEdit::keyPressEvent(QKeyEvent* e)
{
    if (OnKey && OnKey(e))
        return;
    QLineEdit::keyPressEvent(e);
}

void TFloatGridEdit::paintEvent(QPaintEvent* e)
{
    QLineEdit::paintEvent(e);
    // The initial text is merely painted and is not part of text(), so it can't be applied as a
    // value; it goes away with the first character.
    if (!text().isEmpty() || InitialText.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QMargins m = textMargins();
    const QRect box = rect().adjusted(m.left() + 2, 0, -m.right() - 2, 0);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(InitialText, Qt::ElideRight, box.width()));
}

void TFloatGridEdit::wheelEvent(QWheelEvent* e)
{
    // The edit line has no use for the wheel, so the list takes both the focus and the event and
    // scrolls.
    if (FocusControl) {
        FocusControl->setFocus();
        QApplication::sendEvent(FocusControl, e);
        return;
    }
    QLineEdit::wheelEvent(e);
}

// --- TAutoCompletePopup ---

TAutoCompletePopup::TAutoCompletePopup(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
{
    // The pop-up is a window of its own; this attribute lets it take over font and palette from
    // its owner.
    setAttribute(Qt::WA_WindowPropagation);
    fListBox = new TListBox2(this);
    fListBox->setFrameShape(QFrame::NoFrame);
    fListBox->setUniformItemSizes(true);
    fListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fListBox->setItemDelegate(new TPopupDelegate(
        fListBox, [this](QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) {
            // Until the user acts in the list, the current row is a mere suggestion and has the
            // button colour. After MarkListChanged it has the highlight colour.
            const bool selected = o.state & QStyle::State_Selected;
            p->save();
            if (selected) {
                const QPalette& pal = palette();
                p->fillRect(o.rect, fListboxChanged ? pal.color(QPalette::Highlight)
                                                    : pal.color(QPalette::Button));
                p->setPen(fListboxChanged ? pal.color(QPalette::HighlightedText)
                                          : pal.color(QPalette::ButtonText));
            } else {
                p->fillRect(o.rect, palette().color(QPalette::Base));
                p->setPen(palette().color(QPalette::Text));
            }
            PaintListItem(*p, ItemIndexAt(i.row()), i.data().toString(), o.rect, selected);
            p->restore();
        }));
    fListBox->OnKey = [this](QKeyEvent* e) { return ListKey(e); };
    connect(fListBox, &QListWidget::itemClicked, this, [this] {
        MarkListChanged();
        fEditor->hide();
        fEdtPaintBox->update();
        // In a filtered list the clicked row may be a level name. With "Plant.Main" among the
        // entries, a click on "Plant" finds "Plant." in it, lists the next level and keeps the
        // pop-up open. Otherwise the row is a final choice and is applied below.
        if (fIsPartialResult) {
            const QString s = SelectedItem() + Separator();
            for (const QString& item : fItems2.Items)
                if (item.contains(s, Qt::CaseInsensitive)) {
                    UpdateList(s);
                    return;
                }
        }
        fEditor->setText(SelectedItem());
        Close(true, false);
    });
    fHeader = new QWidget(this);
    fHeader->setAutoFillBackground(true);
    fHeader->setBackgroundRole(QPalette::Base);
    // A click on the button closes the pop-up without applying anything.
    fBtnPaintBox = new TPopupPaintBox(
        fHeader, [this](QPainter& p, const QRect& r) { PaintButtonBox(p, r); },
        [this] { Close(false, false); });
    fEdtPaintBox = new TPopupPaintBox(
        fHeader, [this](QPainter& p, const QRect& r) { PaintEditBox(p, r); },
        [this] {
            if (GetPopupMode() == 0)
                ShowEditor();
            else if (GetPopupMode() == 1)
                Close(false, false);
        });
    fEditor = new TFloatGridEdit(fHeader);
    fEditor->setFrame(false);
    fEditor->FocusControl = fListBox;
    fEditor->OnKey = [this](QKeyEvent* e) { return EditKey(e); };
    // textEdited fires for the user's typing and not for setText, so texts set by the code do not
    // start another search.
    connect(fEditor, &QLineEdit::textEdited, this, [this](const QString& text) {
        fIsEditing = true;
        UpdateList(text);
    });
    hide();
}

QChar TAutoCompletePopup::Separator() const
{
    // The first of the configured characters is the one the pop-up inserts itself; the others are
    // still recognised when typed.
    return AutoCompleteChars.isEmpty() ? QLatin1Char('.') : AutoCompleteChars[0];
}

int TAutoCompletePopup::ItemIndexAt(int listRow) const
{
    // Rows of the list and entries are numbered differently once the list is filtered or sorted.
    // The object stored with each shown row leads back to the entry; -1 means there is no such
    // row.
    if (listRow < 0 || listRow >= fShown.Count())
        return -1;
    return static_cast<int>(fShown.ObjectAt(listRow));
}

bool TAutoCompletePopup::HasItem(const QString& text) const
{
    return fItems2.IndexOf(text) >= 0;
}

QString TAutoCompletePopup::SelectedItem() const
{
    const int row = fListBox->currentRow();
    if (row < 0 || row >= fShown.Count())
        return QString();
    // Rows show just the part behind the prefix. With prefix "Plant." and row "Main" the full text
    // is "Plant.Main".
    return fPrefix + fShown.Items[row];
}

int TAutoCompletePopup::SelectedIndex() const
{
    const int row = fListBox->currentRow();
    if (row < 0 || row >= fShown.Count())
        return -1;
    // The row knows its entry; the text alone cannot tell entries of the same name apart.
    const int index = static_cast<int>(fShown.ObjectAt(row));
    // The stored index counts only if its entry has exactly the selected text. A row "Plant" cut
    // from "Plant.Main" carries the index of that longer entry, so the search by text decides, and
    // it fails if no entry is called "Plant".
    if (index >= 0 && index < fItems2.Count() && fItems2.Items[index] == SelectedItem())
        return index;
    return fItems2.IndexOf(SelectedItem());
}

bool TAutoCompletePopup::ChoiceComplete() const
{
    // In an unfiltered list each row is an entry. In a filtered one the row may be just a level
    // name, which must be continued before it can be accepted.
    return !fIsPartialResult || HasItem(SelectedItem());
}

void TAutoCompletePopup::GetItems(const QString& line, TGridStrings& items, QString& prefix)
{
    if (OnGetItems)
        OnGetItems(this, line, items, prefix);
}

void TAutoCompletePopup::PaintListItem(QPainter& canvas, int index, const QString& text,
                                       const QRect& rect, bool /*selected*/)
{
    bool defaultDraw = true;
    if (OnDrawItem)
        OnDrawItem(canvas, index, text, rect, defaultDraw);
    if (!defaultDraw)
        return;
    // An index without an entry, such as the -1 for no current row, draws nothing here. A handler
    // has been asked before and may still draw it.
    if (index >= 0 && index < fItems2.Count()) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRect box = rect.adjusted(rtl ? 0 : 2, 0, rtl ? -2 : 0, 0);
        canvas.drawText(
            box, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
            canvas.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
    }
}

// The base class has no place to store a value; a derived class writes it. It is also called on
// Escape, with cancelled set, so that the derived class can tidy up.
void TAutoCompletePopup::ApplyValue(bool /*cancelled*/)
{
}

void TAutoCompletePopup::FilterItems(QString text, TGridStrings& items, QString& prefix,
                                     bool& isPartial)
{
    if (HasItem(text))
        text.clear(); // an exact choice shows every entry
    qsizetype p = 0;
    prefix.clear();
    if (!text.isEmpty()) {
        // The search runs from the end, so the prefix reaches up to and including the last
        // separator: "Plant.Ma" gives p = 6 and the prefix "Plant.". Without a separator p stays 0
        // and the prefix is empty.
        for (qsizetype i = text.size() - 1; i >= 0; --i)
            if (AutoCompleteChars.contains(text[i])) {
                p = i + 1;
                break;
            }
        prefix = text.left(p);
    }
    struct TPiece
    {
        QString text;
        int index;
        bool whole; // the rest of the entry, not a level name cut from it
    };
    std::vector<TPiece> pieces;
    for (int i = 0; i < fItems2.Count(); ++i) {
        const QString& entry = fItems2.Items[i];
        if (text.isEmpty()) {
            pieces.push_back({entry, i, true});
        } else if (entry.startsWith(text, Qt::CaseInsensitive)) {
            // Only the next level is shown. With p = 6, the entry "Plant.Main.Pump" becomes
            // "Main.Pump" and is then cut to "Main", which is no longer whole.
            QString piece = entry.mid(p);
            bool whole = true;
            for (qsizetype k = 0; k < piece.size(); ++k)
                if (AutoCompleteChars.contains(piece[k])) {
                    piece.truncate(k);
                    whole = false;
                    break;
                }
            pieces.push_back({piece, i, whole});
        }
    }
    // Sorting brings equal texts together, which the comparison with the last row below depends
    // on. Being stable, it leaves entries of the same text in their given order.
    std::stable_sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    // Level names shared by several entries collapse into one row; whole entries of the same
    // text stay apart, each its own row and its own value (two clients may share a name).
    items = TGridStrings();
    bool lastWhole = false;
    for (const TPiece& piece : pieces) {
        // Three entries that were all cut to "Main" give one row, two whole entries "Smith" give
        // two. A whole entry and a level name of the same text share one row, the first of them.
        if (items.Count() > 0 && !(lastWhole && piece.whole) &&
            QString::compare(items.Items.last(), piece.text, Qt::CaseInsensitive) == 0)
            continue;
        items.Add(piece.text, piece.index);
        lastWhole = piece.whole;
    }
    // When no entry fits, GetItems may supply rows and a prefix of its own. They are then narrowed
    // by what was typed behind that prefix; a blank rest keeps them all.
    if (items.Count() == 0) {
        GetItems(text, items, prefix);
        if (items.Count() > 0) {
            const QString rest = text.mid(prefix.size());
            if (!rest.trimmed().isEmpty()) {
                TGridStrings kept;
                for (int i = 0; i < items.Count(); ++i)
                    if (items.Items[i].startsWith(rest, Qt::CaseInsensitive))
                        kept.Add(items.Items[i], items.ObjectAt(i));
                items = kept;
            }
        }
    }
    // Fewer rows than entries means that something was filtered out or collapsed. ChoiceComplete
    // and the click handler then have to check whether a row is a real entry.
    isPartial = items.Count() < fItems2.Count();
}

void TAutoCompletePopup::UpdateList(const QString& text)
{
    FilterItems(text, fShown, fPrefix, fIsPartialResult);
    {
        // Refilling would otherwise report each change of the current row to whoever listens to
        // the list.
        const QSignalBlocker block(fListBox);
        fListBox->clear();
        fListBox->addItems(fShown.Items);
        for (int i = 0; i < fListBox->count(); ++i)
            fListBox->item(i)->setSizeHint(QSize(0, fItemHeight));
        // Row 0 is the fallback. The loop then prefers the first row that matches in case as well:
        // "ma" with the rows "Main" and "map" selects "map". For an exact entry the whole list is
        // shown with an empty prefix, and the loop finds that entry.
        if (fShown.Count() > 0)
            fListBox->setCurrentRow(0);
        const QString typed = text.mid(fPrefix.size());
        for (int i = 0; i < fShown.Count(); ++i)
            if (fShown.Items[i].startsWith(typed)) {
                fListBox->setCurrentRow(i);
                break;
            }
    }
    SetPopupBounds();
    {
        const QSignalBlocker block(fEditor);
        fEditor->setText(text);
    }
    fEdtPaintBox->update();
    // In mode 2 a pop-up without rows has nothing to offer, so it closes and the typed text is
    // applied. Open tests fClosing because this can happen before the pop-up has been shown.
    if (fShown.Count() == 0 && GetPopupMode() == 2)
        Close(true, false);
}

void TAutoCompletePopup::SetPopupBounds()
{
    const int headerHeight = fHeader->height();
    // Three rows of 20 under a header of 20 need 3 * 20 + 20 + 4 = 84. The height shrinks and
    // grows with the rows, but not beyond the one Open worked out.
    int h = fShown.Count() == 0 ? headerHeight : fShown.Count() * fItemHeight + headerHeight + 4;
    h = std::min(h, fInitialHeight);
    // Opening upwards, the lower edge stays on the cell while the height changes. bottom() is the
    // last row inside the rectangle, hence the + 1.
    const int top = fUp ? AutoCompleteRect.bottom() + 1 - h : AutoCompleteRect.top();
    setGeometry(AutoCompleteRect.left(), top, width(), h);
    LayoutHeader();
}

void TAutoCompletePopup::LayoutHeader()
{
    const int hh = fHeader->height();
    // The header lies over the cell in both directions, at the bottom when the list opens upwards
    // and at the top otherwise.
    if (fUp) {
        fListBox->setGeometry(1, 1, width() - 2, std::max(0, height() - hh - 1));
        fHeader->setGeometry(0, height() - hh, width(), hh);
    } else {
        fHeader->setGeometry(0, 0, width(), hh);
        fListBox->setGeometry(1, hh, width() - 2, std::max(0, height() - hh - 1));
    }
    // isVisibleTo asks whether the button would show along with the header; isVisible would answer
    // false as long as the pop-up itself is hidden.
    const int bw = fBtnPaintBox->isVisibleTo(fHeader) ? fBtnPaintBox->width() : 0;
    fBtnPaintBox->setGeometry(width() - bw, 0, bw, hh);
    fEdtPaintBox->setGeometry(0, 0, width() - bw, hh);
    const int eh = fEditor->sizeHint().height();
    if (GetPopupMode() == 2)
        fEditor->setGeometry(0, (hh - eh) / 2 + 1, width(), std::min(eh, hh));
    else
        fEditor->setGeometry(3, std::max(0, (hh - eh) / 2), width() - bw - 6, std::min(eh, hh));
}

void TAutoCompletePopup::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutHeader();
}

void TAutoCompletePopup::Open()
{
    fIsEditing = false;
    fClosing = false;
    // The header takes its height from the cell, at least 8, and button width and row height
    // follow it. AutoCompleteRect has to be in screen coordinates, since it is used to find the
    // screen and to place the window.
    const int headerHeight = std::max(8, AutoCompleteRect.height() - 1);
    fHeader->setFixedHeight(headerHeight);
    fBtnPaintBox->setFixedWidth(headerHeight);
    fItemHeight = headerHeight;
    fBtnPaintBox->setVisible(GetPopupMode() != 2);
    const QFontMetrics metrics(font());
    int w = 0;
    int listHeight = 0;
    for (const QString& item : fItems2.Items) {
        listHeight += fItemHeight;
        if (fAutoAdjustWidth)
            w = std::max(w, metrics.horizontalAdvance(item) + 4);
    }
    // 25 entries of 20 would need 500; the list stops at 20 rows, 400, and gets wider by the
    // scroll bar.
    if (listHeight > MaxRows * fItemHeight) {
        listHeight = MaxRows * fItemHeight;
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    }
    QScreen* screen = QGuiApplication::screenAt(AutoCompleteRect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // Opens upwards when the rows would not fit between the cell and the lower edge of the usable
    // screen.
    fUp = AutoCompleteRect.bottom() > work.bottom() - listHeight;
    listHeight = std::max(listHeight, fItemHeight);
    w += 4;
    // The edit line's grey initial text shows whole: a narrow column would cut it to a few
    // letters and an ellipsis, which tells the user nothing.
    if (GetPopupMode() != 1 && !fEditor->InitialText.isEmpty()) {
        const QMargins margins = fEditor->textMargins();
        const int button = GetPopupMode() == 2 ? 0 : headerHeight + 6;
        w = std::max(w, fEditor->fontMetrics().horizontalAdvance(fEditor->InitialText) + 4 +
                            margins.left() + margins.right() + button + 2);
    }
    // The cell's width wins over the limit: 260 wanted over a cell of 80 gives 200, over a cell of
    // 300 it gives 300.
    w = std::max(std::min(w, MaxWidth), AutoCompleteRect.width());
    fInitialHeight = listHeight + headerHeight + 4;

    // At first all entries are shown in their given order, each row with its own index, so
    // GetInitialIndex can be used directly as a row.
    fShown = TGridStrings();
    for (int i = 0; i < fItems2.Count(); ++i)
        fShown.Add(fItems2.Items[i], i);
    fPrefix.clear();
    fIsPartialResult = false;
    {
        const QSignalBlocker block(fListBox);
        fListBox->clear();
        fListBox->addItems(fShown.Items);
        for (int i = 0; i < fListBox->count(); ++i)
            fListBox->item(i)->setSizeHint(QSize(0, fItemHeight));
    }
    const int index = GetInitialIndex();
    {
        const QSignalBlocker block(fEditor);
        fEditor->setText(GetInitialText());
    }
    fListBox->setCurrentRow(index);
    const int mode = GetPopupMode();
    // Modes 0 and 2 start with a search for the current text. Mode 1 keeps the full list in its
    // order if the cell's value was found, and otherwise lists everything sorted.
    if (mode == 0 || mode == 2) {
        UpdateList(fEditor->text());
    } else if (index < 0) {
        UpdateList(QString());
    } else {
        fListBox->setCurrentRow(index);
    }
    if (fClosing)
        return; // nothing left to complete
    fEditor->hide();
    // SetPopupBounds keeps the present width, so the new one has to be set before it runs.
    resize(w, height());
    SetPopupBounds();
    show();
    SetPopupBounds();
    if (fListBox->currentItem())
        fListBox->scrollToItem(fListBox->currentItem());
}

void TAutoCompletePopup::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Each showing starts with the current row as a mere suggestion; in modes 0 and 2 the text in
    // the edit line counts until the user moves in the list.
    fListboxChanged = false;
    LayoutHeader();
    if (GetPopupMode() == 1) {
        fEditor->hide();
        fListBox->setFocus(Qt::PopupFocusReason);
    } else {
        fEditor->show();
        fEditor->setFocus(Qt::PopupFocusReason);
        fEditor->setCursorPosition(static_cast<int>(fEditor->text().size()));
        // Without a selection the first key adds to the text instead of replacing it.
        fEditor->deselect();
    }
}

void TAutoCompletePopup::hideEvent(QHideEvent* e)
{
    // Losing the focus (a click elsewhere) closes the pop-up and writes nothing.
    QWidget::hideEvent(e);
}

void TAutoCompletePopup::Close(bool apply, bool cancelled)
{
    // Applying, hiding and moving the focus can each lead back here, so a second call returns at
    // once. Open clears the flag for the next use.
    if (fClosing)
        return;
    fClosing = true;
    // The value is applied while the list still has its rows and current row, which ApplyValue
    // reads. Hiding comes next, and the owner gets the focus last.
    if (apply)
        ApplyValue(cancelled);
    hide();
    FocusOwner();
}

void TAutoCompletePopup::ShowEditor()
{
    fEditor->show();
    fEditor->setFocus(Qt::PopupFocusReason);
    fEditor->setCursorPosition(static_cast<int>(fEditor->text().size()));
    fEditor->deselect();
    fEdtPaintBox->update();
}

void TAutoCompletePopup::MarkListChanged()
{
    // The flag changes more than the colour: for cells with free text, ApplyValue takes the list
    // row instead of the typed text once it is set. Typing clears it again through
    // ClearListChanged.
    if (!fListboxChanged) {
        fListboxChanged = true;
        fListBox->viewport()->update();
    }
}

void TAutoCompletePopup::ClearListChanged()
{
    if (fListboxChanged) {
        fListboxChanged = false;
        fListBox->viewport()->update();
    }
}

bool TAutoCompletePopup::ListKey(QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Left) {
        ShowEditor();
        return true;
    }
    // Right copies the selected text to the edit line so that the user can go on writing from
    // there; Left opens the line with the text it has.
    if (key == Qt::Key_Right) {
        const QSignalBlocker block(fEditor);
        fEditor->setText(SelectedItem());
        ShowEditor();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
        key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End) {
        // Answering false lets the list move the row itself; only the mark is set here.
        MarkListChanged();
        return false;
    }
    const QChar c = KeyChar(e);
    if (c.isNull())
        return false;
    ListChar(c);
    return true;
}

void TAutoCompletePopup::ListChar(QChar c)
{
    const int mode = GetPopupMode();
    if (c == QChar(13) || c == QChar(9)) {
        // Enter and Tab accept a complete choice. Tab reaches the grid after Close, so the value
        // is written before the grid moves on.
        if (ChoiceComplete()) {
            if (mode == 0 || mode == 2) {
                const QSignalBlocker block(fEditor);
                fEditor->setText(SelectedItem());
            }
            Close(true, false);
            if (c == QChar(9))
                OwnerTab();
            return;
        }
        // An incomplete choice cannot be accepted, so the key counts as the separator: Enter on
        // the level "Plant" searches for "Plant." and lists what lies below it.
        c = Separator();
    }
    if (c == QChar(27)) {
        // Escape also goes through ApplyValue, with cancelled set, so the owner learns about it
        // although nothing is written.
        Close(true, true);
        return;
    }
    if (c == QChar(8)) {
        if (!fEditor->text().isEmpty())
            UpdateList(fEditor->text().chopped(1));
        ShowEditor();
        return;
    }
    if (AutoCompleteChars.contains(c)) {
        QString s = SelectedItem();
        // A text that already is an entry gets no separator; UpdateList then shows the full list
        // with that entry selected.
        if (!HasItem(s))
            s += Separator();
        UpdateList(s);
        fEditor->setCursorPosition(static_cast<int>(fEditor->text().size()));
        return;
    }
    if (c.unicode() >= 32) {
        // The shown choice is not a word being typed: a key in the list starts a new search.
        const QString typed = fIsEditing || !HasItem(fEditor->text()) ? fEditor->text() : QString();
        fIsEditing = true;
        UpdateList(typed + c);
        ShowEditor();
    }
}

// Keys in the edit line steer the list while the focus stays in the line. True means the key is
// used up; false leaves it to the line edit, whose textEdited signal then starts the search.
bool TAutoCompletePopup::EditKey(QKeyEvent* e)
{
    const int key = e->key();
    const int count = fListBox->count();
    const int current = fListBox->currentRow();
    const int mode = GetPopupMode();
    switch (key) {
    case Qt::Key_PageUp:
        if (current > 0) {
            // A page is ten rows and stops at the ends: from row 4 up to 0, and in a list of 20
            // from row 15 down to 19.
            fListBox->setCurrentRow(std::max(current - 10, 0));
            MarkListChanged();
        }
        return true;
    case Qt::Key_PageDown:
        if (count > 0) {
            fListBox->setCurrentRow(std::min(current + 10, count - 1));
            MarkListChanged();
        }
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (count > 0) {
            fListBox->setCurrentRow(key == Qt::Key_End ? count - 1 : 0);
            MarkListChanged();
            // Home and End hand the focus to the list, unlike the other movement keys, so the
            // following keys go through ListKey.
            fListBox->setFocus();
            if (mode == 1)
                fEditor->hide();
        }
        return true;
    case Qt::Key_Up:
        if (current > 0) {
            fListBox->setCurrentRow(current - 1);
            MarkListChanged();
        }
        return true;
    case Qt::Key_Down:
        if (current < count - 1) {
            fListBox->setCurrentRow(current + 1);
            MarkListChanged();
        }
        return true;
    case Qt::Key_Right:
        // At the end of the text Right completes it, for example "Pl" to "Plant". Anywhere else it
        // just moves the cursor.
        if (fEditor->isVisible() && fEditor->cursorPosition() == fEditor->text().size() &&
            current >= 0) {
            const QSignalBlocker block(fEditor);
            fEditor->setText(SelectedItem());
            fEditor->setCursorPosition(static_cast<int>(fEditor->text().size()));
            MarkListChanged();
            return true;
        }
        return false;
    default:
        break;
    }
    QChar c = KeyChar(e);
    if (c.isNull())
        return false;
    if (c == QChar(9)) {
        // Tab accepts as in the list and moves the grid on.
        ListChar(c);
        return true;
    }
    if (c == QChar(13)) {
        // Outside mode 1 the line may hold free text, so Enter closes at once and ApplyValue
        // decides between the text and the row. In mode 1 the row must be a complete choice, or
        // Enter counts as the separator.
        if (mode != 1) {
            Close(true, false);
            return true;
        }
        if (ChoiceComplete()) {
            if (current >= 0) {
                const QSignalBlocker block(fEditor);
                fEditor->setText(SelectedItem());
            }
            Close(true, false);
            return true;
        }
        c = Separator();
    }
    // Backspace in an empty line ends the search. In mode 2 it is passed on after closing, so that
    // it acts in the cell's text editor.
    if (c == QChar(8) && fEditor->text().isEmpty()) {
        ClearListChanged();
        Close(true, false);
        if (mode == 2)
            OwnerBackspace();
        return true;
    }
    if (c == QChar(27)) {
        Close(true, true);
        return true;
    }
    if (AutoCompleteChars.contains(c) && current >= 0) {
        QString s = SelectedItem();
        // Free text may go on behind an existing entry, so the separator is added in any case; in
        // mode 1 it is added only if the text is not an entry yet.
        if (mode != 1 || !HasItem(s))
            s += Separator();
        UpdateList(s);
        fEditor->setCursorPosition(static_cast<int>(fEditor->text().size()));
        return true;
    }
    if (c.unicode() >= 32) {
        ClearListChanged();
        // Mode 1 accepts no text that leads nowhere. With the prefix "Plant.", the line "plant.m"
        // and the key "a", the part compared is "ma"; if no shown row begins with it, the key is
        // swallowed.
        if (mode == 1) {
            const QString typed = QString(fEditor->text().toLower() + c).mid(fPrefix.size());
            bool found = false;
            for (const QString& item : fShown.Items)
                if (item.startsWith(typed, Qt::CaseInsensitive)) {
                    found = true;
                    break;
                }
            if (!found)
                return true;
        }
    }
    return false;
}

void TAutoCompletePopup::PaintButtonBox(QPainter& p, const QRect& r)
{
    p.fillRect(r, palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Mid));
    // The outer border is drawn along the edge away from the list, at the bottom when the list
    // opens upwards.
    p.drawLine(r.topRight(), r.bottomRight());
    if (fUp)
        p.drawLine(r.bottomLeft(), r.bottomRight());
    else
        p.drawLine(r.topLeft(), r.topRight());
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.rect = r.adjusted(1, fUp ? 1 : 2, -2, fUp ? -2 : -1);
    option.subControls = QStyle::SC_ComboBoxArrow;
    option.state |= QStyle::State_Enabled;
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = option.rect.adjusted(option.rect.width() / 4, option.rect.height() / 4,
                                      -option.rect.width() / 4, -option.rect.height() / 4);
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &p, this);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

void TAutoCompletePopup::PaintEditBox(QPainter& p, const QRect& r)
{
    p.fillRect(r, palette().color(QPalette::Base));
    QRect box = r;
    if (GetPopupMode() != 2) {
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(r.topLeft(), r.bottomLeft());
        if (fUp)
            p.drawLine(r.bottomLeft(), r.bottomRight());
        else
            p.drawLine(r.topLeft(), r.topRight());
        box.adjust(1, 1, 0, 0);
    }
    // While the line edit is hidden its text is painted through PaintListItem, so a handler that
    // draws the entries draws the current choice in the same way.
    if (!fEditor->isVisible()) {
        p.setPen(palette().color(QPalette::Text));
        p.setFont(font());
        PaintListItem(p, ItemIndexAt(fListBox->currentRow()), fEditor->text(), box, false);
    }
}

// --- TFloatGridPopup ---

TFloatGridPopup::TFloatGridPopup(TFloatGrid* grid) : TAutoCompletePopup(grid), FloatGrid(grid)
{
}

void TFloatGridPopup::Open()
{
    // The base class measures the entries with this font and splits them at these characters, so
    // both have to be set before its Open.
    setFont(FloatGrid->font());
    AutoCompleteChars = FloatGrid->AutoCompleteChars();
    TAutoCompletePopup::Open();
}

int TFloatGridPopup::GetPopupMode() const
{
    // Types 0 to 2 choose from the list only, type 4 completes a word inside the cell's text
    // editor, and the rest, type 3 among them, accept free text.
    switch (DataType) {
    case 0:
    case 1:
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return 0;
    }
}

int TFloatGridPopup::GetInitialIndex() const
{
    TFloatGridPopup* self = const_cast<TFloatGridPopup*>(this);
    const TGridStrings& items = self->Items();
    switch (DataType) {
    case 0:
    case 3: {
        // The entry written exactly as the cell holds it, before one that differs in case:
        // confirming "smith" keeps "smith" where both are listed.
        const QString& text = FloatGrid->Cells(Col, Row);
        const int exact = static_cast<int>(items.Items.indexOf(text));
        return exact >= 0 ? exact : items.IndexOf(text);
    }
    case 1:
        // For type 1 the cell's integer is the position of the entry; for type 2 it is the object
        // stored with the entry, so the position has to be searched.
        return FloatGrid->GetCellInteger(Col, Row);
    case 2:
        return items.IndexOfObject(FloatGrid->GetCellInteger(Col, Row));
    case 4:
        return InplaceEdit ? items.IndexOf(InplaceEdit->fAutoCompleteTxt) : -1;
    default:
        return -1;
    }
}

QString TFloatGridPopup::GetInitialText() const
{
    TFloatGridPopup* self = const_cast<TFloatGridPopup*>(this);
    const TGridStrings& items = self->Items();
    switch (DataType) {
    case 0:
    case 1:
    case 2: {
        const int index = GetInitialIndex();
        // The index may be -1 or a number from the cell that lies outside the list. The cell's own
        // display text stands in then, so the line still shows what the cell holds.
        if (index >= 0 && index < items.Count())
            return items.Items[index];
        return FloatGrid->GetCellDisplay(Col, Row);
    }
    case 3:
        return FloatGrid->Cells(Col, Row);
    case 4:
        return InplaceEdit ? InplaceEdit->fAutoCompleteTxt : QString();
    default:
        return QString();
    }
}

void TFloatGridPopup::GetItems(const QString& line, TGridStrings& items, QString& prefix)
{
    if (FloatGrid->OnAutoCompleteGetItems)
        FloatGrid->OnAutoCompleteGetItems(FloatGrid, line, items, prefix);
}

void TFloatGridPopup::PaintListItem(QPainter& canvas, int index, const QString& text,
                                    const QRect& rect, bool selected)
{
    if (FloatGrid->OnGridComboDrawItem) {
        // The handler gets the position of the entry, or for type 2 the object stored with it, the
        // same value the cell would receive.
        int64_t itemData = index;
        if (DataType == 2 && index >= 0)
            itemData = Items().ObjectAt(index);
        bool defaultDraw = true;
        FloatGrid->OnGridComboDrawItem(canvas, Row, Col, itemData, text, rect, selected,
                                       defaultDraw);
        if (!defaultDraw)
            return;
    }
    TAutoCompletePopup::PaintListItem(canvas, index, text, rect, selected);
}

void TFloatGridPopup::ApplyValue(bool cancelled)
{
    if (cancelled) {
        // Escape leaves the cell and the text editor as they were.
        if (InplaceEdit)
            InplaceEdit->InAutoComplete = false;
        return;
    }
    // The target is checked again at the end, since the cell has to exist at the time of writing
    // and not just when the pop-up opened.
    if (Col < 0 || Row < 0 || Col >= FloatGrid->ColCount() ||
        Row >= FloatGrid->GridCells().RowCount())
        return;
    const QString selected = SelectedItem();
    // Types 0 to 2 need a current row; without one the cell keeps its value.
    const bool hasSelection = ListBox()->currentRow() >= 0;
    int caret = -1;
    switch (DataType) {
    case 0:
        if (hasSelection)
            FloatGrid->SetCells(Col, Row, selected);
        break;
    case 1:
        if (hasSelection)
            FloatGrid->SetCellInteger(Col, Row, SelectedIndex());
        break;
    case 2:
        if (hasSelection) {
            // Entries of the same text can carry different objects, so the index of the selected
            // row is used and not a search by text.
            const int index = SelectedIndex();
            if (index >= 0)
                FloatGrid->SetCellInteger(Col, Row, static_cast<int>(Items().ObjectAt(index)));
        }
        break;
    case 3:
        // The typed text wins unless the user acted in the list. Typing "Sm" with "Smith" merely
        // suggested stores "Sm"; after moving to the row with the arrow keys it stores "Smith".
        FloatGrid->SetCells(Col, Row,
                            hasSelection && fListboxChanged ? selected : Editor()->text());
        break;
    case 4:
        if (InplaceEdit) {
            InplaceEdit->InsertAutoCompleteText(Editor()->text());
            // The caret is noted right after the insertion, before writing the cell and the change
            // steps below can move it.
            caret = InplaceEdit->cursorPosition();
            FloatGrid->SetCells(Col, Row, InplaceEdit->text());
        }
        break;
    default:
        break;
    }
    FloatGrid->MarkCellChanged(Col, Row);
    FloatGrid->SetChangedCell(Col, Row);
    FloatGrid->FinishCellChange();
    if (InplaceEdit) {
        InplaceEdit->InAutoComplete = false;
        // Validation and the change handlers may rewrite the editor; typing goes on after
        // the completed word.
        if (caret >= 0)
            InplaceEdit->setCursorPosition(std::min(caret, int(InplaceEdit->text().size())));
    }
}

void TFloatGridPopup::FocusOwner()
{
    // For type 4 the user was typing in the cell's editor and goes on there, provided it is still
    // visible; otherwise the grid takes the focus.
    if (DataType == 4 && InplaceEdit && InplaceEdit->isVisible())
        InplaceEdit->setFocus(Qt::PopupFocusReason);
    else
        FloatGrid->setFocus(Qt::PopupFocusReason);
}

void TFloatGridPopup::OwnerTab()
{
    int key = Qt::Key_Tab;
    FloatGrid->KeyDown(key, Qt::NoModifier, false);
}

void TFloatGridPopup::OwnerBackspace()
{
    if (DataType != 4 || !InplaceEdit || !InplaceEdit->isVisible())
        return;
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    // The editor then deletes as if the user had pressed the key there.
    QApplication::sendEvent(InplaceEdit, &backspace);
}

void TFloatGridPopup::hideEvent(QHideEvent* event)
{
    // This runs for each way of hiding, also after Close, where ApplyValue may have reset the flag
    // already; doing it twice does no harm.
    TAutoCompletePopup::hideEvent(event);
    // Closed by a click elsewhere: the editor's next character is the user's again.
    if (InplaceEdit)
        InplaceEdit->InAutoComplete = false;
}

// Keys, double clicks, the in-place editors, the list pop-up, mouse actions and hints.

#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "grid/FloatGridPopup.h"
#include "grid/GridDateTexts.h"
#include "grid/GridFormatCodes.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <functional>

namespace {

// Takes off one leading '#', so "#b" is matched as "b". A '#' at the end stays in place, because
// KeyDown and ChoiceItems give that one a meaning of its own.
QString CodeWithoutHash(QString code)
{
    if (code.startsWith(QLatin1Char('#')))
        code.remove(0, 1);
    return code;
}

// Expects a code that is already in lower case. "lookup" counts wherever it stands in the code,
// while the bracket forms must stand at the very start, so a leading '#' has to be stripped first
// if it is to be ignored.
bool IsListCode(const QString& lower)
{
    return lower.startsWith(QLatin1Char('[')) || lower.startsWith(QLatin1String("$[")) ||
           lower.contains(QLatin1String("lookup"));
}

// The items of a "[a,b,c]" or "$[a,b,c]" code, up to the first empty one.
QStringList ChoiceItems(QString code)
{
    // The trailing '#' has to go before the bracket is looked for: in "[a,b]#" the ']' is only the
    // last character once the '#' is gone.
    if (code.endsWith(QLatin1Char('#')))
        code.chop(1);
    // One character is dropped here whatever it is, so a caller must hand over a code that starts
    // with its bracket. StepCell strips the leading '#' for that reason.
    code = code.startsWith(QLatin1String("$[")) ? code.mid(2) : code.mid(1);
    if (code.endsWith(QLatin1Char(']')))
        code.chop(1);
    QStringList items;
    // "[a,b,,c]" gives a and b only: the empty item between the two commas ends the list, and c is
    // not reached.
    for (const QString& item : code.split(QLatin1Char(','))) {
        if (item.isEmpty())
            break;
        items.append(item);
    }
    return items;
}

// The codes a typed key opens the date-time editor on, reading the entry whole when it ends.
bool IsTypedDateTimeCode(const QString& lower)
{
    // The date and time codes must match whole, while a duration code may carry more after
    // "&duration".
    return lower == QLatin1String("&date") || lower == QLatin1String("&time") ||
           lower == QLatin1String("&datetime") || lower.startsWith(QLatin1String("&duration"));
}

// A cell whose entry is a number read in the user's way of writing it (a duration in a unit is
// one): one that does not read is refused in words and the cell keeps its value.
bool IsReadNumberCode(QStringView code)
{
    // Both tests see the code without its duration prefix, so a prefixed code is judged by the
    // number format that remains.
    const QStringView number = StripDurationPrefix(code);
    return IsNumericFormat(number) && !IsDateTimeFormat(number);
}

// Wider than IsTypedDateTimeCode: any '&' code with one of the three words in it opens the masked
// editor on a double click or F2. Other '&' codes go to the picker in ActivateCell.
bool IsDateEditorCode(const QString& lower)
{
    return lower.startsWith(QLatin1Char('&')) &&
           (lower.contains(QLatin1String("date")) || lower.contains(QLatin1String("time")) ||
            lower.contains(QLatin1String("duration")));
}

// Why a typed date, time or duration did not reach its cell, with the way to type it.
QString TypedDateTimeRefusal(const QString& format, const QString& typed, const QString& kept)
{
    // The code is lowered once here, so callers can pass the format as the cell holds it.
    const QString f = format.toLower();
    const bool date = f.contains(QLatin1String("date"));
    const bool time = f.contains(QLatin1String("time"));
    // Whole numbers are days and fractions are times of day, so today plus 9.5 / 24 (about 0.396)
    // is today at half past nine. The sample in the message is thus written in the cell's own
    // format.
    const double today = std::floor(::Now());
    const double halfPastNine = 9.5 / 24;
    QString what;
    QString how;
    // The case with both words must come first: "&datetime" contains "date" as well as "time" and
    // would otherwise be described as a plain date.
    if (date && time) {
        what = QStringLiteral("a date and time");
        how = QStringLiteral("Type it as %1.").arg(DateTimeToStr(f, today + halfPastNine, false));
    } else if (date) {
        what = QStringLiteral("a date");
        how = QStringLiteral("Type it as %1.").arg(DateTimeToStr(f, today, false));
    } else if (time) {
        what = QStringLiteral("a time");
        how = QStringLiteral("Type it as %1.").arg(DateTimeToStr(f, halfPastNine, false));
    } else {
        what = QStringLiteral("a duration");
        how = QStringLiteral("Type %1.").arg(DurationTextRule());
    }
    // The three texts go in with a single arg call, which fills all places in one pass. Chained
    // calls would take a "%2" typed by the user for a place to fill.
    return QStringLiteral("\"%1\" is not %2. %3 ").arg(typed, what, how) +
           (kept.isEmpty() ? QStringLiteral("The cell stays empty.")
                           : QStringLiteral("The cell keeps %1.").arg(kept));
}

// The text of an entry begun by typing, as its reader takes it. Digits typed without any
// separator ("0930", "01022026 0930") take the places of the date or time field in order, as
// the field's mask placed them; anything else is read as typed. A duration is always read as
// typed: "100" is a hundred hours there, as everywhere a duration is read.
QString TypedDateTimeText(const QString& format, const QString& text)
{
    const QString typed = text.trimmed();
    // The words are searched in the lowered code, but the mask further down is asked for with the
    // format as given.
    const QString f = format.toLower();
    if (!f.contains(QLatin1String("date")) && !f.contains(QLatin1String("time")))
        return typed;
    QString digits;
    // Spaces are skipped, and the first character that is neither a digit nor a space shows that
    // the user wrote separators, so the entry is returned as it was typed.
    for (const QChar c : typed) {
        if (c.isDigit())
            digits += c;
        else if (c != QLatin1Char(' '))
            return typed;
    }
    const QString mask = TDateTimeInplaceEdit::EditMaskFor(format);
    QString placed;
    qsizetype next = 0;
    // Each '9' of the mask takes the next digit and other mask characters are copied. Under a mask
    // of 99:99, "0930" becomes "09:30", and "09" stops as "09" because the loop ends before the
    // colon once the digits run out.
    for (const QChar m : mask) {
        if (next >= digits.size())
            break;
        placed += m == QLatin1Char('9') ? digits[next++] : m;
    }
    // Digits left over mean the entry does not fit the mask. It is then returned whole, so that
    // the reader judges what was typed and not a shortened form. An empty entry comes out empty.
    return next < digits.size() ? typed : placed;
}

// Runs a step once, after a hidden window shows again (its box then opens over the window).
class TWhenShown : public QObject
{
public:
    // The constructor is private, so this is the way to create one. The object becomes a child of
    // the window and is destroyed with it if the window never shows again.
    static void Install(QWidget* window, std::function<void()> step)
    {
        window->installEventFilter(new TWhenShown(window, std::move(step)));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a show of the window itself counts; the filter lets other events pass untouched.
        if (event->type() == QEvent::Show && watched == parent()) {
            // Removed at once, not only through deleteLater, so a second show before the object is
            // deleted cannot run the step twice.
            watched->removeEventFilter(this);
            // After the show is done, so that the box is placed over the shown window.
            QTimer::singleShot(0, parent(), fStep);
            // Deletion is deferred because this very object is still handling the event. The timer
            // holds its own copy of the step, and with the window as its context the step is
            // dropped if the window goes first.
            deleteLater();
        }
        return false;
    }

private:
    TWhenShown(QWidget* window, std::function<void()> step)
        : QObject(window), fStep(std::move(step))
    {
    }
    std::function<void()> fStep;
};

// Sets a flag for a scope.
class TRestoreFlag
{
public:
    // Keeps the earlier value and puts that back instead of plain false, so with nested scopes the
    // flag stays set until the outermost one ends.
    explicit TRestoreFlag(bool& flag) : fFlag(flag), fOld(flag) { fFlag = true; }
    ~TRestoreFlag() { fFlag = fOld; }
    // A copy would write the old value back a second time, at the end of some other scope.
    TRestoreFlag(const TRestoreFlag&) = delete;
    TRestoreFlag& operator=(const TRestoreFlag&) = delete;

private:
    // Held by reference, so the flag must outlive this object.
    bool& fFlag;
    bool fOld;
};

} // namespace

// --- Editor ---

bool TFloatGrid::EditorActive() const
{
    // Asks whether the editor was hidden explicitly, not whether it can be seen: an open entry
    // still counts as active while the grid's whole window is hidden.
    return fInplaceEdit && !fInplaceEdit->isHidden();
}

QRect TFloatGrid::CellScreenRect(int col, int row) const
{
    // CellRect works in viewport coordinates. An empty rectangle is returned unmapped so that
    // callers can still test it with isEmpty.
    const QRect r = CellRect(col, row);
    if (r.isEmpty())
        return r;
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

QString TFloatGrid::GetEditText(int aCol, int aRow)
{
    QString text = Cells(aCol, aRow);
    const QString code = GetFormat(aCol, aRow);
    if (GetFormat(Col(), Row()) == QLatin1String("*"))
        text.clear();
    // Keeps the raw cell text, before it is scaled and reformatted for editing.
    fLastValue = Cells(aCol, aRow);
    double value = 0;
    // A "$" cell is left out so that text made of digits, such as "007", is edited as it stands
    // and not rewritten as a number. In other cells a readable number goes through ScaleCellValue
    // before it is shown.
    if (code != QLatin1String("$") && TryTextToFloat(text, value))
        text = FloatToGeneralText(ScaleCellValue(aCol, aRow, value, false), 16, 4);
    return text;
}

void TFloatGrid::SetEditText(int aCol, int aRow, const QString& value)
{
    // Passes true as the last argument, for text coming from the editor. Toggling and stepping in
    // this file pass false.
    SetCellInput(aCol, aRow, value, true);
}

void TFloatGrid::ShowEditor()
{
    if (EditorActive())
        return;
    // The scroll comes before CellRect, since the editor is placed on the rectangle the cell has
    // afterwards.
    ScrollToCell();
    const QRect r = CellRect(Col(), Row());
    fEditorCell = {Col(), Row()};
    // Two notes are kept of the cell: fEditorCell lasts while the editor is open, and fEntryCell
    // outlives HideEditor so that RefuseUnreadableEntry can still recognise the entry once the
    // editor is closed.
    fEntryCell = fEditorCell;
    // The raw text is noted before anything is typed. Escape and a refused number put exactly this
    // back, whereas fEditorOpenText holds the form shown for editing, which may be scaled or
    // rounded.
    fEntryCellText = Cells(Col(), Row());
    const QString text = GetEditText(Col(), Row());
    fEditorOpenText = text;
    fInplaceEdit->setFont(font());
    fInplaceEdit->setGeometry(r.isEmpty() ? QRect(0, 0, 0, 0) : r.adjusted(1, 0, 0, 0));
    fInplaceEdit->setText(text);
    fInplaceEdit->InAutoComplete = false;
    const QString code = CodeWithoutHash(GetFormat(Col(), Row()).toLower());
    // Texts, codes starting with '*' and lists are aligned to the left; the rest is treated as
    // numbers and aligned to the right.
    fInplaceEdit->setAlignment(IsDollarTextFormat(GetFormat(Col(), Row())) ||
                                       code.startsWith(QLatin1Char('*')) || IsListCode(code)
                                   ? Qt::AlignLeft | Qt::AlignVCenter
                                   : Qt::AlignRight | Qt::AlignVCenter);
    // Only the exact code "*" hides what is typed. A longer code starting with '*' is aligned to
    // the left but stays readable.
    fInplaceEdit->setEchoMode(code == QLatin1String("*") ? QLineEdit::Password : QLineEdit::Normal);
    fInplaceEdit->show();
    fInplaceEdit->setFocus(Qt::OtherFocusReason);
    fInplaceEdit->selectAll();
    SetEditorMode(true);
}

void TFloatGrid::ShowEditorWithText(const QString& typed)
{
    // ShowEditor has to run first because it notes the old cell text. Typing "5" over "120" notes
    // "120", then puts "5" in the editor and the cell, and Escape can bring "120" back.
    ShowEditor();
    if (!EditorActive())
        return;
    // Replaces the loaded and selected text and leaves the cursor at its end, so the next key is
    // added after the first one.
    fInplaceEdit->setText(typed);
    SetEditText(Col(), Row(), typed);
}

void TFloatGrid::HideEditor()
{
    if (!EditorActive())
        return;
    // Has to be read before hide, which takes the focus away. The grid takes the focus back only
    // if the editor had it, so a widget the user has just moved to keeps it.
    const bool hadFocus = fInplaceEdit->hasFocus();
    fInplaceEdit->AutoCompleteTimer()->stop();
    fInplaceEdit->hide();
    fEditorCell = TGridCoord();
    SetEditorMode(false);
    // Starting an entry sets goEditing, and it is cleared again here, so the option lasts no
    // longer than the entry.
    SetOptions(Options() & ~goEditing);
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

bool TFloatGrid::SelectCell(int col, int row)
{
    // The entry is finished before the base class is asked about the move, while Col and Row still
    // name the cell being left. Selecting the same cell again does not end the entry.
    if (EditorActive() && (col != Col() || row != Row())) {
        // Leaving the cell ends its entry and reports it.
        HideEditor();
        FinishCellChange();
    }
    if (Options() & goEditing)
        SetOptions(Options() & ~goEditing);
    return TStringGridEx::SelectCell(col, row);
}

void TFloatGrid::SelectionMoved()
{
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

void TFloatGrid::HideCellEditors()
{
    if (fGridButton)
        fGridButton->hide();
    // CommitDateTimeEditor sets this flag while it stores a value. If the store leads back here,
    // the date editors must stay as they are, since the commit is still reading their cell and
    // text.
    if (fCommittingDateTime)
        return;
    if (fDateTimeEdit && !fDateTimeEdit->isHidden()) {
        // Col and Row are cleared before hide. Hiding can make the editor lose the focus, and
        // CommitDateTimeEditor ignores an editor without a cell, so nothing is stored on the way
        // out.
        fDateTimeEdit->Col = fDateTimeEdit->Row = -1;
        fDateTimeEdit->hide();
    }
    if (fDateTimePicker && !fDateTimePicker->isHidden()) {
        fDateTimePicker->Col = fDateTimePicker->Row = -1;
        fDateTimePicker->hide();
    }
}

bool TFloatGrid::OwnsWidget(const QWidget* widget) const
{
    if (!widget)
        return false;
    // The pop-up and the widgets inside it count as part of the grid.
    if (fGridPopup && (widget == fGridPopup || fGridPopup->isAncestorOf(widget)))
        return true;
    return TStringGridEx::OwnsWidget(widget);
}

// --- Keys ---

void TFloatGrid::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    // The keypad flag is split off and passed on separately. KeyDown compares the modifiers for
    // equality, and Ctrl with keypad plus would not equal plain Ctrl if the flag were left in.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // The typed text is kept in a member so that KeyDown can start an entry with it. KeyDown sets
    // fKeyTextTaken once it has used the character, and it is then not handed to KeyPress again.
    fKeyText = event->text();
    fKeyTextTaken = false;
    KeyDown(key, event->modifiers() & ~Qt::KeypadModifier, keypad);
    // A swallowed key types nothing; Enter alone goes on to finish the entry.
    if (key == 0 && !fEnterPressed) {
        fKeyText.clear();
        return;
    }
    // The original key is looked at here, not the local copy, because KeyDown sets the copy to 0
    // for Enter. Enter, Escape and Tab are passed on as the characters 13, 27 and 9.
    QChar c;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        c = QChar(13);
    else if (event->key() == Qt::Key_Escape)
        c = QChar(27);
    else if (event->key() == Qt::Key_Tab)
        c = QChar(9);
    else if (!fKeyText.isEmpty() && !fKeyTextTaken)
        c = fKeyText[0];
    fKeyText.clear();
    if (!c.isNull())
        KeyPress(c);
}

void TFloatGrid::KeyDown(int& key, Qt::KeyboardModifiers shift, bool keypad)
{
    CanshowEdit = QChar();
    const bool ctrl = shift & Qt::ControlModifier;
    const bool onlyCtrl = shift == Qt::ControlModifier;
    const bool onlyAlt = shift == Qt::AltModifier;
    const bool onlyShift = shift == Qt::ShiftModifier;

    // The handler is asked before the grid acts and can cancel the key. If it leaves defaultAction
    // true, the key goes on as usual: Ctrl with keypad minus can then still step the cell down
    // below.
    if (OnModify) {
        int option = -1;
        if (key == Qt::Key_Delete)
            option = gmoDelete;
        else if (key == Qt::Key_Insert && onlyAlt)
            option = gmoInsert;
        else if (key == Qt::Key_Plus && keypad && onlyCtrl)
            option = gmoInsertRow;
        else if (key == Qt::Key_Minus && keypad && onlyCtrl)
            option = gmoDeleteRow;
        if (option >= 0) {
            bool defaultAction = true;
            OnModify(this, Row(), Col(), static_cast<TGridModifyOption>(option), defaultAction);
            if (!defaultAction) {
                // A key of 0 tells keyPressEvent that the key is used up and types nothing.
                key = 0;
                return;
            }
        }
    }

    const QString rawCode = GetFormat(Col(), Row());
    if (key == Qt::Key_F2) {
        if (MayEdit()) {
            if (IsDollarTextFormat(rawCode) || rawCode == QLatin1String("*")) {
                SetOptions(Options() | goEditing);
                if (rawCode == QLatin1String("*"))
                    SetCells(Col(), Row(), QString());
                ShowEditor();
                return;
            }
            // Cells that are neither "$" text nor "*" are opened the way a double click opens
            // them, including the OnDblClick call.
            DblClick();
        }
        return;
    }

    fEnterPressed = false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter is kept from the base class and marked instead. keyPressEvent sees key 0 with this
        // flag and still sends character 13 to KeyPress, where the entry is closed.
        fEnterPressed = true;
        key = 0;
        return;
    }

    TStringGridEx::KeyDown(key, shift, keypad);

    // With an entry open, the shortcuts below belong to the editor's text and not to the cells.
    if (EditorActive()) {
        CanshowEdit = QChar();
        return;
    }

    // Read again because the base class may just have moved the current cell, for example on an
    // arrow key.
    const QString fullCode = GetFormat(Col(), Row());
    const QString code = CodeWithoutHash(fullCode.toLower());
    // Space acts as a double click, except on a "b" cell, where it is handled further down as a
    // step over the selection.
    if (key == Qt::Key_Space && code != QLatin1String("b")) {
        DblClick();
        return;
    }
    // Copying and selecting everything come before the test for unchangeable cells, so they work
    // on those cells too.
    if ((key == Qt::Key_C || key == Qt::Key_Insert) && onlyCtrl)
        CopyToClipboard(false);
    if (key == Qt::Key_A && onlyCtrl) {
        SetSelection({FixedCols(), FixedRows(), ColCount() - 1, RowCount() - 1});
        viewport()->update();
    }

    // The leading '#' is already gone, so "#r" stops here like "r". Beyond this point a key may
    // change cells.
    if (code.startsWith(QLatin1Char('r')) || code.startsWith(QLatin1Char('d')) ||
        code.startsWith(QLatin1Char('p')) || code.startsWith(QLatin1Char('c')) ||
        code == QLatin1String("f") || !GetCellEnabled(Col(), Row()))
        return;

    const bool stepper = code.startsWith(QLatin1Char('[')) || code.startsWith(QLatin1Char('b')) ||
                         code.contains(QLatin1String("lookup"));
    // Lists and "b" cells step with the bare keypad plus and minus; other cells need Ctrl, so that
    // a bare minus can begin a negative number.
    if (stepper || ctrl) {
        // When the code ends in '#', the keypad minus is not a step. In a list such as "[a,b]#" it
        // goes on as the first character of a typed entry.
        const bool noMinus = fullCode.endsWith(QLatin1Char('#')) && keypad && key == Qt::Key_Minus;
        if (!noMinus && MayEdit()) {
            int delta = 0;
            if (keypad && key == Qt::Key_Plus)
                delta = 1;
            else if (keypad && key == Qt::Key_Minus)
                delta = -1;
            else if (key == Qt::Key_Space && code == QLatin1String("b"))
                delta = GetCellBool(Col(), Row()) ? -1 : 1;
            if (delta != 0) {
                StepSelection(delta);
                fKeyTextTaken = true;
                return;
            }
        }
    }

    if ((key == Qt::Key_Insert && onlyShift) || (key == Qt::Key_V && onlyCtrl)) {
        PasteFromClipboard();
        return;
    }
    if (key == Qt::Key_Delete) {
        // The copy must be made before the cells are emptied. It is made even where MayEdit then
        // forbids the clearing.
        if (shift & Qt::ShiftModifier)
            CopyToClipboard(false);
        if (MayEdit())
            ClearChangeableSelection();
        return;
    }
    if (key == Qt::Key_X && onlyCtrl) {
        CopyToClipboard(false);
        if (MayEdit())
            ClearChangeableSelection();
        return;
    }

    // Only plain and shifted keys can begin an entry; combinations with Ctrl or Alt stop here.
    if (shift != Qt::NoModifier && shift != Qt::ShiftModifier)
        return;
    // Control characters below 32 and the delete character 127 are not text and cannot open an
    // entry.
    if (fKeyText.isEmpty() || fKeyText[0].unicode() < 32 || fKeyText[0].unicode() == 127)
        return;
    const QChar ch = fKeyText[0];
    // A number or duration may begin with the locale's decimal mark (",5" under a comma).
    const bool opener = ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char('-') ||
                        ch == FormatSettings().DecimalSeparator || IsDollarTextFormat(fullCode);
    // Any other key over a number, date, time or duration opens the entry as well: ignored, it
    // left the user typing into nothing without a word ("abc", or "," under a decimal point,
    // over a price). The entry's end refuses it in words and the cell keeps its value. The
    // keypad's own keys stay the grid's (its + steps a number with Ctrl).
    const bool refusesInWords =
        !keypad && (IsTypedDateTimeCode(code) || IsReadNumberCode(fullCode));
    if (opener || refusesInWords) {
        // A list cell takes no typed entry unless its code ends in '#'.
        const bool listy = IsListCode(code) && !code.endsWith(QLatin1Char('#'));
        if (code != QLatin1String("x") && code != QLatin1String("r") && !listy && MayEdit() &&
            !EditorActive()) {
            if (IsTypedDateTimeCode(code)) {
                ActivateCell(false);
                // ActivateCell returns early in several cases, so the key is sent on only if the
                // editor really opened.
                if (!fDateTimeEdit->isHidden()) {
                    // As in a spreadsheet, the typed value replaces the old one: the key
                    // begins an empty field rather than overwriting the old digits.
                    fDateTimeEdit->StartTyped();
                    // The key is played again to the date editor, so its first character goes
                    // through the same handling as those that follow.
                    QKeyEvent again(QEvent::KeyPress, key, shift, QString(ch));
                    QApplication::sendEvent(fDateTimeEdit, &again);
                }
            } else {
                SetOptions(Options() | goEditing);
                ShowEditorWithText(QString(ch));
            }
            fKeyTextTaken = true;
        }
        CanshowEdit = QChar();
        return;
    }
    CanshowEdit = QChar();
    if (code == QLatin1String("lookupedit") && !EditorActive()) {
        SetCells(Col(), Row(), QString());
        DblClick();
        // The pop-up may have stayed closed, and then there is no editor to receive the key.
        if (fGridPopup->isVisible()) {
            QKeyEvent again(QEvent::KeyPress, key, shift, QString(ch));
            QApplication::sendEvent(fGridPopup->Editor(), &again);
        }
        fKeyTextTaken = true;
    }
}

void TFloatGrid::KeyPress(QChar& key)
{
    // Noted before HideEditor below changes the answer; the Escape and Tab branches further down
    // need to know how things stood on entry.
    const bool editorWasOpen = EditorActive();
    if (key == QChar(13)) {
        if (editorWasOpen)
            HideEditor();
        // The cleared character together with fEnterPressed is what selects the Enter branch
        // further down.
        key = QChar();
    } else if (key == QChar(27) && editorWasOpen) {
        // Escape gives the cell back the very text it held when the entry began, and then
        // nothing is reported: whoever keeps the value hears of no change.
        const TGridCoord cell = fEditorCell;
        fInplaceEdit->setText(fEditorOpenText);
        if (cell == fEntryCell) {
            // The raw text is written, not the editor's form of it, because a scaled or rounded
            // text read back could differ from what the cell held.
            SetCells(cell.X, cell.Y, fEntryCellText);
            // Dropping the mark on this cell is what keeps the undone entry from being reported as
            // a change.
            if (ChangedCol() == cell.X && ChangedRow() == cell.Y)
                SetChangedCell(-1, -1);
            fEntryCell = TGridCoord();
            viewport()->update();
        } else {
            SetEditText(cell.X, cell.Y, fEditorOpenText);
        }
        HideEditor();
    }
    // Stands after the closing steps above, so an open editor can be left with Enter or Escape
    // even when MayEdit says no.
    if (!MayEdit())
        return;
    if (key == QChar(27) && editorWasOpen) {
        FinishCellChange();
        return;
    }
    if (key == QChar(9) && editorWasOpen && (Options() & goTabs)) {
        SetChangedCell(Col(), Row());
        HideEditor();
        FinishCellChange();
        return;
    }
    if (key.isNull() && fEnterPressed) {
        fEnterPressed = false;
        if (NextCellOnEnter()) {
            // The move down goes through the base class. The editor is already closed, so
            // SelectCell does not finish the entry on the way; that is done once, below.
            int down = Qt::Key_Down;
            TStringGridEx::KeyDown(down, Qt::NoModifier, false);
        }
        FinishCellChange();
        return;
    }
    if (!EditorActive() && !key.isNull() && key.unicode() >= 32)
        CanshowEdit = key;
}

// Looks at the format and the cell's enabled state only. MayEdit concerns the grid as a whole and
// is left to the callers.
bool TFloatGrid::CellCanChange(int col, int row) const
{
    const QString code = CodeWithoutHash(GetFormat(col, row).toLower());
    if (code.startsWith(QLatin1Char('r')) || code.startsWith(QLatin1Char('d')) ||
        code.startsWith(QLatin1Char('p')) || code.startsWith(QLatin1Char('c')) ||
        code == QLatin1String("f"))
        return false;
    return GetCellEnabled(col, row);
}

void TFloatGrid::ClearChangeableSelection()
{
    const TGridRect sel = Selection();
    for (int r = sel.Top; r <= sel.Bottom; ++r)
        for (int c = sel.Left; c <= sel.Right; ++c)
            if (CellCanChange(c, r) && !Cells(c, r).isEmpty()) {
                SetCells(c, r, QString());
                SetRowUpdate(r, true);
                SetColUpdate(c, true);
            }
    // Listeners are told once for the whole selection, after the last cell is cleared.
    NotifyChange();
    DoChangedRange(sel, csClear);
}

void TFloatGrid::StepCell(int col, int row, int delta)
{
    if (!CellCanChange(col, row))
        return;
    const QString full = GetFormat(col, row);
    const QString code = CodeWithoutHash(full.toLower());
    const TGridStrings* strings = GetCellStrings(col, row);
    // Only the sign of delta matters here: a positive step writes 1 and any other writes 0, so
    // repeated steps do not toggle.
    if (code == QLatin1String("b")) {
        SetCellInput(col, row, delta > 0 ? QStringLiteral("1") : QStringLiteral("0"), false);
    } else if (code == QLatin1String("lookuplist string")) {
        if (!strings)
            return;
        // Works on the position of the current text in the list. A result before the first or
        // after the last item leaves the cell unchanged.
        const int i = strings->IndexOf(Cells(col, row)) + delta;
        if (i >= 0 && i < strings->Count())
            SetCellInput(col, row, strings->Items[i], false);
    } else if (code.startsWith(QLatin1Char('['))) {
        // Stepping stops at the last choice rather than walking into "(no value)".
        const int last = static_cast<int>(ChoiceItems(CodeWithoutHash(full)).size()) - 1;
        // A step of +1 from 2 gives 3 and is held at 2. With no items last is -1, and the max with
        // 0 keeps the upper limit from falling below the lower one, which std::clamp does not
        // allow.
        const int v = std::clamp(GetCellInteger(col, row) + delta, 0, std::max(0, last));
        SetCell(col, row, v);
    } else if (code == QLatin1String("lookuplist index")) {
        const int last = strings ? strings->Count() - 1 : 0;
        SetCellInteger(col, row,
                       std::clamp(GetCellInteger(col, row) + delta, 0, std::max(0, last)));
    } else if (code == QLatin1String("lookuplist object")) {
        if (!strings)
            return;
        // The cell holds an object number, not a position: the number is looked up, the position
        // is stepped, and the neighbour's number is stored. An unknown number or a step past
        // either end changes nothing.
        const int i = strings->IndexOfObject(GetCellInteger(col, row));
        if (i >= 0 && i + delta >= 0 && i + delta < strings->Count())
            SetCellInteger(col, row, static_cast<int>(strings->ObjectAt(i + delta)));
    } else if (IsNumericFormat(StripAccessPrefix(full))) {
        // Other numeric cells move by the delta itself, so 2.5 becomes 3.5.
        SetCell(col, row, GetCell(col, row) + delta);
    }
}

void TFloatGrid::StepSelection(int delta)
{
    const TGridRect sel = Selection();
    TGridRect range;
    // When formats go by column, the step runs down the selected rows of the current column;
    // otherwise it runs along the current row. Either way the cells stepped share one line of
    // formats, and only that line is reported, not the whole selection.
    if (FormatType() == ftColumn) {
        for (int r = sel.Top; r <= sel.Bottom; ++r)
            StepCell(Col(), r, delta);
        range = {Col(), sel.Top, Col(), sel.Bottom};
    } else {
        for (int c = sel.Left; c <= sel.Right; ++c)
            StepCell(c, Row(), delta);
        range = {sel.Left, Row(), sel.Right, Row()};
    }
    NotifyChange();
    SetChangedCell(Col(), Row());
    DoChangedRange(range, csUser);
}

// --- Clicks and the action on a cell ---

void TFloatGrid::Click()
{
    // A pending change is finished before OnClick runs, so the handler finds the entry completed.
    if (ChangedCol() >= 0 && ChangedRow() >= 0)
        FinishCellChange();
    if (OnClick)
        OnClick(this);
}

void TFloatGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
    ActivateCell(false);
}

void TFloatGrid::DoExit()
{
    // An entry still open when the grid is left is finished through Click, before OnExit is called
    // and the editor is hidden.
    if (EditorActive())
        Click();
    if (OnExit)
        OnExit(this);
    if (!(Options() & goAlwaysShowEditor))
        HideEditor();
}

void TFloatGrid::ActivateCell(bool noValueInit)
{
    const int col = Col();
    const int row = Row();
    const QString code = GetFormat(col, row);
    const QString lower = code.toLower();
    // Button cells are served before the MayEdit test, so their handler runs even when the grid
    // may not be edited.
    if (lower.startsWith(QLatin1Char('p')) || lower.startsWith(QLatin1Char('c'))) {
        if (OnButtonClick)
            OnButtonClick(this, col, row);
        return;
    }
    if (!MayEdit() || lower == QLatin1String("x") || lower == QLatin1String("f") ||
        lower.startsWith(QLatin1Char('r')) || lower.startsWith(QLatin1Char('d')) ||
        !GetCellEnabled(col, row) || EditorActive())
        return;
    if (lower == QLatin1String("b")) {
        // The toggle writes its value directly and opens no editor: a value other than 0 becomes
        // 0, and 0 becomes 1.
        SetCellInput(col, row, GetCell(col, row) != 0 ? QStringLiteral("0") : QStringLiteral("1"),
                     false);
        return;
    }
    if (IsListCode(lower)) {
        OpenCellList(col, row);
        return;
    }
    if (HasDurationPrefix(lower)) {
        SetOptions(Options() | goEditing);
        ShowEditor();
        return;
    }
    ScrollToCell();
    const QRect r = CellRect(col, row);
    if (IsDateEditorCode(lower)) {
        TDateTimeInplaceEdit* editor = fDateTimeEdit;
        editor->SetFormatStr(code);
        // An empty cell is offered the current moment as a starting value. With noValueInit the
        // editor keeps the value it already has.
        if (!noValueInit)
            editor->SetDateTime(Cells(col, row).isEmpty() ? ::Now() : GetCellDateTime(col, row));
        editor->OpenedText = editor->text();
        editor->OpenedCell = Cells(col, row);
        // CommitDateTimeEditor stores nothing while Edited is false, so opening an empty cell and
        // leaving it again does not write the offered moment into it.
        editor->Edited = false;
        editor->Typed = false;
        editor->setFont(font());
        editor->setGeometry(r.adjusted(1, 1, -1, -1));
        editor->Col = col;
        editor->Row = row;
        editor->show();
        editor->deselect();
        editor->setCursorPosition(0);
        editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Reached by '&' codes without "date", "time" or "duration". The rest of the code becomes the
    // picker's pattern, taken from the original and not the lowered text, so its letters keep
    // their case.
    if (lower.startsWith(QLatin1Char('&'))) {
        TGridDateTimePicker* picker = fDateTimePicker;
        picker->SetPattern(code.mid(1));
        picker->SetDateTimeValue(Cells(col, row).isEmpty() ? ::Now() : GetCellDateTime(col, row));
        picker->Edited = false;
        picker->setFont(font());
        picker->setGeometry(r.adjusted(-1, -1, 1, 1));
        picker->Col = col;
        picker->Row = row;
        picker->show();
        picker->setFocus(Qt::OtherFocusReason);
        return;
    }
    // What is left, mainly plain numbers and text, is edited in the line editor.
    SetOptions(Options() | goEditing);
    ShowEditor();
}

void TFloatGrid::OpenCellList(int aCol, int aRow)
{
    QString code = GetFormat(aCol, aRow);
    const QString lower = code.toLower();
    if (lower == QLatin1String("x") || lower == QLatin1String("f") ||
        lower.startsWith(QLatin1Char('r')) || lower.startsWith(QLatin1Char('d')))
        return;
    TFloatGridPopup* popup = fGridPopup;
    if (code.startsWith(QLatin1Char('[')) || code.startsWith(QLatin1String("$["))) {
        popup->Items() = TGridStrings();
        // A "[" list gets the same type as "lookuplist index", which fits StepCell, where such a
        // cell holds the position of the choice. A "$[" list gets the type of "lookupedit".
        popup->DataType = code.startsWith(QLatin1String("$[")) ? 3 : 1;
        for (const QString& item : ChoiceItems(code))
            popup->Items().Add(item);
    } else if (lower.contains(QLatin1String("lookup"))) {
        const TGridStrings* strings = GetCellStrings(aCol, aRow);
        // A lookup code needs a list supplied for its cell; without one the exception leaves here
        // before the pop-up opens.
        if (!strings)
            throw Exception(QStringLiteral("Error, no list"));
        if (code == QLatin1String("lookupedit"))
            popup->DataType = 3;
        else if (code == QLatin1String("lookuplist index"))
            popup->DataType = 1;
        else if (code == QLatin1String("lookuplist object"))
            popup->DataType = 2;
        else if (code == QLatin1String("lookuplist string"))
            popup->DataType = 0;
        popup->Items() = *strings;
    } else {
        return;
    }
    popup->Row = aRow;
    popup->Col = aCol;
    popup->InplaceEdit = nullptr;
    ScrollToCell();
    // Taken after the scroll and in screen coordinates, one pixel larger than the cell on each
    // side.
    popup->AutoCompleteRect = CellScreenRect(aCol, aRow).adjusted(-1, -1, 1, 1);
    popup->Open();
}

void TFloatGrid::CommitDateTimeEditor(QObject* sender)
{
    // Guards the editors against HideCellEditors for as long as this method runs, and is undone on
    // each way out, exceptions included.
    TRestoreFlag committing(fCommittingDateTime);
    auto store = [this](int col, int row, double value) {
        double current = 0;
        const bool isNumber = TryTextToFloat(Cells(col, row), current);
        // An edit that ends on the value already in the cell stores nothing and reports no change.
        // A cell that is empty or holds unreadable text has no number to compare and is written.
        if (isNumber && current == value)
            return;
        SetCell(col, row, value);
        SetChangedCell(col, row);
        DoChanged(csUser);
    };
    if (sender == fDateTimePicker && fDateTimePicker->Col >= 0 && fDateTimePicker->Row >= 0 &&
        fDateTimePicker->Edited)
        store(fDateTimePicker->Col, fDateTimePicker->Row, fDateTimePicker->DateTimeValue());
    if (sender != fDateTimeEdit || fDateTimeEdit->Col < 0 || fDateTimeEdit->Row < 0 ||
        !fDateTimeEdit->Edited)
        return;
    // The entry ends here, once, however it began: its text is the value, or it is refused and
    // the cell keeps what it held. Nothing reached the cell while it was typed, so Escape has
    // nothing to undo.
    TDateTimeInplaceEdit* editor = fDateTimeEdit;
    // Cleared before the value is stored or refused, so a further exit event cannot commit or
    // refuse the same entry again.
    editor->Edited = false;
    QString typed;
    if (editor->Typed) {
        // Only what was typed: "0:20" in a field with seconds, a date without its time.
        typed = TypedDateTimeText(editor->FormatStr(), editor->text());
        // A typed entry left blank keeps the old value and raises no message.
        if (typed.isEmpty())
            return;
    } else {
        typed = editor->text();
    }
    double value = 0;
    if (TDateTimeInplaceEdit::GetDateTimeValue(editor->FormatStr(), typed, value))
        store(editor->Col, editor->Row, value);
    else
        TellRefusal(TypedDateTimeRefusal(editor->FormatStr(), typed.trimmed(),
                                         GetCellDisplay(editor->Col, editor->Row)));
}

bool TFloatGrid::RefuseUnreadableEntry(const TGridCoord& cell)
{
    if (!(cell == fEntryCell))
        return false;
    // Forgotten at the first check, so one entry is judged, and refused, at most once.
    fEntryCell = TGridCoord();
    if (!IsReadNumberCode(GetFormat(cell.X, cell.Y)))
        return false;
    const QString typed = Cells(cell.X, cell.Y).trimmed();
    double value = 0;
    if (typed.isEmpty() || TryTextToFloat(typed, value))
        return false;
    // A page whose own check keeps the text reads it itself (an invoice's hour amount).
    QString converted = Cells(cell.X, cell.Y);
    // If the conversion succeeds, or leaves some text behind, the typed text has been accepted and
    // must not be refused here.
    if (ConvertCellInput(cell.X, cell.Y, converted, true, true) || !converted.isEmpty())
        return false;
    // The old text goes back first, because the display text read below is quoted as the value the
    // cell keeps.
    SetCells(cell.X, cell.Y, fEntryCellText);
    viewport()->update();
    const QString kept = GetCellDisplay(cell.X, cell.Y);
    TellRefusal(
        QStringLiteral("\"%1\" is not a number: its decimals follow \"%2\", as in %3. ")
            .arg(typed, QString(FormatSettings().DecimalSeparator), FloatToGeneralText(1.5, 15)) +
        (kept.isEmpty() ? QStringLiteral("The cell stays empty.")
                        : QStringLiteral("The cell keeps %1.").arg(kept)));
    return true;
}

void TFloatGrid::TellRefusal(const QString& text)
{
    // Told once the entry is over, not from inside the focus change that ends it; and never
    // over a window hidden to the tray, where the box would wait unseen and answer nothing.
    QPointer<QWidget> window = this->window();
    auto tell = [window, text] {
        if (window)
            QMessageBox::warning(window, QApplication::applicationDisplayName(), text);
    };
    // With the grid as context, the message is dropped if the grid is destroyed before the timer
    // fires.
    QTimer::singleShot(0, this, [window, tell] {
        if (!window)
            return;
        if (window->isVisible()) {
            tell();
            return;
        }
        // Said once the window shows again.
        TWhenShown::Install(window, tell);
    });
}

void TFloatGrid::DateTimeEditorExit(QObject* sender)
{
    // The commit reads the editor's Col and Row, so it must come before they are reset. They are
    // reset before hide, so a second exit caused by the hiding finds no cell to store to.
    CommitDateTimeEditor(sender);
    if (sender == fDateTimePicker) {
        fDateTimePicker->Col = fDateTimePicker->Row = -1;
        fDateTimePicker->hide();
    } else if (sender == fDateTimeEdit) {
        fDateTimeEdit->Col = fDateTimeEdit->Row = -1;
        fDateTimeEdit->hide();
    }
}

void TFloatGrid::GridButtonClick()
{
    // The button carries its cell itself; UpdateCellButton sets it whenever the button moves.
    if (OnButtonClick)
        OnButtonClick(this, fGridButton->Col, fGridButton->Row);
}

// --- Mouse ---

void TFloatGrid::mousePressEvent(QMouseEvent* event)
{
    // Noted before the base class handles the press; mouseReleaseEvent acts only if the button
    // comes up over this same cell.
    fPrevMouseCoord = MouseToCell(event->position().toPoint());
    TStringGridEx::mousePressEvent(event);
}

void TFloatGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click as this event, so the cell has to be noted here
    // too for the release that follows.
    fPrevMouseCoord = MouseToCell(event->position().toPoint());
    TStringGridEx::mouseDoubleClickEvent(event);
}

void TFloatGrid::mouseReleaseEvent(QMouseEvent* event)
{
    TStringGridEx::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    const TGridCoord cell = MouseToCell(p);
    if (cell.X < 0 || !(cell == fPrevMouseCoord))
        return;
    const QRect r = CellRect(cell.X, cell.Y);
    if (r.isEmpty())
        return;
    // Half the row height is the reach of the square targets below. In a cell 100 wide and 20
    // high, a "b" cell reacts within 10 pixels of its centre, not over its full width.
    const double half = r.height() / 2.0;
    const double cx = r.left() + r.width() / 2.0;
    const double cy = r.top() + r.height() / 2.0;
    const QString code = GetFormat(cell.X, cell.Y);
    const QString lower = code.toLower();
    if (cell.X == 0 && lower == QLatin1String("h")) {
        // The target for showing or hiding the row is centred 9 pixels from the left edge of the
        // cell, not in its middle.
        if (std::fabs(p.x() - (r.left() + 9.0)) < half && std::fabs(p.y() - cy) < half)
            SetRowVisible(cell.Y, !RowVisible(cell.Y));
        return;
    }
    if (cell.X < FixedCols() || cell.Y < FixedRows() || code.startsWith(QLatin1Char('r')) ||
        !GetCellEnabled(cell.X, cell.Y))
        return;
    if (lower == QLatin1String("b")) {
        if (!MayEdit())
            return;
        if (std::fabs(p.x() - cx) < half && std::fabs(p.y() - cy) < half)
            SetCellBool(cell.X, cell.Y, !GetCellBool(cell.X, cell.Y));
        SetChangedCell(cell.X, cell.Y);
        FinishCellChange();
        return;
    }
    // The list opens only from the square at the right end. QRect::right is the last pixel inside,
    // hence the +1: with right at 99 and a height of 20, x must be above 80.
    if ((IsListCode(lower) || lower == QLatin1String("listcheckbox")) && MayEdit() &&
        p.x() > r.right() + 1 - r.height())
        ActivateCell(false);
}

void TFloatGrid::mouseMoveEvent(QMouseEvent* event)
{
    TStringGridEx::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    // A move event can arrive without the pointer having moved, and then the hint stays.
    if (p != fPrevCursorCoord) {
        fPrevCursorCoord = p;
        HideCellHint();
    }
    const TGridCoord cell = MouseToCell(p);
    if (cell.X < 0)
        return;
    UpdateCellButton(p);
    CellHintStep(cell.X, cell.Y, event->globalPosition().toPoint());
}

bool TFloatGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        MouseLeft();
    return TStringGridEx::viewportEvent(event);
}

void TFloatGrid::MouseLeft()
{
    // Onto the cell button is not off the grid.
    if (viewport()->rect().contains(viewport()->mapFromGlobal(QCursor::pos())))
        return;
    HideCellHint();
    fGridButton->hide();
    // Forgotten so that the same hint can appear again when the pointer comes back.
    fPreviousHint.clear();
    fPrevCursorCoord = QPoint(-1, -1);
}

void TFloatGrid::UpdateCellButton(const QPoint& pos)
{
    const TGridCoord cell = MouseToCell(pos);
    QRect r = CellRect(cell.X, cell.Y);
    const QString code = GetFormat(cell.X, cell.Y);
    const QString lower = code.toLower();
    // The corner where fixed rows and columns meet belongs to neither group, so it gets no button.
    const bool inFixedCols = cell.X < FixedCols() && cell.Y >= FixedRows();
    const bool inFixedRows = cell.Y < FixedRows() && cell.X >= FixedCols();
    const bool flaggedFixed =
        (inFixedCols && FixedColButton(cell.Y)) || (inFixedRows && FixedRowButton(cell.X));
    const bool dataCell = cell.X >= FixedCols() && cell.Y >= FixedRows();
    bool serves = flaggedFixed;
    bool square = false;
    if (dataCell && !code.startsWith(QLatin1Char('r')) && GetCellEnabled(cell.X, cell.Y)) {
        // These codes fill the whole cell with the button, and only when the cell has text.
        if ((lower.startsWith(QLatin1Char('p')) || lower.startsWith(QLatin1Char('c'))) &&
            !Cells(cell.X, cell.Y).isEmpty())
            serves = true;
        if (lower.startsWith(QLatin1String("$p")) || lower.startsWith(QLatin1Char('#'))) {
            serves = true;
            square = true;
        }
    }
    if (serves && cell.Y < FixedRows())
        r.adjust(2, 0, -2, 0);
    if (serves && square) {
        // The button becomes a square at the right end: with right at 99 and a height of 20, left
        // is 80. It is shown only while the pointer is inside that square.
        r.setLeft(r.right() + 1 - r.height());
        if (!r.contains(pos))
            serves = false;
    }
    if (!serves || r.isEmpty()) {
        fGridButton->hide();
        return;
    }
    r.adjust(-1, -1, 1, 1);
    fGridButton->setGeometry(r);
    // The hint is asked for only when the button comes to another cell, not on each mouse move.
    if (fGridButton->Col != cell.X || fGridButton->Row != cell.Y) {
        QString hint;
        if (OnButtonHint)
            OnButtonHint(this, cell.X, cell.Y, hint);
        fGridButton->setToolTip(hint);
        fGridButton->Col = cell.X;
        fGridButton->Row = cell.Y;
    }
    fGridButton->setText(lower.startsWith(QLatin1String("$p")) ? QStringLiteral("...") : QString());
    fGridButton->setAutoFillBackground(true);
    fGridButton->show();
    fGridButton->raise();
    fGridButton->update();
}

// --- Hints ---

void TFloatGrid::CellHintStep(int col, int row, const QPoint& globalPos)
{
    QString hint;
    // The handler's own hint comes first. Without one, the cell's text is offered if it is cut
    // off, and then the value hint of a header cell.
    if (OnGridCellHint)
        OnGridCellHint(this, col, row, hint);
    if (hint.isEmpty()) {
        const QString lower = GetFormat(col, row).toLower();
        int margin = 10;
        // Leaves room for the square at the right end of such cells, which is as wide as the row
        // is high.
        if (lower == QLatin1String("x") || lower == QLatin1String("r") || IsListCode(lower))
            margin += RowHeights(row);
        hint = FormatCellText(col, row, true);
        // Text that fits needs no hint. In a list column 100 wide with rows 20 high the margin is
        // 30, so a hint appears only for text wider than 70.
        if (ColWidths(col) >= fontMetrics().horizontalAdvance(hint) + margin)
            hint.clear();
    }
    if (hint.isEmpty()) {
        if (FormatType() == ftColumn && row == 0)
            hint = GetSafeValueHint(col);
        else if (FormatType() == ftRows && col == 0)
            hint = GetSafeValueHint(row);
    }
    // The timer starts only when the hint differs from the previous one; an empty hint stops a
    // pending start.
    if (!hint.isEmpty() && hint != fPreviousHint && ShowHint()) {
        fHintText = hint;
        fHintPosition = globalPos + QPoint(0, 20);
        fHintTimer->start();
    } else if (hint.isEmpty()) {
        fHintTimer->stop();
    }
    fPreviousHint = hint;
}

void TFloatGrid::HintTimerTick(QObject* sender)
{
    if (sender == fHintTimer) {
        fHintTimer->stop();
        // Created at the first hint and reused afterwards. It is a window of its own, so the edges
        // of the grid do not clip it.
        if (!fHintWindow) {
            fHintWindow = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
            fHintWindow->setForegroundRole(QPalette::ToolTipText);
            fHintWindow->setBackgroundRole(QPalette::ToolTipBase);
            fHintWindow->setPalette(QToolTip::palette());
            fHintWindow->setAutoFillBackground(true);
            fHintWindow->setMargin(4);
            fHintWindow->setFrameShape(QFrame::Box);
        }
        fHintWindow->setText(fHintText);
        // The size has to follow the new text before the window is moved and shown.
        fHintWindow->adjustSize();
        fHintWindow->move(fHintPosition);
        fHintWindow->show();
        // Limits how long the hint stays; the tick of this second timer ends in the branch below.
        fHintCancelTimer->start();
    } else if (sender == fHintCancelTimer) {
        fHintCancelTimer->stop();
        HideCellHint();
    }
}

void TFloatGrid::HideCellHint()
{
    if (fHintWindow && fHintWindow->isVisible())
        fHintWindow->hide();
    // Also cancels a hint that is still waiting, even if no hint window is open.
    fHintTimer->stop();
}

bool TFloatGrid::CellHintVisible() const
{
    return fHintWindow && fHintWindow->isVisible();
}

QString TFloatGrid::CellHintText() const
{
    // The text stays after the hint is hidden, so CellHintVisible has to be asked as well to know
    // whether it is showing.
    return fHintText;
}

void KeepUnreadableNumberText(TFloatGridModel& grid, std::function<bool(int col)> numberColumn)
{
    // Takes the place of any handler set before. The column test is moved into the handler and
    // lives as long as the handler does.
    grid.OnValidateEditText = [numberColumn = std::move(numberColumn)](
                                  TFloatGridModel* model, int col, int row, QString& text) {
        // Acts only where the conversion left an empty text in a number column; other results pass
        // through unchanged.
        if (!text.isEmpty() || !numberColumn(col))
            return;
        const QString typed = model->Cells(col, row).trimmed();
        double number = 0;
        // Text that reads as no number is handed back, so "abc" stays in the cell for the caller
        // to judge. A blank entry stays blank.
        if (!typed.isEmpty() && !TryTextToFloat(typed, number))
            text = typed;
    };
}

QString NumberRefusalText(const QString& typed, const QString& what, const QString& kept)
{
    // As in the other messages, one arg call fills all places, so a percent sign in the typed text
    // does no harm.
    return QStringLiteral("\"%1\" is not a number. The %2 stays %3.").arg(typed, what, kept);
}

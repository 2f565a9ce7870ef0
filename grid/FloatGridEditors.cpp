/*
 * Implements the editors that the grid lays over a cell: a text editor, a masked date-time editor
 * and a date picker, with a small cell button beside them. They differ in when the cell learns of
 * an edit. The text editor passes on each user edit at once, the date-time editor only marks
 * itself edited until the entry ends, and the picker commits each change made while it has the
 * focus. All three catch Tab in event(), before Qt uses it to move the focus, and hand it to
 * keyPressEvent. Leaving an editor goes through focusOutEvent, which tells the grid unless the
 * focus loss is only temporary.
 */
#include "grid/FloatGridEditors.h"

#include "grid/FloatGrid.h"
#include "grid/FloatGridPopup.h"
#include "grid/GridDateTexts.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Characters that belong to one word for auto-completion. The dot and the digits count, so "a1.b"
// is a single word, while an underscore or an accented letter ends it.
const QString WordChars =
    QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBNMqwertyuiopasdfghjklzxcvbnm1234567890.");

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Focus moved to a widget that is not part of the grid's editing (not the grid itself).
bool FocusLeftForGood(const TFloatGrid* grid, QFocusEvent* event)
{
    // Switching windows or opening a popup also takes the focus away, but the entry must stay open
    // for the user's return.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return false;
    Q_UNUSED(grid);
    return true;
}

} // namespace

// Gives a position counted from 1, with 0 for none: "ab cd" gives 3. Callers subtract 1 to get a
// string index.
int FirstNonWordChar(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!WordChars.contains(text[i]))
            return static_cast<int>(i + 1);
    return 0;
}

// Also counted from 1, so the result is at the same time the length of the text up to and
// including that character: in "ab cd" it is 3, and left(3) is "ab ".
int LastNonWordChar(const QString& text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (!WordChars.contains(text[i]))
            return static_cast<int>(i + 1);
    return 0;
}

// In the old letters m is the month and n the minute, while Qt uses M and m. Each character is
// mapped once into a new string, so an n turned into m is not turned into M afterwards:
// "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy HH:mm". Characters without a case of their own pass
// through.
QString OldToQtDateTimeFormat(const QString& oldLetters)
{
    QString out;
    for (QChar c : oldLetters) {
        switch (c.unicode()) {
        case 'm':
        case 'M':
            out += QLatin1Char('M');
            break;
        case 'n':
        case 'N':
            out += QLatin1Char('m');
            break;
        case 'h':
        case 'H':
            out += QLatin1Char('H');
            break;
        case 'D':
            out += QLatin1Char('d');
            break;
        case 'Y':
            out += QLatin1Char('y');
            break;
        case 'S':
            out += QLatin1Char('s');
            break;
        default:
            out += c;
        }
    }
    return out;
}

// --- Text editor ---

TFloatEditInplaceEdit::TFloatEditInplaceEdit(TFloatGrid* grid)
    : QLineEdit(grid->viewport()), fGrid(grid), fAutoCompleteTimer(new QTimer(this))
{
    setFrame(false);
    hide();
    // One shot per start: the list opens half a second after an activation character unless
    // another key stops the timer first.
    fAutoCompleteTimer->setSingleShot(true);
    fAutoCompleteTimer->setInterval(500);
    connect(fAutoCompleteTimer, &QTimer::timeout, this, [this] { OpenAutoComplete(); });
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { fGrid->SetEditText(fGrid->Col(), fGrid->Row(), text); });
}

bool TFloatEditInplaceEdit::event(QEvent* e)
{
    // Tab belongs to the grid's cell steps, not to the focus chain.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TFloatEditInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    // Any further key cancels a pending list; the end of this method starts the timer again if the
    // new character asks for it.
    fAutoCompleteTimer->stop();
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // The keypad flag travels separately to KeyDown, so it is taken out of the modifiers here.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    fNumericalDecimalPressed = keypad && (key == Qt::Key_Period || key == Qt::Key_Comma);
    if (key == Qt::Key_Space && (mods & Qt::ControlModifier)) {
        OpenAutoComplete();
        return;
    }
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(fGrid->Options() & goTabs)) {
        // Without the grid's Tab option Tab leaves the grid as it leaves any control, the
        // entry finished first: it must not stay open for the next keys.
        fGrid->SetChangedCell(fGrid->Col(), fGrid->Row());
        fGrid->HideEditor();
        fGrid->FinishCellChange();
        // The focus goes to the grid before the key is sent on, so that the grid is the widget the
        // Tab leaves. sendEvent returns only after the event is handled, which is why an event on
        // the stack is enough.
        fGrid->setFocus(Qt::TabFocusReason);
        QKeyEvent tab(QEvent::KeyPress, key, event->modifiers());
        QCoreApplication::sendEvent(fGrid, &tab);
        return;
    }
    if (IsEnter(key) || key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        int k = key;
        fGrid->KeyDown(k, mods, keypad);
        // The grid gets the key in two steps, first the key code through KeyDown and then its
        // character through KeyPress: 13 for Enter, 27 for Escape, 9 for Tab in either direction.
        QChar c = IsEnter(key) ? QChar(13) : key == Qt::Key_Escape ? QChar(27) : QChar(9);
        fGrid->KeyPress(c);
        return;
    }
    // Moving off the cell closes the editor; the grid moves on.
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
        key == Qt::Key_PageDown) {
        int k = key;
        fGrid->setFocus();
        fGrid->KeyDown(k, mods, keypad);
        return;
    }
    // After OpenAutoComplete has set the flag, the next key that carries text only clears it and
    // is not inserted. Keys without text, such as the arrows, leave it set.
    if (InAutoComplete && !event->text().isEmpty()) {
        InAutoComplete = false;
        return;
    }
    // The decimal key of the keypad enters the locale's separator whatever character the key
    // itself carries, so a comma locale gets a comma from a keypad period.
    if (fNumericalDecimalPressed) {
        insert(QString(FormatSettings().DecimalSeparator));
        fGrid->SetEditText(fGrid->Col(), fGrid->Row(), text());
        return;
    }
    // The base class runs first, so the text already holds the typed character when the timer
    // opens the list.
    QLineEdit::keyPressEvent(event);
    const QString typed = event->text();
    if (typed.size() == 1 && fGrid->AutoCompleteActivationChars().contains(typed[0]))
        fAutoCompleteTimer->start();
}

void TFloatEditInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A focus loss while the editor is already hidden does not end the entry a second time.
    if (!isVisible() || !FocusLeftForGood(fGrid, event))
        return;
    // Focus that went to another widget belonging to the grid is not an exit. With no focus widget
    // at all the grid is left.
    const QWidget* next = QApplication::focusWidget();
    if (next && fGrid->OwnsWidget(next))
        return;
    fGrid->DoExit();
}

void TFloatEditInplaceEdit::OpenAutoComplete()
{
    const int col = fGrid->Col();
    const int row = fGrid->Row();
    const TGridStrings* strings = fGrid->GetCellStrings(col, row);
    if (!strings && !fGrid->OnAutoCompleteGetItems)
        return;
    InAutoComplete = true;
    // Finds the word around the cursor. In "foo bar baz" with the cursor at 6, before is "foo ba",
    // p is 4 and head is "foo "; rest starts as "bar baz", q is 4, and cutting to 3 characters
    // leaves "bar".
    const QString before = text().left(cursorPosition());
    const int p = LastNonWordChar(before);
    const QString head = before.left(p);
    QString rest = text().mid(p, 1000);
    const int q = FirstNonWordChar(rest);
    if (q > 0)
        rest.truncate(q - 1);
    fAutoCompleteTxt = rest;
    // The width of the text before the word moves the left edge of the popup's rectangle to where
    // the word begins.
    const int w = fontMetrics().horizontalAdvance(head);
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    QRect rect(topLeft.x(), topLeft.y(), 100, height());
    TFloatGridPopup* popup = fGrid->GridPopup();
    popup->Items() = strings ? *strings : TGridStrings();
    // An empty word opens the list as it is. Otherwise at least one item must contain the word, at
    // any place and in any case.
    bool match = fAutoCompleteTxt.isEmpty();
    for (const QString& item : popup->Items().Items)
        if (!match && item.contains(fAutoCompleteTxt, Qt::CaseInsensitive))
            match = true;
    if (!match) {
        // The flag was set above and must be cleared when no list opens, or keyPressEvent would
        // swallow the next typed character.
        InAutoComplete = false;
        return;
    }
    rect.setLeft(rect.left() + w + 2);
    // The popup learns its place, editor and cell before Open is called.
    popup->AutoCompleteRect = rect;
    popup->InplaceEdit = this;
    popup->Row = row;
    popup->Col = col;
    popup->DataType = 4;
    popup->Open();
}

// Replaces the whole word around the cursor, not just the part before it. With "foo bar baz", the
// cursor at 6 and t "bard", head is "foo " and tail becomes " baz", giving "foo bard baz" with the
// cursor at 8. setText does not raise textEdited, so this method does not itself hand the new text
// to the grid.
void TFloatEditInplaceEdit::InsertAutoCompleteText(const QString& t)
{
    const QString all = text();
    const QString before = all.left(cursorPosition());
    const int p = LastNonWordChar(before);
    QString head, tail;
    if (p > 0) {
        head = before.left(p);
        tail = all.mid(p, 1000);
    } else {
        tail = all;
    }
    const int q = FirstNonWordChar(tail);
    // With no further non-word character the word reaches the end of the text and nothing follows
    // it.
    tail = q == 0 ? QString() : tail.mid(q - 1);
    setText(head + t + tail);
    setCursorPosition(static_cast<int>(head.size() + t.size()));
    deselect();
}

// --- Date-time editor ---

TDateTimeInplaceEdit::TDateTimeInplaceEdit(TFloatGrid* grid)
    : QLineEdit(grid->viewport()), fGrid(grid)
{
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hide();
    SetFormatStr(QStringLiteral("DateTime"));
    // Only the user's edits reach the cell, and only once the entry ends: a value half
    // written ("1:3" on the way to "1:30") is no value yet, and Escape leaves the cell, and
    // whatever keeps its value, as they were.
    connect(this, &QLineEdit::textEdited, this, [this] { Edited = true; });
}

// Switches to free text. Typed also makes Space an ordinary character in keyPressEvent instead of
// a jump to the time part.
void TDateTimeInplaceEdit::StartTyped()
{
    Typed = true;
    // No mask: every character a date, time or duration may be written with is kept ("1.5",
    // "45m", "1,5"), and the whole text is read when the entry ends. The next opening sets
    // the format's mask again.
    setInputMask(QString());
    // Set after the mask is gone, because while a QLineEdit has a mask the mask decides the
    // length.
    setMaxLength(64);
    clear();
    setCursorPosition(0);
}

// Builds the pattern from the format's name and then turns its letters into 9, which is a required
// digit in a Qt input mask. With a short date of dd-MM-yyyy and no seconds, "DateTime" gives
// "99-99-9999 99:99". The test for both words comes first, since either single test would match it
// too.
QString TDateTimeInplaceEdit::EditMaskFor(const QString& format)
{
    PrepareGridDateFormats();
    const QString f = format.toLower();
    const QString d = GridDateFormats(false).ShortDateFormat;
    const QString time = IncludeSeconds ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
    QString mask;
    if (f.contains(QLatin1String("date")) && f.contains(QLatin1String("time")))
        mask = d + QLatin1Char(' ') + time;
    else if (f.contains(QLatin1String("date")))
        mask = d;
    else if (f.contains(QLatin1String("durationlong")) ||
             (f.contains(QLatin1String("durationhours")) && IncludeSeconds))
        // Long durations: four hour digits.
        mask = QStringLiteral("hh") + time;
    else
        mask = time;
    for (QChar& c : mask)
        if (QStringLiteral("dMyhmsDYH").contains(c))
            c = QLatin1Char('9');
    return mask;
}

// Only durations use hourDigits, and it can widen the hour field but not narrow it: 5 turns
// "99:99" into "99999:99", while 1 leaves two digits.
void TDateTimeInplaceEdit::UpdateEditMask(int hourDigits)
{
    QString mask = EditMaskFor(fFormatStr);
    const bool duration = fFormatStr.toLower().contains(QLatin1String("duration"));
    fHourDigits = 0;
    if (duration) {
        const qsizetype colon = mask.indexOf(QLatin1Char(':'));
        fHourDigits = static_cast<int>(colon);
        if (hourDigits > fHourDigits) {
            mask = QString(hourDigits, QLatin1Char('9')) + mask.mid(colon);
            fHourDigits = hourDigits;
        }
    }
    setMaxLength(static_cast<int>(mask.size()));
    // The part after the semicolon makes a blank the character shown for places not yet filled.
    setInputMask(mask + QStringLiteral("; "));
}

void TDateTimeInplaceEdit::SetFormatStr(const QString& format)
{
    fFormatStr = format;
    UpdateEditMask(0);
}

void TDateTimeInplaceEdit::SetMaskedText(const QString& value)
{
    QString t = value;
    if (fHourDigits > 0 || fFormatStr.toLower().contains(QLatin1String("duration"))) {
        // The hour field is as wide as the value needs, never cut.
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        const bool negative = t.startsWith(QLatin1Char('-'));
        QString hours = t.left(colon < 0 ? t.size() : colon);
        if (negative)
            hours.remove(0, 1);
        UpdateEditMask(static_cast<int>(hours.size()));
        // The mask has fixed places, so hours are padded to the width of the field: "7:05" in a
        // two-digit field becomes "07:05". Text without a colon is taken as hours alone.
        t = hours.rightJustified(fHourDigits, QLatin1Char('0')) +
            (colon < 0 ? QString() : t.mid(colon));
    }
    setText(t);
}

QString TDateTimeInplaceEdit::GetDateTimeStr(const QString& format, double value)
{
    return ::DateTimeToStr(format.toLower(), value, IncludeSeconds);
}

bool TDateTimeInplaceEdit::GetDateTimeValue(const QString& format, const QString& text,
                                            double& value)
{
    const QString f = format.toLower();
    const QString trimmed = text.trimmed();
    // Parsing goes into a local, so the caller's value changes only on success.
    double v = 0;
    bool ok = false;
    if (f.contains(QLatin1String("date")) || f.contains(QLatin1String("time"))) {
        ok = ::StrToDateTime(f, trimmed, v, IncludeSeconds);
    } else if (f.contains(QLatin1String("duration"))) {
        QString t = trimmed;
        // Blanks inside a duration do not matter: "1 : 30" reads as "1:30".
        t.remove(QLatin1Char(' '));
        ok = ParseDurationText(t, v);
    }
    if (ok)
        value = v;
    return ok;
}

// Reading has an effect: text that parses replaces the stored value, and text that does not leaves
// the last good value to be returned.
double TDateTimeInplaceEdit::DateTime()
{
    double v = fDateTime;
    if (GetDateTimeValue(fFormatStr, text(), v))
        fDateTime = v;
    return fDateTime;
}

// Needs the format set beforehand, as it decides both the text and the mask. setText raises no
// textEdited, so Edited stays as it was.
void TDateTimeInplaceEdit::SetDateTime(double value)
{
    fDateTime = value;
    SetMaskedText(GetDateTimeStr(fFormatStr, value));
}

bool TDateTimeInplaceEdit::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TDateTimeInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const int previous = Special;
    Special = 0;
    if (key == Qt::Key_Space && !Typed) {
        // On to the time after the date: the blank is found in the mask, whose places the
        // selection counts; the text leaves out the places not yet typed.
        const QString mask = inputMask().section(QLatin1Char(';'), 0, 0);
        const qsizetype space = mask.indexOf(QLatin1Char(' '));
        // In "99-99-9999 99:99" the blank is at 10, so the first hour digit at 11 is selected. A
        // mask without a blank goes back to its first place.
        setSelection(static_cast<int>(space < 0 ? 0 : space + 1), 1);
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Commits while the edited cell is still the current one; KeyDown then moves on.
        fGrid->CommitDateTimeEditor(this);
        fGrid->setFocus(Qt::TabFocusReason);
        int k = key;
        fGrid->KeyDown(k, event->modifiers(), false);
        return;
    }
    if (key == Qt::Key_Escape) {
        // Back to what the editor opened with; the cell never saw the edit.
        setText(OpenedText);
        // Cleared before setFocus, because moving the focus runs focusOutEvent and through it the
        // grid's DateTimeEditorExit.
        Edited = false;
        fGrid->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Nothing is committed here directly: the focus change reaches DateTimeEditorExit through
        // focusOutEvent.
        fGrid->setFocus(Qt::OtherFocusReason);
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && selectedText().size() == 1 &&
        selectedText()[0].isDigit()) {
        const int pos = selectionStart();
        int digit = selectedText()[0].digitValue() + (key == Qt::Key_Up ? 1 : -1);
        // Wraps within the single digit without a carry: 9 steps up to 0, and 0 steps down to 9.
        digit = (digit + 10) % 10;
        QString stepped = text();
        stepped[pos] = QChar(u'0' + digit);
        double v = 0;
        // The step is kept only if the whole text still reads as a value; otherwise the key goes
        // to the base class.
        if (GetDateTimeValue(fFormatStr, stepped, v)) {
            Special = 1;
            // Set by hand because setText does not raise textEdited. The digit is selected again
            // below so that repeated steps act on the same place.
            Edited = true;
            setText(stepped);
            setSelection(pos, 1);
            return;
        }
    }
    Q_UNUSED(previous);
    QLineEdit::keyPressEvent(event);
}

void TDateTimeInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (isVisible() && FocusLeftForGood(fGrid, event))
        fGrid->DateTimeEditorExit(this);
}

// --- Date picker ---

TGridDateTimePicker::TGridDateTimePicker(TFloatGrid* grid)
    : QDateTimeEdit(grid->viewport()), fGrid(grid)
{
    setCalendarPopup(true);
    setFrame(true);
    // Cells hold wall-clock values: a day whose local time skips an hour or midnight is still
    // a day to show and step through, so the picker counts in a zone without gaps.
    setTimeSpec(Qt::UTC);
    hide();
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        // The signal also comes from changes made in code; the focus test lets only changes made
        // while the user is in the picker reach the cell.
        if (hasFocus()) {
            Edited = true;
            fGrid->CommitDateTimeEditor(this);
        }
    });
}

void TGridDateTimePicker::SetPattern(const QString& oldLetters)
{
    const QString pattern = OldToQtDateTimeFormat(oldLetters).trimmed();
    // A blank pattern falls back to a day-month-year display.
    setDisplayFormat(pattern.isEmpty() ? QStringLiteral("dd-MM-yyyy") : pattern);
}

double TGridDateTimePicker::DateTimeValue() const
{
    const QDateTime dt = dateTime();
    return EncodeDate(dt.date().year(), dt.date().month(), dt.date().day()) +
           EncodeTime(dt.time().hour(), dt.time().minute(), dt.time().second(), 0);
}

void TGridDateTimePicker::SetDateTimeValue(double value)
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    // Without the blocker, loading a value while the picker has the focus would mark it edited and
    // commit it back to the cell.
    const QSignalBlocker block(this);
    setDateTime(QDateTime(QDate(y, m, d), QTime(h, n, s), Qt::UTC));
}

bool TGridDateTimePicker::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QDateTimeEdit::event(e);
}

void TGridDateTimePicker::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // No commit is needed here or for Tab, since each change made with the focus was already
        // committed when it happened.
        fGrid->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        fGrid->setFocus(Qt::TabFocusReason);
        int k = key;
        fGrid->KeyDown(k, event->modifiers(), false);
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

void TGridDateTimePicker::focusOutEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusOutEvent(event);
    if (isVisible() && FocusLeftForGood(fGrid, event))
        fGrid->DateTimeEditorExit(this);
}

// --- Cell button ---

TGridButton::TGridButton(QWidget* parent) : QToolButton(parent)
{
    setText(QStringLiteral("..."));
    setAutoRaise(true);
    // Clicking the button must not take the focus, as that would send an open editor a
    // focusOutEvent and could end its entry.
    setFocusPolicy(Qt::NoFocus);
    hide();
}

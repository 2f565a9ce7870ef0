/*
 * Takes a date as typed text and reads it once the entry ends. While an entry is open,
 * keyPressEvent classifies each key with TypedEntryKey and passes the text keys straight to the
 * line edit, so the date edit's own value stays unchanged. fTyping marks the open entry and
 * fBefore holds the date to return to. Closing keys, clicks, wheel turns and focus changes call
 * FinishEntry before the base class acts, so a step starts from the date just read.
 */
#include "controls/TypedDateEdit.h"

#include "controls/MessageBox.h"
#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QValidator>
#include <cmath>

QString TypedDateRefusal(const QString& typed, bool withTime, const QString& fieldName,
                         const QString& kept)
{
    // The four texts go in through one arg call, which replaces the markers in a single pass: a
    // typed "%3" stays as typed.
    return QStringLiteral("\"%1\" is not a %2. The %3 stays %4.")
        .arg(typed, withTime ? QStringLiteral("date and time") : QStringLiteral("date"), fieldName,
             kept);
}

void TellTypedDateRefused(QWidget* field, const QString& typed, bool withTime,
                          const QString& fieldName, const QString& kept)
{
    const QString message = TypedDateRefusal(typed, withTime, fieldName, kept);
    // The lambda holds its own copy of the message, and field is the call's context, so the call
    // is dropped if field is destroyed first.
    QMetaObject::invokeMethod(
        field, [field, message] { TMessageBox::Warning(field, message); }, Qt::QueuedConnection);
}

TTypedEntryKey TypedEntryKey(const QKeyEvent* event, bool typing, bool readOnly)
{
    const QString text = event->text();
    // Backspace, Enter and Escape can carry control characters as text; isPrint sends them on to
    // the switch below.
    const bool printable =
        !text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable && !readOnly)
        return TTypedEntryKey::Type;
    if (!typing)
        return TTypedEntryKey::Pass;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        return TTypedEntryKey::Move;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
        return TTypedEntryKey::Edit;
    case Qt::Key_Escape:
        return TTypedEntryKey::Cancel;
    // A modifier pressed alone must not end the entry, or Shift before a character would have the
    // half-typed text read.
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        return TTypedEntryKey::Pass;
    default:
        return TTypedEntryKey::Finish;
    }
}

bool KeepsOn(bool read, QEvent* event)
{
    if (!read)
        event->accept();
    return read;
}

TBareLineEdit::TBareLineEdit(QLineEdit* edit)
    : fEdit(edit), fValidator(edit->validator()), fQuiet(edit)
{
    fEdit->setValidator(nullptr);
}

// The validator returns while signals are still blocked; fQuiet is destroyed after this body and
// only then restores them.
TBareLineEdit::~TBareLineEdit()
{
    fEdit->setValidator(fValidator);
}

TTypedDateEdit::TTypedDateEdit(const QString& fieldName, QWidget* parent)
    : QDateEdit(parent), fFieldName(fieldName)
{
    PrepareGridDateFormats();
    setDisplayFormat(OldToQtDateTimeFormat(GridDateFormats(false).ShortDateFormat));
}

void TTypedDateEdit::ShowDate()
{
    // The spin box does not write its text again for a date it already holds.
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(textFromDateTime(dateTime()));
}

bool TTypedDateEdit::FinishEntry()
{
    if (!fTyping)
        return true;
    // Cleared first, so a nested call, such as from a focus change during setDate, finds no entry
    // and returns true. The text is taken before setDate can overwrite it.
    fTyping = false;
    const QString typed = lineEdit()->text().trimmed();
    PrepareGridDateFormats();
    double serial = 0;
    QDate read;
    // The floor drops a time of day: 46000.75 reads as day 46000. Unreadable text leaves read
    // invalid, so the next test refuses it together with dates out of range.
    if (TryTextToDate(typed, serial, GridDateFormats(false)))
        read = SerialToDate(std::floor(serial));
    if (read.isValid() && read >= minimumDate() && read <= maximumDate()) {
        setDate(read);
        ShowDate();
        return true;
    }
    setDate(fBefore);
    ShowDate();
    TellTypedDateRefused(this, typed, false, fFieldName, textFromDateTime(dateTime()));
    return false;
}

void TTypedDateEdit::keyPressEvent(QKeyEvent* event)
{
    switch (TypedEntryKey(event, fTyping, isReadOnly())) {
    case TTypedEntryKey::Type:
        // Only the first character stores fBefore; later ones must not replace it.
        if (!fTyping) {
            fTyping = true;
            fBefore = date();
        }
        {
            const TBareLineEdit bare(lineEdit());
            lineEdit()->insert(event->text());
        }
        event->accept();
        return;
    case TTypedEntryKey::Move:
    case TTypedEntryKey::Edit: {
        const TBareLineEdit bare(lineEdit());
        QCoreApplication::sendEvent(lineEdit(), event);
        return;
    }
    // The date never followed the typed text, so ShowDate alone brings the old text back.
    case TTypedEntryKey::Cancel:
        fTyping = false;
        ShowDate();
        event->accept();
        return;
    case TTypedEntryKey::Finish:
        // A step, the calendar or anything else starts from the entry's date.
        if (!KeepsOn(FinishEntry(), event))
            return;
        break;
    case TTypedEntryKey::Pass:
        break;
    }
    QDateEdit::keyPressEvent(event);
}

void TTypedDateEdit::focusOutEvent(QFocusEvent* event)
{
    FinishEntry();
    QDateEdit::focusOutEvent(event);
}

void TTypedDateEdit::mousePressEvent(QMouseEvent* event)
{
    if (KeepsOn(FinishEntry(), event))
        QDateEdit::mousePressEvent(event);
}

void TTypedDateEdit::wheelEvent(QWheelEvent* event)
{
    if (KeepsOn(FinishEntry(), event))
        QDateEdit::wheelEvent(event);
}

// Tab arrives here rather than in keyPressEvent. The result is ignored because focus moves on even
// after a refusal.
bool TTypedDateEdit::focusNextPrevChild(bool next)
{
    FinishEntry();
    return QDateEdit::focusNextPrevChild(next);
}

#include "controls/TypedDateEdit.h"

#include "controls/MessageBox.h"
#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QValidator>
#include <cmath>

namespace {

// The line edit for a key of an entry: neither the spin box's checks (which would refuse any
// text that is not yet a date) nor its signals (which would read each key as a change to one
// part of the date) see it.
class TBareLineEdit
{
public:
    explicit TBareLineEdit(QLineEdit* edit)
        : fEdit(edit), fValidator(edit->validator()), fQuiet(edit)
    {
        fEdit->setValidator(nullptr);
    }
    ~TBareLineEdit() { fEdit->setValidator(fValidator); }
    TBareLineEdit(const TBareLineEdit&) = delete;
    TBareLineEdit& operator=(const TBareLineEdit&) = delete;

private:
    QLineEdit* fEdit;
    const QValidator* fValidator;
    QSignalBlocker fQuiet;
};

} // namespace

QString TypedDateRefusal(const QString& typed, bool withTime, const QString& fieldName,
                         const QString& kept)
{
    return QStringLiteral("\"%1\" is not a %2. The %3 stays %4.")
        .arg(typed, withTime ? QStringLiteral("date and time") : QStringLiteral("date"), fieldName,
             kept);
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
    fTyping = false;
    const QString typed = lineEdit()->text().trimmed();
    PrepareGridDateFormats();
    double serial = 0;
    QDate read;
    if (TryTextToDate(typed, serial, GridDateFormats(false)))
        read = SerialToDate(std::floor(serial));
    if (read.isValid() && read >= minimumDate() && read <= maximumDate()) {
        setDate(read);
        ShowDate();
        return true;
    }
    setDate(fBefore);
    ShowDate();
    const QString message =
        TypedDateRefusal(typed, false, fFieldName, textFromDateTime(dateTime()));
    // Told once the event that ended the entry is over: a box opened inside a focus change
    // would take the focus it is handing on.
    QMetaObject::invokeMethod(
        this, [this, message] { TMessageBox::Warning(this, message); }, Qt::QueuedConnection);
    return false;
}

void TTypedDateEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool printable =
        !text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable && !isReadOnly()) {
        if (!fTyping) {
            fTyping = true;
            fBefore = date();
        }
        const TBareLineEdit bare(lineEdit());
        lineEdit()->insert(text);
        event->accept();
        return;
    }
    if (fTyping) {
        switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End: {
            const TBareLineEdit bare(lineEdit());
            QCoreApplication::sendEvent(lineEdit(), event);
            return;
        }
        case Qt::Key_Escape:
            fTyping = false;
            ShowDate();
            event->accept();
            return;
        case Qt::Key_Enter:
        case Qt::Key_Return:
            // A refused entry keeps Enter from the dialog's default button too: the dialog
            // would go on with the date from before, which the user has just been told of.
            if (!FinishEntry()) {
                event->accept();
                return;
            }
            break;
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
            // A modifier on its way to a character.
            break;
        default:
            // A step, the calendar or anything else starts from the entry's date.
            if (!FinishEntry()) {
                event->accept();
                return;
            }
            break;
        }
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
    if (!FinishEntry()) {
        event->accept();
        return;
    }
    QDateEdit::mousePressEvent(event);
}

void TTypedDateEdit::wheelEvent(QWheelEvent* event)
{
    if (!FinishEntry()) {
        event->accept();
        return;
    }
    QDateEdit::wheelEvent(event);
}

bool TTypedDateEdit::focusNextPrevChild(bool next)
{
    FinishEntry();
    return QDateEdit::focusNextPrevChild(next);
}

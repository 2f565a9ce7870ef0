#include "app/dialogs/DateTimePickerEx.h"

#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace {

// The edit holds the wall-clock fields in UTC, so that no local hour is skipped or doubled.
QDateTime EditValue(double value)
{
    return QDateTime(SerialToDate(value), SerialToTime(value), Qt::UTC);
}

const QDateTime BlankEditValue = EditValue(0);

} // namespace

QString UserDateFormat()
{
    PrepareGridDateFormats();
    return OldToQtDateTimeFormat(GridDateFormats(false).ShortDateFormat);
}

QString DefaultPickerFormat()
{
    return UserDateFormat() + QStringLiteral(" HH:mm:ss");
}

QString PickerBlankText(const QString& formatBlank)
{
    QString text;
    bool quoted = false;
    for (qsizetype i = 0; i < formatBlank.size(); ++i) {
        const QChar c = formatBlank[i];
        if (c != QLatin1Char('\'')) {
            text += c;
            continue;
        }
        // Inside a literal two quotes stand for one.
        if (quoted && i + 1 < formatBlank.size() && formatBlank[i + 1] == QLatin1Char('\'')) {
            text += c;
            ++i;
            continue;
        }
        quoted = !quoted;
    }
    return text;
}

double TruncateToFormat(double value, const QString& formatString)
{
    if (formatString.contains(QStringLiteral("tt")))
        return value;
    const QDate date = SerialToDate(value);
    const QTime time = SerialToTime(value);
    if (!date.isValid() || !time.isValid())
        return value;
    int hour = time.hour();
    int minute = time.minute();
    int second = time.second();
    int msec = time.msec();
    const QString f = formatString.toLower();
    const qsizetype firstH = f.indexOf(QLatin1Char('h'));
    if (firstH >= 0) {
        const bool monthOnly = !f.contains(QLatin1Char('m')) ||
                               f.lastIndexOf(QLatin1Char('m')) < firstH ||
                               f.indexOf(QLatin1Char('m')) >= firstH + 4;
        if (!f.contains(QLatin1Char('n')) && monthOnly)
            minute = second = msec = 0;
        else if (!f.contains(QLatin1Char('s')))
            second = msec = 0;
        else if (!f.contains(QLatin1Char('z')))
            msec = 0;
    } else {
        if (!formatString.contains(QLatin1Char('t')))
            hour = minute = 0;
        second = msec = 0;
    }
    return DateTimeToSerial(QDateTime(date, QTime(hour, minute, second, msec), Qt::UTC));
}

void TPickerState::SetValue(double value, const QString& formatString)
{
    if (value != 0) {
        IsBlank = false;
        WasBlank = false;
    } else {
        IsBlank = true;
    }
    Value = TruncateToFormat(value, formatString);
}

void TPickerState::FocusIn(double now, const QString& formatString)
{
    if (!IsBlank)
        return;
    SetValue(now, formatString);
    WasBlank = true;
}

void TPickerState::FocusOut(const QString& formatString)
{
    if (!WasBlank)
        return;
    WasBlank = false;
    SetValue(0, formatString);
}

bool TPickerState::PressF2()
{
    if (!WasBlank)
        return false;
    WasBlank = false;
    IsBlank = false;
    return true;
}

namespace {

class TSectionKeys final : public QObject
{
public:
    explicit TSectionKeys(QDateTimeEdit* edit)
        : QObject(edit), fEdit(edit), fLine(edit->findChild<QLineEdit*>())
    {
        edit->installEventFilter(this);
        if (fLine)
            fLine->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched != fEdit) {
            // The click has placed the cursor in a field: that field is typed over.
            if (fLine && !fLine->hasSelectedText())
                SelectFieldAt(fLine->cursorPosition());
            fAdvanced = false;
            return false;
        }
        if (watched != fEdit || event->type() != QEvent::KeyPress || fInside)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool step = (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
                          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (step) {
            // Counted from the field typed in, which the edit may already have left.
            int index = fEdit->currentSectionIndex();
            if (fAdvanced)
                --index;
            index += key->key() == Qt::Key_Right ? 1 : -1;
            fAdvanced = false;
            if (index >= 0 && index < fEdit->sectionCount()) {
                fEdit->setCurrentSectionIndex(index);
                fEdit->setSelectedSection(fEdit->sectionAt(index));
            }
            return true;
        }
        if (!key->text().isEmpty() && key->text().at(0).isPrint() && WholeTextSelected()) {
            // Typed over the whole text, the entry starts anew at the first field, as a typed
            // cell does: "08:30" over 09:07 is 08:30, not 08:30 typed into the hours and on
            // into whatever field follows. In a time alone, the fields not typed are zero.
            if (!(fEdit->displayedSections() & QDateTimeEdit::DateSections_Mask))
                fEdit->setTime(QTime(0, 0));
            fEdit->setCurrentSectionIndex(0);
            fEdit->setSelectedSection(fEdit->sectionAt(0));
        }
        const int before = fEdit->currentSectionIndex();
        fInside = true;
        QCoreApplication::sendEvent(fEdit, event);
        fInside = false;
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            fAdvanced = fEdit->currentSectionIndex() != before;
        else
            fAdvanced = false;
        return true;
    }

private:
    bool WholeTextSelected() const
    {
        return fLine && !fLine->text().isEmpty() && fLine->selectionStart() == 0 &&
               fLine->selectedText().size() == fLine->text().size() && fEdit->sectionCount() > 1;
    }

    // The field whose text holds the cursor position, else the last one before it.
    void SelectFieldAt(int position)
    {
        const QString text = fLine->text();
        int found = 0;
        qsizetype offset = 0;
        for (int i = 0; i < fEdit->sectionCount(); ++i) {
            const QString field = fEdit->sectionText(fEdit->sectionAt(i));
            const qsizetype at = text.indexOf(field, offset);
            if (at < 0 || at > position)
                break;
            found = i;
            offset = at + field.size();
        }
        fEdit->setCurrentSectionIndex(found);
        fEdit->setSelectedSection(fEdit->sectionAt(found));
    }

    QDateTimeEdit* fEdit;
    QLineEdit* fLine;
    bool fInside = false;
    // The last digit typed completed its field and the edit moved on to the next.
    bool fAdvanced = false;
};

} // namespace

void InstallSectionKeys(QDateTimeEdit* edit)
{
    new TSectionKeys(edit);
}

TDateTimePickerEx::TDateTimePickerEx(QWidget* parent)
    : QDateTimeEdit(parent), fFormatString(DefaultPickerFormat())
{
    InstallSectionKeys(this);
    setTimeSpec(Qt::UTC);
    setCalendarPopup(true);
    // The blank value is the lowest one, and the lowest one shows the blank text.
    setMinimumDateTime(BlankEditValue);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &TDateTimePickerEx::EditChanged);
    ShowState();
}

void TDateTimePickerEx::SetDateTime(double value)
{
    fState.SetValue(value, fFormatString);
    ShowState();
}

void TDateTimePickerEx::SetFormatString(const QString& value)
{
    if (value == fFormatString)
        return;
    fFormatString = value;
    ShowState();
}

void TDateTimePickerEx::SetFormatBlank(const QString& value)
{
    if (value == fFormatBlank)
        return;
    fFormatBlank = value;
    ShowState();
}

void TDateTimePickerEx::ShowState()
{
    fShowing = true;
    setDisplayFormat(fFormatString);
    // An empty special text would show the lowest date instead; a blank is invisible.
    const QString blank = PickerBlankText(fFormatBlank);
    setSpecialValueText(blank.isEmpty() ? QStringLiteral(" ") : blank);
    setDateTime(fState.IsBlank ? BlankEditValue : EditValue(fState.Value));
    fShowing = false;
}

void TDateTimePickerEx::EditChanged(const QDateTime& value)
{
    if (fShowing)
        return;
    fState.SetValue(value == BlankEditValue ? 0.0 : DateTimeToSerial(value), fFormatString);
    if (OnChange)
        OnChange(this);
}

void TDateTimePickerEx::focusInEvent(QFocusEvent* event)
{
    if (fState.IsBlank) {
        fState.FocusIn(Now(), fFormatString);
        ShowState();
    }
    QDateTimeEdit::focusInEvent(event);
}

void TDateTimePickerEx::focusOutEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusOutEvent(event);
    // The calendar drop-down takes the focus while the user picks in it: still a visit.
    if (event->reason() != Qt::PopupFocusReason && fState.WasBlank) {
        fState.FocusOut(fFormatString);
        ShowState();
    }
}

void TDateTimePickerEx::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        if (fState.PressF2() && OnChange)
            OnChange(this);
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

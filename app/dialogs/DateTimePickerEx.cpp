#include "app/dialogs/DateTimePickerEx.h"

#include "controls/TypedDateEdit.h"
#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <utility>
#include <vector>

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
    // Passing true, the edit takes its keys and clicks itself (a typed entry of its own).
    explicit TSectionKeys(QDateTimeEdit* edit, std::function<bool()> passing = nullptr)
        : QObject(edit), fEdit(edit), fLine(edit->findChild<QLineEdit*>()),
          fPassing(std::move(passing))
    {
        edit->installEventFilter(this);
        if (fLine)
            fLine->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (fPassing && fPassing())
            return false;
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
    std::function<bool()> fPassing;
    bool fInside = false;
    // The last digit typed completed its field and the edit moved on to the next.
    bool fAdvanced = false;
};

// The runs of letters and digits of a text, as (start, length).
std::vector<std::pair<int, int>> TextFields(const QString& text)
{
    std::vector<std::pair<int, int>> fields;
    int start = -1;
    for (int i = 0; i <= text.size(); ++i) {
        const bool inside = i < text.size() && text[i].isLetterOrNumber();
        if (inside && start < 0)
            start = i;
        else if (!inside && start >= 0) {
            fields.emplace_back(start, i - start);
            start = -1;
        }
    }
    return fields;
}

// A typed date and time in the user's format, as the tables read one; never the blank value.
bool ReadTypedMoment(const QString& text, double& value)
{
    PrepareGridDateFormats();
    double read = 0;
    if (!TryTextToDateTime(text.trimmed(), read, GridDateFormats(false)) || !(read > 0))
        return false;
    value = read;
    return true;
}

} // namespace

void InstallSectionKeys(QDateTimeEdit* edit)
{
    new TSectionKeys(edit);
}

TDateTimePickerEx::TDateTimePickerEx(QWidget* parent)
    : QDateTimeEdit(parent), fFormatString(DefaultPickerFormat())
{
    // Until a key is typed the toolkit's fields are chosen as in any date edit; from then on
    // the entry's own text is.
    fSectionKeys = new TSectionKeys(this, [this] { return fTyping; });
    setTimeSpec(Qt::UTC);
    setCalendarPopup(true);
    // The blank value is the lowest one, and the lowest one shows the blank text.
    setMinimumDateTime(BlankEditValue);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &TDateTimePickerEx::EditChanged);
    ShowState();
}

TDateTimePickerEx::~TDateTimePickerEx()
{
    // The widget's own teardown sends events (the focus leaving) that the keys would ask a
    // picker no longer whole about.
    delete fSectionKeys;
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
    FinishEntry();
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
        if (!KeepsOn(FinishEntry(), event))
            return;
        if (fState.PressF2() && OnChange)
            OnChange(this);
        event->accept();
        return;
    }
    switch (TypedEntryKey(event, fTyping, isReadOnly())) {
    case TTypedEntryKey::Type:
        if (!fTyping) {
            fTyping = true;
            fBefore = fState;
            QLineEdit* line = lineEdit();
            fField =
                FieldAt(line->hasSelectedText() ? line->selectionStart() : line->cursorPosition());
            fTypedInField = 0;
            fAdvanced = false;
        }
        TypeKey(event->text());
        event->accept();
        return;
    case TTypedEntryKey::Move:
        // Counted from the field typed in, which the typing may already have left.
        SelectField((fAdvanced ? fField - 1 : fField) + (event->key() == Qt::Key_Right ? 1 : -1));
        event->accept();
        return;
    case TTypedEntryKey::Edit: {
        {
            const TBareLineEdit bare(lineEdit());
            QCoreApplication::sendEvent(lineEdit(), event);
        }
        fField = FieldAt(lineEdit()->cursorPosition());
        fTypedInField = 0;
        fAdvanced = false;
        FollowTypedText();
        return;
    }
    case TTypedEntryKey::Cancel: {
        const double shown = fState.Value;
        fTyping = false;
        fState = fBefore;
        ShowState();
        AnnounceIfChanged(shown);
        event->accept();
        return;
    }
    case TTypedEntryKey::Finish:
        // A step, the calendar or anything else starts from the entry's value.
        if (!KeepsOn(FinishEntry(), event))
            return;
        break;
    case TTypedEntryKey::Pass:
        break;
    }
    QDateTimeEdit::keyPressEvent(event);
}

void TDateTimePickerEx::mousePressEvent(QMouseEvent* event)
{
    if (KeepsOn(FinishEntry(), event))
        QDateTimeEdit::mousePressEvent(event);
}

void TDateTimePickerEx::wheelEvent(QWheelEvent* event)
{
    if (KeepsOn(FinishEntry(), event))
        QDateTimeEdit::wheelEvent(event);
}

bool TDateTimePickerEx::focusNextPrevChild(bool next)
{
    FinishEntry();
    return QDateTimeEdit::focusNextPrevChild(next);
}

void TDateTimePickerEx::TypeKey(const QString& text)
{
    QLineEdit* line = lineEdit();
    const QChar c = text.at(0);
    if (!c.isLetterOrNumber()) {
        const auto fields = TextFields(line->text());
        const bool inField = fField >= 0 && fField < static_cast<int>(fields.size());
        // A separator after a field the typing filled is already behind; one typed at a
        // field's end where the text goes on with it moves to the next field.
        if (fAdvanced && inField && fields[fField].first > 0 &&
            line->text().at(fields[fField].first - 1) == c) {
            fAdvanced = false;
            return;
        }
        const int end = inField ? fields[fField].first + fields[fField].second : -1;
        if (inField && !line->hasSelectedText() && line->cursorPosition() == end &&
            end < line->text().size() && line->text().at(end) == c &&
            fField + 1 < static_cast<int>(fields.size())) {
            SelectField(fField + 1);
            return;
        }
    }
    fAdvanced = false;
    {
        const TBareLineEdit bare(line);
        line->insert(text);
    }
    fField = FieldAt(line->cursorPosition());
    if (c.isDigit()) {
        ++fTypedInField;
        const int width = FieldWidth(fField);
        const auto fields = TextFields(line->text());
        if (width > 0 && fTypedInField >= width && fField + 1 < static_cast<int>(fields.size())) {
            SelectField(fField + 1);
            fAdvanced = true;
        }
    }
    FollowTypedText();
}

void TDateTimePickerEx::FollowTypedText()
{
    double value = 0;
    if (!ReadTypedMoment(lineEdit()->text(), value))
        return;
    // The value follows while the text reads; the text and its selection stay as typed.
    QLineEdit* line = lineEdit();
    const QString text = line->text();
    const int start = line->hasSelectedText() ? line->selectionStart() : -1;
    const int length = static_cast<int>(line->selectedText().size());
    const int cursor = line->cursorPosition();
    const double shown = fState.Value;
    fState.SetValue(value, fFormatString);
    fShowing = true;
    setDateTime(EditValue(fState.Value));
    fShowing = false;
    {
        const TBareLineEdit bare(line);
        line->setText(text);
        if (start >= 0)
            line->setSelection(start, length);
        else
            line->setCursorPosition(cursor);
    }
    AnnounceIfChanged(shown);
}

void TDateTimePickerEx::SelectField(int index)
{
    const auto fields = TextFields(lineEdit()->text());
    if (fields.empty())
        return;
    fField = std::clamp(index, 0, static_cast<int>(fields.size()) - 1);
    fTypedInField = 0;
    fAdvanced = false;
    const TBareLineEdit bare(lineEdit());
    lineEdit()->setSelection(fields[fField].first, fields[fField].second);
}

int TDateTimePickerEx::FieldAt(int position) const
{
    const auto fields = TextFields(lineEdit()->text());
    int found = 0;
    for (int i = 0; i < static_cast<int>(fields.size()); ++i)
        if (fields[i].first <= position)
            found = i;
    return found;
}

int TDateTimePickerEx::FieldWidth(int index) const
{
    // The fields of the display format in order: runs of one letter outside quotes.
    const QString format = displayFormat();
    int field = 0;
    bool quoted = false;
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || !c.isLetter()) {
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        i += run;
        if (field++ != index)
            continue;
        switch (c.unicode()) {
        case 'y':
            return run >= 3 ? 4 : 2;
        case 'd':
        case 'M':
            // Three or more letters are a name.
            return run >= 3 ? 0 : 2;
        case 'H':
        case 'h':
        case 'm':
        case 's':
            return 2;
        case 'z':
            return 3;
        default:
            return 0;
        }
    }
    return 0;
}

void TDateTimePickerEx::AnnounceIfChanged(double before)
{
    if (fState.Value != before && OnChange)
        OnChange(this);
}

bool TDateTimePickerEx::FinishEntry()
{
    if (!fTyping)
        return true;
    fTyping = false;
    const QString typed = lineEdit()->text().trimmed();
    const double shown = fState.Value;
    double value = 0;
    if (ReadTypedMoment(typed, value)) {
        // A moment typed into a blank picker's visit is kept, as F2 keeps the one put in.
        fState.SetValue(value, fFormatString);
        ShowState();
        AnnounceIfChanged(shown);
        return true;
    }
    fState = fBefore;
    ShowState();
    AnnounceIfChanged(shown);
    TellTypedDateRefused(this, typed, true, fFieldName, textFromDateTime(dateTime()));
    return false;
}

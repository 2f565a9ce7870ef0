#pragma once

#include <QDate>
#include <QDateEdit>
#include <QSignalBlocker>
#include <QString>

class QEvent;
class QKeyEvent;
class QLineEdit;
class QValidator;

// --- The road every typed date goes (this edit, and the time dialogs' date-time picker) ---

// The words that refuse a typed text as no date (or no date and time), naming the field and
// the value it keeps: every typed date says it alike.
QString TypedDateRefusal(const QString& typed, bool withTime, const QString& fieldName,
                         const QString& kept);

// Tells Field's user that Typed was refused (TypedDateRefusal's words), once the event that
// ended the entry is over: a box opened inside a focus change would take the focus it is
// handing on.
void TellTypedDateRefused(QWidget* field, const QString& typed, bool withTime,
                          const QString& fieldName, const QString& kept);

// What a key asks of a typed entry.
enum class TTypedEntryKey
{
    // A character into a field that takes one: it goes into the text as typed (or starts an
    // entry).
    Type,
    // Left or Right while typing: a move inside the text.
    Move,
    // Backspace, Delete, Home or End while typing: the text is edited as typed.
    Edit,
    // Escape while typing: the entry is taken back.
    Cancel,
    // A modifier on its way to a character, or any key with no entry under way: it goes to the
    // edit as it is.
    Pass,
    // Enter, a step, the calendar or anything else while typing: the entry is read first, and
    // the key goes on only when it was read (see KeepsOn). A refused entry keeps Enter from the
    // dialog's default button too: the dialog would go on with the value from before, which the
    // user has just been told of.
    Finish,
};
TTypedEntryKey TypedEntryKey(const QKeyEvent* event, bool typing, bool readOnly);

// Whether an event that ended a typed entry goes on to the edit: only when the entry was read.
// A refused one takes the event, so that no step, click or default button acts on the value the
// user has just been told of.
bool KeepsOn(bool read, QEvent* event);

// The line edit for a key of an entry: neither the spin box's checks (which would refuse any
// text that is not yet a date) nor its signals (which would read each key as a change to one
// part of the date) see it.
class TBareLineEdit
{
public:
    explicit TBareLineEdit(QLineEdit* edit);
    ~TBareLineEdit();
    TBareLineEdit(const TBareLineEdit&) = delete;
    TBareLineEdit& operator=(const TBareLineEdit&) = delete;

private:
    QLineEdit* fEdit;
    const QValidator* fValidator;
    QSignalBlocker fQuiet;
};

// --- The date edit ---

// A date edit that takes a typed date whole. The toolkit's own edit drops each key that would
// make no date as it comes, so that "2026-02-31" silently became the 3rd and "2026-13-01" the
// 1st of January. Here the keys go into the field as typed and the text is read once the
// entry ends (Enter, Tab, leaving the field, a step with the arrows, the calendar): a text
// that is a date in the user's date format becomes the date; any other is refused with words
// and the date from before the entry stays. Escape takes the entry back. Picking a part and
// typing over it ("15" on the day) is an entry like any other. It shows its date in the user's
// date format from the start, the format it reads.
class TTypedDateEdit : public QDateEdit
{
public:
    // FieldName names the field in the refusal ("The from date stays ...").
    explicit TTypedDateEdit(const QString& fieldName, QWidget* parent = nullptr);

    // Typed text waits to be read.
    bool Typing() const { return fTyping; }
    // Reads the typed text now; false when it was refused.
    bool FinishEntry();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The field shows its date again in its format.
    void ShowDate();

    QString fFieldName;
    bool fTyping = false;
    QDate fBefore;
};

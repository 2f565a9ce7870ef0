#pragma once

#include <QDateTimeEdit>
#include <QString>
#include <functional>

// The date-time picker of the time dialogs: a QDateTimeEdit that also has a blank state (the
// value 0), which shows nothing, and that keeps no more precision than its format shows.
// Formats are Qt's date-time letters.

// --- The picker's rules, free of any widget ---

// The user's date as the tables show it (their short date, four-digit year), in Qt's letters:
// every screen shows a date this one way.
QString UserDateFormat();
// That date followed by " HH:mm:ss".
QString DefaultPickerFormat();
// The text a blank picker shows for a blank format: the text of its quoted literals, so that
// "''" (an empty literal) shows nothing.
QString PickerBlankText(const QString& formatBlank);

// The value cut to what FormatString shows (nothing is cut when it holds "tt"). With F the
// format in lower case: an "h" without "n", whose "m"s are absent or clearly a month (all
// before the first "h", or the first one 4 or more places after it), clears minutes and
// below; else a missing "s" clears seconds and below, else a missing "z" the milliseconds.
// Without "h", the hour and minute go too unless FormatString holds "t", and seconds and
// milliseconds always.
double TruncateToFormat(double value, const QString& formatString);

// Value and blank flags, and how focus, F2 and a new value move them.
struct TPickerState
{
    double Value = 0;
    bool IsBlank = true;
    // The present moment was put in for a visit to a blank picker; leaving takes it back.
    bool WasBlank = false;

    // A non-zero value ends the blank state, 0 starts it; the value is cut to the format.
    void SetValue(double value, const QString& formatString);
    // A blank picker takes the present moment while it has the focus.
    void FocusIn(double now, const QString& formatString);
    void FocusOut(const QString& formatString);
    // Keeps the moment put in on entry; true when that made a change to announce.
    bool PressF2();
};

// --- Typing into sections ---

// A date or time edit typed into field by field, as a date-time picker is: a click or Left and
// Right select a whole field, so the digits typed replace it; a field the typing completed
// (the edit then moves on by itself) is left with Right to the field after it, not the one
// after that. "17", Right, "55" in the hours gives 17:55.
void InstallSectionKeys(QDateTimeEdit* edit);

// --- The widget ---

// What is typed is read whole: the keys go into the field as typed (a field chosen by a click or
// by Left and Right is typed over, and a field the typing filled hands on to the next, so that
// "2026", "02", "28" fill year, month and day), the value follows the text while it reads as a
// date and time, and when the entry ends (Enter, Tab, leaving, a step, the calendar) a text
// that is none, "2026-02-31 10:00:00", is refused with words and the value from before the
// entry comes back. The toolkit's own fields made that the 3rd or the 28th without a word.
// Escape takes the entry back.
class TDateTimePickerEx : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit TDateTimePickerEx(QWidget* parent = nullptr);
    ~TDateTimePickerEx() override;

    // Names the field in a refusal ("The start time stays ...").
    void SetFieldName(const QString& value) { fFieldName = value; }
    // Typed text waits to be read.
    bool Typing() const { return fTyping; }
    // Reads the typed text now; false when it was refused.
    bool FinishEntry();

    // Days from 1899-12-30, local wall clock; 0 when blank.
    double DateTime() const { return fState.Value; }
    // Does not announce a change (OnChange is for the user's edits).
    void SetDateTime(double value);
    bool IsBlank() const { return fState.IsBlank; }
    bool WasBlank() const { return fState.WasBlank; }

    const QString& FormatString() const { return fFormatString; }
    void SetFormatString(const QString& value);
    const QString& FormatBlank() const { return fFormatBlank; }
    void SetFormatBlank(const QString& value);

    // The picker shows no check box; unchecked is the caller's "no value in use".
    bool Checked() const { return fChecked; }
    void SetChecked(bool value) { fChecked = value; }

    // After every change the user makes, and after F2 keeps the entered moment.
    std::function<void(TDateTimePickerEx* sender)> OnChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private Q_SLOTS:
    void EditChanged(const QDateTime& value);

private:
    // Shows the state: the format, and the value or the blank text.
    void ShowState();
    // A key of a typed entry, and the value of its text while that reads.
    void TypeKey(const QString& text);
    void FollowTypedText();
    // The typed text's fields (runs of letters and digits) and the one chosen.
    void SelectField(int index);
    int FieldAt(int position) const;
    // Digits that fill field Index; 0 where typing never hands on by itself.
    int FieldWidth(int index) const;
    void AnnounceIfChanged(double before);

    TPickerState fState;
    QString fFormatString;
    QString fFormatBlank = QStringLiteral("''");
    bool fChecked = true;
    bool fShowing = false;
    // The field keys until a typed entry begins; asks this picker, so goes first.
    QObject* fSectionKeys = nullptr;
    QString fFieldName = QStringLiteral("date and time");
    bool fTyping = false;
    TPickerState fBefore;
    int fField = 0;
    int fTypedInField = 0;
    // The last digit filled its field and the next one is chosen: the separator typed next is
    // already behind.
    bool fAdvanced = false;
};

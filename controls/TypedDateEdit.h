#pragma once

#include <QDate>
#include <QDateEdit>
#include <QString>

// The words that refuse a typed text as no date (or no date and time), naming the field and
// the value it keeps: every typed date says it alike.
QString TypedDateRefusal(const QString& typed, bool withTime, const QString& fieldName,
                         const QString& kept);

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

#pragma once

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QToolButton>

class QTimer;
class TFloatGrid;

// The grid's own text editor over the current cell: typed text goes into the cell at once,
// and a pause after an activation character offers the cell's list for the word at the caret.
class TFloatEditInplaceEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TFloatEditInplaceEdit(TFloatGrid* grid);

    void OpenAutoComplete();
    // Replaces the word around the caret by Text; the caret follows it.
    void InsertAutoCompleteText(const QString& text);
    QTimer* AutoCompleteTimer() const { return fAutoCompleteTimer; }

    bool InAutoComplete = false;
    QString fAutoCompleteTxt;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TFloatGrid* fGrid;
    QTimer* fAutoCompleteTimer;
    bool fNumericalDecimalPressed = false;
};

// Date, time and duration typed over the cell: opened by F2 or a double click, the old value
// in a fixed mask; begun by a typed key, an empty field without a mask (StartTyped). Either
// way the value reaches the cell once, when the entry ends, and Escape leaves the cell as it
// was.
class TDateTimeInplaceEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TDateTimeInplaceEdit(TFloatGrid* grid);

    const QString& FormatStr() const { return fFormatStr; }
    void SetFormatStr(const QString& format);
    // The value of the text, or the last value that read when the text does not.
    double DateTime();
    void SetDateTime(double value);
    static QString GetDateTimeStr(const QString& format, double value);
    static bool GetDateTimeValue(const QString& format, const QString& text, double& value);
    // The mask of a format code (before any widening for long durations).
    static QString EditMaskFor(const QString& format);
    // The text the editor opened with and the cell's stored text then (Escape goes back).
    QString OpenedText;
    QString OpenedCell;
    // The user changed the value since it opened: only then does it reach the cell.
    bool Edited = false;
    // The edit began with a typed key, on an empty field without a mask (StartTyped): its
    // whole text is read when the edit ends, and a text that reads as no value is refused.
    bool Typed = false;
    // Empties the field for an edit that begins with a typed key: what is typed replaces the
    // old value instead of overwriting its digits one by one, and no character is dropped.
    void StartTyped();

    int Col = -1;
    int Row = -1;
    int Special = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateEditMask(int hourDigits);
    void SetMaskedText(const QString& text);

    TFloatGrid* fGrid;
    double fDateTime = 0;
    QString fFormatStr;
    int fHourDigits = 0;
};

// The calendar picker of date-time codes with a pattern of their own.
class TGridDateTimePicker : public QDateTimeEdit
{
    Q_OBJECT

public:
    explicit TGridDateTimePicker(TFloatGrid* grid);

    double DateTimeValue() const;
    void SetDateTimeValue(double value);
    // The cell's pattern in the old letters ("dd-mm-yyyy hh:nn").
    void SetPattern(const QString& oldLetters);

    bool Edited = false;
    int Col = -1;
    int Row = -1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TFloatGrid* fGrid;
};

// The flat "..." button over button cells and flagged header cells.
class TGridButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TGridButton(QWidget* parent);

    int Col = -1;
    int Row = -1;
};

// Old-letter date pattern ("mm" month, "nn" minutes) as a Qt pattern.
QString OldToQtDateTimeFormat(const QString& oldLetters);

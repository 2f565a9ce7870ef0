#pragma once

#include <QDoubleSpinBox>
#include <QPoint>
#include <QString>

class QDialog;
class QWidget;

// What the time dialogs share: their refusal messages and their remembered place.

// The place a caller passes when it has none remembered.
inline constexpr QPoint DefaultDialogPlace{-1, -1};

// Tells the user why a dialog cannot close yet, as a modal warning over it (tests read it
// from the message box's script).
void ShowDialogMessage(QWidget* parent, const QString& text);

// Puts a dialog at a remembered place (its frame's top-left corner) when that place keeps it
// on the desktop (ClampToDesktop leaves it, and its centre is on a screen), else centres it on
// the screen under the mouse pointer. Returns the place
// the dialog then has, for StoreDialogPlace.
QPoint PlaceDialog(QDialog& dialog, const QPoint& windowPos);
// After the dialog closed: a dialog the user moved away from Placed leaves its new place in
// WindowPos; one that stayed leaves WindowPos as it was.
void StoreDialogPlace(const QDialog& dialog, const QPoint& placed, QPoint& windowPos);

// Date-times in the dialogs' messages, as the user's locale writes them.
QString DialogTimeText(double value);

// A spin box of a number the user types in the locale's way ("1.5" or "1,5"), fractions
// included. Every character typed stays in the box; the whole text is read when the entry ends.
// A text that is no number within the range is not turned into another one (a Qt spin box
// drops the characters it does not take, so "1.5" would be 15): it stays as typed until the
// dialog asks Readable and refuses it in words, after which Restore shows the value kept.
class TNumberSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit TNumberSpinBox(QWidget* parent = nullptr);

    // The text reads whole as a number within the range.
    bool Readable() const;
    // Back to the value before the text that could not be read.
    void Restore();

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;

Q_SIGNALS:
    // A key typed into the text, also one that leaves it no number yet.
    void Typed();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool ReadsInRange(const QString& text) const;
};

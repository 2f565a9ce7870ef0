/*
 * Watches a grid's key presses and steps in for a printable key that cannot begin a number,
 * pressed on an editable number cell. It opens the cell's editor and sends the key there; other
 * events pass on to the grid untouched.
 */
#include "controls/NumberCellKeys.h"

#include "grid/FloatGrid.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class TNumberCellKeys final : public QObject
{
public:
    // The grid becomes the parent and deletes the filter with itself, so no caller has to keep a
    // pointer.
    TNumberCellKeys(TFloatGrid& grid, std::function<bool(int col)> numberColumn)
        : QObject(&grid), fGrid(grid), fNumberColumn(std::move(numberColumn))
    {
        grid.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &fGrid || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Shift and the keypad are part of ordinary typing; with Ctrl, Alt or Meta the key is a
        // shortcut and stays with the grid.
        if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace() ||
            (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier)
            return false;
        // The keys a number begins with open the editor already.
        const QChar c = text.at(0);
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
            c == FormatSettings().DecimalSeparator)
            return false;
        if (fGrid.EditorActive() || !fGrid.MayEdit() || fGrid.Row() < fGrid.FixedRows() ||
            !fNumberColumn(fGrid.Col()))
            return false;
        // If no visible editor results, the loop finds nothing and the key goes on to the grid.
        fGrid.ShowEditor();
        for (QLineEdit* editor : fGrid.findChildren<QLineEdit*>())
            if (editor->isVisible()) {
                // The editor opens with the old text selected: the key replaces it.
                QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), text);
                // Delivered synchronously, so the event may live on the stack.
                QApplication::sendEvent(editor, &again);
                return true;
            }
        return false;
    }

private:
    TFloatGrid& fGrid;
    std::function<bool(int col)> fNumberColumn;
};

} // namespace

void InstallNumberCellKeys(TFloatGrid& grid, std::function<bool(int col)> numberColumn)
{
    new TNumberCellKeys(grid, std::move(numberColumn));
}

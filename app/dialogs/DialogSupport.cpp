#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/DateTimePickerEx.h"

#include "controls/MessageBox.h"
#include "controls/WindowPlace.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"

#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>

void ShowDialogMessage(QWidget* parent, const QString& text)
{
    TMessageBox::Warning(parent, text);
}

QPoint PlaceDialog(QDialog& dialog, const QPoint& windowPos)
{
    dialog.adjustSize();
    const QSize size = dialog.size();
    if (windowPos != DefaultDialogPlace) {
        int left = windowPos.x();
        int top = windowPos.y();
        int width = size.width();
        int height = size.height();
        // The desktop rectangle also holds the gaps between screens of different sizes: the
        // centre must lie on a screen as well.
        const QPoint centre(left + width / 2, top + height / 2);
        if (!ClampToDesktop(left, top, width, height, DesktopRect()) &&
            QGuiApplication::screenAt(centre)) {
            dialog.move(windowPos);
            return dialog.pos();
        }
    }
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        // On a screen smaller than the dialog its title bar stays in reach.
        const QRect area = screen->availableGeometry();
        const QPoint centred = area.center() - QPoint(size.width() / 2, size.height() / 2);
        dialog.move(qMax(area.left(), centred.x()), qMax(area.top(), centred.y()));
    }
    return dialog.pos();
}

void StoreDialogPlace(const QDialog& dialog, const QPoint& placed, QPoint& windowPos)
{
    if (dialog.pos() != placed)
        windowPos = dialog.pos();
}

QString DialogTimeText(double value)
{
    // With seconds: a refused moment may differ from an accepted one by less than a minute.
    return SerialToDate(value).toString(UserDateFormat()) + QLatin1Char(' ') +
           SerialToTime(value).toString(QStringLiteral("HH:mm:ss"));
}

// --- TNumberSpinBox ---

namespace {

// A minute in hours, a second in minutes: finer than anything the dialogs count.
constexpr int SpinDecimals = 6;

} // namespace

TNumberSpinBox::TNumberSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(SpinDecimals);
    // The value is what the whole entry says once it ends, not each prefix typed on the way
    // ("2" and "20" of "200"): a refused entry goes back to the value before it.
    setKeyboardTracking(false);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TNumberSpinBox::Typed);
}

bool TNumberSpinBox::ReadsInRange(const QString& text) const
{
    double value = 0;
    return TryTextToFloat(QStringView(text).trimmed(), value) && value >= minimum() &&
           value <= maximum();
}

bool TNumberSpinBox::Readable() const
{
    return ReadsInRange(text());
}

void TNumberSpinBox::Restore()
{
    // Read as nothing, the text goes back to the value the box holds.
    lineEdit()->setText(textFromValue(value()));
    interpretText();
}

QValidator::State TNumberSpinBox::validate(QString& text, int& /*pos*/) const
{
    if (ReadsInRange(text))
        return QValidator::Acceptable;
    // Never Invalid: a character refused here would vanish from what the user typed.
    return QValidator::Intermediate;
}

void TNumberSpinBox::fixup(QString& /*text*/) const
{
    // The text stays as typed: the dialog reads or refuses it.
}

double TNumberSpinBox::valueFromText(const QString& text) const
{
    double value = 0;
    return TryTextToFloat(QStringView(text).trimmed(), value) ? value : this->value();
}

QString TNumberSpinBox::textFromValue(double value) const
{
    return FloatToGeneralText(value, 15);
}

void TNumberSpinBox::focusOutEvent(QFocusEvent* event)
{
    if (Readable()) {
        QDoubleSpinBox::focusOutEvent(event);
        return;
    }
    // The spin box would put its old value back without a word; the text stays for the
    // dialog to refuse.
    QCoreApplication::sendEvent(lineEdit(), event);
    QWidget::focusOutEvent(event); // NOLINT(bugprone-parent-virtual-call)
    Q_EMIT editingFinished();
}

void TNumberSpinBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Readable()) {
        // On to the dialog's default button, which refuses the text in words.
        event->ignore();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}

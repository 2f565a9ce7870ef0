#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/DateTimePickerEx.h"

#include "controls/MessageBox.h"
#include "controls/WindowPlace.h"
#include "platform/DateTimeSerial.h"

#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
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

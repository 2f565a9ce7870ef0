#include "cloud/HourvaneWaiting.h"

#include "controls/VistaProBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<THVANWaitDialog>& Instance()
{
    static std::unique_ptr<THVANWaitDialog> dialog;
    return dialog;
}

constexpr int kClientWidth = 397;
constexpr int kClientHeight = 73;
constexpr int kMargin = 16;

} // namespace

THVANWaitDialog::THVANWaitDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      fLabel(new QLabel(QStringLiteral("Waiting for active sync to complete"), this)),
      fBar(new TVistaProBar(this))
{
    setWindowTitle(QStringLiteral("Please wait..."));
    setWindowModality(Qt::ApplicationModal);
    QFont face = font();
    face.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    face.setPointSize(8);
    setFont(face);
    fLabel->adjustSize();
    fLabel->move(kMargin, kMargin);
    const int barTop = fLabel->geometry().bottom() + 1 + 10;
    const int barHeight = std::max(fLabel->height(), QFontMetrics(face).height());
    fBar->setGeometry(kMargin, barTop, kClientWidth - kMargin - 20, barHeight);
    setFixedSize(kClientWidth, std::max(kClientHeight, barTop + barHeight + kMargin));
}

// The bar runs as a marquee while the dialog shows. The dialog is kept hidden between waits:
// its band then stops stepping rather than wake the program forty times a second for nobody.
void THVANWaitDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fBar->SetMarquee(true);
}

void THVANWaitDialog::hideEvent(QHideEvent* event)
{
    fBar->SetMarquee(false);
    QDialog::hideEvent(event);
}

THVANWaitDialog* WaitDialog()
{
    return Instance().get();
}

void ShowWaitDialog()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    std::unique_ptr<THVANWaitDialog>& dialog = Instance();
    if (!dialog)
        dialog = std::make_unique<THVANWaitDialog>();
    if (++dialog->fShowCount > 1)
        return;
    QRect area;
    if (const QWidget* active = QApplication::activeWindow())
        area = active->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->show();
}

void HideWaitDialog()
{
    THVANWaitDialog* dialog = WaitDialog();
    if (!dialog)
        return;
    if (--dialog->fShowCount <= 0) {
        dialog->fShowCount = 0;
        dialog->hide();
    }
}

void FreeWaitDialog()
{
    Instance().reset();
}

#include "cloud/HourvaneWaiting.h"

#include "controls/VistaProBar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QWindow>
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
// A name longer than this makes the box no wider: its middle gives way.
constexpr int kMostClientWidth = 2 * kClientWidth;
constexpr int kDelayMs = 500;

const QString& GeneralText()
{
    static const QString text = QStringLiteral("Waiting for active sync to complete");
    return text;
}

// The innermost topic's text; main thread only, as every wait with a box is.
QString& Topic()
{
    static QString topic;
    return topic;
}

// The window the user works in: the active one, or the window a drop-down, menu or dialog of
// ours came from (those close meanwhile, and the box stays where it opened). None while no
// window of ours is active.
QWidget* WorkWindow(const QWidget* box)
{
    QWidget* window = QApplication::activeWindow();
    if (window == box)
        return nullptr;
    while (window && window->parentWidget())
        window = window->parentWidget()->window();
    return window && window->isVisible() ? window : nullptr;
}

// Text, size and place for the next showing, and the window it belongs to, so that the
// window system places it where we do.
void Ready(THVANWaitDialog& dialog)
{
    dialog.SetText(Topic().isEmpty() ? GeneralText() : Topic());
    QWidget* owner = WorkWindow(&dialog);
    QRect area;
    const QScreen* screen = nullptr;
    if (owner) {
        area = owner->frameGeometry();
        screen = owner->screen();
    } else {
        screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    if (area.isValid()) {
        QPoint topLeft = area.center() - QPoint(dialog.width() / 2, dialog.height() / 2);
        if (screen) {
            const QRect work = screen->availableGeometry();
            topLeft.setX(std::clamp(topLeft.x(), work.left(),
                                    std::max(work.left(), work.right() + 1 - dialog.width())));
            topLeft.setY(std::clamp(topLeft.y(), work.top(),
                                    std::max(work.top(), work.bottom() + 1 - dialog.height())));
        }
        dialog.move(topLeft);
    }
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle())
        handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

} // namespace

THVANWaitDialog::THVANWaitDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      fLabel(new QLabel(this)), fBar(new TVistaProBar(this))
{
    setWindowTitle(QStringLiteral("Please wait..."));
    setWindowModality(Qt::ApplicationModal);
    QFont face = font();
    face.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    face.setPointSize(8);
    setFont(face);
    // A project's name is shown as it is typed, never read as markup.
    fLabel->setTextFormat(Qt::PlainText);
    SetText(GeneralText());
}

void THVANWaitDialog::SetText(const QString& text)
{
    const QFontMetrics metrics(font());
    const int room = kMostClientWidth - 2 * kMargin;
    fLabel->setText(metrics.horizontalAdvance(text) > room
                        ? metrics.elidedText(text, Qt::ElideMiddle, room)
                        : text);
    fLabel->adjustSize();
    fLabel->move(kMargin, kMargin);
    const int width = std::max(kClientWidth, fLabel->width() + 2 * kMargin);
    const int barTop = fLabel->geometry().bottom() + 1 + 10;
    const int barHeight = std::max(fLabel->height(), metrics.height());
    fBar->setGeometry(kMargin, barTop, width - kMargin - 20, barHeight);
    setFixedSize(width, std::max(kClientHeight, barTop + barHeight + kMargin));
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

THVANWaitTopic::THVANWaitTopic(const QString& text) : fPrevious(Topic())
{
    Topic() = text;
}

THVANWaitTopic::~THVANWaitTopic()
{
    Topic() = fPrevious;
}

int WaitDialogDelayMs()
{
    return kDelayMs;
}

THVANWaitDialog* WaitDialog()
{
    return Instance().get();
}

namespace {

// The dialog, made on first use; none without widgets (a program of the console).
THVANWaitDialog* MadeWaitDialog()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    std::unique_ptr<THVANWaitDialog>& dialog = Instance();
    if (!dialog)
        dialog = std::make_unique<THVANWaitDialog>();
    return dialog.get();
}

} // namespace

void PrepareWaitDialog()
{
    THVANWaitDialog* dialog = MadeWaitDialog();
    // A showing box stays as it is for the nested waits that share it.
    if (dialog && dialog->fShowCount == 0)
        Ready(*dialog);
}

void ShowWaitDialog()
{
    THVANWaitDialog* dialog = MadeWaitDialog();
    if (!dialog || ++dialog->fShowCount > 1)
        return;
    Ready(*dialog);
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

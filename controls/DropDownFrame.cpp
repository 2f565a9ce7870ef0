#include "controls/DropDownFrame.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The moment the last drop-down closed; none before the first close, so a drop-down opened
// within a second of start-up still shows.
std::optional<uint64_t> LastDropDownCloseTick;

constexpr uint64_t ClickGuardMs = 250;
constexpr uint64_t ReopenGuardMs = 1000;
constexpr int ActivationWaitMs = 500;

bool WithinOfLastClose(uint64_t ms)
{
    return LastDropDownCloseTick && GetTickCount64() - *LastDropDownCloseTick <= ms;
}

// Toplevels cannot be placed there; the compositor places popups next to their parent.
bool NativeWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

int64_t SquaredDistance(const QPoint& p, const QRect& r)
{
    const int64_t dx =
        p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const int64_t dy =
        p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

} // namespace

// --- TDropDownFrameBase ---

TDropDownFrameBase::TDropDownFrameBase(QWidget* parent) : QWidget(parent)
{
}

void TDropDownFrameBase::StartUpdate()
{
    StartDropDownFrameUpdate(this);
}

void TDropDownFrameBase::StopUpdate()
{
    StopDropDownFrameUpdate(this);
}

void TDropDownFrameBase::CloseDropDown()
{
    CloseDropDownFrame(this);
}

void CloseDropDownFrame(TDropDownFrameBase* frame)
{
    TDropDownFrame::CloseFrame(frame);
}

void StartDropDownFrameUpdate(TDropDownFrameBase* frame)
{
    TDropDownFrame::StartUpdate(frame);
}

void StopDropDownFrameUpdate(TDropDownFrameBase* frame)
{
    TDropDownFrame::StopUpdate(frame);
}

// --- Placement ---

QRect DropDownPlacement(const QRect& caller, const QSize& frameSize, const QList<QRect>& workAreas,
                        bool adjustLeft)
{
    if (workAreas.isEmpty())
        return QRect(caller.left(), caller.top() + caller.height() - 3, frameSize.width(),
                     frameSize.height());
    QRect b = workAreas.first();
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const QRect& area : workAreas) {
        const int64_t d = SquaredDistance(caller.topLeft(), area);
        if (d < best) {
            best = d;
            b = area;
        }
    }
    // Edges as the window system counts them: right and bottom one past the last pixel.
    const int bLeft = b.left(), bTop = b.top(), bRight = b.left() + b.width(),
              bBottom = b.top() + b.height();
    const int callerRight = caller.left() + caller.width();
    const int callerBottom = caller.top() + caller.height();

    int width = std::min(frameSize.width(), b.width());
    int height = frameSize.height();
    int left = adjustLeft ? callerRight + 2 - width : caller.left() - 2;
    // Both edges: a right-aligned frame under a button at the screen's right edge would stand
    // two pixels past it, a left-aligned one under a button at the left edge two before it.
    left = std::max(bLeft, std::min(left, bRight - width));

    int top = callerBottom - 3;
    if (top + height > bBottom && caller.top() - bTop > bBottom - callerBottom)
        top = caller.top() - height;
    if (top < bTop) {
        height -= bTop - top;
        top = bTop;
    }
    if (top + height > bBottom)
        height = bBottom - top;
    return QRect(left, top, width, std::max(0, height));
}

// --- TDropDownFrame ---

TDropDownFrame::TDropDownFrame(QWidget* caller, bool popup)
    : QWidget(caller,
              popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Tool | Qt::FramelessWindowHint),
      fHostControl(caller), fPopup(popup)
{
    setObjectName(QStringLiteral("DropDownFrame"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("DropDownFrame"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    // No drop shadow from the window system here: a one-pixel line sets it off from a window
    // of the same colour beneath.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    fActivationWait = new QTimer(this);
    fActivationWait->setSingleShot(true);
    fActivationWait->setInterval(ActivationWaitMs);
    connect(fActivationWait, &QTimer::timeout, this, [this] {
        if (!fActivatedSinceUpdate)
            close();
    });
    qApp->installEventFilter(this);
}

TDropDownFrame::~TDropDownFrame()
{
    qApp->removeEventFilter(this);
    // Gone with its caller, never closed: the close still counts against a reopen, and a
    // frame the caller keeps goes back to it rather than with this window.
    if (!fClosed)
        LastDropDownCloseTick = GetTickCount64();
    if (fFrame && !fFreeOnClose) {
        fFrame->hide();
        fFrame->setParent(nullptr);
    }
}

bool TDropDownFrame::Execute(QWidget* caller, const TDropDownFrameOnClose& onCloseUp,
                             TDropDownFrameBase* frame, bool freeOnClose, bool adjustLeft,
                             bool focusFrame)
{
    TDropDownFrameOptions options = 0;
    if (freeOnClose)
        options |= ddFreeOnClose;
    if (adjustLeft)
        options |= ddAdjustLeft;
    if (focusFrame)
        options |= ddFocusFrame;
    return ExecuteEx(caller, onCloseUp, frame, options);
}

bool TDropDownFrame::ExecuteEx(QWidget* caller, const TDropDownFrameOnClose& onCloseUp,
                               TDropDownFrameBase* frame, TDropDownFrameOptions options)
{
    if (!frame)
        return true;
    if (WithinOfLastClose(ReopenGuardMs - 1) || !caller) {
        if (options & ddFreeOnClose)
            delete frame;
        return true;
    }
    const bool popup = NativeWayland();
    auto* host = new TDropDownFrame(caller, popup);
    host->fOnCloseUp = onCloseUp;
    host->fFrame = frame;
    host->fFreeOnClose = (options & ddFreeOnClose) != 0;
    host->fNoCloseOnHostFocus = (options & ddNoCloseOnHostFocus) != 0;
    host->fCloseOnReturnPressed = (options & ddCloseOnReturnPressed) != 0;
    host->fCancelled = true;

    const QSize size = frame->size() + QSize(2, 2);
    frame->setParent(host);
    host->layout()->addWidget(frame);
    frame->show();

    const QRect callerRect(caller->mapToGlobal(QPoint(0, 0)), caller->size());
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    // A popup's place goes to the compositor relative to its parent window, which slides or
    // flips it where it does not fit.
    host->setGeometry(DropDownPlacement(callerRect, size, areas, (options & ddAdjustLeft) != 0));
    host->show();
    host->RequestActivation();
    if (options & ddFocusFrame) {
        QWidget* target = frame;
        if (frame->focusPolicy() == Qt::NoFocus) {
            for (QWidget* child : frame->findChildren<QWidget*>()) {
                if (child->isVisibleTo(frame) && child->isEnabled() &&
                    (child->focusPolicy() & Qt::TabFocus)) {
                    target = child;
                    break;
                }
            }
        }
        target->setFocus(Qt::PopupFocusReason);
    }
    return true;
}

bool TDropDownFrame::CanClick(QWidget*)
{
    return !WithinOfLastClose(ClickGuardMs);
}

TDropDownFrame* TDropDownFrame::HostOf(const QWidget* frame)
{
    return frame ? qobject_cast<TDropDownFrame*>(frame->parentWidget()) : nullptr;
}

void TDropDownFrame::CloseFrame(TDropDownFrameBase* frame)
{
    TDropDownFrame* host = HostOf(frame);
    if (!host)
        return;
    QPointer<TDropDownFrame> guard(host);
    QTimer::singleShot(0, host, [guard] {
        if (guard)
            guard->close();
    });
}

void TDropDownFrame::StartUpdate(TDropDownFrameBase* frame)
{
    if (!frame)
        return;
    frame->SetTag(ddtUpdating);
    // A popup's grab holds the keyboard: the update's box could not be answered.
    TDropDownFrame* host = HostOf(frame);
    if (host && host->fPopup)
        host->hide();
}

void TDropDownFrame::StopUpdate(TDropDownFrameBase* frame)
{
    if (!frame)
        return;
    TDropDownFrame* host = HostOf(frame);
    const intptr_t tag = frame->Tag();
    frame->SetTag(0);
    if (host && host->fPopup && !host->fClosed)
        host->show();
    if (tag & ddtCloseRequested) {
        CloseFrame(frame);
    } else if (tag & ddtDeactivated) {
        if (!host)
            return;
        host->EndUpdate();
    }
}

void TDropDownFrame::EndUpdate()
{
    // The window manager may refuse the activation (focus stealing prevention): without it
    // in time, the drop-down would stay open with nothing to close it.
    fActivatedSinceUpdate = QApplication::activeWindow() == this;
    RequestActivation();
    if (fFrame)
        fFrame->setFocus(Qt::ActiveWindowFocusReason);
    if (!fActivatedSinceUpdate)
        fActivationWait->start();
}

void TDropDownFrame::SetActivationRequest(std::function<void(QWidget*)> request)
{
    fActivationRequest = std::move(request);
}

void TDropDownFrame::RequestActivation()
{
    if (fActivationRequest)
        fActivationRequest(this);
    else
        activateWindow();
}

void TDropDownFrame::ResetLastCloseTick()
{
    LastDropDownCloseTick.reset();
}

bool TDropDownFrame::Holds(const QWidget* widget) const
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

void TDropDownFrame::Deactivate(QWidget* focused)
{
    if (fClosed)
        return;
    if (fFrame && (fFrame->Tag() & ddtUpdating)) {
        fFrame->SetTag(fFrame->Tag() | ddtDeactivated);
        return;
    }
    if (fNoCloseOnHostFocus && fHostControl && focused == fHostControl)
        return;
    if (fCloseOnReturnPressed) {
        close();
        return;
    }
    if (focused && Holds(focused))
        return;
    // A popup of ours (the category list, a menu) keeps it while it is open.
    if (QWidget* popup = QApplication::activePopupWidget(); popup && popup != this && Holds(popup))
        return;
    close();
}

void TDropDownFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || fClosed)
        return;
    // A tool window counts as active while its main window is (isActiveWindow): ask whether
    // it holds the activation itself.
    if (QApplication::activeWindow() == this)
        return;
    // The focus settles after the activation moved; judge it a pass later.
    QPointer<TDropDownFrame> guard(this);
    QTimer::singleShot(0, this, [guard] {
        if (guard && QApplication::activeWindow() != guard)
            guard->Deactivate(QApplication::focusWidget());
    });
}

bool TDropDownFrame::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        fActivatedSinceUpdate = true;
    return QWidget::event(event);
}

bool TDropDownFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (fClosed || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The window manager may keep the activation where it is for a press into another
        // window of ours (the opening button too); the press still moves the focus there.
        if (!Holds(widget))
            Deactivate(widget);
        break;
    case QEvent::KeyPress: {
        // Seen before the control does, and not taken from it.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) &&
            Holds(widget) && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            fCancelled = key == Qt::Key_Escape;
            if (widget->window() == this)
                Deactivate(QApplication::focusWidget());
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void TDropDownFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void TDropDownFrame::keyPressEvent(QKeyEvent* event)
{
    // No control took the Escape (or none has the focus): the user means the drop-down.
    if (event->key() == Qt::Key_Escape && !(fFrame && (fFrame->Tag() & ddtUpdating))) {
        fCancelled = true;
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TDropDownFrame::closeEvent(QCloseEvent* event)
{
    if (fClosed) {
        event->accept();
        return;
    }
    if (fFrame && (fFrame->Tag() & ddtUpdating)) {
        fFrame->SetTag(fFrame->Tag() | ddtCloseRequested);
        event->ignore();
        return;
    }
    fClosed = true;
    fActivationWait->stop();
    qApp->removeEventFilter(this);
    TDropDownFrameOnClose onCloseUp = std::move(fOnCloseUp);
    fOnCloseUp = nullptr;
    QPointer<TDropDownFrame> guard(this);
    if (onCloseUp)
        onCloseUp(fFrame, fCancelled);
    LastDropDownCloseTick = GetTickCount64();
    if (guard && fFrame && !fFreeOnClose) {
        fFrame->hide();
        fFrame->setParent(nullptr);
        fFrame = nullptr;
    }
    event->accept();
}

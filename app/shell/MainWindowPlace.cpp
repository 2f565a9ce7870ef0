#include "app/shell/MainWindowPlace.h"

#include "controls/WindowPlace.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// The room a screen leaves the inner window once its frame is drawn.
QRect Room(const QRect& screen, const QMargins& frame)
{
    return screen.marginsRemoved(frame);
}

QRect TitleBar(const QRect& stored, const QMargins& frame)
{
    return QRect(stored.left(), stored.top(), stored.width() + frame.left() + frame.right(),
                 std::max(1, frame.top()));
}

} // namespace

TMainWindowPlace PlaceMainWindow(const TMainWindowPlaceInput& input)
{
    const QMargins& frame = input.Frame;
    const std::vector<QRect>& screens = input.Screens;
    if (screens.empty()) {
        const QRect fallback(QPoint(0, 0), input.Designed);
        return {fallback.translated(frame.left(), frame.top()), input.DesignedMinimum};
    }
    const QRect* screen = &screens.front();
    bool keep = false;
    if (input.Stored && input.Stored->isValid()) {
        const QRect bar = TitleBar(*input.Stored, frame);
        // The bar's height on the screen and most of its width: a window that filled the
        // screen under another frame (or another scale, rounded) reaches a few pixels past an
        // edge and is kept, moved in; one mostly beside the screen is not.
        const auto onScreen = [&bar](const QRect& candidate) {
            const QRect shared = candidate.intersected(bar);
            return shared.height() == bar.height() && shared.width() * 2 >= bar.width();
        };
        for (const QRect& candidate : screens)
            if (onScreen(candidate)) {
                screen = &candidate;
                keep = true;
                break;
            }
    }
    QRect room = Room(*screen, frame);
    if (room.width() < 1 || room.height() < 1)
        room = *screen;
    TMainWindowPlace place;
    place.Minimum = input.DesignedMinimum.boundedTo(room.size());
    if (keep) {
        const QRect& stored = *input.Stored;
        const QSize size = stored.size().boundedTo(room.size()).expandedTo(place.Minimum);
        QRect inner(stored.topLeft() + QPoint(frame.left(), frame.top()), size);
        inner.moveLeft(qBound(room.left(), inner.left(), room.right() + 1 - inner.width()));
        inner.moveTop(qBound(room.top(), inner.top(), room.bottom() + 1 - inner.height()));
        place.Inner = inner;
    } else {
        const QSize size = input.Designed.boundedTo(room.size()).expandedTo(place.Minimum);
        place.Inner = QRect(QPoint(room.left() + (room.width() - size.width()) / 2,
                                   room.top() + (room.height() - size.height()) / 2),
                            size);
    }
    return place;
}

QRect TranslateStoredPlace(const QRect& stored, double scale,
                           const std::vector<TScreenScale>& screens)
{
    if (scale <= 0 || screens.empty() || !stored.isValid())
        return stored;
    // Qt keeps a screen's corner where the desktop puts it and scales what lies beyond: the
    // screen as the stored scale laid it out starts at the same corner.
    const QPoint bar = stored.topLeft() + QPoint(stored.width() / 2, 0);
    const TScreenScale* held = &screens.front();
    for (const TScreenScale& screen : screens) {
        const QSizeF then = QSizeF(screen.Geometry.size()) * (screen.Scale / scale);
        if (QRectF(screen.Geometry.topLeft(), then).contains(bar)) {
            held = &screen;
            break;
        }
    }
    if (held->Scale <= 0 || qFuzzyCompare(held->Scale, scale))
        return stored;
    const double factor = scale / held->Scale;
    const QPoint origin = held->Geometry.topLeft();
    const QPointF corner = QPointF(origin) + QPointF(stored.topLeft() - origin) * factor;
    return QRect(corner.toPoint(), (QSizeF(stored.size()) * factor).toSize());
}

QMargins AssumedWindowFrame()
{
    // Device-independent pixels, like the frames Qt reports: a title bar of 32 and borders of
    // 4 hold the common window managers' at their usual sizes.
    return QMargins(4, 32, 4, 4);
}

TMainWindowPlacer::TMainWindowPlacer(QWidget& window, QSize designed, QSize designedMinimum)
    : QObject(&window), fWindow(window), fDesigned(designed), fDesignedMinimum(designedMinimum)
{
    fWindow.installEventFilter(this);
    fNoteNormal.setSingleShot(true);
    fNoteNormal.setInterval(kSettleMs);
    connect(&fNoteNormal, &QTimer::timeout, this, &TMainWindowPlacer::NoteNormalPlace);
}

bool TMainWindowPlacer::ManagerPlaces() const
{
    return fWindow.windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen |
                                              Qt::WindowMinimized);
}

double TMainWindowPlacer::ScreenScale() const
{
    const QScreen* screen = fWindow.screen();
    return screen ? screen->devicePixelRatio() : 1;
}

void TMainWindowPlacer::NoteNormalPlace()
{
    if (ManagerPlaces())
        return;
    fNormalPlace = QRect(fWindow.pos(), fWindow.size());
    fNormalScale = ScreenScale();
}

QMargins TMainWindowPlacer::Frame() const
{
    const QWindow* handle = fWindow.windowHandle();
    const QMargins frame = handle && fWindow.isVisible() ? handle->frameMargins() : QMargins();
    // No frame yet: the window manager has not taken the window in (or there is none, where
    // nothing is lost by the room left).
    return frame.isNull() ? AssumedWindowFrame() : frame;
}

void TMainWindowPlacer::Fit()
{
    Apply(QRect(fWindow.pos(), fWindow.size()));
}

void TMainWindowPlacer::Restore(const std::optional<QRect>& stored, bool maximized, double scale)
{
    // The normal place first: a maximised window goes back to it when the user restores it.
    if (ManagerPlaces())
        fWindow.setWindowState(fWindow.windowState() &
                               ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    std::optional<QRect> place = stored;
    if (place) {
        std::vector<TScreenScale> screens;
        for (const QScreen* screen : ScreensPrimaryFirst())
            screens.push_back({screen->geometry(), screen->devicePixelRatio()});
        place = TranslateStoredPlace(*place, scale, screens);
    }
    Apply(place);
    NoteNormalPlace();
    fMaximized = maximized;
    if (maximized)
        fWindow.setWindowState(fWindow.windowState() | Qt::WindowMaximized);
}

void TMainWindowPlacer::Apply(const std::optional<QRect>& stored)
{
    TMainWindowPlaceInput input;
    for (const QScreen* screen : ScreensPrimaryFirst())
        input.Screens.push_back(screen->availableGeometry());
    input.Frame = Frame();
    input.Designed = fDesigned;
    input.DesignedMinimum = fDesignedMinimum;
    input.Stored = stored;
    const TMainWindowPlace place = PlaceMainWindow(input);
    fWindow.setMinimumSize(place.Minimum);
    if (ManagerPlaces())
        return;
    fPlacedWith = input.Frame;
    fApplying = true;
    if (fWindow.size() != place.Inner.size())
        fWindow.resize(place.Inner.size());
    // Placed by its outer corner: the window manager puts the frame there, whatever frame it
    // draws, so a place read back is the place saved.
    // Moved even where it stands: a window never moved is placed by the window manager.
    const QPoint outer = place.Inner.topLeft() - QPoint(input.Frame.left(), input.Frame.top());
    fWindow.move(outer);
    fApplying = false;
    // Where it was put; a window manager that puts it elsewhere says so with a move.
    fNormalPlace = QRect(outer, place.Inner.size());
    fNormalScale = ScreenScale();
}

bool TMainWindowPlacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &fWindow)
        return QObject::eventFilter(watched, event);
    // A hidden window's state is not the user's doing (a window manager may drop it as the
    // window unmaps); a minimised one keeps being maximised or not underneath.
    if (event->type() == QEvent::WindowStateChange && fWindow.isVisible() &&
        !(fWindow.windowState() & Qt::WindowMinimized)) {
        const bool wasMaximized = fMaximized;
        fMaximized = fWindow.windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen);
        // Restored, the window goes back to its own place by the frame it has now: a window
        // manager puts it where it was asked to map, by the frame assumed then, and a few
        // pixels each start would add up.
        fRestoreTo = wasMaximized && !fMaximized ? fNormalPlace : QRect();
        if (fRestoreTo.isValid())
            QTimer::singleShot(0, this, [this] {
                if (fRestoreTo.isValid() && !ManagerPlaces() && fWindow.isVisible())
                    Apply(fRestoreTo);
            });
    }
    if (!fApplying && fWindow.isVisible() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize) && !ManagerPlaces()) {
        fNoteNormal.start();
        // The window manager tells the frame a moment after the window maps, with a move: the
        // place is made again by the real frame once.
        const QWindow* handle = fWindow.windowHandle();
        if (handle && !handle->frameMargins().isNull() && handle->frameMargins() != fPlacedWith) {
            // The frame of a restored window is known only after it was placed back.
            if (fRestoreTo.isValid())
                Apply(std::exchange(fRestoreTo, QRect()));
            else
                Fit();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMainWindowPlacer::ShowInFront()
{
    // Closed maximised, it opens so; the state a hidden window lost on the way is given back.
    if (fMaximized &&
        !fWindow.windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen))
        fWindow.setWindowState((fWindow.windowState() & ~Qt::WindowMinimized) |
                               Qt::WindowMaximized);
    Fit();
    if (!ManagerPlaces()) {
        int left = fWindow.x();
        int top = fWindow.y();
        int width = fWindow.width();
        int height = fWindow.height();
        if (ClampToDesktop(left, top, width, height, DesktopRect())) {
            fWindow.resize(width, height);
            fWindow.move(left, top);
        }
    }
    // Out of the taskbar, back as it was before: maximised or not.
    if (fWindow.isMinimized())
        fWindow.setWindowState(fWindow.windowState() & ~Qt::WindowMinimized);
    fWindow.show();
    Fit();
    fWindow.raise();
    fWindow.activateWindow();
}

/*
 * Works out popup positions from plain rectangles, without reading or moving a window.
 * PlaceAlertWindow turns a requested position into a top-left point, StepAsideFrom looks for the
 * closest spot clear of an active window, and StepOntoAnotherScreen repeats that search on the
 * other screens. A screen is chosen by its full geometry, but the popup is fitted into its work
 * area. QRect's right() and bottom() name the last pixel inside, hence the + 1 in the edge sums.
 */
#include "app/tray/HourvaneAlertPlace.h"

#include <algorithm>
#include <climits>

namespace {

// Distance between a point and a rectangle, 0 inside.
long long Distance2(const QRect& rect, const QPoint& point)
{
    // The result is the square of the distance, which is enough for comparing. For a rectangle
    // spanning 0 to 99 both ways and the point (102, 103) it is 3 * 3 + 4 * 4 = 25.
    const long long dx = point.x() < rect.left()    ? rect.left() - point.x()
                         : point.x() > rect.right() ? point.x() - rect.right()
                                                    : 0;
    const long long dy = point.y() < rect.top()      ? rect.top() - point.y()
                         : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                     : 0;
    return dx * dx + dy * dy;
}

// The four plain corners stand for the twelve window corners.
TJvDesktopAlertPosition PlainCorner(TJvDesktopAlertPosition position)
{
    switch (position) {
    case dapMainFormTopLeft:
    case dapOwnerFormTopLeft:
    case dapActiveFormTopLeft:
        return dapTopLeft;
    case dapMainFormTopRight:
    case dapOwnerFormTopRight:
    case dapActiveFormTopRight:
        return dapTopRight;
    case dapMainFormBottomLeft:
    case dapOwnerFormBottomLeft:
    case dapActiveFormBottomLeft:
        return dapBottomLeft;
    case dapMainFormBottomRight:
    case dapOwnerFormBottomRight:
    case dapActiveFormBottomRight:
        return dapBottomRight;
    default:
        // Plain corners, centres and dapCustom pass through unchanged.
        return position;
    }
}

QPoint Centred(const QRect& on, const QSize& size)
{
    return QPoint(on.left() + (on.width() - size.width()) / 2,
                  on.top() + (on.height() - size.height()) / 2);
}

} // namespace

// Where screens overlap, the first in the list wins; a point in a gap between screens gives -1.
int AlertScreenAt(const std::vector<TAlertScreen>& screens, const QPoint& point)
{
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].Geometry.contains(point))
            return static_cast<int>(i);
    return -1;
}

namespace {

// The screen sharing most of Rect; without any overlap the nearest one. -1 without screens.
int ScreenOf(const std::vector<TAlertScreen>& screens, const QRect& rect)
{
    int best = -1;
    long long bestArea = 0;
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRect common = screens[i].Geometry.intersected(rect);
        const long long area = common.isEmpty() ? 0 : 1LL * common.width() * common.height();
        // Strictly greater, so equal shares go to the earlier screen, and a rectangle touching no
        // screen leaves best at -1, which starts the search by distance.
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<int>(i);
        }
    }
    if (best < 0) {
        long long nearest = LLONG_MAX;
        for (size_t i = 0; i < screens.size(); ++i) {
            const long long d = Distance2(screens[i].Geometry, rect.center());
            if (d < nearest) {
                nearest = d;
                best = static_cast<int>(i);
            }
        }
    }
    return best;
}

QRect WorkArea(const TAlertScreen& screen)
{
    // A screen without a valid work area is used in full.
    return screen.Available.isValid() ? screen.Available : screen.Geometry;
}

// The list must not be empty: ScreenOf would return -1, which is no usable index. Callers check
// this first.
QRect WorkAreaOf(const std::vector<TAlertScreen>& screens, const QRect& rect)
{
    return WorkArea(screens[static_cast<size_t>(ScreenOf(screens, rect))]);
}

} // namespace

QPoint KeepAlertOnScreen(const std::vector<TAlertScreen>& screens, const QRect& rect)
{
    if (screens.empty())
        return rect.topLeft();
    const QRect area = WorkAreaOf(screens, rect);
    // The far edge is applied first and the near edge last, so a popup larger than the area keeps
    // its top left corner visible. In an area from 0 to 1023, a popup 270 wide at 900 moves to
    // 1024 - 270 = 754.
    int left = std::min(rect.left(), area.right() + 1 - rect.width());
    left = std::max(left, area.left());
    int top = std::min(rect.top(), area.bottom() + 1 - rect.height());
    top = std::max(top, area.top());
    return QPoint(left, top);
}

QPoint PlaceAlertWindow(const TAlertPlaceInput& input)
{
    const QSize size(input.Size.width() > 0 ? input.Size.width() : 270,
                     input.Size.height() > 0 ? input.Size.height() : 76);
    // Stands in when no screen is known; an index out of range falls back to the first screen
    // instead.
    QRect r(0, 0, 1024, 768);
    if (!input.Screens.empty()) {
        const size_t index = input.Screen >= 0 && input.Screen < int(input.Screens.size())
                                 ? static_cast<size_t>(input.Screen)
                                 : 0;
        r = input.Screens[index].Available.isValid() ? input.Screens[index].Available
                                                     : input.Screens[index].Geometry;
    }
    const TJvDesktopAlertPosition position = input.Position;
    // The range checks depend on the enum keeping each form's corners in one unbroken run. Owner
    // form positions have no rectangle in the input and use the work area.
    if (position >= dapMainFormTopLeft && position <= dapMainFormBottomRight &&
        input.MainForm.isValid())
        r = input.MainForm;
    else if (position >= dapActiveFormTopLeft && position <= dapActiveFormBottomRight &&
             input.ActiveForm.isValid())
        r = input.ActiveForm;

    QPoint place;
    switch (PlainCorner(position)) {
    case dapTopLeft:
        place = r.topLeft();
        break;
    case dapTopRight:
        place = QPoint(r.right() + 1 - size.width(), r.top());
        break;
    case dapBottomLeft:
        place = QPoint(r.left(), r.bottom() + 1 - size.height());
        break;
    case dapCustom:
        place = input.Custom;
        break;
    case dapMainFormCenter:
        place = Centred(input.MainForm.isValid() ? input.MainForm : r, size);
        break;
    case dapActiveFormCenter:
        place = Centred(input.ActiveForm.isValid() ? input.ActiveForm : r, size);
        break;
    case dapDesktopCenter:
    case dapOwnerFormCenter:
        place = Centred(r, size);
        break;
    default:
        place = QPoint(r.right() + 1 - size.width(), r.bottom() + 1 - size.height());
        break;
    }
    // Custom points and corners of forms partly off screen are pulled in here too. The screen is
    // the one the placed popup overlaps most, which need not be input.Screen.
    return KeepAlertOnScreen(input.Screens, QRect(place, size));
}

// Gives back the present position when nothing is covered or the active rectangle is invalid, and
// no value when none of the four sides has room.
std::optional<QPoint> StepAsideFrom(const std::vector<TAlertScreen>& screens, const QRect& rect,
                                    const QRect& active)
{
    if (!active.isValid() || !rect.intersects(active))
        return rect.topLeft();
    if (screens.empty())
        return std::nullopt;
    const QRect area = WorkAreaOf(screens, rect);
    const auto within = [&](int value, int low, int high) {
        return std::max(low, std::min(value, high));
    };
    // For the candidates, one coordinate comes from the active window's edge and the other stays
    // as near the old position as the work area allows.
    const int x = within(rect.left(), area.left(), area.right() + 1 - rect.width());
    const int y = within(rect.top(), area.top(), area.bottom() + 1 - rect.height());
    // Each candidate touches the active window without overlapping it: with its left edge at 500
    // and a popup 270 wide, the first starts at 230 and ends at 499.
    const QPoint candidates[] = {
        {active.left() - rect.width(), y}, // left of it
        {active.right() + 1, y},           // right of it
        {x, active.top() - rect.height()}, // above it
        {x, active.bottom() + 1},          // below it
    };
    std::optional<QPoint> best;
    long long bestDistance = LLONG_MAX;
    for (const QPoint& place : candidates) {
        const QRect moved(place, rect.size());
        if (!area.contains(moved) || moved.intersects(active))
            continue;
        const long long dx = place.x() - rect.left();
        const long long dy = place.y() - rect.top();
        // Distance is measured from the popup's original position. On a tie the earlier candidate
        // stays, in the order left, right, above, below.
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = place;
        }
    }
    return best;
}

std::optional<QPoint> StepOntoAnotherScreen(const std::vector<TAlertScreen>& screens,
                                            const QRect& rect, const QRect& active)
{
    if (screens.size() < 2)
        return std::nullopt;
    const int own = ScreenOf(screens, rect);
    const QRect from = WorkArea(screens[static_cast<size_t>(own)]);
    std::vector<size_t> others;
    for (size_t i = 0; i < screens.size(); ++i)
        if (static_cast<int>(i) != own)
            others.push_back(i);
    // Nearest screen first; the stable sort keeps list order among equally distant ones.
    std::stable_sort(others.begin(), others.end(), [&](size_t a, size_t b) {
        return Distance2(screens[a].Geometry, rect.center()) <
               Distance2(screens[b].Geometry, rect.center());
    });
    // The corner the popup keeps to on its own work area, at the same distance from the edges.
    const bool right = rect.center().x() > from.center().x();
    const bool bottom = rect.center().y() > from.center().y();
    for (const size_t i : others) {
        const QRect area = WorkArea(screens[i]);
        if (area.width() < rect.width() || area.height() < rect.height())
            continue;
        // With a work area ending at 1919 and a popup ending at 1909, the gap is 10. On a screen
        // ending at 3199, a popup 270 wide then starts at 3200 - 270 - 10 = 2920 and ends at 3189.
        const int gapX = right ? from.right() - rect.right() : rect.left() - from.left();
        const int gapY = bottom ? from.bottom() - rect.bottom() : rect.top() - from.top();
        const int left = right ? area.right() + 1 - rect.width() - gapX : area.left() + gapX;
        const int top = bottom ? area.bottom() + 1 - rect.height() - gapY : area.top() + gapY;
        // The gap may be too large for a smaller screen, or negative for a popup hanging over its
        // edge, so the result is clamped into the new area.
        const QRect there(
            QPoint(std::max(area.left(), std::min(left, area.right() + 1 - rect.width())),
                   std::max(area.top(), std::min(top, area.bottom() + 1 - rect.height()))),
            rect.size());
        // On overlapping screens the spot may belong to another screen, and StepAsideFrom would
        // then search that one's work area instead.
        if (ScreenOf(screens, there) != static_cast<int>(i))
            continue;
        if (const std::optional<QPoint> place = StepAsideFrom(screens, there, active))
            return place;
    }
    return std::nullopt;
}

// Compares the icon centre's distances to opposite edges; a tie counts as bottom or right. In an
// area of 1920 by 1080 at the origin, a centre at (1800, 1060) is 119 from the right and 19 from
// the bottom, giving dapBottomRight.
TJvDesktopAlertPosition NearestAlertCorner(const QRect& icon, const QRect& available)
{
    const QPoint c = icon.center();
    const bool top = c.y() - available.top() < available.bottom() - c.y();
    const bool left = c.x() - available.left() < available.right() - c.x();
    if (top)
        return left ? dapTopLeft : dapTopRight;
    return left ? dapBottomLeft : dapBottomRight;
}

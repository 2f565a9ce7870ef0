/*
 * Paints one project tile and turns input into its commands. A left release in the left strip or a
 * click key ends in OnPausePlayClick, which the owning TProjectButtons sets when it adds the tile;
 * a left release in the right strip and a context menu event ask that list to open the project
 * menu. A double click raises the project's properties. The two PopupMay functions hold the role
 * checks that the list also applies before it runs commands.
 */
#include "app/tray/ProjectButton.h"

#include "app/tray/AlertLayout.h"
#include "app/tray/HourvaneAlertForm.h"
#include "app/tray/ProjectButtons.h"
#include "controls/EdgePaint.h"
#include "controls/ProjectTile.h"
#include "core/model/HourvaneProject.h"
#include "core/services/MervoDPI.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

int S(int n)
{
    return ScaleSizeToDPI(n);
}

} // namespace

bool PopupMayStart(const TProjectData* project)
{
    const auto* model = dynamic_cast<const THourvaneProject*>(project);
    return !model || model->UserType() != utReadOnly;
}

// User types not listed are refused, so a new one could start timers through PopupMayStart but not
// edit time until it is added here.
bool PopupMayEditTime(const TProjectData* project)
{
    const auto* model = dynamic_cast<const THourvaneProject*>(project);
    if (!model)
        return true;
    switch (model->UserType()) {
    case utOwner:
    case utReadWrite:
    case utPersonal:
    case utModerator:
        return true;
    default:
        return false;
    }
}

TProjectButton::TProjectButton(TProjectButtons& list, TProjectData* project, int index)
    : TAeroButton(nullptr), fProjects(list), fData(project), fIndex(index)
{
    // For other kinds of project the serial stays 0, and the list then looks the project up by its
    // pointer.
    if (const auto* model = dynamic_cast<const THourvaneProject*>(project))
        fSerial = model->Serial();
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

bool TProjectButton::InStartZone(const QPoint& point) const
{
    // A press keeps the mouse grabbed, so the release can land outside the tile; the bounds reject
    // such points.
    return point.x() >= 0 && point.x() <= S(26) && point.y() >= 0 && point.y() <= height();
}

bool TProjectButton::InMenuZone(const QPoint& point) const
{
    return point.x() >= width() - S(26) && point.x() <= width() && point.y() >= 0 &&
           point.y() <= height();
}

void TProjectButton::DrawCustomContent(QPainter& canvas, bool& drawDefault)
{
    drawDefault = false;
    if (!fData)
        return;
    canvas.setFont(AlertFont(false, 9));
    DrawProjectTile(canvas, *fData, QRect(0, 0, width(), height()), fProjects.Layout(), State(),
                    Color());
}

void TProjectButton::paintEvent(QPaintEvent* event)
{
    TAeroButton::paintEvent(event);
    // Over the button's kept picture, which the focus does not draw anew.
    if (hasFocus()) {
        QPainter canvas(this);
        DrawFocusRect(canvas, rect(), ReadableTextColor(0x353535, ColorToRGB(Color())));
    }
}

void TProjectButton::keyPressEvent(QKeyEvent* event)
{
    if (!IsClickKey(*event)) {
        TAeroButton::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key repeats; only the first press counts, or the timer would toggle on and off.
    if (!event->isAutoRepeat() && isEnabled() && OnPausePlayClick)
        OnPausePlayClick(this);
}

void TProjectButton::focusInEvent(QFocusEvent* event)
{
    TAeroButton::focusInEvent(event);
    update();
}

void TProjectButton::focusOutEvent(QFocusEvent* event)
{
    TAeroButton::focusOutEvent(event);
    update();
}

void TProjectButton::mouseMoveEvent(QMouseEvent* event)
{
    TAeroButton::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    // A running project gets the hand even for a read-only user, because stopping needs no right.
    const bool start = p.x() < S(26) && fData && (fData->GetActive() || PopupMayStart(fData));
    setCursor(start || p.x() > width() - 24 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TProjectButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler may run code that deletes this tile, so members are touched only while self
    // is still set.
    QPointer<TProjectButton> self(this);
    TAeroButton::mouseReleaseEvent(event);
    if (!self || event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    if (InStartZone(p)) {
        if (OnPausePlayClick)
            OnPausePlayClick(this);
    } else if (InMenuZone(p)) {
        fProjects.OpenProjectMenu(this);
    }
}

void TProjectButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    TAeroButton::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && fData)
        fProjects.Parent().RaiseProperties(fData);
}

void TProjectButton::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint at = event->globalPos();
    fProjects.OpenProjectMenu(this, &at);
}

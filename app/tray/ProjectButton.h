#pragma once

#include "controls/AeroPanel.h"
#include "core/model/ProjectData.h"

#include <QPoint>
#include <cstdint>
#include <functional>

class TProjectButtons;

// What a user of this project may do from a tile: start its timer (anyone who may book time,
// restricted members too) and date a switch back or add an activity (editors only). Stopping
// is always allowed. A tile of something other than a model project allows everything.
bool PopupMayStart(const TProjectData* project);
bool PopupMayEditTime(const TProjectData* project);

// One project's tile in the popup: the play or pause zone at the left, the menu zone at the
// right; by keyboard, Tab reaches it, Space or Enter is the play or pause click and the menu
// key opens its menu. Keeps the project's serial, so commands that wait in a nested loop find the
// project again, or nothing when it went meanwhile.
class TProjectButton : public TAeroButton
{
    Q_OBJECT

public:
    TProjectButton(TProjectButtons& list, TProjectData* project, int index);

    TProjectData* Data() const { return fData; }
    int64_t Serial() const { return fSerial; }
    int Index() const { return fIndex; }
    std::function<void(TProjectButton* sender)> OnPausePlayClick;

    // The zones, in tile coordinates.
    bool InStartZone(const QPoint& point) const;
    bool InMenuZone(const QPoint& point) const;

protected:
    void DrawCustomContent(QPainter& canvas, bool& drawDefault) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TProjectButtons& fProjects;
    TProjectData* fData;
    int64_t fSerial = 0;
    int fIndex;
};

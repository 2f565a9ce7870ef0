#pragma once

#include "app/pages/project/ActivityTable.h"
#include "controls/ControlKit.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneTask.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

namespace hvtest {

// The clock the project page's tests set: an hour as a day fraction, and 9 December 2025, 14:24.
inline constexpr double Hour = 1.0 / 24.0;
inline constexpr double Now0 = 46000.6;

// Widget as the screen would show it at Ratio, on white.
inline QImage Render(QWidget& widget, qreal ratio)
{
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// The description column of the activity table, top to bottom.
inline QStringList Descriptions(const TActivityTable& table)
{
    QStringList texts;
    for (int r = 1; r < table.RowCount(); ++r)
        texts << table.Cells(6, r);
    return texts;
}

// A fresh model whose clock stands at Now, with the control kit ready; the test sets the
// clock back to nullptr as it frees the model.
inline THourvane* StartModelAt(TFakeClock& clock, double now)
{
    DestroyHourvane();
    clock.SetNow(now);
    SetClock(&clock);
    THourvane* root = GetHourvane();
    InitControlKit();
    return root;
}

// The tasks the sums tell apart (Work at 60 an hour, Budget, Fixed at 500 a piece) and the
// project "Website" they are booked on.
inline THourvaneProject* AddPricedTasksAndProject(THourvane& root)
{
    root.Tasks().Add(QStringLiteral("Work"))->SetPrice(60);
    root.Tasks().Add(QStringLiteral("Budget"))->SetTaskType(ttBudget);
    THourvaneTask* fixed = root.Tasks().Add(QStringLiteral("Fixed"));
    fixed->SetTaskType(ttFixPrice);
    fixed->SetPrice(500);
    THourvaneProject* project = root.Projects().Add();
    project->SetName(QStringLiteral("Website"));
    return project;
}

} // namespace hvtest

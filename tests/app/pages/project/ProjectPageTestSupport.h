#pragma once

#include "app/pages/project/ActivityTable.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

namespace hvtest {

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

} // namespace hvtest

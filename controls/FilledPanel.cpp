/*
 * Makes a child widget whose background Qt fills from its own palette, so it needs no paint code.
 */
#include "controls/FilledPanel.h"

#include <QPalette>
#include <QWidget>

QWidget* NewFilledPanel(QWidget* parent, const QString& name, TColor color)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    panel->setPalette(palette);
    return panel;
}

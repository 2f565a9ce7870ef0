/*
 * Names the page and keeps the shell, which must outlive it.
 */
#include "controls/HourvanePage.h"

THourvanePage::THourvanePage(IHourvaneShell& shell, const QString& name, QWidget* parent)
    : QWidget(parent), fShell(shell)
{
    setObjectName(name);
}

/*
 * Counts nested calls, so one object puts at most one entry on Qt's stack of override cursors.
 */
#include "app/shell/BusyCursor.h"

#include <QApplication>

TBusyCursor::~TBusyCursor()
{
    while (Busy())
        End();
}

void TBusyCursor::Begin()
{
    if (fDepth++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TBusyCursor::End()
{
    if (fDepth == 0)
        return;
    if (--fDepth == 0)
        QApplication::restoreOverrideCursor();
}

#pragma once

#include <QCoreApplication>
#include <QThread>

// The kit's controls, drawing globals and icon library belong to the GUI thread: nothing in
// them is locked.
inline void AssertKitThread()
{
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
}

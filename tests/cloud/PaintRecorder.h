#pragma once

#include "cloud/HourvaneWaiting.h"

#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace hvtest {

// A window that asks for its next paint in each one, as a running animation does, and notes
// since Start when each paint came and when the waiting call's box first showed (-1: never).
// The tests' paint probe and bench_cloud_wait both watch a held wait through it.
class TPaintRecorder : public QWidget
{
public:
    TPaintRecorder() { resize(200, 100); }
    void Start()
    {
        Paints.clear();
        BoxAt = -1;
        Clock.start();
    }
    // The longest stretch without a paint from Start to End (ms since Start), and where it
    // began when From is given.
    qint64 LongestGap(qint64 end, qint64* from = nullptr) const
    {
        qint64 last = 0;
        qint64 longest = 0;
        qint64 began = 0;
        for (const qint64 at : Paints) {
            if (at - last > longest) {
                longest = at - last;
                began = last;
            }
            last = at;
        }
        if (end - last > longest) {
            longest = end - last;
            began = last;
        }
        if (from)
            *from = began;
        return longest;
    }
    qint64 LongestGap(qint64* from = nullptr) const { return LongestGap(Clock.elapsed(), from); }

    QElapsedTimer Clock;
    std::vector<qint64> Paints;
    qint64 BoxAt = -1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        Paints.push_back(Clock.elapsed());
        if (BoxAt < 0 && WaitDialog() && WaitDialog()->isVisible())
            BoxAt = Clock.elapsed();
        update();
    }
};

} // namespace hvtest

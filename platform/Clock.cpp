/*
 * Hands out the installed clock, or a system clock built on first use, whose tick count starts
 * then.
 */
#include "platform/Clock.h"

#include "platform/DateTimeSerial.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <atomic>

namespace {

class TSystemClock : public IClock
{
public:
    TSystemClock() { fTimer.start(); }
    double Now() const override { return DateTimeToSerial(QDateTime::currentDateTime()); }
    uint64_t TickCount() const override { return static_cast<uint64_t>(fTimer.elapsed()); }

private:
    QElapsedTimer fTimer;
};

std::atomic<IClock*> gClock{nullptr};

TSystemClock& SystemClock()
{
    static TSystemClock clock;
    return clock;
}

} // namespace

IClock& Clock()
{
    IClock* c = gClock.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

void SetClock(IClock* clock)
{
    // Pairs with the acquire load in Clock, so a thread that sees the pointer also sees the
    // clock's earlier set-up.
    gClock.store(clock, std::memory_order_release);
}

#pragma once

#include <cstdint>

// Every "now" and every tick count of the model comes from here, so that tests can drive
// timers through minutes and days.
class IClock
{
public:
    virtual ~IClock() = default;
    // The local wall-clock date-time as a serial (see DateTimeSerial.h).
    virtual double Now() const = 0;
    // Milliseconds from an arbitrary start, never going back.
    virtual uint64_t TickCount() const = 0;
};

// The clock in force; the system clock unless a test installed another.
IClock& Clock();
// Installs a clock (not owned); nullptr restores the system clock.
void SetClock(IClock* clock);

inline double Now()
{
    return Clock().Now();
}
inline uint64_t GetTickCount64()
{
    return Clock().TickCount();
}

// A clock that moves only when told to.
class TFakeClock : public IClock
{
public:
    explicit TFakeClock(double now = 45000.5, uint64_t ticks = 1000000) : fNow(now), fTicks(ticks)
    {
    }
    double Now() const override { return fNow; }
    uint64_t TickCount() const override { return fTicks; }
    void SetNow(double now) { fNow = now; }
    // Moves both the date-time and the tick count forward.
    void AdvanceSeconds(double seconds)
    {
        fNow += seconds / 86400.0;
        fTicks += static_cast<uint64_t>(seconds * 1000.0 + 0.5);
    }

private:
    double fNow;
    uint64_t fTicks;
};

// Installs a clock for the life of a scope.
class TScopedClock
{
public:
    explicit TScopedClock(IClock& clock) { SetClock(&clock); }
    ~TScopedClock() { SetClock(nullptr); }
    TScopedClock(const TScopedClock&) = delete;
    TScopedClock& operator=(const TScopedClock&) = delete;
};

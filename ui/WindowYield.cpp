#include "WindowYield.h"

#include <QCoreApplication>
#include <QThread>
#include <ctime>

namespace {
// The coarse clock ticks every few milliseconds, plenty for a 15 ms interval,
// and costs a fraction of the precise one.
int64_t nowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The engine yields millions of times a run, mostly microseconds apart: the
// clock is read at every few yields only.
constexpr int kYieldsPerLook = 8;
} // namespace

void WindowYield::pumpWhenDue()
{
    // A yield inside a pump (a handler that yields) has nothing left to pump.
    if (mPumping || nowNs() - mLastPumpNs < kIntervalNs)
        return;
    mPumping = true;
    struct Done {
        WindowYield& y;
        ~Done()
        {
            y.mPumping = false;
            // Counted from the end: a slow pump still leaves the run its share.
            y.mLastPumpNs = nowNs();
        }
    } done{*this};
    QCoreApplication::processEvents();
}

void WindowYield::DoEvents()
{
    if (--mUntilLook > 0)
        return;
    mUntilLook = kYieldsPerLook;
    pumpWhenDue();
}

void WindowYield::SleepAndDoEvents()
{
    QThread::msleep(1);
    pumpWhenDue();
}

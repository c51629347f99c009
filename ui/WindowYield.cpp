#include "WindowYield.h"

#include <QCoreApplication>
#include <QThread>

void WindowYield::pumpWhenDue()
{
    // A yield inside a pump (a handler that yields) has nothing left to pump.
    if (mPumping || std::chrono::steady_clock::now() - mLastPump < kInterval)
        return;
    mPumping = true;
    struct Done {
        WindowYield& y;
        ~Done()
        {
            y.mPumping = false;
            // Counted from the end: a slow pump still leaves the run its share.
            y.mLastPump = std::chrono::steady_clock::now();
        }
    } done{*this};
    QCoreApplication::processEvents();
}

void WindowYield::DoEvents() { pumpWhenDue(); }

void WindowYield::SleepAndDoEvents()
{
    QThread::msleep(1);
    pumpWhenDue();
}

#include "WindowYield.h"

#include <QCoreApplication>
#include <QThread>

void WindowYield::pumpWhenDue()
{
    if (std::chrono::steady_clock::now() - mLastPump < kInterval)
        return;
    QCoreApplication::processEvents();
    // Counted from the end: a slow pump still leaves the run its share.
    mLastPump = std::chrono::steady_clock::now();
}

void WindowYield::DoEvents() { pumpWhenDue(); }

void WindowYield::SleepAndDoEvents()
{
    QThread::msleep(1);
    pumpWhenDue();
}

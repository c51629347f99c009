#include "WindowYield.h"

#include <QCoreApplication>
#include <QThread>

void WindowYield::DoEvents() { QCoreApplication::processEvents(); }

void WindowYield::SleepAndDoEvents()
{
    QThread::msleep(1);
    QCoreApplication::processEvents();
}

/*
 * Forwards yields and notices to the handlers the program installs; without a handler DoEvents and
 * ShowNotice do nothing, while SleepAndDoEvents still sleeps 1 ms.
 */
#include "General.h"

#include <chrono>
#include <thread>

namespace {
YieldHandler* gHandler = nullptr;
NoticeHandler* gNotice = nullptr;
}

void SetYieldHandler(YieldHandler* handler) { gHandler = handler; }

void DoEvents()
{
    if (gHandler)
        gHandler->DoEvents();
}

void SleepAndDoEvents()
{
    if (gHandler) {
        gHandler->SleepAndDoEvents();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SetNoticeHandler(NoticeHandler* handler) { gNotice = handler; }

void ShowNotice(const QString& text)
{
    if (gNotice)
        gNotice->Notice(text);
}

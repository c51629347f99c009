#pragma once
// The yields of long loops. The program installs a handler that pumps the window
// messages; without one (engine tests, tools) a yield does nothing but count.
#include <QString>

class YieldHandler {
public:
    virtual ~YieldHandler() = default;
    // Processes the window messages that are waiting.
    virtual void DoEvents() = 0;
    // Sleeps 1 ms, then processes the waiting window messages.
    virtual void SleepAndDoEvents() = 0;
};

// Installs the handler (not owned); nullptr restores the silent default.
void SetYieldHandler(YieldHandler* handler);

void DoEvents();
void SleepAndDoEvents();
// The yield of the engine's loops: with the pause when CPUUsage is on.
inline void Yield(bool cpuUsage)
{
    if (cpuUsage)
        SleepAndDoEvents();
    else
        DoEvents();
}

// A message box raised outside the windows (by the document count): an OK
// button, an exclamation icon and the application title. The program installs
// a handler; without one the text goes nowhere.
class NoticeHandler {
public:
    virtual ~NoticeHandler() = default;
    virtual void Notice(const QString& text) = 0;
};

// Installs the handler (not owned); nullptr restores the silent default.
void SetNoticeHandler(NoticeHandler* handler);
void ShowNotice(const QString& text);

#include "TimerX.h"

#include <QTimer>

#include <map>

namespace {

// Shortest period of the timer service, like the system timer it stands for.
constexpr int kMinimumPeriodMs = 10;

// Running timers by identifier. Never destroyed: timers may still run while the
// process ends.
std::map<int32_t, std::shared_ptr<TimerX>>& colTimers()
{
    static auto* table = new std::map<int32_t, std::shared_ptr<TimerX>>;
    return *table;
}

int32_t gNextTimerID = 0;

int32_t newTimerID()
{
    do {
        gNextTimerID = gNextTimerID == INT32_MAX ? 1 : gNextTimerID + 1;
    } while (colTimers().count(gNextTimerID));
    return gNextTimerID;
}

} // namespace

std::shared_ptr<TimerX> TimerX::New() { return std::shared_ptr<TimerX>(new TimerX()); }

TimerX::~TimerX() { Class_Terminate(); }

void TimerX::Class_Terminate()
{
    // Only reached once the table has let go, so nothing runs any more. The
    // last tick may still be on the stack of this timer's own signal: let the
    // event loop delete it.
    if (mSystemTimer) {
        mSystemTimer->stop();
        mSystemTimer.release()->deleteLater();
    }
    mTimerID = 0;
}

void TimerX::Interval(int32_t NewInterval)
{
    mInterval = NewInterval;
    UpdateTimer();
}

void TimerX::Enabled(bool IsEnabled)
{
    if (IsEnabled == mEnabled)
        return;
    mEnabled = IsEnabled;
    UpdateTimer();
}

void TimerX::Timer()
{
    if (mHandler)
        mHandler();
}

void TimerX::UpdateTimer()
{
    const int period = mInterval < kMinimumPeriodMs ? kMinimumPeriodMs : mInterval;
    if (mInterval >= 1 && mEnabled) {
        if (mTimerID != 0) {
            mSystemTimer->start(period); // re-times the running timer
            return;
        }
        if (!mSystemTimer)
            mSystemTimer = std::make_unique<QTimer>();
        const int32_t id = newTimerID();
        mSystemTimer->disconnect();
        QObject::connect(mSystemTimer.get(), &QTimer::timeout, [id] { TimerProc(id); });
        mSystemTimer->start(period);
        if (!mSystemTimer->isActive())
            return; // the service refused: stay idle and out of the table
        mTimerID = id;
        colTimers()[id] = shared_from_this();
        return;
    }
    if (mTimerID != 0) {
        mSystemTimer->stop();
        const int32_t id = mTimerID;
        mTimerID = 0;
        // May drop the last reference: nothing of this object is touched after.
        auto keep = shared_from_this();
        colTimers().erase(id);
    }
}

void TimerProc(int32_t identifier)
{
    try {
        auto it = colTimers().find(identifier);
        if (it == colTimers().end())
            return;
        // Held for the call: the handler may stop the timer.
        std::shared_ptr<TimerX> timer = it->second;
        timer->Timer();
    } catch (...) {
    }
}

int32_t RunningTimerCount() { return static_cast<int32_t>(colTimers().size()); }

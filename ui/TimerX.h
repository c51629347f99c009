#pragma once
// A timer object on the program's timer service: raises its Timer event on the
// user-interface thread every interval while enabled with an interval of 1 ms or
// more. A running timer is held by the program-wide table, so it keeps ticking
// until it is stopped, whoever else holds it.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

class TimerX : public std::enable_shared_from_this<TimerX> {
public:
    static std::shared_ptr<TimerX> New();
    ~TimerX();
    TimerX(const TimerX&) = delete;
    TimerX& operator=(const TimerX&) = delete;

    void Interval(int32_t NewInterval); // always re-times or stops
    int32_t Interval() const { return mInterval; }
    void Enabled(bool IsEnabled);       // an equal value changes nothing
    bool Enabled() const { return mEnabled; }
    void Tag(const QString& NewTag) { mTag = NewTag; }
    QString Tag() const { return mTag; }

    // Raises the Timer event at once.
    void Timer();
    // The handler of the Timer event (replaces the previous one).
    void OnTimer(std::function<void()> handler) { mHandler = std::move(handler); }

    // Identifier of the running timer; 0 while none runs.
    int32_t TimerID() const { return mTimerID; }

private:
    TimerX() = default;
    void UpdateTimer();
    void Class_Terminate();

    int32_t mTimerID = 0;
    int32_t mInterval = 0;
    bool mEnabled = false;
    QString mTag;
    std::function<void()> mHandler;
    std::unique_ptr<QTimer> mSystemTimer;
};

// The one callback of every running timer: routes the tick of timer identifier
// to its object. Failures (no such timer, a failing handler) are swallowed.
void TimerProc(int32_t identifier);

// Number of running timer objects (the table's size).
int32_t RunningTimerCount();

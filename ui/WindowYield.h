#pragma once
// The program's yield: long loops pump the window messages through it. A
// pump costs microseconds even with nothing waiting, and the engine yields at
// every shape and occurrence, so messages are pumped only when some time has
// passed since the last pump: the windows stay responsive at a fraction of
// the cost. The pause of the pausing yield is kept at every step.
#include "General.h"

#include <cstdint>

class WindowYield : public YieldHandler {
public:
    static constexpr int64_t kIntervalNs = 15'000'000;

    void DoEvents() override;
    void SleepAndDoEvents() override;

private:
    void pumpWhenDue();

    int64_t mLastPumpNs = INT64_MIN / 2;
    bool mPumping = false;
    int mUntilLook = 0;
};

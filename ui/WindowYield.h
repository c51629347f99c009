#pragma once
// The program's yield: long loops pump the window messages through it.
#include "General.h"

class WindowYield : public YieldHandler {
public:
    void DoEvents() override;
    void SleepAndDoEvents() override;
};

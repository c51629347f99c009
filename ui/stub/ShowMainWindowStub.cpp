// Stands in for the main window while this tree does not hold it: start-up
// then ends after its checks.
#include "modMain.h"

#include <cstdio>

void ShowMainWindow()
{
    std::fputs("Quorvane For PowerPoint 2.1: this build has no main window.\n", stderr);
}

#include <cstdio>

int main()
{
    std::puts("Quorvane For PowerPoint 2.1: the main window is not built yet.");
    return 0;
}

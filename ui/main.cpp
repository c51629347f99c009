// The program: start-up, then the window-message loop until the main window closes.
#include "General.h"
#include "modMain.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

namespace {
// Long loops pump the window messages through this.
class QtYield : public YieldHandler {
public:
    void DoEvents() override { QCoreApplication::processEvents(); }
    void SleepAndDoEvents() override
    {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(kAppTitle);
    QtYield yield;
    SetYieldHandler(&yield);

    Main();

    int rc = 0;
    // Main ends the program by not showing the main window.
    bool shown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || w->isVisible();
    if (shown)
        rc = app.exec();
    SetYieldHandler(nullptr);
    ReleaseInstanceLock();
    return rc;
}

// The program: start-up, then the window-message loop until the main window closes.
#include "General.h"
#include "presentation/PowerPoint.h"
#include "UiServices.h"
#include "WindowYield.h"
#include "modMain.h"

#include <QApplication>
#include <QWidget>

namespace {
// Messages raised outside the windows (the document count) go to a message box.
class QtNotice : public NoticeHandler {
public:
    void Notice(const QString& text) override
    {
        Ui().Message(QApplication::activeWindow(), text, UiServices::Buttons::Ok, UiServices::Icon::Exclamation);
    }
};
} // namespace

int main(int argc, char* argv[])
{
    pp::KeepTimeZoneLoaded();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(kAppTitle);
    WindowYield yield;
    SetYieldHandler(&yield);
    QtNotice notice;
    SetNoticeHandler(&notice);

    Main();

    int rc = 0;
    // Main ends the program by not showing the main window.
    bool shown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || w->isVisible();
    if (shown)
        rc = app.exec();
    SetNoticeHandler(nullptr);
    SetYieldHandler(nullptr);
    ReleaseInstanceLock();
    return rc;
}

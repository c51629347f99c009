#include "HelpCommands.h"

#include "ErrorLog.h"
#include "UiServices.h"
#include "frmAbout.h"
#include "frmIntervention.h"
#include "modMain.h"
#include "modShell.h"

QString HelpFilePath() { return ProgramFolder() + QStringLiteral("/Help.chm"); }

void ShowAboutBox()
{
    Trap trap("mnuAbout_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        frmAbout box;
        box.exec();
    } catch (...) {
        trap.log();
    }
}

void OpenHelpContents(QWidget* owner)
{
    Trap trap("mnuHelp1_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // No help viewer of our own reports a missing file here, so we do.
        QString failure;
        OpenDoc(HelpFilePath(), failure);
        trap.line = 20;
        if (!failure.isEmpty())
            Ui().Message(owner, failure, UiServices::Buttons::Ok, UiServices::Icon::Exclamation);
    } catch (...) {
        trap.log();
    }
}

void OpenHomePage()
{
    Trap trap("mnuHomePage_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        Ui().OpenUrl(kHomePageUrl);
    } catch (...) {
        trap.log();
    }
}

void ShowInterventionNotice(QWidget* owner)
{
    Trap trap("mProject_ManualInterventionRequired", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        frmIntervention notice(owner);
        notice.exec();
    } catch (...) {
        trap.log();
    }
}

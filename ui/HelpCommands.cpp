#include "HelpCommands.h"

#include "ErrorLog.h"
#include "UiServices.h"
#include "frmAbout.h"
#include "frmIntervention.h"
#include "modMain.h"
#include "modShell.h"

#include <QDir>

namespace {
// What the user is told when the help document could not be opened: the file, in full.
QString helpFailureText(const QString& path, int32_t code)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (code == ShellResult::FileNotFound || code == ShellResult::PathNotFound)
        return QStringLiteral("The help file is missing:\n") + shown;
    return QStringLiteral("The help file could not be opened (") + ShellErrorText(code) + QStringLiteral("):\n")
        + shown;
}
} // namespace

QString HelpFilePath() { return ProgramFolder() + QStringLiteral("/Help/index.html"); }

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
        // The desktop's browser shows the help from its contents at the top. No
        // help viewer of ours reports a missing file, so we do, naming it.
        const QString path = HelpFilePath();
        QString failure;
        const int32_t code = OpenDoc(path, failure);
        trap.line = 20;
        if (code <= 32)
            Ui().Message(owner, helpFailureText(path, code), UiServices::Buttons::Ok, UiServices::Icon::Exclamation);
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

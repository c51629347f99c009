// The list commands of the main window: a list file replaces the project's
// find/replace list, or the project's list is written to a list file.
#include "FormSupport.h"
#include "ModelMessages.h"
#include "UiServices.h"
#include "frmMain.h"
#include "modMain.h"

#include <QFileInfo>

namespace {
const QString kListFilter = QStringLiteral("CSV Files|*.csv|TAB Files|*.Tab|Excel File|*.xls");
}

void frmMain::mnuImportList_Click()
{
    Trap trap("mnuImportList_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        common.Filter = kListFilter;
        trap.line = 20;
        common.FileName.clear();
        common.DialogTitle = Lng(QStringLiteral("107"));
        if (common.ShowOpen(this) == cdlCancel)
            return;
        trap.line = 30;
        Project& project = RequiredObject(gProject);
        auto list = std::make_shared<FindAndReplaceItems>();
        bool imported = false;
        {
            WaitCursor wait;
            ModelMessages messages(this);
            imported = list->ImportList(common.FileName);
        }
        trap.line = 40;
        if (!imported) {
            Ui().Message(this, GetLngString(kGlobalMsg, QStringLiteral("1056")),
                         UiServices::Buttons::Ok, UiServices::Icon::Exclamation);
            return;
        }
        trap.line = 50;
        project.FindAndReplaceList = list;
        trap.line = 60;
        WaitCursor wait;
        LoadGrid(project.FindAndReplaceList);
        trap.line = 70;
        if (GridRows() > 1 && GridRow() >= 1)
            FillItemOnForm(project.FindAndReplaceList->Item(GridRow()));
        trap.line = 80;
        wait.Restore();
        EnableDisableControl();
    } catch (...) {
        trap.log();
    }
}

void frmMain::mnuExportList_Click()
{
    Trap trap("mnuExportList_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        common.Filter = kListFilter;
        trap.line = 20;
        common.DialogTitle = Lng(QStringLiteral("107"));
        if (common.ShowSave(this) == cdlCancel)
            return;
        trap.line = 30;
        const QString path = common.FileName;
        FindAndReplaceItems& list = RequiredObject(RequiredObject(gProject).FindAndReplaceList);
        // Text still in a cell editor is part of the list being written.
        EndGridEdit();
        if (QFileInfo(path).isFile()) {
            trap.line = 40;
            QString question = GetLngString(kGlobalMsg, QStringLiteral("1053"));
            question.replace(QStringLiteral("%s"), path);
            if (Ui().Message(this, question, UiServices::Buttons::YesNo, UiServices::Icon::None)
                != UiServices::Answer::Yes)
                return;
        }
        trap.line = 50;
        WaitCursor wait;
        ModelMessages messages(this);
        QString reason;
        if (list.ExportsList(path, &reason))
            return;
        trap.line = 60;
        // A missing folder or a refused type has been told already; any other
        // failure is told here. The writer never touched a file that was there.
        if (messages.Shown() == 0) {
            wait.Restore();
            QString text = GetLngString(kGlobalMsg, QStringLiteral("1058"));
            if (text.isEmpty())
                text = QStringLiteral("The list could not be written to %s.");
            text.replace(QStringLiteral("%s"), path);
            if (!reason.isEmpty())
                text += QStringLiteral("\n\n") + reason;
            Ui().Message(this, text, UiServices::Buttons::Ok, UiServices::Icon::Exclamation);
        }
    } catch (...) {
        trap.log();
    }
}

// The project commands of the main window (open, save, save as, the recent
// files, the close sequence) and the three browse buttons of the path boxes.
#include "FormSupport.h"
#include "ModelMessages.h"
#include "UiServices.h"
#include "frmMain.h"
#include "modMRU.h"
#include "modMain.h"
#include "modShell.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// Filter strings take the dialog's description|pattern form, and open, save and save as all set
// this one, so all three offer the same single type.
const QString kProjectFilter = QStringLiteral("Quorvane for PowerPoint [*.vnq]|*.vnq");

// Reads a message from the global message section; an empty result is possible, and the callers
// that need text in that case supply their own.
QString MsgText(const QString& key)
{
    return GetLngString(kGlobalMsg, key);
}

// Every box shown through this helper has a single OK button; only the icon differs between
// callers.
void Tell(QWidget* owner, const QString& text, UiServices::Icon icon)
{
    Ui().Message(owner, text, UiServices::Buttons::Ok, icon);
}

} // namespace

// ---------------------------------------------------------------- project files

bool frmMain::OpenProjectFile(const QString& path)
{
    // Loads into gProject and, only after a successful load, fills the form, records the path in
    // the recent list, makes it the current project file and clears the modified flag, in that
    // order. It returns false on a failed load or on any exception caught by the trap.
    Trap trap("OpenProjectFile", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        int32_t vError = 0;
        bool loaded = false;
        {
            // The braces end the messages object before any of the boxes below can appear.
            ModelMessages messages(this);
            loaded = RequiredObject(gProject).LoadProject(path, vError);
        }
        trap.line = 20;
        if (!loaded) {
            // Only error codes 1, 2 and 3 get a box here. A failed load with any other code, 0 for
            // example, returns false without a word.
            switch (vError) {
            case 1: Tell(this, QStringLiteral("File not present."), UiServices::Icon::Exclamation); break;
            case 2: Tell(this, QStringLiteral("Invalid Project File."), UiServices::Icon::Exclamation); break;
            case 3: Tell(this, QStringLiteral("Unable to load project."), UiServices::Icon::Exclamation); break;
            default: break;
            }
            return false;
        }
        trap.line = 30;
        LoadProjectOnForm();
        trap.line = 40;
        SaveMRUFileList(*this, path);
        trap.line = 50;
        SetProjectFile(path);
        trap.line = 60;
        SetIsModifed(false);
        return true;
    } catch (...) {
        trap.log();
    }
    return false;
}

// Returns true only when SaveAsProject succeeds. On failure a box is shown only if the model
// showed none while the messages object was alive, so the user never gets two boxes for one
// failure.
bool frmMain::WriteProjectFile(QString& vFilepath)
{
    Trap trap("WriteProjectFile", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        ModelMessages messages(this);
        if (RequiredObject(gProject).SaveAsProject(vFilepath, true))
            return true;
        trap.line = 20;
        // A missing folder has been told already; any other failure is told here.
        if (messages.Shown() == 0) {
            QString text = MsgText(QStringLiteral("1057"));
            if (text.isEmpty())
                text = QStringLiteral("The project could not be saved to %s.");
            // With the fallback text and a path of C:/work/a.vnq, the box reads "The project could
            // not be saved to C:/work/a.vnq."
            text.replace(QStringLiteral("%s"), vFilepath);
            Tell(this, text, UiServices::Icon::Exclamation);
        }
    } catch (...) {
        trap.log();
    }
    return false;
}

// Returns true when the caller may go on: nothing modified, a save that cleared the flag, or No.
// Cancel, a closed box, a cancelled or failed save, and an exception all return false.
bool frmMain::SaveChangesFirst()
{
    Trap trap("SaveChangesFirst", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Text still in a cell editor is an unsaved change too.
        EndGridEdit();
        if (!IsModifed())
            return true;
        trap.line = 20;
        switch (Ui().Message(this, MsgText(QStringLiteral("1048")), UiServices::Buttons::YesNoCancel,
                             UiServices::Icon::None)) {
        case UiServices::Answer::Yes:
            trap.line = 30;
            // Save and Save As each set the modified flag themselves, so the flag read afterwards
            // is the only sign of their outcome.
            if (!ProjectFile().isEmpty())
                menuSave_Click();
            else
                menuSaveAs_Click();
            // Cancelled or failed: the changes are not saved.
            return !IsModifed();
        case UiServices::Answer::No: return true;
        default: return false;
        }
    } catch (...) {
        trap.log();
    }
    return false;
}

void frmMain::mnuOpen_Click()
{
    Trap trap("mnuOpen_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 5;
        // Asked before the dialog, so that a Save As it leads to does not start
        // with the name of the project about to be opened.
        if (!SaveChangesFirst())
            return;
        trap.line = 10;
        common.FileName.clear();
        common.DefaultExt = QStringLiteral("vnq");
        common.Flags = cdlOFNFileMustExist;
        common.Filter = kProjectFilter;
        common.DialogTitle = Lng(QStringLiteral("109"));
        trap.line = 20;
        // Any non-zero result from the dialog ends the command without opening anything.
        if (common.ShowOpen(this) != 0)
            return;
        trap.line = 30;
        // The dialog sets this flag when the chosen name does not carry the default extension;
        // such a file is refused before any load is tried.
        if (common.Flags & cdlOFNExtensionDifferent) {
            Tell(this, QStringLiteral("Invalid Vantrel Project File."), UiServices::Icon::Exclamation);
            return;
        }
        trap.line = 40;
        OpenProjectFile(common.FileName);
    } catch (...) {
        trap.log();
    }
}

// The path is kept in the data of each recent-file action. Its existence is checked before the
// save question, so a vanished file never leads the user through a save first.
void frmMain::mnuDefRF_Click(int Index)
{
    Trap trap("mnuDefRF_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        if (Index < 0 || Index >= mnuDefRF.size())
            return;
        const QString path = mnuDefRF.at(Index)->data().toString();
        trap.line = 20;
        if (path.isEmpty())
            return;
        trap.line = 30;
        if (!QFileInfo(path).isFile()) {
            Tell(this, MsgText(QStringLiteral("1054")), UiServices::Icon::None);
            return;
        }
        trap.line = 40;
        if (!SaveChangesFirst())
            return;
        trap.line = 50;
        OpenProjectFile(path);
    } catch (...) {
        trap.log();
    }
}

void frmMain::menuSave_Click()
{
    Trap trap("menuSave_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // Text still in a cell editor belongs to the project being saved.
        EndGridEdit();
        FillProjectObject();
        trap.line = 20;
        if (!ProjectFile().isEmpty()) {
            QString path = ProjectFile();
            // After a failed write the project counts as not saved.
            SetIsModifed(!WriteProjectFile(path));
            return;
        }
        trap.line = 30;
        common.Filter = kProjectFilter;
        common.DialogTitle = Lng(QStringLiteral("110"));
        // A blank name is no name: as a cancel.
        if (common.ShowSave(this) != 0 || common.FileName.trimmed().isEmpty()) {
            SetIsModifed(true);
            return;
        }
        trap.line = 40;
        QString path = common.FileName;
        if (!WriteProjectFile(path)) {
            SetIsModifed(true);
            return;
        }
        trap.line = 50;
        // The path goes into the recent list and becomes the project file only after the write has
        // succeeded.
        SaveMRUFileList(*this, path);
        SetProjectFile(path);
        trap.line = 60;
        SetIsModifed(false);
    } catch (...) {
        trap.log();
    }
}

void frmMain::menuSaveAs_Click()
{
    Trap trap("menuSaveAs_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        EndGridEdit();
        FillProjectObject();
        trap.line = 20;
        common.Filter = kProjectFilter;
        common.DialogTitle = Lng(QStringLiteral("110"));
        // Unlike Save, a cancel or failure here leaves the modified flag as it was.
        if (common.ShowSave(this) == cdlCancel)
            return;
        trap.line = 30;
        if (common.FileName.trimmed().isEmpty())
            return;
        QString path = common.FileName;
        if (!WriteProjectFile(path))
            return;
        trap.line = 40;
        SetProjectFile(path);
        SetIsModifed(false);
        trap.line = 50;
        SaveMRUFileList(*this, path);
    } catch (...) {
        trap.log();
    }
}

// Cancel is set only when SaveChangesFirst returns false, and UnloadMode plays no part.
// Default.vnq is written before the question, so it holds the form's state even when the user then
// cancels the close.
void frmMain::Form_QueryUnload(bool& Cancel, int UnloadMode)
{
    Q_UNUSED(UnloadMode);
    Trap trap("Form_QueryUnload", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        EndGridEdit();
        FillProjectObject();
        trap.line = 20;
        // The state of the window for the next start, whatever the answer below.
        if (!gDataFolder.isEmpty()) {
            QString defaultProject = gDataFolder + QStringLiteral("/Default.vnq");
            RequiredObject(gProject).SaveAsProject(defaultProject, true);
        }
        trap.line = 30;
        if (!SaveChangesFirst())
            Cancel = true;
    } catch (...) {
        trap.log();
    }
}

// ---------------------------------------------------------------- file pickers

void frmMain::BrowseFileInto(Trap& trap, QLineEdit* box, const QString& filter, const QString& titleKey,
                             const QStringList& extensions, const QString& wrongTypeKey, UiServices::Icon icon)
{
    // Shared by the first and third browse buttons. The trap comes by reference, so the step
    // numbers set here show up in the caller's log. The box is filled only after both the type
    // check and the existence check pass.
    common.Filter = filter;
    common.FileName.clear();
    common.DialogTitle = Lng(titleKey);
    trap.line = 20;
    if (common.ShowOpen(this) == cdlCancel)
        return;
    trap.line = 30;
    const QString path = common.FileName;
    // Upper-casing lets ".csv" and ".Csv" both match an entry such as ".CSV".
    const QString ext = ExtensionFrom(path).toUpper();
    trap.line = 40;
    if (!extensions.contains(ext)) {
        Tell(this, MsgText(wrongTypeKey), icon);
        return;
    }
    trap.line = 50;
    if (!QFileInfo(path).isFile()) {
        Tell(this, MsgText(QStringLiteral("1008")), icon);
        return;
    }
    trap.line = 60;
    box->setText(path);
}

void frmMain::cmdBrowse1_Click()
{
    Trap trap("cmdBrowse1_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        BrowseFileInto(trap, txtLoadsearch, QStringLiteral("Tab File|*.Tab|CSV Files|*.csv|Excel Files|*.xls"),
                       QStringLiteral("106"), {QStringLiteral(".XLS"), QStringLiteral(".CSV"), QStringLiteral(".TAB")},
                       QStringLiteral("1039"), UiServices::Icon::None);
    } catch (...) {
        trap.log();
    }
}

void frmMain::cmdBrowse2_Click()
{
    Trap trap("cmdBrowse2_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // The box's current text goes in as the starting folder and is replaced only when
        // BrowseFolder returns true.
        QString folder = txtStartFolder->text();
        if (BrowseFolder(this, folder, QStringLiteral("Please select a folder:"), false, true)) {
            trap.line = 20;
            txtStartFolder->setText(folder);
        }
    } catch (...) {
        trap.log();
    }
}

void frmMain::cmdBrowse3_Click()
{
    Trap trap("cmdBrowse3_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        BrowseFileInto(trap, txtGetFileName, QStringLiteral("Text File|*.txt"), QStringLiteral("111"),
                       {QStringLiteral(".TXT")}, QStringLiteral("1037"), UiServices::Icon::Exclamation);
    } catch (...) {
        trap.log();
    }
}

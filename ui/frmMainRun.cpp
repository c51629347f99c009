// The main window's start of a run: the input checks, the count, the
// confirmation and the run itself, and the handlers of the run's events that
// write into the progress and results window.
#include "frmMain.h"

#include "FormSupport.h"
#include "HelpCommands.h"
#include "MainWindowWidgets.h"
#include "TimerX.h"
#include "UiServices.h"
#include "frmProcessingDocuments.h"
#include "modMain.h"
#include "presentation/PowerPoint.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include <limits>
#include <utility>
#include <exception>
#include <vector>

namespace {

// The section of language strings used for the texts of the progress window.
const QString kRunSection = QStringLiteral("frmProcessingDocuments");

QString RunLng(const QString& key) { return GetLngString(kRunSection, key); }

// The run window's line of the document being processed: its number, of how many, and which.
QString ProcessingLine(int32_t number, int32_t total, const QString& document)
{
    // For example, number 3, total 10 and document deck.pptx put 3 for %d, 10 for %i and deck.pptx
    // for %s in the caption.
    QString text = RunLng(QStringLiteral("lblDocChanged.caption"));
    text.replace(QStringLiteral("%d"), QString::number(number));
    text.replace(QStringLiteral("%i"), QString::number(total));
    text.replace(QStringLiteral("%s"), document);
    return text;
}

// A numbered message of the run start: exclamation icon, OK button.
void Warn(QWidget* owner, const QString& section, const char* key)
{
    Ui().Message(owner, GetLngString(section, QString::fromLatin1(key)), UiServices::Buttons::Ok,
                 UiServices::Icon::Exclamation);
}

} // namespace

// While a run goes on, nothing that the run uses may change: the commands that
// start, load, save, import, export, edit, change the language or end the
// program wait, and so do the backup commands of the progress window. Closing
// the main window is put off until the run has returned.
class frmMain::RunLock : public QObject {
public:
    // Each control's enabled state is recorded before it is disabled, so the destructor gives back
    // what was there rather than switching everything on. Null pointers are skipped.
    explicit RunLock(frmMain& window) : w(window)
    {
        // Reset here so that only a close asked for during this run is carried out after it.
        w.mRunGoingOn = true;
        w.mCloseAfterRun = false;
        for (QWidget* c : {static_cast<QWidget*>(w.cmdStartReplacing[0]), static_cast<QWidget*>(w.cmdStartReplacing[1]),
                           static_cast<QWidget*>(w.fraReplacement), static_cast<QWidget*>(w.fraFileProcess),
                           static_cast<QWidget*>(w.frmOptions)}) {
            if (!c)
                continue;
            widgets.emplace_back(c, c->isEnabled());
            c->setEnabled(false);
        }
        std::vector<QAction*> list = {w.mnuOpen,           w.menuSave,          w.menuSaveAs,
                                      w.mnuExit,           w.mnuChangeLanguage, w.mnuStartSearching,
                                      w.mnuStartReplacing, w.mnuImportList,     w.mnuExportList};
        if (w.mnuRecent)
            list.push_back(w.mnuRecent->menuAction());
        if (w.Toolbar1) {
            const auto buttons = w.Toolbar1->actions();
            // Only the first two toolbar actions are locked, and fewer if the toolbar has fewer.
            for (int i = 0; i < buttons.size() && i < 2; ++i)
                list.push_back(buttons.at(i)); // open and save
        }
        for (QAction* a : list) {
            if (!a)
                continue;
            actions.emplace_back(a, a->isEnabled());
            a->setEnabled(false);
        }
        w.installEventFilter(this);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        if (w.mProcessingDocuments)
            w.mProcessingDocuments->SetRunGoingOn(true);
    }

    // The QPointers turn null if a control or action is deleted during the run, so the restore
    // skips it instead of touching freed memory.
    ~RunLock() override
    {
        QApplication::restoreOverrideCursor();
        w.removeEventFilter(this);
        for (auto& [c, enabled] : widgets)
            if (c)
                c->setEnabled(enabled);
        for (auto& [a, enabled] : actions)
            if (a)
                a->setEnabled(enabled);
        if (w.mProcessingDocuments)
            w.mProcessingDocuments->SetRunGoingOn(false);
        w.mRunGoingOn = false;
    }

protected:
    // A Close of the main window is recorded and swallowed; returning true stops it reaching the
    // window. Every other event passes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &w && event->type() == QEvent::Close) {
            w.mCloseAfterRun = true;
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    frmMain& w;
    std::vector<std::pair<QPointer<QWidget>, bool>> widgets;
    std::vector<std::pair<QPointer<QAction>, bool>> actions;
};

// Null when no progress window has been made yet, or when the one that was made has since been
// deleted.
frmProcessingDocuments* frmMain::ProcessingWindow() const { return mProcessingDocuments; }

// ---------------------------------------------------------------- run start

void frmMain::cmdStartReplacing_Click(int Index)
{
    // Index 0 replaces and index 1 only finds. The index is kept in tempVariable, where the event
    // handlers read it to pick their captions, and the three file counters start again from zero
    // for each run.
    Trap trap("cmdStartReplacing_Click", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // One run at a time: a second start would take the first one's documents away.
        if (mRunGoingOn)
            return;
        tempVariable = static_cast<int16_t>(Index);
        TotalFileCount = 0;
        StartedFileCount = 0;
        ChangedFileCount = 0;
        gFindOnly = Index == 1;
        trap.line = 20;
        // Text still being typed in a cell belongs to the run.
        EndGridEdit();
        FillProjectObject();
        trap.line = 30;
        // Validation shows its own message for whatever it rejects.
        if (!Validation())
            return;
        trap.line = 40;
        const std::shared_ptr<Project> project = gProject;
        TotalFileCount = RequiredObject(project).GetFileToProcessFileCount();
        trap.line = 50;
        // A count of zero or below switches to the second tab, where the documents to process are
        // chosen.
        if (TotalFileCount <= 0) {
            Warn(this, kGlobalMsg, "1052");
            SSTab1->setCurrentIndex(1);
            return;
        }
        trap.line = 60;
        const QString text = GetLngString(kGlobalMsg, QStringLiteral("1001"));
        const QString title = GetLngString(kGlobalMsg, QStringLiteral("1002"));
        trap.line = 70;
        project->IsProcessCancel = false;
        trap.line = 80;
        // Help opens the help and asks again; only Yes starts the run.
        UiServices::Answer answer = UiServices::Answer::No;
        // Every Help answer opens the help and shows the same question again, so the loop ends
        // only on Yes, No or another non-Help answer.
        for (;;) {
            answer = Ui().Message(this, text, UiServices::Buttons::YesNoHelp, UiServices::Icon::Exclamation, title);
            if (answer != UiServices::Answer::Help)
                break;
            OpenHelpContents(this);
        }
        if (answer != UiServices::Answer::Yes)
            return;
        trap.line = 90;
        UnloadPowerPoint();
        trap.line = 100;
        TotalReplaceCount = 0;

        // The item list comes first, so that a list that cannot be read stops the
        // start before any progress window opens.
        trap.line = 110;
        std::shared_ptr<FindAndReplaceItems> list;
        // A list file is imported again here even though Validation already probed it. With the
        // grid as the source, list stays null and only a non-empty grid is required.
        if (optLoad[0]->isChecked()) {
            list = std::make_shared<FindAndReplaceItems>();
            if (!list->ImportList(txtLoadsearch->text())) {
                Warn(this, kGlobalMsg, "1003");
                return;
            }
            if (list->Count() == 0) {
                Warn(this, kGlobalMsg, "1055");
                return;
            }
        } else if (GridItemRows() == 0) {
            Warn(this, kGlobalMsg, "1055");
            return;
        }

        trap.line = 120;
        // Every run gets a window of its own: no trees, start time or timer of an earlier run.
        delete mProcessingDocuments.data();
        auto* window = new frmProcessingDocuments(this);
        mProcessingDocuments = window;
        window->setWindowTitle(RunLng(QStringLiteral("frmProcessingDocuments.caption")));
        window->show();
        window->raise();
        window->activateWindow();
        // With 10 documents the bar runs from 0 to 10, and each after-file report moves it one
        // step.
        window->pgbar1->setRange(0, TotalFileCount);
        window->pgbar1->setValue(0);
        window->SSTab1->setCurrentIndex(0);
        window->IsComplited = false;
        // Replace uses Caption3. Find uses Caption2 when the options ask for a count, and Caption5
        // otherwise, including when there are no options.
        if (Index == 0)
            window->lblChangesMade->setText(RunLng(QStringLiteral("lblChangesMade.Caption3")));
        else if (project->options && project->options->RequiredFindAndReplaceCount)
            window->lblChangesMade->setText(RunLng(QStringLiteral("lblChangesMade.Caption2")));
        else
            window->lblChangesMade->setText(RunLng(QStringLiteral("lblChangesMade.Caption5")));
        window->cmdOK->setText(RunLng(QStringLiteral("cmdOK.CANCELcaption")));
        window->lblDocChanged->setText(ProcessingLine(0, TotalFileCount, QStringLiteral("0 Document Processed")));

        trap.line = 130;
        {
            // The lock lives only for the Replacement or Search call. Its destructor restores the
            // controls and the cursor before the window's end state is checked below.
            RunLock lock(*this);
            if (Index == 0)
                project->Replacement(list, nullptr);
            else
                project->Search(list, nullptr);
        }

        trap.line = 140;
        // The member is read again because the window may have been deleted while the run went on.
        if (frmProcessingDocuments* done = mProcessingDocuments) {
            if (done->tmrelapsedSecsX)
                done->tmrelapsedSecsX->Enabled(false);
            // A run that ended without its closing step (no document reached the
            // window) must still let the window be closed.
            if (!done->IsComplited) {
                done->IsComplited = true;
                done->cmdOK->setText(RunLng(QStringLiteral("cmdOK.OKcaption")));
            }
        }
        trap.line = 150;
        if (mCloseAfterRun) {
            mCloseAfterRun = false;
            // The close is queued so that it happens after this handler has returned and the lock
            // is gone; the flag is cleared first.
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        }
    } catch (...) {
        trap.log();
    }
}

// Checks the item source first and the documents second. Each rejection shows one message and
// returns false. Most also switch to the relevant tab and focus the button that fixes it.
bool frmMain::Validation()
{
    Trap trap("Validation", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        if (optLoad[0]->isChecked()) {
            bool failed = true;
            trap.line = 20;
            // ValidateFile returns 0 for an empty path, 2 for a path that is not a file or has no
            // extension, 3 for an extension not in the list, and 4 for success.
            switch (ValidateFile(txtLoadsearch->text(), QStringLiteral(".CSV;.TAB;.XLS"), txtLoadsearch)) {
            case 0: Warn(this, kGlobalMsg, "1043"); break;
            case 2: Warn(this, kGlobalMsg, "1044"); break;
            case 3: Warn(this, kGlobalMsg, "1045"); break;
            default: failed = false; break;
            }
            trap.line = 30;
            if (!failed) {
                // The probe import makes an unreadable or empty list stop the start here, before
                // the confirmation question.
                FindAndReplaceItems probe;
                if (!probe.ImportList(txtLoadsearch->text())) {
                    Warn(this, kGlobalMsg, "1056");
                    failed = true;
                } else if (probe.Count() == 0) {
                    Warn(this, kGlobalMsg, "1055");
                    failed = true;
                }
            }
            trap.line = 40;
            if (failed) {
                SSTab1->setCurrentIndex(0);
                cmdBrowse1->setFocus();
                return false;
            }
        } else if (GridItemRows() == 0) {
            trap.line = 50;
            Warn(this, kGlobalMsg, "1055");
            SSTab1->setCurrentIndex(0);
            cmdAdd->setFocus();
            return false;
        }

        trap.line = 60;
        if (optFileProcess[0]->isChecked()) {
            // ValidateFolder returns 0 for an empty path, 1 for a path that does not exist, and 4
            // otherwise.
            switch (ValidateFolder(txtStartFolder->text(), txtStartFolder)) {
            case 0:
                Warn(this, kGlobalMsg, "1046");
                SSTab1->setCurrentIndex(1);
                cmdBrowse2->setFocus();
                return false;
            case 1: Warn(this, kGlobalMsg, "1047"); return false;
            default: break;
            }
        } else {
            trap.line = 70;
            const int32_t code = ValidateFile(txtGetFileName->text(), QStringLiteral(".TXT"), txtGetFileName);
            switch (code) {
            case 0:
            case 2:
                Warn(this, kGlobalMsg, code == 0 ? "1049" : "1050");
                SSTab1->setCurrentIndex(1);
                cmdBrowse3->setFocus();
                return false;
            case 3: Warn(this, kGlobalMsg, "1051"); return false;
            default: break;
            }
        }
        trap.line = 80;
        return true;
    } catch (...) {
        trap.log();
    }
    return false;
}

// The widget parameter is not used. For example, deck.txt checked against ".TXT" gives 4, and
// deck.doc gives 3. An exception gives 0, the same as an empty path.
int32_t frmMain::ValidateFile(const QString& vPath, const QString& vExtensions, QWidget*)
{
    Trap trap("ValidateFile", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        if (vPath.isEmpty())
            return 0;
        trap.line = 20;
        if (!QFileInfo(vPath).isFile())
            return 2;
        trap.line = 30;
        const QString extension = ExtensionFrom(vPath).toUpper();
        if (extension.isEmpty())
            return 2;
        trap.line = 40;
        // The list is split at each ';', so ".CSV;.TAB;.XLS" gives three entries, each compared in
        // upper case.
        for (const QString& allowed : vExtensions.split(QLatin1Char(';')))
            if (extension == allowed.toUpper())
                return 4;
        return 3;
    } catch (...) {
        trap.log();
    }
    return 0;
}

int32_t frmMain::ValidateFolder(const QString& vPath, QWidget*)
{
    Trap trap("ValidateFolder", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        if (vPath.isEmpty())
            return 0;
        trap.line = 20;
        if (!QFileInfo::exists(vPath))
            return 1;
        return 4;
    } catch (...) {
        trap.log();
    }
    return 0;
}

// Only an instance that is already running is asked to quit, with its alerts turned off first. Any
// exception is dropped, so a failure here never stops the run.
void frmMain::UnloadPowerPoint()
{
    // Whatever goes wrong here must not keep the run from starting.
    try {
        if (auto running = pp::Application::Running()) {
            running->SetDisplayAlerts(0);
            running->Quit();
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------- the run's events

void frmMain::mProject_BeforFileProcess(const QString& vFilepath)
{
    // StartedFileCount counts the documents begun. It also drives the finishing test in the
    // after-file handler.
    Trap trap("mProject_BeforFileProcess", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        ++StartedFileCount;
        trap.line = 20;
        const QString text = ProcessingLine(StartedFileCount, TotalFileCount, vFilepath);
        trap.line = 30;
        if (frmProcessingDocuments* w = mProcessingDocuments)
            w->lblDocChanged->setText(text);
    } catch (...) {
        trap.log();
    }
}

// Status 1 goes to the changed tree, 2 to the not-changed tree and 0 to the errors tree. Any other
// status still moves the bar and updates the totals, but adds no node.
void frmMain::mProject_AfterFileProcess(const std::shared_ptr<CounterStatuses>& vStatus)
{
    Trap trap("mProject_AfterFileProcess", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        // The project connected to this form is used when there is one; otherwise the global
        // project.
        const std::shared_ptr<Project> project = mProject ? mProject : gProject;
        RequiredObject(project);
        frmProcessingDocuments* w = mProcessingDocuments;
        if (w)
            w->pgbar1->setValue(qMin(w->pgbar1->value() + 1, w->pgbar1->maximum()));
        trap.line = 20;
        const int32_t status = RequiredObject(vStatus).FileStausAfterProcess;
        ResultTree* tree = nullptr;
        if (w) {
            if (status == 1)
                tree = w->trvChangedFiles;
            else if (status == 2)
                tree = w->trvNotChangedFiles;
            else if (status == 0)
                tree = w->trvErrors;
        }
        trap.line = 30;
        // A document keeps one node per tree; a failure here only costs the node.
        QModelIndex document;
        if (tree) {
            try {
                // A second report for the same file reuses its node. ChangedFileCount rises only
                // when a new node is made in the changed tree.
                document = tree->FindNode(vStatus->FileName);
                if (!document.isValid()) {
                    document = tree->AddNode(vStatus->FileName);
                    tree->SetKey(document, vStatus->FileName);
                    if (status == 1)
                        ++ChangedFileCount;
                }
            } catch (...) {
            }
        }
        trap.line = 40;
        if (status == 1) {
            // One node per item, whose location texts come from the record when
            // shown; the items reach the tree together, also those before a failure.
            std::vector<std::shared_ptr<const CounterStatus>> items;
            const int32_t count = vStatus->Count();
            // A negative count reserves nothing and the loop below does not run.
            items.reserve(static_cast<size_t>(std::max(count, 0)));
            std::exception_ptr failure;
            try {
                // Items are numbered from 1 to count.
                for (int32_t i = 1; i <= count; ++i) {
                    const std::shared_ptr<CounterStatus> item = vStatus->Item(i);
                    RequiredObject(item);
                    items.push_back(item);
                    for (int l = 0; l < kLocationCount; ++l) {
                        const int32_t counter = item->Count(static_cast<Location>(l));
                        // A counter of -1 adds nothing to the total.
                        if (counter == -1)
                            continue;
                        // The sum is taken in 64 bits. For example, 2147483640 plus 10 is
                        // 2147483650, which is above the 32-bit maximum, so the overflow error is
                        // thrown and TotalReplaceCount stays 2147483640.
                        const int64_t total = static_cast<int64_t>(TotalReplaceCount) + counter;
                        if (total > std::numeric_limits<int32_t>::max() || total < std::numeric_limits<int32_t>::min())
                            throw VbError(6, QStringLiteral("Overflow"));
                        TotalReplaceCount = static_cast<int32_t>(total);
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
            // Items read before a failure still reach the tree, and only then is the failure
            // thrown on.
            if (tree)
                tree->AddChildren(document, items, project->IsReqCount);
            if (failure)
                std::rethrow_exception(failure);
        } else if (status == 0) {
            trap.line = 50;
            if (tree)
                tree->AddChild(document, vStatus->mError);
        }
        trap.line = 60;
        QString totals;
        // Replace shows Caption. Find shows Caption1 when the project asks for a count, and
        // Caption4 otherwise.
        if (tempVariable == 0)
            totals = RunLng(QStringLiteral("lblChangesMade.Caption"));
        else if (project->IsReqCount)
            totals = RunLng(QStringLiteral("lblChangesMade.Caption1"));
        else
            totals = RunLng(QStringLiteral("lblChangesMade.Caption4"));
        totals.replace(QStringLiteral("%d"), QString::number(TotalReplaceCount));
        if (w)
            w->lblChangesMade->setText(totals);
        trap.line = 70;
        // The run's closing text appears on a cancel, or when the number of documents started
        // equals the total, for example 10 of 10.
        if (project->IsProcessCancel || StartedFileCount == TotalFileCount) {
            // caption2 is used for a find and caption1 for a replace, each with the changed count
            // for %d and the total for %i.
            QString closing = RunLng(tempVariable == 1 ? QStringLiteral("lblDocChanged.caption2")
                                                       : QStringLiteral("lblDocChanged.caption1"));
            closing.replace(QStringLiteral("%d"), QString::number(ChangedFileCount));
            closing.replace(QStringLiteral("%i"), QString::number(TotalFileCount));
            if (w) {
                w->lblDocChanged->setText(closing);
                w->IsComplited = true;
                w->pgbar1->setValue(w->pgbar1->maximum());
                w->cmdOK->setText(RunLng(QStringLiteral("cmdOK.OKcaption")));
            }
        }
    } catch (...) {
        // Back to the run, which logs it as the failure of this document's report.
        throw VbError(trap.number(), trap.text(), QStringLiteral("AfterFileProcess"));
    }
}

void frmMain::mProject_ProcessCancel()
{
    Trap trap("mProject_ProcessCancel", ObjectKind::Form, "frmMain");
    try {
        trap.line = 10;
        const std::shared_ptr<Project> project = mProject ? mProject : gProject;
        frmProcessingDocuments* w = mProcessingDocuments;
        // The bar is filled and the window marked complete only when the project's cancel flag is
        // set. The button text is reset whenever a window exists.
        if (project && project->IsProcessCancel && w) {
            w->pgbar1->setValue(w->pgbar1->maximum());
            w->IsComplited = true;
        }
        trap.line = 20;
        if (w)
            w->cmdOK->setText(RunLng(QStringLiteral("cmdOK.OKcaption")));
    } catch (...) {
        trap.log();
    }
}

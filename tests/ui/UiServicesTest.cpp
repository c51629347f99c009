// The real window services: how the file dialogs and message boxes they open
// are set up, and what a box answers when it is dismissed. Every modal window
// is found from a timer and answered with the keyboard or the mouse, as a user
// would answer it.
#include "CommonDialog.h"
#include "FakeUiServices.h"
#include "frmMain.h"
#include "modMain.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

namespace {

// The title message boxes are expected to show when the caller gives none.
const QString kTitle = QStringLiteral("Quorvane For PowerPoint 2.1");

// Hands each modal window that opens to the next step, in order. A step runs
// from a timer of its own, so that a modal window it opens in turn is found
// too. A window beyond the steps, or one still open long after its step, is
// rejected and counted.
class ModalSteps : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    // Construct this before the call that opens the window: that call blocks in its own event
    // loop, and the 10 ms timer fires inside it.
    explicit ModalSteps(QList<Step> steps)
        : mSteps(std::move(steps))
    {
        connect(&mTimer, &QTimer::timeout, this, &ModalSteps::tick);
        mTimer.start(10);
    }

    // Steps handed out so far, in the order given.
    int taken = 0;
    // Windows that found no step, or stayed open more than 5 s after their step.
    int unexpected = 0;

private:
    void tick()
    {
        // Only the topmost modal window is handled; one below it is reached once the upper one
        // closes.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The same window is still open: after 5000 ms it is counted and rejected. The clock
        // restarts, so it is rejected again only after another 5 s.
        if (modal == mCurrent) {
            if (mSince.elapsed() > 5000) {
                ++unexpected;
                Reject(modal);
                mSince.restart();
            }
            return;
        }
        // mCurrent is a QPointer and turns null when the window is destroyed, so a later window at
        // the same address is not taken for it.
        mCurrent = modal;
        mSince.start();
        Step step;
        // With the steps used up, step stays empty and the window is rejected below.
        if (taken < mSteps.size())
            step = mSteps[taken++];
        // With modal as the context object, the call is dropped if the window is destroyed before
        // it runs.
        QTimer::singleShot(0, modal, [this, modal, step] {
            if (step) {
                step(modal);
            } else {
                ++unexpected;
                Reject(modal);
            }
        });
    }

    static void Reject(QWidget* modal)
    {
        // A QDialog is rejected so that its exec returns Rejected; any other window is simply
        // closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    QList<Step> mSteps;
    QTimer mTimer;
    QPointer<QWidget> mCurrent;
    QElapsedTimer mSince;
};

// Keys go where the user's keyboard goes: the focus widget, when it lies in the window.
QWidget* KeyTarget(QWidget* window)
{
    QWidget* focus = QApplication::focusWidget();
    // When there is no focus widget, or it lies outside the window, the keys go to the window
    // itself.
    return focus && window->isAncestorOf(focus) ? focus : window;
}

// shown is set only once a real message box was read, so a test can tell that none appeared.
struct BoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Escape goes through the box's key handling; CloseButton closes its window handle as the title
// bar would.
enum class Dismiss { Escape, CloseButton };

// Reads the message box, then dismisses it without choosing a button.
ModalSteps::Step Dismissed(BoxSeen& seen, Dismiss how = Dismiss::Escape)
{
    return [&seen, how](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A window that is not a message box is closed unread, which leaves seen.shown false and
        // fails the test.
        if (!box) {
            modal->close();
            return;
        }
        // Read before dismissing, because the box is gone once it answers.
        seen = {true, box->windowTitle(), box->text(), box->standardButtons(), box->icon()};
        if (how == Dismiss::Escape)
            QTest::keyClick(KeyTarget(box), Qt::Key_Escape);
        else
            box->windowHandle()->close(); // as the title bar's close button does
    };
}

struct DialogSeen {
    bool shown = false;
    QString title;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    bool confirmsOverwrite = false;
    QString directory;
    QStringList nameFilters;
    QStringList selected;
};

DialogSeen Read(QFileDialog* dialog)
{
    // The directory is canonical so it compares equal to folder()'s canonical paths even when the
    // temporary folder sits behind a symbolic link.
    return {true,
            dialog->windowTitle(),
            dialog->acceptMode(),
            dialog->fileMode(),
            !dialog->testOption(QFileDialog::DontConfirmOverwrite),
            QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
            dialog->nameFilters(),
            dialog->selectedFiles()};
}

// Reads the file dialog, then types `path` into its name box and clicks its
// accept button; with no path it is cancelled with Escape.
ModalSteps::Step FileChosen(DialogSeen& seen, const QString& path = {})
{
    return [&seen, path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        seen = Read(dialog);
        if (path.isEmpty()) {
            QTest::keyClick(KeyTarget(dialog), Qt::Key_Escape);
            return;
        }
        // These are the object names of the children of Qt's widget-based file dialog; when they
        // are missing, the dialog is rejected and the call returns cdlCancel.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* accept = nullptr;
        if (buttons)
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    accept = qobject_cast<QPushButton*>(b);
        if (!name || !accept) {
            dialog->reject();
            return;
        }
        // Selecting all and deleting clears the offered name before the path is typed.
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        QTest::keyClicks(name, path);
        QTest::mouseClick(accept, Qt::LeftButton);
    };
}

// Empty for a path that does not exist.
QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// A project with the custom properties the window reads and one find-and-replace entry.
std::shared_ptr<Project> NewProject()
{
    auto p = std::make_shared<Project>();
    p->CustomProperies->Add(QStringLiteral("FindAndReplaceFilePath"), QString());
    p->CustomProperies->Add(QStringLiteral("FindAndReplaceListSource"), QStringLiteral("INTERNAL"));
    p->CustomProperies->Add(QStringLiteral("LANG"), QStringLiteral("English.lng"));
    auto o = std::make_shared<OptionSetting>();
    o->InSlides = true;
    p->FindAndReplaceList->Add(QStringLiteral("Acme"), QStringLiteral("Zenith"), o, p);
    return p;
}

} // namespace

class UiServicesTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    // One error log folder for the whole test case; cleanup empties and checks it after each test.
    QTemporaryDir logDir;
    // Recreated in init, so no test sees another's folders.
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->path() + QLatin1Char('/') + name; }

    // A folder of its own under the test's folder; its canonical path.
    QString folder(const QString& name) const
    {
        // Created first, because canonicalFilePath gives an empty string for a missing path.
        QDir().mkpath(path(name));
        return Canonical(path(name));
    }

private slots:
    void initTestCase()
    {
        MuteOffscreenWarnings();
        SetUiServices(nullptr);
        SetErrorLogFolder(logDir.path());
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        SetProgramFolder(QStringLiteral(QV_BUILD_UI_DIR));
        gLangFile = QStringLiteral("English.lng");
        gDataFolder = folder(QStringLiteral("appdata"));
        gProject = NewProject();
    }

    void cleanup()
    {
        gProject.reset();
        gDataFolder.clear();
        SetProgramFolder(QString());
        // Any error logged during the test fails it, with the entries as the message.
        const QStringList left = TakeErrorLog(logDir.path());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    // ------------------------------------------------------------ file dialogs

    void fileDialogIsSetUpFromTheCommonDialog_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("nameFilters");
        QTest::addColumn<bool>("confirmsOverwrite");
        // Each description|pattern pair becomes one Qt name filter "description (pattern)".
        QTest::newRow("save, the dialog asks before replacing")
            << true << int(cdlOFNOverwritePrompt) << "Quorvane for PowerPoint [*.vnq]|*.vnq"
            << QStringList{"Quorvane for PowerPoint [*.vnq] (*.vnq)"} << true;
        QTest::newRow("save, the program asks itself")
            << true << 0 << "CSV Files|*.csv|TAB Files|*.Tab|Excel File|*.xls"
            << QStringList{"CSV Files (*.csv)", "TAB Files (*.Tab)", "Excel File (*.xls)"} << false;
        // An open dialog is expected to use ExistingFile mode.
        QTest::newRow("open") << false << int(cdlOFNFileMustExist) << "Tab File|*.Tab|CSV Files|*.csv|Excel Files|*.xls"
                              << QStringList{"Tab File (*.Tab)", "CSV Files (*.csv)", "Excel Files (*.xls)"} << false;
        // A filter already in Qt's ";;" form is passed through as its parts.
        QTest::newRow("a filter already in Qt's form")
            << false << 0 << "Text File (*.txt);;Decks (*.pptx *.ppt)"
            << QStringList{"Text File (*.txt)", "Decks (*.pptx *.ppt)"} << false;
    }

    void fileDialogIsSetUpFromTheCommonDialog()
    {
        QFETCH(bool, save);
        QFETCH(int, flags);
        QFETCH(QString, filter);
        QFETCH(QStringList, nameFilters);
        QFETCH(bool, confirmsOverwrite);
        const QString jobs = folder(QStringLiteral("jobs"));
        CommonDialog common;
        common.FileName = jobs + QStringLiteral("/Offered.txt");
        common.DialogTitle = QStringLiteral("Pick one");
        common.Filter = filter;
        common.Flags = flags;

        DialogSeen seen;
        ModalSteps steps({FileChosen(seen)});
        // No path is given, so the step cancels with Escape after reading the setup and the call
        // returns cdlCancel.
        QCOMPARE(save ? common.ShowSave(nullptr) : common.ShowOpen(nullptr), cdlCancel);
        QVERIFY(seen.shown);
        QCOMPARE(steps.unexpected, 0);
        QCOMPARE(seen.title, QStringLiteral("Pick one"));
        QCOMPARE(seen.mode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(seen.fileMode, save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Only save dialogs are checked for overwrite confirmation.
        if (save)
            QCOMPARE(seen.confirmsOverwrite, confirmsOverwrite);
        QCOMPARE(seen.nameFilters, nameFilters);
        // The dialog starts in the folder of the offered FileName, with that file selected.
        QCOMPARE(seen.directory, jobs);
        QCOMPARE(seen.selected, QStringList{jobs + QStringLiteral("/Offered.txt")});
    }

    // A dialog offered no name starts where the last chosen file lies, not
    // where the last dialog happened to look.
    void dialogWithoutANameStartsInTheFolderOfTheLastChoice()
    {
        const QString chosenIn = folder(QStringLiteral("chosen"));
        const QString lookedIn = folder(QStringLiteral("looked"));
        CommonDialog common;
        common.Filter = QStringLiteral("CSV Files|*.csv");

        DialogSeen first, second, third;
        // The three steps answer the three calls below in order: choose, cancel, cancel.
        ModalSteps steps({FileChosen(first, chosenIn + QStringLiteral("/list.csv")), FileChosen(second),
                          FileChosen(third)});
        // The chosen file makes chosenIn the last folder.
        QCOMPARE(common.ShowSave(nullptr), 0);
        QCOMPARE(common.FileName, chosenIn + QStringLiteral("/list.csv"));

        // A name is offered, so the dialog starts in its folder; the cancel leaves the last folder
        // unchanged.
        common.FileName = lookedIn + QStringLiteral("/other.csv");
        QCOMPARE(common.ShowSave(nullptr), cdlCancel);
        QCOMPARE(second.directory, lookedIn);

        // With no name, the dialog starts in the last chosen folder (chosenIn), not in lookedIn
        // where the cancelled dialog looked.
        common.FileName.clear();
        QCOMPARE(common.ShowOpen(nullptr), cdlCancel);
        QVERIFY(third.shown);
        QCOMPARE(third.directory, chosenIn);
        QCOMPARE(steps.unexpected, 0);
    }

    // Exporting onto an existing file: the program's own question is the only
    // one, and dismissing it writes nothing.
    void exportOntoAnExistingFileAsksOnce()
    {
        const QString existing = folder(QStringLiteral("lists")) + QStringLiteral("/list.csv");
        WriteFile(existing, "old");
        frmMain w;
        DialogSeen dialog;
        BoxSeen box;
        // Were the file dialog to ask about overwriting as well, that extra box would take the
        // Dismissed step and the program's own question would be counted unexpected.
        ModalSteps steps({FileChosen(dialog, existing), Dismissed(box)});
        w.mnuExportList->trigger();

        QVERIFY(dialog.shown);
        QCOMPARE(dialog.mode, QFileDialog::AcceptSave);
        // The dialog's own confirmation is off because the program asks itself.
        QVERIFY(!dialog.confirmsOverwrite);
        QVERIFY(box.shown);
        QCOMPARE(box.text, "The file " + existing + " already exists. Do you want to replace it?");
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.title, kTitle);
        QCOMPARE(steps.unexpected, 0);
        // Escape on the Yes/No question answers No, so the old bytes stay.
        QCOMPARE(ReadFile(existing), QByteArray("old"));
    }

    // ------------------------------------------------------------ message boxes

    void messageBoxFollowsTheCaller_data()
    {
        QTest::addColumn<bool>("defaults");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("dismiss");
        QTest::addColumn<QMessageBox::StandardButtons>("shownButtons");
        QTest::addColumn<QMessageBox::Icon>("shownIcon");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<int>("answer");
        using B = UiServices::Buttons;
        using I = UiServices::Icon;
        using A = UiServices::Answer;
        using M = QMessageBox;
        // The dismiss method is stored in the data table as an int.
        const int esc = int(Dismiss::Escape);
        const int close = int(Dismiss::CloseButton);
        // With only owner and text: an OK button, no icon and kTitle; dismissing answers Ok.
        QTest::newRow("by default") << true << 0 << 0 << QString() << esc << M::StandardButtons(M::Ok) << M::NoIcon
                                    << kTitle << int(A::Ok);
        // Closing a box that has only OK still answers Ok.
        QTest::newRow("OK, critical, closed") << false << int(B::Ok) << int(I::Critical) << QString() << close
                                              << M::StandardButtons(M::Ok) << M::Critical << kTitle << int(A::Ok);
        // Escape on OK and Cancel answers Cancel, and a given title replaces kTitle.
        QTest::newRow("OK and Cancel, information, own title")
            << false << int(B::OkCancel) << int(I::Information) << "Own title" << esc << (M::Ok | M::Cancel)
            << M::Information << "Own title" << int(A::Cancel);
        // Escape on Yes and No answers No.
        QTest::newRow("Yes and No, question") << false << int(B::YesNo) << int(I::Question) << QString() << esc
                                              << (M::Yes | M::No) << M::Question << kTitle << int(A::No);
        QTest::newRow("Yes, No and Cancel") << false << int(B::YesNoCancel) << int(I::None) << QString() << esc
                                            << (M::Yes | M::No | M::Cancel) << M::NoIcon << kTitle << int(A::Cancel);
        // Closing a Yes/No/Cancel box answers Cancel, as Escape does.
        QTest::newRow("Yes, No and Cancel, closed")
            << false << int(B::YesNoCancel) << int(I::None) << QString() << close << (M::Yes | M::No | M::Cancel)
            << M::NoIcon << kTitle << int(A::Cancel);
        // Exclamation is shown as Qt's Warning icon; Escape with Yes, No and Help answers No.
        QTest::newRow("Yes, No and Help, exclamation, own title")
            << false << int(B::YesNoHelp) << int(I::Exclamation) << "Start Processing" << esc
            << (M::Yes | M::No | M::Help) << M::Warning << "Start Processing" << int(A::No);
    }

    void messageBoxFollowsTheCaller()
    {
        QFETCH(bool, defaults);
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(int, dismiss);
        QFETCH(QMessageBox::StandardButtons, shownButtons);
        QFETCH(QMessageBox::Icon, shownIcon);
        QFETCH(QString, shownTitle);
        QFETCH(int, answer);
        // A shown window for the box to be parented to.
        QWidget owner;
        owner.show();
        BoxSeen seen;
        ModalSteps steps({Dismissed(seen, static_cast<Dismiss>(dismiss))});
        const QString text = QStringLiteral("Something to tell");
        // Message blocks until the box is answered; the step answers it from within the box's
        // event loop.
        const UiServices::Answer got =
            defaults ? Ui().Message(&owner, text)
                     : Ui().Message(&owner, text, static_cast<UiServices::Buttons>(buttons),
                                    static_cast<UiServices::Icon>(icon), title);
        QVERIFY(seen.shown);
        QCOMPARE(steps.unexpected, 0);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.buttons, shownButtons);
        QCOMPARE(seen.icon, shownIcon);
        QCOMPARE(seen.title, shownTitle);
        QCOMPARE(int(got), answer);
    }

    // Closing the window with unsaved changes asks; Escape on the question
    // keeps the window open with its changes.
    void escapeOnTheSaveQuestionKeepsTheWindowOpen()
    {
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ClickTab(w.SSTab1, 1);
        QTest::mouseClick(w.txtStartFolder, Qt::LeftButton);
        // The click put focus in txtStartFolder, so the typed text lands there and marks the
        // project modified.
        QTest::keyClicks(KeyTarget(&w), QStringLiteral("/decks"));
        QVERIFY(w.IsModifed());

        BoxSeen box;
        ModalSteps steps({Dismissed(box)});
        // close() returns false when the window refuses to close; answering the question with
        // Escape must refuse.
        QVERIFY(!w.windowHandle()->close());

        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("The project has changed. Do you want to save the changes?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.title, kTitle);
        QCOMPARE(steps.unexpected, 0);
        QVERIFY(w.isVisible());
        QVERIFY(w.IsModifed());
        QCOMPARE(w.txtStartFolder->text(), QStringLiteral("/decks"));
        // Nothing was saved, so the project still has no file.
        QCOMPARE(w.ProjectFile(), QString());
    }

    // The run's confirmation carries its own title; dismissing it starts nothing.
    void runConfirmationCarriesItsTitle()
    {
        const QString decks = folder(QStringLiteral("decks"));
        WriteFile(decks + QStringLiteral("/a.pptx"), "not opened");
        ProjectOptions& o = *gProject->options;
        // The options point the run at decks as its folder source, with *.Ppt* as the allowed
        // extensions.
        o.ComaSepAllowedExtensions = QStringLiteral("*.Ppt*");
        o.FileToProcessSourceType = 0;
        o.FileToProcessFolderPath = decks;
        frmMain w;
        w.show();

        BoxSeen box;
        ModalSteps steps({Dismissed(box)});
        w.mnuStartSearching->trigger();

        QVERIFY(box.shown);
        QCOMPARE(box.title, QStringLiteral("Start Processing"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Help);
        // The run's confirmation uses the Warning icon.
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(steps.unexpected, 0);
        // Dismissing the question answers No, so no processing window is opened.
        QVERIFY(!w.ProcessingWindow());
    }
};

QTEST_MAIN(UiServicesTest)
#include "UiServicesTest.moc"

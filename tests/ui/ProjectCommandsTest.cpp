// The main window's file commands: open, save, save as, recent files, closing,
// the browse buttons and the list import and export, with dialogs and message
// boxes answered by the fake window services.
#include "Child.h"
#include "FakeUiServices.h"
#include "ListFile.h"
#include "MainWindowWidgets.h"
#include "frmMain.h"
#include "modMRU.h"
#include "modMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QToolButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The application title. It names the settings store that holds the recent-file keys, so Stored
// reads what the window writes, and every expected window title ends with it after " - ".
const QString kTitle = QStringLiteral("Quorvane For PowerPoint 2.1");

// Builds an in-memory project with the three custom properties the window reads, and the list
// source set to "INTERNAL". Each find text becomes an item whose replacement is the text plus
// "-new" and whose options have InSlides set. For example, {"Acme"} gives one item, Acme →
// Acme-new, searched in slides.
std::shared_ptr<Project> NewProject(const QStringList& finds = {})
{
    auto p = std::make_shared<Project>();
    // The order of these Add calls fixes the 1-based indexes the tests use. Item(1) is the list
    // file path, read back as "List", and Item(2) is the list source, switched to "EXTERNAL" in
    // one test.
    p->CustomProperies->Add(QStringLiteral("FindAndReplaceFilePath"), QString());
    p->CustomProperies->Add(QStringLiteral("FindAndReplaceListSource"), QStringLiteral("INTERNAL"));
    p->CustomProperies->Add(QStringLiteral("LANG"), QStringLiteral("English.lng"));
    for (const QString& f : finds) {
        auto o = std::make_shared<OptionSetting>();
        o->InSlides = true;
        p->FindAndReplaceList->Add(f, f + QStringLiteral("-new"), o, p);
    }
    return p;
}

// Writes a project holding items with these find texts; gives the written path.
QString WriteProject(QString path, const QStringList& finds)
{
    auto p = NewProject(finds);
    // A failed save gives an empty path, so a later load or compare of that path fails in the test
    // instead of passing on a stale file.
    if (!p->SaveAsProject(path, true))
        return {};
    return path;
}

// The find texts of the project stored in a file; "unreadable" when it cannot be loaded.
QStringList StoredFinds(const QString& path)
{
    auto p = std::make_shared<Project>();
    int32_t error = 0;
    // The error code is not looked at. Any load failure becomes one sentinel entry, so a
    // comparison with the expected find texts fails and names the cause.
    if (!p->LoadProject(path, error))
        return {QStringLiteral("unreadable")};
    QStringList finds;
    for (const auto& item : *p->FindAndReplaceList)
        finds << item->FindWhat;
    return finds;
}

// Reads the global project the window works on, so it shows what an open, import or cell edit put
// there, not a copy kept by the test.
QStringList CurrentFinds()
{
    QStringList finds;
    for (const auto& item : *gProject->FindAndReplaceList)
        finds << item->FindWhat;
    return finds;
}

// Reads key MRUFiles/<key> from the per-user INI store the window uses; a missing key gives an
// empty string. The keys follow the order of recording: opening a, b, a leaves keys 0 to 2 as a,
// b, a, while the menu shows each path once, newest first.
QString Stored(int key)
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"), kTitle)
        .value(QStringLiteral("MRUFiles/%1").arg(key))
        .toString();
}

// The texts of the recent-file entries the menu shows.
QStringList Shown(const frmMain& w)
{
    // Only visible actions count, so unused or repeated slots are left out. With nothing recorded,
    // the single visible entry is the "(Empty)" placeholder.
    QStringList texts;
    for (const QAction* a : w.mnuDefRF)
        if (a->isVisible())
            texts << a->text();
    return texts;
}

// The expected menu text: an accelerator "&n", four spaces, then the path with each '&' doubled so
// Qt shows it literally. For example, Entry(1, "/d/R&D.vnq") gives "&1    /d/R&&D.vnq".
QString Entry(int n, const QString& path)
{
    QString shown = path;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1    ").arg(n) + shown;
}

} // namespace

// Each test slot gets a fresh temporary folder, project and recent-file store from init(). The
// fake window services are installed once for the whole run. cleanup() fails any test that leaves
// error-log entries it did not take itself.
class ProjectCommandsTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    // Records every message box and file request. It answers questions from the queued answers,
    // and dialogs from fileToChoose or folderToChoose; an empty one acts as a cancelled dialog
    // throughout these tests.
    FakeUiServices fake;
    // One error-log folder for the whole run. TakeLog removes what it returns: tests that expect
    // failures take their entries, so cleanup still sees none.
    QTemporaryDir logDir;
    // Held by pointer so init() can replace it with a new folder per test. The old one is deleted
    // along with its files.
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->path() + QLatin1Char('/') + name; }

    // Requires exactly one message with this text, icon and an Ok button. It then clears the list,
    // so later checks in the same test start from no messages.
    void expectOneMessage(const QString& text, UiServices::Icon icon)
    {
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages.front().text, text);
        QCOMPARE(fake.messages.front().icon, icon);
        QCOMPARE(fake.messages.front().buttons, UiServices::Buttons::Ok);
        fake.messages.clear();
    }

    QStringList TakeLog() { return TakeErrorLog(logDir.path()); }

    // The text for a key in the "global msg" section of the current language file. Tests compare
    // with it, not with literal wording, so they follow whatever the language file says.
    static QString Msg(const char* key) { return GetLngString(QStringLiteral("global msg"), QString::fromLatin1(key)); }

private slots:
    // Installed before any window is built, so every message box and dialog in every slot goes to
    // the fake.
    void initTestCase()
    {
        SetUiServices(&fake);
        SetErrorLogFolder(logDir.path());
    }

    // Sets the globals each window reads at construction: the program folder, the language file
    // and a data folder inside the fresh temporary folder. Default.vnq, written on close,
    // therefore lands where closingWithoutChanges reads it.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        SetProgramFolder(QStringLiteral(QV_BUILD_UI_DIR));
        gLangFile = QStringLiteral("English.lng");
        gDataFolder = path(QStringLiteral("appdata"));
        QDir().mkpath(gDataFolder);
        // Every test starts from one item, "Acme". Many checks rely on it to prove a failed
        // command left the project alone.
        gProject = NewProject({QStringLiteral("Acme")});
        fake.messages.clear();
        fake.answers.clear();
        fake.fileRequests.clear();
        fake.fileToChoose.clear();
        fake.folderToChoose.clear();
        // Clears the recent-file group so paths recorded by one test never appear in the next
        // test's menu or Stored() checks.
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"), kTitle)
            .remove(QStringLiteral("MRUFiles"));
    }

    // Clears the globals before checking the log, so a failed check here still leaves no project
    // or folder for the next slot.
    void cleanup()
    {
        gProject.reset();
        gDataFolder.clear();
        SetProgramFolder(QString());
        // No trapped failure along the way.
        const QStringList left = TakeLog();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    // ------------------------------------------------------------ open

    void openCancelledChangesNothing()
    {
        // fileToChoose is empty, so the Open dialog is cancelled. The request still shows the
        // title, the "description|pattern" filter and that it is not a save dialog. The dialog
        // settings, extension "vnq" and file-must-exist, stay on the window's common dialog
        // afterwards.
        frmMain w;
        w.mnuOpen->trigger();
        QCOMPARE(fake.fileRequests.size(), 1);
        const auto& request = fake.fileRequests.front();
        QCOMPARE(request.title, QStringLiteral("Open Project"));
        QCOMPARE(request.filter, QStringLiteral("Quorvane for PowerPoint [*.vnq]|*.vnq"));
        QVERIFY(!request.save);
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(CurrentFinds(), QStringList{"Acme"});
        QCOMPARE(w.common.DefaultExt, QStringLiteral("vnq"));
        QCOMPARE(w.common.Flags, cdlOFNFileMustExist);
    }

    void openLoadsTheProject()
    {
        // Toolbar button 1 opens a project. A successful open fills the grid and sets the project
        // file and title. It clears the modified flag and records the path both in the menu and at
        // store key 0.
        const QString file = WriteProject(path(QStringLiteral("Jobs.vnq")), {"one", "two"});
        frmMain w;
        fake.fileToChoose = file;
        w.Toolbar1_ButtonClick(1);
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(CurrentFinds(), (QStringList{"one", "two"}));
        // One header row plus the two items. Item rows start at 1, and column 1 holds the find
        // text.
        QCOMPARE(w.GridRows(), 3);
        QCOMPARE(w.GridText(2, 1), QStringLiteral("two"));
        QCOMPARE(w.ProjectFile(), file);
        QVERIFY(!w.IsModifed());
        QCOMPARE(w.windowTitle(), "Jobs - " + kTitle);
        QCOMPARE(Shown(w), QStringList{Entry(1, file)});
        QCOMPARE(Stored(0), file);
    }

    // A wrong or missing extension is refused by the Open command with its own wording. The same
    // .txt file reached from the recent list gets "Invalid Project File." instead. Only the
    // damaged file makes the load write a log entry.
    void openFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fromRecent");
        QTest::addColumn<QString>("message");
        // The start of the one entry the project's loading logs; empty for none.
        QTest::addColumn<QString>("logged");
        QTest::newRow("wrong extension") << "deck.txt" << QByteArray("text") << false
                                         << "Invalid Vantrel Project File." << QString();
        QTest::newRow("no extension") << "deck" << QByteArray("text") << false << "Invalid Vantrel Project File."
                                      << QString();
        // Empty content means no file is written, so this row opens a path that does not exist.
        QTest::newRow("vError 1, missing") << "gone.vnq" << QByteArray() << false << "File not present." << QString();
        QTest::newRow("vError 2, not a project file") << "deck.txt" << QByteArray("text") << true
                                                      << "Invalid Project File." << QString();
        QTest::newRow("vError 3, damaged") << "broken.vnq" << QByteArray("not a project") << false
                                           << "Unable to load project." << "Error 321 (";
    }

    void openFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, fromRecent);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        const QString file = path(name);
        // Rows with empty content leave the path absent, which is the missing-file case.
        if (!content.isEmpty())
            WriteFile(file, content);
        frmMain w;
        // A known project file beforehand, so the test can see that a failed open does not replace
        // it with the refused path.
        w.SetProjectFile(QStringLiteral("/work/Before.vnq"));
        if (fromRecent) {
            // Records the failing path first, so the first recent entry is that path and
            // triggering it takes the recent-file route.
            SaveMRUFileList(w, file);
            w.mnuDefRF.at(0)->trigger();
        } else {
            fake.fileToChoose = file;
            w.mnuOpen_Click();
        }
        expectOneMessage(message, UiServices::Icon::Exclamation);
        QCOMPARE(CurrentFinds(), QStringList{"Acme"});
        QCOMPARE(w.GridText(1, 1), QStringLiteral("Acme"));
        QCOMPARE(w.ProjectFile(), QStringLiteral("/work/Before.vnq"));
        // Only the path recorded by the test itself.
        QCOMPARE(Stored(0), fromRecent ? file : QString());
        QCOMPARE(Stored(1), QString());
        const QStringList entries = TakeLog();
        if (logged.isEmpty()) {
            QCOMPARE(entries, QStringList());
        } else {
            // The one log entry starts with the given prefix and names the procedure that failed.
            QCOMPARE(entries.size(), 1);
            QVERIFY2(entries[0].startsWith(logged), qPrintable(entries[0]));
            QVERIFY2(entries[0].contains(QStringLiteral(" in procedure LoadProject ")), qPrintable(entries[0]));
        }
    }

    // Follows the recent-file menu from its empty placeholder through repeated opens, reordering
    // on choice, a deleted file and a rebuild from the store.
    void recentFiles()
    {
        const QString a = WriteProject(path(QStringLiteral("A.vnq")), {"a"});
        const QString b = WriteProject(path(QStringLiteral("B.vnq")), {"b"});
        frmMain w;
        QCOMPARE(Shown(w), QStringList{"(Empty)"});
        // The placeholder carries no path in its data, which is why triggering it opens nothing.
        QCOMPARE(w.mnuDefRF.front()->data().toString(), QString());
        // The placeholder does nothing.
        w.mnuDefRF.front()->trigger();
        QVERIFY(fake.messages.isEmpty());

        // Opening a, b, then a again records three times. The menu still shows each path once,
        // with the latest open at the top.
        for (const QString& p : {a, b, a}) {
            fake.fileToChoose = p;
            w.mnuOpen_Click();
        }
        QCOMPARE((QStringList{Stored(0), Stored(1), Stored(2)}), (QStringList{a, b, a}));
        QCOMPARE(Shown(w), (QStringList{Entry(1, a), Entry(2, b)}));
        // There are three actions, one per recording, and the repeated path's slot is hidden.
        QCOMPARE(w.mnuDefRF.size(), 3);
        QVERIFY(!w.mnuDefRF.at(2)->isVisible());

        // Choosing an entry opens its project and moves it to the top.
        w.mnuDefRF.at(1)->trigger();
        QCOMPARE(CurrentFinds(), QStringList{"b"});
        QCOMPARE(w.ProjectFile(), b);
        QCOMPARE(w.windowTitle(), "B - " + kTitle);
        QCOMPARE(Shown(w), (QStringList{Entry(1, b), Entry(2, a)}));

        // A deleted file: message 1054, nothing else changes.
        QFile::remove(a);
        // After the reorder, entry 2 is a, which is now deleted. The window shows message 1054
        // with no icon and keeps b loaded.
        w.mnuDefRF.at(1)->trigger();
        expectOneMessage(Msg("1054"), UiServices::Icon::None);
        QVERIFY(!Msg("1054").isEmpty());
        QCOMPARE(w.ProjectFile(), b);
        QCOMPARE(CurrentFinds(), QStringList{"b"});

        // A new window builds the same menu from the store.
        frmMain again;
        QCOMPARE(Shown(again), (QStringList{Entry(1, b), Entry(2, a)}));
    }

    // Records three paths directly. Only the case differs between the first two, and the third
    // holds an ampersand.
    void recentFilesCompareExactlyAndShowAmpersands()
    {
        frmMain w;
        const QString upper = path(QStringLiteral("JOB.vnq"));
        const QString lower = path(QStringLiteral("job.vnq"));
        const QString amp = path(QStringLiteral("R&D.vnq"));
        for (const QString& p : {upper, lower, amp})
            SaveMRUFileList(w, p);
        // Two names in different letter case are two files.
        QCOMPARE(Shown(w), (QStringList{Entry(1, amp), Entry(2, lower), Entry(3, upper)}));
        // The menu text doubles the ampersand for display. The action's data keeps the real path,
        // which is what an open would use.
        QCOMPARE(w.mnuDefRF.front()->text(), QStringLiteral("&1    ") + dir->path() + QStringLiteral("/R&&D.vnq"));
        QCOMPARE(w.mnuDefRF.front()->data().toString(), amp);
    }

    // Eleven recordings with a limit of ten shown. The expected loop maps i=11 to Entry(1, p11)
    // and i=2 to Entry(10, p2), so p1, the oldest, drops off the visible list.
    void recentFilesKeepTenAndSkipWhatTheyShould()
    {
        frmMain w;
        QStringList paths;
        for (int i = 1; i <= 11; ++i)
            paths << QStringLiteral("/decks/p%1.vnq").arg(i);
        for (const QString& p : paths)
            SaveMRUFileList(w, p);
        QStringList expected;
        for (int i = 11; i >= 2; --i)
            expected << Entry(12 - i, paths[i - 1]);
        QCOMPARE(Shown(w), expected);
        // The shown count stops at ten even though eleven paths were recorded.
        QCOMPARE(gMRUCount, 10);
        // The eleventh action still exists, holds the oldest path and is hidden.
        QCOMPARE(w.mnuDefRF.at(10)->data().toString(), paths[0]);
        QVERIFY(!w.mnuDefRF.at(10)->isVisible());
        // Recording the dropped path again puts it back at the top, and ten entries are still
        // shown.
        SaveMRUFileList(w, paths[0]);
        QCOMPARE(Shown(w).front(), Entry(1, paths[0]));
        QCOMPARE(Shown(w).size(), 10);

        // A stored "(Empty)" in any case is skipped; a gap ends the list.
        {
            // Edits the store directly, behind any window. Key 0 holds p1, key 1 becomes "(EMPTY)"
            // and key 3 is removed.
            QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"), kTitle);
            s.setValue(QStringLiteral("MRUFiles/1"), QStringLiteral("(EMPTY)"));
            s.remove(QStringLiteral("MRUFiles/3"));
        }
        frmMain again;
        // Reading stops at the gap at key 3. Of keys 0 to 2 it skips the "(EMPTY)" one, leaving p1
        // and p3, shown newest first: p3, then p1.
        QCOMPARE(Shown(again), (QStringList{Entry(1, paths[2]), Entry(2, paths[0])}));
        SaveMRUFileList(again, QStringLiteral("/decks/new.vnq"));
        // The next recording goes to key 3, the first key after the list read back, not after the
        // older keys beyond the gap.
        QCOMPARE(Stored(3), QStringLiteral("/decks/new.vnq"));
    }

    // ------------------------------------------------------------ save

    void saveAsWritesTheCompletedName()
    {
        // Save As with the name "Job" writes "Job.vnq" only. It then sets the project file and
        // title and records the path at store key 0.
        frmMain w;
        w.SetIsModifed(true);
        fake.fileToChoose = path(QStringLiteral("Job"));
        w.menuSaveAs->trigger();
        const QString written = path(QStringLiteral("Job.vnq"));
        QCOMPARE(StoredFinds(written), QStringList{"Acme"});
        QVERIFY(!QFile::exists(path(QStringLiteral("Job"))));
        QCOMPARE(w.ProjectFile(), written);
        QCOMPARE(w.windowTitle(), "Job - " + kTitle);
        QCOMPARE(Stored(0), written);
        QCOMPARE(fake.fileRequests.back().title, QStringLiteral("Save Project"));
        QVERIFY(fake.fileRequests.back().save);

        // The next dialog starts with the name the last one ended with; after an
        // open, a name without extension gets "vnq" from the dialog itself.
        fake.fileToChoose.clear();
        // A cancelled Open, used so the dialog ends with no name and the "vnq" default extension
        // still in place.
        w.mnuOpen_Click();
        fake.fileToChoose = path(QStringLiteral("Other"));
        w.menuSaveAs_Click();
        // The Save As request starts from the empty name the cancelled Open left behind.
        QCOMPARE(fake.fileRequests.back().fileName, QString());
        QCOMPARE(w.ProjectFile(), path(QStringLiteral("Other.vnq")));
        fake.fileToChoose.clear();
        w.menuSaveAs_Click();
        // The cancelled Save As started from the name the previous Save As ended with.
        QCOMPARE(fake.fileRequests.back().fileName, path(QStringLiteral("Other.vnq")));
    }

    void saveWithAndWithoutAProjectFile()
    {
        // A new window has no project file, so Save goes through the Save As dialog.
        frmMain w;
        // Untitled, dialog cancelled: modified even without changes.
        w.menuSave->trigger();
        QVERIFY(w.IsModifed());
        QCOMPARE(w.windowTitle(), "untitled (Modified) - " + kTitle);
        // A blank name counts as a cancel: nothing is written and nothing is marked saved.
        w.SetIsModifed(false);
        // Only spaces. The window treats this like a cancelled dialog for both Save and Save As.
        fake.fileToChoose = QStringLiteral("   ");
        w.menuSave_Click();
        QVERIFY(w.IsModifed());
        QCOMPARE(w.ProjectFile(), QString());
        w.menuSaveAs_Click();
        QVERIFY(w.IsModifed());
        // A cancelled or blank save records no recent file.
        QCOMPARE(Stored(0), QString());

        // The first real save of an untitled project chooses the file, clears the flag and records
        // the path.
        fake.fileToChoose = path(QStringLiteral("First.vnq"));
        w.menuSave_Click();
        QCOMPARE(w.ProjectFile(), path(QStringLiteral("First.vnq")));
        QVERIFY(!w.IsModifed());
        QCOMPARE(Stored(0), path(QStringLiteral("First.vnq")));

        // With a project file: written without a dialog, recent files untouched.
        const int dialogs = fake.fileRequests.size();
        // The edit goes straight into the global project; the window's save writes whatever that
        // project holds.
        gProject->FindAndReplaceList->Item(1)->FindWhat = QStringLiteral("Changed");
        w.SetIsModifed(true);
        // Toolbar button 2 saves. With a project file set, it writes there directly and records
        // nothing new at key 1.
        w.Toolbar1_ButtonClick(2);
        QCOMPARE(fake.fileRequests.size(), dialogs);
        QCOMPARE(StoredFinds(path(QStringLiteral("First.vnq"))), QStringList{"Changed"});
        QVERIFY(!w.IsModifed());
        QCOMPARE(Stored(1), QString());
        QVERIFY(fake.messages.isEmpty());
    }

    void saveTakesTheOpenCellEdit()
    {
        // The window must be shown and active so a cell editor can open and take typed keys.
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.GridSelectCell(1, 1);
        // Selecting a cell opens a QLineEdit as the cell's index widget. The test types into it
        // without leaving the cell.
        auto* editor = qobject_cast<QLineEdit*>(w.grdItems->indexWidget(w.grdItems->currentIndex()));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Typed"));
        fake.fileToChoose = path(QStringLiteral("Typed.vnq"));
        w.menuSave_Click();
        // The file holds the typed text, so Save commits the open cell editor into the project
        // before writing.
        QCOMPARE(StoredFinds(path(QStringLiteral("Typed.vnq"))), QStringList{"Typed"});
    }

    void failedSave()
    {
        frmMain w;
        w.SetIsModifed(true);
        // A missing folder is told by the project file; nothing more is told.
        fake.fileToChoose = path(QStringLiteral("missing/Job"));
        w.menuSaveAs_Click();
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages.front().text, path(QStringLiteral("missing")) + " directory is not present.");
        fake.messages.clear();
        QCOMPARE(w.ProjectFile(), QString());
        QVERIFY(w.IsModifed());
        QCOMPARE(Stored(0), QString());

        // A file that cannot be written (here a folder of that name).
        QVERIFY(QDir().mkpath(path(QStringLiteral("Box.vnq"))));
        fake.fileToChoose = path(QStringLiteral("Box"));
        w.menuSave_Click();
        // Message 1057 with its "%s" replaced by the completed path. The failed write leaves the
        // project unsaved and the path unrecorded.
        expectOneMessage(Msg("1057").replace(QStringLiteral("%s"), path(QStringLiteral("Box.vnq"))),
                         UiServices::Icon::Exclamation);
        QVERIFY(w.IsModifed());
        QCOMPARE(w.ProjectFile(), QString());
        QCOMPARE(Stored(0), QString());

        // Saving to the project's own file fails the same way, and closing stays open.
        w.SetProjectFile(path(QStringLiteral("Box.vnq")));
        w.SetIsModifed(false);
        w.menuSave_Click();
        QCOMPARE(fake.messages.size(), 1);
        fake.messages.clear();
        QVERIFY(w.IsModifed());
        // Closing asks message 1048. Yes tries the save, which fails with a second message, so
        // close() returns false and the window stays.
        fake.answers = {UiServices::Answer::Yes};
        QVERIFY(!w.close());
        QCOMPARE(fake.messages.size(), 2);
        QCOMPARE(fake.messages.front().text, Msg("1048"));

        // The project file logged each of the three failed writes (the missing folder is no failure of its own).
        const QStringList entries = TakeLog();
        // The three failures: Save As to "Box", Save to the project's own Box.vnq, and the save
        // that Yes ran while closing.
        QCOMPARE(entries.size(), 3);
        for (const QString& entry : entries) {
            QVERIFY2(entry.startsWith(QStringLiteral("Error 75 (")), qPrintable(entry));
            QVERIFY2(entry.contains(path(QStringLiteral("Box.vnq"))), qPrintable(entry));
            QVERIFY2(entry.contains(QStringLiteral(" in procedure SaveAsProject ")), qPrintable(entry));
        }
    }

    // ------------------------------------------------------------ closing

    void closingWithoutChanges()
    {
        // An unmodified window closes without asking and still writes the current project to
        // Default.vnq in the data folder.
        frmMain w;
        QVERIFY(w.close());
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(StoredFinds(gDataFolder + QStringLiteral("/Default.vnq")), QStringList{"Acme"});
    }

    // Titled rows open Work.vnq first; untitled rows delete it so Yes needs a Save As. fileHolds
    // is the find text expected in Work.vnq afterwards, and empty means the file must not exist.
    void closingAModifiedProject_data()
    {
        QTest::addColumn<bool>("titled");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("cancelDialog");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("fileHolds");
        QTest::newRow("No") << true << int(UiServices::Answer::No) << false << true << "Old";
        QTest::newRow("Cancel") << true << int(UiServices::Answer::Cancel) << false << false << "Old";
        QTest::newRow("Yes, saved") << true << int(UiServices::Answer::Yes) << false << true << "New";
        QTest::newRow("Yes, untitled, Save As cancelled") << false << int(UiServices::Answer::Yes) << true << false
                                                          << QString();
        QTest::newRow("Yes, untitled, saved as") << false << int(UiServices::Answer::Yes) << false << true << "New";
    }

    void closingAModifiedProject()
    {
        QFETCH(bool, titled);
        QFETCH(int, answer);
        QFETCH(bool, cancelDialog);
        QFETCH(bool, closes);
        QFETCH(QString, fileHolds);
        // Written with "Old" so the file's content shows whether the close saved the "New" edit.
        const QString file = WriteProject(path(QStringLiteral("Work.vnq")), {"Old"});
        frmMain w;
        if (titled) {
            fake.fileToChoose = file;
            w.mnuOpen_Click();
        } else {
            QFile::remove(file);
        }
        gProject->FindAndReplaceList->Item(1)->FindWhat = QStringLiteral("New");
        w.SetIsModifed(true);
        fake.answers = {static_cast<UiServices::Answer>(answer)};
        // Used only by the Save As that Yes starts for an untitled project. A titled project saves
        // without a dialog.
        fake.fileToChoose = cancelDialog ? QString() : file;
        fake.messages.clear();

        // Only Cancel, or Yes with a cancelled Save As, keeps the window open.
        QCOMPARE(w.close(), closes);
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages.front().text, Msg("1048"));
        QCOMPARE(fake.messages.front().buttons, UiServices::Buttons::YesNoCancel);
        QCOMPARE(fake.messages.front().icon, UiServices::Icon::None);
        // The default project holds the current state whatever the answer.
        QCOMPARE(StoredFinds(gDataFolder + QStringLiteral("/Default.vnq")), QStringList{"New"});
        if (fileHolds.isEmpty())
            QVERIFY(!QFile::exists(file));
        else
            QCOMPARE(StoredFinds(file), QStringList{fileHolds});
    }

    // Opening over a modified project asks first, by each way of opening and each answer.
    void openingOverAModifiedProject_data()
    {
        // Three ways of opening times five outcomes gives fifteen rows. Each row opens Other.vnq
        // over a modified Work.vnq.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answer");
        // What the question's Yes meets: a project file that saves, one that cannot be
        // written, or an untitled project whose Save As is cancelled.
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("currentFileHolds");
        const int yes = int(UiServices::Answer::Yes);
        const int no = int(UiServices::Answer::No);
        const int cancel = int(UiServices::Answer::Cancel);
        for (const char* way : {"menu", "toolbar", "recent"}) {
            const QByteArray w(way);
            QTest::newRow(w + ", Yes, saved") << way << yes << "titled" << true << "New";
            QTest::newRow(w + ", Yes, save fails") << way << yes << "unwritable" << false << QString();
            QTest::newRow(w + ", Yes, Save As cancelled") << way << yes << "untitled" << false << QString();
            QTest::newRow(w + ", No") << way << no << "titled" << true << "Old";
            QTest::newRow(w + ", Cancel") << way << cancel << "titled" << false << "Old";
        }
    }

    void openingOverAModifiedProject()
    {
        QFETCH(QString, way);
        QFETCH(int, answer);
        QFETCH(QString, current);
        QFETCH(bool, opens);
        QFETCH(QString, currentFileHolds);
        // The project file starts as "Old"; the in-memory edit makes it "New". Other.vnq is the
        // target of every open.
        const QString other = WriteProject(path(QStringLiteral("Other.vnq")), {"Other"});
        QString currentFile = WriteProject(path(QStringLiteral("Work.vnq")), {"Old"});
        frmMain w;
        fake.fileToChoose = currentFile;
        w.mnuOpen_Click();
        // Untitled: the file is gone and the window has no project file, so Yes leads to a Save
        // As. That Save As is cancelled below.
        if (current == QStringLiteral("untitled")) {
            QFile::remove(currentFile);
            w.SetProjectFile(QString());
            currentFile.clear();
        } else if (current == QStringLiteral("unwritable")) {
            // A folder where the project file was: the save fails and tells so.
            QFile::remove(currentFile);
            // The folder takes the file's exact path, so the later save fails with message 1057
            // and one log entry.
            QVERIFY(QDir().mkpath(currentFile));
        }
        // Makes Other.vnq the newest recent entry, so the first recent action opens it.
        SaveMRUFileList(w, other);
        gProject->FindAndReplaceList->Item(1)->FindWhat = QStringLiteral("New");
        w.SetIsModifed(true);
        // The project file before the command, compared afterwards for rows where nothing may
        // change.
        const QString before = w.ProjectFile();
        fake.messages.clear();
        fake.fileRequests.clear();
        fake.answers = {static_cast<UiServices::Answer>(answer)};
        // The Open dialog chooses the other project; a Save As dialog is cancelled.
        fake.fileToChoose = current == QStringLiteral("untitled") ? QString() : other;
        if (way == QStringLiteral("menu"))
            w.mnuOpen->trigger();
        else if (way == QStringLiteral("toolbar"))
            w.Toolbar1_ButtonClick(1);
        else
            w.mnuDefRF.at(0)->trigger();

        QVERIFY(!fake.messages.isEmpty());
        QCOMPARE(fake.messages.front().text, Msg("1048"));
        QCOMPARE(fake.messages.front().buttons, UiServices::Buttons::YesNoCancel);
        QCOMPARE(fake.messages.front().icon, UiServices::Icon::None);
        // A failed save adds its own message after the question. Its log entry is taken here so
        // cleanup does not fail on it.
        if (current == QStringLiteral("unwritable")) {
            QCOMPARE(fake.messages.size(), 2);
            QCOMPARE(fake.messages[1].text, Msg("1057").replace(QStringLiteral("%s"), currentFile));
            QCOMPARE(TakeLog().size(), 1);
        } else {
            QCOMPARE(fake.messages.size(), 1);
        }
        // Only Yes with a successful save, or No, goes on to open the other project. Its list then
        // replaces the grid and the modified flag is cleared.
        if (opens) {
            QCOMPARE(CurrentFinds(), QStringList{"Other"});
            QCOMPARE(w.GridText(1, 1), QStringLiteral("Other"));
            QCOMPARE(w.ProjectFile(), other);
            QVERIFY(!w.IsModifed());
        } else {
            // Everything as it was: the edit, the grid, the file, the flag; no Open dialog.
            QCOMPARE(CurrentFinds(), QStringList{"New"});
            // The grid still shows "Old", because the edit was made in the project after the grid
            // was loaded.
            QCOMPARE(w.GridText(1, 1), QStringLiteral("Old"));
            QCOMPARE(w.ProjectFile(), before);
            QVERIFY(w.IsModifed());
            // Any request made was a Save As, so the Open dialog was never shown.
            for (const auto& request : fake.fileRequests)
                QVERIFY(request.save);
        }
        // Untitled and unwritable rows have no file content to check.
        if (!currentFileHolds.isEmpty())
            QCOMPARE(StoredFinds(currentFile), QStringList{currentFileHolds});
        // The target project is never written, whatever the answer.
        QCOMPARE(StoredFinds(other), QStringList{"Other"});
    }

    void openingWithTextInACellEditorAsks()
    {
        // Shown and active so that typing reaches a real cell editor.
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(!w.IsModifed());
        w.GridSelectCell(1, 1);
        auto* editor = qobject_cast<QLineEdit*>(w.grdItems->indexWidget(w.grdItems->currentIndex()));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Typed"));
        // The typed text is still in the open editor, and the window is unmodified until the
        // command looks at it.
        fake.answers = {UiServices::Answer::Cancel};
        w.mnuOpen_Click();
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages.front().text, Msg("1048"));
        QVERIFY(fake.fileRequests.isEmpty());
        // The typed text reached the project and set the modified flag before the question. Cancel
        // then stopped the open before any dialog.
        QCOMPARE(CurrentFinds(), QStringList{"Typed"});
        QVERIFY(w.IsModifed());
    }

    // Each edit of a saved project, made as a user makes it, is asked about by
    // File > Exit and by Open, and Yes writes it into the project file.
    void editsOfASavedProjectAreAskedAbout_data()
    {
        // Two commands times five edits. "stored" is "key=value" to read back from the saved file,
        // and "picked" stands for the path of picked.csv.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("stored");
        for (const char* command : {"exit", "open"}) {
            const QString c = QString::fromLatin1(command);
            QTest::newRow(qPrintable("CPU box ticked, " + c)) << "cpu" << c << "CPUUsage=true";
            QTest::newRow(qPrintable("list path typed, " + c)) << "type list" << c << "List=/lists/new.csv";
            QTest::newRow(qPrintable("list path browsed, " + c)) << "browse list" << c << "List=picked";
            QTest::newRow(qPrintable("restart box by Tab and digits, " + c)) << "restart" << c << "Files=75";
            QTest::newRow(qPrintable("seconds up-down, " + c)) << "up-down" << c << "Seconds=1";
        }
    }

    void editsOfASavedProjectAreAskedAbout()
    {
        QFETCH(QString, edit);
        QFETCH(QString, command);
        QFETCH(QString, stored);
        // The browse row picks this file. It must exist, since a missing list file is refused.
        WriteFile(path(QStringLiteral("picked.csv")), "x");
        QString file = path(QStringLiteral("Work.vnq"));
        {
            auto p = NewProject({QStringLiteral("Acme")});
            // The saved project has its list source, Item(2), set to "EXTERNAL" before the window
            // opens it.
            p->CustomProperies->Item(2)->PropertyValue = QStringLiteral("EXTERNAL");
            QVERIFY(p->SaveAsProject(file, true));
        }
        frmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        fake.fileToChoose = file;
        w.mnuOpen_Click();
        QCOMPARE(w.ProjectFile(), file);
        QVERIFY(!w.IsModifed());
        // Clears the messages from the open, so the count below only covers the command's
        // question.
        fake.messages.clear();

        if (edit == QLatin1String("cpu")) {
            // Tab 2 holds the CPU and restart controls. Clicking there makes the edit the same way
            // a user would.
            ClickTab(w.SSTab1, 2);
            ClickButton(w.chkCPUUsage);
            QCOMPARE(w.chkCPUUsage->Value(), 1);
        } else if (edit == QLatin1String("type list")) {
            QTest::mouseClick(w.txtLoadsearch, Qt::LeftButton);
            // Types into whatever has focus after the click, which checks that the click focused
            // the list path box.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/lists/new.csv"));
            QCOMPARE(w.txtLoadsearch->text(), QStringLiteral("/lists/new.csv"));
        } else if (edit == QLatin1String("browse list")) {
            fake.fileToChoose = path(QStringLiteral("picked.csv"));
            ClickButton(w.cmdBrowse1);
            QCOMPARE(w.txtLoadsearch->text(), path(QStringLiteral("picked.csv")));
        } else if (edit == QLatin1String("restart")) {
            ClickTab(w.SSTab1, 2);
            QTest::mouseClick(w.txtRevisonProperty, Qt::LeftButton);
            // Presses Tab up to 40 times until focus reaches the restart count box. The bound
            // stops a broken tab order from looping forever, and the following check then reports
            // it.
            for (int i = 0; i < 40 && QApplication::focusWidget() != w.lstRestartFileCount; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.lstRestartFileCount));
            // Ctrl+A selects the box's text so the typed digits replace it, giving exactly "75".
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("75"));
            QCOMPARE(w.lstRestartFileCount->text(), QStringLiteral("75"));
        } else if (edit == QLatin1String("up-down")) {
            ClickTab(w.SSTab1, 2);
            // One click on the up-down's up button. The seconds box then reads "1", stored as
            // Seconds=1.
            QTest::mouseClick(w.UpDown2->upButton(), Qt::LeftButton);
            QCOMPARE(w.lstRestartAfterSecond->text(), QStringLiteral("1"));
        }
        QVERIFY(w.IsModifed());

        fake.answers = {UiServices::Answer::Yes};
        fake.fileToChoose.clear();
        // Yes saves the project. Exit then hides the window, while Open goes on to its dialog,
        // which is cancelled here.
        if (command == QLatin1String("exit")) {
            w.mnuExit->trigger();
            QVERIFY(!w.isVisible());
        } else {
            // The open dialog that follows the save is cancelled.
            w.mnuOpen->trigger();
            QVERIFY(w.isVisible());
        }
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages.front().text, Msg("1048"));

        // A separate project loaded from disk, so the check sees what was written, not the
        // window's memory.
        auto back = std::make_shared<Project>();
        int32_t error = 0;
        QVERIFY(back->LoadProject(file, error));
        const QString key = stored.section(QLatin1Char('='), 0, 0);
        QString want = stored.section(QLatin1Char('='), 1);
        if (want == QLatin1String("picked"))
            want = path(QStringLiteral("picked.csv"));
        const ProjectOptions& o = *back->options;
        // Picks the field by the key from the data row. CPUUsage is a bool shown as "true", List
        // is the list path property Item(1), and Files and Seconds are the two restart options.
        const QString got = key == QLatin1String("CPUUsage") ? QVariant(o.CPUUsage).toString()
                            : key == QLatin1String("List")   ? back->CustomProperies->Item(1)->PropertyValue
                            : key == QLatin1String("Files")  ? QString::number(o.RestartApplicationAfterFiles)
                                                             : QString::number(o.RestartApplicationAfterSeconds);
        QCOMPARE(got, want);
    }

    // Each of the three ways opens Other.vnq over an unmodified project without any question.
    void openingOverAnUnmodifiedProjectAsksNothing()
    {
        const QString other = WriteProject(path(QStringLiteral("Other.vnq")), {"Other"});
        frmMain w;
        SaveMRUFileList(w, other);
        for (int way = 0; way < 3; ++way) {
            // A new project loaded onto the form and marked unmodified, so each pass starts the
            // same way even after the previous pass opened Other.vnq.
            gProject = NewProject({QStringLiteral("Acme")});
            w.LoadProjectOnForm();
            w.SetIsModifed(false);
            fake.fileToChoose = other;
            if (way == 0)
                w.mnuOpen_Click();
            else if (way == 1)
                w.Toolbar1_ButtonClick(1);
            else
                w.mnuDefRF.at(0)->trigger();
            QVERIFY(fake.messages.isEmpty());
            QCOMPARE(CurrentFinds(), QStringList{"Other"});
        }
    }

    // ------------------------------------------------------------ file pickers

    void listFilePicker_data()
    {
        // Extensions are matched regardless of case: ".XLS" and ".Tab" are accepted. A dot in the
        // folder name alone does not count as an extension. messageKey is the expected refusal
        // from "global msg", and empty means accepted.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("Book1.XLS") << "Book1.XLS" << true << QString();
        QTest::newRow("list.Tab") << "list.Tab" << true << QString();
        QTest::newRow("dot only in a folder") << "lists.old/data" << true << "1039";
        QTest::newRow("no dot") << "data" << true << "1039";
        QTest::newRow("other extension") << "list.txt" << true << "1039";
        QTest::newRow("missing") << "gone.csv" << false << "1008";
    }

    void listFilePicker()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(QString, messageKey);
        const QString file = path(name);
        // Creates the parent folder, which matters for the "lists.old/data" row.
        QDir().mkpath(QFileInfo(file).path());
        if (create)
            WriteFile(file, "x");
        frmMain w;
        // optLoad[0] selects the external list, the mode whose path box cmdBrowse1 fills.
        w.optLoad[0]->click();
        w.txtLoadsearch->setText(QStringLiteral("/before.csv"));
        w.SetIsModifed(false);
        // A leftover name in the shared dialog. The check on the request proves the browse clears
        // it before asking.
        w.common.FileName = QStringLiteral("/left/over.vnq");
        fake.fileToChoose = file;
        w.cmdBrowse1->click();
        QCOMPARE(fake.fileRequests.back().fileName, QString());
        QCOMPARE(fake.fileRequests.back().filter, QStringLiteral("Tab File|*.Tab|CSV Files|*.csv|Excel Files|*.xls"));
        QCOMPARE(fake.fileRequests.back().title, GetLngString(QStringLiteral("frmMain"), QStringLiteral("106")));
        if (messageKey.isEmpty()) {
            QVERIFY(fake.messages.isEmpty());
            QCOMPARE(w.txtLoadsearch->text(), file);
        } else {
            // A refused list path is told with no icon and leaves the box as it was.
            expectOneMessage(GetLngString(QStringLiteral("global msg"), messageKey), UiServices::Icon::None);
            QCOMPARE(w.txtLoadsearch->text(), QStringLiteral("/before.csv"));
        }
        // A picked path is an edit of the project; a refused one changes nothing.
        QCOMPARE(w.IsModifed(), messageKey.isEmpty());

        // Cancelled: the box keeps its text and nothing is shown.
        fake.fileToChoose.clear();
        const QString before = w.txtLoadsearch->text();
        w.cmdBrowse1_Click();
        QCOMPARE(w.txtLoadsearch->text(), before);
        QVERIFY(fake.messages.isEmpty());
    }

    void documentListAndFolderPickers()
    {
        WriteFile(path(QStringLiteral("decks.txt")), "x");
        frmMain w;
        // optFileProcess[1] selects the document-list mode, whose text-file box cmdBrowse3 fills.
        w.optFileProcess[1]->click();
        w.SetIsModifed(false);
        const struct {
            const char* name;
            const char* key;
        } rejected[] = {{"decks.doc", "1037"}, {"gone.txt", "1008"}};
        for (const auto& r : rejected) {
            fake.fileToChoose = path(QString::fromLatin1(r.name));
            w.cmdBrowse3->click();
            expectOneMessage(Msg(r.key), UiServices::Icon::Exclamation);
            QCOMPARE(w.txtGetFileName->text(), QString());
        }
        QCOMPARE(fake.fileRequests.back().filter, QStringLiteral("Text File|*.txt"));
        QVERIFY(!w.IsModifed());
        fake.fileToChoose = path(QStringLiteral("decks.txt"));
        w.cmdBrowse3->click();
        QCOMPARE(w.txtGetFileName->text(), path(QStringLiteral("decks.txt")));
        QVERIFY(w.IsModifed());

        // optFileProcess[0] selects the folder mode, whose box cmdBrowse2 fills.
        w.optFileProcess[0]->click();
        w.txtStartFolder->setText(QStringLiteral("/start"));
        w.SetIsModifed(false);
        fake.folderToChoose.clear();
        w.cmdBrowse2->click();
        // The folder dialog starts from the box's text. A cancelled dialog changes neither the
        // text nor the flag.
        QCOMPARE(fake.lastBrowseStart, QStringLiteral("/start"));
        QCOMPARE(w.txtStartFolder->text(), QStringLiteral("/start"));
        QVERIFY(!w.IsModifed());
        QDir().mkpath(path(QStringLiteral("Decks")));
        fake.folderToChoose = path(QStringLiteral("Decks"));
        w.cmdBrowse2->click();
        // A chosen folder is stored with a trailing '/' appended.
        QCOMPARE(w.txtStartFolder->text(), path(QStringLiteral("Decks/")));
        QVERIFY(w.IsModifed());
    }

    // ------------------------------------------------------------ list commands

    void exportAndImportEachKind_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("csv") << "csv";
        QTest::newRow("tab") << "tab";
        QTest::newRow("xls") << "xls";
    }

    void exportAndImportEachKind()
    {
        QFETCH(QString, extension);
        // A comma and embedded quotes test quoting in the text formats. Item 2 also gets notes and
        // match case, so the round trip must carry options as well as texts.
        gProject = NewProject({QStringLiteral("Acme, Inc."), QStringLiteral("\"2024\"")});
        gProject->FindAndReplaceList->Item(2)->OptionSetting->InNotes = true;
        gProject->FindAndReplaceList->Item(2)->OptionSetting->MatchCase = true;
        frmMain w;
        const QString file = path(QStringLiteral("list.") + extension);
        fake.fileToChoose = file;
        w.mnuExportList->trigger();
        QVERIFY(fake.messages.isEmpty());
        QVERIFY(QFile::exists(file));
        QCOMPARE(fake.fileRequests.back().title, GetLngString(QStringLiteral("frmMain"), QStringLiteral("107")));
        QCOMPARE(fake.fileRequests.back().filter, QStringLiteral("CSV Files|*.csv|TAB Files|*.Tab|Excel File|*.xls"));
        QVERIFY(fake.fileRequests.back().save);

        // A list of one item in the window; the import replaces it.
        gProject->FindAndReplaceList = std::make_shared<FindAndReplaceItems>();
        gProject->FindAndReplaceList->Add(QStringLiteral("old"), QString(), std::make_shared<OptionSetting>(), gProject);
        w.LoadGrid(gProject->FindAndReplaceList);
        w.SetIsModifed(false);
        // fileToChoose still names the exported file, which the import reads back.
        w.mnuImportList->trigger();
        // The import dialog starts with no name, not the one the export ended with.
        QCOMPARE(fake.fileRequests.back().fileName, QString());
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(CurrentFinds(), (QStringList{"Acme, Inc.", "\"2024\""}));
        QCOMPARE(w.GridRows(), 3);
        QCOMPARE(w.GridText(2, 1), QStringLiteral("\"2024\""));
        QCOMPARE(w.GridText(2, 2), QStringLiteral("\"2024\"-new"));
        // Column 4 lists the places to search and column 5 the options, as rebuilt from the
        // imported item 2.
        QCOMPARE(w.GridText(2, 4), QStringLiteral("Slides,Notes"));
        QCOMPARE(w.GridText(2, 5), QStringLiteral("Match Case"));
        // The grid row refers to the same item object held in the project's list.
        QCOMPARE(w.GridRowData(1), gProject->FindAndReplaceList->Item(1));
        QCOMPARE(w.GridRow(), 1);
        // Row 1 is current, and the look-in list shows its InSlides as checked.
        QVERIFY(w.lstLookIn->item(0)->checkState() == Qt::Checked);
        QVERIFY(w.grdItems->isEnabled());
        // The import does not mark the project modified.
        QVERIFY(!w.IsModifed());
    }

    void importRefusedOrEmpty()
    {
        frmMain w;
        // Wrong headers make the list refuse the file, and the window adds message 1056.
        WriteFile(path(QStringLiteral("bad.csv")), "a,b\n1,2\n");
        fake.fileToChoose = path(QStringLiteral("bad.csv"));
        w.mnuImportList_Click();
        expectOneMessage(Msg("1056"), UiServices::Icon::Exclamation);
        QCOMPARE(CurrentFinds(), QStringList{"Acme"});
        // Header plus the unchanged "Acme" row.
        QCOMPARE(w.GridRows(), 2);

        // The list file's own message comes first.
        fake.fileToChoose = path(QStringLiteral("gone.csv"));
        w.mnuImportList_Click();
        QCOMPARE(fake.messages.size(), 2);
        // The list file's information message for the missing file, then the window's own 1056.
        QCOMPARE(fake.messages[0].text, kListFileMissing);
        QCOMPARE(fake.messages[0].icon, UiServices::Icon::Information);
        QCOMPARE(fake.messages[1].text, Msg("1056"));
        fake.messages.clear();

        // Only the header row: an empty list, and the item controls go off.
        FindAndReplaceItems empty;
        // An empty list exports only its header row, which imports as an empty list.
        QVERIFY(empty.ExportsList(path(QStringLiteral("empty.csv"))));
        fake.fileToChoose = path(QStringLiteral("empty.csv"));
        w.mnuImportList_Click();
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(gProject->FindAndReplaceList->Count(), 0);
        QCOMPARE(w.GridRows(), 1);
        // With no items, the grid and the item option controls are disabled, but Add stays enabled
        // so a first item can still be made.
        QVERIFY(!w.grdItems->isEnabled() && !w.lstLookIn->isEnabled() && !w.chkMatchCase->isEnabled());
        QVERIFY(w.cmdAdd->isEnabled());

        // Cancelled: nothing at all.
        fake.fileToChoose.clear();
        w.mnuImportList_Click();
        w.mnuExportList_Click();
        QVERIFY(fake.messages.isEmpty());
    }

    void exportAsksBeforeReplacingAFile()
    {
        frmMain w;
        const QString file = path(QStringLiteral("out.csv"));
        WriteFile(file, "keep me");
        fake.fileToChoose = file;
        // The file exists, so export asks 1053 with Yes and No. No leaves the old content
        // untouched.
        fake.answers = {UiServices::Answer::No};
        w.mnuExportList_Click();
        QCOMPARE(fake.messages.size(), 1);
        QString question = GetLngString(QStringLiteral("global msg"), QStringLiteral("1053"));
        question.replace(QStringLiteral("%s"), file);
        QCOMPARE(fake.messages.front().text, question);
        QVERIFY(question.contains(file));
        QCOMPARE(fake.messages.front().buttons, UiServices::Buttons::YesNo);
        QCOMPARE(fake.messages.front().icon, UiServices::Icon::None);
        QCOMPARE(ReadFile(file), QByteArray("keep me"));

        // The dialog starts with the name it ended with; Yes overwrites without more questions.
        fake.messages.clear();
        fake.answers = {UiServices::Answer::Yes};
        w.mnuExportList_Click();
        // The second export's dialog starts with the path the first one ended with. Yes is the
        // only message, and the file gets the header "Find What".
        QCOMPARE(fake.fileRequests.back().fileName, file);
        QCOMPARE(fake.messages.size(), 1);
        QVERIFY(ReadFile(file).contains("Find What"));

        // With the external list as source the export still writes the grid's items.
        w.optLoad[0]->click();
        const QString other = path(QStringLiteral("other.tab"));
        fake.fileToChoose = other;
        fake.messages.clear();
        w.mnuExportList_Click();
        QVERIFY(fake.messages.isEmpty());
        // Reads the export back through the list file, independent of the window, to see that it
        // holds the grid's single "Acme" item.
        FindAndReplaceItems back;
        QVERIFY(back.ImportList(other));
        QCOMPARE(back.Count(), 1);
        QCOMPARE(back.Item(1)->FindWhat, QStringLiteral("Acme"));

        // A refused extension is told by the list file.
        fake.fileToChoose = path(QStringLiteral("out.doc"));
        w.mnuExportList_Click();
        expectOneMessage(kListExtensionRefused, UiServices::Icon::Information);
    }

    void failedExportIsToldAndKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<int>("findLength");
        QTest::addColumn<QString>("reason");
        // 40000 characters is more than an .xls cell holds, so the write fails at row 2, column 1,
        // the first item after the header. The folder row fails for a different reason.
        QTest::newRow("text too long for .xls") << "list.xls" << true << 40000
                                          << "An .xls cell holds at most 32,767 characters (row 2, column 1)";
        QTest::newRow("too long, no old file") << "new.xls" << false << 40000
                                        << "An .xls cell holds at most 32,767 characters (row 2, column 1)";
        QTest::newRow("a folder of that name") << "box.csv" << false << 4 << "refers to a directory";
    }

    void failedExportIsToldAndKeepsTheOldFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, oldFile);
        QFETCH(int, findLength);
        QFETCH(QString, reason);
        // One item whose find text has findLength characters.
        gProject = NewProject({QString(findLength, QLatin1Char('x'))});
        frmMain w;
        const QString file = path(name);
        if (oldFile)
            WriteFile(file, "keep me");
        else if (name.startsWith(QStringLiteral("box")))
            QVERIFY(QDir().mkpath(file));
        fake.fileToChoose = file;
        // Yes answers the replace question, which is only asked when the old file exists.
        fake.answers = {UiServices::Answer::Yes};
        w.mnuExportList_Click();

        // After the question to replace, if any, the failure with the path and its reason.
        QCOMPARE(fake.messages.size(), oldFile ? 2 : 1);
        const FakeMessage& told = fake.messages.back();
        // Message 1058 with the path, a blank line, then the reason, so the expected text only
        // checks the start and that the reason is present.
        const QString head = Msg("1058").replace(QStringLiteral("%s"), file) + QStringLiteral("\n\n");
        QVERIFY2(told.text.startsWith(head) && told.text.contains(reason), qPrintable(told.text));
        QVERIFY(!Msg("1058").isEmpty());
        QCOMPARE(told.icon, UiServices::Icon::Exclamation);
        QCOMPARE(told.buttons, UiServices::Buttons::Ok);
        if (oldFile)
            QCOMPARE(ReadFile(file), QByteArray("keep me"));
        else
            QCOMPARE(QFileInfo(file).isFile(), false);
        // Counting hidden files too shows no temporary or partial file is left. The only file is
        // the kept old one, if there was one.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden).size(), oldFile ? 1 : 0);
        // The reason is in the error log.
        const QStringList entries = TakeLog();
        QCOMPARE(entries.size(), 1);
        QVERIFY2(entries[0].contains(QStringLiteral(" in procedure ExportsList ")), qPrintable(entries[0]));
        // An export the list file itself refuses is told once, by the list file.
        fake.messages.clear();
        // A missing folder is refused by the list file before writing. That gives one message and
        // no log entry, which cleanup checks.
        fake.fileToChoose = path(QStringLiteral("missing/out.csv"));
        w.mnuExportList_Click();
        QCOMPARE(fake.messages.size(), 1);
        QVERIFY(fake.messages.front().text.endsWith(kListFolderMissing));
    }

    // A folder that refuses the write; as root, in a child that obeys file modes.
    void exportToAReadOnlyFolderIsTold()
    {
        const QString folder = path(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/list.csv");
        WriteFile(file, "keep me");
        // The folder becomes read-and-enter only for its owner, so creating any file inside it
        // fails.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        frmMain w;
        fake.fileToChoose = file;
        fake.answers = {UiServices::Answer::Yes};
        const hardening::ChildResult result = hardening::RunChild(
            [&] {
                w.mnuExportList_Click();
                QByteArray told;
                for (const FakeMessage& m : fake.messages)
                    told += m.text.toUtf8() + '\0';
                return told;
            },
            {.obeyFileModes = true});
        // Write access is restored before any check, so an early return from a failed check cannot
        // leave a folder the temporary directory cannot delete.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(result.ok(), qPrintable(result.describe()));
        const QStringList told = QString::fromUtf8(result.report).split(QChar(0), Qt::SkipEmptyParts);
        // The replace question, then the failure, whose reason is the Permission denied for the
        // file.
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[1], Msg("1058").replace(QStringLiteral("%s"), file) + QStringLiteral("\n\nCannot create ")
                                 + file + QStringLiteral(": Permission denied"));
        QCOMPARE(ReadFile(file), QByteArray("keep me"));
        // Only the old file remains in the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
        const QStringList entries = TakeLog();
        QCOMPARE(entries.size(), 1);
        QVERIFY2(entries[0].contains(QStringLiteral(" in procedure ExportsList ")), qPrintable(entries[0]));
    }
};

// Creates the QApplication that the windows, dialogs and focus checks need, and then runs each
// slot with init and cleanup around it.
QTEST_MAIN(ProjectCommandsTest)
#include "ProjectCommandsTest.moc"

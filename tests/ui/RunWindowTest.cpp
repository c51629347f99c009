// Runs started from the main window, end to end over folders of real
// presentation packages: the input checks and their messages, the confirmation,
// the progress and results window during and after replacing and search runs,
// cancel, the results log, opening documents and the backup commands.
#include "DeckBuilder.h"
#include "ErrorLog.h"
#include "FakeUiServices.h"
#include "General.h"
#include "MainWindowWidgets.h"
#include "TimerX.h"
#include "WindowYield.h"
#include "frmMain.h"
#include "frmProcessingDocuments.h"
#include "modMain.h"
#include "presentation/PowerPoint.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <array>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace {

// Pumps the window messages at every step, so that a click queued during a
// document lands in that document. The program's own yield pumps by time; it
// has a test of its own.
class QtYield : public YieldHandler {
public:
    // Each call drains every pending event at once, so a click queued with a zero-delay timer
    // during a document is delivered at that document's next yield. The pausing variant also pumps
    // without sleeping, so a pause costs these tests no time.
    void DoEvents() override { QCoreApplication::processEvents(); }
    void SleepAndDoEvents() override { QCoreApplication::processEvents(); }
};

// The fake window services, with a hook that runs when a message box is shown.
class RunUi : public FakeUiServices {
public:
    // Runs with the message text before the base fake records the message and picks the answer. A
    // test can use it to change files on disk between the confirmation and the steps that follow
    // it.
    std::function<void(const QString&)> onMessage;
    Answer Message(QWidget* parent, const QString& text, Buttons buttons, Icon icon, const QString& title) override
    {
        if (onMessage)
            onMessage(text);
        return FakeUiServices::Message(parent, text, buttons, icon, title);
    }
};

// Sees the run's events after the main window has handled them.
struct Observer : ProjectEvents {
    // Each hook is optional: an empty function makes that event do nothing here. init() assigns a
    // fresh Observer, so no hook carries over from one test to the next.
    std::function<void(const QString&)> before;
    std::function<void(const std::shared_ptr<CounterStatuses>&)> after;
    std::function<void()> cancel;
    // Gets the path of the document about to be processed. Tests read the progress window from
    // here to see its state before that document.
    void BeforFileProcess(const QString& p) override
    {
        if (before)
            before(p);
    }
    // Gets the record of one ended document: its file name, status and per-item counts.
    void AfterFileProcess(const std::shared_ptr<CounterStatuses>& s) override
    {
        if (after)
            after(s);
    }
    void ProcessCancel() override
    {
        if (cancel)
            cancel();
    }
};

// Looks the key up in the "global msg" section of the language file set in init(). Tests compare
// message texts against these lookups rather than literal wording.
QString Msg(const char* key) { return GetLngString(QStringLiteral("global msg"), QString::fromLatin1(key)); }
QString RunText(const char* key)
{
    return GetLngString(QStringLiteral("frmProcessingDocuments"), QString::fromLatin1(key));
}

// An unopenable or missing file reads as an empty array. That lets ErrorLog() equal an empty
// string when nothing was ever logged.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Truncates, so writing shorter content over an existing file leaves no old bytes behind. A file
// that cannot be opened stops the whole test program through qFatal.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// A one-slide deck with the title and, when given, the notes.
void WriteDeck(const QString& path, const QString& title, const QString& notes = {})
{
    // The spec holds exactly one slide, which SlideTexts later reads back as slide 1.
    fixturedeck::DeckSpec d;
    fixturedeck::SlideSpec s;
    s.title = title;
    s.notes = notes;
    d.slides = {s};
    fixturedeck::Write(path, d);
}

// Every text of the first slide and of its notes page.
QString SlideTexts(const QString& path)
{
    // Opens the deck through the presentation library and walks the slide's shapes first and then
    // the notes page's shapes. Shapes are indexed from 1 up to Count(). Shapes without text are
    // skipped, so a deck whose title and notes were both replaced reads as "Zenith meets
    // Zenith|Zenith notes".
    auto app = pp::Application::Create();
    auto p = app->Presentations()->Open(path, true, false, false);
    QStringList out;
    auto slide = p->Slides()->Item(1);
    for (auto shapes : {slide->Shapes(), slide->NotesPage()->Shapes()}) {
        for (int i = 1; i <= shapes->Count(); ++i) {
            auto shape = shapes->Item(i);
            if (shape->HasTextFrame() && !shape->TextFrame()->TextRange()->Text().isEmpty())
                out << shape->TextFrame()->TextRange()->Text();
        }
    }
    // Each call creates its own application and closes the presentation and the application before
    // returning.
    p->Close();
    app->Quit();
    return out.join(QLatin1Char('|'));
}

// Header row of a comma-separated find-and-replace list, ending in CRLF. On its own it forms a
// list with no items (empty.csv). Followed by kListRow it forms items.csv, which holds the single
// Acme item.
const char* const kListHeader = "Find What,Replace With,InBuiltinProperty,InCustomProperties,InFooter,"
                                "InHandoutMaster,InHeader,InHyperlinkAddresses,InLinks,InNotes,InNotesMaster,"
                                "InShapesAndTextboxes,InSlideMasterPerPresentation,InSlideMasterPerSlide,InSlides,"
                                "InTitleMaster,MatchCase,MatchWholeWord\r\n";
// Acme in the slides and the notes.
const char* const kListRow = "Acme,Zenith,FALSE,FALSE,FALSE,FALSE,FALSE,FALSE,FALSE,TRUE,FALSE,FALSE,FALSE,FALSE,"
                             "TRUE,FALSE,FALSE,FALSE\r\n";

// A node of a result tree, read through the tree's model.
struct Node {
    // An invalid index stands for "no node": childCount() is then 0 and the node converts to
    // false.
    QModelIndex i;
    int childCount() const { return i.isValid() ? i.model()->rowCount(i) : 0; }
    Node child(int n) const { return {i.model()->index(n, 0, i)}; }
    QString text() const { return i.data().toString(); }
    // Explicit, so tests write QVERIFY(doc) to check that a tree has the row they read.
    explicit operator bool() const { return i.isValid(); }
};

// Row n of column 0 at the top level. A row past the end gives an invalid index, so the Node tests
// false.
Node Top(const ResultTree* tree, int n) { return {tree->model()->index(n, 0)}; }
int TopCount(const ResultTree* tree) { return tree->model()->rowCount(); }

// Display texts of the direct children in row order. Tests use it to check both the order of item
// nodes and the order of location rows.
QStringList ChildTexts(const Node& node)
{
    QStringList out;
    for (int i = 0; i < node.childCount(); ++i)
        out << node.child(i).text();
    return out;
}

// The document paths at the top level of a result tree, in row order.
QStringList TopTexts(const ResultTree* tree)
{
    QStringList out;
    for (int i = 0; i < TopCount(tree); ++i)
        out << Top(tree, i).text();
    return out;
}

} // namespace

// Every test gets a fresh temporary folder from init() holding three one-slide decks. a has Acme
// twice in its title and once in its notes, b has no Acme, and c has Acme but is read-only. The
// main window is opened by the test itself, while messages, answers, opened paths and the
// clipboard go through the recording fake.
class RunWindowTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    // Replaced by a fresh RunUi in init(), which drops the recorded messages, the queued answers
    // and the hook of the previous test.
    RunUi fake;
    QtYield yield;
    // One folder for the whole test case. init() deletes Errors.Log, and cleanup() fails the test
    // if TakeErrorLog still finds entries.
    QTemporaryDir logDir;
    // Recreated in init() and reset in cleanup(), so every test runs on its own documents and the
    // files are removed afterwards.
    std::unique_ptr<QTemporaryDir> work;
    QString docs; // the folder of documents
    QString a, b, c, listFile, csvFile;
    // Bytes of each deck right after it was built. Comparing against them proves a document was
    // left untouched or restored from its backup.
    QByteArray aBytes, bBytes, cBytes;
    // Goes null when the window is destroyed, so the delete in cleanup() then deletes a null
    // pointer, which does nothing.
    QPointer<frmMain> w;
    Observer observer;

    QString path(const QString& name) const { return work->path() + QLatin1Char('/') + name; }

    // Reads Errors.Log from the log folder, or an empty string when the file is absent.
    QString ErrorLog() const { return QString::fromUtf8(ReadBytes(logDir.path() + QStringLiteral("/Errors.Log"))); }

    // Items of the project: Acme in slides and notes, Beta in slides.
    void NewProject(const QString& listSource)
    {
        // Replaces the global project. With "EXTERNAL" the run takes its items from the list file
        // at FindAndReplaceFilePath; externalListRun sees only the CSV's Acme item. With
        // "INTERNAL" it uses the two items added below.
        gProject = std::make_shared<Project>();
        gProject->CustomProperies->Add(QStringLiteral("FindAndReplaceFilePath"), csvFile);
        gProject->CustomProperies->Add(QStringLiteral("FindAndReplaceListSource"), listSource);
        gProject->CustomProperies->Add(QStringLiteral("LANG"), QStringLiteral("English.lng"));
        // Items are indexed from 1, so Item(1) is Acme and Item(2) is Beta. Beta is searched only
        // in slides and appears in no deck, which is why runs show it with "Slides (0)".
        gProject->FindAndReplaceList->Add(QStringLiteral("Acme"), QStringLiteral("Zenith"), std::make_shared<OptionSetting>(), gProject);
        gProject->FindAndReplaceList->Add(QStringLiteral("Beta"), QStringLiteral("Gamma"), std::make_shared<OptionSetting>(), gProject);
        auto& items = *gProject->FindAndReplaceList;
        items.Item(1)->OptionSetting->InSlides = true;
        items.Item(1)->OptionSetting->InNotes = true;
        items.Item(2)->OptionSetting->InSlides = true;
        ProjectOptions& o = *gProject->options;
        // The pattern takes the three .pptx decks in the documents folder, so a folder run counts
        // 3 documents. Source type 0 means the folder; UseList switches to the list file.
        // RequiredFindAndReplaceCount gives exact counts such as "Slides (2)", and searchRun turns
        // it off to get found or not found.
        o.ComaSepAllowedExtensions = QStringLiteral("*.Ppt*");
        o.FileToProcessSourceType = 0;
        o.FileToProcessFolderPath = docs;
        o.FileToProcessFilepath = listFile;
        o.RequiredFindAndReplaceCount = true;
    }

    // Subscribes the observer to the gProject current at the call. Tests that need another project
    // call NewProject before this, and cleanup() unsubscribes it again.
    void OpenWindow()
    {
        w = new frmMain();
        w->show();
        gProject->Subscribe(&observer);
    }

    // Document list source, in the given order.
    void UseList(const QStringList& files)
    {
        // One path per line with a trailing newline, then the list option and its text box are
        // set. The run follows this order: cancelInTheMiddle processes b, a, c, d as listed.
        WriteBytes(listFile, files.join(QLatin1Char('\n')).toUtf8() + '\n');
        w->optFileProcess[1]->setChecked(true);
        w->txtGetFileName->setText(listFile);
    }

    // The progress window of the latest run, or null when no window or no run exists. Each run
    // replaces it, as everyRunGetsAFreshWindow checks.
    frmProcessingDocuments* P() const { return w ? w->ProcessingWindow() : nullptr; }

    // n one-slide decks in a folder of their own, each titled with the text and its number.
    QStringList ManyDecks(int n, const QString& title)
    {
        // Names are zero-padded to three digits: i = 7 gives "many/007.pptx" with the title "Acme
        // 7".
        QDir().mkpath(path(QStringLiteral("many")));
        QStringList out;
        for (int i = 0; i < n; ++i) {
            out << path(QStringLiteral("many/%1.pptx").arg(i, 3, 10, QLatin1Char('0')));
            WriteDeck(out.last(), QStringLiteral("%1 %2").arg(title).arg(i));
        }
        return out;
    }

    // ended counts AfterFileProcess events. endedAtClick keeps -1 when the queued click never
    // arrived while the run was going on.
    struct CancelledRun {
        int ended = 0;
        int endedAtClick = -1; // documents ended when the click landed
        bool cancelled = false;
    };

    // A replacement over the decks with the program's own yield; Cancel is
    // queued from a timer once the third document has ended.
    CancelledRun ReplaceCancelledFromATimer(const QStringList& decks)
    {
        // Swaps in the program's time-based yield for this run only. Restore's destructor puts the
        // test's QtYield back on every return path from the function.
        WindowYield programYield;
        SetYieldHandler(&programYield);
        struct Restore {
            YieldHandler* y;
            ~Restore() { SetYieldHandler(y); }
        } restore{&yield};
        OpenWindow();
        UseList(decks);
        CancelledRun run;
        QMetaObject::Connection clicked;
        // On the third ended document a click on the OK/Cancel button is queued, and it only fires
        // when some yield pumps events. The connection made right after it is in place before that
        // pump, so it records how many documents had ended when the click really landed.
        observer.after = [&](const std::shared_ptr<CounterStatuses>&) {
            if (++run.ended == 3) {
                QTimer::singleShot(0, P()->cmdOK, &QPushButton::click);
                clicked = connect(P()->cmdOK, &QPushButton::clicked, P(), [&] { run.endedAtClick = run.ended; });
            }
        };
        observer.cancel = [&] { run.cancelled = true; };
        // Returns only once the run is over, whether it was cancelled or not.
        w->cmdStartReplacing_Click(1);
        // Nothing may reach `run` once it is returned.
        disconnect(clicked);
        observer.after = {};
        observer.cancel = {};
        return run;
    }

private slots:
    // Services are installed once for the whole case. cleanupTestCase() clears them, and every
    // test relies on the fake UI and QtYield set here.
    void initTestCase()
    {
        MuteOffscreenWarnings();
        SetUiServices(&fake);
        SetYieldHandler(&yield);
        SetErrorLogFolder(logDir.path());
    }

    void cleanupTestCase()
    {
        SetYieldHandler(nullptr);
        SetUiServices(nullptr);
    }

    void init()
    {
        // The build's UI folder becomes the program folder, which is why Help opens
        // QV_BUILD_UI_DIR "/Help/index.html". gFindOnly is cleared because searchRun leaves it
        // set.
        SetProgramFolder(QStringLiteral(QV_BUILD_UI_DIR));
        gLangFile = QStringLiteral("English.lng");
        gFindOnly = false;
        QFile::remove(logDir.path() + QStringLiteral("/Errors.Log"));
        fake = RunUi();
        observer = Observer();

        work = std::make_unique<QTemporaryDir>();
        // The checks below rely on the only dots in a path being those of the file names. For
        // example, "nodot" must have no extension at all.
        QVERIFY(!work->path().contains(QLatin1Char('.')));
        docs = path(QStringLiteral("docs"));
        QDir().mkpath(docs);
        a = docs + QStringLiteral("/a.pptx");
        b = docs + QStringLiteral("/b.pptx");
        c = docs + QStringLiteral("/c.pptx");
        WriteDeck(a, QStringLiteral("Acme meets Acme"), QStringLiteral("Acme notes"));
        WriteDeck(b, QStringLiteral("Nothing here"));
        WriteDeck(c, QStringLiteral("Acme read only"));
        ::chmod(QFile::encodeName(c).constData(), 0444);
        aBytes = ReadBytes(a);
        bBytes = ReadBytes(b);
        cBytes = ReadBytes(c);
        listFile = path(QStringLiteral("documents.txt"));
        csvFile = path(QStringLiteral("items.csv"));
        // The list file holds the header and the single Acme row.
        WriteBytes(csvFile, QByteArray(kListHeader) + kListRow);
        NewProject(QStringLiteral("INTERNAL"));
    }

    void cleanup()
    {
        // Unsubscribes before the window is deleted and the project dropped.
        if (gProject)
            gProject->Unsubscribe(&observer);
        delete w.data();
        ::chmod(QFile::encodeName(c).constData(), 0644);
        work.reset();
        SetProgramFolder(QString());
        gProject.reset();
        // No trapped failure along the way.
        const QStringList left = TakeErrorLog(logDir.path());
        // Fails the test just run if something was logged and not taken. Tests that expect an
        // entry, such as replacementWithBackups, take it themselves before this point.
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    // ------------------------------------------------------------ checks

    void validationSequence_data()
    {
        // Setup is "kind:argument", split at the first colon. An empty argument leaves the
        // matching text box empty.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("tab");      // -1: the tab stays as it was (2)
        QTest::addColumn<QString>("focus"); // control that gets the focus, or empty
        QTest::newRow("list path empty") << "list:" << "1043" << 0 << "cmdBrowse1";
        QTest::newRow("list missing") << "list:missing.csv" << "1044" << 0 << "cmdBrowse1";
        QTest::newRow("list wrong extension") << "list:items.doc" << "1045" << 0 << "cmdBrowse1";
        QTest::newRow("list unreadable") << "list:bad.csv" << "1056" << 0 << "cmdBrowse1";
        QTest::newRow("list without items") << "list:empty.csv" << "1055" << 0 << "cmdBrowse1";
        QTest::newRow("grid without items") << "grid-empty" << "1055" << 0 << "cmdAdd";
        QTest::newRow("start folder empty") << "folder:" << "1046" << 1 << "cmdBrowse2";
        QTest::newRow("start folder missing") << "folder:missing" << "1047" << -1 << "";
        QTest::newRow("document list empty") << "doclist:" << "1049" << 1 << "cmdBrowse3";
        QTest::newRow("document list missing") << "doclist:missing.txt" << "1050" << 1 << "cmdBrowse3";
        QTest::newRow("document list not .txt") << "doclist:items.csv" << "1051" << -1 << "";
        QTest::newRow("no documents counted") << "doclist:none.txt" << "1052" << 1 << "";
    }

    // Each case writes the helper files, puts one faulty input in place and starts from tab 2. It
    // then expects exactly one exclamation message with only an OK button and the case's key, the
    // tab and focus the case names, no progress window, and deck a unchanged.
    void validationSequence()
    {
        QFETCH(QString, setup);
        QFETCH(QString, key);
        QFETCH(int, tab);
        QFETCH(QString, focus);
        WriteBytes(path(QStringLiteral("items.doc")), "x");
        WriteBytes(path(QStringLiteral("bad.csv")), "not,a,list\r\n");
        WriteBytes(path(QStringLiteral("empty.csv")), kListHeader);
        WriteBytes(path(QStringLiteral("none.txt")), "");
        // Removes index 1 repeatedly, since indices start at 1 and the remaining items shift down
        // after each removal.
        if (setup == QLatin1String("grid-empty"))
            while (gProject->FindAndReplaceList->Count() > 0)
                gProject->FindAndReplaceList->Remove(1);
        OpenWindow();
        // section(':', 1) turns "list:missing.csv" into "missing.csv", which becomes a path in the
        // work folder. "folder:" gives an empty string and so an empty text box.
        const QString arg = setup.section(QLatin1Char(':'), 1);
        const QString file = arg.isEmpty() ? QString() : path(arg);
        if (setup.startsWith(QLatin1String("list:"))) {
            w->optLoad[0]->setChecked(true);
            w->txtLoadsearch->setText(file);
        } else if (setup.startsWith(QLatin1String("folder:"))) {
            w->txtStartFolder->setText(file);
        } else if (setup.startsWith(QLatin1String("doclist:"))) {
            w->optFileProcess[1]->setChecked(true);
            w->txtGetFileName->setText(file);
        }
        w->SSTab1->setCurrentIndex(2);
        w->cmdStartReplacing_Click(0);

        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].text, Msg(key.toLatin1().constData()));
        QVERIFY(!fake.messages[0].text.isEmpty());
        QCOMPARE(fake.messages[0].icon, UiServices::Icon::Exclamation);
        QCOMPARE(fake.messages[0].buttons, UiServices::Buttons::Ok);
        QCOMPARE(w->SSTab1->currentIndex(), tab < 0 ? 2 : tab);
        if (!focus.isEmpty()) {
            QVERIFY(w->focusWidget());
            QCOMPARE(w->focusWidget()->objectName(), focus);
        }
        QVERIFY(!P());
        QCOMPARE(ReadBytes(a), aBytes);
    }

    void listFileExtensionsAtRunStart_data()
    {
        QTest::addColumn<QString>("kind"); // the kind the list is written as
        QTest::addColumn<QString>("name");
        // The list is exported under a name ending in the kind and then renamed. Each case
        // therefore checks only the name seen at run start, against a file written as that kind.
        QTest::addColumn<QString>("key"); // 1001: the checks passed, the confirmation asks
        QTest::newRow(".tab") << "tab" << "list.tab" << "1001";
        QTest::newRow(".TAB") << "tab" << "list.TAB" << "1001";
        QTest::newRow(".Tab") << "tab" << "list.Tab" << "1001";
        QTest::newRow(".csv") << "csv" << "list.csv" << "1001";
        QTest::newRow(".Csv") << "csv" << "list.Csv" << "1001";
        QTest::newRow(".xls") << "xls" << "list.xls" << "1001";
        QTest::newRow(".XLS") << "xls" << "list.XLS" << "1001";
        QTest::newRow(".txt") << "tab" << "list.txt" << "1045";
        QTest::newRow(".xlsx") << "xls" << "list.xlsx" << "1045";
        QTest::newRow(".tab.bak") << "tab" << "list.tab.bak" << "1045";
        QTest::newRow("no extension") << "csv" << "list" << "1044";
    }

    // Start Searching from a list file: the window's check takes .tab, .csv
    // and .xls in any letter case and refuses every other name.
    void listFileExtensionsAtRunStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, key);
        const QString written = path(QStringLiteral("written.") + kind);
        QVERIFY(gProject->FindAndReplaceList->ExportsList(written));
        QVERIFY(QFile::rename(written, path(name)));
        OpenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->SSTab1->setCurrentIndex(0);
        ClickButton(w->optLoad[0]);
        QVERIFY(w->optLoad[0]->isChecked());
        w->txtLoadsearch->setText(path(name));
        // No ends the run at the confirmation, so a single recorded message is either the refusal
        // or the confirmation.
        fake.answers = {UiServices::Answer::No};
        QTest::mouseClick(w->cmdStartReplacing[1], Qt::LeftButton);
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].text, Msg(key.toLatin1().constData()));
        QVERIFY(!P());
    }

    // Calls the checks directly and expects these codes. ValidateFile gives 0 for an empty path, 2
    // for a missing file, a file without extension or a folder, 3 for an extension outside the
    // list, and 4 for a match. The list is upper case yet x.csv gives 4, so letter case does not
    // matter, while x.csv.bak ends in .bak and gives 3.
    void validateFileAndFolderCodes()
    {
        OpenWindow();
        WriteBytes(path(QStringLiteral("x.csv")), "x");
        WriteBytes(path(QStringLiteral("x.csv.bak")), "x");
        WriteBytes(path(QStringLiteral("nodot")), "x");
        const QString list = QStringLiteral(".CSV;.TAB;.XLS");
        QCOMPARE(w->ValidateFile(QString(), list, nullptr), 0);
        QCOMPARE(w->ValidateFile(path(QStringLiteral("x.csv")), list, nullptr), 4);
        QCOMPARE(w->ValidateFile(path(QStringLiteral("x.csv.bak")), list, nullptr), 3);
        QCOMPARE(w->ValidateFile(path(QStringLiteral("nodot")), list, nullptr), 2);
        QCOMPARE(w->ValidateFile(path(QStringLiteral("gone.csv")), list, nullptr), 2);
        QCOMPARE(w->ValidateFile(docs, list, nullptr), 2); // a folder is no file
        // ValidateFolder gives 0 for an empty path, 1 for a missing folder and 4 for an existing
        // one.
        QCOMPARE(w->ValidateFolder(QString(), nullptr), 0);
        QCOMPARE(w->ValidateFolder(path(QStringLiteral("gone")), nullptr), 1);
        QCOMPARE(w->ValidateFolder(docs, nullptr), 4);
    }

    // Help shows the help and asks again; No then starts nothing.
    void confirmationHelpThenNo()
    {
        OpenWindow();
        // Answers are used in order: Help opens the help page and the confirmation is asked again,
        // then No stops the run.
        fake.answers = {UiServices::Answer::Help, UiServices::Answer::No};
        w->cmdStartReplacing_Click(0);
        QCOMPARE(fake.messages.size(), 2);
        QCOMPARE(fake.messages[0].text, Msg("1001"));
        QCOMPARE(fake.messages[0].title, Msg("1002"));
        QCOMPARE(fake.messages[0].buttons, UiServices::Buttons::YesNoHelp);
        QCOMPARE(fake.messages[0].icon, UiServices::Icon::Exclamation);
        QCOMPARE(fake.openedPaths, QStringList{QStringLiteral(QV_BUILD_UI_DIR "/Help/index.html")});
        QCOMPARE(fake.messages[1].text, Msg("1001"));
        QVERIFY(!P());
        QVERIFY(!gProject->IsProcessCancel);
        // The three decks in the folder are counted before the confirmation, even though no run
        // starts.
        QCOMPARE(w->TotalFileCount, 3);
        QCOMPARE(ReadBytes(a), aBytes);
        QVERIFY(!QFile::exists(docs + QStringLiteral("/a.bak")));
    }

    // ------------------------------------------------------------ runs

    void replacementWithBackups()
    {
        // With backups on, every listed document gets a .bak beside it, the read-only c and the
        // unchanged b included.
        gProject->options->BackupMode = true;
        OpenWindow();
        QStringList firstTexts;
        // Only the first before event fills the list, which captures the progress window's texts
        // as the first document starts.
        observer.before = [&](const QString&) {
            if (firstTexts.isEmpty())
                firstTexts << P()->lblDocChanged->text() << P()->lblChangesMade->text() << P()->cmdOK->text();
        };
        // The number of running timers is taken before the run. After the run it must be the same
        // again, which shows the elapsed timer was stopped.
        const int timersBefore = RunningTimerCount();
        w->cmdStartReplacing_Click(0);

        QCOMPARE(fake.messages.size(), 1); // the confirmation alone
        frmProcessingDocuments* p = P();
        QVERIFY(p);
        QVERIFY(p->isVisible());
        QCOMPARE(p->windowTitle(), QStringLiteral("Processing Documents"));
        QCOMPARE(firstTexts.value(1), RunText("lblChangesMade.Caption3"));
        QCOMPARE(firstTexts.value(2), RunText("cmdOK.CANCELcaption"));
        // Only the prefix and the folder are checked, since the order in which the folder's files
        // are processed is not fixed here.
        QVERIFY(firstTexts.value(0).startsWith(QStringLiteral("Processing document 1 of 3: ") + docs));

        // Changed documents hold one node per item, and each item holds its location rows.
        // Unchanged documents have no children.
        QCOMPARE(TopTexts(p->trvChangedFiles), QStringList{a});
        const Node doc = Top(p->trvChangedFiles, 0);
        QCOMPARE(ChildTexts(doc), (QStringList{QStringLiteral("Acme"), QStringLiteral("Beta")}));
        QCOMPARE(ChildTexts(doc.child(0)), (QStringList{QStringLiteral("Slides (2)"), QStringLiteral("Notes(1)")}));
        QCOMPARE(ChildTexts(doc.child(1)), QStringList{QStringLiteral("Slides (0)")});
        QCOMPARE(TopTexts(p->trvNotChangedFiles), QStringList{b});
        QCOMPARE(Top(p->trvNotChangedFiles, 0).childCount(), 0);
        QCOMPARE(TopTexts(p->trvErrors), QStringList{c});
        QCOMPARE(ChildTexts(Top(p->trvErrors, 0)), QStringList{QStringLiteral("Read Only File.")});

        QCOMPARE(w->TotalFileCount, 3);
        QCOMPARE(w->StartedFileCount, 3);
        QCOMPARE(w->ChangedFileCount, 1);
        // Two Acme in a's title plus one in its notes gives 3.
        QCOMPARE(w->TotalReplaceCount, 3);
        QCOMPARE(p->lblChangesMade->text(), QStringLiteral("Replacements made: 3"));
        QCOMPARE(p->lblDocChanged->text(), QStringLiteral("Finished: 1 of 3 documents changed."));
        QCOMPARE(p->cmdOK->text(), RunText("cmdOK.OKcaption"));
        QVERIFY(p->IsComplited);
        QCOMPARE(p->pgbar1->maximum(), 3);
        QCOMPARE(p->pgbar1->value(), 3);
        QCOMPARE(p->SSTab1->tabText(1), RunText("SSTab1.TabCaption(1)"));
        QCOMPARE(p->SSTab1->currentIndex(), 0);
        QVERIFY(!p->tmrelapsedSecsX->Enabled());
        QCOMPARE(RunningTimerCount(), timersBefore);
        QVERIFY(p->lblelapsedSecs->text().startsWith(QStringLiteral("Total Elapsed Time : ")));

        // On disk: a replaced and backed up, c untouched but backed up, b backed up.
        QCOMPARE(SlideTexts(a), QStringLiteral("Zenith meets Zenith|Zenith notes"));
        QCOMPARE(ReadBytes(docs + QStringLiteral("/a.bak")), aBytes);
        QCOMPARE(ReadBytes(docs + QStringLiteral("/b.bak")), bBytes);
        QCOMPARE(ReadBytes(docs + QStringLiteral("/c.bak")), cBytes);
        QCOMPARE(ReadBytes(c), cBytes);
        QVERIFY(!gProject->IsProcessCancel);
        QVERIFY(gProject->options->IsFindOnly);
        QCOMPARE(ErrorLog(), QString());

        // The commands are back once the run has returned.
        QVERIFY(w->cmdStartReplacing[0]->isEnabled());
        QVERIFY(w->mnuOpen->isEnabled());
        QVERIFY(p->cmdCommand[0]->isEnabled());
        QVERIFY(p->cmdCommand[1]->isEnabled());

        // Restore: every document gets its original bytes, the read-only c too,
        // and stays read-only.
        fake.messages.clear();
        // Index 1 restores from the backups and index 0 removes them.
        p->cmdCommand[1]->click();
        QCOMPARE(ReadBytes(a), aBytes);
        QCOMPARE(ReadBytes(b), bBytes);
        QCOMPARE(ReadBytes(c), cBytes);
        // The restore keeps the read-only mode of c.
        QVERIFY(!(QFileInfo(c).permissions() & QFileDevice::WriteOwner));
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(ErrorLog(), QString());
        QVERIFY(QFile::exists(docs + QStringLiteral("/a.bak"))); // a restore keeps the backup

        // Removal: every backup goes but the read-only one, which says so; the documents stay.
        const QString cBackup = docs + QStringLiteral("/c.bak");
        ::chmod(QFile::encodeName(cBackup).constData(), 0444);
        p->cmdCommand[0]->click();
        ::chmod(QFile::encodeName(cBackup).constData(), 0644);
        QCOMPARE(fake.messages.size(), 1);
        QVERIFY(fake.messages[0].text.startsWith(RunText("msgRemoveBackupFailed")));
        QVERIFY(fake.messages[0].text.contains(c));
        QVERIFY(!fake.messages[0].text.contains(a));
        QCOMPARE(fake.messages[0].icon, UiServices::Icon::Exclamation);
        for (const char* bak : {"/a.bak", "/b.bak"})
            QVERIFY2(!QFile::exists(docs + QLatin1String(bak)), bak);
        QVERIFY(QFile::exists(cBackup));
        QCOMPARE(ReadBytes(a), aBytes);
        QVERIFY(QFile::exists(c));
        // The project logged the one backup it could not remove.
        const QStringList entries = TakeErrorLog(logDir.path());
        QCOMPARE(entries.size(), 1);
        QVERIFY2(entries[0].startsWith(QStringLiteral("Error 70 (")), qPrintable(entries[0]));
        QVERIFY2(entries[0].contains(QStringLiteral(" in procedure RemoveBackupFiles ")), qPrintable(entries[0]));
    }

    void searchRun_data()
    {
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QByteArray>("firstTotal"); // its key
        QTest::addColumn<QStringList>("acmeLocations");
        QTest::addColumn<QStringList>("betaLocations");
        QTest::addColumn<QString>("totalLine"); // the closing total line, as shown
        QTest::addColumn<int>("total");
        // Exact counts give 2 + 1 + 0 = 3 occurrences. Without them, the total counts the places
        // where something was found: Acme in slides and in notes gives 2.
        QTest::newRow("exact counts") << true << QByteArray("lblChangesMade.Caption2")
                                      << QStringList{QStringLiteral("Slides (2)"), QStringLiteral("Notes(1)")}
                                      << QStringList{QStringLiteral("Slides (0)")}
                                      << QStringLiteral("Occurrences found: 3") << 3;
        QTest::newRow("found or not") << false << QByteArray("lblChangesMade.Caption5")
                                      << QStringList{QStringLiteral("Slides (Found)"), QStringLiteral("Notes(Found)")}
                                      << QStringList{QStringLiteral("Slides (Not Found)")}
                                      << QStringLiteral("Places where the text was found: 2") << 2;
    }

    void searchRun()
    {
        QFETCH(bool, exact);
        QFETCH(QByteArray, firstTotal);
        QFETCH(QStringList, acmeLocations);
        QFETCH(QStringList, betaLocations);
        QFETCH(QString, totalLine);
        QFETCH(int, total);
        gProject->options->RequiredFindAndReplaceCount = exact;
        OpenWindow();
        UseList({a, b, c});
        QString seenTotal;
        observer.before = [&](const QString&) {
            if (seenTotal.isEmpty())
                seenTotal = P()->lblChangesMade->text();
        };
        // Started through the menu. The run sets gFindOnly and the window's tempVariable to 1.
        w->mnuStartSearching->trigger();

        QVERIFY(gFindOnly);
        QCOMPARE(w->tempVariable, int16_t(1));
        frmProcessingDocuments* p = P();
        QVERIFY(p);
        QCOMPARE(seenTotal, RunText(firstTotal.constData()));
        QCOMPARE(p->SSTab1->tabText(1), RunText("SSTab1.TabCaption1(1)"));
        QCOMPARE(p->SSTab1->tabText(2), RunText("SSTab1.TabCaption1(2)"));
        QCOMPARE(p->SSTab1->tabText(3), RunText("SSTab1.TabCaption1(3)"));
        QCOMPARE(p->lblDocChanged->text(), QStringLiteral("Finished: text found in 1 of 3 documents."));
        const Node doc = Top(p->trvChangedFiles, 0);
        QVERIFY(doc);
        QCOMPARE(doc.text(), a);
        QCOMPARE(ChildTexts(doc.child(0)), acmeLocations);
        QCOMPARE(ChildTexts(doc.child(1)), betaLocations);
        QCOMPARE(p->lblChangesMade->text(), totalLine);
        QCOMPARE(w->TotalReplaceCount, total);
        // The read-only deck still lands under errors in a search run.
        QCOMPARE(ChildTexts(Top(p->trvErrors, 0)), QStringList{QStringLiteral("Read Only File.")});
        // Nothing written.
        QCOMPARE(ReadBytes(a), aBytes);
        QCOMPARE(ReadBytes(b), bBytes);
        QCOMPARE(ReadBytes(c), cBytes);
        QVERIFY(!QFile::exists(docs + QStringLiteral("/a.bak")));
        QVERIFY(gProject->options->IsFindOnly);
    }

    // The list order is b, a, c, yet the log lists the changed a before the unchanged b and leaves
    // out the failed c. Nowhere has no places switched on: it shows under the document but gets no
    // block of location rows.
    void resultsLog()
    {
        // A third item that looks nowhere gets its line under the document and no block.
        gProject->FindAndReplaceList->Add(QStringLiteral("Nowhere"), QString(), std::make_shared<OptionSetting>(), gProject);
        OpenWindow();
        UseList({b, a, c});
        w->cmdStartReplacing_Click(1);
        frmProcessingDocuments* p = P();
        QVERIFY(p);
        fake.clipboard = QStringLiteral("old");
        p->cmdCopyLog->click();
        const QString expected = a + QStringLiteral(" - At least 1 occurrence(s) found \r\n"
                                                    "\tAcme\r\n"
                                                    "\tBeta\r\n"
                                                    "\tNowhere\r\n"
                                                    "Acme - At least 1 occurrence(s) found \r\n"
                                                    "\tSlides (2)\r\n"
                                                    "\tNotes(1)\r\n"
                                                    "Beta - At least 1 occurrence(s) found \r\n"
                                                    "\tSlides (0)\r\n")
                                 + b + QStringLiteral(" - No occurrence(s) found \r\n");
        QCOMPARE(fake.clipboard, expected);

        // With nothing changed and nothing unchanged the clipboard gets an empty text.
        UseList({c});
        w->cmdStartReplacing_Click(1);
        fake.clipboard = QStringLiteral("old");
        P()->cmdCopyLog->click();
        QCOMPARE(fake.clipboard, QString());
    }

    // Cancel pressed while document 2 of 4 is processed.
    void cancelInTheMiddle()
    {
        // With QtYield pumping at every step, the click queued at a's start lands during a. The
        // run still finishes a, where the window already shows Finished and OK, and still fires
        // c's before event. It then cancels without backing up or writing c, and never reaches d.
        gProject->options->BackupMode = true;
        const QString d = docs + QStringLiteral("/d.pptx");
        WriteDeck(d, QStringLiteral("Acme four"));
        const QByteArray dBytes = ReadBytes(d);
        OpenWindow();
        UseList({b, a, c, d});
        QStringList events;
        auto snapshot = [&](const QString& event) {
            frmProcessingDocuments* p = P();
            events << QStringLiteral("%1|%2|%3|%4")
                          .arg(event, p->lblDocChanged->text(), p->cmdOK->text(),
                               p->IsComplited ? QStringLiteral("complete") : QStringLiteral("running"));
        };
        observer.before = [&](const QString& file) {
            snapshot(QStringLiteral("before ") + QFileInfo(file).fileName());
            if (file == a)
                QTimer::singleShot(0, P()->cmdOK, &QPushButton::click);
        };
        observer.after = [&](const std::shared_ptr<CounterStatuses>& s) {
            snapshot(QStringLiteral("after ") + QFileInfo(s->FileName).fileName());
        };
        observer.cancel = [&] { snapshot(QStringLiteral("cancel")); };
        w->cmdStartReplacing_Click(0);

        const QString cancel = RunText("cmdOK.CANCELcaption");
        const QString ok = RunText("cmdOK.OKcaption");
        const QStringList expected = {
            QStringLiteral("before b.pptx|Processing document 1 of 4: %1|%2|running").arg(b, cancel),
            QStringLiteral("after b.pptx|Processing document 1 of 4: %1|%2|running").arg(b, cancel),
            QStringLiteral("before a.pptx|Processing document 2 of 4: %1|%2|running").arg(a, cancel),
            QStringLiteral("after a.pptx|Finished: 1 of 4 documents changed.|%1|complete").arg(ok),
            QStringLiteral("before c.pptx|Processing document 3 of 4: %1|%2|complete").arg(c, ok),
            QStringLiteral("cancel|Processing document 3 of 4: %1|%2|complete").arg(c, ok),
        };
        QCOMPARE(events, expected);
        frmProcessingDocuments* p = P();
        QCOMPARE(p->lblDocChanged->text(), QStringLiteral("Processing document 3 of 4: ") + c);
        QCOMPARE(p->pgbar1->value(), p->pgbar1->maximum());
        QCOMPARE(w->StartedFileCount, 3);
        // The cancel flag is cleared again once the run has returned.
        QVERIFY(!gProject->IsProcessCancel);
        // Document 3 was neither backed up nor touched, document 4 never reached.
        QVERIFY(!QFile::exists(docs + QStringLiteral("/c.bak")));
        QVERIFY(!QFile::exists(docs + QStringLiteral("/d.bak")));
        QCOMPARE(ReadBytes(d), dBytes);
        QVERIFY(SlideTexts(a).startsWith(QStringLiteral("Zenith")));
        // The button now closes the window.
        p->cmdOK->click();
        QTRY_VERIFY(!P());
    }

    // The program's yield pumps by time, not at every step: a Cancel queued
    // from a timer during a long run still lands while the run goes on, and
    // the run stops before the next document ends.
    void cancelFromATimerWithTheProgramsYield()
    {
        // With 120 decks the run lasts long enough for the time-based pumping to deliver the click
        // while documents are still left.
        const QStringList many = ManyDecks(120, QStringLiteral("Acme"));
        const auto [ended, endedAtClick, cancelled] = ReplaceCancelledFromATimer(many);
        QVERIFY2(endedAtClick >= 3, "the click came only after the run");
        QVERIFY(cancelled);
        QVERIFY2(ended <= endedAtClick + 1, qPrintable(QStringLiteral("%1 documents ended after the click").arg(ended - endedAtClick)));
        QVERIFY(ended < many.size());
        QVERIFY(P()->IsComplited);
    }

    // With CPUUsage on, the pausing yield pumps as well: a Cancel queued from a
    // timer after a document lands while the next one is under way, and the
    // run stops after that one. Every document pauses far longer than the
    // pump interval, so a pump falls inside it.
    void cancelFromATimerWithThePausingYield()
    {
        gProject->options->CPUUsage = true;
        // Remove(2) drops Beta and leaves Acme as the only item.
        gProject->FindAndReplaceList->Remove(2); // Acme alone: the run's only plain yield is its item's
        // Each title holds Acme thirty times, so every document takes long enough for a pump to
        // fall inside it.
        const QStringList many = ManyDecks(16, QStringLiteral("Acme ").repeated(30));
        const auto [ended, endedAtClick, cancelled] = ReplaceCancelledFromATimer(many);
        QVERIFY(gProject->options->CPUUsage);
        // Exactly 3: the click lands during the fourth document, right after the third has ended.
        QCOMPARE(endedAtClick, 3);
        QVERIFY(cancelled);
        QVERIFY2(ended <= 4, qPrintable(QStringLiteral("%1 documents ended").arg(ended)));
        QVERIFY(P()->IsComplited);
    }

    // ------------------------------------------------------------ mends

    void commandsWaitWhileRunGoesOn()
    {
        OpenWindow();
        QStringList enabledDuringRun;
        bool secondStartShowedNothing = false;
        // Only the event for document a does the checks. Every control in the list must be
        // disabled while the run goes on, and an enabled one is recorded with its index and object
        // name.
        observer.before = [&](const QString& file) {
            if (file != a)
                return;
            const QList<QObject*> controls = {
                w->cmdStartReplacing[0], w->cmdStartReplacing[1], w->mnuOpen, w->menuSave, w->menuSaveAs,
                w->mnuRecent->menuAction(), w->mnuExit, w->mnuChangeLanguage, w->mnuStartSearching,
                w->mnuStartReplacing, w->mnuImportList, w->mnuExportList, w->Toolbar1->actions().at(0),
                w->Toolbar1->actions().at(1), w->grdItems, w->cmdAdd, w->txtStartFolder, w->chkBackupMode,
                P()->cmdCommand[0], P()->cmdCommand[1]};
            for (qsizetype i = 0; i < controls.size(); ++i) {
                QObject* o = controls[i];
                const bool on = qobject_cast<QAction*>(o) ? qobject_cast<QAction*>(o)->isEnabled()
                                                          : qobject_cast<QWidget*>(o)->isEnabled();
                if (on)
                    enabledDuringRun << QStringLiteral("%1 %2").arg(i).arg(o->objectName());
            }
            // Starting again from inside the run must neither show a message nor replace the
            // progress window.
            const qsizetype shown = fake.messages.size();
            frmProcessingDocuments* before = P();
            w->cmdStartReplacing_Click(0);
            secondStartShowedNothing = fake.messages.size() == shown && P() == before;
        };
        w->cmdStartReplacing_Click(0);
        QCOMPARE(enabledDuringRun, QStringList());
        QVERIFY(secondStartShowedNothing);
        // After the run, the commands are enabled again and the busy cursor is gone.
        QVERIFY(!w->IsRunGoingOn());
        for (QAction* act : {w->mnuOpen, w->menuSave, w->mnuExit, w->mnuChangeLanguage, w->mnuImportList})
            QVERIFY(act->isEnabled());
        QVERIFY(w->grdItems->isEnabled());
        QVERIFY(w->cmdStartReplacing[1]->isEnabled());
        QVERIFY(P()->cmdCommand[0]->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void closingMainWindowWaitsForTheRun()
    {
        OpenWindow();
        bool closedDuringRun = true;
        // close() returning false with the window still visible means the close was put off. The
        // run goes on over all three documents, and the window closes after it.
        observer.before = [&](const QString& file) {
            if (file == a)
                closedDuringRun = w->close() || !w->isVisible();
        };
        w->cmdStartReplacing_Click(0);
        QVERIFY(!closedDuringRun);
        // The run went through all documents, then the window closed.
        QCOMPARE(w->StartedFileCount, 3);
        QCOMPARE(TopCount(P()->trvChangedFiles) + TopCount(P()->trvNotChangedFiles)
                     + TopCount(P()->trvErrors),
                 3);
        QTRY_VERIFY(!w->isVisible());
    }

    void closingProgressWindowCancels()
    {
        OpenWindow();
        bool closed = true;
        bool flag = false;
        // During the first document, closing the progress window is refused but sets the project's
        // cancel flag. The run then stops with nothing changed and the window left showing its
        // completed state.
        observer.before = [&](const QString&) {
            if (w->StartedFileCount == 1) {
                closed = P()->close();
                flag = gProject->IsProcessCancel;
            }
        };
        w->cmdStartReplacing_Click(0);
        QVERIFY(!closed);
        QVERIFY(flag);
        frmProcessingDocuments* p = P();
        QVERIFY(p && p->isVisible());
        QVERIFY(p->IsComplited);
        QCOMPARE(p->cmdOK->text(), RunText("cmdOK.OKcaption"));
        QCOMPARE(TopCount(p->trvChangedFiles), 0);
        QCOMPARE(ReadBytes(a), aBytes);
        // Once the run is complete, the close is accepted and the window goes away.
        QVERIFY(p->close());
        QTRY_VERIFY(!P());
    }

    // Escape pressed on the finished window, as its focused control gets it, closes it.
    void escapeClosesTheFinishedWindow()
    {
        OpenWindow();
        UseList({a});
        QTest::mouseClick(w->cmdStartReplacing[1], Qt::LeftButton);
        QPointer<frmProcessingDocuments> p = P();
        QVERIFY(p && p->isVisible());
        QVERIFY(p->IsComplited);
        p->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p));
        // The key goes to whichever control inside the window has the focus, as a real Escape
        // press would.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused == p || p->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Escape);
        QTRY_VERIFY(!p || !p->isVisible());
        QVERIFY(w->isVisible());
    }

    void everyRunGetsAFreshWindow()
    {
        OpenWindow();
        w->cmdStartReplacing_Click(1);
        QPointer<frmProcessingDocuments> first = P();
        QVERIFY(first);
        QCOMPARE(TopCount(first->trvChangedFiles), 1);
        // The first window's timer is kept, to show that the second run gets a new timer and not a
        // reused one.
        const auto firstTimer = first->tmrelapsedSecsX;
        UseList({b});
        w->cmdStartReplacing_Click(1);
        // The second run deleted the first window. Its results are not carried over, and the bar's
        // maximum matches the single listed document.
        QVERIFY(!first);
        frmProcessingDocuments* second = P();
        QVERIFY(second);
        QVERIFY(second->tmrelapsedSecsX != firstTimer);
        QCOMPARE(TopCount(second->trvChangedFiles), 0);
        QCOMPARE(TopTexts(second->trvNotChangedFiles), QStringList{b});
        QCOMPARE(TopCount(second->trvErrors), 0);
        QCOMPARE(second->pgbar1->maximum(), 1);
    }

    void listLostBeforeTheRunLeavesNoWindow_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        // An unreadable list and a list without items are refused with different keys.
        QTest::newRow("unreadable") << QByteArray("garbage\r\n") << "1003";
        QTest::newRow("empty") << QByteArray(kListHeader) << "1055";
    }

    void listLostBeforeTheRunLeavesNoWindow()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        NewProject(QStringLiteral("EXTERNAL"));
        OpenWindow();
        QVERIFY(w->optLoad[0]->isChecked());
        // The list is valid when the checks run and is overwritten while the confirmation shows.
        // The run start then reads it again and must refuse it without leaving a window behind.
        fake.onMessage = [&](const QString& text) {
            if (text == Msg("1001"))
                WriteBytes(csvFile, content);
        };
        w->cmdStartReplacing_Click(0);
        QCOMPARE(fake.messages.size(), 2);
        QCOMPARE(fake.messages[1].text, Msg(key.toLatin1().constData()));
        QCOMPARE(fake.messages[1].icon, UiServices::Icon::Exclamation);
        QVERIFY(!P());
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<frmProcessingDocuments*>(top) || !top->isVisible());
        QVERIFY(!w->IsRunGoingOn());
        QCOMPARE(ReadBytes(a), aBytes);
    }

    void externalListRun()
    {
        // The run takes its items from items.csv, which holds Acme only, so there is no Beta node.
        NewProject(QStringLiteral("EXTERNAL"));
        OpenWindow();
        UseList({a});
        w->cmdStartReplacing_Click(0);
        frmProcessingDocuments* p = P();
        QVERIFY(p);
        const Node doc = Top(p->trvChangedFiles, 0);
        QVERIFY(doc);
        QCOMPARE(ChildTexts(doc), QStringList{QStringLiteral("Acme")});
        QCOMPARE(ChildTexts(doc.child(0)), (QStringList{QStringLiteral("Slides (2)"), QStringLiteral("Notes(1)")}));
        QCOMPARE(SlideTexts(a), QStringLiteral("Zenith meets Zenith|Zenith notes"));
    }

    // ------------------------------------------------------------ the window itself

    void openingDocumentsFromTheTrees()
    {
        OpenWindow();
        UseList({a, b});
        w->cmdStartReplacing_Click(1);
        frmProcessingDocuments* p = P();
        // Tab 1 shows the changed tree, and the document is expanded so its item row has an
        // on-screen rectangle to click.
        p->SSTab1->setCurrentIndex(1);
        const Node doc = Top(p->trvChangedFiles, 0);
        p->trvChangedFiles->expand(doc.i);
        QApplication::processEvents();
        auto dblClick = [&](ResultTree* tree, const Node& node) {
            // With no node, the point lies 5 pixels from the left and 3 above the bottom of the
            // viewport, below the rows, so nothing is hit.
            const QPoint at = node ? tree->visualRect(node.i).center() : QPoint(5, tree->viewport()->height() - 3);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        };
        dblClick(p->trvChangedFiles, doc);
        QCOMPARE(fake.openedPaths, QStringList{a});
        dblClick(p->trvChangedFiles, doc.child(0)); // an item: nothing
        dblClick(p->trvChangedFiles, Node());        // no node: nothing
        QCOMPARE(fake.openedPaths.size(), 1);
        // The single message left from the run is still the only one.
        QVERIFY(fake.messages.size() == 1);

        // A document that is gone shows the shell's text.
        QFile::remove(b);
        p->SSTab1->setCurrentIndex(2);
        QApplication::processEvents();
        dblClick(p->trvNotChangedFiles, Top(p->trvNotChangedFiles, 0));
        QCOMPARE(fake.messages.size(), 2);
        QCOMPARE(fake.messages[1].text, QStringLiteral("File not found"));
        QCOMPARE(fake.messages[1].icon, UiServices::Icon::Exclamation);
        QCOMPARE(fake.openedPaths.size(), 1);
    }

    // The elapsed time moves on while the run goes on: the first document
    // holds the run until the label has left its zero text.
    void elapsedTimeMovesDuringTheRun()
    {
        OpenWindow();
        UseList({b});
        // Waits up to 2500 ms inside the before event while pumping events, so the timer can tick
        // while the run is held.
        const QString zero = frmProcessingDocuments::ElapsedText(0);
        QString seen;
        bool moved = false;
        bool duringTheRun = false;
        observer.before = [&](const QString&) {
            const QLabel* label = P()->lblelapsedSecs;
            moved = QTest::qWaitFor([&] { return label->text() != zero; }, 2500);
            seen = label->text();
            duringTheRun = w->IsRunGoingOn();
        };
        w->cmdStartReplacing_Click(1);
        QVERIFY2(moved, "the elapsed time stood still");
        QVERIFY(duringTheRun);
        // A second or a few, as a busy machine delays the first tick.
        bool counted = false;
        // Accepts one to five seconds, e.g. a label equal to ElapsedText(2) passes.
        for (int secs = 1; secs <= 5 && !counted; ++secs)
            counted = seen == frmProcessingDocuments::ElapsedText(secs);
        QVERIFY2(counted, qPrintable(seen));
    }

    // The bar as seen at every document event of a run over four documents.
    void progressBarFollowsTheDocumentsDone()
    {
        OpenWindow();
        UseList(ManyDecks(4, QStringLiteral("Acme")));
        QList<int> percents;
        auto read = [&] {
            const QProgressBar* bar = P()->pgbar1;
            const int span = bar->maximum() - bar->minimum();
            // A percentage of the range, or -1 for an empty range. Before document n the bar shows
            // (n - 1) × 25 and after it n × 25, so four documents give 0, 25, 25, 50, 50, 75, 75,
            // 100.
            percents << (span > 0 ? (bar->value() - bar->minimum()) * 100 / span : -1);
        };
        observer.before = [&](const QString&) { read(); };
        observer.after = [&](const std::shared_ptr<CounterStatuses>&) { read(); };
        w->cmdStartReplacing_Click(1);
        QCOMPARE(percents, (QList<int>{0, 25, 25, 50, 50, 75, 75, 100}));
    }

    // Clicking a tab of the results shows that tab's tree alone, without a
    // header bar; a path wider than the tree is whole and can be scrolled to.
    void eachTabShowsItsOwnTree_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("kind");
        QTest::newRow("changed") << 1 << "changed";
        QTest::newRow("not changed") << 2 << "unchanged";
        QTest::newRow("failed") << 3 << "failed";
    }

    void eachTabShowsItsOwnTree()
    {
        QFETCH(int, tab);
        QFETCH(QString, kind);
        // Paths far wider than the window.
        auto longPath = [&](const QString& k) {
            // 160 x's make every path far wider than the window.
            return docs + QLatin1Char('/') + k + QString(160, QLatin1Char('x')) + QStringLiteral(".pptx");
        };
        const QString changed = longPath(QStringLiteral("changed"));
        const QString unchanged = longPath(QStringLiteral("unchanged"));
        const QString failed = longPath(QStringLiteral("failed"));
        WriteDeck(changed, QStringLiteral("Acme"));
        WriteDeck(unchanged, QStringLiteral("Nothing here"));
        WriteDeck(failed, QStringLiteral("Acme"));
        ::chmod(QFile::encodeName(failed).constData(), 0444);
        OpenWindow();
        UseList({changed, unchanged, failed});
        w->cmdStartReplacing_Click(1);
        frmProcessingDocuments* p = P();
        QVERIFY(p && p->isVisible());
        ClickTab(p->SSTab1, tab);
        QCOMPARE(p->SSTab1->currentIndex(), tab);

        // Exactly one tree may be visible after the click, and it must hold the document of the
        // clicked tab.
        QList<ResultTree*> shown;
        for (ResultTree* t : p->findChildren<ResultTree*>())
            if (t->isVisible())
                shown << t;
        QCOMPARE(shown.size(), 1);
        ResultTree* tree = shown[0];
        const QString document = longPath(kind);
        QCOMPARE(TopTexts(tree), QStringList{document});
        QVERIFY(!tree->header()->isVisible());

        // The tree lays its rows out once the events have been seen to.
        QScrollBar* scroll = tree->horizontalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(scroll->isVisible(), 1000);
        QVERIFY(scroll->maximum() > 0);
        const QModelIndex node = Top(tree, 0).i;
        // The row is at least as wide as the whole path, so the text is not cut short.
        QVERIFY(tree->visualRect(node).width() >= tree->fontMetrics().horizontalAdvance(document));
        scroll->setValue(scroll->maximum());
        // Scrolled fully right, the row ends inside the viewport, so the end of the path can be
        // reached.
        QVERIFY(tree->visualRect(node).right() < tree->viewport()->width());
    }

    // The display rules, fed with records the engine would not easily make.
    // A total that overflows fails the document's report, and the item nodes
    // up to the failing one are in the tree, each with its locations.
    void overflowingTotalKeepsTheNodesBeforeIt()
    {
        OpenWindow();
        UseList({b});
        w->cmdStartReplacing_Click(0);
        frmProcessingDocuments* p = P();
        QVERIFY(p);
        // The total starts one below the limit and each item adds 1 in the first location. One
        // brings it to the limit; Two overflows and throws, but its node with "Slides (1)" is
        // already in the tree. Three is never added, and the total keeps the limit.
        gProject->IsReqCount = true;
        w->TotalReplaceCount = std::numeric_limits<int32_t>::max() - 1;
        auto r = std::make_shared<CounterStatuses>();
        r->FileName = QStringLiteral("/x/big.pptx");
        std::array<int32_t, kLocationCount> counts;
        counts.fill(-1);
        counts[0] = 1;
        for (const char* find : {"One", "Two", "Three"})
            r->Add(counts, 1, QString::fromLatin1(find), QString());
        r->FileStausAfterProcess = 1;
        QVERIFY_EXCEPTION_THROWN(w->mProject_AfterFileProcess(r), VbError);
        const Node doc = Top(p->trvChangedFiles, 0);
        QCOMPARE(doc.text(), QStringLiteral("/x/big.pptx"));
        QCOMPARE(ChildTexts(doc), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
        QCOMPARE(ChildTexts(doc.child(1)), QStringList{QStringLiteral("Slides (1)")});
        QCOMPARE(w->TotalReplaceCount, std::numeric_limits<int32_t>::max());
    }

    void displayRulesOfTheHandlers()
    {
        OpenWindow();
        UseList({b});
        w->cmdStartReplacing_Click(0);
        frmProcessingDocuments* p = P();
        QVERIFY(p);
        // The run over b is done. The counters and the bar are reset by hand so the handlers can
        // be fed made-up records from a known start.
        w->TotalFileCount = 10;
        w->StartedFileCount = 0;
        w->ChangedFileCount = 0;
        w->TotalReplaceCount = 0;
        p->pgbar1->setRange(0, 10);
        p->pgbar1->setValue(0);
        p->IsComplited = false;
        gProject->IsReqCount = false;
        // The trees' models answer every view consistently as nodes come in.
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (ResultTree* tree : {p->trvChangedFiles, p->trvNotChangedFiles, p->trvErrors})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                tree->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest));

        // Percent signs are shown as they stand, with no format expansion.
        w->mProject_BeforFileProcess(QStringLiteral("/x/%d and %i.pptx"));
        QCOMPARE(p->lblDocChanged->text(), QStringLiteral("Processing document 1 of 10: /x/%d and %i.pptx"));

        // Each record has Acme with 0 in the first location and 3 in the second, and Quiet
        // searched nowhere (all -1). Since counts are not exact, Acme's rows read Not Found and
        // FOund, and Quiet has no rows.
        auto record = [](int status, const QString& name) {
            auto r = std::make_shared<CounterStatuses>();
            r->FileName = name;
            std::array<int32_t, kLocationCount> counts;
            counts.fill(-1);
            counts[0] = 0;
            counts[1] = 3;
            r->Add(counts, 1, QStringLiteral("Acme"), QString());
            counts.fill(-1);
            r->Add(counts, 2, QStringLiteral("Quiet"), QString());
            r->FileStausAfterProcess = status;
            r->mError = QStringLiteral("Reason");
            return r;
        };
        // Status 1 goes to the changed tree. A second status-1 record with the same name adds its
        // items under the same node, so there is one top row with four children and
        // ChangedFileCount 1. Status 2 goes to the unchanged tree, status 0 to errors with mError
        // as its child, and status 7 to no tree.
        w->mProject_AfterFileProcess(record(1, QStringLiteral("/x/one.pptx")));
        w->mProject_AfterFileProcess(record(1, QStringLiteral("/x/one.pptx")));
        w->mProject_AfterFileProcess(record(2, QStringLiteral("/x/one.pptx")));
        w->mProject_AfterFileProcess(record(0, QStringLiteral("/x/two.pptx")));
        w->mProject_AfterFileProcess(record(7, QStringLiteral("/x/three.pptx")));

        const Node one = Top(p->trvChangedFiles, 0);
        QCOMPARE(TopCount(p->trvChangedFiles), 1);
        QCOMPARE(ChildTexts(one), (QStringList{QStringLiteral("Acme"), QStringLiteral("Quiet"), QStringLiteral("Acme"),
                                               QStringLiteral("Quiet")}));
        QCOMPARE(ChildTexts(one.child(0)), (QStringList{QStringLiteral("Slides (Not Found)"),
                                                         QStringLiteral("Hyperlinks Addresses (FOund)")}));
        QCOMPARE(one.child(1).childCount(), 0);
        QCOMPARE(TopTexts(p->trvNotChangedFiles), (QStringList{b, QStringLiteral("/x/one.pptx")}));
        QCOMPARE(TopTexts(p->trvErrors), QStringList{QStringLiteral("/x/two.pptx")});
        QCOMPARE(ChildTexts(Top(p->trvErrors, 0)), QStringList{QStringLiteral("Reason")});
        QCOMPARE(w->ChangedFileCount, 1);
        // Only the two status-1 records add to the total: 3 + 3 = 6. Each of the five records
        // moves the bar one step.
        QCOMPARE(w->TotalReplaceCount, 6);
        QCOMPARE(p->pgbar1->value(), 5);
        QCOMPARE(p->lblChangesMade->text(), QStringLiteral("Replacements made: 6"));
        QVERIFY(!p->IsComplited);

        // The log follows the order in which the nodes were added.
        p->cmdCopyLog->click();
        QVERIFY(fake.clipboard.startsWith(QStringLiteral("/x/one.pptx - At least 1 occurrence(s) found \r\n\tAcme\r\n"
                                                         "\tQuiet\r\n\tAcme\r\n\tQuiet\r\n"
                                                         "Acme - At least 1 occurrence(s) found \r\n")));

        // A record that is not there costs the step of the bar, then goes back to the run.
        bool raised = false;
        try {
            // A null record still moves the bar a step, to 6, and then raises number 91 with
            // source AfterFileProcess to the run.
            w->mProject_AfterFileProcess(nullptr);
        } catch (const VbError& e) {
            raised = e.source() == QLatin1String("AfterFileProcess") && e.number() == 91
                     && e.description().contains(QStringLiteral("mProject_AfterFileProcess"));
        }
        QVERIFY(raised);
        QCOMPARE(p->pgbar1->value(), 6);

        // Cancel: the display completes, the position text stays.
        gProject->IsProcessCancel = true;
        w->mProject_ProcessCancel();
        gProject->IsProcessCancel = false;
        QVERIFY(p->IsComplited);
        QCOMPARE(p->pgbar1->value(), 10);
        QCOMPARE(p->cmdOK->text(), RunText("cmdOK.OKcaption"));
        QCOMPARE(p->lblDocChanged->text(), QStringLiteral("Processing document 1 of 10: /x/%d and %i.pptx"));
    }

    // Every place has a count of its own under its own row: an item node holds
    // one row per searched place, in display order, each with its label and
    // its own counter, or found / not found without exact counts.
    void everyPlaceUnderItsOwnRow_data()
    {
        QTest::addColumn<bool>("exact");
        // Counts follow the display order, and -1 drops that place's row. Without exact counts, 0
        // shows Not Found and any positive count shows Found.
        QTest::addColumn<QList<int>>("counts"); // display order; -1 not searched
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all searched, exact")
            << true << QList<int>{5, 12, 3, 40, 9, 31, 27, 1, 0, 19, 66, 8, 101, 2}
            << QStringList{"Slides (5)",
                           "Hyperlinks Addresses (12)",
                           "Shapes And Textboxes (3)",
                           "Header (40)",
                           "Footer (9)",
                           "Builtin Properties(31)",
                           "Custom Properties(27)",
                           "Notes(1)",
                           "OLE And DDE Links(0)",
                           "Slide Master Per Slide(19)",
                           "Slide Master Per Presentation (66)",
                           "Title Master(8)",
                           "Handout Master(101)",
                           "Notes Master(2)"};
        QTest::newRow("some not searched, exact")
            << true << QList<int>{-1, 4, 13, 0, 6, -1, 22, 17, 250, -1, 3, 11, 7, -1}
            << QStringList{"Hyperlinks Addresses (4)",
                           "Shapes And Textboxes (13)",
                           "Header (0)",
                           "Footer (6)",
                           "Custom Properties(22)",
                           "Notes(17)",
                           "OLE And DDE Links(250)",
                           "Slide Master Per Presentation (3)",
                           "Title Master(11)",
                           "Handout Master(7)"};
        QTest::newRow("found or not")
            << false << QList<int>{0, 3, -1, 0, 7, 1, 0, 2, 0, 4, 0, 5, 0, 9}
            << QStringList{"Slides (Not Found)",
                           "Hyperlinks Addresses (FOund)",
                           "Header (Not Found)",
                           "Footer (Found)",
                           "Builtin Properties(Found)",
                           "Custom Properties(Not Found)",
                           "Notes(Found)",
                           "OLE And DDE Links(Not Found)",
                           "Slide Master Per Slide(Found)",
                           "Slide Master Per Presentation (Not Found)",
                           "Title Master(Found)",
                           "Handout Master(Not Found)",
                           "Notes Master(Found)"};
        QTest::newRow("none found, hyperlinks searched")
            << false << QList<int>{-1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0}
            << QStringList{"Hyperlinks Addresses (Not FOund)", "Notes Master(Not Found)"};
    }

    void everyPlaceUnderItsOwnRow()
    {
        QFETCH(bool, exact);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, rows);
        // The counters by name, in display order.
        using Setter = void (CounterStatus::*)(int32_t);
        // Member-function pointers in display order, so setters[i] sets the place whose count is
        // counts[i]. There are 14, one per row of the fully searched case.
        const Setter setters[] = {
            &CounterStatus::SetSlides_Replaced, &CounterStatus::SetHyperlinkAddresses_Replaced,
            &CounterStatus::SetShapesAndTextboxes_Replaced, &CounterStatus::SetHeader_Replaced,
            &CounterStatus::SetFooter_Replaced, &CounterStatus::SetBuiltinProperies_Replaced,
            &CounterStatus::SetCustomProperties_Replaced, &CounterStatus::SetNotes_Replaced,
            &CounterStatus::SetLinks_Replaced, &CounterStatus::SetSlideMasterPerSlide_Replaced,
            &CounterStatus::SetSlideMasterPerPresentation_Replaced, &CounterStatus::SetTitleMaster_Replaced,
            &CounterStatus::SetHandoutMaster_Replaced, &CounterStatus::SetNotesMaster_Replaced,
        };
        QCOMPARE(counts.size(), qsizetype(std::size(setters)));
        OpenWindow();
        UseList({b});
        w->cmdStartReplacing_Click(0);
        frmProcessingDocuments* p = P();
        QVERIFY(p);
        gProject->IsReqCount = exact;
        auto r = std::make_shared<CounterStatuses>();
        r->FileName = QStringLiteral("/x/places.pptx");
        std::array<int32_t, kLocationCount> none;
        none.fill(-1);
        // The item starts unsearched everywhere, and the loop then sets each place through its own
        // setter.
        const auto item = r->Add(none, 1, QStringLiteral("Acme"), QString());
        for (qsizetype i = 0; i < counts.size(); ++i)
            ((*item).*setters[i])(counts[i]);
        r->FileStausAfterProcess = 1;
        w->mProject_AfterFileProcess(r);
        const Node doc = Top(p->trvChangedFiles, 0);
        QCOMPARE(doc.text(), QStringLiteral("/x/places.pptx"));
        QCOMPARE(ChildTexts(doc), QStringList{QStringLiteral("Acme")});
        QCOMPARE(ChildTexts(doc.child(0)), rows);
    }

    // The running total holds up to the 32-bit limit; one past it is the overflow
    // failure, raised to the run, and the total keeps what it had.
    void runningTotalAtTheLimit_data()
    {
        const int limit = std::numeric_limits<int32_t>::max();
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("total");
        // Limit - 3 plus 3 lands exactly on the limit with no error. Limit - 2 plus 3 would pass
        // it, so the call raises number 6 and the total stays at limit - 2.
        QTest::newRow("reaches the limit") << limit - 3 << 0 << limit;
        QTest::newRow("one past the limit") << limit - 2 << 6 << limit - 2;
    }

    void runningTotalAtTheLimit()
    {
        QFETCH(int, start);
        QFETCH(int, error);
        QFETCH(int, total);
        OpenWindow();
        w->TotalReplaceCount = start;
        auto r = std::make_shared<CounterStatuses>();
        r->FileName = QStringLiteral("/x/one.pptx");
        std::array<int32_t, kLocationCount> counts;
        counts.fill(-1);
        counts[0] = 3;
        r->Add(counts, 1, QStringLiteral("Acme"), QString());
        r->FileStausAfterProcess = 1;
        int raised = 0;
        QString source;
        try {
            w->mProject_AfterFileProcess(r);
        } catch (const VbError& e) {
            raised = e.number();
            source = e.source();
        }
        QCOMPARE(raised, error);
        // The source is checked only when something was raised.
        if (error)
            QCOMPARE(source, QStringLiteral("AfterFileProcess"));
        QCOMPARE(w->TotalReplaceCount, total);
    }

    void elapsedTimeText()
    {
        // Two digits each for hours, minutes and seconds, with any non-digit between them. 3661
        // seconds is 1 h, 1 min and 1 s.
        QRegularExpression form(QStringLiteral("^Total Elapsed Time : (\\d\\d)\\D(\\d\\d)\\D(\\d\\d)$"));
        auto parts = [&](qint64 s) {
            const auto m = form.match(frmProcessingDocuments::ElapsedText(s));
            return m.hasMatch() ? m.capturedTexts().mid(1) : QStringList();
        };
        QCOMPARE(parts(0), (QStringList{"00", "00", "00"}));
        QCOMPARE(parts(3661), (QStringList{"01", "01", "01"}));
        QCOMPARE(parts(25 * 3600 + 59), (QStringList{"01", "00", "59"})); // hours modulo 24
    }
};

// Builds the application object and runs every private slot in order, with init() and cleanup()
// around each test.
QTEST_MAIN(RunWindowTest)
#include "RunWindowTest.moc"

// The help document: shipped next to the program, opened by every help command
// through the desktop, and holding what a user looks up in it.
#include "ErrorLog.h"
#include "FakeUiServices.h"
#include "HelpCommands.h"
#include "MainWindowWidgets.h"
#include "frmMain.h"
#include "modMain.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QToolBar>
#include <QtTest>

namespace {

// The help copy that the build places under the UI folder used as the program folder in init.
const QString kBuiltHelp = QStringLiteral(QV_BUILD_UI_DIR "/Help/index.html");

// Empty when the file is missing, which the non-empty check in shipsNextToTheProgram relies on.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The fake records every path handed to the desktop, so each help command shows up as one more
// entry in openedPaths. cleanup fails the test if anything was logged.
class HelpTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    FakeUiServices fake;
    QTemporaryDir logDir;
    QTemporaryDir work;

private slots:
    void initTestCase()
    {
        // The services are installed once for the whole test object; init only resets their
        // recorded state.
        SetUiServices(&fake);
        SetErrorLogFolder(logDir.path());
    }
    void cleanupTestCase()
    {
        SetUiServices(nullptr);
        SetErrorLogFolder(QString());
    }
    // The program folder is set before each test and cleared in cleanup, so HelpFilePath resolves
    // against the build folder only while a test runs.
    void init()
    {
        SetProgramFolder(QStringLiteral(QV_BUILD_UI_DIR));
        gLangFile = QStringLiteral("English.lng");
        fake = FakeUiServices();
    }
    void cleanup()
    {
        SetProgramFolder(QString());
        gProject.reset();
        // No trapped failure along the way.
        const QStringList left = TakeErrorLog(logDir.path());
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    void shipsNextToTheProgram()
    {
        // HelpFilePath must resolve to the copy next to the program, not the one in the source
        // tree.
        QCOMPARE(HelpFilePath(), kBuiltHelp);
        const QByteArray built = ReadBytes(kBuiltHelp);
        // Without this check, two missing files would compare equal as two empty arrays.
        QVERIFY(!built.isEmpty());
        QCOMPARE(built, ReadBytes(QStringLiteral(QV_SOURCE_DIR "/Help/index.html")));
    }

    // What the user comes to look up is there, and every link of the contents leads somewhere.
    void coversTheProgram()
    {
        const QString text = QString::fromUtf8(ReadBytes(kBuiltHelp));
        // Each phrase is searched as plain text in the raw HTML, so the two code-tagged backup
        // names must appear with their markup exactly as written.
        QStringList wanted = {
            // the tabs
            "Find and Replace", "Files to Process", "Options",
            // the 14 places, as the look-in list names them
            "Slides", "Hyperlink Addresses", "Shapes and Texboxes", "Header", "Footer", "Built In Properties",
            "Custom Properties", "Notes", "Links(OLE and DDE)", "Slide Master(Per Slide)",
            "Slide Master(Per Presentation)", "Title Master", "Handout Master", "Notes Master",
            // match options
            "Match case", "Match whole word", "Prompt on replace", "Match half/full width",
            // the list file's columns
            "Find What", "Replace With", "InBuiltinProperty", "InCustomProperties", "InFooter", "InHandoutMaster",
            "InHeader", "InHyperlinkAddresses", "InLinks", "InNotes", "InNotesMaster", "InShapesAndTextboxes",
            "InSlideMasterPerPresentation", "InSlideMasterPerSlide", "InSlides", "InTitleMaster", "MatchCase",
            "MatchWholeWord",
            // sources, backups and the rest
            "separated by \";\"", "<code>deck.bak</code>", "<code>deck.pptx.bak</code>", "Remove Backup Files",
            "Restore Backup Files", "makes no backup", "Keep the original file dates", "Process read-only files",
            "Property name", "Restart after this number of documents", "Copy log to clipboard",
            // never searched
            "table cells", "shapes inside groups", "charts", "slide layouts other than the title layout",
            "hyperlink tooltips", "Text inside a field"};
        // Collects every missing phrase before failing, so one run reports all of them at once.
        QStringList missing;
        for (const QString& w : wanted)
            if (!text.contains(w))
                missing << w;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));

        // The password is never stored, and the help must not promise otherwise.
        const auto password =
            QRegularExpression(QStringLiteral("<tr><td>Password to open</td><td>(.*?)</td></tr>"),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(text);
        // The lazy capture with DotMatchesEverythingOption takes the "Password to open" cell
        // across line breaks, stopping at its own closing </td></tr>.
        QVERIFY(password.hasMatch());
        QVERIFY2(password.captured(1).contains(QStringLiteral("Not stored")), qPrintable(password.captured(1)));
        QVERIFY2(!password.captured(1).contains(QStringLiteral("Kept with the project")),
                 qPrintable(password.captured(1)));

        QSet<QString> ids;
        // Gathers every id attribute in the page as a possible link target.
        for (const auto& m : QRegularExpression(QStringLiteral("id=\"([^\"]+)\"")).globalMatch(text))
            ids.insert(m.captured(1));
        QVERIFY(ids.contains(QStringLiteral("contents")));
        QStringList broken;
        // Only in-page links of the form href="#name" are checked; each one must name an id
        // collected above.
        for (const auto& m : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(text))
            if (!ids.contains(m.captured(1)))
                broken << m.captured(1);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral(", "))));
    }

    // The help menu, the toolbar's help button and the run confirmation's Help button.
    void everyHelpCommandOpensIt()
    {
        // A folder with one .pptx file and a project holding one Slides item, Acme to Zenith, with
        // folder source type 0. Together these let cmdStartReplacing_Click get as far as its
        // confirmation question.
        QDir().mkpath(work.path() + QStringLiteral("/docs"));
        QVERIFY(QFile(work.path() + QStringLiteral("/docs/a.pptx")).open(QIODevice::WriteOnly));
        gProject = std::make_shared<Project>();
        gProject->CustomProperies->Add(QStringLiteral("FindAndReplaceFilePath"), QString());
        gProject->CustomProperies->Add(QStringLiteral("FindAndReplaceListSource"), QStringLiteral("INTERNAL"));
        gProject->CustomProperies->Add(QStringLiteral("LANG"), gLangFile);
        auto options = std::make_shared<OptionSetting>();
        options->InSlides = true;
        gProject->FindAndReplaceList->Add(QStringLiteral("Acme"), QStringLiteral("Zenith"), options, gProject);
        gProject->options->ComaSepAllowedExtensions = QStringLiteral("*.pptx");
        gProject->options->FileToProcessSourceType = 0;
        gProject->options->FileToProcessFolderPath = work.path() + QStringLiteral("/docs");

        frmMain w;
        w.mnuHelp1->trigger();
        QCOMPARE(fake.openedPaths, QStringList{kBuiltHelp});
        // Action index 3 of the toolbar is the help button. openedPaths keeps growing, so each
        // command must add exactly one more copy of the help path.
        w.Toolbar1->actions().at(3)->trigger();
        QCOMPARE(fake.openedPaths, QStringList(2, kBuiltHelp));

        // Help opens the document and asks again; No then starts nothing.
        fake.answers = {UiServices::Answer::Help, UiServices::Answer::No};
        w.cmdStartReplacing_Click(0);
        QCOMPARE(fake.openedPaths, QStringList(3, kBuiltHelp));
        QCOMPARE(fake.messages.size(), 2);
        for (const FakeMessage& m : fake.messages) {
            QCOMPARE(m.buttons, UiServices::Buttons::YesNoHelp);
            QCOMPARE(m.text, GetLngString(QStringLiteral("global msg"), QStringLiteral("1001")));
        }
        // The No answer started nothing, so no processing window exists.
        QVERIFY(!w.ProcessingWindow());
    }
};

// The main window needs a full application object.
QTEST_MAIN(HelpTest)
#include "HelpTest.moc"

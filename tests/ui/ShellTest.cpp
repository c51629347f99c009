// Shell helpers, help and home-page commands, about box and intervention notice.
#include "FakeUiServices.h"
#include "HelpCommands.h"
#include "frmAbout.h"
#include "frmIntervention.h"
#include "modMain.h"
#include "modShell.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Drives the shell helpers, help and home-page commands and two forms against FakeUiServices,
// which records the paths, URLs and messages it is handed in ui.openedPaths, ui.openedUrls and
// ui.messages, so each check reads those lists.
class ShellTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    // Installed as the global UI services in initTestCase; its recorded lists and openResult are
    // reset in init before every test function.
    FakeUiServices ui;
    QTemporaryDir work;

    // Creates an empty file under the temporary folder, making any missing parent folders first,
    // and returns its full path; the file is closed when f goes out of scope.
    QString touch(const QString& name)
    {
        const QString path = work.path() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }

private slots:
    void initTestCase() { SetUiServices(&ui); }
    void cleanupTestCase()
    {
        // Clears the global hooks so nothing is left pointing at the fake or the temporary folder
        // once they are destroyed.
        SetUiServices(nullptr);
        SetProgramFolder({});
    }
    void init()
    {
        ui.openedPaths.clear();
        ui.openedUrls.clear();
        ui.messages.clear();
        // True makes the fake report that a handler opened the item; openDocWithoutHandler and the
        // help rows set it to false.
        ui.openResult = true;
    }

    void openDocFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // A missing file gives 2 when its folder exists, while a missing folder anywhere on the
        // path gives 3; an empty path counts as a missing file.
        QTest::newRow("missing file") << "missing.pptx" << 2 << "File not found";
        QTest::newRow("missing folder") << "no/such/folder/deck.pptx" << 3 << "Path not found";
        QTest::newRow("empty") << "" << 2 << "File not found";
    }
    void openDocFailures()
    {
        QFETCH(QString, path);
        QFETCH(int, code);
        QFETCH(QString, text);
        QString failure;
        // The empty row is passed as it stands, because joining it to the temporary folder would
        // name an existing folder, which opens.
        const QString full = path.isEmpty() ? path : work.path() + QLatin1Char('/') + path;
        QCOMPARE(OpenDoc(full, failure), code);
        QCOMPARE(failure, text);
        // A failed check returns before the fake is asked to open anything.
        QVERIFY(ui.openedPaths.isEmpty());
    }

    void openDocPassesThePathAsIs()
    {
        // Characters a shell would act on reach the desktop as part of the path.
        const QString path = touch(QStringLiteral("a b; rm -rf x $(id) `id` & 'q' \"d\" 100%.pptx"));
        QString failure;
        // Any result above 32 means success, and the failure text is then left empty.
        QVERIFY(OpenDoc(path, failure) > 32);
        QCOMPARE(failure, QString());
        QCOMPARE(ui.openedPaths, QStringList({path}));

        // A folder opens too.
        ui.openedPaths.clear();
        QVERIFY(OpenDoc(work.path(), failure) > 32);
        QCOMPARE(ui.openedPaths, QStringList({work.path()}));
    }

    void openDocWithoutHandler()
    {
        const QString path = touch(QStringLiteral("deck.unknownext"));
        ui.openResult = false;
        QString failure;
        // When the fake declines, OpenDoc returns 31 and fills in the matching text.
        QCOMPARE(OpenDoc(path, failure), 31);
        QCOMPARE(failure, QStringLiteral("No association for file extension"));
    }

    void shellErrorTexts()
    {
        // 0 has a generic text, while 33 and above lie in the success range and have no text.
        QCOMPARE(ShellErrorText(0), QStringLiteral("Unknown error"));
        QCOMPARE(ShellErrorText(5), QStringLiteral("Access denied"));
        QCOMPARE(ShellErrorText(32), QStringLiteral("DLL not found"));
        QCOMPARE(ShellErrorText(33), QString());
    }

    void browseFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("folder");
        // A chosen folder comes back with one trailing separator whether or not it had one, and
        // root stays "/"; cancelling returns false and leaves the value unchanged.
        QTest::newRow("folder") << "/data/decks" << true << "/data/decks/";
        QTest::newRow("trailing separator") << "/data/decks/" << true << "/data/decks/";
        QTest::newRow("root") << "/" << true << "/";
        QTest::newRow("cancelled") << "" << false << "/start";
    }
    void browseFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, ok);
        QFETCH(QString, folder);
        ui.folderToChoose = chosen;
        QString value = QStringLiteral("/start");
        QCOMPARE(BrowseFolder(nullptr, value, QStringLiteral("Please select a folder:"), false, true), ok);
        QCOMPARE(value, folder);
        // The incoming value is the folder the dialog starts in.
        QCOMPARE(ui.lastBrowseStart, QStringLiteral("/start"));
        // GetFolder returns the choice without a trailing separator, except root: "/data/decks/"
        // becomes "/data/decks", "/" stays "/" because its size is 1, and a cancel gives "".
        QCOMPARE(GetFolder(nullptr, "/start", "t"), chosen.size() > 1 && chosen.endsWith('/') ? chosen.chopped(1)
                                                                                             : chosen);
    }

    void helpOpensFileNextToProgram()
    {
        // The help file is looked for at Help/index.html under the program folder.
        SetProgramFolder(work.path());
        const QString help = touch(QStringLiteral("Help/index.html"));
        OpenHelpContents(nullptr);
        QCOMPARE(ui.openedPaths, QStringList({help}));
        QVERIFY(ui.messages.isEmpty());
    }

    // The user is told which file could not be opened, by its full path.
    void helpFailureNamesTheFile_data()
    {
        // "Help/" creates only the folder, "" creates nothing, and a file path creates the Help
        // folder and that file.
        QTest::addColumn<QString>("layout"); // what of the help exists
        QTest::addColumn<bool>("handler");
        QTest::addColumn<QString>("heading");
        QTest::newRow("file missing") << "Help/" << true << "The help file is missing:";
        QTest::newRow("folder missing") << "" << true << "The help file is missing:";
        // With no handler, the heading carries the text for code 31 in parentheses.
        QTest::newRow("no program for it") << "Help/index.html" << false
                                           << "The help file could not be opened (No association for file extension):";
    }
    void helpFailureNamesTheFile()
    {
        QFETCH(QString, layout);
        QFETCH(bool, handler);
        QFETCH(QString, heading);
        QTemporaryDir program;
        SetProgramFolder(program.path());
        if (layout.endsWith(QLatin1Char('/')))
            QDir().mkpath(program.path() + QLatin1Char('/') + layout);
        else if (!layout.isEmpty())
            QVERIFY(QDir().mkpath(program.path() + QStringLiteral("/Help")) &&
                    QFile(program.path() + QLatin1Char('/') + layout).open(QIODevice::WriteOnly));
        ui.openResult = handler;
        OpenHelpContents(nullptr);
        QCOMPARE(ui.messages.size(), 1);
        // The message is the heading on one line and the full expected path of the help file on
        // the next.
        QCOMPARE(ui.messages[0].text, heading + QLatin1Char('\n') + program.path() + QStringLiteral("/Help/index.html"));
        QCOMPARE(ui.messages[0].icon, UiServices::Icon::Exclamation);
    }

    void homePageOpensEachTime()
    {
        OpenHomePage();
        OpenHomePage();
        // Each call opens the URL again, so two calls record it twice.
        QCOMPARE(ui.openedUrls, QStringList({kHomePageUrl, kHomePageUrl}));
        QVERIFY(QUrl(kHomePageUrl).scheme() == QLatin1String("https"));
    }

    void aboutBox()
    {
        frmAbout box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About - Quorvane For PowerPoint 2.1"));
        QCOMPARE(box.lblAbout1->text(), kAppTitle);
        QCOMPARE(box.cmdQuit->text(), QStringLiteral("&OK"));
        box.show();
        box.cmdQuit->click();
        // The OK button hides the box.
        QVERIFY(!box.isVisible());

        // The menu command shows it modally and returns once it is closed.
        QTimer::singleShot(0, [] {
            // The zero-delay timer fires only once ShowAboutBox's modal loop runs, so it finds the
            // dialog and closes it; without it the call below would not return.
            auto* b = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
            QVERIFY(b);
            b->cmdQuit->click();
        });
        ShowAboutBox();
    }

    void interventionNotice()
    {
        frmIntervention notice;
        QCOMPARE(notice.windowTitle(), QStringLiteral("Manual Intervention *May* be required"));
        QCOMPARE(notice.Label1->text(),
                 QStringLiteral("Microsoft PowerPoint is not responding  to PowerPoint Quorvane's Instructions"));
        QCOMPARE(notice.Label5->text(), QStringLiteral("4. Click Ok below"));
        notice.show();
        // cmdRestart leaves the notice on screen, while cmdOK below hides it.
        notice.cmdRestart->click(); // does nothing
        QVERIFY(notice.isVisible());
        notice.cmdOK->click();
        QVERIFY(!notice.isVisible());
    }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"

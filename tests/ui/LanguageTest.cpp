// The language file reader, the lookup, the language dialog and the completeness
// of the shipped English texts.
#include "FakeUiServices.h"
#include "LngFile.h"
#include "frmChangeLanguage.h"
#include "modMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Writes the bytes through QFile with Truncate, so a shorter rewrite leaves no tail of the older
// content. The file closes when f leaves scope, so the data is on disk before the caller reads it.
// QVERIFY returns from this helper on failure, which is why it returns void; the failure is still
// recorded against the running test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every key that the windows and messages ask for with GetLngString.
QList<QPair<QString, QString>> documentedKeys()
{
    QList<QPair<QString, QString>> keys;
    // Appends one pair for each key in list, all under the given section.
    auto add = [&keys](const QString& section, const QStringList& list) {
        for (const QString& k : list)
            keys.append({section, k});
    };
    const QString main = QStringLiteral("frmMain");
    QStringList captionAndTip = {
        "cmdAdd", "cmdDelete", "cmdSwap", "cmdBrowse1", "cmdBrowse2", "cmdBrowse3", "cmdStartReplacing(0)",
        "cmdStartReplacing(1)", "lblSpreadsheettypes", "lblStartfolder", "lblSearchLocation", "fradivide",
        "lblISOVersion", "lblRevisionBy", "lblRevison", "lblRestartFileCount", "lblRestartAfterSecond",
        "lblPasswordOpen", "optLoad(0)", "optLoad(1)", "optFileProcess(0)", "optFileProcess(1)", "chkSelectAll",
        "chkMatchCase", "chkMatchWholeWord", "chkPromptOnReplace", "chkHAlfFulll", "chkIncludesubfolders",
        "chkCPUUsage", "chkRequireCount", "chkReadOnlyFile", "chkAllowAlert", "chkProccessLongestFileFirst",
        "chkBackupMode", "chkKeepOiginal"};
    // Each control here yields two keys, its ".caption" and its ".ToolTipText". For example,
    // "cmdAdd" gives "cmdAdd.caption" and "cmdAdd.ToolTipText".
    for (const QString& c : captionAndTip)
        add(main, {c + ".caption", c + ".ToolTipText"});
    for (const char* c : {"cboSpreadsheetType", "cboversion", "txtLoadsearch", "txtStartFolder", "txtGetFileName",
                          "txtRevisonProperty", "txtPasswordOpen", "lstRestartFileCount", "lstRestartAfterSecond",
                          "lstLookIn", "grdItems", "Toolbar1"})
        add(main, {QString::fromLatin1(c) + ".ToolTipText"});
    for (const char* c : {"fraReplacement", "fraFileProcess", "frmOptions", "fremversioncontrol", "fraExcelControl"})
        add(main, {QString::fromLatin1(c) + ".Caption"});
    for (const char* c : {"mnuFile", "mnuOpen", "menuSave", "menuSaveAs", "mnuSep1", "mnuRecent", "mnuSep2",
                          "mnuExit", "menuOption", "mnuChangeLanguage", "mnuSep5", "mnuStartSearching",
                          "mnuStartReplacing", "mnuSep3", "mnuImportList", "mnuExportList", "mnuHelp", "mnuHelp1",
                          "mnuHomePage", "mnuAbout"})
        add(main, {QString::fromLatin1(c) + ".caption"});
    // Tab captions 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        add(main, {QStringLiteral("SSTab1.TabCaption(%1)").arg(i)});
    // Six column headers, "vsflex.TextMatrix(0,0)" through "vsflex.TextMatrix(0,5)".
    for (int i = 0; i < 6; ++i)
        add(main, {QStringLiteral("vsflex.TextMatrix(0,%1)").arg(i)});
    // Button indexes run from 1 to 4, not from 0.
    for (int i = 1; i <= 4; ++i)
        add(main, {QStringLiteral("Toolbar1.Buttons(%1).ToolTipText").arg(i)});
    add(main, {"106", "107", "109", "110", "111"});

    const QString proc = QStringLiteral("frmProcessingDocuments");
    for (const char* c : {"cmdOK", "cmdCopyLog", "cmdCommand(0)", "cmdCommand(1)", "lblelapsedSecs", "lblDocChanged",
                          "lblChangesMade", "lblWarning"})
        add(proc, {QString::fromLatin1(c) + ".caption", QString::fromLatin1(c) + ".ToolTipText"});
    for (int i = 0; i < 4; ++i)
        add(proc, {QStringLiteral("SSTab1.TabCaption(%1)").arg(i)});
    // This series starts at 1, so it gives TabCaption1(1) to TabCaption1(3), unlike the TabCaption
    // series above, which starts at 0.
    for (int i = 1; i < 4; ++i)
        add(proc, {QStringLiteral("SSTab1.TabCaption1(%1)").arg(i)});
    add(proc, {"frmProcessingDocuments.caption", "lblChangesMade.Caption", "lblChangesMade.Caption1",
               "lblChangesMade.Caption2", "lblChangesMade.Caption3", "lblChangesMade.Caption4",
               "lblChangesMade.Caption5", "cmdOK.CANCELcaption", "cmdOK.OKcaption", "lblDocChanged.caption1",
               "lblDocChanged.caption2"});

    add(QStringLiteral("frmChangeLanguage"), {"cmdOK.caption", "cmdCancel.caption", "lblLanguage.caption"});

    for (const char* k : {"1001", "1002", "1003", "1008", "1028", "1029", "1037", "1039", "1043", "1044", "1045",
                          "1046", "1047", "1048", "1049", "1050", "1051", "1052", "1053", "1054", "1055", "1056"})
        add(QStringLiteral("global msg"), {QString::fromLatin1(k)});
    return keys;
}

} // namespace

// Each test runs against program, a temporary program folder whose Languages subfolder holds the
// .lng files written by the test. env holds the user folder that the QSettings check in
// dialogOkSwitchesLanguage compares against.
class LanguageTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    FakeUiServices ui;
    // A temporary folder, removed when the test object is destroyed, that serves as the program
    // folder for every test except englishHasEveryKey.
    QTemporaryDir program;

    QString langDir() const { return program.path() + QStringLiteral("/Languages"); }

private slots:
    void initTestCase()
    {
        // The installed services stay in place for the whole run and are removed in
        // cleanupTestCase.
        SetUiServices(&ui);
        QVERIFY(QDir().mkpath(langDir()));
        // Set before any lookup, so the language file names resolve under this temporary folder.
        SetProgramFolder(program.path());
        // A project exists from the start, because choosing a language in the dialog writes a
        // custom property into gProject.
        gProject = std::make_shared<Project>();
    }
    void cleanupTestCase()
    {
        SetUiServices(nullptr);
        SetProgramFolder({});
        // Clears any recorder, so no lookup reaches a callback whose captures have ended.
        SetLngRecorder({});
    }
    // Runs before each test. The Languages folder is emptied and recreated, English.lng becomes
    // current again, and the project is fresh, so checks on CustomProperies->Count() start from 0.
    void init()
    {
        QDir(langDir()).removeRecursively();
        QDir().mkpath(langDir());
        gLangFile = QStringLiteral("English.lng");
        gProject = std::make_shared<Project>();
    }

    void reader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // CRLF line ends. Most of the other rows use bare LF, so both kinds are covered.
        const QByteArray basic = "[global msg]\r\n1001=Hello\r\n";
        QTest::newRow("exact") << basic << "global msg" << "1001" << "Hello";
        QTest::newRow("section case") << basic << "Global Msg" << "1001" << "Hello";
        QTest::newRow("key case") << QByteArray("[frmMain]\ncmdAdd.Caption=Add\n") << "FRMMAIN" << "cmdadd.caption"
                                  << "Add";
        // Absent keys and sections come back as an empty string, never as an error.
        QTest::newRow("missing key") << basic << "global msg" << "1002" << "";
        QTest::newRow("missing section") << basic << "frmMain" << "1001" << "";
        // k exists only in [a], so looking it up in [b] must not fall through to the earlier
        // section.
        QTest::newRow("key of another section") << QByteArray("[a]\nk=1\n[b]\nj=2\n") << "b" << "k" << "";
        // Spaces around the key and spaces and a tab after the value are trimmed.
        QTest::newRow("blanks around") << QByteArray("[s]\n  k  =   some value \t\n") << "s" << "k" << "some value";
        // Matching outer double quotes are removed, and the blanks inside them survive the
        // trimming.
        QTest::newRow("double quotes") << QByteArray("[s]\nk=\"  padded  \"\n") << "s" << "k" << "  padded  ";
        QTest::newRow("single quotes") << QByteArray("[s]\nk='x'\n") << "s" << "k" << "x";
        // Quotes are stripped only when the same quote mark opens and closes the value. A lone or
        // unlike pair stays as written.
        QTest::newRow("one quote kept") << QByteArray("[s]\nk=\"open\n") << "s" << "k" << "\"open";
        QTest::newRow("unlike quotes kept") << QByteArray("[s]\nk='Open' and \"Save\"\n") << "s" << "k"
                                            << "'Open' and \"Save\"";
        QTest::newRow("inner quotes kept") << QByteArray("[s]\nk=say \"hi\" now\n") << "s" << "k"
                                           << "say \"hi\" now";
        // Only the first '=' splits the key from the value.
        QTest::newRow("equals in value") << QByteArray("[s]\nk=a=b\n") << "s" << "k" << "a=b";
        QTest::newRow("commas, backslash, percent") << QByteArray("[s]\nk=a, b\\c %d 100%\n") << "s" << "k"
                                                    << "a, b\\c %d 100%";
        // The first value found wins: lowercase k=1 beats K=2 in the same section and k=3 in a
        // later [S].
        QTest::newRow("first match wins") << QByteArray("[s]\nk=1\nK=2\n[S]\nk=3\n") << "s" << "k" << "1";
        // A section that appears twice is searched in both of its parts, so b in the second [S] is
        // still found under s.
        QTest::newRow("key in repeated section") << QByteArray("[s]\na=1\n[t]\n[S]\nb=2\n") << "s" << "b" << "2";
        QTest::newRow("empty value") << QByteArray("[s]\nk=\n") << "s" << "k" << "";
        QTest::newRow("blanks in section header") << QByteArray("[ s ]\nk=v\n") << "s" << "k" << "v";
        QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBF[s]\nk=v\n") << "s" << "k" << "v";
        QTest::newRow("utf8 text") << QByteArray("[s]\nk=Gr\xC3\xBC\xC3\x9F" "e\n") << "s" << "k"
                                   << QString::fromUtf8("Grüße");
        // These bytes are not valid UTF-8, so the text is decoded as single-byte text instead.
        QTest::newRow("latin1 text") << QByteArray("[s]\nk=Gr\xFC\xDF" "e\n") << "s" << "k"
                                     << QString::fromUtf8("Grüße");
        QTest::newRow("windows-1252 punctuation") << QByteArray("[s]\nk=\x93Hi\x94 \x80" "5\x85 \x96 \x81\n") << "s"
                                                  << "k" << QString::fromUtf8("\u201CHi\u201D \u20AC" "5\u2026 \u2013 \u0081");
        // The length 18 is given explicitly because the UTF-16LE bytes contain zeros, which would
        // end a plain C string after "\xFF\xFE[".
        QTest::newRow("utf16 bom") << QByteArray("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0\n\0", 18) << "s" << "k" << "v";
        // A bare CR also ends a line, and a last line without any line end is still read.
        QTest::newRow("cr only line ends") << QByteArray("[s]\rk=v\r") << "s" << "k" << "v";
        QTest::newRow("no line end") << QByteArray("[s]\nk=v") << "s" << "k" << "v";
    }
    void reader()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Every row rewrites the same T.lng. The Truncate in writeFile keeps bytes from the
        // previous row out of it.
        const QString path = langDir() + QStringLiteral("/T.lng");
        writeFile(path, file);
        QCOMPARE(ReadProfileString(path, section, key), expected);
    }

    // A 5000-character value comes back cut to 4095 characters. The rest of that long line must
    // not be taken as a new line, so the following key next still reads as 1.
    void readerLongValueIsCut()
    {
        const QString path = langDir() + QStringLiteral("/T.lng");
        const QByteArray value(5000, 'x');
        writeFile(path, "[s]\nk=" + value + "\nnext=1\n");
        QCOMPARE(ReadProfileString(path, "s", "k"), QString(4095, QLatin1Char('x')));
        QCOMPARE(ReadProfileString(path, "s", "next"), QStringLiteral("1"));
    }

    void readerMissingFile()
    {
        // A missing path and a path that names a folder both give a null string.
        QCOMPARE(ReadProfileString(langDir() + QStringLiteral("/None.lng"), "s", "k"), QString());
        QCOMPARE(ReadProfileString(langDir(), "s", "k"), QString()); // a folder
    }

    // The window looks texts up at every document, so what was read is kept
    // while the file stays as it was; a change shows at the next lookup, also
    // one that keeps the size and puts the modification time back.
    void readerSeesAChangeOfAKeptFile()
    {
        const QString path = langDir() + QStringLiteral("/Kept.lng");
        const QByteArray native = QFile::encodeName(path);
        // Both the access time and the modification time are set 60 seconds back. The same array
        // is reused after the rewrite, so the file keeps its 3-byte size and its times and differs
        // only in content.
        const timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        writeFile(path, "[s]\nk=old\n");
        // utimensat with flags 0 follows symbolic links and returns 0 on success.
        QCOMPARE(::utimensat(AT_FDCWD, native.constData(), old, 0), 0);
        // Until its times have settled a file is read anew at every lookup.
        QThread::sleep(2);
        QCOMPARE(ReadProfileString(path, "s", "k"), QStringLiteral("old"));
        // A second lookup with a different case of section and key must give the same text.
        QCOMPARE(ReadProfileString(path, "S", "K"), QStringLiteral("old"));
        writeFile(path, "[s]\nk=new\n");
        QCOMPARE(::utimensat(AT_FDCWD, native.constData(), old, 0), 0);
        // Neither size nor time changed, yet the new text must be seen at once.
        QCOMPARE(ReadProfileString(path, "s", "k"), QStringLiteral("new"));
        // After the re-read, an absent key still gives a null string.
        QCOMPARE(ReadProfileString(path, "s", "missing"), QString());
    }

    void lookupUsesCurrentFile()
    {
        // GetLngString looks in the file named by gLangFile inside the Languages folder, with the
        // section matched regardless of case.
        writeFile(langDir() + QStringLiteral("/English.lng"), "[global msg]\n1048=Save?\n");
        writeFile(langDir() + QStringLiteral("/French.lng"), "[global msg]\n1048=Enregistrer ?\n");
        QCOMPARE(GetLngString("Global Msg", "1048"), QStringLiteral("Save?"));
        gLangFile = QStringLiteral("French.lng");
        QCOMPARE(GetLngString("global msg", "1048"), QStringLiteral("Enregistrer ?"));
        // Read anew each time: an edited file is seen at once.
        writeFile(langDir() + QStringLiteral("/French.lng"), "[global msg]\n1048=Sauver ?\n");
        QCOMPARE(GetLngString("global msg", "1048"), QStringLiteral("Sauver ?"));
        // No file called ".lng" exists in the folder, so the lookup is empty. An empty gLangFile
        // also gives an empty result.
        gLangFile = QStringLiteral(".lng");
        QCOMPARE(GetLngString("global msg", "1048"), QString());
        gLangFile.clear();
        QCOMPARE(GetLngString("global msg", "1048"), QString());
    }

    void dialogListsFilesAndSelectsCurrent()
    {
        // Four files are written. notes.txt is not listed, and Deutsch.LNG is shown without its
        // extension. The names are sorted, which gives Deutsch, English, French.
        for (const char* n : {"English.lng", "French.lng", "Deutsch.LNG", "notes.txt"})
            writeFile(langDir() + QLatin1Char('/') + QLatin1String(n), "[frmChangeLanguage]\n");
        gLangFile = QStringLiteral("French.lng");
        frmChangeLanguage dlg;
        QStringList items;
        for (int i = 0; i < dlg.cboLanguage->count(); ++i)
            items << dlg.cboLanguage->itemText(i);
        QCOMPARE(items, QStringList({"Deutsch", "English", "French"}));
        QCOMPARE(dlg.cboLanguage->currentText(), QStringLiteral("French"));
        QVERIFY(dlg.cmdOK->isEnabled());
        // The written file holds only a section header and no keys, so this title does not come
        // from it.
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Options"));
    }

    // The extension goes whatever its case, and the chosen name opens the file itself.
    void dialogChoiceOpensTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower case") << "Polski.lng" << "Polski";
        QTest::newRow("capitals") << "Deutsch.LNG" << "Deutsch";
        QTest::newRow("mixed case") << "Espanol.Lng" << "Espanol";
        // Only the final extension is removed: "Old.lng.lng" is shown as "Old.lng".
        QTest::newRow("only the last extension") << "Old.lng.lng" << "Old.lng";
    }
    void dialogChoiceOpensTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, shown);
        writeFile(langDir() + QStringLiteral("/English.lng"), "[global msg]\n1048=English\n");
        // The value of 1048 is the file's own name, so the later lookup proves that this exact
        // file was opened and not English.lng.
        writeFile(langDir() + QLatin1Char('/') + file, "[global msg]\n1048=" + file.toUtf8() + "\n");
        {
            // This dialog is destroyed at the end of the block, before the second dialog is built
            // from the saved choice.
            frmChangeLanguage dlg;
            const int index = dlg.cboLanguage->findText(shown);
            QVERIFY(index >= 0);
            dlg.cboLanguage->setCurrentIndex(index);
            QVERIFY(dlg.cmdOK->isEnabled());
            dlg.cmdOK->click();
        }
        // gLangFile keeps the file name in its on-disk case, extension included.
        QCOMPARE(gLangFile, file);
        QCOMPARE(GetLngString("global msg", "1048"), file);
        frmChangeLanguage again;
        // A new dialog preselects the entry that matches gLangFile.
        QCOMPARE(again.cboLanguage->currentText(), shown);
    }

    void dialogWithoutCurrentFileSelectsNothingAndDisablesOk()
    {
        writeFile(langDir() + QStringLiteral("/English.lng"), "[frmChangeLanguage]\n");
        // Gone.lng does not exist, so no entry matches the current file.
        gLangFile = QStringLiteral("Gone.lng");
        frmChangeLanguage dlg;
        QCOMPARE(dlg.cboLanguage->count(), 1);
        QCOMPARE(dlg.cboLanguage->currentIndex(), -1);
        QVERIFY(!dlg.cmdOK->isEnabled());
        // A direct call bypasses the disabled button. It must change neither gLangFile nor the
        // project.
        dlg.cmdOK_Click(); // even when called, nothing changes
        QCOMPARE(gLangFile, QStringLiteral("Gone.lng"));
        QCOMPARE(gProject->CustomProperies->Count(), 0);
        dlg.cboLanguage->setCurrentIndex(0);
        QVERIFY(dlg.cmdOK->isEnabled());
    }

    void dialogWithoutLanguagesFolder()
    {
        // The folder is removed entirely. init recreates it before the next test.
        QDir(langDir()).removeRecursively();
        frmChangeLanguage dlg;
        QCOMPARE(dlg.cboLanguage->count(), 0);
        QVERIFY(!dlg.cmdOK->isEnabled());
    }

    void dialogOkSwitchesLanguage()
    {
        writeFile(langDir() + QStringLiteral("/English.lng"),
                  "[frmChangeLanguage]\ncmdOK.caption=OK\nlblLanguage.caption=Language\n");
        writeFile(langDir() + QStringLiteral("/French.lng"),
                  "[frmChangeLanguage]\ncmdOK.caption=Valider\nlblLanguage.caption=Langue\n");
        gLangFile = QStringLiteral("French.lng");
        frmChangeLanguage dlg;
        QCOMPARE(dlg.cmdOK->text(), QStringLiteral("Valider"));
        QCOMPARE(dlg.lblLanguage->text(), QStringLiteral("Langue"));
        // Compared with the French file's keys, cmdCancel.caption is missing.
        QCOMPARE(dlg.cmdCancel->text(), QString()); // a missing key blanks the text
        // The spy is attached before the click, so the single LanguageChanged emission is counted.
        QSignalSpy changed(&dlg, &frmChangeLanguage::LanguageChanged);
        dlg.cboLanguage->setCurrentIndex(dlg.cboLanguage->findText("English"));
        QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(gLangFile, QStringLiteral("English.lng"));
        // The project property holds the shown name without the extension, while gLangFile and the
        // settings value keep ".lng". Item uses index 1 for the first property.
        QCOMPARE(gProject->CustomProperies->Count(), 1);
        QCOMPARE(gProject->CustomProperies->Item(1)->ProperyName, QStringLiteral("LANG"));
        QCOMPARE(gProject->CustomProperies->Item(1)->PropertyValue, QStringLiteral("English"));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, kCompanyName,
                           QCoreApplication::applicationName());
        // The settings are opened under the same company and application names, so the value
        // written by the dialog is visible here.
        QCOMPARE(settings.value("INIFILE/PATH").toString(), QStringLiteral("English.lng"));
        QVERIFY(settings.fileName().startsWith(env.home)); // the private user folder
    }

    void showChangeLanguageReportsChoice()
    {
        writeFile(langDir() + QStringLiteral("/English.lng"), "[frmChangeLanguage]\n");
        writeFile(langDir() + QStringLiteral("/French.lng"), "[frmChangeLanguage]\n");
        gLangFile = QStringLiteral("English.lng");

        // Queues a zero-delay timer that runs inside the modal dialog's event loop, where the
        // dialog is the active modal widget. It must be queued before ShowChangeLanguage, which
        // blocks until the dialog closes. A failing QVERIFY inside it returns from the lambda
        // only.
        auto answer = [](bool ok, const QString& pick) {
            QTimer::singleShot(0, [ok, pick] {
                auto* dlg = qobject_cast<frmChangeLanguage*>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                if (!ok) {
                    dlg->cboLanguage->setCurrentIndex(dlg->cboLanguage->findText(pick));
                    dlg->cmdCancel->click();
                    return;
                }
                dlg->cboLanguage->setCurrentIndex(dlg->cboLanguage->findText(pick));
                dlg->cmdOK->click();
            });
        };
        // French is selected and then cancelled, so ShowChangeLanguage returns false and gLangFile
        // stays English.lng.
        answer(false, "French");
        QVERIFY(!ShowChangeLanguage(nullptr));
        QCOMPARE(gLangFile, QStringLiteral("English.lng"));
        answer(true, "French");
        QVERIFY(ShowChangeLanguage(nullptr));
        QCOMPARE(gLangFile, QStringLiteral("French.lng"));
    }

    // Every key that the code asks for, and every key of the message table, is in
    // the shipped English file with a text.
    void englishHasEveryKey()
    {
        // Points the program folder at the source tree, so LanguagesFolder() leads to the shipped
        // English.lng.
        SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
        gLangFile = QStringLiteral("English.lng");
        QSet<QPair<QString, QString>> asked;
        // Records every lookup, lowercased because lookups ignore case, so keys that differ only
        // in case count once.
        SetLngRecorder([&asked](const QString& s, const QString& k) { asked.insert({s.toLower(), k.toLower()}); });

        { frmChangeLanguage dlg; }
        // The main window loads its texts as it opens (a build without it shows none).
        gProject = std::make_shared<Project>();
        // These properties are in the project before the main window opens and reads its texts.
        gProject->CustomProperies->Add("FindAndReplaceFilePath", "");
        gProject->CustomProperies->Add("FindAndReplaceListSource", "EXTERNAL");
        gProject->CustomProperies->Add("LANG", gLangFile);
        // A snapshot of the existing top-level widgets. Anything new after ShowMainWindow belongs
        // to the main window.
        const auto before = QApplication::topLevelWidgets();
        ShowMainWindow();
        // Closing would run the main window's close sequence: delete it instead.
        QList<QPointer<QWidget>> created;
        // Only new widgets without a parent are deleted, because deleting a parent also deletes
        // its children.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && !w->parentWidget())
                created << w;
        // QPointer turns null when deleting an earlier widget already removed this one, and
        // deleting null does nothing.
        for (const auto& w : created)
            delete w.data();
        // The recorder captures asked by reference, so it is cleared before asked is read and
        // before the test ends.
        SetLngRecorder({});

        // Adds the documented keys, which also covers messages that opening the windows never asks
        // for.
        for (const auto& [s, k] : documentedKeys())
            asked.insert({s.toLower(), k.toLower()});

        const QString file = LanguagesFolder() + QStringLiteral("/English.lng");
        QStringList missing;
        for (const auto& [s, k] : asked)
            if (ReadProfileString(file, s, k).trimmed().isEmpty())
                missing << s + QStringLiteral(" / ") + k;
        // Sorted, so the failure message lists the keys in a fixed order.
        missing.sort();
        // Restored before QVERIFY2, which would return early on failure and skip this step.
        SetProgramFolder(program.path());
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing or empty: ") + missing.join(", ")));

        // Separators stay separators.
        for (const char* sep : {"mnuSep1", "mnuSep2", "mnuSep3", "mnuSep5"})
            QCOMPARE(ReadProfileString(file, "frmMain", QString::fromLatin1(sep) + ".caption"), QStringLiteral("-"));
        // Placeholders where their users replace them.
        QVERIFY(ReadProfileString(file, "global msg", "1053").contains("%s"));
        // This text must carry all three placeholders %d, %i and %s.
        const QString pos = ReadProfileString(file, "frmProcessingDocuments", "lblDocChanged.caption");
        QVERIFY(pos.contains("%d") && pos.contains("%i") && pos.contains("%s"));
        for (const char* k : {"lblChangesMade.Caption", "lblChangesMade.Caption1", "lblChangesMade.Caption4"})
            QVERIFY(ReadProfileString(file, "frmProcessingDocuments", k).contains("%d"));
        for (const char* k : {"lblDocChanged.caption1", "lblDocChanged.caption2"}) {
            const QString t = ReadProfileString(file, "frmProcessingDocuments", k);
            QVERIFY(t.contains("%d") && t.contains("%i"));
        }
    }
};

// The test program builds a QApplication, which the dialogs and the main window need, and runs
// every private slot as a test.
QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"

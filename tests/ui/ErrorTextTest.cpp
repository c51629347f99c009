// The procedures whose error-log lines end " at time": one failure in each form,
// raised inside the real procedure, gives exactly its line.
#include "ErrorLog.h"
#include "FakeUiServices.h"
#include "FileSystem.h"
#include "General.h"
#include "frmChangeLanguage.h"
#include "frmMain.h"
#include "modMRU.h"
#include "modMain.h"
#include "modShell.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

namespace {

// A yield that fails, as a window message handler that raises would.
class FailingYield : public YieldHandler {
public:
    // Throws error 287 with its text, which SaveMRUFileList is expected to log as "Error 287
    // (Application-defined error)". SleepAndDoEvents forwards here, so either kind of yield the
    // code under test makes fails the same way.
    void DoEvents() override { throw VbError(287, QStringLiteral("Application-defined error")); }
    void SleepAndDoEvents() override { DoEvents(); }
};

} // namespace

// Each slot raises one failure inside the real procedure and then reads the log file; init deletes
// that file first, so the log only ever holds the current test's entries.
class ErrorTextTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    // Installed once as the UI services in initTestCase and reassigned in init, so the registered
    // object stays the same while its recorded state and switches such as openThrows start fresh
    // in every test.
    FakeUiServices fake;
    // Receives Errors.Log through SetErrorLogFolder, away from any real log folder.
    QTemporaryDir logDir;
    // Holds the documents and MRU paths that the tests create.
    QTemporaryDir work;

    // Must name the same file that TakeErrorLog reads, the log inside the folder given to
    // SetErrorLogFolder.
    QString LogPath() const { return logDir.path() + QStringLiteral("/Errors.Log"); }

private slots:
    // The program folder is the build's UI folder and the language is English.lng, so GetLngString
    // can resolve the captions that loadLng compares.
    void initTestCase()
    {
        SetUiServices(&fake);
        SetErrorLogFolder(logDir.path());
        SetProgramFolder(QStringLiteral(QV_BUILD_UI_DIR));
        gLangFile = QStringLiteral("English.lng");
    }
    // Undoes every global set in initTestCase and releases the shared project, so nothing outlives
    // this test object.
    void cleanupTestCase()
    {
        SetUiServices(nullptr);
        SetErrorLogFolder(QString());
        SetProgramFolder(QString());
        gProject.reset();
    }
    // Every procedure below reads gProject, which gets the three custom properties the main window
    // expects: an empty list-file path, the INTERNAL list source and the language file.
    void init()
    {
        // A log left by the previous test would break expectOneLine, which requires the file to be
        // exactly one line.
        QFile::remove(LogPath());
        fake = FakeUiServices();
        gProject = std::make_shared<Project>();
        gProject->CustomProperies->Add(QStringLiteral("FindAndReplaceFilePath"), QString());
        gProject->CustomProperies->Add(QStringLiteral("FindAndReplaceListSource"), QStringLiteral("INTERNAL"));
        gProject->CustomProperies->Add(QStringLiteral("LANG"), gLangFile);
    }

    // OpenDoc: the desktop call itself fails.
    void openDoc()
    {
        const QString doc = work.path() + QStringLiteral("/deck.pptx");
        // The document exists, so the only failure left is the one openThrows makes OpenPath
        // throw.
        QVERIFY(QFile(doc).open(QIODevice::WriteOnly));
        fake.openThrows = true;
        QString failure;
        // OpenDoc returns 0 and leaves the failure text empty: the thrown runtime_error goes to
        // the log as error 5 with its "Automation error" text rather than back to the caller.
        QCOMPARE(OpenDoc(doc, failure), 0);
        QCOMPARE(failure, QString());
        expectOneLine("Error 5 (Automation error) in procedure OpenDoc at Line No. 20 of Module modShell at time");
    }

    // The recent-files procedures: a yield inside them fails.
    void saveMRUFileList()
    {
        // Seeds one recent-file entry in the user-scope INI settings, which PrivateUserEnvironment
        // points into its temporary home, so SaveMRUFileList has an existing list to work through.
        QSettings(QSettings::IniFormat, QSettings::UserScope, kCompanyName, kAppTitle)
            .setValue(QStringLiteral("MRUFiles/0"), work.path() + QStringLiteral("/old.vnq"));
        frmMain w;
        FailingYield yield;
        // The failing yield is installed only around the one call and removed right after it, so
        // later code yields normally.
        SetYieldHandler(&yield);
        SaveMRUFileList(w, work.path() + QStringLiteral("/new.vnq"));
        SetYieldHandler(nullptr);
        expectOneLine("Error 287 (Application-defined error) in procedure SaveMRUFileList at Line No. 10 of Module "
                      "modMRU at time");
    }

    // A control that is gone costs its own text only.
    void loadLng()
    {
        frmChangeLanguage dlg;
        // Emptying both texts lets the test see that LoadLng filled them in again.
        dlg.cmdOK->setText(QString());
        dlg.lblLanguage->setText(QString());
        // With cmdCancel deleted and nulled, its caption step raises error 91, but cmdOK and
        // lblLanguage must still get their captions.
        delete dlg.cmdCancel;
        dlg.cmdCancel = nullptr;
        dlg.LoadLng();
        QCOMPARE(dlg.cmdOK->text(), GetLngString("frmChangeLanguage", "cmdOK.caption"));
        QCOMPARE(dlg.lblLanguage->text(), GetLngString("frmChangeLanguage", "lblLanguage.caption"));
        // Keeps the previous comparison from passing because GetLngString returned an empty string
        // on both sides.
        QVERIFY(!dlg.lblLanguage->text().isEmpty());
        expectOneLine("Error 91 (Object variable or With block variable not set) in procedure LoadLng at Line No. 20 "
                      "of Form frmChangeLanguage at time");
    }

    void loadLanguageFiles()
    {
        frmChangeLanguage dlg;
        // Without the combo box the procedure stops on error 91, and that failure must be logged,
        // not thrown.
        delete dlg.cboLanguage;
        dlg.cboLanguage = nullptr;
        dlg.LoadLanguageFiles();
        expectOneLine("Error 91 (Object variable or With block variable not set) in procedure LoadLanguageFiles at "
                      "Line No. 10 of Form frmChangeLanguage at time");
    }

    // Dates that cannot be set are logged, not thrown.
    void setFileDateTime()
    {
        fsops::FileDateTimes times;
        // Valid marks the times as ones to apply, so SetFileDateTime actually tries to set them on
        // a file that does not exist and must log error 53 instead of throwing.
        times.Valid = true;
        fsops::SetFileDateTime(work.path() + QStringLiteral("/gone.pptx"), times);
        expectOneLine("Error 53 (File not found) in procedure SetFileDateTime at Line No. 20 of Module modFileDateTime "
                      "at time");
    }

private:
    // The log holds exactly this line, dated.
    void expectOneLine(const char* text)
    {
        QFile log(LogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(log.readAll());
        // The escaped text is anchored at ^ and followed by a hyphen, a space, a timestamp of a
        // four-digit year, two-digit month, day, hours, minutes and seconds, and one CRLF before
        // $. Without a multiline option, a second entry in the file fails the match. Escaping
        // keeps the dots and parentheses in the text literal.
        const QRegularExpression line(QLatin1Char('^') + QRegularExpression::escape(QString::fromLatin1(text))
                                      + QStringLiteral("- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n$"));
        QVERIFY2(line.match(lines).hasMatch(), qPrintable(lines));
    }
};

// QTEST_MAIN gives the tests the full application object that frmMain and frmChangeLanguage need.
QTEST_MAIN(ErrorTextTest)
#include "ErrorTextTest.moc"

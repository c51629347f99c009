// Start-up: single instance, data folder, default project, language choice,
// file association and the presence test of the presentation layer.
#include "ErrorLog.h"
#include "FakeUiServices.h"
#include "modMain.h"

#include <QFile>
#include <QLockFile>
#include <QtTest>

namespace {

// QVERIFY here returns from this helper only, so a failed open is recorded but the caller carries
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Flattens the global project's custom properties into "name=value" strings in their stored order,
// for comparison as one list.
QStringList propertyList()
{
    QStringList out;
    for (const auto& p : *gProject->CustomProperies)
        out << p->ProperyName + QLatin1Char('=') + p->PropertyValue;
    return out;
}

} // namespace

// Runs StartUp under a private user environment with the fake UI and a temporary program folder,
// checking the instance lock, the data folder, the default project, the language choice, the
// association files and the presentation-layer probe.
class StartupTest : public QObject {
    Q_OBJECT

    PrivateUserEnvironment env;
    FakeUiServices ui;
    // Serves as the program folder that holds the language files written in initTestCase.
    QTemporaryDir program;

    QString dataFolder() const
    {
        return env.dataHome() + QStringLiteral("/Quorvane/Quorvane For PowerPoint 2.1");
    }
    // The association files are written under the user's data home, outside the data folder that
    // init removes.
    QString desktopEntry() const { return env.dataHome() + QStringLiteral("/applications/quorvane-vnqfile.desktop"); }
    QString mimePackage() const { return env.dataHome() + QStringLiteral("/mime/packages/quorvane-vnqfile.xml"); }

private slots:
    void initTestCase()
    {
        SetUiServices(&ui);
        SetProgramFolder(program.path());
        // English.lng supplies messages 1028 and 1029 for presentationLayerMissing; French.lng
        // lets a saved LANG be accepted, and Other.lng lies outside Languages as the target of the
        // path rows.
        writeFile(program.path() + QStringLiteral("/Languages/English.lng"),
                  "[global msg]\n1028=No engine (429)\n1029=Engine failed\n");
        writeFile(program.path() + QStringLiteral("/Languages/French.lng"), "[global msg]\n");
        writeFile(program.path() + QStringLiteral("/Other.lng"), "[global msg]\n");
    }
    void cleanupTestCase()
    {
        SetUiServices(nullptr);
        SetProgramFolder({});
        SetPresentationAppProbe({});
        // Frees the instance lock taken by the successful StartUp calls.
        ReleaseInstanceLock();
    }
    void init()
    {
        ui.messages.clear();
        // The association stays: rewriting it on every start would be slow.
        QDir(dataFolder()).removeRecursively();
        SetPresentationAppProbe({});
        // Cleared so each check sees the language chosen by that test's StartUp.
        gLangFile.clear();
    }

    // Runs first, while this process holds no lock of its own.
    void secondInstanceEndsSilently()
    {
        // A second lock on the same path stands in for a running instance; StartUp then returns
        // false without messages and without writing the data folder or the desktop entry.
        QLockFile other(InstanceLockPath());
        QVERIFY(other.tryLock(0));
        QVERIFY(!StartUp());
        QVERIFY(ui.messages.isEmpty());
        QVERIFY(!QFileInfo::exists(dataFolder()));
        QVERIFY(!QFileInfo::exists(desktopEntry()));
        other.unlock();
    }

    void firstStart()
    {
        // A first start creates the data folder, sends the error log there, seeds three properties
        // with empty LANG, falls back to English.lng and writes both association files.
        QVERIFY(StartUp());
        QVERIFY(ui.messages.isEmpty());
        QCOMPARE(gDataFolder, dataFolder());
        QVERIFY(QFileInfo(gDataFolder).isDir());
        QCOMPARE(ErrorLogFolder(), gDataFolder);
        QCOMPARE(propertyList(),
                 QStringList({"FindAndReplaceFilePath=", "FindAndReplaceListSource=EXTERNAL", "LANG="}));
        QCOMPARE(gLangFile, QStringLiteral("English.lng"));
        QVERIFY(QFileInfo::exists(desktopEntry()));
        QVERIFY(QFileInfo::exists(mimePackage()));
        QCOMPARE(GetSpecialFolder(CSIDL_APPDATA), env.dataHome());
        // Folder ids other than CSIDL_APPDATA give an empty path.
        QCOMPARE(GetSpecialFolder(5), QString());
    }

    void unreadableDefaultProjectSeedsNothing()
    {
        // A file that does not parse as a project still lets StartUp succeed, with no properties
        // seeded and no message.
        writeFile(dataFolder() + QStringLiteral("/Default.vnq"), "not a project");
        QVERIFY(StartUp());
        QCOMPARE(gProject->CustomProperies->Count(), 0);
        QCOMPARE(gLangFile, QStringLiteral("English.lng"));
        QVERIFY(ui.messages.isEmpty());
    }

    void defaultProjectLanguage_data()
    {
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<QString>("language");
        // Every row saves these two pairs first and, except the last, a LANG pair third.
        const QStringList two = {"FindAndReplaceFilePath", "/x/list.csv", "FindAndReplaceListSource", "INTERNAL"};
        QTest::newRow("existing file") << two + QStringList{"LANG", "French.lng"} << "French.lng";
        QTest::newRow("file gone") << two + QStringList{"LANG", "Gone.lng"} << "English.lng";
        QTest::newRow("empty") << two + QStringList{"LANG", ""} << "English.lng";
        // Only a bare file name that exists in Languages is accepted; even "./French.lng", which
        // names an existing file, falls back to English.lng.
        QTest::newRow("parent folder") << two + QStringList{"LANG", "../Other.lng"} << "English.lng";
        QTest::newRow("absolute path") << two + QStringList{"LANG", program.path() + "/Other.lng"} << "English.lng";
        QTest::newRow("sub folder") << two + QStringList{"LANG", "./French.lng"} << "English.lng";
        QTest::newRow("backslash") << two + QStringList{"LANG", "..\\Other.lng"} << "English.lng";
        QTest::newRow("the folder itself") << two + QStringList{"LANG", "."} << "English.lng";
        QTest::newRow("fewer than three") << two << "English.lng";
    }
    void defaultProjectLanguage()
    {
        QFETCH(QStringList, properties);
        QFETCH(QString, language);
        auto saved = std::make_shared<Project>();
        // Properties are read as name and value pairs; the bound i + 1 < size ignores a trailing
        // unpaired item.
        for (int i = 0; i + 1 < properties.size(); i += 2)
            saved->CustomProperies->Add(properties[i], properties[i + 1]);
        // The folder is this test's own, so the save fails only when saving is broken;
        // the log says why.
        QVERIFY(QDir().mkpath(dataFolder()));
        // Points the error log at the data folder so a failed save leaves its reason in
        // Errors.Log, read below.
        SetErrorLogFolder(dataFolder());
        QString path = dataFolder() + QStringLiteral("/Default.vnq");
        if (!saved->SaveAsProject(path)) {
            QFile log(dataFolder() + QStringLiteral("/Errors.Log"));
            const QByteArray why = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("no log");
            QFAIL(qPrintable(QStringLiteral("the default project was not saved: ") + QString::fromUtf8(why).trimmed()));
        }

        QVERIFY(StartUp());
        QStringList expected;
        for (int i = 0; i + 1 < properties.size(); i += 2)
            expected << properties[i] + QLatin1Char('=') + properties[i + 1];
        // Loading an existing default project keeps exactly the saved properties and seeds none.
        QCOMPARE(propertyList(), expected); // loaded as saved, nothing seeded
        QCOMPARE(gLangFile, language);
    }

    void noDataFolder()
    {
        // Saved so both variables are restored before any check runs, since a failing check
        // returns at once and would leave them unset for later tests.
        const QByteArray home = qgetenv("HOME"), xdg = qgetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(GetSpecialFolder(CSIDL_APPDATA), QString());
        const bool started = StartUp();
        qputenv("HOME", home);
        qputenv("XDG_DATA_HOME", xdg);
        QVERIFY(!started);
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages[0].text, QStringLiteral("Unable to get file storage folder path"));
        QCOMPARE(ui.messages[0].icon, UiServices::Icon::Critical);
        // The message carries the application title.
        QCOMPARE(ui.messages[0].title, kAppTitle);
        // Relative data folders are no per-user folder either.
        qunsetenv("HOME");
        // With HOME unset, a relative XDG_DATA_HOME also yields no folder.
        qputenv("XDG_DATA_HOME", "relative/share");
        const QString relative = GetSpecialFolder(CSIDL_APPDATA);
        qputenv("HOME", home);
        qputenv("XDG_DATA_HOME", xdg);
        QCOMPARE(relative, QString());
    }

    void presentationLayerMissing_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("first");
        QTest::newRow("cannot create") << 429 << "No engine (429)";
        QTest::newRow("other failure") << 5 << "Engine failed";
    }
    void presentationLayerMissing()
    {
        QFETCH(int, error);
        QFETCH(QString, first);
        // The probe throws VbError; 429 selects message 1028 from English.lng and any other code
        // selects 1029.
        SetPresentationAppProbe([error] { throw VbError(error, QStringLiteral("probe")); });
        QVERIFY(!StartUp());
        QCOMPARE(ui.messages.size(), 2);
        QCOMPARE(ui.messages[0].text, first);
        QCOMPARE(ui.messages[0].icon, UiServices::Icon::Critical);
        // The first message text is also kept in gMsgText.
        QCOMPARE(gMsgText, first);
        // The second message is fixed text with no icon and only an OK button.
        QCOMPARE(ui.messages[1].text, QStringLiteral("PowerPoint has not been installed."));
        QCOMPARE(ui.messages[1].icon, UiServices::Icon::None);
        QCOMPARE(ui.messages[1].buttons, UiServices::Buttons::Ok);
        QCOMPARE(ui.messages[1].title, kAppTitle);
        // Written before the test: the data folder and the association stay.
        QVERIFY(QFileInfo(dataFolder()).isDir());
        QVERIFY(QFileInfo::exists(desktopEntry()));
    }

    void languagesShipNextToProgram()
    {
        // The copy next to the built program must match the source file byte for byte.
        QFile built(QStringLiteral(QV_BUILD_UI_DIR "/Languages/English.lng"));
        QFile source(QStringLiteral(QV_SOURCE_DIR "/Languages/English.lng"));
        QVERIFY(built.open(QIODevice::ReadOnly));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(built.readAll(), source.readAll());
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"

// Start-up and program-wide state.
#include "modMain.h"

#include "ErrorLog.h"
#include "FileAssociation.h"
#include "LngFile.h"
#include "UiServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

std::shared_ptr<Project> gProject;
QString gDataFolder;
QString gLangFile;
bool gFindOnly = false;
QString gMsgText;

namespace {

// Empty means ProgramFolder uses the real program folder.
QString gProgramFolderOverride;
std::function<void()> gPresentationProbe;
std::function<void(const QString&, const QString&)> gLngRecorder;
// Held for the whole run once taken; resetting it releases the lock.
std::unique_ptr<QLockFile> gInstanceLock;

const QString kDefaultLangFile = QStringLiteral("English.lng");

// A language file name taken from a project file may only name a file that
// sits directly in the Languages folder.
bool isUsableLangFile(const QString& name)
{
    // Rejects ".", "..", any separator, NUL or ".." inside the name, then requires a regular file;
    // "../x.lng" and "sub/x.lng" both fail even if such files exist.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))
        || name.contains(QLatin1String("..")))
        return false;
    return QFileInfo(LanguagesFolder() + QLatin1Char('/') + name).isFile();
}

// Step 1 of start-up: only one instance per user.
bool acquireInstanceLock()
{
    // A second call after success keeps the lock already held.
    if (gInstanceLock)
        return true;
    const QString path = InstanceLockPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0); // a lock only goes stale when its process is gone
    // tryLock(0) does not wait: it succeeds or fails at once.
    if (lock->tryLock(0)) {
        gInstanceLock = std::move(lock);
        return true;
    }
    // Only a lock held by a running instance ends this one; a folder that takes
    // no lock file must not keep the user from working.
    return lock->error() != QLockFile::LockFailedError;
}

} // namespace

// ---------------------------------------------------------------- language

QString ProgramFolder()
{
    // Order: the override, then the running application's folder, then the current folder when no
    // application object exists yet.
    if (!gProgramFolderOverride.isEmpty())
        return gProgramFolderOverride;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void SetProgramFolder(const QString& folder) { gProgramFolderOverride = folder; }

QString LanguagesFolder() { return ProgramFolder() + QStringLiteral("/Languages"); }

void SetLngRecorder(std::function<void(const QString&, const QString&)> recorder)
{
    gLngRecorder = std::move(recorder);
}

QString GetLngString(const QString& section, const QString& key)
{
    Trap trap("GetLngString", ObjectKind::Module, "modMain");
    try {
        trap.line = 10;
        // The recorder sees every request, even when no language file is set and the result is
        // empty.
        if (gLngRecorder)
            gLngRecorder(section, key);
        trap.line = 20;
        if (gLangFile.isEmpty())
            return {};
        trap.line = 30;
        return ReadProfileString(LanguagesFolder() + QLatin1Char('/') + gLangFile, section, key);
    } catch (...) {
        trap.log();
    }
    return {};
}

// ---------------------------------------------------------------- folders

QString GetSpecialFolder(int32_t csidl)
{
    // Only the application-data folder is supported; any other number gives an empty text.
    if (csidl != CSIDL_APPDATA)
        return {};
    // Without a home or an explicit data folder Qt would fall back to the root
    // of the file system; that is no per-user folder.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset.
    const bool xdgUsable = !xdg.isEmpty() && QDir::isAbsolutePath(xdg);
    if (!xdgUsable && qEnvironmentVariable("HOME").isEmpty())
        return {};
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return {};
    return path;
}

bool MakeFolderPath(const QString& path)
{
    try {
        if (path.isEmpty())
            return false;
        QDir dir;
        // The isDir check confirms that a folder stands at the path afterwards.
        return dir.mkpath(path) && QFileInfo(path).isDir();
    } catch (...) {
    }
    return false;
}

bool CreateFolder(const QString& path) { return MakeFolderPath(path); }

bool InitDataFolder()
{
    QString folder;
    try {
        const QString base = GetSpecialFolder(CSIDL_APPDATA);
        // The throw lands in the catch below, which shows the message and returns false with
        // gDataFolder unchanged.
        if (base.isEmpty())
            throw VbError(VbErr::InvalidArgument, QStringLiteral("No per-user data folder"));
        // cleanPath collapses doubled separators, e.g. a base "/h/u/" still gives one separator
        // before the company folder.
        folder = QDir::cleanPath(base + QLatin1Char('/') + kCompanyName + QLatin1Char('/') + kAppTitle);
    } catch (...) {
        Ui().Message(nullptr, QStringLiteral("Unable to get file storage folder path"), UiServices::Buttons::Ok,
                     UiServices::Icon::Critical, kAppTitle);
        return false;
    }
    // gDataFolder is set before the folder is made, so it holds the path even when creation fails.
    gDataFolder = folder;
    return CreateFolder(gDataFolder);
}

// ---------------------------------------------------------------- presentation layer

void SetPresentationAppProbe(std::function<void()> probe) { gPresentationProbe = std::move(probe); }

bool IsPowerPointInstalled()
{
    try {
        // Without a probe the layer counts as present.
        if (gPresentationProbe)
            gPresentationProbe();
        return true;
    } catch (...) {
        int32_t number = 0;
        QString description;
        CurrentFailure(number, description);
        // Failure 429 picks message key "1028" and every other failure "1029", both from section
        // "global msg" of the language file.
        gMsgText = GetLngString(QStringLiteral("global msg"), number == 429 ? QStringLiteral("1028")
                                                                            : QStringLiteral("1029"));
        Ui().Message(nullptr, gMsgText, UiServices::Buttons::Ok, UiServices::Icon::Critical, kAppTitle);
        return false;
    }
}

// ---------------------------------------------------------------- single instance

QString InstanceLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Falls back to the temporary folder when no runtime folder is known.
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/quorvane-2.1.lock");
}

void ReleaseInstanceLock() { gInstanceLock.reset(); }

// ---------------------------------------------------------------- Main

bool StartUp()
{
    // The lock is taken before anything else, so a second instance ends without touching the data
    // folder or showing messages.
    if (!acquireInstanceLock())
        return false;

    Trap trap("Main", ObjectKind::Module, "modMain");
    try {
        trap.line = 10;
        if (!InitDataFolder())
            return false;
        // The error log is pointed at the data folder only after that folder exists.
        SetErrorLogFolder(gDataFolder);

        trap.line = 20;
        // Each start-up call begins with a new project and no language file.
        gProject = std::make_shared<Project>();
        gLangFile.clear();

        trap.line = 30;
        const QString defaultProject = gDataFolder + QStringLiteral("/Default.vnq");
        if (QFileInfo(defaultProject).isFile()) {
            trap.line = 40;
            int32_t error = 0;
            gProject->LoadProject(defaultProject, error);
            // The language file is the third custom property of the loaded project, taken only
            // when there are at least three.
            if (gProject->CustomProperies && gProject->CustomProperies->Count() >= 3) {
                if (auto lang = gProject->CustomProperies->Item(3))
                    gLangFile = lang->PropertyValue;
            }
        } else {
            trap.line = 50;
            // Without a saved project the three default properties are added, LANG third with the
            // still empty language name.
            gProject->CustomProperies->Add(QStringLiteral("FindAndReplaceFilePath"), QString());
            gProject->CustomProperies->Add(QStringLiteral("FindAndReplaceListSource"), QStringLiteral("EXTERNAL"));
            gProject->CustomProperies->Add(QStringLiteral("LANG"), gLangFile);
        }

        trap.line = 60;
        // An empty, unsafe or missing name falls back to English.lng.
        if (!isUsableLangFile(gLangFile))
            gLangFile = kDefaultLangFile;

        trap.line = 70;
        CreateAssociation(QStringLiteral("vnqfile"), QStringLiteral("vnq"),
                          QStringLiteral("Quorvane-PowerPoint Setting File"), QStringLiteral("quorvane"));

        trap.line = 80;
        // IsPowerPointInstalled has already shown its own message when this fails, so the user
        // sees two.
        if (!IsPowerPointInstalled()) {
            Ui().Message(nullptr, QStringLiteral("PowerPoint has not been installed."), UiServices::Buttons::Ok,
                         UiServices::Icon::None, kAppTitle);
            return false;
        }
        return true;
    } catch (...) {
        trap.log();
    }
    return false;
}

void Main()
{
    // A false StartUp ends the program without a window.
    if (!StartUp())
        return;
    Trap trap("Main", ObjectKind::Module, "modMain");
    try {
        trap.line = 90;
        ShowMainWindow();
    } catch (...) {
        trap.log();
    }
}

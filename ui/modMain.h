#pragma once
// Program-wide state of the start-up module and the language lookup.
#include "Project.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

inline const QString kAppTitle = QStringLiteral("Quorvane For PowerPoint 2.1");
inline const QString kCompanyName = QStringLiteral("Quorvane");

extern std::shared_ptr<Project> gProject;
extern QString gDataFolder;   // without a trailing separator
extern QString gLangFile;     // file name with ".lng", in the Languages folder
extern bool gFindOnly;
extern QString gMsgText;

// The text of a key in the current language file; empty when missing.
QString GetLngString(const QString& section, const QString& key);

// The folder "Languages" next to the program.
QString LanguagesFolder();

// The folder that holds the program (and its Languages folder and help file).
QString ProgramFolder();
// Overrides the program folder (tests); an empty text restores the real one.
void SetProgramFolder(const QString& folder);

// ---- start-up ----

// Special folder number of the per-user application data.
constexpr int32_t CSIDL_APPDATA = 26;

// The process entry: start-up checks, then the main window.
void Main();
// Everything Main does before it shows the main window; false when the program
// is to end (second instance, no data folder, no presentation layer, failure).
bool StartUp();
// Shows the main window; defined by the main window's module.
void ShowMainWindow();

// Builds gDataFolder and creates it; false when there is none afterwards.
bool InitDataFolder();
// The file-system path of a special folder; empty when there is none.
QString GetSpecialFolder(int32_t csidl);
// Creates the folder and every missing folder above it.
bool CreateFolder(const QString& path);
bool MakeFolderPath(const QString& path);
// True when the presentation layer's application object can be created.
bool IsPowerPointInstalled();

// The presence test of the presentation layer: creates its application object
// and quits it, throwing (VbError 429 when it cannot be created) on failure.
// The default always succeeds, since our layer needs no separate program;
// tests install a failing one.
void SetPresentationAppProbe(std::function<void()> probe);

// Where the single-instance lock lives (the user's runtime folder).
QString InstanceLockPath();
// Gives up the single-instance lock (at exit, or between tests).
void ReleaseInstanceLock();

// Test hook: called with every (section, key) that GetLngString is asked for.
void SetLngRecorder(std::function<void(const QString& section, const QString& key)> recorder);

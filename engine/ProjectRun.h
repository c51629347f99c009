#pragma once
// The run operations of Project that live in the engine: the document list,
// backup paths, the batch run and the backup commands. Project grants this
// class access to its document list, its patterns and its application object.
#include "Project.h"

#include "FileSystem.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>

namespace pp {
class Application;
}

class ProjectRun {
public:
    // ---- document list ----
    static int32_t GetFileToProcessFileCount(Project& project);
    // Rebuilds the list from the options with the patterns of the last count.
    static void RebuildFileList(Project& project);
    // True when the path names an existing file whose extension passes a pattern.
    static bool CheckFileExt(const QStringList& patterns, const QString& path);
    // Whole-text match of the pattern language of the allowed-file patterns:
    // ? one character, * any run, # one digit, [list] / [!list] with ranges.
    // Throws VbError 93 for a malformed pattern.
    static bool Like(const QString& text, const QString& pattern);
    // Base-2 digits of a non-negative value, most significant first.
    static QString DecimalToBinary(int32_t value);

    // The backup path of every listed document, in list order: the file name's
    // extension (from the last "." of the name, never of a folder) replaced by
    // "bak", or ".bak" added to a name without one;
    // documents that would share one backup (a.ppt, a.pptx) each get their own
    // full path followed by ".bak" instead. The run, the removal and the
    // restore all take their backups from here, so they always agree.
    static QStringList BackupPaths(const QStringList& files);

    // ---- runs ----
    static void Search(Project& project, std::shared_ptr<FindAndReplaceItems> list,
                       std::shared_ptr<OptionSetting> optionSetting);
    static BackupResult RemoveBackupFiles(Project& project);
    static BackupResult RestoreBackupFiles(Project& project);

    // Creates the run's application object. Tests replace it to watch restarts;
    // an empty function restores the real one.
    using ApplicationFactory = std::function<std::shared_ptr<pp::Application>()>;
    static void SetApplicationFactory(ApplicationFactory factory);

private:
    using FileIds = std::set<fsops::FileId>;
    static void RetriveFolder(Project& project, const QString& folder, FileIds& ids);
    static void RetriveFile(Project& project, FileIds& ids);
    static void AddDocument(Project& project, const QString& path, FileIds& ids);
    static BackupResult BackupCommand(Project& project, bool restore);
    // One document's backup path before collisions are settled (BackupPaths).
    static QString BackupPath(const QString& document);
    static std::shared_ptr<pp::Application> NewApplication(const Project& project);
    static void UnloadPowerPoint();
};

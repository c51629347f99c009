// Removal and restore of the backups that a run made next to its documents.
#include "ProjectRun.h"

BackupResult ProjectRun::BackupCommand(Project& project, bool restore)
{
    Trap trap(restore ? "RestoreBackupFiles" : "RemoveBackupFiles", ObjectKind::ClassModule, "Project");
    BackupResult result;
    QStringList files;
    QStringList backups;
    try {
        trap.line = 10;
        RebuildFileList(project);
        trap.line = 20;
        files = project.mFiles;
        backups = BackupPaths(files);
    } catch (...) {
        trap.log();
        return result;
    }
    // One document that cannot be handled must not keep the others from theirs.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& document = files.at(i);
        const QString& backup = backups.at(i);
        try {
            trap.line = 30;
            if (!fsops::FileExists(backup))
                continue;
            if (restore) {
                trap.line = 40;
                const QString target = fsops::WritePath(document);
                const mode_t mode = fsops::GetMode(target);
                // A read-only document is put back as the run changed it: writable
                // for the copy, its own mode again afterwards.
                const bool readOnly = fsops::IsReadOnly(mode);
                if (readOnly)
                    fsops::SetMode(target, fsops::WithOwnerWrite(mode));
                trap.line = 50;
                try {
                    fsops::CopyFileReplacing(backup, target, mode);
                } catch (...) {
                    if (readOnly) {
                        try {
                            fsops::SetMode(target, mode);
                        } catch (...) {
                            // The copy's failure is the one to report.
                        }
                    }
                    throw;
                }
            } else {
                trap.line = 60;
                fsops::DeleteFile(backup);
            }
            ++result.Done;
        } catch (...) {
            trap.log();
            int32_t number = 0;
            QString description;
            CurrentFailure(number, description);
            result.Failures.append(document + QStringLiteral(": ") + description);
        }
    }
    return result;
}

BackupResult ProjectRun::RemoveBackupFiles(Project& project) { return BackupCommand(project, false); }

BackupResult ProjectRun::RestoreBackupFiles(Project& project) { return BackupCommand(project, true); }

BackupResult Project::RemoveBackupFiles(const QString&) { return ProjectRun::RemoveBackupFiles(*this); }

BackupResult Project::RestoreBackupFiles(const QString&) { return ProjectRun::RestoreBackupFiles(*this); }

#pragma once
// The settings record of one project; plain data, everything starts at 0, false or empty.
#include <QString>
#include <QVariant>
#include <cstdint>

class ProjectOptions {
public:
    bool CPUUsage = false;
    bool RequiredFindAndReplaceCount = false;
    bool IsFindOnly = false;
    int32_t PowerpointVersion = 0;
    // Patterns separated by ";" (such as "*.ppt*"); a tagged value, empty until set.
    QVariant ComaSepAllowedExtensions;
    QString FileToProcessFolderPath;
    int32_t RestartApplicationAfterSeconds = 0;
    // 0 scan the folder, 1 read the paths from a text file
    int32_t FileToProcessSourceType = 0;
    QString ExeLocationIncaseOfFailure;
    int32_t RestartApplicationAfterFiles = 0;
    QString RevisionDocumentPropertyIncrimentedBy;
    QString RevisionDocumentPropertyName;
    QString PasswordToOpen; // never stored in a project file
    bool ProcessReadonlyFiles = false;
    bool ProcessLongestFindwhatFirst = false;
    bool AllowAlerts = false;
    bool KeepOriginalFileDate = false;
    bool BackupMode = false;
    QString FileToProcessFilepath;
    bool Include_Subfolders = false;
};

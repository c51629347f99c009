#pragma once
// The project document: options, items, item option record, custom properties,
// file operations and run operations, and the events of a run.
#include "CounterStatuses.h"
#include "CustomProperties.h"
#include "FindAndReplaceItems.h"
#include "OptionSetting.h"
#include "ProjectOptions.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace pp {
class Application;
}

// Receives the project's events synchronously, on the raiser's thread.
// A handler may throw a VbError back into the run (AfterFileProcess does).
class ProjectEvents {
public:
    virtual ~ProjectEvents() = default;
    virtual void BeforFileProcess(const QString& vFilepath) {}
    virtual void AfterFileProcess(const std::shared_ptr<CounterStatuses>& vStatus) {}
    virtual void BeforSearch(bool& IsContinue) {}
    virtual void AfterSearch(int32_t vFileCount) {}
    virtual void ManualInterventionRequired() {}
    virtual void ProcessCancel() {}
};

// What the backup commands could not do, one text per document.
struct BackupResult {
    int32_t Done = 0;
    QStringList Failures;
};

class Project : public std::enable_shared_from_this<Project> {
public:
    Project();
    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // The run's copy of RequiredFindAndReplaceCount.
    bool IsReqCount = false;
    // Cancel flag of the run going on.
    bool IsProcessCancel = false;
    std::shared_ptr<::CustomProperties> CustomProperies;
    std::shared_ptr<::FindAndReplaceItems> FindAndReplaceList;
    std::shared_ptr<ProjectOptions> options;
    std::shared_ptr<::OptionSetting> FindAndReplaceItemsOptionSetting;

    // Event subscription; handlers are not owned.
    void Subscribe(ProjectEvents* handler);
    void Unsubscribe(ProjectEvents* handler);

    // ---- project file ----
    // Loads a .vnq file into this project; on failure nothing changes and vError
    // is 1 (missing file), 2 (not a .vnq file) or 3 (unreadable).
    bool LoadProject(const QString& vFilepath, int32_t& vError);
    // Saves to the project's own path, when it has one.
    bool SaveProject();
    // Writes a .vnq file; vFilepath may be extended with ".vnq". False when nothing was written.
    bool SaveAsProject(QString& vFilepath, bool vIsReplace = false);

    // ---- runs ----
    void Search(std::shared_ptr<::FindAndReplaceItems> vFindAndReplaceList = nullptr,
                std::shared_ptr<::OptionSetting> vOptionSettings = nullptr);
    std::shared_ptr<CounterStatuses> Replacement(std::shared_ptr<::FindAndReplaceItems> vFindAndReplaceList = nullptr,
                                                 std::shared_ptr<::OptionSetting> vOptionSettings = nullptr);
    // Builds the run's document list from the options and gives its length.
    int32_t GetFileToProcessFileCount();
    BackupResult RemoveBackupFiles(const QString& vPath = {});
    BackupResult RestoreBackupFiles(const QString& vPath = {});

    // The document list built by the last count.
    const QStringList& Files() const { return mFiles; }

    // ---- event raisers (used by the run) ----
    void RaiseBeforFileProcess(const QString& vFilepath);
    void RaiseAfterFileProcess(const std::shared_ptr<CounterStatuses>& vStatus);
    void RaiseProcessCancel();
    void RaiseManualInterventionRequired();

private:
    friend class ProjectRun;

    QStringList mFiles;
    QStringList mPatterns;
    std::shared_ptr<pp::Application> ppApp;
    QString mFilepath;
    std::vector<ProjectEvents*> mHandlers;
};

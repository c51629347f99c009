// The batch run: every document of the list, one after the other, through one
// application object that the run starts, restarts and quits itself.
#include "ProjectRun.h"

#include "General.h"
#include "SearchFunctions.h"
#include "presentation/PowerPoint.h"

#include <algorithm>
#include <cstdlib>

namespace {

ProjectRun::ApplicationFactory& factory()
{
    static ProjectRun::ApplicationFactory f;
    return f;
}

// How often one document is opened again after the application went away.
constexpr int kOpenAttempts = 3;

constexpr int32_t kServerUnavailable = 462;
constexpr int32_t kRemoteCallFailed = static_cast<int32_t>(0x800706BEu);
constexpr int32_t kRefused = 1004;
constexpr int32_t kUnspecified = static_cast<int32_t>(0x80004005u);

// The run's own order of the items: longest find text first, ties in list order.
class RunItems : public FindAndReplaceItems {
public:
    void Append(std::shared_ptr<FindAndReplaceItem> item) { append(std::move(item)); }
};

std::shared_ptr<CounterStatuses> notProcessed(const QString& path, const QString& reason)
{
    auto record = std::make_shared<CounterStatuses>();
    record->FileName = path;
    record->FileStausAfterProcess = 0;
    record->mError = reason;
    return record;
}

// The record of a document whose processing failed, by the failure's number.
std::shared_ptr<CounterStatuses> failureRecord(const QString& path, int32_t number, const QString& description)
{
    if (number == kRefused || number == kUnspecified)
        return notProcessed(path, QStringLiteral("  Wrong Password has been supplied."));
    LogError(description);
    return notProcessed(path, description);
}

// A save replaces the document by a new file; one that was not saved keeps its identity.
bool Rewritten(const QString& path, const fsops::FileId& before, bool known)
{
    fsops::FileId now;
    return !known || !fsops::GetFileId(path, now) || !(now == before);
}

} // namespace

void ProjectRun::SetApplicationFactory(ApplicationFactory f) { factory() = std::move(f); }

std::shared_ptr<pp::Application> ProjectRun::NewApplication(const Project& project)
{
    auto app = factory() ? factory()() : pp::Application::Create();
    app->SetDisplayAlerts(project.options->AllowAlerts ? -1 : 0);
    app->SetAutomationSecurity(3);
    return app;
}

void ProjectRun::UnloadPowerPoint()
{
    try {
        if (auto running = pp::Application::Running()) {
            running->SetDisplayAlerts(0);
            running->Quit();
        }
    } catch (...) {
        // Nothing here may disturb the run.
    }
}

void ProjectRun::Search(Project& project, std::shared_ptr<FindAndReplaceItems> list,
                        std::shared_ptr<OptionSetting> optionSetting)
{
    Trap trap("Search", ObjectKind::ClassModule, "Project");
    // Held: loading a project while the run yields must not pull the options away.
    const std::shared_ptr<ProjectOptions> heldOptions = project.options;
    const ProjectOptions& options = *heldOptions;
    SearchFunctions engine;
    QStringList files;
    QStringList backups;
    bool started = false;
    try {
        trap.line = 10;
        project.IsReqCount = options.RequiredFindAndReplaceCount;
        trap.line = 20;
        engine.IsRequiredCount = project.IsReqCount;
        engine.mCPUUsage = options.CPUUsage;
        engine.mIsFindOnly = options.IsFindOnly;
        trap.line = 30;
        if (list) {
            const auto self = project.weak_from_this();
            for (const auto& item : *list)
                if (item)
                    item->Project = self;
            engine.mItems = list;
        } else {
            engine.mItems = project.FindAndReplaceList;
        }
        trap.line = 40;
        if (options.ProcessLongestFindwhatFirst) {
            std::vector<std::shared_ptr<FindAndReplaceItem>> ordered(engine.mItems->begin(), engine.mItems->end());
            std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
                return a->FindWhat.size() > b->FindWhat.size();
            });
            auto items = std::make_shared<RunItems>();
            for (auto& item : ordered)
                items->Append(item);
            engine.mItems = items;
        }
        trap.line = 50;
        // The run works on the list as the count left it, whatever rebuilds it meanwhile.
        files = project.mFiles;
        backups = BackupPaths(files);
        trap.line = 60;
        project.ppApp = NewApplication(project);
        started = true;
    } catch (...) {
        trap.log();
    }

    const qsizetype total = started ? files.size() : 0;
    for (qsizetype i = 0; i < total; ++i) {
        const QString path = files.at(i);
        std::shared_ptr<CounterStatuses> record;
        std::shared_ptr<pp::Presentation> presentation;
        mode_t mode = 0;
        // Only what the run changed is put back: the owner alone may set a
        // mode or dates, and a search of another user's deck must not fail.
        bool writeBitAdded = false;
        fsops::FileId identity;
        bool identityRead = false;
        fsops::FileDateTimes times;
        bool cancelled = false;
        bool opening = false;
        // Steps up to the processing: a failure there restores what was read.
        int stage = 0; // 1 attributes read, 2 processing done
        try {
            trap.line = 100;
            project.RaiseBeforFileProcess(path);
            trap.line = 110;
            if (project.IsProcessCancel) {
                cancelled = true;
            } else {
                trap.line = 120;
                // A search changes nothing: a backup made now would replace the
                // original that an earlier replacement left there.
                if (options.BackupMode && !engine.mIsFindOnly) {
                    const mode_t source = fsops::GetMode(path);
                    fsops::CopyFileReplacing(path, backups.at(i), fsops::WithOwnerWrite(source));
                }
                trap.line = 130;
                mode = fsops::GetMode(path);
                stage = 1;
                bool skip = false;
                if (fsops::IsReadOnly(mode)) {
                    if (options.ProcessReadonlyFiles) {
                        // A search only reads the document.
                        if (!engine.mIsFindOnly) {
                            fsops::SetMode(path, fsops::WithOwnerWrite(mode));
                            writeBitAdded = true;
                        }
                    } else {
                        record = notProcessed(path, QStringLiteral("Read Only File."));
                        skip = true;
                    }
                }
                if (!skip) {
                    trap.line = 140;
                    if (options.KeepOriginalFileDate) {
                        times = fsops::GetFileDateTime(path);
                        identityRead = fsops::GetFileId(path, identity);
                    }
                    trap.line = 150;
                    // Open the file itself: saving must replace a linked document, not its link.
                    const QString target = fsops::WritePath(path);
                    bool opened = false;
                    opening = true;
                    for (int attempt = 1; !opened; ++attempt) {
                        try {
                            // A restart that failed left no application: try to start one now.
                            if (!project.ppApp)
                                project.ppApp = NewApplication(project);
                            presentation = project.ppApp->Presentations()->Open(target, false, false, false);
                            opened = true;
                        } catch (const VbError& e) {
                            const bool gone = e.number() == kServerUnavailable || e.number() == kRemoteCallFailed;
                            if (!gone || attempt >= kOpenAttempts)
                                throw;
                            // The next attempt starts a new one.
                            UnloadPowerPoint();
                            project.ppApp.reset();
                        }
                    }
                    opening = false;
                    engine.xPresentation = presentation;
                    trap.line = 160;
                    engine.UpdateISO9001Version(options.RevisionDocumentPropertyName,
                                                options.RevisionDocumentPropertyIncrimentedBy);
                    trap.line = 170;
                    try {
                        record = engine.ProcessFile(path, options.PasswordToOpen, optionSetting);
                    } catch (...) {
                        int32_t number = 0;
                        QString description;
                        CurrentFailure(number, description);
                        record = notProcessed(path, description);
                    }
                    presentation.reset();
                    engine.xPresentation.reset();
                    stage = 2;
                    trap.line = 180;
                    if (options.KeepOriginalFileDate && Rewritten(path, identity, identityRead))
                        fsops::SetFileDateTime(path, times);
                    trap.line = 190;
                    if (writeBitAdded)
                        fsops::SetMode(path, mode);
                } else {
                    stage = 2;
                }
                trap.line = 200;
                record->FileName = path;
            }
        } catch (...) {
            int32_t number = 0;
            QString description;
            CurrentFailure(number, description);
            // A refused open (a password, an encrypted package) is an answer, not a fault.
            if (!(opening && (number == kRefused || number == kUnspecified)))
                trap.log();
            record = failureRecord(path, number, description);
            if (presentation) {
                try {
                    presentation->Close();
                } catch (...) {
                }
                presentation.reset();
                engine.xPresentation.reset();
            }
            if (stage == 1) {
                try {
                    if (times.Valid && Rewritten(path, identity, identityRead))
                        fsops::SetFileDateTime(path, times);
                    if (writeBitAdded)
                        fsops::SetMode(path, mode);
                } catch (...) {
                    trap.log();
                }
            }
        }
        if (cancelled) {
            try {
                project.RaiseProcessCancel();
            } catch (...) {
                trap.log();
            }
            break;
        }

        trap.line = 210;
        try {
            project.RaiseAfterFileProcess(record);
        } catch (...) {
            // A failing handler costs its document's report only; the run goes on.
            trap.log();
        }
        try {
            trap.line = 220;
            Yield(options.CPUUsage);
            trap.line = 230;
            const int64_t every = std::llabs(static_cast<int64_t>(options.RestartApplicationAfterFiles));
            const int64_t handled = static_cast<int64_t>(i) + 1;
            if (every != 0 && handled % every == 0 && i + 1 < total) {
                if (project.ppApp)
                    project.ppApp->Quit();
                project.ppApp.reset();
                UnloadPowerPoint();
                project.ppApp = NewApplication(project);
            }
        } catch (...) {
            trap.log();
        }
    }

    // End steps: always.
    try {
        trap.line = 300;
        if (project.ppApp)
            project.ppApp->Quit();
    } catch (...) {
        trap.log();
    }
    project.ppApp.reset();
    UnloadPowerPoint();
    project.IsProcessCancel = false;
}

void Project::Search(std::shared_ptr<::FindAndReplaceItems> vFindAndReplaceList,
                     std::shared_ptr<::OptionSetting> vOptionSettings)
{
    ProjectRun::Search(*this, std::move(vFindAndReplaceList), std::move(vOptionSettings));
}

std::shared_ptr<CounterStatuses> Project::Replacement(std::shared_ptr<::FindAndReplaceItems> vFindAndReplaceList,
                                                      std::shared_ptr<::OptionSetting> vOptionSettings)
{
    // A replacing run lasts only as long as this call, whatever ends it.
    struct Restore {
        std::shared_ptr<ProjectOptions> o;
        ~Restore() { o->IsFindOnly = true; }
    } restore{options};
    options->IsFindOnly = false;
    ProjectRun::Search(*this, std::move(vFindAndReplaceList), std::move(vOptionSettings));
    return nullptr;
}

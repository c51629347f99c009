/*
 * Sets up a project with its own option record, item list and custom properties, saves it to its
 * held path, and passes events to subscribed handlers. Handlers are raw pointers kept in
 * subscription order; each raiser walks a copy of the list, so a handler that subscribes or
 * unsubscribes during an event does not change that pass.
 */
#include "Project.h"

#include <algorithm>

Project::Project()
{
    Trap trap("Class_Initialize", ObjectKind::ClassModule, "Project");
    try {
        trap.line = 10;
        options = std::make_shared<ProjectOptions>();
        trap.line = 20;
        options->IsFindOnly = true;
        trap.line = 30;
        FindAndReplaceItemsOptionSetting = std::make_shared<::OptionSetting>();
        trap.line = 40;
        FindAndReplaceList = std::make_shared<::FindAndReplaceItems>();
        trap.line = 50;
        CustomProperies = std::make_shared<::CustomProperties>();
    } catch (...) {
        trap.log();
    }
}

Project::~Project() = default;

void Project::Subscribe(ProjectEvents* handler)
{
    // Null and a handler already present are ignored, so each handler gets one call per event.
    if (handler && std::find(mHandlers.begin(), mHandlers.end(), handler) == mHandlers.end())
        mHandlers.push_back(handler);
}

void Project::Unsubscribe(ProjectEvents* handler)
{
    mHandlers.erase(std::remove(mHandlers.begin(), mHandlers.end(), handler), mHandlers.end());
}

bool Project::SaveProject()
{
    Trap trap("SaveProject", ObjectKind::ClassModule, "Project");
    try {
        trap.line = 10;
        if (!mFilepath.isEmpty()) {
            trap.line = 20;
            // A copy, since SaveAsProject may append .vnq to its argument and the held path must
            // stay as it is.
            QString path = mFilepath;
            return SaveAsProject(path, false);
        }
    } catch (...) {
        trap.log();
    }
    return false;
}

// Handlers may raise back into the run, so these do not trap.
void Project::RaiseBeforFileProcess(const QString& vFilepath)
{
    const auto handlers = mHandlers;
    for (auto* h : handlers)
        h->BeforFileProcess(vFilepath);
}

void Project::RaiseAfterFileProcess(const std::shared_ptr<CounterStatuses>& vStatus)
{
    const auto handlers = mHandlers;
    for (auto* h : handlers)
        h->AfterFileProcess(vStatus);
}

void Project::RaiseProcessCancel()
{
    const auto handlers = mHandlers;
    for (auto* h : handlers)
        h->ProcessCancel();
}

void Project::RaiseManualInterventionRequired()
{
    const auto handlers = mHandlers;
    for (auto* h : handlers)
        h->ManualInterventionRequired();
}

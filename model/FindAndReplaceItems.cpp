/*
 * Builds one find/replace item from its two texts, the caller's option object and a weak project
 * reference, and appends it to the list; any failure is logged by the trap and answered with a
 * null pointer.
 */
#include "FindAndReplaceItems.h"

std::shared_ptr<FindAndReplaceItem> FindAndReplaceItems::Add(const QString& FindWhat,
                                                             const QString& ReplaceWith,
                                                             std::shared_ptr<::OptionSetting> OptionSetting,
                                                             const std::shared_ptr<::Project>& Project,
                                                             const QString& sKey)
{
    Trap trap("Add", ObjectKind::ClassModule, "FindAndReplaceItems");
    try {
        trap.line = 10;
        auto item = std::make_shared<FindAndReplaceItem>();
        trap.line = 20;
        item->FindWhat = FindWhat;
        item->ReplaceWith = ReplaceWith;
        trap.line = 30;
        item->OptionSetting = std::move(OptionSetting);
        trap.line = 40;
        item->Project = Project;
        trap.line = 50;
        append(item);
        return item;
    } catch (...) {
        trap.log();
    }
    // Callers treat null as failure: ImportList raises out of memory, LoadProject object not set.
    return nullptr;
}

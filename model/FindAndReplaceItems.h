#pragma once
#include "Collection.h"
#include "FindAndReplaceItem.h"

class Project;

// The ordered, 1-based list of find/replace items.
class FindAndReplaceItems : public Collection<FindAndReplaceItem> {
public:
    FindAndReplaceItems() : Collection("FindAndReplaceItems") {}

    // When true an import appends to the present items; nothing sets it.
    bool KeepExistingItems = false;

    // Reads a .csv, .tab or .xls list file; true when its header row was accepted
    // and every row was read (a failure takes this import's items out again).
    bool ImportList(const QString& path);
    // Writes the list to a .csv, .tab or .xls list file through a temporary file;
    // false on failure, which leaves any earlier file as it was. A failure the
    // list file has not told the user itself leaves its description in `reason`.
    bool ExportsList(const QString& path, QString* reason = nullptr);

    // Appends an item holding the given option object itself (not a copy).
    std::shared_ptr<FindAndReplaceItem> Add(const QString& FindWhat, const QString& ReplaceWith,
                                            std::shared_ptr<::OptionSetting> OptionSetting,
                                            const std::shared_ptr<::Project>& Project,
                                            const QString& sKey = {});

    // The project created by an import, which the imported items refer back to.
    std::shared_ptr<::Project> ImportProject;
};

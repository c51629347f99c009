// Find/replace list files.
#include "FindAndReplaceItems.h"

bool FindAndReplaceItems::ImportList(const QString&) { return false; }
bool FindAndReplaceItems::ExportsList(const QString&) { return false; }

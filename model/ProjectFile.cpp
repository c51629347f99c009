// Project file reading and writing.
#include "Project.h"

bool Project::LoadProject(const QString&, int32_t& vError)
{
    vError = 3;
    return false;
}

bool Project::SaveAsProject(QString&, bool) { return false; }

#pragma once
#include <QString>

// Window caption: the name, " (Modified)" when modified, " - " and the application title.
QString BuildCaption(const QString& vName, bool vIsModified);

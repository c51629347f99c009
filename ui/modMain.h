#pragma once
// Program-wide state of the start-up module and the language lookup.
#include "Project.h"

#include <QString>
#include <memory>

inline const QString kAppTitle = QStringLiteral("Quorvane For PowerPoint 2.1");
inline const QString kCompanyName = QStringLiteral("Quorvane");

extern std::shared_ptr<Project> gProject;
extern QString gDataFolder;   // without a trailing separator
extern QString gLangFile;     // file name with ".lng", in the Languages folder
extern bool gFindOnly;
extern QString gMsgText;

// The text of a key in the current language file; empty when missing.
QString GetLngString(const QString& section, const QString& key);

// The folder "Languages" next to the program.
QString LanguagesFolder();

#pragma once
// The Help menu's commands and the intervention notice.
#include <QString>

class QWidget;

// Address of the maker's home page.
inline const QString kHomePageUrl = QStringLiteral("https://www.quorvane.com/");

// Path of the help document in the folder "Help" next to the program.
QString HelpFilePath();

// mnuAbout_Click: the about box, modal, without an owner.
void ShowAboutBox();
// mnuHelp1_Click and the toolbar's help button: the help file at its contents.
void OpenHelpContents(QWidget* owner);
// mnuHomePage_Click: the home page in the desktop's browser.
void OpenHomePage();
// The intervention notice, modal.
void ShowInterventionNotice(QWidget* owner);

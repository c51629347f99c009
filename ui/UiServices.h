#pragma once
// Everything modal or outside the program that a window asks for goes through
// this interface, so that tests answer it without a modal window.
#include <QString>
#include <QStringList>

class QWidget;

class UiServices {
public:
    enum class Icon { None, Information, Question, Exclamation, Critical };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, YesNoHelp };
    enum class Answer { Ok, Cancel, Yes, No, Help };

    virtual ~UiServices() = default;

    // A message box; an empty title means the application title.
    virtual Answer Message(QWidget* parent, const QString& text, Buttons buttons = Buttons::Ok,
                           Icon icon = Icon::None, const QString& title = {}) = 0;

    struct FileDialogRequest {
        QString title;
        QString filter;      // "Project (*.vnq)|*.vnq" style or Qt style
        QString initialDir;
        QString fileName;
        bool save = false;
        bool overwritePrompt = false;
    };
    // The chosen path; empty when the user cancelled.
    virtual QString FileDialog(QWidget* parent, const FileDialogRequest& request) = 0;
    // The chosen folder; empty when the user cancelled.
    virtual QString BrowseForFolder(QWidget* parent, const QString& title, const QString& start) = 0;

    virtual void SetClipboardText(const QString& text) = 0;
    // Opens a local path with the desktop's handler; false when it could not.
    virtual bool OpenPath(const QString& path) = 0;
    // Opens a web address with the desktop's browser.
    virtual bool OpenUrl(const QString& url) = 0;
};

// The services in use; the program installs the real ones, tests their fakes.
UiServices& Ui();
void SetUiServices(UiServices* services);

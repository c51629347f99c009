#pragma once
// The real window services: Qt message boxes, file dialogs, clipboard and the
// desktop's handlers.
#include "UiServices.h"

class QtUiServices : public UiServices {
public:
    Answer Message(QWidget* parent, const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                   const QString& title = {}) override;
    QString FileDialog(QWidget* parent, const FileDialogRequest& request) override;
    QString BrowseForFolder(QWidget* parent, const QString& title, const QString& start) override;
    void SetClipboardText(const QString& text) override;
    bool OpenPath(const QString& path) override;
    bool OpenUrl(const QString& url) override;

    // "Desc|*.a|Desc2|*.b;*.c" becomes "Desc (*.a);;Desc2 (*.b *.c)"; a filter
    // already in Qt's form is kept.
    static QString QtFilter(const QString& filter);
};

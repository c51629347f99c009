#pragma once
// While one of the window's file commands runs, the messages of the project
// file and the list files are shown to the user in message boxes.
#include "ListFile.h"

#include <QPointer>
#include <QWidget>

class ModelMessages : public ListNotifier {
public:
    explicit ModelMessages(QWidget* owner);
    ~ModelMessages() override;
    ModelMessages(const ModelMessages&) = delete;
    ModelMessages& operator=(const ModelMessages&) = delete;

    // Information icon, OK button, the application title.
    void Message(const QString& text) override;
    // How many messages were shown so far.
    int Shown() const { return mShown; }

private:
    QPointer<QWidget> mOwner;
    int mShown = 0;
};

// The hourglass while a file is read or written; a message box shown
// meanwhile gets the normal pointer.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void Restore();

private:
    bool mOn = false;
};

/*
 * Routes the project file's and the list files' messages into message boxes owned by a window for
 * as long as an instance lives, and counts them. The destructor clears both registrations.
 * WaitCursor pushes the hourglass for its own scope.
 */
#include "ModelMessages.h"

#include "ProjectFile.h"
#include "UiServices.h"

#include <QApplication>

ModelMessages::ModelMessages(QWidget* owner) : mOwner(owner)
{
    SetListNotifier(this);
    SetProjectFileNotifier([this](const QString& text) { Message(text); });
}

ModelMessages::~ModelMessages()
{
    SetListNotifier(nullptr);
    SetProjectFileNotifier(nullptr);
}

void ModelMessages::Message(const QString& text)
{
    ++mShown;
    // While a wait cursor is active, an arrow is pushed over it so the box can be used, and it is
    // popped again afterwards.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    Ui().Message(mOwner, text, UiServices::Buttons::Ok, UiServices::Icon::Information);
    if (waiting)
        QApplication::restoreOverrideCursor();
}

WaitCursor::WaitCursor() : mOn(true)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    Restore();
}

void WaitCursor::Restore()
{
    // mOn keeps an early Restore and the destructor from popping the cursor twice.
    if (mOn)
        QApplication::restoreOverrideCursor();
    mOn = false;
}

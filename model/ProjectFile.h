#pragma once
// What the project file shows the user. The program installs a handler that puts the
// text in a message box with the information icon and an OK button; without one
// (tests, tools) the message is dropped.
#include <QString>
#include <functional>

using ProjectFileNotifier = std::function<void(const QString& text)>;
void SetProjectFileNotifier(ProjectFileNotifier notifier);

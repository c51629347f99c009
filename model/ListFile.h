#pragma once
// How the list-file import and export show their fixed messages.
#include <QString>

// Shows a message of the list files: information icon, OK button, captioned
// with the application title. The program installs one that opens a message
// box; without one the messages are dropped (tests install a recorder).
class ListNotifier {
public:
    virtual ~ListNotifier() = default;
    virtual void Message(const QString& text) = 0;
};

// Installs the notifier (not owned); nullptr removes it.
void SetListNotifier(ListNotifier* notifier);

// The fixed texts.
inline const QString kListFileMissing = QStringLiteral("File is Not Present In Directory!");
inline const QString kListFolderMissing = QStringLiteral(" Directory is not present.");
inline const QString kListExtensionRefused =
    QStringLiteral("Only .csv ,.xls ,.tab extension file is allowed for PowerPoint qrv project.");

#pragma once
// Registers the project-file extension for the current user: a shared-mime-info
// package and a desktop entry in the user's data folder. Never machine-wide.
#include <QString>

// Writes the MIME package "<data>/mime/packages/quorvane-<type>.xml" and the
// desktop entry "<data>/applications/quorvane-<type>.desktop" for the running
// program; each file is rewritten only when its content differs. Failures are
// silent: start-up goes on.
void CreateAssociation(const QString& vFileType, const QString& vExtension, const QString& vDescription,
                       const QString& vIcon);

// The same for a given program path and data folder (the user's data folder
// when empty). Returns true when a file was written.
bool CreateAssociationFor(const QString& vFileType, const QString& vExtension, const QString& vDescription,
                          const QString& vIcon, const QString& programPath, const QString& dataFolder = {});

// The MIME type named after a file type: "application/x-" and the type.
QString AssociationMimeType(const QString& vFileType);

// The Exec value of the desktop entry: the program path quoted and escaped as the
// Desktop Entry Specification asks, then " %f".
QString DesktopExecLine(const QString& programPath);

// The file contents, as written.
QString MimePackageText(const QString& vFileType, const QString& vExtension, const QString& vDescription,
                        const QString& vIcon);
QString DesktopEntryText(const QString& vFileType, const QString& vIcon, const QString& programPath);

#pragma once
// Opening a document or folder with the desktop's handler, and the folder browser.
#include <QString>

#include <cstdint>

class QWidget;

// Result codes of OpenDoc; a value above 32 is success.
namespace ShellResult {
constexpr int32_t FileNotFound = 2;
constexpr int32_t PathNotFound = 3;
constexpr int32_t NoAssociation = 31;
constexpr int32_t Success = 42;
}

// Opens the path with the desktop's handler (as a local file URL, never through a
// shell command line). Returns the result code; on failure vError gets its text.
int32_t OpenDoc(const QString& vPath, QString& vError);

// The failure text of a result code ("File not found", ...), or empty for success.
QString ShellErrorText(int32_t code);

// Shows the folder browser at vFolder. True when a folder was chosen: vFolder then
// holds it with a trailing separator. On false vFolder is unchanged.
bool BrowseFolder(QWidget* owner, QString& vFolder, const QString& vTitle, bool vIncludeFiles = false,
                  bool vNewStyle = true);

// The chosen folder without a trailing separator, or empty when nothing was chosen.
QString GetFolder(QWidget* owner, const QString& vInitialFolder, const QString& vTitle, bool vIncludeFiles = false,
                  bool vNewStyle = true);

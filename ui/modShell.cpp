/*
 * Opens files and folders through the desktop and wraps the folder browser. OpenDoc sorts a
 * missing target into file-not-found or path-not-found, hands an existing one to Ui().OpenPath,
 * and returns a code where anything above 32 is success, filling vError from ShellErrorText
 * otherwise. GetFolder returns the browser's choice normalised without a trailing separator, and
 * BrowseFolder adds one back and stores it only when a folder was chosen.
 */
#include "modShell.h"

#include "ErrorLog.h"
#include "UiServices.h"

#include <QDir>
#include <QFileInfo>

QString ShellErrorText(int32_t code)
{
    // Codes above 32 are success and have no text; unlisted codes up to 32, 0 and negatives
    // included, give "Unknown error".
    if (code > 32)
        return {};
    switch (code) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Out of memory");
    case 11: return QStringLiteral("Invalid EXE file or error in EXE image");
    case 26: return QStringLiteral("A sharing violation occurred");
    case 27: return QStringLiteral("Incomplete or invalid file association");
    case 28: return QStringLiteral("DDE Time out");
    case 29: return QStringLiteral("DDE transaction failed");
    case 30: return QStringLiteral("DDE busy");
    case 31: return QStringLiteral("No association for file extension");
    case 32: return QStringLiteral("DLL not found");
    default: return QStringLiteral("Unknown error");
    }
}

int32_t OpenDoc(const QString& vPath, QString& vError)
{
    // Of this module only OpenDoc's text ends " at time".
    Trap trap(ProcInfo{QStringLiteral("OpenDoc"), ObjectKind::Module, QStringLiteral("modShell"), false, true});
    try {
        trap.line = 10;
        int32_t result = ShellResult::Success;
        const QFileInfo info(vPath);
        if (vPath.trimmed().isEmpty() || !info.exists()) {
            const QString parent = info.absolutePath();
            // A blank path counts as a missing file; otherwise the parent decides: "/tmp/none.txt"
            // with /tmp present gives 2, while "/nodir/x.txt" gives 3.
            result = (vPath.trimmed().isEmpty() || QFileInfo(parent).isDir()) ? ShellResult::FileNotFound
                                                                               : ShellResult::PathNotFound;
        } else {
            trap.line = 20;
            if (!Ui().OpenPath(info.absoluteFilePath()))
                result = ShellResult::NoAssociation;
        }
        trap.line = 30;
        // Success (42) leaves vError as it was.
        if (result <= 32)
            vError = ShellErrorText(result);
        return result;
    } catch (...) {
        trap.log();
    }
    // An exception returns 0, which counts as failure, with vError untouched.
    return 0;
}

QString GetFolder(QWidget* owner, const QString& vInitialFolder, const QString& vTitle, bool vIncludeFiles,
                  bool vNewStyle)
{
    Trap trap("GetFolder", ObjectKind::Module, "modShell");
    try {
        trap.line = 10;
        QString chosen = Ui().BrowseForFolder(owner, vTitle, vInitialFolder);
        trap.line = 20;
        if (chosen.isEmpty())
            return {};
        chosen = QDir::toNativeSeparators(QDir::cleanPath(chosen));
        // Strips separators left after cleaning but keeps a lone root, e.g. "/" stays "/".
        while (chosen.size() > 1 && chosen.endsWith(QDir::separator()))
            chosen.chop(1);
        return chosen;
    } catch (...) {
        trap.log();
    }
    return {};
}

bool BrowseFolder(QWidget* owner, QString& vFolder, const QString& vTitle, bool vIncludeFiles, bool vNewStyle)
{
    Trap trap("BrowseFolder", ObjectKind::Module, "modShell");
    try {
        trap.line = 10;
        QString chosen = GetFolder(owner, vFolder, vTitle, vIncludeFiles, vNewStyle);
        trap.line = 20;
        if (chosen.isEmpty())
            return false;
        // Re-adds one separator, e.g. "/home/u" becomes "/home/u/"; a root already ending in one
        // is kept as is.
        if (!chosen.endsWith(QDir::separator()))
            chosen += QDir::separator();
        vFolder = chosen;
        return true;
    } catch (...) {
        trap.log();
    }
    return false;
}

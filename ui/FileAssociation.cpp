/*
 * Registers a file type with a freedesktop-style desktop. It writes a shared-mime-info package
 * under <data>/mime/packages and a hidden .desktop entry under <data>/applications, both named
 * quorvane-<type>. Each file is rewritten only when its bytes differ, and then the cache tool is
 * run for whichever changed. The text builders are plain functions that escape values for XML, for
 * desktop-entry strings and for Exec quoting. CreateAssociation supplies the running program's
 * path to CreateAssociationFor, which reports thrown errors through a Trap whose line field marks
 * the step reached.
 */
#include "FileAssociation.h"

#include "ErrorLog.h"
#include "modMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Escapes a value of type string of a desktop entry.
QString escapeDesktopString(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        // Each character is mapped once, so a backslash is never escaped twice: "a\b" becomes
        // "a\\b".
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// Writes the file only when its bytes differ; true when written.
bool writeIfChanged(const QString& path, const QByteArray& content)
{
    {
        QFile old(path);
        // A missing or unreadable file counts as changed.
        if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
            return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(content);
    return f.commit();
}

void runTool(const QString& tool, const QString& folder)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    // A tool that is not on the PATH is skipped without error.
    if (exe.isEmpty())
        return;
    QProcess p;
    p.setProgram(exe);
    p.setArguments({folder});
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    // Waits at most 5 s to start and 10 s to finish; its output is discarded.
    if (p.waitForStarted(5000))
        p.waitForFinished(10000);
}

} // namespace

// For example "vnq" gives "application/x-vnq".
QString AssociationMimeType(const QString& vFileType) { return QStringLiteral("application/x-") + vFileType; }

QString DesktopExecLine(const QString& programPath)
{
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash.
    QString arg;
    for (QChar c : programPath) {
        // For example, /opt/my "app" becomes /opt/my \"app\" inside the quotes.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            arg += QLatin1Char('\\');
        arg += c;
    }
    // A literal percent sign is doubled so that it is no field code.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The quoting rules apply after the string escapes of the file format.
    return escapeDesktopString(QLatin1Char('"') + arg + QLatin1Char('"')) + QStringLiteral(" %f");
}

QString MimePackageText(const QString& vFileType, const QString& vExtension, const QString& vDescription,
                        const QString& vIcon)
{
    QString t = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    t += QStringLiteral("  <mime-type type=\"") + AssociationMimeType(vFileType).toHtmlEscaped()
        + QStringLiteral("\">\n");
    t += QStringLiteral("    <comment>") + vDescription.toHtmlEscaped() + QStringLiteral("</comment>\n");
    // The icon line is left out when no icon is given.
    if (!vIcon.isEmpty())
        t += QStringLiteral("    <icon name=\"") + vIcon.toHtmlEscaped() + QStringLiteral("\"/>\n");
    t += QStringLiteral("    <glob pattern=\"*.") + vExtension.toHtmlEscaped() + QStringLiteral("\"/>\n");
    t += QStringLiteral("  </mime-type>\n</mime-info>\n");
    return t;
}

QString DesktopEntryText(const QString& vFileType, const QString& vIcon, const QString& programPath)
{
    QString t = QStringLiteral("[Desktop Entry]\n"
                               "Type=Application\n"
                               "Version=1.0\n");
    t += QStringLiteral("Name=") + escapeDesktopString(kAppTitle) + QLatin1Char('\n');
    t += QStringLiteral("Exec=") + DesktopExecLine(programPath) + QLatin1Char('\n');
    if (!vIcon.isEmpty())
        t += QStringLiteral("Icon=") + escapeDesktopString(vIcon) + QLatin1Char('\n');
    // The MimeType list ends with a semicolon, as the desktop entry format requires for lists.
    t += QStringLiteral("MimeType=") + AssociationMimeType(vFileType) + QStringLiteral(";\n");
    // Only the association: no extra entry in the application menus.
    t += QStringLiteral("NoDisplay=true\n"
                        "Terminal=false\n");
    return t;
}

bool CreateAssociationFor(const QString& vFileType, const QString& vExtension, const QString& vDescription,
                          const QString& vIcon, const QString& programPath, const QString& dataFolder)
{
    Trap trap("CreateAssociation", ObjectKind::Module, "FileAssociation");
    try {
        // trap.line records the step reached, which trap.log reports if anything throws.
        trap.line = 10;
        QString data = dataFolder;
        // An empty dataFolder falls back to the application data folder; if that is empty too, or
        // the program path is missing, nothing is written.
        if (data.isEmpty())
            data = GetSpecialFolder(CSIDL_APPDATA);
        if (data.isEmpty() || programPath.isEmpty())
            return false;

        trap.line = 20;
        const QString base = QStringLiteral("quorvane-") + vFileType;
        const QString mimeDir = data + QStringLiteral("/mime");
        const bool mimeChanged =
            writeIfChanged(mimeDir + QStringLiteral("/packages/") + base + QStringLiteral(".xml"),
                           MimePackageText(vFileType, vExtension, vDescription, vIcon).toUtf8());
        trap.line = 30;
        const QString appDir = data + QStringLiteral("/applications");
        const bool desktopChanged = writeIfChanged(appDir + QLatin1Char('/') + base + QStringLiteral(".desktop"),
                                                   DesktopEntryText(vFileType, vIcon, programPath).toUtf8());
        trap.line = 40;
        // The desktop reads the caches that these tools build, not the packages.
        if (mimeChanged)
            runTool(QStringLiteral("update-mime-database"), mimeDir);
        if (desktopChanged)
            runTool(QStringLiteral("update-desktop-database"), appDir);
        // False when both files were already up to date, as well as on failure.
        return mimeChanged || desktopChanged;
    } catch (...) {
        trap.log();
    }
    return false;
}

void CreateAssociation(const QString& vFileType, const QString& vExtension, const QString& vDescription,
                       const QString& vIcon)
{
    QString program;
    // Without an application instance the path stays empty, and CreateAssociationFor returns false
    // without writing.
    if (QCoreApplication::instance())
        program = QCoreApplication::applicationFilePath();
    CreateAssociationFor(vFileType, vExtension, vDescription, vIcon, program);
}

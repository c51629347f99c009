/*
 * Gives the engine tests a scratch folder with a separate log folder, registered through
 * SetErrorLogFolder for the lifetime of a Scratch. It also offers helpers that read files and
 * their permission bits, a factory for a Project that scans one folder, and a Notices collector
 * that is the notice handler while it lives. Scratch::write creates missing parent folders before
 * writing, and Scratch::log reads Errors.Log back from the log folder.
 */
#pragma once
// Shared helpers of the engine tests: a scratch folder, the error log, files.
#include "ErrorLog.h"
#include "General.h"
#include "Project.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>

// Readable strings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace enginetest {

// A scratch folder that also receives the error log.
struct Scratch {
    QTemporaryDir dir;
    QTemporaryDir logDir;
    Scratch() { SetErrorLogFolder(logDir.path()); }
    ~Scratch() { SetErrorLogFolder({}); }

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // When the file cannot be opened, the test gets a non-fatal failure and the path is still
    // returned.
    QString write(const QString& name, const QByteArray& data) const
    {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot write " << p.toStdString();
        f.write(data);
        return p;
    }

    // Returns an empty list while no log exists yet. The text is split on CRLF and empty pieces
    // are dropped, so "a\r\nb\r\n" gives {"a", "b"}.
    QStringList log() const
    {
        QFile f(logDir.path() + QStringLiteral("/Errors.Log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        return lines;
    }
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Keeps only the permission, setuid, setgid and sticky bits (mask 07777). It returns 0 when stat
// fails, so a missing path reads as mode 0.
inline mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The result of chmod is ignored.
inline void setMode(const QString& path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

inline QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out.append(QFileInfo(p).fileName());
    return out;
}

// A project that scans a folder with the given patterns.
inline std::shared_ptr<Project> folderProject(const QString& folder, const QString& patterns = QStringLiteral("*.ppt*"),
                                              bool subfolders = false)
{
    auto p = std::make_shared<Project>();
    p->options->FileToProcessSourceType = 0;
    p->options->FileToProcessFolderPath = folder;
    p->options->ComaSepAllowedExtensions = patterns;
    p->options->Include_Subfolders = subfolders;
    return p;
}

// Remembers the notices that the count shows.
struct Notices : NoticeHandler {
    QStringList texts;
    // Only one handler is registered at a time, and the destructor clears the registration, so the
    // Notices must outlive the code whose notices it collects.
    Notices() { SetNoticeHandler(this); }
    ~Notices() override { SetNoticeHandler(nullptr); }
    void Notice(const QString& text) override { texts.append(text); }
};

} // namespace enginetest

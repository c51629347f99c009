/*
 * Gives the fuzz targets one temporary folder per process, made on first use under QV_FUZZ_TMPDIR,
 * /dev/shm or the system temp folder, and deleted at exit. Inputs are written there as files, and
 * broken expectations are reported on stderr before an abort.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

const QString& workDir()
{
    // The folder and its path are made once; the returned reference is to the static path, so it
    // stays valid for the whole process.
    static std::unique_ptr<QTemporaryDir> dir;
    static QString path;
    if (!dir) {
        // A memory file system when there is one: the targets write files on
        // every run, and a disk makes them I/O bound.
        QString base = qEnvironmentVariable("QV_FUZZ_TMPDIR");
        if (base.isEmpty())
            base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        // QTemporaryDir fills in the XXXXXX with random characters and deletes the folder when it
        // is destroyed, which the atexit reset triggers.
        dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/qv-fuzz-XXXXXX"));
        if (!dir->isValid())
            fail("cannot make a work folder", dir->errorString());
        path = dir->path();
        // Released at exit so that the folder goes with the process.
        std::atexit([] { dir.reset(); });
    }
    return path;
}

QString pathFor(const QString& name) { return workDir() + QLatin1Char('/') + name; }

void writeFile(const QString& path, const uint8_t* data, size_t size)
{
    // A new file each time, not a truncated old one.
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        fail("cannot write the input file", path + QStringLiteral(": ") + f.errorString());
    // An empty input skips the write and leaves an empty file, so data may be null when size is
    // zero.
    if (size && f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        fail("cannot write the input file", path + QStringLiteral(": ") + f.errorString());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    writeFile(path, reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, just as an empty file does.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void removeFile(const QString& path) { QFile::remove(path); }

void fail(const char* what, const QString& detail)
{
    // The ": " separator is left out when detail is empty.
    std::fprintf(stderr, "\n==fuzz== %s%s%s\n", what, detail.isEmpty() ? "" : ": ", detail.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

void note(const QString& text)
{
    // The variable is read only once per process.
    static const bool verbose = qEnvironmentVariableIsSet("QV_FUZZ_VERBOSE");
    if (verbose)
        std::fprintf(stderr, "==fuzz== %s\n", text.toLocal8Bit().constData());
}

uint32_t hashOf(const uint8_t* data, size_t size)
{
    // These are the 32-bit FNV offset basis and prime; an empty input returns 2166136261.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

void expectSame(const QStringList& before, const QStringList& after, const char* differs, const char* countDiffers)
{
    if (before == after)
        return;
    // Only the common prefix is compared. If no entry there differs, only the lengths do, so
    // ["a","b"] against ["a"] fails with "2 became 1".
    for (qsizetype i = 0; i < std::min(before.size(), after.size()); ++i)
        if (before[i] != after[i])
            fail(differs, QStringLiteral("entry %1: \"%2\" became \"%3\"").arg(i).arg(before[i], after[i]));
    fail(countDiffers, QStringLiteral("%1 became %2").arg(before.size()).arg(after.size()));
}

} // namespace fuzz

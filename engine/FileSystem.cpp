/*
 * Wraps the POSIX file calls the run needs: existence and identity checks, mode and date reads and
 * writes, link resolution, a copy that replaces its target, and deletion. Failures go through
 * ThrowErrno, which throws a VbError with a numbered error, so callers catch one exception type.
 * CopyFileReplacing writes a hidden temporary file in the target's folder and renames it over the
 * target only after data, mode and dates are synced. Fd and the Cleanup guard release the
 * descriptor and the temporary file on every way out.
 */
#include "FileSystem.h"

#include "ErrorLog.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fsops {

namespace {

// Closes a descriptor on every path out of a function.
struct Fd {
    // -1 means nothing is owned, so the destructor closes nothing.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Hands the descriptor back so the caller can check close's own result; the destructor then
    // skips it.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// "/d/a.pptx" gives "/d", "/a.pptx" gives "/", and a bare "a.pptx" gives ".".
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString nameOf(const QString& path)
{
    // With no slash, lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void writeAll(int fd, const char* data, size_t size, const QString& path)
{
    // write may take fewer bytes than asked; the loop advances past what was written and retries
    // after EINTR.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, path);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

void ThrowErrno(int err, const QString& path)
{
    switch (err) {
    case ENOENT:
    // ENOTDIR arises when a path component is not a folder, so it counts as not found too.
    case ENOTDIR:
        throw VbError(53, QStringLiteral("File not found"));
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        throw VbError(70, QStringLiteral("Permission denied"));
    case ENOSPC:
    case EDQUOT:
        throw VbError(61, QStringLiteral("Disk full"));
    default:
        // Unmapped errors keep the path and the system's message text.
        throw VbError(75, QStringLiteral("Path/File access error (%1: %2)")
                              .arg(path, QString::fromLocal8Bit(std::strerror(err))));
    }
}

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    // stat follows links, so a link to a regular file counts, while a folder or a dangling link
    // does not.
    return ::stat(Native(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(Native(path).constData(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

bool GetFileId(const QString& path, FileId& id)
{
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0)
        return false;
    // Device plus inode names one file whatever spelling or link reached it.
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return true;
}

QString WritePath(const QString& path)
{
    struct stat st {};
    // Only a link is resolved; a plain path or a failed lstat returns the input unchanged.
    if (::lstat(Native(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(Native(path).constData(), nullptr);
    // A dangling link makes realpath fail, and the link path itself is returned.
    if (!real)
        return path;
    const QString resolved = QFile::decodeName(real);
    ::free(real);
    return resolved;
}

mode_t GetMode(const QString& path)
{
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0)
        ThrowErrno(errno, path);
    // The mask keeps permission, setuid, setgid and sticky bits and drops the file-type bits, so
    // the value can go straight to chmod.
    return st.st_mode & 07777;
}

void SetMode(const QString& path, mode_t mode)
{
    if (::chmod(Native(path).constData(), mode & 07777) != 0)
        ThrowErrno(errno, path);
}

// Only the owner's write bit counts; group and other bits are ignored.
bool IsReadOnly(mode_t mode) { return (mode & S_IWUSR) == 0; }

mode_t WithOwnerWrite(mode_t mode) { return mode | S_IWUSR; }

FileDateTimes GetFileDateTime(const QString& path)
{
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0)
        ThrowErrno(errno, path);
    FileDateTimes t;
    t.Valid = true;
    t.LastAccess = st.st_atim;
    t.LastWrite = st.st_mtim;
    return t;
}

void SetFileDateTime(const QString& path, const FileDateTimes& times)
{
    // Dates that cannot be put back cost the document nothing more: logged here.
    Trap trap(ProcInfo{QStringLiteral("SetFileDateTime"), ObjectKind::Module, QStringLiteral("modFileDateTime"),
                       false, true});
    try {
        trap.line = 10;
        // Dates that were never read are not written, so a default FileDateTimes is a no-op.
        if (!times.Valid)
            return;
        trap.line = 20;
        const timespec ts[2] = {times.LastAccess, times.LastWrite};
        if (::utimensat(AT_FDCWD, Native(path).constData(), ts, 0) != 0)
            ThrowErrno(errno, path);
    } catch (...) {
        trap.log();
    }
}

void CopyFileReplacing(const QString& source, const QString& target, mode_t mode)
{
    const QByteArray src = Native(source);
    // Without waiting: a pipe put in the document's place would block the open.
    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.fd < 0)
        ThrowErrno(errno, source);
    struct stat st {};
    if (::fstat(in.fd, &st) != 0)
        ThrowErrno(errno, source);
    if (!S_ISREG(st.st_mode))
        throw VbError(53, QStringLiteral("File not found"));

    struct stat tst {};
    // A missing target is fine; an existing folder or a target without the owner write bit is
    // refused before any temporary file exists.
    if (::stat(Native(target).constData(), &tst) == 0) {
        if (S_ISDIR(tst.st_mode))
            throw VbError(75, QStringLiteral("Path/File access error"));
        if (IsReadOnly(tst.st_mode))
            throw VbError(70, QStringLiteral("Permission denied"));
    }

    // For "/d/deck.pptx" the template is "/d/.deck.pptx.XXXXXX"; keeping it in the same folder
    // lets rename stay within one file system.
    QByteArray tmpl = Native(folderOf(target) + QStringLiteral("/.") + nameOf(target) + QStringLiteral(".XXXXXX"));
    Fd out(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (out.fd < 0)
        ThrowErrno(errno, target);
    bool committed = false;
    // Unlinks the temporary file unless the rename has already moved it into place.
    struct Cleanup {
        const QByteArray& name;
        bool& committed;
        ~Cleanup()
        {
            if (!committed)
                ::unlink(name.constData());
        }
    } cleanup{tmpl, committed};

    static constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    for (;;) {
        const ssize_t n = ::read(in.fd, buf.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno, source);
        }
        if (n == 0)
            break;
        writeAll(out.fd, buf.get(), static_cast<size_t>(n), target);
    }
    // The caller's mode is applied, not the source's.
    if (::fchmod(out.fd, mode & 07777) != 0)
        ThrowErrno(errno, target);
    // The copy takes the source's access and modification times.
    const timespec ts[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.fd, ts) != 0)
        ThrowErrno(errno, target);
    // The copy is a safety net: it must be on disk before it replaces anything.
    if (::fsync(out.fd) != 0)
        ThrowErrno(errno, target);
    // release comes first so the destructor does not close the descriptor a second time.
    if (::close(out.release()) != 0)
        ThrowErrno(errno, target);
    if (::rename(tmpl.constData(), Native(target).constData()) != 0)
        ThrowErrno(errno, target);
    committed = true;
}

void DeleteFile(const QString& path)
{
    struct stat st {};
    if (::stat(Native(path).constData(), &st) != 0)
        ThrowErrno(errno, path);
    // A file without the owner write bit is refused even though unlink itself only needs folder
    // permission.
    if (IsReadOnly(st.st_mode))
        throw VbError(70, QStringLiteral("Permission denied"));
    if (::unlink(Native(path).constData()) != 0)
        ThrowErrno(errno, path);
}

} // namespace fsops

#pragma once
// File operations of the run and of the backup commands: existence, read-only
// state (the owner write bit), kept file times and whole-file copies that never
// leave a target half-written.
#include <QString>
#include <cstdint>
#include <ctime>
#include <sys/types.h>

namespace fsops {

// The times kept for a document. Linux cannot set a creation time, so only the
// access and modification times are kept, to the nanosecond.
struct FileDateTimes {
    bool Valid = false;
    timespec LastAccess{};
    timespec LastWrite{};
};

// Identity of a file, whatever path reaches it.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// Throws the failure of a system call as a VbError with the usual numbers
// (53 file not found, 70 permission denied, 61 disk full, 75 otherwise).
[[noreturn]] void ThrowErrno(int err, const QString& path);

QByteArray Native(const QString& path);

// True when a regular file (a link is followed) exists at the path.
bool FileExists(const QString& path);
// True when a folder or a file exists at the path (a link is followed).
bool PathExists(const QString& path);
// Identity of the file at the path; false when there is none.
bool GetFileId(const QString& path, FileId& id);

// The path that writing a document must replace: a link's target, so that
// a document reached through a link is changed, not the link turned into a copy.
QString WritePath(const QString& path);

// The file's permission bits; throws when it cannot be read.
mode_t GetMode(const QString& path);
void SetMode(const QString& path, mode_t mode);
// Read-only means the owner may not write.
bool IsReadOnly(mode_t mode);
mode_t WithOwnerWrite(mode_t mode);

FileDateTimes GetFileDateTime(const QString& path);
// A failure is logged, not thrown.
void SetFileDateTime(const QString& path, const FileDateTimes& times);

// Copies source over target through a temporary file in the target's folder,
// renamed over it only when complete. The copy keeps the source's times. The
// target gets `mode`. A target that exists and is read-only is refused
// (permission denied), as a delete of it would be.
void CopyFileReplacing(const QString& source, const QString& target, mode_t mode);
// Deletes a file; a read-only file is refused (permission denied).
void DeleteFile(const QString& path);

} // namespace fsops

#pragma once
// A zip archive on disk, read through one descriptor with positioned reads and
// a buffer, and saved to a temporary file next to it that is renamed over it.
// The zip library's own file access seeks before every small read and write,
// which made system calls the largest cost of a run.
#include <zip.h>

#include <sys/stat.h>

namespace pp::detail {

// Opens the archive in the regular file `fd` (taken over: closed with the
// archive, or here on failure), whose status is `st` and whose path is `path`.
// Returns nullptr with `error` set when the zip library refuses it.
zip_t* OpenZip(int fd, const struct stat& st, const char* path, bool readOnly, zip_error_t* error);

// Closes `fd` on a thread of its own. The descriptor of a file just replaced
// holds its last link: closing it frees the file's disk blocks, and on a disk
// that is told of freed blocks that waits for the device. The run need not
// wait for that. With too many waiting already, closes here and now.
void CloseLater(int fd);

} // namespace pp::detail

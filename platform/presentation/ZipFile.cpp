/*
 * Opens a zip archive through libzip on a descriptor that is already open, using FileSource as a
 * custom source. FileSource reads with pread through a 64 KiB buffer. It writes a new archive to a
 * temporary file beside the original and renames that file over the original on commit. Once the
 * original has been replaced, its old descriptor goes to CloseLater, whose single Closer thread
 * closes it away from the caller. OpenZip links these together: after zip_source_function_create
 * succeeds, libzip owns the FileSource and deletes it through the ZIP_SOURCE_FREE command.
 */
#include "ZipFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace pp::detail {
namespace {

// Reads shorter than this are filled through the buffer; a read of at least this size goes
// straight into the caller's memory.
constexpr zip_uint64_t kReadBuffer = 64 * 1024;
// Capacity of the write buffer; a single write at least this large skips it and goes straight to
// the file.
constexpr zip_uint64_t kWriteBuffer = 1024 * 1024;

// The size and mtime reported to libzip are fixed at construction from `st`. The object lives
// until libzip sends ZIP_SOURCE_FREE.
class FileSource {
public:
    FileSource(int fd, const struct stat& st, const char* path, bool readOnly)
        : mFd(fd), mSize(static_cast<zip_uint64_t>(st.st_size)), mMtime(st.st_mtime),
          mPath(path), mReadOnly(readOnly)
    {
        zip_error_init(&mError);
    }
    ~FileSource()
    {
        discardTemp();
        if (mFd >= 0) {
            // Replaced, the original's blocks are freed when it closes.
            if (mReplaced)
                CloseLater(mFd);
            else
                ::close(mFd);
        }
        zip_error_fini(&mError);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // `self` is the pointer given to zip_source_function_create. FREE deletes the object, so no
    // later command may reach it.
    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* s = static_cast<FileSource*>(self);
        if (cmd == ZIP_SOURCE_FREE) {
            delete s;
            return 0;
        }
        return s->handle(data, len, cmd);
    }

private:
    // Each failure returns -1 with mError set, and libzip then fetches that error through
    // ZIP_SOURCE_ERROR.
    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // Only the position is rewound; the buffered bytes stay usable because they are tagged
            // by their file offset.
            mPos = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &mError);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = mSize;
            st->mtime = mMtime;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&mError, data, len);
        case ZIP_SOURCE_SEEK:
            return seek(mPos, mSize, data, len);
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(mPos);
        case ZIP_SOURCE_SUPPORTS:
            // A read-only source offers only seeking, while a writable one offers the whole write
            // command set; both add ACCEPT_EMPTY.
            return (mReadOnly ? ZIP_SOURCE_SUPPORTS_SEEKABLE : ZIP_SOURCE_SUPPORTS_WRITABLE)
                | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
        case ZIP_SOURCE_ACCEPT_EMPTY:
            return 0; // an empty file is not an archive
        case ZIP_SOURCE_BEGIN_WRITE:
            return beginWrite();
        case ZIP_SOURCE_WRITE:
            return write(static_cast<const char*>(data), len);
        case ZIP_SOURCE_SEEK_WRITE:
            return seek(mWritePos, mWriteEnd, data, len);
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(mWritePos);
        case ZIP_SOURCE_COMMIT_WRITE:
            return commit();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            discardTemp();
            return 0;
        case ZIP_SOURCE_REMOVE:
            // Only the name goes away; mFd stays open on the file's data.
            if (::unlink(mPath.c_str()) != 0)
                return fail(ZIP_ER_REMOVE);
            return 0;
        default:
            zip_error_set(&mError, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Moves `pos` as the zip library asks, within [0, length].
    zip_int64_t seek(zip_uint64_t& pos, zip_uint64_t length, void* data, zip_uint64_t len)
    {
        // The library computes the target from whence and offset and refuses any result outside
        // [0, length].
        const zip_int64_t to = zip_source_seek_compute_offset(pos, length, data, len, &mError);
        if (to < 0)
            return -1;
        pos = static_cast<zip_uint64_t>(to);
        return 0;
    }

    zip_int64_t fail(int code)
    {
        zip_error_set(&mError, code, errno);
        return -1;
    }

    // Reads at the read position; small reads come from a buffer, so that the
    // many small header reads of the zip library cost no system call each.
    zip_int64_t read(char* out, zip_uint64_t len)
    {
        zip_uint64_t done = 0;
        // Reading stops at mSize, the size taken at construction, even if the file has grown
        // since.
        while (done < len && mPos < mSize) {
            // Served from the buffer when mPos lies in [mBufferAt, mBufferAt + mBuffered). For
            // example, a 100-byte read at 5000 with an empty buffer refills 64 KiB from 5000, and
            // the next pass copies the 100 bytes.
            if (mPos >= mBufferAt && mPos < mBufferAt + mBuffered) {
                const zip_uint64_t n = std::min(len - done, mBufferAt + mBuffered - mPos);
                std::memcpy(out + done, mBuffer.get() + (mPos - mBufferAt), n);
                done += n;
                mPos += n;
                continue;
            }
            const bool direct = len - done >= kReadBuffer;
            char* into = out + done;
            zip_uint64_t want = len - done;
            if (!direct) {
                if (!mBuffer)
                    mBuffer.reset(new (std::nothrow) char[kReadBuffer]);
                if (!mBuffer) {
                    zip_error_set(&mError, ZIP_ER_MEMORY, 0);
                    return -1;
                }
                into = mBuffer.get();
                want = kReadBuffer;
            }
            // Cleared before pread, because a refill overwrites the buffer and a failed read must
            // not leave the old tag on it.
            mBuffered = 0;
            const ssize_t got = ::pread(mFd, into, want, static_cast<off_t>(mPos));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return fail(ZIP_ER_READ);
            }
            // End of file comes earlier than mSize, so the count actually read is returned.
            if (got == 0)
                break;
            if (direct) {
                done += static_cast<zip_uint64_t>(got);
                mPos += static_cast<zip_uint64_t>(got);
            } else {
                mBuffered = static_cast<zip_uint64_t>(got);
                mBufferAt = mPos;
            }
        }
        return static_cast<zip_int64_t>(done);
    }

    // The new archive goes to "<path>.XXXXXX" in the same folder, with the
    // mode the original has now, and replaces it only when complete.
    zip_int64_t beginWrite()
    {
        discardTemp();
        std::string name = mPath + ".XXXXXX";
        // mkostemp fills in the Xs to make a new unique name, and O_CLOEXEC keeps the descriptor
        // out of child processes.
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return fail(ZIP_ER_TMPOPEN);
        struct stat now {};
        // Only the permission bits are copied. If fstat fails, the file keeps mkostemp's own mode.
        if (::fstat(mFd, &now) == 0)
            (void)::fchmod(fd, now.st_mode & 07777);
        mTempFd = fd;
        mTempPath = std::move(name);
        mWritePos = mWriteEnd = mPending = mPendingSize = 0;
        // Allocated once and then reused by later writes of the same source.
        if (!mPendingData)
            mPendingData.reset(new (std::nothrow) char[kWriteBuffer]);
        if (!mPendingData) {
            discardTemp();
            zip_error_set(&mError, ZIP_ER_MEMORY, 0);
            return -1;
        }
        return 0;
    }

    bool writeAt(const char* p, zip_uint64_t len, zip_uint64_t at)
    {
        // pwrite may write fewer bytes than asked, so the loop continues from where it stopped;
        // EINTR is retried.
        while (len > 0) {
            const ssize_t n = ::pwrite(mTempFd, p, len, static_cast<off_t>(at));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(ZIP_ER_WRITE);
                return false;
            }
            p += n;
            at += static_cast<zip_uint64_t>(n);
            len -= static_cast<zip_uint64_t>(n);
        }
        return true;
    }

    bool flush()
    {
        if (mPendingSize == 0)
            return true;
        const bool ok = writeAt(mPendingData.get(), mPendingSize, mPending);
        // Emptied even when the write failed.
        mPendingSize = 0;
        return ok;
    }

    // Writes collect in a buffer covering [mPending, mPending + size); the zip
    // library goes back to complete each entry's header, which usually still
    // lies in it.
    zip_int64_t write(const char* p, zip_uint64_t len)
    {
        if (mTempFd < 0) {
            zip_error_set(&mError, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        // The write joins the buffer only if it starts inside the buffered span or right at its
        // end, and ends within its capacity. A start beyond the end would leave unwritten bytes in
        // between. Example: with mPending 0 and size 1000, a 30-byte header rewrite at 30
        // overwrites bytes in place and the size stays 1000.
        const bool inBuffer = mWritePos >= mPending && mWritePos <= mPending + mPendingSize
            && mWritePos - mPending + len <= kWriteBuffer;
        if (!inBuffer) {
            if (!flush())
                return -1;
            mPending = mWritePos;
            // After the flush, large writes go straight to the file and leave the buffer empty at
            // the new position.
            if (len >= kWriteBuffer) {
                if (!writeAt(p, len, mWritePos))
                    return -1;
                mWritePos += len;
                mPending = mWritePos;
                mWriteEnd = std::max(mWriteEnd, mWritePos);
                return static_cast<zip_int64_t>(len);
            }
        }
        const zip_uint64_t at = mWritePos - mPending;
        std::memcpy(mPendingData.get() + at, p, len);
        mPendingSize = std::max(mPendingSize, at + len);
        mWritePos += len;
        mWriteEnd = std::max(mWriteEnd, mWritePos);
        return static_cast<zip_int64_t>(len);
    }

    zip_int64_t commit()
    {
        if (mTempFd < 0) {
            zip_error_set(&mError, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        if (!flush())
            return -1;
        const int fd = mTempFd;
        // Cleared before close so that discardTemp never closes this descriptor a second time.
        mTempFd = -1;
        // A close failure counts as a write failure. mTempPath stays set, so a rollback or the
        // destructor still unlinks the file.
        if (::close(fd) != 0)
            return fail(ZIP_ER_WRITE);
        // On success the original's name now points to the new archive.
        if (::rename(mTempPath.c_str(), mPath.c_str()) != 0)
            return fail(ZIP_ER_RENAME);
        mTempPath.clear();
        // From here on the destructor hands mFd to CloseLater instead of closing it directly.
        mReplaced = true;
        return 0;
    }

    // Does nothing when no write is under way, which lets beginWrite, rollback and the destructor
    // all call it.
    void discardTemp()
    {
        if (mTempFd >= 0) {
            ::close(mTempFd);
            mTempFd = -1;
        }
        if (!mTempPath.empty()) {
            ::unlink(mTempPath.c_str());
            mTempPath.clear();
        }
        mPendingSize = 0;
    }

    int mFd;
    zip_uint64_t mSize;
    time_t mMtime;
    std::string mPath;
    bool mReadOnly;
    bool mReplaced = false; // renamed over: mFd holds the old file's last link
    zip_error_t mError;

    zip_uint64_t mPos = 0;
    std::unique_ptr<char[]> mBuffer;
    // The buffer holds the file bytes [mBufferAt, mBufferAt + mBuffered).
    zip_uint64_t mBufferAt = 0;
    zip_uint64_t mBuffered = 0;

    int mTempFd = -1;
    std::string mTempPath;
    // mWriteEnd is the highest offset written so far and serves as the length for SEEK_WRITE.
    zip_uint64_t mWritePos = 0;
    zip_uint64_t mWriteEnd = 0;
    // The write buffer holds the bytes to go to [mPending, mPending + mPendingSize) of the
    // temporary file.
    zip_uint64_t mPending = 0;
    zip_uint64_t mPendingSize = 0;
    std::unique_ptr<char[]> mPendingData;
};

// One thread takes the descriptors to close, from a ring of fixed size, so
// that handing one over allocates nothing.
class Closer {
public:
    Closer()
    {
        // If starting the thread throws, mServing stays false and add closes each descriptor
        // itself.
        try {
            std::thread([this] { serve(); }).detach();
            mServing = true;
        } catch (const std::system_error&) {
            // No thread to be had: every descriptor is closed at once.
        }
    }

    // When the ring is full, the caller closes the descriptor itself. The notify happens after the
    // lock is released.
    void add(int fd)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mServing && mCount < kRing) {
                // The ring's slot after the last one queued: with mFirst 60 and mCount 6 that is
                // (60 + 6) % 64 = 2.
                mRing[(mFirst + mCount) % kRing] = fd;
                ++mCount;
                fd = -1;
            }
        }
        if (fd < 0)
            mWake.notify_one();
        else
            ::close(fd);
    }

private:
    static constexpr size_t kRing = 64;

    // Never returns. Each close runs with the lock released, so add is not held up while a close
    // is slow.
    void serve()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        while (true) {
            mWake.wait(lock, [this] { return mCount > 0; });
            const int fd = mRing[mFirst];
            mFirst = (mFirst + 1) % kRing;
            --mCount;
            lock.unlock();
            ::close(fd);
            lock.lock();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    bool mServing = false;
    int mRing[kRing] = {};
    size_t mFirst = 0;
    size_t mCount = 0;
};

} // namespace

void CloseLater(int fd)
{
    // Kept for the life of the process; what is still waiting at its end the
    // system closes.
    static Closer* closer = new (std::nothrow) Closer;
    // If the allocation failed, the descriptor is closed right away.
    if (closer)
        closer->add(fd);
    else
        ::close(fd);
}

// Takes ownership of fd in every case. On failure it is closed here, by delete s, or through
// zip_source_free, which sends FREE to the callback.
zip_t* OpenZip(int fd, const struct stat& st, const char* path, bool readOnly, zip_error_t* error)
{
    auto* s = new (std::nothrow) FileSource(fd, st, path, readOnly);
    if (!s) {
        ::close(fd);
        zip_error_set(error, ZIP_ER_MEMORY, 0);
        return nullptr;
    }
    zip_source_t* src = zip_source_function_create(&FileSource::callback, s, error);
    if (!src) {
        delete s;
        return nullptr;
    }
    // On success the archive holds the source, and the source holds the FileSource.
    zip_t* z = zip_open_from_source(src, readOnly ? ZIP_RDONLY : 0, error);
    if (!z)
        zip_source_free(src);
    return z;
}

} // namespace pp::detail

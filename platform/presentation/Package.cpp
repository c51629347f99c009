/*
 * Opens a presentation's zip package, reads its XML parts into pugixml documents on demand,
 * indexes and edits their package relationships, and writes changed parts back into the archive.
 * Opening goes through openArchive, which rejects binary compound files and archives announcing
 * too many entries before the zip library sees them. part() looks an entry up, parseEntry unpacks
 * it through inflateWhole or readWhole, and every parsed part is charged against two running
 * totals, mParsed and mPacked, which room() turns into a budget for the next part. save() replaces
 * dirty entries and closes the archive, after which archive() reopens the file lazily on the next
 * access.
 */
#include "Package.h"

#include "ErrorLog.h"
#include "PowerPoint.h"

#include <QFile>
#include <QFileInfo>

#include "DeflatedSource.h"
#include "ZipFile.h"

#include <libdeflate.h>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pp::detail {
namespace {

// Compared with the first eight bytes of the file to recognise an OLE2 compound file before the
// zip library is asked to open it.
const unsigned char kOle2Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// An OLE2 compound file holding a stream named "EncryptedPackage" is an
// encrypted OOXML package. Directory entries are 128 bytes at 128-byte aligned
// offsets; the name is UTF-16LE and its byte length (with terminator) follows
// at offset 64.
bool hasEncryptedPackageStream(QFile& f)
{
    // Sixteen UTF-16 characters; the loop below uses only these sixteen and not the terminator.
    static const char16_t name[] = u"EncryptedPackage";
    constexpr int nameChars = 16;
    // The name as little-endian UTF-16 bytes, low byte first, so it can be compared byte for byte
    // with a raw directory entry.
    unsigned char pattern[nameChars * 2];
    for (int i = 0; i < nameChars; ++i) {
        pattern[2 * i] = static_cast<unsigned char>(name[i] & 0xFF);
        pattern[2 * i + 1] = static_cast<unsigned char>(name[i] >> 8);
    }
    // The directory search starts after the 512-byte header. From there every 128-byte slot is
    // tested as if it were an entry, so no directory chain has to be followed.
    if (!f.seek(512))
        return false;
    // 128 KiB is a multiple of 128, so each block starts on an entry boundary and no entry is
    // split across two reads.
    constexpr qint64 chunk = 128 * 1024;
    while (true) {
        const QByteArray block = f.read(chunk);
        // A short or empty read means the end of the file was reached without a match. A trailing
        // partial slot smaller than one entry is never tested.
        if (block.size() < 128)
            return false;
        for (qsizetype off = 0; off + 128 <= block.size(); off += 128) {
            const auto* e = reinterpret_cast<const unsigned char*>(block.constData() + off);
            // 34 is the name's byte length with its terminator: 16 characters times 2 plus 2. The
            // zero high byte completes the 16-bit little-endian length.
            if (std::memcmp(e, pattern, sizeof pattern) == 0 && e[64] == 34 && e[65] == 0)
                return true;
        }
    }
}

// Turns each "%XX" with two hex digits into that byte and copies everything else unchanged. For
// example "a%20b" becomes "a b", while a trailing "a%2" or "%zz" is kept as it is.
std::string percentDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound i + 2 < size makes sure both hex digits exist before they are read.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Little-endian readers for zip header fields. The wider ones are built from two halves of the
// narrower one.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }
uint64_t le64(const unsigned char* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

// The number of entries that the end of a zip's central directory announces
// (the zip library sets up that many before anything else); -1 when the end
// record is not found, which the library then reports itself.
long long announcedEntries(int fd, off_t size)
{
    // Covers the smallest end record (22 bytes), the longest zip comment (65535) and the 20-byte
    // zip64 locator that sits before the end record. Smaller files are read whole.
    const off_t tail = std::min<off_t>(size, 22 + 65535 + 20);
    if (tail < 22)
        return -1;
    std::vector<unsigned char> b(static_cast<size_t>(tail));
    // A short read counts as not found, so the zip library is left to report the problem.
    if (::pread(fd, b.data(), b.size(), size - tail) != static_cast<ssize_t>(b.size()))
        return -1;
    const unsigned char* d = b.data();
    // Scans backwards, so the last signature in the tail wins. Scanning backwards also gets past
    // comment bytes that happen to contain the signature earlier on.
    for (off_t at = tail - 22; at >= 0; --at) {
        if (le32(d + at) != 0x06054b50)
            continue;
        // The total entry count sits at offset 10 of the end record as a 16-bit field. That is why
        // zip64 archives need the record read below.
        uint64_t n = le16(d + at + 10);
        // A zip64 end record, located just before, holds the real count.
        if (at >= 20 && le32(d + at - 20) == 0x07064b50) {
            // Offset 8 of the zip64 locator holds the absolute file position of the zip64 end
            // record.
            const uint64_t where = le64(d + at - 20 + 8);
            unsigned char rec[40];
            // The record is only trusted when it lies wholly inside the file and carries its own
            // signature. The larger of the two counts is kept, at offset 32.
            if (where + sizeof rec <= static_cast<uint64_t>(size)
                && ::pread(fd, rec, sizeof rec, static_cast<off_t>(where)) == static_cast<ssize_t>(sizeof rec)
                && le32(rec) == 0x06064b50)
                n = std::max(n, le64(rec + 32));
        }
        // The cap at 2^62 keeps the conversion to long long positive for any 64-bit count.
        return static_cast<long long>(std::min<uint64_t>(n, 1ull << 62));
    }
    return -1;
}

// What a parsed tree holds: its depth, the memory it takes besides its text,
// and whether all its namespace declarations sit on its one top-level element.
struct TreeMeasure : pugi::xml_tree_walker {
    // Depth counted from 1 for top-level nodes, so it can be compared directly with kMaxDepth.
    unsigned deepest = 0;
    uint64_t nodes = 0;
    uint64_t attributes = 0;
    unsigned topElements = 0;
    // Namespace declarations below the root, each (prefix, URI) once.
    std::vector<std::pair<std::string, std::string>> inner;
    // Called by pugixml for every node in document order. Returning false stops the walk, so a
    // tree that nests too deeply is not walked further.
    bool for_each(pugi::xml_node& n) override
    {
        const int d = depth();
        deepest = std::max(deepest, static_cast<unsigned>(d) + 1);
        ++nodes;
        // Only element children of the document are counted, so a comment or processing
        // instruction at top level does not count.
        if (d == 0 && n.type() == pugi::node_element)
            ++topElements;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            ++attributes;
            if (d > 0) {
                const char* an = a.name();
                // Matches "xmlns" and "xmlns:prefix" only. Attributes such as "xmlnsfoo" fail the
                // check on the sixth character.
                if (an[0] == 'x' && std::strncmp(an, "xmlns", 5) == 0 && (an[5] == 0 || an[5] == ':')) {
                    std::pair<std::string, std::string> d(an[5] ? an + 6 : "", a.value());
                    // The search is linear, so each distinct (prefix, URI) pair is stored once
                    // however often it is redeclared.
                    if (std::find(inner.begin(), inner.end(), d) == inner.end())
                        inner.push_back(std::move(d));
                }
            }
        }
        // The maximum depth is checked after the node is counted, so the caller still sees deepest
        // > kMaxDepth and can reject the part.
        return deepest <= kMaxDepth;
    }
    // pugixml's node and attribute records, and a page for the document.
    uint64_t treeBytes() const { return nodes * 64 + attributes * 40 + 4096; }
};

// Past this much memory a package counts as large: relationship trees read
// only for their index are let go.
constexpr uint64_t kLargePackage = 8ull * 1024 * 1024;

// Zero means no limit has been set, and maxParsedMemory then falls back to the machine-derived
// value.
std::atomic<uint64_t> gMaxParsedMemory{0};

} // namespace

uint64_t maxParsedMemory()
{
    // A nonzero value from setMaxParsedMemory overrides the machine figure. Storing 0 restores the
    // default.
    if (const uint64_t set = gMaxParsedMemory.load(std::memory_order_relaxed))
        return set;
    // Computed once per process on first use; later changes to the machine are not seen.
    static const uint64_t machine = [] {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        const uint64_t physical = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
        // A quarter of physical memory, but never under 1 GiB. A 16 GiB machine allows 4 GiB; a 2
        // GiB machine, or one where sysconf fails, allows 1 GiB.
        return std::max<uint64_t>(physical / 4, 1024ull * 1024 * 1024);
    }();
    return machine;
}

// Relaxed ordering is enough: only the single value is read, and no other memory is published with
// it.
void setMaxParsedMemory(uint64_t bytes) { gMaxParsedMemory.store(bytes, std::memory_order_relaxed); }

// True when suffix is the whole last path segment of type. With suffix "slide", ".../slide"
// matches but ".../xslide" does not, and "slide" alone fails because there is no slash before it.
bool relTypeIs(const std::string& type, std::string_view suffix)
{
    // The type must be strictly longer than the suffix, which leaves room for the '/' checked
    // below.
    if (type.size() <= suffix.size())
        return false;
    return type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0
        && type[type.size() - suffix.size() - 1] == '/';
}

Package::Package(const QString& path, bool readOnly) : mPath(path), mReadOnly(readOnly)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        throw VbError(Err::FileNotFound, QStringLiteral("The file %1 does not exist.").arg(path));
    if (fi.isDir())
        throw VbError(Err::PathAccess, QStringLiteral("%1 is a folder, not a presentation.").arg(path));
    // The canonical path resolves links, so later reopenings and saves act on the real file even
    // if path is a symbolic link.
    mTarget = fi.canonicalFilePath();
    // Kept so that openArchive and save can both tell whether the archive was opened read-only.
    mOpenFlags = readOnly ? ZIP_RDONLY : 0;
    zip_error_t err;
    zip_error_init(&err);
    bool looksLikeZip = false;
    // Passing looksLikeZip asks for the signature and entry-count checks. reopen passes nullptr
    // and skips them.
    mZip = openArchive(&err, &looksLikeZip);
    const int code = zip_error_code_zip(&err);
    const QString message = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    // With no archive, the zip error code captured above picks the exception to throw.
    if (mZip)
        return;
    switch (code) {
    // A file that does not start with "PK" is simply not a package. One that does start like a zip
    // but is refused is reported as damaged.
    case ZIP_ER_NOZIP:
        if (!looksLikeZip)
            throw VbError(Err::NotAPackage, QStringLiteral("%1 is not a presentation: it is not a zip package.").arg(path));
        [[fallthrough]];
    case ZIP_ER_INCONS:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_EOF:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_MULTIDISK:
        throw VbError(Err::DamagedPackage,
                      QStringLiteral("%1 is damaged: its zip archive cannot be read (%2).").arg(path, message));
    // This case uses VbErr rather than Err, so it reaches callers as a general out-of-memory
    // error.
    case ZIP_ER_MEMORY:
        throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
    case ZIP_ER_ENCRNOTSUPP:
        throw VbError(Err::EncryptedPackage, QStringLiteral("%1 is protected by a password and cannot be opened.").arg(path));
    default:
        throw VbError(Err::PathAccess, QStringLiteral("The file %1 cannot be opened (%2).").arg(path, message));
    }
}

// Opens the file once: its kind is told from its first bytes and the end of
// its central directory, and the same descriptor then serves the zip library.
// Throws for what is not a package at all; leaves the zip library's refusals
// in `error`. `looksLikeZip` (first opening only) tells whether it starts as a zip.
zip_t* Package::openArchive(zip_error_t* error, bool* looksLikeZip)
{
    // Error messages show the path as the caller gave it, while the file opened is the canonical
    // mTarget.
    const QString& path = mPath;
    const QByteArray native = QFile::encodeName(mTarget);
    // O_NONBLOCK: opening a pipe put in the file's place must not wait for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT)
            throw VbError(Err::FileNotFound, QStringLiteral("The file %1 does not exist.").arg(path));
        throw VbError(Err::PathAccess,
                      QStringLiteral("The file %1 cannot be read (%2).").arg(path, QString::fromLocal8Bit(std::strerror(e))));
    }
    struct stat st {};
    // Directories, devices and pipes put in place of the file are refused here, after open has
    // already succeeded without blocking.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw VbError(Err::PathAccess, QStringLiteral("%1 is not a regular file, so it cannot be a presentation.").arg(path));
    }
    // Only the first opening inspects the content; reopen passes nullptr because the file was
    // already accepted once.
    if (looksLikeZip) {
        unsigned char head[8] = {};
        const bool full = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
        // The descriptor is closed before the checks below, because every path out of this branch
        // throws.
        if (full && std::memcmp(head, kOle2Signature, 8) == 0) {
            ::close(fd);
            // QFile opens the file again by name, so the stream search reads through Qt's buffered
            // I/O rather than the raw descriptor.
            QFile f(mTarget);
            if (f.open(QIODevice::ReadOnly) && hasEncryptedPackageStream(f))
                throw VbError(Err::EncryptedPackage,
                              QStringLiteral("%1 is protected by a password and cannot be opened.").arg(path));
            throw VbError(Err::LegacyPresentation,
                          QStringLiteral("%1 is a legacy binary presentation; only .pptx-family files can be processed.")
                              .arg(path));
        }
        *looksLikeZip = head[0] == 'P' && head[1] == 'K';
        // Refuses the file before the zip library allocates one record per announced entry. A
        // count of -1 (no end record) passes, and the library then reports the damage itself.
        if (*looksLikeZip && announcedEntries(fd, st.st_size) > static_cast<long long>(kMaxEntries)) {
            ::close(fd);
            throw VbError(Err::PartTooLarge, QStringLiteral("%1 cannot be processed: it lists more than %2 parts.")
                                                 .arg(path)
                                                 .arg(kMaxEntries));
        }
    }
    // Remembered as the upper bound for any part's packed size and for inflationBound.
    mFileSize = static_cast<uint64_t>(st.st_size);
    // The descriptor is handed over, with the read-only flag, to OpenZip; errors stay in error for
    // the caller to map.
    return OpenZip(fd, st, native.constData(), mOpenFlags & ZIP_RDONLY, error);
}

// Discards the archive without writing it, so unsaved changes are dropped.
Package::~Package() { close(); }

void Package::close()
{
    if (mZip) {
        // Discarding rather than closing leaves the file on disk untouched, whatever changes were
        // staged.
        zip_discard(mZip);
        mZip = nullptr;
    }
    // Clearing mReopen keeps archive() from opening the file again after close.
    mReopen = false;
    mParts.clear();
    mRels.clear();
    mParsed = 0;
    mPacked = 0;
}

// Part names are stored without a leading slash; the slash is added only for messages.
QString Package::describe(const std::string& partName) const
{
    return QStringLiteral("/") + QString::fromStdString(partName);
}

// Always throws. Callers rely on this, for example after zip_fopen_index fails.
void Package::fail(int32_t number, const QString& what) const
{
    throw VbError(number, QStringLiteral("%1 is damaged: %2").arg(mPath, what));
}

// Returns the zip index, or -1 when there is no archive or no such entry.
long long Package::locate(const std::string& name) const
{
    zip* z = archive();
    if (!z)
        return -1;
    zip_int64_t i = zip_name_locate(z, name.c_str(), 0);
    // An exact match is tried first, so the case-insensitive search only settles names that differ
    // in letter case.
    if (i < 0)
        i = zip_name_locate(z, name.c_str(), ZIP_FL_NOCASE);
    return i;
}

zip* Package::archive() const
{
    // mReopen is cleared before reopening, so a failed reopen is logged once and then this method
    // simply returns null instead of retrying on every call.
    if (!mZip && mReopen) {
        mReopen = false;
        // The cast lets const lookups such as locate trigger the lazy reopen.
        const_cast<Package*>(this)->reopen();
    }
    return mZip;
}

// Returns how many unpacked bytes the next part may take, and whether an inflation limit rather
// than the memory cap is the tightest. For example, with a 1024 MiB cap and 900 MiB parsed, bytes
// starts at 124 MiB.
Package::Room Package::room(uint64_t packed) const
{
    const uint64_t cap = maxParsedMemory();
    // mParsed is clamped to the cap, so the subtraction never wraps around.
    Room r{cap - std::min(mParsed, cap), false};
    // Lowers the room to what is left under bound after used, and marks it as an inflation limit
    // when that is smaller.
    const auto within = [&](uint64_t bound, uint64_t used) {
        const uint64_t left = bound - std::min(bound, used);
        if (left < r.bytes)
            r = {left, true};
    };
    // This part alone, unpacked, must stay within the inflation bound of its own packed size.
    within(inflationBound(packed), 0);
    // All parsed parts together must stay within the inflation bound of the packed bytes read so
    // far plus this part's.
    within(inflationBound(mPacked + packed), mParsed);
    return r;
}

uint64_t Package::inflationBound(uint64_t packed) const
{
    // Parts that overlap in the zip cannot claim more of it than the whole file.
    return std::max(kInflationAllowance, kMaxInflation * std::min(packed, mFileSize));
}

// Returns a part's charges to the totals. Both subtractions are clamped, so they never go below
// zero.
void Package::forget(const Part& part)
{
    mParsed -= std::min(mParsed, part.cost);
    mPacked -= std::min(mPacked, part.packed);
}

// Always throws. Called when the room was limited by the inflation bound rather than by memory.
void Package::inflatesTooMuch(const std::string& name) const
{
    throw VbError(Err::PartTooLarge,
                  QStringLiteral("%1 cannot be processed: unpacked, its parts take more than %2 times their size "
                                 "in the file, as a zip bomb's do (reached at its part %3).")
                      .arg(mPath)
                      .arg(kMaxInflation)
                      .arg(describe(name)));
}

// Always throws. alone tells whether the part would exceed the cap even with nothing else parsed,
// which picks the message.
void Package::tooLarge(const std::string& name, bool alone) const
{
    const auto mb = maxParsedMemory() / (1024 * 1024);
    if (alone)
        throw VbError(Err::PartTooLarge, QStringLiteral("%1 cannot be processed: its part %2 needs more than %3 MB of memory once unpacked.")
                                             .arg(mPath, describe(name))
                                             .arg(mb));
    throw VbError(Err::PartTooLarge,
                  QStringLiteral("%1 is too large to be processed: its parts need more than %2 MB of memory once "
                                 "unpacked (reached at its part %3).")
                      .arg(mPath)
                      .arg(mb)
                      .arg(describe(name)));
}

// A deflated part of known sizes: read as it is stored and inflated in one
// call, which is several times faster than the zip library's streaming.
size_t Package::inflateWhole(const std::string& name, long long index, const zip_stat_t& st, char*& buffer)
{
    // pugixml's allocator is used because load_buffer_inplace_own later takes the buffer and frees
    // it with pugixml's deallocator.
    const auto allocate = pugi::get_memory_allocation_function();
    const auto deallocate = pugi::get_memory_deallocation_function();
    // One decompressor per thread is kept for the thread's lifetime, so concurrent packages never
    // share one. If allocation fails it stays null, and the null check below turns that into an
    // out-of-memory error.
    thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    // The extra byte keeps the allocation nonzero when comp_size is 0. nothrow lets a failed
    // allocation reach the check below instead of throwing bad_alloc.
    std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[st.comp_size + 1]);
    buffer = static_cast<char*>(allocate(st.size + 1));
    if (!packed || !buffer || !inflater) {
        deallocate(buffer);
        buffer = nullptr;
        throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
    }
    // Frees the output buffer before fail throws, so a damaged part leaks nothing and the caller's
    // pointer is left null.
    const auto failWith = [&](const QString& why) {
        deallocate(buffer);
        buffer = nullptr;
        fail(Err::DamagedPackage, why);
    };
    // ZIP_FL_COMPRESSED returns the stored deflate bytes without unpacking them, so libdeflate can
    // inflate them in one call.
    zip_file_t* zf = zip_fopen_index(mZip, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
    if (!zf)
        failWith(QStringLiteral("the part %1 cannot be read (%2).").arg(describe(name), QString::fromUtf8(zip_strerror(mZip))));
    zip_uint64_t got = 0;
    // Reads until comp_size bytes have arrived or the entry ends early. A short read leaves got
    // smaller, and the decompression below then fails on the truncated data.
    while (got < st.comp_size) {
        const zip_int64_t n = zip_fread(zf, packed.get() + got, st.comp_size - got);
        if (n < 0) {
            const QString m = QString::fromUtf8(zip_file_strerror(zf));
            zip_fclose(zf);
            failWith(QStringLiteral("the part %1 cannot be read (%2).").arg(describe(name), m));
        }
        if (n == 0)
            break;
        got += static_cast<zip_uint64_t>(n);
    }
    zip_fclose(zf);
    size_t length = 0;
    // The output space is exactly st.size, which parseEntry has already checked against the room.
    const libdeflate_result r =
        libdeflate_deflate_decompress(inflater.get(), packed.get(), got, buffer, st.size, &length);
    // Running out of space means the stream holds more than the header declares.
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE)
        failWith(QStringLiteral("its part %1 unpacks to more than its zip header declares.").arg(describe(name)));
    // A stream that ends early, giving fewer bytes than declared, is treated as damaged like any
    // decoding error.
    if (r != LIBDEFLATE_SUCCESS || length != st.size)
        failWith(QStringLiteral("the part %1 cannot be read (its compressed data is damaged).").arg(describe(name)));
    // The CRC is checked here because the raw read bypasses the zip library's own CRC check.
    if (libdeflate_crc32(0, buffer, length) != st.crc)
        failWith(QStringLiteral("the part %1 cannot be read (CRC error).").arg(describe(name)));
    return length;
}

// Any other part: read through the zip library, the buffer growing only when
// the entry holds more than its header said.
size_t Package::readWhole(const std::string& name, long long index, const zip_stat_t& st, Room room,
                          char*& buffer)
{
    // Read through the zip library with normal decompression. This path handles stored entries,
    // other methods and headers with missing sizes.
    zip_file_t* zf = zip_fopen_index(mZip, static_cast<zip_uint64_t>(index), 0);
    if (!zf)
        fail(Err::DamagedPackage,
             QStringLiteral("the part %1 cannot be read (%2).").arg(describe(name), QString::fromUtf8(zip_strerror(mZip))));

    const auto allocate = pugi::get_memory_allocation_function();
    const auto deallocate = pugi::get_memory_deallocation_function();
    // One byte more than the declared size, so a part that holds more than declared yields an
    // extra byte and is caught below. With no declared size, the buffer starts at one byte.
    size_t capacity = static_cast<size_t>((st.valid & ZIP_STAT_SIZE) ? st.size : 0) + 1;
    buffer = static_cast<char*>(allocate(capacity));
    size_t length = 0;
    // Closes the entry and frees the buffer; used on every error path after the allocation
    // succeeded.
    const auto drop = [&] {
        zip_fclose(zf);
        deallocate(buffer);
        buffer = nullptr;
    };
    if (!buffer) {
        zip_fclose(zf);
        throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
    }
    while (true) {
        // The buffer grows only when it is full. The room is checked first, so a part can never
        // take more than room.bytes + 1 bytes.
        if (length == capacity) {
            if (length > room.bytes) {
                drop();
                if (room.inflation)
                    inflatesTooMuch(name);
                tooLarge(name, length > maxParsedMemory());
            }
            // Growth roughly doubles but is capped one byte past the room, so the next full buffer
            // trips the check above. From a capacity of 1 the steps are 65538, then 196612.
            const size_t grown = static_cast<size_t>(std::min<uint64_t>(capacity * 2 + 65536, room.bytes + 1));
            char* bigger = static_cast<char*>(allocate(grown));
            if (!bigger) {
                drop();
                throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
            }
            std::memcpy(bigger, buffer, length);
            deallocate(buffer);
            buffer = bigger;
            capacity = grown;
        }
        const zip_int64_t n = zip_fread(zf, buffer + length, capacity - length);
        if (n < 0) {
            const QString m = QString::fromUtf8(zip_file_strerror(zf));
            drop();
            fail(Err::DamagedPackage, QStringLiteral("the part %1 cannot be read (%2).").arg(describe(name), m));
        }
        if (n == 0)
            break;
        length += static_cast<size_t>(n);
        // Only checked when the header gives a size; the extra byte reserved above makes an
        // overlong entry visible here.
        if ((st.valid & ZIP_STAT_SIZE) && length > st.size) {
            drop();
            fail(Err::DamagedPackage,
                 QStringLiteral("its part %1 unpacks to more than its zip header declares.").arg(describe(name)));
        }
    }
    zip_fclose(zf);
    return length;
}

void Package::parseEntry(long long index, Part& part)
{
    const std::string& name = part.name;
    zip_stat_t st;
    zip_stat_init(&st);
    // zip_stat_index fills in the sizes, method, CRC and encryption method that the checks below
    // depend on.
    if (zip_stat_index(mZip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        fail(Err::DamagedPackage, QStringLiteral("the part %1 cannot be read.").arg(describe(name)));
    // Sizes are judged as the headers give them, before anything is unpacked;
    // reading then holds the part to them.
    const uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    // No honest entry can hold more packed bytes than the whole file, so this is treated as damage
    // rather than as size.
    if (packed > mFileSize)
        fail(Err::DamagedPackage,
             QStringLiteral("its part %1 claims more packed bytes than the file holds.").arg(describe(name)));
    // A part's tree takes more than its text: its text alone must fit what is left.
    const Room left = room(packed);
    // The declared size is checked before anything is allocated, so an oversized or bomb-like part
    // is refused without being unpacked.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > left.bytes) {
        if (left.inflation)
            inflatesTooMuch(name);
        tooLarge(name, st.size > maxParsedMemory());
    }
    // Encryption is checked after the size checks, so an oversized encrypted part is reported as
    // too large instead.
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD && st.encryption_method != ZIP_EM_NONE)
        throw VbError(Err::EncryptedPackage, QStringLiteral("%1 is protected by a password and cannot be opened.").arg(mPath));
    // The text goes into a buffer that the parsed document then owns.
    const auto deallocate = pugi::get_memory_deallocation_function();
    char* buffer = nullptr;
    size_t length = 0;
    // The fast path needs all four fields: sizes for the buffers, the method, and the CRC to
    // verify what it inflates.
    constexpr auto kKnown = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    // The packed buffer is only allocated whole when it stays near the already-checked unpacked
    // size. For a size of 80000 the limit is 80000 + 10000 + 4096 = 94096 packed bytes.
    if ((st.valid & kKnown) == kKnown && st.comp_method == ZIP_CM_DEFLATE
        && st.comp_size <= st.size + st.size / 8 + 4096)
        length = inflateWhole(name, index, st, buffer);
    else
        length = readWhole(name, index, st, left, buffer);
    // The readWhole path can end up holding one byte over the room, and the fast path trusts only
    // the declared size. Both are checked again here against the actual length.
    if (length > left.bytes) {
        deallocate(buffer);
        if (left.inflation)
            inflatesTooMuch(name);
        tooLarge(name, length > maxParsedMemory());
    }

    // On success the document owns buffer and will free it; from here no error path frees it by
    // hand.
    const pugi::xml_parse_result r = part.doc.load_buffer_inplace_own(buffer, length, kParseFlags);
    if (!r)
        fail(Err::MalformedXml, QStringLiteral("its part %1 is not well-formed XML (%2 at byte %3).")
                                    .arg(describe(name), QString::fromUtf8(r.description()))
                                    .arg(r.offset));
    // A buffer holding only comments or whitespace parses without error, but it has no root
    // element to work on.
    if (!part.doc.document_element())
        fail(Err::MalformedXml, QStringLiteral("its part %1 holds no XML element.").arg(describe(name)));
    // The walk stops at kMaxDepth, so a very deep tree is measured only up to that depth before it
    // is rejected.
    TreeMeasure m;
    part.doc.traverse(m);
    if (m.deepest > kMaxDepth)
        fail(Err::MalformedXml, QStringLiteral("its part %1 nests its elements too deeply.").arg(describe(name)));
    // The cost counts the text plus pugixml's records. For example, 1000 nodes and 500 attributes
    // add 64000 + 20000 + 4096 = 88096 bytes.
    part.cost = length + m.treeBytes();
    // These are checked again with the real tree cost, which the room computed before unpacking
    // could not know.
    if (mParsed + part.cost > maxParsedMemory())
        tooLarge(name, part.cost > maxParsedMemory());
    if (mParsed + part.cost > inflationBound(mPacked + packed))
        inflatesTooMuch(name);
    // The totals are charged only once every check has passed, so a rejected part never counts
    // against later ones.
    part.packed = packed;
    mParsed += part.cost;
    mPacked += packed;
    // pugixml takes several top-level elements; the walk from inside the
    // second never reaches the first one's declarations.
    if (m.topElements == 1)
        useRootNamespaces(part.doc, m.inner);
}

Part* Package::part(const std::string& requested, bool required)
{
    // A fast path for a name asked for before exactly as spelled; other spellings go through the
    // zip lookup.
    if (auto it = mParts.find(requested); it != mParts.end())
        return it->second.get();
    // locate tries the exact name first and then ignores letter case.
    const long long index = locate(requested);
    if (index < 0) {
        // An optional part that is absent gives null; a required one throws.
        if (!required)
            return nullptr;
        fail(Err::MissingPart, QStringLiteral("its part %1 is missing.").arg(describe(requested)));
    }
    // Part names do not depend on letter case: a reference spelled otherwise
    // gets the part already read under the entry's own name, or two copies
    // would be changed and saved over each other.
    const char* entryName = zip_get_name(archive(), static_cast<zip_uint64_t>(index), 0);
    // The entry's own spelling becomes the key. If the name cannot be fetched, the requested
    // spelling is used instead.
    const std::string name = entryName ? std::string(entryName) : requested;
    if (auto it = mParts.find(name); it != mParts.end())
        return it->second.get();
    auto p = std::make_unique<Part>();
    p->name = name;
    parseEntry(index, *p);
    Part* raw = p.get();
    // Parts are held by unique_ptr, so the returned pointer stays valid while the map grows, until
    // close() or forget-and-erase in relIndex.
    mParts.emplace(name, std::move(p));
    return raw;
}

// Builds the relationships part name for a source. "ppt/slides/slide1.xml" gives
// "ppt/slides/_rels/slide1.xml.rels"; a source without a slash, such as "x", gives "_rels/x.rels".
std::string Package::relsName(const std::string& source)
{
    const size_t slash = source.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + source + ".rels";
    return source.substr(0, slash + 1) + "_rels/" + source.substr(slash + 1) + ".rels";
}

const Package::RelIndex& Package::relIndex(const std::string& source)
{
    // Indexes are cached per source, including empty ones for sources that have no relationships
    // part.
    if (auto it = mRels.find(source); it != mRels.end())
        return it->second;
    const std::string name = relsName(source);
    // Recorded before part() loads the tree, so a tree that someone else already asked for is
    // never dropped below.
    const bool held = mParts.count(name) != 0;
    RelIndex index;
    // An absent relationships part is not an error: the source then simply has no relationships.
    if (Part* p = part(name, false)) {
        for (pugi::xml_node n : children(p->doc.document_element(), Ns::PkgRel, "Relationship")) {
            Rel r;
            r.id = n.attribute("Id").value();
            r.type = n.attribute("Type").value();
            r.target = n.attribute("Target").value();
            r.external = std::strcmp(n.attribute("TargetMode").value(), "External") == 0;
            // emplace keeps the first entry for an id that appears twice, while list keeps every
            // relationship in document order.
            index.byId.emplace(r.id, index.list.size());
            index.list.push_back(std::move(r));
        }
        // The index is all that reading needs: in a large package the tree is
        // let go and read again for a change.
        if (!held && !p->dirty && mParsed > kLargePackage) {
            forget(*p);
            mParts.erase(name);
        }
    }
    return mRels.emplace(source, std::move(index)).first->second;
}

const std::vector<Rel>& Package::rels(const std::string& source) { return relIndex(source).list; }

std::optional<Rel> Package::rel(const std::string& source, const std::string& id)
{
    // An empty id is answered without reading any relationships part.
    if (id.empty())
        return std::nullopt;
    const RelIndex& index = relIndex(source);
    const auto it = index.byId.find(id);
    if (it == index.byId.end())
        return std::nullopt;
    // Returns a copy, so later edits to the index do not change it.
    return index.list[it->second];
}

std::string Package::related(const std::string& source, std::string_view typeSuffix)
{
    // Only the first internal relationship of the type is used; external targets are skipped
    // because they are not part names.
    for (const Rel& r : rels(source))
        if (!r.external && relTypeIs(r.type, typeSuffix))
            return resolve(source, r.target);
    return {};
}

// Turns a relationship target into a part name. From "ppt/slides/slide1.xml",
// "../media/image1.png" gives "ppt/media/image1.png", and "/ppt/x.xml" gives "ppt/x.xml".
std::string Package::resolve(const std::string& source, const std::string& target)
{
    // Decoding comes first, so encoded characters in the target are matched against stored entry
    // names as plain bytes.
    std::string t = percentDecode(target);
    if (const size_t hash = t.find('#'); hash != std::string::npos)
        t.erase(hash);
    std::string base;
    // A leading slash makes the target absolute from the package root; otherwise it is relative to
    // the folder of the source.
    if (!t.empty() && t[0] == '/') {
        t.erase(0, 1);
    } else {
        const size_t slash = source.rfind('/');
        base = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    }
    std::vector<std::string> segs;
    const std::string full = base + t;
    size_t pos = 0;
    // The <= bound handles the last segment, which has no slash after it. Empty segments from
    // doubled slashes are skipped.
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos)
            next = full.size();
        const std::string seg = full.substr(pos, next - pos);
        // A ".." at the top is dropped rather than kept, so the result never climbs above the
        // package root.
        if (seg == "..") {
            if (!segs.empty())
                segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(seg);
        }
        pos = next + 1;
    }
    std::string out;
    for (size_t i = 0; i < segs.size(); ++i)
        out += (i ? "/" : "") + segs[i];
    return out;
}

// Sets the Target of the first relationship with the given id, and updates the cached index to
// match.
void Package::setRelTarget(const std::string& source, const std::string& id, const std::string& target)
{
    Part* p = part(relsName(source), true);
    for (pugi::xml_node n : children(p->doc.document_element(), Ns::PkgRel, "Relationship")) {
        if (id == n.attribute("Id").value()) {
            // An unchanged target leaves the part clean, so a save is not triggered for nothing.
            if (target != n.attribute("Target").value()) {
                n.attribute("Target").set_value(target.c_str());
                p->changed(false);
                // The index follows: its entry for an id is the first one, as here.
                if (auto known = mRels.find(source); known != mRels.end()) {
                    if (auto at = known->second.byId.find(id); at != known->second.byId.end())
                        known->second.list[at->second].target = target;
                    else
                        mRels.erase(known);
                }
            }
            return;
        }
    }
    fail(Err::MissingPart, QStringLiteral("the relationship %1 of %2 is missing.")
                               .arg(QString::fromStdString(id), describe(source)));
}

// Adds an external relationship copied from likeId, so it keeps that one's Type and other
// attributes, and returns the new id.
std::string Package::addExternalRel(const std::string& source, const std::string& likeId, const std::string& target)
{
    Part* p = part(relsName(source), true);
    pugi::xml_node root = p->doc.document_element();
    pugi::xml_node like;
    // Tracks the highest numeric "rIdN". For ids rId1, rId7 and rId3x the result is 7, because
    // rId3x has characters after its number.
    long long maxNum = 0;
    std::vector<std::string> ids;
    for (pugi::xml_node n : children(root, Ns::PkgRel, "Relationship")) {
        const std::string id = n.attribute("Id").value();
        ids.push_back(id);
        if (id == likeId)
            like = n;
        if (id.size() > 3 && id.compare(0, 3, "rId") == 0) {
            char* end = nullptr;
            const long long v = std::strtoll(id.c_str() + 3, &end, 10);
            if (end && *end == 0)
                maxNum = std::max(maxNum, v);
        }
    }
    // The new relationship copies its attributes from this one, so the source must exist.
    if (!like)
        fail(Err::MissingPart, QStringLiteral("the relationship %1 of %2 is missing.")
                                   .arg(QString::fromStdString(likeId), describe(source)));
    std::string id;
    // Counting on from the highest number, any id already present is skipped, which guarantees the
    // new one is unique.
    do {
        id = "rId" + std::to_string(++maxNum);
    } while (std::find(ids.begin(), ids.end(), id) != ids.end());
    // Inserted right after the relationship it copies.
    pugi::xml_node n = root.insert_copy_after(like, like);
    n.attribute("Id").set_value(id.c_str());
    n.attribute("Target").set_value(target.c_str());
    // The copied node may lack TargetMode, so it is added before being set to External.
    if (!n.attribute("TargetMode"))
        n.append_attribute("TargetMode");
    n.attribute("TargetMode").set_value("External");
    p->changed(true);
    // The cached index is dropped rather than patched; the next read rebuilds it with the new
    // entry.
    mRels.erase(source);
    return id;
}

// Only called from archive(); failures are logged instead of thrown, because the caller just gets
// a null archive.
void Package::reopen()
{
    zip_error_t err;
    zip_error_init(&err);
    try {
        // Passing nullptr skips the content checks, which were done at the first opening.
        mZip = openArchive(&err, nullptr);
        if (!mZip)
            LogError(QStringLiteral("%1 could not be opened again (%2).")
                         .arg(mPath, QString::fromUtf8(zip_error_strerror(&err))));
    } catch (const VbError& e) {
        LogError(QStringLiteral("%1 could not be opened again (%2).").arg(mPath, e.description()));
    }
    zip_error_fini(&err);
}

void Package::save()
{
    // Either flag blocks saving: mReadOnly from the caller, or the read-only mode the archive was
    // opened with.
    if (mReadOnly || (mOpenFlags & ZIP_RDONLY))
        throw VbError(Err::ReadOnlyPresentation,
                      QStringLiteral("%1 was opened read-only and cannot be saved.").arg(mPath));
    // With no dirty part the method returns before touching the file, so an unchanged package is
    // never rewritten.
    const bool anyChange = std::any_of(mParts.begin(), mParts.end(), [](const auto& kv) { return kv.second->dirty; });
    if (!anyChange)
        return;
    // archive() reopens the file if an earlier save closed it.
    if (!archive())
        throw VbError(Err::PathAccess, QStringLiteral("%1 cannot be saved: it is no longer open.").arg(mPath));

    const QByteArray native = QFile::encodeName(mTarget);
    struct stat before {};
    if (::stat(native.constData(), &before) != 0)
        throw VbError(Err::PathAccess, QStringLiteral("%1 cannot be saved: the file is gone.").arg(mPath));
    // Only the owner's write bit is checked here; other refusals surface when the archive is
    // written.
    if (!(before.st_mode & S_IWUSR))
        throw VbError(Err::PathAccess, QStringLiteral("%1 cannot be saved: the file is read-only.").arg(mPath));

    // Each dirty part must still have its entry: a missing one is reported as a save failure.
    for (auto& [name, p] : mParts) {
        if (!p->dirty)
            continue;
        const long long index = locate(name);
        // Compressed here, the zip library only copies it (DeflatedSource.h).
        zip_source_t* src = DeflatedSource(mZip, serialize(p->doc));
        // zip_unchange_all drops every replacement staged so far, so a failed save leaves the
        // archive as it was opened.
        if (!src) {
            const bool memory = zip_error_code_zip(zip_get_error(mZip)) == ZIP_ER_MEMORY;
            const QString m = QString::fromUtf8(zip_strerror(mZip));
            zip_unchange_all(mZip);
            if (memory)
                throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
            throw VbError(Err::PathAccess, QStringLiteral("%1 cannot be saved (%2).").arg(mPath, m));
        }
        // On failure the source is freed here, since the archive did not take it.
        if (index < 0 || zip_file_replace(mZip, static_cast<zip_uint64_t>(index), src, 0) != 0) {
            zip_source_free(src);
            zip_unchange_all(mZip);
            throw VbError(Err::PathAccess, QStringLiteral("%1 cannot be saved (%2).")
                                               .arg(mPath, QString::fromUtf8(zip_strerror(mZip))));
        }
        // Dirty parts are written deflated whatever method their entry used before.
        zip_set_file_compression(mZip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }

    // The new archive is written to a temporary file next to the original and
    // renamed over it (ZipFile.cpp).
    if (zip_close(mZip) != 0) {
        // The zip library may have closed its reading of the original by
        // then: the next save reads it again from a fresh opening.
        const QString m = QString::fromUtf8(zip_strerror(mZip));
        // Discarding rather than closing again avoids a second attempt at writing. mReopen lets
        // the next access start from the file on disk.
        zip_discard(mZip);
        mZip = nullptr;
        mReopen = true;
        throw VbError(Err::PathAccess, QStringLiteral("%1 cannot be saved (%2).").arg(mPath, m));
    }
    // On success zip_close has already freed the archive, so the pointer is only cleared, not
    // discarded.
    mZip = nullptr;
    // Parsed parts stay cached and usable after a save; they are simply no longer dirty.
    for (auto& kv : mParts)
        kv.second->dirty = false;
    // Opened again when a part not yet read is asked for, or at the next
    // save: a document is mostly closed right after it is saved.
    mReopen = true;
}

} // namespace pp::detail

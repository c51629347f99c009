/*
 * Compresses a part once with libdeflate into raw DEFLATE and wraps the result in a libzip
 * function source, so the zip library copies the bytes into the archive rather than compressing
 * them itself. DeflatedSource does the compression, the CRC-32 and the timestamp up front, then
 * hands a heap-allocated Deflated to zip_source_function. From then on, callback answers libzip's
 * commands from that state: it reports the stored method, sizes and CRC on stat and serves reads
 * from a cursor. The state and its buffer belong to the source and are freed only on
 * ZIP_SOURCE_FREE.
 */
#include "DeflatedSource.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace pp::detail {
namespace {


// Deleter that lets the thread-local unique_ptr free the compressor with libdeflate's own function
// when the thread ends.
struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread, kept: allocating one costs more than
// compressing a small part.
libdeflate_compressor* compressor()
{
    // Allocated on the thread's first call and then kept; a null result stays stored for that
    // thread, and DeflatedSource reports it as ZIP_ER_MEMORY.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(kDeflateLevel));
    return c.get();
}

// State of one source: the malloc'd compressed bytes it owns, the sizes and CRC reported on stat,
// and the read cursor `at`, which OPEN resets to 0 so the data can be read again from the start.
struct Deflated {
    unsigned char* data = nullptr;
    size_t compressedSize = 0;
    size_t size = 0;
    uint32_t crc = 0;
    time_t mtime = 0;
    size_t at = 0;
    zip_error_t error;
};

zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd)
{
    auto* d = static_cast<Deflated*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        d->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Clamped to what is left. With 100 compressed bytes, `at` at 96 and a 64-byte request, 4
        // bytes are copied; once `at` reaches compressedSize a read returns 0, which ends the
        // data.
        const size_t n = std::min<zip_uint64_t>(length, d->compressedSize - d->at);
        std::memcpy(data, d->data + d->at, n);
        d->at += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        // Yields null and records the error in d->error when libzip's buffer is too small for a
        // zip_stat_t.
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &d->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        // The method equal to the entry's tells the zip library to copy the data.
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->size = d->size;
        st->comp_size = d->compressedSize;
        st->crc = d->crc;
        st->mtime = d->mtime;
        // Only the fields flagged here are read by libzip; the rest keep zip_stat_init's values.
        st->valid = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE
            | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto* a = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &d->error);
        if (!a)
            return -1;
        // Bits 1-2 of the flags name the DEFLATE option: 0 is "normal".
        a->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        // Only the bits named in the mask are taken from the flags below; the other
        // general-purpose bits are left to libzip.
        a->general_purpose_bit_mask = 0x0006;
        a->general_purpose_bit_flags = 0;
        return sizeof(*a);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&d->error, data, length);
    case ZIP_SOURCE_FREE:
        // FREE is the end of the source: the buffer, the error and the state itself all go here,
        // so nothing may use d afterwards.
        std::free(d->data);
        zip_error_fini(&d->error);
        delete d;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Any command outside this set reaches the default case and fails with ZIP_ER_OPNOTSUPP.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

zip_source_t* DeflatedSource(zip_t* zip, std::string_view bytes)
{
    zip_error_t* error = zip_get_error(zip);
    libdeflate_compressor* c = compressor();
    if (!c) {
        zip_error_set(error, ZIP_ER_MEMORY, 0);
        return nullptr;
    }
    // The worst-case output size for this input, so compressing into a buffer of this size cannot
    // run out of room.
    const size_t bound = libdeflate_deflate_compress_bound(c, bytes.size());
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) {
        zip_error_set(error, ZIP_ER_MEMORY, 0);
        return nullptr;
    }
    // Even an empty part compresses to a few bytes, so 0 is always a failure.
    const size_t n = libdeflate_deflate_compress(c, bytes.data(), bytes.size(), out, bound);
    if (n == 0) {
        std::free(out);
        zip_error_set(error, ZIP_ER_INTERNAL, 0);
        return nullptr;
    }
    // The copy is held until the archive is written: give back the slack.
    if (n < bound)
        if (void* smaller = std::realloc(out, n))
            out = static_cast<unsigned char*>(smaller);

    // nothrow keeps a failed allocation from throwing; `out` is freed here because no source owns
    // it yet.
    auto* d = new (std::nothrow) Deflated;
    if (!d) {
        std::free(out);
        zip_error_set(error, ZIP_ER_MEMORY, 0);
        return nullptr;
    }
    d->data = out;
    d->compressedSize = n;
    d->size = bytes.size();
    d->crc = libdeflate_crc32(0, bytes.data(), bytes.size());
    // The entry is stamped with the time of compression, not with any time taken from the part.
    d->mtime = std::time(nullptr);
    zip_error_init(&d->error);
    // On success the source owns d and out. On failure callback's FREE case never runs, so both
    // are released by hand below.
    zip_source_t* src = zip_source_function(zip, callback, d);
    if (!src) {
        std::free(out);
        zip_error_fini(&d->error);
        delete d;
        return nullptr;
    }
    return src;
}

} // namespace pp::detail

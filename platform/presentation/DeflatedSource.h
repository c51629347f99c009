#pragma once
// A zip source that holds a part already compressed, so that saving a package
// copies the compressed bytes as they are instead of having the zip library
// compress every changed part with zlib, which took a large share of a save.
#include <zip.h>

#include <string_view>

namespace pp::detail {

// The compression level: level 1 compresses slide XML within a few percent of
// zlib's default and takes half the time of level 6, most of which goes to
// setting up each of a deck's many small parts.
constexpr int kDeflateLevel = 1;

// Compresses `bytes` as raw DEFLATE with their CRC-32 and returns a source for
// `zip` that hands them over as a DEFLATE entry; the compressed copy is freed
// with the source. The entry must also be set to ZIP_CM_DEFLATE
// (zip_set_file_compression) or the zip library recompresses it. Returns
// nullptr with the error of `zip` set (ZIP_ER_MEMORY, or ZIP_ER_INTERNAL when
// the compression fails).
zip_source_t* DeflatedSource(zip_t* zip, std::string_view bytes);

} // namespace pp::detail

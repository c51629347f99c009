// Changed parts are compressed before the zip library sees them, which must
// then only copy them into the archive.
#include "TestSupport.h"

#include "presentation/DeflatedSource.h"

#include <QFile>

#include <libdeflate.h>
#include <zip.h>

#include <random>

using namespace deck;

namespace {

// Filled by stored: method is the compression method and size the uncompressed size reported by
// zip_stat_index; readOk is true only when both the decompressed read and the raw read reached the
// end without error.
struct StoredEntry {
    zip_uint16_t method = 0;
    zip_uint64_t size = 0;
    std::string data; // read to the end, where the zip library checks the CRC
    std::string raw;  // as stored
    bool readOk = false;
};

// ok becomes true only if the entry opened and the last zip_fread returned 0; a negative return
// means a read or CRC error. With ZIP_FL_COMPRESSED the bytes come back as stored, without
// inflating.
std::string readAll(zip_t* z, zip_uint64_t index, zip_flags_t flags, bool* ok)
{
    std::string out;
    zip_file_t* f = zip_fopen_index(z, index, flags);
    char buf[65536];
    zip_int64_t n = 0;
    while (f && (n = zip_fread(f, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    *ok = f && n == 0;
    if (f)
        zip_fclose(f);
    return out;
}

// A missing file or entry returns a default StoredEntry, whose readOk false and method 0 make the
// expectations fail instead of crashing.
StoredEntry stored(const QString& file, const std::string& name)
{
    StoredEntry e;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z)
        return e;
    zip_stat_t st;
    const zip_int64_t i = zip_name_locate(z, name.c_str(), 0);
    if (i >= 0 && zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
        e.method = st.comp_method;
        e.size = st.size;
        bool rawOk = false;
        e.data = readAll(z, static_cast<zip_uint64_t>(i), 0, &e.readOk);
        e.raw = readAll(z, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED, &rawOk);
        e.readOk = e.readOk && rawOk;
    }
    zip_discard(z);
    return e;
}

// What the compression in the save gives for these bytes: the stored bytes
// equal to it show that the zip library copied them instead of recompressing.
std::string deflated(const std::string& bytes)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(pp::detail::kDeflateLevel);
    // The buffer is sized to the compressor's bound, then cut to the length actually produced.
    std::string out(libdeflate_deflate_compress_bound(c, bytes.size()), '\0');
    out.resize(libdeflate_deflate_compress(c, bytes.data(), bytes.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

} // namespace

class DeflatedSourceTest : public DeckTest {};

TEST_F(DeflatedSourceTest, PartsAreStoredAsCompressedAndReadBackExactly)
{
    // About 1.5 MB of repetitive XML, so its deflated stream is far smaller; the fixed seed 7
    // makes the noise identical on every run.
    std::string bigXml = "<p:sld>";
    for (int i = 0; bigXml.size() < 1'500'000; ++i)
        bigXml += "<a:p><a:r><a:t>Item " + std::to_string(i) + " of the Widget list</a:t></a:r></a:p>";
    bigXml += "</p:sld>";
    std::string noise(300'000, '\0');
    std::mt19937 rng(7);
    for (char& ch : noise)
        ch = static_cast<char>(rng());
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""}, {"tiny", "<a/>"}, {"large", bigXml}, {"incompressible", noise}};

    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        const QString file = path(QString::fromLatin1(label) + QStringLiteral(".zip"));
        int err = 0;
        // ZIP_EXCL makes the open fail if the file already exists, so each case writes a fresh
        // archive named after its label.
        zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_EXCL, &err);
        ASSERT_TRUE(z);
        zip_source_t* src = pp::detail::DeflatedSource(z, bytes);
        ASSERT_TRUE(src);
        const zip_int64_t i = zip_file_add(z, "part.xml", src, 0);
        ASSERT_GE(i, 0);
        ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0), 0);
        ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);

        const StoredEntry e = stored(file, "part.xml");
        EXPECT_TRUE(e.readOk);
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
        EXPECT_EQ(e.size, bytes.size());
        EXPECT_TRUE(e.data == bytes);
        // Holds for the empty and incompressible cases too, showing that the source's stream went
        // into the archive unchanged whatever its size ratio.
        EXPECT_TRUE(e.raw == deflated(bytes));
    }
}

TEST_F(DeflatedSourceTest, ASavedChangedPartIsTheCompressedSerializedXml)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("Hello Widget")))});
    auto pres = open(spec);
    ASSERT_TRUE(textOf(pres->Slides()->Item(1), 1)->Replace(QStringLiteral("Widget"), QStringLiteral("Gadget"), 0, false, false));
    pres->Save();
    pres->Close();

    const StoredEntry e = stored(path("deck.pptx"), "ppt/slides/slide1.xml");
    EXPECT_TRUE(e.readOk);
    EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
    EXPECT_NE(e.data.find("Hello Gadget"), std::string::npos);
    // The decompressed part is deflated again here, so equality shows that a real save, not only a
    // hand-built source, stored the output of the same compressor and level.
    EXPECT_TRUE(e.raw == deflated(e.data));
}

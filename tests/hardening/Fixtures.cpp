/*
 * Builds the files that the hardening tests read: small PresentationML packages composed as XML
 * strings and written through libzip, hand-made or byte-patched zip archives, and long delimited
 * lists. The helpers nest into one another, relationships, paragraphs, shapes and shape trees, and
 * the Write* functions assemble them into slide and notes parts. writeFrame adds the content
 * types, presentation, master, layout and theme that every deck shares, and the caller must then
 * add exactly the slide parts it declared. Writer owns the libzip handle and keeps every buffer
 * alive until close, since libzip reads the data only then. Some fixtures are rewritten afterwards
 * at the byte level through ReadAll, put32 and WriteAll so that the archive's headers disagree.
 */
#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <zip.h>

#include <charconv>
#include <list>
#include <stdexcept>

namespace hardening {

namespace {

// XML declaration that opens every part written here.
const char* const kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Declares the a, r and p prefixes; it is placed inside the root element of the presentation,
// master, layout, slide and notes parts.
const char* const kNs = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// Relationship Type URIs are this prefix plus the short type in Rel::type, so "slide" becomes the
// full slide relationship type.
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Prefix of the PresentationML content types; callers append the rest, such as "slide+xml".
const char* const kPml = "application/vnd.openxmlformats-officedocument.presentationml.";

std::string num(long long v) { return std::to_string(v); }

// One relationship. type is only the suffix after kRelNs, and target is relative to the folder of
// the part that owns the .rels.
struct Rel {
    std::string id, type, target;
};

// Id, type and target are inserted as given, so they must already be valid inside an XML
// attribute. An empty list gives a Relationships element with no children.
std::string rels(const std::vector<Rel>& list)
{
    std::string x = std::string(kHead)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const Rel& r : list)
        x += "<Relationship Id=\"" + r.id + "\" Type=\"" + kRelNs + r.type + "\" Target=\"" + r.target + "\"/>";
    return x + "</Relationships>";
}

std::string paragraph(const std::string& text)
{
    // The text goes into a:t unescaped, so callers pass only XML-safe text.
    return "<a:p><a:r><a:rPr lang=\"en-US\" dirty=\"0\"/><a:t>" + text + "</a:t></a:r></a:p>";
}

std::string shape(int id, const std::string& name, const std::string& ph, const std::string& paragraphs)
{
    // An empty ph makes a plain text box. Otherwise ph becomes the attributes of p:ph, so
    // "type=\"title\"" yields <p:ph type="title"/>, and grouping is locked as a placeholder's is.
    std::string nv = ph.empty() ? "<p:cNvSpPr txBox=\"1\"/><p:nvPr/>"
                                : "<p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph " + ph + "/></p:nvPr>";
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + num(id) + "\" name=\"" + name + "\"/>" + nv
        + "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" + paragraphs + "</p:txBody></p:sp>";
}

std::string tree(const std::string& shapes)
{
    // The group itself takes cNvPr id 1, so the shapes passed in number from 2 upwards.
    return "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>"
        + shapes + "</p:spTree>";
}

// Owns one zip_t from open to close. The destructor discards a handle that was never closed, so an
// exception thrown before close writes nothing through it.
class Writer {
public:
    explicit Writer(const QString& path)
    {
        int err = 0;
        // ZIP_TRUNCATE replaces any existing file at path. The libzip error code in err is not
        // reported; only the path goes into the exception.
        mZip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!mZip)
            throw std::runtime_error("cannot create " + path.toStdString());
    }
    ~Writer()
    {
        // mZip is null after a successful close, and then there is nothing to discard.
        if (mZip)
            zip_discard(mZip);
    }
    // Stored without compression unless asked: quick to write (a deflate
    // stream per entry is slow under the address sanitizer) and read the same.
    void add(const std::string& name, std::string data, bool compress = false)
    {
        // zip_source_buffer is given freep 0, so it neither copies nor frees the bytes. The string
        // must stay in mData until close, when libzip reads it.
        mData.push_back(std::move(data));
        const std::string& kept = mData.back();
        zip_source_t* src = zip_source_buffer(mZip, kept.data(), kept.size(), 0);
        addSource(name, src, compress);
    }
    // Takes ownership of src: if adding fails, it frees src and throws; otherwise the archive owns
    // it. level matters only for deflate, and stored entries use 0.
    void addSource(const std::string& name, zip_source_t* src, bool compress, zip_uint32_t level = 1)
    {
        // ZIP_FL_ENC_UTF_8 marks the entry name as UTF-8.
        const zip_int64_t i = zip_file_add(mZip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (i < 0) {
            zip_source_free(src);
            throw std::runtime_error("cannot add " + name);
        }
        zip_set_file_compression(mZip, static_cast<zip_uint64_t>(i), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 compress ? level : 0);
    }
    // Exposed so that callers can build their own sources, such as zip_source_function, against
    // this archive.
    zip_t* zip() { return mZip; }
    void close()
    {
        // zip_close is where the archive is actually written and every source is read. On failure
        // mZip is kept so that zip_strerror can describe it and the destructor can discard it.
        if (zip_close(mZip) != 0)
            throw std::runtime_error(std::string("cannot write the package: ") + zip_strerror(mZip));
        mZip = nullptr;
    }

private:
    zip_t* mZip = nullptr;
    // A std::list never relocates its elements, so the pointers handed to zip_source_buffer stay
    // valid as more entries are added.
    std::list<std::string> mData;
};

// The parts around the slides: package relationships, presentation, one
// master with one layout, a theme; `slides` slides of which the caller adds
// the parts.
void writeFrame(Writer& w, int slides, bool notes, bool picture)
{
    // The defaults cover every .rels, .xml and .png name. The overrides name the fixed parts and,
    // for each index 1..slides, a slide and, if notes is set, a notes slide, so the caller must
    // add parts with exactly these names.
    std::string types = std::string(kHead)
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Default Extension=\"png\" ContentType=\"image/png\"/>"
          "<Override PartName=\"/ppt/presentation.xml\" ContentType=\""
        + kPml + "presentation.main+xml\"/>"
        + "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"" + kPml + "slideMaster+xml\"/>"
        + "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"" + kPml + "slideLayout+xml\"/>"
        + "<Override PartName=\"/ppt/theme/theme1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>";
    for (int i = 1; i <= slides; ++i) {
        types += "<Override PartName=\"/ppt/slides/slide" + num(i) + ".xml\" ContentType=\"" + kPml + "slide+xml\"/>";
        if (notes)
            types += "<Override PartName=\"/ppt/notesSlides/notesSlide" + num(i) + ".xml\" ContentType=\"" + kPml
                + "notesSlide+xml\"/>";
    }
    types += "</Types>";
    w.add("[Content_Types].xml", types);
    w.add("_rels/.rels", rels({{"rId1", "officeDocument", "ppt/presentation.xml"}}));

    std::string ids;
    std::vector<Rel> presRels = {{"rId1", "slideMaster", "slideMasters/slideMaster1.xml"},
                                 {"rId2", "theme", "theme/theme1.xml"}};
    for (int i = 1; i <= slides; ++i) {
        // Slide ids start at 256 and relationship ids at rId3, because rId1 and rId2 are the
        // master and theme; slide 2, for example, gets id 257 and rId4.
        ids += "<p:sldId id=\"" + num(255 + i) + "\" r:id=\"rId" + num(i + 2) + "\"/>";
        presRels.push_back({"rId" + num(i + 2), "slide", "slides/slide" + num(i) + ".xml"});
    }
    w.add("ppt/presentation.xml",
          std::string(kHead) + "<p:presentation " + kNs
              + "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                "<p:sldIdLst>"
              + ids
              + "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
                "</p:presentation>");
    // The presentation's relationships line up with ids: each slide's rId matches the r:id written
    // in sldIdLst.
    w.add("ppt/_rels/presentation.xml.rels", rels(presRels));
    // The master carries one title placeholder, and its layout list points at rId1, which the
    // master's .rels maps to the single layout.
    w.add("ppt/slideMasters/slideMaster1.xml",
          std::string(kHead) + "<p:sldMaster " + kNs + "><p:cSld>"
              + tree(shape(2, "Title Placeholder 1", "type=\"title\"", paragraph("Master title")))
              + "</p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
                "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst>"
                "<p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst></p:sldMaster>");
    w.add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
          rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}, {"rId2", "theme", "../theme/theme1.xml"}}));
    // The layout has an empty shape tree, so slides built on it inherit no shapes from it.
    w.add("ppt/slideLayouts/slideLayout1.xml", std::string(kHead) + "<p:sldLayout " + kNs
                                                   + " type=\"obj\"><p:cSld name=\"Title and Content\">" + tree("")
                                                   + "</p:cSld></p:sldLayout>");
    w.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
          rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}}));
    // The theme is a bare shell with empty themeElements.
    w.add("ppt/theme/theme1.xml", std::string(kHead)
                                      + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                        "name=\"Office Theme\"><a:themeElements/></a:theme>");
    (void)picture;
}

// Produces head, then `unit` repeated, then tail: a part of any size that is
// never held in memory.
struct Repeated {
    // units is how many times unit repeats between head and tail. pos is the read cursor, which
    // each open resets.
    std::string head, unit, tail;
    qint64 units = 0;
    qint64 pos = 0;
    // Holds the error that ZIP_SOURCE_ERROR reports back to libzip.
    zip_error_t error{};

    // The total length, for example head 10, unit 4, units 3 and tail 5 give 10 + 12 + 5 = 27
    // bytes.
    qint64 size() const { return static_cast<qint64>(head.size() + tail.size()) + units * static_cast<qint64>(unit.size()); }
    // Copies from pos onward, taking at most one segment per pass. With head 10 and unit 4, a
    // cursor at 12 is in the body at offset (12 - 10) % 4 = 2, so 2 bytes finish that unit. It
    // returns fewer than len bytes only at the end, and 0 once pos reaches size. unit must be
    // non-empty when units is above 0.
    size_t read(char* out, size_t len)
    {
        size_t done = 0;
        while (done < len && pos < size()) {
            const qint64 bodyEnd = static_cast<qint64>(head.size()) + units * static_cast<qint64>(unit.size());
            const char* from;
            qint64 avail;
            if (pos < static_cast<qint64>(head.size())) {
                from = head.data() + pos;
                avail = static_cast<qint64>(head.size()) - pos;
            } else if (pos < bodyEnd) {
                const qint64 off = (pos - static_cast<qint64>(head.size())) % static_cast<qint64>(unit.size());
                from = unit.data() + off;
                avail = static_cast<qint64>(unit.size()) - off;
            } else {
                from = tail.data() + (pos - bodyEnd);
                avail = size() - pos;
            }
            // Takes the smaller of what is left in the current segment and the room left in out.
            const size_t n = static_cast<size_t>(std::min<qint64>(avail, static_cast<qint64>(len - done)));
            std::memcpy(out + done, from, n);
            done += n;
            pos += static_cast<qint64>(n);
        }
        return done;
    }

    // The libzip source function. OPEN rewinds, so libzip may read the body more than once. STAT
    // reports only the size, so the uncompressed length is known before any data is read. FREE
    // deletes the Repeated, so once the source exists it owns the object. SUPPORTS lists the six
    // commands handled here, and any other command fails with ZIP_ER_OPNOTSUPP.
    static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* r = static_cast<Repeated*>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            r->pos = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return static_cast<zip_int64_t>(r->read(static_cast<char*>(data), static_cast<size_t>(len)));
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = static_cast<zip_uint64_t>(r->size());
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&r->error, data, len);
        case ZIP_SOURCE_FREE:
            delete r;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&r->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// Overwrites four bytes at at with v, least significant byte first; b must already hold at + 4
// bytes.
void put32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Little-endian reads at a byte offset; callers keep at and the bytes it covers inside b.
uint32_t get16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<uint16_t>(b.constData() + at); }
uint32_t get32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<uint32_t>(b.constData() + at); }

} // namespace

// Each slide gets a title, a two-paragraph content placeholder, padding numbered text boxes and a
// notes slide, and word appears in every one of them. A non-empty picture is stored as
// ppt/media/image1.png and shown on slide 1 only, under rId3.
void WriteDeck(const QString& path, int slides, const QString& word, int padding, const QByteArray& picture)
{
    Writer w(path);
    // notes is true because every slide below gets a notes part, which the content types must
    // declare.
    writeFrame(w, slides, true, !picture.isEmpty());
    // toStdString yields UTF-8, and the text reaches the XML unescaped.
    const std::string wd = word.toStdString();
    for (int i = 1; i <= slides; ++i) {
        std::string shapes = shape(2, "Title 1", "type=\"title\"", paragraph(wd + " slide " + num(i)))
            + shape(3, "Content 2", "idx=\"1\"",
                    paragraph(wd + " body text of slide " + num(i)) + paragraph("second line with " + wd));
        // Padding boxes take ids from 4 upwards, after the title (2) and the content placeholder
        // (3).
        for (int k = 0; k < padding; ++k)
            shapes += shape(4 + k, "TextBox " + num(4 + k), "", paragraph("box " + num(k) + " of " + wd));
        std::vector<Rel> slideRels = {{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                                      {"rId2", "notesSlide", "../notesSlides/notesSlide" + num(i) + ".xml"}};
        if (!picture.isEmpty() && i == 1) {
            shapes += "<p:pic><p:nvPicPr><p:cNvPr id=\"99\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                      "<p:blipFill><a:blip r:embed=\"rId3\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
                      "<p:spPr/></p:pic>";
            slideRels.push_back({"rId3", "image", "../media/image1.png"});
        }
        w.add("ppt/slides/slide" + num(i) + ".xml",
              std::string(kHead) + "<p:sld " + kNs + "><p:cSld>" + tree(shapes)
                  + "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>");
        w.add("ppt/slides/_rels/slide" + num(i) + ".xml.rels", rels(slideRels));
        w.add("ppt/notesSlides/notesSlide" + num(i) + ".xml",
              std::string(kHead) + "<p:notes " + kNs + "><p:cSld>"
                  + tree(shape(2, "Notes Placeholder 1", "type=\"body\" idx=\"1\"", paragraph(wd + " notes " + num(i))))
                  + "</p:cSld></p:notes>");
        w.add("ppt/notesSlides/_rels/notesSlide" + num(i) + ".xml.rels",
              rels({{"rId1", "slide", "../slides/slide" + num(i) + ".xml"}}));
    }
    // writeFrame's png default already gives this entry its content type.
    if (!picture.isEmpty())
        w.add("ppt/media/image1.png", picture.toStdString());
    w.close();
}

// A deck with heavier slides: each has a formatted title, 25 positioned text boxes with three
// coloured runs over two paragraphs, and a 5 by 4 table. Every slide and notes part is deflated.
void WriteRichDeck(const QString& path, int slides, const QString& word)
{
    Writer w(path);
    writeFrame(w, slides, true, false);
    const std::string wd = word.toStdString();
    // sz is in hundredths of a point, so 4400 is 44 pt. colour is an RGB hex value and bold adds
    // b="1".
    const auto run = [](const std::string& text, int size, bool bold, const char* colour) {
        return "<a:r><a:rPr lang=\"en-US\" sz=\"" + num(size) + "\"" + (bold ? " b=\"1\"" : "")
            + " dirty=\"0\"><a:solidFill><a:srgbClr val=\"" + colour
            + "\"/></a:solidFill><a:latin typeface=\"Calibri\" panose=\"020F0502020204030204\"/>"
              "<a:cs typeface=\"Calibri\"/></a:rPr><a:t>"
            + text + "</a:t></a:r>";
    };
    // Spreads the boxes over a grid that shifts with slide and box. For slide 1 and box 2, x =
    // 457200 + 91440 * ((14 + 1) % 60) = 1828800, y = 274638 + 91440 * ((6 + 1) % 50) = 914718,
    // and the width is 1828800 + 2000 = 1830800.
    const auto frame = [](int slide, int k) {
        return "<p:spPr><a:xfrm><a:off x=\"" + num(457200 + 91440 * ((k * 7 + slide) % 60)) + "\" y=\""
            + num(274638 + 91440 * ((k * 3 + slide) % 50)) + "\"/><a:ext cx=\"" + num(1828800 + 1000 * k)
            + "\" cy=\"369332\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>";
    };
    for (int i = 1; i <= slides; ++i) {
        std::string shapes = shape(2, "Title 1", "type=\"title\"", "<a:p>" + run(wd + " review " + num(i), 4400, true, "1F497D") + "</a:p>");
        // The boxes take ids 3 to 27, below the table's id 40.
        for (int k = 0; k < 25; ++k) {
            const std::string id = num(3 + k);
            shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + id + "\" name=\"TextBox " + id
                + "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>" + frame(i, k)
                + "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>"
                  "<a:p><a:pPr algn=\"l\"/>"
                + run("Point " + num(k + 1) + " of slide " + num(i) + ": ", 1800, true, "C0504D")
                + run("figures for region " + num((i * 31 + k * 17) % 97) + " rose by " + num((i + k) % 40) + "%", 1800,
                      false, "000000")
                + "</a:p><a:p>" + run("Owner team " + num((i * 13 + k) % 23), 1400, false, "7F7F7F")
                + "<a:endParaRPr lang=\"en-US\" sz=\"1400\" dirty=\"0\"/></a:p></p:txBody></p:sp>";
        }
        std::string rows;
        // The first row is bold. Cell text mixes the row, column and slide, so slide 1, row 1,
        // column 1 reads "R1C1 7", from (7 + 0 + 0) % 1000.
        for (int r = 0; r < 5; ++r) {
            rows += "<a:tr h=\"370840\">";
            for (int c = 0; c < 4; ++c)
                rows += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>"
                    + run("R" + num(r + 1) + "C" + num(c + 1) + " " + num((i * 7 + r * 5 + c) % 1000), 1200, r == 0, "000000")
                    + "</a:p></a:txBody><a:tcPr/></a:tc>";
            rows += "</a:tr>";
        }
        // The four grid columns of 2057400 add up to the frame width of 8229600.
        shapes += "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"40\" name=\"Table 39\"/><p:cNvGraphicFramePr>"
                  "<a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>"
                  "<p:xfrm><a:off x=\"457200\" y=\"4572000\"/><a:ext cx=\"8229600\" cy=\"1854200\"/></p:xfrm>"
                  "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
                  "<a:tblPr firstRow=\"1\" bandRow=\"1\"/><a:tblGrid><a:gridCol w=\"2057400\"/><a:gridCol w=\"2057400\"/>"
                  "<a:gridCol w=\"2057400\"/><a:gridCol w=\"2057400\"/></a:tblGrid>"
            + rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
        // true selects deflate at Writer's default level of 1.
        w.add("ppt/slides/slide" + num(i) + ".xml",
              std::string(kHead) + "<p:sld " + kNs + "><p:cSld>" + tree(shapes)
                  + "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>",
              true);
        w.add("ppt/slides/_rels/slide" + num(i) + ".xml.rels",
              rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                    {"rId2", "notesSlide", "../notesSlides/notesSlide" + num(i) + ".xml"}}),
              true);
        w.add("ppt/notesSlides/notesSlide" + num(i) + ".xml",
              std::string(kHead) + "<p:notes " + kNs + "><p:cSld>"
                  + tree(shape(2, "Notes Placeholder 1", "type=\"body\" idx=\"1\"",
                               "<a:p>" + run(wd + " notes " + num(i), 1200, false, "000000") + "</a:p>"))
                  + "</p:cSld></p:notes>",
              true);
        w.add("ppt/notesSlides/_rels/notesSlide" + num(i) + ".xml.rels",
              rels({{"rId1", "slide", "../slides/slide" + num(i) + ".xml"}}), true);
    }
    w.close();
}

// Each slide is one text box whose paragraphs repeat until the part is about inflated bytes long.
// It is streamed from a Repeated source and deflated at level 9, and there are no notes.
void WriteInflatingDeck(const QString& path, qint64 inflated, int slides)
{
    {
        Writer w(path);
        writeFrame(w, slides, false, false);
        for (int i = 1; i <= slides; ++i) {
            auto* body = new Repeated;
            body->head = std::string(kHead) + "<p:sld " + kNs + "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" "
                                                               "name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
                                                               "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box\"/>"
                                                               "<p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/>"
                                                               "<p:txBody><a:bodyPr/>";
            body->unit = "<a:p><a:r><a:t>Acme</a:t></a:r></a:p>";
            body->tail = "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
            // The body fills what head and tail leave, rounded down to whole units, but has at
            // least one unit. The unit is 37 bytes, so 1000 bytes left over give 27 units, or 999
            // bytes.
            body->units = std::max<qint64>(1, (inflated - static_cast<qint64>(body->head.size() + body->tail.size()))
                                                  / static_cast<qint64>(body->unit.size()));
            // If creating the source fails, body is still ours and is deleted here. After that the
            // source owns it, and even a failed addSource frees it through ZIP_SOURCE_FREE.
            zip_source_t* src = zip_source_function(w.zip(), &Repeated::callback, body);
            if (!src) {
                delete body;
                throw std::runtime_error("cannot make a source");
            }
            // Packed as tightly as deflate goes, as a bomb is.
            w.addSource("ppt/slides/slide" + num(i) + ".xml", src, true, 9);
            w.add("ppt/slides/_rels/slide" + num(i) + ".xml.rels",
                  rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}}));
        }
        w.close();
    }
}

// Writes a zip of entries empty, stored entries named x/0, x/1 and so on, with no presentation
// parts at all. Past 0xFFFF entries, the count is also given in zip64 records.
void WriteCrowdedDeck(const QString& path, int entries)
{
    // Written by hand: the zip library takes seconds over so many entries.
    QByteArray local;
    QByteArray central;
    // Little-endian, low byte first, as every zip field is.
    const auto le16 = [](QByteArray& b, uint16_t v) {
        b.append(static_cast<char>(v & 0xFF));
        b.append(static_cast<char>(v >> 8));
    };
    const auto le32 = [&](QByteArray& b, uint32_t v) {
        le16(b, static_cast<uint16_t>(v & 0xFFFF));
        le16(b, static_cast<uint16_t>(v >> 16));
    };
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = "x/" + QByteArray::number(i);
        // The entry's offset is the length of the local section before its header is appended.
        const auto offset = static_cast<uint32_t>(local.size());
        // Local file header: signature, then zero version, flags, method, time and date, zero CRC
        // and sizes, the name length, and no extra field.
        le32(local, 0x04034b50);
        for (int k = 0; k < 5; ++k)
            le16(local, 0); // version, flags, method, time, date
        for (int k = 0; k < 3; ++k)
            le32(local, 0); // crc, sizes
        le16(local, static_cast<uint16_t>(name.size()));
        le16(local, 0);
        local += name;
        // Central directory record: signature, version made by 20, zero fields up to the sizes,
        // and the name length. After that come zero extra, comment, disk and attribute fields and
        // the offset of the entry's local header.
        le32(central, 0x02014b50);
        le16(central, 20);
        for (int k = 0; k < 5; ++k)
            le16(central, 0);
        for (int k = 0; k < 3; ++k)
            le32(central, 0);
        le16(central, static_cast<uint16_t>(name.size()));
        for (int k = 0; k < 4; ++k)
            le16(central, 0); // extra, comment, disk, internal attributes
        le32(central, 0);
        le32(central, offset);
        central += name;
    }
    QByteArray end;
    // End record: both disk numbers 0, and the entry counts capped at 0xFFFF. The directory size
    // follows, then its offset, which is local.size() because the directory comes straight after
    // the local headers, then a zero comment length.
    le32(end, 0x06054b50);
    le16(end, 0);
    le16(end, 0);
    le16(end, static_cast<uint16_t>(std::min(entries, 0xFFFF)));
    le16(end, static_cast<uint16_t>(std::min(entries, 0xFFFF)));
    le32(end, static_cast<uint32_t>(central.size()));
    le32(end, static_cast<uint32_t>(local.size()));
    le16(end, 0);
    // More entries than the end record can say: a zip64 end record says it.
    if (entries >= 0xFFFF) {
        QByteArray z64;
        // Zip64 end record: 44 is the length of the rest of the record, 45 is the version made by
        // and needed, and the counts, size and offset are 64-bit values written as low and high
        // halves.
        le32(z64, 0x06064b50);
        le32(z64, 44);
        le32(z64, 0);
        le16(z64, 45);
        le16(z64, 45);
        le32(z64, 0);
        le32(z64, 0);
        le32(z64, static_cast<uint32_t>(entries));
        le32(z64, 0);
        le32(z64, static_cast<uint32_t>(entries));
        le32(z64, 0);
        le32(z64, static_cast<uint32_t>(central.size()));
        le32(z64, 0);
        le32(z64, static_cast<uint32_t>(local.size()));
        le32(z64, 0);
        QByteArray locator;
        // Locator: disk 0, the zip64 record's offset (it sits right after the directory), and a
        // total of 1 disk.
        le32(locator, 0x07064b50);
        le32(locator, 0);
        le32(locator, static_cast<uint32_t>(local.size() + central.size()));
        le32(locator, 0);
        le32(locator, 1);
        // The order is zip64 record, locator, classic end record, so a reader scanning back from
        // the end finds them in turn. With 70000 entries, the 16-bit counts read 0xFFFF and the
        // zip64 record holds 70000.
        end = z64 + locator + end;
    }
    WriteAll(path, local + central + end);
}

// Slide 1 holds paragraphs that total at least inflated bytes, and the other slides hold one short
// paragraph each. The archive is then rebuilt so that every slide's directory record points at
// slide 1's local data.
void WriteOverlappingDeck(const QString& path, qint64 inflated, int slides)
{
    {
        Writer w(path);
        writeFrame(w, slides, false, false);
        std::string paragraphs;
        // A fixed seed gives the same bytes on every run, and each step picks a figure from 0 to
        // 999.
        uint32_t seed = 12345;
        // Stops once the text reaches inflated bytes, overshooting by less than one paragraph.
        while (static_cast<qint64>(paragraphs.size()) < inflated) {
            seed = seed * 1103515245u + 12345u;
            paragraphs += paragraph("Acme figure " + num((seed >> 8) % 1000));
        }
        for (int i = 1; i <= slides; ++i) {
            w.add("ppt/slides/slide" + num(i) + ".xml",
                  std::string(kHead) + "<p:sld " + kNs + "><p:cSld>"
                      + tree(shape(2, "Box", "", i == 1 ? paragraphs : paragraph("x")))
                      + "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>",
                  true);
            w.add("ppt/slides/_rels/slide" + num(i) + ".xml.rels",
                  rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}}));
        }
        w.close();
    }
    // Every slide's directory record then takes the first slide's data, and
    // the other slides' own data goes.
    const QByteArray z = ReadAll(path);
    const auto le16 = [&](qsizetype at) { return get16(z, at); };
    const auto le32 = [&](qsizetype at) { return get32(z, at); };
    // The last end-of-directory signature. Offset 16 holds the directory's start and offset 10 the
    // total entry count.
    const qsizetype end = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        throw std::runtime_error("no end of directory");
    const qsizetype dirAt = le32(end + 16);
    const int count = static_cast<int>(le16(end + 10));
    struct Record {
        QByteArray bytes;
        QByteArray name;
        uint32_t offset;
    };
    std::vector<Record> records;
    // Each central record is 46 fixed bytes plus the name (length at 28), the extra field (at 30)
    // and the comment (at 32). The local header offset sits at 42.
    for (qsizetype at = dirAt; static_cast<int>(records.size()) < count;) {
        const qsizetype length = 46 + le16(at + 28) + le16(at + 30) + le16(at + 32);
        records.push_back({z.mid(at, length), z.mid(at + 46, le16(at + 28)), le32(at + 42)});
        at += length;
    }
    const auto isSlide = [](const QByteArray& n) { return n.startsWith("ppt/slides/slide") && n.endsWith(".xml"); };
    QByteArray local;
    QByteArray first; // the first slide's record
    // Builds a new local section that keeps every non-slide entry and slide 1. Each kept record's
    // offset is rewritten to the new position.
    for (Record& r : records) {
        if (isSlide(r.name) && r.name != "ppt/slides/slide1.xml")
            continue;
        const qsizetype at = r.offset;
        // Local header length: 30 fixed bytes plus the name (26) and extra (28) lengths, then the
        // compressed data, whose size is at 18.
        const qsizetype length = 30 + le16(at + 26) + le16(at + 28) + le32(at + 18);
        put32(r.bytes, 42, static_cast<uint32_t>(local.size()));
        local += z.mid(at, length);
        if (r.name == "ppt/slides/slide1.xml")
            first = r.bytes;
    }
    QByteArray central;
    // Records keep their order, and all are kept. The other slides keep their own names but take
    // slide 1's bytes 6 to 27, and every slide record takes slide 1's local offset.
    for (Record& r : records) {
        if (isSlide(r.name) && r.name != "ppt/slides/slide1.xml")
            r.bytes.replace(6, 22, first.mid(6, 22)); // versions, flags, method, time, CRC and sizes
        if (isSlide(r.name))
            put32(r.bytes, 42, get32(first, 42));
        central += r.bytes;
    }
    // Copies the 22-byte end record and updates the directory size (12) and offset (16); the
    // counts stay, since no record was dropped.
    QByteArray tail = z.mid(end, 22);
    put32(tail, 12, static_cast<uint32_t>(central.size()));
    put32(tail, 16, static_cast<uint32_t>(local.size()));
    WriteAll(path, local + central + tail);
}

// Sets the declared packed or unpacked size of entry to declared in both its local and central
// headers, leaving the data as it is.
void DeclareSize(const QString& path, const QByteArray& entry, uint32_t declared, ZipSize which)
{
    // The packed size stands 4 bytes before the unpacked one in both headers.
    const qsizetype packed = which == ZipSize::Packed ? 4 : 0;
    QByteArray z = ReadAll(path);
    // Scans every offset for a local or central signature. A header matches when the bytes after
    // its fixed part start with entry, so a longer name beginning with entry matches too.
    for (qsizetype i = 0; i + 46 < z.size(); ++i) {
        if (z.at(i) != 'P' || z.at(i + 1) != 'K')
            continue;
        if (z.mid(i, 4) == QByteArray("PK\x03\x04", 4) && z.mid(i + 30, entry.size()) == entry)
            put32(z, i + 22 - packed, declared);
        else if (z.mid(i, 4) == QByteArray("PK\x01\x02", 4) && z.mid(i + 46, entry.size()) == entry)
            put32(z, i + 24 - packed, declared);
    }
    WriteAll(path, z);
}

// Writes a header of 18 column names, then rows rows of "find N" and "replace N" followed by 16
// flags. kind "tab" selects tabs, anything else commas, and lines end in CRLF.
void WriteLongList(const QString& path, const QString& kind, qint64 rows)
{
    const char d = kind == QLatin1String("tab") ? '\t' : ',';
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    std::string buffer;
    buffer.reserve(1 << 20);
    const char* headers[] = {"Find What", "Replace With", "InBuiltinProperty", "InCustomProperties", "InFooter",
                             "InHandoutMaster", "InHeader", "InHyperlinkAddresses", "InLinks", "InNotes",
                             "InNotesMaster", "InShapesAndTextboxes", "InSlideMasterPerPresentation",
                             "InSlideMasterPerSlide", "InSlides", "InTitleMaster", "MatchCase", "MatchWholeWord"};
    for (int c = 0; c < 18; ++c) {
        if (c)
            buffer += d;
        buffer += headers[c];
    }
    buffer += "\r\n";
    // Find and replace texts, then the flags with InSlides set.
    std::string flags;
    // c counts columns from 1, so columns 3 to 18 are the flags and column 15 is InSlides, the
    // only TRUE.
    for (int c = 3; c <= 18; ++c) {
        flags += d;
        flags += c == 15 ? "TRUE" : "FALSE";
    }
    flags += "\r\n";
    // 24 bytes hold any qint64 in decimal, because to_chars writes no terminator.
    char digits[24];
    for (qint64 r = 1; r <= rows; ++r) {
        const auto end = std::to_chars(digits, digits + sizeof digits, r).ptr;
        buffer += "find ";
        buffer.append(digits, end);
        buffer += d;
        buffer += "replace ";
        buffer.append(digits, end);
        buffer += flags;
        // Flushing just below 1 MiB keeps the buffer inside the capacity reserved above. rows of 0
        // or less writes only the header.
        if (buffer.size() > (1 << 20) - 256) {
            f.write(buffer.data(), static_cast<qint64>(buffer.size()));
            buffer.clear();
        }
    }
    f.write(buffer.data(), static_cast<qint64>(buffer.size()));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Throws if the file cannot be opened or if fewer bytes than given are written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QStringList FolderEntries(const QString& folder)
{
    // Returns bare names sorted by name, including hidden and system entries but not . and ..; a
    // missing folder gives an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace hardening

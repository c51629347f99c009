/*
 * Assembles small PresentationML packages as ordered lists of part names and contents, writes them
 * to zip files with libzip, and reads packages back to check them after a save. build walks the
 * masters in the DeckSpec, then the slides, then the optional notes and handout masters. Along the
 * way it hands out presentation relationship ids from one counter and collects content-type
 * overrides and dependent parts, and at the end it puts the package-level parts ahead of them. The
 * snippet helpers r, p, body, placeholder, textBox and autoShape produce the shape XML that
 * callers put into specs. packageOk compares a saved file entry by entry with what build returned,
 * then parses it to check content types and relationship targets.
 */
#include "DeckBuilder.h"

#include <QFile>

#include <pugixml.hpp>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace deck {
namespace {

// Prepended to every XML part that build generates, including .rels parts and themes; docProps
// parts come from the spec exactly as given.
const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// Bound on every slide, layout, master, notes and handout root, so the p:, a: and r: prefixes in
// shape snippets resolve wherever they are inserted.
const char* kNs = " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                  " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
                  " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Wraps shapes in the slide data with the group shape that every shape tree starts with; that
// group takes id 1, so snippet shapes inside it use ids from 2 to stay distinct.
std::string tree(const std::string& shapes)
{
    return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>"
        + shapes + "</p:spTree></p:cSld>";
}

std::string tree(const std::string& shapes, const std::string& name)
{
    std::string t = tree(shapes);
    // An empty name leaves the result of tree untouched, which is how a MasterSpec without a name
    // gets a p:cSld with no name attribute.
    if (!name.empty())
        t.replace(0, 7, "<p:cSld name=\"" + name + "\">");
    return t;
}

// Serializes a relationships part in list order; ids, types and targets are pasted in without
// escaping, so they must not contain quotes or ampersands.
std::string rels(const std::vector<Rel>& list)
{
    std::string s = std::string(kDecl)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const Rel& r : list) {
        // A type containing "://" is taken as a complete URI; otherwise it is a last segment, so
        // "hyperlink" becomes kRelNs followed by hyperlink. Core properties pass a full URI
        // because their type lives under the package namespace instead.
        const std::string type = r.type.find("://") != std::string::npos ? r.type : kRelNs + r.type;
        s += "<Relationship Id=\"" + r.id + "\" Type=\"" + type + "\" Target=\"" + r.target + "\""
            + (r.external ? " TargetMode=\"External\"" : "") + "/>";
    }
    return s + "</Relationships>";
}

// Minimal theme in which only the name varies; the colour, font and format schemes are empty
// elements named x.
std::string theme(const std::string& name)
{
    return std::string(kDecl) + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\""
        + name
        + "\"><a:themeElements><a:clrScheme name=\"x\"/><a:fontScheme name=\"x\"/><a:fmtScheme name=\"x\"/>"
          "</a:themeElements></a:theme>";
}

} // namespace

// Builds one text run with lang always set; rPrAttrs is pasted after it and needs its own leading
// space, e.g. ' b="1"', and rPr is self-closing when rPrChildren is empty.
std::string r(const std::string& text, const std::string& rPrAttrs, const std::string& rPrChildren)
{
    return "<a:r><a:rPr lang=\"en-US\"" + rPrAttrs + (rPrChildren.empty() ? "/>" : ">" + rPrChildren + "</a:rPr>")
        + "<a:t>" + text + "</a:t></a:r>";
}

// pPr, when given, goes before the runs because a:pPr must be the first child of a:p.
std::string p(const std::string& runs, const std::string& pPr) { return "<a:p>" + pPr + runs + "</a:p>"; }

std::string body(const std::string& paragraphs)
{
    return "<p:txBody><a:bodyPr/><a:lstStyle/>" + paragraphs + "</p:txBody>";
}

// An empty type gives a body placeholder carrying idx 1; any other type, such as title, is written
// as given with no idx.
std::string placeholder(int id, const std::string& type, const std::string& paragraphs)
{
    const std::string ph = type.empty() ? "<p:ph idx=\"1\"/>" : "<p:ph type=\"" + type + "\"/>";
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Placeholder " + std::to_string(id)
        + "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph + "</p:nvPr></p:nvSpPr><p:spPr/>"
        + body(paragraphs) + "</p:sp>";
}

// Like placeholder, but txBox is set on p:cNvSpPr and there is no p:ph, so the shape is a free
// text box not tied to a layout.
std::string textBox(int id, const std::string& paragraphs)
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"TextBox " + std::to_string(id)
        + "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/>" + body(paragraphs) + "</p:sp>";
}

// Rectangle with preset geometry; when cNvPrChildren is non-empty, p:cNvPr gets a closing tag and
// those elements nested inside it.
std::string autoShape(int id, const std::string& paragraphs, const std::string& cNvPrChildren)
{
    const std::string cNvPr = "<p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " + std::to_string(id) + "\""
        + (cNvPrChildren.empty() ? "/>" : ">" + cNvPrChildren + "</p:cNvPr>");
    return "<p:sp><p:nvSpPr>" + cNvPr
        + "<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>"
        + body(paragraphs) + "</p:sp>";
}

// Returns parts in the order they will be zipped: content types, root relationships, any docProps,
// presentation.xml and its relationships, then everything collected in later. packageOk compares
// entries by position, so this order is part of what a saved file is checked against.
Entries build(const DeckSpec& spec)
{
    Entries e;
    std::string overrides;
    // Records a content-type override; every part that build creates goes through this except
    // docProps/core.xml, whose type does not take the officedocument prefix.
    const auto over = [&](const std::string& name, const std::string& type) {
        overrides += "<Override PartName=\"/" + name + "\" ContentType=\"application/vnd.openxmlformats-officedocument."
            + type + "+xml\"/>";
    };
    std::vector<Rel> presRels;
    std::string masterIds, slideIds;
    // Shared by masters, slides, then notes and handout masters; e.g. two masters and three slides
    // give the masters rId1 and rId2 and the slides rId3 to rId5.
    int rid = 1;
    // Layout numbers run across all masters, so the second master's layouts continue where the
    // first master's stopped.
    int layoutNo = 1;
    // Indexed by master number; each entry holds the layout file name that slides using that
    // master point at.
    std::vector<std::string> objLayoutOf, titleLayoutOf;
    Entries later;
    for (size_t m = 0; m < spec.masters.size(); ++m) {
        const MasterSpec& ms = spec.masters[m];
        const std::string mn = std::to_string(m + 1);
        const std::string master = "ppt/slideMasters/slideMaster" + mn + ".xml";
        std::vector<Rel> masterRels;
        std::string layoutIds;
        const auto addLayout = [&](const std::string& type, const std::string& shapes) {
            // layoutNo is advanced here, so the id written below already sees the next number: the
            // first layout is slideLayout1.xml with id 2147483649 + 2 = 2147483651.
            const std::string ln = "slideLayout" + std::to_string(layoutNo++) + ".xml";
            // Counted from this master's own list: the title layout is rId1 when present, the obj
            // layout follows, and the theme, added after both, comes last.
            const std::string id = "rId" + std::to_string(masterRels.size() + 1);
            masterRels.push_back({id, "slideLayout", "../slideLayouts/" + ln});
            layoutIds += "<p:sldLayoutId id=\"" + std::to_string(2147483649u + layoutNo) + "\" r:id=\"" + id + "\"/>";
            later.push_back({"ppt/slideLayouts/" + ln,
                             std::string(kDecl) + "<p:sldLayout" + kNs + " type=\"" + type + "\">" + tree(shapes)
                                 + "</p:sldLayout>"});
            later.push_back({"ppt/slideLayouts/_rels/" + ln + ".rels",
                             rels({{"rId1", "slideMaster", "../slideMasters/slideMaster" + mn + ".xml"}})});
            over("ppt/slideLayouts/" + ln, "presentationml.slideLayout");
            return ln;
        };
        // An empty name is stored when the master has no title layout, so the vector stays indexed
        // by master.
        titleLayoutOf.push_back(ms.titleLayout ? addLayout("title", ms.titleLayoutShapes) : "");
        objLayoutOf.push_back(addLayout("obj", ""));
        masterRels.push_back({"rId" + std::to_string(masterRels.size() + 1), "theme", "../theme/theme" + mn + ".xml"});
        later.push_back({"ppt/theme/theme" + mn + ".xml", theme(ms.themeName)});
        over("ppt/theme/theme" + mn + ".xml", "theme");
        // The master part comes after its layouts and theme in later, and its layout id list holds
        // the ids that addLayout produced.
        later.push_back({master, std::string(kDecl) + "<p:sldMaster" + kNs + ">" + tree(ms.shapes, ms.name)
                                     + "<p:sldLayoutIdLst>" + layoutIds + "</p:sldLayoutIdLst></p:sldMaster>"});
        later.push_back({"ppt/slideMasters/_rels/slideMaster" + mn + ".xml.rels", rels(masterRels)});
        over(master, "presentationml.slideMaster");
        const std::string id = "rId" + std::to_string(rid++);
        presRels.push_back({id, "slideMaster", "slideMasters/slideMaster" + mn + ".xml"});
        // The zero-based master index is added, so the first master gets 2147483648 and the second
        // 2147483649.
        masterIds += "<p:sldMasterId id=\"" + std::to_string(2147483648u + m) + "\" r:id=\"" + id + "\"/>";
    }
    std::string notesMasterRef;
    for (size_t s = 0; s < spec.slides.size(); ++s) {
        const SlideSpec& ss = spec.slides[s];
        const std::string sn = "slide" + std::to_string(s + 1) + ".xml";
        // The fixed ids rIdL and rIdN are not in the rId-plus-number form, which leaves that form
        // to ss.rels; a clash would fail packageOk's duplicate Id check. ss.master must index an
        // existing master, because the bounds are not checked.
        std::vector<Rel> sr{{"rIdL", "slideLayout",
                             "../slideLayouts/" + (ss.titleLayout ? titleLayoutOf[static_cast<size_t>(ss.master)]
                                                                  : objLayoutOf[static_cast<size_t>(ss.master)])}};
        sr.insert(sr.end(), ss.rels.begin(), ss.rels.end());
        // Notes slides take the slide's number, so slide 3 with notes gets notesSlide3.xml, and
        // slides without notes leave gaps in that numbering.
        if (ss.notes) {
            const std::string nn = "notesSlide" + std::to_string(s + 1) + ".xml";
            sr.push_back({"rIdN", "notesSlide", "../notesSlides/" + nn});
            later.push_back({"ppt/notesSlides/" + nn,
                             std::string(kDecl) + "<p:notes" + kNs + ">" + tree(*ss.notes) + "</p:notes>"});
            std::vector<Rel> nr{{"rId1", "slide", "../slides/" + sn}};
            // Points at the notes master only when the spec has one; the notes master part itself
            // is written after this loop.
            if (spec.notesMaster)
                nr.push_back({"rId2", "notesMaster", "../notesMasters/notesMaster1.xml"});
            later.push_back({"ppt/notesSlides/_rels/" + nn + ".rels", rels(nr)});
            over("ppt/notesSlides/" + nn, "presentationml.notesSlide");
        }
        later.push_back({"ppt/slides/" + sn, std::string(kDecl) + "<p:sld" + kNs + ">" + tree(ss.shapes) + "</p:sld>"});
        later.push_back({"ppt/slides/_rels/" + sn + ".rels", rels(sr)});
        over("ppt/slides/" + sn, "presentationml.slide");
        const std::string id = "rId" + std::to_string(rid++);
        presRels.push_back({id, "slide", "slides/" + sn});
        // Slide ids start at 256, so the first slide gets 256 and the third 258.
        slideIds += "<p:sldId id=\"" + std::to_string(256 + s) + "\" r:id=\"" + id + "\"/>";
    }
    std::string extraLists;
    if (spec.notesMaster) {
        const std::string id = "rId" + std::to_string(rid++);
        presRels.push_back({id, "notesMaster", "notesMasters/notesMaster1.xml"});
        extraLists += "<p:notesMasterIdLst><p:notesMasterId r:id=\"" + id + "\"/></p:notesMasterIdLst>";
        later.push_back({"ppt/notesMasters/notesMaster1.xml",
                         std::string(kDecl) + "<p:notesMaster" + kNs + ">" + tree(*spec.notesMaster) + "</p:notesMaster>"});
        // Both the notes master and the handout master point at theme1.xml, the first master's
        // theme, so they need at least one MasterSpec.
        later.push_back({"ppt/notesMasters/_rels/notesMaster1.xml.rels", rels({{"rId1", "theme", "../theme/theme1.xml"}})});
        over("ppt/notesMasters/notesMaster1.xml", "presentationml.notesMaster");
    }
    if (spec.handoutMaster) {
        const std::string id = "rId" + std::to_string(rid++);
        presRels.push_back({id, "handoutMaster", "handoutMasters/handoutMaster1.xml"});
        extraLists += "<p:handoutMasterIdLst><p:handoutMasterId r:id=\"" + id + "\"/></p:handoutMasterIdLst>";
        later.push_back({"ppt/handoutMasters/handoutMaster1.xml", std::string(kDecl) + "<p:handoutMaster" + kNs + ">"
                                                                      + tree(*spec.handoutMaster) + "</p:handoutMaster>"});
        later.push_back({"ppt/handoutMasters/_rels/handoutMaster1.xml.rels",
                         rels({{"rId1", "theme", "../theme/theme1.xml"}})});
        over("ppt/handoutMasters/handoutMaster1.xml", "presentationml.handoutMaster");
    }
    over("ppt/presentation.xml", "presentationml.presentation.main");

    // Root ids are fixed per part, so leaving out core while keeping app gives rId1 and rId3; the
    // gap is harmless because ids only need to be unique.
    std::vector<Rel> rootRels{{"rId1", "officeDocument", "ppt/presentation.xml"}};
    if (spec.core) {
        rootRels.push_back({"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                            "docProps/core.xml"});
        // Written directly because its content type begins with the package prefix rather than the
        // officedocument prefix that over adds.
        overrides += "<Override PartName=\"/docProps/core.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    }
    if (spec.app) {
        rootRels.push_back({"rId3", "extended-properties", "docProps/app.xml"});
        over("docProps/app.xml", "extended-properties");
    }
    if (spec.custom) {
        rootRels.push_back({"rId4", "custom-properties", "docProps/custom.xml"});
        over("docProps/custom.xml", "custom-properties");
    }

    // The defaults cover .rels, plain .xml and .png, so a part with none of the overrides, such as
    // an added PNG, still has a content type.
    e.push_back({"[Content_Types].xml",
                 std::string(kDecl)
                     + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                     + overrides + "</Types>"});
    e.push_back({"_rels/.rels", rels(rootRels)});
    if (spec.core)
        e.push_back({"docProps/core.xml", *spec.core});
    if (spec.app)
        e.push_back({"docProps/app.xml", *spec.app});
    if (spec.custom)
        e.push_back({"docProps/custom.xml", *spec.custom});
    e.push_back({"ppt/presentation.xml", std::string(kDecl) + "<p:presentation" + kNs + "><p:sldMasterIdLst>" + masterIds
                                             + "</p:sldMasterIdLst>" + extraLists + "<p:sldIdLst>" + slideIds
                                             + "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/>"
                                               "<p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>"});
    e.push_back({"ppt/_rels/presentation.xml.rels", rels(presRels)});
    // The gathered parts follow in gathering order: for each master its layouts with their rels,
    // then its theme, master and master rels; for each slide any notes slide and its rels, then
    // the slide and its rels; then the notes and handout masters.
    e.insert(e.end(), later.begin(), later.end());
    return e;
}

// Writes the entries in vector order, each deflated. A failing gtest ASSERT here returns from
// writeZip only, so the calling test goes on unless it checks HasFatalFailure.
void writeZip(const QString& path, const Entries& entries)
{
    // The file is removed first and also opened with ZIP_TRUNCATE, so no earlier archive at path
    // contributes entries.
    QFile::remove(path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z) << "zip_open " << err;
    for (const auto& [name, data] : entries) {
        // The extra byte keeps the allocation non-zero for an empty entry; passing freep 1 to
        // zip_source_buffer hands the buffer to libzip, so it is not freed here.
        void* buf = std::malloc(data.size() + 1);
        std::memcpy(buf, data.data(), data.size());
        zip_source_t* s = zip_source_buffer(z, buf, data.size(), 1);
        const zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << name;
        // Flags 0 selects the library's default deflate level.
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0);
    }
    // Compression and writing happen in zip_close, so a problem with any entry surfaces here.
    ASSERT_EQ(zip_close(z), 0);
}

QString writeDeck(const QString& path, const DeckSpec& spec)
{
    writeZip(path, build(spec));
    return path;
}

// Returns entries in archive index order with their uncompressed bytes. ZIP_CHECKCONS adds
// consistency checks on the archive structure, and reading each entry to its end makes libzip
// verify its CRC, with a mismatch showing as a negative zip_fread result.
Entries readZip(const QString& path)
{
    Entries out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    // An unopenable file records a non-fatal failure and yields no entries, which packageOk then
    // reports as no entries.
    if (!z) {
        ADD_FAILURE() << "cannot open zip " << path.toStdString() << " error " << err;
        return out;
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        std::string data;
        char buf[8192];
        zip_int64_t got = 0;
        while (f && (got = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, static_cast<size_t>(got));
        // A failed entry is still returned with the bytes read so far, so the list of names stays
        // complete for comparison.
        if (!f || got < 0)
            ADD_FAILURE() << "cannot read entry " << name << " (CRC or data error)";
        if (f)
            zip_fclose(f);
        out.push_back({name, data});
    }
    // The archive was opened read-only, so it is discarded rather than closed.
    zip_discard(z);
    return out;
}

// Reads the whole archive on every call; a missing entry and an empty one both return an empty
// string.
std::string entry(const QString& path, const std::string& name)
{
    for (const auto& [n, d] : readZip(path))
        if (n == name)
            return d;
    return {};
}

// Returns an empty string when the file cannot be opened, so an empty result does not prove that
// the file is empty.
std::string readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Truncates any existing file; if the open fails, ASSERT_TRUE ends the helper before anything is
// written.
void writeFile(const QString& path, const std::string& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

namespace {
// Turns a relationship Target into a zip entry name. The fragment after # is dropped; a leading /
// resolves from the package root, and anything else resolves from the directory of source. E.g.
// source ppt/slides/slide1.xml with ../slideLayouts/slideLayout1.xml joins to
// ppt/slides/../slideLayouts/slideLayout1.xml, where .. removes slides, giving
// ppt/slideLayouts/slideLayout1.xml.
std::string resolveTarget(const std::string& source, std::string target)
{
    if (const size_t h = target.find('#'); h != std::string::npos)
        target.erase(h);
    std::string base;
    if (!target.empty() && target[0] == '/')
        target.erase(0, 1);
    else if (const size_t s = source.rfind('/'); s != std::string::npos)
        base = source.substr(0, s + 1);
    std::vector<std::string> segs;
    const std::string full = base + target;
    size_t pos = 0;
    // Looping while pos is at most the length still takes the last segment, which has no slash
    // after it. Empty segments from doubled slashes and "." segments are skipped, and a ".." with
    // nothing to remove is ignored.
    while (pos <= full.size()) {
        size_t next = full.find('/', pos);
        if (next == std::string::npos)
            next = full.size();
        const std::string seg = full.substr(pos, next - pos);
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
} // namespace

::testing::AssertionResult packageOk(const QString& path, const Entries& original, const std::vector<std::string>& changed)
{
    // Checks run in order and stop at the first failure: the entry list and untouched bytes, then
    // well-formed XML, then content types, then relationships, which reuse the documents parsed in
    // the XML step.
    const Entries now = readZip(path);
    if (now.empty())
        return ::testing::AssertionFailure() << "no entries";
    // Used to look up relationship targets; the order checks read now directly.
    std::map<std::string, std::string> byName;
    for (const auto& [n, d] : now)
        byName[n] = d;
    // Same entries in the same order.
    if (now.size() != original.size())
        return ::testing::AssertionFailure() << "entry count " << now.size() << " != " << original.size();
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i].first != original[i].first)
            return ::testing::AssertionFailure() << "entry " << i << " is " << now[i].first << ", was " << original[i].first;
        // Entries named in changed may differ in content but must still keep their name and
        // position.
        const bool isChanged = std::find(changed.begin(), changed.end(), now[i].first) != changed.end();
        if (!isChanged && now[i].second != original[i].second)
            return ::testing::AssertionFailure() << "untouched entry " << now[i].first << " differs";
    }
    // Well-formed XML.
    std::map<std::string, pugi::xml_document> docs;
    for (const auto& [n, d] : now) {
        // Only names ending in .xml or .rels are parsed; other parts, such as images, are only
        // checked for a content type.
        const bool xml = n.size() > 4 && (n.compare(n.size() - 4, 4, ".xml") == 0 || n.compare(n.size() - 5, 5, ".rels") == 0);
        if (!xml)
            continue;
        pugi::xml_parse_result r = docs[n].load_buffer(d.data(), d.size());
        if (!r)
            return ::testing::AssertionFailure() << n << " is not well-formed: " << r.description();
    }
    // Content types.
    auto ct = docs.find("[Content_Types].xml");
    if (ct == docs.end())
        return ::testing::AssertionFailure() << "no [Content_Types].xml";
    std::set<std::string> defaults, overrides;
    // Default extensions are compared in lower case, while Override part names must match the
    // entry name with a leading slash, exactly.
    for (pugi::xml_node c : ct->second.document_element().children()) {
        if (std::strcmp(c.name(), "Default") == 0)
            defaults.insert(QString::fromUtf8(c.attribute("Extension").value()).toLower().toStdString());
        else if (std::strcmp(c.name(), "Override") == 0)
            overrides.insert(c.attribute("PartName").value());
    }
    for (const auto& [n, d] : now) {
        // Names ending in a slash are directory entries and need no content type.
        if (n == "[Content_Types].xml" || n.back() == '/')
            continue;
        // For a name with no dot, rfind returns npos and npos + 1 wraps to 0, so the whole name is
        // treated as the extension.
        const std::string ext = QString::fromStdString(n.substr(n.rfind('.') + 1)).toLower().toStdString();
        if (!overrides.count("/" + n) && !defaults.count(ext))
            return ::testing::AssertionFailure() << n << " has no content type";
    }
    // Relationships resolve.
    for (auto& [n, doc] : docs) {
        if (n.size() < 5 || n.compare(n.size() - 5, 5, ".rels") != 0)
            continue;
        const size_t relsDir = n.rfind("_rels/");
        // Cuts _rels/ and the .rels suffix out of the path: ppt/slides/_rels/slide1.xml.rels gives
        // ppt/slides/slide1.xml, and _rels/.rels gives an empty source, so root targets resolve
        // from the package root.
        const std::string source = n.substr(0, relsDir) + n.substr(relsDir + 6, n.size() - relsDir - 6 - 5);
        std::set<std::string> ids;
        for (pugi::xml_node rel : doc.document_element().children("Relationship")) {
            // A repeated Id within one rels part fails; external targets are then skipped because
            // they name no part in the zip.
            if (!ids.insert(rel.attribute("Id").value()).second)
                return ::testing::AssertionFailure() << n << ": duplicate Id " << rel.attribute("Id").value();
            if (std::strcmp(rel.attribute("TargetMode").value(), "External") == 0)
                continue;
            const std::string t = resolveTarget(source, rel.attribute("Target").value());
            // Targets must match entry names exactly, including case.
            if (!byName.count(t))
                return ::testing::AssertionFailure() << n << ": target " << t << " is missing";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace deck

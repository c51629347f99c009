/*
 * Builds test fixture files and reads them back: Write turns a DeckSpec into a presentation
 * package laid out as an Open XML zip, NoisePng makes a PNG that does not shrink when deflated,
 * WriteCompoundFile writes a small compound (OLE) file, and ZipContent unpacks a zip into a map
 * from entry name to bytes. Write builds each XML part as a string from the small shape and
 * relationship helpers and hands it to the Zip wrapper, which keeps the bytes alive until close
 * writes the archive. The content-type overrides, the relationship lists and the parts actually
 * added are each chosen by the same spec conditions, so a part added or dropped in one place must
 * be added or dropped in the others. Within each shape tree, ids start at 2 and rise by one per
 * shape, and xfrm turns that id into a grid position.
 */
#include "DeckBuilder.h"

#include <gsf/gsf-infile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-utils.h>
#include <zip.h>
#include <zlib.h>

#include <QFile>
#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace fixturedeck {

namespace {

// Namespace declarations pasted into the root element of every presentation part, so that the a:,
// r: and p: prefixes used by the shape helpers resolve.
const char* kNs = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                  "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                  "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
// Prefix for relationship types given by short name, such as "slide" or "theme"; rels joins it to
// the short name with a slash.
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Escapes &, <, > and the double quote, so any text or attribute value from the spec can go inside
// element content or a quoted attribute.
QString esc(const QString& s) { return s.toHtmlEscaped(); }

// A property element, or nothing when the value is empty.
QString element(const QString& name, const QString& value)
{
    // An empty value gives no element at all rather than an empty one; for example,
    // element("cp:category", "") adds nothing to core.xml.
    return value.isEmpty() ? QString() : QStringLiteral("<%1>%2</%1>").arg(name, esc(value));
}

// One relationship entry; type is either a short name under kRelNs or a full URI that starts with
// "http", and external marks targets that lie outside the package.
struct Rel {
    QString id, type, target;
    bool external = false;
};

QString rels(const std::vector<Rel>& list)
{
    QString x = QString::fromLatin1(kHead)
        + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (const Rel& r : list) {
        // Full-URI types get an empty prefix here, which leaves the text reading Type="/http…";
        // the replace below removes that stray slash, while short names become kRelNs + "/" +
        // name.
        x += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2/%3\" Target=\"%4\"%5/>")
                 .arg(r.id,
                      r.type.startsWith(QLatin1String("http")) ? QString() : QString::fromLatin1(kRelNs),
                      r.type, esc(r.target), r.external ? QStringLiteral(" TargetMode=\"External\"") : QString());
    }
    x.replace(QStringLiteral("Type=\"/http"), QStringLiteral("Type=\"http"));
    return x + QStringLiteral("</Relationships>");
}

// Paragraphs of runs; each run may carry a hyperlink relationship id.
QString paragraphs(const QString& text, const QString& linkRid = {})
{
    QString x;
    // Each line of the text becomes a paragraph; split keeps empty parts, so "a\n\nb" gives three
    // paragraphs, the middle one empty, and an empty text still gives one empty paragraph.
    const QStringList paras = text.split(QLatin1Char('\n'));
    for (const QString& p : paras) {
        x += QStringLiteral("<a:p>");
        // Empty lines get no run, only the end-of-paragraph properties that every paragraph
        // carries.
        if (!p.isEmpty()) {
            x += QStringLiteral("<a:r><a:rPr lang=\"en-US\" dirty=\"0\">");
            // The link goes into the properties of every run, so each non-empty line of a linked
            // text box is its own click target.
            if (!linkRid.isEmpty())
                x += QStringLiteral("<a:hlinkClick r:id=\"%1\"/>").arg(linkRid);
            x += QStringLiteral("</a:rPr><a:t>%1</a:t></a:r>").arg(esc(p));
        }
        x += QStringLiteral("<a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>");
    }
    return x;
}

// Places shape n on a grid four columns wide, in EMUs; for example n = 5 gives x = 300000 + 1 ×
// 2100000 = 2400000 and y = 300000 + 1 × 700000 = 1000000, and every shape has the same 2000000 ×
// 600000 size.
QString xfrm(int n)
{
    return QStringLiteral("<a:xfrm><a:off x=\"%1\" y=\"%2\"/><a:ext cx=\"2000000\" cy=\"600000\"/></a:xfrm>")
        .arg(300000 + (n % 4) * 2100000)
        .arg(300000 + (n / 4) * 700000);
}

// A placeholder shape with no position of its own; phAttrs is pasted unescaped into the p:ph
// element, so it must already be valid attribute text such as type="title".
QString placeholder(int id, const QString& name, const QString& phAttrs, const QString& text)
{
    return QStringLiteral("<p:sp><p:nvSpPr><p:cNvPr id=\"%1\" name=\"%2\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
                          "</p:cNvSpPr><p:nvPr><p:ph %3/></p:nvPr></p:nvSpPr><p:spPr/>"
                          "<p:txBody><a:bodyPr/><a:lstStyle/>%4</p:txBody></p:sp>")
        .arg(id)
        .arg(esc(name), phAttrs, paragraphs(text));
}

// `shapeLink`: the children of the shape's cNvPr, such as its mouse-over action.
QString textBoxOf(int id, const QString& paragraphsXml, const QString& shapeLink = {})
{
    // The cNvPr element closes itself when there is no shapeLink; otherwise the link markup
    // becomes its child, as the mouse-over action needs. Both %1 markers take the same id, so the
    // name always matches the id.
    const QString cNvPr = QStringLiteral("<p:cNvPr id=\"%1\" name=\"TextBox %1\"").arg(id)
        + (shapeLink.isEmpty() ? QStringLiteral("/>") : QStringLiteral(">%1</p:cNvPr>").arg(shapeLink));
    return QStringLiteral("<p:sp><p:nvSpPr>%1<p:cNvSpPr txBox=\"1\"/><p:nvPr/>"
                          "</p:nvSpPr><p:spPr>%2<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
                          "<p:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>%3"
                          "</p:txBody></p:sp>")
        .arg(cNvPr, xfrm(id), paragraphsXml);
}

// A text box whose lines all link to the relationship linkRid, or to nothing when it is empty.
QString textBox(int id, const QString& text, const QString& linkRid = {})
{
    return textBoxOf(id, paragraphs(text, linkRid));
}

// One paragraph of runs, each with its own character formatting.
QString formattedParagraph(const QList<Run>& runs)
{
    // Plain runs carry r.format as raw attribute text; a run with a field type becomes a field
    // element instead, and every field uses the same fixed id.
    QString x = QStringLiteral("<a:p>");
    for (const Run& r : runs) {
        if (r.field.isEmpty())
            x += QStringLiteral("<a:r><a:rPr lang=\"en-US\" %1/><a:t>%2</a:t></a:r>").arg(r.format, esc(r.text));
        else
            x += QStringLiteral("<a:fld id=\"{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}\" type=\"%1\">"
                                "<a:rPr lang=\"en-US\" %2/><a:t>%3</a:t></a:fld>")
                     .arg(r.field, r.format, esc(r.text));
    }
    return x + QStringLiteral("<a:endParaRPr lang=\"en-US\"/></a:p>");
}

// An ellipse with centred text, placed on the same grid as text boxes by its id.
QString autoShape(int id, const QString& text)
{
    return QStringLiteral("<p:sp><p:nvSpPr><p:cNvPr id=\"%1\" name=\"Oval %1\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
                          "<p:spPr>%2<a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom></p:spPr>"
                          "<p:txBody><a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/><a:lstStyle/>%3</p:txBody></p:sp>")
        .arg(id)
        .arg(xfrm(id), paragraphs(text));
}

// A picture whose blip points at the slide relationship rid; Write gives it the shared image part.
QString picture(int id, const QString& rid)
{
    return QStringLiteral("<p:pic><p:nvPicPr><p:cNvPr id=\"%1\" name=\"Picture %1\"/><p:cNvPicPr>"
                          "<a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill>"
                          "<a:blip r:embed=\"%2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>%3"
                          "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>")
        .arg(id)
        .arg(rid, xfrm(id));
}

// An OLE object frame placed at a fixed position instead of on the grid, with an automatic-update
// link element; rid must name the slide's oleObject relationship.
QString oleObject(int id, const QString& rid)
{
    return QStringLiteral("<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"%1\" name=\"Object %1\"/>"
                          "<p:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></p:cNvGraphicFramePr>"
                          "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"100000\" y=\"5000000\"/>"
                          "<a:ext cx=\"1000000\" cy=\"800000\"/></p:xfrm><a:graphic>"
                          "<a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\">"
                          "<p:oleObj name=\"Worksheet\" r:id=\"%2\" imgW=\"1000\" imgH=\"800\" "
                          "progId=\"Excel.Sheet.12\"><p:link updateAutomatic=\"1\"/></p:oleObj>"
                          "</a:graphicData></a:graphic></p:graphicFrame>")
        .arg(id)
        .arg(rid);
}

QString spTree(const QString& shapes)
{
    // The group shape of every tree takes id 1, which is why the callers number their own shapes
    // from 2.
    return QStringLiteral("<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                          "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
                          "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>")
        + shapes + QStringLiteral("</p:spTree>");
}

// Colour mapping shared by both slide masters, the notes master and the handout master.
const char* kClrMap = "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                      "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
                      "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>";

QString theme(const QString& name)
{
    QString colors;
    // names and values are paired by index, so the 12 entries of each must stay in the same order.
    const char* names[] = {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4", "accent5",
                           "accent6", "hlink", "folHlink"};
    const char* values[] = {"000000", "FFFFFF", "44546A", "E7E6E6", "4472C4", "ED7D31",
                            "A5A5A5", "FFC000", "5B9BD5", "70AD47", "0563C1", "954F72"};
    for (int i = 0; i < 12; ++i)
        colors += QStringLiteral("<a:%1><a:srgbClr val=\"%2\"/></a:%1>")
                      .arg(QString::fromLatin1(names[i]), QString::fromLatin1(values[i]));
    const QString fill = QStringLiteral("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>");
    const QString line =
        QStringLiteral("<a:ln w=\"6350\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>");
    const QString effect = QStringLiteral("<a:effectStyle><a:effectLst/></a:effectStyle>");
    // Each style list receives three identical entries, and the font scheme is fixed; only the
    // name varies between themes.
    return QString::fromLatin1(kHead)
        + QStringLiteral("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"%1\">"
                         "<a:themeElements><a:clrScheme name=\"%1\">%2</a:clrScheme>"
                         "<a:fontScheme name=\"%1\"><a:majorFont><a:latin typeface=\"Calibri Light\"/>"
                         "<a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont>"
                         "<a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont>"
                         "</a:fontScheme><a:fmtScheme name=\"%1\"><a:fillStyleLst>%3%3%3</a:fillStyleLst>"
                         "<a:lnStyleLst>%4%4%4</a:lnStyleLst><a:effectStyleLst>%5%5%5</a:effectStyleLst>"
                         "<a:bgFillStyleLst>%3%3%3</a:bgFillStyleLst></a:fmtScheme></a:themeElements>"
                         "<a:objectDefaults/><a:extraClrSchemeLst/></a:theme>")
              .arg(esc(name), colors, fill, line, effect);
}

// Builds a zip archive in memory and writes it on close; if close is never reached, as when an
// exception leaves Write, the destructor discards everything and no archive is written.
class Zip {
public:
    explicit Zip(const QString& path)
    {
        int err = 0;
        // ZIP_TRUNCATE empties any file already at path, so rebuilding a fixture never keeps
        // entries from an earlier build.
        mZip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!mZip)
            throw std::runtime_error("cannot create " + path.toStdString());
    }
    // After close succeeds mZip is null and nothing is left to discard; after a failed close the
    // archive is still open and is discarded here.
    ~Zip()
    {
        if (mZip)
            zip_discard(mZip);
    }
    // XML parts are stored as UTF-8 and always deflated.
    void add(const QString& name, const QString& xml) { add(name, xml.toUtf8(), true); }
    void add(const QString& name, const QByteArray& data, bool deflate)
    {
        // zip_source_buffer is given no ownership, so libzip reads these bytes only when the
        // archive is closed; they are kept here until then.
        mData.push_back(data);
        const QByteArray& kept = mData.back();
        zip_source_t* src = zip_source_buffer(mZip, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0);
        const zip_int64_t idx = zip_file_add(mZip, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        // When the entry cannot be added the source was not taken over by the archive, so it is
        // freed here before throwing.
        if (idx < 0) {
            zip_source_free(src);
            throw std::runtime_error("cannot add " + name.toStdString());
        }
        // Compression is chosen per entry: deflate for XML, store when the caller asks, as Write
        // does for the picture when storePicture is set.
        zip_set_file_compression(mZip, static_cast<zip_uint64_t>(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    void close()
    {
        if (zip_close(mZip) != 0)
            throw std::runtime_error("cannot write the package");
        // zip_close has freed the archive on success, so the pointer is cleared to keep the
        // destructor from discarding it again.
        mZip = nullptr;
    }

private:
    zip_t* mZip = nullptr;
    // A list, not a vector: adding elements never moves the existing ones, so the pointers handed
    // to libzip stay valid until close.
    std::list<QByteArray> mData;
};

} // namespace

// Writes the whole package to path in one pass and throws std::runtime_error when the archive
// cannot be created, an entry cannot be added or the package cannot be written.
void Write(const QString& path, const DeckSpec& spec)
{
    Zip zip(path);
    const int slideCount = static_cast<int>(spec.slides.size());
    // The image part is added only if some slide asks for a picture and the spec holds picture
    // bytes; each slide applies the same two tests before adding its picture shape.
    bool anyPicture = false;
    for (const SlideSpec& s : spec.slides)
        anyPicture = anyPicture || (s.picture && !spec.picture.isEmpty());

    // [Content_Types].xml comes first, as Office writes it.
    QString types = QString::fromLatin1(kHead)
        + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
                         "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Default Extension=\"png\" ContentType=\"image/png\"/>");
    // Each override names one part by its absolute path in the package; a part written below
    // without a matching override, or an override with no part, leaves the content types out of
    // step with the parts.
    auto override = [&](const QString& part, const QString& type) {
        types += QStringLiteral("<Override PartName=\"/%1\" ContentType=\"%2\"/>").arg(part, type);
    };
    const QString pml = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.");
    override(QStringLiteral("ppt/presentation.xml"), pml + QStringLiteral("presentation.main+xml"));
    // Masters and layouts 1 and 2 always exist; layout m + 2, a title layout, is declared only
    // when master m has title text, which is the same test the master loop uses before writing it.
    for (int m = 1; m <= 2; ++m) {
        override(QStringLiteral("ppt/slideMasters/slideMaster%1.xml").arg(m), pml + QStringLiteral("slideMaster+xml"));
        override(QStringLiteral("ppt/slideLayouts/slideLayout%1.xml").arg(m), pml + QStringLiteral("slideLayout+xml"));
        if (!(m == 1 ? spec.title1Text : spec.title2Text).isEmpty())
            override(QStringLiteral("ppt/slideLayouts/slideLayout%1.xml").arg(m + 2),
                     pml + QStringLiteral("slideLayout+xml"));
    }
    // Four themes: one for each slide master, one for the notes master and one for the handout
    // master.
    for (int t = 1; t <= 4; ++t)
        override(QStringLiteral("ppt/theme/theme%1.xml").arg(t),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.theme+xml"));
    override(QStringLiteral("ppt/notesMasters/notesMaster1.xml"), pml + QStringLiteral("notesMaster+xml"));
    override(QStringLiteral("ppt/handoutMasters/handoutMaster1.xml"), pml + QStringLiteral("handoutMaster+xml"));
    override(QStringLiteral("ppt/presProps.xml"), pml + QStringLiteral("presProps+xml"));
    override(QStringLiteral("ppt/viewProps.xml"), pml + QStringLiteral("viewProps+xml"));
    override(QStringLiteral("ppt/tableStyles.xml"), pml + QStringLiteral("tableStyles+xml"));
    for (int i = 1; i <= slideCount; ++i) {
        override(QStringLiteral("ppt/slides/slide%1.xml").arg(i), pml + QStringLiteral("slide+xml"));
        // A notes slide exists only for slides with notes text or notes text boxes, the same test
        // as notesPage in the slide loop.
        if (!spec.slides.at(i - 1).notes.isEmpty() || !spec.slides.at(i - 1).notesTextBoxes.isEmpty())
            override(QStringLiteral("ppt/notesSlides/notesSlide%1.xml").arg(i), pml + QStringLiteral("notesSlide+xml"));
    }
    override(QStringLiteral("docProps/core.xml"), QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"));
    override(QStringLiteral("docProps/app.xml"),
             QStringLiteral("application/vnd.openxmlformats-officedocument.extended-properties+xml"));
    if (!spec.custom.isEmpty())
        override(QStringLiteral("docProps/custom.xml"),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.custom-properties+xml"));
    types += QStringLiteral("</Types>");
    zip.add(QStringLiteral("[Content_Types].xml"), types);

    // Package-level relationships; the custom-properties one is added only when custom.xml is
    // written.
    std::vector<Rel> root = {
        {"rId1", "officeDocument", "ppt/presentation.xml"},
        {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
         "docProps/core.xml"},
        {"rId3", "extended-properties", "docProps/app.xml"},
    };
    if (!spec.custom.isEmpty())
        root.push_back({"rId4", "custom-properties", "docProps/custom.xml"});
    zip.add(QStringLiteral("_rels/.rels"), rels(root));

    // presentation.xml
    std::vector<Rel> presRels = {{"rIdM1", "slideMaster", "slideMasters/slideMaster1.xml"},
                                 {"rIdM2", "slideMaster", "slideMasters/slideMaster2.xml"},
                                 {"rIdN", "notesMaster", "notesMasters/notesMaster1.xml"},
                                 {"rIdHo", "handoutMaster", "handoutMasters/handoutMaster1.xml"},
                                 {"rIdT", "theme", "theme/theme1.xml"},
                                 {"rIdPp", "presProps", "presProps.xml"},
                                 {"rIdVp", "viewProps", "viewProps.xml"},
                                 {"rIdTs", "tableStyles", "tableStyles.xml"}};
    QString sldIds;
    // Slide ids start at 256, so slide 1 gets id 256 and relationship rIdS1; the rId of slide i
    // must match its entry in presRels.
    for (int i = 1; i <= slideCount; ++i) {
        presRels.push_back({QStringLiteral("rIdS%1").arg(i), "slide", QStringLiteral("slides/slide%1.xml").arg(i)});
        sldIds += QStringLiteral("<p:sldId id=\"%1\" r:id=\"rIdS%2\"/>").arg(255 + i).arg(i);
    }
    // With no slides the slide id list is left out entirely instead of being written empty.
    zip.add(QStringLiteral("ppt/presentation.xml"),
            QString::fromLatin1(kHead)
                + QStringLiteral("<p:presentation %1 saveSubsetFonts=\"1\"><p:sldMasterIdLst>"
                                 "<p:sldMasterId id=\"2147483648\" r:id=\"rIdM1\"/>"
                                 "<p:sldMasterId id=\"2147483650\" r:id=\"rIdM2\"/></p:sldMasterIdLst>"
                                 "<p:notesMasterIdLst><p:notesMasterId r:id=\"rIdN\"/></p:notesMasterIdLst>"
                                 "<p:handoutMasterIdLst><p:handoutMasterId r:id=\"rIdHo\"/></p:handoutMasterIdLst>"
                                 "%2<p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
                                 "<p:defaultTextStyle/></p:presentation>")
                      .arg(QString::fromLatin1(kNs),
                           slideCount ? QStringLiteral("<p:sldIdLst>") + sldIds + QStringLiteral("</p:sldIdLst>")
                                      : QString()));
    zip.add(QStringLiteral("ppt/_rels/presentation.xml.rels"), rels(presRels));
    zip.add(QStringLiteral("ppt/presProps.xml"),
            QString::fromLatin1(kHead) + QStringLiteral("<p:presentationPr %1/>").arg(QString::fromLatin1(kNs)));
    zip.add(QStringLiteral("ppt/viewProps.xml"),
            QString::fromLatin1(kHead) + QStringLiteral("<p:viewPr %1/>").arg(QString::fromLatin1(kNs)));
    zip.add(QStringLiteral("ppt/tableStyles.xml"),
            QString::fromLatin1(kHead)
                + QStringLiteral("<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                                 "def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>"));

    // Masters, layouts and themes.
    for (int m = 1; m <= 2; ++m) {
        // Master 1 and master 2 are built the same way and differ only in their free text box and
        // their optional title layout.
        const QString text = m == 1 ? spec.master1Text : spec.master2Text;
        const QString titleText = m == 1 ? spec.title1Text : spec.title2Text;
        // Each master tree holds a title placeholder, an empty footer placeholder and a text box
        // with the master's own text, with ids 2, 3 and 4.
        const QString shapes = placeholder(2, QStringLiteral("Title Placeholder 1"), QStringLiteral("type=\"title\""),
                                           QStringLiteral("Click to edit Master title style"))
            + placeholder(3, QStringLiteral("Footer Placeholder 2"),
                          QStringLiteral("type=\"ftr\" sz=\"quarter\" idx=\"3\""), QString())
            + textBox(4, text);
        // Layout ids are derived from fixed values: master 1 lists layout 2147483649 and master 2
        // lists 2147483651, and a title layout gets 2147483651 + m, that is 2147483652 or
        // 2147483653, so no two are the same. Its r:id rId3 must match the relationship pushed
        // below.
        zip.add(QStringLiteral("ppt/slideMasters/slideMaster%1.xml").arg(m),
                QString::fromLatin1(kHead)
                    + QStringLiteral("<p:sldMaster %1><p:cSld>%2</p:cSld>%3<p:sldLayoutIdLst>"
                                     "<p:sldLayoutId id=\"%4\" r:id=\"rId1\"/>%5</p:sldLayoutIdLst>"
                                     "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles>"
                                     "</p:sldMaster>")
                          .arg(QString::fromLatin1(kNs), spTree(shapes), QString::fromLatin1(kClrMap))
                          .arg(m == 1 ? 2147483649u : 2147483651u)
                          .arg(titleText.isEmpty() ? QString()
                                                   : QStringLiteral("<p:sldLayoutId id=\"%1\" r:id=\"rId3\"/>")
                                                         .arg(2147483651u + m)));
        std::vector<Rel> masterRels = {
            {"rId1", "slideLayout", QStringLiteral("../slideLayouts/slideLayout%1.xml").arg(m)},
            {"rId2", "theme", QStringLiteral("../theme/theme%1.xml").arg(m)}};
        // Only when the master has title text are layout m + 2, its relationship file and the rId3
        // link written, matching the override and the layout id list above.
        if (!titleText.isEmpty()) {
            masterRels.push_back({"rId3", "slideLayout", QStringLiteral("../slideLayouts/slideLayout%1.xml").arg(m + 2)});
            zip.add(QStringLiteral("ppt/slideLayouts/slideLayout%1.xml").arg(m + 2),
                    QString::fromLatin1(kHead)
                        + QStringLiteral("<p:sldLayout %1 type=\"title\" preserve=\"1\"><p:cSld name=\"Title Slide\">"
                                         "%2</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>")
                              .arg(QString::fromLatin1(kNs),
                                   spTree(placeholder(2, QStringLiteral("Title 1"), QStringLiteral("type=\"ctrTitle\""),
                                                      titleText))));
            zip.add(QStringLiteral("ppt/slideLayouts/_rels/slideLayout%1.xml.rels").arg(m + 2),
                    rels({{"rId1", "slideMaster", QStringLiteral("../slideMasters/slideMaster%1.xml").arg(m)}}));
        }
        zip.add(QStringLiteral("ppt/slideMasters/_rels/slideMaster%1.xml.rels").arg(m), rels(masterRels));
        // The plain layout of each master, always written; slides link to layout 1 or 2, never to
        // the title layouts.
        zip.add(QStringLiteral("ppt/slideLayouts/slideLayout%1.xml").arg(m),
                QString::fromLatin1(kHead)
                    + QStringLiteral("<p:sldLayout %1 type=\"obj\" preserve=\"1\"><p:cSld name=\"Title and Content\">"
                                     "%2</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>")
                          .arg(QString::fromLatin1(kNs),
                               spTree(placeholder(2, QStringLiteral("Title 1"), QStringLiteral("type=\"title\""),
                                                  QStringLiteral("Layout title")))));
        zip.add(QStringLiteral("ppt/slideLayouts/_rels/slideLayout%1.xml.rels").arg(m),
                rels({{"rId1", "slideMaster", QStringLiteral("../slideMasters/slideMaster%1.xml").arg(m)}}));
    }
    // The theme names come from the spec, so each slide master can be told apart by its theme
    // name.
    zip.add(QStringLiteral("ppt/theme/theme1.xml"), theme(spec.master1Name));
    zip.add(QStringLiteral("ppt/theme/theme2.xml"), theme(spec.master2Name));
    zip.add(QStringLiteral("ppt/theme/theme3.xml"), theme(QStringLiteral("Notes Theme")));
    zip.add(QStringLiteral("ppt/theme/theme4.xml"), theme(QStringLiteral("Handout Theme")));

    // Notes master: header, body and footer placeholders.
    zip.add(QStringLiteral("ppt/notesMasters/notesMaster1.xml"),
            QString::fromLatin1(kHead)
                + QStringLiteral("<p:notesMaster %1><p:cSld>%2</p:cSld>%3</p:notesMaster>")
                      .arg(QString::fromLatin1(kNs),
                           spTree(placeholder(2, QStringLiteral("Header Placeholder 1"),
                                              QStringLiteral("type=\"hdr\" sz=\"quarter\""), spec.notesMasterHeader)
                                  + placeholder(3, QStringLiteral("Notes Placeholder 2"),
                                                QStringLiteral("type=\"body\" sz=\"quarter\" idx=\"3\""),
                                                spec.notesMasterBody)
                                  + placeholder(4, QStringLiteral("Footer Placeholder 3"),
                                                QStringLiteral("type=\"ftr\" sz=\"quarter\" idx=\"4\""),
                                                spec.notesMasterFooter)),
                           QString::fromLatin1(kClrMap)));
    // The notes master uses theme 3 and the handout master theme 4, in line with the four
    // overrides declared above.
    zip.add(QStringLiteral("ppt/notesMasters/_rels/notesMaster1.xml.rels"),
            rels({{"rId1", "theme", "../theme/theme3.xml"}}));
    zip.add(QStringLiteral("ppt/handoutMasters/handoutMaster1.xml"),
            QString::fromLatin1(kHead)
                + QStringLiteral("<p:handoutMaster %1><p:cSld>%2</p:cSld>%3</p:handoutMaster>")
                      .arg(QString::fromLatin1(kNs), spTree(textBox(2, spec.handoutText)),
                           QString::fromLatin1(kClrMap)));
    zip.add(QStringLiteral("ppt/handoutMasters/_rels/handoutMaster1.xml.rels"),
            rels({{"rId1", "theme", "../theme/theme4.xml"}}));

    // The picture is the only part that is not XML; storePicture keeps it uncompressed in the zip.
    if (anyPicture)
        zip.add(QStringLiteral("ppt/media/image1.png"), spec.picture, !spec.storePicture);

    // Slides and their notes.
    for (int i = 1; i <= slideCount; ++i) {
        const SlideSpec& s = spec.slides.at(i - 1);
        // A slide whose master is 2 uses layout 2; any other value, including 0 or 3, falls back
        // to layout 1.
        std::vector<Rel> slideRels = {
            {"rId1", "slideLayout", QStringLiteral("../slideLayouts/slideLayout%1.xml").arg(s.master == 2 ? 2 : 1)}};
        // Shape ids run from 2 upward across every kind of shape on the slide, so the order of the
        // loops below decides which id each shape gets and where xfrm places it.
        int id = 2;
        QString shapes = placeholder(id++, QStringLiteral("Title 1"), QStringLiteral("type=\"title\""), s.title);
        shapes += placeholder(id++, QStringLiteral("Content Placeholder 2"), QStringLiteral("idx=\"1\""), s.body);
        // The footer placeholder is added only when the slide has footer text, so without one the
        // ids of the later shapes are one lower.
        if (!s.footer.isEmpty())
            shapes += placeholder(id++, QStringLiteral("Footer Placeholder 3"),
                                  QStringLiteral("type=\"ftr\" sz=\"quarter\" idx=\"11\""), s.footer);
        for (const QString& t : s.textBoxes)
            shapes += textBox(id++, t);
        for (const auto& runs : s.formattedBoxes)
            shapes += textBoxOf(id++, formattedParagraph(runs));
        for (const QString& t : s.autoShapes)
            shapes += autoShape(id++, t);
        // Each hyperlink gets its own external relationship rIdL1, rIdL2, and so on, and a text
        // box labelled Link 1, Link 2, and so on that points at it.
        int link = 0;
        for (const QString& address : s.hyperlinks) {
            const QString rid = QStringLiteral("rIdL%1").arg(++link);
            slideRels.push_back({rid, "hyperlink", address, true});
            shapes += textBox(id++, QStringLiteral("Link %1").arg(link), rid);
        }
        // Mouse-over links use a separate numbering, rIdH1 upward, and put the link on the shape
        // itself rather than on the text runs.
        int hover = 0;
        for (const QString& address : s.hoverLinks) {
            const QString rid = QStringLiteral("rIdH%1").arg(++hover);
            slideRels.push_back({rid, "hyperlink", address, true});
            shapes += textBoxOf(id++, paragraphs(QStringLiteral("Hover %1").arg(hover)),
                                QStringLiteral("<a:hlinkHover r:id=\"%1\"/>").arg(rid));
        }
        if (!s.oleLink.isEmpty()) {
            slideRels.push_back({"rIdO1", "oleObject", QStringLiteral("file://") + s.oleLink, true});
            shapes += oleObject(id++, QStringLiteral("rIdO1"));
        }
        if (s.picture && !spec.picture.isEmpty()) {
            slideRels.push_back({"rIdP1", "image", "../media/image1.png"});
            shapes += picture(id++, QStringLiteral("rIdP1"));
        }
        // Decided once and used for the slide's relationship, the notes part and its relationship
        // file, which must all be present or absent together.
        const bool notesPage = !s.notes.isEmpty() || !s.notesTextBoxes.isEmpty();
        if (notesPage)
            slideRels.push_back({"rIdN1", "notesSlide", QStringLiteral("../notesSlides/notesSlide%1.xml").arg(i)});
        zip.add(QStringLiteral("ppt/slides/slide%1.xml").arg(i),
                QString::fromLatin1(kHead)
                    + QStringLiteral("<p:sld %1><p:cSld>%2</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>"
                                     "</p:sld>")
                          .arg(QString::fromLatin1(kNs), spTree(shapes)));
        zip.add(QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(i), rels(slideRels));
        if (notesPage) {
            // The notes page holds the slide image placeholder with id 2 and the notes body with
            // id 3, so any extra notes text boxes are numbered from 4.
            QString nshapes =
                QStringLiteral("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr>"
                               "<a:spLocks noGrp=\"1\" noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr>"
                               "<p:ph type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>")
                + placeholder(3, QStringLiteral("Notes Placeholder 2"), QStringLiteral("type=\"body\" idx=\"1\""),
                              s.notes);
            int nid = 4;
            for (const QString& t : s.notesTextBoxes)
                nshapes += textBox(nid++, t);
            zip.add(QStringLiteral("ppt/notesSlides/notesSlide%1.xml").arg(i),
                    QString::fromLatin1(kHead)
                        + QStringLiteral("<p:notes %1><p:cSld>%2</p:cSld><p:clrMapOvr><a:masterClrMapping/>"
                                         "</p:clrMapOvr></p:notes>")
                              .arg(QString::fromLatin1(kNs), spTree(nshapes)));
            // A notes slide links both to the notes master and back to its slide.
            zip.add(QStringLiteral("ppt/notesSlides/_rels/notesSlide%1.xml.rels").arg(i),
                    rels({{"rId1", "notesMaster", "../notesMasters/notesMaster1.xml"},
                          {"rId2", "slide", QStringLiteral("../slides/slide%1.xml").arg(i)}}));
        }
    }

    // Properties.
    zip.add(QStringLiteral("docProps/core.xml"),
            QString::fromLatin1(kHead)
                + QStringLiteral(
                      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                      "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                      "xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>%1</dc:title>"
                      "<dc:subject>%2</dc:subject><dc:creator>%3</dc:creator><cp:keywords>%4</cp:keywords>"
                      "<dc:description>%5</dc:description><cp:lastModifiedBy>%6</cp:lastModifiedBy>"
                      "<cp:revision>%7</cp:revision><dcterms:created xsi:type=\"dcterms:W3CDTF\">"
                      "2024-01-02T03:04:05Z</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">"
                      "2024-02-03T04:05:06Z</dcterms:modified>%8</cp:coreProperties>")
                      .arg(esc(spec.title), esc(spec.subject), esc(spec.author), esc(spec.keywords),
                           esc(spec.comments), esc(spec.lastAuthor), esc(spec.revision),
                           element("cp:category", spec.category) + element("cp:contentType", spec.contentType)
                               + element("cp:contentStatus", spec.contentStatus)
                               + element("dc:language", spec.language) + element("cp:version", spec.version)));
    // The markers are not in reading order: %1 is the slide count, filled first, then %2 company,
    // %3 template, manager and format elements, %4 application and %5 hyperlink base, filled in
    // one call.
    zip.add(QStringLiteral("docProps/app.xml"),
            QString::fromLatin1(kHead)
                + QStringLiteral("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                 "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/"
                                 "2006/docPropsVTypes\">%3<TotalTime>1</TotalTime><Words>10</Words>"
                                 "<Application>%4</Application><Slides>%1</Slides>"
                                 "<Company>%2</Company><AppVersion>16.0000</AppVersion>%5</Properties>")
                      .arg(slideCount)
                      .arg(esc(spec.company),
                           element("Template", spec.templateName) + element("Manager", spec.manager)
                               + element("PresentationFormat", spec.format),
                           esc(spec.application), element("HyperlinkBase", spec.hyperlinkBase)));
    // Written only with custom properties, in step with its override and the rId4 package
    // relationship.
    if (!spec.custom.isEmpty()) {
        QString props;
        int pid = 2;
        // Property ids run from 2 upward in the order of spec.custom; c.type becomes the vt:
        // element name unescaped, so it must be a valid type name.
        for (const CustomProp& c : spec.custom)
            props += QStringLiteral("<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"%1\" "
                                    "name=\"%2\"><vt:%3>%4</vt:%3></property>")
                         .arg(pid++)
                         .arg(esc(c.name), c.type, esc(c.value));
        zip.add(QStringLiteral("docProps/custom.xml"),
                QString::fromLatin1(kHead)
                    + QStringLiteral("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                     "custom-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/"
                                     "officeDocument/2006/docPropsVTypes\">%1</Properties>")
                          .arg(props));
    }
    // The archive is written only here; an exception from close leaves the Zip destructor to
    // discard it.
    zip.close();
}

// Makes a valid RGB PNG of random pixels close in size to approxBytes, so a fixture can control
// how large its picture is in the package whether stored or deflated. The same seed always gives
// the same bytes.
QByteArray NoisePng(int approxBytes, unsigned seed)
{
    // RGB pixels of noise: the deflated data is as large as the raw data.
    const int width = 256;
    // Each row is one filter byte followed by 256 pixels of 3 bytes, 769 bytes in all.
    const int rowBytes = 1 + width * 3;
    // Rows are rounded down with at least one; for example, approxBytes 100000 gives 130 rows and
    // 99970 raw bytes, while anything under 769 gives a single row.
    const int height = std::max(1, approxBytes / rowBytes);
    std::mt19937 rng(seed);
    QByteArray raw;
    raw.resize(static_cast<qsizetype>(rowBytes) * height);
    for (int y = 0; y < height; ++y) {
        char* row = raw.data() + static_cast<qsizetype>(y) * rowBytes;
        // Filter type 0 leaves the row bytes as they are, so the random bytes reach the image data
        // unchanged.
        row[0] = 0;
        for (int x = 1; x < rowBytes; ++x)
            row[x] = static_cast<char>(rng() & 0xFF);
    }
    // compressBound gives room for the worst case, which random data comes close to; the buffer is
    // then cut to the length compress2 reports.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
              static_cast<uLong>(raw.size()), 1);
    packed.resize(static_cast<qsizetype>(packedSize));

    // The fixed 8-byte PNG signature that starts every PNG file.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Writes one chunk: its data length, then type and data, then the CRC-32 of type and data, all
    // big-endian as PNG requires.
    auto chunk = [&png](const char* type, const QByteArray& data) {
        auto be32 = [&png](quint32 v) {
            png.append(static_cast<char>(v >> 24)).append(static_cast<char>(v >> 16));
            png.append(static_cast<char>(v >> 8)).append(static_cast<char>(v));
        };
        be32(static_cast<quint32>(data.size()));
        QByteArray body(type, 4);
        body += data;
        png += body;
        be32(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                        static_cast<uInt>(body.size()))));
    };
    QByteArray ihdr;
    auto put32 = [&ihdr](quint32 v) {
        ihdr.append(static_cast<char>(v >> 24)).append(static_cast<char>(v >> 16));
        ihdr.append(static_cast<char>(v >> 8)).append(static_cast<char>(v));
    };
    put32(width);
    put32(static_cast<quint32>(height));
    // Bit depth 8, colour type 2 (RGB), then compression method, filter method and interlacing,
    // all 0.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    // IHDR must come first and IEND last, with the image data between them.
    chunk("IHDR", ihdr);
    chunk("IDAT", packed);
    chunk("IEND", QByteArray());
    return png;
}

// Writes a compound file with two streams of filler bytes: when encrypted it has EncryptionInfo
// and EncryptedPackage, otherwise PowerPoint Document and Current User. Throws std::runtime_error
// if the file cannot be created.
void WriteCompoundFile(const QString& path, bool encrypted)
{
    // libgsf is set up once per process, on the first call.
    static bool initialised = false;
    if (!initialised) {
        gsf_init();
        initialised = true;
    }
    GError* error = nullptr;
    GsfOutput* out = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!out)
        throw std::runtime_error("cannot create compound file");
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    // Each stream is written whole, then closed before its reference is dropped so that its data
    // reaches the container.
    auto stream = [&](const char* name, const QByteArray& data) {
        GsfOutput* child = gsf_outfile_new_child(ole, name, FALSE);
        gsf_output_write(child, static_cast<size_t>(data.size()), reinterpret_cast<const guint8*>(data.constData()));
        gsf_output_close(child);
        g_object_unref(child);
    };
    if (encrypted) {
        stream("EncryptionInfo", QByteArray("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + QByteArray(600, 'x'));
        stream("EncryptedPackage", QByteArray(5000, '\x5a'));
    } else {
        stream("PowerPoint Document", QByteArray(5000, '\x01'));
        stream("Current User", QByteArray(64, '\x02'));
    }
    // Closing the container writes its directory; the container is released before the file output
    // it writes to.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(out);
}

// Reads every entry of the zip at path into a map keyed by entry name. On any failure it returns
// an empty map and, if why is given, sets it to the reason; a readable archive with no entries
// also gives an empty map but leaves why untouched.
std::map<std::string, QByteArray> ZipContent(const QString& path, QString* why)
{
    std::map<std::string, QByteArray> out;
    int err = 0;
    // ZIP_CHECKCONS makes opening fail on an archive whose directory is inconsistent, not only on
    // one that cannot be read at all.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        if (why)
            *why = QStringLiteral("zip_open failed with %1").arg(err);
        return {};
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        // One entry that cannot be opened fails the whole read, so a caller never gets a partial
        // map.
        if (!name || !f) {
            if (why)
                *why = QStringLiteral("entry %1 cannot be opened").arg(i);
            zip_discard(z);
            return {};
        }
        QByteArray data;
        char buf[65536];
        zip_int64_t got = 0;
        // Entries are read in 64 KiB pieces until zip_fread returns 0 at the end or a negative
        // value on error.
        while ((got = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, static_cast<qsizetype>(got));
        zip_fclose(f);
        // A negative last read means the entry's data is damaged, for example when it cannot be
        // inflated.
        if (got < 0) {
            if (why)
                *why = QStringLiteral("entry %1 is damaged").arg(QString::fromUtf8(name));
            zip_discard(z);
            return {};
        }
        // Entry names are copied into std::string before the archive is discarded, so the keys
        // remain valid after the archive is gone.
        out[name] = data;
    }
    zip_discard(z);
    return out;
}


} // namespace fixturedeck

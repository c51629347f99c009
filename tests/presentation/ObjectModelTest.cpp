// Slides, designs, masters, shapes, headers and footers, hyperlinks and links.
#include "TestSupport.h"

using namespace deck;

namespace {

// A picture whose blip embeds the image behind rIdImg; it has no text frame.
const std::string kPicture =
    "<p:pic><p:nvPicPr><p:cNvPr id=\"20\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
    "<p:blipFill><a:blip r:embed=\"rIdImg\"/></p:blipFill><p:spPr/></p:pic>";
// A table frame whose graphicData names the table URI; its cell holds text, yet the frame is not
// counted as having a text frame.
const std::string kTable =
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"21\" name=\"Table\"/><p:cNvGraphicFramePr/><p:nvPr/>"
    "</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\">"
    "<a:tbl><a:tr h=\"1\"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>cell</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl>"
    "</a:graphicData></a:graphic></p:graphicFrame>";
// A chart frame: only the chart URI on an empty graphicData.
const std::string kChart =
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"22\" name=\"Chart\"/><p:cNvGraphicFramePr/><p:nvPr/>"
    "</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"/>"
    "</a:graphic></p:graphicFrame>";
// A connection shape, which the object model types as a line.
const std::string kConnector =
    "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"23\" name=\"Line\"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>";

// An OLE frame in markup compatibility form: the Choice and the Fallback each carry their own
// oleObj with its own r:id, both linked or both embedded, and the Fallback adds a picture; passing
// two different ids gives two relationships one link must keep in step.
std::string oleFrame(int id, const std::string& choiceRel, const std::string& fallbackRel, bool linked)
{
    const std::string kind = linked ? "<p:link updateAutomatic=\"1\"/>" : "<p:embed/>";
    return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id)
        + "\" name=\"Object\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm/><a:graphic>"
          "<a:graphicData uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\">"
          "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
          "<mc:Choice xmlns:v=\"urn:schemas-microsoft-com:vml\" Requires=\"v\"><p:oleObj name=\"Worksheet\" r:id=\""
        + choiceRel + "\" progId=\"Excel.Sheet.12\">" + kind
        + "</p:oleObj></mc:Choice><mc:Fallback><p:oleObj name=\"Worksheet\" r:id=\"" + fallbackRel
        + "\" progId=\"Excel.Sheet.12\">" + kind
        + "<p:pic><p:nvPicPr><p:cNvPr id=\"0\" name=\"\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill/>"
          "<p:spPr/></p:pic></p:oleObj></mc:Fallback></mc:AlternateContent></a:graphicData></a:graphic></p:graphicFrame>";
}

// Wraps inner shapes in a group with the fixed id 30; the group counts as one shape of the slide.
std::string group(const std::string& inner)
{
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"30\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>"
        + inner + "</p:grpSp>";
}

// Choice requires the p14 namespace declared on it, and the Fallback carries the other copy; the
// pair is counted as one shape, read from the Choice.
std::string alternate(const std::string& choice, const std::string& fallback)
{
    return "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
           "<mc:Choice xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" Requires=\"p14\">"
        + choice + "</mc:Choice><mc:Fallback>" + fallback + "</mc:Fallback></mc:AlternateContent>";
}

std::string relTarget(const std::string& relsXml, const std::string& id)
{
    const size_t at = relsXml.find("Id=\"" + id + "\"");
    if (at == std::string::npos)
        return "<none>";
    const size_t t = relsXml.find("Target=\"", at) + 8;
    return relsXml.substr(t, relsXml.find('"', t) - t);
}

} // namespace

// Fixture of the object model tests; open, reopen, path, build, failure and packageOk come from
// DeckTest and its support header.
class ObjectModelTest : public DeckTest {};

// One shape of every kind on one slide, checked for its type, its text frame and what fails on it.
TEST_F(ObjectModelTest, ShapeTypesAndTextFrames)
{
    DeckSpec spec;
    spec.slides.push_back(
        {placeholder(2, "title", p(r("Title"))) + textBox(3, p(r("Box"))) + autoShape(4, p(r("Auto")))
             + group(textBox(31, p(r("Inside group")))) + kPicture + kTable + kConnector
             + oleFrame(40, "rIdO", "rIdO", true) + oleFrame(41, "rIdE", "rIdE", false)
             + alternate(textBox(50, p(r("Choice"))), textBox(51, p(r("Fallback")))) + kChart
             + "<x:sp xmlns:x=\"urn:example:other\"/>",
         {{"rIdImg", "image", "../media/image1.png"},
          {"rIdO", "oleObject", "file:///C:\\Data\\Book.xlsx", true},
          {"rIdE", "oleObject", "../embeddings/oleObject1.bin"}}});
    // The deck is built as entries and extended by hand with the image and the OLE data the
    // relationships point at.
    mEntries = build(spec);
    mEntries.push_back({"ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8)});
    mEntries.push_back({"ppt/embeddings/oleObject1.bin", "bin"});
    // The .bin extension needs a Default content type, or the embedded object's part would have
    // none.
    edit(mEntries, "[Content_Types].xml", "</Types>", "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/></Types>");
    writeZip(path("deck.pptx"), mEntries);
    auto pres = reopen();
    auto shapes = pres->Slides()->Item(1)->Shapes();
    // Twelve shapes in slide order: the alternate content stands as one text box, and the element
    // in urn:example:other as Unsupported.
    const std::vector<int32_t> types{pp::ShapeType::Placeholder, pp::ShapeType::TextBox, pp::ShapeType::AutoShape,
                                     pp::ShapeType::Group, pp::ShapeType::Picture, pp::ShapeType::Table,
                                     pp::ShapeType::Line, pp::ShapeType::LinkedOleObject,
                                     pp::ShapeType::EmbeddedOleObject, pp::ShapeType::TextBox, pp::ShapeType::Chart,
                                     pp::ShapeType::Unsupported};
    ASSERT_EQ(shapes->Count(), static_cast<int32_t>(types.size()));
    for (int i = 1; i <= shapes->Count(); ++i) {
        auto s = shapes->Item(i);
        EXPECT_EQ(s->Type(), types[static_cast<size_t>(i - 1)]) << "shape " << i;
        // Text frames belong to shapes 1 to 3 and to the alternate content's text box at 10;
        // asking any other shape for one fails with InvalidRequest instead of handing back an
        // empty frame.
        const bool text = i <= 3 || i == 10;
        EXPECT_EQ(s->HasTextFrame(), text) << "shape " << i;
        if (!text) {
            EXPECT_EQ(failure([&] { s->TextFrame(); }), pp::Err::InvalidRequest);
        }
    }
    EXPECT_EQ(shapes->Item(1)->TextFrame()->TextRange()->Text(), QStringLiteral("Title"));
    // The alternate content reads as its Choice, not its Fallback.
    EXPECT_EQ(shapes->Item(10)->TextFrame()->TextRange()->Text(), QStringLiteral("Choice"));
    EXPECT_EQ(shapes->Item(3)->Name(), QStringLiteral("Shape 4"));
    // Items count from 1 to Count, so both 0 and 13, one past the twelve shapes, are out of range
    // with the Visual Basic error number.
    EXPECT_EQ(failure([&] { shapes->Item(0); }), VbErr::SubscriptOutOfRange);
    EXPECT_EQ(failure([&] { shapes->Item(13); }), VbErr::SubscriptOutOfRange);
    // LinkFormat belongs only to the linked OLE object (shape 8): a text box and the embedded
    // object (shape 9) both refuse it.
    EXPECT_EQ(failure([&] { shapes->Item(2)->LinkFormat(); }), pp::Err::InvalidRequest);
    EXPECT_EQ(failure([&] { shapes->Item(9)->LinkFormat(); }), pp::Err::InvalidRequest);
}

// A replacement in alternate content is copied into the Fallback only where the Fallback had the
// Choice's very text.
TEST_F(ObjectModelTest, AlternateContentFallbackFollowsTheChoicesText)
{
    DeckSpec spec;
    spec.slides.push_back({alternate(textBox(2, p(r("Same text"))), textBox(2, p(r("Same text"))))
                           + alternate(textBox(3, p(r("Choice text"))), textBox(3, p(r("Other text"))))});
    auto pres = open(spec);
    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE(textOf(pres->Slides()->Item(1), i)->Replace(QStringLiteral("text"), QStringLiteral("words"), 0, false, false));
    pres->Save();
    // packageOk is given the one part the save is expected to have changed.
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml"}));
    const std::string xml = entry(path("deck.pptx"), "ppt/slides/slide1.xml");
    // Counts occurrences of what, overlapping ones too, as the search resumes one character after
    // each hit.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1))
            ++n;
        return n;
    };
    // Two hits: the first shape's Choice and its identical Fallback were both rewritten.
    EXPECT_EQ(count(">Same words<"), 2u);
    EXPECT_EQ(count(">Choice words<"), 1u);
    EXPECT_EQ(count(">Other text<"), 1u); // a fallback that differs is left alone
}

// Slide order comes from the slide id list in presentation.xml and each slide's part from its
// relationship target, never from the numbers in the file names.
TEST_F(ObjectModelTest, SlidesFollowTheListAndRelationshipsNotFileNames)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("first file")))});
    spec.slides.push_back({textBox(2, p(r("second file")))});
    mEntries = build(spec);
    // The second file comes first in the list, and the first lives under another name.
    edit(mEntries, "ppt/presentation.xml", "<p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId3\"/>",
         "<p:sldId id=\"257\" r:id=\"rId3\"/><p:sldId id=\"256\" r:id=\"rId2\"/>");
    // The relationship, the part, its relationships part and its content type override are all
    // renamed together; any one left behind would leave the slide unreachable.
    edit(mEntries, "ppt/_rels/presentation.xml.rels", "slides/slide1.xml", "slides/renamed.xml");
    for (auto& [n, d] : mEntries) {
        if (n == "ppt/slides/slide1.xml")
            n = "ppt/slides/renamed.xml";
        if (n == "ppt/slides/_rels/slide1.xml.rels")
            n = "ppt/slides/_rels/renamed.xml.rels";
    }
    edit(mEntries, "[Content_Types].xml", "/ppt/slides/slide1.xml", "/ppt/slides/renamed.xml");
    writeZip(path("deck.pptx"), mEntries);
    auto slides = reopen()->Slides();
    ASSERT_EQ(slides->Count(), 2);
    // Item 1 is the second file because of the list order alone.
    EXPECT_EQ(textOf(slides->Item(1), 1)->Text(), QStringLiteral("second file"));
    EXPECT_EQ(textOf(slides->Item(2), 1)->Text(), QStringLiteral("first file"));
}

// Two designs: the first master has a name and a title layout, the second only a theme name and no
// title layout; each slide's fourth field picks its master by index.
TEST_F(ObjectModelTest, DesignsMastersAndTitleMasters)
{
    DeckSpec spec;
    spec.masters[0].name = "Corporate";
    spec.masters[0].shapes = placeholder(2, "title", p(r("Master title"))) + textBox(3, p(r("Master box")));
    spec.masters[0].titleLayoutShapes = placeholder(2, "ctrTitle", p(r("Title layout")));
    MasterSpec second;
    second.themeName = "Dark Theme";
    second.titleLayout = false;
    second.shapes = autoShape(2, p(r("Dark master")));
    spec.masters.push_back(second);
    // Slide 1 uses master 1, the dark one, and slide 2 uses master 0.
    spec.slides.push_back({textBox(2, p(r("a"))), {}, std::nullopt, 1});
    spec.slides.push_back({textBox(2, p(r("b"))), {}, std::nullopt, 0});
    auto pres = open(spec);
    auto designs = pres->Designs();
    ASSERT_EQ(designs->Count(), 2);
    EXPECT_EQ(designs->Item(1)->Name(), QStringLiteral("Corporate"));
    // A design is named after its master, and after the theme where the master has no name.
    EXPECT_EQ(designs->Item(2)->Name(), QStringLiteral("Dark Theme")); // no master name: the theme's
    EXPECT_TRUE(designs->Item(1)->HasTitleMaster());
    EXPECT_FALSE(designs->Item(2)->HasTitleMaster());
    // Without a title layout there is no title master, and asking for one fails instead of
    // returning an empty one.
    EXPECT_EQ(failure([&] { designs->Item(2)->TitleMaster(); }), pp::Err::InvalidRequest);
    EXPECT_EQ(designs->Item(1)->TitleMaster()->Shapes()->Item(1)->TextFrame()->TextRange()->Text(),
              QStringLiteral("Title layout"));
    EXPECT_EQ(designs->Item(1)->SlideMaster()->Shapes()->Count(), 2);
    EXPECT_EQ(pres->Slides()->Item(1)->Design()->Name(), QStringLiteral("Dark Theme"));
    EXPECT_EQ(pres->Slides()->Item(2)->Design()->Name(), QStringLiteral("Corporate"));
    // The master text is reached through slide 1's design, so the edit must land in the second
    // master's part alone.
    auto masterText = pres->Slides()->Item(1)->Design()->SlideMaster()->Shapes()->Item(1)->TextFrame()->TextRange();
    ASSERT_TRUE(masterText->Replace(QStringLiteral("Dark"), QStringLiteral("Light"), 0, false, false));
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slideMasters/slideMaster2.xml"}));
}

// Notes pages come from each slide's notes part, when there is one; notes and handout masters are
// read only where the package has them.
TEST_F(ObjectModelTest, NotesAndMissingOrPresentNotesAndHandoutMasters)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("slide"))), {}, placeholder(3, "body", p(r("Speaker notes")))});
    spec.slides.push_back({textBox(2, p(r("no notes")))});
    spec.handoutMaster = placeholder(2, "hdr", p(r("Handout header"))) + placeholder(3, "ftr", p(r("Handout footer")))
        + textBox(4, p(r("Handout box")));
    auto pres = open(spec);
    auto notes = pres->Slides()->Item(1)->NotesPage()->Shapes();
    ASSERT_EQ(notes->Count(), 1);
    EXPECT_EQ(notes->Item(1)->Type(), pp::ShapeType::Placeholder);
    EXPECT_EQ(notes->Item(1)->TextFrame()->TextRange()->Text(), QStringLiteral("Speaker notes"));
    // A slide without notes still has a notes page, with no shapes on it.
    EXPECT_EQ(pres->Slides()->Item(2)->NotesPage()->Shapes()->Count(), 0);

    // No notes master in the package: an empty one, never created.
    auto nm = pres->NotesMaster();
    EXPECT_EQ(nm->Shapes()->Count(), 0);
    // The missing notes master's header and footer read as empty strings.
    EXPECT_EQ(nm->HeadersFooters()->Header()->Text(), QString());
    EXPECT_EQ(nm->HeadersFooters()->Footer()->Text(), QString());
    // Writing an empty footer changes nothing and is accepted; any other text fails, since there
    // is no part to write it into.
    nm->HeadersFooters()->Footer()->SetText(QString());
    EXPECT_EQ(failure([&] { nm->HeadersFooters()->Footer()->SetText(QStringLiteral("x")); }), pp::Err::InvalidRequest);

    auto hm = pres->HandoutMaster();
    // The handout master's three shapes are the header and footer placeholders and the text box.
    EXPECT_EQ(hm->Shapes()->Count(), 3);
    EXPECT_EQ(hm->HeadersFooters()->Header()->Text(), QStringLiteral("Handout header"));
    hm->HeadersFooters()->Header()->SetText(QStringLiteral("Handout heading"));
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/handoutMasters/handoutMaster1.xml"}));
    EXPECT_EQ(reopen()->HandoutMaster()->HeadersFooters()->Header()->Text(), QStringLiteral("Handout heading"));
}

// Footers are found by their ftr placeholder, and a header by its hdr placeholder; a footer split
// into runs of different formatting is edited run by run.
TEST_F(ObjectModelTest, FootersOfSlidesAndMasters)
{
    DeckSpec spec;
    // The footer text Confidential 2023 is split over a bold run and an italic run.
    spec.slides.push_back({placeholder(2, "ftr", p(r("Conf", " b=\"1\"") + r("idential 2023", " i=\"1\"")))});
    spec.slides.push_back({textBox(2, p(r("no footer here")))});
    spec.slides.push_back({placeholder(2, "ftr", "<a:p><a:endParaRPr lang=\"en-US\" sz=\"900\"/></a:p>")});
    auto pres = open(spec);
    auto slides = pres->Slides();
    auto footer = slides->Item(1)->HeadersFooters()->Footer();
    EXPECT_EQ(footer->Text(), QStringLiteral("Confidential 2023"));
    footer->SetText(QStringLiteral("Confidential 2024"));
    EXPECT_EQ(footer->Text(), QStringLiteral("Confidential 2024"));

    // A slide without a footer placeholder fails with the object model's number.
    auto none = slides->Item(2)->HeadersFooters()->Footer();
    // A slide without a footer placeholder fails on both reading and writing, not only on writing.
    EXPECT_EQ(failure([&] { none->Text(); }), pp::Err::InvalidRequest);
    EXPECT_EQ(failure([&] { none->SetText(QStringLiteral("x")); }), pp::Err::InvalidRequest);
    // Pins the error constant to the number the object model uses.
    EXPECT_EQ(pp::Err::InvalidRequest, static_cast<int32_t>(0x80048240u));
    // Slide 1 has a footer but no header placeholder, so its header fails.
    EXPECT_EQ(failure([&] { slides->Item(1)->HeadersFooters()->Header()->Text(); }), pp::Err::InvalidRequest);

    // An empty footer takes the paragraph's end formatting.
    slides->Item(3)->HeadersFooters()->Footer()->SetText(QStringLiteral("New"));

    // The master has no footer: reads "" and ignores writing "".
    auto masterFooter = slides->Item(1)->Design()->SlideMaster()->HeadersFooters()->Footer();
    EXPECT_EQ(masterFooter->Text(), QString());
    masterFooter->SetText(QString());

    pres->Save();
    // Slides 1 and 3 are the only parts expected to change; the master and slide 2 stay as
    // written.
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml", "ppt/slides/slide3.xml"}));
    const std::string s1 = entry(path("deck.pptx"), "ppt/slides/slide1.xml");
    // Only the differing character changed: both runs keep their formatting.
    EXPECT_NE(s1.find("<a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>Conf</a:t></a:r>"
                      "<a:r><a:rPr lang=\"en-US\" i=\"1\"/><a:t>idential 2024</a:t></a:r>"),
              std::string::npos)
        << s1;
    const std::string s3 = entry(path("deck.pptx"), "ppt/slides/slide3.xml");
    EXPECT_NE(s3.find("<a:p><a:r><a:rPr lang=\"en-US\" sz=\"900\"/><a:t>New</a:t></a:r><a:endParaRPr"), std::string::npos)
        << s3;
}

// A slide's hyperlinks run in document order: the shape's own click link, then each run's click or
// mouse-over link, then the alternate content's Choice; an action with an empty r:id and a jump to
// a slide have no address.
TEST_F(ObjectModelTest, HyperlinksInDocumentOrderWithAddresses)
{
    const std::string shapeLink = "<a:hlinkClick r:id=\"rIdH1\"/>";
    const std::string runs = r("web", "", "<a:hlinkClick r:id=\"rIdH2\"/>")
        + r("mail", "", "<a:hlinkMouseOver r:id=\"rIdH3\"/>")
        + r("next", "", "<a:hlinkClick r:id=\"\" action=\"ppaction://hlinkshowjump?jump=nextslide\"/>")
        + r("slide", "", "<a:hlinkClick r:id=\"rIdS\" action=\"ppaction://hlinksldjump\"/>");
    DeckSpec spec;
    spec.slides.push_back({autoShape(2, p(runs), shapeLink)
                               + alternate(textBox(3, p(r("choice", "", "<a:hlinkClick r:id=\"rIdH4\"/>"))),
                                           textBox(3, p(r("fallback", "", "<a:hlinkClick r:id=\"rIdH4\"/>")))),
                           {{"rIdH1", "hyperlink", "http://a.example/one", true},
                            {"rIdH2", "hyperlink", "http://b.example/", true},
                            {"rIdH3", "hyperlink", "mailto:x@example.com", true},
                            {"rIdH4", "hyperlink", "http://c.example/", true},
                            {"rIdS", "slide", "slide2.xml"}}});
    spec.slides.push_back({textBox(2, p(r("second")))});
    auto pres = open(spec);
    auto links = pres->Slides()->Item(1)->Hyperlinks();
    const QStringList expected{QStringLiteral("http://a.example/one"), QStringLiteral("http://b.example/"),
                               QStringLiteral("mailto:x@example.com"), QString(), QString(),
                               QStringLiteral("http://c.example/")};
    // Six links: the Fallback's link on rIdH4 is a copy of the Choice's and is not counted again.
    ASSERT_EQ(links->Count(), expected.size()); // the fallback copy is not a hyperlink of its own
    for (int i = 1; i <= links->Count(); ++i)
        EXPECT_EQ(links->Item(i)->Address(), expected[i - 1]) << i;
    // Item 4 is the nextslide action with no relationship; setting its empty address to empty
    // again is accepted.
    links->Item(4)->SetAddress(QString()); // nothing to change
    // Item 5 jumps to a slide, and giving it a web address fails.
    EXPECT_EQ(failure([&] { links->Item(5)->SetAddress(QStringLiteral("http://x/")); }), pp::Err::InvalidRequest);

    // Item 6 is the Choice's link; its relationship, rIdH4, is shared with the Fallback copy.
    links->Item(6)->SetAddress(QStringLiteral("http://d.example/"));
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/_rels/slide1.xml.rels"}));
    // The choice and its fallback copy share the relationship, which is rewritten.
    EXPECT_EQ(relTarget(entry(path("deck.pptx"), "ppt/slides/_rels/slide1.xml.rels"), "rIdH4"), "http://d.example/");
}

// Two runs share one hyperlink relationship, and each link is read and written once as though it
// had a relationship of its own.
TEST_F(ObjectModelTest, SharedHyperlinkRelationshipIsRewrittenOnce)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("one", "", "<a:hlinkClick r:id=\"rIdH\"/>") + r(" two", "", "<a:hlinkClick r:id=\"rIdH\"/>"))),
                           {{"rIdH", "hyperlink", "http://example.com/a", true}}});
    auto pres = open(spec);
    auto links = pres->Slides()->Item(1)->Hyperlinks();
    ASSERT_EQ(links->Count(), 2);
    // What the walker does: each hyperlink read, its 'a' doubled, written back.
    int found = 0;
    // Had link 2 seen link 1's write, it would have read /aa, turned it into /aaa, and the check
    // on example.com/aaa would catch it; found is 2 in either case.
    for (int i = 1; i <= links->Count(); ++i) {
        QString address = links->Item(i)->Address();
        found += address.count(QStringLiteral("/a"));
        links->Item(i)->SetAddress(address.replace(QStringLiteral("/a"), QStringLiteral("/aa")));
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(links->Item(1)->Address(), QStringLiteral("http://example.com/aa"));
    EXPECT_EQ(links->Item(2)->Address(), QStringLiteral("http://example.com/aa"));
    pres->Save();
    // The save is expected to touch the slide part as well as its relationships.
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels"}));
    const std::string rels = entry(path("deck.pptx"), "ppt/slides/_rels/slide1.xml.rels");
    EXPECT_EQ(rels.find("example.com/a\""), std::string::npos) << rels;
    EXPECT_EQ(rels.find("example.com/aaa"), std::string::npos) << rels;

    // Changing only one of two sharers leaves the other alone.
    auto again = open(spec, QStringLiteral("second.pptx"));
    auto l2 = again->Slides()->Item(1)->Hyperlinks();
    // Only link 2 changes; link 1 must keep the old address, read back from the saved file too.
    l2->Item(2)->SetAddress(QStringLiteral("http://other.example/"));
    EXPECT_EQ(l2->Item(1)->Address(), QStringLiteral("http://example.com/a"));
    EXPECT_EQ(l2->Item(2)->Address(), QStringLiteral("http://other.example/"));
    again->Save();
    EXPECT_TRUE(packageOk(path("second.pptx"), mEntries, {"ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels"}));
    auto l3 = reopen(QStringLiteral("second.pptx"))->Slides()->Item(1)->Hyperlinks();
    EXPECT_EQ(l3->Item(1)->Address(), QStringLiteral("http://example.com/a"));
    EXPECT_EQ(l3->Item(2)->Address(), QStringLiteral("http://other.example/"));
}

// A Hyperlinks collection taken before an edit of the slide's text holds links that no longer
// answer.
TEST_F(ObjectModelTest, HyperlinkObjectsOfAnEditedSlideRefuseToWork)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("gone", "", "<a:hlinkClick r:id=\"rIdH\"/>") + r(" stays"))),
                           {{"rIdH", "hyperlink", "http://example.com/", true}}});
    auto pres = open(spec);
    auto links = pres->Slides()->Item(1)->Hyperlinks();
    // Replacing gone with nothing removes the run that held the link.
    ASSERT_TRUE(textOf(pres->Slides()->Item(1), 1)->Replace(QStringLiteral("gone"), QString(), 0, false, false));
    // The old link fails with ObjectGone instead of reporting an address that is no longer in the
    // slide.
    EXPECT_EQ(failure([&] { links->Item(1)->Address(); }), pp::Err::ObjectGone);
    // A collection read after the edit finds no link.
    EXPECT_EQ(pres->Slides()->Item(1)->Hyperlinks()->Count(), 0);
}

TEST_F(ObjectModelTest, LinkedObjectSourceShownAsPathAndWrittenToEveryCopy)
{
    DeckSpec spec;
    // Frame 2's Choice and Fallback point at two relationships with one target; frame 3's share
    // one relationship.
    spec.slides.push_back({oleFrame(2, "rIdA", "rIdB", true) + oleFrame(3, "rIdC", "rIdC", true),
                           {{"rIdA", "oleObject", "file:///C:\\Data\\Budget%202024.xlsx!Sheet1!R1C1:R5C3", true},
                            {"rIdB", "oleObject", "file:///C:\\Data\\Budget%202024.xlsx!Sheet1!R1C1:R5C3", true},
                            {"rIdC", "oleObject", "file:///home/ann/plan b.xlsx", true}}});
    auto pres = open(spec);
    auto shapes = pres->Slides()->Item(1)->Shapes();
    auto first = shapes->Item(1)->LinkFormat();
    // C:\Data\Budget%202024.xlsx becomes C:\Data\Budget 2024.xlsx, and the sheet range after ! is
    // kept.
    EXPECT_EQ(first->SourceFullName(), QStringLiteral("C:\\Data\\Budget 2024.xlsx!Sheet1!R1C1:R5C3"));
    EXPECT_EQ(shapes->Item(2)->LinkFormat()->SourceFullName(), QStringLiteral("/home/ann/plan b.xlsx"));
    first->SetSourceFullName(QStringLiteral("C:\\Data\\Budget 2025.xlsx!Sheet1!R1C1:R5C3"));
    shapes->Item(2)->LinkFormat()->SetSourceFullName(QStringLiteral("/home/ann/plan c.xlsx"));
    EXPECT_EQ(first->SourceFullName(), QStringLiteral("C:\\Data\\Budget 2025.xlsx!Sheet1!R1C1:R5C3"));
    pres->UpdateLinks();
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/_rels/slide1.xml.rels"}));
    const std::string rels = entry(path("deck.pptx"), "ppt/slides/_rels/slide1.xml.rels");
    EXPECT_EQ(relTarget(rels, "rIdA"), "file:///C:\\Data\\Budget%202025.xlsx!Sheet1!R1C1:R5C3");
    EXPECT_EQ(relTarget(rels, "rIdB"), "file:///C:\\Data\\Budget%202025.xlsx!Sheet1!R1C1:R5C3");
    EXPECT_EQ(relTarget(rels, "rIdC"), "file:///home/ann/plan c.xlsx");
}

// Elements are matched by namespace URI, whatever their prefix, and a known prefix bound to
// another URI matches nothing.
TEST_F(ObjectModelTest, NamespacesAreMatchedByUriNotPrefix)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("placeholder")))});
    mEntries = build(spec);
    std::string* slide = entryData(mEntries, "ppt/slides/slide1.xml");
    // The whole slide is replaced: pml and rel carry PresentationML and the relationships,
    // DrawingML comes as a default namespace, and p: is bound to a foreign URI.
    ASSERT_TRUE(slide);
    *slide = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
             "<pml:sld xmlns:pml=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
             " xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
             " xmlns:p=\"urn:example:not-presentationml\">"
             "<pml:cSld><pml:spTree><pml:nvGrpSpPr><pml:cNvPr id=\"1\" name=\"\"/><pml:cNvGrpSpPr/><pml:nvPr/></pml:nvGrpSpPr>"
             "<pml:grpSpPr/>"
             "<pml:sp><pml:nvSpPr><pml:cNvPr id=\"2\" name=\"T\">"
             "<hlinkClick xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\" rel:id=\"rIdH\"/></pml:cNvPr>"
             "<pml:cNvSpPr txBox=\"1\"/><pml:nvPr/></pml:nvSpPr><pml:spPr/>"
             "<pml:txBody><bodyPr xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>"
             "<p xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><r><rPr b=\"1\"/><t>Hello</t></r>"
             "<br/><r><t>World</t></r></p></pml:txBody></pml:sp>"
             "<p:sp><p:txBody/></p:sp>"
             "</pml:spTree></pml:cSld></pml:sld>";
    // The hyperlink in cNvPr needs its relationship added by hand.
    edit(mEntries, "ppt/slides/_rels/slide1.xml.rels", "</Relationships>",
         "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\""
         " Target=\"http://example.com/\" TargetMode=\"External\"/></Relationships>");
    writeZip(path("deck.pptx"), mEntries);
    auto pres = reopen();
    auto shapes = pres->Slides()->Item(1)->Shapes();
    ASSERT_EQ(shapes->Count(), 2);
    EXPECT_EQ(shapes->Item(1)->Type(), pp::ShapeType::TextBox);
    // p:sp is in urn:example:not-presentationml here, so it is not a shape the object model knows.
    EXPECT_EQ(shapes->Item(2)->Type(), pp::ShapeType::Unsupported); // "p:" bound elsewhere here
    EXPECT_FALSE(shapes->Item(2)->HasTextFrame());
    auto text = shapes->Item(1)->TextFrame()->TextRange();
    // The a:br between the two runs reads as a vertical tab.
    EXPECT_EQ(text->Text(), QStringLiteral("Hello\vWorld"));
    // Replacing the vertical tab with a carriage return turns the line break into a paragraph
    // break, read back as Hello\rWorld after the reopen.
    ASSERT_TRUE(text->Replace(QStringLiteral("o\vW"), QStringLiteral("o\rW"), 0, false, false));
    // The link under the rel prefix is still found after the text edit.
    EXPECT_EQ(pres->Slides()->Item(1)->Hyperlinks()->Item(1)->Address(), QStringLiteral("http://example.com/"));
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml"}));
    EXPECT_EQ(textOf(reopen()->Slides()->Item(1), 1)->Text(), QStringLiteral("Hello\rWorld"));
}

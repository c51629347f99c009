// Names resolved through a parsed part's table of root declarations answer
// exactly as the walk up the tree does.
#include "DeckBuilder.h"
#include "presentation/Package.h"

#include <QTemporaryDir>

#include <cstring>
#include <new>

using namespace pp::detail;

namespace {

// The transitional URIs the cases below bind their prefixes to; kR is only used by the first case,
// for the r: prefix of an attribute.
const std::string kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
const std::string kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The namespaces each element and each attribute is asked about, so that table and walk are
// compared for every one of them, not only for the one a prefix names.
constexpr Ns kAll[] = {Ns::P, Ns::A, Ns::R, Ns::Mc, Ns::PkgRel, Ns::Cp, Ns::Dc, Ns::DcTerms, Ns::Ext, Ns::Custom, Ns::Vt};

// Lists the element descendants of n in document order, each element before its own children,
// leaving n itself out; two parses of one text give equal lists, so index i names the same element
// in both.
std::vector<pugi::xml_node> elementsOf(pugi::xml_node n)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c : elementChildren(n)) {
        out.push_back(c);
        for (pugi::xml_node d : elementsOf(c))
            out.push_back(d);
    }
    return out;
}

// Every answer about `tested` equals the walk's on the same text parsed apart.
void expectSameAsWalk(pugi::xml_node tested, const std::string& xml)
{
    // A second parse of the same text that never gets a table, so every answer about it comes from
    // the walk up the tree; the ASSERT_FALSE makes sure the comparison is against the walk and not
    // against another table.
    pugi::xml_document plain;
    ASSERT_TRUE(plain.load_string(xml.c_str(), kParseFlags));
    ASSERT_FALSE(hasRootNamespaces(plain));
    const auto mine = elementsOf(tested);
    const auto walked = elementsOf(plain);
    ASSERT_EQ(mine.size(), walked.size());
    for (size_t i = 0; i < mine.size(); ++i) {
        // The tested element's local name is used for both sides, so isEl asks the very same
        // question of the pair.
        const std::string_view local = localName(mine[i].name());
        for (Ns ns : kAll) {
            SCOPED_TRACE(std::string(mine[i].name()) + " #" + std::to_string(i) + " ns " + std::to_string(int(ns)));
            EXPECT_EQ(inNs(mine[i], ns), inNs(walked[i], ns));
            EXPECT_EQ(isEl(mine[i], ns, local), isEl(walked[i], ns, local));
            // b steps beside a: both documents come from one text and hold their attributes in the
            // same order.
            pugi::xml_attribute b = walked[i].first_attribute();
            for (pugi::xml_attribute a = mine[i].first_attribute(); a; a = a.next_attribute(), b = b.next_attribute())
                EXPECT_EQ(attrInNs(mine[i], a, ns), attrInNs(walked[i], b, ns)) << a.name();
        }
    }
}

// One spot check: the first element in document order whose qualified name equals name, and
// whether isEl must say it lies in ns.
struct Expect {
    const char* name; // first element of that name
    Ns ns;
    bool matches;
};

// table is whether the part, once loaded through the package, is expected to keep a table of root
// declarations; the cases expect none wherever an inner declaration binds one of the listed URIs,
// rebinds a root prefix, or a second top-level element follows.
struct Case {
    const char* what;
    std::string xml;
    bool table;
    std::vector<Expect> expects;
};

TEST(NamespaceTable, AnswersAsTheWalk)
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    const std::vector<Case> cases = {
        {"root declarations only",
         decl + "<p:sld xmlns:a=\"" + kA + "\" xmlns:r=\"" + kR + "\" xmlns:p=\"" + kP
             + "\"><p:cSld><a:hlinkClick r:id=\"rId2\" id=\"x\"/><q:t/></p:cSld></p:sld>",
         true,
         {{"p:cSld", Ns::P, true}, {"a:hlinkClick", Ns::A, true}, {"q:t", Ns::A, false}}},
        {"foreign prefixes declared inside",
         decl + "<p:sld xmlns:a=\"" + kA + "\" xmlns:p=\"" + kP
             + "\"><p:cSld><p:ext><p14:modId xmlns:p14=\"urn:p14\" val=\"1\"/></p:ext>"
               "<a16:id xmlns:a16=\"urn:a16\"><a:t/></a16:id><a16:id xmlns:a16=\"urn:a16\"/></p:cSld></p:sld>",
         true,
         {{"p14:modId", Ns::P, false}, {"a16:id", Ns::A, false}, {"a:t", Ns::A, true}}},
        {"one of our namespaces declared inside",
         decl + "<p:sld xmlns:a=\"" + kA + "\" xmlns:p=\"" + kP
             + "\"><x:cSld xmlns:x=\"" + kP + "\"><x:spTree/></x:cSld></p:sld>",
         false,
         {{"x:cSld", Ns::P, true}, {"x:spTree", Ns::P, true}}},
        {"prefix declared again inside",
         decl + "<p:sld xmlns:a=\"" + kA + "\" xmlns:p=\"" + kP
             + "\"><p:cSld><a:t xmlns:a=\"urn:other\"><a:r/></a:t><a:p/></p:cSld></p:sld>",
         false,
         {{"a:t", Ns::A, false}, {"a:r", Ns::A, false}, {"a:p", Ns::A, true}}},
        {"default namespace",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Target=\"slides/slide1.xml\"/></Relationships>",
         true,
         {{"Relationship", Ns::PkgRel, true}}},
        {"strict URIs",
         "<p:sld xmlns:p=\"http://purl.oclc.org/ooxml/presentationml/main\" "
         "xmlns:a=\"http://purl.oclc.org/ooxml/drawingml/main\" "
         "xmlns:r=\"http://purl.oclc.org/ooxml/officeDocument/relationships\"><a:t r:id=\"rId1\"/></p:sld>",
         true,
         {{"p:sld", Ns::P, true}, {"a:t", Ns::A, true}}},
        {"prefix bound to a foreign URI",
         "<p:sld xmlns:p=\"" + kP + "\" xmlns:a=\"urn:not-drawingml\"><a:t/></p:sld>",
         true,
         {{"a:t", Ns::A, false}}},
        {"second top-level element",
         "<a:t xmlns:a=\"" + kA + "\"/><a:t><a:r/></a:t>",
         false,
         {{"a:r", Ns::A, false}}},
    };
    // Every case becomes its own part of one zip, part0.xml and on, so each is parsed by the
    // package as a real part would be.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parts.zip"));
    deck::Entries entries;
    for (size_t i = 0; i < cases.size(); ++i)
        entries.push_back({"part" + std::to_string(i) + ".xml", cases[i].xml});
    deck::writeZip(path, entries);
    Package pkg(path, true);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        Part* part = pkg.part(entries[i].first);
        EXPECT_EQ(hasRootNamespaces(part->doc), cases[i].table);
        for (const Expect& e : cases[i].expects) {
            // find_node compares the full qualified name, prefix included, and stops at the first
            // match.
            pugi::xml_node n = part->doc.find_node([&](pugi::xml_node x) { return std::strcmp(x.name(), e.name) == 0; });
            ASSERT_TRUE(n) << e.name;
            EXPECT_EQ(isEl(n, e.ns, localName(e.name)), e.matches) << e.name;
        }
        // After the spot checks, every element and attribute of the part is held against the walk.
        expectSameAsWalk(part->doc, cases[i].xml);
    }
}

// A document that takes the place of a freed one finds no table of it.
TEST(NamespaceTable, FreedDocumentLeavesNoTable)
{
    // Raw storage, so that the second Part is built in the very place the first one was destroyed
    // in.
    alignas(Part) unsigned char storage[sizeof(Part)];
    const auto load = [&](const std::string& uri) {
        Part* part = new (storage) Part;
        EXPECT_TRUE(part->doc.load_string(("<p:sld xmlns:p=\"" + kP + "\" xmlns:a=\"" + uri + "\"><a:t/></p:sld>").c_str()));
        return part;
    };
    Part* first = load(kA);
    // Gives the first document a table, under which its a:t answers as Ns::A.
    useRootNamespaces(first->doc);
    const void* address = first->doc.internal_object();
    EXPECT_TRUE(isEl(first->doc.document_element().first_child(), Ns::A, "t"));
    // Placement new needs an explicit destructor call; the storage itself stays.
    first->~Part();

    // Built in memory, as a test or a property part would be: no table of its own.
    Part* second = load("urn:other");
    // The test proves anything only when the second document sits at the first one's internal
    // address, where a table left behind would be found.
    ASSERT_EQ(second->doc.internal_object(), address);
    EXPECT_FALSE(hasRootNamespaces(second->doc));
    // Here a: is bound to urn:other, so only a leftover table could make a:t answer as Ns::A.
    EXPECT_FALSE(isEl(second->doc.document_element().first_child(), Ns::A, "t"));
    second->~Part();
}

} // namespace

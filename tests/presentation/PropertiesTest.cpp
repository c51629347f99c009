// Built-in and custom document properties.
#include "TestSupport.h"

#include <QDateTime>

using namespace deck;

namespace {

// Core properties that give Title, Author, Last Author, Revision Number, Creation Date and Last
// Save Time. Subject and Last Print Date are left out, so they read as not held.
const std::string kCore =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dc:title>Quarterly Review</dc:title><dc:creator>Ann</dc:creator><cp:lastModifiedBy>Bob</cp:lastModifiedBy>"
    "<cp:revision>7</cp:revision>"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2023-01-02T03:04:05Z</dcterms:created>"
    "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-05-06T07:08:09Z</dcterms:modified>"
    "</cp:coreProperties>";

// Extended properties: TotalTime gives Total Editing Time as the integer 42, and Company is
// "Acme".
const std::string kApp =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\""
    " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
    "<TotalTime>42</TotalTime><Words>10</Words><Application>Microsoft Office PowerPoint</Application>"
    "<PresentationFormat>On-screen Show (4:3)</PresentationFormat><Slides>1</Slides><Company>Acme</Company>"
    "</Properties>";

// Wraps the given property elements in a custom-properties part.
std::string customPart(const std::string& properties)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\""
           " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        + properties + "</Properties>";
}

// Builds one custom property element; `value` is the typed element, such as <vt:i4>7</vt:i4>.
std::string prop(int pid, const std::string& name, const std::string& value)
{
    return "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"" + std::to_string(pid) + "\" name=\"" + name
        + "\">" + value + "</property>";
}

DeckSpec withProperties()
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("x")))});
    spec.core = kCore;
    spec.app = kApp;
    // Five custom properties with pids 2 to 6, whose order the tests rely on: Item(1) is text,
    // Item(2) an i4, Item(3) an r8, Item(4) a bool and Item(5) a filetime.
    spec.custom = customPart(prop(2, "Client", "<vt:lpwstr>Acme</vt:lpwstr>") + prop(3, "Revision", "<vt:i4>7</vt:i4>")
                             + prop(4, "Ratio", "<vt:r8>0.5</vt:r8>") + prop(5, "Approved", "<vt:bool>true</vt:bool>")
                             + prop(6, "Due", "<vt:filetime>2024-03-01T00:00:00Z</vt:filetime>"));
    return spec;
}

// Finds a property by exact name with a linear search, and returns nullptr when no property has
// that name.
std::shared_ptr<pp::DocumentProperty> named(const std::shared_ptr<pp::DocumentProperties>& props, const QString& name)
{
    for (int i = 1; i <= props->Count(); ++i)
        if (props->Item(i)->Name() == name)
            return props->Item(i);
    return nullptr;
}

} // namespace

class PropertiesTest : public DeckTest {};

TEST_F(PropertiesTest, BuiltInPropertiesInOfficeOrderWithTypes)
{
    auto pres = open(withProperties());
    auto props = pres->BuiltInDocumentProperties();
    const QStringList first{"Title", "Subject", "Author", "Keywords", "Comments", "Template", "Last Author",
                            "Revision Number", "Application Name", "Last Print Date", "Creation Date",
                            "Last Save Time", "Total Editing Time"};
    // The first 13 built-in properties must come in exactly this order; more may follow, such as
    // Hyperlink Base and Company.
    ASSERT_GE(props->Count(), first.size());
    for (int i = 1; i <= first.size(); ++i)
        EXPECT_EQ(props->Item(i)->Name(), first[i - 1]);
    EXPECT_EQ(named(props, "Hyperlink Base")->Name(), QStringLiteral("Hyperlink Base"));
    EXPECT_EQ(props->Item(1)->Value(), QVariant(QStringLiteral("Quarterly Review")));
    // Revision Number reads back as the text "7" even though the part stores a number, while Total
    // Editing Time below reads as the integer 42.
    EXPECT_EQ(props->Item(8)->Value(), QVariant(QStringLiteral("7")));
    EXPECT_EQ(props->Item(11)->Value().toDateTime(), QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(props->Item(13)->Value(), QVariant(42));
    EXPECT_EQ(named(props, "Company")->Value(), QVariant(QStringLiteral("Acme")));
    // Properties the package does not hold fail to read.
    for (const char* absent : {"Subject", "Last Print Date", "Number of Bytes", "Manager"})
        EXPECT_EQ(failure([&] { named(props, absent)->Value(); }), pp::Err::PropertyNotHeld) << absent;
    // Index Count() + 1 is one past the last 1-based item.
    EXPECT_EQ(failure([&] { props->Item(props->Count() + 1); }), VbErr::SubscriptOutOfRange);
}

TEST_F(PropertiesTest, WritingBackUnchangedTextLeavesTheFileAlone)
{
    auto pres = open(withProperties());
    const std::string before = readFile(path("deck.pptx"));
    // Every readable value is written back as its own text form, dates and numbers included; only
    // PropertyNotHeld may be thrown.
    for (auto props : {pres->BuiltInDocumentProperties(), pres->CustomDocumentProperties()})
        for (int i = 1; i <= props->Count(); ++i) {
            auto prop = props->Item(i);
            try {
                prop->SetValue(prop->Value().toString());
            } catch (const VbError& e) {
                EXPECT_EQ(e.number(), pp::Err::PropertyNotHeld);
            }
        }
    pres->Save();
    // Writing values that equal the current ones must not make the save write the file: the bytes
    // stay identical.
    EXPECT_EQ(readFile(path("deck.pptx")), before);
}

TEST_F(PropertiesTest, BuiltInWritesKeepTheirTypes)
{
    auto pres = open(withProperties());
    auto props = pres->BuiltInDocumentProperties();
    named(props, "Company")->SetValue(QStringLiteral("Acme Corp"));
    named(props, "Revision Number")->SetValue(QStringLiteral("8"));
    // Text that cannot be read as a date or a whole number is refused with TypeMismatch, and
    // neither of these writes lands.
    EXPECT_EQ(failure([&] { named(props, "Creation Date")->SetValue(QStringLiteral("not a date")); }),
              pp::Err::TypeMismatch);
    EXPECT_EQ(failure([&] { named(props, "Total Editing Time")->SetValue(QStringLiteral("long")); }),
              pp::Err::TypeMismatch);
    named(props, "Last Save Time")->SetValue(QStringLiteral("2025-01-01T10:00:00Z"));
    named(props, "Total Editing Time")->SetValue(QStringLiteral("43"));
    pres->Save();
    // Core and extended properties live in separate parts, so exactly these two change.
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"docProps/core.xml", "docProps/app.xml"}));
    auto again = reopen()->BuiltInDocumentProperties();
    EXPECT_EQ(named(again, "Company")->Value(), QVariant(QStringLiteral("Acme Corp")));
    EXPECT_EQ(named(again, "Revision Number")->Value(), QVariant(QStringLiteral("8")));
    EXPECT_EQ(named(again, "Creation Date")->Value().toDateTime(),
              QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(named(again, "Last Save Time")->Value().toDateTime(),
              QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(named(again, "Total Editing Time")->Value(), QVariant(43));
    // The rewritten date keeps its type attribute next to the new value.
    EXPECT_NE(entry(path("deck.pptx"), "docProps/core.xml").find("xsi:type=\"dcterms:W3CDTF\">2025-01-01T10:00:00Z<"),
              std::string::npos);
}

TEST_F(PropertiesTest, CustomPropertiesOfEachTypeKeepTheirType)
{
    auto pres = open(withProperties());
    auto props = pres->CustomDocumentProperties();
    ASSERT_EQ(props->Count(), 5);
    EXPECT_EQ(props->Item(1)->Value(), QVariant(QStringLiteral("Acme")));
    EXPECT_EQ(props->Item(2)->Value(), QVariant(7));
    EXPECT_EQ(props->Item(3)->Value(), QVariant(0.5));
    EXPECT_EQ(props->Item(4)->Value(), QVariant(true));
    EXPECT_EQ(props->Item(5)->Value().toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC));

    // The revision raised as a double stays an integer.
    props->Item(2)->SetValue(props->Item(2)->Value().toDouble() + 1.0);
    // Text written to r8, bool and filetime properties is parsed into those types, while the
    // integer 12 written to a text property is stored as the text "12".
    props->Item(3)->SetValue(QStringLiteral("0.75"));
    props->Item(4)->SetValue(QStringLiteral("false"));
    props->Item(5)->SetValue(QStringLiteral("2024-04-01T00:00:00Z"));
    props->Item(1)->SetValue(12);
    pres->Save();
    // Only the custom part is rewritten.
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"docProps/custom.xml"}));
    const std::string xml = entry(path("deck.pptx"), "docProps/custom.xml");
    for (const char* expected : {"<vt:lpwstr>12</vt:lpwstr>", "<vt:i4>8</vt:i4>", "<vt:r8>0.75</vt:r8>",
                                 "<vt:bool>false</vt:bool>", "<vt:filetime>2024-04-01T00:00:00Z</vt:filetime>"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected << " in " << xml;
    auto again = reopen()->CustomDocumentProperties();
    EXPECT_EQ(again->Item(2)->Value(), QVariant(8));
    EXPECT_EQ(again->Item(2)->Name(), QStringLiteral("Revision"));
}

TEST_F(PropertiesTest, CustomValuesThatDoNotFitTheirTypeChangeIt)
{
    auto pres = open(withProperties());
    auto props = pres->CustomDocumentProperties();
    // An i4 given 8.5 becomes r8, and a bool given text that is no truth value becomes lpwstr.
    // Both are stored under their old names.
    props->Item(2)->SetValue(8.5);               // a fraction: a real number now
    props->Item(4)->SetValue(QStringLiteral("maybe")); // not a truth value: text now
    EXPECT_EQ(props->Item(2)->Value(), QVariant(8.5));
    EXPECT_EQ(props->Item(4)->Value(), QVariant(QStringLiteral("maybe")));
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"docProps/custom.xml"}));
    const std::string xml = entry(path("deck.pptx"), "docProps/custom.xml");
    EXPECT_NE(xml.find("name=\"Revision\"><vt:r8>8.5</vt:r8>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("name=\"Approved\"><vt:lpwstr>maybe</vt:lpwstr>"), std::string::npos) << xml;
}

// Text written to an integer property keeps the type while it is a whole
// number within the type's range, negative ones too; otherwise it becomes a real.
TEST_F(PropertiesTest, IntegerPropertiesKeepTheirTypeWithinTheirRange)
{
    // Each case makes a custom part with one property named Offset, of the given type with the
    // value 5, writes the text and saves. The one-beyond-the-range cases must turn into r8 with
    // the same digits.
    const struct {
        const char* type;
        const char* written;
        const char* stored; // the element written
    } cases[] = {
        {"i4", "-7", "<vt:i4>-7</vt:i4>"},
        {"i4", "-2147483648", "<vt:i4>-2147483648</vt:i4>"},
        {"i4", "-2147483649", "<vt:r8>-2147483649</vt:r8>"},
        {"i4", "2147483647", "<vt:i4>2147483647</vt:i4>"},
        {"i4", "2147483648", "<vt:r8>2147483648</vt:r8>"},
        {"i1", "-128", "<vt:i1>-128</vt:i1>"},
        {"i1", "-129", "<vt:r8>-129</vt:r8>"},
        {"i2", "-32768", "<vt:i2>-32768</vt:i2>"},
        {"ui4", "0", "<vt:ui4>0</vt:ui4>"},
        {"ui4", "-1", "<vt:r8>-1</vt:r8>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.written);
        DeckSpec spec = withProperties();
        spec.custom = customPart(prop(2, "Offset", std::string("<vt:") + c.type + ">5</vt:" + c.type + ">"));
        auto pres = open(spec);
        // Written as text, the value goes through the same integer parsing for each type: i4 keeps
        // -2147483648 to 2147483647, i1 keeps -128, i2 keeps -32768, and ui4 keeps 0 but not -1.
        pres->CustomDocumentProperties()->Item(1)->SetValue(QString::fromLatin1(c.written));
        pres->Save();
        pres->Close();
        const std::string xml = entry(path("deck.pptx"), "docProps/custom.xml");
        EXPECT_NE(xml.find(std::string("name=\"Offset\">") + c.stored), std::string::npos) << xml;
    }
}

TEST_F(PropertiesTest, APackageWithoutPropertyPartsHasNoneAndCreatesNone)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("x")))});
    auto pres = open(spec);
    // With no property parts, the custom collection is empty. The built-in collection still lists
    // names, but reading or writing any of them throws PropertyNotHeld instead of creating a part.
    EXPECT_EQ(pres->CustomDocumentProperties()->Count(), 0);
    auto builtIn = pres->BuiltInDocumentProperties();
    EXPECT_EQ(failure([&] { builtIn->Item(1)->Value(); }), pp::Err::PropertyNotHeld);
    EXPECT_EQ(failure([&] { builtIn->Item(1)->SetValue(QStringLiteral("t")); }), pp::Err::PropertyNotHeld);
}

// A CR written into a property reads back as a CR, not as the LF a raw CR
// becomes when the part is read; so does one the part already held as a
// reference beside the property that changed.
TEST_F(PropertiesTest, CarriageReturnsInPropertyTextSurviveASave)
{
    const struct {
        const char* what;
        bool custom;
        const char* name;
    } cases[] = {
        {"core property", false, "Title"},
        {"extended property", false, "Company"},
        {"custom text", true, "Client"},
        {"custom number that becomes text", true, "Revision"},
    };
    // Three strings × four properties gives twelve rounds, each with a freshly written deck.
    for (const QString& written : {QStringLiteral("a\rb"), QStringLiteral("a\r\nb"), QStringLiteral("\r")}) {
        for (const auto& c : cases) {
            // CR and LF are shown as letters in the trace so a failure message stays on one line.
            SCOPED_TRACE(std::string(c.what) + " " + QString(written).replace('\r', "CR").replace('\n', "LF").toStdString());
            DeckSpec spec = withProperties();
            // Inserting with a zero-length replace puts a Subject holding a CR character reference
            // before the creator. The Subject must still read back as "x\ry" after a save that
            // rewrites the core part.
            spec.core = std::string(kCore).replace(kCore.find("<dc:creator>"), 0, "<dc:subject>x&#13;y</dc:subject>");
            auto pres = open(spec);
            auto props = c.custom ? pres->CustomDocumentProperties() : pres->BuiltInDocumentProperties();
            // For "Revision" the text is no whole number, so the i4 property becomes text, which
            // is the case's point.
            named(props, c.name)->SetValue(written);
            pres->Save();
            pres->Close();
            auto again = reopen();
            auto read = c.custom ? again->CustomDocumentProperties() : again->BuiltInDocumentProperties();
            EXPECT_EQ(named(read, c.name)->Value().toString(), written);
            EXPECT_EQ(named(again->BuiltInDocumentProperties(), "Subject")->Value().toString(), QStringLiteral("x\ry"));
            again->Close();
        }
    }
}

// Text of shapes: positions, finding and replacing across runs and paragraphs.
#include "TestSupport.h"

#include "ErrorLog.h"
#include "presentation/TextBody.h"

#include <QFile>
#include <pugixml.hpp>

using namespace deck;

namespace {

struct RunInfo {
    std::string text;
    std::string format; // the rPr attributes other than lang, "k=v;"
    int paragraph;
    bool operator==(const RunInfo& o) const { return text == o.text && format == o.format && paragraph == o.paragraph; }
};

std::ostream& operator<<(std::ostream& os, const RunInfo& r)
{
    return os << "{" << r.text << "|" << r.format << "|" << r.paragraph << "}";
}

// The runs of the first text body of a saved slide.
std::vector<RunInfo> savedRuns(const QString& file, const std::string& part = "ppt/slides/slide1.xml")
{
    const std::string xml = entry(file, part);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata));
    std::vector<RunInfo> out;
    pugi::xml_node bodyNode = doc.select_node("//p:txBody").node();
    int para = 0;
    for (pugi::xml_node p : bodyNode.children("a:p")) {
        for (pugi::xml_node r : p.children("a:r")) {
            std::string format;
            for (pugi::xml_attribute a : r.child("a:rPr").attributes())
                if (std::string(a.name()) != "lang")
                    format += std::string(a.name()) + "=" + a.value() + ";";
            out.push_back({r.child("a:t").text().get(), format, para});
        }
        ++para;
    }
    return out;
}

// Every occurrence that Find reaches, each search going on from the start of the last.
int countFinds(const std::shared_ptr<pp::TextRange>& range, const QString& what, bool matchCase, bool wholeWords)
{
    int count = 0;
    int32_t after = 0;
    while (auto found = range->Find(what, after, matchCase, wholeWords)) {
        ++count;
        after = found->Start();
    }
    return count;
}

// A replace run: go on behind the inserted text.
int replaceAll(const std::shared_ptr<pp::TextRange>& range, const QString& what, const QString& with, bool matchCase = false,
               bool wholeWords = false)
{
    int count = 0;
    int32_t after = 0;
    while (auto done = range->Replace(what, with, after, matchCase, wholeWords)) {
        ++count;
        after = done->Start() + static_cast<int32_t>(with.size()) - 1;
        if (done->Start() == 0)
            break;
    }
    return count;
}

DeckSpec oneShape(const std::string& paragraphs)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, paragraphs)});
    return spec;
}

} // namespace

class TextRangeTest : public DeckTest {};

TEST_F(TextRangeTest, TextJoinsParagraphsAndBreaksWithUtf16Positions)
{
    auto pres = open(oneShape(p(r("Hello") + "<a:br><a:rPr lang=\"en-US\"/></a:br>" + r("World"))
                              + p(r("Second \xF0\x9F\x98\x80 x"))
                              + p(r("Page ") + "<a:fld id=\"{1}\" type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>7</a:t></a:fld>")));
    auto text = textOf(pres->Slides()->Item(1), 1);
    EXPECT_EQ(text->Text(), QStringLiteral("Hello\vWorld\rSecond \U0001F600 x\rPage 7"));
    EXPECT_EQ(text->Start(), 1);
    auto x = text->Find(QStringLiteral("x"), 0, false, false);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->Start(), 23); // the emoji counts two UTF-16 units
    EXPECT_EQ(x->Text(), QStringLiteral("x"));
    EXPECT_EQ(text->Find(QStringLiteral("x"), 23, false, false), nullptr);
    auto acrossBreak = text->Find(QStringLiteral("o\vW"), 0, false, false);
    ASSERT_TRUE(acrossBreak);
    EXPECT_EQ(acrossBreak->Start(), 5);
}

TEST_F(TextRangeTest, MatchSpanningThreeRunsKeepsEveryRunsFormatting)
{
    auto pres = open(oneShape(p(r("ab", " sz=\"1000\"") + r("cd", " b=\"1\"") + r("ef", " i=\"1\""))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    auto done = text->Replace(QStringLiteral("bcde"), QStringLiteral("XY"), 0, false, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Start(), 2);
    EXPECT_EQ(done->Length(), 2);
    EXPECT_EQ(text->Text(), QStringLiteral("aXYf"));
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml"}));
    // The replacement takes the first replaced character's run; the emptied run is gone.
    EXPECT_EQ(savedRuns(path("deck.pptx")),
              (std::vector<RunInfo>{{"aXY", "sz=1000;", 0}, {"f", "i=1;", 0}}));
}

// The new text takes the formatting of the first replaced character, also
// where the match begins exactly where a run begins; runs left empty go.
TEST_F(TextRangeTest, ReplacementTakesTheFormattingOfItsFirstCharacter)
{
    const struct {
        const char* name;
        const char* what;
        QString with;
        std::vector<RunInfo> runs;
    } cases[] = {
        {"starts at a run's first character", "cde", "XY", {{"ab", "sz=1000;", 0}, {"XY", "b=1;", 0}, {"f", "i=1;", 0}}},
        {"ends at a run's last character", "bcd", "XY", {{"aXY", "sz=1000;", 0}, {"ef", "i=1;", 0}}},
        {"covers a whole run", "cd", "XY", {{"ab", "sz=1000;", 0}, {"XY", "b=1;", 0}, {"ef", "i=1;", 0}}},
        {"covers whole runs to the end", "cdef", "XY", {{"ab", "sz=1000;", 0}, {"XY", "b=1;", 0}}},
        {"starts at the text's first character", "abc", "XY",
         {{"XY", "sz=1000;", 0}, {"d", "b=1;", 0}, {"ef", "i=1;", 0}}},
        {"whole run, with a line break", "cd", QStringLiteral("X\vY"),
         {{"ab", "sz=1000;", 0}, {"X", "b=1;", 0}, {"Y", "b=1;", 0}, {"ef", "i=1;", 0}}},
        {"whole run removed", "cd", QString(), {{"ab", "sz=1000;", 0}, {"ef", "i=1;", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pres = open(oneShape(p(r("ab", " sz=\"1000\"") + r("cd", " b=\"1\"") + r("ef", " i=\"1\""))));
        auto text = textOf(pres->Slides()->Item(1), 1);
        const QString what = QString::fromLatin1(c.what);
        ASSERT_TRUE(text->Replace(what, c.with, 0, true, false));
        EXPECT_EQ(text->Text(), QStringLiteral("abcdef").replace(what, c.with));
        pres->Save();
        pres->Close();
        EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml"}));
        EXPECT_EQ(savedRuns(path("deck.pptx")), c.runs);
    }
}

TEST_F(TextRangeTest, ReplacementStartingInAMiddleRunTakesItsFormatting)
{
    auto pres = open(oneShape(p(r("ab", " sz=\"1000\"") + r("cd", " b=\"1\"") + r("ef", " i=\"1\""))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    ASSERT_TRUE(text->Replace(QStringLiteral("DE"), QString(), 0, false, false));
    EXPECT_EQ(text->Text(), QStringLiteral("abcf"));
    ASSERT_TRUE(text->Replace(QStringLiteral("c"), QStringLiteral("Q"), 0, true, false));
    pres->Save();
    EXPECT_EQ(savedRuns(path("deck.pptx")),
              (std::vector<RunInfo>{{"ab", "sz=1000;", 0}, {"Q", "b=1;", 0}, {"f", "i=1;", 0}}));
}

// A search from a position finds the first occurrence that starts behind it,
// so searching on from the start of one reaches the one overlapping it; a
// replacement reports where its own text lies, for a search going on behind it.
TEST_F(TextRangeTest, FindsFromAPositionAndWhereAReplacementLies)
{
    auto pres = open(oneShape(p(r("aaaa"))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    const struct {
        int32_t after;
        int32_t start; // 0: no occurrence
    } finds[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (const auto& f : finds) {
        const auto found = text->Find(QStringLiteral("aa"), f.after, false, false);
        EXPECT_EQ(found ? found->Start() : 0, f.start) << "after " << f.after;
    }
    auto done = text->Replace(QStringLiteral("aa"), QStringLiteral("b"), 0, false, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Start(), 1);
    EXPECT_EQ(done->Length(), 1);
    EXPECT_EQ(text->Text(), QStringLiteral("baa"));
    // From the inserted "b" on: only what lies behind it.
    done = text->Replace(QStringLiteral("aa"), QStringLiteral("b"), 1, false, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Start(), 2);
    EXPECT_EQ(text->Text(), QStringLiteral("bb"));
    EXPECT_EQ(text->Replace(QStringLiteral("aa"), QStringLiteral("b"), 2, false, false), nullptr);
}

TEST_F(TextRangeTest, ReplacementHoldingTheFindTextIsDoneOncePerOccurrence)
{
    auto pres = open(oneShape(p(r("banana"))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    EXPECT_EQ(replaceAll(text, QStringLiteral("a"), QStringLiteral("aa")), 3);
    EXPECT_EQ(text->Text(), QStringLiteral("baanaanaa"));
}

TEST_F(TextRangeTest, CaseAndWholeWordRules)
{
    auto pres = open(oneShape(p(r("cat, concatenate cat9 cat_x Cats \xCE\xA9" "cat caf\xC3\xA9 CAT"))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    struct Case {
        const char* what;
        bool matchCase, whole;
        int expected;
    } cases[] = {
        {"cat", false, false, 7},
        {"cat", true, false, 5},
        {"CAT", true, false, 1},
        // Digits and the underscore are boundaries; letters of any script are not.
        {"cat", false, true, 4},
        {"cat", true, true, 3},
        {"caf", false, true, 0}, // followed by an accented letter
        {"cats", false, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(countFinds(text, QString::fromUtf8(c.what), c.matchCase, c.whole), c.expected)
            << c.what << " case " << c.matchCase << " whole " << c.whole;
    EXPECT_EQ(replaceAll(text, QStringLiteral("cat"), QStringLiteral("dog"), false, true), 4);
    EXPECT_EQ(text->Text(), QStringLiteral("dog, concatenate dog9 dog_x Cats \u03A9cat caf\u00E9 dog"));
}

// Ignoring case, every search finds what Qt's full case folding finds, also
// where a letter beyond ASCII folds onto an ASCII one.
TEST(FindInTest, IgnoringCaseAgreesWithFullCaseFolding)
{
    const struct {
        const char16_t* text;
        const char16_t* what;
        qsizetype from;
    } cases[] = {
        {u"Widget and WIDGET", u"widget", 0},
        {u"Widget and WIDGET", u"widget", 1},
        {u"Widget and WIDGET", u"wIdGeT", 11},
        {u"Widget", u"widget", 1},
        {u"Widget", u"widgets", 0},
        {u"[x]{y}@`", u"[X]{Y}", 0},  // neighbours of the letters in ASCII are not letters
        // The first and last letter of each case, against the other case.
        {u"PIZZA pizza", u"pizza", 0},
        {u"pizza PIZZA", u"PIZZA", 0},
        {u"AVOCADO avocado", u"avocado", 0},
        {u"avocado AVOCADO", u"AVOCADO", 0},
        // '@' '[' lie just outside 'A'..'Z', '`' '{' just outside 'a'..'z':
        // each only matches itself.
        {u"@{ `[ `{", u"`{", 0},
        {u"`[ @{ @[", u"@[", 0},
        {u"@Z[ `z{", u"`Z{", 0},
        {u"wiſe wise", u"wise", 0}, // long s folds onto s
        {u"10 K or 10 k", u"10 k", 0}, // the Kelvin sign onto k
        {u"Été ete", u"ete", 0}, // accents before the match
        {u"cafÉ CAFé", u"café", 0}, // beyond ASCII in what is sought
        {u"Ω abc", u"ABC", 2},
        {u"abc", u"c", 3},
        {u"", u"a", 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString what = QString::fromUtf16(c.what);
        EXPECT_EQ(pp::detail::findIn(text, what, c.from, text.size(), false, false),
                  text.indexOf(what, c.from, Qt::CaseInsensitive))
            << text.toStdString() << " / " << what.toStdString() << " from " << c.from;
    }
}

// The same over many texts drawn from letters that fold onto each other.
TEST(FindInTest, IgnoringCaseAgreesOnDrawnTexts)
{
    const char16_t letters[] = u"kKsSaAzZ[@`{\u212A\u017F\u00E9\u00C9 ";
    const qsizetype count = static_cast<qsizetype>(std::size(letters)) - 1;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int round = 0; round < 5000; ++round) {
        QString text, what;
        for (uint32_t i = 0, n = next(12); i < n; ++i)
            text += QChar(letters[next(static_cast<uint32_t>(count))]);
        for (uint32_t i = 0, n = 1 + next(3); i < n; ++i)
            what += QChar(letters[next(static_cast<uint32_t>(count))]);
        const qsizetype from = next(static_cast<uint32_t>(text.size() + 1));
        ASSERT_EQ(pp::detail::findIn(text, what, from, text.size(), false, false),
                  text.indexOf(what, from, Qt::CaseInsensitive))
            << text.toStdString() << " / " << what.toStdString() << " from " << from;
    }
}

TEST_F(TextRangeTest, ParagraphAndLineBreaksInReplacementsAndMatches)
{
    auto pres = open(oneShape(p(r("one two", " b=\"1\""), "<a:pPr algn=\"ctr\"/>") + p(r("three"))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    ASSERT_TRUE(text->Replace(QStringLiteral(" "), QStringLiteral("\r"), 0, false, false));
    EXPECT_EQ(text->Text(), QStringLiteral("one\rtwo\rthree"));
    ASSERT_TRUE(text->Replace(QStringLiteral("two\rth"), QStringLiteral("2\vth"), 0, false, false));
    EXPECT_EQ(text->Text(), QStringLiteral("one\r2\vthree"));
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml"}));
    EXPECT_EQ(savedRuns(path("deck.pptx")),
              (std::vector<RunInfo>{{"one", "b=1;", 0}, {"2", "b=1;", 1}, {"th", "b=1;", 1}, {"ree", "", 1}}));
    const std::string xml = entry(path("deck.pptx"), "ppt/slides/slide1.xml");
    // The new paragraph keeps the paragraph properties; the line break is a real one.
    EXPECT_NE(xml.find("<a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>2</a:t></a:r><a:br>"),
              std::string::npos)
        << xml;
    auto again = reopen();
    EXPECT_EQ(textOf(again->Slides()->Item(1), 1)->Text(), QStringLiteral("one\r2\vthree"));
}

TEST_F(TextRangeTest, FieldTextIsNeverChanged)
{
    auto pres = open(oneShape(p(r("Page ") + "<a:fld id=\"{1}\" type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>3</a:t></a:fld>"
                                + r(" of 3"))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    EXPECT_EQ(countFinds(text, QStringLiteral("3"), false, false), 2);
    // The field's "3" is skipped; the run's "3" is replaced.
    auto done = text->Replace(QStringLiteral("3"), QStringLiteral("three"), 0, false, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Start(), 11);
    EXPECT_EQ(text->Text(), QStringLiteral("Page 3 of three"));
    EXPECT_EQ(text->Replace(QStringLiteral("e 3"), QStringLiteral("x"), 0, false, false), nullptr);
}

TEST_F(TextRangeTest, WhiteSpaceIsKeptAndForbiddenCharactersAreDroppedAndLogged)
{
    QTemporaryDir logDir;
    SetErrorLogFolder(logDir.path());
    auto pres = open(oneShape(p(r("A") + r("   ", " b=\"1\"") + r("B"))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    EXPECT_EQ(text->Text(), QStringLiteral("A   B"));
    auto done = text->Replace(QStringLiteral("A"), QStringLiteral("C\x01" "D\uFFFF"), 0, false, false);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Length(), 2);
    EXPECT_EQ(text->Text(), QStringLiteral("CD   B"));
    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml"}));
    EXPECT_EQ(textOf(reopen()->Slides()->Item(1), 1)->Text(), QStringLiteral("CD   B"));
    QFile log(logDir.filePath(QStringLiteral("Errors.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("dropped")));
    SetErrorLogFolder(QString());
}

TEST_F(TextRangeTest, NoOccurrenceAfterTheGivenPositionGivesNoRange)
{
    auto pres = open(oneShape(p(r("abc abc"))));
    auto text = textOf(pres->Slides()->Item(1), 1);
    EXPECT_EQ(text->Find(QStringLiteral("abc"), 5, false, false), nullptr);
    EXPECT_EQ(text->Find(QStringLiteral("abc"), 100, false, false), nullptr);
    EXPECT_EQ(text->Replace(QStringLiteral("zzz"), QStringLiteral("y"), 0, false, false), nullptr);
    EXPECT_EQ(text->Find(QStringLiteral("abc"), 4, false, false)->Start(), 5);
}

// Replacements inside one run are written in place; what every range of the
// part reads afterwards (positions of later runs, paragraphs and fields, the
// text of another shape) must be what reading the saved file gives.
TEST_F(TextRangeTest, InPlaceEditsKeepEveryRangeOfThePartCurrent)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p(r("one Acme ", " b=\"1\"") + r("two Acme")) + p(r("Acme ") +
                                          "<a:fld id=\"{1}\" type=\"slidenum\"><a:rPr lang=\"en-US\"/><a:t>7</a:t></a:fld>"
                                          + r(" Acme end")))
                           + textBox(3, p(r("other Acme")))});
    auto pres = open(spec);
    auto first = textOf(pres->Slides()->Item(1), 1);
    auto second = textOf(pres->Slides()->Item(1), 2);
    EXPECT_EQ(second->Text(), QStringLiteral("other Acme")); // read before the edits of the first shape
    auto early = first->Find(QStringLiteral("end"), 0, false, false);
    ASSERT_TRUE(early);

    EXPECT_EQ(replaceAll(first, QStringLiteral("Acme"), QStringLiteral("Zenith Corp")), 4);
    const QString expected = QStringLiteral("one Zenith Corp two Zenith Corp\rZenith Corp 7 Zenith Corp end");
    EXPECT_EQ(first->Text(), expected);
    auto end = first->Find(QStringLiteral("end"), 0, false, false);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Start(), expected.indexOf(QStringLiteral("end")) + 1);
    EXPECT_EQ(second->Text(), QStringLiteral("other Acme"));
    // Shorter, then across two runs (elements change), then inside a run again.
    EXPECT_EQ(replaceAll(first, QStringLiteral("Zenith Corp"), QStringLiteral("Z")), 4);
    ASSERT_TRUE(first->Replace(QStringLiteral("Z two"), QStringLiteral("Y"), 0, false, false));
    ASSERT_TRUE(second->Replace(QStringLiteral("Acme"), QStringLiteral("Q"), 0, false, false));
    ASSERT_TRUE(first->Replace(QStringLiteral("one"), QStringLiteral("1"), 0, false, false));
    EXPECT_EQ(first->Text(), QStringLiteral("1 Y Z\rZ 7 Z end"));
    EXPECT_EQ(early->Text(), first->Text().mid(early->Start() - 1, 3)); // a range keeps its place, reads afresh
    EXPECT_EQ(first->Find(QStringLiteral("7"), 0, false, false)->Start(), 9);

    pres->Save();
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml"}));
    EXPECT_EQ(savedRuns(path("deck.pptx")),
              (std::vector<RunInfo>{{"1 Y", "b=1;", 0}, {" Z", "", 0}, {"Z ", "", 1}, {" Z end", "", 1}}));
    auto again = reopen();
    EXPECT_EQ(textOf(again->Slides()->Item(1), 1)->Text(), QStringLiteral("1 Y Z\rZ 7 Z end"));
    EXPECT_EQ(textOf(again->Slides()->Item(1), 2)->Text(), QStringLiteral("other Q"));
}

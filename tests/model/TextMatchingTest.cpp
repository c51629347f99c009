/*
 * Tests text matching in SearchFunctions from three sides. A table of FindandReplace cases covers
 * plain and whole-word search, case folding, exact counting and search-only runs. A short test
 * covers ReplaceWord's start and count arguments. A last test checks that the same whole-word rule
 * gives the same text and count in a plain string and inside a text box of a pptx that fixturedeck
 * writes and pp opens. While a row runs, YieldBound is installed as the yield handler, so a
 * matcher that never ends throws after a fixed number of yields instead of hanging the suite.
 */
#include "General.h"
#include "SearchFunctions.h"

#include "DeckBuilder.h"
#include "presentation/PowerPoint.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A count of -1 means nothing was found. Without requiredCount, a plain search reports 1 after the
// first hit but still replaces every one.
struct Case {
    const char* name;
    QString text;
    QString find;
    QString replace;
    bool wholeWord;
    bool matchCase;
    bool requiredCount;
    int32_t count;   // as FindandReplace reports it
    QString result;  // the text it returns
    bool isReplace = true; // false: a search run, which counts and keeps the text
};

// Ends a matcher that does not stop: each row needs only a few yields.
struct YieldBound : YieldHandler {
    int left = 1000;
    YieldBound() { SetYieldHandler(this); }
    // Clearing the handler keeps later code from yielding into a destroyed object.
    ~YieldBound() override { SetYieldHandler(nullptr); }
    void DoEvents() override
    {
        // The decrement comes first, so the 1001st yield throws; after a normal row, left is still
        // 0 or more, which the test checks.
        if (--left < 0)
            throw std::runtime_error("the matcher does not stop");
    }
    void SleepAndDoEvents() override { DoEvents(); }
};

std::shared_ptr<FindAndReplaceItem> item(const Case& c)
{
    // Each item gets its own OptionSetting from the row's flags and has no project back reference.
    auto it = std::make_shared<FindAndReplaceItem>();
    it->FindWhat = c.find;
    it->ReplaceWith = c.replace;
    it->OptionSetting->MatchWholeWord = c.wholeWord;
    it->OptionSetting->MatchCase = c.matchCase;
    return it;
}

} // namespace

TEST(TextMatchingTest, FindandReplaceTable)
{
    const QString cats = "cat, concatenate cat9 cat_x Cats";
    const Case cases[] = {
        {"plain counts without overlap", "aaaa", "aa", "b", false, false, true, 2, "bb"},
        {"plain stops at one without exact counts", "x a x a x a", "a", "b", false, false, false, 1, "x b x b x b"},
        {"plain counts all with exact counts", "x a x a x a", "a", "b", false, false, true, 3, "x b x b x b"},
        {"whole word always counts all", "x a x a x a", "a", "b", true, false, false, 3, "x b x b x b"},
        {"whole word boundaries", cats, "cat", "dog", true, true, true, 3, "dog, concatenate dog9 dog_x Cats"},
        {"whole word, case off", cats, "CAT", "dog", true, false, true, 3, "dog, concatenate dog9 dog_x Cats"},
        {"whole word, case on", cats, "CAT", "dog", true, true, true, -1, cats},
        {"plain, case off", "CAT cat", "cat", "x", false, false, true, 2, "x x"},
        {"plain, case on", "CAT cat", "cat", "x", false, true, true, 1, "CAT x"},
        // The first and last letter of each case fold; the characters just outside them do not.
        {"plain, case off, first and last letters", "PIZZA pizza AZ az", "Az", "x", false, false, true, 2,
         "PIZZA pizza x x"},
        {"plain, case off, 'z' against 'Z'", "PIZZA", "pizza", "x", false, false, true, 1, "x"},
        {"plain, case off, 'A' against 'a'", "banana", "BANANA", "x", false, false, true, 1, "x"},
        {"whole word, case off, first and last letters", "zebra AZ Zebra", "ZEBRA", "x", true, false, true, 2,
         "x AZ x"},
        {"case off, '@' and '[' are not '`' and '{'", "@{ `[ `{", "`{", "x", false, false, true, 1, "@{ `[ x"},
        {"case off, '`' and '{' are not '@' and '['", "`[ @{ @[", "@[", "x", false, false, true, 1, "`[ @{ x"},
        {"whole word at the very end", "the cat", "cat", "dog", true, false, true, 1, "the dog"},
        {"inserted text not searched again (plain)", "banana", "a", "aa", false, true, true, 3, "baanaanaa"},
        {"inserted text not searched again (word)", "a b a", "a", "aa", true, true, true, 2, "aa b aa"},
        {"replacement holding the word", "a b a", "a", "a a", true, true, true, 2, "a a b a a"},
        {"replacement holding the word, counted", "a b a", "a", "a a", true, true, true, 2, "a b a", false},
        {"nothing found", "hello", "xyz", "q", false, false, true, -1, "hello"},
        {"nothing found, whole word", "hello", "xyz", "q", true, false, true, -1, "hello"},
        {"accented neighbour is a letter", QString::fromUtf8("für f"), "f", "g", true, true, true, 1,
         QString::fromUtf8("für g")},
        {"accent after the word", QString::fromUtf8("café caf"), "caf", "x", true, true, true, 1,
         QString::fromUtf8("café x")},
        {"other scripts are letters", QString::fromUtf8("Δcat catж cat"), "cat", "x", true, true, true, 1,
         QString::fromUtf8("Δcat catж x")},
        {"combining mark is part of the word", QString::fromUtf8("cafe\u0301 cafe"), "cafe", "x", true, true, true, 1,
         QString::fromUtf8("cafe\u0301 x")},
        {"hyphen and digits are boundaries", QString::fromUtf8("über-all 2über"), QString::fromUtf8("über"), "x",
         true, true, true, 2, "x-all 2x"},
        {"empty find keeps the text", "abc", "", "x", false, false, true, -1, "abc"},
        {"empty find keeps the text (word)", "abc", "", "x", true, false, true, -1, "abc"},
    };
    for (const auto& c : cases) {
        // A fresh SearchFunctions for every row keeps counters and the current item from carrying
        // over between rows.
        SearchFunctions sf;
        sf.IsRequiredCount = c.requiredCount;
        auto it = item(c);
        sf.SetCurrentItem(it);
        // The seed 12345 shows that even a row with no match writes the count, as -1.
        int32_t count = 12345;
        YieldBound bound;
        // A worked row: "aaaa" with "aa" matches at offsets 0 and 2 without overlap, giving 2 and
        // "bb". In "banana" with "aa" for "a", the inserted a's are never searched again, giving
        // 3. With isReplace false the count is taken but the text comes back unchanged.
        const QString out = sf.FindandReplace(count, *it, c.text, c.isReplace);
        EXPECT_GE(bound.left, 0) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(out, c.result) << c.name;
    }
}

TEST(TextMatchingTest, ReplaceWordHonoursStartAndCount)
{
    SearchFunctions sf;
    int32_t n = -1;
    // In "a a a" the words start at 1, 3 and 5; a start of 2 skips the first one, and a count of
    // -1 replaces all the rest, so 2 are replaced.
    EXPECT_EQ(sf.ReplaceWord("a a a", "a", "b", 2, -1, 0, n), "a b b");
    EXPECT_EQ(n, 2);
    n = -1;
    // A start of 0 searches from the beginning, and a count of 1 stops after the first
    // replacement.
    EXPECT_EQ(sf.ReplaceWord("a a a", "a", "b", 0, 1, 0, n), "b a a");
    EXPECT_EQ(n, 1);
    n = 77; // left untouched when nothing is replaced
    // "a" in "abc" is followed by a letter, so it is no whole word; nothing changes, and n keeps
    // its old value.
    EXPECT_EQ(sf.ReplaceWord("abc", "a", "b", 1, -1, 0, n), "abc");
    EXPECT_EQ(n, 77);
}

namespace {

// Every whole-word replacement of `find` in `text` by "#" inside a text box;
// the text after it and the number replaced.
std::pair<QString, int32_t> replaceInShape(const QString& folder, const QString& text, const QString& find)
{
    // Writes a deck with one slide holding one text box, then reopens it through pp so the
    // matching runs on document text.
    fixturedeck::DeckSpec spec;
    fixturedeck::SlideSpec slide;
    slide.textBoxes = {text};
    spec.slides.append(slide);
    const QString path = folder + QStringLiteral("/words.pptx");
    fixturedeck::Write(path, spec);
    auto app = pp::Application::Create();
    auto pres = app->Presentations()->Open(path, false, false, false);
    std::shared_ptr<pp::TextRange> box;
    // The shape is picked by its text, because other shapes on the slide may also have text
    // frames.
    for (int i = 1; i <= pres->Slides()->Item(1)->Shapes()->Count() && !box; ++i) {
        auto shape = pres->Slides()->Item(1)->Shapes()->Item(i);
        if (shape->HasTextFrame() && shape->TextFrame()->TextRange()->Text() == text)
            box = shape->TextFrame()->TextRange();
    }
    if (!box)
        return {QStringLiteral("no text box holds the text"), -2};
    int32_t replaced = 0;
    int32_t after = 0;
    // Replace returns null once no match is left. Moving after to the end of the replaced range
    // makes the next search start past the inserted "#".
    while (auto r = box->Replace(find, QStringLiteral("#"), after, true, true)) {
        ++replaced;
        after = r->Start() + r->Length() - 1;
    }
    const QString out = box->Text();
    pres->Close();
    return {out, replaced};
}

} // namespace

// One word rule serves the string matchers and the matching inside shapes:
// the same cases give the same answers through both.
TEST(TextMatchingTest, WordRuleInStringsAndDocumentText)
{
    const struct {
        const char* name;
        QString text;
        QString find;
        int32_t count;
        QString result;
    } cases[] = {
        {"blanks and punctuation", "cat, cat.", "cat", 2, "#, #."},
        {"letters join", "concatenate cats cat", "cat", 1, "concatenate cats #"},
        {"digits, underscore and hyphen are boundaries", "cat9 cat_x x-cat", "cat", 3, "#9 #_x x-#"},
        {"first and last letters join, their neighbours do not", "acat catz Zcat catA @cat[ `cat{", "cat", 2,
         "acat catz Zcat catA @#[ `#{"},
        {"accented letter", QString::fromUtf8("für f"), "f", 1, QString::fromUtf8("für #")},
        {"other scripts", QString::fromUtf8("Δcat catж cat"), "cat", 1, QString::fromUtf8("Δcat catж #")},
        {"combining mark", QString::fromUtf8("cafe\u0301 cafe"), "cafe", 1, QString::fromUtf8("cafe\u0301 #")},
        // Letters written as two UTF-16 units: judged as one character.
        {"letter beyond the basic plane before", QString::fromUcs4(U"\U0001D400cat cat"), "cat", 1,
         QString::fromUcs4(U"\U0001D400cat #")},
        {"letter beyond the basic plane after", QString::fromUcs4(U"cat\U00010400 cat"), "cat", 1,
         QString::fromUcs4(U"cat\U00010400 #")},
        {"symbol beyond the basic plane", QString::fromUcs4(U"\U0001F600cat\U0001F600"), "cat", 1,
         QString::fromUcs4(U"\U0001F600#\U0001F600")},
    };
    // One folder serves every case; each call writes words.pptx over the previous one.
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchFunctions sf;
        int32_t n = 0;
        // A start of 1 and a count of -1 replace every whole-word match in the string. The same
        // text then goes through the shape path, and both must agree.
        EXPECT_EQ(sf.ReplaceWord(c.text, c.find, QStringLiteral("#"), 1, -1, 0, n), c.result) << "string";
        EXPECT_EQ(n, c.count) << "string";
        const auto [text, replaced] = replaceInShape(dir.path(), c.text, c.find);
        EXPECT_EQ(text, c.result) << "shape";
        EXPECT_EQ(replaced, c.count) << "shape";
    }
}

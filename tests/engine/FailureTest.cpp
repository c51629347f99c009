// Failures inside the processing of one presentation, provoked through a small
// stand-in for the presentation layer (a real package does not fail on cue).
#include "SearchFunctions.h"
#include "TestSupport.h"
#include "presentation/PowerPoint.h"

using namespace enginetest;

namespace {

// One text whose Replace fails after a given number of replacements.
class FakeRange : public pp::TextRange {
public:
    QString text;
    int failAfter = -1; // replacements before the failure; -1 never
    // Counts successful replacements and is compared with failAfter before each new one.
    int replaced = 0;
    // Positions are 1-based: Find and Replace return p + 1 for the 0-based index p that indexOf
    // gives.
    int32_t start = 1;
    int32_t length = 0;

    QString Text() const override { return text; }
    int32_t Start() const override { return start; }
    int32_t Length() const override { return length; }
    std::shared_ptr<pp::TextRange> Find(const QString& what, int32_t after, bool, bool) override
    {
        // The position argument goes to indexOf as a 0-based start index. Matching ignores case,
        // and both bool flags are ignored.
        const qsizetype p = text.indexOf(what, after, Qt::CaseInsensitive);
        if (p < 0)
            return nullptr;
        auto r = std::make_shared<FakeRange>();
        r->start = static_cast<int32_t>(p) + 1;
        r->length = static_cast<int32_t>(what.size());
        return r;
    }
    std::shared_ptr<pp::TextRange> Replace(const QString& what, const QString& with, int32_t after, bool,
                                           bool) override
    {
        const qsizetype p = text.indexOf(what, after, Qt::CaseInsensitive);
        if (p < 0)
            return nullptr;
        // The limit is checked only after a match is found. With failAfter 2 on "a a a a", the
        // first two calls succeed, and the third throws while "a a" is still left.
        if (failAfter >= 0 && replaced >= failAfter)
            throw VbError(-2147467259, QStringLiteral("The text cannot be changed"));
        // The text changes in place, so later calls see the earlier replacements.
        text.replace(p, what.size(), with);
        ++replaced;
        auto r = std::make_shared<FakeRange>();
        r->start = static_cast<int32_t>(p) + 1;
        r->length = static_cast<int32_t>(with.size());
        return r;
    }
};

class FakeFrame : public pp::TextFrame {
public:
    // The frame holds one range for good, so a test can read the changed text after processing.
    std::shared_ptr<FakeRange> range = std::make_shared<FakeRange>();
    std::shared_ptr<pp::TextRange> TextRange() override { return range; }
};

class FakeShape : public pp::Shape {
public:
    int32_t type = pp::ShapeType::Placeholder;
    std::shared_ptr<FakeFrame> frame = std::make_shared<FakeFrame>();
    QString Name() const override { return QStringLiteral("Shape"); }
    int32_t Type() const override { return type; }
    bool HasTextFrame() const override { return true; }
    std::shared_ptr<pp::TextFrame> TextFrame() override { return frame; }
    // Asking for link details always throws InvalidRequest, as for a shape that is not linked.
    std::shared_ptr<pp::LinkFormat> LinkFormat() override
    {
        throw VbError(pp::Err::InvalidRequest, QStringLiteral("not linked"));
    }
};

class FakeShapes : public pp::ShapeCollection {
public:
    std::vector<std::shared_ptr<FakeShape>> shapes;
    int32_t Count() const override { return static_cast<int32_t>(shapes.size()); }
    // Item is 1-based. at() throws std::out_of_range for an index outside 1..Count.
    std::shared_ptr<pp::Shape> Item(int32_t i) const override { return shapes.at(static_cast<size_t>(i - 1)); }
};

class FakeSlide : public pp::Slide {
public:
    std::shared_ptr<FakeShapes> shapes = std::make_shared<FakeShapes>();
    std::shared_ptr<pp::ShapeCollection> Shapes() override { return shapes; }
    // Every slide part other than its shapes throws, so the shape text is the only text to search.
    // Headers and footers throw InvalidRequest, and the others throw error 5.
    std::shared_ptr<pp::HeadersFooters> HeadersFooters() override
    {
        throw VbError(pp::Err::InvalidRequest, QStringLiteral("no footer"));
    }
    std::shared_ptr<pp::NotesPage> NotesPage() override { throw VbError(5, QStringLiteral("no notes")); }
    std::shared_ptr<pp::HyperlinkCollection> Hyperlinks() override { throw VbError(5, QStringLiteral("no links")); }
    std::shared_ptr<pp::Design> Design() override { throw VbError(5, QStringLiteral("no design")); }
};

class FakeSlides : public pp::SlideCollection {
public:
    std::vector<std::shared_ptr<FakeSlide>> slides;
    int32_t Count() const override { return static_cast<int32_t>(slides.size()); }
    std::shared_ptr<pp::Slide> Item(int32_t i) const override { return slides.at(static_cast<size_t>(i - 1)); }
};

class FakePresentation : public pp::Presentation {
public:
    std::shared_ptr<FakeSlides> slides = std::make_shared<FakeSlides>();
    // saves and closes let the tests check whether processing saved the document and whether it
    // closed it.
    int saves = 0;
    int closes = 0;
    QString FullName() const override { return QStringLiteral("fake.pptx"); }
    std::shared_ptr<pp::SlideCollection> Slides() override { return slides; }
    std::shared_ptr<pp::DesignCollection> Designs() override { throw VbError(5, QStringLiteral("no designs")); }
    std::shared_ptr<pp::Master> NotesMaster() override { throw VbError(5, QStringLiteral("no notes master")); }
    std::shared_ptr<pp::Master> HandoutMaster() override { throw VbError(5, QStringLiteral("no handout")); }
    std::shared_ptr<pp::DocumentProperties> BuiltInDocumentProperties() override
    {
        throw VbError(5, QStringLiteral("no properties"));
    }
    std::shared_ptr<pp::DocumentProperties> CustomDocumentProperties() override
    {
        // This number differs from the other properties' error, and
        // FailedProcessingClosesWithoutSaving expects it back from ProcessFile unchanged.
        throw VbError(-2147467259, QStringLiteral("Custom properties unavailable"));
    }
    void Save() override { ++saves; }
    void Close() override { ++closes; }
    void UpdateLinks() override {}
};

struct Fixture {
    std::shared_ptr<FakePresentation> pres = std::make_shared<FakePresentation>();
    std::shared_ptr<FakeShape> shape = std::make_shared<FakeShape>();
    SearchFunctions engine;
    std::shared_ptr<FindAndReplaceItem> item = std::make_shared<FindAndReplaceItem>();

    Fixture()
    {
        auto slide = std::make_shared<FakeSlide>();
        slide->shapes->shapes.push_back(shape);
        pres->slides->slides.push_back(slide);
        shape->frame->range->text = QStringLiteral("a a a a");
        item->FindWhat = QStringLiteral("a");
        item->ReplaceWith = QStringLiteral("b");
        auto items = std::make_shared<FindAndReplaceItems>();
        // options() reads the settings through mItems->Item(1), the entry that Add created, and
        // does not read them through item.
        items->Add(item->FindWhat, item->ReplaceWith, item->OptionSetting, nullptr);
        engine.mItems = items;
        engine.xPresentation = pres;
        engine.mIsFindOnly = false;
        // The engine is set to replace, not find only, and to keep counts, so the returned record
        // holds the number replaced.
        engine.IsRequiredCount = true;
    }
    OptionSetting& options() { return *engine.mItems->Item(1)->OptionSetting; }
};

} // namespace

TEST(FailureTest, ReplacementsBeforeAFailureAreCounted)
{
    Scratch s;
    Fixture f;
    f.shape->frame->range->failAfter = 2;
    f.options().InSlides = true;
    auto record = f.engine.ProcessFile(QString(), QString());
    ASSERT_TRUE(record);
    // Two replacements reached the text before the failure: they count, and the
    // document is reported as changed and saved.
    EXPECT_EQ(f.shape->frame->range->text, QStringLiteral("b b a a"));
    // "b b a a" holds two replacements, and Slides_Replaced reports 2 of them.
    EXPECT_EQ(record->Item(1)->Slides_Replaced(), 2);
    EXPECT_EQ(record->FileStausAfterProcess, 1);
    EXPECT_EQ(f.pres->saves, 1);
    EXPECT_EQ(f.pres->closes, 1);
    ASSERT_EQ(s.log().size(), 1);
    // Processing goes on past the failure: the error is logged, not raised, which is why the
    // document is saved.
    EXPECT_TRUE(s.log().at(0).contains(QStringLiteral("in procedure SearchFunction at Line No. 30")));
}

TEST(FailureTest, FailedProcessingClosesWithoutSaving)
{
    Scratch s;
    Fixture f;
    f.options().InSlides = true;
    // Slides are processed first, and the custom properties then throw. This makes the slides
    // changed in memory before the failure.
    f.options().InCustomProperties = true;
    try {
        f.engine.ProcessFile(QString(), QString());
        FAIL() << "ProcessFile did not raise";
    } catch (const VbError& e) {
        // The error number passes up unchanged through both procedures, while each procedure wraps
        // the text it received.
        EXPECT_EQ(e.number(), -2147467259);
        // ProcessFile's text holds the walker's text inside its parentheses.
        EXPECT_EQ(e.description(),
                  QStringLiteral("Error -2147467259 (Error -2147467259 (Custom properties unavailable) in procedure "
                                 "CustomProperties  at Line No. 10 of Class Module SearchFunctions) in procedure "
                                 "ProcessFile at Line No. 40 of Class Module SearchFunctions"));
    }
    // The slides were changed in memory, but nothing of it may reach the file.
    EXPECT_EQ(f.pres->saves, 0);
    EXPECT_EQ(f.pres->closes, 1);
    // Walkers raise, they do not log.
    EXPECT_TRUE(s.log().isEmpty());
}

TEST(FailureTest, ItemWithoutOptionsFails)
{
    Scratch s;
    Fixture f;
    f.engine.mItems->Item(1)->OptionSetting = nullptr;
    // With no OptionSetting, ProcessFile raises, and the document is still closed without being
    // saved.
    EXPECT_THROW(f.engine.ProcessFile(QString(), QString()), VbError);
    EXPECT_EQ(f.pres->saves, 0);
    EXPECT_EQ(f.pres->closes, 1);
}

// Decks the presentation fuzz target found faults with, each reduced to the
// change of a sound deck that shows it. Every one must open, take a
// replacement in every text, save, and read back what was written.
#include "TestSupport.h"

#include <functional>

using namespace deck;

namespace {

DeckSpec widgetDeck()
{
    DeckSpec spec;
    MasterSpec m;
    m.name = "Widget master";
    m.shapes = placeholder(2, "hdr", p(r("Master Widget header"))) + textBox(3, p(r("Widget on every slide")));
    m.titleLayoutShapes = placeholder(2, "ctrTitle", p(r("Widget title")));
    spec.masters = {m};
    spec.slides.push_back({placeholder(2, "title", p(r("Widget launch"))), {}, textBox(2, p(r("Widget notes")))});
    spec.slides.push_back({textBox(2, p(r("More Widget")))});
    spec.slides.back().titleLayout = true;
    spec.notesMaster = placeholder(2, "hdr", p(r("Widget notes header")));
    return spec;
}

// Every text of the slides, their notes, the masters and the title masters, in one order.
std::string texts(pp::Presentation& pres)
{
    QStringList out;
    const auto of = [&](const std::shared_ptr<pp::ShapeCollection>& shapes) {
        for (int32_t i = 1; i <= shapes->Count(); ++i)
            if (shapes->Item(i)->HasTextFrame())
                out << shapes->Item(i)->TextFrame()->TextRange()->Text();
    };
    for (int32_t s = 1; s <= pres.Slides()->Count(); ++s) {
        auto slide = pres.Slides()->Item(s);
        of(slide->Shapes());
        of(slide->NotesPage()->Shapes());
        of(slide->Design()->SlideMaster()->Shapes());
    }
    for (int32_t d = 1; d <= pres.Designs()->Count(); ++d) {
        auto design = pres.Designs()->Item(d);
        of(design->SlideMaster()->Shapes());
        if (design->HasTitleMaster())
            of(design->TitleMaster()->Shapes());
    }
    of(pres.NotesMaster()->Shapes());
    return out.join(QLatin1Char('|')).toStdString();
}

void replaceIn(const std::shared_ptr<pp::ShapeCollection>& shapes, const QString& what, const QString& with)
{
    for (int32_t i = 1; i <= shapes->Count(); ++i) {
        if (!shapes->Item(i)->HasTextFrame())
            continue;
        auto range = shapes->Item(i)->TextFrame()->TextRange();
        int32_t after = 0;
        while (auto done = range->Replace(what, with, after, true))
            after = done->Start() - 1 + done->Length();
    }
}

// One replacement reaches the masters through each slide, another through
// the first design only: two ways to one master must change one part.
void replaceEverywhere(pp::Presentation& pres)
{
    for (int32_t s = 1; s <= pres.Slides()->Count(); ++s) {
        auto slide = pres.Slides()->Item(s);
        for (auto shapes : {slide->Shapes(), slide->NotesPage()->Shapes(), slide->Design()->SlideMaster()->Shapes()})
            replaceIn(shapes, QStringLiteral("Widget"), QStringLiteral("Gadget"));
    }
    auto design = pres.Designs()->Item(1);
    replaceIn(design->SlideMaster()->Shapes(), QStringLiteral("e"), QStringLiteral("E"));
    if (design->HasTitleMaster())
        replaceIn(design->TitleMaster()->Shapes(), QStringLiteral("e"), QStringLiteral("E"));
    replaceIn(pres.NotesMaster()->Shapes(), QStringLiteral("e"), QStringLiteral("E"));
}

class FuzzRegressionTest : public DeckTest {};

TEST_F(FuzzRegressionTest, DecksTheFuzzerFoundFaultsWithKeepEveryReplacement)
{
    struct Case {
        const char* name;
        std::function<void(Entries&)> change;
        int32_t designs; // how many designs the deck has
    };
    const std::vector<Case> cases{
        // Part names are compared without regard to case: a relationship that
        // spells the master's folder differently reached the same zip entry as
        // a second part, and at the save one copy overwrote the other's changes.
        {"part named in another case",
         [](Entries& e) { edit(e, "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "slideMasters", "slideMAsters"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mEntries = build(widgetDeck());
        c.change(mEntries);
        const QString file = path(QStringLiteral("regression.pptx"));
        writeZip(file, mEntries);
        auto pres = mApp->Presentations()->Open(file, false, false, false);
        EXPECT_EQ(pres->Designs()->Count(), c.designs);
        replaceEverywhere(*pres);
        const std::string written = texts(*pres);
        EXPECT_NE(written.find("MastEr GadgEt hEadEr"), std::string::npos) << written;
        pres->Save();
        pres->Close();
        auto again = mApp->Presentations()->Open(file, true, false, false);
        EXPECT_EQ(texts(*again), written);
        EXPECT_EQ(again->Designs()->Count(), c.designs);
        again->Close();
    }
}

// A run whose a:t holds an element (here a hyperlink) besides its text: the
// rewritten text drops the element, so the slide's hyperlinks must be read
// again, not taken from before the change.
TEST_F(FuzzRegressionTest, AnElementInsideARunsTextIsAChangeOfElements)
{
    DeckSpec spec;
    spec.slides.push_back({textBox(2, p("<a:r><a:rPr lang=\"en-US\"/><a:t>Widget<a:hlinkClick r:id=\"rIdH\"/> box</a:t></a:r>"))
                               + textBox(3, p(r("web", "", "<a:hlinkClick r:id=\"rIdW\"/>"))),
                           {{"rIdH", "hyperlink", "http://inner.example/", true},
                            {"rIdW", "hyperlink", "http://widget.example/", true}}});
    auto pres = open(spec);
    auto slide = pres->Slides()->Item(1);
    ASSERT_EQ(slide->Hyperlinks()->Count(), 2);
    replaceIn(slide->Shapes(), QStringLiteral("Widget"), QStringLiteral("Gadget"));
    auto links = slide->Hyperlinks();
    QStringList written;
    for (int32_t i = 1; i <= links->Count(); ++i)
        written << links->Item(i)->Address();
    EXPECT_EQ(textOf(slide, 1)->Text(), QStringLiteral("Gadget box"));
    pres->Save();
    auto again = reopen();
    auto savedLinks = again->Slides()->Item(1)->Hyperlinks();
    QStringList read;
    for (int32_t i = 1; i <= savedLinks->Count(); ++i)
        read << savedLinks->Item(i)->Address();
    EXPECT_EQ(read.join(QLatin1Char('|')).toStdString(), written.join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(textOf(again->Slides()->Item(1), 1)->Text(), QStringLiteral("Gadget box"));
}

} // namespace

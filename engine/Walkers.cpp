// The location walkers: each visits one of the 14 search locations of the open
// presentation for the current item and returns its count there.
#include "SearchFunctions.h"

#include "General.h"
#include "presentation/PowerPoint.h"

#include <initializer_list>

namespace {

// Builds the ProcInfo each walker's Trap reports under. The flag is passed on as ProcInfo's last
// field.
ProcInfo walker(const char* name, bool twoBlanks = false)
{
    return ProcInfo{QString::fromUtf8(name), ObjectKind::ClassModule, QStringLiteral("SearchFunctions"), twoBlanks};
}

bool accepts(int32_t type, std::initializer_list<int32_t> types)
{
    for (int32_t t : types)
        if (t == type)
            return true;
    return false;
}

// The shape types holding text that the notes and master walks accept. The slide walks split
// placeholders from autoshapes and text boxes.
constexpr std::initializer_list<int32_t> kAnyText = {pp::ShapeType::Placeholder, pp::ShapeType::AutoShape,
                                                     pp::ShapeType::TextBox};

} // namespace

// In a replace run every occurrence is replaced, whatever IsRequiredCount says. In a find-only
// run, without IsRequiredCount, the loop stops at the first one, so the count is at most 1.
int32_t SearchFunctions::SearchFunction(const std::shared_ptr<pp::TextRange>& range)
{
    Trap trap(walker("SearchFunction"));
    int32_t count = 0;
    try {
        trap.line = 10;
        int32_t after = 0;
        if (mIsFindOnly) {
            for (;;) {
                trap.line = 20;
                const auto found = range->Find(mItem->FindWhat, after, mMatchCase != 0, mMatchWholeWord != 0);
                if (!found)
                    break;
                ++count;
                // The next search starts at this occurrence's second character:
                // overlapping occurrences count.
                after = found->Start();
                if (!IsRequiredCount)
                    break;
                Yield(mCPUUsage);
            }
        } else {
            for (;;) {
                trap.line = 30;
                const auto replaced = range->Replace(mItem->FindWhat, mItem->ReplaceWith, after, mMatchCase != 0,
                                                     mMatchWholeWord != 0);
                if (!replaced)
                    break;
                ++count;
                // Go on behind the inserted text: it is never searched again. Its
                // length is the range's own: a CR LF becomes one paragraph break.
                const int32_t start = replaced->Start();
                // For example, a replacement starting at 5 with length 3 makes the next search
                // begin after 7.
                after = start + replaced->Length() - 1;
                Yield(mCPUUsage);
                // A replacement that reports start 0 also ends the loop.
                if (start == 0)
                    break;
            }
        }
    } catch (...) {
        // What was replaced before the failure is in the text: it must be counted.
        trap.log();
    }
    return count;
}

// ---- what the walks read of the document ----

void SearchFunctions::ForgetDocument()
{
    // Drops every cached read, including the document it belongs to. The per-item visited flags
    // are reset by BeginItem, not here.
    mReadFor.reset();
    mSlides.clear();
    mSlidesRead = false;
    mShapeLists.clear();
    mSlideLinks.clear();
    mBuiltinTexts.clear();
    mBuiltinRead = false;
}

void SearchFunctions::ReadingFor()
{
    // Documents are compared by object identity, so reopening gives a new object and a fresh read.
    if (mReadFor != xPresentation) {
        ForgetDocument();
        mReadFor = xPresentation;
    }
}

// The slides are read once per document, 1-based into a 0-based vector. mSlideLinks is sized to
// match, so slide index i addresses both vectors. A negative count reserves nothing.
const std::vector<std::shared_ptr<pp::Slide>>& SearchFunctions::DocumentSlides()
{
    ReadingFor();
    if (!mSlidesRead) {
        const auto slides = xPresentation->Slides();
        const int32_t n = slides->Count();
        std::vector<std::shared_ptr<pp::Slide>> all;
        all.reserve(static_cast<size_t>(std::max(n, 0)));
        for (int32_t i = 1; i <= n; ++i)
            all.push_back(slides->Item(i));
        mSlides = std::move(all);
        mSlideLinks.assign(mSlides.size(), LinkList());
        mSlidesRead = true;
    }
    return mSlides;
}

// Lists are keyed by kind and owner address, so a slide's own shapes and its notes shapes are
// cached apart. The shapes callback runs only when the key is not cached. Each entry keeps the
// shape's type and, for shapes with a text frame, its whole text range.
SearchFunctions::ShapeList& SearchFunctions::ShapeListOf(
    SearchFunctions::ShapeOwner kind, const std::shared_ptr<void>& owner, int slide,
    const std::function<std::shared_ptr<pp::ShapeCollection>()>& shapes)
{
    ReadingFor();
    const auto key = std::make_pair(static_cast<int>(kind), static_cast<const void*>(owner.get()));
    auto it = mShapeLists.find(key);
    if (it != mShapeLists.end())
        return it->second;
    ShapeList list;
    list.owner = owner;
    list.slide = slide;
    const auto collection = shapes();
    const int32_t m = collection->Count();
    for (int32_t j = 1; j <= m; ++j) {
        ShapeEntry e;
        e.shape = collection->Item(j);
        e.type = e.shape->Type();
        if (e.shape->HasTextFrame())
            e.range = e.shape->TextFrame()->TextRange();
        list.shapes.push_back(std::move(e));
    }
    // A std::map keeps references valid when other lists are added later, so callers may hold this
    // ShapeList& while other lists are being built.
    return mShapeLists.emplace(key, std::move(list)).first->second;
}

SearchFunctions::ShapeList& SearchFunctions::SlideShapeList(int slide, SearchFunctions::ShapeOwner kind)
{
    // .at throws for a slide index outside the document's slides.
    const auto& s = DocumentSlides().at(static_cast<size_t>(slide));
    if (kind == NotesShapes)
        return ShapeListOf(kind, s, slide, [&s] { return s->NotesPage()->Shapes(); });
    return ShapeListOf(kind, s, slide, [&s] { return s->Shapes(); });
}

SearchFunctions::ShapeList& SearchFunctions::MasterShapeList(const std::shared_ptr<pp::Master>& master)
{
    // Master lists carry slide -1, so a change in a master never touches a slide's link cache.
    return ShapeListOf(MasterShapes_, master, -1, [&master] { return master->Shapes(); });
}

namespace {

// The text with ASCII letters lowered; false when it holds anything beyond ASCII.
bool asciiLower(const QString& text, QString& lower)
{
    // Lowers only A to Z, so "AbC" becomes "abc". At the first character of 0x80 or above it stops
    // with lower partly written, which KnownText::set then clears.
    lower.resize(text.size());
    QChar* out = lower.data();
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = in[i].unicode();
        if (c >= 0x80)
            return false;
        out[i] = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
    }
    return true;
}

} // namespace

// Marks the text as read, so later items test the cached copy instead of reading the document
// again.
void SearchFunctions::KnownText::set(const QString& t)
{
    text = t;
    ascii = asciiLower(t, lower);
    if (!ascii)
        lower.clear();
    known = true;
}

bool SearchFunctions::MayHold(const KnownText& t) const
{
    // Every matcher finds its occurrences among the case-insensitive ones,
    // whatever its case and word rules. Between ASCII texts that is a plain
    // search of the lowered texts; beyond ASCII, letters such as the Kelvin
    // sign fold onto ASCII ones, so the full comparison decides.
    if (t.ascii && mFindAscii)
        return t.lower.contains(mFindLower);
    return t.text.contains(mItem->FindWhat, Qt::CaseInsensitive);
}

// Every shape text of the list is read again on next use. The slide's link objects are dropped,
// but its cached addresses are kept.
void SearchFunctions::TextsChanged(ShapeList& list)
{
    for (auto& e : list.shapes)
        e.text.known = false;
    // Runs that held a link may have been split or removed.
    if (list.slide >= 0 && static_cast<size_t>(list.slide) < mSlideLinks.size())
        mSlideLinks[static_cast<size_t>(list.slide)].links.reset();
}

// The text is read lazily and cached. A text that fails the quick test costs no call into the text
// range.
int32_t SearchFunctions::MatchShape(ShapeList& list, ShapeEntry& entry)
{
    mShape = entry.shape;
    if (!entry.text.known)
        entry.text.set(entry.range->Text());
    if (!MayHold(entry.text))
        return 0;
    const int32_t count = SearchFunction(entry.range);
    // Nothing replaced, nothing changed: every replacement is counted, also
    // those made before a failure.
    if (!mIsFindOnly && count > 0) {
        // Only this entry's text and its slide's link objects are invalidated; the other shapes
        // keep their cached texts.
        entry.text.known = false;
        if (list.slide >= 0 && static_cast<size_t>(list.slide) < mSlideLinks.size())
            mSlideLinks[static_cast<size_t>(list.slide)].links.reset();
    }
    return count;
}

// ---- the walkers ----

int32_t SearchFunctions::Slides()
{
    Trap trap(walker("Slides"));
    int32_t total = 0;
    try {
        trap.line = 10;
        // The slides' footers are among these placeholders.
        mSlidePlaceholdersDone = true;
        const auto& slides = DocumentSlides();
        for (size_t i = 0; i < slides.size(); ++i) {
            trap.line = 20;
            mSlide = slides[i];
            ShapeList& list = SlideShapeList(static_cast<int>(i), SlideShapes);
            for (auto& e : list.shapes) {
                trap.line = 30;
                // Only placeholders with a text frame count here; autoshapes and text boxes belong
                // to ShapeAndTextboxes.
                if (e.type == pp::ShapeType::Placeholder && e.range)
                    total += MatchShape(list, e);
                Yield(mCPUUsage);
            }
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::Hyperlinks()
{
    Trap trap(walker("Hyperlinks"));
    int32_t total = 0;
    try {
        trap.line = 10;
        const auto& slides = DocumentSlides();
        for (size_t i = 0; i < slides.size(); ++i) {
            trap.line = 20;
            mSlide = slides[i];
            LinkList& known = mSlideLinks[i];
            // On the first visit to a slide in this document, the links and their addresses are
            // read, in the same order.
            if (!known.known) {
                known.links = mSlide->Hyperlinks();
                known.addresses.clear();
                const int32_t m = known.links->Count();
                for (int32_t j = 1; j <= m; ++j) {
                    known.addresses.emplace_back();
                    known.addresses.back().set(known.links->Item(j)->Address());
                }
                known.known = true;
                known.aligned = true;
            }
            // The slide is skipped when none of its known addresses can hold the find text.
            bool mayHold = false;
            for (const KnownText& a : known.addresses)
                mayHold = mayHold || MayHold(a);
            if (!mayHold)
                continue;
            // Held while nothing on the slide changed; after a change, read afresh.
            if (!known.links) {
                known.links = mSlide->Hyperlinks();
                // Re-read link objects may no longer sit at the positions of the cached addresses.
                known.aligned = false;
            }
            const auto links = known.links;
            const int32_t m = links->Count();
            for (int32_t j = 1; j <= m; ++j) {
                trap.line = 30;
                const auto link = links->Item(j);
                const QString address = link->Address();
                // Preset to -1 because the matchers leave the count untouched when nothing is
                // found.
                mCounter = -1;
                const QString result = FindandReplace(mCounter, *mItem, address, true);
                trap.line = 40;
                if (!mIsFindOnly && result != address) {
                    link->SetAddress(result);
                    // What the link now holds, for the next item's quick test.
                    if (known.aligned && static_cast<size_t>(j - 1) < known.addresses.size())
                        known.addresses[static_cast<size_t>(j - 1)].set(link->Address());
                    else
                        known.known = false;
                }
                if (mCounter != -1)
                    total += mCounter;
                Yield(mCPUUsage);
            }
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::ShapeAndTextboxes()
{
    Trap trap(walker("ShapeAndTextboxes", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        const auto& slides = DocumentSlides();
        for (size_t i = 0; i < slides.size(); ++i) {
            trap.line = 20;
            mSlide = slides[i];
            ShapeList& list = SlideShapeList(static_cast<int>(i), SlideShapes);
            for (auto& e : list.shapes) {
                trap.line = 30;
                // Placeholders are left to the Slides walk, so a placeholder is never counted
                // twice.
                if (accepts(e.type, {pp::ShapeType::AutoShape, pp::ShapeType::TextBox}) && e.range)
                    total += MatchShape(list, e);
                Yield(mCPUUsage);
            }
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

// The header of slides has nothing to search: searched, nothing found.
int32_t SearchFunctions::Header() { return 0; }

int32_t SearchFunctions::Footer()
{
    Trap trap(walker("Footer", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        // A slide's footer is its footer placeholder, which the slides location
        // has already counted and replaced for this item.
        if (mSlidePlaceholdersDone)
            return 0;
        // Reached only when Slides did not run for this item, where each slide's footer is matched
        // as a string.
        const auto& slides = DocumentSlides();
        for (size_t i = 0; i < slides.size(); ++i) {
            trap.line = 20;
            mSlide = slides[i];
            std::shared_ptr<pp::HeaderFooter> footer;
            QString text;
            try {
                footer = mSlide->HeadersFooters()->Footer();
                text = footer->Text();
            } catch (const VbError& e) {
                // A slide without a footer adds nothing.
                if (e.number() != pp::Err::InvalidRequest)
                    throw;
                DoEvents();
                continue;
            }
            trap.line = 30;
            int32_t count = -1;
            const QString result = FindandReplace(count, *mItem, text, true);
            if (!mIsFindOnly && result != text) {
                trap.line = 40;
                // The footer is a placeholder shape, so the slide's cached shape texts and link
                // objects are dropped before its text is written.
                TextsChanged(SlideShapeList(static_cast<int>(i), SlideShapes));
                try {
                    footer->SetText(result);
                } catch (const VbError& e) {
                    if (e.number() != pp::Err::InvalidRequest)
                        throw;
                }
            }
            if (count != -1)
                total += count;
            DoEvents();
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::BuiltinProperties()
{
    Trap trap(walker("BuiltinProperties", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        ReadingFor();
        const auto props = xPresentation->BuiltInDocumentProperties();
        const int32_t n = props->Count();
        // The cache is rebuilt whenever the property count differs from what was read.
        if (!mBuiltinRead || static_cast<int32_t>(mBuiltinTexts.size()) != n) {
            mBuiltinTexts.assign(static_cast<size_t>(std::max(n, 0)), PropertyText());
            mBuiltinRead = true;
        }
        for (int32_t i = 1; i <= n; ++i) {
            trap.line = 20;
            PropertyText& known = mBuiltinTexts[static_cast<size_t>(i - 1)];
            std::shared_ptr<pp::DocumentProperty> prop;
            // The property object is fetched only when its value must be read. A property already
            // marked unreadable is known, so later items do not try it again.
            if (!known.value.known) {
                prop = props->Item(i);
                try {
                    known.value.set(prop->Value().toString());
                    known.readable = true;
                } catch (...) {
                    // A value that cannot be read (not held by the package) is skipped.
                    known.value.set(QString());
                    known.readable = false;
                }
            }
            if (!known.readable || !MayHold(known.value)) {
                DoEvents();
                continue;
            }
            if (!prop)
                prop = props->Item(i);
            trap.line = 30;
            const QString text = known.value.text;
            int32_t count = -1;
            const QString result = FindandReplace(count, *mItem, text, true);
            // Written back only when its text changed: an untouched property keeps its type.
            if (!mIsFindOnly && result != text) {
                // Marked unknown, so the next item reads back what the property now holds.
                known.value.known = false;
                try {
                    prop->SetValue(result);
                } catch (...) {
                    // It keeps its value; what was found still counts.
                }
            }
            if (count != -1)
                total += count;
            DoEvents();
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::CustomProperties()
{
    Trap trap(walker("CustomProperties", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        // Custom properties are not cached and get no quick test. Each value is matched as its
        // text and written back as the result string whenever at least one occurrence was found.
        const auto props = xPresentation->CustomDocumentProperties();
        const int32_t n = props->Count();
        for (int32_t i = 1; i <= n; ++i) {
            trap.line = 20;
            const auto prop = props->Item(i);
            const QString text = prop->Value().toString();
            trap.line = 30;
            int32_t count = -1;
            const QString result = FindandReplace(count, *mItem, text, true);
            if (!mIsFindOnly && count >= 1) {
                trap.line = 40;
                prop->SetValue(result);
            }
            if (count != -1)
                total += count;
            DoEvents();
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::Notes()
{
    Trap trap(walker("Notes", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        const auto& slides = DocumentSlides();
        for (size_t i = 0; i < slides.size(); ++i) {
            trap.line = 20;
            mSlide = slides[i];
            // Uses the notes page's shapes, cached separately from the same slide's own shapes.
            ShapeList& list = SlideShapeList(static_cast<int>(i), NotesShapes);
            for (auto& e : list.shapes) {
                trap.line = 30;
                if (accepts(e.type, kAnyText) && e.range)
                    total += MatchShape(list, e);
                Yield(mCPUUsage);
            }
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

// The pause flag chooses Yield(mCPUUsage) after each shape instead of DoEvents.
int32_t SearchFunctions::MasterShapes(const std::shared_ptr<pp::Master>& master, bool pause)
{
    int32_t total = 0;
    ShapeList& list = MasterShapeList(master);
    for (auto& e : list.shapes) {
        if (accepts(e.type, kAnyText) && e.range)
            total += MatchShape(list, e);
        if (pause)
            Yield(mCPUUsage);
        else
            DoEvents();
    }
    return total;
}

// A failure here is not trapped locally and reaches the caller's trap. The master's cached shape
// texts are dropped before each write, since its header and footer are part of its shapes.
int32_t SearchFunctions::MasterHeaderFooter(const std::shared_ptr<pp::Master>& master)
{
    int32_t total = 0;
    const auto hf = master->HeadersFooters();
    for (const auto& part : {hf->Header(), hf->Footer()}) {
        const QString text = part->Text();
        int32_t count = -1;
        const QString result = FindandReplace(count, *mItem, text, true);
        if (!mIsFindOnly && result != text) {
            TextsChanged(MasterShapeList(master));
            part->SetText(result);
        }
        if (count != -1)
            total += count;
    }
    return total;
}

int32_t SearchFunctions::NotesMaster()
{
    Trap trap(walker("NotesMaster", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        const auto master = xPresentation->NotesMaster();
        trap.line = 20;
        total += MasterShapes(master, false);
        // The notes master's header and footer are its header and footer
        // placeholders, just visited with its shapes: they are not matched again.
        mNotesMasterDone = true;
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::TitleMaster()
{
    Trap trap(walker("TitleMaster", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        const auto designs = xPresentation->Designs();
        const int32_t n = designs->Count();
        for (int32_t i = 1; i <= n; ++i) {
            trap.line = 20;
            const auto design = designs->Item(i);
            // Designs without a title master add nothing; title masters are not recorded as done.
            if (design->HasTitleMaster())
                total += MasterShapes(design->TitleMaster(), true);
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::SlidesMasterPerSlide()
{
    Trap trap(walker("SlidesMasterPerSlide", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        // Every master that a slide uses, once, in the order of first use.
        const auto& slides = DocumentSlides();
        for (const auto& slide : slides) {
            trap.line = 20;
            mSlide = slide;
            const auto master = mSlide->Design()->SlideMaster();
            // A master shared by several slides is matched once, at its first slide.
            if (SlideMasterDone(master))
                continue;
            trap.line = 30;
            total += MasterShapes(master, true);
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::SlidesMasterPerPresentation()
{
    Trap trap(walker("SlidesMasterPerPresentation", true));
    int32_t total = 0;
    try {
        trap.line = 10;
        const auto designs = xPresentation->Designs();
        const int32_t n = designs->Count();
        for (int32_t i = 1; i <= n; ++i) {
            trap.line = 20;
            const auto master = designs->Item(i)->SlideMaster();
            // A master that the per-slide walk already covered for this item is not matched again.
            if (SlideMasterDone(master))
                continue;
            trap.line = 30;
            total += MasterShapes(master, true);
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::HandoutMaster()
{
    Trap trap(walker("HandoutMaster"));
    int32_t total = 0;
    try {
        trap.line = 10;
        total += MasterShapes(xPresentation->HandoutMaster(), false);
        trap.line = 20;
        // For example, with the handout master selected and the notes master not, the notes
        // master's header and footer are matched here as strings.
        if (!mNotesMasterDone) {
            total += MasterHeaderFooter(xPresentation->NotesMaster());
            DoEvents();
        }
    } catch (...) {
        trap.raise();
    }
    return total;
}

int32_t SearchFunctions::olelinks()
{
    Trap trap(walker("olelinks"));
    int32_t total = 0;
    try {
        trap.line = 10;
        const auto& slides = DocumentSlides();
        for (size_t i = 0; i < slides.size(); ++i) {
            trap.line = 20;
            mSlide = slides[i];
            ShapeList& list = SlideShapeList(static_cast<int>(i), SlideShapes);
            for (auto& e : list.shapes) {
                trap.line = 30;
                // Only linked OLE objects are visited. Their cached text is the link's source
                // name, not shape text.
                if (e.type != pp::ShapeType::LinkedOleObject)
                    continue;
                mShape = e.shape;
                if (!e.text.known)
                    e.text.set(e.shape->LinkFormat()->SourceFullName());
                if (!MayHold(e.text))
                    continue;
                const auto link = e.shape->LinkFormat();
                const QString source = link->SourceFullName();
                int32_t count = -1;
                const QString result = FindandReplace(count, *mItem, source, true);
                trap.line = 40;
                if (!mIsFindOnly && result != source) {
                    // The slide's addresses and link objects are dropped too, so the Hyperlinks
                    // walk reads them again.
                    e.text.known = false;
                    mSlideLinks[i].known = false;
                    mSlideLinks[i].links.reset();
                    link->SetSourceFullName(result);
                }
                if (count != -1)
                    total += count;
            }
        }
        trap.line = 50;
        // Links are updated once, after every source on every slide has been changed, and only
        // when something was found in a replace run.
        if (!mIsFindOnly && total > 0)
            xPresentation->UpdateLinks();
    } catch (...) {
        trap.raise();
    }
    return total;
}

void SearchFunctions::BeginItem()
{
    // Requires the current item to be set. Without an item, or with a find text beyond ASCII, the
    // quick test falls back to the full case-insensitive search.
    mFindAscii = mItem && asciiLower(mItem->FindWhat, mFindLower);
    mSlidePlaceholdersDone = false;
    mNotesMasterDone = false;
    mSlideMastersDone.clear();
}

// Masters are compared by address with a linear search, and an unseen master is added so the next
// call finds it.
bool SearchFunctions::SlideMasterDone(const std::shared_ptr<pp::Master>& master)
{
    for (const auto& done : mSlideMastersDone)
        if (done.get() == master.get())
            return true;
    // Held, so that its address cannot come back as another master's.
    mSlideMastersDone.push_back(master);
    return false;
}

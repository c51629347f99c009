#pragma once
// The per-run find/replace engine: matching state, string matchers, location
// walkers and the processing of one open presentation.
#include "CounterStatuses.h"
#include "FindAndReplaceItems.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <functional>
#include <map>
#include <vector>

namespace pp {
class Presentation;
class Slide;
class Shape;
class Master;
class HeadersFooters;
class HyperlinkCollection;
class ShapeCollection;
class TextRange;
}

class SearchFunctions {
public:
    std::shared_ptr<pp::Presentation> xPresentation;
    std::shared_ptr<FindAndReplaceItem> mItem;
    std::shared_ptr<FindAndReplaceItems> mItems;
    int32_t mCounter = 0;
    bool mIsFindOnly = false;
    bool IsRequiredCount = false;
    bool mCPUUsage = false;

    // Makes an item the current one: its match-case and whole-word settings.
    void SetCurrentItem(const std::shared_ptr<FindAndReplaceItem>& item);

    // Raises the numeric custom property named vRevisionProperty (any letter
    // case) by the increment text. Failures are logged, never raised.
    void UpdateISO9001Version(const QString& vRevisionProperty, const QString& vRevisionDocumentPropertyIncrimentedBy);
    // Runs every item over the 14 locations of xPresentation, saves it in a
    // replace run and closes it. A failure closes it unsaved and is raised
    // (VbError with ProcessFile's error text).
    std::shared_ptr<CounterStatuses> ProcessFile(const QString& vFileName, const QString& vPassword,
                                                 const std::shared_ptr<OptionSetting>& vOptionSetting = nullptr);

    // Location walkers: each returns the count of the current item in its location.
    int32_t Slides();
    int32_t olelinks();

    // Counts (into vFindCount, -1 when nothing was found) and replaces the item's
    // find text in a plain string. On a failure: -1 and the text unchanged.
    QString FindandReplace(int32_t& vFindCount, const FindAndReplaceItem& vItem, const QString& vText,
                           bool vIsReplace);
    // Whole-word search and replacement; Compare 0 exact, 1 case-insensitive;
    // Count -1 for no limit; FindAndReplaceCount is set only when something was replaced.
    QString ReplaceWord(const QString& Source, const QString& Find, const QString& ReplaceStr, int32_t Start,
                        int32_t Count, int32_t Compare, int32_t& FindAndReplaceCount);
    // Plain, non-overlapping counting and replacement of every occurrence.
    QString ReplaceWord1(const QString& Source, const QString& Find, const QString& ReplaceStr, int32_t Start,
                         int32_t Count, int32_t Compare, int32_t& FindAndReplaceCount);

private:
    int32_t Hyperlinks();
    int32_t ShapeAndTextboxes();
    int32_t Header();
    int32_t Footer();
    int32_t BuiltinProperties();
    int32_t CustomProperties();
    int32_t Notes();
    int32_t NotesMaster();
    int32_t TitleMaster();
    int32_t SlidesMasterPerSlide();
    int32_t SlidesMasterPerPresentation();
    int32_t HandoutMaster();
    // Count (and in a replace run, replacement) of the current item in one shape text.
    // A failure ends it with the count made so far.
    int32_t SearchFunction(const std::shared_ptr<pp::TextRange>& range);

    // Text shapes of the accepted types in a master; yields after each.
    int32_t MasterShapes(const std::shared_ptr<pp::Master>& master, bool pause);

    // What the walks read of the open presentation, read once per document:
    // its structure does not change while it is processed, and a text is read
    // again only after something was written into it. A text that cannot hold
    // the find text in any letter case is not handed to the matchers.
    // A text as last read, with what the quick test needs.
    struct KnownText {
        QString text;
        QString lower; // ASCII letters lowered, when the whole text is ASCII
        bool ascii = false;
        bool known = false;
        void set(const QString& t);
    };
    struct ShapeEntry {
        std::shared_ptr<pp::Shape> shape;
        int32_t type = 0;
        std::shared_ptr<pp::TextRange> range; // the whole text, for shapes with a text frame
        KnownText text;                       // its text (or link source)
    };
    struct ShapeList {
        std::shared_ptr<void> owner; // held, so that its address stays its own
        int slide = -1;              // the slide the shapes lie on, or -1
        std::vector<ShapeEntry> shapes;
    };
    // A slide's hyperlink addresses. Changing the slide's text can remove a
    // linked run or copy one, never bring a new address: the addresses stay
    // good for the quick test, the link objects do not.
    struct LinkList {
        std::shared_ptr<pp::HyperlinkCollection> links; // null once the slide's text changed
        std::vector<KnownText> addresses;
        bool known = false;
        bool aligned = false; // addresses[j - 1] is the address of links->Item(j)
    };
    struct PropertyText {
        bool readable = false;
        KnownText value;
    };
    enum ShapeOwner { SlideShapes, NotesShapes, MasterShapes_ };
    const std::vector<std::shared_ptr<pp::Slide>>& DocumentSlides();
    ShapeList& SlideShapeList(int slide, ShapeOwner kind);
    ShapeList& MasterShapeList(const std::shared_ptr<pp::Master>& master);
    ShapeList& ShapeListOf(ShapeOwner kind, const std::shared_ptr<void>& owner, int slide,
                           const std::function<std::shared_ptr<pp::ShapeCollection>()>& shapes);
    // SearchFunction over one shape, skipped when its text cannot hold the find text.
    int32_t MatchShape(ShapeList& list, ShapeEntry& entry);
    // False only when the text cannot hold the current item's find text in any letter case.
    bool MayHold(const KnownText& text) const;
    void TextsChanged(ShapeList& list);
    void ForgetDocument();
    // Forgets what was read of another document than the one open now.
    void ReadingFor();
    // Header then footer text of a master, matched as strings.
    int32_t MasterHeaderFooter(const std::shared_ptr<pp::Master>& master);
    // Forgets what earlier items visited in this document.
    void BeginItem();

    std::shared_ptr<pp::Slide> mSlide;
    std::shared_ptr<pp::Shape> mShape;
    int32_t mMatchCase = 0;
    int32_t mMatchWholeWord = 0;
    bool mMatchFailed = false;

    // What the current item has already visited in this document, so that a
    // text reached by two locations is counted and replaced once.
    bool mSlidePlaceholdersDone = false;
    bool mNotesMasterDone = false;
    std::vector<std::shared_ptr<pp::Master>> mSlideMastersDone;

    std::shared_ptr<pp::Presentation> mReadFor;
    std::vector<std::shared_ptr<pp::Slide>> mSlides;
    bool mSlidesRead = false;
    std::map<std::pair<int, const void*>, ShapeList> mShapeLists;
    std::vector<LinkList> mSlideLinks;
    std::vector<PropertyText> mBuiltinTexts;
    bool mBuiltinRead = false;
    // The current item's find text, ASCII letters lowered, when it is all ASCII.
    QString mFindLower;
    bool mFindAscii = false;
    // True when the master was visited already; else it is remembered.
    bool SlideMasterDone(const std::shared_ptr<pp::Master>& master);
};

#pragma once
// The presentation object model the engine works through: application,
// presentations, slides, designs, masters, shapes, text ranges, headers and
// footers, hyperlinks, linked objects and document properties. One
// implementation works directly on OOXML presentation packages (.pptx .pptm
// .ppsx .ppsm .potx .potm).
//
// Conventions:
// - Every object is handed out as std::shared_ptr and stays usable as long as
//   its presentation is open; after Close or Quit, members fail with
//   Err::PresentationClosed.
// - Collections are 1-based (Count, Item); a position outside 1..Count throws
//   VbError(VbErr::SubscriptOutOfRange).
// - Failures are thrown as VbError (number + user-readable description).
// - Text is UTF-16 (QString); text positions are 1-based UTF-16 units.
#include "ErrorLog.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace pp {

// Call once at start, before any other thread: the zip library converts every
// entry's time with mktime, and the C library reads the time zone file again
// on each call unless TZ is set. Sets TZ to the system zone when it is unset.
void KeepTimeZoneLoaded();

// Shape type numbers, as the automation object model reports them.
namespace ShapeType {
constexpr int32_t Unsupported = -2;       // anything not listed below
constexpr int32_t AutoShape = 1;          // p:sp that is neither placeholder nor text box
constexpr int32_t Chart = 3;
constexpr int32_t Group = 6;
constexpr int32_t EmbeddedOleObject = 7;
constexpr int32_t Line = 9;               // connector
constexpr int32_t LinkedOleObject = 10;
constexpr int32_t LinkedPicture = 11;
constexpr int32_t Picture = 13;
constexpr int32_t Placeholder = 14;
constexpr int32_t Media = 16;             // video or audio
constexpr int32_t TextBox = 17;
constexpr int32_t Table = 19;
constexpr int32_t Ink = 22;               // content part
constexpr int32_t SmartArt = 24;
} // namespace ShapeType

// Failure numbers of this layer (besides VbErr::SubscriptOutOfRange and friends).
namespace Err {
// An encrypted (password-protected) package: refused like a wrong password.
constexpr int32_t EncryptedPackage = 1004;
// A request that does not apply to the object, e.g. the footer of a slide
// without a footer placeholder (0x80048240).
constexpr int32_t InvalidRequest = static_cast<int32_t>(0x80048240u);
constexpr int32_t TypeMismatch = 13;          // a property value not of the property's type
constexpr int32_t FileNotFound = 53;
constexpr int32_t PathAccess = 75;            // cannot read or write the file
constexpr int32_t LegacyPresentation = 31001; // .ppt and relatives (OLE2 without encryption)
constexpr int32_t NotAPackage = 31002;        // not a zip file at all
constexpr int32_t DamagedPackage = 31003;     // a zip that cannot be read (truncated, bad CRC ...)
constexpr int32_t MalformedXml = 31004;       // a part that is not well-formed XML
constexpr int32_t MissingPart = 31005;        // a required part or relationship is absent
constexpr int32_t PartTooLarge = 31006;       // absurd uncompressed size (zip bomb)
constexpr int32_t PropertyNotHeld = 31007;    // a built-in property the package does not store
constexpr int32_t PresentationClosed = 31008; // the presentation was closed or the application quit
constexpr int32_t ReadOnlyPresentation = 31009; // Save of a presentation opened read-only
constexpr int32_t ObjectGone = 31010;         // an object whose XML was removed by a later change
} // namespace Err

// True for a character that belongs to a word: a letter or combining mark of
// any script (judging a surrogate pair as one code point). Digits, the
// underscore, punctuation and blanks are boundaries, as is a position outside
// the text. Shared with the engine's string matchers.
bool IsWordCharacter(const QString& text, qsizetype index);

class Application;
class PresentationCollection;
class Presentation;
class SlideCollection;
class Slide;
class NotesPage;
class DesignCollection;
class Design;
class Master;
class ShapeCollection;
class Shape;
class TextFrame;
class TextRange;
class LinkFormat;
class HeadersFooters;
class HeaderFooter;
class HyperlinkCollection;
class Hyperlink;
class DocumentProperties;
class DocumentProperty;

class Application {
public:
    virtual ~Application() = default;
    // A new application instance; always succeeds on this platform.
    static std::shared_ptr<Application> Create();
    // The instance already running on the system: there never is one here (nullptr).
    static std::shared_ptr<Application> Running();

    virtual std::shared_ptr<PresentationCollection> Presentations() = 0;
    // -1 alerts allowed, 0 none. Nothing here ever shows an alert; kept for callers.
    virtual int32_t DisplayAlerts() const = 0;
    virtual void SetDisplayAlerts(int32_t value) = 0;
    // 3 = macros disabled. Macros are never run here; kept for callers.
    virtual int32_t AutomationSecurity() const = 0;
    virtual void SetAutomationSecurity(int32_t value) = 0;
    // Drops every open presentation unsaved.
    virtual void Quit() = 0;
};

class PresentationCollection {
public:
    virtual ~PresentationCollection() = default;
    virtual int32_t Count() const = 0;
    virtual std::shared_ptr<Presentation> Item(int32_t index) const = 0;
    // Opens a package. Throws VbError (Err::EncryptedPackage, Err::LegacyPresentation,
    // Err::NotAPackage, Err::DamagedPackage, Err::MalformedXml, Err::MissingPart,
    // Err::PartTooLarge, Err::FileNotFound, Err::PathAccess). Never changes the file.
    virtual std::shared_ptr<Presentation> Open(const QString& fileName, bool readOnly = false,
                                               bool untitled = false, bool withWindow = true) = 0;
};

class Presentation {
public:
    virtual ~Presentation() = default;
    virtual QString FullName() const = 0;
    virtual std::shared_ptr<SlideCollection> Slides() = 0;
    virtual std::shared_ptr<DesignCollection> Designs() = 0;
    // The notes / handout master; an empty master when the package has none.
    virtual std::shared_ptr<Master> NotesMaster() = 0;
    virtual std::shared_ptr<Master> HandoutMaster() = 0;
    virtual std::shared_ptr<DocumentProperties> BuiltInDocumentProperties() = 0;
    virtual std::shared_ptr<DocumentProperties> CustomDocumentProperties() = 0;
    // Writes the changed parts (temporary file in the same folder, renamed over
    // the original, mode kept). Does not touch the file when nothing changed.
    virtual void Save() = 0;
    // Drops the presentation without saving.
    virtual void Close() = 0;
    // Linked objects have nothing to refresh here: does nothing.
    virtual void UpdateLinks() = 0;
};

class SlideCollection {
public:
    virtual ~SlideCollection() = default;
    virtual int32_t Count() const = 0;
    virtual std::shared_ptr<Slide> Item(int32_t index) const = 0;
};

class Slide {
public:
    virtual ~Slide() = default;
    virtual std::shared_ptr<ShapeCollection> Shapes() = 0;
    virtual std::shared_ptr<pp::HeadersFooters> HeadersFooters() = 0;
    // The slide's notes page (no shapes when the slide has no notes).
    virtual std::shared_ptr<pp::NotesPage> NotesPage() = 0;
    virtual std::shared_ptr<HyperlinkCollection> Hyperlinks() = 0;
    virtual std::shared_ptr<pp::Design> Design() = 0;
};

class NotesPage {
public:
    virtual ~NotesPage() = default;
    virtual std::shared_ptr<ShapeCollection> Shapes() = 0;
};

class DesignCollection {
public:
    virtual ~DesignCollection() = default;
    virtual int32_t Count() const = 0;
    virtual std::shared_ptr<pp::Design> Item(int32_t index) const = 0;
};

class Design {
public:
    virtual ~Design() = default;
    virtual QString Name() const = 0;
    virtual std::shared_ptr<Master> SlideMaster() = 0;
    virtual bool HasTitleMaster() const = 0;
    // Throws Err::InvalidRequest when HasTitleMaster is false.
    virtual std::shared_ptr<Master> TitleMaster() = 0;
};

class Master {
public:
    virtual ~Master() = default;
    virtual std::shared_ptr<ShapeCollection> Shapes() = 0;
    virtual std::shared_ptr<pp::HeadersFooters> HeadersFooters() = 0;
};

class ShapeCollection {
public:
    virtual ~ShapeCollection() = default;
    virtual int32_t Count() const = 0;
    virtual std::shared_ptr<Shape> Item(int32_t index) const = 0;
};

class Shape {
public:
    virtual ~Shape() = default;
    virtual QString Name() const = 0;
    // One of ShapeType.
    virtual int32_t Type() const = 0;
    virtual bool HasTextFrame() const = 0;
    // Throws Err::InvalidRequest when HasTextFrame is false.
    virtual std::shared_ptr<pp::TextFrame> TextFrame() = 0;
    // Throws Err::InvalidRequest unless the shape is a linked OLE object.
    virtual std::shared_ptr<pp::LinkFormat> LinkFormat() = 0;
};

class TextFrame {
public:
    virtual ~TextFrame() = default;
    // The whole text: paragraphs joined by "\r", line breaks as "\v".
    virtual std::shared_ptr<pp::TextRange> TextRange() = 0;
};

class TextRange {
public:
    virtual ~TextRange() = default;
    virtual QString Text() const = 0;
    // 1-based position of the first character within the text frame.
    virtual int32_t Start() const = 0;
    virtual int32_t Length() const = 0;
    // The first occurrence that starts after position `after` (0 = from the
    // start), or nullptr. Occurrences may overlap earlier ones.
    virtual std::shared_ptr<pp::TextRange> Find(const QString& findWhat, int32_t after = 0,
                                                bool matchCase = false, bool wholeWords = false) = 0;
    // Replaces the first occurrence after `after` and returns the range of the
    // inserted text (its Start is where the occurrence began), or nullptr. The
    // inserted text takes the formatting of the first replaced character;
    // occurrences that overlap a field (slide number, date) are left alone.
    virtual std::shared_ptr<pp::TextRange> Replace(const QString& findWhat, const QString& replaceWhat,
                                                   int32_t after = 0, bool matchCase = false,
                                                   bool wholeWords = false) = 0;
};

class LinkFormat {
public:
    virtual ~LinkFormat() = default;
    // The linked source as a path (or the stored target when it is not a file URL).
    virtual QString SourceFullName() const = 0;
    virtual void SetSourceFullName(const QString& value) = 0;
};

class HeadersFooters {
public:
    virtual ~HeadersFooters() = default;
    virtual std::shared_ptr<HeaderFooter> Header() = 0;
    virtual std::shared_ptr<HeaderFooter> Footer() = 0;
};

class HeaderFooter {
public:
    virtual ~HeaderFooter() = default;
    // On a slide without the placeholder both throw Err::InvalidRequest; on a
    // master without it, Text is "" and writing "" does nothing.
    virtual QString Text() const = 0;
    virtual void SetText(const QString& value) = 0;
};

class HyperlinkCollection {
public:
    virtual ~HyperlinkCollection() = default;
    virtual int32_t Count() const = 0;
    virtual std::shared_ptr<Hyperlink> Item(int32_t index) const = 0;
};

class Hyperlink {
public:
    virtual ~Hyperlink() = default;
    // The external target; "" for a jump inside the presentation.
    virtual QString Address() const = 0;
    virtual void SetAddress(const QString& value) = 0;
};

class DocumentProperties {
public:
    virtual ~DocumentProperties() = default;
    virtual int32_t Count() const = 0;
    virtual std::shared_ptr<DocumentProperty> Item(int32_t index) const = 0;
};

class DocumentProperty {
public:
    virtual ~DocumentProperty() = default;
    virtual QString Name() const = 0;
    // QString for text, int / qlonglong for integers, double, bool, QDateTime (UTC)
    // for dates. A built-in property the package does not hold throws Err::PropertyNotHeld.
    virtual QVariant Value() const = 0;
    // Text goes into text properties; a date or number property refuses a value
    // that is not of its type (Err::TypeMismatch). A custom property keeps its
    // type when the value parses as that type, and otherwise becomes text.
    virtual void SetValue(const QVariant& value) = 0;
};

} // namespace pp

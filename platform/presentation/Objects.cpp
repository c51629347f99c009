// The object model over an opened package.
#include "Model.h"
#include "TextBody.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <functional>
#include <cstring>

namespace pp {
namespace detail {
namespace {

using DocPtr = std::shared_ptr<Doc>;

// Thrown by the collections for any 1-based index outside 1..Count.
[[noreturn]] void outOfRange()
{
    throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

[[noreturn]] void invalidRequest(const QString& why) { throw VbError(Err::InvalidRequest, why); }

// A snapshot of items taken when the collection is built. Count and Item first check that the
// document is still open; Item is 1-based, so Item(1) is mItems[0] and Item(Count()+1) throws.
template <class Interface, class T>
class ListCollection : public Interface {
public:
    ListCollection(DocPtr doc, std::vector<std::shared_ptr<T>> items) : mDoc(std::move(doc)), mItems(std::move(items))
    {
    }
    int32_t Count() const override
    {
        mDoc->check();
        return static_cast<int32_t>(mItems.size());
    }
    std::shared_ptr<T> Item(int32_t index) const override
    {
        mDoc->check();
        if (index < 1 || index > static_cast<int32_t>(mItems.size()))
            outOfRange();
        return mItems[static_cast<size_t>(index - 1)];
    }

private:
    DocPtr mDoc;
    std::vector<std::shared_ptr<T>> mItems;
};

// Skips text, comments and other non-element children; returns a null node when there is no
// element child.
pugi::xml_node firstElement(pugi::xml_node n)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

// The element that stands for a shape: for mc:AlternateContent the content
// of its first choice (or of the fallback when there is no choice).
pugi::xml_node effectiveShape(pugi::xml_node n)
{
    // Any element other than mc:AlternateContent stands for itself. If the Choice holds no
    // element, the Fallback's first element is used; if neither holds one, the result is a null
    // node, which Type reports as Unsupported.
    if (!isEl(n, Ns::Mc, "AlternateContent"))
        return n;
    pugi::xml_node branch = child(n, Ns::Mc, "Choice");
    if (!firstElement(branch))
        branch = child(n, Ns::Mc, "Fallback");
    return firstElement(branch);
}

// The first p: child whose local name starts with "nv", such as p:nvSpPr, p:nvPicPr or
// p:nvGrpSpPr, so one lookup serves every shape kind.
pugi::xml_node nonVisual(pugi::xml_node shape)
{
    for (pugi::xml_node c = shape.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()).substr(0, 2) == "nv" && inNs(c, Ns::P))
            return c;
    return {};
}

QString shapeName(pugi::xml_node shape)
{
    return toQ(child(nonVisual(shape), Ns::P, "cNvPr").attribute("name").value());
}

pugi::xml_node placeholderOf(pugi::xml_node shape)
{
    return child(child(nonVisual(shape), Ns::P, "nvPr"), Ns::P, "ph");
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    // For example "…/drawingml/2006/table" ends with "/table"; a suffix longer than s never
    // matches.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Depth-first and parent before child, so the results are in document order. Only element children
// are visited, at any depth.
std::vector<pugi::xml_node> descendants(pugi::xml_node n, Ns ns, std::string_view local)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isEl(c, ns, local))
            out.push_back(c);
        auto more = descendants(c, ns, local);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

std::string relIdOf(pugi::xml_node n)
{
    // Empty when the element has no r:id.
    pugi::xml_attribute a = nsAttr(n, Ns::R, "id");
    return a ? a.value() : std::string();
}

// The hyperlink elements and the elements referring to relationships, in
// document order, outside mc:Fallback branches (they follow their choice).
void collectNodes(pugi::xml_node n, Part::KnownNodes& out)
{
    // Walks element children recursively. Each relationship id in relRefs maps to every element
    // carrying an r-namespace attribute with that value, such as r:id, r:embed or r:link.
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // Every element of a slide passes here: its name is read once.
        const std::string_view local = localName(c.name());
        // A Fallback is skipped with its whole subtree, hyperlinks included.
        if (local == "Fallback" && inNs(c, Ns::Mc))
            continue;
        // The cheap prefix test rules out most elements before the three exact comparisons and the
        // namespace lookup.
        if (local.starts_with("hlink") && (local == "hlinkClick" || local == "hlinkHover" || local == "hlinkMouseOver")
            && inNs(c, Ns::A))
            out.hyperlinks.push_back(c);
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
            if (std::strchr(a.name(), ':') && attrInNs(c, a, Ns::R))
                out.relRefs[a.value()].push_back(c);
        if (c.first_child())
            collectNodes(c, out);
    }
}

// The part's element lists, read again after elements came or went.
Part::KnownNodes& knownNodes(Part& part)
{
    // Cached per part. The lists are rebuilt when they were never read or when part.generation
    // moved since they were collected; code that renames references without moving the generation
    // clears `read` instead.
    Part::KnownNodes& k = part.nodes;
    if (!k.read || k.generation != part.generation) {
        k = Part::KnownNodes();
        collectNodes(part.doc.document_element(), k);
        k.generation = part.generation;
        k.read = true;
    }
    return k;
}

// True when relationship `id` is referenced outside `owner`; copies inside
// mc:Fallback branches follow their choice and do not count.
bool referencedOutside(Part& part, const std::string& id, pugi::xml_node owner)
{
    Part::KnownNodes& k = knownNodes(part);
    const auto it = k.relRefs.find(id);
    if (it == k.relRefs.end())
        return false;
    // Each referencing element is walked up to the root. Reaching the root without meeting `owner`
    // means the id is used somewhere else; an element that is `owner` itself counts as inside.
    for (pugi::xml_node n : it->second) {
        pugi::xml_node x = n;
        while (x && x != owner)
            x = x.parent();
        if (!x)
            return true;
    }
    return false;
}

// Points the relationship references inside `owner` at `target`: the shared
// relationship is rewritten when nothing outside the owner uses it, otherwise
// the owner gets a relationship of its own.
void setExternalTarget(Doc& doc, Part& part, const std::string& id, const std::string& target, pugi::xml_node owner)
{
    // When the id is used only inside `owner`, the one relationship is retargeted in place and no
    // attribute changes.
    if (!referencedOutside(part, id, owner)) {
        doc.pkg->setRelTarget(part.name, id, target);
        return;
    }
    // A new external relationship is added and every r-namespace attribute in the owner's subtree
    // holding the old id is switched to it, including copies in a Fallback branch; references
    // outside keep the old target.
    const std::string fresh = doc.pkg->addExternalRel(part.name, id, target);
    std::vector<pugi::xml_node> stack{owner};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (id == a.value() && attrInNs(n, a, Ns::R))
                a.set_value(fresh.c_str());
        for (pugi::xml_node c : elementChildren(n))
            stack.push_back(c);
    }
    // References were renamed: collected again when next asked for.
    part.nodes.read = false;
    part.changed(false);
}

// ---- text ----

// Where a text lives, for the error log: worded only when something is logged,
// since every shape's text frame carries one.
class Where {
public:
    // `make` runs at most once, on the first text(); the result is kept in a mutable optional so
    // const callers can fill it.
    explicit Where(std::function<QString()> make) : mMake(std::move(make)) {}
    const QString& text() const
    {
        if (!mText)
            mText = mMake();
        return *mText;
    }

private:
    std::function<QString()> mMake;
    mutable std::optional<QString> mText;
};
using WherePtr = std::shared_ptr<const Where>;

// A span of a text body kept as offsets, not as a copy. The text is fetched through currentText on
// every call, so changes made through other ranges or frames are seen.
class TextRangeImpl : public TextRange {
public:
    // length < 0: the whole text of the body, however it changes.
    // `mirror`: the same text in the fallback branch of mc:AlternateContent,
    // changed along while it still reads the same.
    TextRangeImpl(DocPtr doc, Part* part, pugi::xml_node body, qsizetype start, qsizetype length, WherePtr where,
                  pugi::xml_node mirror = {})
        : mDoc(std::move(doc)), mPart(part), mBody(body), mMirror(mirror), mStart(start), mLength(length),
          mWhere(std::move(where))
    {
    }

    QString Text() const override
    {
        mDoc->check();
        const QString& t = model().text;
        // A fixed span past the current end of the text yields a shorter or empty string from mid.
        return mLength < 0 ? t : t.mid(mStart, mLength);
    }
    int32_t Start() const override
    {
        mDoc->check();
        // Callers count from 1, while mStart counts from 0.
        return static_cast<int32_t>(mStart + 1);
    }
    int32_t Length() const override
    {
        mDoc->check();
        return static_cast<int32_t>(mLength < 0 ? model().text.size() : mLength);
    }

    std::shared_ptr<TextRange> Find(const QString& findWhat, int32_t after, bool matchCase, bool wholeWords) override
    {
        mDoc->check();
        const TextModel& m = model();
        // The end of the range, clipped to the current text length because the text may have
        // shrunk since the range was made.
        const qsizetype limit = mLength < 0 ? m.text.size() : std::min(m.text.size(), mStart + mLength);
        // `after` is an offset within the range; a negative value counts as 0.
        const qsizetype p = findIn(m.text, findWhat, mStart + std::max(after, 0), limit, matchCase, wholeWords);
        if (p < 0)
            return nullptr;
        // The hit is a fixed-length range with no mirror, so edits made through it change only the
        // body.
        return std::make_shared<TextRangeImpl>(mDoc, mPart, mBody, p, findWhat.size(), mWhere);
    }

    std::shared_ptr<TextRange> Replace(const QString& findWhat, const QString& replaceWhat, int32_t after,
                                       bool matchCase, bool wholeWords) override
    {
        mDoc->check();
        const TextModel& m = model();
        const qsizetype limit = mLength < 0 ? m.text.size() : std::min(m.text.size(), mStart + mLength);
        // Only the first hit that touches no field is replaced. A hit on a field restarts the
        // search one character later.
        qsizetype from = mStart + std::max(after, 0);
        while (true) {
            const qsizetype p = findIn(m.text, findWhat, from, limit, matchCase, wholeWords);
            if (p < 0)
                return nullptr;
            // Field text (slide numbers, dates) is never changed.
            if (touchesField(m, p, findWhat.size())) {
                from = p + 1;
                continue;
            }
            // Worded only for the log of characters a presentation cannot hold.
            static const QString kNothingToLog;
            // The location text is built only when replaceWhat holds characters that get dropped
            // and logged.
            const QString& where = holdsForbiddenXmlChars(replaceWhat) ? mWhere->text() : kNothingToLog;
            // The mirror is changed only while it still reads the same as the body, and before the
            // body, since m refers to the body's text, which the next call changes.
            if (mMirror && currentText(*mPart, mMirror).text == m.text)
                replaceSpan(*mPart, mMirror, p, findWhat.size(), replaceWhat, where);
            // `inserted` is the length written, which becomes the length of the returned range.
            const qsizetype inserted = replaceSpan(*mPart, mBody, m, p, findWhat.size(), replaceWhat, where);
            // A fixed range follows the edit: length 10, replacing 3 characters with 5, becomes
            // 12. A whole-body range (-1) needs no update.
            if (mLength >= 0)
                mLength += inserted - findWhat.size();
            return std::make_shared<TextRangeImpl>(mDoc, mPart, mBody, p, inserted, mWhere);
        }
    }

private:
    const TextModel& model() const { return currentText(*mPart, mBody); }

    DocPtr mDoc;
    Part* mPart;
    pugi::xml_node mBody;
    pugi::xml_node mMirror;
    qsizetype mStart;
    qsizetype mLength;
    WherePtr mWhere;
};

class TextFrameImpl : public TextFrame {
public:
    // Hands out whole-body ranges that carry the mirror, so Replace on them also updates a
    // matching Fallback copy.
    TextFrameImpl(DocPtr doc, Part* part, pugi::xml_node body, WherePtr where, pugi::xml_node mirror)
        : mDoc(std::move(doc)), mPart(part), mBody(body), mMirror(mirror), mWhere(std::move(where))
    {
    }
    std::shared_ptr<pp::TextRange> TextRange() override
    {
        mDoc->check();
        return std::make_shared<TextRangeImpl>(mDoc, mPart, mBody, 0, -1, mWhere, mMirror);
    }

private:
    DocPtr mDoc;
    Part* mPart;
    pugi::xml_node mBody;
    pugi::xml_node mMirror;
    WherePtr mWhere;
};

// ---- linked objects ----

struct FileTarget {
    QString prefix;  // removed from the stored target to show the path
    // Set when the shown path was percent-decoded, so pathToTarget encodes a new path again.
    bool encoded = false;
};

// "file:///C:\x.xlsx" shows as "C:\x.xlsx", "file:///home/u/x.xlsx" as "/home/u/x.xlsx".
QString targetToPath(const QString& target, FileTarget* form)
{
    FileTarget f;
    QString shown = target;
    if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        qsizetype slashes = 0;
        while (5 + slashes < target.size() && target.at(5 + slashes) == QLatin1Char('/'))
            ++slashes;
        qsizetype cut = 5;
        if (slashes >= 3) {
            const QString rest = target.mid(5 + 3);
            const bool drive = rest.size() >= 2 && rest.at(0).isLetter() && rest.at(1) == QLatin1Char(':');
            cut = (drive || rest.startsWith(QLatin1Char('\\'))) ? 5 + 3 : 5 + slashes - 1;
        }
        f.prefix = target.left(cut);
        shown = target.mid(cut);
        // Decoded only when a %XX sequence is present, so a literal path is shown as stored.
        static const QRegularExpression pct(QStringLiteral("%[0-9A-Fa-f]{2}"));
        if (shown.contains(pct)) {
            f.encoded = true;
            shown = QUrl::fromPercentEncoding(shown.toUtf8());
        }
    }
    if (form)
        *form = f;
    return shown;
}

// The inverse of targetToPath. An empty prefix means the target was a plain path and is stored as
// given; the exclude list keeps slashes, backslashes and the drive colon literal.
QString pathToTarget(const QString& path, const FileTarget& form)
{
    if (form.prefix.isEmpty())
        return path;
    const QString body = form.encoded
        ? QString::fromUtf8(QUrl::toPercentEncoding(path, QByteArrayLiteral("/\\:!$&'()*+,;=@~-._")))
        : path;
    return form.prefix + body;
}

// mObjects holds every p:oleObj of the shape, in both branches of mc:AlternateContent, and mShape
// is the outer element, so setExternalTarget treats references in either branch as inside the
// owner.
class LinkFormatImpl : public LinkFormat {
public:
    LinkFormatImpl(DocPtr doc, Part* part, pugi::xml_node shape, std::vector<pugi::xml_node> objects)
        : mDoc(std::move(doc)), mPart(part), mShape(shape), mObjects(std::move(objects))
    {
    }

    QString SourceFullName() const override
    {
        mDoc->check();
        return targetToPath(QString::fromStdString(currentTarget()), nullptr);
    }

    void SetSourceFullName(const QString& value) override
    {
        mDoc->check();
        const QString clean = dropForbiddenXmlChars(value, mDoc->where(QStringLiteral("the link source"), mPart->name));
        FileTarget form;
        const QString shown = targetToPath(QString::fromStdString(currentTarget()), &form);
        // An unchanged path is a no-op, so no relationship is rewritten or added.
        if (clean == shown)
            return;
        const std::string target = toUtf8(pathToTarget(clean, form));
        // Every copy of the object (both branches of mc:AlternateContent) follows.
        std::vector<std::string> done;
        for (pugi::xml_node o : mObjects) {
            const std::string id = relIdOf(o);
            // Branches often share one relationship id; `done` makes each id retargeted once.
            if (id.empty() || std::find(done.begin(), done.end(), id) != done.end())
                continue;
            done.push_back(id);
            if (auto r = mDoc->pkg->rel(mPart->name, id); r && r->external)
                setExternalTarget(*mDoc, *mPart, id, target, mShape);
        }
    }

private:
    std::string currentTarget() const
    {
        // The first external relationship among the objects; empty when none is external.
        for (pugi::xml_node o : mObjects)
            if (auto r = mDoc->pkg->rel(mPart->name, relIdOf(o)); r && r->external)
                return r->target;
        return {};
    }

    DocPtr mDoc;
    Part* mPart;
    pugi::xml_node mShape;
    std::vector<pugi::xml_node> mObjects;
};

// ---- shapes ----

class ShapeImpl : public Shape {
public:
    // mNode is the spTree child itself; mShape is the element that stands for it, the Choice or
    // Fallback content when mNode is mc:AlternateContent.
    ShapeImpl(DocPtr doc, Part* part, pugi::xml_node node) : mDoc(std::move(doc)), mPart(part), mNode(node)
    {
        mShape = effectiveShape(node);
    }

    QString Name() const override
    {
        mDoc->check();
        return shapeName(mShape);
    }

    int32_t Type() const override
    {
        mDoc->check();
        if (!mShape)
            return ShapeType::Unsupported;
        // Tested before the element kind, so a placeholder sp or pic reports Placeholder.
        if (placeholderOf(mShape))
            return ShapeType::Placeholder;
        if (!inNs(mShape, Ns::P))
            return ShapeType::Unsupported;
        const std::string_view local = localName(mShape.name());
        if (local == "sp") {
            // Both spellings of an XML boolean true mark a text box; an absent attribute gives an
            // AutoShape.
            const std::string_view tb = child(nonVisual(mShape), Ns::P, "cNvSpPr").attribute("txBox").value();
            return (tb == "1" || tb == "true") ? ShapeType::TextBox : ShapeType::AutoShape;
        }
        if (local == "grpSp")
            return ShapeType::Group;
        if (local == "cxnSp")
            return ShapeType::Line;
        if (local == "contentPart")
            return ShapeType::Ink;
        if (local == "pic") {
            pugi::xml_node nvPr = child(nonVisual(mShape), Ns::P, "nvPr");
            for (const char* media : {"videoFile", "audioFile", "quickTimeFile", "wavAudioFile", "audioCd"})
                if (child(nvPr, Ns::A, media))
                    return ShapeType::Media;
            pugi::xml_node blip = descendant(mShape, Ns::A, "blip");
            // Linked only when the blip has r:link and no r:embed; a picture with both counts as a
            // Picture.
            if (nsAttr(blip, Ns::R, "link") && !nsAttr(blip, Ns::R, "embed"))
                return ShapeType::LinkedPicture;
            return ShapeType::Picture;
        }
        if (local == "graphicFrame") {
            const std::string_view uri = descendant(mShape, Ns::A, "graphicData").attribute("uri").value();
            if (endsWith(uri, "/table"))
                return ShapeType::Table;
            if (endsWith(uri, "/chart") || endsWith(uri, "/chartex"))
                return ShapeType::Chart;
            if (endsWith(uri, "/diagram"))
                return ShapeType::SmartArt;
            if (endsWith(uri, "/ole"))
                return linkedObjects().empty() ? ShapeType::EmbeddedOleObject : ShapeType::LinkedOleObject;
        }
        return ShapeType::Unsupported;
    }

    bool HasTextFrame() const override
    {
        mDoc->check();
        // Only p:sp with a p:txBody qualifies; pictures, groups and frames never have a text frame
        // here.
        return isEl(mShape, Ns::P, "sp") && child(mShape, Ns::P, "txBody");
    }

    std::shared_ptr<pp::TextFrame> TextFrame() override
    {
        mDoc->check();
        if (!HasTextFrame())
            invalidRequest(QStringLiteral("This shape has no text frame."));
        pugi::xml_node mirror;
        // When mShape came out of a Choice, a Fallback whose first element is another p:sp
        // contributes its txBody as the mirror. When mShape is the Fallback content itself, there
        // is none.
        if (mShape != mNode) {
            const auto fallback = elementChildren(child(mNode, Ns::Mc, "Fallback"));
            if (!fallback.empty() && fallback.front() != mShape && isEl(fallback.front(), Ns::P, "sp"))
                mirror = child(fallback.front(), Ns::P, "txBody");
        }
        // The lambda keeps its own DocPtr; the shape name is read only if something is logged.
        auto where = std::make_shared<const Where>([doc = mDoc, part = mPart, shape = mShape] {
            return doc->where(QStringLiteral("the text of shape \"") + shapeName(shape) + QLatin1Char('"'), part->name);
        });
        return std::make_shared<TextFrameImpl>(mDoc, mPart, child(mShape, Ns::P, "txBody"), std::move(where), mirror);
    }

    std::shared_ptr<pp::LinkFormat> LinkFormat() override
    {
        mDoc->check();
        std::vector<pugi::xml_node> objects = linkedObjects();
        if (objects.empty())
            invalidRequest(QStringLiteral("This shape is not a linked object."));
        // mNode, not mShape, so both branches of mc:AlternateContent count as inside the owner
        // when the link is retargeted.
        return std::make_shared<LinkFormatImpl>(mDoc, mPart, mNode, std::move(objects));
    }

private:
    // The p:oleObj elements of a linked OLE object, in every branch.
    std::vector<pugi::xml_node> linkedObjects() const
    {
        // Objects with a p:embed child are skipped in the test. If any other object has p:link or
        // an external relationship, all objects are returned, embedded ones too, so every branch
        // follows a new source.
        if (!isEl(mShape, Ns::P, "graphicFrame"))
            return {};
        std::vector<pugi::xml_node> all = descendants(mNode, Ns::P, "oleObj");
        bool linked = false;
        for (pugi::xml_node o : all) {
            if (child(o, Ns::P, "embed"))
                continue;
            auto r = mDoc->pkg->rel(mPart->name, relIdOf(o));
            if (child(o, Ns::P, "link") || (r && r->external))
                linked = true;
        }
        return linked ? all : std::vector<pugi::xml_node>{};
    }

    DocPtr mDoc;
    Part* mPart;
    pugi::xml_node mNode;
    pugi::xml_node mShape;
};

// A null part, an absent master or notes page, yields a null node.
pugi::xml_node spTreeOf(Part* part)
{
    if (!part)
        return {};
    return child(child(part->doc.document_element(), Ns::P, "cSld"), Ns::P, "spTree");
}

// A snapshot: shapes added to or removed from the tree afterwards do not change this collection.
std::shared_ptr<ShapeCollection> shapesOf(const DocPtr& doc, Part* part)
{
    std::vector<std::shared_ptr<Shape>> items;
    pugi::xml_node tree = spTreeOf(part);
    for (pugi::xml_node c : elementChildren(tree)) {
        // The group's own properties are not shapes.
        if (isEl(c, Ns::P, "nvGrpSpPr") || isEl(c, Ns::P, "grpSpPr") || isEl(c, Ns::P, "extLst"))
            continue;
        items.push_back(std::make_shared<ShapeImpl>(doc, part, c));
    }
    return std::make_shared<ListCollection<ShapeCollection, Shape>>(doc, std::move(items));
}

// ---- headers and footers ----

// The sp of the slide's placeholder of that type ("hdr", "ftr"), or none.
pugi::xml_node findPlaceholder(Part* part, const char* type)
{
    // Only direct children of the tree are searched, so a placeholder inside a group is not found.
    // A missing type attribute reads as "" and matches neither "hdr" nor "ftr".
    for (pugi::xml_node c : elementChildren(spTreeOf(part))) {
        pugi::xml_node sp = effectiveShape(c);
        if (!isEl(sp, Ns::P, "sp"))
            continue;
        if (std::string_view(placeholderOf(sp).attribute("type").value()) == type)
            return sp;
    }
    return {};
}

// On a slide a missing placeholder is an error. On a master, Text reads as empty and setting an
// empty text does nothing.
class HeaderFooterImpl : public HeaderFooter {
public:
    HeaderFooterImpl(DocPtr doc, Part* part, const char* type, bool onSlide)
        : mDoc(std::move(doc)), mPart(part), mType(type), mOnSlide(onSlide)
    {
    }

    QString Text() const override
    {
        mDoc->check();
        pugi::xml_node sp = findPlaceholder(mPart, mType);
        if (!sp) {
            if (mOnSlide)
                missing();
            return {};
        }
        return readText(child(sp, Ns::P, "txBody")).text;
    }

    void SetText(const QString& value) override
    {
        mDoc->check();
        pugi::xml_node sp = findPlaceholder(mPart, mType);
        pugi::xml_node body = child(sp, Ns::P, "txBody");
        // A slide with no placeholder throws through missing(). Otherwise, with no placeholder or
        // no txBody, an empty value is accepted as a no-op and any other value is refused.
        if (!sp || !body) {
            if (mOnSlide && !sp)
                missing();
            if (value.isEmpty())
                return;
            invalidRequest(QStringLiteral("There is no %1 placeholder to hold the text.").arg(kind()));
        }
        const QString where = mDoc->where(QStringLiteral("the %1").arg(kind()), mPart->name);
        // false means a field blocks the change.
        if (!setText(*mPart, body, value, where))
            invalidRequest(QStringLiteral("The %1 holds a field that cannot be changed.").arg(kind()));
    }

private:
    QString kind() const { return std::string_view(mType) == "ftr" ? QStringLiteral("footer") : QStringLiteral("header"); }
    [[noreturn]] void missing() const
    {
        invalidRequest(QStringLiteral("This slide has no %1.").arg(kind()));
    }

    DocPtr mDoc;
    Part* mPart; // may be null: an absent master
    const char* mType;
    bool mOnSlide;
};

class HeadersFootersImpl : public HeadersFooters {
public:
    HeadersFootersImpl(DocPtr doc, Part* part, bool onSlide) : mDoc(std::move(doc)), mPart(part), mOnSlide(onSlide) {}
    std::shared_ptr<HeaderFooter> Header() override
    {
        mDoc->check();
        return std::make_shared<HeaderFooterImpl>(mDoc, mPart, "hdr", mOnSlide);
    }
    std::shared_ptr<HeaderFooter> Footer() override
    {
        mDoc->check();
        return std::make_shared<HeaderFooterImpl>(mDoc, mPart, "ftr", mOnSlide);
    }

private:
    DocPtr mDoc;
    Part* mPart;
    bool mOnSlide;
};

// ---- hyperlinks ----

class HyperlinkImpl : public Hyperlink {
public:
    // The part's generation is recorded, so the hyperlink goes stale once elements of the part
    // come or go, since mNode may no longer be in the tree.
    HyperlinkImpl(DocPtr doc, Part* part, pugi::xml_node node)
        : mDoc(std::move(doc)), mPart(part), mNode(node), mGeneration(part->generation)
    {
    }

    QString Address() const override
    {
        check();
        const auto r = mDoc->pkg->rel(mPart->name, relIdOf(mNode));
        return r && r->external ? QString::fromStdString(r->target) : QString();
    }

    void SetAddress(const QString& value) override
    {
        check();
        const QString clean = dropForbiddenXmlChars(value, mDoc->where(QStringLiteral("a hyperlink"), mPart->name));
        // Compared after cleaning, so setting the current address again changes nothing.
        if (clean == Address())
            return;
        const std::string id = relIdOf(mNode);
        const auto r = mDoc->pkg->rel(mPart->name, id);
        if (!r || !r->external)
            invalidRequest(QStringLiteral("This hyperlink jumps inside the presentation and has no address."));
        // The hyperlink element is the owner, so only its own references move; others sharing the
        // relationship keep the old target.
        setExternalTarget(*mDoc, *mPart, id, toUtf8(clean), mNode);
    }

private:
    void check() const
    {
        mDoc->check();
        if (mPart->generation != mGeneration)
            throw VbError(Err::ObjectGone, QStringLiteral("The hyperlink is no longer part of the slide."));
    }

    DocPtr mDoc;
    Part* mPart;
    pugi::xml_node mNode;
    uint64_t mGeneration;
};

// ---- slides, masters, designs ----

class NotesPageImpl : public NotesPage {
public:
    NotesPageImpl(DocPtr doc, Part* part) : mDoc(std::move(doc)), mPart(part) {}
    std::shared_ptr<ShapeCollection> Shapes() override
    {
        mDoc->check();
        return shapesOf(mDoc, mPart);
    }

private:
    DocPtr mDoc;
    Part* mPart;
};

class MasterImpl : public Master {
public:
    MasterImpl(DocPtr doc, Part* part) : mDoc(std::move(doc)), mPart(part) {}
    std::shared_ptr<ShapeCollection> Shapes() override
    {
        mDoc->check();
        return shapesOf(mDoc, mPart);
    }
    std::shared_ptr<pp::HeadersFooters> HeadersFooters() override
    {
        mDoc->check();
        return std::make_shared<HeadersFootersImpl>(mDoc, mPart, false);
    }
    Part* part() const { return mPart; }

private:
    DocPtr mDoc;
    Part* mPart; // null: the package has no such master
};

class DesignImpl : public Design {
public:
    DesignImpl(DocPtr doc, QString name, std::shared_ptr<MasterImpl> master, std::shared_ptr<MasterImpl> title)
        : mDoc(std::move(doc)), mName(std::move(name)), mMaster(std::move(master)), mTitle(std::move(title))
    {
    }
    QString Name() const override
    {
        mDoc->check();
        return mName;
    }
    std::shared_ptr<Master> SlideMaster() override
    {
        mDoc->check();
        return mMaster;
    }
    bool HasTitleMaster() const override
    {
        mDoc->check();
        return mTitle != nullptr;
    }
    std::shared_ptr<Master> TitleMaster() override
    {
        mDoc->check();
        if (!mTitle)
            invalidRequest(QStringLiteral("This design has no title master."));
        return mTitle;
    }
    Part* masterPart() const { return mMaster->part(); }

private:
    DocPtr mDoc;
    QString mName;
    std::shared_ptr<MasterImpl> mMaster;
    std::shared_ptr<MasterImpl> mTitle;
};

class SlideImpl : public Slide {
public:
    SlideImpl(DocPtr doc, Part* part, Part* notes, std::shared_ptr<DesignImpl> design)
        : mDoc(std::move(doc)), mPart(part), mNotes(notes), mDesign(std::move(design))
    {
    }
    std::shared_ptr<ShapeCollection> Shapes() override
    {
        mDoc->check();
        return shapesOf(mDoc, mPart);
    }
    std::shared_ptr<pp::HeadersFooters> HeadersFooters() override
    {
        mDoc->check();
        return std::make_shared<HeadersFootersImpl>(mDoc, mPart, true);
    }
    std::shared_ptr<pp::NotesPage> NotesPage() override
    {
        mDoc->check();
        return std::make_shared<NotesPageImpl>(mDoc, mNotes);
    }
    std::shared_ptr<HyperlinkCollection> Hyperlinks() override
    {
        mDoc->check();
        const Part::KnownNodes& known = knownNodes(*mPart);
        std::vector<std::shared_ptr<Hyperlink>> items;
        for (pugi::xml_node n : known.hyperlinks)
            items.push_back(std::make_shared<HyperlinkImpl>(mDoc, mPart, n));
        return std::make_shared<ListCollection<HyperlinkCollection, Hyperlink>>(mDoc, std::move(items));
    }
    std::shared_ptr<pp::Design> Design() override
    {
        mDoc->check();
        if (!mDesign)
            invalidRequest(QStringLiteral("This slide has no design."));
        return mDesign;
    }

private:
    DocPtr mDoc;
    Part* mPart;
    Part* mNotes;
    std::shared_ptr<DesignImpl> mDesign;
};

// ---- presentation ----

struct AppState;

class PresentationImpl : public Presentation {
public:
    PresentationImpl(DocPtr doc, std::weak_ptr<AppState> app) : mDoc(std::move(doc)), mApp(std::move(app)) {}

    void load();

    QString FullName() const override { return mDoc->path; }
    std::shared_ptr<SlideCollection> Slides() override
    {
        mDoc->check();
        // A new collection on each call, sharing the SlideImpl objects built by load.
        return std::make_shared<ListCollection<SlideCollection, Slide>>(mDoc, mSlides);
    }
    std::shared_ptr<DesignCollection> Designs() override
    {
        mDoc->check();
        std::vector<std::shared_ptr<pp::Design>> items(mDesigns.begin(), mDesigns.end());
        return std::make_shared<ListCollection<DesignCollection, pp::Design>>(mDoc, std::move(items));
    }
    std::shared_ptr<Master> NotesMaster() override
    {
        mDoc->check();
        return mNotesMaster;
    }
    std::shared_ptr<Master> HandoutMaster() override
    {
        mDoc->check();
        return mHandoutMaster;
    }
    std::shared_ptr<DocumentProperties> BuiltInDocumentProperties() override
    {
        mDoc->check();
        return makeBuiltInProperties(mDoc, mCore, mAppProps);
    }
    std::shared_ptr<DocumentProperties> CustomDocumentProperties() override
    {
        mDoc->check();
        return makeCustomProperties(mDoc, mCustom);
    }
    void Save() override
    {
        mDoc->check();
        mDoc->pkg->save();
    }
    void Close() override;
    // Only checks that the presentation is open.
    void UpdateLinks() override { mDoc->check(); }

    // Can be repeated without effect. Marking closed first makes every object of this presentation
    // throw PresentationClosed; the entry in AppState is removed only by Close.
    void drop()
    {
        if (mDoc->closed)
            return;
        mDoc->closed = true;
        mDoc->pkg->close();
    }

private:
    std::shared_ptr<DesignImpl> designFor(const std::string& masterPart);
    std::shared_ptr<MasterImpl> masterOf(const std::string& listName, const char* idName, const std::string& presPart);

    DocPtr mDoc;
    std::weak_ptr<AppState> mApp;
    std::vector<std::shared_ptr<Slide>> mSlides;
    std::vector<std::shared_ptr<DesignImpl>> mDesigns;
    std::shared_ptr<MasterImpl> mNotesMaster;
    std::shared_ptr<MasterImpl> mHandoutMaster;
    Part* mCore = nullptr;
    Part* mAppProps = nullptr;
    Part* mCustom = nullptr;
};

struct AppState {
    std::vector<std::shared_ptr<PresentationImpl>> open;
    bool quit = false;
};

void PresentationImpl::Close()
{
    mDoc->check();
    drop();
    if (auto app = mApp.lock()) {
        auto& v = app->open;
        // mApp is weak, so a presentation never keeps the application state alive; after the state
        // is gone there is no list to update.
        v.erase(std::remove_if(v.begin(), v.end(), [this](const auto& p) { return p.get() == this; }), v.end());
    }
}

std::shared_ptr<DesignImpl> PresentationImpl::designFor(const std::string& masterPart)
{
    Package& pkg = *mDoc->pkg;
    // By the part itself: references may spell its name in another case.
    Part* master = pkg.part(masterPart);
    for (const auto& d : mDesigns)
        if (d->masterPart() == master)
            return d;
    // Rejected when the part's root is not p:sldMaster, which also covers a slide's layout that
    // names the wrong kind of part.
    if (!isEl(master->doc.document_element(), Ns::P, "sldMaster"))
        throw VbError(Err::MissingPart, QStringLiteral("%1 is damaged: %2 is not a slide master.")
                                            .arg(mDoc->path, pkg.describe(masterPart)));
    QString name = toQ(child(master->doc.document_element(), Ns::P, "cSld").attribute("name").value());
    // With no name in cSld, the name attribute of the master's theme is used; with neither, the
    // design name is empty.
    if (name.isEmpty()) {
        const std::string theme = pkg.related(masterPart, "theme");
        if (!theme.empty())
            if (Part* t = pkg.part(theme, false))
                name = toQ(t->doc.document_element().attribute("name").value());
    }
    std::shared_ptr<MasterImpl> title;
    pugi::xml_node list = child(master->doc.document_element(), Ns::P, "sldLayoutIdLst");
    // The first layout whose type is "title" serves as the title master. Layout ids with a missing
    // or external relationship are skipped.
    for (pugi::xml_node id : children(list, Ns::P, "sldLayoutId")) {
        const auto r = pkg.rel(masterPart, relIdOf(id));
        if (!r || r->external)
            continue;
        Part* layout = pkg.part(Package::resolve(masterPart, r->target));
        if (std::string_view(layout->doc.document_element().attribute("type").value()) == "title") {
            title = std::make_shared<MasterImpl>(mDoc, layout);
            break;
        }
    }
    auto d = std::make_shared<DesignImpl>(mDoc, name, std::make_shared<MasterImpl>(mDoc, master), title);
    mDesigns.push_back(d);
    return d;
}

std::shared_ptr<MasterImpl> PresentationImpl::masterOf(const std::string& listName, const char* idName,
                                                       const std::string& presPart)
{
    Package& pkg = *mDoc->pkg;
    Part* pres = pkg.part(presPart);
    // Only the first id in the list is used.
    pugi::xml_node id = child(child(pres->doc.document_element(), Ns::P, listName), Ns::P, idName);
    Part* part = nullptr;
    // No id means the package has no such master, and MasterImpl gets a null part.
    if (id) {
        const auto r = pkg.rel(presPart, relIdOf(id));
        if (!r || r->external)
            throw VbError(Err::MissingPart, QStringLiteral("%1 is damaged: the relationship of its %2 is missing.")
                                                .arg(mDoc->path, QString::fromLatin1(idName)));
        part = pkg.part(Package::resolve(presPart, r->target));
    }
    return std::make_shared<MasterImpl>(mDoc, part);
}

void PresentationImpl::load()
{
    Package& pkg = *mDoc->pkg;
    pkg.part("[Content_Types].xml");
    pkg.part("_rels/.rels");
    const std::string presPart = pkg.related("", "officeDocument");
    if (presPart.empty())
        throw VbError(Err::MissingPart, QStringLiteral("%1 is damaged: it names no main part.").arg(mDoc->path));
    Part* pres = pkg.part(presPart);
    pugi::xml_node root = pres->doc.document_element();
    if (!isEl(root, Ns::P, "presentation"))
        throw VbError(Err::NotAPackage, QStringLiteral("%1 is not a presentation.").arg(mDoc->path));

    // Masters come first, so Designs lists them in the master list's order and slides reuse them
    // through designFor.
    for (pugi::xml_node id : children(child(root, Ns::P, "sldMasterIdLst"), Ns::P, "sldMasterId")) {
        const auto r = pkg.rel(presPart, relIdOf(id));
        if (!r || r->external)
            throw VbError(Err::MissingPart,
                          QStringLiteral("%1 is damaged: the relationship of a slide master is missing.").arg(mDoc->path));
        designFor(Package::resolve(presPart, r->target));
    }

    for (pugi::xml_node id : children(child(root, Ns::P, "sldIdLst"), Ns::P, "sldId")) {
        const auto r = pkg.rel(presPart, relIdOf(id));
        if (!r || r->external)
            throw VbError(Err::MissingPart,
                          QStringLiteral("%1 is damaged: the relationship of a slide is missing.").arg(mDoc->path));
        const std::string slideName = Package::resolve(presPart, r->target);
        Part* slide = pkg.part(slideName);
        if (!isEl(slide->doc.document_element(), Ns::P, "sld"))
            throw VbError(Err::MissingPart,
                          QStringLiteral("%1 is damaged: %2 is not a slide.").arg(mDoc->path, pkg.describe(slideName)));
        std::shared_ptr<DesignImpl> design;
        const std::string layout = pkg.related(slideName, "slideLayout");
        // A slide reaches its design through its layout's master. With no layout or no master the
        // design stays null, and Slide::Design refuses.
        if (!layout.empty()) {
            pkg.part(layout);
            const std::string master = pkg.related(layout, "slideMaster");
            if (!master.empty())
                design = designFor(master);
        }
        Part* notes = nullptr;
        const std::string notesName = pkg.related(slideName, "notesSlide");
        if (!notesName.empty())
            notes = pkg.part(notesName);
        mSlides.push_back(std::make_shared<SlideImpl>(mDoc, slide, notes, design));
    }

    mNotesMaster = masterOf("notesMasterIdLst", "notesMasterId", presPart);
    mHandoutMaster = masterOf("handoutMasterIdLst", "handoutMasterId", presPart);

    // The first internal package-level relationship whose type matches either spelling; null when
    // none does.
    const auto propertyPart = [&](std::string_view a, std::string_view b) -> Part* {
        for (const Rel& r : pkg.rels(""))
            if (!r.external && (relTypeIs(r.type, a) || relTypeIs(r.type, b)))
                return pkg.part(Package::resolve("", r.target), false);
        return nullptr;
    };
    mCore = propertyPart("core-properties", "core-properties");
    mAppProps = propertyPart("extended-properties", "extendedProperties");
    mCustom = propertyPart("custom-properties", "customProperties");
}

// ---- application ----

class PresentationsImpl : public PresentationCollection {
public:
    explicit PresentationsImpl(std::shared_ptr<AppState> state) : mState(std::move(state)) {}
    int32_t Count() const override { return static_cast<int32_t>(mState->open.size()); }
    std::shared_ptr<Presentation> Item(int32_t index) const override
    {
        // 1-based, like the other collections.
        if (index < 1 || index > Count())
            outOfRange();
        return mState->open[static_cast<size_t>(index - 1)];
    }
    std::shared_ptr<Presentation> Open(const QString& fileName, bool readOnly, bool, bool) override
    {
        // After Quit no presentation can be opened.
        if (mState->quit)
            throw VbError(462, QStringLiteral("The remote server machine does not exist or is unavailable"));
        auto doc = std::make_shared<Doc>();
        doc->path = fileName;
        doc->pkg = std::make_unique<Package>(fileName, readOnly);
        auto p = std::make_shared<PresentationImpl>(doc, mState);
        // A load failure closes the package and rethrows, so a damaged file is never added to the
        // open list.
        try {
            p->load();
        } catch (...) {
            p->drop();
            throw;
        }
        mState->open.push_back(p);
        return p;
    }

private:
    std::shared_ptr<AppState> mState;
};

class ApplicationImpl : public Application {
public:
    std::shared_ptr<PresentationCollection> Presentations() override { return mPresentations; }
    int32_t DisplayAlerts() const override { return mAlerts; }
    void SetDisplayAlerts(int32_t value) override { mAlerts = value; }
    int32_t AutomationSecurity() const override { return mSecurity; }
    void SetAutomationSecurity(int32_t value) override { mSecurity = value; }
    void Quit() override
    {
        // Every open presentation is dropped, so objects still held by callers throw
        // PresentationClosed.
        for (const auto& p : mState->open)
            p->drop();
        mState->open.clear();
        mState->quit = true;
    }

private:
    // Declared before mPresentations, so the state exists when the collection is built with it.
    std::shared_ptr<AppState> mState = std::make_shared<AppState>();
    std::shared_ptr<PresentationsImpl> mPresentations = std::make_shared<PresentationsImpl>(mState);
    // Returned as stored; the setters accept any value.
    int32_t mAlerts = -1;
    int32_t mSecurity = 1;
};

} // namespace
} // namespace detail

// Each application has its own AppState, so presentations opened through one are not seen by
// another.
std::shared_ptr<Application> Application::Create() { return std::make_shared<detail::ApplicationImpl>(); }

} // namespace pp

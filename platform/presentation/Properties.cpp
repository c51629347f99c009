// Built-in (core.xml, app.xml) and custom (custom.xml) document properties.
#include "Model.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

namespace pp::detail {
namespace {

using DocPtr = std::shared_ptr<Doc>;

// Thrown by both SetValue methods when a value cannot be stored as the property's type; the
// message names the property.
[[noreturn]] void typeMismatch(const QString& name)
{
    throw VbError(Err::TypeMismatch, QStringLiteral("Type mismatch: the value does not suit the property %1.").arg(name));
}

// Tries ISO 8601 with milliseconds first, then without, on trimmed text; a match comes back as the
// same instant in UTC, anything else as an invalid QDateTime.
QDateTime parseDate(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(t, Qt::ISODate);
    return d.isValid() ? d.toUTC() : QDateTime();
}

// Always UTC with a trailing Z; the fraction appears only for nonzero milliseconds, so 250 ms ends
// in ".250Z" and a whole second in "ssZ".
QString formatDate(const QDateTime& d)
{
    const QDateTime u = d.toUTC();
    return u.toString(u.time().msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ") : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// A number from a value: numbers as they are, text read in the C locale.
std::optional<double> numberOf(const QVariant& v)
{
    // A bool is refused rather than read as 1 or 0, so setting a Number property to true is a type
    // mismatch.
    if (v.typeId() == QMetaType::Bool)
        return std::nullopt;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // The C locale reads "1.5" the same whatever the user's locale; text that reads as
        // infinity or NaN fails the isfinite test.
        const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

// Gives an integer within lo..hi inclusive, or nothing. Text is tried as an integer first so large
// values keep every digit; otherwise any whole number passes, e.g. "3.0" gives 3 while 2.5 and
// "2.5" give nothing.
std::optional<qlonglong> wholeOf(const QVariant& v, double lo, double hi)
{
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong i = QLocale::c().toLongLong(v.toString().trimmed(), &ok);
        if (ok && i >= lo && i <= hi)
            return i;
    }
    const auto d = numberOf(v);
    if (d && std::floor(*d) == *d && *d >= lo && *d <= hi)
        return static_cast<qlonglong>(*d);
    return std::nullopt;
}

// Shortest text that reads back as the same double, e.g. 0.1 gives "0.1".
QString numberText(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// ---- built-in ----

enum class Source { Core, App };
enum class Kind { Text, Date, Number };
// One built-in property: display name, the part that holds it, and the namespace and local name of
// its element.
struct BuiltIn {
    const char* name;
    Source source;
    Ns ns;
    const char* local; // null: never held by a package
    Kind kind;
};

// Office's fixed order.
const BuiltIn kBuiltIns[] = {
    {"Title", Source::Core, Ns::Dc, "title", Kind::Text},
    {"Subject", Source::Core, Ns::Dc, "subject", Kind::Text},
    {"Author", Source::Core, Ns::Dc, "creator", Kind::Text},
    {"Keywords", Source::Core, Ns::Cp, "keywords", Kind::Text},
    {"Comments", Source::Core, Ns::Dc, "description", Kind::Text},
    {"Template", Source::App, Ns::Ext, "Template", Kind::Text},
    {"Last Author", Source::Core, Ns::Cp, "lastModifiedBy", Kind::Text},
    {"Revision Number", Source::Core, Ns::Cp, "revision", Kind::Text},
    {"Application Name", Source::App, Ns::Ext, "Application", Kind::Text},
    {"Last Print Date", Source::Core, Ns::Cp, "lastPrinted", Kind::Date},
    {"Creation Date", Source::Core, Ns::DcTerms, "created", Kind::Date},
    {"Last Save Time", Source::Core, Ns::DcTerms, "modified", Kind::Date},
    {"Total Editing Time", Source::App, Ns::Ext, "TotalTime", Kind::Number},
    {"Number of Pages", Source::App, Ns::Ext, "Pages", Kind::Number},
    {"Number of Words", Source::App, Ns::Ext, "Words", Kind::Number},
    {"Number of Characters", Source::App, Ns::Ext, "Characters", Kind::Number},
    {"Security", Source::App, Ns::Ext, "DocSecurity", Kind::Number},
    {"Category", Source::Core, Ns::Cp, "category", Kind::Text},
    {"Format", Source::App, Ns::Ext, "PresentationFormat", Kind::Text},
    {"Manager", Source::App, Ns::Ext, "Manager", Kind::Text},
    {"Company", Source::App, Ns::Ext, "Company", Kind::Text},
    {"Number of Bytes", Source::App, Ns::Ext, nullptr, Kind::Number},
    {"Number of Lines", Source::App, Ns::Ext, "Lines", Kind::Number},
    {"Number of Paragraphs", Source::App, Ns::Ext, "Paragraphs", Kind::Number},
    {"Number of Slides", Source::App, Ns::Ext, "Slides", Kind::Number},
    {"Number of Notes", Source::App, Ns::Ext, "Notes", Kind::Number},
    {"Number of Hidden Slides", Source::App, Ns::Ext, "HiddenSlides", Kind::Number},
    {"Number of Multimedia Clips", Source::App, Ns::Ext, "MMClips", Kind::Number},
    {"Hyperlink Base", Source::App, Ns::Ext, "HyperlinkBase", Kind::Text},
    {"Number of Characters (with spaces)", Source::App, Ns::Ext, "CharactersWithSpaces", Kind::Number},
    {"Content Type", Source::Core, Ns::Cp, "contentType", Kind::Text},
    {"Content Status", Source::Core, Ns::Cp, "contentStatus", Kind::Text},
    {"Language", Source::Core, Ns::Dc, "language", Kind::Text},
    {"Document Version", Source::Core, Ns::Cp, "version", Kind::Text},
};

// One row of kBuiltIns bound to the core or app part; each access looks the element up again, so
// nothing is cached between calls.
class BuiltInProperty : public DocumentProperty {
public:
    BuiltInProperty(DocPtr doc, const BuiltIn& def, Part* part) : mDoc(std::move(doc)), mDef(def), mPart(part) {}

    QString Name() const override
    {
        mDoc->check();
        return QString::fromLatin1(mDef.name);
    }

    // Text is returned as stored; a Date or Number whose text does not parse counts as not held.
    // Numbers narrow to int when they fit: " 42 " gives int 42, 3000000000 a qlonglong.
    QVariant Value() const override
    {
        mDoc->check();
        const QString text = textOf(element());
        switch (mDef.kind) {
        case Kind::Text:
            return text;
        case Kind::Date: {
            const QDateTime d = parseDate(text);
            if (!d.isValid())
                notHeld();
            return d;
        }
        case Kind::Number: {
            bool ok = false;
            const qlonglong v = text.trimmed().toLongLong(&ok);
            if (!ok)
                notHeld();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return static_cast<int>(v);
            return v;
        }
        }
        return {};
    }

    // Only rewrites an existing element, since element() throws PropertyNotHeld when part or
    // element is absent. Each kind returns early when the stored value already equals the new one,
    // so the part is not marked changed.
    void SetValue(const QVariant& value) override
    {
        mDoc->check();
        pugi::xml_node e = element();
        QString text;
        switch (mDef.kind) {
        case Kind::Text:
            text = dropForbiddenXmlChars(value.toString(),
                                         mDoc->where(QStringLiteral("the property ") + Name(), mPart->name));
            break;
        case Kind::Date: {
            // A QDateTime is taken in UTC and text must parse as ISO 8601; any other type, such as
            // a number, is a mismatch.
            const QDateTime d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().toUTC()
                : value.typeId() == QMetaType::QString                 ? parseDate(value.toString())
                                                                       : QDateTime();
            if (!d.isValid())
                typeMismatch(Name());
            const QDateTime old = parseDate(textOf(e));
            // Compares instants, not text, so a stored time with another offset or fraction format
            // but the same moment is left alone.
            if (old.isValid() && old == d)
                return;
            text = formatDate(d);
            break;
        }
        case Kind::Number: {
            // Accepts whole values from 0 to 2147483647; -1 or 1.5 is a mismatch.
            const auto v = wholeOf(value, 0, 2147483647.0);
            if (!v)
                typeMismatch(Name());
            bool ok = false;
            // The left operand runs first and sets ok; comparing numbers keeps a stored "007" when
            // 7 is written.
            if (textOf(e).trimmed().toLongLong(&ok) == *v && ok)
                return;
            text = QString::number(*v);
            break;
        }
        }
        if (textOf(e) == text)
            return;
        setTextOf(e, text);
        // Only element text changed, so the part is marked dirty without raising its generation
        // and nodes held elsewhere stay valid.
        mPart->changed(false);
    }

private:
    // A null part, a row without a local name (Number of Bytes) or an element absent from the part
    // all give PropertyNotHeld.
    pugi::xml_node element() const
    {
        pugi::xml_node e = (mPart && mDef.local) ? child(mPart->doc.document_element(), mDef.ns, mDef.local)
                                                 : pugi::xml_node();
        if (!e)
            notHeld();
        return e;
    }
    [[noreturn]] void notHeld() const
    {
        throw VbError(Err::PropertyNotHeld,
                      QStringLiteral("The presentation holds no value for the property %1.").arg(QString::fromLatin1(mDef.name)));
    }

    DocPtr mDoc;
    const BuiltIn& mDef;
    Part* mPart;
};

// Lists every row of kBuiltIns whatever the package holds; missing ones show only when Value or
// SetValue throws PropertyNotHeld.
class BuiltInProperties : public DocumentProperties {
public:
    BuiltInProperties(DocPtr doc, Part* core, Part* app) : mDoc(std::move(doc)), mCore(core), mApp(app) {}
    int32_t Count() const override
    {
        mDoc->check();
        return static_cast<int32_t>(std::size(kBuiltIns));
    }
    std::shared_ptr<DocumentProperty> Item(int32_t index) const override
    {
        if (index < 1 || index > Count())
            throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        const BuiltIn& def = kBuiltIns[index - 1];
        return std::make_shared<BuiltInProperty>(mDoc, def, def.source == Source::Core ? mCore : mApp);
    }

private:
    DocPtr mDoc;
    Part* mCore;
    Part* mApp;
};

// ---- custom ----

enum class VType { Text, Int, Real, Bool, Date, Other };

struct IntRange {
    double lo, hi;
};

// Sorts a variant element's local name into a kind and, for integer types, stores its bounds in
// *range when range is not null. The i8 and ui8 bounds stop at 2^53, within which a double holds
// every integer exactly.
VType vtypeOf(std::string_view local, IntRange* range)
{
    static const struct {
        const char* name;
        double lo, hi;
    } ints[] = {
        {"i1", -128, 127},
        {"i2", -32768, 32767},
        {"i4", -2147483648.0, 2147483647.0},
        {"int", -2147483648.0, 2147483647.0},
        {"i8", -9007199254740992.0, 9007199254740992.0},
        {"ui1", 0, 255},
        {"ui2", 0, 65535},
        {"ui4", 0, 4294967295.0},
        {"uint", 0, 4294967295.0},
        {"ui8", 0, 9007199254740992.0},
    };
    if (local == "lpwstr" || local == "lpstr" || local == "bstr")
        return VType::Text;
    for (const auto& i : ints)
        if (local == i.name) {
            if (range)
                *range = {i.lo, i.hi};
            return VType::Int;
        }
    if (local == "r4" || local == "r8" || local == "decimal" || local == "cy")
        return VType::Real;
    if (local == "bool")
        return VType::Bool;
    if (local == "filetime" || local == "date")
        return VType::Date;
    // Any other local name is Other: read as raw text, and rewritable only with that same text.
    return VType::Other;
}

// Reads a bool as is, a number as nonzero, or text ignoring case and blanks: "true", "1", "-1" are
// true, "false", "0" false, anything else nothing.
std::optional<bool> boolOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("-1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// Wraps one property element of the custom part; its value is the first child element in the vt
// namespace, whose local name gives the type.
class CustomProperty : public DocumentProperty {
public:
    CustomProperty(DocPtr doc, Part* part, pugi::xml_node node) : mDoc(std::move(doc)), mPart(part), mNode(node) {}

    QString Name() const override
    {
        mDoc->check();
        return toQ(mNode.attribute("name").value());
    }

    // Reads the text as the declared type and falls back to the raw text when it does not parse:
    // an i4 holding "12" gives int 12, one holding "x" gives "x". Range is not checked on reading.
    QVariant Value() const override
    {
        mDoc->check();
        pugi::xml_node v = valueNode();
        const QString text = textOf(v);
        IntRange range{};
        switch (vtypeOf(localName(v.name()), &range)) {
        case VType::Text:
        case VType::Other:
            return text;
        case VType::Int: {
            bool ok = false;
            const qlonglong i = text.trimmed().toLongLong(&ok);
            if (!ok)
                return text;
            if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
                return static_cast<int>(i);
            return i;
        }
        case VType::Real: {
            bool ok = false;
            const double d = QLocale::c().toDouble(text.trimmed(), &ok);
            return ok ? QVariant(d) : QVariant(text);
        }
        case VType::Bool: {
            const auto b = boolOf(text);
            return b ? QVariant(*b) : QVariant(text);
        }
        case VType::Date: {
            const QDateTime d = parseDate(text);
            return d.isValid() ? QVariant(d) : QVariant(text);
        }
        }
        return text;
    }

    // Keeps the element's type when the value fits and otherwise changes the type instead of
    // refusing: an i2 set to 40000 is out of range but numeric, so it becomes r8; an int set to
    // "abc" becomes lpwstr.
    void SetValue(const QVariant& value) override
    {
        mDoc->check();
        pugi::xml_node v = valueNode();
        const std::string_view local = localName(v.name());
        IntRange range{};
        const VType type = vtypeOf(local, &range);
        std::string newLocal(local);
        QString text;
        const auto asText = [&] {
            newLocal = "lpwstr";
            text = value.typeId() == QMetaType::QDateTime ? formatDate(value.toDateTime()) : value.toString();
        };
        switch (type) {
        case VType::Text:
            text = value.typeId() == QMetaType::QDateTime ? formatDate(value.toDateTime()) : value.toString();
            break;
        case VType::Int:
            if (const auto i = wholeOf(value, range.lo, range.hi)) {
                text = QString::number(*i);
            } else if (const auto d = numberOf(value)) {
                newLocal = "r8";
                text = numberText(*d);
            } else {
                asText();
            }
            break;
        case VType::Real:
            if (const auto d = numberOf(value))
                text = numberText(*d);
            else
                asText();
            break;
        case VType::Bool:
            if (const auto b = boolOf(value))
                text = *b ? QStringLiteral("true") : QStringLiteral("false");
            else
                asText();
            break;
        case VType::Date: {
            const QDateTime d = value.typeId() == QMetaType::QDateTime ? value.toDateTime() : parseDate(value.toString());
            if (d.isValid()) {
                // Same instant as stored: nothing to write, so neither element nor part changes.
                if (parseDate(textOf(v)) == d.toUTC())
                    return;
                text = formatDate(d);
            } else {
                asText();
            }
            break;
        }
        case VType::Other:
            // An Other type cannot be converted, so only its current text passes, and writing that
            // changes nothing.
            if (value.toString() == textOf(v))
                return;
            typeMismatch(Name());
        }
        text = dropForbiddenXmlChars(text, mDoc->where(QStringLiteral("the custom property ") + Name(), mPart->name));
        // Same type: only the text is rewritten, leaving the element structure and so the
        // generation as they were.
        if (newLocal == local) {
            if (textOf(v) == text)
                return;
            setTextOf(v, text);
            mPart->changed(false);
            return;
        }
        // A new type needs a new element, inserted before the old one so the child order stays,
        // then the old one is removed. Removing a node calls for changed(true), telling holders of
        // nodes in this part they may be gone.
        pugi::xml_node fresh = mNode.insert_child_before(qualified(v, newLocal).c_str(), v);
        mNode.remove_child(v);
        setTextOf(fresh, text);
        mPart->changed(true);
    }

private:
    // A property with no vt child throws PropertyNotHeld, so Value and SetValue both need one.
    pugi::xml_node valueNode() const
    {
        for (pugi::xml_node c : elementChildren(mNode))
            if (inNs(c, Ns::Vt))
                return c;
        throw VbError(Err::PropertyNotHeld, QStringLiteral("The custom property %1 holds no value.").arg(Name()));
    }

    DocPtr mDoc;
    Part* mPart;
    pugi::xml_node mNode;
};

// Collects the property elements afresh on each call, so counts and items match the current tree;
// with no custom part there are none.
class CustomProperties : public DocumentProperties {
public:
    CustomProperties(DocPtr doc, Part* part) : mDoc(std::move(doc)), mPart(part) {}
    int32_t Count() const override
    {
        mDoc->check();
        return static_cast<int32_t>(nodes().size());
    }
    std::shared_ptr<DocumentProperty> Item(int32_t index) const override
    {
        mDoc->check();
        const auto all = nodes();
        if (index < 1 || index > static_cast<int32_t>(all.size()))
            throw VbError(VbErr::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        return std::make_shared<CustomProperty>(mDoc, mPart, all[static_cast<size_t>(index - 1)]);
    }

private:
    std::vector<pugi::xml_node> nodes() const
    {
        if (!mPart)
            return {};
        return children(mPart->doc.document_element(), Ns::Custom, "property");
    }

    DocPtr mDoc;
    Part* mPart;
};

} // namespace

// core or app may be null when the package lacks that part; its properties then throw
// PropertyNotHeld.
std::shared_ptr<DocumentProperties> makeBuiltInProperties(std::shared_ptr<Doc> doc, Part* core, Part* app)
{
    return std::make_shared<BuiltInProperties>(std::move(doc), core, app);
}

// A null custom part gives an empty collection.
std::shared_ptr<DocumentProperties> makeCustomProperties(std::shared_ptr<Doc> doc, Part* custom)
{
    return std::make_shared<CustomProperties>(std::move(doc), custom);
}

} // namespace pp::detail

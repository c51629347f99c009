#include "Xml.h"

#include "ErrorLog.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace pp::detail {
namespace {

struct NsUris {
    const char* transitional;
    const char* strict;
};

NsUris urisOf(Ns ns)
{
    switch (ns) {
    case Ns::P:
        return {"http://schemas.openxmlformats.org/presentationml/2006/main",
                "http://purl.oclc.org/ooxml/presentationml/main"};
    case Ns::A:
        return {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"};
    case Ns::R:
        return {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                "http://purl.oclc.org/ooxml/officeDocument/relationships"};
    case Ns::Mc:
        return {"http://schemas.openxmlformats.org/markup-compatibility/2006", nullptr};
    case Ns::PkgRel:
        return {"http://schemas.openxmlformats.org/package/2006/relationships", nullptr};
    case Ns::Cp:
        return {"http://schemas.openxmlformats.org/package/2006/metadata/core-properties", nullptr};
    case Ns::Dc:
        return {"http://purl.org/dc/elements/1.1/", nullptr};
    case Ns::DcTerms:
        return {"http://purl.org/dc/terms/", nullptr};
    case Ns::Ext:
        return {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
                "http://purl.oclc.org/ooxml/officeDocument/extendedProperties"};
    case Ns::Custom:
        return {"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties",
                "http://purl.oclc.org/ooxml/officeDocument/customProperties"};
    case Ns::Vt:
        return {"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
                "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes"};
    }
    return {"", nullptr};
}

bool uriMatches(const char* uri, Ns ns)
{
    if (!uri)
        return false;
    const NsUris u = urisOf(ns);
    return std::strcmp(uri, u.transitional) == 0 || (u.strict && std::strcmp(uri, u.strict) == 0);
}

// The namespace URI bound to a prefix at node n (the default namespace for an empty prefix).
const char* lookupPrefix(pugi::xml_node n, std::string_view prefix)
{
    // Called for nearly every element test: compare the attribute names in
    // place instead of building "xmlns:prefix" each time.
    // Only elements carry attributes (the document node has none), so no
    // test of the node type is needed on the way up.
    for (pugi::xml_node x = n; x; x = x.parent()) {
        for (pugi::xml_attribute a = x.first_attribute(); a; a = a.next_attribute()) {
            const char* an = a.name();
            if (an[0] != 'x' || std::strncmp(an, "xmlns", 5) != 0)
                continue;
            if (prefix.empty() ? an[5] == 0 : (an[5] == ':' && std::string_view(an + 6) == prefix))
                return a.value();
        }
    }
    return nullptr;
}

constexpr uint32_t bitOf(Ns ns) { return 1u << static_cast<unsigned>(ns); }

// The namespaces that a URI stands for, one bit per Ns.
uint32_t namespacesOfUri(const char* uri)
{
    uint32_t mask = 0;
    for (unsigned i = 0; i <= static_cast<unsigned>(Ns::Vt); ++i)
        if (uriMatches(uri, static_cast<Ns>(i)))
            mask |= 1u << i;
    return mask;
}

// The declarations of a document's top-level element, in their order ("" is
// the default namespace). A prefix declared twice keeps its first binding, as
// the walk up the tree would find it.
struct PrefixTable {
    struct Binding {
        std::string prefix;
        uint32_t namespaces;
    };
    std::vector<Binding> bindings;

    uint32_t namespacesOf(std::string_view prefix) const
    {
        for (const Binding& b : bindings)
            if (b.prefix == prefix)
                return b.namespaces;
        return 0; // not declared: in no namespace we know
    }
};

// Tables by document node. Never destroyed: parts may still go at exit.
std::mutex& tablesLock()
{
    static auto* m = new std::mutex;
    return *m;
}

std::unordered_map<const void*, PrefixTable>& tables()
{
    static auto* t = new std::unordered_map<const void*, PrefixTable>;
    return *t;
}

// Raised by every change of the tables: a thread's last answer is only
// trusted while it stands, so that a document that comes later at a freed
// one's address never finds the old table.
std::atomic<uint64_t> tablesVersion{0};

struct LastTable {
    const void* document = nullptr;
    const PrefixTable* table = nullptr;
    uint64_t version = ~uint64_t(0);
};
thread_local LastTable lastTable;

const PrefixTable* tableOf(pugi::xml_node n)
{
    const void* document = n.root().internal_object();
    const uint64_t version = tablesVersion.load(std::memory_order_acquire);
    LastTable& last = lastTable;
    if (last.document == document && last.version == version)
        return last.table;
    const PrefixTable* table = nullptr;
    {
        std::lock_guard<std::mutex> hold(tablesLock());
        const auto it = tables().find(document);
        if (it != tables().end())
            table = &it->second;
    }
    last = {document, table, version};
    return table;
}

// True when the prefix resolves to the namespace at element n.
bool prefixIn(pugi::xml_node n, std::string_view prefix, Ns ns)
{
    if (const PrefixTable* t = tableOf(n))
        return (t->namespacesOf(prefix) & bitOf(ns)) != 0;
    return uriMatches(lookupPrefix(n, prefix), ns);
}

std::string_view prefixPart(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(name, static_cast<size_t>(colon - name)) : std::string_view();
}

} // namespace

std::string_view localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

bool inNs(pugi::xml_node n, Ns ns)
{
    if (n.type() != pugi::node_element)
        return false;
    return prefixIn(n, prefixPart(n.name()), ns);
}

bool isEl(pugi::xml_node n, Ns ns, std::string_view local)
{
    if (n.type() != pugi::node_element)
        return false;
    // The cheap test on the local name first, in one pass over the name: most
    // elements tested are not it.
    const char* name = n.name();
    const char* at = name;
    while (*at && *at != ':')
        ++at;
    const char* own = *at ? at + 1 : name;
    for (char c : local) {
        if (*own != c)
            return false;
        ++own;
    }
    if (*own)
        return false;
    return prefixIn(n, *at ? std::string_view(name, static_cast<size_t>(at - name)) : std::string_view(), ns);
}

pugi::xml_node child(pugi::xml_node n, Ns ns, std::string_view local)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (isEl(c, ns, local))
            return c;
    return {};
}

std::vector<pugi::xml_node> children(pugi::xml_node n, Ns ns, std::string_view local)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (isEl(c, ns, local))
            out.push_back(c);
    return out;
}

std::vector<pugi::xml_node> elementChildren(pugi::xml_node n)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            out.push_back(c);
    return out;
}

pugi::xml_node descendant(pugi::xml_node n, Ns ns, std::string_view local)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isEl(c, ns, local))
            return c;
        if (pugi::xml_node d = descendant(c, ns, local))
            return d;
    }
    return {};
}

bool attrInNs(pugi::xml_node owner, pugi::xml_attribute a, Ns ns)
{
    const std::string_view prefix = prefixPart(a.name());
    // An unprefixed attribute is in no namespace.
    if (prefix.empty() || prefix == "xmlns")
        return false;
    // The table answers for elements only, as the walk starts at the owner itself.
    if (owner.type() != pugi::node_element)
        return uriMatches(lookupPrefix(owner, prefix), ns);
    return prefixIn(owner, prefix, ns);
}

pugi::xml_attribute nsAttr(pugi::xml_node n, Ns ns, std::string_view local)
{
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == local && attrInNs(n, a, ns))
            return a;
    return {};
}

std::string prefixOf(pugi::xml_node n) { return std::string(prefixPart(n.name())); }

std::string qualified(pugi::xml_node sameNsElement, std::string_view local)
{
    const std::string p = prefixOf(sameNsElement);
    return p.empty() ? std::string(local) : p + ":" + std::string(local);
}

bool insideFallback(pugi::xml_node n)
{
    for (pugi::xml_node x = n.parent(); x; x = x.parent())
        if (isEl(x, Ns::Mc, "Fallback"))
            return true;
    return false;
}

bool useRootNamespaces(const pugi::xml_document& doc, const std::vector<std::pair<std::string, std::string>>& inner)
{
    PrefixTable t;
    for (pugi::xml_attribute a = doc.document_element().first_attribute(); a; a = a.next_attribute()) {
        const char* an = a.name();
        if (std::strncmp(an, "xmlns", 5) != 0)
            continue;
        // "xmlns:" alone binds nothing.
        if (an[5] == 0 || (an[5] == ':' && an[6] != 0))
            t.bindings.push_back({an[5] ? an + 6 : "", namespacesOfUri(a.value())});
    }
    for (const auto& [prefix, uri] : inner)
        if (namespacesOfUri(uri.c_str()) != 0 || t.namespacesOf(prefix) != 0)
            return false;
    std::lock_guard<std::mutex> hold(tablesLock());
    tables().insert_or_assign(doc.internal_object(), std::move(t));
    tablesVersion.fetch_add(1, std::memory_order_release);
    return true;
}

void dropRootNamespaces(pugi::xml_node n)
{
    const void* document = n.root().internal_object();
    if (!document)
        return;
    std::lock_guard<std::mutex> hold(tablesLock());
    if (tables().erase(document))
        tablesVersion.fetch_add(1, std::memory_order_release);
}

bool hasRootNamespaces(pugi::xml_node n) { return n && tableOf(n) != nullptr; }

QString toQ(const char* utf8) { return QString::fromUtf8(utf8); }

std::string toUtf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QString textOf(pugi::xml_node n)
{
    std::string s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            s += c.value();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void setTextOf(pugi::xml_node n, const QString& text)
{
    while (pugi::xml_node c = n.first_child())
        n.remove_child(c);
    if (!text.isEmpty())
        n.append_child(pugi::node_pcdata).set_value(toUtf8(text).c_str());
}

namespace {
bool xmlCharAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    return (u >= 0x20 && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF) || u == 0x09 || u == 0x0A || u == 0x0D;
}
} // namespace

bool holdsForbiddenXmlChars(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!xmlCharAt(text, i))
            return true;
    }
    return false;
}

QString dropForbiddenXmlChars(const QString& text, const QString& where)
{
    if (!holdsForbiddenXmlChars(text))
        return text;
    QString out;
    out.reserve(text.size());
    bool dropped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (xmlCharAt(text, i))
            out += c;
        else
            dropped = true;
    }
    if (dropped)
        LogError(QStringLiteral("Characters that a presentation cannot hold were dropped from the text written to ")
                 + where);
    return out;
}

namespace {
// Every part is written through this. A raw CR would come back as LF when the
// part is read again, so it goes out as a character reference; attribute
// values come with theirs already, and comments and CDATA hold none once read.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override
    {
        const char* bytes = static_cast<const char*>(data);
        const char* end = bytes + size;
        while (const char* cr = static_cast<const char*>(std::memchr(bytes, '\r', static_cast<size_t>(end - bytes)))) {
            out.append(bytes, cr);
            out += "&#13;";
            bytes = cr + 1;
        }
        out.append(bytes, end);
    }
};
} // namespace

std::string serialize(pugi::xml_document& doc)
{
    // What we write is UTF-8, whatever the part was read in.
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_declaration)
            if (pugi::xml_attribute enc = c.attribute("encoding"))
                enc.set_value("UTF-8");
    StringWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(w.out);
}

} // namespace pp::detail

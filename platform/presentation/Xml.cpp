#include "Xml.h"

#include "ErrorLog.h"

#include <cstring>
#include <sstream>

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
    return uriMatches(lookupPrefix(n, prefixPart(n.name())), ns);
}

bool isEl(pugi::xml_node n, Ns ns, std::string_view local)
{
    if (n.type() != pugi::node_element)
        return false;
    // The cheap test on the local name first: most elements tested are not it.
    const char* name = n.name();
    return localName(name) == local && uriMatches(lookupPrefix(n, prefixPart(name)), ns);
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
    return uriMatches(lookupPrefix(owner, prefix), ns);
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

QString dropForbiddenXmlChars(const QString& text, const QString& where)
{
    QString out;
    out.reserve(text.size());
    bool dropped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        const bool ok = (u >= 0x20 && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF) || u == 0x09 || u == 0x0A
            || u == 0x0D;
        if (ok)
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
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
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

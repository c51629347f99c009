#pragma once
// XML helpers of the package layer: elements and attributes matched by
// namespace URI (never by prefix), text conversion and the characters that
// XML 1.0 cannot hold.
#include <QString>
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pp::detail {

enum class Ns {
    P,        // presentationml
    A,        // drawingml
    R,        // officeDocument relationships (attributes such as r:id)
    Mc,       // markup compatibility
    PkgRel,   // package relationships part
    Cp,       // core properties
    Dc,       // Dublin Core elements
    DcTerms,  // Dublin Core terms
    Ext,      // extended (application) properties
    Custom,   // custom properties
    Vt,       // variant types of the property parts
};

// True when the element's name resolves to the namespace (transitional or strict URI).
// Names are resolved through the declarations on the element and its
// ancestors, or through the document's prefix table when it has one.
bool inNs(pugi::xml_node n, Ns ns);
// Local part of the element or attribute name (after the prefix).
std::string_view localName(const char* name);
bool isEl(pugi::xml_node n, Ns ns, std::string_view local);
// First element child with that namespace and local name.
pugi::xml_node child(pugi::xml_node n, Ns ns, std::string_view local);
std::vector<pugi::xml_node> children(pugi::xml_node n, Ns ns, std::string_view local);
// Element children only, in document order.
std::vector<pugi::xml_node> elementChildren(pugi::xml_node n);
// First element descendant (document order) with that namespace and local name.
pugi::xml_node descendant(pugi::xml_node n, Ns ns, std::string_view local);
// A prefixed attribute (r:id ...) matched by the namespace of its prefix.
pugi::xml_attribute nsAttr(pugi::xml_node n, Ns ns, std::string_view local);
// True when the attribute's prefix resolves to the namespace.
bool attrInNs(pugi::xml_node owner, pugi::xml_attribute a, Ns ns);
// Prefix of an element name ("a" for "a:p"; empty without one).
std::string prefixOf(pugi::xml_node n);
// An element name in the element's own prefix: qualified(aP, "r") gives "a:r".
std::string qualified(pugi::xml_node sameNsElement, std::string_view local);
// True when n lies inside an mc:Fallback branch (below stop, if given).
bool insideFallback(pugi::xml_node n);

// Gives a document whose namespace declarations that matter all sit on its one
// top-level element a table of them, so that names resolve without walking up
// the tree. `inner` are the (prefix, URI) declarations found below the root:
// they leave the table usable only when they bind none of our namespaces and
// the root binds none of our namespaces to their prefix (every answer for
// that prefix is "no" then, wherever it is used). Returns whether a table was
// given.
bool useRootNamespaces(const pugi::xml_document& doc,
                       const std::vector<std::pair<std::string, std::string>>& inner = {});
// Drops the table of the document holding `n` (if any): before the document
// goes, and whenever a namespace declaration may be added below its root.
void dropRootNamespaces(pugi::xml_node n);
// True when names of the document holding `n` resolve through its table.
bool hasRootNamespaces(pugi::xml_node n);

QString toQ(const char* utf8);
std::string toUtf8(const QString& s);

// All text of an element (its pcdata and cdata children).
QString textOf(pugi::xml_node n);
// Replaces the element's children by one text node.
void setTextOf(pugi::xml_node n, const QString& text);

// Removes the characters XML 1.0 cannot hold (control characters other than
// tab, line feed and carriage return, lone surrogates, U+FFFE, U+FFFF). When
// anything was removed, the error log says so, naming `where`.
QString dropForbiddenXmlChars(const QString& text, const QString& where);
// True when dropForbiddenXmlChars would drop something.
bool holdsForbiddenXmlChars(const QString& text);

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata
    | pugi::parse_comments | pugi::parse_pi;

// The document as UTF-8 bytes, as it was read except for what was changed.
std::string serialize(pugi::xml_document& doc);

} // namespace pp::detail

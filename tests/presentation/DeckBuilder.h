#pragma once
// Builds small but real presentation packages for the tests, written with
// libzip, and checks packages after a save.
#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace deck {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct Rel {
    std::string id;
    std::string type; // last segment of the relationship type, e.g. "hyperlink"
    std::string target;
    bool external = false;
};

struct SlideSpec {
    SlideSpec(std::string shapes_ = {}, std::vector<Rel> rels_ = {}, std::optional<std::string> notes_ = std::nullopt,
              int master_ = 0)
        : shapes(std::move(shapes_)), rels(std::move(rels_)), notes(std::move(notes_)), master(master_)
    {
    }
    std::string shapes; // the children of p:spTree after its group properties
    std::vector<Rel> rels;
    std::optional<std::string> notes; // shapes of the notes slide
    int master = 0;
    bool titleLayout = false;
};

struct MasterSpec {
    std::string name;                     // p:cSld/@name; empty: none
    std::string themeName = "Office Theme";
    std::string shapes;
    bool titleLayout = true;
    std::string titleLayoutShapes;
};

struct DeckSpec {
    std::vector<MasterSpec> masters{MasterSpec{}};
    std::vector<SlideSpec> slides;
    std::optional<std::string> notesMaster;   // shapes; none: no notes master
    std::optional<std::string> handoutMaster; // shapes
    std::optional<std::string> core;          // whole part
    std::optional<std::string> app;
    std::optional<std::string> custom;
};

Entries build(const DeckSpec& spec);
void writeZip(const QString& path, const Entries& entries);
QString writeDeck(const QString& path, const DeckSpec& spec);

// Shape snippets (p, a, r prefixes bound on every part root).
std::string r(const std::string& text, const std::string& rPrAttrs = "", const std::string& rPrChildren = "");
std::string p(const std::string& runs, const std::string& pPr = "");
std::string body(const std::string& paragraphs);
std::string placeholder(int id, const std::string& type, const std::string& paragraphs);
std::string textBox(int id, const std::string& paragraphs);
std::string autoShape(int id, const std::string& paragraphs, const std::string& cNvPrChildren = "");

// Entry names and uncompressed contents.
Entries readZip(const QString& path);
std::string entry(const QString& path, const std::string& name);

// After a save: the zip is sound (every CRC), every XML part well formed, every
// part has a content type, every internal relationship resolves, and every
// entry not named in `changed` is byte-identical to `original`.
::testing::AssertionResult packageOk(const QString& path, const Entries& original,
                                     const std::vector<std::string>& changed);

std::string readFile(const QString& path);
void writeFile(const QString& path, const std::string& bytes);

} // namespace deck

#pragma once
// An OPC package (zip) opened for reading, with parsed XML parts cached, the
// relationships between them, and saving of the changed parts.
#include "TextModel.h"
#include "Xml.h"

#include <QString>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_error;
struct zip_stat;

namespace pp::detail {

// Most memory that the parsed XML parts of one package may take (their text
// and their trees, as Package estimates it): a quarter of the machine's
// memory, at least 1 GB. A package that needs more is refused with a reason
// instead of exhausting the machine's memory.
uint64_t maxParsedMemory();
// Sets that figure (0: the machine's again), so that tests reach it with small decks.
void setMaxParsedMemory(uint64_t bytes);
// What a zip bomb looks like: its parts unpack to far more than they take in
// the file. A part whose text, or parts whose text and trees, take more than
// this many times their packed size (and never more than the whole file's) are
// refused, before they are unpacked where their headers tell it, once they
// take more than kInflationAllowance. An ordinary rich deck takes some 50 times.
constexpr uint64_t kMaxInflation = 200;
constexpr uint64_t kInflationAllowance = 4ull * 1024 * 1024;
// Most entries a package may list; the zip library holds every entry of the
// directory in memory before we see any of them.
constexpr uint64_t kMaxEntries = 50000;
// Deepest element nesting we accept (real parts stay far below it); keeps the
// tree walks from exhausting the stack on hostile input.
constexpr unsigned kMaxDepth = 1000;

struct Part {
    Part() = default;
    // The document's prefix table goes with it (its address may serve again).
    ~Part() { dropRootNamespaces(doc); }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    std::string name; // zip entry name, without a leading '/'
    pugi::xml_document doc;
    bool dirty = false;
    // Raised by edits that remove or add elements, so that objects holding
    // nodes inside the part can tell that they may be gone.
    uint64_t generation = 0;
    // The memory the parsed part is reckoned to take.
    uint64_t cost = 0;
    // Its entry's size in the file.
    uint64_t packed = 0;
    // Text bodies as last read, by body node, each valid for the generation it was read in.
    struct KnownText {
        TextModel model;
        uint64_t generation = 0;
        bool read = false;
    };
    std::unordered_map<const void*, KnownText> texts;
    // Hyperlink elements, and the elements referring to each relationship id
    // (outside mc:Fallback), as last collected; valid for `generation`.
    struct KnownNodes {
        std::vector<pugi::xml_node> hyperlinks;
        std::unordered_map<std::string, std::vector<pugi::xml_node>> relRefs;
        uint64_t generation = 0;
        bool read = false;
    } nodes;
    void changed(bool structural)
    {
        dirty = true;
        if (structural)
            ++generation;
    }
};

struct Rel {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

// True when a relationship type (transitional or strict URI) ends in "/suffix".
bool relTypeIs(const std::string& type, std::string_view suffix);

class Package {
public:
    // Opens the file; every failure is a VbError with a number from pp::Err.
    Package(const QString& path, bool readOnly);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const QString& path() const { return mPath; }
    bool readOnly() const { return mReadOnly; }

    // The parsed part. Absent: VbError MissingPart when required, else nullptr.
    // Names that differ only in letter case give the one part, named as its entry.
    Part* part(const std::string& name, bool required = true);
    // Relationships of a part ("" for the package itself); none when it has no
    // relationship part. Valid until the part's relationships are changed.
    const std::vector<Rel>& rels(const std::string& source);
    std::optional<Rel> rel(const std::string& source, const std::string& id);
    // Part name of the first internal relationship of that type, or "".
    std::string related(const std::string& source, std::string_view typeSuffix);
    // Part name of an internal relationship target, relative to the source part.
    static std::string resolve(const std::string& source, const std::string& target);
    // Rewrites the target of an existing relationship.
    void setRelTarget(const std::string& source, const std::string& id, const std::string& target);
    // Adds an external relationship copying the type of `likeId`; returns its id.
    std::string addExternalRel(const std::string& source, const std::string& likeId, const std::string& target);

    // Writes the changed parts; nothing at all when none changed.
    void save();
    // Drops everything unsaved.
    void close();

    QString describe(const std::string& partName) const;

private:
    // How much text the next part, `packed` bytes in the file, may unpack to,
    // and whether the bomb rule rather than the memory cap sets that.
    struct Room {
        uint64_t bytes;
        bool inflation;
    };
    Room room(uint64_t packed) const;
    // The most memory that parts of that packed size may take.
    uint64_t inflationBound(uint64_t packed) const;
    zip* openArchive(zip_error* error, bool* looksLikeZip);
    void reopen();
    size_t inflateWhole(const std::string& name, long long index, const zip_stat& st, char*& buffer);
    size_t readWhole(const std::string& name, long long index, const zip_stat& st, Room room, char*& buffer);
    zip* archive() const;
    // The relationships of one source, read once: a presentation's own list
    // names every slide, and looking one up must not read them all again.
    struct RelIndex {
        std::vector<Rel> list;
        std::unordered_map<std::string, size_t> byId; // first relationship of each id
    };
    const RelIndex& relIndex(const std::string& source);
    static std::string relsName(const std::string& source);
    long long locate(const std::string& name) const;
    // Inflates and parses one entry into the part, within the memory left.
    void parseEntry(long long index, Part& part);
    [[noreturn]] void tooLarge(const std::string& name, bool alone) const;
    [[noreturn]] void inflatesTooMuch(const std::string& name) const;
    // The part's memory no longer held.
    void forget(const Part& part);
    [[noreturn]] void fail(int32_t number, const QString& what) const;

    QString mPath;   // as given
    QString mTarget; // the real file written (symbolic links resolved)
    bool mReadOnly = false;
    int mOpenFlags = 0;
    uint64_t mParsed = 0; // memory reckoned for the parsed parts held
    uint64_t mPacked = 0;   // their entries' sizes in the file
    uint64_t mFileSize = 0; // of the file as last opened
    mutable zip* mZip = nullptr;
    mutable bool mReopen = false; // saved: open the new file when next needed
    std::map<std::string, std::unique_ptr<Part>> mParts;
    std::map<std::string, RelIndex> mRels;
};

} // namespace pp::detail

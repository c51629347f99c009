#pragma once
// An OPC package (zip) opened for reading, with parsed XML parts cached, the
// relationships between them, and saving of the changed parts.
#include "Xml.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace pp::detail {

// Largest uncompressed XML part we read, and the most XML we read from one
// package; anything larger is treated as a zip bomb.
constexpr uint64_t kMaxPartSize = 64ull * 1024 * 1024;
constexpr uint64_t kMaxTotalXml = 512ull * 1024 * 1024;
// Deepest element nesting we accept (real parts stay far below it); keeps the
// tree walks from exhausting the stack on hostile input.
constexpr unsigned kMaxDepth = 1000;

struct Part {
    std::string name; // zip entry name, without a leading '/'
    pugi::xml_document doc;
    bool dirty = false;
    // Raised by edits that remove or add elements, so that objects holding
    // nodes inside the part can tell that they may be gone.
    uint64_t generation = 0;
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
    pugi::xml_node node;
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
    // Relationships of a part ("" for the package itself); none when it has no relationship part.
    std::vector<Rel> rels(const std::string& source);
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
    static std::string relsName(const std::string& source);
    long long locate(const std::string& name) const;
    std::string readEntry(long long index, const std::string& name);
    [[noreturn]] void fail(int32_t number, const QString& what) const;

    QString mPath;   // as given
    QString mTarget; // the real file written (symbolic links resolved)
    bool mReadOnly = false;
    int mOpenFlags = 0;
    uint64_t mXmlRead = 0;
    zip* mZip = nullptr;
    std::map<std::string, std::unique_ptr<Part>> mParts;
};

} // namespace pp::detail

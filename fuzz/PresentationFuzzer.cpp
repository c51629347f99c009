// Opens a presentation package, searches and replaces through the whole
// object model (slides, shapes, text ranges, headers and footers, notes,
// masters, hyperlinks, linked objects, document properties) and saves it.
//
// Promises checked besides "no crash": every failure is a VbError; a failed
// save leaves the file byte for byte as it was; a saved file opens again and
// reads the texts that were written.
//
// The input is a real package. A custom mutator keeps it one: it unpacks the
// zip, mutates one entry (or its name) and packs the entries again, stored, so
// that the XML itself gets fuzzed instead of deflate streams and CRCs. Now and
// then it mutates the raw bytes, which covers the zip layer.
#include "FuzzSupport.h"
#include "presentation/PowerPoint.h"

#include <pugixml.hpp>
#include <zip.h>

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The fuzzer runtime's own byte mutator, used here on single entry names and contents and, as a
// fallback, on the whole input. It mutates the first size bytes in place, may grow them up to
// maxSize, and returns the new length.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// ---- the zip-aware mutator ----

struct Entry {
    // The entry's path inside the archive. pack skips an empty one, and zip_file_add refuses a
    // name that is already present.
    std::string name;
    // The entry's uncompressed bytes.
    std::string data;
};

// Limits that unpack applies to every archive, the saved one included: 1 to 512 entries, each at
// most 1u << 20 = 1048576 bytes. A damaged size field therefore cannot make the mutator allocate
// without bound.
constexpr size_t kMaxEntries = 512;
constexpr zip_uint64_t kMaxEntrySize = 1u << 20;

// Reads every entry of an in-memory zip into out, in archive order. The buffer source borrows data
// without owning it (freep 0), so data must outlive zip_discard. On a successful open the archive
// owns the source; on a failed open it is freed here. Returns false on any limit or read failure,
// and out may by then hold the entries read so far.
bool unpack(const uint8_t* data, size_t size, std::vector<Entry>& out)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (!src)
        return false;
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z) {
        zip_source_free(src);
        return false;
    }
    bool ok = true;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // n <= 0 covers both an empty archive and the -1 that libzip returns on error.
    if (n <= 0 || static_cast<size_t>(n) > kMaxEntries)
        ok = false;
    for (zip_int64_t i = 0; ok && i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Size and name are both needed to read and repack an entry, so an entry whose stat lacks
        // either one rejects the whole archive.
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
            || !(st.valid & ZIP_STAT_NAME) || st.size > kMaxEntrySize) {
            ok = false;
            break;
        }
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f) {
            ok = false;
            break;
        }
        Entry e;
        e.name = st.name;
        e.data.resize(static_cast<size_t>(st.size));
        const zip_int64_t got = zip_fread(f, e.data.data(), st.size);
        zip_fclose(f);
        // A short read, such as a stored size that disagrees with the data, fails the whole
        // archive rather than keeping a truncated entry.
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
            ok = false;
            break;
        }
        out.push_back(std::move(e));
    }
    // The archive was opened read-only, so it is discarded rather than closed; nothing needs
    // writing.
    zip_discard(z);
    return ok;
}

// Writes the entries into a fresh in-memory zip and copies the finished archive into out. Every
// entry is stored uncompressed with mtime 0, so the XML lies in the packed input as plain bytes
// and no timestamp differs between runs.
bool pack(const std::vector<Entry>& entries, std::string& out)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!src)
        return false;
    // This extra reference keeps src alive after zip_close releases the archive's reference, so
    // the written bytes can still be read back. It is also why the open-failure path frees src
    // twice, once per reference.
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    if (!z) {
        zip_source_free(src);
        zip_source_free(src);
        return false;
    }
    for (const Entry& e : entries) {
        if (e.name.empty())
            continue;
        // zip_source_buffer borrows e.data without copying. This works because entries outlives
        // zip_close, which is where the bytes are actually read.
        zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        if (!s)
            continue;
        const zip_int64_t i = zip_file_add(z, e.name.c_str(), s, 0);
        if (i < 0) { // a duplicate or unusable name
            zip_source_free(s);
            continue;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), 0, 0);
    }
    // zip_close writes the archive into src. If it fails, the archive is still open, so it is
    // discarded before our own reference is dropped.
    if (zip_close(z) != 0) {
        zip_discard(z);
        zip_source_free(src);
        return false;
    }
    bool ok = false;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size comes from stat on the finished source. A read shorter than that size leaves ok
    // false.
    if (zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(src) == 0) {
        out.resize(static_cast<size_t>(st.size));
        ok = zip_source_read(src, out.data(), st.size) == static_cast<zip_int64_t>(st.size);
        zip_source_close(src);
    }
    zip_source_free(src);
    return ok;
}

// A case-sensitive suffix test: "word/document.xml" and "_rels/.rels" count as XML, but "a.XML"
// does not.
bool isXml(const std::string& name)
{
    const auto ends = [&](const char* s) {
        const size_t n = std::strlen(s);
        return name.size() >= n && name.compare(name.size() - n, n, s) == 0;
    };
    return ends(".xml") || ends(".rels");
}

// True only when pugixml loads the bytes, keeping declarations, whitespace text, comments and
// processing instructions, and finds a root element. Empty input or a prologue alone gives false.
// The result decides whether a save was allowed to change an entry.
bool parsesAsXml(const std::string& data)
{
    pugi::xml_document doc;
    return doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_declaration
                                                         | pugi::parse_ws_pcdata | pugi::parse_comments
                                                         | pugi::parse_pi)
        && doc.document_element();
}

// Mutates a copy of in that has room spare bytes to grow into, then cuts it to the length the
// fuzzer reports. For example, a 10-byte name with room 16 gets a 26-byte buffer and may come back
// up to 26 bytes long.
std::string mutateBytes(const std::string& in, size_t room)
{
    std::string buf = in;
    buf.resize(in.size() + room);
    const size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(buf.data()), in.size(), buf.size());
    buf.resize(n);
    return buf;
}

// ---- the walk ----

struct Change {
    // Points into the literals of kChanges; each walk converts both strings to QString once.
    const char16_t* find;
    const char16_t* replace;
    // Passed unchanged to Find and Replace, and also sets the case mode of replaced().
    bool matchCase;
    bool wholeWords;
};

// Replacements that grow, shrink, split and join paragraphs and lines, or
// bring characters XML cannot hold.
const Change kChanges[] = {
    {u"Widget", u"Gadget", false, false},
    {u"e", u"E\rx", false, false},
    {u"in", u"", false, true},
    {u" ", u"\v", true, false},
    {u"a", u"aa", false, false},
    {u"\r", u" ", false, false},
    {u"\v", u"\r\n", false, false},
    {u"o", u"\x01o\xFFFE\xD800", true, false},
    {u"http", u"https", false, false},
    {u"t", u"\u00DF\U0001F600", false, true},
    {u"x", u"\n\n", false, false},
};
// There are 11 entries; the input hash picks three of them per run.
constexpr size_t kChangeCount = sizeof kChanges / sizeof kChanges[0];
// Caps every find and replace loop in range(). A change such as "a" to "aa" creates new matches as
// it goes, and the cap ends the loop after 64 calls.
constexpr int kMaxSteps = 64;

// One pass over the object model with a single find/replace pair. The four fields are set once by
// aggregate initialisation and are read by every method.
struct Walk {
    QString find;
    QString replace;
    bool matchCase = false;
    bool wholeWords = false;

    // Errors the object model may raise on damaged or odd content; anything
    // else escapes and is a finding.
    template <class F>
    void guarded(F f)
    {
        // Each step is wrapped so that a VbError ends only that step and the walk carries on with
        // the next one.
        try {
            f();
        } catch (const VbError&) {
        }
    }

    QString replaced(const QString& s) const
    {
        QString t = s;
        return t.replace(find, replace, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    }

    void range(const std::shared_ptr<pp::TextRange>& r)
    {
        if (!r)
            return;
        (void)r->Text();
        (void)r->Length();
        // Every occurrence, overlapping ones included.
        std::shared_ptr<pp::TextRange> first;
        // after is the start position passed to Find. Each hit's own Start becomes the next value,
        // so moving on is left to Find, and kMaxSteps bounds the loop if it does not move on.
        int32_t after = 0;
        for (int i = 0; i < kMaxSteps; ++i) {
            auto hit = r->Find(find, after, matchCase, wholeWords);
            if (!hit)
                break;
            // The earliest hit is kept for the calls on a found range further down.
            if (!first)
                first = hit;
            (void)hit->Text();
            after = hit->Start();
        }
        // A replacement inside a found range, then all through the text.
        if (first)
            guarded([&] { (void)first->Replace(find, replace, 0, matchCase, wholeWords); });
        after = 0;
        for (int i = 0; i < kMaxSteps; ++i) {
            auto done = r->Replace(find, replace, after, matchCase, wholeWords);
            if (!done)
                break;
            (void)done->Text();
            // Replace returns the replaced range, and the next call starts at that range's last
            // character. For example, "a" to "aa" at Start 5 gives Length 2, so after = 5 - 1 + 2
            // = 6, which is past the inserted text; the new "a" is not replaced again.
            after = done->Start() - 1 + done->Length();
        }
        // A range found before the text changed, and starts outside the text.
        if (first) {
            (void)first->Text();
            (void)first->Length();
            // first was found before the loop above changed the text. Replacing from position 1
            // inside that stale range may fail with a VbError, which is an accepted outcome here.
            guarded([&] { (void)first->Replace(find, replace, 1, matchCase, wholeWords); });
        }
        (void)r->Find(find, -7, matchCase, wholeWords);
        (void)r->Find(find, r->Length() + 1, matchCase, wholeWords);
        (void)r->Replace(find, replace, std::numeric_limits<int32_t>::max(), matchCase, wholeWords);
    }

    // Visits a 1-based shape collection, reading Count once. For each shape, the text walk and the
    // link step are guarded separately, so a failure in one does not hide the other.
    void shapes(const std::shared_ptr<pp::ShapeCollection>& list)
    {
        if (!list)
            return;
        const int32_t n = list->Count();
        for (int32_t i = 1; i <= n; ++i) {
            auto shape = list->Item(i);
            if (!shape)
                continue;
            (void)shape->Name();
            (void)shape->Type();
            // Shapes with a text frame get the full text walk. On the others TextFrame() is still
            // called, so its answer is exercised, and a VbError there is accepted.
            if (shape->HasTextFrame())
                guarded([&] { range(shape->TextFrame()->TextRange()); });
            else
                guarded([&] { (void)shape->TextFrame(); });
            // Reads the link source and writes it back replaced. A VbError from any of the three
            // calls ends only this step.
            guarded([&] {
                auto link = shape->LinkFormat();
                const QString source = link->SourceFullName();
                link->SetSourceFullName(replaced(source));
            });
        }
    }

    void headersFooters(const std::shared_ptr<pp::HeadersFooters>& hf)
    {
        if (!hf)
            return;
        // Header() and Footer() are both fetched first. Each is then read and rewritten under its
        // own guard, so a failing header still lets the footer change.
        for (auto part : {hf->Header(), hf->Footer()}) {
            guarded([&] {
                const QString text = part->Text();
                part->SetText(replaced(text));
            });
        }
    }

    void master(const std::shared_ptr<pp::Master>& m)
    {
        if (!m)
            return;
        // The shapes and the headers and footers are guarded separately, so a failure in one still
        // lets the other run.
        guarded([&] { shapes(m->Shapes()); });
        guarded([&] { headersFooters(m->HeadersFooters()); });
    }

    void properties(const std::shared_ptr<pp::DocumentProperties>& props)
    {
        if (!props)
            return;
        const int32_t n = props->Count();
        for (int32_t i = 1; i <= n; ++i) {
            auto p = props->Item(i);
            if (!p)
                continue;
            (void)p->Name();
            // Each known value type is changed while keeping its type: text is replaced, integers
            // get +1, doubles are doubled, date-times move a day later and booleans are flipped.
            // Other types are left alone.
            guarded([&] {
                const QVariant v = p->Value();
                if (v.typeId() == QMetaType::QString)
                    p->SetValue(replaced(v.toString()));
                else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                    p->SetValue(v.toLongLong() + 1);
                else if (v.typeId() == QMetaType::Double)
                    p->SetValue(v.toDouble() * 2);
                else if (v.typeId() == QMetaType::QDateTime)
                    p->SetValue(v.toDateTime().addDays(1));
                else if (v.typeId() == QMetaType::Bool)
                    p->SetValue(!v.toBool());
            });
            // Text into a property of another type: refused or taken as text.
            guarded([&] { p->SetValue(replace); });
        }
    }

    // Walks the slides first, then every design's masters, then the notes and handout masters and
    // both property sets. The slide count is read once, while the design count is read on every
    // turn. Calls made outside guarded, such as Slides(), Designs(), a design's SlideMaster(),
    // NotesMaster() and HandoutMaster(), pass a VbError on to the caller.
    void presentation(pp::Presentation& pres)
    {
        auto slides = pres.Slides();
        const int32_t n = slides->Count();
        for (int32_t i = 1; i <= n; ++i) {
            auto slide = slides->Item(i);
            guarded([&] { shapes(slide->Shapes()); });
            guarded([&] { headersFooters(slide->HeadersFooters()); });
            guarded([&] { shapes(slide->NotesPage()->Shapes()); });
            // The outer guard covers Hyperlinks() and Count(). The inner guard, one per link, lets
            // the remaining links be rewritten after one of them fails.
            guarded([&] {
                auto links = slide->Hyperlinks();
                const int32_t m = links->Count();
                for (int32_t k = 1; k <= m; ++k)
                    guarded([&] {
                        auto link = links->Item(k);
                        link->SetAddress(replaced(link->Address()));
                    });
            });
            // A master shared by several slides is reached through each of their designs and again
            // in the designs loop below. The replacement is therefore applied to it once per
            // visit.
            guarded([&] {
                auto design = slide->Design();
                (void)design->Name();
                master(design->SlideMaster());
                if (design->HasTitleMaster())
                    master(design->TitleMaster());
            });
        }
        auto designs = pres.Designs();
        for (int32_t i = 1; i <= designs->Count(); ++i) {
            auto design = designs->Item(i);
            (void)design->Name();
            master(design->SlideMaster());
            // Unlike the slide loop, this call skips the HasTitleMaster test. A VbError here ends
            // only this step.
            guarded([&] { master(design->TitleMaster()); });
        }
        master(pres.NotesMaster());
        master(pres.HandoutMaster());
        guarded([&] { properties(pres.BuiltInDocumentProperties()); });
        guarded([&] { properties(pres.CustomDocumentProperties()); });
    }
};

// The texts a reader sees: every shape text of the slides, their notes and
// the masters, and the hyperlink addresses, in walk order.
QStringList textsOf(pp::Presentation& pres)
{
    QStringList out;
    // Each shape with a text frame contributes one string. Any VbError ends the whole collection,
    // and the caller then skips the read-back comparison.
    const auto shapeTexts = [&](const std::shared_ptr<pp::ShapeCollection>& list) {
        for (int32_t i = 1; i <= list->Count(); ++i) {
            auto shape = list->Item(i);
            if (shape->HasTextFrame())
                out << shape->TextFrame()->TextRange()->Text();
        }
    };
    auto slides = pres.Slides();
    for (int32_t i = 1; i <= slides->Count(); ++i) {
        auto slide = slides->Item(i);
        shapeTexts(slide->Shapes());
        shapeTexts(slide->NotesPage()->Shapes());
        auto links = slide->Hyperlinks();
        for (int32_t k = 1; k <= links->Count(); ++k)
            out << links->Item(k)->Address();
    }
    auto designs = pres.Designs();
    // Only each design's slide master counts here; title masters, headers, footers and properties
    // are left out of the comparison.
    for (int32_t i = 1; i <= designs->Count(); ++i)
        shapeTexts(designs->Item(i)->SlideMaster()->Shapes());
    shapeTexts(pres.NotesMaster()->Shapes());
    shapeTexts(pres.HandoutMaster()->Shapes());
    return out;
}

} // namespace

// rng is seeded from seed, so the same seed on the same input gives the same mutation. One call in
// 16, and any input that does not unpack into at least one entry, falls back to a raw byte
// mutation, which is what reaches the zip structure itself.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand rng(seed);
    std::vector<Entry> entries;
    if (rng() % 16 == 0 || !unpack(data, size, entries) || entries.empty())
        return LLVMFuzzerMutate(data, size, maxSize);

    // Mostly the XML parts: they are what the object model reads.
    std::vector<size_t> xml;
    for (size_t i = 0; i < entries.size(); ++i)
        if (isXml(entries[i].name))
            xml.push_back(i);
    // One pick in 8, or any pick when there is no XML part, takes any entry; otherwise an XML or
    // .rels entry is chosen. Because || short-circuits, the number of rng() draws differs between
    // these cases.
    size_t pick = xml.empty() || rng() % 8 == 0 ? rng() % entries.size() : xml[rng() % xml.size()];
    Entry& e = entries[pick];
    // Of 16 outcomes, one mutates the entry name, one deletes the entry and fourteen mutate its
    // bytes.
    switch (rng() % 16) {
    case 0:
        e.name = mutateBytes(e.name, 16);
        break;
    case 1:
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(pick));
        break;
    default:
        // The room to grow is the input's spare capacity, capped at 4096, plus 64. For example,
        // size 3000 with maxSize 4096 gives min(4096, 1096) + 64 = 1160. Even with no spare
        // capacity an entry may grow by 64 bytes, and a result over maxSize is refused below.
        e.data = mutateBytes(e.data, std::min<size_t>(4096, maxSize > size ? maxSize - size : 0) + 64);
        break;
    }
    std::string packed;
    // A failed pack, or an archive larger than maxSize, falls back to a raw mutation of data,
    // which has not been touched yet.
    if (!pack(entries, packed) || packed.size() > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    // This cannot overrun data, because packed.size() was checked against maxSize just above.
    std::memcpy(data, packed.data(), packed.size());
    return packed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::pathFor(QStringLiteral("deck.pptx"));
    fuzz::writeFile(path, data, size);
    // A copy of the input, compared with the file on disk after a failed open or a failed save.
    const QByteArray original(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const uint32_t h = fuzz::hashOf(data, size);
    auto app = pp::Application::Create();
    std::shared_ptr<pp::Presentation> pres;
    try {
        pres = app->Presentations()->Open(path);
    } catch (const VbError& e) {
        fuzz::note(QStringLiteral("not opened: ") + e.description());
        // A failed open must leave the file on disk exactly as it was written.
        if (fuzz::readFile(path) != original)
            fuzz::fail("a failed open changed the file");
        return 0;
    }

    // Three of the replacements, chosen by the input.
    for (size_t k = 0; k < 3; ++k) {
        // The index is (h + 7k) mod 11 for k = 0, 1, 2. Because 7 and 11 are coprime, the three
        // indices are always distinct. For example, h = 4 gives 4, 0 and 7: the "a", "Widget" and
        // "o" changes.
        const Change& c = kChanges[(h + k * 7) % kChangeCount];
        // The three walks run one after another on the same open presentation, so each one works
        // on the text the previous one left.
        Walk w{QString::fromUtf16(c.find), QString::fromUtf16(c.replace), c.matchCase, c.wholeWords};
        w.presentation(*pres);
    }

    QStringList written;
    bool textsKnown = true;
    try {
        // These are the texts the model holds before saving. If collecting them raises a VbError,
        // the read-back check is skipped rather than failed.
        written = textsOf(*pres);
    } catch (const VbError&) {
        textsKnown = false;
    }
    try {
        pres->Save();
    } catch (const VbError& e) {
        fuzz::note(QStringLiteral("not saved: ") + e.description());
        // A failed save must leave the file byte for byte as it was before.
        if (fuzz::readFile(path) != original)
            fuzz::fail("a failed save changed the file", e.description());
        app->Quit();
        return 0;
    }
    // The presentation is closed before the saved file is read and opened again.
    pres->Close();
    fuzz::note(QStringLiteral("saved, %1 texts").arg(written.size()));

    // Nothing is lost: the same entries, and those that are not XML (pictures,
    // embedded files: the object model can only have changed parsed parts)
    // byte for byte.
    {
        std::vector<Entry> before, after;
        const QByteArray saved = fuzz::readFile(path);
        // Only an input that itself unpacks within the limits can be compared. The same limits
        // apply to the saved file, so a save with more than 512 entries, or with an entry over 1
        // MiB, counts as unreadable.
        if (unpack(data, size, before)) {
            if (!unpack(reinterpret_cast<const uint8_t*>(saved.constData()), static_cast<size_t>(saved.size()), after))
                fuzz::fail("a saved presentation is not a readable zip");
            const auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
            // Sorting by name lets the entries be compared pairwise, whatever order the save wrote
            // them in.
            std::stable_sort(before.begin(), before.end(), byName);
            std::stable_sort(after.begin(), after.end(), byName);
            if (before.size() != after.size())
                fuzz::fail("a save changed the number of entries",
                           QStringLiteral("%1 became %2").arg(before.size()).arg(after.size()));
            for (size_t i = 0; i < before.size(); ++i) {
                if (before[i].name != after[i].name)
                    fuzz::fail("a save lost an entry", QString::fromStdString(before[i].name));
                // Whether an entry may change depends on its original content, not its name: it
                // may differ only if it parses as XML. A picture, for example, must come back byte
                // for byte.
                if (before[i].data != after[i].data && !parsesAsXml(before[i].data))
                    fuzz::fail("a save changed an entry that is not XML", QString::fromStdString(before[i].name));
            }
        }
    }

    // What was saved opens again and reads the same.
    std::shared_ptr<pp::Presentation> again;
    try {
        // The file just saved must open again. Unlike the first open, a VbError here is a finding.
        again = app->Presentations()->Open(path, true);
    } catch (const VbError& e) {
        fuzz::fail("a saved presentation does not open again", e.description());
    }
    // Both lists come from textsOf, so two equal models give their texts in the same order.
    if (textsKnown) {
        QStringList read;
        try {
            read = textsOf(*again);
        } catch (const VbError& e) {
            fuzz::fail("a saved presentation does not read again", e.description());
        }
        fuzz::expectSame(written, read, "a saved text reads differently",
                         "a saved presentation holds another number of texts");
    }
    app->Quit();
    return 0;
}

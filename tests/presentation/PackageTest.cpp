// Opening failures, saving, closing, and decks written by other programs.
#include "TestSupport.h"

#include "presentation/ZipFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace deck;

#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <sys/resource.h>

namespace {

DeckSpec simpleDeck()
{
    DeckSpec spec;
    spec.slides.push_back({placeholder(2, "title", p(r("Hello Widget"))) + textBox(3, p(r("Second text")))});
    spec.slides.push_back({textBox(2, p(r("Slide two")))});
    return spec;
}

// An OLE2 compound file whose directory holds streams of these names.
std::string compoundFile(const std::vector<std::u16string>& names)
{
    // The stream names are written as UTF-16 little-endian, low byte then high byte, into 128-byte
    // slots that begin at offset 512, one slot per name in the given order. The byte at slot
    // offset 64 holds the name's byte length including a two-byte terminator: "Root Entry" has 10
    // characters, so it gets (10 + 1) * 2 = 22. Only the first slot gets 5 at offset 66; every
    // later slot gets 2.
    std::string f(1024, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(f.data(), sig, 8);
    f[0x1A] = 0x3E; // minor version
    f[0x1C] = 0x03; // major version 3: 512-byte sectors
    f[0x1D] = '\xFE';
    f[0x1E] = '\xFF';
    f[0x20] = 0x09;
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t at = 512 + i * 128;
        for (size_t c = 0; c < names[i].size(); ++c) {
            f[at + 2 * c] = static_cast<char>(names[i][c] & 0xFF);
            f[at + 2 * c + 1] = static_cast<char>(names[i][c] >> 8);
        }
        f[at + 64] = static_cast<char>((names[i].size() + 1) * 2);
        f[at + 66] = i == 0 ? 5 : 2;
    }
    return f;
}

// Offsets of an entry's local header and central directory record.
struct EntryOffsets {
    size_t local = std::string::npos;
    size_t central = std::string::npos;
};

// Every byte offset is checked for a ZIP signature. A local header keeps its name length at
// +26/+27 and its name at +30; a central record keeps them at +28/+29 and +46. Only the first
// local header whose name matches is kept, while a later central match replaces an earlier one. A
// field stays npos when no record carries the name. The `i + 46` bound keeps the central-record
// reads inside the string.
EntryOffsets findEntry(const std::string& zip, const std::string& name)
{
    EntryOffsets o;
    for (size_t i = 0; i + 46 < zip.size(); ++i) {
        if (zip.compare(i, 4, "PK\x03\x04") == 0 && o.local == std::string::npos) {
            const size_t n = static_cast<unsigned char>(zip[i + 26]) | (static_cast<unsigned char>(zip[i + 27]) << 8);
            if (zip.compare(i + 30, n, name) == 0 && n == name.size())
                o.local = i;
        } else if (zip.compare(i, 4, "PK\x01\x02") == 0) {
            const size_t n = static_cast<unsigned char>(zip[i + 28]) | (static_cast<unsigned char>(zip[i + 29]) << 8);
            if (zip.compare(i + 46, n, name) == 0 && n == name.size())
                o.central = i;
        }
    }
    return o;
}

// Stores v little-endian: 0xF0000000 placed at `at` becomes the bytes 00 00 00 F0.
void put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A snapshot that sameFile compares, so a test can tell whether an open or a save touched a file
// in any way.
struct FileState {
    std::string bytes;
    struct timespec mtime {};
    ino_t inode = 0;
    mode_t mode = 0;
};

// If stat fails, the timestamp, inode and mode stay zero and only the bytes are filled in. The
// mask keeps the permission bits and drops the file-type bits, so a mode reads as 0640 and not as
// a regular-file mode.
FileState stateOf(const QString& file)
{
    FileState s;
    s.bytes = readFile(file);
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0) {
        s.mtime = st.st_mtim;
        s.inode = st.st_ino;
        s.mode = st.st_mode & 07777;
    }
    return s;
}

// The inode check catches a file that was replaced by another one with identical bytes. The
// timestamp check catches a rewrite in place with the same content. The mode is not compared here;
// tests check it on its own.
bool sameFile(const FileState& a, const FileState& b)
{
    return a.bytes == b.bytes && a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec
        && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// Hidden entries are listed too, so a leftover dot-named temporary file next to the deck shows up
// as an extra name.
QStringList folderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class PackageTest : public DeckTest {};

TEST_F(PackageTest, BadFilesFailCleanlyWithTheirOwnNumbers)
{
    // A correct package that the truncation, size and damaged-data cases below alter byte by byte.
    const std::string good = [&] {
        writeZip(path("good.pptx"), build(simpleDeck()));
        return readFile(path("good.pptx"));
    }();
    // Builds the simple deck, lets the lambda change its entries, zips them, and returns the
    // bytes. The scratch zip is removed, so only the case files remain in the folder.
    const auto withEntries = [&](const std::function<void(Entries&)>& change) {
        Entries e = build(simpleDeck());
        change(e);
        writeZip(path("tmp.zip"), e);
        std::string bytes = readFile(path("tmp.zip"));
        QFile::remove(path("tmp.zip"));
        return bytes;
    };
    // Each case holds the bytes to write under `file`, the error number Open must throw, and text
    // that its description must contain.
    struct Case {
        const char* file;
        std::string bytes;
        int32_t number;
        const char* says;
    };
    std::vector<Case> cases{
        {"locked.pptx", compoundFile({u"Root Entry", u"EncryptionInfo", u"EncryptedPackage"}), pp::Err::EncryptedPackage,
         "password"},
        {"old.ppt", compoundFile({u"Root Entry", u"PowerPoint Document", u"Current User"}), pp::Err::LegacyPresentation,
         "legacy binary presentation; only .pptx-family files can be processed"},
        {"text.pptx", "This is plain text, not a package.", pp::Err::NotAPackage, "not a zip"},
        {"empty.pptx", "", pp::Err::NotAPackage, "not a zip"},
        {"truncated.pptx", good.substr(0, good.size() * 2 / 3), pp::Err::DamagedPackage, "damaged"},
        {"bomb.pptx", [&] {
             // Raising the uncompressed size in both the local header (offset 22) and the central
             // record (offset 24) to 0xF0000000 must make the open refuse that one part as too
             // large.
             std::string z = good;
             const EntryOffsets o = findEntry(z, "ppt/slides/slide1.xml");
             put32(z, o.local + 22, 0xF0000000u);
             put32(z, o.central + 24, 0xF0000000u);
             return z;
         }(), pp::Err::PartTooLarge, "ppt/slides/slide1.xml"},
        {"crc.pptx", [&] {
             // n is the name length and m the extra-field length, so 30 + n + m is where the
             // entry's data begins. XOR-ing its sixth byte with 0x55 damages the content without
             // moving any header.
             std::string z = good;
             const EntryOffsets o = findEntry(z, "ppt/slides/slide1.xml");
             const size_t n = static_cast<unsigned char>(z[o.local + 26]) | (static_cast<unsigned char>(z[o.local + 27]) << 8);
             const size_t m = static_cast<unsigned char>(z[o.local + 28]) | (static_cast<unsigned char>(z[o.local + 29]) << 8);
             z[o.local + 30 + n + m + 5] ^= 0x55;
             return z;
         }(), pp::Err::DamagedPackage, "ppt/slides/slide1.xml"},
        {"malformed.pptx", withEntries([](Entries& e) { *entryData(e, "ppt/slides/slide2.xml") = "<p:sld><p:cSld>"; }),
         pp::Err::MalformedXml, "/ppt/slides/slide2.xml is not well-formed XML"},
        {"missing.pptx", withEntries([](Entries& e) {
             // Drops slide2 while whatever still refers to it stays in place, so the open must
             // report the part as missing.
             e.erase(std::remove_if(e.begin(), e.end(), [](const auto& x) { return x.first == "ppt/slides/slide2.xml"; }),
                     e.end());
         }), pp::Err::MissingPart, "/ppt/slides/slide2.xml is missing"},
        {"deep.pptx", withEntries([](Entries& e) {
             // 1100 nested elements inside the shape tree, which must be refused as nested too
             // deeply.
             std::string nest;
             for (int i = 0; i < 1100; ++i)
                 nest += "<a:x>";
             for (int i = 0; i < 1100; ++i)
                 nest += "</a:x>";
             edit(e, "ppt/slides/slide2.xml", "</p:spTree>", nest + "</p:spTree>");
         }), pp::Err::MalformedXml, "too deeply"},
        {"workbook.xlsx", withEntries([](Entries& e) {
             *entryData(e, "ppt/presentation.xml") = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
         }), pp::Err::NotAPackage, "is not a presentation"},
    };
    // Each bad file must throw, and the description must name both the cause and the file. The
    // file must also be left byte-, inode- and timestamp-identical, so a failed open never writes
    // to it.
    for (const Case& c : cases) {
        const QString file = path(QString::fromLatin1(c.file));
        writeFile(file, c.bytes);
        const FileState before = stateOf(file);
        try {
            mApp->Presentations()->Open(file, false, false, false);
            ADD_FAILURE() << c.file << " opened";
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), c.number) << c.file << ": " << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.says))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.file))) << e.description().toStdString();
        }
        EXPECT_TRUE(sameFile(before, stateOf(file))) << c.file << " was changed";
    }
    // No failed open may leave a presentation behind in the collection.
    EXPECT_EQ(mApp->Presentations()->Count(), 0);
    EXPECT_EQ(failure([&] { mApp->Presentations()->Open(path("nothing-here.pptx")); }), pp::Err::FileNotFound);
}

TEST_F(PackageTest, SaveRewritesOnlyChangedPartsKeepsTheModeAndLeavesNoTemporaryFile)
{
    auto pres = open(simpleDeck());
    // A non-default mode, so the check after the save shows whether the rewritten file took over
    // the old permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(path("deck.pptx")).constData(), 0640), 0);
    ASSERT_TRUE(textOf(pres->Slides()->Item(2), 1)->Replace(QStringLiteral("two"), QStringLiteral("2"), 0, false, false));
    pres->Save();
    // The third argument lists the parts that are expected to differ from mEntries; only slide2
    // holds an edit.
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide2.xml"}));
    EXPECT_EQ(stateOf(path("deck.pptx")).mode, 0640u);
    // Only the deck may remain in the folder; a temporary file left over from the save would show
    // up here.
    EXPECT_EQ(folderEntries(mDir.path()), QStringList{QStringLiteral("deck.pptx")});

    // A second change after a save lands as well.
    ASSERT_TRUE(textOf(pres->Slides()->Item(1), 2)->Replace(QStringLiteral("Second"), QStringLiteral("2nd"), 0, false, false));
    pres->Save();
    // mEntries still describes the package as first written, so both edited slides are now
    // expected to differ from it.
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml"}));
    auto again = reopen();
    EXPECT_EQ(textOf(again->Slides()->Item(2), 1)->Text(), QStringLiteral("Slide 2"));
    EXPECT_EQ(textOf(again->Slides()->Item(1), 2)->Text(), QStringLiteral("2nd text"));
}

// Descriptors of this process that still hold a file removed from its folder.
int heldRemovedFiles()
{
    int held = 0;
    // Each link under /proc/self/fd names the file a descriptor holds, and Linux adds " (deleted)"
    // to files that were unlinked. Without /proc the result is -1.
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent* e = ::readdir(fds)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink does not add a terminator, so only the n bytes it returned are looked at. The
        // "." and ".." entries are not links; readlink fails on them and they are skipped.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string_view(target, static_cast<size_t>(n)).ends_with(" (deleted)"))
            ++held;
    }
    ::closedir(fds);
    return held;
}

// The descriptor of a replaced file is closed on another thread: it must be
// closed all the same, also with more waiting than that thread keeps.
TEST(CloseLaterTest, EveryDescriptorHandedOverGetsClosed)
{
    // 100 pipes, so CloseLater is given far more descriptors at once than a single wait would
    // cover.
    std::vector<int> readEnds;
    for (int i = 0; i < 100; ++i) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        readEnds.push_back(fds[0]);
        // Only the write end is handed over; the test keeps the read end to find out when the
        // write end closes.
        pp::detail::CloseLater(fds[1]);
    }
    // A pipe reads its end once its only write end is closed.
    for (int fd : readEnds) {
        pollfd p{fd, POLLIN, 0};
        // Nothing is ever written to the pipe, so within 5 seconds the read end can only become
        // readable through end-of-file.
        ASSERT_EQ(::poll(&p, 1, 5000), 1) << "a descriptor was never closed";
        char c;
        // A read returning 0 confirms end-of-file, not data.
        EXPECT_EQ(::read(fd, &c, 1), 0);
        ::close(fd);
    }
}

TEST_F(PackageTest, TheReplacedFileIsLetGoAfterASave)
{
    // Counted before the test begins, because the process may already hold deleted files that are
    // none of this test's doing.
    const int before = heldRemovedFiles();
    auto pres = open(simpleDeck());
    ASSERT_TRUE(textOf(pres->Slides()->Item(2), 1)->Replace(QStringLiteral("two"), QStringLiteral("2"), 0, false, false));
    pres->Save();
    pres->Close();
    // The replaced file is let go on another thread, so this waits up to 500 × 10 ms = 5 s for the
    // count to fall back.
    for (int i = 0; i < 500 && heldRemovedFiles() > before; ++i)
        ::usleep(10000);
    // Others may let go of theirs meanwhile; this save must leave none more.
    EXPECT_LE(heldRemovedFiles(), before);
}

TEST_F(PackageTest, NothingChangedMeansTheFileIsNotWritten)
{
    auto pres = open(simpleDeck());
    const FileState before = stateOf(path("deck.pptx"));
    auto text = textOf(pres->Slides()->Item(1), 1);
    // A Find that matches and a Replace that finds nothing (it returns nullptr) must not count as
    // a change, so the Save that follows writes nothing.
    EXPECT_TRUE(text->Find(QStringLiteral("Widget"), 0, false, false));
    EXPECT_EQ(text->Replace(QStringLiteral("absent"), QStringLiteral("x"), 0, false, false), nullptr);
    pres->Save();
    EXPECT_TRUE(sameFile(before, stateOf(path("deck.pptx"))));
}

TEST_F(PackageTest, AFileThatCannotBeWrittenIsLeftWhole)
{
    // Read-only by its mode.
    auto pres = open(simpleDeck());
    ASSERT_TRUE(textOf(pres->Slides()->Item(1), 1)->Replace(QStringLiteral("Hello"), QStringLiteral("Hi"), 0, false, false));
    // With mode 0444 the save must fail as PathAccess and leave the file whole, with the edit
    // still pending.
    ASSERT_EQ(::chmod(QFile::encodeName(path("deck.pptx")).constData(), 0444), 0);
    FileState before = stateOf(path("deck.pptx"));
    EXPECT_EQ(failure([&] { pres->Save(); }), pp::Err::PathAccess);
    EXPECT_TRUE(sameFile(before, stateOf(path("deck.pptx"))));

    // The disk refusing the write half-way (a file size limit stands in for a full disk).
    ASSERT_EQ(::chmod(QFile::encodeName(path("deck.pptx")).constData(), 0644), 0);
    before = stateOf(path("deck.pptx"));
    // A 200-byte file size limit makes the write fail partway. With SIGXFSZ ignored, going past
    // the limit gives a write error instead of a signal that would end the test process.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 200;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    // The limit and the signal handler are put back right after this one Save, before any
    // expectation runs, so nothing else in the process writes under the tiny limit.
    const int32_t number = failure([&] { pres->Save(); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(number, pp::Err::PathAccess);
    EXPECT_TRUE(sameFile(before, stateOf(path("deck.pptx"))));
    // A failed save must leave no partial temporary file beside the deck.
    EXPECT_EQ(folderEntries(mDir.path()), QStringList{QStringLiteral("deck.pptx")});

    // Once the disk takes it again, the same changes save.
    pres->Save();
    // The edit was kept through both failed saves, so this save writes slide1 only.
    EXPECT_TRUE(packageOk(path("deck.pptx"), mEntries, {"ppt/slides/slide1.xml"}));
}

TEST_F(PackageTest, ReadOnlyOpenRefusesToSave)
{
    mEntries = build(simpleDeck());
    writeZip(path("deck.pptx"), mEntries);
    // Opened with the second argument true, as the read-only open this test is about; Save must
    // then refuse with ReadOnlyPresentation.
    auto pres = mApp->Presentations()->Open(path("deck.pptx"), true, false, false);
    ASSERT_TRUE(textOf(pres->Slides()->Item(1), 1)->Replace(QStringLiteral("Hello"), QStringLiteral("Hi"), 0, false, false));
    const FileState before = stateOf(path("deck.pptx"));
    EXPECT_EQ(failure([&] { pres->Save(); }), pp::Err::ReadOnlyPresentation);
    EXPECT_TRUE(sameFile(before, stateOf(path("deck.pptx"))));
}

TEST_F(PackageTest, CloseAndQuitDropChangesUnsaved)
{
    auto pres = open(simpleDeck());
    const FileState before = stateOf(path("deck.pptx"));
    auto slide = pres->Slides()->Item(1);
    ASSERT_TRUE(textOf(slide, 1)->Replace(QStringLiteral("Hello"), QStringLiteral("Hi"), 0, false, false));
    EXPECT_EQ(mApp->Presentations()->Count(), 1);
    // Close throws away the unsaved edit: the file stays unchanged, and any object taken from the
    // presentation, such as the slide held earlier, fails with PresentationClosed.
    pres->Close();
    EXPECT_EQ(mApp->Presentations()->Count(), 0);
    EXPECT_TRUE(sameFile(before, stateOf(path("deck.pptx"))));
    EXPECT_EQ(failure([&] { slide->Shapes(); }), pp::Err::PresentationClosed);
    EXPECT_EQ(failure([&] { pres->Save(); }), pp::Err::PresentationClosed);

    auto a = reopen();
    // The same file open twice, with an edit in a only, so Quit must close both and save neither.
    auto b = mApp->Presentations()->Open(path("deck.pptx"), false, false, false);
    ASSERT_TRUE(textOf(a->Slides()->Item(1), 1)->Replace(QStringLiteral("Hello"), QStringLiteral("Hi"), 0, false, false));
    EXPECT_EQ(mApp->Presentations()->Count(), 2);
    mApp->Quit();
    EXPECT_EQ(mApp->Presentations()->Count(), 0);
    EXPECT_EQ(failure([&] { a->Slides(); }), pp::Err::PresentationClosed);
    EXPECT_TRUE(sameFile(before, stateOf(path("deck.pptx"))));
    // A quit application is gone, as a vanished server is.
    EXPECT_EQ(failure([&] { mApp->Presentations()->Open(path("deck.pptx")); }), 462);
    // Once Quit has run, no running application is reported. Create starts a new one, whose
    // settings can be set and read back.
    EXPECT_EQ(pp::Application::Running(), nullptr);
    auto app = pp::Application::Create();
    app->SetDisplayAlerts(0);
    app->SetAutomationSecurity(3);
    EXPECT_EQ(app->DisplayAlerts(), 0);
    EXPECT_EQ(app->AutomationSecurity(), 3);
}

namespace {

// Every text range that the engine's walkers look at.
std::vector<std::shared_ptr<pp::TextRange>> allTexts(const std::shared_ptr<pp::Presentation>& pres)
{
    std::vector<std::shared_ptr<pp::TextRange>> out;
    // Only AutoShape, Placeholder and TextBox shapes that have a text frame are collected; any
    // other shape type is passed over even when it holds text. Items are numbered from 1.
    const auto take = [&](const std::shared_ptr<pp::ShapeCollection>& shapes) {
        for (int i = 1; i <= shapes->Count(); ++i) {
            auto s = shapes->Item(i);
            const int32_t t = s->Type();
            if ((t == pp::ShapeType::AutoShape || t == pp::ShapeType::Placeholder || t == pp::ShapeType::TextBox)
                && s->HasTextFrame())
                out.push_back(s->TextFrame()->TextRange());
        }
    };
    // Slides and their notes pages, then each design's slide master and its title master if it has
    // one, then the notes master and the handout master.
    auto slides = pres->Slides();
    for (int i = 1; i <= slides->Count(); ++i) {
        take(slides->Item(i)->Shapes());
        take(slides->Item(i)->NotesPage()->Shapes());
    }
    auto designs = pres->Designs();
    for (int i = 1; i <= designs->Count(); ++i) {
        take(designs->Item(i)->SlideMaster()->Shapes());
        if (designs->Item(i)->HasTitleMaster())
            take(designs->Item(i)->TitleMaster()->Shapes());
    }
    take(pres->NotesMaster()->Shapes());
    take(pres->HandoutMaster()->Shapes());
    return out;
}

int countIn(const std::vector<std::shared_ptr<pp::TextRange>>& texts, const QString& what)
{
    int n = 0;
    for (const auto& t : texts) {
        int32_t after = 0;
        // Each search resumes from the start of the previous hit, so Find has to return only hits
        // that lie beyond `after`; otherwise this loop never ends.
        while (auto f = t->Find(what, after, true, false)) {
            ++n;
            after = f->Start();
        }
    }
    return n;
}

} // namespace

TEST_F(PackageTest, DecksWrittenByOtherProgramsAreSearchedChangedAndSavedSoundly)
{
    // The fixture decks are copied into the test folder first, so the originals are never written.
    const QString fixtures = QStringLiteral(QV_FIXTURES_DIR "/presentation");
    // The title, "The Widget is ready." across three runs, the notes and a text box;
    // LibreOffice also moved the layout's footer line onto the slide master.
    const std::vector<std::pair<QString, int>> decks{{QStringLiteral("pptxgenjs-deck.pptx"), 4},
                                                     {QStringLiteral("libreoffice-deck.pptx"), 5}};
    for (const auto& [name, expected] : decks) {
        SCOPED_TRACE(name.toStdString());
        const QString file = path(name);
        ASSERT_TRUE(QFile::copy(fixtures + QLatin1Char('/') + name, file));
        // The package as it came, which the check after the save compares against part by part.
        const Entries original = readZip(file);
        auto pres = mApp->Presentations()->Open(file, false, false, false);
        ASSERT_EQ(pres->Slides()->Count(), 2);
        auto texts = allTexts(pres);
        const int widgets = countIn(texts, QStringLiteral("Widget"));
        EXPECT_EQ(widgets, expected);

        // After each replacement the search resumes 5 past its start, inside the new word: for a
        // hit at 10, the next search begins after 15.
        for (const auto& t : texts) {
            int32_t after = 0;
            while (auto done = t->Replace(QStringLiteral("Widget"), QStringLiteral("Gadget"), after, true, false))
                after = done->Start() + 5;
        }
        // Counts the addresses that held the old host. Every address is written back, unchanged
        // ones too, so unchanged writes are exercised as well.
        int links = 0;
        for (int s = 1; s <= pres->Slides()->Count(); ++s) {
            auto hl = pres->Slides()->Item(s)->Hyperlinks();
            for (int i = 1; i <= hl->Count(); ++i) {
                QString a = hl->Item(i)->Address();
                links += a.contains(QStringLiteral("acme.example"));
                hl->Item(i)->SetAddress(a.replace(QStringLiteral("acme.example"), QStringLiteral("acme-corp.example")));
            }
        }
        EXPECT_EQ(links, 1);
        auto props = pres->BuiltInDocumentProperties();
        for (int i = 1; i <= props->Count(); ++i) {
            // Properties the package does not hold throw VbError on reading or writing, and those
            // are skipped.
            try {
                QString v = props->Item(i)->Value().toString();
                props->Item(i)->SetValue(v.replace(QStringLiteral("Widget"), QStringLiteral("Gadget")));
            } catch (const VbError&) {
            }
        }
        pres->Save();
        pres->Close();

        // A part counts as changed only when it has the same name as an original part and
        // different bytes.
        std::vector<std::string> changed;
        for (const auto& [n, d] : readZip(file))
            for (const auto& [on, od] : original)
                if (n == on && d != od)
                    changed.push_back(n);
        // Text edits may only touch slides, notes, slide masters and document properties; any
        // other changed part means the save rewrote something it should not have.
        for (const std::string& n : changed)
            EXPECT_TRUE(n.find("ppt/slides/") == 0 || n.find("ppt/notesSlides/") == 0 || n.find("ppt/slideMasters/") == 0
                        || n.find("docProps/") == 0)
                << n << " changed";
        EXPECT_TRUE(packageOk(file, original, changed));

        // A fresh open after the save must find every occurrence replaced, the same total under
        // the new word, and the new link address and title.
        auto again = mApp->Presentations()->Open(file, false, false, false);
        auto after = allTexts(again);
        EXPECT_EQ(countIn(after, QStringLiteral("Widget")), 0);
        EXPECT_EQ(countIn(after, QStringLiteral("Gadget")), widgets);
        auto hl = again->Slides()->Item(1)->Hyperlinks();
        ASSERT_GE(hl->Count(), 1);
        EXPECT_EQ(hl->Item(1)->Address(), QStringLiteral("https://acme-corp.example/widget"));
        auto bp = again->BuiltInDocumentProperties();
        EXPECT_EQ(bp->Item(1)->Value(), QVariant(QStringLiteral("Gadget Launch")));
        again->Close();
    }
}

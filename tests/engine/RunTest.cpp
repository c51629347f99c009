// End-to-end runs of a project over folders of real presentation packages.
#include "DeckBuilder.h"
#include "FileSystem.h"
#include "ProjectRun.h"
#include "TestSupport.h"
#include "presentation/PowerPoint.h"

#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using namespace enginetest;

namespace {

// Every location holds "Acme" a known number of times.
fixturedeck::DeckSpec fullDeck()
{
    fixturedeck::DeckSpec d;
    fixturedeck::SlideSpec one;
    one.title = QStringLiteral("Acme title");
    one.body = QStringLiteral("Acme body\nsecond line");
    one.footer = QStringLiteral("Acme footer");
    one.textBoxes = {QStringLiteral("Acme box")};
    // The oval holds the find text twice. With exact counts that gives 2, and with the box's 1 the
    // shapes location totals 3. Without exact counts a shape counts at most once, so the same box
    // and oval give 2, as FindOnlyOnceCountsOne expects.
    one.autoShapes = {QStringLiteral("Acme Acme oval")};
    one.notes = QStringLiteral("Acme notes");
    // The address is lower case, yet the capitalised find text counts here and is replaced in it.
    // A reopened deck then shows the replacement spelled as given inside the address, so matching
    // ignores case by default.
    one.hyperlinks = {QStringLiteral("http://acme.example/one")};
    // The path of a linked object. It is the one occurrence that the links location counts in
    // kFullCounts.
    one.oleLink = QStringLiteral("/srv/acme/book.xlsx");
    fixturedeck::SlideSpec two;
    // The only text in the deck that UntouchedPropertiesAreNotWritten looks for. It lies on a
    // slide and in no property, so only the slide part may change there.
    two.title = QStringLiteral("Plain");
    // The second slide repeats the first slide's footer, so both the slides and the footer
    // locations count 2 footers.
    two.footer = QStringLiteral("Acme footer");
    two.hyperlinks = {QStringLiteral("http://www.acme.example/two")};
    d.slides = {one, two};
    d.master1Text = QStringLiteral("Acme master one");
    d.master2Text = QStringLiteral("Acme master two"); // no slide uses master two
    d.notesMasterHeader = QStringLiteral("Acme header");
    d.notesMasterFooter = QStringLiteral("Acme footer nm");
    d.notesMasterBody = QStringLiteral("Acme nm body");
    d.handoutText = QStringLiteral("Acme handout");
    d.title = QStringLiteral("Acme deck");
    d.company = QStringLiteral("Acme Corp");
    // The author holds no find text, so EveryLocationCountedAndReplaced can check that it reads
    // back unchanged after a replacement.
    d.author = QStringLiteral("Jo");
    // Three custom properties of three stored types. Only the text one holds the find text, so the
    // custom location counts 1; the real one is read back later to show that its value and type
    // survive.
    d.custom = {{QStringLiteral("Client"), QStringLiteral("lpwstr"), QStringLiteral("Acme")},
                {QStringLiteral("Revision"), QStringLiteral("i4"), QStringLiteral("7")},
                {QStringLiteral("Budget"), QStringLiteral("r8"), QStringLiteral("1.5")}};
    return d;
}

// One slide with the given title and a fixed footer, plus an integer custom property named
// Revision. That property lets tests that turn on the revision option find something to raise.
fixturedeck::DeckSpec plainDeck(const QString& text)
{
    fixturedeck::DeckSpec d;
    fixturedeck::SlideSpec s;
    s.title = text;
    s.footer = QStringLiteral("Footer");
    d.slides = {s};
    d.custom = {{QStringLiteral("Revision"), QStringLiteral("i4"), QStringLiteral("7")}};
    return d;
}

// The expected count of "Acme" per location of fullDeck(), in display order.
const std::array<int32_t, kLocationCount> kFullCounts = {
    4, // slides: both titles, the body, both footers
    2, // hyperlink addresses
    3, // shapes and text boxes
    0, // header
    2, // footer
    2, // built-in properties: title, company
    1, // custom properties
    1, // notes
    1, // links
    1, // slide master per slide: only master one is used
    2, // slide master per presentation
    0, // title master
    3, // handout master: its text, the notes master's header and footer
    3, // notes master: header, body and footer placeholders
};

// Must hold one name per location, in the order of the Location values, because show() and the
// per-location messages index it by location number.
QStringList locationNames()
{
    return {"slides", "hyperlinks", "shapes", "header", "footer", "builtin", "custom", "notes", "links",
            "master per slide", "master per presentation", "title master", "handout master", "notes master"};
}

// Subscribes in its constructor and unsubscribes in its destructor, so it hears exactly the runs
// made while it lives. It keeps each event as text and each document record in arrival order.
struct Recorder : ProjectEvents {
    Project& project;
    QStringList events;
    std::vector<std::shared_ptr<CounterStatuses>> records;
    std::function<void(int)> afterHook; // with the 1-based document number
    // Several Recorders may be subscribed to one project at once; runOnce makes a short-lived one
    // while a test's own Recorder may also be listening.
    explicit Recorder(Project& p) : project(p) { project.Subscribe(this); }
    ~Recorder() override { project.Unsubscribe(this); }
    // Only the file name is kept, so expected event lists do not depend on where the scratch
    // folder lies.
    void BeforFileProcess(const QString& path) override
    {
        events.append(QStringLiteral("before ") + QFileInfo(path).fileName());
    }
    void AfterFileProcess(const std::shared_ptr<CounterStatuses>& status) override
    {
        events.append(QStringLiteral("after ") + QFileInfo(status->FileName).fileName());
        // The record is stored before the hook runs, so the number passed to the hook counts the
        // current document. For the second document the hook gets 2.
        records.push_back(status);
        // The hook runs inside the project's event call, so a test can set a cancel flag or throw
        // from it in the middle of a run.
        if (afterHook)
            afterHook(static_cast<int>(records.size()));
    }
    void ProcessCancel() override { events.append(QStringLiteral("cancel")); }
    // Returns the first record whose file name matches, or nullptr when none does. With several
    // runs of one folder that is the record from the earliest run.
    std::shared_ptr<CounterStatuses> record(const QString& name) const
    {
        for (const auto& r : records)
            if (QFileInfo(r->FileName).fileName() == name)
                return r;
        return nullptr;
    }
};

// Builds an item whose options turn on exactly the given locations; an empty list turns on none.
// The item is returned so that a test can change more of its options before the run.
std::shared_ptr<FindAndReplaceItem> addItem(Project& p, const QString& find, const QString& replace,
                                            std::initializer_list<Location> where)
{
    auto o = std::make_shared<OptionSetting>();
    for (Location l : where)
        LocationFlag(*o, l) = true;
    // Passes shared_from_this(), so the project must already be owned by a shared_ptr, as
    // Workspace holds it.
    return p.FindAndReplaceList->Add(find, replace, o, p.shared_from_this());
}

// One item per location, each looking only there.
void addItemPerLocation(Project& p, const QString& find, const QString& replace)
{
    // Item number l + 1 (1-based) looks only at location l. perLocation() depends on this order,
    // so nothing may add items before this call.
    for (int l = 0; l < kLocationCount; ++l)
        addItem(p, find, replace, {static_cast<Location>(l)});
}

// One item that looks in every location.
void addItemEverywhere(Project& p, const QString& find, const QString& replace)
{
    // Starts with no location on, then turns every location on in the item's own option object,
    // giving one item that searches everywhere.
    auto item = addItem(p, find, replace, {});
    for (int l = 0; l < kLocationCount; ++l)
        LocationFlag(*item->OptionSetting, static_cast<Location>(l)) = true;
}

// One item's count for each location. Tests expect -1 for a location the item did not search and 0
// for one searched without a find.
std::array<int32_t, kLocationCount> counts(const CounterStatus& s)
{
    std::array<int32_t, kLocationCount> out{};
    for (int l = 0; l < kLocationCount; ++l)
        out[static_cast<size_t>(l)] = s.Count(static_cast<Location>(l));
    return out;
}

// The count of each one-location item, in display order.
std::array<int32_t, kLocationCount> perLocation(const CounterStatuses& r)
{
    std::array<int32_t, kLocationCount> out{};
    for (int l = 0; l < kLocationCount; ++l)
        out[static_cast<size_t>(l)] = r.Item(l + 1)->Count(static_cast<Location>(l));
    return out;
}

// Renders counts as "name=value " pairs, for example "slides=4 hyperlinks=2 …", so a failed
// comparison shows which location differs.
std::string show(const std::array<int32_t, kLocationCount>& a)
{
    std::string s;
    const QStringList n = locationNames();
    for (int l = 0; l < kLocationCount; ++l)
        s += n.at(l).toStdString() + "=" + std::to_string(a[static_cast<size_t>(l)]) + " ";
    return s;
}

// Opens a saved document again through the presentation layer.
struct Reopened {
    // Each Reopened starts an application of its own and quits it in the destructor, so the saved
    // file is read fresh and not from the run's session.
    std::shared_ptr<pp::Application> app = pp::Application::Create();
    std::shared_ptr<pp::Presentation> pres;
    explicit Reopened(const QString& path) { pres = app->Presentations()->Open(path, true, false, false); }
    ~Reopened() { app->Quit(); }
    // The indexes are 1-based, as in the presentation's collections. shapeText(1, 1) is the first
    // shape of the first slide, which in fullDeck() carries the title.
    QString shapeText(int slide, int shape)
    {
        return pres->Slides()->Item(slide)->Shapes()->Item(shape)->TextFrame()->TextRange()->Text();
    }
    QVariant custom(const QString& name)
    {
        auto props = pres->CustomDocumentProperties();
        for (int i = 1; i <= props->Count(); ++i)
            if (props->Item(i)->Name() == name)
                return props->Item(i)->Value();
        return {};
    }
    QVariant builtin(const QString& name)
    {
        auto props = pres->BuiltInDocumentProperties();
        for (int i = 1; i <= props->Count(); ++i)
            if (props->Item(i)->Name() == name)
                return props->Item(i)->Value();
        return {};
    }
};

// The result of stat is not checked. If the call fails, st stays zero-initialised and the time
// returned is 0 s and 0 ns.
timespec mtimeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // st_mtim carries nanoseconds, so a save within the same second still shows as a change.
    return st.st_mtim;
}

// Both fields must match; equal seconds with different nanoseconds count as different times.
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A scratch folder with a "docs" subfolder and a project that takes its documents from there. By
// default the pattern matches names with extensions beginning ".ppt", such as .ppt, .pptx and
// .pptm.
struct Workspace {
    Scratch s;
    std::shared_ptr<Project> project;
    Workspace(const QString& patterns = QStringLiteral("*.ppt*"))
    {
        // The project is made before the folder exists. Tests write their decks afterwards and
        // call count() before each run.
        project = folderProject(s.path(QStringLiteral("docs")), patterns);
        QDir().mkpath(s.path(QStringLiteral("docs")));
    }
    // The name may contain subfolders; their parents must exist first, as
    // BackupsMadeRemovedAndRestored makes them.
    QString deck(const QString& name, const fixturedeck::DeckSpec& spec)
    {
        const QString p = s.path(QStringLiteral("docs/") + name);
        fixturedeck::Write(p, spec);
        return p;
    }
    int32_t count() { return project->GetFileToProcessFileCount(); }
    // A search or a replacement of a folder that holds one document, and that
    // document's record; none when the run did not report exactly one.
    std::shared_ptr<CounterStatuses> runOnce(bool replace)
    {
        // A Recorder local to this call hears only this run, so earlier runs of the same workspace
        // cannot make the result ambiguous.
        Recorder rec(*project);
        // Returns nullptr before running when the folder does not hold exactly one document;
        // callers then fail on ASSERT_TRUE.
        if (count() != 1)
            return nullptr;
        if (replace)
            project->Replacement();
        else
            project->Search();
        return rec.records.size() == 1 ? rec.records.front() : nullptr;
    }
};

// Counts that are 0 everywhere but at one location.
std::array<int32_t, kLocationCount> onlyAt(Location where, int32_t count)
{
    // Every other location is 0, not -1. That fits items that search everywhere or one per
    // location, since each searched location reports 0 when nothing is found.
    std::array<int32_t, kLocationCount> out{};
    out[static_cast<size_t>(where)] = count;
    return out;
}

} // namespace

TEST(RunTest, EveryLocationCountedAndReplaced)
{
    Workspace r;
    const QString path = r.deck(QStringLiteral("full.pptx"), fullDeck());
    addItemPerLocation(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"));
    // Exact counts: each occurrence counts, not just each shape that holds one. That is why
    // kFullCounts has 3 for shapes (box 1, oval 2).
    r.project->options->RequiredFindAndReplaceCount = true;
    Recorder rec(*r.project);

    ASSERT_EQ(r.count(), 1);
    // The same Recorder follows all three runs, so the records are at indexes 0 (search), 1
    // (replacement) and 2 (second search).
    r.project->Search();
    ASSERT_EQ(rec.records.size(), 1u);
    const auto& found = *rec.records.at(0);
    // A document where something was found reports 1 here; one where nothing was found reports 2,
    // as the header item does below.
    EXPECT_EQ(found.FileStausAfterProcess, 1) << found.mError.toStdString();
    // A record holds one entry per item, here one per location.
    ASSERT_EQ(found.Count(), kLocationCount);
    EXPECT_EQ(perLocation(found), kFullCounts) << show(perLocation(found));
    // An item's other locations stay "not searched".
    EXPECT_EQ(found.Item(1)->Count(Location::Notes), -1);
    EXPECT_EQ(found.Item(4)->FileStausAfterProcess, 2); // the header finds nothing
    // A search leaves IsFindOnly true.
    EXPECT_TRUE(r.project->options->IsFindOnly);

    ASSERT_EQ(r.count(), 1);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 2u);
    const auto& replaced = *rec.records.at(1);
    EXPECT_EQ(replaced.FileStausAfterProcess, 1) << replaced.mError.toStdString();
    // Items run in list order: a text an earlier item replaced is gone for the later
    // ones (the slides item takes the footers, the slide master per slide item
    // master one, the handout master item the notes master's header and footer).
    std::array<int32_t, kLocationCount> afterEarlierItems = kFullCounts;
    // Items run in Location order. The slides item runs first and replaces both footers, so the
    // footer item later sees 2 − 2 = 0. The master-per-slide item takes master one, leaving 2 − 1
    // = 1 for the master-per-presentation item. The handout item takes the notes master's header
    // and footer, leaving 3 − 2 = 1 (the body) for the notes master item.
    afterEarlierItems[static_cast<size_t>(Location::Footer)] = 0;
    afterEarlierItems[static_cast<size_t>(Location::SlideMasterPerPresentation)] = 1;
    afterEarlierItems[static_cast<size_t>(Location::NotesMaster)] = 1;
    EXPECT_EQ(perLocation(replaced), afterEarlierItems) << show(perLocation(replaced));
    // IsFindOnly reads true after a replacement too, so a run leaves it set once it ends.
    EXPECT_TRUE(r.project->options->IsFindOnly);

    // Opened again, no location holds the text any more...
    ASSERT_EQ(r.count(), 1);
    r.project->Search();
    const auto& again = *rec.records.at(2);
    // Status 2 with every per-location count at 0: the text is gone from every place a location
    // reaches.
    EXPECT_EQ(again.FileStausAfterProcess, 2) << show(perLocation(again));
    for (int l = 0; l < kLocationCount; ++l)
        EXPECT_EQ(again.Item(l + 1)->Count(static_cast<Location>(l)), 0) << locationNames().at(l).toStdString();
    // ...and the replacement is where the text was.
    Reopened deck(path);
    EXPECT_EQ(deck.shapeText(1, 1), QStringLiteral("Zenith title"));
    EXPECT_EQ(deck.pres->Slides()->Item(2)->HeadersFooters()->Footer()->Text(), QStringLiteral("Zenith footer"));
    // The lower-case text in the address was matched and replaced by the replacement exactly as
    // written, capital letter included.
    EXPECT_EQ(deck.pres->Slides()->Item(1)->Hyperlinks()->Item(1)->Address(), QStringLiteral("http://Zenith.example/one"));
    EXPECT_EQ(deck.custom(QStringLiteral("Client")).toString(), QStringLiteral("Zenith"));
    EXPECT_EQ(deck.builtin(QStringLiteral("Company")).toString(), QStringLiteral("Zenith Corp"));
    // Untouched properties keep their value and type.
    EXPECT_EQ(deck.custom(QStringLiteral("Budget")), QVariant(1.5));
    EXPECT_EQ(deck.builtin(QStringLiteral("Author")).toString(), QStringLiteral("Jo"));
    // The notes master item counted only the body, yet the header still changed, because the
    // handout item had already replaced it.
    EXPECT_EQ(deck.pres->NotesMaster()->HeadersFooters()->Header()->Text(), QStringLiteral("Zenith header"));
}

TEST(RunTest, FindOnlyOnceCountsOne)
{
    Workspace r;
    r.deck(QStringLiteral("full.pptx"), fullDeck());
    addItem(*r.project, QStringLiteral("Acme"), QString(), {Location::ShapesAndTextboxes});
    // Whole-word matching still finds both shapes, since every occurrence in the box and the oval
    // stands as a separate word.
    addItem(*r.project, QStringLiteral("Acme"), QString(), {Location::ShapesAndTextboxes}).get()->OptionSetting->MatchWholeWord = true;
    // Case-sensitive lower-case text finds nothing, since every occurrence in the shapes starts
    // with a capital. The item therefore gets count 0 and status 2.
    addItem(*r.project, QStringLiteral("acme"), QString(), {Location::ShapesAndTextboxes}).get()->OptionSetting->MatchCase = true;
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 1);
    r.project->Search();
    ASSERT_EQ(rec.records.size(), 1u);
    const auto& rec0 = *rec.records.at(0);
    // Without exact counts a shape counts at most once: box 1, oval 1.
    EXPECT_EQ(rec0.Item(1)->ShapesAndTextboxes_Replaced(), 2);
    EXPECT_EQ(rec0.Item(2)->ShapesAndTextboxes_Replaced(), 2);
    EXPECT_EQ(rec0.Item(3)->ShapesAndTextboxes_Replaced(), 0);
    EXPECT_EQ(rec0.Item(3)->FileStausAfterProcess, 2);
}

TEST(RunTest, TextReachedTwiceIsReplacedOnce)
{
    Workspace r;
    const QString path = r.deck(QStringLiteral("full.pptx"), fullDeck());
    // Each replacement holds its find text: a second pass would double it again.
    addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Acme Acme"), {Location::Slides, Location::Footer});
    addItem(*r.project, QStringLiteral("header"), QStringLiteral("header header"),
            {Location::NotesMaster, Location::HandoutMaster});
    addItem(*r.project, QStringLiteral("master one"), QStringLiteral("master one master one"),
            {Location::SlideMasterPerSlide, Location::SlideMasterPerPresentation});
    r.project->options->RequiredFindAndReplaceCount = true;
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 1);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 1u);
    const auto& res = *rec.records.at(0);
    ASSERT_EQ(res.FileStausAfterProcess, 1) << res.mError.toStdString();
    // The slides location takes both footers among its 4 matches, so the footer location finds 0
    // already-replaced texts of its own. The saved footer reads its text doubled once.
    EXPECT_EQ(res.Item(1)->Slides_Replaced(), 4);
    EXPECT_EQ(res.Item(1)->Footer_Replaced(), 0);
    // The notes master's header is replaced once under the notes master, and the handout master
    // location counts 0 for it.
    EXPECT_EQ(res.Item(2)->NotesMaster_Replaced(), 1);
    EXPECT_EQ(res.Item(2)->HandoutMaster_Replaced(), 0);
    // Master one is reached by both master locations of this item; only the per-slide location
    // counts it.
    EXPECT_EQ(res.Item(3)->SlideMasterPerSlide_Replaced(), 1);
    EXPECT_EQ(res.Item(3)->SlideMasterPerPresentation_Replaced(), 0);

    Reopened deck(path);
    EXPECT_EQ(deck.pres->Slides()->Item(1)->HeadersFooters()->Footer()->Text(), QStringLiteral("Acme Acme footer"));
    EXPECT_EQ(deck.pres->NotesMaster()->HeadersFooters()->Header()->Text(), QStringLiteral("Acme header header"));
}

// A snapshot of permission bits, modification time and change time. The change time also moves on
// a chmod or metadata write, so equal snapshots mean the file was not touched at all.
struct FileState {
    mode_t mode = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileState& o) const
    {
        return mode == o.mode && sameTime(mtime, o.mtime) && sameTime(ctime, o.ctime);
    }
};

FileState stateOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits, so the mode
    // compares with plain octal values such as 0444.
    return {st.st_mode & 07777, st.st_mtim, st.st_ctim};
}

// A search only reads: with every option that touches a file on, no document
// (writable or read-only) gets a new mode, date or change time, and neither
// does one in which a replacement finds nothing.
TEST(RunTest, SearchWritesNothing)
{
    Workspace r;
    const QString a = r.deck(QStringLiteral("a.pptx"), fullDeck());
    const QString b = r.deck(QStringLiteral("b.pptx"), plainDeck(QStringLiteral("nothing here")));
    const QString c = r.deck(QStringLiteral("c.pptx"), plainDeck(QStringLiteral("Acme read-only")));
    // c is read-only, so the test covers a document that would need its mode changed before any
    // write.
    setMode(c, 0444);
    addItemPerLocation(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"));
    // Each option here could write something: a revision raise, a restored date, a mode change or
    // a backup file.
    r.project->options->RevisionDocumentPropertyName = QStringLiteral("Revision");
    r.project->options->RevisionDocumentPropertyIncrimentedBy = QStringLiteral("1");
    r.project->options->KeepOriginalFileDate = true;
    r.project->options->ProcessReadonlyFiles = true;
    r.project->options->BackupMode = true;
    const QByteArray before = readAll(a);
    // Hidden entries are listed too, so any backup or temporary file left in the folder shows up
    // as a difference.
    const QStringList folderBefore = QDir(r.s.path("docs")).entryList(QDir::AllEntries | QDir::Hidden);
    const FileState states[] = {stateOf(a), stateOf(b), stateOf(c)};
    // A change time moves in clock ticks: let one pass, so that a touch shows.
    QThread::msleep(30);
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 3);
    r.project->Search();
    ASSERT_EQ(rec.records.size(), 3u);
    EXPECT_EQ(rec.record("a.pptx")->FileStausAfterProcess, 1);
    EXPECT_EQ(rec.record("b.pptx")->FileStausAfterProcess, 2);
    // The read-only document is still processed, with status 1, because ProcessReadonlyFiles is
    // on.
    EXPECT_EQ(rec.record("c.pptx")->FileStausAfterProcess, 1) << rec.record("c.pptx")->mError.toStdString();
    EXPECT_EQ(readAll(a), before);
    EXPECT_TRUE(stateOf(a) == states[0]);
    EXPECT_TRUE(stateOf(b) == states[1]);
    EXPECT_TRUE(stateOf(c) == states[2]);
    EXPECT_EQ(QDir(r.s.path("docs")).entryList(QDir::AllEntries | QDir::Hidden), folderBefore);

    // A replacement that finds nothing leaves the writable documents as they
    // were; the read-only one gets its mode and date back.
    r.project->FindAndReplaceList = std::make_shared<FindAndReplaceItems>();
    // Cleared because RevisionProperty shows that a replacement raises the revision even where
    // nothing is found, which would rewrite the documents.
    r.project->options->RevisionDocumentPropertyName.clear();
    // Off, so that no backup file enters the folder listing compared below.
    r.project->options->BackupMode = false;
    addItemPerLocation(*r.project, QStringLiteral("Nowhere"), QStringLiteral("Zenith"));
    ASSERT_EQ(r.count(), 3);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 6u);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(rec.records.at(i)->FileStausAfterProcess, 2) << rec.records.at(i)->mError.toStdString();
    EXPECT_TRUE(stateOf(a) == states[0]);
    EXPECT_TRUE(stateOf(b) == states[1]);
    // For c only mode and modification time are compared. Its mode is set back after the run, and
    // any mode change moves the change time.
    EXPECT_EQ(stateOf(c).mode, 0444u);
    EXPECT_TRUE(sameTime(stateOf(c).mtime, states[2].mtime));
    EXPECT_EQ(QDir(r.s.path("docs")).entryList(QDir::AllEntries | QDir::Hidden), folderBefore);
}

TEST(RunTest, DocumentStatusRules)
{
    Workspace r;
    r.deck(QStringLiteral("found.pptx"), fullDeck());
    r.deck(QStringLiteral("none.pptx"), plainDeck(QStringLiteral("nothing")));
    addItem(*r.project, QStringLiteral("Acme"), QString(), {Location::Slides});
    // An empty find text: every chosen location shows 0 and nothing runs.
    addItem(*r.project, QString(), QString(), {Location::Notes, Location::Footer, Location::Links});
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 2);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 2u);
    const auto found = rec.record("found.pptx");
    const auto none = rec.record("none.pptx");
    ASSERT_TRUE(found && none);
    EXPECT_EQ(found->FileStausAfterProcess, 1);
    // Each item gets its own status: 1 for the one that found text and 2 for the one with an empty
    // find text, while the document as a whole reports 1.
    EXPECT_EQ(found->Item(1)->FileStausAfterProcess, 1);
    EXPECT_EQ(found->Item(2)->FileStausAfterProcess, 2);
    std::array<int32_t, kLocationCount> empty;
    empty.fill(-1);
    empty[static_cast<size_t>(Location::Notes)] = 0;
    empty[static_cast<size_t>(Location::Footer)] = 0;
    empty[static_cast<size_t>(Location::Links)] = 0;
    EXPECT_EQ(counts(*found->Item(2)), empty);
    // A document where nothing was found reports 2 with an empty error text; an error is not the
    // reason for that status.
    EXPECT_EQ(none->FileStausAfterProcess, 2);
    EXPECT_EQ(none->Item(1)->Slides_Replaced(), 0);
    EXPECT_TRUE(none->mError.isEmpty());
    // The record keeps each item's find text.
    EXPECT_EQ(found->Item(1)->FindWhat, QStringLiteral("Acme"));
}

TEST(RunTest, RevisionProperty)
{
    // Each case writes a deck whose Revision custom property has the given stored type and value,
    // runs it, and reads the property back.
    struct Case {
        const char* name;
        QString property;  // as named in the options
        QString increment;
        QString type;      // of the stored value
        QString stored;
        bool replace;
        QVariant expected; // its type too: an integer stays one
        // More runs apply the step again. "negative value counts up past zero" gives −3 + 2 = −1,
        // then −1 + 2 = 1.
        int runs = 1;
        bool found = true; // whether the deck holds the find text
    } cases[] = {
        {"replace raises it", QStringLiteral("Revision"), QStringLiteral("1"), "i4", "7", true, QVariant(8)},
        {"search leaves it", QStringLiteral("Revision"), QStringLiteral("1"), "i4", "7", false, QVariant(7)},
        {"name in any case", QStringLiteral("REVISION"), QStringLiteral("2"), "i4", "7", true, QVariant(9)},
        {"decimal step", QStringLiteral("Revision"), QStringLiteral("0.5"), "r8", "1.5", true, QVariant(2.0)},
        {"text value that is a number", QStringLiteral("Revision"), QStringLiteral("1"), "lpwstr", "7", true,
         QVariant(QStringLiteral("8"))},
        {"value not a number", QStringLiteral("Revision"), QStringLiteral("1"), "lpwstr", "seven", true,
         QVariant(QStringLiteral("seven"))},
        {"step not a number", QStringLiteral("Revision"), QStringLiteral("x"), "i4", "7", true, QVariant(7)},
        {"no name in the options", QString(), QStringLiteral("1"), "i4", "7", true, QVariant(7)},
        {"no such property", QStringLiteral("Version"), QStringLiteral("1"), "i4", "7", true, QVariant(7)},
        {"negative value raised", QStringLiteral("Revision"), QStringLiteral("2"), "i4", "-3", true, QVariant(-1)},
        {"negative value counts up past zero", QStringLiteral("Revision"), QStringLiteral("2"), "i4", "-3", true,
         QVariant(1), 2},
        {"negative step", QStringLiteral("Revision"), QStringLiteral("-2"), "i4", "1", true, QVariant(-1)},
        {"raised where nothing is found", QStringLiteral("Revision"), QStringLiteral("1"), "i4", "7", true,
         QVariant(8), 1, false},
    };
    // Each case gets its own Workspace and scratch folder, so no deck or setting carries over.
    for (const auto& c : cases) {
        Workspace r;
        // The item below replaces "x" with "x". The slide text is the same afterwards, so only the
        // revision property can differ. A "y" title makes the item find nothing.
        fixturedeck::DeckSpec spec = plainDeck(c.found ? QStringLiteral("x") : QStringLiteral("y"));
        spec.custom = {{QStringLiteral("Revision"), c.type, c.stored}};
        const QString path = r.deck(QStringLiteral("d.pptx"), spec);
        addItem(*r.project, QStringLiteral("x"), QStringLiteral("x"), {Location::Slides});
        // The options name the property, and the name matches regardless of case: "REVISION" with
        // step 2 raises 7 to 9.
        r.project->options->RevisionDocumentPropertyName = c.property;
        r.project->options->RevisionDocumentPropertyIncrimentedBy = c.increment;
        Recorder rec(*r.project);
        for (int run = 0; run < c.runs; ++run) {
            ASSERT_EQ(r.count(), 1);
            if (c.replace)
                r.project->Replacement();
            else
                r.project->Search();
        }
        ASSERT_EQ(rec.records.size(), static_cast<size_t>(c.runs)) << c.name;
        // The document status depends only on whether the text was found, not on the revision
        // raise.
        EXPECT_EQ(rec.records.back()->FileStausAfterProcess, c.found ? 1 : 2)
            << c.name << rec.records.back()->mError.toStdString();
        Reopened deck(path);
        const QVariant v = deck.custom(QStringLiteral("Revision"));
        // Both the text and the type name are compared. 8 as an integer and "8" as text print
        // alike but differ in type.
        EXPECT_EQ(v.toString(), c.expected.toString()) << c.name;
        EXPECT_STREQ(v.typeName(), c.expected.typeName()) << c.name;
    }
}

// A replacement in a custom property keeps its type while the new text is a
// value of that type.
TEST(RunTest, CustomPropertyReplacementKeepsTheTypeWhileTheValueFits)
{
    // Each case stores one custom property named Offset; the find and replace work on the value as
    // text.
    struct Case {
        const char* name;
        QString type;
        QString stored;
        QString find, replace;
        QVariant expected; // its type too
    } cases[] = {
        {"negative integer", "i4", "-5", "5", "7", QVariant(-7)},
        {"integer turned negative", "i4", "15", "1", "-1", QVariant(-15)},
        {"integer given a fraction", "i4", "-5", "5", "5.5", QVariant(-5.5)},
        {"integer given letters", "i4", "-5", "5", "x", QVariant(QStringLiteral("-x"))},
        {"negative real", "r8", "-1.5", "1", "2", QVariant(-2.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace r;
        fixturedeck::DeckSpec spec = plainDeck(QStringLiteral("x"));
        spec.custom = {{QStringLiteral("Offset"), c.type, c.stored}};
        const QString path = r.deck(QStringLiteral("d.pptx"), spec);
        // The find applies to the value's text form. For example "15" with "1" replaced by "-1"
        // becomes "-15", stored again as an integer −15.
        addItem(*r.project, c.find, c.replace, {Location::CustomProperties});
        const auto res = r.runOnce(true);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Item(1)->CustomProperties_Replaced(), 1) << res->mError.toStdString();
        Reopened deck(path);
        const QVariant v = deck.custom(QStringLiteral("Offset"));
        // The stored type is kept while the new text fits it. An integer given "-5.5" becomes a
        // double and one given "-x" becomes text, as the cases expect.
        EXPECT_EQ(v, c.expected);
        EXPECT_STREQ(v.typeName(), c.expected.typeName());
    }
}

TEST(RunTest, BackupsMadeRemovedAndRestored)
{
    // A pattern matching any name with a dot, plus subfolders, so that the extensionless documents
    // in dotted folders are counted.
    Workspace r(QStringLiteral("*.*"));
    r.project->options->Include_Subfolders = true;
    const struct {
        QString document; // below docs
        QString backup;
        QString linkTo{}; // below the scratch folder: the document is a link to that deck
    } cases[] = {
        // Two documents whose paths differ only after the last ".".
        {QStringLiteral("a.pptx"), QStringLiteral("a.pptx.bak")},
        {QStringLiteral("a.pptm"), QStringLiteral("a.pptm.bak")},
        {QStringLiteral("solo.pptx"), QStringLiteral("solo.bak")},
        // Names without an extension in folders with a "." beside unrelated files.
        {QStringLiteral("v1.0/deck"), QStringLiteral("v1.0/deck.bak")},
        {QStringLiteral("Client.Inc/Deck"), QStringLiteral("Client.Inc/Deck.bak")},
        // A link to a deck outside the folder: the deck is changed and restored, the link stays.
        {QStringLiteral("linked.pptx"), QStringLiteral("linked.bak"), QStringLiteral("elsewhere/real.pptx")},
    };
    // Ends with a slash, so that the case paths can be appended directly.
    const QString docs = r.s.path(QStringLiteral("docs/"));
    std::vector<QByteArray> before;
    for (const auto& c : cases) {
        // Makes the subfolder of a nested document, such as docs/v1.0, before the deck is written
        // there.
        QDir().mkpath(QFileInfo(docs + c.document).absolutePath());
        if (c.linkTo.isEmpty()) {
            // Each deck's title includes its own document name, so no two decks have the same
            // bytes and each backup can be matched to its document.
            before.push_back(readAll(r.deck(c.document, plainDeck(QStringLiteral("Acme ") + c.document))));
            continue;
        }
        const QString target = r.s.path(c.linkTo);
        QDir().mkpath(QFileInfo(target).absolutePath());
        fixturedeck::Write(target, plainDeck(QStringLiteral("Acme ") + c.document));
        before.push_back(readAll(target));
        // The link holds the target's absolute path; read_symlink below expects that exact path
        // back.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(docs + c.document).constData()),
                  0);
    }
    // Files whose names match what a backup of a name with a dot could look like, written by the
    // user and not by a run.
    const QStringList unrelated = {QStringLiteral("v1.bak"), QStringLiteral("Client.bak")};
    for (const QString& u : unrelated)
        r.s.write(QStringLiteral("docs/") + u, "not ours");
    addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"), {Location::Slides});
    r.project->options->BackupMode = true;
    Recorder rec(*r.project);
    // Six documents: the two unrelated files are not counted.
    ASSERT_EQ(r.count(), 6);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 6u);
    for (const auto& rr : rec.records)
        EXPECT_EQ(rr->FileStausAfterProcess, 1) << rr->mError.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Backup names follow the cases: "a.pptx.bak" where another document shares the stem "a",
        // "solo.bak" where none does, and "deck.bak" for an extensionless name in a folder whose
        // name has a dot.
        EXPECT_EQ(readAll(docs + cases[i].backup), before[i]) << cases[i].backup.toStdString();
        EXPECT_NE(readAll(docs + cases[i].document), before[i]) << cases[i].document.toStdString();
    }
    // The backups are not documents: a new count finds the same ones.
    ASSERT_EQ(r.count(), 6);

    // Each of the 6 documents is restored from its backup, with no failure listed.
    const BackupResult restored = r.project->RestoreBackupFiles();
    EXPECT_EQ(restored.Done, 6);
    EXPECT_TRUE(restored.Failures.isEmpty());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(readAll(docs + c.document), before[i]) << c.document.toStdString();
        if (c.linkTo.isEmpty())
            continue;
        // For the linked document, restoring writes the linked deck back to its old bytes and
        // keeps the document a link to it.
        EXPECT_EQ(readAll(r.s.path(c.linkTo)), before[i]) << c.linkTo.toStdString();
        const std::filesystem::path link(QFile::encodeName(docs + c.document).toStdString());
        ASSERT_TRUE(std::filesystem::is_symlink(link)) << c.document.toStdString();
        EXPECT_EQ(std::filesystem::read_symlink(link), QFile::encodeName(r.s.path(c.linkTo)).toStdString());
    }

    // Removes one backup per document, 6 in all.
    const BackupResult removed = r.project->RemoveBackupFiles();
    EXPECT_EQ(removed.Done, 6);
    for (const auto& c : cases)
        EXPECT_FALSE(QFile::exists(docs + c.backup)) << c.backup.toStdString();
    // The user's own files that merely look like backups are never touched.
    for (const QString& u : unrelated)
        EXPECT_EQ(readAll(docs + u), "not ours") << u.toStdString();
}

TEST(RunTest, SearchRunLeavesBackupsAlone)
{
    Workspace r;
    const QString a = r.deck(QStringLiteral("a.pptx"), plainDeck(QStringLiteral("Acme")));
    // With one document of stem "a", the backup name drops the extension.
    const QString backup = r.s.path("docs/a.bak");
    const QByteArray original = readAll(a);
    addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"), {Location::Slides});
    r.project->options->BackupMode = true;
    // A search makes no backup.
    ASSERT_EQ(r.count(), 1);
    r.project->Search();
    // A search makes no backup even with BackupMode on.
    EXPECT_FALSE(QFile::exists(backup));
    // A replacement backs up the document as it was before it.
    ASSERT_EQ(r.count(), 1);
    r.project->Replacement();
    ASSERT_NE(readAll(a), original);
    ASSERT_EQ(readAll(backup), original);
    // Saved to show that the search below does not rewrite the backup.
    const timespec backupTime = mtimeOf(backup);
    // A search after it keeps that original.
    ASSERT_EQ(r.count(), 1);
    r.project->Search();
    EXPECT_EQ(readAll(backup), original);
    EXPECT_TRUE(sameTime(mtimeOf(backup), backupTime));
}

TEST(RunTest, DocumentNamedTwiceIsProcessedOnce)
{
    Workspace r;
    const QString a = r.deck(QStringLiteral("a.pptx"), plainDeck(QStringLiteral("Acme")));
    const QByteArray before = readAll(a);
    // Three lines naming one file: a plain path, the same path ending in CR LF, and a path going
    // through "..".
    const QString list = r.s.write(QStringLiteral("list.txt"), (a + "\n" + a + "\r\n" + r.s.path("docs/../docs/a.pptx")).toUtf8());
    // Source type 1 with FileToProcessFilepath set to the list file. The count of 1 below shows
    // that the three lines resolve to one document.
    r.project->options->FileToProcessSourceType = 1;
    r.project->options->FileToProcessFilepath = list;
    r.project->options->BackupMode = true;
    addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"), {Location::Slides});
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 1);
    r.project->Replacement();
    // One before/after pair proves the document was processed once.
    EXPECT_EQ(rec.events, (QStringList{"before a.pptx", "after a.pptx"}));
    // The backup holds the document as it was before the run.
    EXPECT_EQ(readAll(r.s.path("docs/a.bak")), before);
}

TEST(RunTest, ReadOnlyDocuments)
{
    // Runs once with read-only documents skipped and once with them processed.
    for (bool process : {false, true}) {
        Workspace r;
        const QString a = r.deck(QStringLiteral("a.pptx"), plainDeck(QStringLiteral("Acme")));
        setMode(a, 0444);
        const QByteArray before = readAll(a);
        addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"), {Location::Slides});
        r.project->options->BackupMode = true;
        r.project->options->ProcessReadonlyFiles = process;
        Recorder rec(*r.project);
        ASSERT_EQ(r.count(), 1);
        r.project->Replacement();
        ASSERT_EQ(rec.records.size(), 1u);
        const auto& res = *rec.records.at(0);
        // Backed up either way; the backup is writable so that the next run can replace it.
        EXPECT_EQ(readAll(r.s.path("docs/a.bak")), before);
        // The backup is 0644 even though the document was 0444.
        EXPECT_EQ(modeOf(r.s.path("docs/a.bak")), 0644u);
        EXPECT_EQ(modeOf(a), 0444u) << "read-only again afterwards";
        if (process) {
            EXPECT_EQ(res.FileStausAfterProcess, 1) << res.mError.toStdString();
            EXPECT_NE(readAll(a), before);
        } else {
            // A skipped read-only document reports status 0 with this exact error text, keeps its
            // full path in FileName, has no item entries and is not changed.
            EXPECT_EQ(res.FileStausAfterProcess, 0);
            EXPECT_EQ(res.mError, QStringLiteral("Read Only File."));
            EXPECT_EQ(res.FileName, a);
            EXPECT_EQ(res.Count(), 0);
            EXPECT_EQ(readAll(a), before);
        }
        // A second run replaces the backup without trouble.
        ASSERT_EQ(r.count(), 1);
        r.project->Replacement();
        // The second run reports what the first did: an empty error when processed, the read-only
        // text when not. An existing backup does not add an error.
        EXPECT_EQ(rec.records.at(1)->mError, res.mError);
    }
}

TEST(RunTest, FileTimesKeptToTheNanosecond)
{
    for (bool keep : {true, false}) {
        Workspace r;
        const QString a = r.deck(QStringLiteral("a.pptx"), plainDeck(QStringLiteral("Acme")));
        fsops::FileDateTimes t;
        t.Valid = true;
        // Access time and write time differ, and each has all nine nanosecond digits in use, so
        // rounding to seconds or microseconds would show in the comparison.
        t.LastAccess = {1500000000, 111222333};
        t.LastWrite = {1400000000, 444555666};
        fsops::SetFileDateTime(a, t);
        addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"), {Location::Slides});
        r.project->options->KeepOriginalFileDate = keep;
        Recorder rec(*r.project);
        ASSERT_EQ(r.count(), 1);
        r.project->Replacement();
        ASSERT_EQ(rec.records.size(), 1u);
        EXPECT_EQ(rec.records.at(0)->FileStausAfterProcess, 1);
        const fsops::FileDateTimes got = fsops::GetFileDateTime(a);
        // With the option on, the write time comes back to the nanosecond; with it off, the saved
        // document has a new one.
        EXPECT_EQ(sameTime(got.LastWrite, t.LastWrite), keep);
        if (keep) {
            EXPECT_TRUE(sameTime(got.LastAccess, t.LastAccess));
        }
    }
}

TEST(RunTest, RestartAfterDocuments)
{
    struct Case {
        int32_t every;
        int created; // the start and the restarts
    } cases[] = {{0, 1}, {3, 1}, {1, 3}, {-1, 3}, {2, 2}};
    for (const auto& c : cases) {
        Workspace r;
        for (const char* n : {"1.pptx", "2.pptx", "3.pptx"})
            r.deck(QString::fromLatin1(n), plainDeck(QStringLiteral("Acme")));
        addItem(*r.project, QStringLiteral("Acme"), QString(), {Location::Slides});
        r.project->options->RestartApplicationAfterFiles = c.every;
        r.project->options->AllowAlerts = true;
        int created = 0;
        std::vector<std::shared_ptr<pp::Application>> apps;
        // The factory counts creations and keeps each application alive, so that each one's
        // settings can be read after the run.
        ProjectRun::SetApplicationFactory([&] {
            ++created;
            apps.push_back(pp::Application::Create());
            return apps.back();
        });
        Recorder rec(*r.project);
        ASSERT_EQ(r.count(), 3);
        r.project->Search();
        // The factory is set through ProjectRun rather than on this project, so it is cleared with
        // an empty function right after the run.
        ProjectRun::SetApplicationFactory({});
        EXPECT_EQ(created, c.created) << c.every;
        ASSERT_EQ(rec.records.size(), 3u);
        for (const auto& rr : rec.records)
            EXPECT_EQ(rr->FileStausAfterProcess, 1);
        for (const auto& app : apps) {
            // Checked on every application created, restarts included, even though AllowAlerts is
            // on in the options.
            EXPECT_EQ(app->DisplayAlerts(), -1);
            EXPECT_EQ(app->AutomationSecurity(), 3);
        }
    }
}

TEST(RunTest, CancelBetweenDocuments)
{
    Workspace r;
    QStringList paths;
    for (int i = 1; i <= 4; ++i)
        paths.append(r.deck(QStringLiteral("%1.pptx").arg(i), plainDeck(QStringLiteral("Acme"))));
    addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"), {Location::Slides});
    r.project->options->BackupMode = true;
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 4);
    // The order in which the run takes the documents; the expected events below use it, not the
    // creation order.
    const QStringList order = r.project->Files();
    // The cancel button is pressed while the second document is processed.
    rec.afterHook = [&](int n) {
        // Set from the second document's after-event. The run still starts the third document's
        // before-event and then stops, giving the six events expected below.
        if (n == 2)
            r.project->IsProcessCancel = true;
    };
    const QByteArray thirdBefore = readAll(order.at(2));
    r.project->Replacement();
    const QString n1 = QFileInfo(order.at(0)).fileName(), n2 = QFileInfo(order.at(1)).fileName(),
                  n3 = QFileInfo(order.at(2)).fileName();
    EXPECT_EQ(rec.events, (QStringList{"before " + n1, "after " + n1, "before " + n2, "after " + n2,
                                       "before " + n3, "cancel"}));
    // The third document is neither backed up nor opened.
    EXPECT_FALSE(QFile::exists(ProjectRun::BackupPaths({order.at(2)}).at(0)));
    EXPECT_EQ(readAll(order.at(2)), thirdBefore);
    // The run clears the cancel flag and leaves IsFindOnly true when it ends.
    EXPECT_FALSE(r.project->IsProcessCancel);
    EXPECT_TRUE(r.project->options->IsFindOnly);
}

TEST(RunTest, BrokenDocumentsReportedOthersProcessed)
{
    Workspace r(QStringLiteral("*.ppt*"));
    r.deck(QStringLiteral("good.pptx"), plainDeck(QStringLiteral("Acme")));
    const QString full = r.deck(QStringLiteral("whole.pptx"), fullDeck());
    QByteArray bytes = readAll(full);
    // The first half of a full deck: a package cut off in the middle.
    r.s.write(QStringLiteral("docs/damaged.pptx"), bytes.left(bytes.size() / 2));
    QFile::remove(full);
    r.s.write(QStringLiteral("docs/text.pptx"), "this is not a presentation");
    fixturedeck::WriteCompoundFile(r.s.path("docs/locked.pptx"), true);
    // Two compound files whose only difference is the boolean passed. The one named locked is
    // expected to be reported with a password error and the other as a failure with some error
    // text.
    fixturedeck::WriteCompoundFile(r.s.path("docs/old.ppt"), false);
    addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"), {Location::Slides});
    r.project->options->KeepOriginalFileDate = true;
    const QByteArray lockedBefore = readAll(r.s.path("docs/locked.pptx"));
    Recorder rec(*r.project);
    // Five documents: whole.pptx was removed after its bytes were copied.
    ASSERT_EQ(r.count(), 5);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 5u);
    EXPECT_EQ(rec.record("good.pptx")->FileStausAfterProcess, 1);
    const auto locked = rec.record("locked.pptx");
    EXPECT_EQ(locked->FileStausAfterProcess, 0);
    // The error text, two leading spaces included, is compared exactly.
    EXPECT_EQ(locked->mError, QStringLiteral("  Wrong Password has been supplied."));
    EXPECT_EQ(readAll(r.s.path("docs/locked.pptx")), lockedBefore);
    for (const char* n : {"damaged.pptx", "text.pptx", "old.ppt"}) {
        const auto rr = rec.record(QString::fromLatin1(n));
        ASSERT_TRUE(rr) << n;
        EXPECT_EQ(rr->FileStausAfterProcess, 0) << n;
        EXPECT_FALSE(rr->mError.isEmpty()) << n;
        EXPECT_EQ(rr->Count(), 0) << n;
    }
    // Refused passwords are an answer, not a fault: three failures are logged,
    // each with the standard text and the description alone.
    const QStringList log = r.s.log();
    // Damaged, text and old make three failures with two log lines each, 3 × 2 = 6. The locked
    // document adds none.
    EXPECT_EQ(log.size(), 6) << log.join('\n').toStdString();
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("locked")));
}

// A package whose zip entries carry a password (as `zip -P` writes them) is
// locked, not damaged: the user must hear that a password is wanted.
TEST(RunTest, DeckWithPasswordProtectedEntriesIsReportedLocked)
{
    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "search" : "replacement");
        Workspace r;
        const QString path = r.deck(QStringLiteral("locked.pptx"), plainDeck(QStringLiteral("Acme")));
        int err = 0;
        // libzip opens the saved deck in place. Every entry is given traditional PKWARE encryption
        // with a password, and zip_close writes the package back.
        zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
        ASSERT_TRUE(z);
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
            ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_TRAD_PKWARE, "secret"), 0);
        ASSERT_EQ(zip_close(z), 0);
        const QByteArray before = readAll(path);
        addItem(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"), {Location::Slides});
        // The same checks are made for a search and a replacement; in both the package bytes must
        // stay as they were.
        const auto locked = r.runOnce(!search);
        ASSERT_TRUE(locked);
        EXPECT_EQ(locked->FileStausAfterProcess, 0);
        EXPECT_EQ(locked->mError, QStringLiteral("  Wrong Password has been supplied."));
        EXPECT_EQ(locked->Count(), 0);
        EXPECT_EQ(readAll(path), before);
    }
}

TEST(RunTest, FailingAfterHandlerDoesNotStopTheRun)
{
    Workspace r;
    r.deck(QStringLiteral("1.pptx"), plainDeck(QStringLiteral("Acme")));
    r.deck(QStringLiteral("2.pptx"), plainDeck(QStringLiteral("Acme")));
    addItem(*r.project, QStringLiteral("Acme"), QString(), {Location::Slides});
    Recorder rec(*r.project);
    // The handler throws for the first document only. The run still reaches the second, and the
    // error becomes a single log line.
    rec.afterHook = [](int n) {
        if (n == 1)
            throw VbError(5, QStringLiteral("handler failed"), QStringLiteral("AfterFileProcess"));
    };
    ASSERT_EQ(r.count(), 2);
    r.project->Search();
    EXPECT_EQ(rec.records.size(), 2u);
    ASSERT_EQ(r.s.log().size(), 1);
    // The line names the error number, its text, the procedure and the class.
    EXPECT_TRUE(r.s.log().at(0).startsWith(QStringLiteral("Error 5 (handler failed) in procedure Search at Line No. 210 of Class Module Project")));
}

TEST(RunTest, LongestFindTextFirst)
{
    Workspace r;
    r.deck(QStringLiteral("a.pptx"), plainDeck(QStringLiteral("abcdefghij 0123456789 abc")));
    addItem(*r.project, QStringLiteral("abc"), QString(), {Location::Slides});
    addItem(*r.project, QStringLiteral("0123456789"), QString(), {Location::Slides});
    addItem(*r.project, QStringLiteral("abcdefghij"), QString(), {Location::Slides});
    // The record lists the items longest first: 10, 10, then 3 characters. The two ten-character
    // texts keep their list order.
    r.project->options->ProcessLongestFindwhatFirst = true;
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 1);
    r.project->Search();
    ASSERT_EQ(rec.records.size(), 1u);
    const auto& res = *rec.records.at(0);
    ASSERT_EQ(res.Count(), 3);
    EXPECT_EQ(res.Item(1)->FindWhat, QStringLiteral("0123456789"));
    EXPECT_EQ(res.Item(2)->FindWhat, QStringLiteral("abcdefghij"));
    EXPECT_EQ(res.Item(3)->FindWhat, QStringLiteral("abc"));
    // The project's own list keeps its order.
    EXPECT_EQ(r.project->FindAndReplaceList->Item(1)->FindWhat, QStringLiteral("abc"));
}

TEST(RunTest, LaterItemsSeeEarlierReplacements)
{
    Workspace r;
    fixturedeck::DeckSpec spec = fullDeck();
    // Two boxes: one with text for the first item and one whose first letter lies outside ASCII,
    // for the case-folding item below.
    spec.slides[0].textBoxes = {QStringLiteral("alpha box"), QString::fromUtf8("\u212Aelvin scale")};
    spec.slides[0].hyperlinks = {QStringLiteral("http://alpha.example/")};
    spec.title = QStringLiteral("alpha deck");
    const QString path = r.deck(QStringLiteral("a.pptx"), spec);
    // The second item finds only what the first one wrote: in a shape, a footer
    // (written as a string, read back as a slide placeholder), a link and a property.
    addItem(*r.project, QStringLiteral("alpha"), QStringLiteral("beta"),
            {Location::ShapesAndTextboxes, Location::BuiltinProperties, Location::HyperlinkAddresses});
    // Runs after the first item. It turns both slide footers into "beta footer", which the third
    // item then finds under Slides.
    addItem(*r.project, QStringLiteral("Acme footer"), QStringLiteral("beta footer"), {Location::Footer});
    addItem(*r.project, QStringLiteral("beta"), QStringLiteral("gamma"),
            {Location::ShapesAndTextboxes, Location::BuiltinProperties, Location::HyperlinkAddresses,
             Location::Slides});
    // Letters beyond ASCII that fold onto ASCII ones still match without regard to case.
    addItem(*r.project, QStringLiteral("kelvin"), QStringLiteral("K"), {Location::ShapesAndTextboxes});
    // Replacing the linked text itself leaves the link to be found afterwards.
    addItem(*r.project, QStringLiteral("Link 1"), QStringLiteral("Linked"), {Location::ShapesAndTextboxes});
    addItem(*r.project, QStringLiteral("gamma"), QStringLiteral("delta"), {Location::HyperlinkAddresses});
    r.project->options->RequiredFindAndReplaceCount = true;
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 1);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 1u);
    const auto& res = *rec.records.at(0);
    ASSERT_EQ(res.FileStausAfterProcess, 1) << res.mError.toStdString();
    // Item 1 finds one occurrence each in a box, the title property and the link address.
    EXPECT_EQ(res.Item(1)->ShapesAndTextboxes_Replaced(), 1);
    EXPECT_EQ(res.Item(1)->BuiltinProperies_Replaced(), 1);
    EXPECT_EQ(res.Item(1)->HyperlinkAddresses_Replaced(), 1);
    // Both slides' footers match, 2 in all.
    EXPECT_EQ(res.Item(2)->Footer_Replaced(), 2);
    EXPECT_EQ(res.Item(3)->ShapesAndTextboxes_Replaced(), 1);
    EXPECT_EQ(res.Item(3)->BuiltinProperies_Replaced(), 1);
    EXPECT_EQ(res.Item(3)->HyperlinkAddresses_Replaced(), 1);
    // Item 3 finds beta in the first item's three places, plus the two footers item 2 wrote, which
    // it reads as slide placeholders: 1, 1, 1 and 2.
    EXPECT_EQ(res.Item(3)->Slides_Replaced(), 2);
    EXPECT_EQ(res.Item(4)->ShapesAndTextboxes_Replaced(), 1);
    // The link text appears on both slides, and after it is replaced the links themselves remain
    // for item 6.
    EXPECT_EQ(res.Item(5)->ShapesAndTextboxes_Replaced(), 2); // "Link 1" on both slides
    // Item 6 finds gamma only in the address item 3 wrote: alpha, then beta, then gamma, then
    // delta.
    EXPECT_EQ(res.Item(6)->HyperlinkAddresses_Replaced(), 1);

    Reopened deck(path);
    // The title went through two items: alpha deck, then beta deck, then gamma deck.
    EXPECT_EQ(deck.builtin(QStringLiteral("Title")).toString(), QStringLiteral("gamma deck"));
    EXPECT_EQ(deck.pres->Slides()->Item(1)->HeadersFooters()->Footer()->Text(), QStringLiteral("gamma footer"));
    QStringList addresses;
    auto links = deck.pres->Slides()->Item(1)->Hyperlinks();
    for (int i = 1; i <= links->Count(); ++i)
        addresses.append(links->Item(i)->Address());
    EXPECT_TRUE(addresses.contains(QStringLiteral("http://delta.example/"))) << addresses.join(' ').toStdString();
}

TEST(RunTest, ApplicationGoneAndNotStarting)
{
    Workspace r;
    r.deck(QStringLiteral("1.pptx"), plainDeck(QStringLiteral("Acme")));
    r.deck(QStringLiteral("2.pptx"), plainDeck(QStringLiteral("Acme")));
    addItem(*r.project, QStringLiteral("Acme"), QString(), {Location::Slides});
    ASSERT_EQ(r.count(), 2);

    // The application goes away between documents: the run starts a new one
    // and opens the document again.
    std::vector<std::shared_ptr<pp::Application>> apps;
    ProjectRun::SetApplicationFactory([&] {
        apps.push_back(pp::Application::Create());
        return apps.back();
    });
    {
        Recorder rec(*r.project);
        // A second subscriber that quits the newest application at the second before-event, while
        // the first document's application is running.
        struct Killer : ProjectEvents {
            std::vector<std::shared_ptr<pp::Application>>& apps;
            int seen = 0;
            explicit Killer(std::vector<std::shared_ptr<pp::Application>>& a) : apps(a) {}
            void BeforFileProcess(const QString&) override
            {
                if (++seen == 2)
                    apps.back()->Quit();
            }
        } killer(apps);
        r.project->Subscribe(&killer);
        r.project->Search();
        r.project->Unsubscribe(&killer);
        // One application at the start and one made after the quit: 2.
        EXPECT_EQ(apps.size(), 2u);
        ASSERT_EQ(rec.records.size(), 2u);
        EXPECT_EQ(rec.records.at(1)->FileStausAfterProcess, 1) << rec.records.at(1)->mError.toStdString();
    }

    // One that is always gone: a few tries, then the document is reported.
    apps.clear();
    ProjectRun::SetApplicationFactory([&] {
        apps.push_back(pp::Application::Create());
        apps.back()->Quit();
        return apps.back();
    });
    {
        Recorder rec(*r.project);
        r.project->Search();
        ASSERT_EQ(rec.records.size(), 2u);
        EXPECT_EQ(rec.records.at(0)->FileStausAfterProcess, 0);
        EXPECT_FALSE(rec.records.at(0)->mError.isEmpty());
        // The first document fails after a limited number of starts. No more than 7 applications
        // are made over both documents.
        EXPECT_LE(apps.size(), 7u);
    }

    // A restart that fails: the next document starts an application of its own.
    int calls = 0;
    // The second call, the restart after the first document, throws. The second document then
    // makes a third call and is processed.
    ProjectRun::SetApplicationFactory([&]() -> std::shared_ptr<pp::Application> {
        if (++calls == 2)
            throw VbError(429, QStringLiteral("ActiveX component can't create object"));
        return pp::Application::Create();
    });
    r.project->options->RestartApplicationAfterFiles = 1;
    {
        Recorder rec(*r.project);
        r.project->Search();
        EXPECT_EQ(calls, 3);
        ASSERT_EQ(rec.records.size(), 2u);
        EXPECT_EQ(rec.records.at(1)->FileStausAfterProcess, 1) << rec.records.at(1)->mError.toStdString();
    }
    // Set back to 0, so that the last block does not try restarts.
    r.project->options->RestartApplicationAfterFiles = 0;

    // No application at all: nothing is processed, the run still ends cleanly.
    ProjectRun::SetApplicationFactory([]() -> std::shared_ptr<pp::Application> {
        throw VbError(429, QStringLiteral("ActiveX component can't create object"));
    });
    {
        Recorder rec(*r.project);
        // Set before the run, to show that a run that cannot start any application still clears
        // the flag.
        r.project->IsProcessCancel = true;
        r.project->Replacement();
        // No document is announced at all, so no before, after or cancel event reaches the
        // Recorder.
        EXPECT_TRUE(rec.events.isEmpty());
        EXPECT_FALSE(r.project->IsProcessCancel);
        EXPECT_TRUE(r.project->options->IsFindOnly);
    }
    ProjectRun::SetApplicationFactory({});
    // The failed start is logged with error 429 and its text.
    EXPECT_TRUE(r.s.log().last().startsWith(QStringLiteral("Error 429 (ActiveX component can't create object) in procedure Search")));
}

TEST(RunTest, UntouchedPropertiesAreNotWritten)
{
    Workspace r;
    const QString path = r.deck(QStringLiteral("a.pptx"), fullDeck());
    auto before = fixturedeck::ZipContent(path);
    // Makes sure the property part exists, so the later comparison is not between two empty
    // values.
    ASSERT_FALSE(before["docProps/core.xml"].isEmpty());
    // "Plain" is only the second slide's title, so the property locations find nothing and their
    // parts must not be rewritten.
    addItem(*r.project, QStringLiteral("Plain"), QStringLiteral("Changed"),
            {Location::Slides, Location::BuiltinProperties, Location::CustomProperties});
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 1);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 1u);
    EXPECT_EQ(rec.records.at(0)->Item(1)->Slides_Replaced(), 1);
    EXPECT_EQ(rec.records.at(0)->Item(1)->BuiltinProperies_Replaced(), 0);
    // The slide changed; the property parts are as they were, byte for byte.
    auto after = fixturedeck::ZipContent(path);
    for (const char* part : {"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml"})
        EXPECT_EQ(after[part], before[part]) << part;
}

namespace {

// A part's elements in document order as "{namespace}name attributes=text", so
// that what a save changed is compared whatever the layout it is written in.
QStringList elementsOf(const QByteArray& xml)
{
    // An element with no attributes and text v becomes "{ns}name =v", the form the tests look up
    // as element + " =" + value.
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            QStringList attrs;
            for (const QXmlStreamAttribute& a : r.attributes())
                attrs.append(QStringLiteral("{%1}%2=%3").arg(a.namespaceUri(), a.name(), a.value()));
            // Sorting makes the list independent of the order in which a save writes attributes.
            attrs.sort();
            out.append(QStringLiteral("{%1}%2 %3=").arg(r.namespaceUri(), r.name(), attrs.join(QLatin1Char(' '))));
        } else if (r.isCharacters() && !r.isWhitespace() && !out.isEmpty()) {
            out.last() += r.text();
        }
    }
    // A parse error fails the calling test; the entries read before the error are still returned.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

// Every entry of a saved package but those named is as it was, byte for byte.
void othersUnchanged(const std::map<std::string, QByteArray>& before, const std::map<std::string, QByteArray>& after,
                     std::initializer_list<std::string> changed)
{
    // The entry counts must match, which catches an added or removed entry. Entries named in
    // changed are not compared.
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, data] : before) {
        if (std::find(changed.begin(), changed.end(), name) == changed.end()) {
            // A missing entry fails without at() being reached, because count() is checked first.
            EXPECT_TRUE(after.count(name) && after.at(name) == data) << name;
        }
    }
}

} // namespace

// Every built-in text property has a value of its own; each is found and
// replaced in its own element and namespace, and nothing else changes.
TEST(RunTest, BuiltInPropertiesEachInTheirOwnElement)
{
    const QString dc = QStringLiteral("{http://purl.org/dc/elements/1.1/}");
    const QString cp = QStringLiteral("{http://schemas.openxmlformats.org/package/2006/metadata/core-properties}");
    const QString ext = QStringLiteral("{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}");
    using fixturedeck::DeckSpec;
    const struct {
        QString name; // as the presentation names it
        // A pointer to the DeckSpec member the case fills, so each property gets its own value in
        // one deck.
        QString DeckSpec::*field;
        std::string part;
        QString element;
        QString value, find, replace;
    } cases[] = {
        {"Title", &DeckSpec::title, "docProps/core.xml", dc + "title", "Orion deck", "Orion", "Nova"},
        {"Subject", &DeckSpec::subject, "docProps/core.xml", dc + "subject", "Lyra plans", "Lyra", "Harp"},
        {"Author", &DeckSpec::author, "docProps/core.xml", dc + "creator", "Vega Smith", "Vega", "Ann"},
        {"Keywords", &DeckSpec::keywords, "docProps/core.xml", cp + "keywords", "Rigel; Deneb", "Deneb", "Tail"},
        {"Comments", &DeckSpec::comments, "docProps/core.xml", dc + "description", "Altair notes", "Altair", "Eagle"},
        {"Last Author", &DeckSpec::lastAuthor, "docProps/core.xml", cp + "lastModifiedBy", "Castor Jones", "Castor",
         "Bea"},
        {"Revision Number", &DeckSpec::revision, "docProps/core.xml", cp + "revision", "41", "41", "42"},
        {"Category", &DeckSpec::category, "docProps/core.xml", cp + "category", "Antares reports", "Antares",
         "Weekly"},
        {"Content Type", &DeckSpec::contentType, "docProps/core.xml", cp + "contentType", "Regulus draft",
         "Regulus", "Memo"},
        {"Content Status", &DeckSpec::contentStatus, "docProps/core.xml", cp + "contentStatus", "Bellatrix final",
         "Bellatrix", "Signed"},
        {"Language", &DeckSpec::language, "docProps/core.xml", dc + "language", "en-GB", "GB", "AU"},
        {"Document Version", &DeckSpec::version, "docProps/core.xml", cp + "version", "Elnath 2.0", "Elnath",
         "Issue"},
        {"Template", &DeckSpec::templateName, "docProps/app.xml", ext + "Template", "Pollux.potx", "Pollux",
         "Plain"},
        {"Application Name", &DeckSpec::application, "docProps/app.xml", ext + "Application", "Mizar Office",
         "Mizar", "Free"},
        {"Format", &DeckSpec::format, "docProps/app.xml", ext + "PresentationFormat", "Capella screen (16:9)",
         "Capella", "Wide"},
        {"Manager", &DeckSpec::manager, "docProps/app.xml", ext + "Manager", "Spica Lee", "Spica", "Tom"},
        {"Company", &DeckSpec::company, "docProps/app.xml", ext + "Company", "Procyon Ltd", "Procyon", "Acme"},
        {"Hyperlink Base", &DeckSpec::hyperlinkBase, "docProps/app.xml", ext + "HyperlinkBase",
         "http://arcturus.example/docs/", "arcturus", "intranet"},
    };
    Workspace r;
    DeckSpec spec = plainDeck(QStringLiteral("Plain"));
    // Every property is set in the same deck, so each item has one possible place to match and no
    // two values overlap.
    for (const auto& c : cases)
        spec.*c.field = c.value;
    const QString path = r.deck(QStringLiteral("a.pptx"), spec);
    const auto before = fixturedeck::ZipContent(path);
    // Each item looks everywhere: its text is only in its own property.
    for (const auto& c : cases)
        addItemEverywhere(*r.project, c.find, c.replace);
    r.project->options->RequiredFindAndReplaceCount = true;
    const auto res = r.runOnce(true);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->FileStausAfterProcess, 1) << res->mError.toStdString();
    // Each item searched every location and found 1 in the built-in properties and 0 everywhere
    // else.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(counts(*res->Item(i + 1)), onlyAt(Location::BuiltinProperties, 1))
            << cases[i].name.toStdString() << ": " << show(counts(*res->Item(i + 1)));

    // In the saved parts only the values of the properties changed, each in its element.
    const auto after = fixturedeck::ZipContent(path);
    for (const std::string part : {"docProps/core.xml", "docProps/app.xml"}) {
        QStringList expected = elementsOf(before.at(part));
        for (const auto& c : cases) {
            if (c.part != part)
                continue;
            // Finds the property's own element holding its value. For example, the language entry
            // with value "en-GB" must become "en-AU" and nothing else.
            const qsizetype at = expected.indexOf(c.element + " =" + c.value);
            ASSERT_GE(at, 0) << c.name.toStdString();
            // QString::replace changes every occurrence, and each value holds its find text once.
            expected[at] = c.element + " =" + QString(c.value).replace(c.find, c.replace);
        }
        EXPECT_EQ(elementsOf(after.at(part)), expected) << part;
    }
    // Only the two property parts may differ from the original package.
    othersUnchanged(before, after, {"docProps/core.xml", "docProps/app.xml"});
    // Read back by name, each property holds its own new value.
    Reopened deck(path);
    for (const auto& c : cases)
        EXPECT_EQ(deck.builtin(c.name).toString(), QString(c.value).replace(c.find, c.replace)) << c.name.toStdString();
}

// The source of a linked object stored as a file URL: the walker matches the
// path it shows, and the new path goes back as a URL whose slashes stay
// slashes and whose spaces stay escaped.
TEST(RunTest, LinkSourceInUrlFormKeepsItsForm)
{
    const struct {
        const char* name;
        QString find, replace;
        QString target; // stored afterwards
    } cases[] = {
        {"a word of the file name", "budget", "plan", "file:///home/u/My%20Data/plan.xlsx"},
        {"a word beside the space", "Data", "Files", "file:///home/u/My%20Files/budget.xlsx"},
        {"a find text with the space", "My Data", "Our Data", "file:///home/u/Our%20Data/budget.xlsx"},
        {"a replacement with a space and a slash", "budget", "2024/new budget",
         "file:///home/u/My%20Data/2024/new%20budget.xlsx"},
    };
    // The stored form has its space escaped as %20, while the find texts are written with plain
    // spaces.
    const QString stored = QStringLiteral("file:///home/u/My%20Data/budget.xlsx");
    const std::string rels = "ppt/slides/_rels/slide1.xml.rels";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace r;
        fixturedeck::DeckSpec spec = plainDeck(QStringLiteral("Plain"));
        spec.slides[0].oleLink = stored.mid(7); // the builder puts "file://" before it
        const QString path = r.deck(QStringLiteral("a.pptx"), spec);
        const auto before = fixturedeck::ZipContent(path);
        addItemEverywhere(*r.project, c.find, c.replace);
        r.project->options->RequiredFindAndReplaceCount = true;
        const auto res = r.runOnce(true);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->FileStausAfterProcess, 1) << res->mError.toStdString();
        // The find text is only in the link source, so the item that searched everywhere counts 1
        // there and 0 elsewhere.
        EXPECT_EQ(counts(*res->Item(1)), onlyAt(Location::Links, 1)) << show(counts(*res->Item(1)));

        const auto after = fixturedeck::ZipContent(path);
        QStringList expected = elementsOf(before.at(rels));
        const QString from = QStringLiteral("{}Target=") + stored, to = QStringLiteral("{}Target=") + c.target;
        // Exactly one entry of the relationships part holds the stored URL.
        ASSERT_EQ(expected.filter(from).size(), 1);
        // The trailing space ends the Target value in the entry, so only the whole stored URL is
        // swapped. That requires another attribute to follow Target in the sorted list.
        expected.replaceInStrings(from + QLatin1Char(' '), to + QLatin1Char(' '));
        EXPECT_EQ(elementsOf(after.at(rels)), expected);
        othersUnchanged(before, after, {rels});
    }
}

TEST(RunTest, ReplacementWithAParagraphBreak)
{
    Workspace r;
    const QString path = r.deck(QStringLiteral("a.pptx"), plainDeck(QStringLiteral("xx")));
    // CR LF becomes one paragraph break: the search goes on right behind it.
    addItem(*r.project, QStringLiteral("x"), QStringLiteral("a\r\nb"), {Location::Slides});
    Recorder rec(*r.project);
    ASSERT_EQ(r.count(), 1);
    r.project->Replacement();
    ASSERT_EQ(rec.records.size(), 1u);
    // Each of the two x characters is replaced once, 2 in all; the inserted text is not searched
    // again.
    EXPECT_EQ(rec.records.at(0)->Item(1)->Slides_Replaced(), 2);
    Reopened deck(path);
    // Each CR LF is stored as one \r: the title reads a, break, b, twice.
    EXPECT_EQ(deck.shapeText(1, 1), QStringLiteral("a\rba\rb"));
}

namespace {

// One slide whose only text is the given text boxes: no title, body or footer.
fixturedeck::DeckSpec boxesDeck(const QStringList& boxes)
{
    fixturedeck::DeckSpec d;
    fixturedeck::SlideSpec s;
    s.textBoxes = boxes;
    d.slides = {s};
    return d;
}

// The runs of a saved slide, in order, as "text{format}" with the rPr
// attributes other than lang and dirty; a field's format begins "fld=type;".
QStringList savedRuns(const QString& path, const std::string& part = "ppt/slides/slide1.xml")
{
    QStringList out;
    QXmlStreamReader xml(fixturedeck::ZipContent(path)[part]);
    // The format string carries over from one a:t to the next until a new a:r or a:fld clears it.
    QString format;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.qualifiedName() == QLatin1String("a:r")) {
            format.clear();
        } else if (xml.qualifiedName() == QLatin1String("a:fld")) {
            // Text inside a field starts with its type, for example "7{fld=slidenum;}".
            format = QStringLiteral("fld=") + xml.attributes().value(QLatin1String("type")).toString()
                + QLatin1Char(';');
        } else if (xml.qualifiedName() == QLatin1String("a:rPr")) {
            // Attributes keep their saved order and are not sorted; lang and dirty are left out.
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() != QLatin1String("lang") && a.name() != QLatin1String("dirty"))
                    format += a.name().toString() + QLatin1Char('=') + a.value().toString() + QLatin1Char(';');
        } else if (xml.qualifiedName() == QLatin1String("a:t")) {
            // A run with no formatting gives "text{}".
            out.append(xml.readElementText() + QLatin1Char('{') + format + QLatin1Char('}'));
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

} // namespace

// Ignoring case, the first and last letter of each case match the other case
// in shape text, and the characters just outside the letters match only themselves.
TEST(RunTest, CaseIgnoredAtTheEdgesOfTheAlphabet)
{
    Workspace r;
    // The last two boxes hold only the characters just before and after each ASCII letter range: @
    // and [ around A–Z, ` and { around a–z.
    r.deck(QStringLiteral("a.pptx"), boxesDeck({"PIZZA", "zebra", "AVOCADO", "apple", "@{ `[ `{", "`[ @{ @["}));
    const struct {
        QString find;
        int32_t count;
    } cases[] = {
        {"pizza", 1}, {"ZEBRA", 1}, {"avocado", 1}, {"APPLE", 1}, {"pIzZa", 1}, {"@[", 1}, {"`{", 1},
    };
    for (const auto& c : cases)
        addItem(*r.project, c.find, QString(), {Location::ShapesAndTextboxes});
    r.project->options->RequiredFindAndReplaceCount = true;
    const auto res = r.runOnce(false);
    ASSERT_TRUE(res);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(res->Item(i + 1)->ShapesAndTextboxes_Replaced(), cases[i].count)
            << cases[i].find.toStdString();
}

// "aa" in "aaaa": a search run counts the overlapping occurrences, a replace
// run the replacements it made.
TEST(RunTest, OverlappingOccurrencesInShapeText)
{
    const struct {
        const char* name;
        bool replace;
        bool exactCounts;
        int32_t count;
        QString text;
    } cases[] = {
        {"search, exact counts", false, true, 3, "aaaa"},
        {"search, found is enough", false, false, 1, "aaaa"},
        {"replace, exact counts", true, true, 2, "bb"},
        {"replace, found is enough", true, false, 2, "bb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace r;
        const QString path = r.deck(QStringLiteral("a.pptx"), boxesDeck({"aaaa"}));
        addItem(*r.project, QStringLiteral("aa"), QStringLiteral("b"), {Location::ShapesAndTextboxes});
        // In "aaaa", "aa" occurs at positions 0, 1 and 2. A search with exact counts finds 3 and a
        // search without finds 1. A replacement works left to right, replacing at 0 and then at 2,
        // which gives 2 and "bb" either way.
        r.project->options->RequiredFindAndReplaceCount = c.exactCounts;
        const auto res = r.runOnce(c.replace);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Item(1)->ShapesAndTextboxes_Replaced(), c.count);
        Reopened deck(path);
        // Shape 3 of the slide holds the box; after a search it still reads "aaaa".
        EXPECT_EQ(deck.shapeText(1, 3), c.text);
    }
}

// In runs "ab" "cd" "ef" of three formats, the replaced text takes the
// formatting of its first replaced character, wherever the match begins.
TEST(RunTest, ReplacementTakesTheFormattingOfItsFirstCharacter)
{
    const struct {
        const char* name;
        QString find;
        QStringList runs;
    } cases[] = {
        {"starts inside a run", "bcde", {"aXY{sz=1000;}", "f{i=1;}"}},
        {"starts at a run's first character", "cde", {"ab{sz=1000;}", "XY{b=1;}", "f{i=1;}"}},
        {"ends at a run's last character", "bcd", {"aXY{sz=1000;}", "ef{i=1;}"}},
        {"covers a whole run", "cd", {"ab{sz=1000;}", "XY{b=1;}", "ef{i=1;}"}},
        {"covers whole runs to the end", "cdef", {"ab{sz=1000;}", "XY{b=1;}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace r;
        fixturedeck::DeckSpec spec;
        fixturedeck::SlideSpec slide;
        // Three runs, "ab" at size 1000, "cd" bold and "ef" italic.
        slide.formattedBoxes = {{{"ab", "sz=\"1000\""}, {"cd", "b=\"1\""}, {"ef", "i=\"1\""}}};
        spec.slides = {slide};
        const QString path = r.deck(QStringLiteral("a.pptx"), spec);
        addItem(*r.project, c.find, QStringLiteral("XY"), {Location::ShapesAndTextboxes});
        const auto res = r.runOnce(true);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Item(1)->ShapesAndTextboxes_Replaced(), 1) << res->mError.toStdString();
        // For "bcde" the match starts in the first run, so "XY" takes its size and joins "a". The
        // remaining "f" keeps italic.
        EXPECT_EQ(savedRuns(path), c.runs);
    }
}

// A match that ends where a field begins, or begins where one ends, is an
// ordinary match; one that reaches into the field's text is left alone.
TEST(RunTest, MatchBesideAFieldIsReplaced)
{
    const struct {
        const char* name;
        QString find, replace;
        int32_t count;
        QStringList runs;
    } cases[] = {
        {"ends where the field begins", "Page ", "Seite ", 1, {"Seite {}", "7{fld=slidenum;}", " of 9{}"}},
        {"begins where the field ends", " of", " von", 1, {"Page {}", "7{fld=slidenum;}", " von 9{}"}},
        {"reaches into the field", "e 7", "e 8", 0, {"Page {}", "7{fld=slidenum;}", " of 9{}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace r;
        fixturedeck::DeckSpec spec;
        fixturedeck::SlideSpec slide;
        // "Page ", a slide-number field showing "7", and " of 9", each a separate run.
        slide.formattedBoxes = {{{"Page ", ""}, {"7", "", "slidenum"}, {" of 9", ""}}};
        spec.slides = {slide};
        const QString path = r.deck(QStringLiteral("a.pptx"), spec);
        addItem(*r.project, c.find, c.replace, {Location::ShapesAndTextboxes});
        const auto res = r.runOnce(true);
        ASSERT_TRUE(res);
        // "e 7" reaches into the field, so nothing is counted and the runs stay as they were.
        EXPECT_EQ(res->Item(1)->ShapesAndTextboxes_Replaced(), c.count) << res->mError.toStdString();
        EXPECT_EQ(savedRuns(path), c.runs);
    }
}

// A tab is text that a presentation holds: it is written as it is. Only what
// a presentation cannot hold is dropped, with a line in the log.
TEST(RunTest, TabInTheReplacementIsKept)
{
    const struct {
        const char* name;
        QString replace;
        qsizetype logLines;
    } cases[] = {
        {"a tab", QStringLiteral("Name\tValue"), 0},
        {"a tab beside a character that cannot be held", QStringLiteral("Name\x01\tValue"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace r;
        const QString path = r.deck(QStringLiteral("a.pptx"), plainDeck(QStringLiteral("Name Value")));
        addItem(*r.project, QStringLiteral("Name Value"), c.replace, {Location::Slides});
        const auto res = r.runOnce(true);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->Item(1)->Slides_Replaced(), 1) << res->mError.toStdString();
        // Both cases save the same run, the tab kept and the dropped character gone, followed by
        // the footer's run.
        EXPECT_EQ(savedRuns(path), QStringList({"Name\tValue{}", "Footer{}"}));
        EXPECT_EQ(r.s.log().size(), c.logLines) << r.s.log().join('\n').toStdString();
    }
}

namespace {

// A search and then a replacement of "Acme" by "Zenith", one item per location:
// the text must be found and replaced where `where` is and nowhere else.
void countedAndReplacedOnlyAt(Workspace& r, Location where, int32_t count)
{
    // Both runs use the same items; each runOnce makes its own Recorder, so each record is that
    // run's only.
    addItemPerLocation(*r.project, QStringLiteral("Acme"), QStringLiteral("Zenith"));
    r.project->options->RequiredFindAndReplaceCount = true;
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacement" : "search");
        const auto record = r.runOnce(replace);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->FileStausAfterProcess, 1) << record->mError.toStdString();
        // The replacement reports the same counts as the search, so it replaced exactly what the
        // search found.
        EXPECT_EQ(perLocation(*record), onlyAt(where, count)) << show(perLocation(*record));
    }
}

} // namespace

// A slide's links are all looked at: a shape's mouse-over action as well as
// a click, and the first of several links as well as the last.
TEST(RunTest, EveryLinkOfASlideCountedAndReplaced)
{
    const struct {
        const char* name;
        QStringList hyperlinks, hoverLinks;
        int32_t count;
        QStringList saved; // the slide's addresses afterwards
    } cases[] = {
        {"a mouse-over action", {}, {"http://acme.example/hover"}, 1, {"http://Zenith.example/hover"}},
        {"the first of two links",
         {"http://acme.example/one", "http://plain.example/two"},
         {},
         1,
         {"http://Zenith.example/one", "http://plain.example/two"}},
        {"both of two links",
         {"http://acme.example/one", "http://www.acme.example/two"},
         {},
         2,
         {"http://Zenith.example/one", "http://www.Zenith.example/two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace r;
        fixturedeck::DeckSpec spec = plainDeck(QStringLiteral("Plain"));
        spec.slides[0].hyperlinks = c.hyperlinks;
        spec.slides[0].hoverLinks = c.hoverLinks;
        const QString path = r.deck(QStringLiteral("a.pptx"), spec);
        // Two links with the find text give 2, and a mouse-over action alone gives 1.
        countedAndReplacedOnlyAt(r, Location::HyperlinkAddresses, c.count);
        Reopened deck(path);
        QStringList addresses;
        const auto links = deck.pres->Slides()->Item(1)->Hyperlinks();
        for (int i = 1; i <= links->Count(); ++i)
            addresses.append(links->Item(i)->Address());
        EXPECT_EQ(addresses, c.saved);
    }
}

// Every text shape of a notes page belongs to the notes, not only its body placeholder.
TEST(RunTest, NotesTextBoxesCountedAndReplaced)
{
    Workspace r;
    fixturedeck::DeckSpec spec;
    fixturedeck::SlideSpec one;
    one.notes = QStringLiteral("Acme notes");
    one.notesTextBoxes = {QStringLiteral("Acme box Acme"), QStringLiteral("Plain")};
    fixturedeck::SlideSpec two; // its notes body is empty
    two.notesTextBoxes = {QStringLiteral("Acme")};
    spec.slides = {one, two};
    const QString path = r.deck(QStringLiteral("a.pptx"), spec);
    // 1 in the notes body, 2 in the first notes text box and 1 in slide two's box: 4 in all,
    // though slide two's notes body is empty.
    countedAndReplacedOnlyAt(r, Location::Notes, 4);
    // Each text shape of the notes page is saved in order: body, then boxes; the "Plain" box is
    // unchanged.
    EXPECT_EQ(savedRuns(path, "ppt/notesSlides/notesSlide1.xml"),
              QStringList({"Zenith notes{}", "Zenith box Zenith{}", "Plain{}"}));
    EXPECT_EQ(savedRuns(path, "ppt/notesSlides/notesSlide2.xml"), QStringList({"Zenith{}"}));
}

// Both designs have a title master, each after another layout; no slide uses
// the second design.
TEST(RunTest, EveryTitleMasterCountedAndReplaced)
{
    Workspace r;
    fixturedeck::DeckSpec spec = plainDeck(QStringLiteral("Plain"));
    spec.title1Text = QStringLiteral("Acme cover");
    spec.title2Text = QStringLiteral("Acme and Acme cover");
    const QString path = r.deck(QStringLiteral("a.pptx"), spec);
    // 1 in the first design's title master and 2 in the second's, 3 in all, although no slide uses
    // the second design.
    countedAndReplacedOnlyAt(r, Location::TitleMaster, 3);
    // The two title masters are saved as layouts 3 and 4.
    EXPECT_EQ(savedRuns(path, "ppt/slideLayouts/slideLayout3.xml"), QStringList({"Zenith cover{}"}));
    EXPECT_EQ(savedRuns(path, "ppt/slideLayouts/slideLayout4.xml"), QStringList({"Zenith and Zenith cover{}"}));
}

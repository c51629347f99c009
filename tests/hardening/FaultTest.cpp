// Faults around a save and around a run: a write that fails part-way, a
// folder that refuses, a process killed in the middle of a save, and a
// document that goes away between the count and its turn. Each leaves every
// file either as it was or complete, and a run reports the document and goes on.
#include "Support.h"

#include "ListFile.h"
#include "presentation/PowerPoint.h"

#include <QRandomGenerator>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using namespace hardening;

namespace {

// Temporary files that a save left in a folder: every name but the expected ones.
QStringList strays(const QString& folder, const QStringList& expected)
{
    QStringList left = FolderEntries(folder);
    for (const QString& e : expected)
        left.removeAll(e);
    return left;
}

const Outcome* find(const std::vector<Outcome>& outcomes, const QString& name)
{
    for (const Outcome& o : outcomes)
        if (o.name == name)
            return &o;
    return nullptr;
}

// Bytes that do not compress, so that a deck's size is what the test needs.
QByteArray noise(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(b.data()), size / 4);
    return b;
}

void setMode(const QString& path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

} // namespace

// A save that the disk or the folder refuses half-way: the document keeps its
// bytes, the run reports it with the reason and processes the others.
TEST(FaultTest, FailedSaveInARunKeepsTheDocumentAndGoesOn)
{
    const struct {
        const char* what;
        const char* folder; // of big.pptx, below docs
        bool backup;
        bool earlierBackup; // big.bak is there from an earlier run
        ChildOptions options;
        const char* reason;
    } cases[] = {
        {"no room left while saving", "", false, false, {256 * 1024, false}, "File too large"},
        {"no room left for the backup copy", "", true, false, {256 * 1024, false}, "File too large"},
        {"no room left for the backup copy over an earlier one", "", true, true, {256 * 1024, false},
         "File too large"},
        {"a folder that may not be written", "locked/", false, false, {RLIM_INFINITY, true}, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        const QString big = s.doc(QString::fromLatin1(c.folder) + QStringLiteral("big.pptx"));
        QDir().mkpath(QFileInfo(big).absolutePath());
        WriteDeck(s.doc(QStringLiteral("a.pptx")), 2);
        WriteDeck(big, 2, QStringLiteral("Acme"), 0, noise(512 * 1024));
        WriteDeck(s.doc(QStringLiteral("c.pptx")), 2);
        const QByteArray before = ReadAll(big);
        const QString bigFolder = QFileInfo(big).absolutePath();
        const QString bigBackup = bigFolder + QStringLiteral("/big.bak");
        const QByteArray earlier = "the original of an earlier run";
        if (c.earlierBackup)
            WriteAll(bigBackup, earlier);
        if (*c.folder)
            setMode(bigFolder, 0555);
        const ChildResult r = replaceInChild(
            [&] {
                auto p = deckProject(s.path(QStringLiteral("docs")));
                p->options->BackupMode = c.backup;
                p->options->KeepOriginalFileDate = true;
                return p;
            },
            {}, c.options);
        setMode(bigFolder, 0755);
        ASSERT_TRUE(r.ok()) << r.describe().toStdString();
        const auto outcomes = parseOutcomes(r.report);
        ASSERT_EQ(outcomes.size(), 3u) << r.report.constData();
        const Outcome* failed = find(outcomes, QStringLiteral("big.pptx"));
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->status, 0);
        EXPECT_TRUE(failed->error.contains(QLatin1String(c.reason))) << failed->error.toStdString();
        EXPECT_EQ(ReadAll(big), before) << "the document was changed";
        for (const char* other : {"a.pptx", "c.pptx"}) {
            const Outcome* o = find(outcomes, QString::fromLatin1(other));
            ASSERT_TRUE(o) << other;
            EXPECT_EQ(o->status, 1) << other << ": " << o->error.toStdString();
            EXPECT_EQ(o->replaced, 2 * 4) << other;
        }
        // Nothing half-written is left beside it: no temporary file, no partial backup.
        QStringList expected = {QStringLiteral("big.pptx")};
        if (!*c.folder)
            expected << QStringLiteral("a.pptx") << QStringLiteral("c.pptx");
        if (c.backup && !*c.folder)
            expected << QStringLiteral("a.bak") << QStringLiteral("c.bak");
        if (c.earlierBackup) {
            expected << QStringLiteral("big.bak");
            EXPECT_EQ(ReadAll(bigBackup), earlier) << "the earlier backup was changed";
        }
        EXPECT_EQ(strays(bigFolder, expected), QStringList());
    }
}

// A restore that runs out of room part-way over a document: the document
// keeps its bytes and its read-only mode, nothing is left beside it, and the
// other documents are restored.
TEST(FaultTest, FailedRestoreKeepsTheDocumentAndGoesOn)
{
    Scratch s;
    const QString big = s.doc(QStringLiteral("big.pptx"));
    QStringList names;
    for (const char* n : {"a", "big", "c"}) {
        WriteDeck(s.doc(QString::fromLatin1(n) + QStringLiteral(".pptx")), 1);
        names << QString::fromLatin1(n) + QStringLiteral(".pptx") << QString::fromLatin1(n) + QStringLiteral(".bak");
    }
    WriteAll(s.doc(QStringLiteral("a.bak")), "a before");
    WriteAll(s.doc(QStringLiteral("big.bak")), noise(512 * 1024));
    WriteAll(s.doc(QStringLiteral("c.bak")), "c before");
    setMode(big, 0444);
    const QByteArray before = ReadAll(big);
    const ChildResult r = RunChild(
        [&] {
            auto p = deckProject(s.path(QStringLiteral("docs")));
            p->options->ComaSepAllowedExtensions = QStringLiteral("*.pptx");
            p->GetFileToProcessFileCount();
            const BackupResult result = p->RestoreBackupFiles();
            return (QString::number(result.Done) + QLatin1Char('\n') + result.Failures.join(QLatin1Char('\n'))).toUtf8();
        },
        {256 * 1024, false});
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    const QStringList report = QString::fromUtf8(r.report).split(QLatin1Char('\n'));
    ASSERT_EQ(report.size(), 2) << r.report.constData();
    EXPECT_EQ(report[0], QStringLiteral("2"));
    EXPECT_TRUE(report[1].startsWith(big + QStringLiteral(": "))) << report[1].toStdString();
    EXPECT_TRUE(report[1].contains(QLatin1String("File too large"))) << report[1].toStdString();
    EXPECT_EQ(ReadAll(big), before) << "the document was changed";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(big).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(ReadAll(s.doc(QStringLiteral("a.pptx"))), "a before");
    EXPECT_EQ(ReadAll(s.doc(QStringLiteral("c.pptx"))), "c before");
    EXPECT_EQ(strays(s.path(QStringLiteral("docs")), names), QStringList());
    setMode(big, 0644);
}

// Project files and list files saved into a folder that refuses (root as
// well): the earlier file keeps its bytes and the log says why. A save that
// runs out of room is tested with each of them (projectfile and sheet tests).
TEST(FaultTest, FolderThatRefusesKeepsProjectAndListFiles)
{
    for (const char* kind : {"vnq", "csv", "tab", "xls"}) {
        SCOPED_TRACE(kind);
        Scratch s;
        const QString folder = s.path(QStringLiteral("locked"));
        QDir().mkpath(folder);
        QString file = folder + QStringLiteral("/saved.") + QLatin1String(kind);
        auto project = std::make_shared<Project>();
        const auto fill = [&](const QString& word) {
            project->FindAndReplaceList = std::make_shared<FindAndReplaceItems>();
            for (int i = 0; i < 50; ++i)
                project->FindAndReplaceList->Add(word + QString::number(i), word, std::make_shared<OptionSetting>(), project);
        };
        const auto save = [&] {
            QString target = file;
            return QLatin1String(kind) == QLatin1String("vnq") ? project->SaveAsProject(target)
                                                               : project->FindAndReplaceList->ExportsList(target);
        };
        fill(QStringLiteral("old"));
        ASSERT_TRUE(save());
        const QByteArray before = ReadAll(file);
        fill(QStringLiteral("new"));
        setMode(folder, 0555);
        const ChildResult r = RunChild([&] { return QByteArray::number(save()); }, {RLIM_INFINITY, true});
        setMode(folder, 0755);
        ASSERT_TRUE(r.ok()) << r.describe().toStdString();
        EXPECT_EQ(r.report, "0");
        EXPECT_EQ(ReadAll(file), before);
        EXPECT_EQ(FolderEntries(folder), QStringList{QFileInfo(file).fileName()});
        const QString log = s.log();
        EXPECT_TRUE(log.startsWith(QStringLiteral("Error 75 ("))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("ermission denied"))) << log.toStdString();
    }
}

// Decks of another user in a folder that the user may read: a search counts
// them and a replacement that finds nothing reports "not changed", each
// leaving the deck exactly as it was, with every option that keeps a file's
// state on.
TEST(FaultTest, DecksOfAnotherUserAreSearched)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a deck another owner";
    const uid_t other = 4321;
    for (bool search : {true, false}) {
        SCOPED_TRACE(search ? "search" : "replacement");
        Scratch s;
        const QString folder = s.path(QStringLiteral("docs"));
        const QStringList decks = {s.doc(QStringLiteral("a.pptx")), s.doc(QStringLiteral("ro.pptx"))};
        for (const QString& d : decks)
            WriteDeck(d, 2);
        setMode(decks[1], 0444);
        struct stat before[2] {};
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(::chown(QFile::encodeName(decks[i]).constData(), other, other), 0);
            ::stat(QFile::encodeName(decks[i]).constData(), &before[i]);
        }
        // A change time moves in clock ticks: let one pass, so that a touch shows.
        QThread::msleep(30);
        const ChildResult r = RunChild(
            [&] {
                auto p = deckProject(folder, search ? QStringLiteral("Acme") : QStringLiteral("Nowhere"));
                p->options->RequiredFindAndReplaceCount = true;
                p->options->KeepOriginalFileDate = true;
                p->options->ProcessReadonlyFiles = true;
                Reports reports(*p);
                p->GetFileToProcessFileCount();
                if (search)
                    p->Search();
                else
                    p->Replacement();
                return reports.serialize();
            },
            {RLIM_INFINITY, true});
        ASSERT_TRUE(r.ok()) << r.describe().toStdString();
        const auto outcomes = parseOutcomes(r.report);
        ASSERT_EQ(outcomes.size(), 2u) << r.report.constData();
        const Outcome* a = find(outcomes, QStringLiteral("a.pptx"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, search ? 1 : 2) << a->error.toStdString();
        EXPECT_EQ(a->replaced, search ? 2 * 4 : 0);
        if (search) {
            // A read-only deck is only read as well.
            const Outcome* ro = find(outcomes, QStringLiteral("ro.pptx"));
            ASSERT_TRUE(ro);
            EXPECT_EQ(ro->status, 1) << ro->error.toStdString();
            EXPECT_EQ(ro->replaced, 2 * 4);
        }
        for (int i = 0; i < 2; ++i) {
            if (!search && i == 1)
                continue; // a replacement must make it writable, which only its owner may
            SCOPED_TRACE(decks[i].toStdString());
            struct stat after {};
            ::stat(QFile::encodeName(decks[i]).constData(), &after);
            EXPECT_EQ(after.st_ino, before[i].st_ino);
            EXPECT_EQ(after.st_uid, other);
            EXPECT_EQ(after.st_mode, before[i].st_mode);
            EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec);
            EXPECT_EQ(after.st_ctim.tv_sec, before[i].st_ctim.tv_sec);
            EXPECT_EQ(after.st_ctim.tv_nsec, before[i].st_ctim.tv_nsec);
        }
    }
}

// A document that goes away or becomes unreadable after the count: the run
// reports it with the reason and processes the documents after it.
TEST(FaultTest, DocumentGoneBeforeItsTurn)
{
    enum Left { Nothing, Whole, FirstHalf }; // what is left of the document's bytes
    const struct {
        const char* what;
        std::function<void(const QString&)> change; // the document's path
        Left left;
        const char* reason;        // without a backup copy
        const char* backupReason;  // with one
    } cases[] = {
        {"deleted", [](const QString& p) { QFile::remove(p); }, Nothing, "File not found", "File not found"},
        {"a folder in its place", [](const QString& p) { QFile::remove(p); QDir().mkdir(p); }, Nothing, "is a folder",
         "File not found"},
        {"a dangling link in its place", [](const QString& p) {
             QFile::remove(p);
             QFile::link(p + QStringLiteral(".gone"), p);
         }, Nothing, "File not found", "File not found"},
        {"a pipe in its place", [](const QString& p) {
             QFile::remove(p);
             ::mkfifo(QFile::encodeName(p).constData(), 0644);
         }, Nothing, "is not a regular file", "File not found"},
        {"its folder removed", [](const QString& p) { QDir(QFileInfo(p).absolutePath()).removeRecursively(); },
         Nothing, "File not found", "File not found"},
        // Write-only: root, too, is refused by the child's file modes.
        {"unreadable", [](const QString& p) { setMode(p, 0200); }, Whole, "cannot be read", "Permission denied"},
        {"cut short by another program", [](const QString& p) {
             const QByteArray b = ReadAll(p);
             WriteAll(p, b.left(b.size() / 2));
         }, FirstHalf, "is damaged", "is damaged"},
    };
    for (const auto& c : cases) {
        for (bool backup : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (backup ? ", with backup" : ""));
            Scratch s;
            const QString a = s.doc(QStringLiteral("a.pptx"));
            const QString b = s.doc(QStringLiteral("sub/b.pptx"));
            const QString d = s.doc(QStringLiteral("d.pptx"));
            QDir().mkpath(QFileInfo(b).absolutePath());
            for (const QString& p : {a, b, d})
                WriteDeck(p, 1);
            const QByteArray original = ReadAll(b);
            // The list file fixes the order.
            const QString list = s.path(QStringLiteral("list.txt"));
            WriteAll(list, (a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n") + d).toUtf8());
            const ChildResult r = replaceInChild(
                [&] {
                    auto p = deckProject(QString());
                    p->options->FileToProcessSourceType = 1;
                    p->options->FileToProcessFilepath = list;
                    p->options->BackupMode = backup;
                    p->options->KeepOriginalFileDate = true;
                    return p;
                },
                [&](const QString& path) {
                    if (path == b)
                        c.change(path);
                },
                {RLIM_INFINITY, true}, 20000);
            ASSERT_TRUE(r.ok()) << r.describe().toStdString();
            const auto outcomes = parseOutcomes(r.report);
            ASSERT_EQ(outcomes.size(), 3u) << r.report.constData();
            EXPECT_EQ(outcomes[0].name, QStringLiteral("a.pptx"));
            EXPECT_EQ(outcomes[0].status, 1);
            EXPECT_EQ(outcomes[1].name, QStringLiteral("b.pptx"));
            EXPECT_EQ(outcomes[1].status, 0);
            EXPECT_TRUE(outcomes[1].error.contains(QLatin1String(backup ? c.backupReason : c.reason)))
                << outcomes[1].error.toStdString();
            EXPECT_EQ(outcomes[2].name, QStringLiteral("d.pptx"));
            EXPECT_EQ(outcomes[2].status, 1);
            EXPECT_EQ(outcomes[2].replaced, 4);
            // What is left of the document keeps the bytes it was left with;
            // a backup is made only of what could be read, and whole.
            const QString bak = s.doc(QStringLiteral("sub/b.bak"));
            if (c.left == Nothing) {
                EXPECT_FALSE(QFileInfo(b).isFile());
                EXPECT_FALSE(QFileInfo::exists(bak));
            } else {
                setMode(b, 0644);
                const QByteArray expected = c.left == Whole ? original : original.left(original.size() / 2);
                EXPECT_EQ(ReadAll(b), expected);
                if (backup && c.left == FirstHalf)
                    EXPECT_EQ(ReadAll(bak), expected);
                else
                    EXPECT_FALSE(QFileInfo::exists(bak));
            }
        }
    }
}

namespace {

// One kind of file saved over and over between two contents.
struct Saver {
    QString file;
    // Saves the given content (0 or 1) in this process; sends 'b' as the save
    // begins and 'e' when it is done.
    std::function<void(int)> save;
    // The file's content in a comparable form; empty when it cannot be read whole.
    std::function<QByteArray()> content;
};

QByteArray zipDigest(const QString& path)
{
    QString why;
    const auto entries = ZipContent(path, &why);
    if (entries.empty())
        return {};
    QByteArray all;
    for (const auto& [name, data] : entries)
        all += QByteArray::fromStdString(name) + '\n' + QByteArray::number(data.size()) + '\n' + data;
    return all;
}

// Replaces every `from` by `to` in the slides' texts and saves.
void toggleDeck(pp::Application& app, const QString& path, const QString& from, const QString& to)
{
    auto pres = app.Presentations()->Open(path, false, false, false);
    const auto slides = pres->Slides();
    for (int i = 1; i <= slides->Count(); ++i) {
        const auto shapes = slides->Item(i)->Shapes();
        for (int j = 1; j <= shapes->Count(); ++j) {
            const auto shape = shapes->Item(j);
            if (!shape->HasTextFrame())
                continue;
            const auto range = shape->TextFrame()->TextRange();
            while (range->Replace(from, to, 0, false, false)) {
            }
        }
    }
    Child::Send("b");
    pres->Save();
    Child::Send("e");
    pres->Close();
}

Saver makeSaver(const QString& kind, const QString& folder)
{
    Saver s;
    if (kind == QLatin1String("pptx")) {
        s.file = folder + QStringLiteral("/deck.pptx");
        WriteDeck(s.file, 20, QStringLiteral("Alpha"), 0, noise(2 * 1024 * 1024));
        const QString file = s.file;
        s.save = [file](int content) {
            auto app = pp::Application::Create();
            const QString words[2] = {QStringLiteral("Alpha"), QStringLiteral("Bravo")};
            toggleDeck(*app, file, words[1 - content], words[content]);
        };
        s.content = [file] { return zipDigest(file); };
        return s;
    }
    s.file = folder + QStringLiteral("/saved.") + kind;
    // Both contents are built before any child starts, which inherits them.
    auto projects = std::make_shared<std::array<std::shared_ptr<Project>, 2>>();
    for (int k = 0; k < 2; ++k) {
        auto p = std::make_shared<Project>();
        auto o = std::make_shared<OptionSetting>();
        o->InSlides = k == 1;
        const int items = kind == QLatin1String("vnq") ? 4000 : kind == QLatin1String("xls") ? 8000 : 15000;
        for (int i = 0; i < items; ++i)
            p->FindAndReplaceList->Add(QStringLiteral("find %1 %2").arg(k).arg(i), QStringLiteral("replace %1").arg(i), o, p);
        (*projects)[static_cast<size_t>(k)] = p;
    }
    const QString file = s.file;
    const bool project = kind == QLatin1String("vnq");
    s.save = [projects, file, project](int content) {
        QString target = file;
        const auto& p = (*projects)[static_cast<size_t>(content)];
        Child::Send("b");
        const bool ok = project ? p->SaveAsProject(target) : p->FindAndReplaceList->ExportsList(target);
        Child::Send("e");
        if (!ok)
            throw std::runtime_error("save failed");
    };
    s.content = [file] { return ReadAll(file); };
    return s;
}

} // namespace

class KilledSave : public ::testing::TestWithParam<const char*> {};

// A process killed at moments spread over a save leaves the old file or the
// new one, complete; what a killed save left behind does not stop the next.
// The saving child is traced and killed when stopped at a system call: only
// those change files, and where the kills fall does not depend on how fast
// or loaded the machine is.
TEST_P(KilledSave, LeavesTheOldFileOrTheNewOne)
{
    Scratch s;
    const QString folder = s.path(QStringLiteral("docs"));
    Saver saver = makeSaver(QString::fromLatin1(GetParam()), folder);

    // The two contents.
    saver.save(1);
    saver.save(0);
    QByteArray contents[2];
    contents[0] = saver.content();
    saver.save(1);
    contents[1] = saver.content();
    saver.save(0);
    ASSERT_FALSE(contents[0].isEmpty());
    ASSERT_FALSE(contents[1].isEmpty());
    ASSERT_NE(contents[0], contents[1]);
    ASSERT_EQ(saver.content(), contents[0]) << "a save does not give the same bytes twice";
    const QString name = QFileInfo(saver.file).fileName();
    // As /proc names the files a child has open.
    const QString within = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');

    // Saves `content` in a child that stops at each system call from its 'b'
    // on, and kills it at its `writingStop`th stop with a file of the folder
    // open for writing or its `afterStop`th stop after the last of them, or
    // else once it sent its 'e'.
    struct Kill {
        QByteArray seen;           // what the child sent
        int writing = 0;           // stops with a file of the folder open for writing
        int after = 0;             // stops after the last of them, before the 'e'
        bool whileWriting = false; // the kill came at one of them
        ChildResult result;
    };
    const auto saveAndKill = [&](int content, int writingStop, int afterStop) {
        Kill k;
        Child child(
            [&saver, content] {
                saver.save(content);
                return QByteArray();
            },
            {RLIM_INFINITY, false, true});
        Child::Stop stop = child.step(false);
        k.seen = child.progress(0);
        while (stop != Child::Stop::Ended && !k.seen.contains('e')) {
            bool writes = false;
            for (const QString& f : child.filesOpenForWriting())
                writes = writes || f.startsWith(within);
            k.after = writes ? 0 : k.after + (k.writing > 0);
            k.writing += writes;
            if (writes ? k.writing == writingStop : k.after > 0 && k.after == afterStop) {
                k.whileWriting = writes;
                break;
            }
            stop = child.step(true);
            k.seen += child.progress(0);
        }
        child.kill();
        k.result = child.wait();
        k.seen += child.progress(0);
        return k;
    };

    // How many stops a whole save of each content makes while it writes, and
    // after that: first those of closing the file and renaming it, then
    // others that vary from run to run.
    int writing[2] = {};
    int after[2] = {};
    for (int content : {1, 0}) {
        SCOPED_TRACE(content);
        const Kill k = saveAndKill(content, -1, -1);
        ASSERT_EQ(k.seen, "be") << k.result.describe().toStdString();
        ASSERT_EQ(saver.content(), contents[content]);
        ASSERT_GT(k.writing, 0) << "the save wrote no file of its folder";
        writing[content] = k.writing;
        after[content] = std::min(k.after, 3);
    }

    // Kills spread evenly over the stops of the writing, and the last after
    // it, at the return from the rename. (Files a killed save left can make
    // the next one write longer, never shorter.) Each child saves the content
    // the file does not hold: a save that changes nothing writes nothing.
    const int kills = 12;
    QRandomGenerator jitter(42);
    int state = 0; // the content the file holds
    int whileWriting = 0;
    int left[2] = {}; // kills that left the old content, the new one
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE(round);
        const int n = writing[1 - state];
        const bool last = round + 1 == kills;
        const int at = last ? after[1 - state] : 1 + (round * n + static_cast<int>(jitter.bounded(n))) / (kills - 1);
        const Kill k = saveAndKill(1 - state, last ? -1 : at, last ? at : -1);
        EXPECT_EQ(k.result.signal, SIGKILL) << k.result.describe().toStdString();
        EXPECT_FALSE(k.result.timedOut);
        EXPECT_EQ(k.seen, "b") << "the kill came after the save";
        whileWriting += k.whileWriting;
        const QByteArray now = saver.content();
        const bool old = now == contents[state];
        const bool renewed = now == contents[1 - state];
        EXPECT_TRUE(old || renewed) << "the file is neither the old nor the new one";
        left[0] += old;
        left[1] += renewed;
        if (renewed)
            state = 1 - state;
    }
    // The kills spanned the save: while it wrote and after the rename.
    EXPECT_EQ(whileWriting, kills - 1);
    EXPECT_GE(left[1], 1) << "no kill left the new file";

    // Temporary files of killed saves may stay; they do not stop the next save.
    ASSERT_NO_THROW(saver.save(1 - state));
    EXPECT_EQ(saver.content(), contents[1 - state]);
    std::printf("  %s: %d of %d kills while the save wrote (%d and %d stops); %d left the old file, %d the new; "
                "left behind: %s\n",
                GetParam(), whileWriting, kills, writing[0], writing[1], left[0], left[1],
                qPrintable(strays(folder, {name}).join(QLatin1Char(' '))));
}

INSTANTIATE_TEST_SUITE_P(Kinds, KilledSave, ::testing::Values("pptx", "vnq", "csv", "tab", "xls"));

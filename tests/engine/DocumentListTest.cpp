// The document list: allowed-file patterns, folder scans and document list files.
#include "Child.h"
#include "ProjectRun.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace enginetest;

// Each case asks whether a pattern admits an extension written as "*.EXT". The table shows several
// rules: a pattern with a file-name part or a leading blank never matches, "?" stands for one
// character, "#" for one digit, brackets for a set, range or negated set, a wildcard inside
// brackets matches only itself, and "**" behaves like "*".
TEST(PatternTest, LikeTable)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"*.PPTX", "*.PPT*", true},
        {"*.PPT", "*.PPT*", true},
        {"*.PPTM", "*.PPT?", true},
        {"*.PPT", "*.PPT?", false},
        {"*.DOC", "*.PPT*", false},
        {"*.PPTX", "DECK*.PPTX", false},         // a file-name part admits nothing
        {"*.PPTX", " *.PPTX", false},            // a leading blank admits nothing
        {"*.PPTX", "", false},
        {"*.P1", "*.P#", true},
        {"*.PX", "*.P#", false},
        {"*.PPTX", "*.PP[ST]X", true},
        {"*.PPSX", "*.PP[!T]X", true},
        {"*.PPTX", "*.PP[!T]X", false},
        {"*.PPTX", "*.PP[A-Z]X", true},
        {"*.PP7X", "*.PP[A-Z]X", false},
        {"*.A*B", "*.A[*]B", true},               // a bracketed wildcard is itself
        {"*.AXB", "*.A[*]B", false},
        {"*.A#", "*.A[#]", true},
        {"*.Y/README", "*.*", true},
        {"*.PPTX", "*", true},
        {"*.PPTX", "**.PPTX", true},
    };
    // The streamed text and pattern name the failing case in the test output, since one test holds
    // the whole table.
    for (const auto& c : cases)
        EXPECT_EQ(ProjectRun::Like(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.match)
            << c.text << " ~ " << c.pattern;
    // An unclosed bracket is not read as a literal character or a failed match: Like raises
    // VbError instead of returning false.
    EXPECT_THROW(ProjectRun::Like(QStringLiteral("*.PPTX"), QStringLiteral("*.[PPT")), VbError);
}

// CheckFileExt takes the patterns already split and a path, and passes only an existing file whose
// extension one of the patterns admits.
TEST(PatternTest, CheckFileExtTable)
{
    Scratch s;
    const QString deck = s.write(QStringLiteral("Deck.PPTX"), "x");
    const QString readme = s.write(QStringLiteral("x.y/readme"), "x");
    const QString plain = s.write(QStringLiteral("noext"), "x");
    struct Case {
        QString path;
        QString patterns;
        bool pass;
    } cases[] = {
        {deck, QStringLiteral("*.Ppt*"), true},
        {deck, QStringLiteral("*.doc;*.pptx"), true},
        {deck, QStringLiteral("*.doc; *.pptx"), false},
        {deck, QString(), false},
        {readme, QStringLiteral("*.*"), true},
        {readme, QStringLiteral("*.Ppt*"), false},
        {s.path(QStringLiteral("missing.pptx")), QStringLiteral("*.*"), false},
        {s.dir.path() + QStringLiteral("/x.y"), QStringLiteral("*.*"), false}, // a folder is no file
        {QString(), QStringLiteral("*.*"), false},
    };
    for (const auto& c : cases) {
        // Splitting keeps blanks, so "*.doc; *.pptx" yields " *.pptx", which the leading-blank
        // rule refuses. An empty text becomes an empty list, because splitting it would give a
        // list holding one empty pattern.
        const QStringList patterns = c.patterns.isEmpty() ? QStringList() : c.patterns.split(QLatin1Char(';'));
        EXPECT_EQ(ProjectRun::CheckFileExt(patterns, c.path), c.pass) << c.path.toStdString() << " / "
                                                                      << c.patterns.toStdString();
    }
    // None of the refusals above writes to the log, the missing file, the folder and the empty
    // path included; only the dotless path below does.
    EXPECT_TRUE(s.log().isEmpty());
    // A path without any "." is refused and logged.
    EXPECT_FALSE(ProjectRun::CheckFileExt({QStringLiteral("*")}, plain));
    // Exactly one entry, whose text carries the error number, the procedure and the class module.
    ASSERT_EQ(s.log().size(), 1);
    EXPECT_TRUE(s.log().at(0).startsWith(QStringLiteral("Error 5 (")));
    EXPECT_TRUE(s.log().at(0).contains(QStringLiteral("in procedure CheckFileExt at Line No. 20 of Class Module Project")));
}

// Zero gives "0" rather than an empty string. The number 5 = 4 + 1 gives "101", and 32 = 2^5 gives
// a one followed by five zeros.
TEST(DocumentListTest, DecimalToBinary)
{
    EXPECT_EQ(ProjectRun::DecimalToBinary(0), QStringLiteral("0"));
    EXPECT_EQ(ProjectRun::DecimalToBinary(5), QStringLiteral("101"));
    EXPECT_EQ(ProjectRun::DecimalToBinary(32), QStringLiteral("100000"));
}

TEST(DocumentListTest, FolderScanWithAndWithoutSubfolders)
{
    Scratch s;
    s.write(QStringLiteral("top/a.pptx"), "x");
    s.write(QStringLiteral("top/b.PPTM"), "x");
    s.write(QStringLiteral("top/notes.txt"), "x");
    s.write(QStringLiteral("top/.hidden.pptx"), "x");
    s.write(QStringLiteral("top/sub/c.pptx"), "x");
    s.write(QStringLiteral("top/sub/deeper/d.ppsx"), "x");
    s.write(QStringLiteral("top/other/e.potx"), "x");
    const QString top = s.path(QStringLiteral("top"));

    // With its defaults, folderProject lists only the top folder's own files. Of the four there,
    // the three presentations count, the dot-prefixed one included, and notes.txt does not.
    auto flat = folderProject(top);
    EXPECT_EQ(flat->GetFileToProcessFileCount(), 3);
    // Listed by name, whatever order the directory holds them in.
    EXPECT_EQ(names(flat->Files()), (QStringList{".hidden.pptx", "a.pptx", "b.PPTM"}));

    // With subfolders on, the three patterns joined by ';' also admit .ppsx and .potx, so all six
    // presentations at every depth count.
    auto deep = folderProject(top, QStringLiteral("*.ppt*;*.pps*;*.pot*"), true);
    EXPECT_EQ(deep->GetFileToProcessFileCount(), 6);
    const QStringList files = deep->Files();
    // A folder's own files come before anything of its subfolders; each
    // subfolder comes whole, with everything beneath it.
    QStringList expected;
    // The expected order is top's own files by name, then "other" before "sub", and sub's own
    // c.pptx before its subfolder "deeper".
    for (const char* rel : {"top/.hidden.pptx", "top/a.pptx", "top/b.PPTM", "top/other/e.potx", "top/sub/c.pptx",
                            "top/sub/deeper/d.ppsx"})
        expected << s.path(QString::fromUtf8(rel));
    EXPECT_EQ(files, expected);
    EXPECT_TRUE(s.log().isEmpty());

    // An empty pattern text admits nothing.
    auto none = folderProject(top, QString(), true);
    EXPECT_EQ(none->GetFileToProcessFileCount(), 0);
}

TEST(DocumentListTest, MissingOrWrongStartFolder)
{
    Scratch s;
    auto missing = folderProject(s.path(QStringLiteral("nowhere")));
    // A start folder that does not exist gives -1, which tells it apart from a scan that found
    // nothing, and nothing is logged.
    EXPECT_EQ(missing->GetFileToProcessFileCount(), -1);
    EXPECT_TRUE(s.log().isEmpty());

    // A start folder that names a file passes the existence test; the scan fails and is logged.
    auto file = folderProject(s.write(QStringLiteral("f.pptx"), "x"));
    // The count is 0 rather than -1, so a start folder that is a file reads as an empty scan, not
    // a missing folder.
    EXPECT_EQ(file->GetFileToProcessFileCount(), 0);
    ASSERT_EQ(s.log().size(), 1);
    EXPECT_TRUE(s.log().at(0).contains(QStringLiteral("in procedure RetriveFolder")));
}

TEST(DocumentListTest, ScanSkipsLinkedFoldersBackupsAndRepeats)
{
    Scratch s;
    const QString top = s.path(QStringLiteral("top"));
    s.write(QStringLiteral("top/a.pptx"), "x");
    s.write(QStringLiteral("top/a.bak"), "x");           // a backup is never a document
    s.write(QStringLiteral("top/b.pptx.bak"), "x");
    s.write(QStringLiteral("top/sub/c.pptx"), "x");
    s.write(QStringLiteral("elsewhere/e.pptx"), "x");
    // A loop back to the start folder and a link to a folder outside: neither is followed.
    ASSERT_EQ(::symlink(QFile::encodeName(top).constData(), QFile::encodeName(s.path("top/sub/loop")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(s.path("elsewhere")).constData(),
                        QFile::encodeName(s.path("top/outside")).constData()),
              0);
    // A link to a document already listed reaches the same file: listed once.
    ASSERT_EQ(::symlink(QFile::encodeName(s.path("top/a.pptx")).constData(),
                        QFile::encodeName(s.path("top/sub/again.pptx")).constData()),
              0);
    // A link to a document elsewhere is a document; a dangling one is nothing.
    ASSERT_EQ(::symlink(QFile::encodeName(s.path("elsewhere/e.pptx")).constData(),
                        QFile::encodeName(s.path("top/e-link.pptx")).constData()),
              0);
    ASSERT_EQ(::symlink("/nonexistent/x.pptx", QFile::encodeName(s.path("top/dangling.pptx")).constData()), 0);

    // "*.*" admits every name with an extension, so the scan itself, not the pattern, leaves out
    // the backups, the folder links, the repeated document and the dangling link.
    auto p = folderProject(top, QStringLiteral("*.*"), true);
    EXPECT_EQ(p->GetFileToProcessFileCount(), 3);
    QStringList got = names(p->Files());
    // Sorted because this test is about which files are listed, not their order.
    got.sort();
    EXPECT_EQ(got, (QStringList{"a.pptx", "c.pptx", "e-link.pptx"}));
    EXPECT_TRUE(s.log().isEmpty());
}

TEST(DocumentListTest, UnreadableSubfolderCostsOnlyItself)
{
    Scratch s;
    s.write(QStringLiteral("top/a.pptx"), "x");
    s.write(QStringLiteral("top/locked/b.pptx"), "x");
    s.write(QStringLiteral("top/open/c.pptx"), "x");
    // Mode 0 takes every permission from "locked", so listing it fails.
    setMode(s.path(QStringLiteral("top/locked")), 0);
    auto p = folderProject(s.path(QStringLiteral("top")), QStringLiteral("*.pptx"), true);
    // Counted in a child that file modes stop, root as well.
    hardening::ChildOptions options;
    options.obeyFileModes = true;
    // The lambda's text comes back as r.report, so the count and the sorted names are packed into
    // one string, such as "2 a.pptx,c.pptx".
    const hardening::ChildResult r = hardening::RunChild([&] {
        const int32_t count = p->GetFileToProcessFileCount();
        QStringList got = names(p->Files());
        got.sort();
        return QByteArray::number(count) + ' ' + got.join(QLatin1Char(',')).toUtf8();
    }, options);
    // The mode is restored before any ASSERT can leave the test, so the scratch folder can still
    // be removed.
    setMode(s.path(QStringLiteral("top/locked")), 0755);
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    EXPECT_EQ(r.report.toStdString(), "2 a.pptx,c.pptx");
    // The locked folder costs one log entry, and its neighbours are still counted.
    EXPECT_EQ(s.log().size(), 1);
}

TEST(DocumentListTest, EntryBeyondPathLengthCostsOnlyItself)
{
    // A folder nested beyond the longest path the system takes cannot be
    // listed, whoever runs the scan; its neighbours still are.
    Scratch s;
    s.write(QStringLiteral("top/a.pptx"), "x");
    s.write(QStringLiteral("top/z/b.pptx"), "x");
    // Building the chain with openat from a folder descriptor keeps each call's path to one
    // 250-character name. This lets the chain grow past the length a whole path may have.
    int fd = ::open(QFile::encodeName(s.path(QStringLiteral("top"))).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(250, 'd');
    // Eighteen levels of 250 characters plus separators come to over 4500 characters, beyond the
    // 4096-byte PATH_MAX of Linux.
    for (int depth = 0; depth < 18; ++depth) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int doc = ::openat(fd, "deep.pptx", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(doc, 0);
    ::close(doc);
    ::close(fd);
    auto p = folderProject(s.path(QStringLiteral("top")), QStringLiteral("*.pptx"), true);
    EXPECT_EQ(p->GetFileToProcessFileCount(), 2);
    QStringList got = names(p->Files());
    got.sort();
    EXPECT_EQ(got, (QStringList{"a.pptx", "b.pptx"}));
    // The assertion asks for at least one log entry rather than exactly one, leaving open how many
    // entries the deep chain produces.
    EXPECT_GE(s.log().size(), 1);
    // QTemporaryDir cannot remove what it cannot name; take the chain down from the inside.
    fd = ::open(QFile::encodeName(s.path(QStringLiteral("top"))).constData(), O_RDONLY | O_DIRECTORY);
    // fds[0] is top and fds[d] is the folder d levels down, so after the loop the vector holds 19
    // descriptors.
    std::vector<int> fds{fd};
    for (int depth = 0; depth < 18; ++depth)
        fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ::unlinkat(fds.back(), "deep.pptx", 0);
    // The chain comes down deepest first. Each step closes the descriptor of level d, then removes
    // that folder through its parent at d-1, because AT_REMOVEDIR removes only an empty folder.
    // The file deep.pptx was unlinked first for the same reason.
    for (int depth = 18; depth > 0; --depth) {
        ::close(fds[static_cast<size_t>(depth)]);
        ::unlinkat(fds[static_cast<size_t>(depth - 1)], name.c_str(), AT_REMOVEDIR);
    }
    ::close(fds[0]);
}

TEST(DocumentListTest, ListFileTable)
{
    Scratch s;
    const QString a = s.write(QStringLiteral("docs/a.pptx"), "x");
    const QString b = s.write(QStringLiteral("docs/b.pptx"), "x");
    s.write(QStringLiteral("docs/c.txt"), "x");
    const QByteArray A = a.toUtf8();
    const QByteArray B = b.toUtf8();
    // Together the cases show the list rules. CR LF and LF end a line, a lone CR does not, and a
    // byte-order mark is dropped. Missing, unmatched or repeated files and other spellings of one
    // file are left out or kept once. A relative path is resolved against the list's folder, and a
    // leading blank stays part of the path.
    struct Case {
        const char* name;
        QByteArray content;
        QStringList expected;
    } cases[] = {
        {"CR LF", A + "\r\n" + B + "\r\n", {a, b}},
        {"LF", A + "\n" + B + "\n", {a, b}},
        {"mixed, no final break", A + "\n" + B, {a, b}},
        {"byte-order mark", "\xEF\xBB\xBF" + A + "\r\n" + B, {a, b}},
        {"blank lines and missing files", "\r\n" + A + "\r\n\r\n/nowhere/x.pptx\r\n", {a}},
        {"wrong extension", s.path(QStringLiteral("docs/c.txt")).toUtf8() + "\n" + B, {b}},
        {"repeated line once", A + "\n" + B + "\n" + A + "\n", {a, b}},
        {"another spelling of one file", A + "\n" + s.path(QStringLiteral("docs/./a.pptx")).toUtf8() + "\n", {a}},
        {"relative to the list's folder", "docs/a.pptx\n", {s.path(QStringLiteral("docs/a.pptx"))}},
        {"a blank is part of the path", " " + A + "\n", {}},
        {"lone CR stays inside the line", A + "\r" + B, {}},
        {"empty", QByteArray(), {}},
    };
    for (const auto& c : cases) {
        // Every case rewrites the same list.txt. With FileToProcessSourceType 1, the project reads
        // its documents from the list file at FileToProcessFilepath.
        const QString list = s.write(QStringLiteral("list.txt"), c.content);
        auto p = std::make_shared<Project>();
        p->options->FileToProcessSourceType = 1;
        p->options->FileToProcessFilepath = list;
        p->options->ComaSepAllowedExtensions = QStringLiteral("*.pptx");
        EXPECT_EQ(p->GetFileToProcessFileCount(), c.expected.size()) << c.name;
        EXPECT_EQ(p->Files(), c.expected) << c.name;
    }
}

TEST(DocumentListTest, ListFileBeyondSixteenBitLimit)
{
    Scratch s;
    const QString a = s.write(QStringLiteral("a.pptx"), "x");
    QByteArray content;
    for (int i = 0; i < 40000; ++i)
        content += "/nowhere/x.pptx\n";
    content += a.toUtf8() + "\n";
    auto p = std::make_shared<Project>();
    p->options->FileToProcessSourceType = 1;
    p->options->FileToProcessFilepath = s.write(QStringLiteral("list.txt"), content);
    p->options->ComaSepAllowedExtensions = QStringLiteral("*.pptx");
    EXPECT_EQ(p->GetFileToProcessFileCount(), 1);
}

TEST(DocumentListTest, MissingListFileShowsNotice)
{
    Scratch s;
    Notices notices;
    auto p = std::make_shared<Project>();
    p->options->FileToProcessSourceType = 1;
    p->options->FileToProcessFilepath = s.path(QStringLiteral("missing.txt"));
    p->options->ComaSepAllowedExtensions = QStringLiteral("*.pptx");
    // A missing list file gives 0, not the -1 of a missing start folder, and shows exactly one
    // notice.
    EXPECT_EQ(p->GetFileToProcessFileCount(), 0);
    EXPECT_EQ(notices.texts, QStringList{QStringLiteral("File is not Available.")});
}

TEST(DocumentListTest, BackupPathsNeverShared)
{
    Scratch s;
    const QString a1 = s.write(QStringLiteral("a.ppt"), "x");
    const QString a2 = s.write(QStringLiteral("a.pptx"), "x");
    const QString b = s.write(QStringLiteral("Q3 review.pptx"), "x");
    const QString c1 = s.write(QStringLiteral("c.ppt"), "x");
    const QString c2 = s.write(QStringLiteral("c.pptx"), "x");
    const QString c3 = s.write(QStringLiteral("c.pptx.pptx"), "x"); // its plain backup is c2's own one
    // A document's plain backup path swaps its extension for .bak. When two documents would share
    // that path, each of them appends .bak to its full name instead. One document's fallback can
    // equal another's plain path: c.pptx.pptx would get c.pptx.bak, which c.pptx already uses, so
    // it also appends.
    const QStringList backups = ProjectRun::BackupPaths({a1, a2, b, c1, c2, c3});
    EXPECT_EQ(backups, (QStringList{a1 + ".bak", a2 + ".bak", s.path(QStringLiteral("Q3 review.bak")), c1 + ".bak",
                                    c2 + ".bak", c3 + ".bak"}));
    // Alone, a document keeps the plain backup path.
    EXPECT_EQ(ProjectRun::BackupPaths({a2}).at(0), s.path(QStringLiteral("a.bak")));
    // Two spellings of one folder still meet.
    EXPECT_EQ(ProjectRun::BackupPaths({a1, s.dir.path() + QStringLiteral("/./a.pptx")}).at(0), a1 + ".bak");
}

// Removal and restore of backups, without a run: the backups are laid down by hand.
#include "FileSystem.h"
#include "ProjectRun.h"
#include "TestSupport.h"

using namespace enginetest;

namespace {

struct Folder {
    Scratch s;
    QString a, b, c;
    std::shared_ptr<Project> project;
    Folder()
    {
        a = s.write(QStringLiteral("a.ppt"), "a now");
        b = s.write(QStringLiteral("a.pptx"), "b now");
        c = s.write(QStringLiteral("c.pptx"), "c now");
        s.write(QStringLiteral("a.ppt.bak"), "a before");
        s.write(QStringLiteral("a.pptx.bak"), "b before");
        s.write(QStringLiteral("c.bak"), "c before");
        s.write(QStringLiteral("keep.bak"), "not ours");
        project = folderProject(s.dir.path());
        EXPECT_EQ(project->GetFileToProcessFileCount(), 3);
    }
};

} // namespace

TEST(BackupTest, RestoreThenRemove)
{
    Folder f;
    setMode(f.c, 0640);
    BackupResult r = f.project->RestoreBackupFiles();
    EXPECT_EQ(r.Done, 3);
    EXPECT_TRUE(r.Failures.isEmpty());
    // Each document gets its own backup back, never the other's.
    EXPECT_EQ(readAll(f.a), "a before");
    EXPECT_EQ(readAll(f.b), "b before");
    EXPECT_EQ(readAll(f.c), "c before");
    EXPECT_EQ(modeOf(f.c), 0640u);
    // The backups stay; a second restore gives the same result.
    r = f.project->RestoreBackupFiles();
    EXPECT_EQ(r.Done, 3);
    EXPECT_EQ(readAll(f.b), "b before");

    r = f.project->RemoveBackupFiles();
    EXPECT_EQ(r.Done, 3);
    EXPECT_FALSE(QFile::exists(f.s.path(QStringLiteral("a.ppt.bak"))));
    EXPECT_FALSE(QFile::exists(f.s.path(QStringLiteral("a.pptx.bak"))));
    EXPECT_FALSE(QFile::exists(f.s.path(QStringLiteral("c.bak"))));
    EXPECT_TRUE(QFile::exists(f.s.path(QStringLiteral("keep.bak"))));
    // Nothing left to do: nothing done, nothing failed.
    r = f.project->RemoveBackupFiles();
    EXPECT_EQ(r.Done, 0);
    EXPECT_TRUE(r.Failures.isEmpty());
    EXPECT_TRUE(f.s.log().isEmpty());
}

TEST(BackupTest, ReadOnlyDocumentsAreRestoredAndStayReadOnly)
{
    Folder f;
    setMode(f.b, 0444);
    setMode(f.c, 0440);
    const QString cBackup = f.s.path(QStringLiteral("c.bak"));
    fsops::FileDateTimes t;
    t.Valid = true;
    t.LastAccess = {1600000000, 5};
    t.LastWrite = {1500000000, 7};
    fsops::SetFileDateTime(cBackup, t);
    const BackupResult r = f.project->RestoreBackupFiles();
    EXPECT_EQ(r.Done, 3);
    EXPECT_TRUE(r.Failures.isEmpty()) << r.Failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(readAll(f.b), "b before");
    EXPECT_EQ(readAll(f.c), "c before");
    EXPECT_EQ(modeOf(f.b), 0444u);
    EXPECT_EQ(modeOf(f.c), 0440u);
    // The document's dates follow its backup.
    const fsops::FileDateTimes got = fsops::GetFileDateTime(f.c);
    EXPECT_EQ(got.LastWrite.tv_sec, 1500000000);
    EXPECT_EQ(got.LastWrite.tv_nsec, 7);
    EXPECT_TRUE(f.s.log().isEmpty());
}

TEST(BackupTest, FailuresDoNotStopTheOthers)
{
    Folder f;
    // A read-only backup is not deleted; the others are.
    setMode(f.s.path(QStringLiteral("a.ppt.bak")), 0444);
    BackupResult r = f.project->RemoveBackupFiles();
    EXPECT_EQ(r.Done, 2);
    ASSERT_EQ(r.Failures.size(), 1);
    EXPECT_TRUE(r.Failures.at(0).startsWith(f.a + QStringLiteral(": ")));
    EXPECT_TRUE(QFile::exists(f.s.path(QStringLiteral("a.ppt.bak"))));
    EXPECT_FALSE(QFile::exists(f.s.path(QStringLiteral("c.bak"))));
    EXPECT_EQ(f.s.log().size(), 1);
}

TEST(BackupTest, UsesThePatternsOfTheLastCount)
{
    Folder f;
    f.project->options->ComaSepAllowedExtensions = QStringLiteral("*.zzz");
    // No new count: the patterns in force are still those of the last one.
    EXPECT_EQ(f.project->RestoreBackupFiles().Done, 3);
    EXPECT_EQ(f.project->GetFileToProcessFileCount(), 0);
    EXPECT_EQ(f.project->RestoreBackupFiles().Done, 0);
}

TEST(BackupTest, CopyNeverLeavesHalfAFile)
{
    Scratch s;
    const QString src = s.write(QStringLiteral("src.pptx"), QByteArray(3 << 20, 'q'));
    const QString dst = s.write(QStringLiteral("dst.bak"), "old");
    fsops::FileDateTimes t;
    t.Valid = true;
    t.LastAccess = {1600000000, 123456789};
    t.LastWrite = {1500000000, 987654321};
    fsops::SetFileDateTime(src, t);
    fsops::CopyFileReplacing(src, dst, 0600);
    EXPECT_EQ(readAll(dst), readAll(src));
    EXPECT_EQ(modeOf(dst), 0600u);
    const fsops::FileDateTimes got = fsops::GetFileDateTime(dst);
    EXPECT_EQ(got.LastWrite.tv_sec, 1500000000);
    EXPECT_EQ(got.LastWrite.tv_nsec, 987654321);
    // A missing source leaves the target whole and no temporary file behind.
    EXPECT_THROW(fsops::CopyFileReplacing(s.path(QStringLiteral("gone.pptx")), dst, 0600), VbError);
    EXPECT_EQ(readAll(dst), readAll(src));
    EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Where each document's backup lies: always beside it, named after its file
// name only, whatever "." its folders hold.
TEST(BackupTest, BackupNamesStayInTheDocumentsFolder)
{
    Scratch s;
    const QString d = s.dir.path();
    const struct {
        const char* what;
        QStringList documents;
        QStringList backups;
    } cases[] = {
        {"an extension", {d + "/Q3 review.pptx"}, {d + "/Q3 review.bak"}},
        {"two dots in the name", {d + "/deck.v2.pptx"}, {d + "/deck.v2.bak"}},
        {"a dot in a folder, none in the name", {d + "/v1.0/deck"}, {d + "/v1.0/deck.bak"}},
        {"a dotted folder beside an unrelated backup", {d + "/Client.Inc/Deck"}, {d + "/Client.Inc/Deck.bak"}},
        {"a bare name", {"deck"}, {"deck.bak"}},
        {"a name ending in a dot", {d + "/deck."}, {d + "/deck.bak"}},
        {"documents that would share one", {d + "/a.pptx", d + "/a.pptm"}, {d + "/a.pptx.bak", d + "/a.pptm.bak"}},
        {"a name without extension beside one with",
         {d + "/v1.0/deck", d + "/v1.0/deck.pptx"},
         {d + "/v1.0/deck.bak", d + "/v1.0/deck.pptx.bak"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectRun::BackupPaths(c.documents), c.backups) << c.what;
}

// The removal and the restore find a document's backup where the run puts it,
// and never take an unrelated file of the user for one.
TEST(BackupTest, UnrelatedFilesBesideDottedFoldersAreLeftAlone)
{
    Scratch s;
    const QString v = s.write(QStringLiteral("docs/v1.0/deck"), "v now");
    const QString c = s.write(QStringLiteral("docs/Client.Inc/Deck"), "c now");
    s.write(QStringLiteral("docs/v1.0/deck.bak"), "v before");
    const QString unrelatedV = s.write(QStringLiteral("docs/v1.bak"), "not ours v");
    const QString unrelatedC = s.write(QStringLiteral("docs/Client.bak"), "not ours c");
    auto project = folderProject(s.path(QStringLiteral("docs")), QStringLiteral("*.*"), true);
    ASSERT_EQ(project->GetFileToProcessFileCount(), 2);

    // Client.Inc/Deck has no backup: the unrelated Client.bak is not copied over it.
    BackupResult r = project->RestoreBackupFiles();
    EXPECT_EQ(r.Done, 1);
    EXPECT_EQ(readAll(v), "v before");
    EXPECT_EQ(readAll(c), "c now");

    r = project->RemoveBackupFiles();
    EXPECT_EQ(r.Done, 1);
    EXPECT_FALSE(QFile::exists(s.path(QStringLiteral("docs/v1.0/deck.bak"))));
    EXPECT_EQ(readAll(unrelatedV), "not ours v");
    EXPECT_EQ(readAll(unrelatedC), "not ours c");
    EXPECT_TRUE(s.log().isEmpty());
}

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

TEST(BackupTest, FailuresDoNotStopTheOthers)
{
    Folder f;
    // A read-only document cannot be replaced; the other documents still are.
    setMode(f.b, 0444);
    BackupResult r = f.project->RestoreBackupFiles();
    EXPECT_EQ(r.Done, 2);
    ASSERT_EQ(r.Failures.size(), 1);
    EXPECT_TRUE(r.Failures.at(0).startsWith(f.b + QStringLiteral(": Permission denied")));
    EXPECT_EQ(readAll(f.b), "b now");
    EXPECT_EQ(readAll(f.a), "a before");
    EXPECT_EQ(readAll(f.c), "c before");
    EXPECT_EQ(f.s.log().size(), 1);

    // A read-only backup is not deleted; the others are.
    setMode(f.s.path(QStringLiteral("a.ppt.bak")), 0444);
    r = f.project->RemoveBackupFiles();
    EXPECT_EQ(r.Done, 2);
    ASSERT_EQ(r.Failures.size(), 1);
    EXPECT_TRUE(r.Failures.at(0).startsWith(f.a + QStringLiteral(": ")));
    EXPECT_TRUE(QFile::exists(f.s.path(QStringLiteral("a.ppt.bak"))));
    EXPECT_FALSE(QFile::exists(f.s.path(QStringLiteral("c.bak"))));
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

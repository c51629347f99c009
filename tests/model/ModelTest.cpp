/*
 * Tests the Project model and its collections: the state of a new project, the refusal to save
 * without a path, sharing and weak back references in the find-and-replace list, position handling
 * in collections, and the counter-status rules. Collections count from 1. Tests place the error
 * log in a fresh folder with LogFolder and count the lines it gains, because a bad position is
 * reported only as a log line plus a null or no-op result. The last test subscribes a recorder and
 * checks that each Raise call reaches it before returning, and only once per subscriber.
 */
#include "Project.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the error log at a fresh folder for one test.
struct LogFolder {
    QTemporaryDir dir;
    LogFolder() { SetErrorLogFolder(dir.path()); }
    ~LogFolder() { SetErrorLogFolder({}); }
    // If the file is missing, nothing was logged, so an empty list is returned. The CR LF split
    // leaves an empty last piece, which removeAll drops.
    QStringList lines() const
    {
        QFile f(dir.path() + "/Errors.Log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromUtf8(f.readAll()).split("\r\n");
        out.removeAll(QString());
        return out;
    }
};

} // namespace

TEST(ProjectTest, NewProjectStartState)
{
    auto p = std::make_shared<Project>();
    // All four sub-objects exist from construction, so the checks below may dereference them.
    ASSERT_TRUE(p->options && p->FindAndReplaceList && p->CustomProperies && p->FindAndReplaceItemsOptionSetting);
    EXPECT_TRUE(p->options->IsFindOnly);
    EXPECT_FALSE(p->IsReqCount);
    EXPECT_FALSE(p->IsProcessCancel);
    EXPECT_EQ(p->FindAndReplaceList->Count(), 0);
    EXPECT_EQ(p->CustomProperies->Count(), 0);

    const OptionSetting& o = *p->FindAndReplaceItemsOptionSetting;
    EXPECT_EQ(o.SearchMethod, 0);
    EXPECT_FALSE(o.PromptOnReplace || o.MatchWholeWord || o.MatchCase);
    // LocationFlag is false for every location of the default option setting.
    for (int i = 0; i < kLocationCount; ++i)
        EXPECT_FALSE(LocationFlag(o, static_cast<Location>(i))) << i;

    const ProjectOptions& op = *p->options;
    EXPECT_FALSE(op.CPUUsage || op.RequiredFindAndReplaceCount || op.ProcessReadonlyFiles
                 || op.ProcessLongestFindwhatFirst || op.AllowAlerts || op.KeepOriginalFileDate
                 || op.BackupMode || op.Include_Subfolders);
    EXPECT_EQ(op.PowerpointVersion, 0);
    EXPECT_EQ(op.RestartApplicationAfterSeconds, 0);
    EXPECT_EQ(op.RestartApplicationAfterFiles, 0);
    EXPECT_EQ(op.FileToProcessSourceType, 0);
    EXPECT_FALSE(op.ComaSepAllowedExtensions.isValid());
    EXPECT_TRUE(op.FileToProcessFolderPath.isEmpty() && op.ExeLocationIncaseOfFailure.isEmpty()
                && op.RevisionDocumentPropertyIncrimentedBy.isEmpty() && op.RevisionDocumentPropertyName.isEmpty()
                && op.PasswordToOpen.isEmpty() && op.FileToProcessFilepath.isEmpty());
}

TEST(ProjectTest, SaveProjectWithoutPathDoesNothing)
{
    LogFolder log;
    auto p = std::make_shared<Project>();
    // Without a path SaveProject returns false and, as checked next, writes nothing to the log, so
    // this is a quiet refusal and not a logged error.
    EXPECT_FALSE(p->SaveProject());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ProjectTest, AddKeepsTheGivenObjectsAndBackReferenceDoesNotOwn)
{
    auto p = std::make_shared<Project>();
    auto opt = std::make_shared<OptionSetting>();
    // The item holds the same OptionSetting object that was passed in, so a later change to opt
    // shows through the item.
    auto item = p->FindAndReplaceList->Add("a", "b", opt, p);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->OptionSetting.get(), opt.get());
    opt->MatchCase = true;
    EXPECT_TRUE(item->OptionSetting->MatchCase);
    EXPECT_EQ(item->Project.lock(), p);

    // Replacing the list leaves the old items and their back reference alone.
    auto oldList = p->FindAndReplaceList;
    // Swapping in a new list does not reach into the old one: its items keep their positions and
    // their link to the project.
    p->FindAndReplaceList = std::make_shared<FindAndReplaceItems>();
    EXPECT_EQ(oldList->Item(1), item);
    EXPECT_EQ(item->Project.lock(), p);

    // The back reference does not keep the project alive.
    std::weak_ptr<Project> weak = p;
    // The old list and the item are still alive here, yet the project expires, so neither one owns
    // it.
    p.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(item->Project.lock(), nullptr);
}

TEST(ProjectTest, NewItemHasItsOwnOptions)
{
    // Items that are built directly each make their own OptionSetting, so a change to one never
    // reaches the other.
    FindAndReplaceItem a, b;
    ASSERT_TRUE(a.OptionSetting && b.OptionSetting);
    EXPECT_NE(a.OptionSetting, b.OptionSetting);
    EXPECT_TRUE(a.FindWhat.isEmpty() && a.ReplaceWith.isEmpty());
    EXPECT_EQ(a.Project.lock(), nullptr);
}

TEST(CollectionTest, RemovalRenumbersAndBadPositionsLog)
{
    LogFolder log;
    FindAndReplaceItems list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.begin(), list.end());
    for (const char* t : {"one", "two", "three"})
        list.Add(t, "", std::make_shared<OptionSetting>(), nullptr);
    // Positions count from 1, so this removes "two", and "three" moves from position 3 to 2.
    list.Remove(2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(2)->FindWhat, "three");

    // Item(0), Item(3) and Remove(7) are each out of range: each returns null or leaves the list
    // alone, and each adds one Error 9 line, giving the three lines checked below.
    EXPECT_EQ(list.Item(0), nullptr);
    EXPECT_EQ(list.Item(list.Count() + 1), nullptr);
    list.Remove(7);
    EXPECT_EQ(list.Count(), 2);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Error 9 (Subscript out of range) in procedure Item at Line No. 10 "
                                    "of Class Module FindAndReplaceItems- "))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[2].contains("in procedure Remove at Line No. 10 of Class Module FindAndReplaceItems- "));

    // The other two collections follow the same rule, which brings the log to five lines; the
    // fifth line names CustomProperties.
    CounterStatuses records;
    EXPECT_EQ(records.Item(1), nullptr);
    CustomProperties props;
    EXPECT_EQ(props.Item(-1), nullptr);
    EXPECT_EQ(log.lines().size(), 5);
    EXPECT_TRUE(log.lines()[4].contains("of Class Module CustomProperties- "));
}

TEST(CustomPropertiesTest, PositionsAndDuplicates)
{
    CustomProperties props;
    props.Add("FindAndReplaceFilePath", "");
    props.Add("FindAndReplaceListSource", "INTERNAL");
    props.Add("LANG", "English.lng");
    // A duplicate name does not replace the earlier entry: both LANG entries stay, in the order
    // they were added.
    props.Add("LANG", "Deutsch");
    ASSERT_EQ(props.Count(), 4);
    EXPECT_EQ(props.Item(1)->PropertyValue, "");
    EXPECT_EQ(props.Item(3)->PropertyValue, "English.lng");
    EXPECT_EQ(props.Item(4)->ProperyName, "LANG");
}

TEST(CounterStatusTest, CounterSetterRule)
{
    struct Case {
        int32_t value;
        int32_t statusBefore;
        int32_t statusAfter;
    };
    // The rule traced: a positive count sets the status to 1, whatever it was, so 2 becomes 1; a
    // zero or negative count leaves the status as it was, so 2 stays 2 and 0 stays 0. The count
    // itself is always stored as given, -1 included.
    const Case cases[] = {{-1, 2, 2}, {0, 2, 2}, {1, 2, 1}, {5, 2, 1}, {0, 1, 1}, {-1, 0, 0}};
    for (const auto& c : cases) {
        for (int l = 0; l < kLocationCount; ++l) {
            CounterStatus s;
            s.FileStausAfterProcess = c.statusBefore;
            s.setCount(static_cast<Location>(l), c.value);
            EXPECT_EQ(s.FileStausAfterProcess, c.statusAfter) << c.value << " at " << l;
            EXPECT_EQ(s.Count(static_cast<Location>(l)), c.value);
        }
    }
    CounterStatus s;
    // The named setter behaves like setCount(Location::Footer), and its positive value leaves the
    // status at 1.
    s.SetFooter_Replaced(3);
    EXPECT_EQ(s.Footer_Replaced(), 3);
    EXPECT_EQ(s.Count(Location::Footer), 3);
    EXPECT_EQ(s.FileStausAfterProcess, 1);
}

TEST(CounterStatusTest, AddGivesStatusPrecedenceAndKeepsDisplayOrder)
{
    CounterStatuses r;
    std::array<int32_t, kLocationCount> counts;
    for (int i = 0; i < kLocationCount; ++i)
        counts[static_cast<size_t>(i)] = i == 0 ? 4 : -1;
    counts[13] = 7;
    // The status passed to Add wins: it stays 2 even though a positive count would set 1 under the
    // setter rule.
    auto s = r.Add(counts, 2, "find", "repl");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->FileStausAfterProcess, 2);
    EXPECT_EQ(s->Slides_Replaced(), 4);
    EXPECT_EQ(s->NotesMaster_Replaced(), 7);
    EXPECT_EQ(s->HyperlinkAddresses_Replaced(), -1);
    EXPECT_EQ(s->FindWhat, "find");
    EXPECT_EQ(s->ReplaceWith, "repl");
    EXPECT_EQ(r.Count(), 1);

    // A record starts as a document not processed, with no entries.
    CounterStatuses unprocessed;
    EXPECT_EQ(unprocessed.FileStausAfterProcess, 0);
    EXPECT_EQ(unprocessed.Count(), 0);
}

namespace {
struct Recorder : ProjectEvents {
    QStringList calls;
    void BeforFileProcess(const QString& p) override { calls << "before " + p; }
    void AfterFileProcess(const std::shared_ptr<CounterStatuses>& s) override { calls << "after " + s->FileName; }
    void ProcessCancel() override { calls << "cancel"; }
    void ManualInterventionRequired() override { calls << "manual"; }
};
} // namespace

TEST(ProjectTest, EventsReachSubscribersSynchronously)
{
    auto p = std::make_shared<Project>();
    Recorder r;
    p->Subscribe(&r);
    // A second Subscribe of the same recorder is ignored; otherwise every call would be recorded
    // twice.
    p->Subscribe(&r); // once only
    p->RaiseBeforFileProcess("a.pptx");
    auto s = std::make_shared<CounterStatuses>();
    s->FileName = "a.pptx";
    p->RaiseAfterFileProcess(s);
    p->RaiseProcessCancel();
    p->RaiseManualInterventionRequired();
    // After Unsubscribe the next cancel is not recorded, so exactly four calls remain. They are
    // checked only after the Raise calls return, which shows the delivery is synchronous.
    p->Unsubscribe(&r);
    p->RaiseProcessCancel();
    EXPECT_EQ(r.calls, (QStringList{"before a.pptx", "after a.pptx", "cancel", "manual"}));
}

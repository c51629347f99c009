/*
 * Checks saving and loading of project files, which hold a 12-byte header, with the content length
 * in bytes 4-7, followed by the contents of a PropertyBag. Helpers tie bit i of a pattern to the
 * flag named kFlags[i], read and write raw files, and wrap hand-built bags under any length field,
 * so tests can inspect saved names and types and craft damaged files. The fixture sends the error
 * log to a per-test folder and resets the log folder and notifier afterwards. Failed loads are
 * expected to give error 1, 2 or 3 and leave the project's objects as they were.
 */
#include "Project.h"
#include "ProjectFile.h"
#include "PropertyBag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Index i is bit i of a pattern and pairs with the member at index i in member(); the same order
// is the order the writer emits these names after the options.
const char* const kFlags[17] = {
    "InBuiltinProperty", "InCustomProperties", "InFooter", "InHandoutMaster", "InHeader",
    "InHyperlinkAddresses", "InLinks", "InNotes", "InNotesMaster", "InShapesAndTextboxes",
    "InSlideMasterPerPresentation", "InSlideMasterPerSlide", "InSlides", "InTitleMaster",
    "MatchCase", "MatchWholeWord", "PromptOnReplace",
};

// The member behind each file flag name, independent of the code under test.
bool& member(OptionSetting& o, int i)
{
    bool* m[17] = {&o.InBuiltinProperty, &o.InCustomProperties, &o.InFooter, &o.InHandoutMaster,
                   &o.InHeader, &o.InHyperlinkAddresses, &o.InLinks, &o.InNotes, &o.InNotesMaster,
                   &o.InShapesAndTextboxes, &o.InSlideMasterPerPresentation, &o.InSlideMasterPerSlide,
                   &o.InSlides, &o.InTitleMaster, &o.MatchCase, &o.MatchWholeWord, &o.PromptOnReplace};
    // i must lie in 0..16; nothing checks it.
    return *m[i];
}

std::shared_ptr<OptionSetting> pattern(uint32_t bits)
{
    // Bits above 16 are ignored: 0x15555 sets bits 0, 2, ..., 16, that is every even-indexed flag
    // from InBuiltinProperty to PromptOnReplace.
    auto o = std::make_shared<OptionSetting>();
    for (int i = 0; i < 17; ++i)
        member(*o, i) = (bits >> i) & 1;
    return o;
}

uint32_t bitsOf(const OptionSetting& o)
{
    uint32_t bits = 0;
    for (int i = 0; i < 17; ++i)
        bits |= uint32_t(member(const_cast<OptionSetting&>(o), i)) << i;
    return bits;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, so logLines gives 0 before anything is logged.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT returns only from writeAll; the test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The wrapper with a given length field.
QByteArray wrapAs(const QByteArray& content, int32_t n)
{
    QByteArray h(12, '\0');
    // Bytes 0-1 hold 0x2011 and bytes 2-3 hold 1, so bagOf expects 11 20 01 00 at the start and
    // zeros in bytes 8-11; the load cases below change each field to make a damaged file.
    qToLittleEndian<uint16_t>(0x2011, h.data());
    qToLittleEndian<uint16_t>(1, h.data() + 2);
    qToLittleEndian<int32_t>(n, h.data() + 4);
    return h + content;
}

// A stored value with its type, readable in a failure message.
std::string shown(const QVariant& v)
{
    // An invalid QVariant has no type name and shows as "empty"; the type name is part of the
    // text, so a value of another type fails even when its text agrees.
    return (QString::fromLatin1(v.typeName() ? v.typeName() : "empty") + " " + v.toString()).toStdString();
}

// Passes the true content size; wrapAs alone is used for wrong lengths.
QByteArray wrap(const QByteArray& content) { return wrapAs(content, int32_t(content.size())); }

// The bag inside a project file, after checking the wrapper.
PropertyBag bagOf(const QString& path)
{
    const QByteArray bytes = readAll(path);
    PropertyBag bag;
    EXPECT_GE(bytes.size(), 12);
    // Returns an empty bag after recording the failure, so callers read no entries instead of
    // reading past the end.
    if (bytes.size() < 12)
        return bag;
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("11200100"));
    // Trailing bytes make this fail, although the loader accepts them (see the tail.VnQ case).
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 4), bytes.size() - 12);
    EXPECT_EQ(bytes.mid(8, 4), QByteArray(4, '\0'));
    bag.SetContents(bytes.mid(12));
    return bag;
}

struct Fixture : ::testing::Test {
    QTemporaryDir dir;
    QString logFolder;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkdir("log");
        logFolder = dir.path() + "/log";
        // Every test logs into its own folder, so logLines starts at 0.
        SetErrorLogFolder(logFolder);
    }
    void TearDown() override
    {
        // Both are process-wide settings; resetting them keeps one test's folder or notifier from
        // reaching the next.
        SetErrorLogFolder({});
        SetProjectFileNotifier({});
    }
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    // A line without a CRLF ending is not counted.
    int logLines() const { return QString::fromUtf8(readAll(logFolder + "/Errors.Log")).count("\r\n"); }
    QString lastLog() const
    {
        QStringList lines = QString::fromUtf8(readAll(logFolder + "/Errors.Log")).split("\r\n", Qt::SkipEmptyParts);
        // value(-1) yields an empty string when the log is empty.
        return lines.value(lines.size() - 1);
    }
};

using ProjectFileTest = Fixture;

// Options, project-level flags, items and custom properties that exercise every type.
std::shared_ptr<Project> fullProject(const QVariant& patterns)
{
    auto p = std::make_shared<Project>();
    ProjectOptions& o = *p->options;
    o.CPUUsage = true;
    o.RequiredFindAndReplaceCount = true;
    o.IsFindOnly = false;
    // Written as -2147483647 - 1 because 2147483648 does not fit an int; with 2147483647 below,
    // both ends of the int range are stored.
    o.PowerpointVersion = -2147483647 - 1;
    o.ComaSepAllowedExtensions = patterns;
    o.FileToProcessFolderPath = QString::fromUtf8("/home/ü/Präsentationen 日本");
    o.RestartApplicationAfterSeconds = -30;
    o.FileToProcessSourceType = 1;
    o.ExeLocationIncaseOfFailure = "/opt/x|y";
    o.RestartApplicationAfterFiles = 2147483647;
    o.RevisionDocumentPropertyIncrimentedBy = "-1";
    o.RevisionDocumentPropertyName = QString::fromUtf8("Révision");
    o.PasswordToOpen = "secret-pw";
    o.ProcessReadonlyFiles = false;
    o.ProcessLongestFindwhatFirst = true;
    o.AllowAlerts = true;
    o.KeepOriginalFileDate = false;
    o.BackupMode = true;
    o.FileToProcessFilepath = "/tmp/list.txt";
    o.Include_Subfolders = true;
    // 0x15555 sets the even-indexed flags; SearchMethod is not stored, so the round trip expects 0
    // back.
    p->FindAndReplaceItemsOptionSetting = pattern(0x15555);
    p->FindAndReplaceItemsOptionSetting->SearchMethod = 4;

    // One item per flag (catches a name bound to the wrong member), then all, none, mixed texts.
    for (int i = 0; i < 17; ++i)
        p->FindAndReplaceList->Add(QString("only %1").arg(kFlags[i]), "", pattern(1u << i), p);
    // Item 18 sets all 17 flags with empty texts; item 19 holds quotes, a bar, CRLF and a tab,
    // giving 19 items in all.
    p->FindAndReplaceList->Add("", "", pattern(0x1FFFF), p);
    p->FindAndReplaceList->Add(QString::fromUtf8("Ärger 🎉 \"q\" a|b\r\n\t"), QString::fromUtf8("Ω,;"),
                               pattern(0), p);
    // SearchMethod is set on item 18 only to show that it does not survive a load.
    p->FindAndReplaceList->Item(18)->OptionSetting->SearchMethod = 2;

    // Custom properties are stored as name|value, so values holding bars and an empty value test
    // the split.
    p->CustomProperies->Add("FindAndReplaceFilePath", "/data/a|b/list.csv");
    p->CustomProperies->Add("FindAndReplaceListSource", "EXTERNAL");
    p->CustomProperies->Add("LANG", "English.lng");
    p->CustomProperies->Add("empty", "");
    p->CustomProperies->Add(QString::fromUtf8("名前"), "||");
    return p;
}

} // namespace

TEST_F(ProjectFileTest, RoundTripKeepsEveryStoredValue)
{
    // An invalid QVariant, an empty string and a pattern list: the loaded value must keep invalid
    // apart from empty.
    const QVariant patternValues[] = {QVariant(), QVariant(QString("")), QVariant(QString("*.ppt*;*.pot*"))};
    int n = 0;
    for (const QVariant& patterns : patternValues) {
        SCOPED_TRACE(n);
        auto saved = fullProject(patterns);
        QString file = path(QString("round%1.vnq").arg(n++));
        ASSERT_TRUE(saved->SaveAsProject(file, true));
        EXPECT_FALSE(readAll(file).contains(QString("secret-pw").toUtf8()));
        // Also absent as UTF-16LE: the 11 bytes are the six letters with a zero after each but the
        // last.
        EXPECT_EQ(readAll(file).indexOf(QByteArray("s\0e\0c\0r\0e\0t", 11)), -1);

        // A project with state of its own: loading leaves exactly the file's content.
        auto p = std::make_shared<Project>();
        // State of its own, which a successful load must replace rather than add to.
        p->CustomProperies->Add("old", "value");
        p->FindAndReplaceList->Add("old", "item", pattern(1), p);
        p->options->PasswordToOpen = "typed";
        int32_t err = 77;
        ASSERT_TRUE(p->LoadProject(file, err));
        // A successful load leaves the error argument untouched.
        EXPECT_EQ(err, 77);

        const ProjectOptions& a = *saved->options;
        const ProjectOptions& b = *p->options;
        EXPECT_EQ(b.CPUUsage, a.CPUUsage);
        EXPECT_EQ(b.RequiredFindAndReplaceCount, a.RequiredFindAndReplaceCount);
        // IsFindOnly is not taken from the file: saved false, it loads as true.
        EXPECT_TRUE(b.IsFindOnly);
        EXPECT_EQ(b.PowerpointVersion, a.PowerpointVersion);
        EXPECT_EQ(b.ComaSepAllowedExtensions.isValid(), patterns.isValid());
        EXPECT_EQ(b.ComaSepAllowedExtensions, patterns);
        EXPECT_EQ(b.FileToProcessFolderPath, a.FileToProcessFolderPath);
        EXPECT_EQ(b.RestartApplicationAfterSeconds, -30);
        EXPECT_EQ(b.FileToProcessSourceType, 1);
        EXPECT_EQ(b.ExeLocationIncaseOfFailure, a.ExeLocationIncaseOfFailure);
        EXPECT_EQ(b.RestartApplicationAfterFiles, 2147483647);
        EXPECT_EQ(b.RevisionDocumentPropertyIncrimentedBy, "-1");
        EXPECT_EQ(b.RevisionDocumentPropertyName, a.RevisionDocumentPropertyName);
        // The password is neither stored nor kept from before: the loaded project's is empty
        // although it was "typed".
        EXPECT_TRUE(b.PasswordToOpen.isEmpty());
        EXPECT_EQ(b.ProcessReadonlyFiles, a.ProcessReadonlyFiles);
        EXPECT_EQ(b.ProcessLongestFindwhatFirst, a.ProcessLongestFindwhatFirst);
        EXPECT_EQ(b.AllowAlerts, a.AllowAlerts);
        EXPECT_EQ(b.KeepOriginalFileDate, a.KeepOriginalFileDate);
        EXPECT_EQ(b.BackupMode, a.BackupMode);
        EXPECT_EQ(b.FileToProcessFilepath, a.FileToProcessFilepath);
        EXPECT_EQ(b.Include_Subfolders, a.Include_Subfolders);

        EXPECT_EQ(bitsOf(*p->FindAndReplaceItemsOptionSetting), 0x15555u);
        EXPECT_EQ(p->FindAndReplaceItemsOptionSetting->SearchMethod, 0);

        ASSERT_EQ(p->FindAndReplaceList->Count(), saved->FindAndReplaceList->Count());
        for (int32_t i = 1; i <= p->FindAndReplaceList->Count(); ++i) {
            auto x = saved->FindAndReplaceList->Item(i);
            auto y = p->FindAndReplaceList->Item(i);
            EXPECT_EQ(y->FindWhat, x->FindWhat) << i;
            EXPECT_EQ(y->ReplaceWith, x->ReplaceWith) << i;
            EXPECT_EQ(bitsOf(*y->OptionSetting), bitsOf(*x->OptionSetting)) << i;
            EXPECT_EQ(y->OptionSetting->SearchMethod, 0) << i;
            // Each loaded item points back at the loading project.
            EXPECT_EQ(y->Project.lock(), p) << i;
        }
        // Items do not share one OptionSetting object.
        EXPECT_NE(p->FindAndReplaceList->Item(1)->OptionSetting, p->FindAndReplaceList->Item(2)->OptionSetting);

        // Five, not six: the old property is gone.
        ASSERT_EQ(p->CustomProperies->Count(), 5);
        for (int32_t j = 1; j <= 5; ++j) {
            EXPECT_EQ(p->CustomProperies->Item(j)->ProperyName, saved->CustomProperies->Item(j)->ProperyName);
            EXPECT_EQ(p->CustomProperies->Item(j)->PropertyValue, saved->CustomProperies->Item(j)->PropertyValue);
        }
    }
    // None of the three saves and loads writes to the error log.
    EXPECT_EQ(logLines(), 0);
}

TEST_F(ProjectFileTest, EntriesAndTypesInWriterOrder)
{
    QStringList expected = {"FindReplaceItemsCount", "AllowAlerts", "BackupMode", "ComaSepAllowedExtensions",
                            "ExeLocationIncaseOfFailure", "FileToProcessFilepath", "FileToProcessFolderPath",
                            "FileToProcessSourceType", "Include_Subfolders", "KeepOriginalFileDate",
                            "ProcessLongestFindwhatFirst", "ProcessReadonlyFiles", "RestartApplicationAfterFiles",
                            "RestartApplicationAfterSeconds", "RevisionDocumentPropertyIncrimentedBy",
                            "RevisionDocumentPropertyName", "PowerpointVersion", "RequiredFindAndReplaceCount",
                            "CPUUsage"};
    for (const char* f : kFlags)
        expected << f;
    // head is every entry of an empty project except the trailing CustomPropertyCount.
    const QStringList head = expected;
    expected << "CustomPropertyCount";
    // 19 option names, 17 flags and the custom property count.
    ASSERT_EQ(expected.size(), 37);

    auto empty = std::make_shared<Project>();
    QString file = path("empty.vnq");
    ASSERT_TRUE(empty->SaveAsProject(file));
    PropertyBag bag = bagOf(file);
    EXPECT_EQ(bag.Names(), expected);
    EXPECT_EQ(bag.ReadProperty("FindReplaceItemsCount"), QVariant(0));
    EXPECT_EQ(bag.ReadProperty("CustomPropertyCount"), QVariant(0));
    const QStringList ints = {"FileToProcessSourceType", "RestartApplicationAfterFiles",
                              "RestartApplicationAfterSeconds", "PowerpointVersion"};
    const QStringList texts = {"ExeLocationIncaseOfFailure", "FileToProcessFilepath", "FileToProcessFolderPath",
                               "RevisionDocumentPropertyIncrimentedBy", "RevisionDocumentPropertyName"};
    // mid(1) skips FindReplaceItemsCount, checked above as Int 0.
    for (const QString& name : head.mid(1)) {
        const int type = bag.ReadProperty(name).typeId();
        // The default extension list is an invalid QVariant and is stored as such; of the others,
        // four are Int, five QString and the rest Bool.
        if (name == "ComaSepAllowedExtensions")
            EXPECT_FALSE(bag.ReadProperty(name).isValid());
        else if (ints.contains(name))
            EXPECT_EQ(type, QMetaType::Int) << qPrintable(name);
        else if (texts.contains(name))
            EXPECT_EQ(type, QMetaType::QString) << qPrintable(name);
        else
            EXPECT_EQ(type, QMetaType::Bool) << qPrintable(name);
    }

    // Items, numbered from 0, then the custom properties, numbered from 1, then their count.
    auto p = std::make_shared<Project>();
    p->FindAndReplaceList->Add("a", "b", pattern(0), p);
    p->FindAndReplaceList->Add("c", "d", pattern(0), p);
    p->CustomProperies->Add("LANG", "English.lng");
    file = path("one.vnq");
    ASSERT_TRUE(p->SaveAsProject(file));
    bag = bagOf(file);
    QStringList more = head;
    // Each item adds FindWhat, ReplaceWith and its 17 flags, 19 names, so two items bring the list
    // to 36 + 38 + 2 = 76 names.
    for (int k = 0; k < 2; ++k) {
        more << QString("Item%1FindWhat").arg(k) << QString("Item%1ReplaceWith").arg(k);
        for (const char* f : kFlags)
            more << QString("Item%1%2").arg(k).arg(f);
    }
    more << "Propery1" << "CustomPropertyCount";
    EXPECT_EQ(bag.Names(), more);
    EXPECT_EQ(bag.ReadProperty("FindReplaceItemsCount"), QVariant(2));
    EXPECT_EQ(bag.ReadProperty("Item1FindWhat"), QVariant(QString("c")));
    // Name and value are joined by one bar.
    EXPECT_EQ(bag.ReadProperty("Propery1"), QVariant(QString("LANG|English.lng")));
    EXPECT_EQ(bag.ReadProperty("CustomPropertyCount"), QVariant(1));
}

// Each flag under its own name, checked against the names above rather than
// against the reader: a file written by hand with one flag set loads with just
// that member set, and a save with one member set writes just that name true.
TEST_F(ProjectFileTest, EachFlagUnderItsOwnName)
{
    const QString file = path("flag.vnq");
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(kFlags[i]);
        const QString itemFlag = QString("Item0") + kFlags[i];
        PropertyBag hand;
        // Only these six entries are written; the load must still succeed with every other option
        // name absent.
        hand.WriteProperty("FindReplaceItemsCount", 1);
        hand.WriteProperty(kFlags[i], true);
        hand.WriteProperty("Item0FindWhat", QString("f"));
        hand.WriteProperty("Item0ReplaceWith", QString("r"));
        hand.WriteProperty(itemFlag, true);
        hand.WriteProperty("CustomPropertyCount", 0);
        writeAll(file, wrap(hand.Contents()));
        auto loaded = std::make_shared<Project>();
        int32_t err = 0;
        ASSERT_TRUE(loaded->LoadProject(file, err));
        // Exactly bit i set shows that the name maps to member i and to no other.
        EXPECT_EQ(bitsOf(*loaded->FindAndReplaceItemsOptionSetting), 1u << i);
        ASSERT_EQ(loaded->FindAndReplaceList->Count(), 1);
        EXPECT_EQ(bitsOf(*loaded->FindAndReplaceList->Item(1)->OptionSetting), 1u << i);

        auto saved = std::make_shared<Project>();
        saved->FindAndReplaceItemsOptionSetting = pattern(1u << i);
        saved->FindAndReplaceList->Add("f", "r", pattern(1u << i), saved);
        // SaveAsProject takes the path by reference and may rewrite it, so a copy is passed.
        QString target = file;
        ASSERT_TRUE(saved->SaveAsProject(target));
        const PropertyBag bag = bagOf(file);
        for (int j = 0; j < 17; ++j) {
            // Compared with type names, so each flag must be written as Bool, not as an Int 0 or
            // 1.
            EXPECT_EQ(shown(bag.ReadProperty(kFlags[j])), shown(QVariant(j == i))) << kFlags[j];
            EXPECT_EQ(shown(bag.ReadProperty(QString("Item0") + kFlags[j])), shown(QVariant(j == i))) << kFlags[j];
        }
    }
    EXPECT_EQ(logLines(), 0);
}

TEST_F(ProjectFileTest, SaveAsProjectExtensionTable)
{
    // A folder with a dot shows that only the file name's extension counts.
    QDir(dir.path()).mkpath("a.b");
    const struct {
        QString given, written;
    } cases[] = {
        {"plain", "plain.vnq"},
        {"lower.vnq", "lower.vnq"},
        {"upper.VNQ", "upper.VNQ"},
        {"mixed.vNq", "mixed.vNq"},
        {"other.txt", "other.txt.vnq"},
        {"longer.vnqx", "longer.vnqx.vnq"},
        {"dot.", "dot..vnq"},
        {"a.b/noext", "a.b/noext.vnq"},
    };
    // Only .vnq in any letter case is kept; any other ending, even .vnqx or a bare dot, gets .vnq
    // appended.
    for (const auto& c : cases) {
        QString p = path(c.given);
        // p is rewritten to the path actually written.
        ASSERT_TRUE(std::make_shared<Project>()->SaveAsProject(p)) << qPrintable(c.given);
        EXPECT_EQ(p, path(c.written));
        EXPECT_TRUE(QFileInfo(p).isFile()) << qPrintable(c.written);
    }
    // Written over an existing file, the file holds exactly the new project.
    QString again = path("plain");
    auto big = fullProject(QString("*.ppt"));
    ASSERT_TRUE(big->SaveAsProject(again));
    QString smaller = path("plain");
    // Saving a small project over the larger file leaves just its 37 entries, so the old content
    // is cut off.
    ASSERT_TRUE(std::make_shared<Project>()->SaveAsProject(smaller));
    EXPECT_EQ(bagOf(smaller).Count(), 37);

    QStringList shown;
    // The notifier collects messages instead of showing them.
    SetProjectFileNotifier([&](const QString& t) { shown << t; });
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QString empty;
    // An empty path fails without a message, a log line or any change to the path.
    EXPECT_FALSE(std::make_shared<Project>()->SaveAsProject(empty));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(logLines(), 0);

    QString missing = path("nofolder/x");
    // A missing folder is reported through the notifier, not the log, and the path gets no .vnq
    // appended.
    EXPECT_FALSE(std::make_shared<Project>()->SaveAsProject(missing));
    EXPECT_EQ(shown, QStringList{path("nofolder") + " directory is not present."});
    EXPECT_EQ(missing, path("nofolder/x"));
    EXPECT_EQ(logLines(), 0);

    QString bare = "bare";
    // A bare relative name fails with one log line and creates nothing in the working directory
    // under either name.
    EXPECT_FALSE(std::make_shared<Project>()->SaveAsProject(bare));
    EXPECT_EQ(logLines(), 1);
    EXPECT_FALSE(QFileInfo::exists("bare") || QFileInfo::exists("bare.vnq"));

    // None of the failed saves left anything in the test folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

TEST_F(ProjectFileTest, LoadFailuresLeaveTheProjectUnchanged)
{
    QString goodFile = path("good.vnq");
    ASSERT_TRUE(fullProject(QString("*.ppt"))->SaveAsProject(goodFile));
    const QByteArray good = readAll(goodFile);
    // The bag contents of a valid file, without its 12-byte header.
    const QByteArray content = good.mid(12);

    auto bagBytes = [](auto fill) {
        PropertyBag bag;
        fill(bag);
        return wrap(bag.Contents());
    };
    // A bag declaring n items, with only the first `present` given FindWhat and ReplaceWith; no
    // item flags are written.
    auto withItems = [&](int32_t n, int present) {
        return bagBytes([&](PropertyBag& b) {
            b.WriteProperty("FindReplaceItemsCount", n);
            for (const char* f : kFlags)
                b.WriteProperty(f, true);
            for (int k = 0; k < present; ++k) {
                b.WriteProperty(QString("Item%1FindWhat").arg(k), QString("f"));
                b.WriteProperty(QString("Item%1ReplaceWith").arg(k), QString("r"));
            }
        });
    };
    // A directory named like a project file, for the case where the path exists but is not a file.
    QDir(dir.path()).mkdir("folder.vnq");

    const struct {
        const char* what;
        QString name;
        QByteArray bytes; // null: the file is not created
        // Error 1: no readable file; 2: wrong extension, checked before the content, since
        // good.txt holds a valid file; 3: bad content, the only case that logs, with this text in
        // its line.
        int32_t error;
        const char* logged = "";
    } cases[] = {
        {"missing file", "absent.vnq", QByteArray(), 1},
        {"folder", "folder.vnq", QByteArray(), 1},
        {"wrong extension", "good.txt", good, 2},
        {"no extension", "good", good, 2},
        {"empty file", "empty.vnq", QByteArray(""), 3, "Error 62 "},
        {"short header", "short.vnq", good.left(7), 3, "Error 62 "},
        {"truncated content", "trunc.vnq", good.left(good.size() - 5), 3, "Error 62 "},
        {"length beyond file", "long.vnq", wrapAs(content, content.size() + 1), 3, "Error 62 "},
        {"negative length", "neg.vnq", wrapAs(content, -2), 3, "negative length"},
        {"not a byte array", "tag.vnq", QByteArray::fromHex("0800") + good.mid(2), 3, "not a byte array"},
        {"two dimensions", "dims.vnq", QByteArray::fromHex("11200200") + good.mid(4), 3, "one-dimensional"},
        {"garbage", "garbage.vnq", QByteArray::fromHex("112001001000000000000000") + QByteArray(16, '\xA7'), 3, "Error 321 "},
        {"random bytes", "random.vnq", QByteArray("this is not a project file at all"), 3, "Error 321 "},
        {"oversized item count", "count.vnq", withItems(2000000000, 1), 3, "item count"},
        {"negative item count", "negcount.vnq", withItems(-1, 0), 3, "item count"},
        {"item count past items", "items.vnq", withItems(3, 2), 3, "item 2 missing"},
        {"oversized property count", "props.vnq", bagBytes([](PropertyBag& b) {
             // The largest int as the count of custom properties.
             b.WriteProperty("CustomPropertyCount", 0x7FFFFFFF);
         }), 3, "custom property count"},
        {"property without bar", "bar.vnq", bagBytes([](PropertyBag& b) {
             // A stored property without a bar fails the split into name and value.
             b.WriteProperty("Propery1", QString("LANG English.lng"));
             b.WriteProperty("CustomPropertyCount", 1);
         }), 3, "Error 9 "},
        {"unconvertible value", "type.vnq", bagBytes([](PropertyBag& b) {
             // A count stored as text that does not convert to a number.
             b.WriteProperty("FindReplaceItemsCount", QString("many"));
         }), 3, "Error 13 "},
    };

    auto p = std::make_shared<Project>();
    p->FindAndReplaceList->Add("keep", "me", pattern(3), p);
    p->CustomProperies->Add("LANG", "English.lng");
    p->options->FileToProcessFolderPath = "/docs";
    // Copies of the shared pointers, to show that a failed load keeps the very same objects rather
    // than replacements.
    const auto options = p->options;
    const auto list = p->FindAndReplaceList;
    const auto setting = p->FindAndReplaceItemsOptionSetting;
    const auto props = p->CustomProperies;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(c.name);
        // QByteArray() is null and creates no file; QByteArray("") is empty but not null, so it
        // writes an empty file.
        if (!c.bytes.isNull())
            writeAll(file, c.bytes);
        const int logsBefore = logLines();
        int32_t err = 0;
        EXPECT_FALSE(p->LoadProject(file, err));
        EXPECT_EQ(err, c.error);
        // Only content errors log, and each one writes exactly one line.
        EXPECT_EQ(logLines() - logsBefore, c.error == 3 ? 1 : 0);
        if (c.error == 3) {
            EXPECT_TRUE(lastLog().contains(c.logged)) << qPrintable(lastLog());
        }
        EXPECT_EQ(p->options, options);
        EXPECT_EQ(p->FindAndReplaceList, list);
        EXPECT_EQ(p->FindAndReplaceItemsOptionSetting, setting);
        EXPECT_EQ(p->CustomProperies, props);
        EXPECT_EQ(list->Count(), 1);
        EXPECT_EQ(props->Count(), 1);
        EXPECT_EQ(options->FileToProcessFolderPath, "/docs");
    }

    // Bytes after the content are not part of the project; the extension's case does not matter.
    writeAll(path("tail.VnQ"), good + QByteArray(100, 'x'));
    int32_t err = 0;
    EXPECT_TRUE(p->LoadProject(path("tail.VnQ"), err));
    EXPECT_EQ(err, 0);
    // fullProject's 19 items: 17 with one flag each, one with all flags and one with mixed text.
    EXPECT_EQ(p->FindAndReplaceList->Count(), 19);
}

TEST_F(ProjectFileTest, FortyThousandItemsRoundTrip)
{
    auto p = std::make_shared<Project>();
    const int32_t n = 40000;
    for (int32_t i = 0; i < n; ++i)
        p->FindAndReplaceList->Add(QString::number(i), QString("r%1").arg(i), pattern(uint32_t(i) * 2654435761u), p);
    // No extension: SaveAsProject appends .vnq and updates file, which the load then uses.
    QString file = path("many");
    ASSERT_TRUE(p->SaveAsProject(file));

    auto q = std::make_shared<Project>();
    int32_t err = 0;
    ASSERT_TRUE(q->LoadProject(file, err));
    ASSERT_EQ(q->FindAndReplaceList->Count(), n);
    // Items on both sides of 32767, the largest 16-bit signed value, plus the first and the last.
    for (int32_t i : {0, 32766, 32767, 32768, n - 1}) {
        auto item = q->FindAndReplaceList->Item(i + 1);
        EXPECT_EQ(item->FindWhat, QString::number(i));
        EXPECT_EQ(item->ReplaceWith, QString("r%1").arg(i));
        // The product wraps modulo 2^32 and pattern keeps only its low 17 bits, hence the mask.
        EXPECT_EQ(bitsOf(*item->OptionSetting), (uint32_t(i) * 2654435761u) & 0x1FFFF);
    }
}

TEST_F(ProjectFileTest, FailedSaveLeavesTheOldFileWhole)
{
    QString file = path("keep.vnq");
    ASSERT_TRUE(std::make_shared<Project>()->SaveAsProject(file));
    const QByteArray old = readAll(file);
    auto big = std::make_shared<Project>();
    // 200 items with every flag, so the save writes far more than the 64 bytes allowed past the
    // old size.
    for (int i = 0; i < 200; ++i)
        big->FindAndReplaceList->Add(QString("find %1").arg(i), "replace", pattern(0x1FFFF), big);

    // A write that fails part-way (file size limit, which holds for root too).
    {
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // The limit lets the old file's size plus 64 bytes be written.
        small.rlim_cur = static_cast<rlim_t>(old.size() + 64);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString target = file;
        const bool ok = big->SaveAsProject(target);
        // Restored before any check, so later writes in the test run are not cut short.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_EQ(readAll(file), old);
    }

    // A folder that refuses the write is a fault test, run for root as well.

    // A directory where the file should go.
    QDir(dir.path()).mkpath("taken.vnq/inner");
    QString taken = path("taken.vnq");
    // An existing directory at the target makes the save fail, and its contents stay.
    EXPECT_FALSE(big->SaveAsProject(taken));
    EXPECT_TRUE(QFileInfo(path("taken.vnq/inner")).isDir());

    // A parent that is a regular file.
    QString under = path("keep.vnq/sub.vnq");
    // A parent path that is a regular file fails too, and that file stays as it was.
    EXPECT_FALSE(big->SaveAsProject(under));
    EXPECT_EQ(readAll(file), old);

    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.vnq"});
}

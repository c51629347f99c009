// Import and export of find/replace list files in their three kinds.
#include "ListFile.h"
#include "Project.h"
#include "sheet/Sheet.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The 18 header cells in the order the import demands; tests build files from it and compare
// exported headers against it.
const QStringList kHeader = {
    "Find What", "Replace With", "InBuiltinProperty", "InCustomProperties", "InFooter", "InHandoutMaster",
    "InHeader", "InHyperlinkAddresses", "InLinks", "InNotes", "InNotesMaster", "InShapesAndTextboxes",
    "InSlideMasterPerPresentation", "InSlideMasterPerSlide", "InSlides", "InTitleMaster", "MatchCase",
    "MatchWholeWord",
};

// The flags in file column order (columns 3 to 18).
bool OptionSetting::* const kFlagColumns[16] = {
    &OptionSetting::InBuiltinProperty, &OptionSetting::InCustomProperties,
    &OptionSetting::InFooter, &OptionSetting::InHandoutMaster,
    &OptionSetting::InHeader, &OptionSetting::InHyperlinkAddresses,
    &OptionSetting::InLinks, &OptionSetting::InNotes,
    &OptionSetting::InNotesMaster, &OptionSetting::InShapesAndTextboxes,
    &OptionSetting::InSlideMasterPerPresentation, &OptionSetting::InSlideMasterPerSlide,
    &OptionSetting::InSlides, &OptionSetting::InTitleMaster,
    &OptionSetting::MatchCase, &OptionSetting::MatchWholeWord,
};

// Writes '1' or '0' for each flag in file column order, so a whole row of flags compares as one
// string such as "1000000000000000".
std::string flagsOf(const OptionSetting& o)
{
    std::string s;
    for (auto f : kFlagColumns)
        s += o.*f ? '1' : '0';
    return s;
}

// Collects what the code under test would show the user, once SetUp has installed it with
// SetListNotifier.
struct Recorder : ListNotifier {
    QStringList messages;
    void Message(const QString& text) override { messages << text; }
};

class ListFileTest : public ::testing::Test {
protected:
    // The log folder and the notifier are global settings pointed at this fixture's members; the C
    // locale makes number text like "12.5" independent of the machine.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(logDir.isValid());
        SetErrorLogFolder(logDir.path());
        SetListNotifier(&notes);
        QLocale::setDefault(QLocale::c());
    }
    // Unhooks the notifier before the Recorder is destroyed and restores the locale that tests
    // such as FlagTruthInWorkbooks change.
    void TearDown() override
    {
        SetListNotifier(nullptr);
        SetErrorLogFolder({});
        QLocale::setDefault(QLocale::system());
    }
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    // Reads Errors.Log from the temporary log folder as CR LF separated lines with blanks dropped;
    // a missing file means nothing was logged and gives an empty list.
    QStringList logLines() const
    {
        QFile f(logDir.path() + "/Errors.Log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromUtf8(f.readAll()).split("\r\n");
        out.removeAll(QString());
        return out;
    }
    static QByteArray readAll(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString& p, const QByteArray& b)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }
    // A text list file: the rows joined by the delimiter, CR LF line ends.
    static QByteArray textFile(const QList<QStringList>& rows, QChar delimiter)
    {
        // Cells are joined as given with no quoting, so a cell holding a quote or the delimiter
        // goes into the file raw; the output is UTF-8 with no byte-order mark.
        QString out;
        for (const auto& r : rows)
            out += r.join(delimiter) + "\r\n";
        return out.toUtf8();
    }

    QTemporaryDir dir;
    QTemporaryDir logDir;
    Recorder notes;
};

struct Sample {
    QString find, replace;
    std::string flags;
};

// Each sample holds text a list file must carry intact: a delimiter, quotes, tab, CR LF and lone
// LF or CR, characters beyond the Basic Multilingual Plane, leading zeros, a formula-like "=1+1",
// padding blanks, an empty find text, and TRUE and -1 as plain text rather than flags.
const std::vector<Sample> kSamples = {
    {"Acme, Inc.", "Quorvane \"Q\" Ltd", "1000000000000000"},
    {"tab\there", "line\r\nbreak", "0100000000000001"},
    {"lf\nonly", "cr\ronly", "1111111111111111"},
    {"Grüße Ωμέγα 日本語 😀", "", "0000000000000000"},
    {"007", "=1+1", "1010101010101010"},
    {" padded ", "\"", "0101010101010101"},
    {"", "empty find", "0000000100000000"},
    {"TRUE", "-1", "0000000000000010"},
};

FindAndReplaceItems sampleList()
{
    FindAndReplaceItems list;
    for (const auto& s : kSamples) {
        auto o = std::make_shared<OptionSetting>();
        // Sets each flag from the sample's string; for example "0100000000000001" turns on only
        // InCustomProperties and MatchWholeWord.
        for (size_t k = 0; k < 16; ++k)
            (*o).*kFlagColumns[k] = s.flags[k] == '1';
        // The round-trip test expects false and 0 after import, so these non-default values show
        // whether the import carried them over.
        o->PromptOnReplace = true; // not in the file
        o->SearchMethod = 3;       // not in the file
        list.Add(s.find, s.replace, o, nullptr);
    }
    return list;
}

} // namespace

// Runs each round-trip test once for each list-file kind, chosen by the extension csv, tab or xls
// given by GetParam.
class ListRoundTrip : public ListFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ListRoundTrip, TextsAndFlagsComeBack)
{
    const QString file = path(QStringLiteral("list.") + GetParam());
    FindAndReplaceItems out = sampleList();
    ASSERT_TRUE(out.ExportsList(file));

    FindAndReplaceItems in;
    ASSERT_TRUE(in.ImportList(file));
    ASSERT_EQ(in.Count(), int(kSamples.size()));
    // Import gives the list a project of its own, and each item points back to it through the weak
    // Project pointer checked below.
    ASSERT_TRUE(in.ImportProject);
    EXPECT_TRUE(in.ImportProject->options->IsFindOnly); // a project in its initial state
    for (int i = 1; i <= in.Count(); ++i) {
        const auto item = in.Item(i);
        const Sample& s = kSamples[size_t(i - 1)];
        EXPECT_EQ(item->FindWhat, s.find) << i;
        EXPECT_EQ(item->ReplaceWith, s.replace) << i;
        EXPECT_EQ(flagsOf(*item->OptionSetting), s.flags) << i;
        EXPECT_FALSE(item->OptionSetting->PromptOnReplace);
        EXPECT_EQ(item->OptionSetting->SearchMethod, 0);
        EXPECT_EQ(item->Project.lock(), in.ImportProject) << i;
    }
    // A clean round trip must neither notify the user nor log an error.
    EXPECT_TRUE(notes.messages.isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

// 33000 passes 32767, the largest 16-bit signed value, so items 32767 to 32769 catch an index or
// count that wraps. For example, item 32769 has InSlides true (odd) and MatchCase true (32769 = 3
// x 10923), while item 32768 has both false.
TEST_P(ListRoundTrip, MoreThan32767ItemsTravel)
{
    const QString file = path(QStringLiteral("big.") + GetParam());
    FindAndReplaceItems out;
    const int n = 33000;
    for (int i = 1; i <= n; ++i) {
        auto o = std::make_shared<OptionSetting>();
        o->InSlides = i % 2;
        o->MatchCase = i % 3 == 0;
        out.Add(QStringLiteral("find %1").arg(i), QStringLiteral("repl %1").arg(i), o, nullptr);
    }
    ASSERT_TRUE(out.ExportsList(file));
    FindAndReplaceItems in;
    ASSERT_TRUE(in.ImportList(file));
    ASSERT_EQ(in.Count(), n);
    for (int i : {1, 32767, 32768, 32769, n}) {
        EXPECT_EQ(in.Item(i)->FindWhat, QStringLiteral("find %1").arg(i));
        EXPECT_EQ(in.Item(i)->ReplaceWith, QStringLiteral("repl %1").arg(i));
        EXPECT_EQ(in.Item(i)->OptionSetting->InSlides, bool(i % 2));
        EXPECT_EQ(in.Item(i)->OptionSetting->MatchCase, i % 3 == 0);
    }
}

// A failed write leaves the earlier file exactly as it was. The file-size
// limit makes the write fail even for a user who may write anywhere.
TEST_P(ListRoundTrip, FailedExportKeepsTheOldFile)
{
    const QString file = path(QStringLiteral("keep.") + GetParam());
    writeAll(file, QByteArray("the earlier list, which must survive\r\n"));
    const QByteArray before = readAll(file);

    FindAndReplaceItems list;
    // 500 rows of nearly 30 characters of find text each take the file well past the 4096-byte
    // limit set below.
    for (int i = 0; i < 500; ++i)
        list.Add(QStringLiteral("some text to fill the file %1").arg(i), QStringLiteral("x"),
                 std::make_shared<OptionSetting>(), nullptr);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = list.ExportsList(file);
    // Both the limit and the handler are restored before any check, so a failed expectation cannot
    // leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(readAll(file), before);
    // QDir::Hidden counts dot-files too, so only the earlier file may remain in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary file left";
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 1);
    // The failure is logged once, as error 75 with a fixed procedure, line number and class text.
    EXPECT_TRUE(log[0].startsWith("Error 75 (")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("in procedure ExportsList at Line No. 50 of Class Module FindAndReplaceItems"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListRoundTrip, ::testing::Values("csv", "tab", "xls"));

TEST_F(ListFileTest, TabExportQuotesWhatWouldBreakTheLine)
{
    FindAndReplaceItems list;
    auto o = std::make_shared<OptionSetting>();
    o->InBuiltinProperty = true;
    o->MatchWholeWord = true;
    list.Add("a\tb", "say \"x\"", o, nullptr);
    ASSERT_TRUE(list.ExportsList(path("q.tab")));
    // Cells with a tab or a quote are quoted with inner quotes doubled, and flags are written as
    // the words True and False: True for InBuiltinProperty, fourteen False, then True for
    // MatchWholeWord.
    const QString expected = kHeader.join('\t') + "\r\n" + "\"a\tb\"\t\"say \"\"x\"\"\"\tTrue"
        + QString("\tFalse").repeated(14) + "\tTrue\r\n";
    // A tab export starts with the UTF-8 byte-order mark EF BB BF, and an empty list still exports
    // the header row.
    EXPECT_EQ(readAll(path("q.tab")), "\xEF\xBB\xBF" + expected.toUtf8());

    FindAndReplaceItems empty;
    ASSERT_TRUE(empty.ExportsList(path("empty.tab")));
    EXPECT_EQ(readAll(path("empty.tab")), "\xEF\xBB\xBF" + (kHeader.join('\t') + "\r\n").toUtf8());
}

TEST_F(ListFileTest, HeaderAcceptance)
{
    const QStringList row = QStringList{"f", "r"} + QStringList(16, "TRUE");
    // Returns the header with one cell replaced, for the near-miss cases.
    auto with = [&](int index, const QString& text) {
        QStringList h = kHeader;
        h[index] = text;
        return h;
    };
    QStringList lower, upper;
    for (const auto& h : kHeader) {
        lower << h.toLower();
        upper << h.toUpper();
    }
    QStringList swapped = kHeader;
    // Swaps InFooter and InHandoutMaster, so every name is present but two are out of order.
    swapped.swapItemsAt(4, 5);
    const struct {
        const char* name;
        QList<QStringList> rows;
        bool accepted;
        int items;
    } cases[] = {
        {"exact", {kHeader, row}, true, 1},
        {"lower case", {lower, row}, true, 1},
        {"upper case", {upper, row}, true, 1},
        {"header alone", {kHeader}, true, 0},
        {"blank before", {with(0, " Find What"), row}, false, 0},
        {"blank after", {with(17, "MatchWholeWord "), row}, false, 0},
        {"misspelt", {with(2, "InBuiltinProperties"), row}, false, 0},
        {"swapped", {swapped, row}, false, 0},
        {"17 columns", {kHeader.mid(0, 17), row.mid(0, 17)}, false, 0},
        {"a cell far to the right", {kHeader, row + QStringList{"", "", "x"}}, false, 0},
        {"starts in column B", {QStringList{""} + kHeader, QStringList{""} + row}, false, 0},
        {"starts in row 2", {QStringList(18, ""), kHeader, row}, false, 0},
    };
    // The header must match case-insensitively and nothing looser: no padding blanks, exactly 18
    // columns in order, starting at A1. A header with no rows below it is accepted as an empty
    // list, and every case reuses the same file name.
    for (const auto& c : cases) {
        const QString file = path("h.csv");
        writeAll(file, textFile(c.rows, ','));
        FindAndReplaceItems list;
        EXPECT_EQ(list.ImportList(file), c.accepted) << c.name;
        EXPECT_EQ(list.Count(), c.items) << c.name;
    }
    // Every refusal here is silent: no message to the user and nothing in the log.
    EXPECT_TRUE(notes.messages.isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ListFileTest, RefusalBeforeTheHeaderKeepsTheListAndAWrongHeaderEmptiesIt)
{
    FindAndReplaceItems list = sampleList();
    writeAll(path("narrow.csv"), textFile({kHeader.mid(0, 17)}, ','));
    // A 17-column header is refused before the list is touched, so its items stay; a full-width
    // header with one wrong name leaves the list empty after refusing.
    EXPECT_FALSE(list.ImportList(path("narrow.csv")));
    EXPECT_EQ(list.Count(), int(kSamples.size()));

    QStringList wrong = kHeader;
    wrong[0] = "Find";
    writeAll(path("wrong.csv"), textFile({wrong}, ','));
    EXPECT_FALSE(list.ImportList(path("wrong.csv")));
    EXPECT_EQ(list.Count(), 0);
}

// Text kinds hold only text: the words TRUE (any case) and -1 are true.
TEST_F(ListFileTest, FlagTruthInTextKinds)
{
    const QStringList cells = {"TRUE", "true", "True", "-1",    "1",     "0",  "FALSE", "",
                               "yes",  "-1.0", "2",    "Wahr", "\"TRUE\"", "-2", "false", " TRUE "};
    // Per cell in order: TRUE, true, True and -1 are true; 1, 0, FALSE, empty and yes are false;
    // -1.0 is true; 2 and Wahr are false; the quoted "TRUE" is unquoted and true; -2 and false are
    // false; " TRUE " is trimmed and true.
    const std::string expected = "1111000001001001";
    // The comma-separated and the tab-separated kind must read the same cells the same way.
    for (QChar delimiter : {QChar(','), QChar('\t')}) {
        const QString file = path(delimiter == ',' ? "truth.csv" : "truth.tab");
        writeAll(file, textFile({kHeader, QStringList{"f", "r"} + cells}, delimiter));
        FindAndReplaceItems list;
        ASSERT_TRUE(list.ImportList(file));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(flagsOf(*list.Item(1)->OptionSetting), expected) << file.toStdString();
    }
}

// A workbook tells a Boolean TRUE from the number 1: only TRUE and -1 are true.
TEST_F(ListFileTest, FlagTruthInWorkbooks)
{
    using sheet::Cell;
    sheet::Sheet s;
    for (int c = 1; c <= 18; ++c)
        s.setCell(1, c, Cell::Text(kHeader[c - 1]));
    s.setCell(2, 1, Cell::Number(12.5));
    s.setCell(2, 2, Cell::Boolean(true));
    // Expected "1010010000101001": Boolean true, Number -1, Text "TRUE" and Text "-1" are true;
    // Number 1, 0, 2, -1.5 and -0.0, Boolean false, the empty cell and Text "1" and "FALSE" are
    // false.
    const Cell flags[16] = {Cell::Boolean(true), Cell::Number(1),         Cell::Number(-1),
                            Cell::Number(0),     Cell::Boolean(false),    Cell::Text("TRUE"),
                            Cell(),              Cell::Number(2),         Cell::Text("1"),
                            Cell::Number(-1.5),  Cell::Boolean(true),     Cell::Number(1),
                            Cell::Text("-1"),    Cell::Text("FALSE"),     Cell::Number(-0.0),
                            Cell::Boolean(true)};
    for (int k = 0; k < 16; ++k)
        s.setCell(2, k + 3, flags[k]);
    sheet::WriteFile(path("truth.xls"), sheet::Format::Xls, s);

    FindAndReplaceItems list;
    ASSERT_TRUE(list.ImportList(path("truth.xls")));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(flagsOf(*list.Item(1)->OptionSetting), "1010010000101001");
    // Cells that are not text become text: the number as 12.5 under the default C locale and
    // Boolean true as "True".
    EXPECT_EQ(list.Item(1)->FindWhat, "12.5");
    EXPECT_EQ(list.Item(1)->ReplaceWith, "True");

    // Changing the default locale changes the decimal separator in the imported text; TearDown
    // restores it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FindAndReplaceItems german;
    ASSERT_TRUE(german.ImportList(path("truth.xls")));
    EXPECT_EQ(german.Item(1)->FindWhat, "12,5");
}

// A number in a workbook reads as all its digits, up to the 15 that a workbook
// keeps, not in a shortened exponent form.
TEST_F(ListFileTest, WorkbookNumbersKeepEveryDigit)
{
    using sheet::Cell;
    const struct {
        double value;
        const char* text;
    } numbers[] = {
        {1234567, "1234567"},
        {123456789012345, "123456789012345"},
        {0.123456789012345, "0.123456789012345"},
        {1234567.89012345, "1234567.89012345"},
    };
    sheet::Sheet s;
    for (int c = 1; c <= 18; ++c)
        s.setCell(1, c, Cell::Text(kHeader[c - 1]));
    int row = 2;
    for (const auto& n : numbers) {
        s.setCell(row, 1, Cell::Number(n.value));
        // The negated value checks that the minus sign comes before the same digits, for example
        // "-1234567".
        s.setCell(row, 2, Cell::Number(-n.value));
        s.setCell(row, 18, Cell::Boolean(false));
        ++row;
    }
    sheet::WriteFile(path("numbers.xls"), sheet::Format::Xls, s);

    FindAndReplaceItems list;
    ASSERT_TRUE(list.ImportList(path("numbers.xls")));
    ASSERT_EQ(list.Count(), int(std::size(numbers)));
    for (int i = 1; i <= list.Count(); ++i) {
        const std::string text = numbers[i - 1].text;
        EXPECT_EQ(list.Item(i)->FindWhat.toStdString(), text);
        EXPECT_EQ(list.Item(i)->ReplaceWith.toStdString(), "-" + text);
    }
}

// Made by LibreOffice Calc from calc-list.csv:
//   soffice --headless --infilter="CSV:44,34,76,1,,1033,true,true" --convert-to xls calc-list.csv
TEST_F(ListFileTest, WorkbookFromAnotherProgramImports)
{
    FindAndReplaceItems list;
    ASSERT_TRUE(list.ImportList(QStringLiteral(QV_FIXTURES_DIR "/sheet/calc-list.xls")));
    ASSERT_EQ(list.Count(), 5);
    const struct {
        const char* find;
        const char* replace;
        const char* flags;
    } expected[] = {
        // TRUE FALSE 1 -1 0 empty "TRUE" TRUE FALSE TRUE 2 TRUE FALSE TRUE FALSE TRUE
        {"Alpha", "Beta", "1001001101010101"},
        {"12.5", "007", "0000000000000001"},
        {"=1+1", "-1", "1100000000000000"}, // -1 and TRUE from formulas
        {"", "", "0000000000000000"},        // an empty row inside the used range
        {"Grüße, \"quoted\"", "日本語 Ωμέγα 😀", "1111111111111111"},
    };
    for (int i = 1; i <= 5; ++i) {
        const auto& e = expected[i - 1];
        EXPECT_EQ(list.Item(i)->FindWhat, QString::fromUtf8(e.find)) << i;
        EXPECT_EQ(list.Item(i)->ReplaceWith, QString::fromUtf8(e.replace)) << i;
        EXPECT_EQ(flagsOf(*list.Item(i)->OptionSetting), e.flags) << i;
    }
}

// Written by LibreOffice Calc (tests/fixtures/sheet/README.md). Numbers in date
// and time formats read as the text of their date and time in the user's
// short forms, other numbers as numbers. Cells that hold only formatting, one
// beside the list and rows of them below it, are no part of the list.
TEST_F(ListFileTest, DatesFromAnotherProgramImportAsTheirText)
{
    const struct {
        QLocale locale;
        const char* half;
    } locales[] = {
        {QLocale(QLocale::German, QLocale::Germany), "0,5"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "0.5"},
    };
    // Runs the same fixture under two default locales; the date and time texts and the separator
    // in 0.5 follow the locale, while the flags do not.
    for (const auto& l : locales) {
        SCOPED_TRACE(l.locale.name().toStdString());
        QLocale::setDefault(l.locale);
        // Expected texts come from the locale's own short formats, so the test does not depend on
        // how each locale spells dates.
        const auto date = [&](int y, int m, int d) { return l.locale.toString(QDate(y, m, d), QLocale::ShortFormat); };
        const auto time = [&](int h, int m, int s) { return l.locale.toString(QTime(h, m, s), QLocale::ShortFormat); };
        const QString expected[][2] = {
            {date(2024, 1, 2), "45293"},
            {date(2024, 1, 2) + ' ' + time(13, 45, 30), time(13, 45, 0)},
            {time(9, 5, 0), l.half},
            {date(2024, 12, 31), "12"},
        };
        FindAndReplaceItems list;
        ASSERT_TRUE(list.ImportList(QStringLiteral(QV_FIXTURES_DIR "/sheet/calc-dates.xls")));
        ASSERT_EQ(list.Count(), 4);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(list.Item(i)->FindWhat, expected[i - 1][0]) << i;
            EXPECT_EQ(list.Item(i)->ReplaceWith, expected[i - 1][1]) << i;
            // Only the thirteenth flag, InSlides, is set in every row of the fixture.
            EXPECT_EQ(flagsOf(*list.Item(i)->OptionSetting), "0000000000001000") << i;
        }
    }
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ListFileTest, ExtensionsIgnoreCase)
{
    FindAndReplaceItems out = sampleList();
    // Extensions in upper or mixed case still pick the csv, tab or xls kind for both export and
    // import.
    for (const char* name : {"UP.CSV", "Mixed.Tab", "Book.XlS"}) {
        ASSERT_TRUE(out.ExportsList(path(name))) << name;
        FindAndReplaceItems in;
        EXPECT_TRUE(in.ImportList(path(name))) << name;
        EXPECT_EQ(in.Count(), int(kSamples.size())) << name;
    }
    EXPECT_TRUE(notes.messages.isEmpty());
}

TEST_F(ListFileTest, ImportRefusals)
{
    FindAndReplaceItems list = sampleList();
    EXPECT_FALSE(list.ImportList(path("missing.csv")));
    // A folder path counts as a missing file and gets the same message.
    EXPECT_FALSE(list.ImportList(dir.path()));
    EXPECT_EQ(notes.messages, QStringList({"File is Not Present In Directory!", "File is Not Present In Directory!"}));

    notes.messages.clear();
    writeAll(path("list.txt"), textFile({kHeader}, ','));
    writeAll(path("noext"), textFile({kHeader}, ','));
    // An unsupported extension, or none at all, is refused without a message, and the list keeps
    // its items.
    EXPECT_FALSE(list.ImportList(path("list.txt")));
    EXPECT_FALSE(list.ImportList(path("noext")));
    EXPECT_TRUE(notes.messages.isEmpty());
    EXPECT_EQ(list.Count(), int(kSamples.size()));
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ListFileTest, ExportRefusalsWriteNothing)
{
    FindAndReplaceItems list = sampleList();
    const QString noFolder = dir.path() + "/no such folder/";
    // The folder message starts with the folder part of the path, trailing slash included; a bare
    // file name has no folder part, so its message starts with a blank.
    EXPECT_FALSE(list.ExportsList(noFolder + "list.csv"));
    EXPECT_FALSE(list.ExportsList("list.csv"));
    EXPECT_FALSE(list.ExportsList(path("list.txt")));
    EXPECT_FALSE(list.ExportsList(path("list")));
    const QString extension = "Only .csv ,.xls ,.tab extension file is allowed for PowerPoint qrv project.";
    EXPECT_EQ(notes.messages, QStringList({noFolder + " Directory is not present.", " Directory is not present.",
                                           extension, extension}));
    // No refusal may create a file or folder, hidden ones included.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

// A list larger than an .xls sheet is refused as a whole, not cut short.
TEST_F(ListFileTest, XlsExportBeyondTheSheetFailsAndKeepsTheOldFile)
{
    FindAndReplaceItems small = sampleList();
    ASSERT_TRUE(small.ExportsList(path("list.xls")));
    const QByteArray before = readAll(path("list.xls"));

    FindAndReplaceItems big;
    auto shared = std::make_shared<OptionSetting>();
    for (int i = 0; i < sheet::kXlsMaxRows; ++i) // one row more than the sheet with the header
        big.Add("f", "r", shared, nullptr);
    // Logged once as error 6, and list.xls must stay byte for byte as the small export wrote it.
    EXPECT_FALSE(big.ExportsList(path("list.xls")));
    EXPECT_EQ(readAll(path("list.xls")), before);
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].startsWith("Error 6 ("));
}

// A file whose header is fine but whose body is damaged is refused as a whole.
TEST_F(ListFileTest, DamageAfterTheHeaderFailsTheImport)
{
    // A valid header and one row of x cells come before a quote that is never closed, so the
    // damage follows rows that could have been read.
    writeAll(path("open.csv"), textFile({kHeader, QStringList(18, "x"), QStringList{"\"never closed"}}, ','));
    FindAndReplaceItems list = sampleList();
    EXPECT_FALSE(list.ImportList(path("open.csv")));
    EXPECT_EQ(list.Count(), int(kSamples.size()));

    // An .xls whose last text cell names a shared text that is not there.
    FindAndReplaceItems out = sampleList();
    ASSERT_TRUE(out.ExportsList(path("good.xls")));
    // Reads the good workbook back and rebuilds its raw record stream, so single bytes can be
    // changed and wrapped into a file again.
    QByteArray stream = sheet::ComposeWorkbookStream(sheet::ReadFile(path("good.xls"), sheet::Format::Xls));
    // A LABELSST record has type 0x00FD and a 10-byte body: row, column and format index of 2
    // bytes each, then the 4-byte index of its shared string.
    const qsizetype at = stream.lastIndexOf(QByteArray::fromHex("fd000a00")); // LABELSST, 10 bytes
    ASSERT_GT(at, 0);
    // Skips the 4-byte record header and the 6 bytes before the index, which becomes 0x0000FFFF,
    // beyond the shared string table.
    stream.replace(at + 4 + 6, 4, QByteArray::fromHex("ffff0000"));
    writeAll(path("bad.xls"), sheet::WrapWorkbookStream(stream));
    EXPECT_FALSE(list.ImportList(path("bad.xls")));
    EXPECT_EQ(list.Count(), int(kSamples.size()));

    const QStringList log = logLines();
    // Each of the two refusals is logged as error 321 from ImportList, unlike the header refusals,
    // which log nothing.
    ASSERT_EQ(log.size(), 2);
    for (const auto& line : log)
        EXPECT_TRUE(line.startsWith("Error 321 (") && line.contains("in procedure ImportList at Line No. 30"))
            << line.toStdString();
}

TEST_F(ListFileTest, ImportedItemsKeepTheirProjectAlive)
{
    FindAndReplaceItems out = sampleList();
    ASSERT_TRUE(out.ExportsList(path("p.csv")));
    std::shared_ptr<Project> target = std::make_shared<Project>();
    std::weak_ptr<Project> importProject;
    {
        auto list = std::make_shared<FindAndReplaceItems>();
        ASSERT_TRUE(list->ImportList(path("p.csv")));
        importProject = list->ImportProject;
        target->FindAndReplaceList = list; // the import command hands the list over
    }
    // The import project must outlive the block because the list handed to target still holds it,
    // and it is a project of its own rather than target.
    ASSERT_FALSE(importProject.expired());
    for (const auto& item : *target->FindAndReplaceList)
        EXPECT_EQ(item->Project.lock(), importProject.lock());
    EXPECT_NE(importProject.lock(), target);
}

// A value past the 18th column fails the import in every kind, however far
// out it lies and however little of the row is kept.
TEST_F(ListFileTest, ValuePastTheLastColumnFailsTheImport)
{
    for (const char* kind : {"csv", "tab", "xls"}) {
        for (int column : {19, 40, 256}) {
            SCOPED_TRACE(std::string(kind) + ", column " + std::to_string(column));
            sheet::Sheet s;
            for (int c = 1; c <= 18; ++c)
                s.setCell(1, c, sheet::Cell::Text(kHeader[c - 1]));
            // Row 2 holds only the find text and row 3 only the stray value, so little of each row
            // is kept while the value lies at column 19, 40 or 256.
            s.setCell(2, 1, sheet::Cell::Text("f"));
            s.setCell(3, column, sheet::Cell::Boolean(false));
            const QString file = path(QStringLiteral("wide.") + kind);
            sheet::WriteFile(file, kind == std::string("xls") ? sheet::Format::Xls
                                   : kind == std::string("csv") ? sheet::Format::Csv
                                                                : sheet::Format::Tab,
                             s);
            FindAndReplaceItems list = sampleList();
            EXPECT_FALSE(list.ImportList(file));
            EXPECT_EQ(list.Count(), int(kSamples.size()));
        }
    }
    // These refusals are silent, with nothing logged.
    EXPECT_TRUE(logLines().isEmpty());
}

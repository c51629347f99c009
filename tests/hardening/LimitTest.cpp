// Inputs at and beyond the program's limits either work within the memory
// target or fail with a clear reason. Each is measured in a child process, so
// that the test process's own memory does not count.
#include "Support.h"

#include "ListFile.h"
#include "PropertyBag.h"
#include "presentation/Package.h"
#include "presentation/PowerPoint.h"
#include "sheet/Sheet.h"

#include <QtEndian>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hardening;

namespace {

// Opens a presentation in the child: "opened" or the failure's number and text.
QByteArray openReport(const QString& path)
{
    auto app = pp::Application::Create();
    try {
        auto pres = app->Presentations()->Open(path, false, false, false);
        const int slides = pres->Slides()->Count();
        pres->Close();
        return "opened " + QByteArray::number(slides);
    } catch (const VbError& e) {
        return QByteArray::number(e.number()) + ' ' + e.description().toUtf8();
    }
}

// The first line of the error log, without the time stamp.
QString firstLogLine(const Scratch& s)
{
    return s.log().section(QStringLiteral("\r\n"), 0, 0);
}

QByteArray wrapProject(const QByteArray& content)
{
    QByteArray h(12, '\0');
    qToLittleEndian<uint16_t>(0x2011, h.data());
    qToLittleEndian<uint16_t>(1, h.data() + 2);
    qToLittleEndian<int32_t>(static_cast<int32_t>(content.size()), h.data() + 4);
    return h + content;
}

} // namespace

// Packages that look like zip bombs are refused before their parts are
// unpacked, with the reason, and left as they were.
TEST(LimitTest, ZipBombsAreRefusedWithLittleMemory)
{
    Scratch s;
    const qint64 mb = 1024 * 1024;
    const char* const inflation = "unpacked, its parts take more than 200 times their size in the file, "
                                  "as a zip bomb's do (reached at its part /ppt/slides/slide";
    const struct {
        const char* what;
        std::function<void(const QString&)> write;
        int32_t number;
        const char* says;
    } cases[] = {
        {"a part that inflates to 40 MB", [&](const QString& p) {
             WriteInflatingDeck(s.path(QStringLiteral("inflating.pptx")), 40 * mb);
             QFile::copy(s.path(QStringLiteral("inflating.pptx")), p);
         },
         pp::Err::PartTooLarge, inflation},
        {"a part that claims 4 KB and inflates to 40 MB", [&](const QString& p) {
             QFile::copy(s.path(QStringLiteral("inflating.pptx")), p);
             DeclareSize(p, "ppt/slides/slide1.xml", 4096);
         },
         pp::Err::DamagedPackage, "its part /ppt/slides/slide1.xml unpacks to more than its zip header declares"},
        {"a part that claims more packed bytes than the file", [&](const QString& p) {
             QFile::copy(s.path(QStringLiteral("inflating.pptx")), p);
             DeclareSize(p, "ppt/slides/slide1.xml", 0x7FFFFFFF, ZipSize::Packed);
         },
         pp::Err::DamagedPackage, "its part /ppt/slides/slide1.xml claims more packed bytes than the file holds"},
        {"200 parts of 1 MB, each packed 300 times", [&](const QString& p) { WriteInflatingDeck(p, mb, 200); },
         pp::Err::PartTooLarge, inflation},
        {"100 slides over the packed data of one", [&](const QString& p) { WriteOverlappingDeck(p, 3 * mb, 100); },
         pp::Err::PartTooLarge, inflation},
        {"a package listing 60,000 parts", [&](const QString& p) { WriteCrowdedDeck(p, 60000); },
         pp::Err::PartTooLarge, "it lists more than 50000 parts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = s.doc(QStringLiteral("deck.pptx"));
        QFile::remove(path);
        ASSERT_TRUE(RunChild([&] { c.write(path); return QByteArray(); }).ok());
        const QByteArray before = ReadAll(path);
        const ChildResult r = RunChild([&] { return openReport(path); });
        ASSERT_TRUE(r.ok()) << r.describe().toStdString();
        EXPECT_TRUE(r.report.startsWith(QByteArray::number(c.number) + ' ')) << r.report.constData();
        EXPECT_TRUE(r.report.contains(c.says)) << r.report.constData();
        EXPECT_TRUE(r.report.contains(path.toUtf8())) << r.report.constData();
        expectWithinMemory(r, c.what);
        EXPECT_EQ(ReadAll(path), before);
    }
}

namespace {

// Runs a replacement in a child over a deck written by `write` and a small
// one, with the memory cap lowered to `cap` bytes when not 0.
ChildResult replaceOverDeck(const Scratch& s, const std::function<void(const QString&)>& write, uint64_t cap = 0)
{
    const ChildResult made = RunChild(
        [&] {
            write(s.doc(QStringLiteral("big.pptx")));
            WriteDeck(s.doc(QStringLiteral("small.pptx")), 2);
            return QByteArray();
        },
        {}, 300000);
    if (!made.ok())
        return made;
    return replaceInChild(
        [&] {
            pp::detail::setMaxParsedMemory(cap);
            return deckProject(s.path(QStringLiteral("docs")));
        },
        {}, {}, 300000);
}

// The outcome of the deck of that name.
Outcome outcomeOf(const ChildResult& r, const char* name)
{
    for (const Outcome& o : parseOutcomes(r.report))
        if (o.name == QLatin1String(name))
            return o;
    return {};
}

void expectSmallDeckReplaced(const ChildResult& r)
{
    const Outcome small = outcomeOf(r, "small.pptx");
    EXPECT_EQ(small.status, 1) << r.report.constData();
    EXPECT_EQ(small.replaced, 2 * 4);
}

} // namespace

// The memory cap follows the machine: a quarter of its memory, at least 1 GB.
// A deck that needs more than the cap is reported with the reason, left as it
// was, and the run goes on (the cap lowered here to reach it with a small deck).
TEST(LimitTest, DeckBeyondTheMemoryCapIsRefused)
{
    const uint64_t physical = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(pp::detail::maxParsedMemory(), std::max<uint64_t>(physical / 4, 1ull << 30));

    Scratch s;
    const ChildResult r = replaceOverDeck(s, [](const QString& p) { WriteRichDeck(p, 150); }, 16ull << 20);
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    expectSmallDeckReplaced(r);
    const Outcome big = outcomeOf(r, "big.pptx");
    EXPECT_EQ(big.status, 0);
    EXPECT_TRUE(big.error.contains(QStringLiteral("big.pptx is too large to be processed: its parts need more than "
                                                  "16 MB of memory once unpacked (reached at its part /ppt/")))
        << big.error.toStdString();
    expectWithinMemory(r, "rich deck beyond a lowered cap");
}

// An ordinary deck of many rich slides (the title and notes of every slide
// hold the word) is processed whole: 2,000 slides, fewer where the address
// sanitizer makes it slow, still far beyond what a small fixed cap allows.
TEST(LimitTest, LargeOrdinaryDeckIsProcessed)
{
    const int slides = kAddressSanitizer ? 300 : 2000;
    Scratch s;
    const ChildResult r = replaceOverDeck(s, [&](const QString& p) { WriteRichDeck(p, slides); });
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    expectSmallDeckReplaced(r);
    const Outcome big = outcomeOf(r, "big.pptx");
    EXPECT_EQ(big.status, 1) << big.error.toStdString();
    EXPECT_EQ(big.replaced, slides * 2);
    // Read back in a child: memory the test process takes would count in every later child.
    const ChildResult saved = RunChild([&] {
        const auto parts = ZipContent(s.doc(QStringLiteral("big.pptx")));
        const auto last = parts.find("ppt/notesSlides/notesSlide" + std::to_string(slides) + ".xml");
        return last == parts.end() ? QByteArray("no last notes") : last->second;
    });
    ASSERT_TRUE(saved.ok()) << saved.describe().toStdString();
    EXPECT_TRUE(saved.report.contains("Zenith notes " + QByteArray::number(slides))) << saved.report.constData();
    const qint64 file = QFileInfo(s.doc(QStringLiteral("big.pptx"))).size();
    std::printf("  %d rich slides: %.1f MB file, peak %.1f MB, %.2f s\n", slides, file / 1048576.0,
                r.maxRssKb / 1024.0, r.seconds);
    // Memory stays a modest multiple of the deck's XML (some 36 KB a slide).
    if (!kAddressSanitizer) {
        EXPECT_LT(r.maxRssKb, slides * 36 * 10) << r.describe().toStdString();
    }
}

// A deck of a thousand simple slides stays within the memory target.
TEST(LimitTest, DeckOfAThousandSlidesIsProcessed)
{
    Scratch s;
    const ChildResult r = replaceOverDeck(s, [](const QString& p) { WriteDeck(p, 1000); });
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    expectSmallDeckReplaced(r);
    const Outcome big = outcomeOf(r, "big.pptx");
    EXPECT_EQ(big.status, 1) << big.error.toStdString();
    // Title, two body paragraphs and the notes of every slide.
    EXPECT_EQ(big.replaced, 1000 * 4);
    expectWithinMemory(r, "replacement over 1000 slides");
}

// Counts in a project file that claim more than the file holds are refused
// without setting up what they claim.
TEST(LimitTest, ProjectFileCountsBeyondTheContent)
{
    Scratch s;
    // Filler entries that make a large but genuine content.
    const auto filled = [](int entries, const std::function<void(PropertyBag&)>& more) {
        PropertyBag bag;
        for (int i = 0; i < entries; ++i)
            bag.WriteProperty(QStringLiteral("Filler%1").arg(i), i);
        more(bag);
        return wrapProject(bag.Contents());
    };
    const struct {
        const char* what;
        std::function<QByteArray()> bytes;
        const char* says; // in the log
    } cases[] = {
        {"bag claims every 6 bytes an entry, 12 MB of zeros",
         [] {
             QByteArray c("QVPB", 4);
             c += QByteArray(4, '\0') + QByteArray(12 * 1024 * 1024, '\0');
             qToLittleEndian<uint32_t>(static_cast<uint32_t>((c.size() - 8) / 6), c.data() + 4);
             return wrapProject(c);
         },
         "Error 321 (Invalid file format (name stored twice))"},
        {"item count at the bound, one item present",
         [&] {
             return filled(200000, [](PropertyBag& b) {
                 b.WriteProperty(QStringLiteral("Item0FindWhat"), QStringLiteral("a"));
                 b.WriteProperty(QStringLiteral("Item0ReplaceWith"), QStringLiteral("b"));
                 b.WriteProperty(QStringLiteral("FindReplaceItemsCount"), (200000 + 3) / 2);
             });
         },
         "Error 321 (Invalid file format (item 1 missing))"},
        {"custom property count of two billion",
         [&] {
             return filled(200000, [](PropertyBag& b) { b.WriteProperty(QStringLiteral("CustomPropertyCount"), 2000000000); });
         },
         "custom property count 2000000000 beyond the content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = s.path(QStringLiteral("claims.vnq"));
        QFile::remove(s.path(QStringLiteral("log/Errors.Log")));
        ASSERT_TRUE(RunChild([&] { WriteAll(file, c.bytes()); return QByteArray(); }).ok());
        const ChildResult r = RunChild([&] {
            auto p = std::make_shared<Project>();
            int32_t err = 0;
            const bool ok = p->LoadProject(file, err);
            return QByteArray::number(ok) + ' ' + QByteArray::number(err) + ' '
                + QByteArray::number(p->FindAndReplaceList->Count());
        });
        ASSERT_TRUE(r.ok()) << r.describe().toStdString();
        EXPECT_EQ(r.report, "0 3 0");
        EXPECT_TRUE(firstLogLine(s).contains(QString::fromUtf8(c.says))) << firstLogLine(s).toStdString();
        expectWithinMemory(r, c.what);
    }
}

// A large genuine project (tens of thousands of items) loads within the target.
TEST(LimitTest, LargeProjectFileLoads)
{
    Scratch s;
    const QString file = s.path(QStringLiteral("large.vnq"));
    const int items = 40000;
    const ChildResult made = RunChild([&] {
        auto p = std::make_shared<Project>();
        auto o = std::make_shared<OptionSetting>();
        o->InSlides = true;
        for (int i = 0; i < items; ++i)
            p->FindAndReplaceList->Add(QStringLiteral("find %1").arg(i), QStringLiteral("replace %1").arg(i), o, p);
        QString target = file;
        return p->SaveAsProject(target) ? QByteArray() : QByteArray("save failed");
    });
    ASSERT_TRUE(made.ok() && made.report.isEmpty()) << made.describe().toStdString();
    const ChildResult r = RunChild([&] {
        auto p = std::make_shared<Project>();
        int32_t err = 0;
        const bool ok = p->LoadProject(file, err);
        const auto last = p->FindAndReplaceList->Item(p->FindAndReplaceList->Count());
        return QByteArray::number(ok) + ' ' + QByteArray::number(p->FindAndReplaceList->Count()) + ' '
            + (last ? last->FindWhat.toUtf8() : QByteArray());
    });
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    EXPECT_EQ(r.report, QStringLiteral("1 %1 find %2").arg(items).arg(items - 1).toUtf8());
    EXPECT_TRUE(s.log().isEmpty()) << s.log().toStdString();
    expectWithinMemory(r, "project of 40,000 items");
}

namespace {

// Imports the list file in a child into a list that holds one item; the result,
// the count, and the last item's texts and flag.
ChildResult importInChild(const QString& file, qint64 expected)
{
    return RunChild([&] {
        FindAndReplaceItems items;
        items.Add(QStringLiteral("kept"), QString(), std::make_shared<OptionSetting>(), nullptr);
        const bool ok = items.ImportList(file);
        QByteArray out = QByteArray::number(ok) + ' ' + QByteArray::number(items.Count());
        if (items.Count() == expected) {
            const auto last = items.Item(items.Count());
            out += ' ' + last->FindWhat.toUtf8() + '|' + last->ReplaceWith.toUtf8() + '|'
                + QByteArray::number(last->OptionSetting->InSlides);
        }
        return out;
    });
}

} // namespace

// A list of a million rows is refused as soon as its rows pass what a list
// file holds, before the rest of it is read.
TEST(LimitTest, ListFileOfAMillionRowsIsRefused)
{
    Scratch s;
    for (const char* kind : {"csv", "tab"}) {
        const QString what = QStringLiteral("%1 list of 1,000,000 rows").arg(QLatin1String(kind));
        SCOPED_TRACE(what.toStdString());
        const QString file = s.path(QStringLiteral("list.") + QLatin1String(kind));
        QFile::remove(s.path(QStringLiteral("log/Errors.Log")));
        ASSERT_TRUE(RunChild([&] { WriteLongList(file, QLatin1String(kind), 1000000); return QByteArray(); }).ok());
        const ChildResult r = importInChild(file, -1);
        ASSERT_TRUE(r.ok()) << r.describe().toStdString();
        // Refused before the list is touched: it keeps its one item.
        EXPECT_EQ(r.report, "0 1") << r.report.constData();
        EXPECT_TRUE(firstLogLine(s).startsWith(QStringLiteral(
            "Error 6 (The list file has more than 65536 rows; a list file holds at most 65536 rows")))
            << firstLogLine(s).toStdString();
        expectWithinMemory(r, qPrintable(what));
    }
}

class LargestListFile : public ::testing::TestWithParam<const char*> {};

// The largest list that a list file holds imports in every kind.
TEST_P(LargestListFile, Imports)
{
    Scratch s;
    const qint64 rows = 65535;
    const char* kind = GetParam();
    const QString what = QStringLiteral("%1 list of 65,535 items").arg(QLatin1String(kind));
    const QString file = s.path(QStringLiteral("list.") + QLatin1String(kind));
    const ChildResult made = RunChild([&] {
        if (QLatin1String(kind) != QLatin1String("xls")) {
            WriteLongList(file, QLatin1String(kind), rows);
            return QByteArray();
        }
        // A workbook written by the program itself.
        FindAndReplaceItems items;
        auto o = std::make_shared<OptionSetting>();
        o->InSlides = true;
        for (qint64 i = 1; i <= rows; ++i)
            items.Add(QStringLiteral("find %1").arg(i), QStringLiteral("replace %1").arg(i), o, nullptr);
        return items.ExportsList(file) ? QByteArray() : QByteArray("export failed");
    });
    ASSERT_TRUE(made.ok() && made.report.isEmpty()) << made.describe().toStdString();
    const ChildResult r = importInChild(file, rows);
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    EXPECT_EQ(r.report, QStringLiteral("1 %1 find %1|replace %1|1").arg(rows).toUtf8());
    EXPECT_TRUE(s.log().isEmpty()) << s.log().toStdString();
    expectWithinMemory(r, qPrintable(what));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LargestListFile, ::testing::Values("csv", "tab", "xls"));

// Text read a piece at a time gives what the whole text gives, wherever the
// pieces end: inside a character, between CR and LF, between two quotes.
TEST(LimitTest, ListTextReadInPiecesReadsAsAWhole)
{
    const QString text = QStringLiteral(
        "Find What,Replace With,x\r\n"
        "Gr\u00FC\u00DFe \u65E5\u672C \U0001F600,\"quoted, with \"\"quotes\"\"\r\nand a line\",TRUE\r\n"
        "\r\n"
        "lone\rcr,lone\nlf,\"\"\r\n"
        "\"a\"tail,,,\r\n"
        "last,row,without end");
    // The text in each encoding a list file may come in; the code page is
    // recognised only at its last bytes, after rows were read as UTF-8.
    const struct {
        const char* what;
        QByteArray bytes;
    } encodings[] = {
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-8", text.toUtf8()},
        {"UTF-16LE", QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
        {"UTF-16BE", [&] {
             QByteArray b("\xFE\xFF");
             for (QChar ch : text) {
                 b.append(static_cast<char>(ch.unicode() >> 8));
                 b.append(static_cast<char>(ch.unicode() & 0xFF));
             }
             return b;
         }()},
        {"UTF-16LE with lone halves of pairs", [&] {
             const QString odd = text + QStringLiteral("\r\nx") + QChar(0xD83D) + QStringLiteral(",") + QChar(0xDE00)
                 + QStringLiteral("y,") + QChar(0xD83D);
             return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(odd.utf16()), odd.size() * 2);
         }()},
        {"Windows-1252", text.toUtf8() + QByteArray("\r\n\xE9t\xE9,\"caf\xE9\r\n\x80\",z\r\n")},
    };
    QTemporaryDir dir;
    for (const auto& e : encodings) {
        const sheet::Sheet whole = sheet::ParseText(e.bytes, QLatin1Char(','));
        ASSERT_GT(whole.rowExtent(), 1) << e.what;
        const QString file = dir.filePath(QStringLiteral("list.csv"));
        WriteAll(file, e.bytes);
        for (qint64 chunk : {1, 2, 3, 5, 7, 64, 1 << 20}) {
            SCOPED_TRACE(std::string(e.what) + ", pieces of " + std::to_string(chunk));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const sheet::Sheet pieces = sheet::ReadText(f, QLatin1Char(','), chunk);
            ASSERT_EQ(pieces.rowExtent(), whole.rowExtent());
            ASSERT_EQ(pieces.columnExtent(), whole.columnExtent());
            for (int r = 1; r <= whole.rowExtent(); ++r)
                for (int c = 1; c <= whole.columnExtent(); ++c) {
                    EXPECT_EQ(pieces.cell(r, c).text, whole.cell(r, c).text) << r << ',' << c;
                    EXPECT_EQ(pieces.cell(r, c).type, whole.cell(r, c).type) << r << ',' << c;
                }
        }
    }
    // An unclosed quote is refused however the text arrives.
    QFile f(dir.filePath(QStringLiteral("open.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("a,b\r\n\"open,c\r\nd,e\r\n");
    f.seek(0);
    EXPECT_THROW(sheet::ReadText(f, QLatin1Char(','), 3), sheet::SheetError);
}

// What the export writes must import again: a list beyond what a list file
// holds is refused in every kind, and the earlier file stays.
TEST(LimitTest, ExportBeyondTheRowLimitKeepsTheOldFile)
{
    Scratch s;
    FindAndReplaceItems big;
    auto o = std::make_shared<OptionSetting>();
    for (int i = 0; i < 65536; ++i)
        big.Add(QStringLiteral("f"), QStringLiteral("r"), o, nullptr);
    for (const char* kind : {"csv", "tab"}) {
        SCOPED_TRACE(kind);
        const QString file = s.path(QStringLiteral("list.") + QLatin1String(kind));
        WriteAll(file, "the earlier list\r\n");
        QFile::remove(s.path(QStringLiteral("log/Errors.Log")));
        EXPECT_FALSE(big.ExportsList(file));
        EXPECT_EQ(ReadAll(file), QByteArray("the earlier list\r\n"));
        EXPECT_TRUE(firstLogLine(s).startsWith(
            QStringLiteral("Error 6 (A list file holds at most 65536 rows (the header and 65535 items); the list needs 65537)")))
            << firstLogLine(s).toStdString();
    }
}

namespace {

// Imports the list file in a child, into a list that holds one item: the result
// and the count. Outside the sanitizer builds (whose shadow memory needs the
// address space) the child may not map more than 2 GB, so that a reader that
// never stops fails in the child and not on the machine.
ChildResult boundedImportInChild(const QString& file, int timeoutMs)
{
    return RunChild(
        [&] {
            if (!kAddressSanitizer) {
                const rlimit cap{rlim_t(2) << 30, rlim_t(2) << 30};
                setrlimit(RLIMIT_AS, &cap);
            }
            FindAndReplaceItems items;
            items.Add(QStringLiteral("kept"), QString(), std::make_shared<OptionSetting>(), nullptr);
            const bool ok = items.ImportList(file);
            return QByteArray::number(ok) + ' ' + QByteArray::number(items.Count());
        },
        {}, timeoutMs);
}

// Appends `times` copies of `bytes` to the file.
void appendRepeated(const QString& file, const QByteArray& bytes, qint64 times)
{
    QFile f(file);
    if (!f.open(QIODevice::Append))
        throw std::runtime_error("cannot write " + file.toStdString());
    QByteArray block;
    qint64 left = times;
    while (left > 0) {
        const qint64 n = std::min<qint64>(left, std::max<qint64>(1, (1 << 20) / bytes.size()));
        if (block.size() != n * bytes.size())
            block = bytes.repeated(n);
        f.write(block);
        left -= n;
    }
}

// A list workbook as the export writes it, with `items` items; `patch` changes
// its workbook stream before the file is written.
void writeListWorkbook(const QString& file, int items, const std::function<void(QByteArray&)>& patch)
{
    FindAndReplaceItems list;
    auto o = std::make_shared<OptionSetting>();
    o->InSlides = true;
    for (int i = 1; i <= items; ++i)
        list.Add(QStringLiteral("find %1").arg(i), QStringLiteral("replace %1").arg(i), o, nullptr);
    if (!list.ExportsList(file))
        throw std::runtime_error("export failed");
    QByteArray stream = sheet::UnwrapWorkbookStream(ReadAll(file));
    patch(stream);
    WriteAll(file, sheet::WrapWorkbookStream(stream));
}

QByteArray le16(uint16_t v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<uint16_t>(v, b.data());
    return b;
}

} // namespace

// What is not a list file, and rows far wider or longer than any list, fail
// at once (or the import refuses them as it refuses any sheet that is not 18
// columns wide), within the memory target whatever the file's size.
TEST(LimitTest, ListFilesThatAreNoListsFailWithinTheTarget)
{
    Scratch s;
    const qint64 mb = 1024 * 1024;
    const auto header = [](const QString& p) {
        WriteLongList(p, p.endsWith(QLatin1String(".tab")) ? QStringLiteral("tab") : QStringLiteral("csv"), 0);
    };
    const struct {
        const char* what;
        const char* name;
        std::function<void(const QString&)> make;
        QByteArray report;
        const char* says; // in the log; nullptr: no log line
    } cases[] = {
        {"a named pipe", "list.csv",
         [](const QString& p) {
             if (::mkfifo(QFile::encodeName(p).constData(), 0600) != 0)
                 throw std::runtime_error("mkfifo failed");
         },
         "0 1",
         "list.csv is not a regular file, so it cannot be a list file"},
        {"a link to /dev/zero", "list.csv",
         [](const QString& p) {
             if (!QFile::link(QStringLiteral("/dev/zero"), p))
                 throw std::runtime_error("link failed");
         },
         "0 1",
         "list.csv is not a regular file, so it cannot be a list file"},
        {"100 MB without a line break", "list.csv", [&](const QString& p) { appendRepeated(p, "x", 100 * mb); },
         "0 1", "Row 1 of the list file has more than 4194304 characters"},
        {"a row of 10 million commas", "list.csv",
         [&](const QString& p) {
             header(p);
             appendRepeated(p, ",", 10 * mb);
         },
         "0 1", "Row 2 of the list file has more than 4194304 characters"},
        {"rows of a million tabs and a value", "list.tab",
         [&](const QString& p) {
             header(p);
             for (int r = 0; r < 6; ++r) {
                 appendRepeated(p, "\t", mb);
                 appendRepeated(p, "x\r\n", 1);
             }
         },
         "0 1", nullptr},
        {"a row of 4 million commas and a value", "list.csv",
         [&](const QString& p) {
             header(p);
             appendRepeated(p, ",", 4 * mb - 2);
             appendRepeated(p, "x", 1);
         },
         "0 1", nullptr},
        {"a value in column 256 of every row", "list.xls",
         [](const QString& p) {
             writeListWorkbook(p, 1, [](QByteArray& stream) {
                 QByteArray cells;
                 for (int row = 1; row < 65536; ++row)
                     cells += le16(0x027E) + le16(10) + le16(uint16_t(row)) + le16(255) + le16(15)
                         + le16(0x0006) + le16(0); // RK 1
                 stream.insert(stream.size() - 4, cells); // before the sheet's EOF
             });
         },
         "0 1", nullptr},
        {"65,535 items whose DIMENSIONS claims 256 columns", "list.xls",
         [](const QString& p) {
             writeListWorkbook(p, 65535, [](QByteArray& stream) {
                 const qsizetype at = stream.indexOf(le16(0x0200) + le16(14));
                 if (at < 0)
                     throw std::runtime_error("no DIMENSIONS record");
                 stream.replace(at + 4 + 10, 2, le16(256));
             });
         },
         "1 65535", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = s.path(QLatin1String(c.name));
        QFile::remove(file);
        QFile::remove(s.path(QStringLiteral("log/Errors.Log")));
        const ChildResult made = RunChild([&] {
            try {
                c.make(file);
            } catch (const std::exception& e) {
                return QByteArray(e.what());
            }
            return QByteArray();
        });
        ASSERT_TRUE(made.ok() && made.report.isEmpty()) << made.describe().toStdString();
        const ChildResult r = boundedImportInChild(file, 20000);
        if (!r.ok()) {
            ADD_FAILURE() << r.describe().toStdString();
            continue;
        }
        EXPECT_EQ(r.report, c.report);
        if (c.says)
            EXPECT_TRUE(firstLogLine(s).contains(QLatin1String(c.says))) << firstLogLine(s).toStdString();
        else
            EXPECT_TRUE(s.log().isEmpty()) << s.log().toStdString();
        expectWithinMemory(r, c.what);
    }
}

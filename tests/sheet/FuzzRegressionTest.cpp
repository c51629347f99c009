// List files the list-file fuzz targets found faults with. Each must import,
// export to its own kind and import again to the very same items.
#include "FindAndReplaceItems.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Puts the FF FE byte-order mark first and then writes every UTF-16 code unit low byte first, one
// QChar at a time, so lone surrogates reach the file as they stand instead of passing through an
// encoder.
QByteArray utf16le(const QString& text)
{
    QByteArray b("\xFF\xFE", 2);
    for (QChar c : text) {
        b.append(static_cast<char>(c.unicode() & 0xFF));
        b.append(static_cast<char>(c.unicode() >> 8));
    }
    return b;
}

const QString kHeaderCsv = QStringLiteral(
    "Find What,Replace With,InBuiltinProperty,InCustomProperties,InFooter,InHandoutMaster,InHeader,"
    "InHyperlinkAddresses,InLinks,InNotes,InNotesMaster,InShapesAndTextboxes,InSlideMasterPerPresentation,"
    "InSlideMasterPerSlide,InSlides,InTitleMaster,MatchCase,MatchWholeWord\r\n");
// Begins with a comma, so when appended after a Replace With text it ends that cell and adds the
// 16 flag cells, alternating TRUE and FALSE.
const QString kFlagsCsv = QStringLiteral(",TRUE,FALSE,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE,TRUE,FALSE\r\n");

// Flattens every item into find text, replace text and a 16-character 1/0 flag string, all joined
// by '|', so a mismatch prints as one readable string.
std::string itemsOf(const FindAndReplaceItems& items)
{
    QStringList out;
    for (const auto& item : items) {
        QString flags;
        const OptionSetting& o = *item->OptionSetting;
        for (bool b : {o.InBuiltinProperty, o.InCustomProperties, o.InFooter, o.InHandoutMaster, o.InHeader,
                       o.InHyperlinkAddresses, o.InLinks, o.InNotes, o.InNotesMaster, o.InShapesAndTextboxes,
                       o.InSlideMasterPerPresentation, o.InSlideMasterPerSlide, o.InSlides, o.InTitleMaster,
                       o.MatchCase, o.MatchWholeWord})
            flags += b ? QLatin1Char('1') : QLatin1Char('0');
        out << item->FindWhat << item->ReplaceWith << flags;
    }
    return out.join(QLatin1Char('|')).toStdString();
}

TEST(ListFileFuzzRegression, ListsImportExportAndImportToTheSameItems)
{
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
        QString firstFindWhat; // as imported
    };
    // The first row's find text holds a lone high surrogate; the second row's find text is a lone
    // low surrogate, and its replace text is a valid surrogate pair that must come through whole.
    const std::vector<Case> cases{
        // A lone surrogate in a UTF-16 list came in as it stood and was written
        // out as "?": it now reads as U+FFFD, like any other encoding error.
        {"lone surrogate in UTF-16", QStringLiteral("surrogate.csv"),
         utf16le(kHeaderCsv + QStringLiteral("Wid") + QChar(0xD800) + QStringLiteral("get,Gadget") + kFlagsCsv
                 + QChar(0xDC00) + QStringLiteral(",") + QChar(0xD83D) + QChar(0xDE00) + kFlagsCsv),
         QStringLiteral("Wid") + QChar(QChar::ReplacementCharacter) + QStringLiteral("get")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(c.file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();

        FindAndReplaceItems items;
        ASSERT_TRUE(items.ImportList(file));
        ASSERT_GT(items.Count(), 0);
        // Item numbers start at 1, so Item(1) is the first data row after the header.
        EXPECT_EQ(items.Item(1)->FindWhat.toStdString(), c.firstFindWhat.toStdString());
        // The copy keeps the file's extension, so export writes the same kind that was imported.
        const QString copy = dir.filePath(QStringLiteral("copy-") + c.file);
        ASSERT_TRUE(items.ExportsList(copy));
        FindAndReplaceItems again;
        ASSERT_TRUE(again.ImportList(copy));
        EXPECT_EQ(itemsOf(again), itemsOf(items));
    }
}

} // namespace

// The sheet layer: text decoding and RFC 4180 fields, BIFF8 records written
// by us and by other programs, and damaged input.
#include "sheet/Sheet.h"

#include <cstring>
#include <gtest/gtest.h>

using sheet::Cell;
using sheet::Sheet;
using sheet::SheetError;

namespace {

// Appends the low byte first, so 0x1234 becomes the bytes 34 12. The helpers below build every
// BIFF field this way, so records can be assembled by hand.
QByteArray u16le(uint16_t v)
{
    QByteArray b;
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
    return b;
}
// Writes the low 16-bit half first, which keeps the whole 32-bit value little-endian.
QByteArray u32le(uint32_t v) { return u16le(uint16_t(v & 0xFFFF)) + u16le(uint16_t(v >> 16)); }
// memcpy copies the double's bit pattern into an integer without a pointer cast. Its low 32 bits
// are then written first, giving the 8 little-endian bytes that the number and formula records
// carry.
QByteArray f64le(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return u32le(uint32_t(bits)) + u32le(uint32_t(bits >> 32));
}
// The length field counts only the data bytes, not the 4-byte header, which is why recordAt steps
// by 4 + length.
QByteArray rec(uint16_t id, const QByteArray& data) { return u16le(id) + u16le(uint16_t(data.size())) + data; }
// Row and column are zero-based here: cellHead(0, 0) reads back as cell(1, 1). The third field is
// the cell's format index, fixed at 15; the date test writes 0 there to select its own XF 0.
QByteArray cellHead(uint16_t row, uint16_t col) { return u16le(row) + u16le(col) + u16le(15); }
// Version 0x0600 comes first, then the substream type. The tests pass 0x0005 for the globals,
// 0x0010 for a sheet and 0x0020 for the chart embedded in a sheet. The remaining fields are
// constant.
QByteArray bof(uint16_t type) { return u16le(0x0600) + u16le(type) + u32le(0) + u32le(0) + u32le(6); }

// Flattens a cell into one string, so a failed comparison prints both type and value. Numbers use
// 15 significant digits, so 12.5 prints as "12.5" and 45293 as "45293". A Number whose date flag
// is set prints as "date:".
std::string show(const Cell& c)
{
    switch (c.type) {
    case Cell::Type::Empty: return "empty";
    case Cell::Type::Text: return "text:" + c.text.toStdString();
    case Cell::Type::Number: return (c.date ? "date:" : "number:") + QString::number(c.number, 'g', 15).toStdString();
    case Cell::Type::Boolean: return c.boolean ? "bool:TRUE" : "bool:FALSE";
    }
    // Reached only if type holds a value outside the four enumerators.
    return {};
}

} // namespace

// Only the fallback to windows-1252 can turn the last input into the expected text. The accented
// letter, euro sign and curly quotes each have a single byte there, whereas UTF-8 spends several.
TEST(SheetText, DecodesEveryAcceptedEncoding)
{
    const QString expected = QStringLiteral("Café € “x”");
    const QByteArray utf8 = expected.toUtf8();
    // FF FE marks UTF-16 little-endian and FE FF big-endian. Every character of the expected text
    // fits in one code unit, so each one is written as a single 16-bit value.
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    for (QChar c : expected) {
        utf16le += u16le(c.unicode());
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xFF);
    }
    const QByteArray cp1252("Caf\xE9 \x80 \x93x\x94");

    // There are five inputs: UTF-8 with and without its mark, UTF-16 in both byte orders, and
    // windows-1252 without a mark. On failure the input's hex is printed to show which one broke.
    for (const QByteArray& bytes : {QByteArray("\xEF\xBB\xBF") + utf8, utf8, utf16le, utf16be, cp1252})
        EXPECT_EQ(show(sheet::ParseText(bytes, QLatin1Char(',')).cell(1, 1)), "text:" + expected.toStdString())
            << bytes.toHex().toStdString();
}

TEST(SheetText, ReadsRfc4180FieldsAsText)
{
    // Rows end in CRLF, LF alone and CR alone. Quoted fields hold delimiters, doubled quotes and
    // line breaks, and stray quotes sit in unquoted fields and after closing quotes.
    const QByteArray csv = "a,\"b,c\",\"say \"\"hi\"\"\"\r\n"
                           "\"two\r\nlines\",\"lf\nonly\",007,=1+1\n"
                           ",,x,\r"
                           "\"\"\"start\",mid\"quote,\"after\"tail\r\n"
                           "\r\n"
                           "last";
    const Sheet s = sheet::ParseText(csv, QLatin1Char(','));
    EXPECT_EQ(show(s.cell(1, 1)), "text:a");
    EXPECT_EQ(show(s.cell(1, 2)), "text:b,c");
    EXPECT_EQ(show(s.cell(1, 3)), "text:say \"hi\"");
    EXPECT_EQ(show(s.cell(2, 1)), "text:two\r\nlines");
    EXPECT_EQ(show(s.cell(2, 2)), "text:lf\nonly");
    // "007" and "=1+1" stay text: parsing neither converts numbers nor evaluates formulas.
    EXPECT_EQ(show(s.cell(2, 3)), "text:007");
    EXPECT_EQ(show(s.cell(2, 4)), "text:=1+1");
    // An empty field reads as an Empty cell, not as empty text. This row ends in a lone CR.
    EXPECT_EQ(show(s.cell(3, 1)), "empty");
    EXPECT_EQ(show(s.cell(3, 3)), "text:x");
    // A field that opens with a quote is quoted, so three quotes give one literal quote. A quote
    // inside an unquoted field is kept. Text after a closing quote is appended, so "after"tail
    // reads as aftertail.
    EXPECT_EQ(show(s.cell(4, 1)), "text:\"start");
    EXPECT_EQ(show(s.cell(4, 2)), "text:mid\"quote");
    EXPECT_EQ(show(s.cell(4, 3)), "text:aftertail");
    // The blank CRLF line still counts as row 5, so "last", which has no line end, lands in row 6.
    EXPECT_EQ(s.rowExtent(), 6);
    EXPECT_EQ(show(s.cell(6, 1)), "text:last");
    const auto used = s.usedRange();
    EXPECT_EQ(used.rows(), 6);
    EXPECT_EQ(used.columns(), 4);

    // The other delimiter is plain text.
    const Sheet t = sheet::ParseText("a,b\t\"c\td\"\r\n", QLatin1Char('\t'));
    EXPECT_EQ(show(t.cell(1, 1)), "text:a,b");
    EXPECT_EQ(show(t.cell(1, 2)), "text:c\td");
}

TEST(SheetText, UnclosedQuoteIsAnError)
{
    try {
        // The quote opened in row 2 never closes and swallows the rest of the input. The error
        // must name the row where the quote opened, not where the input ended.
        sheet::ParseText("a,b\r\n\"open,c\r\nd,e\r\n", QLatin1Char(','));
        FAIL() << "no error";
    } catch (const SheetError& e) {
        EXPECT_EQ(e.number(), SheetError::InvalidFormat);
        EXPECT_TRUE(e.description().contains(QLatin1String("row 2")));
    }
}

TEST(SheetText, WritesUtf8WithMarkAndQuotesWhatNeedsIt)
{
    // The row with the most cells sets the column count, so row 3 is written as three fields with
    // an empty one between. Booleans use whatever words the caller passes.
    Sheet s;
    s.setCell(1, 1, Cell::Text(QStringLiteral("plain")));
    s.setCell(1, 2, Cell::Text(QStringLiteral("a,b")));
    s.setCell(1, 3, Cell::Text(QStringLiteral("t\tab")));
    s.setCell(2, 1, Cell::Text(QStringLiteral("q\"q")));
    s.setCell(2, 2, Cell::Text(QStringLiteral("l\nf")));
    s.setCell(2, 3, Cell::Boolean(true));
    s.setCell(3, 1, Cell::Text(QStringLiteral("Ωμ")));
    s.setCell(3, 3, Cell::Boolean(false));

    // A UTF-8 mark comes first, and every row ends in CRLF, the last one included. A field is
    // quoted only when it holds the active delimiter, a quote or a line break. With commas "t\tab"
    // stays bare, and with tabs "a,b" does. Inner quotes are doubled.
    EXPECT_EQ(sheet::ComposeText(s, QLatin1Char(','), "TRUE", "FALSE"),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("plain,\"a,b\",t\tab\r\n"
                                                           "\"q\"\"q\",\"l\nf\",TRUE\r\n"
                                                           "Ωμ,,FALSE\r\n")
                                                .toUtf8());
    EXPECT_EQ(sheet::ComposeText(s, QLatin1Char('\t'), "True", "False"),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("plain\ta,b\t\"t\tab\"\r\n"
                                                           "\"q\"\"q\"\t\"l\nf\"\tTrue\r\n"
                                                           "Ωμ\t\tFalse\r\n")
                                                .toUtf8());
}

TEST(SheetXls, RoundTripKeepsTypesAndLongSharedStrings)
{
    Sheet s;
    // Enough shared text to run over several CONTINUE records, in both
    // character widths, with strings split inside their characters.
    for (int r = 1; r <= 600; ++r) {
        // r % 50 and r % 40 vary the lengths, so nearly every string differs and the shared table
        // grows long. Column 2 holds characters outside Latin-1 and a surrogate pair.
        s.setCell(r, 1, Cell::Text(QStringLiteral("row %1 ").arg(r) + QString(r % 50, QLatin1Char('x'))));
        s.setCell(r, 2, Cell::Text(QStringLiteral("Ωμέγα %1 😀 ").arg(r) + QString(r % 40, QChar(0x65E5))));
        s.setCell(r, 3, Cell::Boolean(r % 2 == 0));
        // Negative non-integers check that numbers survive exactly. The booleans alternate.
        s.setCell(r, 4, Cell::Number(r * -1.5));
    }
    s.setCell(601, 1, Cell::Text(QString(20000, QLatin1Char('L')))); // one string over three records
    s.setCell(601, 2, Cell::Text(QString(9000, QChar(0x3A9))));
    s.setCell(602, 1, Cell::Text(QStringLiteral("007")));
    s.setCell(602, 2, Cell::Text(QStringLiteral("=1+1")));
    s.setCell(602, 5, Cell::Text(QStringLiteral("row 1 "))); // shared with A1

    const QByteArray bytes = sheet::ComposeXls(s);
    // The first eight bytes must be the compound-file signature, so ComposeXls wraps the records
    // in a container.
    ASSERT_TRUE(bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
    const Sheet back = sheet::ParseXls(bytes);
    ASSERT_EQ(back.rowExtent(), s.rowExtent());
    // Comparing through show checks type and value together, up to column 5. ASSERT stops at the
    // first mismatch and prints its row and column.
    for (int r = 1; r <= s.rowExtent(); ++r)
        for (int c = 1; c <= 5; ++c)
            ASSERT_EQ(show(back.cell(r, c)), show(s.cell(r, c))) << r << "," << c;
}

namespace {

// The uchar casts stop sign extension: a byte of 0xFF would otherwise become -1 and fill the high
// byte. There is no bounds check, so callers must keep at + 1 inside the array.
uint16_t le16At(const QByteArray& b, qsizetype at) { return uint16_t(uchar(b[at]) | uchar(b[at + 1]) << 8); }

// Where the n-th record with that id starts in a workbook stream.
qsizetype recordAt(const QByteArray& stream, uint16_t id, int nth = 0)
{
    // Walks record headers, stepping 4 + length each time. nth counts down on each match, so nth =
    // 1 finds the second record with that id. The function returns -1 if no header matches before
    // fewer than 4 bytes remain.
    for (qsizetype at = 0; at + 4 <= stream.size(); at += 4 + le16At(stream, at + 2))
        if (le16At(stream, at) == id && nth-- == 0)
            return at;
    return -1;
}

} // namespace

// The shared strings never end a record between the two halves of a
// character pair: other programs refuse such a workbook as a whole.
TEST(SheetXls, SharedStringRecordsNeverSplitACharacterPair)
{
    // A single supplementary character, which takes two UTF-16 code units.
    const QString pair = QStringLiteral("\U0001F600");
    const struct {
        const char* what;
        QStringList texts;
        int sstLength;       // data bytes of the SST record
        QByteArray continues; // how the CONTINUE record starts
    } cases[] = {
        // Counts (8), header (3) and 4,105 characters fill all but 3 bytes of
        // the record: the pair goes on whole.
        {"pair inside a text", {QString(4105, QChar(0x3A9)) + pair + QStringLiteral("tail")}, 8 + 3 + 4105 * 2,
         QByteArray::fromHex("013dd800de")},
        // After the first text 5 bytes are left: a header and one character,
        // but the next text starts with a pair, so it starts anew.
        {"pair at the start of a text", {QString(4104, QChar(0x3A9)), pair + QStringLiteral("x")},
         8 + 3 + 4104 * 2, QByteArray::fromHex("0300013dd800de")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet s;
        for (int i = 0; i < c.texts.size(); ++i)
            s.setCell(i + 1, 1, Cell::Text(c.texts[i]));
        // The bare record stream, without the compound-file container, so record offsets can be
        // inspected directly.
        const QByteArray stream = sheet::ComposeWorkbookStream(s);

        const qsizetype at = recordAt(stream, 0x00FC);
        ASSERT_GE(at, 0);
        // In the first case this is 8 + 3 + 8210 = 8221 bytes, 3 short of the record's 8224-byte
        // limit. A pair needs 4 bytes, so it moves to the CONTINUE. In the second case the record
        // holds 8219 bytes and leaves 5.
        EXPECT_EQ(le16At(stream, at + 2), c.sstLength);
        const qsizetype next = at + 4 + le16At(stream, at + 2);
        ASSERT_EQ(le16At(stream, next), 0x003C);
        // Compared as hex strings, so a mismatch prints readable bytes.
        EXPECT_EQ(stream.mid(next + 4, c.continues.size()).toHex().toStdString(), c.continues.toHex().toStdString());
        // The last code unit in the shared-string record must not be the first half of a pair.
        EXPECT_FALSE(QChar(le16At(stream, next - 2)).isHighSurrogate());

        const Sheet back = sheet::ParseWorkbookStream(stream);
        for (int i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(back.cell(i + 1, 1).text, c.texts[i]) << i;
    }
}

TEST(SheetXls, TooManyRowsOrTooLongTextIsRefused)
{
    Sheet rows;
    // A row just past the limit makes ComposeXls throw.
    rows.setCell(sheet::kXlsMaxRows + 1, 1, Cell::Text(QStringLiteral("x")));
    EXPECT_THROW(sheet::ComposeXls(rows), SheetError);

    Sheet text;
    // 32768 characters are refused, while the round trip accepts 20000, so the length limit lies
    // between the two.
    text.setCell(1, 1, Cell::Text(QString(32768, QLatin1Char('x'))));
    EXPECT_THROW(sheet::ComposeXls(text), SheetError);
}

// Records that other programs write and we do not: RK and MULRK numbers, LABEL,
// formulas with their results, error cells, shared strings split over CONTINUE
// with a change of character width, rich and phonetic strings, embedded charts.
TEST(SheetXls, ReadsForeignRecords)
{
    // Shared strings: "plain"; "abcΩμ" split after "abc" with the rest wide;
    // a rich string whose runs land in the next CONTINUE; a phonetic string.
    QByteArray sst1 = u32le(6) + u32le(4);
    // Each string is a 16-bit character count, a flag byte and the characters. Flag 0 means one
    // byte per character, and 1 in the CONTINUE means two.
    sst1 += u16le(5) + QByteArray(1, 0) + "plain";
    // The count declares 5 characters but only "abc" follows, so the reader must take the
    // remaining two from the next CONTINUE.
    sst1 += u16le(5) + QByteArray(1, 0) + "abc";
    // The CONTINUE restarts with its own flag byte. Here it is 1, so the rest of the string is
    // read as 16-bit units: the width changes mid-string.
    QByteArray cont1 = QByteArray(1, 1) + u16le(0x3A9) + u16le(0x3BC);
    // Flag 0x08 adds a 16-bit run count, 2, before the characters. The two 4-byte runs follow the
    // text and fall into cont2, which is why it starts with 8 bytes.
    cont1 += u16le(4) + QByteArray(1, 0x08) + u16le(2) + "rich";
    QByteArray cont2 = u16le(0) + u16le(1) + u16le(2) + u16le(0); // two runs, no flag byte
    // Flag 0x04 adds a 32-bit size, 6, before the characters. The six 'z' bytes after "ext" must
    // be skipped, or the text would read wrong.
    cont2 += u16le(3) + QByteArray(1, 0x04) + u32le(6) + "ext" + QByteArray(6, 'z');

    QByteArray globals = rec(0x0809, bof(0x0005));
    // The offset of the sheet position inside the next record's data. It is patched once the
    // globals' length is known.
    const int boundsheetAt = globals.size() + 4;
    // A zero position placeholder comes first. The name length 2 and a narrow flag precede the
    // name "S1".
    globals += rec(0x0085, u32le(0) + QByteArray(1, 0) + QByteArray(1, 0) + QByteArray(1, 2) + QByteArray(1, 0) + "S1");
    globals += rec(0x00FC, sst1) + rec(0x003C, cont1) + rec(0x003C, cont2);
    globals += rec(0x000A, {});

    QByteArray ws = rec(0x0809, bof(0x0010));
    // Cells A1 to D1 hold shared-string indexes 0 to 3: one cell for each string in the table.
    for (uint32_t i = 0; i < 4; ++i)
        ws += rec(0x00FD, cellHead(0, uint16_t(i)) + u32le(i));
    // RK keeps the value in the upper 30 bits. Bit 1 set means an integer, and bit 0 set means
    // divide by 100. So (5 << 2) | 2 reads as 5, and (1250 << 2) | 3 as 1250 / 100 = 12.5.
    ws += rec(0x027E, cellHead(1, 0) + u32le((5u << 2) | 2));                    // integer 5
    ws += rec(0x027E, cellHead(1, 1) + u32le((uint32_t(1250) << 2) | 3));       // 12.50
    // MULRK gives the row, the first column, format and RK pairs, then the last column (3). The
    // second value's upper bits hold -4 >> 2 = -1, read as signed.
    ws += rec(0x00BD, u16le(1) + u16le(2) + u16le(15) + u32le((7u << 2) | 2) + u16le(15)
                          + u32le((uint32_t(-4) & ~3u) | 2) + u16le(3));            // 7, -1
    ws += rec(0x0203, cellHead(1, 4) + f64le(-1));
    // An inline string: length 2 and flag 1, then two 16-bit characters, with no shared table
    // involved.
    ws += rec(0x0204, cellHead(2, 0) + u16le(2) + QByteArray(1, 1) + u16le(0x65E5) + u16le(0x672C));
    // A value byte followed by a kind byte: 0 marks a boolean, 1 an error. Error code 0x07 reads
    // back as the text "#DIV/0!".
    ws += rec(0x0205, cellHead(2, 1) + QByteArray(1, 1) + QByteArray(1, 0));      // TRUE
    ws += rec(0x0205, cellHead(2, 2) + QByteArray(1, 0x07) + QByteArray(1, 1));   // #DIV/0!
    // Zero-filled fields after the formula result. Reading relies only on the cached result in
    // front of them.
    const QByteArray fmlaTail = u16le(0) + u32le(0) + u16le(0);
    // A first byte of 0 with 0xFFFF in the last two of the eight result bytes marks a string
    // result. Its text comes from the following 0x0207 record.
    ws += rec(0x0006, cellHead(2, 3) + QByteArray(1, 0) + QByteArray(5, 0) + u16le(0xFFFF) + fmlaTail);
    ws += rec(0x0207, u16le(4) + QByteArray(1, 0) + "made");
    // Kind byte 1 with the same 0xFFFF marker makes a boolean result. The third byte, 1, is TRUE.
    ws += rec(0x0006, cellHead(2, 4) + QByteArray(1, 1) + QByteArray(1, 0) + QByteArray(1, 1) + QByteArray(3, 0)
                          + u16le(0xFFFF) + fmlaTail);
    // Without the marker, the eight bytes are a plain double, here 2.
    ws += rec(0x0006, cellHead(2, 5) + f64le(2) + fmlaTail);
    ws += rec(0x0201, cellHead(9, 9)); // a formatted blank is no value
    // An embedded chart substream inside the sheet. Its number, at A9, must be skipped: cell(9, 1)
    // reads empty.
    ws += rec(0x0809, bof(0x0020)) + rec(0x0203, cellHead(8, 0) + f64le(99)) + rec(0x000A, {});
    ws += rec(0x000A, {});

    QByteArray stream = globals + ws;
    const uint32_t at = uint32_t(globals.size());
    // Points the sheet entry at the sheet's own BOF, which starts right after the globals.
    stream.replace(boundsheetAt, 4, u32le(at));

    const Sheet s = sheet::ParseWorkbookStream(stream);
    EXPECT_EQ(show(s.cell(1, 1)), "text:plain");
    EXPECT_EQ(show(s.cell(1, 2)), "text:abcΩμ");
    EXPECT_EQ(show(s.cell(1, 3)), "text:rich");
    EXPECT_EQ(show(s.cell(1, 4)), "text:ext");
    EXPECT_EQ(show(s.cell(2, 1)), "number:5");
    EXPECT_EQ(show(s.cell(2, 2)), "number:12.5");
    EXPECT_EQ(show(s.cell(2, 3)), "number:7");
    EXPECT_EQ(show(s.cell(2, 4)), "number:-1");
    EXPECT_EQ(show(s.cell(2, 5)), "number:-1");
    EXPECT_EQ(show(s.cell(3, 1)), "text:日本");
    EXPECT_EQ(show(s.cell(3, 2)), "bool:TRUE");
    EXPECT_EQ(show(s.cell(3, 3)), "text:#DIV/0!");
    EXPECT_EQ(show(s.cell(3, 4)), "text:made");
    EXPECT_EQ(show(s.cell(3, 5)), "bool:TRUE");
    EXPECT_EQ(show(s.cell(3, 6)), "number:2");
    EXPECT_EQ(show(s.cell(9, 1)), "empty");
    const auto used = s.usedRange();
    // Three rows by six columns: neither the blank at J10 nor the chart's number widens the used
    // range.
    EXPECT_EQ(used.rows(), 3);
    EXPECT_EQ(used.columns(), 6);

    // A cell that names a shared string the table does not hold.
    QByteArray bad = stream;
    // Inserted before the final 4-byte end record. Index 4 is the fifth string, but the table
    // holds four.
    bad.insert(bad.size() - 4, rec(0x00FD, cellHead(4, 0) + u32le(4)));
    EXPECT_THROW(sheet::ParseWorkbookStream(bad), SheetError);
}

// A number whose cell format shows a date or a time reads as a date, counted
// in days from 30 December 1899 whatever the workbook's date system; other
// numbers, and numbers no date can be, stay numbers.
TEST(SheetXls, NumbersInDateFormatsReadAsDates)
{
    const struct {
        const char* what;
        int format;         // the cell's number format
        const char* custom; // the workbook's own text for it, or none
        double value;
        std::string expected;
        bool from1904 = false;
    } cases[] = {
        {"General", 0, nullptr, 45293, "number:45293"},
        {"built-in short date", 14, nullptr, 45293, "date:45293"},
        {"built-in time", 20, nullptr, 0.5, "date:0.5"},
        {"built-in date and time", 22, nullptr, 45293.75, "date:45293.75"},
        {"built-in elapsed time", 46, nullptr, 0.75, "date:0.75"},
        {"built-in East Asian date", 57, nullptr, 45293, "date:45293"},
        {"built-in two decimals", 2, nullptr, 12.5, "number:12.5"},
        {"built-in percent", 9, nullptr, 0.5, "number:0.5"},
        {"day.month.year", 164, "dd\\.mm\\.yyyy", 45293, "date:45293"},
        {"time with a locale", 164, "[$-409]h:mm AM/PM", 0.25, "date:0.25"},
        {"elapsed hours", 164, "[h]:mm", 0.125, "date:0.125"},
        {"date, or text", 164, "yyyy-mm-dd;@", 45293, "date:45293"},
        {"colour", 164, "[Red]0.00;[Blue]-0.00", 12.5, "number:12.5"},
        {"quoted unit", 164, "0\" mm\"", 12, "number:12"},
        {"escaped letter", 164, "0\\d", 12, "number:12"},
        {"currency", 164, "[$\u20AC-407] #,##0.00", 12.5, "number:12.5"},
        {"accounting padding", 164, "_-* #,##0_-;-* #,##0_-;_-* \"-\"_-;_-@_-", 12, "number:12"},
        {"scientific", 164, "0.00E+00", 12, "number:12"},
        {"General by name", 164, "General", 12, "number:12"},
        {"the workbook's text in a built-in date's place", 14, "0.00", 45293, "number:45293"},
        {"first day of 1900", 14, nullptr, 1, "date:2"},
        {"last day of February 1900", 14, nullptr, 59, "date:60"},
        {"first day of March 1900", 14, nullptr, 61, "date:61"},
        {"negative number", 14, nullptr, -1, "number:-1"},
        {"past the year 9999", 14, nullptr, 2958466, "number:2958466"},
        {"first day of 1904 in the 1904 system", 14, nullptr, 0, "date:1462", true},
        {"a day in the 1904 system", 22, nullptr, 45293.5 - 1462, "date:45293.5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray globals = rec(0x0809, bof(0x0005));
        // Writing 1 selects the 1904 system for the from1904 cases.
        globals += rec(0x0022, u16le(c.from1904 ? 1 : 0));
        if (c.custom) {
            const QString text = QString::fromUtf8(c.custom);
            QByteArray chars;
            for (QChar ch : text)
                chars += u16le(ch.unicode());
            // The format number, the character count, a wide flag of 1, then the text in UTF-16.
            globals += rec(0x041E, u16le(uint16_t(c.format)) + u16le(uint16_t(text.size())) + QByteArray(1, 1) + chars);
        }
        // The only XF, number 0, points at the case's format, and the cell below uses XF 0.
        globals += rec(0x00E0, u16le(0) + u16le(uint16_t(c.format)) + QByteArray(16, 0)); // XF 0
        const int boundsheetAt = globals.size() + 4;
        globals += rec(0x0085, u32le(0) + QByteArray(2, 0) + QByteArray(1, 1) + QByteArray(1, 0) + "S");
        globals += rec(0x000A, {});
        // The number cell sits at row 0, column 0 with format index 0, so it reads back as cell(1,
        // 1).
        QByteArray stream = globals + rec(0x0809, bof(0x0010))
            + rec(0x0203, u16le(0) + u16le(0) + u16le(0) + f64le(c.value)) + rec(0x000A, {});
        // Dates read as days from 30 December 1899. 1 January 1900 is day 2, so values 1 to 59
        // move up by one and 61 stays 61. In the 1904 system 0 becomes 1462: two days plus four
        // years of 365 days.
        stream.replace(boundsheetAt, 4, u32le(uint32_t(globals.size())));
        EXPECT_EQ(show(sheet::ParseWorkbookStream(stream).cell(1, 1)), c.expected);
    }
}

TEST(SheetXls, RefusesWhatItCannotRead)
{
    // Neither text nor zero-filled bytes start with the compound-file signature.
    EXPECT_THROW(sheet::ParseXls(QByteArray("Find What,Replace With\r\n")), SheetError);
    EXPECT_THROW(sheet::ParseXls(QByteArray(4096, '\0')), SheetError);
    // A password-protected workbook and an Excel 95 one.
    QByteArray locked = rec(0x0809, bof(0x0005)) + rec(0x002F, QByteArray(6, 0)) + rec(0x000A, {});
    EXPECT_THROW(sheet::ParseWorkbookStream(locked), SheetError);
    // The same begin-record layout, but with version 0x0500.
    QByteArray biff5 = rec(0x0809, u16le(0x0500) + u16le(0x0005) + u32le(0)) + rec(0x000A, {});
    EXPECT_THROW(sheet::ParseWorkbookStream(biff5), SheetError);
}

// Each cut or damage that a workbook can suffer fails with its own reason.
// Random damage is the fuzz target's part.
TEST(SheetXls, DamagedWorkbooksFailWithTheirReason)
{
    Sheet s;
    // Wide texts growing by 7 characters a row make the shared strings spill into a CONTINUE. The
    // assertion below relies on this.
    for (int r = 1; r <= 40; ++r) {
        s.setCell(r, 1, Cell::Text(QStringLiteral("text %1 ").arg(r) + QString(r * 7, QChar(0x3A9))));
        s.setCell(r, 2, Cell::Boolean(r % 3 == 0));
        s.setCell(r, 3, Cell::Number(r));
    }
    const QByteArray stream = sheet::ComposeWorkbookStream(s);
    const QByteArray file = sheet::ComposeXls(s);
    const qsizetype sst = recordAt(stream, 0x00FC);
    const qsizetype continues = recordAt(stream, 0x003C);
    const qsizetype boundsheet = recordAt(stream, 0x0085);
    const qsizetype sheetStart = recordAt(stream, 0x0809, 1);
    const qsizetype firstText = recordAt(stream, 0x00FD);
    const qsizetype firstNumber = recordAt(stream, 0x0203);
    // The order assertion keeps each cut below meaningful: every offset it cuts at must lie past
    // the earlier ones.
    ASSERT_TRUE(sst > 0 && continues > sst && boundsheet > 0 && sheetStart > continues && firstText > sheetStart
                && firstNumber > firstText);

    // Overwrites bytes in a copy without changing its length.
    const auto changed = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray d = stream;
        d.replace(at, bytes.size(), bytes);
        return d;
    };
    const struct {
        const char* what;
        QByteArray stream;
        const char* says;
    } streams[] = {
        {"nothing", {}, "its workbook is empty"},
        {"cut inside the first record", stream.left(10), "a record runs past the end of the workbook"},
        {"cut before the sheet list", stream.left(boundsheet), "the workbook globals have no end"},
        {"cut inside the shared texts", stream.left(sst + 100), "a record runs past the end of the workbook"},
        {"cut where the shared texts go on", stream.left(continues), "a text runs past its record"},
        {"cut before the sheet", stream.left(sheetStart), "the workbook ends before its first sheet"},
        {"cut at a cell", stream.left(firstNumber), "the first sheet has no end"},
        {"cut inside a cell", stream.left(firstNumber + 9), "a record runs past the end of the workbook"},
        {"no sheet listed", changed(boundsheet, u16le(0x0086)), "the workbook has no sheet"},
        {"sheet listed at the wrong place", changed(boundsheet + 4, u32le(uint32_t(sheetStart + 20))),
         "the first sheet does not start where the workbook says"},
        {"shared text longer than its records", changed(sst + 12, u16le(0xFFFF)), "a text runs past its record"},
        {"cell naming a shared text that is not there", changed(firstText + 4 + 6, u32le(40)),
         "a cell refers to a missing shared text"},
        {"cell past the last column", changed(firstText + 4 + 2, u16le(256)), "a cell lies beyond the last column"},
        {"number cell without its number", changed(firstNumber + 2, u16le(4)).remove(firstNumber + 8, 10),
         "record 0x0203 is too short"},
    };
    for (const auto& c : streams) {
        SCOPED_TRACE(c.what);
        try {
            sheet::ParseWorkbookStream(c.stream);
            ADD_FAILURE() << "no error";
        } catch (const SheetError& e) {
            EXPECT_EQ(e.number(), SheetError::InvalidFormat);
            EXPECT_TRUE(e.description().contains(QLatin1String(c.says))) << e.description().toStdString();
        }
    }

    QByteArray renamed = file;
    const QByteArray name = QByteArray::fromHex("57006f0072006b0062006f006f006b00"); // "Workbook" in UTF-16
    ASSERT_GT(renamed.indexOf(name), 0);
    // Changing the first byte of the stream name leaves the container intact but without a
    // workbook stream.
    renamed[renamed.indexOf(name)] = 'X';
    const struct {
        const char* what;
        QByteArray file;
        const char* says;
    } files[] = {
        {"cut inside the compound file's header", file.left(511), "not an Excel 97-2003 workbook"},
        {"the header alone", file.left(512), "its compound file cannot be read"},
        {"cut in the middle", file.left(file.size() / 2), "its compound file cannot be read"},
        {"no workbook stream", renamed, "it holds no workbook"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.what);
        try {
            sheet::ParseXls(c.file);
            ADD_FAILURE() << "no error";
        } catch (const SheetError& e) {
            EXPECT_EQ(e.number(), SheetError::InvalidFormat);
            EXPECT_TRUE(e.description().contains(QLatin1String(c.says))) << e.description().toStdString();
        }
    }
}

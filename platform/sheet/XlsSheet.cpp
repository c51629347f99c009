// .xls list files: a BIFF8 "Workbook" stream inside an OLE2 compound file.
// libgsf handles the compound file; the BIFF8 records are ours. We write the
// smallest workbook that spreadsheet programs accept (one worksheet, shared
// strings, Boolean and number cells) and read the cell records of the first
// sheet of any BIFF8 workbook.
#include "sheet/Sheet.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

namespace sheet {

namespace {

// Record identifiers.
enum : uint16_t {
    // FORMULA cells carry their last result; a text result comes in a STRING record after it.
    rFORMULA = 0x0006,
    rFORMAT = 0x041E,
    rEOF = 0x000A,
    rFILEPASS = 0x002F,
    rFONT = 0x0031,
    rDATEMODE = 0x0022,
    // Continues the data of the record before it when that data exceeds one record.
    rCONTINUE = 0x003C,
    rWINDOW1 = 0x003D,
    rCODEPAGE = 0x0042,
    rBOUNDSHEET = 0x0085,
    rMULRK = 0x00BD,
    rRSTRING = 0x00D6,
    rXF = 0x00E0,
    rSST = 0x00FC,
    rLABELSST = 0x00FD,
    rEXTSST = 0x00FF,
    rDIMENSIONS = 0x0200,
    rNUMBER = 0x0203,
    rLABEL = 0x0204,
    rBOOLERR = 0x0205,
    // Text result of the FORMULA record just before it.
    rSTRING = 0x0207,
    rWINDOW2 = 0x023E,
    rRK = 0x027E,
    rSTYLE = 0x0293,
    rBOF = 0x0809,
};

// Largest data size of one record; longer shared-string data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;
// Longest text of one cell; ComposeWorkbookStream refuses longer ones as an Overflow.
constexpr int kMaxCellText = 32767;
// XF index of text and number cells: the sixteenth XF written, after the Normal style and fourteen
// more style XFs.
constexpr uint16_t kCellXf = 15;
// Boolean cells carry the TRUE/FALSE number format, as LibreOffice writes its own
// Boolean cells; Excel shows them as TRUE or FALSE whatever the format.
constexpr uint16_t kBooleanXf = 16;
// The FORMAT record and the Boolean XF both use this index.
constexpr uint16_t kBooleanFormat = 164; // the first index for formats of the file's own

// Every damage report is an InvalidFormat error with one common prefix.
[[noreturn]] void damaged(const QString& why)
{
    throw SheetError(SheetError::InvalidFormat, QStringLiteral("The .xls file is damaged: ") + why);
}

// Discards the message so that libgsf warnings do not reach the log.
void quietLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// call_once makes the library setup and handler registration happen once, even when the first
// reads and writes run on several threads.
void ensureGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged compound file makes libgsf print assertion failures before
        // it gives up; the reader reports the damage as its own error instead.
        g_log_set_handler("libgsf:msole",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), quietLog,
                          nullptr);
    });
}

// Deleter that accepts null, so GPtr can hold a failed creation and still be destroyed.
struct GObjectUnref {
    void operator()(void* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Little-endian values from raw bytes (shifts, so no alignment or aliasing concerns).
uint16_t le16(const char* p)
{
    // Byte by byte, so that any address and either host byte order give the same value.
    return static_cast<uint16_t>(static_cast<uchar>(p[0]) | (static_cast<uchar>(p[1]) << 8));
}
uint32_t le32(const char* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }
uint64_t le64(const char* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

// ---------------------------------------------------------------- writing

class Bytes {
public:
    // Output buffer that every writer below appends to, least significant byte first.
    QByteArray b;
    void u8(uint8_t v) { b.append(static_cast<char>(v)); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v & 0xFFFF));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u32(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
        u32(static_cast<uint32_t>(bits >> 32));
    }
    // A string with an 8-bit length, as sheet and font names are stored.
    void shortString(const QString& s)
    {
        // The length is the count of UTF-16 units, stored in one byte.
        u8(static_cast<uint8_t>(s.size()));
        chars(s, needsWide(s));
    }
    void chars(QStringView s, bool wide)
    {
        // Flag byte 1 for two-byte characters, 0 for one byte each.
        u8(wide ? 1 : 0);
        charData(s, wide);
    }
    void charData(QStringView s, bool wide)
    {
        // Narrow output keeps only the low byte of each character, so callers choose wide whenever
        // needsWide finds one above 0xFF.
        for (QChar c : s) {
            if (wide)
                u16(c.unicode());
            else
                u8(static_cast<uint8_t>(c.unicode()));
        }
    }
    static bool needsWide(QStringView s)
    {
        return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 0xFF; });
    }
};

// A 4-byte header of identifier and data length, then the data.
void record(QByteArray& out, uint16_t id, const QByteArray& data)
{
    Bytes h;
    h.u16(id);
    h.u16(static_cast<uint16_t>(data.size()));
    out += h.b;
    out += data;
}

// The type is 0x0005 for workbook globals and 0x0010 for a worksheet, as written by
// ComposeWorkbookStream and checked by the readers.
QByteArray bof(uint16_t type)
{
    Bytes d;
    d.u16(0x0600); // BIFF8
    d.u16(type);
    d.u16(0x0DBB); // build
    d.u16(0x07CC); // year
    d.u32(0);      // history flags
    d.u32(0x06);   // lowest BIFF version that reads every record
    return d.b;
}

QByteArray font()
{
    Bytes d;
    d.u16(200);    // 10 pt in twips
    d.u16(0);      // no italic, strike-out ...
    d.u16(0x7FFF); // system window text colour
    d.u16(400);    // normal weight
    d.u16(0);      // no escapement
    d.u8(0);       // no underline
    d.u8(0);       // family
    d.u8(0);       // character set
    d.u8(0);
    d.shortString(QStringLiteral("Arial"));
    return d.b;
}

// typeProt is 0xFFF5 for the style XFs and 0x0001 for the two cell XFs; usedAttributes marks which
// attribute groups this XF sets itself.
QByteArray xf(uint16_t typeProt, uint8_t usedAttributes, uint16_t numberFormat = 0)
{
    Bytes d;
    d.u16(0);         // font 0
    d.u16(numberFormat);
    d.u16(typeProt);  // locked; style or cell XF; parent
    d.u8(0x20);       // general alignment, bottom
    d.u8(0);          // no rotation
    d.u8(0);          // no indent
    d.u8(usedAttributes);
    d.u32(0);         // no borders
    d.u32(0);
    d.u16(0x20C0);    // default pattern colours
    return d.b;
}

// Where a string's header starts, for the EXTSST record: its offset in the whole stream, and its
// offset within its record counting the 4-byte header.
struct SstBucket {
    uint32_t streamPos;
    uint16_t recordOffset;
};

// Writes the shared strings as SST and CONTINUE records. A string's header and
// first character always share a record; when the characters run on, the
// CONTINUE starts with the repeated compression flag. A record never ends
// between the two halves of a pair: other readers refuse the workbook then.
void writeSst(QByteArray& stream, const std::vector<QString>& strings, uint32_t total, int bucketSize,
              std::vector<SstBucket>& buckets)
{
    // `cur` collects the data of the record being built, and `curStart` is the stream offset where
    // its header will go; flush writes it and starts a CONTINUE.
    Bytes cur;
    uint16_t curId = rSST;
    qsizetype curStart = stream.size();
    auto flush = [&](uint16_t nextId) {
        record(stream, curId, cur.b);
        cur.b.clear();
        curId = nextId;
        curStart = stream.size();
    };

    cur.u32(total);
    cur.u32(static_cast<uint32_t>(strings.size()));
    for (size_t k = 0; k < strings.size(); ++k) {
        const QString& s = strings[k];
        const bool wide = Bytes::needsWide(s);
        const int charSize = wide ? 2 : 1;
        // A string that opens with a surrogate pair needs both halves in the record that holds its
        // header, so two characters are reserved instead of one.
        const int firstChar = s.isEmpty() ? 0 : (s.size() > 1 && s[0].isHighSurrogate() ? 2 : 1);
        // Three header bytes (16-bit length and the flag) plus the first character must fit, or
        // the string starts in a new CONTINUE.
        const int need = 3 + firstChar * charSize;
        if (cur.b.size() + need > kMaxRecordData)
            flush(rCONTINUE);
        // A bucket is taken after any flush, so its offsets point at the record that really holds
        // the string header.
        if (k % static_cast<size_t>(bucketSize) == 0)
            buckets.push_back({static_cast<uint32_t>(curStart + 4 + cur.b.size()),
                               static_cast<uint16_t>(4 + cur.b.size())});
        cur.u16(static_cast<uint16_t>(s.size()));
        cur.u8(wide ? 1 : 0);
        qsizetype pos = 0;
        while (pos < s.size()) {
            // Room is counted in characters: bytes left divided by 1 or 2.
            const qsizetype room = (kMaxRecordData - cur.b.size()) / charSize;
            if (room == 0) {
                flush(rCONTINUE);
                // A CONTINUE that carries on the characters opens with the string's compression
                // flag again.
                cur.u8(wide ? 1 : 0);
                continue;
            }
            qsizetype take = std::min(room, s.size() - pos);
            // Taking one fewer keeps the high surrogate for the next record. With room for 1
            // character that happens to be a high surrogate, take becomes 0 and the record is
            // flushed instead.
            if (pos + take < s.size() && s[pos + take - 1].isHighSurrogate()) {
                if (--take == 0) {
                    flush(rCONTINUE);
                    cur.u8(wide ? 1 : 0);
                    continue;
                }
            }
            cur.charData(QStringView(s).mid(pos, take), wide);
            pos += take;
        }
    }
    // Writes the last record, which is never empty because it holds at least the SST header.
    flush(rCONTINUE);
}

// ---------------------------------------------------------------- reading

struct Record {
    uint16_t id;
    qsizetype pos; // first data byte
    qsizetype len;
};

class RecordReader {
public:
    explicit RecordReader(const QByteArray& s) : mData(s.constData()), mSize(s.size()) {}


    // Both the 4-byte header and the data it claims must lie inside the stream, or the workbook is
    // damaged.
    Record at(qsizetype offset) const
    {
        if (offset < 0 || offset + 4 > mSize)
            damaged(QStringLiteral("a record runs past the end of the workbook"));
        const char* p = mData + offset;
        Record r{le16(p), offset + 4, le16(p + 2)};
        if (r.pos + r.len > mSize)
            damaged(QStringLiteral("a record runs past the end of the workbook"));
        return r;
    }
    Record next(const Record& r) const { return at(r.pos + r.len); }
    // True when at least a header's worth of bytes follows this record; at() then checks its data.
    bool hasNext(const Record& r) const { return r.pos + r.len + 4 <= mSize; }

    // Each read checks that the offset lies inside this record's data, so a short record is
    // reported as damage instead of reading its neighbour.
    uint8_t u8(const Record& r, qsizetype off) const
    {
        need(r, off + 1);
        return static_cast<uint8_t>(mData[r.pos + off]);
    }
    uint16_t u16(const Record& r, qsizetype off) const
    {
        need(r, off + 2);
        return le16(mData + r.pos + off);
    }
    uint32_t u32(const Record& r, qsizetype off) const
    {
        need(r, off + 4);
        return le32(mData + r.pos + off);
    }
    double f64(const Record& r, qsizetype off) const
    {
        need(r, off + 8);
        const uint64_t bits = le64(mData + r.pos + off);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }

    // The record's data and that of the CONTINUE records after it.
    std::vector<Record> withContinues(const Record& r, Record& last) const
    {
        // `last` ends as the final CONTINUE (or `r` itself), so the caller can go on from there.
        std::vector<Record> segs{r};
        last = r;
        while (hasNext(last)) {
            const Record n = next(last);
            if (n.id != rCONTINUE)
                break;
            segs.push_back(n);
            last = n;
        }
        return segs;
    }

    const char* data() const { return mData; }
    qsizetype size() const { return mSize; }

private:
    static void need(const Record& r, qsizetype end)
    {
        if (end > r.len)
            damaged(QStringLiteral("record 0x%1 is too short").arg(r.id, 4, 16, QLatin1Char('0')));
    }
    const char* mData;
    qsizetype mSize;
};

// Reads across a record and its CONTINUE records as one run of bytes, except
// that character data split by a CONTINUE starts again with a compression flag.
class SegmentReader {
public:
    // `skip` starts that far into the first segment, past fixed fields such as a cell's row,
    // column and XF.
    SegmentReader(const char* data, std::vector<Record> segs, qsizetype skip = 0)
        : mData(data), mSegs(std::move(segs)), mOff(skip)
    {
    }

    bool atEnd()
    {
        // Moves on to the next segment once the current one is used up; for plain fields no flag
        // byte is expected at the boundary.
        settle();
        return mSeg >= mSegs.size();
    }
    uint8_t u8()
    {
        settle();
        if (mSeg >= mSegs.size())
            damaged(QStringLiteral("a text runs past its record"));
        return static_cast<uint8_t>(mData[mSegs[mSeg].pos + mOff++]);
    }
    uint16_t u16()
    {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    // Walks across segments until n bytes are passed; running out first is damage.
    void skip(uint64_t n)
    {
        while (n > 0) {
            settle();
            if (mSeg >= mSegs.size())
                damaged(QStringLiteral("a text runs past its record"));
            const uint64_t avail = static_cast<uint64_t>(mSegs[mSeg].len - mOff);
            const uint64_t take = std::min(avail, n);
            mOff += static_cast<qsizetype>(take);
            n -= take;
        }
    }
    // An unformatted or formatted BIFF8 string: 16-bit length, flags, options.
    QString string()
    {
        const uint16_t cch = u16();
        const uint8_t flags = u8();
        // Flag 0x08 adds a count of formatting runs of 4 bytes each, and flag 0x04 adds the size
        // of extended data; both follow the characters and are skipped.
        const uint16_t runs = (flags & 0x08) ? u16() : 0;
        const uint32_t ext = (flags & 0x04) ? u32() : 0;
        QString s = chars(cch, flags & 0x01);
        skip(uint64_t(runs) * 4);
        skip(ext);
        return s;
    }

private:
    void settle()
    {
        while (mSeg < mSegs.size() && mOff >= mSegs[mSeg].len) {
            ++mSeg;
            mOff = 0;
        }
    }
    QString chars(qsizetype cch, bool wide)
    {
        QString out;
        out.reserve(cch);
        qsizetype left = cch;
        while (left > 0) {
            // Within characters, each new segment starts with a flag byte, and the width can
            // change from one segment to the next.
            if (mSeg < mSegs.size() && mOff >= mSegs[mSeg].len) {
                ++mSeg;
                mOff = 0;
                if (mSeg >= mSegs.size())
                    break;
                wide = u8() & 0x01;
                continue;
            }
            if (mSeg >= mSegs.size())
                break;
            const qsizetype avail = mSegs[mSeg].len - mOff;
            // Wide characters take two bytes, so one stray byte left in a segment gives take 0,
            // which means a character is split.
            const qsizetype take = std::min(left, wide ? avail / 2 : avail);
            if (take == 0)
                damaged(mSeg + 1 < mSegs.size() ? QStringLiteral("a text character is split")
                                                : QStringLiteral("a text runs past its record"));
            const char* p = mData + mSegs[mSeg].pos + mOff;
            for (qsizetype i = 0; i < take; ++i) {
                if (wide)
                    out += QChar(le16(p + 2 * i));
                else
                    out += QChar(static_cast<uchar>(p[i]));
            }
            mOff += wide ? take * 2 : take;
            left -= take;
        }
        // The segments ran out before all the characters counted in the header were read.
        if (left > 0)
            damaged(QStringLiteral("a text runs past its record"));
        return out;
    }

    const char* mData;
    std::vector<Record> mSegs;
    size_t mSeg = 0;
    qsizetype mOff = 0;
};

// Bit 1 marks a signed 30-bit integer, shifted down arithmetically; otherwise the upper 30 bits
// form the high half of a double. Bit 0 divides by 100: 0x0A gives 2, and 0x0B gives 0.02.
double rkValue(uint32_t rk)
{
    double v;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    if (rk & 0x01)
        v /= 100.0;
    return v;
}

// Each code becomes its error text, and any code not listed reads as #N/A.
QString errorText(uint8_t code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    }
    return QStringLiteral("#N/A");
}

// True when a number format shows a date or a time: a day, month, year, hour,
// minute or second outside quoted text, escaped characters and brackets (a
// colour, a currency or a locale), or an elapsed time such as [h].
bool isDateFormat(QStringView f)
{
    // Walks the format once: an unclosed quote or bracket ends the search with false, and a letter
    // counts only outside quotes, escapes and brackets.
    for (qsizetype i = 0; i < f.size(); ++i) {
        switch (f[i].unicode()) {
        case u'"': {
            const qsizetype end = f.indexOf(u'"', i + 1);
            if (end < 0)
                return false;
            i = end;
            continue;
        }
        case u'\\':
        case u'_':
        // Skips the character after the escape, fill or padding mark, so "\d" or "_m" is not taken
        // for a date.
        case u'*': ++i; continue; // the next character is literal text or padding
        case u'[': {
            const qsizetype end = f.indexOf(u']', i + 1);
            if (end < 0)
                return false;
            const QStringView inside = f.mid(i + 1, end - i - 1);
            // Brackets holding only h, m or s are an elapsed time such as [h] or [mm]; others such
            // as [Red] are skipped, so "[Red]0.00" is not a date.
            if (!inside.isEmpty() && std::all_of(inside.begin(), inside.end(), [](QChar c) {
                    const char16_t l = c.toLower().unicode();
                    return l == u'h' || l == u'm' || l == u's';
                }))
                return true;
            i = end;
            continue;
        }
        default: break;
        }
        switch (f[i].toLower().unicode()) {
        case u'd':
        case u'm':
        case u'y':
        case u'h':
        case u's': return true;
        default: break;
        }
    }
    return false;
}

// The built-in formats that show dates and times (those of East Asian
// versions included), for the indexes that the workbook does not define.
bool isBuiltinDateFormat(uint16_t index)
{
    // Used only for format indexes that no FORMAT record of the workbook defines.
    return (index >= 14 && index <= 22) || (index >= 27 && index <= 36) || (index >= 45 && index <= 47)
        || (index >= 50 && index <= 58);
}

// Which cell formats (XF records, by index) show numbers as dates, and the date
// system of the workbook.
struct DateFormats {
    std::vector<bool> xfIsDate;
    bool from1904 = false;

    // A number cell in the cell format `xf`: a date when the format shows one
    // and the number is a day between 1900 (or 1904) and 9999.
    Cell number(uint16_t xf, double v) const
    {
        // An XF index past the known XF records gives a plain number.
        if (xf >= xfIsDate.size() || !xfIsDate[xf])
            return Cell::Number(v);
        constexpr double kLastDay = 2958465; // 31 December 9999
        // Days from 30 December 1899. The 1900 system counts a 29 February
        // 1900 that never was, so its days before March are one short.
        const double days = from1904 ? v + 1462 : (v >= 1 && v < 60 ? v + 1 : v);
        // The inverted tests also send NaN to the number branch, together with negative values and
        // days past 9999.
        if (!(v >= 0) || !(days < kLastDay + 1))
            return Cell::Number(v); // no date: it reads as its number
        return Cell::Date(days);
    }
};

// Where the cells of the first sheet go. Cells past the column limit (0: none)
// are not kept; a non-empty one still counts in the used range.
struct CellSink {
    Sheet& sheet;
    int columnLimit;

    // Columns at or past 256 are damage even when they lie past the limit; kept cells move to the
    // 1-based addresses of Sheet.
    void put(uint16_t row, uint16_t col, Cell c) const
    {
        if (col >= kXlsMaxColumns)
            damaged(QStringLiteral("a cell lies beyond the last column"));
        if (columnLimit > 0 && col >= columnLimit) {
            if (!c.isEmpty())
                sheet.noteCellNotKept(row + 1, col + 1);
            return;
        }
        sheet.setCell(row + 1, col + 1, std::move(c));
    }
};

std::vector<QString> readSst(const RecordReader& rr, const Record& sst, Record& last)
{
    // The first count, of references, is not needed; a list shorter than the unique count is
    // accepted, and a LABELSST index past it is refused later.
    SegmentReader r(rr.data(), rr.withContinues(sst, last));
    r.u32(); // references in the workbook
    const uint32_t unique = r.u32();
    std::vector<QString> strings;
    // Never trust the count for the allocation: each string takes 3 bytes at least.
    strings.reserve(std::min<size_t>(unique, static_cast<size_t>(rr.size() / 3)));
    for (uint32_t k = 0; k < unique && !r.atEnd(); ++k)
        strings.push_back(r.string());
    return strings;
}

void readWorksheet(const RecordReader& rr, qsizetype offset, const std::vector<QString>& sst,
                   const DateFormats& formats, const CellSink& out)
{
    // Also covers an offset past the end, which at() would only report as a generic short record.
    if (offset >= rr.size())
        damaged(QStringLiteral("the workbook ends before its first sheet"));
    Record r = rr.at(offset);
    if (r.id != rBOF || rr.u16(r, 2) != 0x0010)
        damaged(QStringLiteral("the first sheet does not start where the workbook says"));

    // BOF and EOF nest, so records of embedded charts are passed over and only the sheet's own EOF
    // ends it.
    int depth = 1;
    // A FORMULA with a text result leaves its address here for the STRING record that follows.
    bool pendingString = false;
    uint16_t pendingRow = 0, pendingCol = 0;
    while (rr.hasNext(r)) {
        r = rr.next(r);
        switch (r.id) {
        case rBOF: ++depth; continue;
        case rEOF:
            if (--depth == 0)
                return;
            continue;
        default: break;
        }
        if (depth != 1)
            continue; // an embedded chart

        switch (r.id) {
        case rLABELSST: {
            // LABELSST data: row at 0, column at 2, XF at 4, shared-string index at 6.
            const uint32_t i = rr.u32(r, 6);
            if (i >= sst.size())
                damaged(QStringLiteral("a cell refers to a missing shared text"));
            out.put(rr.u16(r, 0), rr.u16(r, 2), Cell::Text(sst[i]));
            break;
        }
        case rLABEL:
        case rRSTRING: {
            Record last;
            // The text starts after row, column and XF, and may run on into CONTINUE records.
            SegmentReader sr(rr.data(), rr.withContinues(r, last), 6);
            out.put(rr.u16(r, 0), rr.u16(r, 2), Cell::Text(sr.string()));
            // Resuming after the last CONTINUE keeps those records from being read as records of
            // their own.
            r = last;
            break;
        }
        case rNUMBER: out.put(rr.u16(r, 0), rr.u16(r, 2), formats.number(rr.u16(r, 4), rr.f64(r, 6))); break;
        case rRK: out.put(rr.u16(r, 0), rr.u16(r, 2), formats.number(rr.u16(r, 4), rkValue(rr.u32(r, 6)))); break;
        case rMULRK: {
            const uint16_t row = rr.u16(r, 0);
            const uint16_t first = rr.u16(r, 2);
            // After row and first column come 6-byte entries of XF and RK value, then a 2-byte
            // last column: a length of 18 holds two cells.
            const qsizetype n = (r.len - 6) / 6;
            for (qsizetype k = 0; k < n; ++k) {
                const int col = first + static_cast<int>(k);
                // Rejects a column that wraps past 16 bits; put then refuses anything from 256 on.
                if (col > 0xFFFF)
                    damaged(QStringLiteral("a cell lies beyond the last column"));
                out.put(row, static_cast<uint16_t>(col),
                        formats.number(rr.u16(r, 4 + k * 6), rkValue(rr.u32(r, 4 + k * 6 + 2))));
            }
            break;
        }
        case rBOOLERR: {
            const uint8_t value = rr.u8(r, 6);
            const bool isError = rr.u8(r, 7) != 0;
            out.put(rr.u16(r, 0), rr.u16(r, 2),
                isError ? Cell::Text(errorText(value)) : Cell::Boolean(value != 0));
            break;
        }
        case rFORMULA: {
            // A formula cell counts as the value it last computed.
            const uint16_t row = rr.u16(r, 0), col = rr.u16(r, 2);
            // The 8 result bytes from offset 6 hold a double unless their top 16 bits are 0xFFFF;
            // then byte 6 tells the kind: 0 text in the next STRING, 1 Boolean, 2 error, and other
            // values empty text.
            if (rr.u16(r, 12) != 0xFFFF) {
                out.put(row, col, formats.number(rr.u16(r, 4), rr.f64(r, 6)));
                break;
            }
            switch (rr.u8(r, 6)) {
            case 0:
                pendingString = true;
                pendingRow = row;
                pendingCol = col;
                break;
            case 1: out.put(row, col, Cell::Boolean(rr.u8(r, 8) != 0)); break;
            case 2: out.put(row, col, Cell::Text(errorText(rr.u8(r, 8)))); break;
            default: break; // empty text
            }
            break;
        }
        case rSTRING: {
            Record last;
            SegmentReader sr(rr.data(), rr.withContinues(r, last));
            const QString s = sr.string();
            r = last;
            // A STRING with no FORMULA waiting for it is read but not kept.
            if (pendingString)
                out.put(pendingRow, pendingCol, Cell::Text(s));
            pendingString = false;
            break;
        }
        default: break;
        }
    }
    // Records ran out before the sheet's closing EOF.
    damaged(QStringLiteral("the first sheet has no end"));
}

} // namespace

// ---------------------------------------------------------------- public

QByteArray ComposeWorkbookStream(const Sheet& data)
{
    const int rows = data.rowExtent();
    const int columns = data.columnExtent();
    if (rows > kXlsMaxRows)
        throw SheetError(SheetError::Overflow,
                         QStringLiteral("An .xls sheet holds at most %1 rows; the list needs %2")
                             .arg(kXlsMaxRows)
                             .arg(rows));
    if (columns > kXlsMaxColumns)
        throw SheetError(SheetError::Overflow, QStringLiteral("An .xls sheet holds at most 256 columns"));

    // Shared strings, in first-use order, and the string of each text cell in cell order.
    std::vector<QString> strings;
    // The shared-string index of each text cell, in the same row and column order that the cell
    // loop below uses to take them one by one.
    std::vector<uint32_t> cellStrings;
    QHash<QString, uint32_t> index;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            const Cell& cell = data.cell(r, c);
            if (cell.type != Cell::Type::Text)
                continue;
            if (cell.text.size() > kMaxCellText)
                throw SheetError(SheetError::Overflow,
                                 QStringLiteral("An .xls cell holds at most 32,767 characters (row %1, column %2)")
                                     .arg(r)
                                     .arg(c));
            // Equal texts share one entry, so a flag word repeated down a column is stored once.
            auto it = index.constFind(cell.text);
            if (it == index.constEnd()) {
                it = index.insert(cell.text, static_cast<uint32_t>(strings.size()));
                strings.push_back(cell.text);
            }
            cellStrings.push_back(it.value());
        }
    // The total counts every text cell, while the SST also gives the count of unique strings.
    const uint32_t total = static_cast<uint32_t>(cellStrings.size());
    qsizetype textBytes = 0;
    // Three header bytes plus two bytes per character is the most a string can take.
    for (const auto& t : strings)
        textBytes += 3 + 2 * t.size();

    QByteArray s;
    // Room for the globals, the strings with a record header per 8224 bytes, and 18 bytes for each
    // cell, the size of the largest cell record.
    s.reserve(8192 + textBytes + textBytes / kMaxRecordData * 5 + qsizetype(rows) * columns * 18);
    record(s, rBOF, bof(0x0005));
    {
        Bytes d;
        // 1200 marks the workbook's text as UTF-16.
        d.u16(1200); // text is UTF-16
        record(s, rCODEPAGE, d.b);
    }
    {
        Bytes d;
        d.u16(360);
        d.u16(270);
        d.u16(14940);
        d.u16(9150);
        d.u16(0x0038); // scroll bars and sheet tabs shown
        d.u16(0);      // active sheet
        d.u16(0);      // first visible tab
        d.u16(1);      // selected sheets
        d.u16(600);    // tab bar width ratio
        record(s, rWINDOW1, d.b);
    }
    {
        Bytes d;
        d.u16(0); // dates count from 1900
        record(s, rDATEMODE, d.b);
    }
    // Four identical font records, all 10-point Arial.
    for (int i = 0; i < 4; ++i)
        record(s, rFONT, font());
    {
        // Sections for positive, negative and zero values: any non-zero number shows TRUE and zero
        // shows FALSE.
        const QString booleanFormat = QStringLiteral("\"TRUE\";\"TRUE\";\"FALSE\"");
        Bytes d;
        d.u16(kBooleanFormat);
        d.u16(static_cast<uint16_t>(booleanFormat.size()));
        d.chars(booleanFormat, false);
        record(s, rFORMAT, d.b);
    }
    // XF 0 is the Normal style, which the STYLE record below names.
    record(s, rXF, xf(0xFFF5, 0x00)); // Normal style
    for (int i = 1; i < 15; ++i)
        record(s, rXF, xf(0xFFF5, 0xF4));
    record(s, rXF, xf(0x0001, 0x00));                 // text and number cells
    record(s, rXF, xf(0x0001, 0x04, kBooleanFormat)); // Boolean cells
    {
        Bytes d;
        d.u16(0x8000); // built-in style on XF 0
        d.u8(0);       // Normal
        d.u8(0xFF);
        record(s, rSTYLE, d.b);
    }
    // Where BOUNDSHEET's sheet-offset field lands in the stream: past this record's 4-byte header.
    qsizetype sheetOffsetAt;
    {
        Bytes d;
        d.u32(0); // sheet offset, filled in below
        d.u8(0);  // visible
        d.u8(0);  // worksheet
        d.shortString(QStringLiteral("Sheet1"));
        sheetOffsetAt = s.size() + 4;
        record(s, rBOUNDSHEET, d.b);
    }
    {
        // Buckets hold at least 8 strings and grow so that about 128 buckets cover all strings:
        // 1000 strings give 8, and 5000 strings give 40, making 125 buckets.
        const int bucketSize = std::max<int>(8, static_cast<int>(strings.size() / 128) + 1);
        std::vector<SstBucket> buckets;
        writeSst(s, strings, total, bucketSize, buckets);
        Bytes d;
        d.u16(static_cast<uint16_t>(bucketSize));
        for (const auto& b : buckets) {
            d.u32(b.streamPos);
            d.u16(b.recordOffset);
            d.u16(0);
        }
        record(s, rEXTSST, d.b);
    }
    record(s, rEOF, {});

    // The sheet starts right after the globals' EOF; that offset is now known and is patched into
    // BOUNDSHEET byte by byte.
    const uint32_t sheetOffset = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i)
        s[sheetOffsetAt + i] = static_cast<char>((sheetOffset >> (8 * i)) & 0xFF);

    record(s, rBOF, bof(0x0010));
    const UsedRange used = data.usedRange();
    {
        Bytes d;
        // Row and column bounds are written 0-based first and one past the last: rows 1 to 3 give
        // 0 and 3.
        d.u32(used.isEmpty() ? 0 : static_cast<uint32_t>(used.firstRow - 1));
        d.u32(used.isEmpty() ? 0 : static_cast<uint32_t>(used.lastRow));
        d.u16(used.isEmpty() ? 0 : static_cast<uint16_t>(used.firstColumn - 1));
        d.u16(used.isEmpty() ? 0 : static_cast<uint16_t>(used.lastColumn));
        d.u16(0);
        record(s, rDIMENSIONS, d.b);
    }
    {
        Bytes d;
        d.u16(0x06B6); // grid, headers, zeros, outline symbols; selected, shown
        d.u16(0);
        d.u16(0);
        d.u16(0x40); // automatic grid colour
        d.u16(0);
        d.u16(0);
        d.u16(0);
        d.u32(0);
        record(s, rWINDOW2, d.b);
    }
    size_t nextString = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            const Cell& cell = data.cell(r, c);
            if (cell.isEmpty())
                continue;
            // Cell records go straight into the stream: there are many of them.
            uchar rec[4 + 14];
            const auto put16 = [&rec](int at, uint16_t v) {
                rec[at] = static_cast<uchar>(v & 0xFF);
                rec[at + 1] = static_cast<uchar>(v >> 8);
            };
            put16(4, static_cast<uint16_t>(r - 1));
            put16(6, static_cast<uint16_t>(c - 1));
            put16(8, kCellXf);
            int len = 0;
            switch (cell.type) {
            case Cell::Type::Text: {
                // The cells come in the same order as when cellStrings was filled, so the next
                // index is this cell's.
                const uint32_t i = cellStrings[nextString++];
                put16(0, rLABELSST);
                // The 32-bit shared-string index is written as two halves, low half first.
                put16(10, static_cast<uint16_t>(i & 0xFFFF));
                put16(12, static_cast<uint16_t>(i >> 16));
                len = 10;
                break;
            }
            case Cell::Type::Boolean:
                put16(0, rBOOLERR);
                // The Boolean XF overrides the cell XF, so the value shows as TRUE or FALSE.
                put16(8, kBooleanXf);
                rec[10] = cell.boolean ? 1 : 0;
                rec[11] = 0; // a Boolean, not an error
                len = 8;
                break;
            case Cell::Type::Number: {
                uint64_t bits;
                std::memcpy(&bits, &cell.number, 8);
                put16(0, rNUMBER);
                // The double's bits go out as four 16-bit pieces, least significant first.
                for (int k = 0; k < 4; ++k)
                    put16(10 + 2 * k, static_cast<uint16_t>(bits >> (16 * k)));
                len = 14;
                break;
            }
            case Cell::Type::Empty: break;
            }
            put16(2, static_cast<uint16_t>(len));
            // Header and data are appended together: 4 bytes plus the length set for the cell's
            // kind.
            s.append(reinterpret_cast<const char*>(rec), 4 + len);
        }
    record(s, rEOF, {});
    return s;
}

Sheet ParseWorkbookStream(const QByteArray& stream, int columnLimit)
{
    // Fewer than 8 bytes cannot hold a BOF header with its version and type.
    if (stream.size() < 8)
        damaged(QStringLiteral("its workbook is empty"));
    RecordReader rr(stream);
    Record r = rr.at(0);
    if (r.id != rBOF)
        damaged(QStringLiteral("the workbook does not start with a BOF record"));
    // 0x0600 is the BIFF8 version that bof() writes; other versions are refused as unsupported
    // rather than damaged.
    if (rr.u16(r, 0) != 0x0600)
        throw SheetError(SheetError::InvalidFormat,
                         QStringLiteral("Only Excel 97-2003 workbooks (BIFF8) can be read from an .xls file"));
    if (rr.u16(r, 2) != 0x0005)
        damaged(QStringLiteral("the workbook does not start with its globals"));

    std::vector<QString> sst;
    DateFormats dates;
    std::vector<uint16_t> xfFormats; // the number format of each XF record
    QHash<uint16_t, bool> definedFormats; // the workbook's own formats: shows a date
    bool haveSheet = false;
    uint32_t sheetOffset = 0;
    uint8_t sheetType = 0;
    bool ended = false;
    // Reads only the globals up to their EOF, collecting the first sheet's position, the shared
    // strings, the date system and the formats.
    while (rr.hasNext(r)) {
        r = rr.next(r);
        if (r.id == rEOF) {
            ended = true;
            break;
        }
        switch (r.id) {
        case rFILEPASS:
            throw SheetError(SheetError::InvalidFormat, QStringLiteral("The .xls workbook is password-protected"));
        case rBOUNDSHEET:
            // Only the first sheet counts: its stream offset is at 0 and its type in byte 5, where
            // 0 is a worksheet.
            if (!haveSheet) {
                haveSheet = true;
                sheetOffset = rr.u32(r, 0);
                sheetType = rr.u8(r, 5);
            }
            break;
        case rSST: {
            Record last;
            sst = readSst(rr, r, last);
            // Moves past the SST's CONTINUE records.
            r = last;
            break;
        }
        case rDATEMODE: dates.from1904 = rr.u16(r, 0) == 1; break;
        case rFORMAT:
            // A FORMAT record holds its index at 0 and its format string from byte 2, read within
            // that record alone.
            definedFormats.insert(rr.u16(r, 0), isDateFormat(SegmentReader(rr.data(), {r}, 2).string()));
            break;
        // XF records come in index order, so a position in this vector is the XF index, and offset
        // 2 holds its number format.
        case rXF: xfFormats.push_back(rr.u16(r, 2)); break;
        default: break;
        }
    }
    // A format that the workbook defines decides for itself; any other index falls back to the
    // built-in date formats.
    for (const uint16_t f : xfFormats) {
        const auto defined = definedFormats.constFind(f);
        dates.xfIsDate.push_back(defined != definedFormats.constEnd() ? defined.value() : isBuiltinDateFormat(f));
    }
    if (!ended)
        damaged(QStringLiteral("the workbook globals have no end"));
    if (!haveSheet)
        damaged(QStringLiteral("the workbook has no sheet"));
    if (sheetType != 0)
        throw SheetError(SheetError::InvalidFormat, QStringLiteral("The first sheet of the workbook is not a worksheet"));

    // The size that DIMENSIONS claims is not taken for room: only what the
    // caller reads is, and rows grow no wider than that.
    Sheet out;
    // No rows are reserved; the column limit becomes the hint, so rows grow no wider than what is
    // kept, and 0 leaves growth uncapped.
    out.reserve(0, columnLimit);
    readWorksheet(rr, static_cast<qsizetype>(sheetOffset), sst, dates, CellSink{out, columnLimit});
    return out;
}

QByteArray ComposeXls(const Sheet& data) { return WrapWorkbookStream(ComposeWorkbookStream(data)); }

QByteArray WrapWorkbookStream(const QByteArray& stream)
{
    ensureGsf();

    GPtr<GsfOutput> sink(gsf_output_memory_new());
    if (!sink)
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot build the .xls file"));
    QByteArray out;
    {
        // The compound file writes into the memory sink, and its single child stream is named
        // "Workbook".
        GPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
        if (!ole)
            throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot build the .xls file"));
        GPtr<GsfOutput> child(gsf_outfile_new_child(ole.get(), "Workbook", FALSE));
        if (!child)
            throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot build the .xls file"));
        bool ok = gsf_output_write(child.get(), static_cast<size_t>(stream.size()),
                                   reinterpret_cast<const guint8*>(stream.constData()));
        // The child is closed before the compound file, and every failure along the way is kept in
        // `ok`.
        ok = gsf_output_close(child.get()) && ok;
        ok = gsf_output_close(GSF_OUTPUT(ole.get())) && ok;
        if (!ok)
            throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot build the .xls file"));
    }
    // Leaving the block above released the child and the compound file, so the sink now holds the
    // finished file.
    const gsf_off_t size = gsf_output_size(sink.get());
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    if (!bytes || size <= 0)
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot build the .xls file"));
    // Copied, because the sink owns those bytes and frees them with itself.
    out = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    return out;
}

QByteArray UnwrapWorkbookStream(const QByteArray& bytes)
{
    static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // Files under 512 bytes or without the compound-file signature are refused before libgsf sees
    // them.
    if (bytes.size() < 512 || std::memcmp(bytes.constData(), kSignature, 8) != 0)
        throw SheetError(SheetError::InvalidFormat,
                         QStringLiteral("The file is not an Excel 97-2003 workbook (.xls)"));
    ensureGsf();

    GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                              static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input)
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot read the .xls file"));
    GError* err = nullptr;
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
    if (!ole) {
        const QString why = err ? QString::fromUtf8(err->message) : QString();
        if (err)
            g_error_free(err);
        damaged(QStringLiteral("its compound file cannot be read (") + why + QLatin1Char(')'));
    }

    GPtr<GsfInput> workbook;
    bool oldFormat = false;
    // Looks for the "Workbook" stream in any letter case; a "Book" stream marks an older format,
    // reported as unsupported rather than damaged.
    const int n = gsf_infile_num_children(ole.get());
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(ole.get(), i);
        if (!name)
            continue;
        const QString nm = QString::fromUtf8(name);
        if (nm.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0) {
            workbook.reset(gsf_infile_child_by_index(ole.get(), i));
            break;
        }
        if (nm.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)
            oldFormat = true;
    }
    if (!workbook) {
        if (oldFormat)
            throw SheetError(SheetError::InvalidFormat,
                             QStringLiteral("Only Excel 97-2003 workbooks (BIFF8) can be read from an .xls file"));
        damaged(QStringLiteral("it holds no workbook"));
    }

    const gsf_off_t size = gsf_input_size(workbook.get());
    // A stream that claims more bytes than the whole file is refused before anything is reserved
    // for it.
    if (size < 0 || size > bytes.size())
        damaged(QStringLiteral("its workbook is larger than the file"));
    QByteArray stream;
    stream.reserve(static_cast<qsizetype>(size));
    gsf_off_t left = size;
    while (left > 0) {
        // Reads in pieces of at most 64 KiB; a failed read is damage.
        const size_t chunk = static_cast<size_t>(std::min<gsf_off_t>(left, 65536));
        const guint8* p = gsf_input_read(workbook.get(), chunk, nullptr);
        if (!p)
            damaged(QStringLiteral("its workbook cannot be read"));
        stream.append(reinterpret_cast<const char*>(p), static_cast<qsizetype>(chunk));
        left -= static_cast<gsf_off_t>(chunk);
    }
    return stream;
}

Sheet ParseXls(const QByteArray& bytes, int columnLimit)
{
    // Workbook streams are parsed the same way whether they come from a file or from memory.
    return ParseWorkbookStream(UnwrapWorkbookStream(bytes), columnLimit);
}

} // namespace sheet

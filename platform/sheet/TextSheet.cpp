// .csv and .tab list files: delimited text with RFC 4180 quoting.
#include "sheet/Sheet.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

namespace sheet {

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The UTF-16 decoder passes a lone surrogate through, and no writer can put
// it back: it reads as U+FFFD, like any other encoding error, so that a list
// is written out as it was read.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

bool startsWith(const QByteArray& b, std::initializer_list<unsigned char> prefix)
{
    if (b.size() < static_cast<qsizetype>(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : prefix)
        if (static_cast<unsigned char>(b[i++]) != c)
            return false;
    return true;
}

} // namespace

QString FromCp1252(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

namespace {

[[noreturn]] void tooManyRows()
{
    throw SheetError(SheetError::Overflow,
                     QStringLiteral("The list file has more than %1 rows; a list file holds at most %1 rows "
                                    "(the header and %2 items).")
                         .arg(kMaxRows)
                         .arg(kMaxRows - 1));
}

[[noreturn]] void rowTooLong(int row)
{
    throw SheetError(SheetError::Overflow,
                     QStringLiteral("Row %1 of the list file has more than %2 characters; a row of a list file "
                                    "holds at most %2 characters.")
                         .arg(row)
                         .arg(kMaxRowCharacters));
}

// Reads delimited text record by record, as much of it as has arrived: a file
// is parsed while it is read, so that neither its bytes nor its whole text are
// ever held, and a file with too many rows is refused as soon as that shows.
class TextParser {
public:
    // Fields past `columnLimit` (0: none) are not kept; a non-empty one still
    // counts in the used range.
    TextParser(QChar delimiter, int columnLimit) : mDelimiter(delimiter), mColumnLimit(columnLimit) {}

    // Parses every complete record of `t` from `from` on; a record that may go
    // on past the end of `t` waits for more, unless `last`. Returns where the
    // first unparsed record starts.
    qsizetype parse(QStringView t, qsizetype from, bool last)
    {
        qsizetype i = from;
        while (i < t.size()) {
            const qsizetype next = record(t, i, last);
            if (next < 0)
                break;
            i = next;
        }
        return i;
    }

    Sheet take() { return std::move(mSheet); }
    // The row of the record that is parsed next.
    int row() const { return mRow; }

private:
    // One record from i; the position after it, or -1 when it is not complete.
    qsizetype record(QStringView t, qsizetype i, bool last)
    {
        const qsizetype n = t.size();
        const qsizetype begin = i;
        const QChar quote = QLatin1Char('"');
        const QChar cr = QLatin1Char('\r');
        const QChar lf = QLatin1Char('\n');
        mCells.clear();
        int column = 0;
        int lastNotKept = 0; // the last non-empty column past the limit
        for (;;) {
            QString field;
            if (i < n && t[i] == quote) {
                ++i;
                bool closed = false;
                while (i < n) {
                    const qsizetype q = t.indexOf(quote, i);
                    if (q < 0) {
                        i = n;
                        break;
                    }
                    if (q + 1 == n && !last)
                        return -1; // a doubled quote may follow
                    field += t.mid(i, q - i);
                    if (q + 1 < n && t[q + 1] == quote) {
                        field += quote;
                        i = q + 2;
                        continue;
                    }
                    i = q + 1;
                    closed = true;
                    break;
                }
                if (!closed) {
                    if (!last)
                        return -1;
                    throw SheetError(SheetError::InvalidFormat,
                                     QStringLiteral("A quoted field that starts in row %1 is never closed").arg(mRow));
                }
            }
            // Anything after a closing quote, or an unquoted field, runs to the
            // next delimiter or line end as it stands.
            const qsizetype start = i;
            while (i < n && t[i] != mDelimiter && t[i] != cr && t[i] != lf)
                ++i;
            if (i == n && !last)
                return -1;
            ++column;
            if (mColumnLimit > 0 && column > mColumnLimit) {
                if (!field.isEmpty() || i > start)
                    lastNotKept = column;
                if (i < n && t[i] == mDelimiter) {
                    ++i;
                    continue;
                }
                break;
            }
            const size_t col = mCells.size();
            if (col >= mLastInColumn.size())
                mLastInColumn.resize(col + 1);
            if (field.isEmpty()) {
                const QStringView v = t.mid(start, i - start);
                if (v != mLastInColumn[col])
                    mLastInColumn[col] = v.toString();
                field = mLastInColumn[col];
            } else {
                field += t.mid(start, i - start);
            }
            mCells.push_back(Cell::Text(std::move(field)));
            if (i < n && t[i] == mDelimiter) {
                ++i;
                continue;
            }
            break;
        }
        if (i - begin > kMaxRowCharacters)
            rowTooLong(mRow);
        if (i < n && t[i] == cr) {
            if (i + 1 == n && !last)
                return -1; // its line feed may follow
            ++i;
            if (i < n && t[i] == lf)
                ++i;
        } else if (i < n && t[i] == lf) {
            ++i;
        }
        // Trailing empty fields hold nothing.
        while (!mCells.empty() && mCells.back().isEmpty())
            mCells.pop_back();
        if (!mCells.empty() || lastNotKept > 0) {
            if (mRow > kMaxRows)
                tooManyRows();
            if (!mCells.empty())
                mSheet.setRow(mRow, std::vector<Cell>(std::make_move_iterator(mCells.begin()),
                                                      std::make_move_iterator(mCells.end())));
            if (lastNotKept > 0)
                mSheet.noteCellNotKept(mRow, lastNotKept);
        }
        ++mRow;
        return i;
    }

    QChar mDelimiter;
    int mColumnLimit;
    Sheet mSheet;
    int mRow = 1;
    std::vector<Cell> mCells;
    // The last text of each column: list files repeat the same flag words
    // down a column, and sharing them saves an allocation per cell.
    std::vector<QString> mLastInColumn;
};

// True when the bytes, with what came before them, are still valid UTF-8; a
// sequence cut at the end is kept in `carry` for the next bytes.
bool validUtf8(QByteArray& carry, QByteArrayView bytes, bool last)
{
    carry.append(bytes.data(), bytes.size());
    qsizetype cut = carry.size();
    if (!last) {
        // Back up to the start of a sequence that may be incomplete.
        qsizetype k = carry.size();
        for (int back = 0; back < 3 && k > 0; ++back) {
            const auto b = static_cast<unsigned char>(carry[k - 1]);
            if (b < 0x80)
                break;
            --k;
            if (b >= 0xC0) {
                cut = k;
                break;
            }
        }
    }
    if (!QByteArrayView(carry).first(cut).isValidUtf8())
        return false;
    carry.remove(0, cut);
    return true;
}

} // namespace

Sheet ParseText(const QByteArray& bytes, QChar delimiter, int columnLimit)
{
    // One reader for the bytes of a file and those held in memory.
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    return ReadText(in, delimiter, 1 << 20, columnLimit);
}

Sheet ReadText(QIODevice& in, QChar delimiter, qint64 chunkBytes, int columnLimit)
{
    const qint64 kChunk = std::max<qint64>(chunkBytes, 1);
    const auto fail = [&in] {
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot read the list file: ") + in.errorString());
    };
    const auto read = [&](QByteArray& into) {
        into = in.read(kChunk);
        if (into.isEmpty() && !in.atEnd())
            fail();
    };

    // The encoding: a byte-order mark, else UTF-8 as long as the bytes are
    // valid UTF-8, else the Windows ANSI code page. Rows end at the same bytes
    // in every one of them, so a file with too many rows is refused at once.
    const QByteArray head = in.peek(3);
    qsizetype skip = 0;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (startsWith(head, {0xEF, 0xBB, 0xBF})) {
        skip = 3;
    } else if (startsWith(head, {0xFF, 0xFE})) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (startsWith(head, {0xFE, 0xFF})) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    }
    const bool marked = skip > 0;
    const bool utf16 = encoding != QStringConverter::Utf8;

    for (bool ansi : {false, true}) {
        if (ansi && !in.seek(0))
            fail();
        if (skip > 0 && in.read(skip).size() != skip)
            fail();
        TextParser parser(delimiter, columnLimit);
        QStringDecoder decoder(encoding);
        QByteArray carry;
        bool valid = true;
        QString pending;
        QString held;
        qsizetype wanted = 0; // text needed before an unfinished record is tried again
        QByteArray chunk;
        for (;;) {
            read(chunk);
            const bool last = chunk.isEmpty();
            if (!marked && !ansi && !(valid = validUtf8(carry, chunk, last)))
                break;
            QString piece = ansi ? FromCp1252(chunk) : decoder(chunk);
            if (utf16) {
                // A pair may be cut between two chunks: its first half waits.
                piece.prepend(held);
                held.clear();
                if (!last && !piece.isEmpty() && piece.back().isHighSurrogate()) {
                    held = piece.back();
                    piece.chop(1);
                }
                piece = withoutLoneSurrogates(std::move(piece));
            }
            pending += piece;
            if (!last && pending.size() < wanted && pending.size() <= kMaxRowCharacters)
                continue;
            const qsizetype done = parser.parse(pending, 0, last);
            pending.remove(0, done);
            // What is left is one unfinished row.
            if (pending.size() > kMaxRowCharacters)
                rowTooLong(parser.row());
            // A record longer than a chunk is tried again only once the text
            // has doubled, so that a long one is not parsed over and over.
            wanted = 2 * pending.size();
            if (last)
                break;
        }
        if (valid)
            return parser.take();
    }
    return {};
}

QByteArray ComposeText(const Sheet& data, QChar delimiter, const QString& trueWord, const QString& falseWord)
{
    const int rows = data.rowExtent();
    const int cols = data.columnExtent();
    QString out;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            if (c > 1)
                out += delimiter;
            const Cell& cell = data.cell(r, c);
            QString field;
            switch (cell.type) {
            case Cell::Type::Empty: break;
            case Cell::Type::Text: field = cell.text; break;
            case Cell::Type::Number: field = QString::number(cell.number, 'g', 15); break;
            case Cell::Type::Boolean: field = cell.boolean ? trueWord : falseWord; break;
            }
            if (field.contains(delimiter) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\r'))
                || field.contains(QLatin1Char('\n'))) {
                field.replace(QLatin1String("\""), QLatin1String("\"\""));
                field = QLatin1Char('"') + field + QLatin1Char('"');
            }
            out += field;
        }
        out += QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace sheet

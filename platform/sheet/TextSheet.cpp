// .csv and .tab list files: delimited text with RFC 4180 quoting.
#include "sheet/Sheet.h"

#include <QStringDecoder>

namespace sheet {

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromCp1252(const QByteArray& bytes)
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

QString decodeWith(QStringConverter::Encoding enc, QByteArrayView bytes)
{
    QStringDecoder dec(enc, QStringDecoder::Flag::Stateless);
    return dec(bytes);
}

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

QString DecodeText(const QByteArray& bytes)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    if (startsWith(bytes, {0xFF, 0xFE}))
        return withoutLoneSurrogates(decodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2)));
    if (startsWith(bytes, {0xFE, 0xFF}))
        return withoutLoneSurrogates(decodeWith(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2)));
    QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Older lists were written in the Windows ANSI code page.
    return fromCp1252(bytes);
}

Sheet ParseText(const QByteArray& bytes, QChar delimiter)
{
    const QString t = DecodeText(bytes);
    const qsizetype n = t.size();
    const QChar quote = QLatin1Char('"');
    const QChar cr = QLatin1Char('\r');
    const QChar lf = QLatin1Char('\n');

    Sheet s;
    qsizetype i = 0;
    int row = 1;
    std::vector<Cell> cells;
    // The last text of each column: list files repeat the same flag words
    // down a column, and sharing them saves an allocation per cell.
    std::vector<QString> lastInColumn;
    while (i < n) {
        cells.clear();
        for (;;) {
            QString field;
            if (i < n && t[i] == quote) {
                const int startRow = row;
                ++i;
                bool closed = false;
                while (i < n) {
                    const qsizetype q = t.indexOf(quote, i);
                    if (q < 0) {
                        i = n;
                        break;
                    }
                    field += QStringView(t).mid(i, q - i);
                    if (q + 1 < n && t[q + 1] == quote) {
                        field += quote;
                        i = q + 2;
                        continue;
                    }
                    i = q + 1;
                    closed = true;
                    break;
                }
                if (!closed)
                    throw SheetError(SheetError::InvalidFormat,
                                     QStringLiteral("A quoted field that starts in row %1 is never closed").arg(startRow));
            }
            // Anything after a closing quote, or an unquoted field, runs to the
            // next delimiter or line end as it stands.
            const qsizetype start = i;
            while (i < n && t[i] != delimiter && t[i] != cr && t[i] != lf)
                ++i;
            const size_t col = cells.size();
            if (col >= lastInColumn.size())
                lastInColumn.resize(col + 1);
            if (field.isEmpty()) {
                const QStringView v = QStringView(t).mid(start, i - start);
                if (v != lastInColumn[col])
                    lastInColumn[col] = v.toString();
                field = lastInColumn[col];
            } else {
                field += QStringView(t).mid(start, i - start);
            }
            cells.push_back(Cell::Text(std::move(field)));
            if (i < n && t[i] == delimiter) {
                ++i;
                continue;
            }
            break;
        }
        // Trailing empty fields hold nothing.
        while (!cells.empty() && cells.back().isEmpty())
            cells.pop_back();
        if (!cells.empty())
            s.setRow(row, std::vector<Cell>(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end())));
        if (i < n && t[i] == cr) {
            ++i;
            if (i < n && t[i] == lf)
                ++i;
        } else if (i < n && t[i] == lf) {
            ++i;
        }
        ++row;
    }
    return s;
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

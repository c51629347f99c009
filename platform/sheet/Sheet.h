#pragma once
// One worksheet of typed cells, read from and written to .csv and .tab text
// and BIFF8 .xls workbooks.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace sheet {

// A cell value. Text files give only text and empty cells; a workbook can hold
// numbers and Booleans too, and a Boolean TRUE is not the number 1.
struct Cell {
    enum class Type : uint8_t { Empty, Text, Number, Boolean };
    QString text;
    double number = 0;
    Type type = Type::Empty;
    bool boolean = false;
    // A number that the workbook formats as a date or a time. `number` then
    // counts days from 30 December 1899, the time of day as the fraction,
    // whatever date system the workbook counts in.
    bool date = false;

    static Cell Text(QString t)
    {
        Cell c;
        c.type = t.isEmpty() ? Type::Empty : Type::Text;
        c.text = std::move(t);
        return c;
    }
    static Cell Number(double v)
    {
        Cell c;
        c.type = Type::Number;
        c.number = v;
        return c;
    }
    static Cell Date(double days)
    {
        Cell c = Number(days);
        c.date = true;
        return c;
    }
    static Cell Boolean(bool v)
    {
        Cell c;
        c.type = Type::Boolean;
        c.boolean = v;
        return c;
    }
    bool isEmpty() const { return type == Type::Empty; }
};

// The rectangle that holds every non-empty cell, 1-based and inclusive.
struct UsedRange {
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;
    bool isEmpty() const { return lastRow == 0; }
    int rows() const { return isEmpty() ? 0 : lastRow - firstRow + 1; }
    int columns() const { return isEmpty() ? 0 : lastColumn - firstColumn + 1; }
};

// Cells addressed by 1-based row and column; cells never set read as empty.
class Sheet {
public:
    const Cell& cell(int row, int column) const;
    void setCell(int row, int column, Cell value);
    // Replaces a whole row; cells[0] is column 1.
    void setRow(int row, std::vector<Cell> cells);
    // Room for the expected size, so that large sheets do not grow cell by cell.
    // A row grows by doubling up to `columns`, so that sparse rows stay small.
    void reserve(int rows, int columns);
    // A non-empty cell that a reader did not keep because it lies past the
    // column limit it was given: it reads as empty but counts in the used range.
    void noteCellNotKept(int row, int column);
    // Rows and columns as far as a cell was set (empty ones included).
    int rowExtent() const { return static_cast<int>(mRows.size()); }
    int columnExtent() const;
    UsedRange usedRange() const;

private:
    std::vector<std::vector<Cell>> mRows;
    int mColumnHint = 0;
    UsedRange mNotKept;
};

enum class Format { Csv, Tab, Xls };

// A list file that cannot be read or written: damaged, unsupported or an I/O failure.
class SheetError : public std::runtime_error {
public:
    // number: 75 file access, 321 invalid file format, 6 beyond the format's limits
    SheetError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), mNumber(number), mDescription(description)
    {
    }
    int number() const { return mNumber; }
    const QString& description() const { return mDescription; }

    static constexpr int FileAccess = 75;
    static constexpr int InvalidFormat = 321;
    static constexpr int Overflow = 6;

private:
    int mNumber;
    QString mDescription;
};

// Reads the first worksheet of a regular file (a pipe or a device is refused
// before anything is read). With a column limit, cells past it are not kept,
// only counted in the used range, so that a row of a million empty fields
// costs no more than a narrow one. Throws SheetError.
Sheet ReadFile(const QString& path, Format format, int columnLimit = 0);
// Writes the sheet to a temporary file beside the target and renames it over
// the target, so a failure leaves any earlier file whole. Throws SheetError.
void WriteFile(const QString& path, Format format, const Sheet& data);

// The byte forms behind the files.
// Text: UTF-8 with or without a byte-order mark, UTF-16 with one, otherwise
// Windows-1252 (a lone surrogate in UTF-16 reads as U+FFFD); RFC 4180 quoting
// with the given delimiter. Every field is a text cell: nothing is taken for a
// number, a date or a formula. More than kMaxRows rows, or a row (a record,
// with the line breaks inside its quoted fields) of more than
// kMaxRowCharacters characters, is an Overflow.
Sheet ParseText(const QByteArray& bytes, QChar delimiter, int columnLimit = 0);
// The same, read from a device a piece of `chunkBytes` at a time (the device
// must be seekable).
Sheet ReadText(QIODevice& in, QChar delimiter, qint64 chunkBytes = 1 << 20, int columnLimit = 0);
// UTF-8 with a byte-order mark, CR LF line ends; a field holding the delimiter,
// a quote, CR or LF is quoted. Booleans are written as the given words.
QByteArray ComposeText(const Sheet& data, QChar delimiter, const QString& trueWord,
                       const QString& falseWord);

// Windows-1252 bytes as text; the five unassigned bytes keep their C1 code points.
QString FromCp1252(const QByteArray& bytes);

// BIFF8 workbook in an OLE2 compound file.
Sheet ParseXls(const QByteArray& bytes, int columnLimit = 0);
QByteArray ComposeXls(const Sheet& data);
// The BIFF8 "Workbook" stream alone, and the compound file around one.
Sheet ParseWorkbookStream(const QByteArray& stream, int columnLimit = 0);
QByteArray ComposeWorkbookStream(const Sheet& data);
QByteArray WrapWorkbookStream(const QByteArray& stream);
QByteArray UnwrapWorkbookStream(const QByteArray& file);

// Limits of a BIFF8 worksheet.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;
// Most rows of a list file of any kind (the header and 65,535 items): as many
// as a workbook holds, so that every list one kind holds travels in the others,
// and a list of a million rows is refused before it fills the memory.
constexpr int kMaxRows = kXlsMaxRows;
// Most characters in one row of a text list file: far beyond any real row (two
// texts of a workbook cell's 32,767 characters and 16 flags), and small enough
// that a file without line breaks is refused long before it fills the memory.
constexpr qsizetype kMaxRowCharacters = 4 * 1024 * 1024;

} // namespace sheet

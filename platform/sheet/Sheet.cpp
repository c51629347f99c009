/*
 * Keeps a worksheet as a vector of rows, each a vector of cells that grows only as far as a cell
 * is set, with reads outside that returning one shared empty cell. ReadFile opens the path once,
 * refuses anything but a regular file, and hands the open file to the streaming text reader or,
 * for a workbook, reads it whole, unwraps the workbook stream and parses that. WriteFile checks
 * the row limit, composes the bytes for the format, and saves them through QSaveFile so that the
 * target is only replaced by a complete file.
 */
#include "sheet/Sheet.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sheet {

namespace {
// One shared empty cell, so that cell() can hand back a reference for any position that was never
// set.
const Cell kEmptyCell;
}

const Cell& Sheet::cell(int row, int column) const
{
    // Reads never grow the sheet: a row past the extent, or a column past the end of its own row,
    // gives the shared empty cell.
    if (row < 1 || column < 1 || row > rowExtent())
        return kEmptyCell;
    const auto& r = mRows[static_cast<size_t>(row - 1)];
    if (column > static_cast<int>(r.size()))
        return kEmptyCell;
    return r[static_cast<size_t>(column - 1)];
}

void Sheet::setCell(int row, int column, Cell value)
{
    if (row < 1 || column < 1)
        return;
    // Rows between the old extent and `row` become empty vectors, which read as empty cells.
    if (row > rowExtent())
        mRows.resize(static_cast<size_t>(row));
    auto& r = mRows[static_cast<size_t>(row - 1)];
    if (column > static_cast<int>(r.size())) {
        const auto want = static_cast<size_t>(column);
        if (r.capacity() < want) {
            // Capacity doubles, but is capped at the column hint while the column is within it.
            // For example, with capacity 4, hint 6 and column 5, room is max(5, 8) = 8, capped to
            // 6. A column of 7 leaves the hint behind and gets max(7, 12) = 12.
            size_t room = std::max(want, 2 * r.capacity());
            if (column <= mColumnHint)
                room = std::min(room, static_cast<size_t>(mColumnHint));
            r.reserve(room);
        }
        r.resize(want);
    }
    r[static_cast<size_t>(column - 1)] = std::move(value);
}

void Sheet::setRow(int row, std::vector<Cell> cells)
{
    if (row < 1)
        return;
    if (row > rowExtent())
        mRows.resize(static_cast<size_t>(row));
    // The row is replaced as given, so any earlier cells of that row are dropped and the column
    // hint does not apply.
    mRows[static_cast<size_t>(row - 1)] = std::move(cells);
}

void Sheet::reserve(int rows, int columns)
{
    if (rows > 0)
        mRows.reserve(static_cast<size_t>(rows));
    // A negative count becomes 0, and a hint of 0 never caps growth, because every column is at
    // least 1.
    mColumnHint = std::max(columns, 0);
}

void Sheet::noteCellNotKept(int row, int column)
{
    if (row < 1 || column < 1)
        return;
    UsedRange& u = mNotKept;
    // UsedRange counts as empty while lastRow is 0, so the first noted cell sets all four bounds.
    if (u.isEmpty()) {
        u.firstRow = u.lastRow = row;
        u.firstColumn = u.lastColumn = column;
        return;
    }
    u.firstRow = std::min(u.firstRow, row);
    u.lastRow = std::max(u.lastRow, row);
    u.firstColumn = std::min(u.firstColumn, column);
    u.lastColumn = std::max(u.lastColumn, column);
}

int Sheet::columnExtent() const
{
    // Counts set cells that are empty too, so a row resized for its last column counts to that
    // column.
    size_t n = 0;
    for (const auto& r : mRows)
        n = std::max(n, r.size());
    return static_cast<int>(n);
}

UsedRange Sheet::usedRange() const
{
    // Starting from the cells that were not kept lets cells past a column limit widen the range
    // even though they read as empty.
    UsedRange u = mNotKept;
    for (int r = 0; r < rowExtent(); ++r) {
        const auto& row = mRows[static_cast<size_t>(r)];
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            // Cells that were set but hold nothing do not count, so the range can be smaller than
            // the extents.
            if (row[static_cast<size_t>(c)].isEmpty())
                continue;
            if (u.isEmpty()) {
                u.firstRow = u.lastRow = r + 1;
                u.firstColumn = u.lastColumn = c + 1;
            } else {
                u.firstRow = std::min(u.firstRow, r + 1);
                u.lastRow = std::max(u.lastRow, r + 1);
                u.firstColumn = std::min(u.firstColumn, c + 1);
                u.lastColumn = std::max(u.lastColumn, c + 1);
            }
        }
    }
    return u;
}

Sheet ReadFile(const QString& path, Format format, int columnLimit)
{
    // Without O_NONBLOCK, a pipe put in the file's place would hold the open
    // until something writes to it; a device is refused before it is read.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot open ") + path + QStringLiteral(": ")
                                                     + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // A failed fstat is refused in the same way as a pipe, a directory or a device, and the
    // descriptor is closed first.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw SheetError(SheetError::FileAccess,
                         path + QStringLiteral(" is not a regular file, so it cannot be a list file."));
    }
    QFile f;
    // With AutoCloseHandle, QFile closes the descriptor from here on; only a failed open still
    // needs the manual close.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot open ") + path + QStringLiteral(": ")
                                                     + f.errorString());
    }
    // Text is parsed as it is read, whatever the file's size.
    switch (format) {
    // Both text kinds read the open file in pieces of 1 MiB and return as soon as it is parsed.
    case Format::Csv: return ReadText(f, QLatin1Char(','), 1 << 20, columnLimit);
    case Format::Tab: return ReadText(f, QLatin1Char('\t'), 1 << 20, columnLimit);
    case Format::Xls: break;
    }
    // The file is let go once its workbook stream is out, before the cells are read.
    QByteArray stream;
    {
        // A short read counts as a failure in the same way as an error reported by the device.
        const QByteArray bytes = f.read(f.size());
        if (f.error() != QFileDevice::NoError || bytes.size() != f.size())
            throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot read ") + path + QStringLiteral(": ")
                                                         + f.errorString());
        // Closing here lets the file go before parsing, and leaving the block frees the raw bytes,
        // so only the unwrapped stream lives on.
        f.close();
        stream = UnwrapWorkbookStream(bytes);
    }
    return ParseWorkbookStream(stream, columnLimit);
}

void WriteFile(const QString& path, Format format, const Sheet& data)
{
    // What is written must read back: no kind holds more rows than a workbook.
    if (data.rowExtent() > kMaxRows)
        throw SheetError(SheetError::Overflow,
                         QStringLiteral("A list file holds at most %1 rows (the header and %2 items); the list needs %3")
                             .arg(kMaxRows)
                             .arg(kMaxRows - 1)
                             .arg(data.rowExtent()));
    QByteArray bytes;
    switch (format) {
    case Format::Csv:
        bytes = ComposeText(data, QLatin1Char(','), QStringLiteral("TRUE"), QStringLiteral("FALSE"));
        break;
    case Format::Tab:
        bytes = ComposeText(data, QLatin1Char('\t'), QStringLiteral("True"), QStringLiteral("False"));
        break;
    case Format::Xls: bytes = ComposeXls(data); break;
    }

    // QSaveFile writes beside the target and renames on commit; without the
    // direct-write fallback a failure never touches the earlier file.
    QSaveFile f(path);
    // With the fallback off, a directory where no temporary file can be made fails the open
    // instead of writing into the target.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly))
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot create ") + path + QStringLiteral(": ")
                                                     + f.errorString());
    // A short write is a failure; cancelWriting drops the temporary file, and the reason is taken
    // first because cancelling may change it.
    if (f.write(bytes) != bytes.size()) {
        const QString why = f.errorString();
        f.cancelWriting();
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + why);
    }
    // The commit is the rename over the target; if it fails, the earlier file stays as it was.
    if (!f.commit())
        throw SheetError(SheetError::FileAccess, QStringLiteral("Cannot save ") + path + QStringLiteral(": ")
                                                     + f.errorString());
}

} // namespace sheet

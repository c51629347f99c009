// Find/replace list files: 18 columns, one header row, one row per item, as
// .csv, .tab or .xls. The bytes are read and written by the sheet layer; this
// file maps the list onto the sheet and back.
#include "ListFile.h"

#include "FindAndReplaceItems.h"
#include "Project.h"
#include "sheet/Sheet.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

ListNotifier* gNotifier = nullptr;

void notify(const QString& text)
{
    if (gNotifier)
        gNotifier->Message(text);
}

constexpr int kColumns = 18;

// The header text of a column (0-based): the two texts, then the flags of
// columns 3 to 18.
QString headerText(int c)
{
    if (c == 0)
        return QStringLiteral("Find What");
    if (c == 1)
        return QStringLiteral("Replace With");
    return QLatin1String(kStoredFlags[c - 2].name);
}
static_assert(kColumns - 2 == kListFileFlagCount);

// The kind of list file by the text after the last "." (the whole path when
// there is none), compared without regard to case.
bool formatOf(const QString& path, sheet::Format& format)
{
    const QString ext = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
    if (ext == QLatin1String("XLS"))
        format = sheet::Format::Xls;
    else if (ext == QLatin1String("CSV"))
        format = sheet::Format::Csv;
    else if (ext == QLatin1String("TAB"))
        format = sheet::Format::Tab;
    else
        return false;
    return true;
}

// A number as text the way the platform converts it: up to 15 significant
// digits, the user's decimal separator, no grouping.
QString numberText(double v)
{
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        s.replace(QLatin1Char('.'), point);
    return s;
}

// A date or time cell as text the way the platform converts a date: the date
// in the user's short date form, followed by the time in the short time form
// when it has one; a value within the first day is a time alone.
QString dateText(double days)
{
    const qint64 seconds = std::llround(days * 86400.0);
    const qint64 day = seconds / 86400; // never negative: the sheet layer gives no earlier dates
    const QDate date = QDate(1899, 12, 30).addDays(day);
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(seconds % 86400));
    const QLocale locale;
    if (day == 0)
        return locale.toString(time, QLocale::ShortFormat);
    if (time == QTime(0, 0))
        return locale.toString(date, QLocale::ShortFormat);
    return locale.toString(QDateTime(date, time, Qt::UTC), QLocale::ShortFormat);
}

QString cellText(const sheet::Cell& c)
{
    switch (c.type) {
    case sheet::Cell::Type::Empty: return {};
    case sheet::Cell::Type::Text: return c.text;
    case sheet::Cell::Type::Number: return c.date ? dateText(c.number) : numberText(c.number);
    case sheet::Cell::Type::Boolean: return c.boolean ? QStringLiteral("True") : QStringLiteral("False");
    }
    return {};
}

// True is a Boolean TRUE or the number -1 (the numeric form of true). Text
// files hold only text, so there the words TRUE (any case) and -1 count too;
// 1, 0, FALSE, an empty cell and anything else are false.
bool cellFlag(const sheet::Cell& c)
{
    switch (c.type) {
    case sheet::Cell::Type::Empty: return false;
    case sheet::Cell::Type::Boolean: return c.boolean;
    case sheet::Cell::Type::Number: return c.number == -1.0;
    case sheet::Cell::Type::Text: {
        const QString t = c.text.trimmed();
        if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return true;
        if (!t.startsWith(QLatin1Char('-')))
            return false; // only -1 can be true from here on
        bool ok = false;
        const double v = t.toDouble(&ok);
        return ok && v == -1.0;
    }
    }
    return false;
}

// The header row must hold the 18 texts from the first cell on; case is
// ignored, blanks are not.
bool headerAccepted(const sheet::Sheet& data)
{
    for (int c = 1; c <= kColumns; ++c)
        if (cellText(data.cell(1, c)).toUpper() != headerText(c - 1).toUpper())
            return false;
    return true;
}

// Failures of the sheet layer carry their own number and text into the log.
// Cells past the 18 columns are not kept, only seen: any of them fails the
// import anyway, and a row of a million empty fields must cost no more than a
// narrow one.
sheet::Sheet readSheet(const QString& path, sheet::Format format)
{
    try {
        return sheet::ReadFile(path, format, kColumns);
    } catch (const sheet::SheetError& e) {
        throw VbError(e.number(), e.description());
    }
}

void writeSheet(const QString& path, sheet::Format format, const sheet::Sheet& data)
{
    try {
        sheet::WriteFile(path, format, data);
    } catch (const sheet::SheetError& e) {
        throw VbError(e.number(), e.description());
    }
}

} // namespace

void SetListNotifier(ListNotifier* notifier) { gNotifier = notifier; }

bool FindAndReplaceItems::ImportList(const QString& path)
{
    Trap trap("ImportList", ObjectKind::ClassModule, "FindAndReplaceItems");
    // Once the list is emptied, the count it had: a failure takes the items of
    // this import out again, so a partial list is never left behind.
    int32_t countBefore = -1;
    try {
        trap.line = 10;
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists() || info.isDir()) {
            notify(kListFileMissing);
            return false;
        }
        trap.line = 20;
        sheet::Format format;
        if (!formatOf(path, format))
            return false;
        trap.line = 30;
        const sheet::Sheet data = readSheet(path, format);
        trap.line = 40;
        const sheet::UsedRange used = data.usedRange();
        if (used.columns() != kColumns)
            return false;
        trap.line = 50;
        if (!KeepExistingItems) {
            clear();
            ImportProject.reset();
        }
        countBefore = Count();
        trap.line = 60;
        const int32_t n = used.rows();
        bool result = false;
        trap.line = 70;
        for (int32_t i = 1; i <= n; ++i) {
            if (i == 1) {
                trap.line = 80;
                if (!headerAccepted(data))
                    return false;
                result = true;
                reserve(static_cast<size_t>(countBefore) + static_cast<size_t>(n - 1));
                continue;
            }
            trap.line = 90;
            auto options = std::make_shared<::OptionSetting>();
            for (int k = 0; k < kListFileFlagCount; ++k)
                (*options).*kStoredFlags[k].member = cellFlag(data.cell(i, k + 3));
            options->PromptOnReplace = false;
            options->SearchMethod = 0;
            trap.line = 100;
            // Every item of one import refers back to one project of its own;
            // the list keeps it alive because the items' references are weak.
            if (!ImportProject)
                ImportProject = std::make_shared<::Project>();
            trap.line = 110;
            if (!Add(cellText(data.cell(i, 1)), cellText(data.cell(i, 2)), options, ImportProject))
                throw VbError(VbErr::OutOfMemory, QStringLiteral("Out of memory"));
        }
        return result;
    } catch (...) {
        trap.log();
        if (countBefore >= 0)
            while (Count() > countBefore)
                Remove(Count());
    }
    return false;
}

bool FindAndReplaceItems::ExportsList(const QString& path, QString* reason)
{
    Trap trap("ExportsList", ObjectKind::ClassModule, "FindAndReplaceItems");
    try {
        trap.line = 10;
        const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir()) {
            notify(folder + kListFolderMissing);
            return false;
        }
        trap.line = 20;
        sheet::Format format;
        if (!formatOf(path, format)) {
            notify(kListExtensionRefused);
            return false;
        }
        trap.line = 30;
        sheet::Sheet data;
        data.reserve(Count() + 1, kColumns);
        std::vector<sheet::Cell> cells;
        for (int c = 0; c < kColumns; ++c)
            cells.push_back(sheet::Cell::Text(headerText(c)));
        data.setRow(1, std::move(cells));
        trap.line = 40;
        int32_t row = 2;
        for (const auto& item : *this) {
            if (!item || !item->OptionSetting)
                throw VbError(VbErr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
            cells.clear();
            cells.reserve(kColumns);
            cells.push_back(sheet::Cell::Text(item->FindWhat));
            cells.push_back(sheet::Cell::Text(item->ReplaceWith));
            for (int k = 0; k < kListFileFlagCount; ++k)
                cells.push_back(sheet::Cell::Boolean((*item->OptionSetting).*kStoredFlags[k].member));
            data.setRow(row, std::move(cells));
            ++row;
        }
        trap.line = 50;
        writeSheet(path, format, data);
        return true;
    } catch (...) {
        if (reason) {
            int32_t number = 0;
            CurrentFailure(number, *reason);
        }
        trap.log();
    }
    return false;
}

// Reads values from a language file: fixed names of the shipped file, and the
// section and key names the input itself seems to hold, so that the lookups
// also find what they ask for.
#include "FuzzSupport.h"
#include "LngFile.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::pathFor(QStringLiteral("input.lng"));
    fuzz::writeFile(path, data, size);

    std::vector<std::pair<QString, QString>> lookups = {
        {QStringLiteral("frmMain"), QStringLiteral("mnuFile.caption")},
        {QStringLiteral("GLOBAL MSG"), QStringLiteral("1")},
        {QString(), QString()},
        {QStringLiteral("["), QStringLiteral("=")},
    };
    // A rough reading of the input's own names; the reader decides what they are.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString section;
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    for (const QString& line : text.split(lineEnd)) {
        if (lookups.size() >= 12)
            break;
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            section = t.mid(1).section(QLatin1Char(']'), 0, 0);
        } else if (t.contains(QLatin1Char('='))) {
            lookups.emplace_back(section, t.section(QLatin1Char('='), 0, 0));
        }
    }
    for (const auto& [s, k] : lookups) {
        const QString value = ReadProfileString(path, s, k);
        if (value.size() > kMaxLngValueLength)
            fuzz::fail("a value longer than the limit", QString::number(value.size()));
    }
    return 0;
}

#include "LngFile.h"

#include "sheet/Sheet.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

namespace {

QString decodeText(const QByteArray& bytes)
{
    QString text;
    if (auto enc = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*enc);
        text = dec(bytes);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8(bytes);
        // Older language files were written in the Windows ANSI code page.
        if (utf8.hasError())
            text = sheet::FromCp1252(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString unquote(QString v)
{
    if (v.size() >= 2) {
        const QChar first = v.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && v.back() == first)
            v = v.mid(1, v.size() - 2);
    }
    return v;
}

} // namespace

QString ReadProfileString(const QString& filePath, const QString& section, const QString& key)
{
    if (key.isEmpty())
        return {};
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = decodeText(f.readAll());

    bool inSection = false;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        const QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end + 1;

        const QStringView t = line.trimmed();
        if (t.isEmpty())
            continue;
        if (t.front() == QLatin1Char('[')) {
            qsizetype close = t.indexOf(QLatin1Char(']'));
            QStringView name = close < 0 ? t.mid(1) : t.mid(1, close - 1);
            inSection = name.trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = unquote(t.mid(eq + 1).trimmed().toString());
        if (value.size() > kMaxLngValueLength)
            value.truncate(kMaxLngValueLength);
        return value;
    }
    return {};
}

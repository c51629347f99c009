#include "LngFile.h"

#include "sheet/Sheet.h"

#include <QFile>
#include <QHash>
#include <QStringConverter>
#include <QStringDecoder>

#include <ctime>
#include <sys/stat.h>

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

// A language file's values by section and key, case folded; the first of
// several equal names wins.
struct ParsedFile {
    QByteArray path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};
    QHash<QString, QHash<QString, QString>> sections;
};

ParsedFile parse(const QString& text)
{
    ParsedFile parsed;
    QHash<QString, QString>* current = nullptr;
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
            current = &parsed.sections[name.trimmed().toString().toCaseFolded()];
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = t.left(eq).trimmed().toString().toCaseFolded();
        if (!current->contains(name))
            current->insert(name, unquote(t.mid(eq + 1).trimmed().toString()));
    }
    return parsed;
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

} // namespace

QString ReadProfileString(const QString& filePath, const QString& section, const QString& key)
{
    if (key.isEmpty())
        return {};
    // The run's window looks texts up at every document: the file is parsed
    // again only when it is another one or has changed since.
    static ParsedFile cache;
    const QByteArray native = QFile::encodeName(filePath);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return {};
    // A file changed within the last second may change again without its
    // times showing it (they move in clock ticks): it is read anew.
    const std::time_t now = std::time(nullptr);
    const bool settled = now - st.st_mtim.tv_sec > 1 && now - st.st_ctim.tv_sec > 1;
    const bool fresh = settled && cache.path == native && cache.dev == st.st_dev && cache.ino == st.st_ino
                       && cache.size == st.st_size && sameTime(cache.mtime, st.st_mtim)
                       && sameTime(cache.ctime, st.st_ctim);
    if (!fresh) {
        QFile f(filePath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        ParsedFile parsed = parse(decodeText(f.readAll()));
        parsed.path = native;
        parsed.dev = st.st_dev;
        parsed.ino = st.st_ino;
        parsed.size = st.st_size;
        parsed.mtime = st.st_mtim;
        parsed.ctime = st.st_ctim;
        cache = std::move(parsed);
    }
    const auto s = cache.sections.constFind(section.toCaseFolded());
    if (s == cache.sections.cend())
        return {};
    QString value = s->value(key.toCaseFolded());
    if (value.size() > kMaxLngValueLength)
        value.truncate(kMaxLngValueLength);
    return value;
}

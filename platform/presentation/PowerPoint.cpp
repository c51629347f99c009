/*
 * Holds the word-character test shared with string matchers, the start-up time-zone setting, and
 * Application::Running, which always returns nullptr.
 */
#include "PowerPoint.h"

#include <QChar>

#include <cstdlib>
#include <ctime>

namespace pp {

bool IsWordCharacter(const QString& text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return false;
    const QChar c = text.at(index);
    char32_t ucs = c.unicode();
    // A character outside the BMP is two UTF-16 units; judge the whole code point.
    if (c.isLowSurrogate() && index > 0 && text.at(index - 1).isHighSurrogate())
        ucs = QChar::surrogateToUcs4(text.at(index - 1), c);
    else if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        ucs = QChar::surrogateToUcs4(c, text.at(index + 1));
    return QChar::isLetter(ucs) || QChar::isMark(ucs);
}

void KeepTimeZoneLoaded()
{
    // Pointing TZ at the system zone file means tzset loads it once here, instead of on every
    // mktime call.
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

std::shared_ptr<Application> Application::Running() { return nullptr; }

} // namespace pp

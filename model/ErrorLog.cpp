/*
 * Turns the exception currently being handled into a numbered message and appends it to Errors.Log
 * in a configured folder. Trap's text, number, log and raise each call CurrentFailure, which
 * rethrows that exception, so they must run inside a catch block. LogError writes nothing until
 * SetErrorLogFolder has been given a non-empty folder. SetErrorLogClock can replace the current
 * time with a fixed clock.
 */
#include "ErrorLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <new>

namespace {
QString gLogFolder;
QDateTime (*gLogClock)() = nullptr;

const char* kindName(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Form: return "Form";
    case ObjectKind::Module: return "Module";
    case ObjectKind::ClassModule: return "Class Module";
    }
    return "Module";
}
} // namespace

VbError::VbError(int32_t number, QString description, QString source)
    : std::runtime_error(description.toStdString()), mNumber(number),
      mDescription(std::move(description)), mSource(std::move(source))
{
}

// For example: "Error N (Subscript out of range) in procedure Item at Line No. 10 of Class Module
// CounterStatuses". twoBlanks puts two spaces before "at", and atTime appends " at time".
QString ErrorText(int32_t number, const QString& description, const ProcInfo& proc, int line)
{
    QString t = QStringLiteral("Error ") + QString::number(number) + QStringLiteral(" (") + description
        + QStringLiteral(") in procedure ") + proc.procedure
        + (proc.twoBlanks ? QStringLiteral("  at Line No. ") : QStringLiteral(" at Line No. "))
        + QString::number(line) + QStringLiteral(" of ") + QString::fromLatin1(kindName(proc.kind))
        + QLatin1Char(' ') + proc.objectName;
    if (proc.atTime)
        t += QStringLiteral(" at time");
    return t;
}

// The order of the handlers matters: bad_alloc derives from std::exception, so it must be caught
// first to be reported as out of memory. Any other standard exception becomes InvalidArgument with
// its what() text.
void CurrentFailure(int32_t& number, QString& description)
{
    try {
        throw;
    } catch (const VbError& e) {
        number = e.number();
        description = e.description();
    } catch (const std::bad_alloc&) {
        number = VbErr::OutOfMemory;
        description = QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        number = VbErr::InvalidArgument;
        description = QString::fromUtf8(e.what());
    } catch (...) {
        number = VbErr::Unspecified;
        description = QStringLiteral("Unspecified error");
    }
}

void SetErrorLogFolder(const QString& folder)
{
    QString f = folder;
    // Trailing slashes and backslashes are trimmed but one character is kept: "logs//" becomes
    // "logs", while "/" stays "/".
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    gLogFolder = f;
}

QString ErrorLogFolder() { return gLogFolder; }

void SetErrorLogClock(QDateTime (*clock)()) { gLogClock = clock; }

void LogError(const QString& message)
{
    // Without a known data folder there is nowhere sensible to write.
    if (gLogFolder.isEmpty())
        return;
    try {
        QFile f(gLogFolder + QStringLiteral("/Errors.Log"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        // A replaced clock keeps the timestamp fixed. Each line ends in CRLF and is written as
        // UTF-8 in append mode.
        const QDateTime now = gLogClock ? gLogClock() : QDateTime::currentDateTime();
        const QString line = message + QStringLiteral("- ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QStringLiteral("\r\n");
        f.write(line.toUtf8());
        f.close();
    } catch (...) {
        // A lost log line must never disturb the caller.
    }
}

QString Trap::text() const
{
    int32_t n = 0;
    QString d;
    CurrentFailure(n, d);
    return ErrorText(n, d, mInfo, line);
}

int32_t Trap::number() const
{
    int32_t n = 0;
    QString d;
    CurrentFailure(n, d);
    return n;
}

void Trap::log() const { LogError(text()); }

void Trap::raise() const
{
    int32_t n = 0;
    QString d;
    CurrentFailure(n, d);
    // The exception is rethrown as a VbError whose description is the whole formatted text and
    // whose source is the procedure name.
    throw VbError(n, ErrorText(n, d, mInfo, line), mInfo.procedure);
}

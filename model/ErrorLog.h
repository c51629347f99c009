#pragma once
// Trapped-failure texts and the error-log writer shared by every subsystem.
#include <QString>
#include <cstdint>
#include <exception>
#include <stdexcept>

class QDateTime;

enum class ObjectKind { Form, Module, ClassModule };

// A failure with a number and a description, as automation errors carry them.
// Thrown by the platform layers and by procedures that raise a failure again.
class VbError : public std::runtime_error {
public:
    VbError(int32_t number, QString description, QString source = {});
    int32_t number() const { return mNumber; }
    const QString& description() const { return mDescription; }
    const QString& source() const { return mSource; }

private:
    int32_t mNumber;
    QString mDescription;
    QString mSource;
};

// Well-known failure numbers.
namespace VbErr {
constexpr int32_t InvalidArgument = 5;      // "Invalid procedure call or argument"
constexpr int32_t OutOfMemory = 7;
constexpr int32_t SubscriptOutOfRange = 9;
constexpr int32_t ObjectNotSet = 91;         // "Object variable or With block variable not set"
constexpr int32_t Unspecified = -2147467259; // 0x80004005
}

// Where a procedure lives and how its failure text is shaped.
struct ProcInfo {
    QString procedure;
    ObjectKind kind = ObjectKind::ClassModule;
    QString objectName;
    bool twoBlanks = false; // "  at Line No." for a handful of walkers
    bool atTime = false;    // text ends " at time"
};

// "Error N (desc) in procedure P at Line No. L of Kind Name[ at time]"
QString ErrorText(int32_t number, const QString& description, const ProcInfo& proc, int line);

// Number and description of the exception currently being handled.
void CurrentFailure(int32_t& number, QString& description);

// Folder of Errors.Log, held without a trailing separator. Empty: nothing is logged.
void SetErrorLogFolder(const QString& folder);
QString ErrorLogFolder();

// Appends "message- date time" CR LF to Errors.Log (UTF-8). Failures are ignored.
void LogError(const QString& message);

// The clock that dates the log lines (tests give a fixed one); nullptr: the system clock.
void SetErrorLogClock(QDateTime (*clock)());

// The trap of one procedure: keeps the last statement number reached and
// disposes of the failure being handled (call only inside a catch block).
class Trap {
public:
    explicit Trap(ProcInfo info) : mInfo(std::move(info)) {}
    Trap(const char* procedure, ObjectKind kind, const char* objectName)
        : mInfo{QString::fromUtf8(procedure), kind, QString::fromUtf8(objectName)} {}

    int line = 0;

    // Text of the failure being handled.
    QString text() const;
    // Logs the failure being handled.
    void log() const;
    // Throws VbError: same number, this procedure as source, this text as description.
    [[noreturn]] void raise() const;
    // Number of the failure being handled.
    int32_t number() const;

    const ProcInfo& info() const { return mInfo; }

private:
    ProcInfo mInfo;
};

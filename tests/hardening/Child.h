#pragma once
// Work done in a child process: faults that must not touch the test process
// (a file-size limit, dropped privileges, a kill) and memory measured apart
// from the test process's own.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/resource.h>
#include <sys/types.h>

namespace hardening {

struct ChildOptions {
    // RLIMIT_FSIZE of the child; SIGXFSZ is ignored, so a write past it fails with EFBIG.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Drops the capabilities that let root ignore file modes, so that a folder
    // without write permission refuses root as it refuses anyone.
    bool obeyFileModes = false;
    // Traced by the parent: the child stops at each Send and goes on only
    // through step(), which can stop it at each of its system calls.
    bool traced = false;
};

struct ChildResult {
    bool exited = false;  // ended by _exit, not by a signal
    int code = -1;        // exit code
    int signal = 0;       // the signal that ended it
    bool timedOut = false; // killed by wait() or step() after its time ran out
    long maxRssKb = 0;    // peak resident memory of the child (wait4)
    double seconds = 0;   // wall time from the start to the end
    QByteArray report;    // what the body returned, or why it failed
    bool ok() const { return exited && code == 0 && !timedOut; }
    QString describe() const;
};

// Runs `body` in a forked child. The child's report travels back through a
// pipe; the body may also send progress with Child::Send while it runs.
class Child {
public:
    using Body = std::function<QByteArray()>;
    explicit Child(Body body, ChildOptions options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the child to end, killing it after `timeoutMs`.
    ChildResult wait(int timeoutMs = 60000);
    void kill();
    // Progress bytes not yet taken, also those that came while wait() ran;
    // waits at most `timeoutMs` for the first when none are there.
    QByteArray progress(int timeoutMs);

    // A traced child: runs it on to its next stop, at its next Send or, with
    // `systemCalls`, already at its next entry into or return from a system
    // call; kills it when none came within `timeoutMs`.
    enum class Stop { SystemCall, Sent, Ended };
    Stop step(bool systemCalls, int timeoutMs = 60000);
    // Where the child's descriptors that are open for writing lead (/proc).
    QStringList filesOpenForWriting() const;

    // In the child: sends progress bytes to the parent at once.
    static void Send(const char* bytes);

private:
    pid_t mPid = -1;
    int mReport = -1;   // report pipe (read end)
    int mProgress = -1; // progress pipe (read end)
    qint64 mStartNs = 0;
    bool mTracing = false;  // a traced child's first stop was seen
    bool mTimedOut = false; // killed by step()
    int mEndStatus = -1;    // set when step() saw the child end
    QByteArray mReportBytes;
    QByteArray mProgressBytes; // read by wait(), not yet taken
};

// Runs `body` in a child and waits for it.
ChildResult RunChild(const Child::Body& body, ChildOptions options = {}, int timeoutMs = 60000);

// True in a build with AddressSanitizer, whose shadow memory and quarantine
// make resident memory meaningless as a measure of the program's own needs.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// Peak memory allowed to one run, list or project in a child.
constexpr long kMemoryTargetKb = 100 * 1024;

} // namespace hardening

/*
 * Runs a test body in a forked child and reads back its result, the body's report through one pipe
 * and progress bytes through another. In the child, the options take effect before the body runs:
 * a soft file-size limit, dropped root capabilities, or PTRACE_TRACEME. The child then writes its
 * report and calls _exit with 0, 2 when the body threw, or 3 when setup failed. The parent drains
 * both non-blocking pipes in wait() until the report pipe hangs up or the deadline passes, then
 * reaps the child with wait4 to read its peak memory. For a traced child, step() resumes it
 * through ptrace between stops, and filesOpenForWriting() inspects it at each stop.
 */
#include "Child.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <utility>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hardening {

namespace {

// Both are set only in the forked child. In the parent they stay -1 and false, so Send does
// nothing there.
int gProgressFd = -1;
bool gTraced = false;

qint64 nowNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Retries on EINTR and after short writes; any other error drops the remaining bytes.
void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Takes away what lets root read and write regardless of file modes.
bool dropFileModeOverrides()
{
    // With version 3, capget and capset use two data structs, where data[0] holds capabilities 0
    // to 31. All three dropped capabilities are below 32, so only data[0] changes.
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective &= ~drop;
    // They are also cleared from the permitted set, so the process cannot raise them back.
    data[0].permitted &= ~drop;
    data[0].inheritable &= ~drop;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Reads everything that is waiting on a non-blocking descriptor.
void drain(int fd, QByteArray& into)
{
    // Stops on EAGAIN or end of file, so the descriptor must be non-blocking, or the call would
    // block once the pipe is empty.
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

} // namespace

// For example, timedOut with signal 9, 1.5 s and maxRssKb 2048 gives "timed out; signal 9, 1.50 s,
// peak 2.0 MB: " followed by the first 2000 bytes of the report.
QString ChildResult::describe() const
{
    QString s;
    if (timedOut)
        s = QStringLiteral("timed out; ");
    if (exited)
        s += QStringLiteral("exit %1").arg(code);
    else
        s += QStringLiteral("signal %1").arg(signal);
    return s + QStringLiteral(", %1 s, peak %2 MB: ").arg(seconds, 0, 'f', 2).arg(maxRssKb / 1024.0, 0, 'f', 1)
        + QString::fromUtf8(report.left(2000));
}

Child::Child(Body body, ChildOptions options)
{
    int report[2];
    int progress[2];
    // On failure mPid stays -1, and wait() then reports "fork failed".
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(progress, O_CLOEXEC) != 0)
        return;
    mStartNs = nowNs();
    mPid = ::fork();
    if (mPid == 0) {
        ::close(report[0]);
        ::close(progress[0]);
        gProgressFd = progress[1];
        QByteArray out;
        int code = 0;
        if (options.fileSizeLimit != RLIM_INFINITY) {
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
            // child.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r {};
            ::getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = options.fileSizeLimit;
            if (::setrlimit(RLIMIT_FSIZE, &r) != 0) {
                out = "setrlimit failed";
                code = 3;
            }
        }
        if (code == 0 && options.obeyFileModes && ::geteuid() == 0 && !dropFileModeOverrides()) {
            out = "capset failed";
            code = 3;
        }
        if (code == 0 && options.traced) {
            // From here on, every signal delivered to the child stops it until the parent resumes
            // it, including the SIGSTOP that Send raises.
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) {
                gTraced = true;
            } else {
                out = "ptrace failed";
                code = 3;
            }
        }
        if (code == 0) {
            try {
                out = body();
            } catch (const std::exception& e) {
                out = QByteArray("exception: ") + e.what();
                code = 2;
            } catch (...) {
                out = "unknown exception";
                code = 2;
            }
        }
        // The report is written only after the body ends. _exit then closes the write end, and the
        // hang-up this causes tells wait() that the child is done.
        writeAll(report[1], out.constData(), static_cast<size_t>(out.size()));
        ::_exit(code);
    }
    ::close(report[1]);
    ::close(progress[1]);
    if (mPid < 0) {
        ::close(report[0]);
        ::close(progress[0]);
        return;
    }
    mReport = report[0];
    mProgress = progress[0];
    ::fcntl(mReport, F_SETFL, O_NONBLOCK);
    ::fcntl(mProgress, F_SETFL, O_NONBLOCK);
}

Child::~Child()
{
    // A child that step() has not already reaped is killed and reaped here, so no zombie is left.
    // After wait(), mPid is -1 and this is skipped.
    if (mPid > 0 && mEndStatus < 0) {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
    }
    if (mReport >= 0)
        ::close(mReport);
    if (mProgress >= 0)
        ::close(mProgress);
}

void Child::Send(const char* bytes)
{
    if (gProgressFd >= 0)
        writeAll(gProgressFd, bytes, std::strlen(bytes));
    // A traced child pauses right after its bytes are written, so step() returns Sent while the
    // bytes are already in the pipe.
    if (gTraced)
        ::raise(SIGSTOP);
}

Child::Stop Child::step(bool systemCalls, int timeoutMs)
{
    // Resumes the child and delivers `signal`, where 0 means none. PTRACE_SYSCALL makes it stop
    // again at its next system call entry or exit.
    const auto resume = [&](int signal) {
        ::ptrace(systemCalls ? PTRACE_SYSCALL : PTRACE_CONT, mPid, nullptr,
                 reinterpret_cast<void*>(static_cast<intptr_t>(signal)));
    };
    if (mPid <= 0 || mEndStatus >= 0)
        return Stop::Ended;
    // Until its first stop the child runs on its own.
    if (mTracing)
        resume(0);
    const qint64 deadline = nowNs() + static_cast<qint64>(timeoutMs) * 1000000;
    useconds_t pause = 0;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(mPid, &status, WNOHANG);
        if (got < 0 && errno != EINTR)
            return Stop::Ended;
        if (got <= 0) {
            // waitpid cannot time out: polled, with pauses that grow, as a stop usually comes at once.
            if (nowNs() > deadline) {
                mTimedOut = true;
                ::kill(mPid, SIGKILL);
                // Reaps the killed child into mEndStatus, so wait() and the destructor do not wait
                // for it again.
                while (::waitpid(mPid, &mEndStatus, 0) < 0 && errno == EINTR) {
                }
                return Stop::Ended;
            }
            ::usleep(pause);
            // The pause grows 0, 10, 30, 70, 150, 310, 630, 1270 µs, then stays capped at 2000 µs.
            pause = std::min<useconds_t>(pause * 2 + 10, 2000);
            continue;
        }
        pause = 0;
        if (!WIFSTOPPED(status)) {
            // The child has ended, and the status is kept so that later calls return Ended at
            // once.
            mEndStatus = status;
            return Stop::Ended;
        }
        if (!mTracing) {
            // Should the test process die, its stopped child dies with it.
            ::ptrace(PTRACE_SETOPTIONS, mPid, nullptr,
                     reinterpret_cast<void*>(static_cast<intptr_t>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
            mTracing = true;
        }
        const int signal = WSTOPSIG(status);
        // PTRACE_O_TRACESYSGOOD sets bit 0x80 at system-call stops, which tells them apart from a
        // real SIGTRAP.
        if (signal == (SIGTRAP | 0x80))
            return Stop::SystemCall;
        if (signal == SIGSTOP)
            return Stop::Sent;
        resume(signal); // any other signal is the child's own
    }
}

QStringList Child::filesOpenForWriting() const
{
    QStringList files;
    if (mPid <= 0 || mEndStatus >= 0)
        return files;
    // Called at each stop of a traced child: plain system calls, no Qt.
    const std::string proc = "/proc/" + std::to_string(mPid);
    DIR* dir = ::opendir((proc + "/fd").c_str());
    if (!dir)
        return files;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        char target[4096];
        const ssize_t n = ::readlink((proc + "/fd/" + e->d_name).c_str(), target, sizeof target);
        // readlink does not add a terminator, so n is used as the length. Pipes and sockets read
        // as "pipe:[…]" or "socket:[…]", without a leading slash.
        if (n <= 0 || target[0] != '/')
            continue; // pipes, sockets
        // fdinfo gives the open flags in octal.
        const int info = ::open((proc + "/fdinfo/" + e->d_name).c_str(), O_RDONLY | O_CLOEXEC);
        if (info < 0)
            continue;
        char text[512];
        const ssize_t got = ::read(info, text, sizeof text - 1);
        ::close(info);
        // A failed read leaves got at -1, which gives an empty text.
        text[std::max<ssize_t>(got, 0)] = '\0';
        const char* flags = std::strstr(text, "flags:");
        // The O_ACCMODE mask keeps the access mode, so O_WRONLY and O_RDWR both count. For
        // example, flags 0100001 masks to 1, O_WRONLY.
        if (flags && (std::strtol(flags + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY)
            files << QFile::decodeName(QByteArray(target, static_cast<int>(n)));
    }
    ::closedir(dir);
    return files;
}

void Child::kill()
{
    // Only sends the signal; wait() or the destructor reaps the child.
    if (mPid > 0 && mEndStatus < 0)
        ::kill(mPid, SIGKILL);
}

QByteArray Child::progress(int timeoutMs)
{
    QByteArray got = std::exchange(mProgressBytes, QByteArray());
    if (mProgress < 0)
        return got;
    pollfd p {mProgress, POLLIN, 0};
    // Waits up to timeoutMs only when nothing is already buffered; otherwise it polls with timeout
    // 0 and returns at once.
    if (::poll(&p, 1, got.isEmpty() ? timeoutMs : 0) > 0)
        drain(mProgress, got);
    return got;
}

ChildResult Child::wait(int timeoutMs)
{
    ChildResult r;
    // Also reached on a second wait(), since the first one sets mPid to -1.
    if (mPid <= 0) {
        r.report = "fork failed";
        return r;
    }
    const qint64 deadline = nowNs() + static_cast<qint64>(timeoutMs) * 1000000;
    // Read the report while the child runs, so that a long one cannot block it.
    for (;;) {
        drain(mReport, mReportBytes);
        // Progress is drained too, so the child never blocks on a full progress pipe. The bytes
        // wait in mProgressBytes for progress().
        drain(mProgress, mProgressBytes);
        pollfd p[2] = {{mReport, POLLIN, 0}, {mProgress, POLLIN, 0}};
        const qint64 left = (deadline - nowNs()) / 1000000;
        if (left <= 0) {
            ::kill(mPid, SIGKILL);
            r.timedOut = true;
            break;
        }
        // Capped at 1000 ms per round. As long as data remains, POLLIN is set, so everything is
        // drained before the hang-up ends the loop.
        const int n = ::poll(p, 2, static_cast<int>(std::min<qint64>(left, 1000)));
        if (n > 0 && (p[0].revents & (POLLHUP | POLLERR)) && !(p[0].revents & POLLIN))
            break; // the child closed its end: it has ended
    }
    // When step() already reaped the child, wait4 is skipped and usage stays zero, so maxRssKb is
    // 0.
    int status = mEndStatus;
    rusage usage {};
    while (status < 0 && ::wait4(mPid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    mPid = -1;
    r.timedOut = r.timedOut || mTimedOut;
    drain(mReport, mReportBytes);
    r.seconds = (nowNs() - mStartNs) / 1e9;
    // On Linux, ru_maxrss is given in kilobytes.
    r.maxRssKb = usage.ru_maxrss;
    r.exited = WIFEXITED(status);
    // A child ended by a signal gets code -1.
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.report = mReportBytes;
    return r;
}

ChildResult RunChild(const Child::Body& body, ChildOptions options, int timeoutMs)
{
    // The child is destroyed on return, after wait() has reaped it, so the destructor only closes
    // the pipes.
    Child child(body, options);
    return child.wait(timeoutMs);
}

} // namespace hardening

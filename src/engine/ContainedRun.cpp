#include "ContainedRun.h"
#include "Sanitizers.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr qsizetype kErrorHead = 4096;
constexpr int kOutputPipeSize = 1 << 20;

qint64 NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A limit lowered to value (never raised past the hard limit inherited).
void Lower(int resource, rlim_t soft, rlim_t hard)
{
    rlimit now{};
    if (getrlimit(resource, &now) != 0)
        return;
    rlimit wanted{soft, hard};
    if (now.rlim_max != RLIM_INFINITY) {
        wanted.rlim_max = std::min(wanted.rlim_max, now.rlim_max);
        wanted.rlim_cur = std::min(wanted.rlim_cur, now.rlim_max);
    }
    setrlimit(resource, &wanted);
}

int InputFile(const QByteArray& input)
{
    const int fd = int(syscall(SYS_memfd_create, "vennacor-input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd < 0)
        return -1;
    const char* p = input.constData();
    qsizetype left = input.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        p += n;
        left -= n;
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
    lseek(fd, 0, SEEK_SET);
    return fd;
}

bool Mentions(const QByteArray& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text.contains(w))
            return true;
    return false;
}

} // namespace

ContainedResult RunContained(const QString& program, const QStringList& args, const QByteArray& input,
                             const ContainedLimits& limits)
{
    ContainedResult result;
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in a child of a threaded process.
    const std::string path = QFile::encodeName(program).toStdString();
    std::vector<std::string> argStrings{path};
    for (const QString& a : args)
        argStrings.push_back(a.toUtf8().toStdString());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e)
        envStrings.emplace_back(*e);
#ifdef VENNACOR_ASAN
    {
        // The sanitizer's own ceiling in place of the address-space limit;
        // the helper's leaks are not the test's concern.
        const std::string limit = std::to_string(std::max<qint64>(limits.addressSpace >> 20, 256));
        std::string options = "ASAN_OPTIONS=";
        for (auto it = envStrings.begin(); it != envStrings.end(); ++it) {
            if (it->rfind("ASAN_OPTIONS=", 0) == 0) {
                options = *it + ":";
                envStrings.erase(it);
                break;
            }
        }
        envStrings.push_back(options + "hard_rss_limit_mb=" + limit + ":malloc_limit_mb=" + limit +
                             ":detect_leaks=0:allocator_may_return_null=0");
    }
#endif
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const int in = InputFile(input);
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (in < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        result.systemError = errno;
        for (int fd : {in, out[0], out[1], err[0], err[1]})
            if (fd >= 0)
                ::close(fd);
        return result;
    }
    const pid_t parent = getpid();
    // The child shares the program's memory until its exec (vfork): the
    // program's page tables are not copied for a child that replaces itself
    // at once. Every signal stays blocked until the child has set each one
    // the program handles back to its default, so that no handler of the
    // program runs in the child.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = vfork();
    if (pid == 0) {
        for (int s = 1; s < NSIG; ++s) {
            struct sigaction now { };
            if (sigaction(s, nullptr, &now) != 0 || now.sa_handler == SIG_DFL ||
                (now.sa_handler == SIG_IGN && s != SIGPIPE))
                continue;
            struct sigaction initial { };
            initial.sa_handler = SIG_DFL;
            sigaction(s, &initial, nullptr);
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        syscall(SYS_close_range, 3U, ~0U, 0U);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
#ifndef VENNACOR_ASAN
        if (limits.addressSpace > 0)
            Lower(RLIMIT_AS, rlim_t(limits.addressSpace), rlim_t(limits.addressSpace));
#endif
        Lower(RLIMIT_CPU, rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1);
        Lower(RLIMIT_CORE, 0, 0);
        Lower(RLIMIT_FSIZE, 0, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(in);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        result.systemError = forkError;
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    // A helper's answer is megabytes: a pipe of 1 MiB (the system's usual
    // ceiling for a user; a smaller one where it is lower) takes it in few
    // turns between the two processes.
    fcntl(out[0], F_SETPIPE_SZ, kOutputPipeSize);

    const qint64 deadline = NowMs() + qint64(limits.wallSeconds) * 1000;
    ContainedResult::End stop = ContainedResult::End::Exited;
    qint64 errorTotal = 0;
    bool outOpen = true, errOpen = true;
    char chunk[65536];
    while ((outOpen || errOpen) && stop == ContainedResult::End::Exited) {
        const qint64 left = deadline - NowMs();
        if (left <= 0) {
            stop = ContainedResult::End::WallTime;
            break;
        }
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            // Straight into the output's free room, at least a pipe's worth.
            const qsizetype had = result.output.size();
            if (result.output.capacity() - had < kOutputPipeSize)
                result.output.reserve(std::max<qsizetype>(2 * result.output.capacity(), had + kOutputPipeSize));
            result.output.resize(result.output.capacity());
            const ssize_t n = ::read(out[0], result.output.data() + had, size_t(result.output.size() - had));
            result.output.resize(had + std::max<ssize_t>(n, 0));
            if (n > 0) {
                if (limits.outputBytes > 0 && result.output.size() > limits.outputBytes)
                    stop = ContainedResult::End::OutputTooLarge;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                outOpen = false;
            }
        }
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(err[0], chunk, sizeof chunk);
            if (n > 0) {
                if (result.errorHead.size() < kErrorHead)
                    result.errorHead.append(chunk, std::min<qsizetype>(n, kErrorHead - result.errorHead.size()));
                errorTotal += n;
                if (errorTotal > limits.errorBytes)
                    stop = ContainedResult::End::ErrorFlood;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                errOpen = false;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    result.output.squeeze();

    // The helper has closed its output (or is to be ended): wait for it,
    // within what is left of the time. A process descriptor tells the
    // moment it ends; without one (an older kernel) it is looked for every
    // 2 ms.
    int status = 0;
    rusage usage{};
    bool reaped = false;
#ifdef SYS_pidfd_open
    const int pidfd = stop == ContainedResult::End::Exited ? int(syscall(SYS_pidfd_open, pid, 0)) : -1;
#else
    const int pidfd = -1;
#endif
    while (stop == ContainedResult::End::Exited) {
        const pid_t r = wait4(pid, &status, WNOHANG, &usage);
        if (r == pid) {
            reaped = true;
            break;
        }
        if (r < 0 && errno != EINTR)
            break;
        const qint64 left = deadline - NowMs();
        if (left <= 0) {
            stop = ContainedResult::End::WallTime;
            break;
        }
        if (pidfd >= 0) {
            pollfd ended{pidfd, POLLIN, 0};
            poll(&ended, 1, int(std::min<qint64>(left, 1000)));
        } else {
            usleep(2000);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    if (!reaped) {
        kill(pid, SIGKILL);
        while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    }
    if (stop != ContainedResult::End::Exited) {
        result.end = stop;
        return result;
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
        result.end = result.exitCode == 127 && result.output.isEmpty() ? ContainedResult::End::NotStarted
                                                                       : ContainedResult::End::Exited;
        // A sanitizer reports running out of memory and exits.
        if (result.exitCode != 0 && Mentions(result.errorHead, {"out of memory", "rss limit", "malloc limit",
                                                                "allocation-size-too-big", "failed to allocate"}))
            result.end = ContainedResult::End::OutOfMemory;
        return result;
    }
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const qint64 cpuMs = qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    if (result.signal == SIGXCPU || (result.signal == SIGKILL && cpuMs >= qint64(limits.cpuSeconds) * 1000))
        result.end = ContainedResult::End::CpuTime;
    else if (Mentions(result.errorHead,
                      {"failed to allocate", "out of memory", "Cannot allocate memory", "std::bad_alloc", "rss limit"}))
        result.end = ContainedResult::End::OutOfMemory;
    else
        result.end = ContainedResult::End::Crashed;
    return result;
}

QString HelperProgramPath(const QString& name)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(self).absolutePath();
    // Beside the program (the build tree, a user's install in lib/vennacor),
    // in the build tree's bin/ (the tests), or in a system install's
    // libexec/vennacor/ (the program in bin/).
    for (const QString& candidate : {folder + QLatin1Char('/') + name, folder + QStringLiteral("/../bin/") + name,
                                     folder + QStringLiteral("/../libexec/vennacor/") + name}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return QString();
}

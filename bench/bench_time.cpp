// Times one whole process, the way a user starts it, for bench/peers.sh:
//
//   bench_time [--out FILE] [--sync FILE]... -- PROGRAM [ARGUMENT...]
//
// starts PROGRAM (searched on PATH) with its standard output going to FILE
// (created or truncated; /dev/null without --out) and its standard input
// from /dev/null, waits for it and prints one line:
//
//   <wall time in microseconds> <peak resident size in KiB> <exit status>
//
// The wall time runs from just before the start to just after the end; each
// --sync FILE is flushed to the disk with its folder after the end and
// inside that time, so a peer that leaves its output in the page cache pays
// what our programs pay for flushing theirs. The peak is the largest
// resident size of the process or of any process it waited for (a shell's
// pipeline), as the kernel reports it on wait4. Exits 0 when the program
// ended with status 0, 1 when it did not, 2 when it could not be started.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

long long NowMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The file and the folder holding it flushed; false when either fails.
bool Flush(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool flushed = ::fsync(dir) == 0 || errno == EINVAL;
    ::close(dir);
    return flushed;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_time [--out FILE] [--sync FILE]... -- PROGRAM [ARGUMENT...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out = "/dev/null";
    std::vector<std::string> flushed;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            return Usage();
        if (a == "--out")
            out = argv[++i];
        else if (a == "--sync")
            flushed.emplace_back(argv[++i]);
        else
            return Usage();
    }
    if (i >= argc)
        return Usage();

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const long long start = NowMicroseconds();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[i], &files, nullptr, argv + i, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        std::fprintf(stderr, "bench_time: cannot start %s: %s\n", argv[i], std::strerror(spawned));
        return 2;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::fprintf(stderr, "bench_time: wait4: %s\n", std::strerror(errno));
            return 2;
        }
    bool synced = true;
    for (const std::string& path : flushed)
        synced = Flush(path) && synced;
    const long long wall = NowMicroseconds() - start;

    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%lld %ld %d\n", wall, usage.ru_maxrss, exitStatus);
    if (!synced)
        std::fprintf(stderr, "bench_time: a --sync file could not be flushed\n");
    return exitStatus == 0 && synced ? 0 : 1;
}

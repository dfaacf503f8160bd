/*
 * Runs a callback in a forked child that has its own network namespace and carries its report back
 * to the parent as lines of text over a pipe. The child enters the namespace before the callback
 * starts, and the callback may then create devices. Every deliberate end of the child goes through
 * _exit, with a code or a "skip: " line telling the parent why. The parent reads until the pipe
 * closes, reaps the child and sorts the lines into a skip reason and reported lines.
 */
#include "PrivateNetwork.h"

#include "tundev.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dialmera::test {

namespace {

// Set only in the child, after the fork; in the parent it stays -1.
int ReportFd = -1;
bool FirstDevice = true;

void WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(ReportFd, text.data() + done, text.size() - done);
        if (n <= 0)
            _exit(3);
        done += static_cast<std::size_t>(n);
    }
}

// Exits with 0, as a finished body does, so a caller has to look at SkipReason before it trusts
// ExitStatus.
[[noreturn]] void Skip(const std::string& reason) {
    WriteLine("skip: " + reason);
    _exit(0);
}

bool WriteFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

void EnterPrivateNetwork() {
    // Read before unshare: in a new user namespace without a map, getuid and getgid return the
    // overflow id.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        // Stay the same user inside, as `unshare -r` maps it.
        WriteFile("/proc/self/setgroups", "deny");
        // For uid 1000 this writes "0 1000 1": id 0 inside stands for 1000 outside, for one id. An
        // unprivileged process may write gid_map only after setgroups is denied.
        if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            Skip(std::string("cannot map the user into the new user namespace: ") + std::strerror(errno));
        return;
    }
    // The second unshare may overwrite errno, and the skip reason reports both failures.
    const int userError = errno;
    if (unshare(CLONE_NEWNET) == 0)
        return;
    Skip(std::string("this machine allows no private network namespace: unshare(CLONE_NEWUSER|CLONE_NEWNET): ") +
         std::strerror(userError) + ", unshare(CLONE_NEWNET): " + std::strerror(errno));
}

} // namespace

int CreateTunOrSkip(const char* name, bool tap) {
    const int fd = TunCreate(name, tap ? 1 : 0);
    if (fd < 0) {
        const std::string why = std::string("cannot create the TUN device ") + name + ": " + std::strerror(errno);
        // Once one device has been created the machine evidently allows them, so a later failure
        // is an error with exit code 4, not a skip.
        if (FirstDevice)
            Skip("this machine allows no TUN device in a private network namespace: " + why);
        WriteLine("error: " + why);
        _exit(4);
    }
    FirstDevice = false;
    return fd;
}

NamespaceRun RunInPrivateNetwork(const std::function<void(const std::function<void(const std::string&)>&)>& body) {
    NamespaceRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        run.SkipReason = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    // Otherwise the child would inherit unwritten stdio output and could print it again.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        run.SkipReason = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) {
        close(fds[0]);
        ReportFd = fds[1];
        alarm(60);
        EnterPrivateNetwork();
        try {
            body(WriteLine);
        } catch (const std::exception& e) {
            WriteLine(std::string("exception: ") + e.what());
            _exit(5);
        }
        _exit(0); // no test framework teardown in the child
    }

    // While the parent holds a write end, read never reports end of file.
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0)
            text.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    // Reaped only after the pipe is drained, since a child blocked on a full pipe would never
    // exit.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGALRM (14) gives 142.
    run.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a final line end, end is npos and substr stops at the end of the text.
        const std::string line = text.substr(start, end - start);
        if (line.rfind("skip: ", 0) == 0)
            run.SkipReason = line.substr(6);
        else
            run.Lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return run;
}

} // namespace dialmera::test

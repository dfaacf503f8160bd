// Records the file-system calls that change a folder tree, for the power-cut check (crash_check.cpp).
// Loaded with LD_PRELOAD into a process that runs one operation of the program. Nothing is recorded
// until the process calls fsrec_start(); from then on every successful call that touches a path under
// $FSREC_ROOT is appended to $FSREC_LOG as one line of tab-separated fields:
//
//   OPEN   fd ino created truncated path     a file opened (created: a new inode; truncated: O_TRUNC)
//   DIROPEN fd path                          a folder opened, to be synced
//   WRITE  ino offset hex-bytes              write, pwrite, writev, pwritev
//   TRUNC  ino length                        ftruncate, truncate
//   SYNC   ino                               fsync or fdatasync of a file
//   DIRSYNC path                             fsync of a folder: its entries are durable
//   SYNCALL                                  sync, syncfs
//   RENAME ino from to                       rename, renameat, renameat2
//   UNLINK path                              unlink, unlinkat, remove
//   RMDIR  path                              rmdir, unlinkat with AT_REMOVEDIR
//   MKDIR  path                              mkdir, mkdirat
//   SYMLINK target path                      symlink
//
// Paths are absolute, with every folder resolved through links; the last part of the path is resolved
// too when the call follows it (open), and not when it does not (rename, unlink, mkdir). The program is
// never changed: every call goes on to the C library's own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// Stands in front of the C library's file calls, passes each on, and logs the successful ones
// under Root. Init looks up the real functions. Opens go through OpenAt to Opened, which fills the
// descriptor's slot in Fds; writes, truncations and syncs find inode and kind there. Renames,
// removals and new names go through Renamed and NameCall, which work out the paths before the call
// changes them. Where Lock is taken, it covers both the call and its log line, so lines stand in
// the order of the calls. errno is put back after logging, so the program sees the real call's
// value.
#define MAX_FDS 4096

// What is known of one open descriptor, found by its number. Nothing but Tracked means anything
// while Tracked is false.
typedef struct {
    bool Tracked;
    bool Dir;
    // The log names a file's data by inode, so its lines still fit after the file has been
    // renamed.
    ino_t Ino;
    bool Append;
    // The resolved path at the time of opening. For a folder it is the base of relative paths
    // given with this descriptor, and the text of its DIRSYNC line.
    char Path[PATH_MAX];
} TFd;

static TFd Fds[MAX_FDS];
// Recursive, so a thread that holds it can pass through another wrapper without blocking itself.
static pthread_mutex_t Lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// Read without Lock as a quick way out, and read again under it where a line is about to be
// written.
static volatile int Recording = 0;
static volatile int Ready = 0;
// Kept in resolved form, because it is compared with resolved paths.
static char Root[PATH_MAX];
static size_t RootLength = 0;
static int LogFd = -1;

// The C library's own functions.
#define REAL(name) static __typeof__(name)* real_##name
// The pointer's type is copied from the function's own declaration, so the two cannot disagree.
REAL(open);
REAL(open64);
REAL(openat);
REAL(openat64);
REAL(creat);
REAL(creat64);
REAL(mkstemp);
REAL(mkstemp64);
REAL(mkostemp);
REAL(mkostemp64);
REAL(close);
REAL(write);
REAL(pwrite);
REAL(pwrite64);
REAL(writev);
REAL(pwritev);
REAL(ftruncate);
REAL(ftruncate64);
REAL(truncate);
REAL(fsync);
REAL(fdatasync);
REAL(sync);
REAL(syncfs);
REAL(rename);
REAL(renameat);
REAL(renameat2);
REAL(unlink);
REAL(unlinkat);
REAL(remove);
REAL(rmdir);
REAL(mkdir);
REAL(mkdirat);
REAL(symlink);
// Programs built with _FORTIFY_SOURCE may call these in place of open and openat. Their types are
// written out here by hand.
static int (*real___open_2)(const char*, int);
static int (*real___open64_2)(const char*, int);
static int (*real___openat_2)(int, const char*, int);
static int (*real___openat64_2)(int, const char*, int);

// RTLD_NEXT searches the libraries after this one. A plain lookup could find the wrapper of the
// same name, which would then call itself without end.
#define RESOLVE(name) real_##name = (__typeof__(real_##name))dlsym(RTLD_NEXT, #name)

// Runs when the library is loaded. The pointers must be set before a wrapper is used, since the
// wrappers call through them without a check.
__attribute__((constructor)) static void Init(void) {
    RESOLVE(open);
    RESOLVE(open64);
    RESOLVE(openat);
    RESOLVE(openat64);
    RESOLVE(creat);
    RESOLVE(creat64);
    RESOLVE(mkstemp);
    RESOLVE(mkstemp64);
    RESOLVE(mkostemp);
    RESOLVE(mkostemp64);
    RESOLVE(close);
    RESOLVE(write);
    RESOLVE(pwrite);
    RESOLVE(pwrite64);
    RESOLVE(writev);
    RESOLVE(pwritev);
    RESOLVE(ftruncate);
    RESOLVE(ftruncate64);
    RESOLVE(truncate);
    RESOLVE(fsync);
    RESOLVE(fdatasync);
    RESOLVE(sync);
    RESOLVE(syncfs);
    RESOLVE(rename);
    RESOLVE(renameat);
    RESOLVE(renameat2);
    RESOLVE(unlink);
    RESOLVE(unlinkat);
    RESOLVE(remove);
    RESOLVE(rmdir);
    RESOLVE(mkdir);
    RESOLVE(mkdirat);
    RESOLVE(symlink);
    RESOLVE(__open_2);
    RESOLVE(__open64_2);
    RESOLVE(__openat_2);
    RESOLVE(__openat64_2);
    // Not a tail call: RTLD_NEXT finds "next" from the caller, which must be this library.
    Ready = 1;
}

// ---- The log

static void LogRaw(const char* data, size_t size) {
    // A write may take only part of the data, so the rest is tried again. real_write keeps the
    // log's own bytes out of the recording.
    while (size > 0) {
        const ssize_t n = real_write(LogFd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abort(); // a record with a hole would make every state built from it wrong
        data += n;
        size -= (size_t)n;
    }
}

static void LogText(const char* text) {
    LogRaw(text, strlen(text));
}

static void LogHex(const void* data, size_t size) {
    static const char Digits[] = "0123456789abcdef";
    char chunk[1024];
    const unsigned char* p = data;
    while (size > 0) {
        // Each byte becomes two digits, so a chunk of 1024 holds 512 bytes: 1200 bytes go out as
        // 512, 512 and 176.
        size_t n = size > sizeof chunk / 2 ? sizeof chunk / 2 : size;
        for (size_t i = 0; i < n; ++i) {
            // The high half comes first: 0x3f is written as 3 and f. The bytes are read as
            // unsigned, so the shift cannot give a negative index.
            chunk[2 * i] = Digits[p[i] >> 4];
            chunk[2 * i + 1] = Digits[p[i] & 15];
        }
        LogRaw(chunk, 2 * n);
        p += n;
        size -= n;
    }
}

// The attribute lets the compiler check the arguments against the format.
static void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void LogLine(const char* format, ...) {
    // Room for the longest lines, which carry two paths besides a word and a number.
    char line[3 * PATH_MAX + 128];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, so a value of the buffer's size or more means that
    // the line was cut. A cut line is not written.
    if (n < 0 || (size_t)n >= sizeof line)
        abort();
    LogRaw(line, (size_t)n);
}

// Starts recording into $FSREC_LOG (appended to) what happens under $FSREC_ROOT.
int fsrec_start(void) {
    const char* root = getenv("FSREC_ROOT");
    const char* log = getenv("FSREC_LOG");
    // realpath needs an existing folder, so the root must be there before recording starts.
    if (!root || !log || !realpath(root, Root))
        return -1;
    RootLength = strlen(Root);
    // O_APPEND lets several runs follow one another in one log, and O_CLOEXEC keeps the descriptor
    // from programs started by exec.
    LogFd = real_open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (LogFd < 0)
        return -1;
    LogText("BEGIN\n");
    // Set last, as a wrapper that sees it relies on Root and LogFd. A descriptor opened earlier
    // has no slot, so writes through it are not logged.
    Recording = 1;
    return 0;
}

// Taking Lock waits for a wrapper that is in the middle of a call and its line. A second call
// finds Recording at 0 and does nothing.
int fsrec_stop(void) {
    pthread_mutex_lock(&Lock);
    if (Recording) {
        Recording = 0;
        LogText("END\n");
        real_close(LogFd);
        LogFd = -1;
    }
    pthread_mutex_unlock(&Lock);
    return 0;
}

// ---- Paths

static bool UnderRoot(const char* path) {
    // The character after the prefix must end the path or be a slash: with a root of /tmp/a,
    // /tmp/a and /tmp/a/x match and /tmp/ab does not. Before fsrec_start the length is 0 and
    // nothing matches.
    return RootLength > 0 && strncmp(path, Root, RootLength) == 0 && (path[RootLength] == '/' || path[RootLength] == 0);
}

// The path named by (dirfd, path) made absolute, without resolving anything.
static bool Joined(int dirfd, const char* path, char* out) {
    if (!path)
        return false;
    // An absolute path makes dirfd meaningless, as in openat itself. snprintf returns the full
    // length, so a path that does not fit gives false instead of a cut path.
    if (path[0] == '/')
        return snprintf(out, PATH_MAX, "%s", path) < PATH_MAX;
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return false;
    } else if (dirfd >= 0 && dirfd < MAX_FDS && Fds[dirfd].Tracked && Fds[dirfd].Dir) {
        // A folder's descriptor can be turned into a path only through its slot. Any other
        // descriptor gives false, and the caller then logs nothing for a relative path.
        snprintf(base, sizeof base, "%s", Fds[dirfd].Path);
    } else {
        return false;
    }
    return snprintf(out, PATH_MAX, "%s/%s", base, path) < PATH_MAX;
}

// Folders resolved through links, the last part kept as it is.
static bool Entry(int dirfd, const char* path, char* out) {
    // Calling realpath on the whole path would follow a link in the last part, and would fail for
    // a name not made yet, as before mkdir. So only the folder is resolved: with /a/l a link to
    // /b, /a/l/x becomes /b/x.
    char full[PATH_MAX];
    if (!Joined(dirfd, path, full))
        return false;
    char* slash = strrchr(full, '/');
    char folder[PATH_MAX];
    // For a path such as /x the text before the slash is empty, and the folder is the file
    // system's root.
    if (slash == full)
        snprintf(folder, sizeof folder, "/");
    else
        snprintf(folder, sizeof folder, "%.*s", (int)(slash - full), full);
    char resolved[PATH_MAX];
    if (!realpath(folder, resolved))
        return false;
    const char* name = slash + 1;
    // These do not name an entry of the folder. The empty name comes from a path that ends in a
    // slash.
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || name[0] == 0)
        return false;
    // A folder of / is left out, so the result is /x and not //x.
    return snprintf(out, PATH_MAX, "%s/%s", strcmp(resolved, "/") == 0 ? "" : resolved, name) < PATH_MAX;
}

// ---- Opening

static void Opened(int fd, int dirfd, const char* path, int flags, bool existed, bool forceCreated) {
    if (fd < 0 || fd >= MAX_FDS)
        return;
    // The system gives descriptor numbers out again. Cleared first, the slot cannot keep an
    // earlier file's data when the new one lies outside Root and the function returns early.
    Fds[fd].Tracked = false;
    char full[PATH_MAX], resolved[PATH_MAX];
    // Resolved after the open, when a file just created exists and realpath can find it.
    if (!Joined(dirfd, path, full) || !realpath(full, resolved) || !UnderRoot(resolved))
        return;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    TFd* f = &Fds[fd];
    f->Tracked = true;
    f->Dir = S_ISDIR(st.st_mode);
    f->Ino = st.st_ino;
    f->Append = (flags & O_APPEND) != 0;
    snprintf(f->Path, sizeof f->Path, "%s", resolved);
    if (f->Dir) {
        LogLine("DIROPEN\t%d\t%s\n", fd, resolved);
        return;
    }
    // The file exists by now in either case, so whether it is new rests on the look taken before
    // the open, or on the caller's word.
    const bool created = forceCreated || (!existed && (flags & O_CREAT));
    // A new file is empty already and counts as created only. O_CREAT with O_TRUNC for writing
    // gives created 1, truncated 0 on a missing file, and 0 and 1 on one that was there.
    const bool truncated = !created && (flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY;
    LogLine("OPEN\t%d\t%lu\t%d\t%d\t%s\n", fd, (unsigned long)st.st_ino, created, truncated, resolved);
}

static bool Exists(int dirfd, const char* path, int flags) {
    struct stat st;
    // Follows a link just when the open would. For a link whose target is missing the answer is
    // no, and an O_CREAT open that makes the target is rightly logged as created.
    return fstatat(dirfd, path, &st, (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0) == 0;
}

static int OpenAt(int dirfd, const char* path, int flags, mode_t mode, int (*call)(int, const char*, int, ...)) {
    if (!Recording)
        return call(dirfd, path, flags, mode);
    pthread_mutex_lock(&Lock);
    // Has to come before the call, which may create the file. Lock keeps another recorded open
    // from creating it in between.
    const bool existed = Exists(dirfd, path, flags);
    const int fd = call(dirfd, path, flags, mode);
    const int saved = errno;
    // Looked at again because fsrec_stop may have closed the log while this thread waited for
    // Lock.
    if (Recording && fd >= 0)
        Opened(fd, dirfd, path, flags, existed, false);
    pthread_mutex_unlock(&Lock);
    errno = saved;
    return fd;
}

// The caller passes a mode only with these flags, and reading an argument that was not passed is
// undefined. Otherwise the mode stays 0.
#define MODE_ARG                                                                                                       \
    mode_t mode = 0;                                                                                                   \
    if (flags & (O_CREAT | __O_TMPFILE)) {                                                                             \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        mode = va_arg(args, mode_t);                                                                                   \
        va_end(args);                                                                                                  \
    }

// Has the variadic type that OpenAt's parameter asks for. Reading the mode without looking at the
// flags is sound here because OpenAt passes one on both of its paths. With AT_FDCWD real_openat
// does the work of open.
static int CallOpenAt(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    return real_openat(dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    MODE_ARG
    return OpenAt(AT_FDCWD, path, flags, mode, CallOpenAt);
}
int open64(const char* path, int flags, ...) {
    MODE_ARG
    return OpenAt(AT_FDCWD, path, flags, mode, CallOpenAt);
}
int openat(int dirfd, const char* path, int flags, ...) {
    MODE_ARG
    return OpenAt(dirfd, path, flags, mode, CallOpenAt);
}
int openat64(int dirfd, const char* path, int flags, ...) {
    MODE_ARG
    return OpenAt(dirfd, path, flags, mode, CallOpenAt);
}
// This form and the three after it have no mode parameter, so 0 is passed on.
int __open_2(const char* path, int flags) {
    return OpenAt(AT_FDCWD, path, flags, 0, CallOpenAt);
}
int __open64_2(const char* path, int flags) {
    return OpenAt(AT_FDCWD, path, flags, 0, CallOpenAt);
}
int __openat_2(int dirfd, const char* path, int flags) {
    return OpenAt(dirfd, path, flags, 0, CallOpenAt);
}
int __openat64_2(int dirfd, const char* path, int flags) {
    return OpenAt(dirfd, path, flags, 0, CallOpenAt);
}
// creat is defined as open with these three flags, so an existing file is logged as truncated.
int creat(const char* path, mode_t mode) {
    return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, CallOpenAt);
}
int creat64(const char* path, mode_t mode) {
    return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, CallOpenAt);
}

// The C library makes its temporary files with an open of its own that is not seen above.
static int Temp(int fd, const char* path) {
    // The name is chosen inside the library, so its absence cannot be checked beforehand. These
    // functions create their file exclusively, which is why it is given as created.
    if (Recording && fd >= 0) {
        pthread_mutex_lock(&Lock);
        const int saved = errno;
        Opened(fd, AT_FDCWD, path, O_RDWR | O_CREAT | O_EXCL, false, true);
        errno = saved;
        pthread_mutex_unlock(&Lock);
    }
    return fd;
}
// The library writes the chosen name into templ before Temp runs, so Temp reads the finished path
// through the same pointer.
int mkstemp(char* templ) {
    return Temp(real_mkstemp(templ), templ);
}
int mkstemp64(char* templ) {
    return Temp(real_mkstemp64(templ), templ);
}
int mkostemp(char* templ, int flags) {
    return Temp(real_mkostemp(templ, flags), templ);
}
int mkostemp64(char* templ, int flags) {
    return Temp(real_mkostemp64(templ, flags), templ);
}

int close(int fd) {
    if (fd >= 0 && fd < MAX_FDS && Fds[fd].Tracked) {
        // The slot is cleared before the real close. Once that has freed the number, another
        // thread's open may get it, and clearing then would wipe the new file's slot.
        pthread_mutex_lock(&Lock);
        Fds[fd].Tracked = false;
        pthread_mutex_unlock(&Lock);
    }
    return real_close(fd);
}

// ---- Data

static TFd* TrackedFile(int fd) {
    // NULL tells the wrappers to pass the call on without a line. Folders are left out, as their
    // slots serve syncs and relative paths.
    return Recording && fd >= 0 && fd < MAX_FDS && Fds[fd].Tracked && !Fds[fd].Dir ? &Fds[fd] : NULL;
}

// Writes one line in several pieces, so the caller must hold Lock until it returns.
static void Wrote(TFd* f, off_t offset, const struct iovec* iov, int count, ssize_t done) {
    LogLine("WRITE\t%lu\t%lld\t", (unsigned long)f->Ino, (long long)offset);
    for (int i = 0; i < count && done > 0; ++i) {
        // Only the bytes really written are logged: of two buffers of 30 bytes with 40 written,
        // the line gets 30 and then 10.
        const size_t n = iov[i].iov_len < (size_t)done ? iov[i].iov_len : (size_t)done;
        LogHex(iov[i].iov_base, n);
        done -= (ssize_t)n;
    }
    LogText("\n");
}

// Where write(2) puts its bytes: the current position, or the end with O_APPEND.
static off_t WritePosition(int fd, TFd* f) {
    // With O_APPEND the bytes go to the end of the file wherever the current position is, so the
    // size is taken instead.
    if (f->Append) {
        struct stat st;
        return fstat(fd, &st) == 0 ? st.st_size : 0;
    }
    // A move by 0 from the current position changes nothing and returns that position.
    return lseek(fd, 0, SEEK_CUR);
}

// The common road of the write calls. Positioned calls bring their offset; for the others the
// parameter is ignored.
static ssize_t WriteVector(int fd, const struct iovec* iov, int count, off_t offset, bool positioned) {
    TFd* f = TrackedFile(fd);
    if (!f)
        return positioned ? real_pwritev(fd, iov, count, offset) : real_writev(fd, iov, count);
    pthread_mutex_lock(&Lock);
    // Must be found before the write, which moves the position and may lengthen the file.
    const off_t at = positioned ? offset : WritePosition(fd, f);
    const ssize_t n = positioned ? real_pwritev(fd, iov, count, offset) : real_writev(fd, iov, count);
    const int saved = errno;
    // A failed call and one that wrote nothing leave no line.
    if (n > 0 && Recording)
        Wrote(f, at, iov, count, n);
    pthread_mutex_unlock(&Lock);
    errno = saved;
    return n;
}

ssize_t write(int fd, const void* data, size_t size) {
    if (!TrackedFile(fd))
        return real_write(fd, data, size);
    // One buffer is passed as a vector of one, so all writes share one way of logging. The cast is
    // needed because iovec has no const pointer; writing only reads the data.
    const struct iovec one = {(void*)data, size};
    return WriteVector(fd, &one, 1, 0, false);
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (!TrackedFile(fd))
        return real_pwrite(fd, data, size, offset);
    const struct iovec one = {(void*)data, size};
    return WriteVector(fd, &one, 1, offset, true);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    if (!TrackedFile(fd))
        return real_pwrite64(fd, data, size, offset);
    const struct iovec one = {(void*)data, size};
    return WriteVector(fd, &one, 1, (off_t)offset, true);
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
    return WriteVector(fd, iov, count, 0, false);
}
ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
    return WriteVector(fd, iov, count, offset, true);
}

// Logs only a call that succeeded. It may change errno, so its callers save the value first and
// put it back.
static int Truncated(int rc, ino_t ino, off_t length) {
    if (rc == 0)
        LogLine("TRUNC\t%lu\t%lld\n", (unsigned long)ino, (long long)length);
    return rc;
}
int ftruncate(int fd, off_t length) {
    TFd* f = TrackedFile(fd);
    const int rc = real_ftruncate(fd, length);
    const int saved = errno;
    if (f && Recording)
        Truncated(rc, f->Ino, length);
    errno = saved;
    return rc;
}
int ftruncate64(int fd, off64_t length) {
    TFd* f = TrackedFile(fd);
    const int rc = real_ftruncate64(fd, length);
    const int saved = errno;
    if (f && Recording)
        Truncated(rc, f->Ino, (off_t)length);
    errno = saved;
    return rc;
}
int truncate(const char* path, off_t length) {
    char resolved[PATH_MAX];
    struct stat st;
    // There is no descriptor here, so the inode comes from the path. The tests stop at the first
    // that fails, and st is used below only when all have held.
    const bool ours = Recording && realpath(path, resolved) && UnderRoot(resolved) && stat(resolved, &st) == 0;
    const int rc = real_truncate(path, length);
    const int saved = errno;
    if (ours)
        Truncated(rc, st.st_ino, length);
    errno = saved;
    return rc;
}

// ---- Syncs

static int Synced(int fd, int rc) {
    // The slot decides the line: a folder is named by its path, a file by its inode. A failed sync
    // leaves no line, since it promises nothing.
    if (rc == 0 && Recording && fd >= 0 && fd < MAX_FDS && Fds[fd].Tracked) {
        if (Fds[fd].Dir)
            LogLine("DIRSYNC\t%s\n", Fds[fd].Path);
        else
            LogLine("SYNC\t%lu\n", (unsigned long)Fds[fd].Ino);
    }
    return rc;
}
int fsync(int fd) {
    // The line is written after the real call has returned, so the log never claims that data is
    // durable before it is.
    const int rc = real_fsync(fd);
    const int saved = errno;
    Synced(fd, rc);
    errno = saved;
    return rc;
}
int fdatasync(int fd) {
    const int rc = real_fdatasync(fd);
    const int saved = errno;
    Synced(fd, rc);
    errno = saved;
    return rc;
}
// Returns no result to test, so it is logged whenever recording is on. It covers all files, hence
// a line without a path.
void sync(void) {
    real_sync();
    if (Recording)
        LogText("SYNCALL\n");
}
int syncfs(int fd) {
    const int rc = real_syncfs(fd);
    const int saved = errno;
    if (rc == 0 && Recording)
        LogText("SYNCALL\n");
    errno = saved;
    return rc;
}

// ---- Names

static int Renamed(int olddir, const char* from, int newdir, const char* to, int (*call)(void*), void* arg) {
    if (!Recording)
        return call(arg);
    pthread_mutex_lock(&Lock);
    char source[PATH_MAX], target[PATH_MAX];
    struct stat st;
    // Gathered before the call, since the old name is gone afterwards. One end under Root is
    // enough, so moves into and out of the tree are logged too. lstat gives the inode of a link
    // itself, which is what a rename moves.
    const bool ours = Entry(olddir, from, source) && Entry(newdir, to, target) &&
                      (UnderRoot(source) || UnderRoot(target)) && lstat(source, &st) == 0;
    const int rc = call(arg);
    const int saved = errno;
    if (rc == 0 && ours)
        LogLine("RENAME\t%lu\t%s\t%s\n", (unsigned long)st.st_ino, source, target);
    pthread_mutex_unlock(&Lock);
    errno = saved;
    return rc;
}

// Carries the arguments through the void pointer of Renamed, so one function serves all three
// rename calls.
typedef struct {
    int OldDir;
    const char* From;
    int NewDir;
    const char* To;
    unsigned Flags;
} TRenameArgs;
static int CallRenameAt2(void* p) {
    const TRenameArgs* a = p;
    // renameat2 is used only when there are flags to pass; without them renameat does the same.
    return a->Flags ? real_renameat2(a->OldDir, a->From, a->NewDir, a->To, a->Flags)
                    : real_renameat(a->OldDir, a->From, a->NewDir, a->To);
}
int rename(const char* from, const char* to) {
    TRenameArgs a = {AT_FDCWD, from, AT_FDCWD, to, 0};
    return Renamed(AT_FDCWD, from, AT_FDCWD, to, CallRenameAt2, &a);
}
int renameat(int olddir, const char* from, int newdir, const char* to) {
    TRenameArgs a = {olddir, from, newdir, to, 0};
    return Renamed(olddir, from, newdir, to, CallRenameAt2, &a);
}
int renameat2(int olddir, const char* from, int newdir, const char* to, unsigned flags) {
    TRenameArgs a = {olddir, from, newdir, to, flags};
    return Renamed(olddir, from, newdir, to, CallRenameAt2, &a);
}

// Logs `kind path` when the call at (dirfd, path) succeeds.
static int NameCall(const char* kind, int dirfd, const char* path, int (*call)(void*), void* arg) {
    if (!Recording)
        return call(arg);
    pthread_mutex_lock(&Lock);
    char entry[PATH_MAX];
    // Entry leaves the last part unresolved, so removing a link is logged under the link's own
    // name and not its target's.
    const bool ours = Entry(dirfd, path, entry) && UnderRoot(entry);
    const int rc = call(arg);
    const int saved = errno;
    if (rc == 0 && ours)
        LogLine("%s\t%s\n", kind, entry);
    pthread_mutex_unlock(&Lock);
    errno = saved;
    return rc;
}

// Shared by the removing and the folder-making calls: the first read Flags, the second Mode, and
// the unused one is 0.
typedef struct {
    int Dir;
    const char* Path;
    int Flags;
    mode_t Mode;
} TNameArgs;
static int CallUnlinkAt(void* p) {
    const TNameArgs* a = p;
    return real_unlinkat(a->Dir, a->Path, a->Flags);
}
static int CallMkdirAt(void* p) {
    const TNameArgs* a = p;
    return real_mkdirat(a->Dir, a->Path, a->Mode);
}
int unlink(const char* path) {
    TNameArgs a = {AT_FDCWD, path, 0, 0};
    return NameCall("UNLINK", AT_FDCWD, path, CallUnlinkAt, &a);
}
int rmdir(const char* path) {
    TNameArgs a = {AT_FDCWD, path, AT_REMOVEDIR, 0};
    return NameCall("RMDIR", AT_FDCWD, path, CallUnlinkAt, &a);
}
int unlinkat(int dirfd, const char* path, int flags) {
    TNameArgs a = {dirfd, path, flags, 0};
    return NameCall((flags & AT_REMOVEDIR) ? "RMDIR" : "UNLINK", dirfd, path, CallUnlinkAt, &a);
}
int remove(const char* path) {
    struct stat st;
    // lstat does not follow links, so a link to a folder is removed by unlink, as a file is. When
    // lstat fails, unlink is tried, and its error is the one the caller gets.
    const bool dir = lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
    TNameArgs a = {AT_FDCWD, path, dir ? AT_REMOVEDIR : 0, 0};
    return NameCall(dir ? "RMDIR" : "UNLINK", AT_FDCWD, path, CallUnlinkAt, &a);
}
int mkdir(const char* path, mode_t mode) {
    TNameArgs a = {AT_FDCWD, path, 0, mode};
    return NameCall("MKDIR", AT_FDCWD, path, CallMkdirAt, &a);
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
    TNameArgs a = {dirfd, path, 0, mode};
    return NameCall("MKDIR", dirfd, path, CallMkdirAt, &a);
}

int symlink(const char* target, const char* path) {
    if (!Recording)
        return real_symlink(target, path);
    pthread_mutex_lock(&Lock);
    char entry[PATH_MAX];
    const bool ours = Entry(AT_FDCWD, path, entry) && UnderRoot(entry);
    const int rc = real_symlink(target, path);
    const int saved = errno;
    // The target is logged as it was given, since a link stores that very text, relative or not.
    // Only the link's own place has to lie under Root.
    if (rc == 0 && ours)
        LogLine("SYMLINK\t%s\t%s\n", target, entry);
    pthread_mutex_unlock(&Lock);
    errno = saved;
    return rc;
}

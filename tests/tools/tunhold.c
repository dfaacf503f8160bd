/* tunhold NAME SECONDS

   Creates the TUN device NAME (a point-to-point link), sets it up, prints "up" and holds it for
   SECONDS seconds, or until standard input reaches its end, or until SIGTERM, SIGINT or SIGHUP;
   then closes it, which removes the device, and exits 0. Needs CAP_NET_ADMIN, for instance inside
   `unshare -rn`. Errors go to standard error with exit code 1; a wrong command line exits 2.

   Standard input: a test keeps a pipe open and closes it to end the connection. Input that is at
   its end from the start (</dev/null) ends the hold at once; for a hold that only the time limit or
   a signal ends, feed it an input that stays open, e.g. `sleep infinity | tunhold ppp0 60`. */

#include "tundev.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static volatile sig_atomic_t Stop = 0;

static void OnSignal(int sig) {
    (void)sig;
    Stop = 1;
}

static long long NowMsecs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int main(int argc, char** argv) {
    char* end = NULL;
    long seconds;
    int fd;
    long long deadline;
    struct sigaction sa;

    if (argc != 3 || strlen(argv[1]) == 0 || strlen(argv[1]) >= IFNAMSIZ) {
        fprintf(stderr, "usage: tunhold NAME SECONDS\n");
        return 2;
    }
    errno = 0;
    seconds = strtol(argv[2], &end, 10);
    if (errno != 0 || end == argv[2] || *end != '\0' || seconds < 0 || seconds > INT_MAX / 1000) {
        fprintf(stderr, "tunhold: SECONDS must be a whole number from 0 to %d\n", INT_MAX / 1000);
        return 2;
    }

    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal; /* no SA_RESTART: poll returns at once */
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);

    fd = TunCreate(argv[1], 0);
    if (fd < 0) {
        fprintf(stderr, "tunhold: cannot create TUN device %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    if (IfSetUp(argv[1]) != 0) {
        fprintf(stderr, "tunhold: cannot set %s up: %s\n", argv[1], strerror(errno));
        close(fd);
        return 1;
    }
    printf("up\n");
    fflush(stdout);

    deadline = NowMsecs() + (long long)seconds * 1000;
    while (!Stop) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        long long left = deadline - NowMsecs();
        int rc;
        if (left <= 0)
            break;
        rc = poll(&p, 1, (int)left);
        if (rc < 0 && errno != EINTR)
            break;
        if (rc > 0) {
            char buf[256];
            ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break; /* end of input */
        }
    }
    close(fd);
    return 0;
}

/* TUN devices for tests: a TUN device is a point-to-point link, and it is running while its
   file descriptor is held open. Usable from C and C++. */
#ifndef DIALMERA_TESTS_TUNDEV_H
#define DIALMERA_TESTS_TUNDEV_H

#include <errno.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

/* Creates the TUN (or, with tap != 0, TAP) device `name` and returns the descriptor that holds it,
   or -1 with errno set. Closing the descriptor removes the device. */
static inline int TunCreate(const char* name, int tap) {
    struct ifreq ifr;
    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    memset(&ifr, 0, sizeof ifr);
    ifr.ifr_flags = (short)((tap ? IFF_TAP : IFF_TUN) | IFF_NO_PI);
    strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

/* Sets (up) or clears IFF_UP on the interface `name`; 0 on success, -1 with errno set. */
static inline int IfSetFlagUp(const char* name, int up) {
    struct ifreq ifr;
    int rc = -1;
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    memset(&ifr, 0, sizeof ifr);
    strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags = (short)(up ? (ifr.ifr_flags | IFF_UP) : (ifr.ifr_flags & ~IFF_UP));
        rc = ioctl(s, SIOCSIFFLAGS, &ifr);
    }
    {
        int saved = errno;
        close(s);
        errno = saved;
    }
    return rc;
}

static inline int IfSetUp(const char* name) {
    return IfSetFlagUp(name, 1);
}

static inline int IfSetDown(const char* name) {
    return IfSetFlagUp(name, 0);
}

#endif

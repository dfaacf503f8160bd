/* A remote access library without the enumeration entry. */

#include <stdint.h>

__attribute__((visibility("default"))) uint32_t RasHangUpA(void* connection) {
    return connection ? 0 : 6;
}

/* A remote access library that needs a function no library provides: it cannot be loaded. */

#include <stdint.h>

extern uint32_t DialmeraNoSuchFunction(void);

__attribute__((visibility("default"))) uint32_t RasEnumConnectionsA(void* buffer, uint32_t* bufferSize,
                                                                    uint32_t* count) {
    (void)buffer;
    (void)bufferSize;
    *count = 1;
    return DialmeraNoSuchFunction();
}

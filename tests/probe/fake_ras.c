/* A stand-in remote access library for the probe's tests: it answers FAKE_CODE with the count
   FAKE_COUNT, but only to a call made as the probe must make it (first record's size 412, a
   buffer of four records), and 632 to any other. */

#include <stdint.h>
#include <string.h>

__attribute__((visibility("default"))) uint32_t RasEnumConnectionsA(void* buffer, uint32_t* bufferSize,
                                                                    uint32_t* count) {
    uint32_t size;
    memcpy(&size, buffer, sizeof size);
    if (size != 412 || *bufferSize != 4 * 412)
        return 632;
    *count = FAKE_COUNT;
    *bufferSize = FAKE_COUNT * 412;
    return FAKE_CODE;
}

#pragma once

#include "rasapi32/RasApi.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace dialmera::test {

// The real remote access library, loaded for the life of one test.
class RasLibrary {
public:
    RasLibrary() : Handle(dlopen(RASAPI32_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (Handle)
            Enum = reinterpret_cast<ras::EnumConnectionsFn>(dlsym(Handle, ras::EnumConnectionsName));
    }
    ~RasLibrary() {
        if (Handle)
            dlclose(Handle);
    }
    RasLibrary(const RasLibrary&) = delete;
    RasLibrary& operator=(const RasLibrary&) = delete;

    void* Handle = nullptr;
    ras::EnumConnectionsFn Enum = nullptr;
};

// A buffer of `records` connection records, the first record's size set to `firstSize`.
inline std::vector<unsigned char> RasBuffer(std::uint32_t records, std::uint32_t firstSize = ras::ConnRecSize) {
    std::vector<unsigned char> buffer(records * ras::ConnRecSize, 0xCD);
    std::memcpy(buffer.data(), &firstSize, sizeof firstSize);
    return buffer;
}

inline std::uint32_t ReadU32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace dialmera::test

#pragma once

// Whether some process holds a flock(2) lock on a file, as /proc/locks lists it. Looked at without taking
// the lock: a test that took it, however briefly, could make the program that tries it meanwhile think
// that another instance holds it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace dialmera::test {

inline bool LockHeld(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the device as major:minor in hex, then the inode.
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream in("/proc/locks");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        bool flock = false;
        for (std::string word; words >> word;) {
            flock = flock || word == "FLOCK";
            if (flock && word == device)
                return true;
        }
    }
    return false;
}

} // namespace dialmera::test

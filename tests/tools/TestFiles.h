#pragma once

// Files as the tests that run the real program lay them out and read them back: whole, byte for byte, and
// a journal as the bytes of its records.

#include "core/Interfase/ConnectionRec.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dialmera::test {

// What the file holds; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file holding exactly these bytes.
inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a journal holding these records.
inline std::string Bytes(const std::vector<TConnectionRec>& records) {
    std::string bytes;
    for (const TConnectionRec& r : records) {
        const auto b = r.Encode();
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes;
}

} // namespace dialmera::test

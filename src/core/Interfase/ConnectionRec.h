#pragma once

#include "core/common/DateTime.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dialmera {

// One connection, or the part of one that falls on one calendar day: the record of all three journal
// files. On disk it is five little-endian IEEE 754 doubles, 40 bytes, nothing else; encoding goes byte by
// byte through Encode/Decode so that the file never depends on the host's struct layout or byte order.
struct TConnectionRec {
    static constexpr std::size_t Size = 40;
    using TBytes = std::array<std::uint8_t, Size>;

    TDateTime Date = 0;      // whole days since 30 December 1899
    TDateTime StartTime = 0; // time of day at which counting began
    TDateTime EndTime = 0;   // time of day of the last counted second
    TDateTime Duration = 0;  // counted seconds, one second being 1/86400
    double Cost = 0;         // money, rounded to two decimals by the monitor

    // Writes the 40 bytes of the record to out.
    void EncodeTo(std::uint8_t* out) const;
    TBytes Encode() const;
    // Reads a record from 40 bytes.
    static TConnectionRec Decode(const std::uint8_t* in);

    // Field by field, as doubles compare (so 0 equals -0, and a NaN equals nothing).
    friend bool operator==(const TConnectionRec&, const TConnectionRec&) = default;
};

static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8, "the records hold IEEE 754 binary64");
static_assert(std::tuple_size_v<TConnectionRec::TBytes> == 5 * sizeof(double) && TConnectionRec::Size == 40,
              "a journal record is exactly five doubles, 40 bytes");

namespace detail {
inline void PutLittleEndian(std::uint8_t* out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline double GetLittleEndian(const std::uint8_t* in) {
    std::uint64_t bits;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, in, 8);
    } else {
        bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= std::uint64_t{in[i]} << (8 * i);
    }
    return std::bit_cast<double>(bits);
}
} // namespace detail

// Inline: the day view decodes every record of the journal on every rebuild.
inline void TConnectionRec::EncodeTo(std::uint8_t* out) const {
    detail::PutLittleEndian(out + 0, Date);
    detail::PutLittleEndian(out + 8, StartTime);
    detail::PutLittleEndian(out + 16, EndTime);
    detail::PutLittleEndian(out + 24, Duration);
    detail::PutLittleEndian(out + 32, Cost);
}

inline TConnectionRec TConnectionRec::Decode(const std::uint8_t* in) {
    TConnectionRec rec;
    rec.Date = detail::GetLittleEndian(in + 0);
    rec.StartTime = detail::GetLittleEndian(in + 8);
    rec.EndTime = detail::GetLittleEndian(in + 16);
    rec.Duration = detail::GetLittleEndian(in + 24);
    rec.Cost = detail::GetLittleEndian(in + 32);
    return rec;
}

} // namespace dialmera

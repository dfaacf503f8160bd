#pragma once

// The long journal the benchmarks share: 1,000,000 records (40 MB), 274 connections a day from
// 1 January 2000, and the plain read of a file that the journal's own work is measured against.

#include "core/Interfase/ConnectionRec.h"
#include "core/common/DateTime.h"

#include <QByteArray>
#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace dialmera::bench {

constexpr int Records = 1'000'000;
constexpr int PerDay = 274;
inline const TDateTime FirstDay = EncodeDate(2000, 1, 1);

inline QByteArray LongJournal(int records = Records, TDateTime firstDay = FirstDay) {
    QByteArray bytes;
    bytes.reserve(qsizetype(records) * TConnectionRec::Size);
    for (int i = 0; i < records; ++i) {
        const int k = i % PerDay;
        const TDateTime start = k * 300 * OneSecond;
        const TDateTime duration = (60 + i % 3600) * OneSecond;
        const TConnectionRec rec{firstDay + i / PerDay, start, start + duration, duration, (i % 500) / 100.0};
        const auto b = rec.Encode();
        bytes.append(reinterpret_cast<const char*>(b.data()), TConnectionRec::Size);
    }
    return bytes;
}

// Reads the whole file in 1 MiB blocks and touches every block.
inline void PlainRead(const QString& path, benchmark::State& state) {
    std::vector<char> buffer(1 << 20);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    std::int64_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        total += n;
        benchmark::DoNotOptimize(buffer.data());
    }
    ::close(fd);
    if (total != qint64(Records) * TConnectionRec::Size)
        state.SkipWithError("short read");
}

} // namespace dialmera::bench

/*
 * Provides the page-aligned buffer and the chunked reads behind TRecordScanner::Read. Each
 * ReadChunk call fills the scanner's one buffer and returns a view into it, so the view holds only
 * until the next call. Read moves on by the records returned and stops at an empty view or when
 * atEnd is set.
 */
#include "core/Interfase/JournalScan.h"

#include "core/common/Errors.h"
#include "core/common/Files.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace dialmera {

// ---- TPageBuffer

TPageBuffer::TPageBuffer(TPageBuffer&& other) noexcept
    : Bytes(std::exchange(other.Bytes, nullptr)), Length(std::exchange(other.Length, 0)) {}

// Frees its own mapping before taking the other's, and leaves the other empty so that its
// destructor unmaps nothing.
TPageBuffer& TPageBuffer::operator=(TPageBuffer&& other) noexcept {
    if (this != &other) {
        if (Bytes)
            ::munmap(Bytes, Length);
        Bytes = std::exchange(other.Bytes, nullptr);
        Length = std::exchange(other.Length, 0);
    }
    return *this;
}

TPageBuffer::~TPageBuffer() {
    if (Bytes)
        ::munmap(Bytes, Length);
}

void TPageBuffer::Reserve(std::size_t bytes) {
    if (bytes <= Length)
        return;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with pages of 4096 bytes, 5000 becomes 8192.
    const std::size_t length = (bytes + page - 1) / page * page;
    // The new mapping is made before the old one goes, so a failure here leaves the buffer as it
    // was.
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    if (Bytes)
        ::munmap(Bytes, Length);
    Bytes = static_cast<std::uint8_t*>(mapped);
    Length = length;
}

// ---- TRecordScanner

std::span<const std::uint8_t> TRecordScanner::ReadChunk(int fd, std::int64_t first, std::int64_t end, bool& atEnd) {
    constexpr auto Size = static_cast<std::int64_t>(TConnectionRec::Size);
    // Steps back to an aligned record. For first 1000 and end 20000, start is 512 and stop 16896;
    // the next call begins at 16896, already aligned.
    const std::int64_t start = first - first % AlignRecords;
    const std::int64_t stop = std::min(end, start + ChunkRecords);
    // Asks for a full chunk even for a short range, so the memory is mapped once and later calls
    // reuse it.
    Buffer.Reserve(static_cast<std::size_t>(ChunkRecords * Size));
    std::uint8_t* data = Buffer.Data();
    const auto want = static_cast<std::size_t>((stop - start) * Size);
    std::size_t done = 0;
    while (done < want) {
        const ssize_t n = ::pread(fd, data + done, want - done, static_cast<off_t>(start * Size + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            TFileProblem problem;
            problem.Error = errno;
            throw EInOutError(FileErrorText(ReadWhat, FilePath, problem));
        }
        if (n == 0)
            break; // the file has become shorter: its partial record is never read
        done += static_cast<std::size_t>(n);
    }
    atEnd = done < want;
    const auto skip = static_cast<std::size_t>((first - start) * Size);
    // The file ended at or before `first`; without this test the unsigned subtraction below could
    // wrap around.
    if (done <= skip)
        return {};
    // Drops the records read only for alignment and any partial one at the end: 100 bytes after
    // the skip give 80, two records of 40.
    return {data + skip, (done - skip) / TConnectionRec::Size * TConnectionRec::Size};
}

} // namespace dialmera

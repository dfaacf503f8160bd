#pragma once

#include "core/Interfase/ConnectionRec.h"
#include "core/Interfase/Traffic.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The traffic of the journal's records, kept beside the journal in files of their own, so that the 40-byte
// records and their files stay exactly as they are: "Traffic.data" holds a record for each journal record
// whose traffic is known, "Process.traffic" the running connection's as of its checkpoint. A record names
// the journal record it belongs to by its number in the journal and its date and start; one that names
// nothing matching, one whose check fails, and a journal record that no traffic record names, all show
// their traffic as unknown, never as 0.

namespace dialmera {

inline const QString TrafficFileName = QStringLiteral("Traffic.data");
inline const QString CheckpointTrafficFileName = QStringLiteral("Process.traffic");
// The kept records' traffic during a deletion, renamed over "Traffic.data" once the journal is replaced.
inline const QString TrafficScratchFileName = QStringLiteral("TrafficCopy.data");

// A set of those files. The bytes a record moved in the free hours of a plan ("free_traffic" of
// "limits.conf") are kept as its traffic is, in files of their own: "Free.data", "Process.free" and
// "FreeCopy.data", written only while free hours are set. A record without a free share had none.
struct TTrafficFiles {
    const char* Data;
    const char* Checkpoint;
    const char* Scratch;
};
inline constexpr TTrafficFiles MovedTraffic{"Traffic.data", "Process.traffic", "TrafficCopy.data"};
inline constexpr TTrafficFiles FreeTraffic{"Free.data", "Process.free", "FreeCopy.data"};
inline constexpr const TTrafficFiles* TrafficFileSets[] = {&MovedTraffic, &FreeTraffic};

// One record's traffic, 48 bytes little-endian: the journal record's number (from 0; all ones in the
// checkpoint's, whose record has none yet), its date and start as doubles, the bytes received and sent,
// and a check of the 40 bytes before it, so that a record half written when the power went is never read.
struct TTrafficRec {
    static constexpr std::size_t Size = 48;
    static constexpr std::uint64_t NoPosition = ~std::uint64_t{0};
    using TBytes = std::array<std::uint8_t, Size>;

    std::uint64_t Position = NoPosition;
    TDateTime Date = 0;
    TDateTime StartTime = 0;
    TTraffic Traffic;

    TBytes Encode() const;
    // Nothing when the check fails.
    static std::optional<TTrafficRec> Decode(const std::uint8_t* in);
    // Of this journal record (date and start, as doubles compare).
    bool Names(const TConnectionRec& rec) const { return Date == rec.Date && StartTime == rec.StartTime; }

    friend bool operator==(const TTrafficRec&, const TTrafficRec&) = default;
};

// The traffic of journal records by their number: "Traffic.data" opened for reading once, each record
// found where the one before it lay, else by a binary search of its number (the file is in the journal's
// order). A missing file knows nothing.
class TTrafficLookup {
public:
    explicit TTrafficLookup(const TTrafficFiles& files = MovedTraffic);
    TTrafficLookup(TTrafficLookup&& other) noexcept;
    TTrafficLookup(const TTrafficLookup&) = delete;
    TTrafficLookup& operator=(const TTrafficLookup&) = delete;
    ~TTrafficLookup();

    // The traffic of the journal's record number `position`, which is `rec`; nothing when unknown.
    std::optional<TTraffic> Of(std::int64_t position, const TConnectionRec& rec);

private:
    std::optional<TTrafficRec> At(std::int64_t index);
    int Fd = -1;
    std::int64_t Count = 0;
    std::int64_t Shift = 0; // index in the file less the journal record's number, of the last one found
};

// The traffic of the journal's records in the journal's order, read in large blocks: for a pass over the
// whole journal (an export, a deletion). A missing "Traffic.data" knows nothing.
class TTrafficScan {
public:
    explicit TTrafficScan(const TTrafficFiles& files = MovedTraffic);
    TTrafficScan(const TTrafficScan&) = delete;
    TTrafficScan& operator=(const TTrafficScan&) = delete;
    ~TTrafficScan();

    bool IsOpen() const { return Fd >= 0; }
    // The traffic record of the journal's record number `position`, which is `rec`; nothing when unknown.
    // Asked in increasing order of `position`. Throws EInOutError when the file cannot be read.
    std::optional<TTrafficRec> RecordOf(std::int64_t position, const TConnectionRec& rec);
    std::optional<TTraffic> Of(std::int64_t position, const TConnectionRec& rec) {
        const std::optional<TTrafficRec> found = RecordOf(position, rec);
        return found ? std::optional(found->Traffic) : std::nullopt;
    }
    // Goes on at the journal's record number `position` without reading the records before it, found by a
    // binary search: for a pass over a part of the journal (a month's report). Never goes back.
    void SkipTo(std::int64_t position);

private:
    std::optional<TTrafficRec> Next();
    QString Path;
    int Fd = -1;
    std::int64_t Count = 0;
    std::int64_t Read = 0; // records read into In so far
    std::vector<std::uint8_t> In;
    std::size_t InAt = 0;
    std::optional<TTrafficRec> Pending; // read, not yet reached by a position asked
};

// The traffic of a deletion's kept records under their new numbers, written to "TrafficCopy.data" beside
// the file "Traffic.data" is (or leads to) while the journal's kept records are written, and renamed over
// it right after the journal's replacement. Nothing is done for a journal without traffic. The scratch
// file is removed unless it replaced "Traffic.data".
class TTrafficRewrite {
public:
    // Creates the scratch file anew; throws EInOutError.
    explicit TTrafficRewrite(const TTrafficFiles& files = MovedTraffic);
    TTrafficRewrite(const TTrafficRewrite&) = delete;
    TTrafficRewrite& operator=(const TTrafficRewrite&) = delete;
    ~TTrafficRewrite();

    // The journal's record number `from`, which is `rec`, is kept as number `to`; asked in the journal's
    // order. Throws EInOutError when the scratch file cannot be written.
    void Keep(std::int64_t from, std::int64_t to, const TConnectionRec& rec);
    // Writes what is left and syncs the scratch file; throws EInOutError.
    void Finish();
    // Renames the scratch file over "Traffic.data" and syncs its folder; false when that failed, and the
    // kept records' traffic then shows as unknown.
    bool Replace();

private:
    void Flush();
    TTrafficScan Old;
    int Out = -1;
    QString Scratch;
    QString Target;
    std::vector<std::uint8_t> Kept;
    off_t Written = 0;
    bool Renamed = false;
};

// Replaces "Process.traffic" with the traffic of the checkpoint's record, atomically (a new file, synced,
// renamed over it). Written before "Process", so that a checkpoint never goes without its traffic; a
// "Process.traffic" of another record than "Process" holds is never read. Throws EInOutError.
void WriteCheckpointTraffic(const TConnectionRec& rec, const TTraffic& traffic,
                            const TTrafficFiles& files = MovedTraffic);
// Removes "Process.traffic": the running record's traffic is not known (its counters could not be read).
void RemoveCheckpointTraffic(const TTrafficFiles& files = MovedTraffic);

// What the commit does with the traffic, once the checkpoint's record is the journal's record number
// `position` and synced there: appends the traffic of "Process.traffic", when it names that record, to
// "Traffic.data" (over a trailing partial or unreadable record; not again when its last record names that
// number already), synced; then removes "Process.traffic". Nothing is thrown: a failure leaves that
// record's traffic unknown, and its text is returned (empty when nothing failed).
QString CommitCheckpointTraffic(std::int64_t position, const TConnectionRec& rec,
                                const TTrafficFiles& files = MovedTraffic);

} // namespace dialmera

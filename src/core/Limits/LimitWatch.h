#pragma once

#include "core/Interfase/ConnectionRec.h"
#include "core/Interfase/JournalScan.h"
#include "core/Limits/Limits.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sys/types.h>

// Watches the running connection against the limits of "limits.conf" and says when a threshold is first
// reached: 80 % and then 100 % of the month's money (the journal's money of the running record's month
// plus the running connection's), and the connection limit for the time of the link since it came up
// (across midnight, where the monitor starts a new record, and across a restart of the program while the
// link stays up). Each threshold is announced once: what was announced, and which link is up since when, is
// kept in "limits.state" beside the data files, written atomically as soon as the link is met (not only at
// checkpoints), so a restart at any moment neither announces it again nor counts the link from 0; the months
// are kept each on its own, so that a clock set back into a month already told tells nothing of it again.
//
// A threshold belongs to its limit: when the file gives a new value, that value's thresholds are new, and
// one that the money or the time has already passed is announced at once (the highest of them only).
//
// The traffic limit of the plan's period is watched by the same rules: 80 % and then 100 % of it, each once a
// period, the periods kept as the months are; the period's traffic is what the caller counts toward it.
//
// It costs nothing while no connection is timed: the monitor calls it only while it times one. The file is
// looked at (one stat) when a connection starts and then once a minute, and read again only when it has
// changed; the journal is read when a record starts, and only while a month limit or a quota is set.

namespace dialmera {

inline const QString LimitStateFileName = QStringLiteral("limits.state");

struct TLimitNotice {
    QString Title;
    QString Text;
    bool Reached = false; // a limit is reached (the desktop's critical urgency); else a warning or a problem
};

// What has been announced of one month's limit.
struct TMonthAnnounced {
    double Limit = 0; // the month limit they were made for
    int Level = 0;    // the highest announced: 0, 80 or 100 (per cent)
    bool operator==(const TMonthAnnounced&) const = default;
};

// What has been announced of one period's traffic limit.
struct TPeriodAnnounced {
    std::uint64_t Limit = 0; // the traffic limit they were made for, in bytes
    int Level = 0;           // the highest announced: 0, 80 or 100 (per cent)
    bool operator==(const TPeriodAnnounced&) const = default;
};

// What has been announced, as "limits.state" holds it.
struct TLimitState {
    // Months by year * 100 + month: a clock set back into a month already told, or a record of the month
    // before that runs on past midnight, finds what was told of it. The latest MonthsKept are kept.
    static constexpr std::size_t MonthsKept = 12;
    std::map<int, TMonthAnnounced> Months;
    // Periods of the traffic limit by their first day, year * 10000 + month * 100 + day; the latest
    // MonthsKept are kept, as the months are.
    std::map<int, TPeriodAnnounced> Periods;
    TDateTime RecordDate = 0;          // the record of the link that the connection fields below are about
    TDateTime RecordStart = 0;         //   (its Date and StartTime)
    std::int64_t BaseSeconds = 0;      // the link's seconds before that record: from the link's start by the
                                       //   clock, so record start - BaseSeconds is when the link came up
    std::int64_t AnnouncedSeconds = 0; // the connection limit announced for the link; 0 none

    bool operator==(const TLimitState&) const = default;
    QByteArray Encode() const;
    static TLimitState Decode(const QByteArray& bytes); // anything unreadable counts as nothing announced
    // Keeps the latest MonthsKept months, and `keep` among them.
    void KeepLatestMonths(int keep = 0);
    void KeepLatestPeriods(int keep = 0);
};

class TLimitWatch {
public:
    using TNotify = std::function<void(const TLimitNotice&)>;
    // Ticks between two looks at the limits file while a connection runs: a minute of 500 ms ticks.
    static constexpr int LookEveryTicks = 120;
    static constexpr int MonthLevels[] = {80, 100};

    // Called at every tick on which the monitor times a connection, after it has counted that tick's second:
    // record is the running record, cost its money so far, never rounded. Calls notify for each threshold
    // first reached, and once for each line of the file skipped. Throws EInOutError when the journal cannot
    // be read or the state not written; notices already made have been handed on by then.
    void Tick(const TConnectionRec& record, double cost, int saveInterval, const TNotify& notify);
    // Called after Tick, on the ticks the caller counts traffic: periodBytes is the traffic of the plan's period
    // that holds `date` (a day of the running record) that counts toward the limit, the running connection's
    // included. Calls notify when a threshold of the traffic limit is first reached. Throws EInOutError when
    // the state cannot be written, after the notice has been handed on.
    void TrafficTick(TDateTime date, std::uint64_t periodBytes, const TNotify& notify);
    // The notice of the threshold of `limit` that the period's traffic first reaches (the highest of them when
    // it reaches two at once), recorded in state; none when no new one is reached.
    static std::optional<TLimitNotice> TrafficNotice(TLimitState& state, std::uint64_t limit, const TDatePeriod& period,
                                                     std::uint64_t periodBytes);

    // The link went down (or a second one came up): the next record is another connection.
    void ConnectionEnded();
    // At the program's start: what cannot be read of the file is told now, not only once a link is up.
    void LookAtFile(const TNotify& notify) { Look(notify); }

    const TLimits& Limits() const { return Current; }

    // The plan's period of the record (period_start's; the calendar month without it) as the files hold it,
    // the running record aside: its money, and its traffic that counts toward the quota (what moved out of
    // the free hours). Read when a record starts, and again when the period changes. Throws EInOutError
    // when the journal cannot be read.
    struct TPeriodSoFar {
        TDatePeriod Period;
        int MonthKey = 0; // year * 100 + month of its first day
        double Cost = 0;
        std::uint64_t Counted = 0;
    };
    const TPeriodSoFar& PeriodBefore(const TConnectionRec& record);
    // Records that waited in memory went into the journal: the period is read again.
    void JournalGrew() { Before.reset(); }
    // The link's time as of the last tick, and the month's money.
    std::int64_t ConnectionSeconds() const { return BaseSeconds + RecordSeconds; }

private:
    struct TStamp {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        std::int64_t ModifiedNs = 0;
        std::int64_t ChangedNs = 0;
        bool operator==(const TStamp&) const = default;
    };

    void ReadState();
    void Look(const TNotify& notify);
    void StartRecord(const TConnectionRec& record, int saveInterval);
    void CheckMonth(const TConnectionRec& record, double cost, const TNotify& notify);
    void CheckConnection(const TNotify& notify);
    void Save();

    bool Started = false; // the state has been read
    bool InConnection = false;
    bool FirstLinkOfRun = true;
    int TicksSinceLook = 0;
    TStamp Stamp;
    bool Looked = false;
    TLimits Current;
    std::set<QString> Reported; // skipped lines and problems already told, for as long as the program runs

    TDateTime RecordDate = 0, RecordStart = 0;
    std::int64_t RecordSeconds = 0, BaseSeconds = 0;
    std::optional<TPeriodSoFar> Before; // of the record BeforeDate, BeforeStart, while its period is the same
    TDateTime BeforeDate = 0, BeforeStart = 0;
    int BeforePeriodStart = 0;
    // The traffic limit's period of the last TrafficTick, and the bytes below which it has nothing to tell.
    struct TQuiet {
        TDateTime Date = -1;
        int PeriodStart = 0;
        std::uint64_t Limit = 0;
        TDatePeriod Period;
        std::uint64_t Below = 0;
    } Quiet;
    double ThresholdsOf = 0; // the month limit of Thresholds
    double Thresholds[std::size(MonthLevels)] = {};

    TLimitState State, Saved;
};

} // namespace dialmera

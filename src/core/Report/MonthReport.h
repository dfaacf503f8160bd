#pragma once

#include "core/Interfase/ConnectionRec.h"
#include "core/Interfase/Journal.h"
#include "core/Interfase/TimeTotals.h"
#include "core/Interfase/Traffic.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// A month at a glance: every day that has connections with its time and money, the month's totals as the
// main window's month labels show them, the connection being timed, and for the current month where the
// month will end at the pace of the days so far. With the traffic kept beside the journal: the month's
// traffic and its day with most, of the records whose traffic is known, and how many are not.

namespace dialmera {

class TJournalReader;

// One day's journal records, summed in journal order as the window sums the picked day.
struct TReportDay {
    TDateTime Date = 0;
    std::int64_t Connections = 0;
    TTimeTotal Time;
    double Cost = 0;
    TTrafficSum Traffic;
    TTraffic Free; // the share of Traffic moved in free hours
};

// The month at the pace so far: the totals so far divided by the days elapsed (today included) and
// multiplied by the days of the month.
struct TMonthEstimate {
    int DaysElapsed = 0;
    int DaysInMonth = 0;
    std::int64_t SecondsSoFar = 0; // the hours and the ":MM:SS" of the month's time text
    double CostSoFar = 0;
    std::int64_t Seconds = 0;
    double Cost = 0;
    bool WithRunning = false; // the totals so far include the connection being timed
};

struct TMonthReport {
    int Year = 0;
    int Month = 0;
    TDatePeriod Period;
    std::vector<TReportDay> Days; // days with records, in date order
    std::int64_t Connections = 0;
    TTimeTotal Time; // the whole month in journal order, as the window's month label sums it
    double Cost = 0;
    // The record of "Process" when it is dated in this month and not in the journal yet. It is shown by
    // itself and is in neither the day lines nor the journal's totals: the window's labels after a
    // rebuild do not hold it either. The second set of totals, and the estimate, add it.
    std::optional<TConnectionRec> Running;
    // The traffic of the journal's records of the month ("Traffic.data"; for a record that "Process" still
    // holds, "Process.traffic" while the commit has not moved it there), and of the running record.
    TTrafficSum Traffic;
    std::optional<TTraffic> RunningTraffic;
    // The shares of those moved in the free hours of a plan ("Free.data", "Process.free"): of a record
    // whose traffic is known; none kept is none moved.
    TTraffic Free;
    TTraffic RunningFree;
    std::int64_t IgnoredBytes = 0; // a trailing partial record of the journal
    // Records of the month left out of every total and day line: a cost or a duration that is not a number
    // (see CountsInTotals); a checkpoint of such values is not shown as running either.
    std::int64_t Skipped = 0;
    QString JournalPath;
    std::optional<TMonthEstimate> Estimate; // only for the month of today
    // The report is of a plan's period (--period) rather than a calendar month: its texts name the period by its
    // days and say "за период" where a month's say "за месяц"; the window's labels are a month's, so they are not
    // cited. Set by the caller.
    bool PlanPeriod = false;

    // The texts of the window's Label4 and Label6 after a rebuild with a date of this month picked.
    QString MonthTimeText() const;
    QString MonthCostText() const;
    // The same with the running connection added, as the window shows them while it times it.
    QString RunningTimeText() const;
    QString RunningCostText() const;

    // The month has traffic to show: a record of it, or the running one, has its traffic known. A month
    // without (a journal from before the traffic was counted) reads as it did before.
    bool HasTraffic() const { return Traffic.Known > 0 || RunningTraffic.has_value(); }
    // The day of the most traffic known (the first of equal days); none when no day has more than 0.
    const TReportDay* BusiestDay() const;

    // "15.12.2026–14.01.2027": the period's first and last day.
    QString PeriodDaysText() const;

    // The whole report, lines ended by "\n".
    QString Text() const;
};

// Reads the month's records of the journal once (through the index where it matches), and their traffic beside
// it. checkpoint: the bytes of "Process", if any; its traffic is read here. today: a whole day of the local calendar;
// it decides whether the month gets an estimate and how many days have passed.
TMonthReport BuildMonthReport(TJournalReader& journal, const std::optional<TConnectionRec::TBytes>& checkpoint,
                              int year, int month, TDateTime today);
// The same of any period of at most 31 days (a plan's): Year and Month are those of its first day.
TMonthReport BuildPeriodReport(TJournalReader& journal, const std::optional<TConnectionRec::TBytes>& checkpoint,
                               const TDatePeriod& period, TDateTime today);

// Hours past 24 as the window's totals show them: the counter, then ":MM:SS" of the remainder.
QString HoursText(const TTimeTotal& total);
// The seconds that HoursText shows: the counter's hours and the remainder's minutes and seconds.
std::int64_t ShownSeconds(const TTimeTotal& total);
// Seconds as H:MM:SS, hours past 24.
QString SecondsText(std::int64_t seconds);

} // namespace dialmera

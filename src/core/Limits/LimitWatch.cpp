#include "core/Limits/LimitWatch.h"

#include "core/Interfase/CostTexts.h"
#include "core/Limits/TrafficPlan.h"
#include "core/Report/MonthReport.h"
#include "core/Report/PlanReport.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/common/Errors.h"
#include "core/common/Files.h"
#include "core/common/Paths.h"
#include "core/common/Texts.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <sys/stat.h>

namespace dialmera {

namespace {

// After a restart the link counts as the same one when the new record starts this soon after the last
// checkpoint of the record that ran before (plus the checkpoint interval, by which that one may lag).
constexpr double ContinueGraceSeconds = 120;

std::int64_t SecondsOf(TDateTime duration) {
    return std::llround(duration * SecsPerDay);
}

int MonthKeyOf(TDateTime date) {
    int year, month, day;
    DecodeDate(date, year, month, day);
    return year * 100 + month;
}

QString Number(double value) {
    return QString::number(value, 'g', 17);
}

QString StatePath() {
    return DataFile(LimitStateFileName);
}

int DayKeyOf(TDateTime date) {
    int year, month, day;
    DecodeDate(date, year, month, day);
    return year * 10000 + month * 100 + day;
}

// The highest threshold of `limit` told for the period whose key is `key`; 0 when none, or of another limit.
int AnnouncedTraffic(const TLimitState& state, std::uint64_t limit, int key) {
    const auto told = state.Periods.find(key);
    return told != state.Periods.end() && told->second.Limit == limit ? told->second.Level : 0;
}

// The oldest go; `keep`, just told, stays even where a clock set far ahead has left later ones.
template <class TMap> void KeepLatest(TMap& told, int keep) {
    while (told.size() > TLimitState::MonthsKept) {
        auto oldest = told.begin();
        if (oldest->first == keep)
            ++oldest;
        told.erase(oldest);
    }
}

// A line "month|traffic <key> <limit> <level>" of what was told of a month or a period; a damaged one is
// nothing told.
template <class TMap, class TReadLimit>
void ReadAnnounced(const QList<QByteArray>& words, TMap& told, TReadLimit readLimit) {
    bool ok[3] = {false, false, false};
    const int key = words[1].toInt(&ok[0]);
    typename TMap::mapped_type announced;
    announced.Limit = readLimit(words[2], &ok[1]);
    announced.Level = words[3].toInt(&ok[2]);
    if (ok[0] && ok[1] && ok[2] && key > 0)
        told[key] = announced;
}

} // namespace

QByteArray TLimitState::Encode() const {
    QString text = QStringLiteral("# Dialmera: о каких порогах пределов уже сказано. Файл пишет программа.\n");
    for (const auto& [key, month] : Months)
        text += QStringLiteral("month %1 %2 %3\n").arg(key).arg(Number(month.Limit)).arg(month.Level);
    for (const auto& [key, period] : Periods)
        text += QStringLiteral("traffic %1 %2 %3\n").arg(key).arg(period.Limit).arg(period.Level);
    if (RecordDate != 0 || AnnouncedSeconds != 0)
        text += QStringLiteral("connection %1 %2 %3 %4\n")
                    .arg(Number(RecordDate), Number(RecordStart))
                    .arg(BaseSeconds)
                    .arg(AnnouncedSeconds);
    return text.toUtf8();
}

TLimitState TLimitState::Decode(const QByteArray& bytes) {
    TLimitState state;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> w = line.simplified().split(' ');
        bool ok[4] = {false, false, false, false};
        // One line a month; a file of an earlier version holds only the latest.
        if (w.size() == 4 && w[0] == "month") {
            ReadAnnounced(w, state.Months, [](const QByteArray& text, bool* read) { return text.toDouble(read); });
        } else if (w.size() == 4 && w[0] == "traffic") {
            ReadAnnounced(w, state.Periods, [](const QByteArray& text, bool* read) { return text.toULongLong(read); });
        } else if (w.size() == 5 && w[0] == "connection") {
            TLimitState s;
            s.RecordDate = w[1].toDouble(&ok[0]);
            s.RecordStart = w[2].toDouble(&ok[1]);
            s.BaseSeconds = w[3].toLongLong(&ok[2]);
            s.AnnouncedSeconds = w[4].toLongLong(&ok[3]);
            if (ok[0] && ok[1] && ok[2] && ok[3]) {
                state.RecordDate = s.RecordDate;
                state.RecordStart = s.RecordStart;
                state.BaseSeconds = s.BaseSeconds;
                state.AnnouncedSeconds = s.AnnouncedSeconds;
            }
        }
    }
    state.KeepLatestMonths();
    state.KeepLatestPeriods();
    return state;
}

void TLimitState::KeepLatestMonths(int keep) {
    KeepLatest(Months, keep);
}

void TLimitState::KeepLatestPeriods(int keep) {
    KeepLatest(Periods, keep);
}

void TLimitWatch::ReadState() {
    if (Started)
        return;
    try {
        State = TLimitState::Decode(ReadRegularFile(StatePath(), 4096, QString()));
    } catch (const EInOutError&) {
        State = {}; // missing, or not a file: nothing announced yet
    }
    Saved = State;
    Started = true;
}

void TLimitWatch::Tick(const TConnectionRec& record, double cost, int saveInterval, const TNotify& notify) {
    ReadState();
    const bool newLink = !InConnection;
    if (newLink || ++TicksSinceLook >= LookEveryTicks) {
        TicksSinceLook = 0;
        Look(notify);
    }
    if (newLink || record.Date != RecordDate || record.StartTime != RecordStart)
        StartRecord(record, saveInterval);
    RecordSeconds = SecondsOf(record.Duration);
    // The connection first: the month may need the journal, which can fail.
    CheckConnection(notify);
    CheckMonth(record, cost, notify);
    Save();
}

void TLimitWatch::ConnectionEnded() {
    InConnection = false;
    // The link is gone: a program started while the next one is up must not take it for this one.
    if (State.RecordDate == 0 && State.RecordStart == 0 && State.AnnouncedSeconds == 0)
        return;
    State.RecordDate = State.RecordStart = 0;
    State.BaseSeconds = State.AnnouncedSeconds = 0;
    try {
        Save();
    } catch (const EInOutError&) {
        // Told at the next tick that writes it; the next link starts from its own record in any case.
    }
}

void TLimitWatch::Look(const TNotify& notify) {
    const QString path = LimitsFilePath();
    TStamp stamp;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        stamp.Exists = true;
        stamp.Device = st.st_dev;
        stamp.Inode = st.st_ino;
        stamp.Size = st.st_size;
        stamp.ModifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
        stamp.ChangedNs = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    }
    if (stamp == Stamp && Looked)
        return;
    Stamp = stamp;
    Looked = true;
    Current = stamp.Exists ? ReadLimits() : TLimits{};

    QStringList fresh;
    if (!Current.Problem.isEmpty() && Reported.insert(Current.Problem).second)
        fresh << Current.Problem;
    for (const TSkippedLine& line : Current.Skipped) {
        const QString text = SkippedLineText(path, line);
        if (Reported.insert(text).second)
            fresh << text;
    }
    if (!fresh.isEmpty())
        notify({QStringLiteral("Ошибка в файле пределов"), fresh.join(QLatin1Char('\n'))});
}

void TLimitWatch::StartRecord(const TConnectionRec& record, int saveInterval) {
    if (!InConnection) {
        // A link came up, or the program started while one was up. The state names the record with which the
        // last run met the link (written as that record started) and the link's seconds before it. It is the
        // same link when this record starts soon after the last sign of it: that record's start, or its end
        // when a checkpoint of it reached the journal (the first rebuild committed the last one). A run ended
        // before its first checkpoint leaves no record, only the state, and the link still goes on.
        bool continues = false;
        std::int64_t base = 0;
        if (FirstLinkOfRun && (State.RecordDate != 0 || State.RecordStart != 0)) {
            const TDateTime named = State.RecordDate + State.RecordStart;
            TDateTime alive = named;
            TJournalReader journal;
            if (const auto bytes = journal.LastRecordBytes()) {
                const TConnectionRec last = TConnectionRec::Decode(bytes->data());
                if (last.Date == State.RecordDate && last.StartTime == State.RecordStart) {
                    // A record closed at midnight ends at a time of the next day.
                    const TDateTime end = last.Date + last.EndTime + (last.EndTime < last.StartTime ? 1 : 0);
                    alive = std::max(alive, end);
                }
            }
            const TDateTime start = record.Date + record.StartTime;
            const double gap = (start - alive) * SecsPerDay;
            continues = gap >= -1 && gap <= std::max(saveInterval, 1) + ContinueGraceSeconds;
            // Counted from the link's start as the clock goes: the seconds while no program ran count too.
            if (continues)
                base = State.BaseSeconds + std::max<std::int64_t>(0, SecondsOf(start - named));
        }
        BaseSeconds = continues ? base : 0;
        if (!continues)
            State.AnnouncedSeconds = 0;
        FirstLinkOfRun = false;
        InConnection = true;
    } else {
        // Midnight: the monitor closed the old day's record with every second counted and goes on here.
        BaseSeconds += RecordSeconds;
    }
    RecordDate = record.Date;
    RecordStart = record.StartTime;
    RecordSeconds = 0;
    // Where the link stands, for a restart: kept only while a connection limit makes it matter.
    if (Current.ConnectionSeconds || State.AnnouncedSeconds) {
        State.RecordDate = RecordDate;
        State.RecordStart = RecordStart;
        State.BaseSeconds = BaseSeconds;
    }
}

const TLimitWatch::TPeriodSoFar& TLimitWatch::PeriodBefore(const TConnectionRec& record) {
    // At every tick while a month limit or a quota is set: the same record's period is the same.
    if (Before && BeforeDate == record.Date && BeforeStart == record.StartTime &&
        BeforePeriodStart == Current.PeriodStart)
        return *Before;
    const TDatePeriod period = PlanPeriodOf(record.Date, Current.PeriodStart);
    // The report's own reading: read-only, and a checkpoint of an earlier record that is not in the journal
    // yet counts. The running record's own checkpoint does not: the monitor passes what it has counted.
    const std::optional<TConnectionRec::TBytes> checkpoint = ReadCheckpoint();
    TJournalReader journal;
    const TMonthReport report = BuildPeriodReport(journal, checkpoint, period, record.Date);
    const bool ownCheckpoint =
        report.Running && report.Running->Date == record.Date && report.Running->StartTime == record.StartTime;
    TPeriodSoFar so{period, MonthKeyOf(period.FirstDay), report.Cost,
                    ownCheckpoint ? CountedOf(report.Traffic.Total(), report.Free) : CountedTraffic(report)};
    if (report.Running && !ownCheckpoint)
        so.Cost += report.Running->Cost;
    BeforeDate = record.Date;
    BeforeStart = record.StartTime;
    BeforePeriodStart = Current.PeriodStart;
    return Before.emplace(so);
}

void TLimitWatch::CheckMonth(const TConnectionRec& record, double cost, const TNotify& notify) {
    if (!Current.Month)
        return;
    const double limit = *Current.Month;
    const TPeriodSoFar& before = PeriodBefore(record);
    const int key = before.MonthKey;
    if (ThresholdsOf != limit) {
        for (std::size_t i = 0; i < std::size(MonthLevels); ++i)
            Thresholds[i] = RoundMoney(limit * MonthLevels[i] / 100);
        ThresholdsOf = limit;
    }
    // As the window shows money: rounded to two decimals. Rounding takes a text, so it is done only where the
    // sum comes within a cent of a threshold: this runs at every tick.
    const double sum = before.Cost + cost;
    double spent = -1;
    int level = 0;
    for (std::size_t i = 0; i < std::size(MonthLevels) && sum >= Thresholds[i] - 0.01; ++i) {
        if (spent < 0)
            spent = RoundMoney(sum);
        if (spent >= Thresholds[i])
            level = MonthLevels[i];
    }
    const auto told = State.Months.find(key);
    const int announced = told != State.Months.end() && told->second.Limit == limit ? told->second.Level : 0;
    if (level <= announced)
        return;
    State.Months[key] = {limit, level};
    State.KeepLatestMonths(key);
    // A plan's period that is not the calendar month is named by its days, as the traffic's notices name it.
    const QString month = Current.PeriodStart == 1 ? QStringLiteral("месяце %1").arg(ShortDateText(record.Date).mid(3))
                                                   : QStringLiteral("периоде %1").arg(PeriodDaysText(before.Period));
    if (level < 100) {
        // The share the money has really reached: a limit lowered (or money spent while no program ran) can
        // pass 80 % by far before it is first told. Cut down, never rounded up to the limit.
        const int share = std::clamp(static_cast<int>(std::floor(spent * 100 / limit + 1e-9)), level, 99);
        notify({QStringLiteral("Расходы за месяц: %1 % предела").arg(share),
                QStringLiteral("В %1 израсходовано %2 единиц — %3 % предела в %4 единиц. "
                               "До предела осталось %5 единиц.")
                    .arg(month, MoneyText(spent))
                    .arg(share)
                    .arg(MoneyText(limit), RoundedMoneyText(limit - spent))});
    } else {
        notify({QStringLiteral("Расходы за месяц достигли предела"),
                QStringLiteral("В %1 израсходовано %2 единиц при пределе %3 единиц.")
                    .arg(month, MoneyText(spent), MoneyText(limit)),
                true});
    }
}

void TLimitWatch::CheckConnection(const TNotify& notify) {
    if (!Current.ConnectionSeconds)
        return;
    const std::int64_t limit = *Current.ConnectionSeconds;
    const std::int64_t seconds = ConnectionSeconds();
    if (seconds < limit || State.AnnouncedSeconds == limit)
        return;
    State.AnnouncedSeconds = limit;
    State.RecordDate = RecordDate;
    State.RecordStart = RecordStart;
    State.BaseSeconds = BaseSeconds;
    notify({QStringLiteral("Время подключения достигло предела"),
            QStringLiteral("Подключение длится %1 при пределе %2 на одно подключение.")
                .arg(SecondsText(seconds), SecondsText(limit)),
            true});
}

void TLimitWatch::TrafficTick(TDateTime date, std::uint64_t periodBytes, const TNotify& notify) {
    if (!Current.TrafficBytes)
        return;
    const std::uint64_t limit = *Current.TrafficBytes;
    // At every tick: below the next threshold of the same period and limit there is nothing to tell.
    if (date != Quiet.Date || Current.PeriodStart != Quiet.PeriodStart || limit != Quiet.Limit) {
        ReadState();
        Quiet = {date, Current.PeriodStart, limit, PlanPeriodOf(date, Current.PeriodStart), 0};
    } else if (periodBytes < Quiet.Below) {
        return;
    }
    const std::optional<TLimitNotice> notice = TrafficNotice(State, limit, Quiet.Period, periodBytes);
    const int announced = AnnouncedTraffic(State, limit, DayKeyOf(Quiet.Period.FirstDay));
    Quiet.Below = ~std::uint64_t{0};
    for (const int threshold : MonthLevels)
        if (threshold > announced) {
            // The least bytes that reach it: bytes * 100 >= limit * threshold.
            const auto need = (static_cast<unsigned __int128>(limit) * threshold + 99) / 100;
            Quiet.Below = need > ~std::uint64_t{0} ? ~std::uint64_t{0} : static_cast<std::uint64_t>(need);
            break;
        }
    if (!notice)
        return;
    notify(*notice);
    Save();
}

std::optional<TLimitNotice> TLimitWatch::TrafficNotice(TLimitState& state, std::uint64_t limit,
                                                       const TDatePeriod& period, std::uint64_t periodBytes) {
    if (limit == 0)
        return std::nullopt;
    // In integers: the thresholds exactly, and the share to the nearest per cent (1,800,000 bytes of 2 MB
    // are 86 %).
    const auto bytes = static_cast<unsigned __int128>(periodBytes);
    int level = 0;
    for (const int threshold : MonthLevels)
        if (bytes * 100 >= static_cast<unsigned __int128>(limit) * threshold)
            level = threshold;
    const int key = DayKeyOf(period.FirstDay);
    if (level <= AnnouncedTraffic(state, limit, key))
        return std::nullopt;
    state.Periods[key] = {limit, level};
    state.KeepLatestPeriods(key);
    const int share = QuotaShare(periodBytes, limit);
    const QString days = PeriodDaysText(period);
    if (level < 100) {
        return TLimitNotice{QStringLiteral("Трафик за период: %1 % предела").arg(share),
                            QStringLiteral("В периоде %1 израсходовано %2 трафика — %3 % предела в %4. "
                                           "До предела осталось %5.")
                                .arg(days, TrafficText(periodBytes))
                                .arg(share)
                                .arg(TrafficText(limit), TrafficText(limit - periodBytes))};
    }
    return TLimitNotice{QStringLiteral("Трафик за период достиг предела"),
                        QStringLiteral("В периоде %1 израсходовано %2 трафика — %3 % предела в %4.")
                            .arg(days, TrafficText(periodBytes))
                            .arg(share)
                            .arg(TrafficText(limit)),
                        true};
}

void TLimitWatch::Save() {
    if (State == Saved)
        return;
    WriteFileAtomically(StatePath(), State.Encode(), QStringLiteral("Не удаётся записать файл"));
    Saved = State;
}

} // namespace dialmera

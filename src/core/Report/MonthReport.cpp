/*
 * Sums a period's journal records into totals, day rows and traffic, keeps the connection not yet
 * in the journal beside them, projects the end of the current period, and writes the result as
 * Russian text. BuildMonthReport turns a year and month into a period for BuildPeriodReport, which
 * fills a TMonthReport in one pass over the journal. The text methods only read that struct,
 * adding the running connection on copies, so they can be called in any order once it is built and
 * PlanPeriod is set.
 */
#include "core/Report/MonthReport.h"

#include "core/Interfase/CostTexts.h"
#include "core/Interfase/TrafficFiles.h"
#include "core/Limits/TrafficPlan.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/common/Texts.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace dialmera {

namespace {

// Pads to at least two digits and cuts nothing: 5 gives "05", 123 stays "123".
QString TwoDigits(std::int64_t n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Columns: the first to the left, the others to the right, two blanks between them.
QStringList Table(const std::vector<QStringList>& rows) {
    // Widths are gathered over all rows before any line is written, because a later row may hold
    // the longest cell of a column.
    std::vector<qsizetype> widths;
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c) {
            // A column gets its width entry when the first row reaching it is seen, so rows may
            // differ in length.
            if (widths.size() <= static_cast<std::size_t>(c))
                widths.push_back(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    QStringList lines;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c == 0 ? row[c].leftJustified(widths[c]) : QStringLiteral("  ") + row[c].rightJustified(widths[c]);
        lines << line;
    }
    return lines;
}

// Year 2026 and month 3 give "03.2026".
QString MonthText(int year, int month) {
    return TwoDigits(month) + QLatin1Char('.') + QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
}

// The lines of a traffic sum: together in the words of the window's month label, then received and sent,
// their amounts under its amount.
QStringList TrafficSumLines(const TTrafficSum& sum, const QString& label) {
    // With no known record the sum's 0 would be a false amount, so a single line says unknown and
    // the received and sent lines are left out.
    if (sum.Known == 0)
        return {label + TrafficText(std::nullopt)};
    // The label's length is the column of the amounts. Padding never shortens a caption, so a
    // label shorter than "Отправлено:" would put the amounts out of line.
    const qsizetype column = label.size();
    return {label + TrafficText(sum.Total()),
            QStringLiteral("Принято:").leftJustified(column) + TrafficText(sum.Traffic.Received),
            QStringLiteral("Отправлено:").leftJustified(column) + TrafficText(sum.Traffic.Sent)};
}

// The words of a report that differ between a calendar month's and a plan's period's.
struct TReportWords {
    // Text fills these fields by position, and all of them are QString, so a changed order here
    // compiles without complaint but swaps the phrases unless both lists there change too.
    QString Title;
    QString NoRecords;
    QString Totals;
    QString RunningTotals;
    QString Connections; // %1: how many
    QString TimePrefix;
    QString CostPrefix;
    QString TrafficPrefix;
    QString Estimate;
    QString DaysIn;
};

} // namespace

// The empty prefix leaves just the figures, formatted by the same call as the totals lines.
QString HoursText(const TTimeTotal& total) {
    return TotalText(QString(), total.Hours, total.Time);
}

// Minutes and seconds are taken from the formatted text, not from the time value, so the result
// carries the text's own rounding. Hours 27 with a text ending in "05:09" gives 97200 + 300 + 9 =
// 97509.
std::int64_t ShownSeconds(const TTimeTotal& total) {
    const QString rest = LongTimeText(total.Time).right(5); // "MM:SS"
    return total.Hours * 3600 + rest.left(2).toInt() * 60 + rest.right(2).toInt();
}

// Hours are neither padded nor wrapped at 24: 97509 gives "27:05:09".
QString SecondsText(std::int64_t seconds) {
    return QString::number(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds / 60 % 60) + QLatin1Char(':') +
           TwoDigits(seconds % 60);
}

// The pointer leads into Days, so it holds only while that vector is unchanged. The strict
// comparison, starting from 0, keeps the earliest of equal days and passes over days without known
// traffic.
const TReportDay* TMonthReport::BusiestDay() const {
    const TReportDay* busiest = nullptr;
    for (const TReportDay& day : Days)
        if (day.Traffic.Total() > (busiest ? busiest->Traffic.Total() : 0))
            busiest = &day;
    return busiest;
}

QString TMonthReport::MonthTimeText() const {
    return MonthTotalText(Time);
}

// The member hides the free function of the same name, so the call needs the namespace in front.
QString TMonthReport::MonthCostText() const {
    return dialmera::MonthCostText(MoneyText(Cost));
}

// Adds to a copy, since Time has to stay the journal's total alone.
QString TMonthReport::RunningTimeText() const {
    TTimeTotal total = Time;
    if (Running)
        AddDuration(total, Running->Duration);
    return MonthTotalText(total);
}

// Text forms the same sum for its own line with the running connection; a change in rounding
// belongs in both places.
QString TMonthReport::RunningCostText() const {
    // The window adds the running connection's money to the month's and rounds the sum.
    return dialmera::MonthCostText(RoundedMoneyText(Cost + (Running ? Running->Cost : 0.0)));
}

TMonthReport BuildMonthReport(TJournalReader& journal, const std::optional<TConnectionRec::TBytes>& checkpoint,
                              int year, int month, TDateTime today) {
    return BuildPeriodReport(journal, checkpoint, MonthOf(EncodeDate(year, month, 1)), today);
}

// The period may span at most 31 days, the size of the day array, and today must be a whole day.
// The journal pass comes first, because the estimate at the end needs both its totals and the
// running record.
TMonthReport BuildPeriodReport(TJournalReader& journal, const std::optional<TConnectionRec::TBytes>& checkpoint,
                               const TDatePeriod& period, TDateTime today) {
    TMonthReport report;
    int day1;
    DecodeDate(period.FirstDay, report.Year, report.Month, day1);
    report.Period = period;
    report.IgnoredBytes = journal.IgnoredBytes();
    report.JournalPath = journal.Path();

    // A checkpoint equal to the journal's last record was committed already; only its removal is missing,
    // and the tray program's next commit removes it without adding it again. Its traffic may still be only in
    // "Process.traffic", which that commit moves to "Traffic.data".
    const bool committed = checkpoint && journal.LastRecordBytes() == checkpoint;
    // Numbers start at 0, so an empty journal gives -1, which no record matches.
    const std::int64_t last = journal.RecordCount() - 1;

    // One slot for each day, picked by its distance from the first day, so the day rows come out
    // in date order whatever order the records have.
    std::array<TReportDay, 31> days{};
    TTrafficScan traffic;
    // A second scan for the free-hours shares, moved forward together with the first one.
    TTrafficScan free(FreeTraffic);
    std::int64_t next = 0; // the record that follows the last one looked up
    journal.ForEachNumberedInPeriod(period, [&](std::int64_t number, const TConnectionRec& rec) {
        // A record left out here returns before `next` moves, so the following counted record sees
        // a gap and skips the scans past it.
        if (!CountsInTotals(rec)) {
            ++report.Skipped;
            return;
        }
        AddDuration(report.Time, rec.Duration);
        report.Cost += rec.Cost;
        ++report.Connections;
        // The whole day of the record minus the first day: with FirstDay 100, a date of 102.6
        // falls in slot 2. The index is not checked, so it relies on the journal passing only
        // records within the period.
        TReportDay& day = days[static_cast<std::size_t>(std::floor(rec.Date) - period.FirstDay)];
        ++day.Connections;
        AddDuration(day.Time, rec.Duration);
        day.Cost += rec.Cost;

        // The month's records lie mostly in one run: the traffic of what lies before it is passed over.
        if (number != next) {
            traffic.SkipTo(number);
            free.SkipTo(number);
        }
        next = number + 1;
        // No value means unknown, which differs from a known 0. The checkpoint's own traffic file
        // is asked only for the last record of a committed checkpoint, as no other record can be
        // that connection.
        std::optional<TTraffic> bytes = traffic.Of(number, rec);
        if (!bytes && committed && number == last)
            bytes = ReadCheckpointTraffic(rec);
        // Unknown traffic is added nowhere, so Known falls behind Connections, and Text reports
        // the difference.
        if (bytes) {
            report.Traffic.Add(*bytes);
            day.Traffic.Add(*bytes);
            std::optional<TTraffic> freeBytes = free.Of(number, rec);
            if (!freeBytes && committed && number == last)
                freeBytes = ReadCheckpointTraffic(rec, FreeTraffic);
            if (freeBytes) {
                // The report and the day get the same share, so the days' free traffic adds up to
                // the period's.
                report.Free += FreeShareOf(*freeBytes, *bytes);
                day.Free += FreeShareOf(*freeBytes, *bytes);
            }
        }
    });
    // Days without counted records are dropped here; the date is set only now, from the slot: slot
    // 2 is FirstDay + 2.
    for (std::size_t i = 0; i < days.size(); ++i)
        if (days[i].Connections > 0) {
            days[i].Date = period.FirstDay + static_cast<double>(i);
            report.Days.push_back(days[i]);
        }

    // A committed checkpoint is already in the totals as the journal's last record; taking it as
    // running too would count it twice.
    if (checkpoint && !committed) {
        const TConnectionRec running = TConnectionRec::Decode(checkpoint->data());
        // The connection belongs to the period of its own date, so a report of another period does
        // not show it.
        if (period.Holds(running.Date)) {
            if (CountsInTotals(running)) {
                report.Running = running;
                report.RunningTraffic = ReadCheckpointTraffic(running);
                if (report.RunningTraffic)
                    if (const auto freeBytes = ReadCheckpointTraffic(running, FreeTraffic))
                        report.RunningFree = FreeShareOf(*freeBytes, *report.RunningTraffic);
            } else {
                ++report.Skipped;
            }
        }
    }

    // Outside the period there is no pace to project, and Estimate stays empty.
    if (period.Holds(today)) {
        TMonthEstimate e;
        // Today counts as a full day: FirstDay 100 and today 104 give 5. Inside the period this is
        // at least 1, so the divisions below never meet 0.
        e.DaysElapsed = static_cast<int>(std::floor(today) - period.FirstDay) + 1;
        // EndDay is the day after the last one, so the plain difference is the number of days.
        e.DaysInMonth = static_cast<int>(period.EndDay - period.FirstDay);
        TTimeTotal time = report.Time;
        e.CostSoFar = report.Cost;
        if (report.Running) {
            AddDuration(time, report.Running->Duration);
            e.CostSoFar += report.Running->Cost;
            e.WithRunning = true;
        }
        // Starts from the seconds the text shows, so a reader can redo the calculation from the
        // printed figures.
        e.SecondsSoFar = ShownSeconds(time);
        // 36000 seconds in 10 days of a 30-day month give 108000. The cost below stays unrounded
        // until it is printed.
        e.Seconds = std::llround(static_cast<double>(e.SecondsSoFar) / e.DaysElapsed * e.DaysInMonth);
        e.Cost = e.CostSoFar / e.DaysElapsed * e.DaysInMonth;
        report.Estimate = e;
    }
    return report;
}

QString TMonthReport::PeriodDaysText() const {
    return dialmera::PeriodDaysText(Period);
}

// Sections without data are left out, and each later section brings its own blank line before it.
QString TMonthReport::Text() const {
    // The window's own label texts for a month; the same figures under the period's name for a plan's period.
    const TReportWords words =
        PlanPeriod ? TReportWords{QStringLiteral("Dialmera: отчёт за период тарифа %1").arg(PeriodDaysText()),
                                  QStringLiteral("В журнале нет подключений за этот период."),
                                  QStringLiteral("Итоги по журналу за период:"),
                                  QStringLiteral("Итоги с идущим подключением:"),
                                  QStringLiteral("Подключений за период: %1"),
                                  QStringLiteral("Общее время за период:  "),
                                  QStringLiteral("Расходы за период: "),
                                  QStringLiteral("Трафик за период:  "),
                                  QStringLiteral("Прогноз на весь период при нынешнем темпе"),
                                  QStringLiteral("дней в периоде")}
                   : TReportWords{QStringLiteral("Dialmera: отчёт за месяц %1").arg(MonthText(Year, Month)),
                                  QStringLiteral("В журнале нет подключений за этот месяц."),
                                  QStringLiteral("Итоги по журналу (как в главном окне):"),
                                  QStringLiteral("Итоги с идущим подключением (как в главном окне во время "
                                                 "подключения):"),
                                  QStringLiteral("Подключений за месяц: %1"),
                                  MonthTotalPrefix,
                                  QStringLiteral("Расходы за месяц: "),
                                  MonthTrafficText(QString()),
                                  QStringLiteral("Прогноз на весь месяц при нынешнем темпе"),
                                  QStringLiteral("дней в месяце")};
    TTimeTotal runningTime = Time;
    if (Running)
        AddDuration(runningTime, Running->Duration);
    const QString units = QStringLiteral(" единиц");

    QStringList lines;
    lines << words.Title;
    if (IgnoredBytes > 0)
        lines << QStringLiteral("Внимание: в конце журнала «%1» не учтено байт: %2 (неполная запись).")
                     .arg(JournalPath)
                     .arg(IgnoredBytes);
    if (Skipped > 0)
        lines << QStringLiteral("Внимание: записей журнала, в которых расходы или длительность — не число, "
                                "в итоги не вошло: %1.")
                     .arg(Skipped);
    lines << QString();

    // Days holds journal records only, so this line can appear even when a running connection
    // follows.
    if (Days.empty()) {
        lines << words.NoRecords;
    } else {
        // The heading is an ordinary row, so its words count towards the column widths.
        std::vector<QStringList> rows;
        rows.push_back({QStringLiteral("Дата"), QStringLiteral("Подключений"), QStringLiteral("Время"),
                        QStringLiteral("Расходы, единиц")});
        for (const TReportDay& day : Days)
            rows.push_back(
                {ShortDateText(day.Date), QString::number(day.Connections), HoursText(day.Time), MoneyText(day.Cost)});
        lines << Table(rows);
    }

    // Its traffic is mentioned only when the report has some known traffic; if just this
    // connection's is missing, the text says unknown.
    if (Running) {
        lines << QString()
              << QStringLiteral("Идёт подключение (последняя отметка из файла «%1»; в журнал ещё не перенесено, "
                                "в строки по дням и в итоги по журналу не входит):")
                     .arg(CheckpointFileName)
              << QStringLiteral("  %1, начало %2, последняя отметка %3, длительность %4, расходы %5 единиц")
                         .arg(ShortDateText(Running->Date), LongTimeText(Running->StartTime),
                              LongTimeText(Running->EndTime), LongTimeText(Running->Duration),
                              MoneyText(Running->Cost)) +
                     (HasTraffic() ? QStringLiteral(", трафик ") +
                                         TrafficText(RunningTraffic ? std::optional(TrafficTotal(*RunningTraffic))
                                                                    : std::nullopt)
                                   : QString());
    }

    lines << QString() << words.Totals << words.Connections.arg(Connections)
          << TotalText(words.TimePrefix, Time.Hours, Time.Time) << words.CostPrefix + MoneyText(Cost) + units;
    if (Running)
        lines << QString() << words.RunningTotals << TotalText(words.TimePrefix, runningTime.Hours, runningTime.Time)
              << words.CostPrefix + RoundedMoneyText(Cost + Running->Cost) + units;

    if (HasTraffic()) {
        // Of the journal's records whose traffic is known; how many are not is said, never taken for 0.
        if (Connections > 0) {
            lines << QString() << QStringLiteral("Трафик по журналу (принято и отправлено вместе):")
                  << TrafficSumLines(Traffic, words.TrafficPrefix);
            // No such line when every known amount is 0.
            if (const TReportDay* busiest = BusiestDay())
                lines << QStringLiteral("День с наибольшим трафиком: %1, %2")
                             .arg(ShortDateText(busiest->Date), TrafficText(busiest->Traffic.Total()));
            // With 10 connections and 7 known, it says 3 of 10.
            if (Traffic.Known < Connections)
                lines << QStringLiteral("Трафик неизвестен у подключений: %1 из %2 (в итоги трафика они не вошли).")
                             .arg(Connections - Traffic.Known)
                             .arg(Connections);
        }
        if (RunningTraffic) {
            // A copy again, so the journal's traffic sum stays as it was.
            TTrafficSum withRunning = Traffic;
            withRunning.Add(*RunningTraffic);
            lines << QString() << QStringLiteral("Трафик с идущим подключением:")
                  << TrafficSumLines(withRunning, words.TrafficPrefix);
        }
    }

    if (Estimate) {
        const TMonthEstimate& e = *Estimate;
        const QString soFar =
            QStringLiteral("время %1 и расходы %2 единиц").arg(SecondsText(e.SecondsSoFar), MoneyText(e.CostSoFar));
        // The first arg call fills %1 and %2 together, and %3 stands twice but is filled once, so
        // the order of the calls must follow the numbers. FirstDay + DaysElapsed - 1 is today.
        lines << QString()
              << words.Estimate + QStringLiteral(": время %1, расходы %2 единиц.")
                                      .arg(SecondsText(e.Seconds), RoundedMoneyText(e.Cost))
              << QStringLiteral("Расчёт: итоги с %1 по %2 включительно (%3 дн., включая сегодня), %4, "
                                "делённые на %3 и умноженные на %5 (%6).")
                     .arg(ShortDateText(Period.FirstDay), ShortDateText(Period.FirstDay + e.DaysElapsed - 1))
                     .arg(e.DaysElapsed)
                     .arg(soFar)
                     .arg(e.DaysInMonth)
                     .arg(words.DaysIn);
        if (e.WithRunning)
            lines << QStringLiteral("Идущее подключение входит в итоги, из которых сделан прогноз.");
        lines << QStringLiteral("Прогноз расходов округлён до двух знаков после запятой, времени — до секунды.");
    }

    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace dialmera

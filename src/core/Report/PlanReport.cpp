/*
 * Works out how a period's traffic stands against a plan's quota and free hours, and writes this
 * with the plan's price as Russian text. It reads no journal itself: PlanReportText takes a
 * finished TMonthReport, gets the counted and the free traffic from the two sums above it, and
 * hands the counted one to PeriodPaceOf for the remainder, daily allowance and estimate.
 */
#include "core/Report/PlanReport.h"

#include "core/Interfase/CostTexts.h"
#include "core/Limits/TrafficPlan.h"
#include "core/common/Texts.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace dialmera {

namespace {

// Seconds since midnight as HH:MM, with odd seconds dropped: 27000 gives "07:30", and 86400 gives
// "24:00".
QString TimeOfDayText(int seconds) {
    return QStringLiteral("%1:%2")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Free traffic is taken off the journal's sum and the running connection's separately, then the
// two are joined. A plain addition could wrap round and make a huge amount look tiny.
std::uint64_t CountedTraffic(const TMonthReport& period) {
    std::uint64_t counted = CountedOf(period.Traffic.Total(), period.Free);
    if (period.RunningTraffic)
        counted = SaturatedSum(counted, CountedOf(period.RunningTraffic->Total(), period.RunningFree));
    return counted;
}

// The running free share counts only when that connection's traffic is known, as in
// CountedTraffic.
std::uint64_t FreeTrafficOf(const TMonthReport& period) {
    return SaturatedSum(period.Free.Total(), period.RunningTraffic ? period.RunningFree.Total() : 0);
}

// Windows keep their given order; an empty list gives an empty text.
QString FreeWindowsText(const std::vector<TFreeWindow>& windows) {
    QStringList texts;
    for (const TFreeWindow& w : windows)
        texts << TimeOfDayText(w.Start) + QLatin1Char('-') + TimeOfDayText(w.End);
    return texts.join(QStringLiteral(", "));
}

// Without a plan the result is empty, with not even a line break.
QString PlanReportText(const TLimits& limits, const QString& path, const TMonthReport& period, TDateTime today) {
    if (!limits.HasPlan())
        return {};
    const std::uint64_t counted = CountedTraffic(period);
    const std::uint64_t free = FreeTrafficOf(period);
    const TPeriodPace pace = PeriodPaceOf(period.Period, today, counted, limits.TrafficBytes);
    const bool current = period.Period.Holds(today);
    const TDateTime lastDay = LastDayOf(period.Period);

    QStringList lines;
    QString head = QStringLiteral("Тариф из файла «%1»: период %2").arg(path, period.PeriodDaysText());
    if (current)
        head += QStringLiteral(", идёт %1-й день из %2.").arg(pace.DaysElapsed).arg(pace.DaysInPeriod);
    else
        head +=
            today < period.Period.FirstDay ? QStringLiteral(" (ещё не начался).") : QStringLiteral(" (закончился).");
    lines << head;

    const QString withRunning = period.RunningTraffic ? QStringLiteral(" (с идущим подключением)") : QString();
    if (limits.TrafficBytes) {
        const std::uint64_t quota = *limits.TrafficBytes;
        // Left is read without a check, so PeriodPaceOf has to fill it whenever it is given a
        // quota.
        QString line = QStringLiteral("  Трафик в счёт квоты%1: %2 из %3 (%4 %), осталось %5")
                           .arg(withRunning, CoarseTrafficText(counted), CoarseTrafficText(quota))
                           .arg(QuotaShare(counted, quota))
                           .arg(CoarseTrafficText(*pace.Left));
        // The unsigned difference is formed only when counted is the larger. The daily allowance
        // is named only in a running period with quota remaining.
        if (counted > quota)
            line += QStringLiteral(": квота израсходована, сверх неё %1.").arg(CoarseTrafficText(counted - quota));
        else if (counted == quota)
            line += QStringLiteral(": квота израсходована.");
        else if (pace.DailyAllowance && current)
            line += QStringLiteral(": по %1 в день до %2.")
                        .arg(AllowanceTrafficText(*pace.DailyAllowance), ShortDateText(lastDay));
        else
            line += QLatin1Char('.');
        lines << line;
    } else {
        lines << QStringLiteral("  Учтённый трафик%1: %2 (квота не задана).")
                     .arg(withRunning, CoarseTrafficText(counted));
    }
    // Free traffic already recorded is shown even if the plan now lists no free hours.
    if (!limits.FreeTraffic.empty() || free > 0)
        lines << QStringLiteral("  В бесплатные часы%1: %2, в квоту и в расходы не входит.")
                     .arg(limits.FreeTraffic.empty() ? QString()
                                                     : QStringLiteral(" (%1)").arg(FreeWindowsText(limits.FreeTraffic)),
                          CoarseTrafficText(free));
    // These are journal records only; a running connection of unknown traffic is not among them.
    if (period.Traffic.Known < period.Connections)
        lines << QStringLiteral("  Трафик неизвестен у подключений: %1 из %2 (в расчёт не вошли).")
                     .arg(period.Connections - period.Traffic.Known)
                     .arg(period.Connections);
    // An ended or future period has no pace to project, so it gets no estimate.
    if (current) {
        QString line =
            QStringLiteral("  Прогноз на конец периода при нынешнем темпе: %1").arg(CoarseTrafficText(pace.Estimate));
        if (limits.TrafficBytes)
            line += QStringLiteral(" (%1 % квоты)").arg(QuotaShare(pace.Estimate, *limits.TrafficBytes));
        // %2 stands twice and one arg call fills both.
        lines << line + QStringLiteral("; расчёт: %1 за %2 дн., делённые на %2 и умноженные на %3.")
                            .arg(CoarseTrafficText(counted))
                            .arg(pace.DaysElapsed)
                            .arg(pace.DaysInPeriod);
    }
    if (limits.MbPrice) {
        QString line =
            QStringLiteral("  Цена мегабайта%1: %2 единиц")
                .arg(limits.TrafficBytes ? QStringLiteral(" сверх квоты") : QString(), MoneyText(*limits.MbPrice));
        // The rounding unit is mentioned only along with a price.
        if (limits.TrafficUnitBytes)
            line += QStringLiteral(", объём подключения округляется вверх до %1")
                        .arg(CoarseTrafficText(*limits.TrafficUnitBytes));
        lines << line + QLatin1Char('.');
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace dialmera

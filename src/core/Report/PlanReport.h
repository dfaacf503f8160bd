#pragma once

#include "core/Limits/Limits.h"
#include "core/Report/MonthReport.h"

#include <QString>
#include <cstdint>

// Where a plan that bills traffic stands in one of its periods, for the report and the chart: the traffic that
// counts toward the quota, the free hours' share, what is left and what may go a day to the period's end.

namespace dialmera {

// Of the period's records whose traffic is known and of the running connection's: what counts toward the
// quota (the traffic less its free share), as the notices count it; and the free share itself.
std::uint64_t CountedTraffic(const TMonthReport& period);
std::uint64_t FreeTrafficOf(const TMonthReport& period);

// The free hours as the file writes them: "01:00-07:00, 13:00-14:00".
QString FreeWindowsText(const std::vector<TFreeWindow>& windows);

// The report's section on the plan of "limits.conf" (path) in the period `period` is the report of: its days,
// its counted traffic and its share of the quota, the free hours' traffic, what is left with the daily
// allowance to the period's end, the estimate at its pace so far (for the period of today), and the price of a
// megabyte. today: a whole day. Lines ended by "\n"; empty without a plan line (see TLimits::HasPlan).
QString PlanReportText(const TLimits& limits, const QString& path, const TMonthReport& period, TDateTime today);

} // namespace dialmera

#pragma once

#include "core/Interfase/ConnectionRec.h"
#include "core/Interfase/Journal.h"

#include <QString>
#include <cstdint>

// The journal's records for spreadsheets and scripts: CSV (RFC 4180) or JSON, in journal order, one
// record at a time.
//
// Fields, in this order in CSV: date (YYYY-MM-DD), start and end (HH:MM:SS, the times of day the window
// shows, with a leading zero), duration (whole seconds), cost (as stored: the shortest decimal text,
// with a full stop and without exponent, that reads back to the same double). No field can hold a
// comma, a quote or a line break, so no field is ever quoted. A cost that is not a finite number is an
// empty CSV field and null in JSON. Then received and sent: the bytes the connection moved, as whole
// numbers, from "Traffic.data" beside the journal; empty in CSV and null in JSON where not known. JSON holds one object
// a line with the keys in the same order as the CSV fields, written straight into the output as CSV is.

namespace dialmera {

class TJournalReader;
class TTextOutput;

enum class TExportFormat { Csv, Json };

// Dates the export can write: years 1 to 9999. A record dated outside them (a damaged record) is left
// out and counted.
inline const TDatePeriod ExportableDates{EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31) + 1};

struct TExportResult {
    std::int64_t Written = 0;
    std::int64_t BadDates = 0; // records left out for a date outside ExportableDates
};

// Writes the records of the journal whose date lies in range, in journal order. Nothing is flushed.
TExportResult ExportJournal(TJournalReader& journal, TExportFormat format, const TDatePeriod& range, TTextOutput& out);

// The field texts, for tests and the benchmark.
QString IsoDateText(TDateTime date);
QString ClockText(TDateTime time);
std::int64_t WholeSeconds(TDateTime duration);
QString CostText(double cost);
// A cost as the JSON export writes it: the number as Qt's JSON writer spells it, or null.
QString JsonNumberText(double value);

} // namespace dialmera

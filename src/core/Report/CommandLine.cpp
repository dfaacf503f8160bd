/*
 * Turns the arguments into one command and runs it over the data files, sending the result to the
 * outputs or to the chart's file. Parse feeds the arguments through the Options table into a
 * TCommand and then checks the combination; Run answers the help or the version, exports the
 * journal, or builds the month's reports. Errors travel as exceptions up to RunCommandLine, which
 * turns them into a message and an exit status. SelectsCommandLine answers the earlier question,
 * whether the arguments ask for a command at all or belong to the tray program and Qt.
 */
#include "core/Report/CommandLine.h"

#include "core/Limits/Limits.h"
#include "core/Limits/TrafficPlan.h"
#include "core/Report/Export.h"
#include "core/Report/MonthChart.h"
#include "core/Report/MonthReport.h"
#include "core/Report/PlanReport.h"
#include "core/Report/ReadOnlyFiles.h"
#include "core/Report/TextOutput.h"
#include "core/common/Errors.h"
#include "core/common/Files.h"
#include "core/common/Paths.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>
#include <memory>
#include <optional>

namespace dialmera {

namespace {

const QString ProgramName = QStringLiteral("dialmera");

const char* const HelpText =
    "Использование: dialmera [ПАРАМЕТР]...\n"
    "Без параметров запускает Dialmera в области уведомлений (System Tray).\n"
    "С параметрами только читает журнал \"Data.data\", файл \"Process\" и их трафик (\"Traffic.data\",\n"
    "\"Process.traffic\") в папке данных и пишет результат в стандартный вывод (UTF-8), а рисунок\n"
    "--chart — в указанный файл: окон не открывает, файлов программы не меняет и работает, даже\n"
    "когда Dialmera уже запущен.\n"
    "\n"
    "  --export ФОРМАТ      записи журнала в порядке журнала; ФОРМАТ: csv или json\n"
    "    --from ДД.ММ.ГГГГ  только записи с этой даты включительно\n"
    "    --to ДД.ММ.ГГГГ    только записи по эту дату включительно\n"
    "  --report [ММ.ГГГГ]   отчёт по дням за месяц (без значения — за текущий месяц)\n"
    "                       с итогами, как в главном окне, и прогнозом для текущего месяца;\n"
    "                       трафик месяца (принято, отправлено, вместе) и день, когда его\n"
    "                       больше всего, если трафик известен; если есть файл пределов\n"
    "                       \"limits.conf\", то и с ними, а со строками тарифа (traffic,\n"
    "                       period_start, free_traffic, mb_price) — и с его периодом:\n"
    "                       трафик в счёт квоты, остаток, по сколько в день до конца\n"
    "                       периода и прогноз\n"
    "  --chart [ММ.ГГГГ] --output ФАЙЛ\n"
    "                       рисунок месяца: расходы и время по дням, 1000 x 600 точек;\n"
    "                       если трафик месяца известен, то и он, 1000 x 800 точек,\n"
    "                       с квотой тарифа и долей бесплатных часов;\n"
    "                       ФАЙЛ с окончанием .png (PNG) или .svg (SVG)\n"
    "    --period [ДД.ММ.ГГГГ]\n"
    "                       у --report и --chart: не месяц, а период тарифа (от дня\n"
    "                       period_start), в котором этот день (без значения — сегодня)\n"
    "  -h, --help           показать эту справку и выйти\n"
    "  -V, --version        показать версию и выйти\n"
    "\n"
    "Поля CSV и JSON: date (ГГГГ-ММ-ДД), start и end (ЧЧ:ММ:СС), duration (секунды),\n"
    "cost (расходы, как записаны, с точкой), received и sent (байты, принятые и отправленные\n"
    "за подключение; пусто в CSV и null в JSON, если трафик неизвестен).\n"
    "\n"
    "Код выхода: 0 — успешно, 1 — не удалось прочитать файл или записать вывод,\n"
    "2 — неверные параметры.\n"
    "\n"
    "Папка данных установленной программы (пакет или make install) —\n"
    "$XDG_DATA_HOME/dialmera (по умолчанию ~/.local/share/dialmera); программа, которую\n"
    "не устанавливали, хранит данные в своей папке, если в неё можно писать. Папка программы,\n"
    "в которой уже есть журнал \"Data.data\", остаётся папкой данных.\n";

// The folder that this run reads, as the tray program writes it.
QString DataFolderLine() {
    return QStringLiteral("Папка данных: %1\n").arg(DataFolder());
}

// A mistake in the arguments: reported with a pointer to the help, exit status 2.
struct TUsageError {
    QString Text;
};

// Throws, so the checks that call it need no return after them and may rely on their condition
// from there on.
[[noreturn]] void Usage(const QString& text) {
    throw TUsageError{text};
}

struct TCommand {
    enum class TAction { None, Export, Report, Chart };
    // Stays None until --export, --report or --chart sets it; Parse lets None through only with
    // the help or the version.
    TAction Action = TAction::None;
    bool Help = false;
    bool Version = false;
    TExportFormat Format = TExportFormat::Csv;
    // Both days are inclusive, as typed; Run moves the end one day on to make a period of them.
    std::optional<TDateTime> From, To;
    // ParseMonth sets both or neither, so Parse needs to look at Year alone.
    std::optional<int> Year, Month;
    bool Period = false;                 // a plan's period rather than a calendar month
    std::optional<TDateTime> PeriodDate; // the day the period holds; today when none
    QString Output;
    TChartFormat ChartFormat = TChartFormat::Png;
    // Filled by Parse without any "=value"; it serves the check for repeated options and the
    // checks of combinations.
    QStringList Given; // the options given, by their long names

    bool Has(const char* option) const { return Given.contains(QLatin1String(option)); }
};

// Exactly DD.MM.YYYY, a day of the calendar, years 0001 to 9999.
TDateTime ParseDate(const QString& option, const QString& text) {
    // The anchors \A and \z hold the match to the whole text; a $ would also accept a trailing
    // newline.
    static const QRegularExpression form(QStringLiteral("\\A([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})\\z"));
    const QRegularExpressionMatch m = form.match(text);
    const int day = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int month = m.hasMatch() ? m.captured(2).toInt() : 0;
    const int year = m.hasMatch() ? m.captured(3).toInt() : 0;
    // The form alone is not enough: 29.02.2025 matches it, but is no day of the calendar.
    if (!m.hasMatch() || year < 1 || !QDate::isValid(year, month, day))
        Usage(QStringLiteral("неверная дата «%1» у параметра %2: нужна дата ДД.ММ.ГГГГ, например 05.03.2026")
                  .arg(text, option));
    return EncodeDate(year, month, day);
}

// Exactly MM.YYYY, months 01 to 12, years 0001 to 9999.
void ParseMonth(const QString& option, const QString& text, TCommand& command) {
    static const QRegularExpression form(QStringLiteral("\\A([0-9]{2})\\.([0-9]{4})\\z"));
    const QRegularExpressionMatch m = form.match(text);
    const int month = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int year = m.hasMatch() ? m.captured(2).toInt() : 0;
    // A text that does not match leaves month at 0, so this range check refuses it together with
    // 13.2026 and 03.0000.
    if (month < 1 || month > 12 || year < 1)
        Usage(QStringLiteral("неверный месяц «%1» у параметра %2: нужен месяц ММ.ГГГГ, например 03.2026")
                  .arg(text, option));
    command.Year = year;
    command.Month = month;
}

// The short spellings that tools answer to: -h and -help for the help, -V and -v for the version.
QString LongSpelling(const QString& arg) {
    if (arg == QStringLiteral("-h") || arg == QStringLiteral("-help"))
        return QStringLiteral("--help");
    if (arg == QStringLiteral("-V") || arg == QStringLiteral("-v"))
        return QStringLiteral("--version");
    // Anything else comes back unchanged; SelectsCommandLine relies on this and recognises a short
    // spelling by the change.
    return arg;
}

// How an option takes its value: never, always (as "--name=value" or the next argument), or optionally (as
// "--name=value", or the next argument unless it is an option).
enum class TValue { None, Required, Optional };

// One option of ours: its name, how it takes its value, whether it may be given only once (the help and the
// version may repeat), and what it sets of the command.
struct TOption {
    const char* Name;
    TValue Value;
    bool Once;
    // Called by Parse once the rule of Value has been applied: value is always set for Required,
    // never for None, and either way for Optional. The name is the long one, for use in messages.
    void (*Take)(TCommand& command, const QString& name, const std::optional<QString>& value);
};

// A new option needs a row here and, if it is tied to others, a check at the end of Parse. The
// lambdas capture nothing, which is what lets them convert to plain function pointers.
const TOption Options[] = {
    {"--help", TValue::None, false, [](TCommand& c, const QString&, const std::optional<QString>&) { c.Help = true; }},
    {"--version", TValue::None, false,
     [](TCommand& c, const QString&, const std::optional<QString>&) { c.Version = true; }},
    {"--export", TValue::Required, true,
     [](TCommand& c, const QString&, const std::optional<QString>& format) {
         // The value can be dereferenced because the option is Required. It may still be empty, as
         // in "--export=", and is then refused as an unknown format, as is "CSV" in capitals.
         if (*format == QStringLiteral("csv"))
             c.Format = TExportFormat::Csv;
         else if (*format == QStringLiteral("json"))
             c.Format = TExportFormat::Json;
         else
             Usage(QStringLiteral("неизвестный формат «%1» у параметра --export: нужен csv или json").arg(*format));
         // A later --report would overwrite this, so Parse refuses such pairs by the names in
         // Given, not by Action.
         c.Action = TCommand::TAction::Export;
     }},
    {"--from", TValue::Required, true,
     [](TCommand& c, const QString& name, const std::optional<QString>& date) { c.From = ParseDate(name, *date); }},
    {"--to", TValue::Required, true,
     [](TCommand& c, const QString& name, const std::optional<QString>& date) { c.To = ParseDate(name, *date); }},
    {"--report", TValue::Optional, true,
     [](TCommand& c, const QString& name, const std::optional<QString>& month) {
         // Without a month, Year and Month stay empty and Run puts in those of today.
         if (month)
             ParseMonth(name, *month, c);
         c.Action = TCommand::TAction::Report;
     }},
    {"--chart", TValue::Optional, true,
     [](TCommand& c, const QString& name, const std::optional<QString>& month) {
         if (month)
             ParseMonth(name, *month, c);
         c.Action = TCommand::TAction::Chart;
     }},
    {"--period", TValue::Optional, true,
     [](TCommand& c, const QString& name, const std::optional<QString>& date) {
         if (date)
             c.PeriodDate = ParseDate(name, *date);
         // Set with or without a day; an empty PeriodDate then stands for today.
         c.Period = true;
     }},
    {"--output", TValue::Required, true,
     [](TCommand& c, const QString&, const std::optional<QString>& file) {
         c.Output = *file;
         // The ending of the name decides the format already here, so an unsuitable name is
         // refused before a data file is read.
         const std::optional<TChartFormat> format = ChartFormatOf(c.Output);
         if (!format)
             Usage(QStringLiteral("файл «%1» у параметра --output: рисунок бывает только .png или .svg").arg(c.Output));
         c.ChartFormat = *format;
     }},
};

// Only the exact name matches, capitals included: "--exp" does not stand for --export. Null means
// that the option is unknown.
const TOption* OptionNamed(const QString& name) {
    for (const TOption& o : Options)
        if (name == QLatin1String(o.Name))
            return &o;
    return nullptr;
}

// The options of args in turn, each into the command; then what they ask for together.
TCommand Parse(const QStringList& args) {
    TCommand command;
    // The index also moves inside the loop, when an option takes the next argument as its value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Done before the lookup, so -h and --help end up as the same entry of Options.
        const QString arg = LongSpelling(args[i]);
        QString name = arg;
        std::optional<QString> inlineValue;
        if (arg.startsWith(QStringLiteral("--"))) {
            // The first equals sign splits, so "--output=a=b.png" names the file "a=b.png". An
            // empty text after it is a value too, not a missing one.
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                name = arg.left(eq);
                inlineValue = arg.mid(eq + 1);
            }
        }
        const TOption* option = OptionNamed(name);
        // A word without a dash gets here only if no option before it took it as a value, as the
        // last one in "--export csv 03.2026".
        if (!option)
            Usage(arg.startsWith(QLatin1Char('-')) ? QStringLiteral("неизвестный параметр «%1»").arg(arg)
                                                   : QStringLiteral("лишний аргумент «%1»").arg(arg));
        if (option->Once && command.Given.contains(name))
            Usage(QStringLiteral("параметр %1 указан дважды").arg(name));
        command.Given << name;
        std::optional<QString> value = inlineValue;
        switch (option->Value) {
        case TValue::None:
            if (inlineValue)
                Usage(QStringLiteral("у параметра %1 не бывает значения").arg(name));
            break;
        case TValue::Required:
            if (!inlineValue) {
                if (i + 1 >= args.size())
                    Usage(QStringLiteral("у параметра %1 нет значения").arg(name));
                // Taken whatever it looks like: in "--export --from" the second word becomes the
                // format, and is refused as one.
                value = args[++i];
            }
            break;
        case TValue::Optional:
            // A next argument with a dash is left for the next round: "--report 03.2026" takes the
            // month, "--report --period" takes nothing and goes on to --period.
            if (!inlineValue && i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-')))
                value = args[++i];
            break;
        }
        option->Take(command, name, value);
    }

    // The help and the version skip the checks of combinations, so "--help --from 01.01.2026"
    // works. A malformed option still fails, since the loop above has gone through all arguments
    // first.
    if (command.Help || command.Version)
        return command;
    if (command.Has("--export") && command.Has("--report"))
        Usage(QStringLiteral("--export и --report нельзя указывать вместе"));
    if (command.Has("--chart") && (command.Has("--export") || command.Has("--report")))
        Usage(QStringLiteral("--chart нельзя указывать вместе с --export или --report"));
    if (command.Has("--period") && !command.Has("--report") && !command.Has("--chart"))
        Usage(QStringLiteral("--period бывает только вместе с --report или --chart"));
    // Year is set only when --report or --chart was given a month; without one, --period is
    // welcome.
    if (command.Period && command.Year)
        Usage(QStringLiteral("месяц и --period нельзя указывать вместе: период тарифа задают днём, который в нём, "
                             "например --period 20.12.2026"));
    if ((command.Has("--from") || command.Has("--to")) && !command.Has("--export"))
        Usage(QStringLiteral("--from и --to бывают только вместе с --export"));
    if (command.Has("--output") && !command.Has("--chart"))
        Usage(QStringLiteral("--output бывает только вместе с --chart"));
    if (command.Has("--chart") && !command.Has("--output"))
        Usage(QStringLiteral("у --chart не указан файл рисунка: нужен --output ФАЙЛ.png или ФАЙЛ.svg"));
    // Only an empty list of arguments gets this far: each option that sets no action has been
    // refused above for lacking its partner.
    if (command.Action == TCommand::TAction::None)
        Usage(QStringLiteral("не указано, что делать: нужен --export, --report или --chart"));
    // Equal dates pass and select that single day.
    if (command.From && command.To && *command.From > *command.To)
        Usage(QStringLiteral("дата --from позже даты --to"));
    return command;
}

// Only this command needs an application object of QtGui (the chart's fonts): the others start as fast as
// ever.
void WriteChart(const TCommand& command, const TMonthReport& report, const std::optional<TChartQuota>& quota,
                const TDrawingSetup& beforeDrawing) {
    // The object has to stay in a named local until the end: a temporary would be destroyed before
    // the drawing. The function is tested first because calling an empty std::function throws.
    const std::unique_ptr<QObject> application = beforeDrawing ? beforeDrawing() : nullptr;
    // The picture is drawn in full as an argument, before the writing starts, so a failed drawing
    // never touches the output file.
    WriteFileAtomically(command.Output, MonthChartBytes(report, command.ChartFormat, quota),
                        QStringLiteral("Не удаётся записать рисунок в файл"));
}

// Qt's options, with one dash or two.
constexpr TQtOption QtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"visual", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"testability", false},
    {"nograb", false},
    {"dograb", false},
    {"widgetcount", false},
    {"qmljsdebugger", false},
    {"qdebug", false},
    {"qdevel", false},
};

// Adds the line end itself; the flush is left to RunCommandLine.
void Warn(TTextOutput& err, const QString& text) {
    err.Append(ProgramName + QStringLiteral(": ") + text + QLatin1Char('\n'));
}

// Returns nothing but ExitSuccess: failures leave as exceptions for RunCommandLine to turn into a
// status. The order of the steps is checkpoint, limits, journal, then the report, the plan's
// report and the output.
int Run(const TCommand& command, TTextOutput& out, TTextOutput& err, TDateTime today,
        const TDrawingSetup& beforeDrawing) {
    // Comes before the version, so the help wins when both are given; neither opens the journal.
    if (command.Help) {
        out.Append(QString::fromUtf8(HelpText) + DataFolderLine());
        return ExitSuccess;
    }
    if (command.Version) {
        out.Append(QStringLiteral("dialmera (Dialmera) %1\n").arg(QStringLiteral(DIALMERA_VERSION)) + DataFolderLine());
        return ExitSuccess;
    }

    if (command.Action == TCommand::TAction::Export) {
        TJournalReader journal;
        // The end of a period is the day after its last: "--to 05.03.2026" gives 6 March as the
        // end, and the records of the 5th are included. A missing bound falls back to that of the
        // exportable dates.
        const TDatePeriod range{command.From ? *command.From : ExportableDates.FirstDay,
                                command.To ? *command.To + 1 : ExportableDates.EndDay};
        const TExportResult result = ExportJournal(journal, command.Format, range, out);
        // Flushed before the warnings are added: if the output cannot be written, the exception
        // leaves here and only that error is reported.
        out.Flush();
        // A partial record at the end is only worth a warning; the exit status stays 0.
        if (journal.IgnoredBytes() > 0)
            Warn(err, QStringLiteral("в конце журнала «%1» не учтено байт: %2 (неполная запись).")
                          .arg(journal.Path())
                          .arg(journal.IgnoredBytes()));
        // ExportJournal counts these before it applies the range, so an export of a single day
        // warns of them too.
        if (result.BadDates > 0)
            Warn(err, QStringLiteral("не выгружено записей с датой вне 0001–9999 годов: %1.").arg(result.BadDates));
        return ExitSuccess;
    }

    // Today's year and month are the defaults for a command without a month.
    int year, month, day;
    DecodeDate(today, year, month, day);
    // "Process" before the journal: a commit in between then leaves its record in the journal read next,
    // where it is recognised as committed, rather than in neither.
    const std::optional<TConnectionRec::TBytes> checkpoint = ReadCheckpoint();
    // The plan's lines decide the period of --period and the plan's section.
    const TLimits limits = ReadLimits();
    TJournalReader journal;
    // A lambda called on the spot, so that report can be const although the branch for --period
    // still changes its result.
    const TMonthReport report = [&] {
        if (!command.Period)
            return BuildMonthReport(journal, checkpoint, command.Year.value_or(year), command.Month.value_or(month),
                                    today);
        // Any day inside the wanted period will do as the first argument; without one given, it is
        // today.
        TMonthReport r = BuildPeriodReport(journal, checkpoint,
                                           PlanPeriodOf(command.PeriodDate.value_or(today), limits.PeriodStart), today);
        // Read again below, where the limits text has to name the period's days instead of passing
        // for a calendar month.
        r.PlanPeriod = true;
        return r;
    }();
    // The plan's period of the report: the report's own with --period; for the month of today the period that
    // holds today, for another month the one that starts in it (the month itself without period_start).
    std::optional<TMonthReport> plan;
    if (limits.HasPlan()) {
        // With a period start of 20 and today 5 March, the report for March is paired with the
        // period from 20 February, which holds today, and the report for January with the one from
        // 20 January.
        const TDatePeriod period =
            command.Period ? report.Period
            : report.Period.Holds(today)
                ? PlanPeriodOf(today, limits.PeriodStart)
                : PlanPeriodOf(EncodeDate(report.Year, report.Month, limits.PeriodStart), limits.PeriodStart);
        // With the same period, as under --period, a copy saves a second pass over the journal.
        if (period == report.Period) {
            plan = report;
        } else {
            // The second pass gets a reader of its own but the checkpoint read at the start, so
            // both reports rest on the same one.
            TJournalReader again;
            plan = BuildPeriodReport(again, checkpoint, period, today);
        }
    }

    if (command.Action == TCommand::TAction::Chart) {
        // The quota's share of a day of the plan's period the report tells.
        std::optional<TChartQuota> quota;
        // The end day lies past the last one, so the difference is the number of days: from
        // 20.02.2026 to 20.03.2026 it is 28. Without a plan or a traffic quota the chart is drawn
        // with none.
        if (plan && limits.TrafficBytes)
            quota = TChartQuota{*limits.TrafficBytes, static_cast<int>(plan->Period.EndDay - plan->Period.FirstDay)};
        WriteChart(command, report, quota, beforeDrawing);
        return ExitSuccess;
    }

    out.Append(report.Text());
    if (plan)
        out.Append(QStringLiteral("\n") + PlanReportText(limits, LimitsFilePath(), *plan, today));
    // The file's section, unless all it would say is the plan's, said above.
    if (limits.Exists && (!plan || limits.Month || limits.ConnectionSeconds || !limits.Skipped.empty())) {
        // The money limit follows the plan's period.
        const TMonthReport& money = plan && limits.PeriodStart != 1 ? *plan : report;
        // Taken from the report even where the money comes from the plan.
        const std::optional<TConnectionRec>& running = report.Running;
        // The money passed on is the cost counted so far plus that of the running record, if there
        // is one. Its duration is in days, so 0.5 becomes 43200 seconds. The addresses are
        // compared to learn which report was chosen, not whether two reports are equal: the days
        // are left out only for the plain calendar month.
        out.Append(
            QStringLiteral("\n") +
            LimitsReportText(limits, LimitsFilePath(), money.Cost + (money.Running ? money.Running->Cost : 0.0),
                             running ? std::optional(std::llround(running->Duration * SecsPerDay)) : std::nullopt,
                             &money == &report && !report.PlanPeriod ? QString() : money.PeriodDaysText()));
    }
    return ExitSuccess;
}

} // namespace

// Expects the bare name; SelectsCommandLine strips the dashes and the value first. The match is
// exact, capitals included.
const TQtOption* QtOption(const QString& name) {
    for (const TQtOption& o : QtOptions)
        if (name == QLatin1String(o.Name))
            return &o;
    return nullptr;
}

// The one place where exceptions become exit statuses. Parse runs to its end before Run starts, so
// a mistake in the arguments is reported without a data file having been read.
int RunCommandLine(const QStringList& args, TTextOutput& out, TTextOutput& err, TDateTime today,
                   const TDrawingSetup& beforeDrawing) {
    // Left without a value on purpose: either Run or one of the handlers sets it.
    int status;
    try {
        status = Run(Parse(args), out, err, today, beforeDrawing);
        // Inside the try block, so that output which cannot be written ends in ExitFileError and
        // not in success.
        out.Flush();
    } catch (const TUsageError& e) {
        Warn(err, e.Text);
        err.Append(QStringLiteral("Справка: %1 --help\n").arg(ProgramName));
        status = ExitUsage;
    } catch (const EDialmeraError& e) {
        Warn(err, e.Message());
        status = ExitFileError;
    } catch (const std::exception& e) {
        // Covers errors from the standard library, such as std::bad_alloc; what() gives plain
        // bytes, read in the system's encoding.
        Warn(err, QString::fromLocal8Bit(e.what()));
        status = ExitFileError;
    }
    // Flushed last, because the handlers above still add to err. A failure here replaces only a
    // success; a usage or file status set earlier is kept.
    try {
        err.Flush();
    } catch (const EDialmeraError&) {
        // Nowhere left to report it; the exit status tells.
        if (status == ExitSuccess)
            status = ExitFileError;
    }
    return status;
}

// Goes through the arguments in order and stops at the first that is an option of a command. It
// checks neither values nor combinations, which is left to Parse.
bool SelectsCommandLine(const QStringList& args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1Char('-')))
            continue;
        // Has to come before the rule for two dashes below, since "-h" and "-V" have only one and
        // would be passed over.
        if (LongSpelling(arg) != arg)
            return true;
        const bool twoDashes = arg.startsWith(QStringLiteral("--"));
        const QString word = arg.mid(twoDashes ? 2 : 1);
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        // "--platform=offscreen" is looked up as "platform", the same as "-platform".
        if (const TQtOption* qt = QtOption(eq < 0 ? word : word.left(eq))) {
            // Without this step, the value in "-title --report" would be mistaken for a command. A
            // value after an equals sign is already part of this argument.
            if (qt->TakesValue && eq < 0)
                ++i; // its value, whatever it looks like
            continue;
        }
        // An unknown name with two dashes still selects the command line, where Parse reports it;
        // with one dash it is passed over.
        if (twoDashes)
            return true;
    }
    return false;
}

int RunCommandLine(const QStringList& args, const TDrawingSetup& beforeDrawing) {
    // The clock is read once, so a run across midnight keeps to one day throughout.
    const QDate today = QDate::currentDate();
    // Descriptors 1 and 2 are the process's standard output and standard error.
    TFdOutput out(1, QStringLiteral("стандартный вывод"));
    TFdOutput err(2, QStringLiteral("стандартный поток ошибок"));
    // Five arguments select the other overload, so this is no recursion. The date is encoded
    // without a time of day, as that overload requires.
    return RunCommandLine(args, out, err, EncodeDate(today.year(), today.month(), today.day()), beforeDrawing);
}

} // namespace dialmera

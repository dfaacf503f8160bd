// End to end: the traffic of a real link. The link is a TUN device named ppp0 in the program's private
// network namespace; the test writes packets into it (the link receives them) and sends datagrams out through
// it, which its far end reads (the link sends them). The journal's record carries what the link's own
// counters moved, as the kernel kept them, and --export csv and --export json give it as whole numbers.

#include "E2eFixture.h"
#include "core/Interfase/TrafficFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sstream>

namespace dialmera::e2e {
namespace {

// What the test moves at each step, as the kernel counts it. A TUN device has no link-layer header, so a
// link's bytes are those of its IP packets, headers included: each packet here is 1400 bytes (20 of IPv4
// header, 8 of UDP header, 1372 of payload). A step: 150 packets received, 210 000 bytes; 100 sent, 140 000.
// Nothing else moves over the link: nothing but the test writes into it, and with IPv6 off on it the kernel
// sends nothing of its own through it (no router solicitations, no multicast listener reports).
constexpr int PacketSize = 1400;
constexpr int InPackets = 150;
constexpr int OutPackets = 100;
constexpr std::uint64_t StepIn = InPackets * PacketSize, StepOut = OutPackets * PacketSize;
constexpr TTraffic Step{StepIn, StepOut};

std::string Text(const TTraffic& t) {
    return std::to_string(t.Received) + " received, " + std::to_string(t.Sent) + " sent";
}

TTraffic operator+(TTraffic a, const TTraffic& b) {
    return a += b;
}

TTraffic operator-(const TTraffic& a, const TTraffic& b) {
    return {a.Received - b.Received, a.Sent - b.Sent};
}

bool AtLeast(const TTraffic& a, const TTraffic& b) {
    return a.Received >= b.Received && a.Sent >= b.Sent;
}

// How far `got` is from `reference`, in per cent of it, for the figures of a run.
double PerCent(std::uint64_t got, std::uint64_t reference) {
    return reference == 0 ? 0.0 : 100.0 * (static_cast<double>(got) - static_cast<double>(reference)) / reference;
}

// A whole number of bytes, as the export writes it: digits only.
std::optional<std::uint64_t> Digits(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Each record's traffic as `--export csv` gives it: the columns received and sent, both empty when unknown.
std::vector<std::optional<TTraffic>> FromCsv(const std::string& csv, std::string& error) {
    std::vector<std::optional<TTraffic>> records;
    std::istringstream lines(csv);
    std::string line;
    if (!std::getline(lines, line) || line != "date,start,end,duration,cost,received,sent\r")
        error = "header \"" + line + "\"";
    while (error.empty() && std::getline(lines, line)) {
        if (line.empty() || line.back() != '\r') {
            error = "a line without CR LF: \"" + line + "\"";
            break;
        }
        line.pop_back();
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, ',');)
            fields.push_back(field);
        if (line.back() == ',')
            fields.emplace_back();
        const std::optional<std::uint64_t> received = fields.size() == 7 ? Digits(fields[5]) : std::nullopt;
        const std::optional<std::uint64_t> sent = fields.size() == 7 ? Digits(fields[6]) : std::nullopt;
        if (fields.size() == 7 && fields[5].empty() && fields[6].empty())
            records.emplace_back();
        else if (received && sent)
            records.emplace_back(TTraffic{*received, *sent});
        else
            error = "not two whole numbers of bytes: \"" + line + "\"";
    }
    return records;
}

// Each record's traffic as `--export json` gives it: the fields received and sent, whole numbers or both null.
std::vector<std::optional<TTraffic>> FromJson(const std::string& json, std::string& error) {
    std::vector<std::optional<TTraffic>> records;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isArray()) {
        error = "not a JSON array: " + parse.errorString().toStdString();
        return records;
    }
    const auto bytes = [&](const QJsonObject& o, const char* key) -> std::optional<std::uint64_t> {
        const QJsonValue v = o.value(QLatin1String(key));
        const qint64 n = v.isDouble() ? v.toInteger(-1) : -1;
        // Written as digits, not as a number with a fraction or an exponent that reads back to a whole one.
        const std::string written = std::string("\"") + key + "\":" + std::to_string(n);
        if (n < 0 || json.find(written) == std::string::npos)
            return std::nullopt;
        return static_cast<std::uint64_t>(n);
    };
    for (const QJsonValue& value : document.array()) {
        const QJsonObject o = value.toObject();
        const std::optional<std::uint64_t> received = bytes(o, "received"), sent = bytes(o, "sent");
        if (o.value("received").isNull() && o.value("sent").isNull())
            records.emplace_back();
        else if (received && sent)
            records.emplace_back(TTraffic{*received, *sent});
        else
            error = "not two whole numbers of bytes: " + QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
    return records;
}

class TrafficE2eTest : public E2eTest {
protected:
    // The link comes up with addresses at its two ends, so that datagrams to the far end leave through it, and
    // the program times it: its first checkpoint carries traffic. The test moves its bytes after that. A link
    // that is up already at the program's first tick (which may come after the link here) counts only from the
    // program's first reading of its counters, taken before that checkpoint.
    void LinkUp() {
        ASSERT_EQ(Links.Ask("up 60 ppp0 10.9.0.1 10.9.0.2"), "ok up");
        ASSERT_TRUE(WaitUntil([&] { return CheckpointTraffic().has_value(); }, 20s)) << "the link was not timed";
    }

    // One step of traffic both ways; what the link received and sent by it.
    TTraffic Move() {
        const std::string in =
            Links.Ask("move ppp0 in " + std::to_string(InPackets) + " " + std::to_string(PacketSize));
        EXPECT_EQ(in, "ok in " + std::to_string(Step.Received));
        const std::string out =
            Links.Ask("move ppp0 out " + std::to_string(OutPackets) + " " + std::to_string(PacketSize));
        // "ok out SENT READ": everything sent was read back by the far end, or the kernel did not count it.
        unsigned long long sent = 0, read = 0;
        EXPECT_EQ(std::sscanf(out.c_str(), "ok out %llu %llu", &sent, &read), 2) << out;
        EXPECT_EQ(sent, Step.Sent) << out;
        ReadBack = read;
        return Step;
    }

    // The link's counters as the kernel keeps them in the namespace.
    TTraffic Counters() {
        const std::string answer = Links.Ask("counters");
        unsigned long long received = 0, sent = 0;
        EXPECT_EQ(std::sscanf(answer.c_str(), "ok %llu %llu", &received, &sent), 2) << answer;
        return {received, sent};
    }

    // The counters after the test moved `moved` in all since the link came up: exactly that, all of what it sent
    // read by the far end.
    TTraffic CountersAfter(const TTraffic& moved) {
        const TTraffic c = Counters();
        EXPECT_EQ(c, moved) << Text(c) << " / " << Text(moved);
        EXPECT_EQ(c.Sent, ReadBack) << "the link counts as sent what its far end has read";
        return c;
    }

    // The running record's traffic as of its checkpoint: "Process.traffic" when it names the record of "Process".
    std::optional<TTraffic> CheckpointTraffic() const {
        const std::vector<TConnectionRec> running = ReadRecords(Data / "Process");
        const std::string bytes = ReadText(Data / "Process.traffic");
        if (running.size() != 1 || bytes.size() != TTrafficRec::Size)
            return std::nullopt;
        const std::optional<TTrafficRec> t = TTrafficRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()));
        if (!t || !t->Names(running[0]))
            return std::nullopt;
        return t->Traffic;
    }

    // How long the running record had lasted at its checkpoint; -1 without one.
    double CheckpointSeconds() const {
        const std::vector<TConnectionRec> running = ReadRecords(Data / "Process");
        return running.size() == 1 ? SecondsOf(running[0].Duration) : -1.0;
    }

    // Waits for the next checkpoint, the first whose reading of the counters is taken after this call, and
    // returns its traffic, which must be at least `least`.
    TTraffic NextCheckpoint(const TTraffic& least) {
        const double before = CheckpointSeconds();
        std::optional<TTraffic> seen;
        EXPECT_TRUE(WaitUntil(
            [&] {
                seen = CheckpointTraffic();
                return seen && CheckpointSeconds() > before + 0.5;
            },
            10s))
            << "no checkpoint after one of " << before << " s";
        EXPECT_TRUE(seen && AtLeast(*seen, least))
            << (seen ? Text(*seen) : std::string("no traffic")) << " below " << Text(least);
        return seen.value_or(TTraffic{});
    }

    // The program's export in this format (csv or json), run as a user runs it, once the tray program has ended.
    std::string Export(const std::string& format) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((Folder / "runtime").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((Folder / "config").string()));
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(QString::fromStdString(Folder.string()));
        run.start(QString::fromStdString((Folder / "dialmera").string()), {"--export", QString::fromStdString(format)});
        EXPECT_TRUE(run.waitForFinished(30000)) << "--export " << format << " did not end";
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        return run.readAllStandardOutput().toStdString();
    }

    // Each record's traffic as --export csv and --export json give it; both must give the same.
    std::vector<std::optional<TTraffic>> Exported() {
        std::string csvError, jsonError;
        const std::string csv = Export("csv"), json = Export("json");
        const std::vector<std::optional<TTraffic>> fromCsv = FromCsv(csv, csvError);
        const std::vector<std::optional<TTraffic>> fromJson = FromJson(json, jsonError);
        EXPECT_EQ(csvError, "") << csv;
        EXPECT_EQ(jsonError, "") << json;
        EXPECT_EQ(fromCsv, fromJson) << csv << json;
        std::printf("exported:\n%s%s", csv.c_str(), json.c_str());
        return fromCsv;
    }

    // The exported traffic of a record: from `low` to `high` each way, and within 1 % of `reference`.
    static void ExpectTraffic(const std::optional<TTraffic>& got, const TTraffic& low, const TTraffic& high,
                              const TTraffic& reference) {
        ASSERT_TRUE(got.has_value()) << "exported as unknown";
        EXPECT_TRUE(AtLeast(*got, low)) << Text(*got) << " below " << Text(low);
        EXPECT_TRUE(AtLeast(high, *got)) << Text(*got) << " above " << Text(high);
        EXPECT_LE(std::abs(PerCent(got->Received, reference.Received)), 1.0) << Text(*got) << " / " << Text(reference);
        EXPECT_LE(std::abs(PerCent(got->Sent, reference.Sent)), 1.0) << Text(*got) << " / " << Text(reference);
        std::printf("record %s; counters %s; %+.4f %% received, %+.4f %% sent\n", Text(*got).c_str(),
                    Text(reference).c_str(), PerCent(got->Received, reference.Received),
                    PerCent(got->Sent, reference.Sent));
    }

    // What a program killed (kill -9) mid-link left behind.
    struct Killed {
        TConnectionRec Record;           // its last checkpoint's record
        std::optional<TTraffic> Traffic; // and that record's traffic
        TTraffic Counted;                // the traffic of a checkpoint written after one step moved
        TTraffic Counters;               // the link's own counters then
    };
    // The program times the link, one step moves and is counted by a checkpoint, and the program is killed.
    void KillMidLink(Killed& k) {
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        ASSERT_NO_FATAL_FAILURE(LinkUp());
        CountersAfter(Move());
        k.Counted = NextCheckpoint(Step);
        ASSERT_NO_FATAL_FAILURE(StopProgram(SIGKILL));
        const std::vector<TConnectionRec> running = ReadRecords(Data / "Process");
        ASSERT_EQ(running.size(), 1u);
        k.Record = running[0];
        k.Traffic = CheckpointTraffic();
        ASSERT_TRUE(k.Traffic.has_value()) << "the checkpoint went without its traffic";
        k.Counters = CountersAfter(Step);
    }

    std::uint64_t ReadBack = 0; // all the far end has read of the link, as its last "move out" said
};

TEST_F(TrafficE2eTest, ALinkUpForAFewSecondsIsJournaledWithWhatItsCountersMoved) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(LinkUp());
    // Two steps, each counted by a checkpoint of its own: what moved over several ticks adds up.
    CountersAfter(Move());
    NextCheckpoint(Step);
    CountersAfter(Step + Move());
    const TTraffic counted = NextCheckpoint(Step + Step);
    const TTraffic last = CountersAfter(Step + Step); // just before the link goes down
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 20s)) << "the connection was not committed";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    EXPECT_EQ(fs::file_size(Data / "Traffic.data"), TTrafficRec::Size);
    EXPECT_FALSE(fs::exists(Data / "Process.traffic"));
    const std::vector<std::optional<TTraffic>> exported = Exported();
    ASSERT_EQ(exported.size(), 1u);
    // The program saw the link come up: all its counters hold is the record's, to the last checkpoint, after
    // which nothing moved.
    ExpectTraffic(exported[0], counted, last, last);
}

TEST_F(TrafficE2eTest, KilledMidLinkAndStartedAfterTheLinkEndedItsRecordHasItsTrafficToItsLastCheckpoint) {
    Killed k;
    ASSERT_NO_FATAL_FAILURE(KillMidLink(k));
    const auto& [killed, killedTraffic, counted, atKill] = k;
    // What moves while no program runs comes after the last checkpoint: it is in no record.
    const TTraffic last = CountersAfter(Step + Move());
    ASSERT_EQ(Links.Ask("down"), "ok down 0");

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitUntil([&] { return Committed(1); }, 20s)) << "the checkpoint was not committed at start";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_EQ(journal[0], killed) << Describe(journal);
    const std::vector<std::optional<TTraffic>> exported = Exported();
    ASSERT_EQ(exported.size(), 1u);
    // The last checkpoint's traffic, whole: all the link had moved when the program was killed.
    EXPECT_EQ(exported[0], killedTraffic);
    ExpectTraffic(exported[0], counted, atKill, atKill);
    std::printf("moved while no program ran, in no record: %s (the link's counters at its end: %s)\n",
                Text(last - *exported[0]).c_str(), Text(last).c_str());
}

// A program started while the link is still up starts a record of its own for it, whose first checkpoint
// commits the killed run's record: two records. The new one counts what moved after its first reading of the
// link's counters, so the two hold each byte once, and every byte when nothing moved while no program ran.
TEST_F(TrafficE2eTest, KilledMidLinkAndStartedWhileItIsUpTheNewRecordCountsOnlyWhatMovedAfterTheKilledOnes) {
    Killed k;
    ASSERT_NO_FATAL_FAILURE(KillMidLink(k));
    const auto& [killed, killedTraffic, counted, atKill] = k;

    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<TConnectionRec> running = ReadRecords(Data / "Process");
            return Journal().size() == 1 && running.size() == 1 && running[0].StartTime != killed.StartTime &&
                   CheckpointTraffic().has_value();
        },
        20s))
        << "the restarted program wrote no checkpoint of a record of its own";
    // Its first reading of the counters was taken before that checkpoint: all of this step is the new record's.
    CountersAfter(Step + Move());
    const TTraffic newCounted = NextCheckpoint(Step);
    const TTraffic last = CountersAfter(Step + Step);
    ASSERT_EQ(Links.Ask("down"), "ok down 0");
    ASSERT_TRUE(WaitUntil([&] { return Committed(2); }, 20s)) << "the new record was not committed";
    ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));

    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 2u) << Describe(journal);
    EXPECT_EQ(journal[0], killed) << Describe(journal);
    const std::vector<std::optional<TTraffic>> exported = Exported();
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[0], killedTraffic);
    ExpectTraffic(exported[0], counted, atKill, atKill);
    ASSERT_TRUE(exported[1].has_value()) << "the new record's traffic exported as unknown";
    EXPECT_TRUE(AtLeast(*exported[1], newCounted)) << Text(*exported[1]) << " below " << Text(newCounted);
    EXPECT_TRUE(AtLeast(last - *exported[0], *exported[1])) << Text(*exported[1]) << " counts the killed run's again";
    ExpectTraffic(*exported[0] + *exported[1], *exported[0] + newCounted, last, last);
}

} // namespace
} // namespace dialmera::e2e

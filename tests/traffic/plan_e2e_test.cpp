// End to end: a plan that bills traffic, on a real link. The link is a TUN device named ppp0 in the program's
// private network namespace; the test writes packets into it (the link receives them) and sends datagrams out
// through it. The quota's notices reach the tests' notification service on a session bus of their own; the
// plan's period and its free hours are crossed with the program's clock set by libfaketime. What a record
// moved, and its free share, are read back byte for byte from the files beside the journal.

#include "E2eFixture.h"
#include "core/Interfase/TrafficFiles.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

namespace dialmera::e2e {
namespace {

// Every packet here is an IPv4 UDP packet of 1000 bytes, headers included, as a TUN device counts it (it has
// no link-layer header): 1800 of them are 1,800,000 bytes. With IPv6 off on the link the kernel sends nothing
// of its own through it, so its counters hold exactly what the test moves.
constexpr int PacketSize = 1000;
constexpr std::uint64_t KB = 1024, MB = 1024 * KB;

// What the kernel sends to the notification service for a limit reached, and for a warning.
constexpr int Critical = 2, Normal = 1;

const std::string StateHeader = "# Dialmera: о каких порогах пределов уже сказано. Файл пишет программа.\n";

std::string Text(const TTraffic& t) {
    return std::to_string(t.Received) + " received, " + std::to_string(t.Sent) + " sent";
}

// A date as the program writes it, DD.MM.YYYY.
std::string DateText(int year, int month, int day) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    return text;
}

// The traffic records of a file, each decoded; a record whose check fails ends the list with a failure.
std::vector<TTrafficRec> TrafficRecords(const fs::path& file) {
    const std::string bytes = ReadText(file);
    std::vector<TTrafficRec> records;
    EXPECT_EQ(bytes.size() % TTrafficRec::Size, 0u) << file;
    for (std::size_t at = 0; at + TTrafficRec::Size <= bytes.size(); at += TTrafficRec::Size) {
        const std::optional<TTrafficRec> r =
            TTrafficRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
        EXPECT_TRUE(r.has_value()) << file << ": record " << at / TTrafficRec::Size << " fails its check";
        if (!r)
            break;
        records.push_back(*r);
    }
    return records;
}

// The bytes of a traffic file with one record for each journal record, of the traffic `of` gives it.
std::string TrafficFileOf(const std::vector<TConnectionRec>& journal, const std::function<TTraffic(std::size_t)>& of) {
    std::string bytes;
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const TTrafficRec::TBytes rec = TTrafficRec{i, journal[i].Date, journal[i].StartTime, of(i)}.Encode();
        bytes.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
    return bytes;
}

// The money of a record as the monitor keeps it: to the cent, a half cent away from zero.
double ToTheCent(double money) {
    return std::round(money * 100) / 100;
}

class PlanE2eTest : public E2eTest {
protected:
    // The running record as of its checkpoint, with its traffic and its free share when the files beside it
    // name it.
    struct Running {
        TConnectionRec Record;
        std::optional<TTraffic> Traffic;
        std::optional<TTraffic> Free;
    };
    std::optional<Running> Checkpoint() const {
        const std::vector<TConnectionRec> running = ReadRecords(Data / "Process");
        if (running.size() != 1)
            return std::nullopt;
        Running r{running[0], std::nullopt, std::nullopt};
        const auto named = [&](const char* name) -> std::optional<TTraffic> {
            const std::string bytes = ReadText(Data / name);
            if (bytes.size() != TTrafficRec::Size)
                return std::nullopt;
            const std::optional<TTrafficRec> t =
                TTrafficRec::Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()));
            return t && t->Names(r.Record) ? std::optional(t->Traffic) : std::nullopt;
        };
        r.Traffic = named(MovedTraffic.Checkpoint);
        r.Free = named(FreeTraffic.Checkpoint);
        return r;
    }

    // Waits for a checkpoint that `holds`, and returns it.
    Running WaitForCheckpoint(const std::function<bool(const Running&)>& holds, const std::string& what,
                              Clock::duration timeout = 20s) {
        std::optional<Running> seen;
        EXPECT_TRUE(WaitUntil(
            [&] {
                seen = Checkpoint();
                return seen && holds(*seen);
            },
            timeout))
            << "no checkpoint " << what << "; the last: "
            << (seen ? Describe({seen->Record}) + (seen->Traffic ? Text(*seen->Traffic) : "no traffic") +
                           (seen->Free ? ", free " + Text(*seen->Free) : ", no free share")
                     : std::string("none"));
        return seen.value_or(Running{});
    }

    // The link comes up with addresses at its two ends, and the program times it with its traffic known.
    void LinkUp() {
        ASSERT_EQ(Links.Ask("up 120 ppp0 10.9.0.1 10.9.0.2"), "ok up");
        WaitForCheckpoint([](const Running& r) { return r.Traffic.has_value(); }, "with traffic");
    }

    // The link receives `count` packets.
    void Receive(int count) {
        ASSERT_EQ(Links.Ask("move ppp0 in " + std::to_string(count) + " " + std::to_string(PacketSize)),
                  "ok in " + std::to_string(std::uint64_t(count) * PacketSize));
    }
    // The same while the program is stopped, so that one tick finds all of them: a notice states the share of
    // the bytes as a whole, not of a part that a tick happened to catch while they were written.
    void ReceiveAtOnce(int count) {
        ASSERT_EQ(Links.Ask("signal STOP"), "ok");
        Receive(count);
        ASSERT_EQ(Links.Ask("signal CONT"), "ok");
    }
    // The link sends `count` datagrams, each a packet of PacketSize bytes, and its far end reads them all.
    void Send(int count) {
        const std::string out = Links.Ask("move ppp0 out " + std::to_string(count) + " " + std::to_string(PacketSize));
        unsigned long long sent = 0, read = 0;
        ASSERT_EQ(std::sscanf(out.c_str(), "ok out %llu %llu", &sent, &read), 2) << out;
        EXPECT_EQ(sent, std::uint64_t(count) * PacketSize) << out;
    }

    // The link's counters as the kernel keeps them in the namespace.
    TTraffic Counters() {
        const std::string answer = Links.Ask("counters");
        unsigned long long received = 0, sent = 0;
        EXPECT_EQ(std::sscanf(answer.c_str(), "ok %llu %llu", &received, &sent), 2) << answer;
        return {received, sent};
    }

    // The link goes down, its last record is committed (with `records` in the journal then), and the program
    // ends.
    void LinkDownAndCommitted(std::size_t records = 1) {
        ASSERT_EQ(Links.Ask("down"), "ok down 0");
        ASSERT_TRUE(WaitUntil([&] { return !HasCheckpoint() && Journal().size() >= records; }, 20s))
            << "the link's record was not committed:\n"
            << Describe(Journal());
        ASSERT_NO_FATAL_FAILURE(StopProgram(SIGTERM));
        EXPECT_FALSE(fs::exists(Data / MovedTraffic.Checkpoint));
        EXPECT_FALSE(fs::exists(Data / FreeTraffic.Checkpoint));
        EXPECT_FALSE(fs::exists(Data / MovedTraffic.Scratch));
        EXPECT_FALSE(fs::exists(Data / FreeTraffic.Scratch));
    }

    // A link that receives `in` packets and sends `out`, then goes down, with no free hours set: its one record in
    // the journal, whose traffic file holds what it moved, byte for byte.
    TConnectionRec JournaledLink(int in, int out) {
        const TTraffic moved{std::uint64_t(in) * PacketSize, std::uint64_t(out) * PacketSize};
        EXPECT_NO_FATAL_FAILURE(StartProgram());
        EXPECT_NO_FATAL_FAILURE(LinkUp());
        EXPECT_NO_FATAL_FAILURE(Receive(in));
        EXPECT_NO_FATAL_FAILURE(Send(out));
        WaitForCheckpoint([&](const Running& r) { return r.Traffic == moved; }, "of all the bytes");
        // Without free hours the checkpoint has no free share beside it.
        EXPECT_FALSE(fs::exists(Data / FreeTraffic.Checkpoint));
        EXPECT_EQ(Counters(), moved);
        EXPECT_NO_FATAL_FAILURE(LinkDownAndCommitted());
        const std::vector<TConnectionRec> journal = Journal();
        EXPECT_EQ(journal.size(), 1u) << Describe(journal);
        EXPECT_EQ(ReadText(Data / MovedTraffic.Data), TrafficFileOf(journal, [&](std::size_t) { return moved; }));
        return journal.empty() ? TConnectionRec{} : journal[0];
    }

    // libfaketime reads the clock's setting from a file, again at most a second after it changes; the steady
    // clocks keep the real pace. The program gets the bus and the faked clock; false when there is no
    // libfaketime.
    bool FakeTheClock() {
        if (std::string(LIBFAKETIME_PATH).empty() || !fs::exists(LIBFAKETIME_PATH))
            return false;
        SetClock("+0");
        SetProgramEnvironment({std::string("LD_PRELOAD=") + LIBFAKETIME_PATH,
                               "FAKETIME_TIMESTAMP_FILE=" + (Folder / "faketime").string(), "FAKETIME_CACHE_DURATION=1",
                               "FAKETIME_DONT_FAKE_MONOTONIC=1",
                               // An address-sanitized program refuses a library preloaded before its runtime.
                               "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (Folder / "bus").string()});
        return true;
    }
    void SetClock(const std::string& setting) {
        std::ofstream(Folder / "faketime.new") << setting << "\n";
        fs::rename(Folder / "faketime.new", Folder / "faketime"); // never read half written
    }

    // The one record of the journal of that date: a record of the real date before it is one that a link up
    // before the program read its faked clock ended there.
    static std::size_t IndexOf(const std::vector<TConnectionRec>& journal, TDateTime date) {
        std::size_t found = journal.size(), of = 0;
        for (std::size_t i = 0; i < journal.size(); ++i)
            if (journal[i].Date == date) {
                found = i;
                ++of;
            }
        EXPECT_EQ(of, 1u) << Describe(journal);
        return found;
    }

    void Print(const std::vector<Notice>& notices) const {
        for (const Notice& n : notices)
            std::printf("[ figures  ] notice \"%s\": \"%s\" (urgency %d)\n", n.Summary.c_str(), n.Body.c_str(),
                        n.Urgency);
    }
};

// 2 MB is 2,097,152 bytes: 1,800,000 bytes are 85.83 % of it, 2,200,000 are 104.90 %.
TEST_F(PlanE2eTest, AQuotaOfTwoMegabytesIsToldAt86AndAt105PerCentOnceEach) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    WriteBytes(Folder / "limits.conf", "traffic = 2 MB\n");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_NO_FATAL_FAILURE(LinkUp());
    const std::tm now = LocalNow();
    const int year = now.tm_year + 1900, month = now.tm_mon + 1;
    std::tm next{};
    next.tm_year = now.tm_year;
    next.tm_mon = now.tm_mon + 1;
    next.tm_mday = 0; // the last day of this month
    next.tm_hour = 12;
    std::mktime(&next);
    const std::string period = DateText(year, month, 1) + "–" + DateText(year, month, next.tm_mday);

    ASSERT_NO_FATAL_FAILURE(ReceiveAtOnce(1800));
    EXPECT_EQ(Counters(), (TTraffic{1800000, 0}));
    ASSERT_TRUE(WaitUntil([&] { return Notices().size() >= 1; }, 20s)) << "no notice at 86 %";
    ASSERT_NO_FATAL_FAILURE(ReceiveAtOnce(400));
    EXPECT_EQ(Counters(), (TTraffic{2200000, 0}));
    ASSERT_TRUE(WaitUntil([&] { return Notices().size() >= 2; }, 20s)) << "no notice at 105 %";
    // More beyond the quota, counted by a checkpoint, and some time after it: no third notice.
    ASSERT_NO_FATAL_FAILURE(Receive(400));
    WaitForCheckpoint([](const Running& r) { return r.Traffic == TTraffic{2600000, 0}; }, "of 2,600,000 bytes");
    std::this_thread::sleep_for(2s); // proves that nothing more is told
    const std::vector<Notice> notices = Notices();
    Print(notices);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].Summary, "Трафик за период: 86 % предела");
    EXPECT_EQ(notices[0].Body, "В периоде " + period +
                                   " израсходовано 1,7 МБ трафика — 86 % предела в 2,0 МБ. "
                                   "До предела осталось 290,2 КБ.");
    EXPECT_EQ(notices[0].Urgency, Normal);
    EXPECT_EQ(notices[1].Summary, "Трафик за период достиг предела");
    EXPECT_EQ(notices[1].Body, "В периоде " + period + " израсходовано 2,1 МБ трафика — 105 % предела в 2,0 МБ.");
    EXPECT_EQ(notices[1].Urgency, Critical);
    for (const Notice& n : notices)
        EXPECT_EQ(n.App, "Dialmera");
    // What was told, kept for the period by its first day.
    char key[40];
    std::snprintf(key, sizeof key, "%04d%02d01", year, month);
    EXPECT_EQ(ReadText(Data / "limits.state"), StateHeader + "traffic " + key + " 2097152 100\n");
    ASSERT_NO_FATAL_FAILURE(LinkDownAndCommitted());
}

// From 30 seconds before the plan's period ends: the quota's 80 % (900,000 bytes of 1 MB, 85.83 %) and the
// money's 80 % and 100 % (0,10 at 40 an hour: 7 and 9 seconds) in the old period, and all three again in the
// new one, which starts at 0 on the 15th: a share that went on from the old period would be 172 %.
TEST_F(PlanE2eTest, ThePeriodsStartDayStartsTheQuotaAndTheMoneyLimitAgain) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    if (!FakeTheClock())
        GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    WriteBytes(Folder / "limits.conf", "month = 0,10\ntraffic = 1 MB\nperiod_start = 15\n");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const TDateTime mar14 = EncodeDate(2030, 3, 14), mar15 = EncodeDate(2030, 3, 15);
    SetClock("@2030-03-14 23:59:30");
    ASSERT_EQ(Links.Ask("up 120 ppp0 10.9.0.1 10.9.0.2"), "ok up");
    WaitForCheckpoint([&](const Running& r) { return r.Record.Date == mar14 && r.Traffic; }, "on 14.03.2030");
    ASSERT_NO_FATAL_FAILURE(ReceiveAtOnce(900));
    ASSERT_TRUE(WaitUntil([&] { return Notices().size() >= 3; }, 25s)) << Notices().size() << " notices";

    WaitForCheckpoint([&](const Running& r) { return r.Record.Date == mar15 && r.Traffic; }, "on 15.03.2030", 40s);
    ASSERT_NO_FATAL_FAILURE(ReceiveAtOnce(900));
    ASSERT_TRUE(WaitUntil([&] { return Notices().size() >= 6; }, 30s)) << Notices().size() << " notices";
    std::this_thread::sleep_for(2s); // proves that nothing more is told
    const std::vector<Notice> notices = Notices();
    Print(notices);
    const std::string state = ReadText(Data / "limits.state");
    ASSERT_NO_FATAL_FAILURE(LinkDownAndCommitted(2));

    ASSERT_EQ(notices.size(), 6u);
    // Each period's three, the old one's first, each in its own order of the money and the traffic.
    const auto periodOf = [&](std::size_t first, const std::string& from, const std::string& to) {
        std::map<std::string, std::string> bodies;
        for (std::size_t i = first; i < first + 3; ++i)
            bodies[notices[i].Summary] = notices[i].Body;
        const std::string money = "В периоде " + from + "–" + to + " израсходовано ";
        EXPECT_EQ(bodies.size(), 3u);
        EXPECT_EQ(bodies["Трафик за период: 86 % предела"],
                  "В периоде " + from + "–" + to +
                      " израсходовано 878,9 КБ трафика — 86 % предела в 1,0 МБ. До предела осталось 145,1 КБ.");
        EXPECT_EQ(bodies["Расходы за месяц: 80 % предела"].rfind(money, 0), 0u)
            << bodies["Расходы за месяц: 80 % предела"];
        EXPECT_EQ(bodies["Расходы за месяц достигли предела"].rfind(money, 0), 0u)
            << bodies["Расходы за месяц достигли предела"];
    };
    periodOf(0, "15.02.2030", "14.03.2030");
    periodOf(3, "15.03.2030", "14.04.2030");
    EXPECT_NE(state.find("\ntraffic 20300215 1048576 80\ntraffic 20300315 1048576 80\n"), std::string::npos) << state;

    // Each period's bytes in its own record: the link's record ends at midnight and the next day's begins.
    const std::vector<TConnectionRec> journal = Journal();
    const std::size_t old = IndexOf(journal, mar14), now = IndexOf(journal, mar15);
    ASSERT_EQ(now, old + 1) << Describe(journal);
    const std::vector<TTrafficRec> traffic = TrafficRecords(Data / MovedTraffic.Data);
    ASSERT_EQ(traffic.size(), journal.size());
    EXPECT_EQ(traffic[old].Traffic, (TTraffic{900000, 0}));
    EXPECT_EQ(traffic[now].Traffic, (TTraffic{900000, 0}));
}

// free_traffic up to 07:00, from 30 seconds before it (the program's start among them): the bytes received before the
// window's end are the record's free share and count toward nothing; those after count. 1,000,000 free bytes and
// 900,000 counted of a quota of 1 MB: the quota's 86 % (of 900,000 bytes), never its 100 % (1,900,000 bytes would be
// 181 %).
TEST_F(PlanE2eTest, BytesInTheFreeHoursAreTheRecordsFreeShareAndThoseAfterTheWindowCount) {
    ASSERT_NO_FATAL_FAILURE(StartBus());
    if (!FakeTheClock())
        GTEST_SKIP() << "libfaketime is missing (Debian package faketime)";
    WriteBytes(Folder / "limits.conf", "traffic = 1 MB\nfree_traffic = 01:00-07:00\n");
    // The program starts on the faked clock: every record of the link is of that day.
    SetClock("@2030-03-10 06:59:30");
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const TDateTime mar10 = EncodeDate(2030, 3, 10), edge = EncodeTime(7, 0, 0);
    ASSERT_EQ(Links.Ask("up 120 ppp0 10.9.0.1 10.9.0.2"), "ok up");
    WaitForCheckpoint([&](const Running& r) { return r.Record.Date == mar10 && r.Traffic && r.Free; },
                      "on 10.03.2030 with a free share");

    constexpr TTraffic Free{1000000, 0}, All{1900000, 0};
    ASSERT_NO_FATAL_FAILURE(Receive(1000));
    // The checkpoint writes the traffic before the free share: a look between the two finds the free share of
    // the checkpoint before.
    const Running in = WaitForCheckpoint([&](const Running& r) { return r.Traffic == Free && r.Free == Free; },
                                         "of the free bytes, all of them free");
    ASSERT_LT(in.Record.EndTime, edge) << "the window had ended before its bytes were counted";
    EXPECT_TRUE(Notices().empty()) << Notices()[0].Summary;

    // A second counted after the window's end, then bytes that count.
    WaitForCheckpoint([&](const Running& r) { return r.Record.EndTime >= EncodeTime(7, 0, 1); }, "after 07:00:01", 40s);
    ASSERT_NO_FATAL_FAILURE(ReceiveAtOnce(900));
    WaitForCheckpoint([&](const Running& r) { return r.Traffic == All && r.Free == Free; },
                      "of all the bytes, the free ones as they were");
    ASSERT_TRUE(WaitUntil([&] { return !Notices().empty(); }, 20s)) << "no notice of the counted bytes";
    const std::vector<Notice> notices = Notices();
    Print(notices);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Summary, "Трафик за период: 86 % предела");
    EXPECT_EQ(notices[0].Body, "В периоде 01.03.2030–31.03.2030 израсходовано 878,9 КБ трафика — 86 % предела в "
                               "1,0 МБ. До предела осталось 145,1 КБ.");
    EXPECT_EQ(Counters(), All);
    ASSERT_NO_FATAL_FAILURE(LinkDownAndCommitted());

    // One record across the window's end: its traffic is both, its free share the first.
    const std::vector<TConnectionRec> journal = Journal();
    ASSERT_EQ(journal.size(), 1u) << Describe(journal);
    EXPECT_EQ(journal[0].Date, mar10);
    EXPECT_LT(journal[0].StartTime, edge);
    EXPECT_GT(journal[0].EndTime, edge);
    EXPECT_EQ(ReadText(Data / MovedTraffic.Data), TrafficFileOf(journal, [&](std::size_t) { return All; }));
    EXPECT_EQ(ReadText(Data / FreeTraffic.Data), TrafficFileOf(journal, [&](std::size_t) { return Free; }));
}

// 200,000 bytes received and 50,000 sent are 2.44 units of 100 KB, priced as 3: 307,200 bytes, 0.29296875 MB,
// 0,146484375 at 0,5 a megabyte. Every second costs 40/3600 (one price for every tariff).
TEST_F(PlanE2eTest, ARecordsCostIsItsSecondsPriceAndItsVolumeRoundedUpToTheUnit) {
    WriteBytes(Folder / "limits.conf", "mb_price = 0,5\ntraffic_unit = 100 KB\n");
    const TConnectionRec rec = JournaledLink(200, 50);
    ASSERT_FALSE(HasFailure());
    const double seconds = SecondsOf(rec.Duration);
    ASSERT_EQ(seconds, std::round(seconds)) << "whole seconds";
    constexpr double Volume = 3.0 * 100 * KB / MB * 0.5;
    static_assert(Volume == 0.146484375);
    const double time = seconds * 40 / 3600;
    std::printf("[ figures  ] %.0f s: time %.6f, volume %.9f; the record's cost %.2f\n", seconds, time, Volume,
                rec.Cost);
    EXPECT_EQ(rec.Cost, ToTheCent(time + Volume)) << seconds << " s";
    EXPECT_FALSE(fs::exists(Data / FreeTraffic.Data)) << "no free hours, no free share";
}

// Limits without a plan's lines: the record's cost is its seconds', its traffic file as it always was, and no
// file of a free share is made.
TEST_F(PlanE2eTest, WithoutAPlansLinesTheFilesAreAsTheyWere) {
    WriteBytes(Folder / "limits.conf", "month = 500\nconnection = 10:00:00\n");
    const TConnectionRec rec = JournaledLink(150, 100);
    ASSERT_FALSE(HasFailure());
    const double seconds = SecondsOf(rec.Duration);
    EXPECT_EQ(rec.Cost, ToTheCent(seconds * 40 / 3600)) << seconds << " s";
    for (const char* name : {FreeTraffic.Data, FreeTraffic.Checkpoint, FreeTraffic.Scratch})
        EXPECT_FALSE(fs::exists(Data / name)) << name;
    EXPECT_EQ(ReadText(Data / "limits.state").find("traffic"), std::string::npos) << ReadText(Data / "limits.state");
}

} // namespace
} // namespace dialmera::e2e

// The session bus asked with a time limit: a real dbus-daemon answers, the same daemon stopped (SIGSTOP)
// and a socket that accepts connections but never answers do not, within the limit; a missing socket
// fails at once.

#include "platform/linux/SessionBusGate.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace dialmera;

namespace {

// Long enough for a live daemon to answer well inside it, and the base from which the lower and
// upper time bounds below are worked out.
constexpr int LimitMs = 700;

struct Answer {
    bool Answered;
    qint64 TookMs;
};

// Times the whole call, so the tests can tell a refusal that came at once from one that used up
// the limit.
Answer AskTimed(const QString& address) {
    QElapsedTimer t;
    t.start();
    const bool answered = SessionBusGate::Ask(address.toStdString(), LimitMs);
    return {answered, t.elapsed()};
}

class SessionBusGateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const char* name) const { return Dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir Dir;
};

TEST_F(SessionBusGateTest, ARealBusAnswersAndTheSameBusStoppedDoesNotWithinTheLimit) {
    // Looked up first so that a machine without the program skips the test instead of failing at
    // the start below.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is missing (Debian package dbus-daemon)";
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=" TEST_BUS_CONFIG), QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                  QStringLiteral("--address=unix:path=") + Path("bus")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    // The printed address is also the sign that the daemon is ready; asking before it appears
    // could find no socket yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 10000)) << "dbus-daemon gave no address";
    // readLine keeps the line's newline, which would otherwise become part of the address.
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();

    const Answer running = AskTimed(address);
    EXPECT_TRUE(running.Answered);
    EXPECT_LT(running.TookMs, LimitMs);
    // Alternatives are tried in turn: a dead one first does not hide the live one.
    EXPECT_TRUE(SessionBusGate::Ask("unix:path=" + Path("none").toStdString() + ";" + address.toStdString(), LimitMs));

    // A stopped process keeps its listening socket, so the kernel still completes connections and
    // only the reply is lacking.
    ASSERT_EQ(::kill(static_cast<pid_t>(daemon.processId()), SIGSTOP), 0);
    // The result is stored and checked only after SIGCONT: a stopped process does not act on
    // SIGTERM, so the daemon has to be woken whatever the outcome.
    const Answer stopped = AskTimed(address);
    ::kill(static_cast<pid_t>(daemon.processId()), SIGCONT);
    EXPECT_FALSE(stopped.Answered);
    // The 50 ms below the limit allow for timer rounding; the second above it, in the next check,
    // allows for a busy machine.
    EXPECT_GE(stopped.TookMs, LimitMs - 50);
    EXPECT_LT(stopped.TookMs, LimitMs + 1000);

    EXPECT_TRUE(SessionBusGate::Ask(address.toStdString(), LimitMs)) << "the bus did not answer again once woken";
    daemon.terminate();
    daemon.waitForFinished(5000);
}

TEST_F(SessionBusGateTest, ASocketThatNeverAnswersOrNoSocketIsNoBus) {
    // Listening, never accepting: the kernel completes the connection, nobody reads.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroed so that the path copied in without its terminator still ends in a zero byte.
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const QByteArray path = Path("silent").toLocal8Bit();
    // Strictly less, to leave room for that zero; a long temporary folder would fail here rather
    // than overrun the array.
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof where.sun_path);
    std::memcpy(where.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    const Answer silent = AskTimed(QStringLiteral("unix:path=") + QString::fromLocal8Bit(path));
    EXPECT_FALSE(silent.Answered);
    EXPECT_GE(silent.TookMs, LimitMs - 50);
    ::close(listener);

    const Answer missing = AskTimed(QStringLiteral("unix:path=") + Path("missing"));
    EXPECT_FALSE(missing.Answered);
    // Far below the 700 ms limit, which shows that a failed connection is reported without waiting
    // for the time to run out.
    EXPECT_LT(missing.TookMs, 100);
    EXPECT_FALSE(SessionBusGate::Ask(SessionBusGate::NoBusAddress, LimitMs));
    EXPECT_FALSE(SessionBusGate::Ask("tcp:host=localhost,port=1", LimitMs)) << "only unix sockets are asked";
}

} // namespace

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

namespace dialmera {

// The session bus, reached with a time limit. A bus whose socket accepts the connection but never answers
// (a stopped dbus-daemon) would hold Qt's D-Bus, and everything waiting on it, for good: so before the
// application object exists the bus's address is taken away from Qt, and a worker thread of our own asks
// the bus (authentication and the Hello call over a plain socket). The start waits EarlyAnswerMs for the
// answer, so that a bus that answers at once is Qt's before the application object exists (the platform
// theme of a Plasma session reaches for the bus then); a later answer within the limit hands the address
// back to Qt before anything of ours touches the bus; no answer leaves Qt without a bus (it fails
// at once: XEmbed tray or none, notices in the tray), and the bus is asked again from time to time: a bus
// that wakes up later serves our own connection (the notices). A bus that is lost while the program runs
// (its socket closed: the dbus-daemon ended) is asked again, with the same limit, until a bus at its address
// answers; our own connection then reaches that one. Qt never connects again to a lost bus: what Qt holds
// on it (the tray's StatusNotifierItem) comes back at the next start.
class SessionBusGate : public QObject {
    Q_OBJECT
public:
    static constexpr int AnswerLimitMs = 3000;
    static constexpr int AskAgainMs = 30000;
    // How often the bus in use is looked at, and a lost one asked again.
    static constexpr int WatchMs = 2000;
    static constexpr int LostAskMs = 2000;
    // How long the start waits for the first answer before the application object is made.
    static constexpr int EarlyAnswerMs = 500;

    enum class TState {
        Asking,   // no answer yet
        Answered, // the bus answered before Qt used it: Qt's session bus is the real one
        Silent,   // no answer within the limit: Qt runs without a bus
        Woke,     // answered later (or again, after it was lost): only our own connection reaches it
        None,     // no session bus is named in the environment
        Lost,     // the bus in use closed its socket: asked again until one at its address answers
    };

    // Before the application object: takes the address away from Qt and starts asking the bus.
    static void Begin();
    // After the application object; Begin() must have run (or the environment is taken as it is).
    static SessionBusGate& Instance();

    TState State() const { return Now; }
    bool Decided() const { return Now != TState::Asking; }
    // Our own connection to the bus, when the bus has answered: Qt's own session bus, or one of ours by
    // address when the bus woke up after Qt had gone on without it, or came back after it was lost. None
    // while there is no bus that answered; a connection found closed makes the bus lost.
    std::optional<QDBusConnection> Connection();
    // Qt's own session bus is the real one (the tray's D-Bus item may be used): it answered, or it is not
    // one this gate asks (none named, or not a unix socket), which Qt then reaches as it always did.
    bool QtHasBus() const { return Now == TState::Answered || Now == TState::None; }

    // Asks the bus at ADDRESS once, within LIMIT ms: true when it answered the Hello call (for tests).
    static bool Ask(const std::string& address, int limitMs);
    // The address that stands for "no bus" while Qt must not reach the real one.
    static const char* const NoBusAddress;
    // The first worker's report, read on the gate's own thread.
    void Collect();

    // A gate of its own for the bus at ADDRESS, which answered at start (for tests); Qt's session bus is
    // not used.
    explicit SessionBusGate(const std::string& address);
    ~SessionBusGate() override;

signals:
    // The state left Asking (once), or the bus woke up later.
    void Changed();

private:
    SessionBusGate();
    void Take(bool answered);
    void AskAgain();
    // The bus in use still holds its socket; else it is lost.
    void LookAtBus();
    void Lose();

    TState Now = TState::Asking;
    std::string Address;
    QTimer Again;
    QTimer Watch;
    bool AskingAgain = false;
    bool OwnOnly = false; // never Qt's session bus (a gate of a test's own)
    QString OwnName;      // the name of our own connection while there is one
    int Connections = 0;  // our own connections made so far: each is named anew
    // A worker's answer reaches the gate only while the gate lives.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

} // namespace dialmera

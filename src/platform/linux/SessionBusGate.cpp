#include "platform/linux/SessionBusGate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace dialmera {

const char* const SessionBusGate::NoBusAddress = "unix:path=/dev/null/no-session-bus";

namespace {

using Clock = std::chrono::steady_clock;

// What the worker found, handed to the gate object once the application has one.
struct TAsking {
    std::mutex Lock;
    std::condition_variable Told;
    bool Done = false;
    bool Answered = false;
    SessionBusGate* Gate = nullptr; // set once the gate exists; told when Done
};

std::shared_ptr<TAsking>& FirstAsking() {
    static std::shared_ptr<TAsking> asking;
    return asking;
}
std::string& RealAddress() {
    static std::string address;
    return address;
}

// A value of a D-Bus address, with its %XX escapes undone.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits TEXT at each SEPARATOR and calls FN with every piece, empty ones included.
template <class F> void ForEachPiece(const std::string& text, char separator, F&& fn) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        fn(text.substr(start, end - start));
        start = end + 1;
    }
}

// An address's entries, ";" between alternatives, each "transport:key=value,key=value": calls FN with the
// transport of each (without the ":") and its key-value pairs.
template <class F> void ForEachEntry(const std::string& address, F&& fn) {
    ForEachPiece(address, ';', [&](const std::string& entry) {
        const size_t colon = entry.find(':');
        std::vector<std::string> pairs;
        if (colon != std::string::npos)
            ForEachPiece(entry.substr(colon + 1), ',', [&](const std::string& pair) {
                if (!pair.empty())
                    pairs.push_back(pair);
            });
        fn(entry.substr(0, colon), pairs);
    });
}

// The unix sockets an address names ("unix:path=..." or "unix:abstract=..."): the sun_path to connect to, an
// abstract one starting with a NUL.
std::vector<std::string> UnixSockets(const std::string& address) {
    std::vector<std::string> sockets;
    ForEachEntry(address, [&](const std::string& transport, const std::vector<std::string>& pairs) {
        if (transport != "unix")
            return;
        for (const std::string& pair : pairs) {
            if (pair.rfind("path=", 0) == 0)
                sockets.push_back(Unescape(pair.substr(5)));
            else if (pair.rfind("abstract=", 0) == 0)
                sockets.push_back(std::string(1, '\0') + Unescape(pair.substr(9)));
        }
    });
    return sockets;
}

// The address without the bus's id ("guid=..."): a bus that comes back at the same socket has another one,
// and the connection would refuse it.
std::string WithoutGuid(const std::string& address) {
    std::string out;
    ForEachEntry(address, [&](const std::string& transport, const std::vector<std::string>& pairs) {
        if (transport.empty() && pairs.empty())
            return;
        std::string kept;
        for (const std::string& pair : pairs)
            if (pair.rfind("guid=", 0) != 0)
                kept += (kept.empty() ? "" : ",") + pair;
        out += (out.empty() ? "" : ";") + transport + ":" + kept;
    });
    return out;
}

// The Hello call, the first message a bus expects: little-endian, serial 1, no body.
std::string HelloMessage() {
    std::string m;
    const auto pad = [&m](size_t to) {
        while (m.size() % to)
            m += '\0';
    };
    const auto u32 = [&m](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    m += "l";
    m += '\1'; // method call
    m += '\0'; // flags
    m += '\1'; // protocol version
    u32(0);    // body length
    u32(1);    // serial
    u32(0);    // header fields' length, filled in below
    const size_t fieldsStart = m.size();
    const auto field = [&](char code, char type, const std::string& value) {
        pad(8);
        m += code;
        m += '\1';
        m += type;
        m += '\0';
        pad(4);
        u32(static_cast<uint32_t>(value.size()));
        m += value;
        m += '\0';
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    field(6, 's', "org.freedesktop.DBus");
    const uint32_t length = static_cast<uint32_t>(m.size() - fieldsStart);
    for (int i = 0; i < 4; ++i)
        m[12 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    pad(8);
    return m;
}

class TSocket {
public:
    explicit TSocket(int fd) : Fd(fd) {}
    ~TSocket() {
        if (Fd >= 0)
            ::close(Fd);
    }
    int Fd;
};

// Waits for EVENTS on FD until DEADLINE.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads until the data hold at least COUNT bytes, or a line end when COUNT is 0.
bool Receive(int fd, std::string& data, size_t count, Clock::time_point deadline) {
    char buffer[256];
    while (count ? data.size() < count : data.find("\r\n") == std::string::npos) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            data.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
    }
    return true;
}

bool AskSocket(const std::string& path, Clock::time_point deadline) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (path.size() >= sizeof where.sun_path)
        return false;
    std::memcpy(where.sun_path, path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                                    (path.empty() || path[0] != '\0' ? 1 : 0));
    TSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (s.Fd < 0)
        return false;
    if (::connect(s.Fd, reinterpret_cast<sockaddr*>(&where), length) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return false;
        if (!WaitFor(s.Fd, POLLOUT, deadline))
            return false;
    }
    std::string uid = std::to_string(::getuid()), hex;
    static const char digits[] = "0123456789abcdef";
    for (const unsigned char c : uid) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    if (!SendAll(s.Fd, std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n", deadline))
        return false;
    std::string line;
    if (!Receive(s.Fd, line, 0, deadline) || line.rfind("OK ", 0) != 0)
        return false;
    if (!SendAll(s.Fd, "BEGIN\r\n" + HelloMessage(), deadline))
        return false;
    // The reply's fixed header: its second byte says a method return (2) or an error (3).
    std::string reply;
    if (!Receive(s.Fd, reply, 16, deadline))
        return false;
    return reply[1] == 2 || reply[1] == 3;
}

} // namespace

bool SessionBusGate::Ask(const std::string& address, int limitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (const std::string& path : UnixSockets(address))
        if (AskSocket(path, deadline))
            return true;
    return false;
}

namespace {
// Asks in a thread of its own, which ends by itself at the limit; what it found goes to ASKING.
void AskInThread(std::shared_ptr<TAsking> asking, std::string address) {
    std::thread([asking, address] {
        const bool answered = SessionBusGate::Ask(address, SessionBusGate::AnswerLimitMs);
        const std::lock_guard<std::mutex> hold(asking->Lock);
        asking->Done = true;
        asking->Answered = answered;
        asking->Told.notify_all();
        if (asking->Gate)
            QMetaObject::invokeMethod(
                asking->Gate, [gate = asking->Gate] { gate->Collect(); }, Qt::QueuedConnection);
    }).detach();
}
} // namespace

void SessionBusGate::Begin() {
    std::string address;
    if (const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS"); set && *set) {
        address = set;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        // Where the bus library looks when nothing is named: the user's bus socket.
        const std::string socket = std::string(runtime) + "/bus";
        if (::access(socket.c_str(), F_OK) == 0)
            address = "unix:path=" + socket;
    }
    if (address.empty() || UnixSockets(address).empty())
        return; // nothing to ask, or a kind of bus this gate cannot ask: the environment stays as it is
    RealAddress() = address;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", NoBusAddress, 1);
    FirstAsking() = std::make_shared<TAsking>();
    AskInThread(FirstAsking(), address);
    // Qt's platform theme of a Plasma session reaches for the session bus while the application object is
    // made, and Qt never connects again to a bus it found missing (no StatusNotifierItem then, so no icon on
    // Wayland): a bus that answers at once has its address back before that.
    const std::shared_ptr<TAsking> asking = FirstAsking();
    std::unique_lock<std::mutex> hold(asking->Lock);
    if (asking->Told.wait_for(hold, std::chrono::milliseconds(EarlyAnswerMs), [&] { return asking->Done; }) &&
        asking->Answered)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

SessionBusGate& SessionBusGate::Instance() {
    static SessionBusGate gate;
    return gate;
}

SessionBusGate::SessionBusGate() {
    Address = RealAddress();
    Again.setInterval(AskAgainMs);
    Again.setTimerType(Qt::VeryCoarseTimer);
    connect(&Again, &QTimer::timeout, this, &SessionBusGate::AskAgain);
    Watch.setInterval(WatchMs);
    Watch.setTimerType(Qt::VeryCoarseTimer);
    connect(&Watch, &QTimer::timeout, this, &SessionBusGate::LookAtBus);
    const std::shared_ptr<TAsking> asking = FirstAsking();
    if (!asking) {
        Now = TState::None;
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(asking->Lock);
        if (!asking->Done) {
            asking->Gate = this;
            return;
        }
    }
    Take(asking->Answered);
}

SessionBusGate::SessionBusGate(const std::string& address) : Now(TState::Woke), Address(address), OwnOnly(true) {
    Again.setTimerType(Qt::VeryCoarseTimer);
    connect(&Again, &QTimer::timeout, this, &SessionBusGate::AskAgain);
    Watch.setInterval(WatchMs);
    Watch.setTimerType(Qt::VeryCoarseTimer);
    connect(&Watch, &QTimer::timeout, this, &SessionBusGate::LookAtBus);
    Watch.start();
}

SessionBusGate::~SessionBusGate() {
    Alive.reset();
    if (!OwnName.isEmpty())
        QDBusConnection::disconnectFromBus(OwnName);
}

void SessionBusGate::Collect() {
    const std::shared_ptr<TAsking> first = FirstAsking();
    bool answered = false;
    {
        const std::lock_guard<std::mutex> hold(first->Lock);
        if (Now != TState::Asking || !first->Done)
            return;
        answered = first->Answered;
    }
    Take(answered);
}

void SessionBusGate::Take(bool answered) {
    if (answered) {
        // Nothing of Qt has touched the bus yet: it gets the real address.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", Address.c_str(), 1);
        Now = TState::Answered;
        Watch.start();
    } else {
        Now = TState::Silent;
        Again.start(AskAgainMs);
    }
    // Said through the event loop: whoever asks for the gate right after the application object exists has
    // connected by then.
    QMetaObject::invokeMethod(
        this, [this] { emit Changed(); }, Qt::QueuedConnection);
}

void SessionBusGate::AskAgain() {
    if (AskingAgain)
        return;
    AskingAgain = true;
    // The answer is handed over through the application object: the gate may be gone by then.
    std::thread([gate = this, alive = std::weak_ptr<bool>(Alive), address = Address] {
        const bool answered = Ask(address, AnswerLimitMs);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [gate, alive, answered] {
                    if (alive.expired())
                        return;
                    gate->AskingAgain = false;
                    if (!answered || (gate->Now != TState::Silent && gate->Now != TState::Lost))
                        return;
                    gate->Again.stop();
                    gate->Now = TState::Woke;
                    gate->Watch.start();
                    emit gate->Changed();
                },
                Qt::QueuedConnection);
    }).detach();
}

void SessionBusGate::LookAtBus() {
    // Qt's session bus exists once the tray has asked for it, as it does at once when the bus answered.
    if (Now == TState::Answered && !OwnOnly && !QDBusConnection::sessionBus().isConnected())
        Lose();
    else if (Now == TState::Woke && !OwnName.isEmpty() && !QDBusConnection(OwnName).isConnected())
        Lose();
}

void SessionBusGate::Lose() {
    if (!OwnName.isEmpty()) {
        QDBusConnection::disconnectFromBus(OwnName);
        OwnName.clear();
    }
    Now = TState::Lost;
    Watch.stop();
    Again.start(LostAskMs);
    AskAgain();
    emit Changed();
}

std::optional<QDBusConnection> SessionBusGate::Connection() {
    switch (Now) {
    case TState::Answered:
        if (!OwnOnly) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (bus.isConnected())
                return bus;
            Lose();
            return std::nullopt;
        }
        [[fallthrough]];
    case TState::Woke: {
        if (OwnName.isEmpty())
            OwnName = QStringLiteral("dialmera_session_%1").arg(++Connections);
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(WithoutGuid(Address)), OwnName);
        if (bus.isConnected())
            return bus;
        Lose();
        return std::nullopt;
    }
    case TState::None:
        return QDBusConnection::sessionBus();
    case TState::Asking:
    case TState::Silent:
    case TState::Lost:
        break;
    }
    return std::nullopt;
}

} // namespace dialmera

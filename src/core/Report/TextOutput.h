#pragma once

#include "core/common/ControlCharacters.h"

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

// Where the command-line commands write: text gathered in a buffer and handed on in large pieces, so that
// an export of a long journal streams with a small, fixed amount of memory.

namespace dialmera {

class TTextOutput {
public:
    static constexpr std::size_t FlushSize = 1 << 16;

    TTextOutput() = default;
    TTextOutput(const TTextOutput&) = delete;
    TTextOutput& operator=(const TTextOutput&) = delete;
    virtual ~TTextOutput() = default;

    void Append(std::string_view text) {
        Buffer.append(text);
        if (Buffer.size() >= FlushSize)
            Flush();
    }
    // As UTF-8, whatever the locale. These are messages for a terminal, which may echo what the user typed or
    // what a file held: controls other than line ends and tabs are written out, never sent raw.
    void Append(const QString& text) {
        const QByteArray utf8 = EscapeControls(text, true).toUtf8();
        Append(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    }
    // Hands on what is buffered. Owners call it when done: a destructor cannot report a failed write.
    void Flush() {
        if (Buffer.empty())
            return;
        Deliver(Buffer.data(), Buffer.size());
        Buffer.clear();
    }

protected:
    virtual void Deliver(const char* data, std::size_t size) = 0;

private:
    std::string Buffer;
};

// Writes to a file descriptor (standard output or error); a failed write throws EInOutError.
class TFdOutput : public TTextOutput {
public:
    TFdOutput(int fd, QString name) : Fd(fd), Name(std::move(name)) {}

protected:
    void Deliver(const char* data, std::size_t size) override;

private:
    int Fd;
    QString Name;
};

// Collects everything in memory: for tests.
class TStringOutput : public TTextOutput {
public:
    // All text so far, buffered text included.
    const std::string& Text() {
        Flush();
        return Collected;
    }

protected:
    void Deliver(const char* data, std::size_t size) override { Collected.append(data, size); }

private:
    std::string Collected;
};

} // namespace dialmera

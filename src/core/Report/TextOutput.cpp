/*
 * Delivers buffered text to a file descriptor, going on after partial writes and interrupted calls
 * until every byte is taken or an error is thrown.
 */
#include "core/Report/TextOutput.h"

#include "core/common/Errors.h"
#include "core/common/Files.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dialmera {

void TFdOutput::Deliver(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(Fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is reported as EIO; going on with it could loop forever.
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            throw EInOutError(QStringLiteral("Не удаётся записать в %1: %2.").arg(Name, ReasonText(error)));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace dialmera

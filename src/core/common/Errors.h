#pragma once

#include <QString>
#include <stdexcept>

namespace dialmera {

// Errors that end the operation that raised them and reach the user as a message box with their text.
class EDialmeraError : public std::runtime_error {
public:
    explicit EDialmeraError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// A file could not be opened, read or written.
class EInOutError : public EDialmeraError {
public:
    using EDialmeraError::EDialmeraError;
};

// A text typed by the user is not a valid value.
class EConvertError : public EDialmeraError {
public:
    using EDialmeraError::EDialmeraError;
};

} // namespace dialmera

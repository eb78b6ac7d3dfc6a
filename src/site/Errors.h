#pragma once

#include <QString>
#include <stdexcept>

// The program's errors. Only the windows turn them into message boxes;
// SilentAbort is swallowed there because the results line already says why.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A statement or connection refused by the database; the text is the server's.
class DataAccessError : public Error {
public:
    using Error::Error;
};

// A file or folder operation that failed.
class FileError : public Error {
public:
    using Error::Error;
};

// A setting that cannot be converted (CMPNO that is not an integer).
class ConversionError : public Error {
public:
    using Error::Error;
};

// A database count above what one server can hold. Unlike the other setting
// errors its text is shown, since it names no login and tells the
// administrator what to mend.
class DatabaseCountError : public ConversionError {
public:
    using ConversionError::ConversionError;
};

// Ends an operation after it has reported its reason on the results line.
class SilentAbort : public Error {
public:
    SilentAbort() : Error(QStringLiteral("Operation aborted")) {}
};

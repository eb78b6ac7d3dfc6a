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

// A file to read that is a FIFO, a device or a folder. Its text names the
// file, so start-up can show it where other failures get a fixed text.
class NotRegularFileError : public FileError {
public:
    using FileError::FileError;
};

// A setting that cannot be converted (CMPNO that is not an integer).
class ConversionError : public Error {
public:
    using Error::Error;
};

// Another copy of the program holds the practice database; the text says so
// in the user's words.
class DatabaseInUseError : public Error {
public:
    using Error::Error;
};

// The lock file beside an embedded database is something this program cannot
// lock with (a FIFO, a folder, a link, another program's text): the database
// stays closed as if another copy held it, and the text names the file and
// what is wrong with it.
class LockFileError : public DatabaseInUseError {
public:
    using DatabaseInUseError::DatabaseInUseError;
};

// The engine ended a transaction after a failed statement: nothing done in it
// was kept, and later statements would run outside it. reason() is the
// failure that ended it.
class TransactionLostError : public Error {
public:
    TransactionLostError(const QString &message, QString reason) : Error(message), m_reason(std::move(reason)) {}
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// A database count above what one server can hold. Unlike the other setting
// errors its text is shown, since it names no login and tells the
// administrator what to mend.
class DatabaseCountError : public ConversionError {
public:
    using ConversionError::ConversionError;
};

// A signal asked the run to stop, and it stopped between templates.
class RunStopped : public Error {
public:
    RunStopped(int signal, const QString &signalName)
        : Error(QStringLiteral("stopped by %1 after the template in hand; nothing is half-done.").arg(signalName)),
          m_signal(signal),
          m_signalName(signalName)
    {}
    int signal() const { return m_signal; }
    const QString &signalName() const { return m_signalName; }

private:
    int m_signal;
    QString m_signalName;
};

// Ends an operation after it has reported its reason on the results line.
class SilentAbort : public Error {
public:
    SilentAbort() : Error(QStringLiteral("Operation aborted")) {}
};

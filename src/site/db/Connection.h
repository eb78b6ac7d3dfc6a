#pragma once

#include "site/db/Dialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>

class DatabaseLock;
class Error;
class Query;
class QSqlError;

// The one connection to a practice database. Its parameters are the six
// "key=value" lines of the site; the server name chooses the engine:
// "sqlite:<folder>" opens <folder>/<database>.sqlite, anything else is an
// SQL Server reached through ODBC.
class Connection {
public:
    explicit Connection(const QString &name = QStringLiteral("DocImportDB"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setParams(const QStringList &params) { m_params = params; }
    const QStringList &Params() const { return m_params; }
    // The value of a parameter line, keys matched without regard to case.
    QString param(const QString &key) const;

    // Opens with the current parameters; raises DataAccessError on failure.
    void Open();
    // Why the last Open failed, in words that name no login; empty after one
    // that succeeded.
    const QString &openFailure() const { return m_openFailure; }
    // Whether a file or folder can be written. The embedded engine writes
    // its -wal and -shm files beside the database, so both must be; a test
    // replaces the check, since permissions stop no one running as root.
    using WritableProbe = std::function<bool(const QString &path)>;
    void setWritableProbe(WritableProbe probe) { m_writable = std::move(probe); }
    // Closes every query of the connection first.
    void Close();
    bool Connected() const;

    // The dialect of the engine the parameters name.
    const Dialect &dialect() const;

    // Takes the practice database for this copy of the program until the
    // connection closes. When another copy holds it, closes the connection
    // and raises DatabaseInUseError; every later statement raises it too,
    // until the next open.
    void lockDatabase();
    // The refusal's text while a refused lock keeps the connection closed.
    const QString &lockRefusal() const { return m_lockRefusal; }

    // Transactions nest: one begun inside another is a savepoint of it, so a
    // caller can wrap work that uses transactions of its own in one more.
    // beginTransaction names the level it opened; commit and rollback act on
    // that level only, and only while it is still open: a failure or a close
    // that already ended it leaves a later level alone.
    using Level = quint64;
    Level beginTransaction();
    // Raises TransactionLostError when the level has already ended.
    void commit(Level level);
    // Also undoes the levels inside it; nothing to do once it has ended.
    // Raises DataAccessError when the outermost transaction cannot be rolled
    // back, the level being closed all the same.
    void rollback(Level level);
    bool inTransaction() const { return !m_levels.isEmpty(); }
    // Forces the commits so far onto the disk: the embedded engine's
    // write-ahead log otherwise keeps the last ones in the cache, and a file
    // may be deleted only once the commit that let it go cannot be lost.
    void makeCommitsDurable();
    // Whether the engine itself still holds the open transaction.
    bool engineHoldsTransaction() const;

    // Runs before every statement sent; it may throw or close the connection
    // to inject a fault.
    void setStatementHook(std::function<void(const QString &)> hook) { m_hook = std::move(hook); }

    struct Counters {
        qint64 batches = 0;    // round trips
        qint64 statements = 0; // statements within them
    };
    const Counters &counters() const { return m_counters; }
    void resetCounters() { m_counters = {}; }

    // For Query only.
    QSqlDatabase database() const;
    // Counts the statement and runs the hook; raises DataAccessError when the
    // connection is not open, before or after the hook.
    void beforeStatement(const QString &sql, int statements);
    // After a statement inside a transaction failed: raises
    // TransactionLostError when the engine has ended the transaction.
    void checkTransactionAfter(const Error &failure);
    // The embedded engine's statement, prepared once and kept until the
    // connection closes, so that a text run once per template is parsed once.
    QSqlQuery &prepared(const QString &statement);
    void attach(Query *query) { m_queries.insert(query); }
    void detach(Query *query) { m_queries.erase(query); }

private:
    void requireOpen() const;
    bool isSqlite() const;
    void openSqlite();
    void openOdbc();
    [[noreturn]] void failOpen(const QString &message, const QString &cause);
    QString savepointName(qsizetype depth) const;
    void execute(const QString &statement);

    QString m_name;
    QStringList m_params;
    std::unique_ptr<Dialect> m_sqlServer;
    std::unique_ptr<Dialect> m_sqlite;
    std::set<Query *> m_queries;
    std::unordered_map<QString, QSqlQuery> m_prepared;
    std::function<void(const QString &)> m_hook;
    Counters m_counters;
    std::unique_ptr<DatabaseLock> m_lock;
    QString m_lockRefusal; // set while a refused lock keeps the connection closed
    QString m_openFailure;
    WritableProbe m_writable;
    QList<Level> m_levels; // the open ones, outermost first
    Level m_lastLevel = 0;
};

// The engine's own text of a failed statement or connect, else Qt's.
QString errorText(const QSqlError &error);

// Builds the ODBC connection string for an SQL Server. Every value is written
// in braces with '}' doubled, so no value can end or extend the string.
QString odbcConnectionString(const QString &driver, const QString &server, const QString &database, const QString &user,
                             const QString &password);

// The QODBC connect options for the connection's ServerTimeout line: its
// seconds as the login and connection time limits, 0 (also for text that is
// no number) meaning none.
QString odbcConnectOptions(const QString &serverTimeout);

// What an SQL Server's refusal of a connect means, naming neither the login
// nor the password.
QString odbcOpenFailure(const QString &server, const QString &database, const QString &errorText);

// Whether a failed ODBC open says the driver is not installed, the one
// failure after which another driver may be tried.
bool isMissingOdbcDriver(const QString &errorText);

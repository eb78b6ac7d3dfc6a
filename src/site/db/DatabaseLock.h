#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

// One copy of the program works on a practice database at a time: the staging
// tables have fixed names, and a second copy's start-up would empty them under
// a running install. The lock is held for as long as the connection is open.
class DatabaseLock {
public:
    virtual ~DatabaseLock() = default;
    // Runs while the connection is still open; the destructor runs after it
    // has closed.
    virtual void beforeClose() {}
};

// The text shown when another copy holds the database.
QString databaseInUseText(const QString &databaseName);

// A lock file beside the database file, locked for the lock's lifetime. A
// holder that crashed leaves its record in a file no process locks, which the
// next copy takes over. Raises DatabaseInUseError when another copy holds it,
// LockFileError when the file is not one this program wrote (a FIFO, a
// folder, a link, other text).
std::unique_ptr<DatabaseLock> lockSqliteDatabase(const QString &databaseFile, const QString &databaseName);

// The server's application lock, owned by the session: the server frees it
// when the session ends, also after a crash. Raises DatabaseInUseError when
// another session holds it.
std::unique_ptr<DatabaseLock> lockSqlServerDatabase(const QSqlDatabase &db, const QString &databaseName);

// The server statements of the lock; the first returns the result of
// sp_getapplock as the field LockResult.
QString applicationLockStatement();
QString applicationUnlockStatement();

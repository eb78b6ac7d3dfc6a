/*
 * Takes and frees the lock that keeps two copies of the program off one database. The SQLite path
 * hands a lock file beside the database file to lockFile; the SQL Server path runs
 * applicationLockStatement on the caller's connection and turns the returned code into a
 * ServerLock or an exception. The server's lock belongs to that session, so beforeClose has to
 * send the unlock statement while the connection is still open.
 */
#include "site/db/DatabaseLock.h"

#include "site/Errors.h"

#include "site/platform/LockFile.h"

#include <QSqlError>
#include <QSqlQuery>
#include <optional>

namespace {

// The lock and unlock statements must carry the same text, or the release would name a lock the
// session does not hold. It stands inside N'...', so an apostrophe here would end the SQL literal
// early.
const QString kResource = QStringLiteral("Tandrix Template Importer");

class ServerLock : public DatabaseLock {
public:
    explicit ServerLock(const QSqlDatabase &db) : m_db(db) {}
    // A pooled session would outlive the close and keep the lock.
    void beforeClose() override
    {
        if (m_db.isOpen())
            QSqlQuery(m_db).exec(applicationUnlockStatement());
    }

private:
    QSqlDatabase m_db;
};

QString shownName(const QString &databaseName)
{
    return databaseName.isEmpty() ? QStringLiteral("the login's default database") : databaseName;
}

} // namespace

QString databaseInUseText(const QString &databaseName)
{
    return QStringLiteral("Another copy of the Tandrix Template Importer is working on %1.")
        .arg(shownName(databaseName));
}

std::unique_ptr<DatabaseLock> lockSqliteDatabase(const QString &databaseFile, const QString &databaseName)
{
    return lockFile(databaseFile + QStringLiteral(".lock"), databaseName);
}

std::unique_ptr<DatabaseLock> lockSqlServerDatabase(const QSqlDatabase &db, const QString &databaseName)
{
    QSqlQuery query(db);
    if (!query.exec(applicationLockStatement()))
        throw DataAccessError(query.lastError().text());
    std::optional<int> result;
    // The batch may report results without columns ahead of its SELECT, so the loop steps on until
    // one yields a row. If none does, result stays empty.
    do {
        if (query.isSelect() && query.next()) {
            result = query.value(0).toInt();
            break;
        }
    } while (query.nextResult());
    if (!result)
        throw DataAccessError(
            QStringLiteral("The server did not answer the lock request on %1.").arg(shownName(databaseName)));
    // 0 and 1: granted; -1: another session holds it (no waiting was asked for).
    if (*result >= 0)
        return std::make_unique<ServerLock>(db);
    if (*result == -1)
        throw DatabaseInUseError(databaseInUseText(databaseName));
    // The remaining negative codes, -999 for example, are failures of the request itself and are
    // not reported as a database in use.
    throw DataAccessError(QStringLiteral("The server refused the lock on %1 (sp_getapplock returned %2).")
                              .arg(shownName(databaseName))
                              .arg(*result));
}

QString applicationLockStatement()
{
    return QStringLiteral("DECLARE @LockResult int; EXEC @LockResult = sp_getapplock @Resource = N'%1', "
                          "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; "
                          "SELECT @LockResult AS LockResult")
        .arg(kResource);
}

QString applicationUnlockStatement()
{
    return QStringLiteral("EXEC sp_releaseapplock @Resource = N'%1', @LockOwner = 'Session'").arg(kResource);
}

#include "DatabaseLock.h"

#include "../Errors.h"

#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <optional>

namespace {

const QString kResource = QStringLiteral("Tandrix Template Importer");

class FileLock : public DatabaseLock {
public:
    explicit FileLock(std::unique_ptr<QLockFile> file) : m_file(std::move(file)) {}
    ~FileLock() override { m_file->unlock(); }

private:
    std::unique_ptr<QLockFile> m_file;
};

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
    auto file = std::make_unique<QLockFile>(databaseFile + QStringLiteral(".lock"));
    // An install may hold the database for hours: only a holder that is gone
    // makes the file stale, never its age.
    file->setStaleLockTime(0);
    if (file->tryLock(0))
        return std::make_unique<FileLock>(std::move(file));
    if (file->error() == QLockFile::LockFailedError)
        throw DatabaseInUseError(databaseInUseText(databaseName));
    throw FileError(QStringLiteral("Cannot create the lock file %1.").arg(databaseFile + QStringLiteral(".lock")));
}

std::unique_ptr<DatabaseLock> lockSqlServerDatabase(const QSqlDatabase &db, const QString &databaseName)
{
    QSqlQuery query(db);
    if (!query.exec(applicationLockStatement()))
        throw DataAccessError(query.lastError().text());
    std::optional<int> result;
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

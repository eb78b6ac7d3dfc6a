#include "site/db/Connection.h"

#include "site/Errors.h"
#include "site/db/DatabaseLock.h"
#include "site/db/Query.h"
#include "site/db/ServerTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <sqlite3.h>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace {

const QString kSqlitePrefix = QStringLiteral("sqlite:");

QString braced(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

// A database name becomes a file name on the embedded engine: it must not
// reach outside the site's folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

// The SQL Server drivers to try, best first.
QStringList odbcDrivers()
{
#ifdef Q_OS_WIN
    const QStringList preferred{QStringLiteral("ODBC Driver 18 for SQL Server"), QStringLiteral("SQL Server")};
    // The driver manager's "not found" text is translated with Windows; the
    // list of installed drivers is not.
    const QSettings installed(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers"),
                              QSettings::NativeFormat);
    QStringList drivers;
    for (const QString &driver : preferred) {
        if (installed.contains(driver))
            drivers << driver;
    }
    return drivers.isEmpty() ? preferred : drivers;
#else
    return {QStringLiteral("FreeTDS")};
#endif
}

// The engine's primary result code names the cause; its message is the
// engine's own and names no login.
QString sqliteOpenFailure(int code, const QString &file, const QString &failure)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("\"%1\" is not a database file").arg(file);
    case SQLITE_READONLY:
        return QStringLiteral("the database file \"%1\" or its folder cannot be written").arg(file);
    case SQLITE_CANTOPEN:
        return QStringLiteral("the database file \"%1\" cannot be opened").arg(file);
    default:
        return QStringLiteral("the database \"%1\" cannot be opened: %2").arg(file, failure);
    }
}

} // namespace

QString errorText(const QSqlError &error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.text().trimmed() : database;
}

QString odbcConnectOptions(const QString &serverTimeout)
{
    bool ok = false;
    const int seconds = qMax(0, serverTimeout.trimmed().toInt(&ok));
    // 0 is no limit to ODBC as well; leaving the attributes unset would give
    // the login the driver's own limit instead.
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(ok ? seconds : 0);
}

bool isMissingOdbcDriver(const QString &errorText)
{
    // Only the driver manager speaks when the driver is not there; once a
    // driver has answered, the login may have reached the server.
    if (!errorText.contains(QLatin1String("Driver Manager]")))
        return false;
    for (const char *missing :
         {"Data source name not found", "Specified driver could not be loaded", "Can't open lib"}) {
        if (errorText.contains(QLatin1String(missing)))
            return true;
    }
    return false;
}

QString odbcOpenFailure(const QString &server, const QString &database, const QString &errorText)
{
    if (isMissingOdbcDriver(errorText))
        return QStringLiteral("no SQL Server ODBC driver is installed");
    // Error 4060, which comes with a refused login after it: the login may
    // not open that database, or there is none.
    if (errorText.contains(QLatin1String("Cannot open database")))
        return QStringLiteral("the server \"%1\" has no database \"%2\" this login may open").arg(server, database);
    // SQLSTATE 28000, the server's error 18456.
    if (errorText.contains(QLatin1String("28000")) || errorText.contains(QLatin1String("Login failed")))
        return QStringLiteral("the server \"%1\" refused the login").arg(server);
    return QStringLiteral("the server \"%1\" could not be reached").arg(server);
}

QString odbcConnectionString(const QString &driver, const QString &server, const QString &database, const QString &user,
                             const QString &password)
{
    QString text = QStringLiteral("DRIVER=%1;SERVER=%2;UID=%3;PWD=%4;")
                       .arg(braced(driver), braced(server), braced(user), braced(password));
    if (!database.isEmpty())
        text += QStringLiteral("DATABASE=%1;").arg(braced(database));
    return text;
}

Connection::Connection(const QString &name)
    : m_name(QStringLiteral("%1-%2").arg(name).arg(quintptr(this), 0, 16)),
      m_sqlServer(makeSqlServerDialect()),
      m_sqlite(makeSqliteDialect()),
      m_writable([](const QString &path) { return QFileInfo(path).isWritable(); })
{}

Connection::~Connection()
{
    Close();
}

QString Connection::param(const QString &key) const
{
    for (const QString &line : m_params) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

bool Connection::isSqlite() const
{
    return param(QStringLiteral("Server Name")).startsWith(kSqlitePrefix);
}

const Dialect &Connection::dialect() const
{
    return isSqlite() ? *m_sqlite : *m_sqlServer;
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QSqlQuery &Connection::prepared(const QString &statement)
{
    if (auto known = m_prepared.find(statement); known != m_prepared.end())
        return known->second;
    // The texts are the program's own, a handful; this only bounds a mistake.
    if (m_prepared.size() >= 64)
        m_prepared.clear();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        throw DataAccessError(errorText(query.lastError()));
    return m_prepared.try_emplace(statement, std::move(query)).first->second;
}

bool Connection::Connected() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void Connection::Open()
{
    Close();
    m_openFailure.clear();
    if (isSqlite())
        openSqlite();
    else
        openOdbc();
}

void Connection::openSqlite()
{
    const QString folder = param(QStringLiteral("Server Name")).mid(kSqlitePrefix.size());
    const QString name = param(QStringLiteral("Database Name"));
    QString target = QStringLiteral(":memory:");
    if (!name.isEmpty()) {
        const QString file = QDir(folder).filePath(name + QStringLiteral(".sqlite"));
        const QString shown = QDir::toNativeSeparators(file);
        const auto refused = [&name](const QString &cause) {
            return QStringLiteral("Cannot open database \"%1\": %2.").arg(name, cause);
        };
        if (!isPlainName(name))
            failOpen(refused(QStringLiteral("no such database")), QStringLiteral("no such database"));
        if (!QFileInfo(file).isFile())
            failOpen(refused(QStringLiteral("no such database")),
                     QStringLiteral("the database file \"%1\" does not exist").arg(shown));
        // The engine would open either read-only without a word, and fail
        // only at the first write.
        if (!m_writable(folder)) {
            const QString cause = QStringLiteral("the folder \"%1\" cannot be written, and the database needs "
                                                 "its -wal and -shm files there")
                                      .arg(QDir::toNativeSeparators(folder));
            failOpen(refused(cause), cause);
        }
        if (!m_writable(file)) {
            const QString cause = QStringLiteral("the database file \"%1\" cannot be written").arg(shown);
            failOpen(refused(cause), cause);
        }
        // mode=rw: opening never creates a database file.
        target = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                 QStringLiteral("?mode=rw");
    }
    QString failure;
    QString code;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        db.setDatabaseName(target);
        if (db.open()) {
            failure = registerServerTypes(db); // the tables name its collation and check
        } else {
            failure = errorText(db.lastError());
            code = db.lastError().nativeErrorCode();
        }
        if (failure.isEmpty() && db.isOpen()) {
            // With the write-ahead log, NORMAL keeps the database whole after a
            // crash without a disk flush at every statement's commit. The
            // log is folded back every 10,000 pages rather than every 1,000:
            // each fold flushes the disk, and an install commits every
            // template on its own; makeCommitsDurable folds it at the end.
            QSqlQuery pragma(db);
            if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
                !pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
                !pragma.exec(QStringLiteral("PRAGMA wal_autocheckpoint=10000"))) {
                failure = errorText(pragma.lastError());
                code = pragma.lastError().nativeErrorCode();
            }
        }
    }
    if (!failure.isEmpty()) {
        Close();
        const QString file = QDir::toNativeSeparators(QDir(folder).filePath(name + QStringLiteral(".sqlite")));
        failOpen(QStringLiteral("Cannot open database \"%1\": %2").arg(name, failure),
                 sqliteOpenFailure(code.toInt(), file, failure));
    }
}

void Connection::openOdbc()
{
    const QString server = param(QStringLiteral("Server Name"));
    QString failure;
    for (const QString &driver : odbcDrivers()) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
            // Qt's ODBC driver sets no statement time limit, which is what
            // ServerTimeout=0 asks for; a limit above 0 bounds only the login
            // and the connection's other waits.
            db.setConnectOptions(odbcConnectOptions(param(QStringLiteral("ServerTimeout"))));
            db.setDatabaseName(odbcConnectionString(driver, server, param(QStringLiteral("Database Name")),
                                                    param(QStringLiteral("User Name")),
                                                    param(QStringLiteral("Password"))));
            if (db.open())
                return;
            failure = errorText(db.lastError());
        }
        Close();
        // The next driver would send the same login again, and a refused
        // password would count twice against the server's lockout.
        if (!isMissingOdbcDriver(failure))
            break;
    }
    failOpen(QStringLiteral("Unable to connect to '%1'. Check login parameters (%2)").arg(server, failure),
             odbcOpenFailure(server, param(QStringLiteral("Database Name")), failure));
}

void Connection::failOpen(const QString &message, const QString &cause)
{
    m_openFailure = cause;
    throw DataAccessError(message);
}

void Connection::Close()
{
    m_lockRefusal.clear();
    m_levels.clear();
    for (Query *query : m_queries)
        query->Close();
    m_prepared.clear();
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = database();
        if (m_lock)
            m_lock->beforeClose();
        if (db.isOpen() && db.driverName() == QLatin1String("QSQLITE")) {
            // Fold the write-ahead log back so the file stands on its own.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        db.close();
        // Only now may another copy come in.
        m_lock.reset();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QString Connection::savepointName(qsizetype depth) const
{
    return QStringLiteral("tdx%1").arg(depth);
}

void Connection::execute(const QString &statement)
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(statement))
        throw DataAccessError(errorText(query.lastError()));
}

void Connection::makeCommitsDurable()
{
    // Inside a transaction nothing is committed yet.
    if (!isSqlite() || !Connected() || inTransaction())
        return;
    const QString statement = QStringLiteral("PRAGMA wal_checkpoint(FULL)");
    beforeStatement(statement, 1);
    execute(statement);
}

Connection::Level Connection::beginTransaction()
{
    if (!m_levels.isEmpty()) {
        const QString statement = dialect().savepoint(savepointName(m_levels.size() + 1));
        beforeStatement(statement, 1);
        execute(statement);
    } else {
        beforeStatement(QStringLiteral("BEGIN TRANSACTION"), 1);
        QSqlDatabase db = database();
        if (!db.transaction())
            throw DataAccessError(errorText(db.lastError()));
    }
    m_levels.append(++m_lastLevel);
    return m_lastLevel;
}

void Connection::commit(Level level)
{
    const qsizetype depth = m_levels.indexOf(level) + 1;
    if (depth == 0) {
        // A connection that went with the transaction says so first.
        requireOpen();
        const QString reason = QStringLiteral("the transaction had already ended");
        throw TransactionLostError(
            QStringLiteral("The transaction ended before its commit; nothing done in it was kept."), reason);
    }
    if (depth > 1) {
        const QString statement = dialect().releaseSavepoint(savepointName(depth));
        if (!statement.isEmpty()) {
            beforeStatement(statement, 1);
            execute(statement);
        }
        m_levels.resize(depth - 1);
        return;
    }
    beforeStatement(QStringLiteral("COMMIT"), 1);
    QSqlDatabase db = database();
    if (!db.commit())
        throw DataAccessError(errorText(db.lastError()));
    m_levels.clear();
}

void Connection::rollback(Level level)
{
    // Rolling back never runs the hook: it is what a failure falls back on.
    const qsizetype depth = m_levels.indexOf(level) + 1;
    if (depth == 0)
        return;
    m_levels.resize(depth - 1);
    QSqlDatabase db = database();
    if (depth > 1) {
        if (db.isOpen()) {
            for (const QString &statement : dialect().rollbackToSavepoint(savepointName(depth)))
                QSqlQuery(db).exec(statement);
        }
        return;
    }
    if (!db.isOpen())
        throw DataAccessError(
            QStringLiteral("The transaction was not rolled back: the connection to the database was lost."));
    if (!db.rollback())
        throw DataAccessError(
            QStringLiteral("The database did not roll back the transaction: %1").arg(errorText(db.lastError())));
}

void Connection::requireOpen() const
{
    if (Connected())
        return;
    if (!m_lockRefusal.isEmpty())
        throw DatabaseInUseError(m_lockRefusal);
    throw DataAccessError(QStringLiteral("Not connected to a database."));
}

void Connection::beforeStatement(const QString &sql, int statements)
{
    requireOpen();
    ++m_counters.batches;
    m_counters.statements += statements;
    if (m_hook)
        m_hook(sql);
    // The hook may have closed the connection, as a server going away does.
    requireOpen();
}

void Connection::lockDatabase()
{
    requireOpen();
    if (m_lock)
        return;
    const QString name = param(QStringLiteral("Database Name"));
    try {
        if (!isSqlite())
            m_lock = lockSqlServerDatabase(database(), name);
        else if (!name.isEmpty()) // an empty name opens a database of its own in memory
            m_lock = lockSqliteDatabase(QDir(param(QStringLiteral("Server Name")).mid(kSqlitePrefix.size()))
                                            .filePath(name + QStringLiteral(".sqlite")),
                                        name);
    } catch (const DatabaseInUseError &e) {
        Close();
        m_lockRefusal = e.text();
        throw;
    } catch (...) {
        Close();
        throw;
    }
}

bool Connection::engineHoldsTransaction() const
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        return false;
    if (isSqlite()) {
        const QVariant handle = db.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
            if (sqlite3 *engine = *static_cast<sqlite3 *const *>(handle.constData()))
                return sqlite3_get_autocommit(engine) == 0;
        }
        return false;
    }
    // Reads no table, so under implicit transactions it starts none itself.
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT @@TRANCOUNT")) && query.next() && query.value(0).toInt() > 0;
}

void Connection::checkTransactionAfter(const Error &failure)
{
    if (m_levels.isEmpty() || engineHoldsTransaction())
        return;
    // The engine rolled the transaction back (or the connection went with
    // it): what ran in it is gone, and a commit now would keep only what
    // follows.
    m_levels.clear();
    // The driver still counts it open (an ODBC driver stays out of
    // autocommit until told); the engine has nothing left to undo.
    QSqlDatabase db = database();
    if (db.isOpen())
        db.rollback();
    throw TransactionLostError(
        QStringLiteral("The database ended the transaction after an error; nothing done in it was kept: %1")
            .arg(failure.text()),
        failure.text());
}

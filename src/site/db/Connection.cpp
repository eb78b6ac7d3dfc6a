#include "Connection.h"

#include "../Errors.h"
#include "Query.h"
#include "ServerTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace {

const QString kSqlitePrefix = QStringLiteral("sqlite:");

QString braced(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

QString errorText(const QSqlError &error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.text().trimmed() : database;
}

// A database name becomes a file name on the embedded engine: it must not
// reach outside the site's folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

} // namespace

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
      m_sqlite(makeSqliteDialect())
{}

Connection::~Connection()
{
    Close();
}

QString Connection::Param(const QString &key) const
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
    return Param(QStringLiteral("Server Name")).startsWith(kSqlitePrefix);
}

const Dialect &Connection::dialect() const
{
    return isSqlite() ? *m_sqlite : *m_sqlServer;
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::Connected() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void Connection::Open()
{
    Close();
    if (isSqlite())
        openSqlite();
    else
        openOdbc();
}

void Connection::openSqlite()
{
    const QString folder = Param(QStringLiteral("Server Name")).mid(kSqlitePrefix.size());
    const QString name = Param(QStringLiteral("Database Name"));
    QString target = QStringLiteral(":memory:");
    if (!name.isEmpty()) {
        const QString file = QDir(folder).filePath(name + QStringLiteral(".sqlite"));
        if (!isPlainName(name) || !QFileInfo(file).isFile())
            throw DataAccessError(QStringLiteral("Cannot open database \"%1\": no such database.").arg(name));
        // mode=rw: opening never creates a database file.
        target = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                 QStringLiteral("?mode=rw");
    }
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        db.setDatabaseName(target);
        if (db.open())
            failure = registerServerTypes(db); // the tables name its collation and check
        else
            failure = errorText(db.lastError());
        if (failure.isEmpty() && db.isOpen()) {
            // With the write-ahead log, NORMAL keeps the database whole after a
            // crash without a disk flush at every statement's commit.
            QSqlQuery pragma(db);
            if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
                !pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
                failure = errorText(pragma.lastError());
        }
    }
    if (!failure.isEmpty()) {
        Close();
        throw DataAccessError(QStringLiteral("Cannot open database \"%1\": %2").arg(name, failure));
    }
}

void Connection::openOdbc()
{
    const QString server = Param(QStringLiteral("Server Name"));
#ifdef Q_OS_WIN
    const QStringList drivers{QStringLiteral("ODBC Driver 18 for SQL Server"), QStringLiteral("SQL Server")};
#else
    const QStringList drivers{QStringLiteral("FreeTDS")};
#endif
    QString failure;
    for (const QString &driver : drivers) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
            db.setDatabaseName(odbcConnectionString(driver, server, Param(QStringLiteral("Database Name")),
                                                    Param(QStringLiteral("User Name")),
                                                    Param(QStringLiteral("Password"))));
            if (db.open())
                return;
            failure = errorText(db.lastError());
        }
        Close();
    }
    throw DataAccessError(
        QStringLiteral("Unable to connect to '%1'. Check login parameters (%2)").arg(server, failure));
}

void Connection::Close()
{
    for (Query *query : m_queries)
        query->Close();
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = database();
        if (db.isOpen() && db.driverName() == QLatin1String("QSQLITE")) {
            // Fold the write-ahead log back so the file stands on its own.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::BeginTransaction()
{
    beforeStatement(QStringLiteral("BEGIN TRANSACTION"), 1);
    QSqlDatabase db = database();
    if (!db.transaction())
        throw DataAccessError(errorText(db.lastError()));
}

void Connection::Commit()
{
    beforeStatement(QStringLiteral("COMMIT"), 1);
    QSqlDatabase db = database();
    if (!db.commit())
        throw DataAccessError(errorText(db.lastError()));
}

void Connection::Rollback()
{
    // Rolling back never runs the hook: it is what a failure falls back on.
    QSqlDatabase db = database();
    if (db.isOpen())
        db.rollback();
}

void Connection::requireOpen() const
{
    if (!Connected())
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

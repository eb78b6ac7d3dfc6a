/*
 * Renders table definitions and small SQL fragments in the form each engine accepts, so that
 * callers can build a statement without knowing the engine. The two classes hold no state and only
 * return text; running it is left to the caller. SQL Server texts are written to be sent as one
 * batch, while SQLite texts put a semicolon between statements so that splitBatch can cut them
 * apart. A change to one class usually needs its counterpart in the other, since callers rely on
 * both giving the same result fields and the same effect.
 */
#include "site/db/Dialect.h"

#include "site/db/ServerTypes.h"

namespace {

// For a missing table object_id gives NULL, which matches no row, so the drop is skipped instead
// of failing. The name must be bare, as the brackets and dbo are added here.
QString sqlServerDropText(const QString &name)
{
    return QStringLiteral("if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[%1]') and "
                          "OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[%1]")
        .arg(name);
}

class SqlServerDialect : public Dialect {
public:
    bool isSqlServer() const override { return true; }

    QString dropTable(const TableDef &table) const override { return sqlServerDropText(table.name); }

    // Each column is written as name, type, length with collation, identity, key, nullability. A
    // varchar of length 50 named A that allows NULL becomes "[A] [varchar] (50) COLLATE
    // SQL_Latin1_General_CP1_CI_AS NULL"; other types ignore the length. A table can have one
    // primary key, so a definition uses either a column's primaryKey or clusteredKey, not both.
    QString createTable(const TableDef &table) const override
    {
        QStringList columns;
        for (const ColumnDef &c : table.columns) {
            QString text = QStringLiteral("[%1] [%2]").arg(c.name, c.type);
            if (c.type == QLatin1String("varchar"))
                text += QStringLiteral(" (%1) COLLATE SQL_Latin1_General_CP1_CI_AS").arg(c.length);
            if (c.identity)
                text += QStringLiteral(" IDENTITY (1, 1)");
            if (c.primaryKey)
                text += QStringLiteral(" PRIMARY KEY");
            text += c.notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
            columns << text;
        }
        if (!table.clusteredKey.isEmpty()) {
            QStringList keys;
            for (const QString &k : table.clusteredKey)
                keys << QStringLiteral("[%1] ASC").arg(k);
            QString options = QStringLiteral("PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, "
                                             "IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON");
            // FILLFACTOR takes 1 to 100, so 0 has to leave the option out rather than be written.
            if (table.fillFactor > 0)
                options += QStringLiteral(", FILLFACTOR = %1").arg(table.fillFactor);
            columns << QStringLiteral("PRIMARY KEY CLUSTERED ( %1 ) WITH (%2) ON [PRIMARY]")
                           .arg(keys.join(QStringLiteral(", ")), options);
        }
        // The .arg call binds only to the CREATE TABLE literal, not to the drop text before it.
        // Drop and create travel together in one batch.
        return sqlServerDropText(table.name) + QStringLiteral(" CREATE TABLE [dbo].[%1] ( %2 ) ON [PRIMARY] ")
                                                   .arg(table.name, columns.join(QStringLiteral(", ")));
    }

    // Gives 0 when the table itself is missing too: the inner select is then NULL and no column
    // matches it. The caller gets a row in either case.
    QString nodeIdColumnTest() const override
    {
        return QStringLiteral("IF NOT EXISTS (SELECT name FROM  syscolumns WHERE  (id =  (SELECT id  FROM sysobjects  "
                              "WHERE name = 'ProfTemplates')) AND (name = 'NODE_ID')) BEGIN SELECT 0 'FOLDER' END "
                              "ELSE BEGIN SELECT 1 'FOLDER' END");
    }

    // Here the answer is whether a row comes back; a missing column or table gives an empty
    // result, unlike nodeIdColumnTest.
    QString famlawColumnTest() const override
    {
        return QStringLiteral("SELECT name FROM  syscolumns WHERE  (id =  (SELECT id  FROM sysobjects  WHERE name = "
                              "'dcTemplates')) AND (name = 'FAMLAW_FLAG')");
    }

    QString timeStamp() const override
    {
        return QStringLiteral("SELECT\r\n"
                              "(SELECT  CAST(CAST(DATEPART(yyyy,getdate()) as int) as varchar)) AS 'YEAR',\r\n"
                              "(SELECT  CAST(CAST(DATEPART(mm,getdate()) as int) as varchar)) AS 'MONTH'");
    }

    QString deleteFrom() const override { return QStringLiteral("DELETE "); }
    QString isNull() const override { return QStringLiteral("ISNULL"); }

    QString selectTop1(const QString &columns, const QString &rest) const override
    {
        return QStringLiteral("SELECT TOP 1 %1 %2").arg(columns, rest);
    }

    // The hint comes last, so an alias has to be part of the table text passed in. Reads made this
    // way can see rows that another transaction later rolls back.
    QString noLock(const QString &table) const override { return table + QStringLiteral(" WITH (NOLOCK)"); }

    QString withNewIdentity(const QString &insert) const override
    {
        // SCOPE_IDENTITY in the same batch: the value of this connection's own
        // insert, untouched by triggers and other users.
        return insert + QStringLiteral(" SELECT CAST(SCOPE_IDENTITY() AS int) AS NewID");
    }

    // A session can have IDENTITY_INSERT on for one table at a time, so it is switched off again
    // in the same batch. Both values go through a single .arg call, which replaces in one pass: a
    // "%1" inside the insert's own text is left as it is, where chained calls would replace it.
    QString withIdentityInsert(const QString &table, const QString &insert) const override
    {
        return QStringLiteral("SET IDENTITY_INSERT %1 ON; %2; SET IDENTITY_INSERT %1 OFF").arg(table, insert);
    }

    QString concat() const override { return QStringLiteral("+"); }
    QString nullAsZero(const QString &column) const override { return QStringLiteral("ISNULL(%1,'0')").arg(column); }

    // The marker numbers follow the parameters, not their place in the text. T, u, "X = u.Y" and
    // "u.ID = 3" give "UPDATE T SET X = u.Y FROM T u WHERE u.ID = 3".
    QString updateAliased(const QString &table, const QString &alias, const QString &assignments,
                          const QString &condition) const override
    {
        return QStringLiteral("UPDATE %1 SET %3 FROM %1 %2 WHERE %4").arg(table, alias, assignments, condition);
    }

    QString savepoint(const QString &name) const override { return QStringLiteral("SAVE TRANSACTION ") + name; }
    // SQL Server has no statement to release a savepoint; its work simply stays part of the outer
    // transaction. Callers get an empty text and have nothing to send.
    QString releaseSavepoint(const QString &) const override { return {}; }
    // Naming the savepoint undoes only the work since it and leaves the outer transaction open.
    QStringList rollbackToSavepoint(const QString &name) const override
    {
        return {QStringLiteral("ROLLBACK TRANSACTION ") + name};
    }
};

class SqliteDialect : public Dialect {
public:
    bool isSqlServer() const override { return false; }

    QString dropTable(const TableDef &table) const override
    {
        return QStringLiteral("DROP TABLE IF EXISTS [%1]").arg(table.name);
    }

    // Every type but varchar becomes INTEGER, and the declared limits are kept by the type text
    // and the check clause instead. As on the server, a column's primaryKey and clusteredKey
    // exclude each other, because SQLite refuses a second primary key.
    QString createTable(const TableDef &table) const override
    {
        QStringList columns;
        for (const ColumnDef &c : table.columns) {
            QString text = QStringLiteral("[%1] ").arg(c.name);
            text += c.type == QLatin1String("varchar") ? sqliteTextType(c.length) : QStringLiteral("INTEGER");
            if (c.primaryKey)
                text += QStringLiteral(" PRIMARY KEY");
            // SQLite accepts AUTOINCREMENT only straight after INTEGER PRIMARY KEY, so the key is
            // written first, the reverse of the SQL Server order. An identity column must
            // therefore also be marked as primary key.
            if (c.identity)
                text += QStringLiteral(" AUTOINCREMENT");
            text += c.notNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
            columns << text;
        }
        if (!table.clusteredKey.isEmpty()) {
            QStringList keys;
            for (const QString &k : table.clusteredKey)
                keys << QStringLiteral("[%1]").arg(k);
            columns << QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QStringLiteral(", ")));
        }
        // SQLite's INTEGER holds 64 bits and its text any length; the server's
        // columns refuse what they cannot hold, and so must these.
        const QString check = sqliteTypeCheck(table.columns);
        if (!check.isEmpty())
            columns << check;
        // Yields two statements, or three with a lookup column. Dropping the table drops its
        // indexes with it, so the index name is free again when CREATE INDEX runs.
        QString text = dropTable(table) +
                       QStringLiteral(";\nCREATE TABLE [%1] (%2)").arg(table.name, columns.join(QStringLiteral(", ")));
        if (!table.lookupColumn.isEmpty())
            text += QStringLiteral(";\nCREATE INDEX [%1_%2] ON [%1] ([%2])").arg(table.name, table.lookupColumn);
        return text;
    }

    QString nodeIdColumnTest() const override
    {
        return QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM pragma_table_info('ProfTemplates') "
                              "WHERE name = 'NODE_ID' COLLATE NOCASE) THEN 1 ELSE 0 END AS FOLDER");
    }

    QString famlawColumnTest() const override
    {
        return QStringLiteral("SELECT name FROM pragma_table_info('dcTemplates') WHERE name = 'FAMLAW_FLAG' "
                              "COLLATE NOCASE");
    }

    // The inner cast removes the leading zero that strftime writes: March comes as '03', turns
    // into 3 and leaves as '3', which is what DATEPART gives on the server.
    QString timeStamp() const override
    {
        return QStringLiteral("SELECT CAST(CAST(strftime('%Y','now','localtime') AS INTEGER) AS TEXT) AS YEAR, "
                              "CAST(CAST(strftime('%m','now','localtime') AS INTEGER) AS TEXT) AS MONTH");
    }

    QString deleteFrom() const override { return QStringLiteral("DELETE FROM "); }
    QString isNull() const override { return QStringLiteral("IFNULL"); }

    // LIMIT must end the statement, so rest carries everything after the columns, including any
    // ORDER BY, and no LIMIT of its own.
    QString selectTop1(const QString &columns, const QString &rest) const override
    {
        return QStringLiteral("SELECT %1 %2 LIMIT 1").arg(columns, rest);
    }

    QString noLock(const QString &table) const override { return table; }

    // Both statements must run on the same connection with no other insert between them, since
    // changes() and last_insert_rowid() are kept per connection.
    QString withNewIdentity(const QString &insert) const override
    {
        // last_insert_rowid() keeps an earlier insert's value when this one
        // inserted nothing; NULL then, as SCOPE_IDENTITY gives.
        return insert + QStringLiteral(";\nSELECT CASE WHEN changes() > 0 THEN last_insert_rowid() END AS NewID");
    }

    // SQLite takes an explicit value for an AUTOINCREMENT column without any switch, so the insert
    // passes through unchanged.
    QString withIdentityInsert(const QString &, const QString &insert) const override { return insert; }

    QString concat() const override { return QStringLiteral("||"); }
    QString nullAsZero(const QString &column) const override { return QStringLiteral("IFNULL(%1,0)").arg(column); }

    // The alias is declared next to the table, so no FROM is needed. Columns to the left of = must
    // be written bare, because SQLite's SET accepts no alias there.
    QString updateAliased(const QString &table, const QString &alias, const QString &assignments,
                          const QString &condition) const override
    {
        return QStringLiteral("UPDATE %1 AS %2 SET %3 WHERE %4").arg(table, alias, assignments, condition);
    }

    QString savepoint(const QString &name) const override { return QStringLiteral("SAVEPOINT ") + name; }
    // The work joins the outer transaction. Without an outer one, releasing the outermost
    // savepoint would commit it.
    QString releaseSavepoint(const QString &name) const override { return QStringLiteral("RELEASE ") + name; }
    QStringList rollbackToSavepoint(const QString &name) const override
    {
        // ROLLBACK TO keeps the savepoint open; the release ends it.
        return {QStringLiteral("ROLLBACK TO ") + name, QStringLiteral("RELEASE ") + name};
    }
};

} // namespace

// The concrete classes are local to this unit, so these two functions are the way to obtain a
// dialect. The caller owns the object.
std::unique_ptr<Dialect> makeSqlServerDialect()
{
    return std::make_unique<SqlServerDialect>();
}
std::unique_ptr<Dialect> makeSqliteDialect()
{
    return std::make_unique<SqliteDialect>();
}

#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A column of a table the program creates itself.
struct ColumnDef {
    QString name;
    QString type;   // "int", "varchar", "tinyint"
    int length = 0; // for varchar
    bool notNull = false;
    bool identity = false;
    bool primaryKey = false; // single-column key written on the column

    static ColumnDef text(const QString &name, int length, bool notNull = false)
    {
        return {name, QStringLiteral("varchar"), length, notNull};
    }
    static ColumnDef integer(const QString &name, const QString &type = QStringLiteral("int"), bool notNull = false)
    {
        return {name, type, 0, notNull};
    }
    ColumnDef asPrimaryKey() const
    {
        ColumnDef c = *this;
        c.primaryKey = true;
        c.notNull = true;
        return c;
    }
};

// A staging table definition, rendered into each engine's DDL.
struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList clusteredKey; // composite key written as a clause
    int fillFactor = 0;       // 0: none
    // A column the installer looks rows up by. The embedded engine gets an
    // index on it; the server's table definition is the product's own.
    QString lookupColumn;
};

// The two SQL dialects. The algorithms are written once; this class gives
// each engine's form of the few things that differ. The SQL Server forms are
// the texts the practice servers expect, character for character.
class Dialect {
public:
    virtual ~Dialect() = default;

    virtual bool isSqlServer() const = 0;

    virtual QString dropTable(const TableDef &table) const = 0;
    // Drops a table of the same name first, so a create always starts empty.
    virtual QString createTable(const TableDef &table) const = 0;

    // Returns one row with an integer field FOLDER: non-zero when
    // ProfTemplates has NODE_ID.
    virtual QString nodeIdColumnTest() const = 0;
    // Returns a row when dcTemplates has FAMLAW_FLAG.
    virtual QString famlawColumnTest() const = 0;
    // Returns the server's year and month as the text fields YEAR and MONTH.
    virtual QString timeStamp() const = 0;

    // "DELETE " on SQL Server, "DELETE FROM " on SQLite.
    virtual QString deleteFrom() const = 0;
    // ISNULL or IFNULL.
    virtual QString isNull() const = 0;
    // A select of the first row only.
    virtual QString selectTop1(const QString &columns, const QString &rest) const = 0;
    // A table read without shared locks.
    virtual QString noLock(const QString &table) const = 0;
    // Follows an insert by the identity that this connection's insert received,
    // as a one-row result with the integer field NewID.
    virtual QString withNewIdentity(const QString &insert) const = 0;
    // The operator that joins two texts: + or ||.
    // An insert that gives an identity column a value of its own.
    virtual QString withIdentityInsert(const QString &table, const QString &insert) const = 0;
    virtual QString concat() const = 0;
    // A column with NULL as zero, for an equality test against 0. SQL Server
    // takes the zero as text and converts it; SQLite never finds a text equal
    // to a number, so it takes the number.
    virtual QString nullAsZero(const QString &column) const = 0;
    // An update whose assignments and condition name the updated row by
    // alias: "UPDATE T SET ... FROM T u WHERE ..." on SQL Server.
    virtual QString updateAliased(const QString &table, const QString &alias, const QString &assignments,
                                  const QString &condition) const = 0;

    // A transaction begun inside another is a savepoint of the outer one.
    virtual QString savepoint(const QString &name) const = 0;
    // Ends a savepoint keeping its work; empty where the engine needs nothing.
    virtual QString releaseSavepoint(const QString &name) const = 0;
    // Undoes the work since the savepoint and ends it.
    virtual QStringList rollbackToSavepoint(const QString &name) const = 0;
};

std::unique_ptr<Dialect> makeSqlServerDialect();
std::unique_ptr<Dialect> makeSqliteDialect();

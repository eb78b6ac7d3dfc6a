/*
 * Times the bare database and file work behind an install, an export and a conversion, so that the
 * real operations have something to be compared with. Each of the three entry points starts a
 * timer, runs its SQL through a Db that lives in an inner block, copies the documents with
 * copyDocuments and returns seconds. The block ends before the copy, so closing the connection is
 * part of the measured time. Templates go by keys 1 to n, which the install and conversion SQL
 * uses as IDSEQ values and copyDocuments as target file names. Failures are thrown as
 * std::runtime_error.
 */
#include "Floor.h"

#include "BenchSite.h"
#include "site/db/ServerTypes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {
namespace {

class Db {
public:
    explicit Db(const QString &file)
    {
        // Without SQLITE_OPEN_CREATE a missing file is an error, so the database must have been
        // created beforehand.
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("open");
        if (!registerServerTypes(m_db))
            fail("server types");
        exec("PRAGMA journal_mode=WAL");
    }
    // sqlite3_close refuses a connection that still has unfinalized statements, so the callers
    // finalize theirs before the Db goes out of scope.
    ~Db() { sqlite3_close(m_db); }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            fail(sql);
        return stmt;
    }
    // Runs a statement that returns no rows; a row would count as a failure. The reset makes the
    // statement ready for the next values, and a parameter that is not bound again keeps its old
    // one.
    void step(sqlite3_stmt *stmt)
    {
        if (sqlite3_step(stmt) != SQLITE_DONE)
            fail("step");
        sqlite3_reset(stmt);
    }
    [[noreturn]] void fail(const char *what)
    {
        throw std::runtime_error(std::string("floor: ") + what + ": " + sqlite3_errmsg(m_db));
    }

private:
    sqlite3 *m_db = nullptr;
};

void bindText(sqlite3_stmt *stmt, int index, const QByteArray &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The callers pass temporaries that are
    // gone before the statement is stepped.
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void copyDocuments(const QString &sourceFolder, const QString &targetFolder, int n)
{
    QDir().mkpath(targetFolder);
    for (int key = 1; key <= n; ++key) {
        QFile source(sourceFolder + QLatin1Char('/') + templateName(key) + QStringLiteral(".doc"));
        // The source is named after the template and the target after its key, so key 7 is written
        // to 7.doc.
        QFile target(targetFolder + QStringLiteral("/%1.doc").arg(key));
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("floor: copy");
        target.write(source.readAll());
    }
}

} // namespace

double installFloor(const QString &databaseFile, const QString &programFolder, const QString &targetFolder, int n,
                    bool replacing)
{
    // The install writes new documents; over those of an earlier floor the
    // copy would also pay for truncating them.
    if (!replacing)
        QDir(targetFolder).removeRecursively();
    // Started after the old folder is gone, so the removal is not counted.
    QElapsedTimer timer;
    timer.start();
    {
        Db db(databaseFile);
        db.exec("BEGIN");
        // The merge fields go first, because the subquery finds them through the template rows
        // that the next statement deletes.
        if (replacing) {
            db.exec("DELETE FROM dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN "
                    "(SELECT IDSEQ FROM dcTemplates WHERE MATT_TYPE = 'BENCH')");
            db.exec("DELETE FROM dcTemplates WHERE MATT_TYPE = 'BENCH'");
        }
        sqlite3_stmt *insertTemplate = db.prepare(
            "INSERT INTO dcTemplates (TYPE, NAME, [MERGE], GENERAL, MATT_TYPE, DOC_EXTENSION, TX_MERGE, DOC_PATH) "
            "VALUES ('Letter', ?1, 1, 0, 'BENCH', 'doc', 0, ?2)");
        sqlite3_stmt *insertField = db.prepare(
            "INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME) "
            "VALUES (?1, ?2, 'Contacts', 'Client', ?3)");
        for (int key = 1; key <= n; ++key) {
            bindText(insertTemplate, 1, templateName(key).toUtf8());
            bindText(insertTemplate, 2, QByteArray("\\DB1\\2026\\12\\Templates\\") + QByteArray::number(key) + ".doc");
            db.step(insertTemplate);
            for (int f = 1; f <= kMergeFieldsPerTemplate; ++f) {
                // The template's key is used as its IDSEQ; the number the insert assigned is not
                // read back.
                sqlite3_bind_int(insertField, 1, key);
                bindText(insertField, 2, "Field " + QByteArray::number(f));
                bindText(insertField, 3, "FIELD_" + QByteArray::number(f));
                db.step(insertField);
            }
        }
        sqlite3_finalize(insertTemplate);
        sqlite3_finalize(insertField);
        db.exec("COMMIT");
    }
    copyDocuments(programFolder + QStringLiteral("/Data/Templates/BENCH"), targetFolder, n);
    return timer.nsecsElapsed() / 1e9;
}

double exportFloor(const QString &databaseFile, const QString &sourceFolder, const QString &targetFolder, int n)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray templates;
    QByteArray fields;
    {
        Db db(databaseFile);
        sqlite3_stmt *select = db.prepare("SELECT IDSEQ, TYPE, NAME, DOC_PATH FROM dcTemplates");
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Each value is quoted and followed by a comma, so a row ends in a comma before its
            // line break.
            for (int c = 0; c < 4; ++c)
                templates += '"' + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(select, c))) + "\",";
            templates += "\r\n";
        }
        sqlite3_finalize(select);
        select = db.prepare("SELECT dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, FIELD_NAME FROM dcTemplateMergeFields");
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int c = 0; c < 4; ++c)
                fields += '"' + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(select, c))) + "\",";
            fields += "\r\n";
        }
        sqlite3_finalize(select);
    }
    QDir().mkpath(targetFolder);
    for (const auto &[name, bytes] :
         {std::pair{"/dcTemplates.csv", templates}, {"/dcTemplateMergeFields.csv", fields}}) {
        QFile file(targetFolder + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("floor: list file");
        file.write(bytes);
    }
    copyDocuments(sourceFolder, targetFolder, n);
    return timer.nsecsElapsed() / 1e9;
}

double convertFloor(const QString &databaseFile, const QString &sourceFolder, const QString &targetFolder, int n)
{
    QElapsedTimer timer;
    timer.start();
    {
        Db db(databaseFile);
        db.exec("BEGIN");
        sqlite3_stmt *update = db.prepare("UPDATE dcTemplates SET DOC_PATH = ?1 WHERE IDSEQ = ?2");
        for (int key = 1; key <= n; ++key) {
            // The install stored a path ending in the key, such as 3.doc; here it is replaced by
            // one ending in the template's name.
            bindText(update, 1, QByteArray("\\DB1\\Templates\\BENCH\\") + templateName(key).toUtf8() + ".doc");
            sqlite3_bind_int(update, 2, key);
            db.step(update);
        }
        sqlite3_finalize(update);
        db.exec("COMMIT");
    }
    copyDocuments(sourceFolder, targetFolder, n);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace bench

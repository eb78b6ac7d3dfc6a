/*
 * Builds a demo site in a temporary folder, opens a Context on it and reads its database back as
 * plain text that tests can compare. SetUp makes the folders and the Context; connect must come
 * before any query, because the queries go through ctx->conDestination. The higher-level lookups,
 * from the stored folder to the fingerprint, rest on rows(), so a change to how it joins fields or
 * writes NULL changes their results too.
 */
#include "DemoFixture.h"

#include "data/StagingTables.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"

#include <QCryptographicHash>

void ensureApplication()
{
    // Static because QCoreApplication keeps a reference to argc and to the argv array for its
    // whole life, which goes on after this call.
    static int argc = 1;
    static char name[] = "tandrix-tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

void DemoFixture::SetUp()
{
    ensureApplication();
    ASSERT_TRUE(m_dir.isValid());
    site = demo::makeSite(m_dir.path() + QStringLiteral("/site"));
    demo::writeSamplePackage(programFolder());
    registry.wsControlPath = site.workstationDir;
    ctx = std::make_unique<Context>(ui, registry, fs, programFolder());
}

void DemoFixture::connect(const QString &database)
{
    ctx->CurrentDatabase = database;
    ConnectDatabase(*ctx, database);
    // A failed ASSERT leaves only this function: the staging tables are not created, yet the
    // calling test runs on.
    ASSERT_TRUE(ctx->conDestination.Connected()) << qPrintable(ui.lastResult());
    stagingTables(*ctx, QStringLiteral("create"));
}

void DemoFixture::writeDataFile(const QString &name, const QByteArray &bytes)
{
    fs.writeAll(dataFolder() + QLatin1Char('/') + name, bytes);
}

void DemoFixture::connectQuietly(const QString &database)
{
    connect(database);
    ui.results.clear();
    ui.log.clear();
}

QString DemoFixture::storedFolder(const QString &database)
{
    // One row such as "2024|3" splits into year and month, so DB1 gives \DB1\2024\3\Templates\.
    // With no row both parts are empty.
    const QStringList now = rows(ctx->dialect().timeStamp()).value(0).split(QLatin1Char('|'));
    return QStringLiteral("\\%1\\%2\\%3\\Templates\\").arg(database, now.value(0), now.value(1));
}

QStringList DemoFixture::rows(const QString &select)
{
    Query q(ctx->conDestination);
    q.setSQL(select);
    q.Open();
    QStringList result;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < q.fieldCount(); ++c) {
            const Field f = q.valueAt(r, c);
            // NULL gets its own mark so that it differs from an empty text. A "|" inside a field
            // is not escaped.
            fields << (f.isNull() ? QStringLiteral("<null>") : f.asString());
        }
        result << fields.join(QLatin1Char('|'));
    }
    return result;
}

QString DemoFixture::value(const QString &select)
{
    // The first row whole, so a select of two columns gives "a|b". No row and an empty text look
    // the same.
    const QStringList r = rows(select);
    return r.isEmpty() ? QString() : r.first();
}

QString templateId(Connection &connection, const QString &name, const QString &matterType)
{
    Query q(connection);
    q.setSQL(QStringLiteral("SELECT IDSEQ FROM dcTemplates WHERE NAME = %1 AND MATT_TYPE = %2")
                 .arg(QuotedStr(name), QuotedStr(matterType)));
    q.Open();
    return q.RecordCount() == 0 ? QString() : q.valueAt(0, 0).asString();
}

QString DemoFixture::templateId(const QString &name, const QString &matterType)
{
    // The leading :: is needed: without it the lookup stops at this member, which takes no
    // connection.
    return ::templateId(ctx->conDestination, name, matterType);
}

// With no sequence row yet, the empty text converts to 0 and the result is 1; a stored 41 gives
// 42.
int DemoFixture::nextTemplateId()
{
    // The engine numbers on from the highest IDSEQ it ever gave, deleted or not.
    return value(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'dcTemplates'")).toInt() + 1;
}

QString DemoFixture::databaseFingerprint()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The staging tables are left out, so creating or filling them does not count as a change. "_"
    // is a wildcard in LIKE, hence the escape.
    for (const QString &table : rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                    "name NOT LIKE 'sqlite_%' AND name NOT LIKE '\\_DOCIMPTEMP\\_%' "
                                                    "ESCAPE '\\' ORDER BY name"))) {
        // Hashing the name as well makes an added empty table, or a row moved between tables,
        // show.
        hash.addData(table.toUtf8());
        // Sorted here: an ORDER BY 1, 2 fails on a table of one column.
        QStringList tableRows = rows(QStringLiteral("SELECT * FROM [%1]").arg(table));
        tableRows.sort();
        for (const QString &row : tableRows)
            hash.addData(row.toUtf8() + '\n');
    }
    return QString::fromLatin1(hash.result().toHex());
}

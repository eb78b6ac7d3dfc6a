/*
 * Runs the connecting, settings, staging table, query and transaction code against a demo site of
 * SQLite databases, and checks both the state left behind and the results line shown to the user.
 * The cases built on ConnectionTest share the fixture's site, ctx and ui: they change a file or
 * the connection, call the program's code through ctx, then look at ui, ctx or the database.
 * Staging tables are looked up over a second connection, so that check also works while the
 * program's own is closed. The parameterised suites at the end cover the cause of a failed open,
 * first with spoilt database files, then with ODBC driver texts that need no server.
 */
#include "DemoFixture.h"

#include "data/StagingTables.h"
#include "site/Errors.h"
#include "site/db/Transaction.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <functional>
#include <limits>
#include <optional>

namespace {

// The lists are compared element by element, so this one keeps the order of the query's ORDER BY,
// which is by character code: "M" comes before "d", and "dcTemplateMergeFields" before
// "dcTemplates" because "M" sorts before "s".
const QStringList kStagingTables{"_DOCIMPTEMP_MatterUDFTemplate", "_DOCIMPTEMP_dcTemplateMergeFields",
                                 "_DOCIMPTEMP_dcTemplates", "_DOCIMPTEMP_dcTypes"};

class ConnectionTest : public DemoFixture {
protected:
    // Reads the file on its own connection, so the program's stays as it is.
    QStringList stagingTablesIn(const QString &database)
    {
        Connection other(QStringLiteral("inspect"));
        other.setParams({"Server Name=" + site.serverId, "Database Name=" + database});
        other.Open();
        // Declared after the connection, so it is destroyed before it when the function returns.
        Query names(other);
        // An underscore matches any one character in LIKE, so both are escaped to count as
        // themselves. C++ halves the backslashes: SQLite sees '\_DOCIMPTEMP\_%' with '\' as the
        // escape character.
        names.setSQL("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_DOCIMPTEMP\\_%' "
                     "ESCAPE '\\' ORDER BY name");
        names.Open();
        QStringList result;
        for (names.First(); !names.Eof(); names.Next())
            result << names.FieldByName("name").asString();
        return result;
    }
    // Replaces the whole file, so a key left out of the content is gone for the next load; callers
    // that still need ServerID must write it again. The return type has to stay void, because
    // googletest's ASSERT macros return from the function they stand in without a value.
    void writeServerIni(const QByteArray &content)
    {
        QFile file(site.serverDir + "/control.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
};

TEST_F(ConnectionTest, ConnectsAndReadsTheSite)
{
    connect("DB1");
    EXPECT_EQ(ui.lastResult(), "Connection successful to DB1");
    EXPECT_TRUE(ui.connected);
    EXPECT_EQ(ctx->site.ServerID, site.serverId);
    EXPECT_EQ(ctx->site.DocPath, site.docRoot);
    EXPECT_EQ(ctx->site.DatabaseCount, 3);
    EXPECT_EQ(ctx->site.login.UserName, demo::demoUserName());
    EXPECT_EQ(ctx->site.login.Password, demo::demoPassword());
    EXPECT_EQ(value("SELECT COUNT(*) FROM MatterTypes"), "4");
    // The product keeps its credentials file read-only; reading it leaves it so.
    EXPECT_FALSE(QFileInfo(site.serverDir + "/tandrix.dat").permissions() & QFile::WriteOwner);
}

TEST_F(ConnectionTest, StagingTablesFollowTheTargetDatabase)
{
    connect("DB1");
    EXPECT_EQ(stagingTablesIn("DB1"), kStagingTables);
    // Gives the DB1 table some content, so the change to DB2 has to drop a table that is not
    // empty.
    RunSQL(*ctx, "INSERT INTO _DOCIMPTEMP_dcTypes (TYPE) VALUES ('left over')");

    ChangeDatabase(*ctx, "DB2");
    EXPECT_EQ(ctx->CurrentDatabase, "DB2");
    EXPECT_EQ(ui.lastResult(), "Connection successful to DB2");
    EXPECT_TRUE(stagingTablesIn("DB1").isEmpty());
    EXPECT_EQ(stagingTablesIn("DB2"), kStagingTables);

    // The same database again: dropped and created afresh, so empty.
    ChangeDatabase(*ctx, "DB2");
    EXPECT_EQ(value("SELECT COUNT(*) FROM _DOCIMPTEMP_dcTypes"), "0");

    stagingTables(*ctx, "drop");
    EXPECT_TRUE(stagingTablesIn("DB2").isEmpty());
    stagingTables(*ctx, "drop");   // dropping missing tables is no error
    // The action is compared with its case: after the drop above, "Create" leaves DB2 without
    // staging tables, where "create" would have made them.
    stagingTables(*ctx, "Create"); // any other action does nothing
    EXPECT_TRUE(stagingTablesIn("DB2").isEmpty());
}

TEST_F(ConnectionTest, CreateEmptiesATableLeftBehind)
{
    // Connecting has already created the staging tables, so the later "create" meets existing
    // ones. It must neither fail on them nor keep their rows.
    connect("DB1");
    RunSQL(*ctx, "INSERT INTO _DOCIMPTEMP_dcTemplates (NAME, doc_temp) VALUES ('x', 1)");
    stagingTables(*ctx, "create");
    EXPECT_EQ(value("SELECT COUNT(*) FROM _DOCIMPTEMP_dcTemplates"), "0");
}

TEST_F(ConnectionTest, FailedChangeLeavesNoStagingTablesAndCreatesNoFile)
{
    connect("DB1");
    // The old database's staging tables are dropped although the new one cannot be opened, and the
    // program does not fall back to DB1: it ends up connected to nothing.
    ChangeDatabase(*ctx, "DB9");
    // Only the last two lines are compared, since the connection to DB1 has written its own lines
    // before them.
    EXPECT_EQ(ui.results.mid(ui.results.size() - 2),
              QStringList({"Attempting to connect to DB9...", "ERROR: Connectiong to DB9"}));
    EXPECT_FALSE(ui.connected);
    EXPECT_FALSE(ctx->conDestination.Connected());
    // SQLite creates a missing file when it opens one by default, so a mistyped name could
    // otherwise leave an empty database in the folder.
    EXPECT_FALSE(QFile::exists(site.databaseFile("DB9")));
    EXPECT_TRUE(stagingTablesIn("DB1").isEmpty());
    // With no database open a statement has to throw; it must not quietly reach DB1, which was
    // open before.
    EXPECT_THROW(RunSQL(*ctx, "SELECT 1"), DataAccessError);
}

TEST_F(ConnectionTest, DatabaseNamesThatLeaveTheFolderAreRefused)
{
    // The names cover a climb with "..", an absolute path, a bare ".." and a climb written with
    // backslashes. The results line repeats each name exactly as it was given.
    for (const QString &name :
         {QString("../site/databases/DB1"), QString("/etc/passwd"), QString(".."), QString("DB1\\..\\DB2")}) {
        SCOPED_TRACE(name.toStdString());
        ConnectDatabase(*ctx, name);
        EXPECT_EQ(ui.lastResult(), "ERROR: Connectiong to " + name);
        EXPECT_FALSE(ctx->conDestination.Connected());
    }
}

TEST_F(ConnectionTest, EmptyDatabaseNameOpensTheDefaultDatabase)
{
    ConnectDatabase(*ctx, "");
    // The name is appended as it is, so with an empty one the line ends in the space after "to".
    EXPECT_EQ(ui.lastResult(), "Connection successful to ");
    EXPECT_TRUE(ctx->conDestination.Connected());
}

TEST_F(ConnectionTest, BadSiteSettingsEndInTheFixedMessage)
{
    // Each entry breaks one thing that connecting depends on, and all of them must end in the same
    // results line. In the fourth the file has no CMPNO line at all.
    const struct {
        const char *name;
        std::function<void()> breakSite;
    } cases[] = {
        {"no registry key", [this] { registry.wsControlPath.reset(); }},
        {"no server control.ini", [this] { QFile::remove(site.serverDir + "/control.ini"); }},
        {"CMPNO not a number",
         [this] { writeServerIni("[SERVER]\r\nServerID=" + site.serverId.toUtf8() + "\r\nCMPNO=abc\r\n"); }},
        {"CMPNO empty", [this] { writeServerIni("[SERVER]\r\nServerID=" + site.serverId.toUtf8() + "\r\n"); }},
        {"no credentials file", [this] { QFile::remove(site.serverDir + "/tandrix.dat"); }},
        {"database folder missing",
         [this] { writeServerIni("[SERVER]\r\nServerID=sqlite:/nonexistent\r\nCMPNO=3\r\n"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // googletest has already run SetUp once before the body. It runs again for each case so
        // that earlier damage, such as a removed credentials file, does not become the cause of a
        // later failure.
        SetUp();
        c.breakSite();
        ConnectDatabase(*ctx, "DB1");
        EXPECT_EQ(ui.lastResult(), "ERROR: Connectiong to DB1");
        EXPECT_FALSE(ctx->conDestination.Connected());
        EXPECT_FALSE(ui.connected);
    }
}

TEST_F(ConnectionTest, SettingsFailuresKeepTheValuesReadBefore)
{
    LoadSiteSettings(*ctx);
    // ServerID and DocPath are stored although CMPNO fails to convert, while the count stays at
    // the 3 of the first load. The backslash in DocPath must arrive unchanged, not be read as an
    // escape.
    writeServerIni("[SERVER]\r\nServerID=other\r\nCMPNO=x1\r\n[COMPANY]\r\nDocPath=D:\\Docs\r\n");
    EXPECT_THROW(LoadSiteSettings(*ctx), ConversionError);
    EXPECT_EQ(ctx->site.ServerID, "other");
    EXPECT_EQ(ctx->site.DocPath, "D:\\Docs");
    EXPECT_EQ(ctx->site.DatabaseCount, 3);

    // Now CMPNO is valid and the credentials file is missing. The count of 7 is stored before the
    // error, so a failed load can leave new settings next to an old login.
    writeServerIni("[SERVER]\r\nServerID=other\r\nCMPNO=7\r\n");
    QFile::remove(site.serverDir + "/tandrix.dat");
    EXPECT_THROW(LoadSiteSettings(*ctx), FileError);
    EXPECT_EQ(ctx->site.DatabaseCount, 7);
}

// CMPNO is a decimal integer with an optional sign; the count of databases
// is bounded by what one server can hold.
TEST_F(ConnectionTest, DatabaseCountIsDecimalAndBounded)
{
    enum Outcome { Count, NotAnInteger, TooMany };
    // Two different limits meet here. 2147483648 does not fit an int, so it is not an integer at
    // all; 2147483647 fits but exceeds 32767, so it is too many. The bound is on the upper side
    // only: -2147483648 is accepted.
    const struct {
        const char *cmpno;
        Outcome outcome;
        int count;
    } cases[] = {
        {"12", Count, 12},
        {"+7", Count, 7},
        {"0", Count, 0},
        {"-2147483648", Count, std::numeric_limits<int>::min()},
        {"32767", Count, kMaxDatabaseCount},
        {"$10", NotAnInteger, 0},
        {"0x10", NotAnInteger, 0},
        {"1e3", NotAnInteger, 0},
        {"-", NotAnInteger, 0},
        {"\xef\xbc\x91", NotAnInteger, 0}, // a full-width digit
        {"-2147483649", NotAnInteger, 0},
        {"2147483648", NotAnInteger, 0},
        {"32768", TooMany, 0},
        {"100000000", TooMany, 0},
        {"2147483647", TooMany, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmpno);
        // No row expects 5, so a load that fails but still writes the count is noticed.
        ctx->site.DatabaseCount = 5;
        writeServerIni(QByteArray("[SERVER]\r\nServerID=") + site.serverId.toUtf8() + "\r\nCMPNO=" + c.cmpno + "\r\n");
        switch (c.outcome) {
        case Count:
            EXPECT_SQL_OK(LoadSiteSettings(*ctx));
            EXPECT_EQ(ctx->site.DatabaseCount, c.count);
            break;
        case NotAnInteger:
            // The handler for DatabaseCountError comes first, so text such as "$10" that is
            // reported as too large a count fails the case. Only another ConversionError passes.
            try {
                LoadSiteSettings(*ctx);
                ADD_FAILURE() << "read as " << ctx->site.DatabaseCount;
            } catch (const DatabaseCountError &e) {
                ADD_FAILURE() << e.what();
            } catch (const ConversionError &) {
            }
            EXPECT_EQ(ctx->site.DatabaseCount, 5);
            break;
        case TooMany:
            try {
                LoadSiteSettings(*ctx);
                ADD_FAILURE() << "read as " << ctx->site.DatabaseCount;
            } catch (const DatabaseCountError &e) {
                // The message must quote the value as it stands in the file, and below also the
                // limit, so a user can find and correct the entry.
                EXPECT_TRUE(e.text().contains(QStringLiteral("CMPNO=%1").arg(c.cmpno))) << e.what();
                EXPECT_TRUE(e.text().contains("32767")) << e.what();
            }
            EXPECT_EQ(ctx->site.DatabaseCount, 5);
            break;
        }
    }
}

TEST_F(ConnectionTest, ShortCredentialsGiveAnEmptyLogin)
{
    QFile file(site.serverDir + "/tandrix.dat");
    // The credentials file is read-only on the site, so the owner needs write permission before it
    // can be opened for writing.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(100, 'x'));
    // Closing writes out the buffered bytes; without it the load could still see an empty file.
    file.close();
    // A file that is too short is no error and gives an empty login, unlike a missing one, which
    // throws FileError.
    LoadSiteSettings(*ctx);
    EXPECT_EQ(ctx->site.login.UserName, "");
    EXPECT_EQ(ctx->site.login.Password, "");
}

TEST_F(ConnectionTest, RunnersCloseTheirQueryAndSurviveAFailure)
{
    connect("DB1");
    RunSQL(*ctx, "SELECT * FROM MatterTypes");
    // RunSQL works on the shared ctx->sql and closes it even after a SELECT, so the rows cannot be
    // read afterwards. The same holds when the statement fails, as the next lines check.
    EXPECT_FALSE(ctx->sql.Active());
    EXPECT_THROW(RunSQL(*ctx, "SELECT * FROM NoSuchTable"), DataAccessError);
    EXPECT_FALSE(ctx->sql.Active());
    EXPECT_SQL_OK(RunReserveSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Brief')"));
    // The row was written as "Brief" and is found as "brief": the column compares without regard
    // to case.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTypes WHERE TYPE = 'brief'"), "1");
    try {
        RunSQL(*ctx, "SELECT * FROM NoSuchTable");
    } catch (const DataAccessError &e) {
        EXPECT_TRUE(e.text().contains("NoSuchTable")) << e.what(); // the server's own message
    }
}

// A bound text is prepared once and run again with other values: each run
// gives its own rows, a marker inside quotes stays text, a statement of the
// batch without a marker runs as well, a failed run leaves the next one
// whole, and a reconnect prepares anew.
TEST_F(ConnectionTest, BoundTextsRunAgainWithTheirOwnValues)
{
    connect("DB1");
    const QString text = "INSERT INTO dcTypes (TYPE) VALUES (:type);\n"
                         "SELECT COUNT(*) AS N FROM dcTypes WHERE TYPE = :type;\n"
                         "SELECT 'Re: :type' AS K;\n"
                         "SELECT 'plain' AS P";
    const auto run = [&](const QString &type) { openSQL(ctx->sql, BoundStatement{text, {{":type", type}}}); };
    // The third run inserts a second "Bound A", hence the count of 2. A value kept from the run
    // before would have counted "Bound B" instead.
    for (const auto &[type, count] : {std::pair{"Bound A", 1}, {"Bound B", 1}, {"Bound A", 2}}) {
        SCOPED_TRACE(type);
        EXPECT_SQL_OK(run(type));
        // The INSERT returns no rows and takes no result number: result 0 is the count, 1 the
        // quoted text and 2 the statement without a marker.
        EXPECT_EQ(ctx->sql.FieldByName("N").asInteger(), count);
        ctx->sql.useResult(1);
        EXPECT_EQ(ctx->sql.FieldByName("K").asString(), "Re: :type");
        ctx->sql.useResult(2);
        EXPECT_EQ(ctx->sql.FieldByName("P").asString(), "plain");
    }
    EXPECT_THROW(run(QString(51, 'x')), DataAccessError); // wider than the column
    EXPECT_SQL_OK(run("Bound C"));
    EXPECT_EQ(ctx->sql.FieldByName("N").asInteger(), 1);
    // The rows stay in the file over the reconnect, so the next "Bound C" is the second one.
    ctx->conDestination.Close();
    connect("DB1");
    EXPECT_SQL_OK(run("Bound C"));
    EXPECT_EQ(ctx->sql.FieldByName("N").asInteger(), 2);
    // Two of "Bound A", one of "Bound B" and two of "Bound C" make 5; the check after it shows
    // that the failed run left no row.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTypes WHERE TYPE IN ('Bound A', 'Bound B', 'Bound C')"), "5");
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTypes WHERE TYPE LIKE 'xx%'"), "0");
}

// A transaction inside another is a savepoint: its rollback undoes only its
// own work, its commit keeps its work only as long as the outer one does.
TEST_F(ConnectionTest, NestedTransactionsAreSavepointsOfTheOuterOne)
{
    connect("DB1");
    // Also called while the outer transaction is open, where it must see rows that are not yet
    // committed.
    const auto types = [this] { return rows("SELECT TYPE FROM dcTypes WHERE TYPE LIKE 'Nested%' ORDER BY TYPE"); };
    {
        Transaction outer(ctx->conDestination);
        RunSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Nested outer')");
        {
            // Never committed, so its destructor rolls back to the savepoint at the closing brace
            // and takes only its own row with it.
            Transaction undone(ctx->conDestination);
            RunSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Nested undone')");
        }
        {
            Transaction kept(ctx->conDestination);
            RunSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Nested kept')");
            kept.commit();
        }
        EXPECT_EQ(types(), QStringList({"Nested kept", "Nested outer"}));
        EXPECT_TRUE(ctx->conDestination.inTransaction());
    }
    EXPECT_FALSE(ctx->conDestination.inTransaction());
    // The outer transaction ended without a commit, so "Nested kept" is gone too, although its own
    // level had committed.
    EXPECT_TRUE(types().isEmpty());

    {
        Transaction outer(ctx->conDestination);
        {
            Transaction inner(ctx->conDestination);
            RunSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Nested committed')");
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(types(), QStringList{"Nested committed"});
}

// A failure the engine answers by rolling everything back ends every level at
// once: the levels' owners then neither commit nor roll back what a later
// transaction does.
TEST_F(ConnectionTest, TransactionsEndedByAFailureLeaveALaterOneAlone)
{
    connect("DB1");
    Connection &connection = ctx->conDestination;
    const auto types = [this] { return rows("SELECT TYPE FROM dcTypes WHERE TYPE LIKE 'Level%' ORDER BY TYPE"); };
    // Held in an optional so that the test can destroy it at a chosen moment, while a later
    // transaction is open.
    std::optional<Transaction> outer(std::in_place, connection);
    RunSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Level outer')");
    {
        Transaction inner(connection);
        // Imitates an engine that rolls back by itself when the disk is full. The ROLLBACK goes
        // straight to the database handle, past the connection's own count of levels, and then the
        // statement fails. The connection has to notice this and report TransactionLostError in
        // place of the plain error.
        connection.setStatementHook([&connection](const QString &sql) {
            if (sql.contains("Level failing")) {
                QSqlQuery(connection.database()).exec(QStringLiteral("ROLLBACK"));
                throw DataAccessError(QStringLiteral("database or disk is full"));
            }
        });
        EXPECT_THROW(RunSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Level failing')"), TransactionLostError);
        connection.setStatementHook({});
        // Both Transaction objects still exist here, yet no level is open any more.
        EXPECT_FALSE(connection.inTransaction());
    }
    // The commit must throw: returning quietly would tell the caller that "Level outer" had been
    // saved.
    EXPECT_THROW(outer->commit(), TransactionLostError);

    Transaction later(connection);
    RunSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Level later')");
    // Destroys the owner of a level that ended long ago. If its destructor still rolled back, it
    // would undo "Level later", which belongs to the transaction now open.
    outer.reset();
    EXPECT_TRUE(connection.inTransaction());
    later.commit();
    EXPECT_EQ(types(), QStringList{"Level later"});
}

// An outermost transaction that cannot be rolled back is an error for whoever
// asks for the rollback, never from a destructor, which may run while another
// error unwinds; either way the level is closed.
TEST_F(ConnectionTest, AFailedOutermostRollbackIsAnErrorOnlyWhenAskedFor)
{
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "rollback()" : "destructor");
        connect("DB1");
        Connection &connection = ctx->conDestination;
        {
            Transaction transaction(connection);
            {
                Transaction inner(connection);
                RunSQL(*ctx, "INSERT INTO dcTypes (TYPE) VALUES ('Rollback lost')");
                // Behind the connection's back, as a dropped link does; an
                // inner level has nothing left to undo and stays quiet.
                connection.database().close();
            }
            if (explicitly) {
                try {
                    transaction.rollback();
                    ADD_FAILURE() << "a rollback on a lost connection passed for done";
                } catch (const DataAccessError &e) {
                    EXPECT_TRUE(e.text().contains("not rolled back")) << e.what();
                }
                // The first call closed the level although it threw, so a second one finds nothing
                // to do and stays quiet.
                EXPECT_NO_THROW(transaction.rollback());
                EXPECT_FALSE(connection.inTransaction());
            }
        }
        // In the destructor round this is reached only if the failed rollback did not throw: an
        // exception leaving a destructor would normally end the program.
        EXPECT_FALSE(connection.inTransaction());
        // The database handle was closed underneath, so the connection is closed properly before
        // the next round connects again.
        connection.Close();
    }
}

TEST_F(ConnectionTest, QueriesReadNullAsEmptyAndZero)
{
    connect("DB1");
    // Each column is NULL in one of the two rows and has a value in the other, so a value carried
    // over from the first row would show up in the second.
    openSQL(ctx->sql, "SELECT NULL AS A, 12 AS B, 'x' AS C UNION ALL SELECT 'y', NULL, NULL");
    EXPECT_EQ(ctx->sql.RecordCount(), 2);
    // The column is named "A" and asked for as "a": field names are matched without regard to
    // case.
    EXPECT_EQ(ctx->sql.FieldByName("a").asString(), "");
    EXPECT_EQ(ctx->sql.FieldByName("A").asInteger(), 0);
    EXPECT_EQ(ctx->sql.FieldByName("B").asInteger(), 12);
    ctx->sql.Next();
    EXPECT_EQ(ctx->sql.FieldByName("A").asString(), "y");
    EXPECT_EQ(ctx->sql.FieldByName("B").asInteger(), 0);
    ctx->sql.Next();
    EXPECT_TRUE(ctx->sql.Eof());
    // An unknown column is an error, not an empty value, so a misspelt name cannot pass for NULL.
    EXPECT_THROW(ctx->sql.FieldByName("missing"), DataAccessError);
}

TEST_F(ConnectionTest, ColumnTestsSeeTheOptionalColumns)
{
    connect("DB1");
    EXPECT_TRUE(hasNodeIdColumn(*ctx));
    EXPECT_TRUE(hasFamlawFlagColumn(*ctx));
    // The answer belongs to the database now open: DB1 has both columns and DB3 neither, so a
    // result remembered from DB1 would be wrong here.
    ChangeDatabase(*ctx, "DB3");
    EXPECT_FALSE(hasNodeIdColumn(*ctx));
    EXPECT_FALSE(hasFamlawFlagColumn(*ctx));
}

TEST_F(ConnectionTest, TimeStampGivesYearAndMonthAsText)
{
    connect("DB1");
    openSQL(ctx->sqlTimeStamp, ctx->dialect().timeStamp());
    const QDate today = QDate::currentDate();
    EXPECT_EQ(ctx->sqlTimeStamp.FieldByName("YEAR").asString(), QString::number(today.year()));
    // The month has no leading zero: March is "3", not "03".
    EXPECT_EQ(ctx->sqlTimeStamp.FieldByName("MONTH").asString(), QString::number(today.month()));
}

TEST_F(ConnectionTest, SqlServerThatRefusesFailsWithoutShowingThePassword)
{
    writeServerIni("[SERVER]\r\nServerID=127.0.0.1\r\nCMPNO=3\r\n");
    ConnectDatabase(*ctx, "DB1");
    EXPECT_EQ(ui.lastResult(), "ERROR: Connectiong to DB1");
    EXPECT_FALSE(ctx->conDestination.Connected());
    try {
        // ConnectDatabase reports only its fixed line, so the connection is opened directly here
        // to get at the error text itself, where a connection string with the password could
        // appear.
        SetConnectionParams(*ctx, "DB1");
        ctx->conDestination.Open();
        ADD_FAILURE() << "connected to a server that is not there";
    } catch (const DataAccessError &e) {
        EXPECT_FALSE(e.text().contains(demo::demoPassword())) << e.what();
    }
    for (const QString &line : ui.log)
        EXPECT_FALSE(line.contains(demo::demoPassword()));
}

// ---------------------------------------------------------------------------
// A failed open says what failed; the windows keep their fixed texts.

struct OpenCase {
    // googletest adds this label to the output through PrintTo, which it finds because it stands
    // in the same namespace as the struct.
    const char *label;
    // Spoils DB2 for the connection; %D is its file, %F its folder.
    std::function<void(const demo::Site &, Connection &)> spoil;
    // The cause without the "Cannot open database" prefix. The site's paths are not known when the
    // cases are listed, so the placeholders are filled in by the test.
    QString cause;
};
void PrintTo(const OpenCase &c, std::ostream *os)
{
    *os << c.label;
}

// The fixture already brings in googletest's Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class OpenFailureTest : public ConnectionTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFailureTest, NamesTheCause)
{
    const OpenCase &c = GetParam();
    const QString file = site.databaseFile("DB2");
    // Works on a copy, because replace changes the string in place and the parameter is shared and
    // constant.
    const QString cause = QString(c.cause)
                              .replace("%D", QDir::toNativeSeparators(file))
                              .replace("%F", QDir::toNativeSeparators(site.databaseDir));
    Connection connection(QStringLiteral("spoilt"));
    connection.setParams({"Server Name=" + site.serverId, "Database Name=DB2"});
    // Has to come before Open, since some cases replace the connection's probe and others change
    // the file. It runs a second time below on the program's connection, so a case must stand
    // being repeated.
    c.spoil(site, connection);
    try {
        connection.Open();
        ADD_FAILURE() << "opened a spoilt database";
    } catch (const DataAccessError &e) {
        EXPECT_TRUE(e.text().startsWith("Cannot open database \"DB2\": ")) << e.what();
    }
    // The exception's text begins with a fixed prefix, while openFailure gives the bare cause.
    EXPECT_EQ(connection.openFailure(), cause);
    EXPECT_FALSE(connection.Connected());

    // The windows' results line is the fixed one.
    ctx->conDestination.setWritableProbe([](const QString &) { return true; });
    c.spoil(site, ctx->conDestination);
    ConnectDatabase(*ctx, "DB2");
    EXPECT_EQ(ui.lastResult(), "ERROR: Connectiong to DB2");
    EXPECT_EQ(ctx->conDestination.openFailure(), cause);

    // A later open that succeeds forgets the cause.
    ctx->conDestination.setWritableProbe([](const QString &) { return true; });
    // DB2 is still spoilt, so DB1 is opened. The probe was reset just before, because the one that
    // refuses the folder would refuse DB1 as well.
    ConnectDatabase(*ctx, "DB1");
    EXPECT_TRUE(ctx->conDestination.Connected());
    EXPECT_EQ(ctx->conDestination.openFailure(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OpenFailureTest,
    ::testing::Values(
        OpenCase{"FileMissing", [](const demo::Site &s, Connection &) { QFile::remove(s.databaseFile("DB2")); },
                 "the database file \"%D\" does not exist"},
        OpenCase{"FolderNotWritable",
                 [](const demo::Site &s, Connection &c) {
                     // The folder is copied into the probe, which the connection keeps after this
                     // function has returned. It refuses the folder alone, so the file's own check
                     // cannot be the cause.
                     c.setWritableProbe([folder = s.databaseDir](const QString &path) { return path != folder; });
                 },
                 "the folder \"%F\" cannot be written, and the database needs its -wal and -shm files there"},
        OpenCase{"FileNotWritable",
                 [](const demo::Site &s, Connection &c) {
                     c.setWritableProbe([file = s.databaseFile("DB2")](const QString &path) { return path != file; });
                 },
                 "the database file \"%D\" cannot be written"},
        OpenCase{"NotADatabase",
                 [](const demo::Site &s, Connection &) {
                     QFile file(s.databaseFile("DB2"));
                     ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                     // The content must not be empty: SQLite takes a file of no bytes for a new,
                     // empty database, while these bytes lack the header it looks for.
                     file.write(QByteArray(4096, 'x'));
                 },
                 "\"%D\" is not a database file"}),
    caseName);

struct ServerRefusal {
    const char *label;
    QString errorText;
    QString cause;
};
void PrintTo(const ServerRefusal &c, std::ostream *os)
{
    *os << c.label;
}

// Needs no site or connection, since odbcOpenFailure only turns a driver's text into a cause.
class ServerRefusalTest : public ::testing::TestWithParam<ServerRefusal> {};

TEST_P(ServerRefusalTest, NamesTheCauseWithoutTheLogin)
{
    const QString cause = odbcOpenFailure("srv01", "DB1", GetParam().errorText);
    EXPECT_EQ(cause, GetParam().cause);
    // Some of the driver texts name the login, and it must not reach the cause.
    EXPECT_FALSE(cause.contains("tdxuser"));
}

// The texts overlap, so the order in which they are recognised matters. The one for a missing
// database also says that the login failed, and must still be put down to the database. The one
// for a refused login also says "Unable to connect", as the unreachable server's does, and must
// still be put down to the login.
INSTANTIATE_TEST_SUITE_P(
    Texts, ServerRefusalTest,
    ::testing::Values(
        ServerRefusal{"NoDriver", "[unixODBC][Driver Manager]Can't open lib 'FreeTDS' : file not found",
                      "no SQL Server ODBC driver is installed"},
        ServerRefusal{"LoginRefused", "[FreeTDS][SQL Server]Login failed for user 'tdxuser'. QODBC: Unable to connect",
                      "the server \"srv01\" refused the login"},
        ServerRefusal{"NoSuchDatabase",
                      "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Cannot open database \"DB1\" requested "
                      "by the login. The login failed. [Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Login "
                      "failed for user 'tdxuser'.",
                      "the server \"srv01\" has no database \"DB1\" this login may open"},
        ServerRefusal{"Unreachable",
                      "[FreeTDS][SQL Server]Unable to connect: Adaptor Server is unavailable or does not exist",
                      "the server \"srv01\" could not be reached"}),
    caseName);

} // namespace

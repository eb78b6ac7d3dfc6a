// Faults in the middle of the install run on the demo site: the database
// going away or refusing a statement, a document copy or the disk failing,
// the credentials file unreadable. Whatever fails, no template is lost, no
// document the database names is cut, and the caller learns what failed.
#include "DemoFixture.h"

#include "data/StagingTables.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"

#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>

namespace {

enum class Fault { RefuseStatement, LoseConnection, EngineRollsBack, FailCopy, DiskFull, UnreadableCredentials };

// What SQLite does on a full disk, an I/O error or a busy database: it rolls
// the whole transaction back, and then the statement fails.
[[noreturn]] void rollBackAndFail(Connection &connection)
{
    QSqlQuery(connection.database()).exec(QStringLiteral("ROLLBACK"));
    throw DataAccessError(QStringLiteral("database or disk is full"));
}

struct FaultCase {
    const char *label;
    Fault fault;
    QString after;     // the statement from which on the hook counts, or empty
    QString statement; // the statement the hook acts on, by its start
    int occurrence;    // its nth run, or the nth document copy
    QString error;     // part of the error the caller receives
    QString result;    // a results line the run shows, or empty
    bool replaced;     // Letter to Client ends as the new template, else as the old ones
};
void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.label;
}

// The sample package's templates, in the order they install, with their merge fields.
const QList<std::pair<QString, QStringList>> kPackage{
    {"Letter to Executor", {"Deceased Name", "Executor Name"}},
    {"Application for Probate", {"Date of Death", "Deceased Name"}},
    {"Letter to Client", {"Client's Name"}},
    {"Schedule of Assets", {"Estate Value"}},
};

class FaultTest : public DemoFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        connectQuietly("DB1");
        const QString family = templateId("Letter to Client", "FAM");
        const QString conveyancing = templateId("Letter to Client", "CONV");
        ASSERT_FALSE(family.isEmpty() || conveyancing.isEmpty());
        replacedIds = family + ", " + conveyancing;
    }

    // The replaced templates, both named Letter to Client.
    QStringList oldRows()
    {
        return rows("SELECT * FROM dcTemplates WHERE IDSEQ IN (" + replacedIds + ") ORDER BY IDSEQ");
    }
    QStringList fieldsOf(const QString &ids)
    {
        return rows("SELECT dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME FROM "
                    "dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (" +
                    ids + ") ORDER BY dcTemplates_IDSEQ, MERGE_NAME");
    }
    QStringList linksOf(const QString &ids)
    {
        return rows("SELECT * FROM ProfTemplates WHERE IDSEQ IN (" + ids + ") ORDER BY IDSEQ, PROF_TYPE");
    }
    QString document(const QString &docPath) const { return site.docRoot + nativePath(docPath); }
    QString packageDocument(const QString &name) const
    {
        const QString extension = name == "Schedule of Assets" ? "xls" : "doc";
        return dataFolder() + "/Templates/PROB/" + name + "." + extension;
    }
    QMap<QString, QByteArray> store()
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(site.docRoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, readFile(path));
        }
        return files;
    }

    void inject(const FaultCase &c)
    {
        switch (c.fault) {
        case Fault::RefuseStatement:
        case Fault::LoseConnection:
        case Fault::EngineRollsBack:
            ctx->conDestination.setStatementHook(
                [this, c, armed = c.after.isEmpty(), seen = 0](const QString &sql) mutable {
                    armed = armed || sendsStatement(sql, c.after);
                    if (!armed || !sendsStatement(sql, c.statement) || ++seen != c.occurrence)
                        return;
                    if (c.fault == Fault::RefuseStatement)
                        throw DataAccessError(QStringLiteral("The statement was refused by the server."));
                    if (c.fault == Fault::EngineRollsBack)
                        rollBackAndFail(ctx->conDestination);
                    ctx->conDestination.Close();
                });
            break;
        case Fault::FailCopy:
            fs.failCopyAt = c.occurrence;
            break;
        case Fault::DiskFull:
            fs.spaceLeft = 0;
            break;
        case Fault::UnreadableCredentials:
            fs.unreadable = "tandrix.dat";
            // The user picks the target database again; that connect reads the credentials.
            ChangeDatabase(*ctx, "DB1");
            break;
        }
    }

    QString replacedIds; // "a, b": the IDSEQs of the two Letter to Client templates
};

TEST_P(FaultTest, LosesNoTemplateAndSaysWhatFailed)
{
    const FaultCase &c = GetParam();
    ui.answers = {Ui::Answer::Yes}; // replace Letter to Client
    const QStringList rowsBefore = oldRows();
    const QStringList fieldsBefore = fieldsOf(replacedIds);
    const QStringList linksBefore = linksOf(replacedIds);
    const QMap<QString, QByteArray> storeBefore = store();
    inject(c);

    QString error;
    try {
        u_DocImport::installPackage(*ctx);
        ADD_FAILURE() << "the run ended without an error";
    } catch (const SilentAbort &) {
        ADD_FAILURE() << "a silent abort tells the user nothing";
    } catch (const Error &e) {
        error = e.text();
    }

    EXPECT_TRUE(error.contains(c.error)) << qPrintable(error);
    if (!c.result.isEmpty()) {
        EXPECT_TRUE(ui.results.contains(c.result)) << qPrintable(ui.results.join('\n'));
    }
    EXPECT_FALSE(ui.results.contains("Import Complete."));
    EXPECT_TRUE(ui.log.filter("inform: ").isEmpty());

    // Look at what is left with every fault gone.
    ctx->conDestination.setStatementHook({});
    fs.active = false;
    if (!ctx->conDestination.Connected())
        connect("DB1");

    // Letter to Client: the old templates whole, or the new one whole.
    const QString newId = templateId("Letter to Client", "PROB");
    if (c.replaced) {
        ASSERT_FALSE(newId.isEmpty());
        EXPECT_EQ(oldRows(), QStringList());
        EXPECT_EQ(fieldsOf(replacedIds), QStringList());
        EXPECT_EQ(linksOf(newId), QStringList{"FAMILY|" + newId + "|10"});
    } else {
        EXPECT_EQ(newId, QString());
        EXPECT_EQ(oldRows(), rowsBefore);
        EXPECT_EQ(fieldsOf(replacedIds), fieldsBefore);
        for (const QString &row : rowsBefore) {
            const QString file = document(row.section('|', 7, 7));
            EXPECT_EQ(readFile(file), storeBefore.value(file)) << qPrintable(file);
            EXPECT_TRUE(storeBefore.contains(file)) << qPrintable(file);
        }
    }
    EXPECT_EQ(linksOf(replacedIds), linksBefore);

    // Each template of the package that is installed is whole.
    for (const auto &[name, fields] : kPackage) {
        const QString row =
            value("SELECT IDSEQ, DOC_PATH FROM dcTemplates WHERE MATT_TYPE = 'PROB' AND NAME = " + QuotedStr(name));
        if (row.isEmpty())
            continue;
        SCOPED_TRACE(name.toStdString());
        const QString id = row.section('|', 0, 0);
        EXPECT_EQ(rows("SELECT MERGE_NAME FROM dcTemplateMergeFields WHERE dcTemplates_IDSEQ = " + id +
                       " ORDER BY MERGE_NAME"),
                  fields);
        EXPECT_EQ(readFile(document(row.section('|', 1))), readFile(packageDocument(name)));
    }

    // Every file the database names is whole, old or new; and every file that
    // came into the store is one the database names.
    QSet<QString> named;
    for (const QString &docPath : rows("SELECT DOC_PATH FROM dcTemplates WHERE DOC_PATH <> ''"))
        named.insert(document(docPath));
    const QMap<QString, QByteArray> storeAfter = store();
    for (auto it = storeAfter.cbegin(); it != storeAfter.cend(); ++it) {
        if (storeBefore.contains(it.key())) {
            EXPECT_EQ(it.value(), storeBefore.value(it.key())) << qPrintable(it.key());
        } else {
            EXPECT_TRUE(named.contains(it.key())) << "a file no template names: " << qPrintable(it.key());
        }
    }
}

const QString kReplace = QStringLiteral("DELETE FROM dcTemplates WHERE");

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"ConnectionLostInTheReplace", Fault::LoseConnection, "", kReplace, 1, "Not connected to a database.",
                  "", false},
        FaultCase{"ConnectionLostAtTheReplacesCommit", Fault::LoseConnection, kReplace, "COMMIT", 1,
                  "Not connected to a database.", "", false},
        FaultCase{"ConnectionLostAfterTheReplace", Fault::LoseConnection, kReplace, "COMMIT", 2,
                  "Not connected to a database.", "", true},
        FaultCase{"ConnectionLostWhileStaging", Fault::LoseConnection, "",
                  "INSERT INTO [_DOCIMPTEMP_dcTemplateMergeFields]", 1, "Not connected to a database.",
                  "ERROR: Insert dcTemplateMergeFields record to temporary table.", false},
        FaultCase{"RefusedHalfWayThroughTheReplace", Fault::RefuseStatement, kReplace,
                  "INSERT INTO dcTemplateMergeFields (", 1, "The statement was refused by the server.", "", false},
        FaultCase{"EngineEndedTheReplacesTransaction", Fault::EngineRollsBack, kReplace,
                  "INSERT INTO dcTemplateMergeFields (", 1,
                  "Letter to Client was not installed: the database ended the transaction of its install (database "
                  "or disk is full), so nothing of it was kept, and the templates it was to replace are unchanged.",
                  "", false},
        FaultCase{"CopyOfTheReplacementFails", Fault::FailCopy, "", "", 3, "Input/output error", "", false},
        FaultCase{"DiskFull", Fault::DiskFull, "", "", 0, "No space left on device", "", false},
        FaultCase{"CredentialsUnreadable", Fault::UnreadableCredentials, "", "", 0, "Not connected to a database.",
                  "ERROR: Connectiong to DB1", false}),
    caseName);

// A list file's staging is one transaction. When the engine ends it after a
// failed row, the rows before went with it, and the rows after would be kept
// on their own by the final commit: the step stops and says so.
struct EndedStagingCase {
    const char *label;
    QString statement; // the staging insert, by its start
    int row;           // the insert that fails, and the first row it held
    QString error;
    QString failureText;  // the results line of the failed row
    QString claim;        // how the step's results line claims a staged row
    QString stagingTable; // left empty
};
void PrintTo(const EndedStagingCase &c, std::ostream *os)
{
    *os << c.label;
}

class EndedStagingTest : public DemoFixture, public ::testing::WithParamInterface<EndedStagingCase> {};

TEST_P(EndedStagingTest, StopsAndKeepsNoRow)
{
    const EndedStagingCase &c = GetParam();
    connectQuietly("DB1");
    const QString templatesBefore = value("SELECT COUNT(*) FROM dcTemplates");
    ctx->conDestination.setStatementHook([this, c, seen = 0](const QString &sql) mutable {
        if (sql.startsWith(c.statement) && ++seen == c.row)
            rollBackAndFail(ctx->conDestination);
    });

    QString error;
    try {
        u_DocImport::installPackage(*ctx);
        ADD_FAILURE() << "the run ended without an error";
    } catch (const Error &e) {
        error = e.text();
    }
    ctx->conDestination.setStatementHook({});

    EXPECT_EQ(error, c.error);
    const qsizetype failed = ui.results.indexOf(c.failureText);
    ASSERT_GE(failed, 0) << qPrintable(ui.results.join('\n'));
    for (const QString &later : ui.results.mid(failed + 1)) {
        EXPECT_FALSE(later.startsWith(c.claim)) << qPrintable(later);
        EXPECT_FALSE(later.contains("import complete")) << qPrintable(later);
    }
    EXPECT_FALSE(ui.results.contains("Import Complete."));
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + c.stagingTable), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates"), templatesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Staging, EndedStagingTest,
    ::testing::Values(
        EndedStagingCase{"TemplateList", "INSERT INTO [_DOCIMPTEMP_dcTemplates]", 1,
                         "No row of Data\\dcTemplates.csv was kept: the database ended the staging transaction at "
                         "row 1 (database or disk is full), undoing the rows before it, and the rows after it were "
                         "not read.",
                         "ERROR: Insert dcTemplates record to temporary table.",
                         "Inserting to temp table: ", "_DOCIMPTEMP_dcTemplates"},
        EndedStagingCase{"MergeFields", "INSERT INTO [_DOCIMPTEMP_dcTemplateMergeFields]", 1,
                         "No row of Data\\dcTemplateMergeFields.csv was kept: the database ended the staging "
                         "transaction at row 1 (database or disk is full), undoing the rows before it, and the rows "
                         "after it were not read.",
                         "ERROR: Insert dcTemplateMergeFields record to temporary table.", "Inserted temp Merge Field ",
                         "_DOCIMPTEMP_dcTemplateMergeFields"}),
    caseName);

} // namespace

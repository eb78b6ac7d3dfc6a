// The audit log on the demo site: after runs with every kind of action its
// lines parse and agree with the database and the disk; a log that cannot be
// written does not stop a run; the password never reaches it.
#include "DemoFixture.h"

#include "convert/u_TemplatePathConvert.h"
#include "data/PackageFormat.h"
#include "export/ExportTemplates.h"
#include "export/TemplateSelectorModel.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/records/AuditLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the log from outside: a test does its work through the program's own calls, then lines()
// or runOf() reads the file back and templateRow() asks the database whether the ids in a line are
// true.
class AuditLogTest : public DemoFixture {
protected:
    void SetUp() override
    {
        // The base builds the demo site before the connection to DB1 is made. runOf() later
        // expects "DB1" as the database of the lines it returns.
        DemoFixture::SetUp();
        connectQuietly("DB1");
    }

    QString logFile() const { return programFolder() + "/Logs/tandrix-importer.log"; }

    // Every line of the log as an object; a line that does not parse fails.
    QList<QJsonObject> lines()
    {
        QList<QJsonObject> objects;
        for (const QByteArray &line : readFile(logFile()).split('\n')) {
            // The split leaves an empty piece after the last newline, which is no line of the log.
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            // An expectation that stops the test cannot be used here, because the method returns a
            // value. A bad line is therefore reported and still added as an empty object, so sizes
            // keep matching the number of lines.
            EXPECT_TRUE(document.isObject()) << error.errorString().toStdString() << ": " << line.toStdString();
            objects << document.object();
        }
        return objects;
    }

    // The lines of one operation, checked for what every line carries; the
    // run's own line comes last.
    QList<QJsonObject> runOf(const QString &operation)
    {
        // Picks by operation and not by run id. A test that runs the same operation twice before
        // calling this would get both runs mixed and fail the run check below.
        QList<QJsonObject> run;
        for (const QJsonObject &line : lines()) {
            if (line["operation"].toString() == operation)
                run << line;
        }
        EXPECT_FALSE(run.isEmpty()) << operation.toStdString();
        for (const QJsonObject &line : run) {
            const QDateTime time = QDateTime::fromString(line["time"].toString(), Qt::ISODateWithMs);
            EXPECT_TRUE(time.isValid()) << line["time"].toString().toStdString();
            // Parsing alone would also accept a time ending in "Z" or without an offset. The
            // pattern asks for three digits of milliseconds and a numeric offset, as in
            // "T09:30:00.000+11:00".
            EXPECT_TRUE(QRegularExpression("T\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$")
                            .match(line["time"].toString())
                            .hasMatch())
                << line["time"].toString().toStdString();
            EXPECT_FALSE(line["user"].toString().isEmpty());
            EXPECT_TRUE(line.contains("machine"));
            EXPECT_EQ(line["database"].toString(), "DB1");
            EXPECT_EQ(line["run"].toString(), run.first()["run"].toString());
        }
        EXPECT_EQ(run.last()["record"].toString(), "run");
        // The run's counts are its rows.
        QJsonObject counts;
        // The last line is the run's own and is left out of the count. An action not met before
        // reads as 0, so two inserted rows and one kept give {"inserted": 2, "kept": 1}. The
        // comparison is of whole objects, so an action without rows must be absent from the run's
        // counts, not listed as 0.
        for (const QJsonObject &line : run.mid(0, run.size() - 1)) {
            EXPECT_EQ(line["record"].toString(), "row");
            const QString action = line["action"].toString();
            counts[action] = counts[action].toInt() + 1;
        }
        EXPECT_EQ(run.last()["counts"].toObject(), counts);
        return run;
    }

    // The template row a line names, as "NAME|MATT_TYPE|DOC_PATH".
    QString templateRow(const QJsonValue &id)
    {
        // An id that is no longer in the table gives an empty text, which the tests use to see
        // that a row is gone.
        return value("SELECT NAME, MATT_TYPE, DOC_PATH FROM dcTemplates WHERE IDSEQ = " + QString::number(id.toInt()));
    }
};

TEST_F(AuditLogTest, InstallLinesAgreeWithTheDatabase)
{
    // Adds the rows that end as kept (File Note), refused (Hostile, whose path climbs out with
    // "..") and document missing (Missing Doc). The package's present content is read before the
    // file is written again, so its own rows stay in front of the added ones.
    writeDataFile("dcTemplates.csv",
                  readFile(dataFolder() + "/dcTemplates.csv") +
                      "\"105\",\"Memo\",\"File Note\",\"0\",\"1\",,\"PROB\",\"\\Data\\Templates\\PROB\\Letter to "
                      "Client.doc\",\"doc\",\"105\",\"0\",\"0\"\r\n"
                      "\"106\",\"Letter\",\"Hostile\",\"1\",\"0\",,\"PROB\",\"\\Data\\..\\..\\secret.doc\",\"doc\","
                      "\"106\",\"0\",\"0\"\r\n"
                      "\"107\",\"Letter\",\"Missing Doc\",\"1\",\"0\",,\"PROB\",\"\\Data\\Templates\\PROB\\Missing "
                      "Doc.doc\",\"doc\",\"107\",\"0\",\"0\"\r\n");
    // Letter to Client replaces the FAM and CONV ones; File Note of LIT is kept.
    ui.answers = {Ui::Answer::Yes, Ui::Answer::No};
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    const QList<QJsonObject> run = runOf("install");
    // Names are collected in the order of the log, so the list comparisons at the end check the
    // order of the rows as well as their number.
    QMap<QString, QStringList> byAction;
    for (const QJsonObject &line : run.mid(0, run.size() - 1)) {
        const QString action = line["action"].toString();
        const QString name = line["template"].toString();
        SCOPED_TRACE((action + ": " + name).toStdString());
        byAction[action] << line["table"].toString() + ":" + name;
        // The ids of the other tables would look up an unrelated row in dcTemplates, so those
        // lines are checked by name alone.
        if (line["table"].toString() != "dcTemplates")
            continue;
        // These three actions leave a new row behind. A missing document does not stop its row
        // from being inserted; it shows only in the file not being there.
        if (action == "inserted" || action == "replaced" || action == "document missing") {
            EXPECT_EQ(templateRow(line["newIdseq"]),
                      name + "|" + line["matterType"].toString() + "|" + line["newDocPath"].toString());
            EXPECT_EQ(QFile::exists(site.docRoot + nativePath(line["newDocPath"].toString())),
                      action != "document missing");
        }
        // A kept template's old row must still be there under the same name, while a replaced
        // one's must be gone. A line without old ids has an empty array and skips the loop.
        for (const QJsonValue &old : line["oldIdseq"].toArray())
            EXPECT_EQ(templateRow(old).section('|', 0, 0), action == "kept" ? name : QString());
        if (action == "replaced") {
            // One line stands for both rows it replaced, hence two old ids. The backup copy of
            // dcTemplates.csv holds two lines to match, and the run's own line names the same
            // backup folder.
            EXPECT_EQ(line["oldIdseq"].toArray(), QJsonArray({1, 6}));
            EXPECT_EQ(packageLines(readFile(line["backup"].toString() + "/dcTemplates.csv")).size(), 2);
            EXPECT_EQ(run.last()["backup"], line["backup"]);
        }
        if (action == "refused") {
            // Nothing of a refused template may reach the table, so the search is by name; there
            // is no new id to look up.
            EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE NAME = " + QuotedStr(name)), "0");
        }
    }
    EXPECT_EQ(
        byAction["inserted"],
        QStringList({"MatterUDFTemplate:Probate UDF", "FileCalcLabel:Probate Calc", "dcTemplates:Letter to Executor",
                     "dcTemplates:Application for Probate", "dcTemplates:Schedule of Assets"}));
    EXPECT_EQ(byAction["replaced"], QStringList({"dcTemplates:Letter to Client"}));
    EXPECT_EQ(byAction["kept"], QStringList({"dcTemplates:File Note"}));
    EXPECT_EQ(byAction["refused"], QStringList({"dcTemplates:Hostile"}));
    EXPECT_EQ(byAction["document missing"], QStringList({"dcTemplates:Missing Doc"}));
    EXPECT_EQ(run.last()["outcome"].toString(), "completed");
}

TEST_F(AuditLogTest, ExportAndConversionLinesAgreeWithTheDisk)
{
    // Consent Orders has lost its document.
    QFile::remove(site.docRoot + "/DB1/2024/3/Templates/3.docx");
    TemplateSelectorModel selector(ctx->conDestination);
    // Opening on FAM, ticking everything and then running, in this order, produces the three lines
    // checked below.
    EXPECT_SQL_OK(ExportTemplates::openingWork(*ctx, selector, "FAM"));
    EXPECT_SQL_OK(ExportTemplates::setAllTicks(*ctx, selector, true));
    EXPECT_SQL_OK(ExportTemplates::exportRun(*ctx, selector, {}, {}));

    QStringList exported;
    const QList<QJsonObject> exportRun = runOf("export");
    for (const QJsonObject &line : exportRun.mid(0, exportRun.size() - 1)) {
        const QString name = line["template"].toString();
        exported << line["action"].toString() + ": " + name;
        // An export line carries the single id of its template. The section from field 2 runs to
        // the end of the text, so the path comes out whole.
        EXPECT_EQ(line["oldDocPath"].toArray().first().toString(),
                  templateRow(line["oldIdseq"].toArray().first()).section('|', 2));
        if (line["action"].toString() == "exported") {
            // An exported document lies under the program folder, whereas the new paths of install
            // and convert lines are looked up under the document root.
            EXPECT_TRUE(QFile::exists(programFolder() + nativePath(line["newDocPath"].toString())))
                << name.toStdString();
        }
    }
    // Sorted so that the order in which templates are exported does not matter here.
    exported.sort();
    EXPECT_EQ(exported,
              QStringList({"document missing: Consent Orders", "exported: Affidavit", "exported: Letter to Client"}));

    // Goes into the same log after the export. Selecting by operation keeps the export's lines out
    // of this check.
    EXPECT_SQL_OK(u_TemplatePathConvert::ConvertDocPaths(*ctx, "DB1"));
    QStringList converted;
    const QList<QJsonObject> convertRun = runOf("convert");
    for (const QJsonObject &line : convertRun.mid(0, convertRun.size() - 1)) {
        const QString name = line["template"].toString();
        const QString action = line["action"].toString();
        converted << action + ": " + name;
        // A conversion rewrites the path of the row it finds, so the old and the new id are the
        // same.
        EXPECT_EQ(line["newIdseq"].toInt(), line["oldIdseq"].toArray().first().toInt());
        EXPECT_EQ(templateRow(line["newIdseq"]),
                  name + "|" + line["matterType"].toString() + "|" + line["newDocPath"].toString());
        // Holds in both directions: a moved document is at its new path, and with another action
        // no file may be there. A template already in place would fail this if it had a line.
        EXPECT_EQ(QFile::exists(site.docRoot + nativePath(line["newDocPath"].toString())), action == "moved")
            << name.toStdString();
    }
    // The eight templates add up as two in place without a line, five moved, and one whose
    // document was removed above.
    EXPECT_EQ(converted.filter("document missing: ").size(), 1);
    // Of the eight, Letter to Client and Affidavit of FAM are in place already.
    EXPECT_EQ(converted.filter("moved: ").size(), 5);
    EXPECT_EQ(convertRun.last()["outcome"].toString(), "completed");
}

TEST_F(AuditLogTest, ALogThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn)
{
    fs.failWrite = "Logs";
    // One answer is enough here: without the added File Note row, Letter to Client is the one
    // template that asks.
    ui.answers = {Ui::Answer::Yes};
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    // The run has several lines to write, so a single report shows that later failed writes are
    // not reported again.
    EXPECT_EQ(ui.results.filter("The audit log could not be written: ").size(), 1);
    EXPECT_EQ(ui.lastResult(), "Import Complete.");
    // Letter to Client and the three templates inserted without a question.
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE MATT_TYPE = 'PROB'"), "4");
    EXPECT_FALSE(QFile::exists(logFile()));
}

// Each line's time is the local time with its offset from UTC written out,
// UTC's too.
TEST_F(AuditLogTest, TimesCarryTheirOffset)
{
    // The offsets are in seconds: 11 * 3600 gives +11:00, and -(3 * 3600 + 1800) = -12600 gives
    // -03:30. The last case also checks the padding: year 987 becomes "0987" and 6 ms become
    // ".006".
    const struct {
        QDateTime time;
        const char *written;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 4), QTime(9, 30), QTimeZone(11 * 3600)), "2026-03-04T09:30:00.000+11:00"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), QTimeZone(-(3 * 3600 + 1800))),
         "2025-12-31T23:59:59.999-03:30"},
        {QDateTime(QDate(987, 1, 2), QTime(3, 4, 5, 6), QTimeZone::utc()), "0987-01-02T03:04:05.006+00:00"},
    };
    for (const auto &c : cases) {
        // The clock holds the case by reference, so the run has to be finished within the same
        // turn of the loop.
        ctx->records.now = [&] { return c.time; };
        // A run without rows still writes its own line, which makes one line per case.
        AuditRun(*ctx, QStringLiteral("convert")).finish();
    }

    const QList<QJsonObject> written = lines();
    // Stops here on a wrong count, since the loop below indexes the list.
    ASSERT_EQ(written.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(written.at(i)["time"].toString(), cases[i].written);
}

// The Logs folder removed while a run goes on: the next line makes it anew.
TEST_F(AuditLogTest, ALogFolderGoneMidRunIsMadeAgain)
{
    AuditRow row;
    row.name = QStringLiteral("Letter");
    row.action = QStringLiteral("moved");
    {
        AuditRun run(*ctx, QStringLiteral("convert"));
        // This line goes away with the folder, which is why the log ends with two lines and not
        // three.
        run.record(row);
        ASSERT_TRUE(QDir(programFolder() + "/Logs").removeRecursively());
        row.name = QStringLiteral("Memo");
        run.record(row);
        run.finish();
    }

    EXPECT_TRUE(ui.results.filter("The audit log could not be written").isEmpty()) << qPrintable(ui.results.join('\n'));
    const QList<QJsonObject> written = lines();
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.first()["template"].toString(), "Memo");
    EXPECT_EQ(written.last()["record"].toString(), "run");
}

struct BlockedLogCase {
    const char *label;
    bool linkedLogs; // Logs is a link to a folder elsewhere
    bool folder;     // a folder has the log's name; otherwise a FIFO
};
// GoogleTest finds this by argument lookup and shows the label in its messages instead of the
// bytes of the struct.
void PrintTo(const BlockedLogCase &c, std::ostream *os)
{
    *os << c.label;
}

// The fixture already derives from GoogleTest's Test class, so the parameter comes in through the
// interface alone; TestWithParam would bring in a second Test base.
class BlockedLogTest : public AuditLogTest, public ::testing::WithParamInterface<BlockedLogCase> {};

// Never waited on: reported once, naming where the log really is, and the
// run goes on.
TEST_P(BlockedLogTest, IsReportedOnceWhereItIs)
{
    const BlockedLogCase &c = GetParam();
    // The path is resolved on the parent folder, because Logs may not exist yet and a missing path
    // resolves to an empty text. With a link the expected path is the target, "bigdisk" under the
    // temporary folder, not the link's own name.
    const QString logs = QFileInfo(c.linkedLogs ? m_dir.path() : programFolder()).canonicalFilePath() +
                         (c.linkedLogs ? "/bigdisk" : "/Logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    if (c.linkedLogs) {
        ASSERT_TRUE(QFile::link(logs, programFolder() + "/Logs"));
    }
    const QString log = logs + "/tandrix-importer.log";
    if (c.folder) {
        ASSERT_TRUE(QDir().mkdir(log));
    } else {
        ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    }
    // A reader, so that even an open that waits for one cannot hang the test.
    struct Reader {
        // A read-only open of a FIFO with O_NONBLOCK returns at once even without a writer. The
        // destructor closes it on an early return from the test too.
        int fd;
        ~Reader()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } reader{::open(QFile::encodeName(log).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};

    ui.answers = {Ui::Answer::Yes};
    EXPECT_SQL_OK(u_DocImport::installPackage(*ctx));

    // Comparing the whole list checks the number of reports and their text together, with the
    // resolved path in the message.
    EXPECT_EQ(
        ui.results.filter("The audit log could not be written: "),
        QStringList{"The audit log could not be written: Cannot write file \"" + log + "\": it is not a regular file"});
    EXPECT_EQ(ui.lastResult(), "Import Complete.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM dcTemplates WHERE MATT_TYPE = 'PROB'"), "4");
}

INSTANTIATE_TEST_SUITE_P(Logs, BlockedLogTest,
                         ::testing::Values(BlockedLogCase{"Fifo", false, false}, BlockedLogCase{"Folder", false, true},
                                           BlockedLogCase{"FifoInALinkedFolder", true, false}),
                         caseName);

TEST_F(AuditLogTest, NeverHoldsThePassword)
{
    // An empty password would be found in any text, and the last check would then say nothing.
    const QString password = ctx->site.login.Password;
    ASSERT_FALSE(password.isEmpty());
    // A server that repeats the login in its message.
    ctx->conDestination.setStatementHook([&](const QString &sql) {
        // The prefix matches the inserts into the real table; those into _DOCIMPTEMP_dcTemplates
        // start differently and pass, so the run gets as far as installing.
        if (sql.startsWith("INSERT INTO dcTemplates "))
            throw DataAccessError("Login failed: password '" + password + "' refused");
    });
    ui.answers = {Ui::Answer::Yes};
    // The error still reaches the caller, after the log has received the run's closing line.
    EXPECT_THROW(u_DocImport::installPackage(*ctx), DataAccessError);
    // The hook refers to the local password, so it is taken off before that goes out of scope.
    ctx->conDestination.setStatementHook({});

    const QList<QJsonObject> run = runOf("install");
    EXPECT_EQ(run.last()["outcome"].toString(), "failed");
    EXPECT_EQ(run.last()["detail"].toString(), "Login failed: password '***' refused");
    // Searches the raw bytes of the whole file, so a password in a field other than the detail
    // would be found as well.
    EXPECT_FALSE(readFile(logFile()).contains(password.toUtf8()));
}

} // namespace

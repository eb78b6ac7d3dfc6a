// An install then its undo: the practice database (every table, row and
// column, NULL and the type of each value included) and the document store
// come back exactly as they were, however hard the values, however the run
// or the undo was killed.
#include "DemoFixture.h"

#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "import/UndoRun.h"
#include "import/u_DocImport.h"
#include "site/Errors.h"
#include "site/lib_DBConnect.h"
#include "site/lib_General.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A template of a package: its key, type, name, and document.
struct PackageTemplate {
    // Serves as the first and tenth fields of the template's row in dcTemplates.csv, as the first
    // and last of its merge field row, and as the number in the document's file name, so two
    // templates of one package need different keys.
    int key;
    QString type;
    QString name;
    QByteArray document;
};

// A demo site, one database of it, and a package beside the program; each
// start is a new context that connects as the program does.
struct UndoSite {
    // Declared first so that it is destroyed last: the context below lives in files under this
    // folder, and members are destroyed in reverse order.
    QTemporaryDir dir;
    demo::Site site;
    YesToAllUi ui;
    FixedRegistry registry;
    // The kill tests set killAt and killAfter here. The context is built on this object, so it has
    // to outlive ctx and stays the same across start().
    FaultyFileSystem fs;
    std::unique_ptr<Context> ctx;
    QString database;

    // The order matters: the registry gets its path from the finished site before start() builds a
    // context on that registry.
    explicit UndoSite(const QString &db) : database(db)
    {
        ensureApplication();
        site = demo::makeSite(dir.path() + QStringLiteral("/site"));
        registry.wsControlPath = site.workstationDir;
        start();
    }

    QString program() const { return dir.path() + QStringLiteral("/program"); }
    QString data() const { return program() + QStringLiteral("/Data"); }

    // Also stands for a restart of the program after a kill: the kill tests call it to drop the
    // old context and connect anew.
    void start()
    {
        // Without this reset the assignment below would build the new context while the old one
        // still existed.
        ctx.reset();
        ctx = std::make_unique<Context>(ui, registry, fs, program());
        ctx->CurrentDatabase = database;
        ConnectDatabase(*ctx, database);
        stagingTables(*ctx, QStringLiteral("create"));
    }

    void run(const QString &statement) { RunSQL(*ctx, statement); }

    // Makes the parent folders and replaces what an existing file holds. A failed open fails the
    // test but returns only from this function, so the caller carries on.
    void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(bytes);
    }

    // Writes the package under program(), outside the store folder that state() reads. The UDF and
    // calc files exist only when their rows are given. Nothing here doubles quotes, so types and
    // names must hold no double quote.
    void writePackage(const QString &matterType, const QList<PackageTemplate> &templates, const QByteArray &udf = {},
                      const QByteArray &calc = {})
    {
        // Clears the files of an earlier package, so that an optional CSV that is not written this
        // time cannot linger.
        QDir(data()).removeRecursively();
        writeFile(data() + "/MattType.txt", matterType.toLatin1() + "\r\nFrom the package\r\n");
        QByteArray list;
        QByteArray fields;
        for (const PackageTemplate &t : templates) {
            const QByteArray key = QByteArray::number(t.key);
            const QByteArray file = "T" + key + ".doc";
            // Key 11 of the first case gives "11","Probate Form","Letter to
            // Client","1","0",,"EST","\Data\Templates\T11.doc","doc","11","0","0". The sixth field
            // is empty without quotes.
            list += "\"" + key + "\",\"" + t.type.toLatin1() + "\",\"" + t.name.toLatin1() + "\",\"1\",\"0\",,\"" +
                    matterType.toLatin1() + "\",\"\\Data\\Templates\\" + file + "\",\"doc\",\"" + key +
                    "\",\"0\",\"0\"\r\n";
            fields += "\"" + key + "\",\"Executor Name\",\"Contacts\",\"Executor\",\"FULL_NAME\",,\"" + key + "\"\r\n";
            writeFile(data() + "/Templates/" + file, t.document);
        }
        writeFile(data() + "/dcTemplates.csv", list);
        writeFile(data() + "/dcTemplateMergeFields.csv", fields);
        if (!udf.isEmpty())
            writeFile(data() + "/MatterUDFTemplate.csv",
                      udfTemplateHeaderNames().join(',').toLatin1() + "\r\n" + udf + "\r\n");
        if (!calc.isEmpty())
            writeFile(data() + "/MatterCalcTemplate.csv",
                      calcTemplateColumns().join(", ").toLatin1() + "\r\n" + calc + "\r\n");
    }

    void install() { u_DocImport::installPackage(*ctx); }

    // Gives the ids as text, whatever the type or matter type of the template; an empty list means
    // that no row has the name.
    QStringList templatesNamed(const QString &name)
    {
        Query q(ctx->conDestination);
        openSQL(q, "SELECT IDSEQ FROM dcTemplates WHERE NAME = " + QuotedStr(name));
        QStringList ids;
        for (; !q.Eof(); q.Next())
            ids << q.FieldByName("IDSEQ").asString();
        return ids;
    }

    // An empty run picks the latest install of this database; a run named by an earlier outcome
    // picks exactly that one.
    Undo::UndoOutcome undo(const QString &run = {})
    {
        return Undo::undoInstall(*ctx, Undo::runFolder(*ctx, database, run));
    }

    // Every value of every practice table with its type, and every file of
    // the database's store with its bytes.
    QStringList state()
    {
        QStringList lines;
        const QSqlDatabase db = ctx->conDestination.database();
        QSqlQuery tables(db);
        // The backslash makes each underscore of _DOCIMPTEMP_ literal, as LIKE would otherwise
        // take it for any one character. Those tables are left out of the comparison, so rows left
        // in them do not count as a difference.
        tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT "
                    "LIKE '\\_DOCIMPTEMP\\_%' ESCAPE '\\'");
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            QSqlQuery rows(db);
            rows.exec(QStringLiteral("SELECT * FROM [%1]").arg(table));
            while (rows.next()) {
                QStringList values;
                for (int i = 0; i < rows.record().count(); ++i) {
                    const QVariant v = rows.value(i);
                    // The type name goes in front of the value, so a number that comes back as
                    // text shows up even when both print alike. NULL has no type prefix, which
                    // keeps it apart from an empty text, printed as "QString:".
                    values << rows.record().fieldName(i) + '=' +
                                  (v.isNull() ? QStringLiteral("NULL")
                                              : QString::fromLatin1(v.typeName()) + ':' + v.toString());
                }
                // A control character parts the values because the test data itself holds commas,
                // quotes and line breaks.
                lines << table + ' ' + values.join(QChar(0x1f));
            }
        }
        // Hidden entries are listed too, so a leftover file cannot escape the comparison.
        QDirIterator it(site.docRoot + '/' + database, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isDir()) {
                // Folders get lines of their own, so an empty folder left behind or wrongly
                // removed is a difference.
                lines << "folder " + path;
                continue;
            }
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            lines << "file " + path + ' ' + QString::fromLatin1(file.readAll().toHex());
        }
        // Neither a SELECT without ORDER BY nor the folder walk promises an order. Sorting makes
        // two snapshots comparable and keeps duplicates, so two equal rows still count as two.
        lines.sort();
        return lines;
    }
};

QString longName()
{
    return QString(255, QLatin1Char('L'));
}

struct UndoCase {
    const char *label;
    QString database;
    QStringList setup; // statements that give the site its hard values
    QString matterType;
    QList<PackageTemplate> templates;
    QByteArray udf = {};
    QByteArray calc = {};
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of UndoCase; a
// failure then shows the label instead of raw bytes.
void PrintTo(const UndoCase &c, std::ostream *os)
{
    *os << c.label;
}

// The first case is also the package of the plan, changed-template and kill tests, which expect
// its names and order, so a change to it reaches them too. In the long-name case templates 41 and
// 42 share one type and name, so the second meets what the first has just installed.
const QList<UndoCase> &undoCases()
{
    static const QList<UndoCase> cases{
        {"SameNameAcrossMatterTypes",
         "DB1",
         {},
         "EST",
         {{11, "Probate Form", "Letter to Client", "new letter"}, {12, "Letter", "Brand New", "brand new"}}},
        {"NullsQuotesCommasLineBreaksDeletedAndMergeId",
         "DB1",
         {"UPDATE dcTemplates SET MERGE_ID = 77, CHECKED = NULL, DELETED_TEMPLATE = 1, FAMLAW_FLAG = NULL, TX_MERGE "
          "= NULL WHERE NAME = 'Affidavit'",
          "UPDATE dcTemplateMergeFields SET FIELD_NAME = 'a,\"b\"' || char(13, 10) || 'c', AND_OR = NULL, merge_temp "
          "= NULL WHERE MERGE_NAME = 'Deponent'",
          "UPDATE MatterUDFTemplate SET UDF_Label_2 = 'Wife, \"the\"' || char(13, 10) || 'Applicant', UDF_Label_5 = ''",
          "UPDATE FileCalcLabel SET " + calcTemplateColumns().at(1) + " = 'pool, \"net\"' || char(10) || 'x'"},
         "FAM",
         {{21, "Court Form", "Affidavit", "new affidavit"}},
         "Family UDF,Applicant,Respondent",
         "Property Settlement,Combined pool"},
        {"DuplicatesOfOneNameAndType",
         "DB1",
         {"INSERT INTO dcTemplates (TYPE, NAME, [MERGE], GENERAL, MATT_TYPE, DOC_PATH, DOC_EXTENSION, doc_temp, "
          "FAMLAW_FLAG, TX_MERGE) VALUES ('Letter', 'Letter to Client', 1, 0, 'FAM', "
          "'\\DB1\\2024\\3\\Templates\\twin.doc', 'doc', NULL, 0, 0)"},
         "FAM",
         {{31, "Letter", "Letter to Client", "one letter"}}},
        {"LongNameReplacedTwiceInOneRun",
         "DB1",
         {"UPDATE dcTemplates SET NAME = '" + longName() + "' WHERE NAME = 'Consent Orders'"},
         "FAM",
         {{41, "Agreement", longName(), "first"}, {42, "Agreement", longName(), "second"}}},
        {"WithoutFamlawFlagAndNodeId",
         "DB3",
         {},
         "CONV",
         {{51, "Letter", "Standard Letter", "standard"}, {52, "Memo", "Added Memo", "memo"}}},
    };
    return cases;
}

class UndoCycleTest : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoCycleTest, PutsTheDatabaseAndTheStoreBackExactly)
{
    const UndoCase &c = GetParam();
    UndoSite site(c.database);
    // The hard values go in before the first snapshot, so they belong to the state that the undo
    // must restore.
    for (const QString &statement : c.setup)
        EXPECT_SQL_OK(site.run(statement));
    // Compares the text, not the pointers. The row that this case inserts points at twin.doc, so
    // the file has to be in the store as well.
    if (c.label == std::string("DuplicatesOfOneNameAndType"))
        site.writeFile(site.site.docRoot + "/DB1/2024/3/Templates/twin.doc", "twin");
    site.writePackage(c.matterType, c.templates, c.udf, c.calc);
    const QStringList before = site.state();

    EXPECT_SQL_OK(site.install());
    // Guards against an empty success: if the install changed nothing, the comparison after the
    // undo would pass without proving anything.
    ASSERT_NE(site.state(), before);
    Undo::UndoOutcome outcome;
    EXPECT_SQL_OK(outcome = site.undo());

    // Checked before the whole state because a row that was left carries its reason, which says
    // more than two differing snapshots.
    for (const Undo::UndoRow &row : outcome.rows)
        EXPECT_NE(row.action, Undo::UndoRow::Action::Left) << qPrintable(row.name + ": " + row.reason);
    EXPECT_EQ(site.state(), before);
    // Undone once: the second says by which run.
    site.ui.results.clear();
    try {
        // The run is named on purpose. With an empty run the undo would look for the latest
        // install left and fail with the other message, the one undoLatest() accepts.
        site.undo(outcome.run);
        ADD_FAILURE() << "a second undo ran";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("was undone on")) << qPrintable(e.text());
    }
}

INSTANTIATE_TEST_SUITE_P(HardValues, UndoCycleTest, ::testing::ValuesIn(undoCases()), caseName);

TEST(UndoTest, PlanShowsEachTemplateAndWritesNothing)
{
    UndoSite site("DB1");
    site.writePackage("EST", undoCases().first().templates);
    EXPECT_SQL_OK(site.install());
    // Taken after the install, not before it: the plan must leave the installed state alone.
    const QStringList installed = site.state();

    Undo::UndoOutcome plan;
    EXPECT_SQL_OK(plan = Undo::planUndo(*site.ctx, Undo::runFolder(*site.ctx, "DB1", {})));
    EXPECT_EQ(site.state(), installed);
    QStringList rows;
    for (const Undo::UndoRow &row : plan.rows)
        rows << Undo::actionText(row.action) + ' ' + row.table + ' ' + row.name;
    // Templates come in reverse of the package's order: Brand New, key 12, before Letter to
    // Client, key 11. The added contact type and document type follow them.
    EXPECT_EQ(rows, QStringList({"removed dcTemplates Brand New", "put back dcTemplates Letter to Client",
                                 "removed tpType Executor", "removed dcTypes Probate Form"}));
    const Undo::UndoRow &putBack = plan.rows.at(1);
    // One installed Letter to Client replaced two templates of that name, so putting it back
    // restores both ids.
    EXPECT_EQ(putBack.oldIds.size(), 2);
}

// A template changed since the install is left, with the templates it
// replaced; the rest is undone.
TEST(UndoTest, LeavesATemplateChangedSinceTheInstall)
{
    // Each pass has its own site, so exactly one kind of change, to the row or to the document, is
    // there for the undo to find.
    for (const bool rowChanged : {true, false}) {
        SCOPED_TRACE(rowChanged ? "row" : "document");
        UndoSite site("DB1");
        site.writePackage("EST", undoCases().first().templates);
        EXPECT_SQL_OK(site.install());
        Query q(site.ctx->conDestination);
        openSQL(q, "SELECT IDSEQ, DOC_PATH FROM dcTemplates WHERE NAME = 'Letter to Client'");
        ASSERT_EQ(q.RecordCount(), 1);
        // Kept to prove below that the row left is this very one and not an old template put back
        // under the same name.
        const int id = q.FieldByName("IDSEQ").asInteger();
        if (rowChanged)
            site.run(QStringLiteral("UPDATE dcTemplates SET GENERAL = 1 WHERE IDSEQ = %1").arg(id));
        else
            site.writeFile(nativePath(site.site.docRoot + q.FieldByName("DOC_PATH").asString()), "edited");

        Undo::UndoOutcome outcome;
        EXPECT_SQL_OK(outcome = site.undo());
        EXPECT_EQ(outcome.left, 1);
        ASSERT_FALSE(outcome.rows.isEmpty());
        // Index 1 because Brand New, installed last, comes first in the outcome.
        const Undo::UndoRow &left = outcome.rows.at(1);
        EXPECT_EQ(left.action, Undo::UndoRow::Action::Left);
        EXPECT_EQ(left.reason,
                  rowChanged ? "its row changed since the install" : "its document changed since the install");
        // A single id shows both halves of the rule: the changed template stays, and the two it
        // replaced are not put back beside it.
        EXPECT_EQ(site.templatesNamed("Letter to Client"), QStringList{QString::number(id)});
        EXPECT_TRUE(site.templatesNamed("Brand New").isEmpty());
    }
}

} // namespace

namespace {

// Runs the undo of the database's latest install; one already undone says so.
void undoLatest(UndoSite &site)
{
    // A rerun may find nothing to do, because the killed undo had already finished or the killed
    // install had recorded no run. That error is accepted; any other text fails the test.
    try {
        Undo::undoInstall(*site.ctx, Undo::runFolder(*site.ctx, site.database, {}));
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("is left to undo")) << qPrintable(e.text());
    }
}

} // namespace

// An undo killed at any moment (before or after any file operation or
// statement), then started again and run again, ends as one whole undo.
TEST(UndoKillTest, ARerunAfterAKillEndsAsOneWholeUndo)
{
    for (const bool after : {false, true}) {
        // Has no upper bound: killAt grows until a run ends before reaching it. If the undo took
        // 40 steps, passes 1 to 40 would be killed and pass 41 would run through and end the loop.
        for (int killAt = 1;; ++killAt) {
            SCOPED_TRACE(testing::Message() << (after ? "after " : "at ") << killAt);
            UndoSite site("DB1");
            site.writePackage("EST", undoCases().first().templates);
            const QStringList before = site.state();
            // Runs before the kill is armed, so only steps of the undo are counted.
            EXPECT_SQL_OK(site.install());
            site.fs.killAfter = after;
            const bool killed = runAndKillAt(site.fs, site.ctx->conDestination, killAt, [&site] { undoLatest(site); });
            // Disarms the kill, so the restart and the second undo run to their end.
            site.fs.killAt = 0;
            site.start();
            undoLatest(site);
            EXPECT_EQ(site.state(), before);
            // Tested after the comparison, so the pass without a kill is checked too; there the
            // second undo finds nothing left.
            if (!killed)
                break;
        }
    }
}

// An install killed at any moment, then started again and undone, leaves the
// site as it was before the install.
TEST(UndoKillTest, AnInstallKilledAnywhereIsUndoneExactly)
{
    // Grows like the loop above, but here the install is cut short. The last pass is a whole
    // install followed by a whole undo.
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(testing::Message() << "at " << killAt);
        UndoSite site("DB1");
        site.writePackage("EST", undoCases().first().templates);
        const QStringList before = site.state();
        const bool killed = runAndKillAt(site.fs, site.ctx->conDestination, killAt, [&site] { site.install(); });
        site.fs.killAt = 0;
        site.start();
        // A kill early enough leaves no run to undo, which undoLatest() accepts; the state must
        // still equal the one before the install.
        undoLatest(site);
        EXPECT_EQ(site.state(), before);
        if (!killed)
            break;
    }
}

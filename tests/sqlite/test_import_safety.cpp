/*
 * Runs the imports on files that are empty, unreadable, missing, malformed or full of SQL
 * fragments, and checks that the practice data stays as it was. Case tables pair a file with a
 * function that starts its import, and parameterised fixtures, built on one that connects quietly,
 * run the same steps for each case. The usual path is to take databaseFingerprint(), write the
 * file, run the import, then compare the messages and the fingerprint. Staged rows come and go
 * between the two fingerprints, so these tests rely on the fingerprint leaving the staging tables
 * out.
 */
#include "DemoFixture.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "import/u_UDFTemplate.h"
#include "import/u_dcTemplateMergeFields.h"
#include "import/u_dcTemplates.h"
#include "import/u_dcTypes.h"
#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/platform/Cp1252.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <functional>

namespace {

using ImportRun = std::function<void(Context &)>;

class ImportSafetyTest : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        connectQuietly();
    }

    // Removes rows that an import added, by a bound value.
    void removeRow(const QString &table, const QString &column, const QString &value)
    {
        // Table and column names cannot be bound, so they go into the text in brackets; the value
        // is bound, so its quotes need no escaping. A failed ASSERT leaves this helper only, and
        // the calling test goes on.
        QSqlQuery q(ctx->conDestination.database());
        ASSERT_TRUE(q.prepare(QStringLiteral("DELETE FROM [%1] WHERE [%2] = ?").arg(table, column)));
        q.addBindValue(value);
        ASSERT_TRUE(q.exec());
    }
};

// Every import, with the file it reads and its staging table.
struct ImportCase {
    const char *name;
    QString file;
    ImportRun run;
    QString staging;      // empty: the import has none
    QString stagingRow;   // an insert into it
    // Has a header row for some imports and is wholly empty for the two whose files start with
    // data.
    QByteArray emptyFile; // a file without data lines
    QStringList emptyResults;
};
void PrintTo(const ImportCase &c, std::ostream *os)
{
    *os << c.name;
}

const ImportCase kDcTypes{"dcTypes",
                          "dcTypes.csv",
                          [](Context &ctx) { u_dcTypes::ImportDcTypes(ctx, true); },
                          "_DOCIMPTEMP_dcTypes",
                          "INSERT INTO _DOCIMPTEMP_dcTypes (TYPE) VALUES ('left over')",
                          "TYPE\r\n",
                          {"Found: Data\\dcTypes.csv...", "dcTypes import complete... (0 rows)"}};
const ImportCase kUdf{"udf_templates",
                      "MatterUDFTemplate.csv",
                      [](Context &ctx) { u_UDFTemplate::ImportUDFTemplates(ctx, true); },
                      "_DOCIMPTEMP_MatterUDFTemplate",
                      "INSERT INTO _DOCIMPTEMP_MatterUDFTemplate (UDF_NAME) VALUES ('left over')",
                      "UDF_NAME,UDF_1\r\n",
                      {"Found: Data\\MatterUDFTemplate.csv...", "UDF Template import complete... (0 rows)"}};
// This import writes straight to FileCalcLabel and shows no Found line.
const ImportCase kCalc{"calc_templates",
                       "MatterCalcTemplate.csv",
                       [](Context &ctx) { u_UDFTemplate::ImportCalcTemplates(ctx); },
                       "",
                       "",
                       "TYPE, UDF_TEXT_01\r\n",
                       {"Calc Template import complete... (0 rows)"}};
const ImportCase kTemplates{
    "template_list",
    "dcTemplates.csv",
    [](Context &ctx) { u_dcTemplates::ImportDcTemplates(ctx, true); },
    "_DOCIMPTEMP_dcTemplates",
    "INSERT INTO _DOCIMPTEMP_dcTemplates (NAME) VALUES ('left over')",
    "",
    {"Found: Data\\dcTemplates.csv...", "Updating Document Types...", "dcTemplates temp import complete... (0 rows)"}};
const ImportCase kMergeFields{"merge_fields",
                              "dcTemplateMergeFields.csv",
                              [](Context &ctx) { u_dcTemplateMergeFields::ImportDcTemplateMergeFields(ctx); },
                              "_DOCIMPTEMP_dcTemplateMergeFields",
                              "INSERT INTO _DOCIMPTEMP_dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME) "
                              "VALUES (1, 'left over')",
                              "",
                              {"Found: Data\\dcTemplateMergeFields.csv...", "Updating Contact Types...",
                               "Temp Merge Fields import complete... (0 rows)"}};

class EveryImportTest : public ImportSafetyTest, public testing::WithParamInterface<ImportCase> {};

TEST_P(EveryImportTest, FileWithoutDataLinesChangesNothing)
{
    const QString before = databaseFingerprint();
    writeDataFile(GetParam().file, GetParam().emptyFile);

    EXPECT_SQL_OK(GetParam().run(*ctx));

    EXPECT_EQ(ui.log.filter(QStringLiteral("yesno")), QStringList());
    EXPECT_EQ(ui.results, GetParam().emptyResults);
    EXPECT_EQ(databaseFingerprint(), before);
}

// An existing file that cannot be read stops the import with the file error
// before anything is merged.
TEST_P(EveryImportTest, UnreadableFileStopsBeforeAnyMerge)
{
    fs.unreadable = dataFolder();
    // SetUp has connected already; this connects again with the folder marked unreadable. The
    // fingerprint comes after it, so only what the import changes is compared.
    connect();
    const QString before = databaseFingerprint();

    EXPECT_THROW(GetParam().run(*ctx), FileError);

    EXPECT_EQ(ui.results.filter(QStringLiteral("complete")), QStringList());
    EXPECT_EQ(databaseFingerprint(), before);
}

INSTANTIATE_TEST_SUITE_P(Imports, EveryImportTest, testing::Values(kDcTypes, kUdf, kCalc, kTemplates, kMergeFields),
                         caseName);

// Runs the imports that have a staging table, since the test builds its SQL from staging and
// stagingRow.
class MissingFileTest : public ImportSafetyTest, public testing::WithParamInterface<ImportCase> {};

TEST_P(MissingFileTest, EmptiesStagingReportsAndAbortsSilently)
{
    // The left-over row is what gives the zero count below its meaning: without it, an import that
    // never cleared its staging table would pass too.
    EXPECT_SQL_OK(RunSQL(*ctx, GetParam().stagingRow));
    ASSERT_TRUE(QFile::remove(dataFolder() + "/" + GetParam().file));
    const QString before = databaseFingerprint();

    EXPECT_THROW(GetParam().run(*ctx), SilentAbort);

    EXPECT_EQ(ui.log, QStringList({"result: Not Found: Data\\" + GetParam().file + "...", "result: Import Aborted."}));
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + GetParam().staging), QStringLiteral("0"));
    EXPECT_EQ(databaseFingerprint(), before);
}

INSTANTIATE_TEST_SUITE_P(Imports, MissingFileTest, testing::Values(kDcTypes, kUdf, kTemplates, kMergeFields), caseName);

// Hostile values -------------------------------------------------------------

// Values meant to end a literal, a statement or a name, or to confuse the
// reader; none holds a double quote or a CR, which the format cannot carry.
const QStringList kHostile{"x'); DELETE FROM dcTypes; --",
                           "a';DROP TABLE tpType;--",
                           "[dbo].[dcTypes]] /* ; */ '",
                           QString::fromLatin1("\t\x01\x7f\nline\x1b"),
                           QStringLiteral("caf\u00E9 \u20AC %1 %2 '' \\"),
                           "a', 'b'), ('c"};

// The same values without commas, for the template dialect.
QStringList hostileWithoutCommas()
{
    QStringList values;
    // Only the last value has commas: a', 'b'), ('c becomes a' 'b') ('c. Order and number stay the
    // same, so rows can be matched one to one.
    for (const QString &v : kHostile)
        values << QString(v).remove(QLatin1Char(','));
    return values;
}

struct HostileCase {
    const char *name;
    QString file;
    std::function<QByteArray()> content;
    ImportRun run;
    QString stored; // a select of the stored values, one row per hostile value
    std::function<QStringList()> expected;
    // Empty when the import leaves the practice tables alone for this file, so nothing needs
    // removing.
    QString addedTable; // rows the import adds to a practice table
    QString addedColumn;
};
void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

// Calls row with a zero-based index and a value, and lets listDialectLine() put the fields into
// the list format. The lines follow the order of kHostile, which the ordered selects depend on.
QByteArray listFile(const std::function<QStringList(int, const QString &)> &row)
{
    QByteArray bytes;
    for (int i = 0; i < kHostile.size(); ++i)
        bytes += listDialectLine(row(i, kHostile[i]));
    return bytes;
}

// Puts each value into the first two columns and pads the line with empty fields up to columns.
// The fields are joined without quoting, which is why the values must hold no comma.
QByteArray templateFile(const QStringList &header, int columns)
{
    QByteArray bytes = header.join(',').toLatin1() + "\r\n";
    for (const QString &v : hostileWithoutCommas()) {
        QStringList values{v, v};
        while (values.size() < columns)
            values << QString();
        // One value holds a euro sign, which Latin-1 lacks, so these lines go through toCp1252()
        // and not toLatin1() like the header.
        bytes += toCp1252(values.join(QLatin1Char(','))) + "\r\n";
    }
    return bytes;
}

// Builds the rows of a select that reads the same value from several columns: x with times 2 gives
// x|x.
QStringList repeatedRows(const QStringList &values, int times)
{
    QStringList result;
    for (const QString &v : values)
        result << QStringList(times, v).join(QLatin1Char('|'));
    return result;
}

// A column shorter than a value gets the value's end, which still holds its
// quotes and brackets: the server refuses a longer value.
QString fitted(const QString &value, int length)
{
    // A value no longer than length comes back whole. With length 3, a', 'b'), ('c gives ('c.
    return value.right(length);
}

// The widths follow the tables: 78 is UDF_NAME with 70 labels and 7 pages, 189 is TYPE with 188
// further columns. The two selects on practice tables leave out one named row that does not come
// from the file.
const auto kHostileCases = testing::Values(
    HostileCase{"dcTypes", "dcTypes.csv",
                [] { return QByteArray("TYPE\r\n") + listFile([](int, const QString &v) { return QStringList{v}; }); },
                [](Context &ctx) { u_dcTypes::ImportDcTypes(ctx, true); },
                "SELECT TYPE FROM _DOCIMPTEMP_dcTypes ORDER BY rowid", [] { return kHostile; }, "dcTypes", "TYPE"},
    HostileCase{"template_list", "dcTemplates.csv",
                [] {
                    return listFile([](int i, const QString &v) {
                        const QString key = QString::number(i + 1);
                        // Letter is a stored document type, so the import has no type to add to
                        // dcTypes and the case needs no clean-up. The key, 1 to 6, also fills the
                        // tenth field, doc_temp, so the rows differ there. The seventh and ninth
                        // fields are cut to 12 and 10 characters.
                        return QStringList{key, "Letter",      v,   "1", "0", "", fitted(v, 12),
                                           v,   fitted(v, 10), key, "0", "0"};
                    });
                },
                [](Context &ctx) { u_dcTemplates::ImportDcTemplates(ctx, true); },
                "SELECT NAME, MATT_TYPE, DOC_PATH, DOC_EXTENSION FROM _DOCIMPTEMP_dcTemplates ORDER BY IDSEQ",
                [] {
                    QStringList rows;
                    for (const QString &v : kHostile)
                        rows << QStringList{v, fitted(v, 12), v, fitted(v, 10)}.join(QLatin1Char('|'));
                    return rows;
                },
                "", ""},
    HostileCase{"merge_fields", "dcTemplateMergeFields.csv",
                [] {
                    return listFile([](int i, const QString &v) {
                        // The table name is Matter because new contact types are taken only from
                        // rows with Contacts; the hostile TP_TYPE values therefore stay in staging
                        // and never reach tpType.
                        return QStringList{QString::number(i + 1), v, "Matter", v, v, fitted(v, 3), ""};
                    });
                },
                [](Context &ctx) { u_dcTemplateMergeFields::ImportDcTemplateMergeFields(ctx); },
                "SELECT MERGE_NAME, TP_TYPE, FIELD_NAME, AND_OR FROM _DOCIMPTEMP_dcTemplateMergeFields ORDER BY "
                "dcTemplates_IDSEQ",
                [] {
                    QStringList rows;
                    for (const QString &v : kHostile)
                        rows << repeatedRows({v}, 3).first() + QLatin1Char('|') + fitted(v, 3);
                    return rows;
                },
                "", ""},
    HostileCase{"udf_templates", "MatterUDFTemplate.csv", [] { return templateFile(udfTemplateHeaderNames(), 78); },
                [](Context &ctx) { u_UDFTemplate::ImportUDFTemplates(ctx, true); },
                "SELECT UDF_NAME, UDF_LABEL_1 FROM MatterUDFTemplate WHERE UDF_NAME <> 'Family UDF' ORDER BY rowid",
                [] { return repeatedRows(hostileWithoutCommas(), 2); }, "MatterUDFTemplate", "UDF_NAME"},
    HostileCase{"calc_templates", "MatterCalcTemplate.csv", [] { return templateFile(calcTemplateColumns(), 189); },
                [](Context &ctx) { u_UDFTemplate::ImportCalcTemplates(ctx); },
                "SELECT TYPE, UDF_TEXT_01 FROM FileCalcLabel WHERE TYPE <> 'Property Settlement' ORDER BY rowid",
                [] { return repeatedRows(hostileWithoutCommas(), 2); }, "FileCalcLabel", "TYPE"});

class HostileValuesTest : public ImportSafetyTest, public testing::WithParamInterface<HostileCase> {};

// Each value is stored as read, and once the rows the import was meant to add
// are gone again, the database is what it was.
TEST_P(HostileValuesTest, StoredByteForByteAndNothingElseChanges)
{
    const HostileCase &c = GetParam();
    const QString before = databaseFingerprint();
    writeDataFile(c.file, c.content());

    EXPECT_SQL_OK(c.run(*ctx));

    EXPECT_EQ(ui.results.filter(QStringLiteral("ERROR")), QStringList());
    EXPECT_EQ(rows(c.stored), c.expected());
    if (!c.addedTable.isEmpty()) {
        // The first column of a stored row is the key that was added, and no hostile value
        // contains '|', so section 0 gives it back whole.
        for (const QString &v : c.expected())
            removeRow(c.addedTable, c.addedColumn, v.section(QLatin1Char('|'), 0, 0));
    }
    EXPECT_EQ(databaseFingerprint(), before);
}

INSTANTIATE_TEST_SUITE_P(Imports, HostileValuesTest, kHostileCases, caseName);

// Hostile files --------------------------------------------------------------

struct HostileFile {
    const char *name;
    QByteArray bytes;
    // Compared with the number of processEvents calls, of which the merge fields import makes one
    // per line read.
    int lines; // -1: not checked
};
void PrintTo(const HostileFile &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray randomBytes(int size)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. The array
    // starts uninitialised and the loop fills each byte.
    QRandomGenerator random(7);
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = char(random.bounded(256));
    return b;
}

class HostileFileTest : public ImportSafetyTest, public testing::WithParamInterface<HostileFile> {};

// Whatever the bytes, the imports finish with their completion message and
// leave the practice tables as they were.
TEST_P(HostileFileTest, ImportsFinishAndChangeNoPracticeTable)
{
    const HostileFile &f = GetParam();
    const QString before = databaseFingerprint();

    writeDataFile("dcTemplateMergeFields.csv", f.bytes);
    EXPECT_SQL_OK(u_dcTemplateMergeFields::ImportDcTemplateMergeFields(*ctx));
    EXPECT_TRUE(ui.lastResult().startsWith(QLatin1String("Temp Merge Fields import complete")));
    if (f.lines >= 0) {
        EXPECT_EQ(ui.processEventsCalls, f.lines);
    }
    EXPECT_EQ(databaseFingerprint(), before);

    writeDataFile("MatterUDFTemplate.csv", f.bytes);
    // This import can ask about a row; the answers are queued in plenty so that none of these
    // files runs out of them.
    ui.answers.assign(100000, Ui::Answer::No);
    EXPECT_SQL_OK(u_UDFTemplate::ImportUDFTemplates(*ctx, true));
    EXPECT_TRUE(ui.lastResult().startsWith(QLatin1String("UDF Template import complete")));
}

// The counts show where a line ends: 200 bare carriage returns are 200 lines, an open quote does
// not carry a line on into the next, and the byte 1A stops the reading, which leaves 1 line there.
// That literal is split because \x1A followed by 2 would be read as one longer hex escape. The NUL
// case passes its length, 17, since the bytes would otherwise end at the first NUL.
INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest,
                         testing::Values(HostileFile{"empty", "", 0}, HostileFile{"no_line_end", "1,a,b", 1},
                                         HostileFile{"megabyte_line", "1," + QByteArray(1 << 20, 'x'), 1},
                                         HostileFile{"nul_bytes", QByteArray("1,a\0b,c\r\n\0\r\n2,\0\r\n", 17), 3},
                                         HostileFile{"eof_byte",
                                                     "1,a\r\n\x1A"
                                                     "2,b\r\n",
                                                     1},
                                         HostileFile{"only_carriage_returns", QByteArray(200, '\r'), 200},
                                         HostileFile{"field_counts",
                                                     "1,a,b,c,d,e,f,g,h,i,j,k\r\n1\r\n,,,,,,,,,,,,,,,,\r\n", 3},
                                         HostileFile{"unbalanced_quotes", "\"1,a\r\n\"\"\"\r\n1,\"b\r\n", 3},
                                         HostileFile{"random_bytes", randomBytes(1 << 14), -1}),
                         caseName);

} // namespace

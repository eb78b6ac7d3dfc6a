// The embedded engine answers text questions as the practice's SQL Server
// does: the same matches, the same refusals of values too long for their
// column, through the program's own statements.
#include "DemoFixture.h"

#include "data/PackageFormat.h"
#include "data/PackageSchema.h"
#include "data/StagingTables.h"
#include "import/DocImportStatements.h"
#include "import/u_DocImport.h"
#include "import/u_UDFTemplate.h"
#include "import/u_dcTemplates.h"
#include "import/u_dcTypes.h"
#include "site/Errors.h"
#include "site/lib_General.h"
#include "site/platform/Cp1252.h"

#include <QRegularExpression>

namespace {

// Where a package value meets a stored one.
enum class Meeting {
    TemplateName, // the installer's same-name lookup: a replace prompt or a new template
    Type,         // dcTypes' existence test and NOT IN merge: no duplicate type
    UdfName,      // the UDF import's existence test and NOT IN merge
    StagingKey,   // two package lines against the staging table's key
};

// One stored value, one packaged value and the verdict expected when they meet. For StagingKey
// nothing is stored beforehand: both values are written as two lines of the same package file.
struct MeetingCase {
    const char *name;
    Meeting meeting;
    QString stored;
    QString packaged;
    bool serverMatches; // SQL_Latin1_General_CP1_CI_AS finds them equal
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its reports
// instead of the raw bytes of the struct.
void PrintTo(const MeetingCase &c, std::ostream *os)
{
    *os << c.name;
}

class ServerComparisonTest : public DemoFixture, public testing::WithParamInterface<MeetingCase> {
protected:
    // An override replaces the base's set-up, so that is called by hand, and before the connection
    // is made.
    void SetUp() override
    {
        DemoFixture::SetUp();
        connectQuietly();
    }

    // Text that is not a number counts as 0.
    int count(const QString &select) { return value(select).toInt(); }
    // Searches the log of the whole test, so the prefix must belong to the step under test alone.
    // The part up to the colon separates the kinds of entry: "yesno: " does not match a "yesnoall:
    // " line. A prefix is enough because the rest of a line may vary.
    bool asked(const QString &prefix) const
    {
        return std::any_of(ui.log.cbegin(), ui.log.cend(),
                           [&](const QString &line) { return line.startsWith(prefix); });
    }
};

TEST_P(ServerComparisonTest, MatchesAsTheServerDoes)
{
    const MeetingCase &c = GetParam();
    switch (c.meeting) {
    case Meeting::TemplateName: {
        // The stored row and the packaged line agree on type Letter and matter type PROB, so the
        // name alone decides whether they are the same template.
        EXPECT_SQL_OK(RunSQL(*ctx, "INSERT INTO dcTemplates (TYPE, NAME, MATT_TYPE, DOC_PATH, DOC_EXTENSION) VALUES "
                                   "('Letter', " +
                                       QuotedStr(c.stored) + ", 'PROB', '', 'doc')"));
        writeDataFile("dcTemplates.csv",
                      listDialectLine({"105", "Letter", c.packaged, "1", "0", "", "PROB",
                                       "\\Data\\Templates\\PROB\\Letter to Executor.doc", "doc", "105", "0", "0"}));
        // The import has to come first: it reads the file just written, and the installation then
        // works on the staged rows.
        EXPECT_SQL_OK(u_dcTemplates::ImportDcTemplates(*ctx, true));
        EXPECT_SQL_OK(u_DocImport::InstallStagedTemplates(*ctx)); // the prompt is closed: No
        EXPECT_EQ(asked("yesnoall: Template with same Name and Matter Type found."), c.serverMatches);
        // On a match the unanswered prompt counts as No and the stored row stays the only one.
        // Without a match the packaged template is added beside it, which makes two.
        EXPECT_EQ(count("SELECT COUNT(*) FROM dcTemplates WHERE MATT_TYPE = 'PROB'"), c.serverMatches ? 1 : 2);
        break;
    }
    case Meeting::Type: {
        EXPECT_SQL_OK(RunSQL(*ctx, "INSERT INTO dcTypes VALUES (" + QuotedStr(c.stored) + ")"));
        // Counted after the stored value went in, so the types the database already held do not
        // affect the result.
        const int before = count("SELECT COUNT(*) FROM dcTypes");
        // The package file is written in code page 1252, where an accented letter is one byte, and
        // not in the UTF-8 of this source.
        writeDataFile("dcTypes.csv", "TYPE\r\n" + toCp1252(c.packaged) + "\r\n");
        EXPECT_SQL_OK(u_dcTypes::ImportDcTypes(*ctx, false));
        // The result line for inserted types must be missing on a match, because the merge then
        // has nothing to add.
        EXPECT_EQ(asked("result: Inserted dcTypes: "), !c.serverMatches);
        EXPECT_EQ(count("SELECT COUNT(*) FROM dcTypes"), before + (c.serverMatches ? 0 : 1));
        break;
    }
    case Meeting::UdfName: {
        EXPECT_SQL_OK(RunSQL(*ctx, "INSERT INTO MatterUDFTemplate (UDF_NAME) VALUES (" + QuotedStr(c.stored) + ")"));
        const int before = count("SELECT COUNT(*) FROM MatterUDFTemplate");
        // The header has its full set of names but the data line only one field. The name goes in
        // unquoted, so a case's value must not contain a comma.
        writeDataFile("MatterUDFTemplate.csv",
                      toCp1252(udfTemplateHeaderNames().join(',') + "\r\n" + c.packaged + "\r\n"));
        EXPECT_SQL_OK(u_UDFTemplate::ImportUDFTemplates(*ctx, false)); // the question is closed: No
        // A match raises the question, and its No leaves the count as it was. Without a match no
        // question comes and one row is added.
        EXPECT_EQ(asked("yesno: UDF Template '"), c.serverMatches);
        EXPECT_EQ(count("SELECT COUNT(*) FROM MatterUDFTemplate"), before + (c.serverMatches ? 0 : 1));
        break;
    }
    case Meeting::StagingKey: {
        // Both values go through one import, so the second line meets the first in the staging
        // table and not in dcTypes.
        writeDataFile("dcTypes.csv", "TYPE\r\n" + toCp1252(c.stored + "\r\n" + c.packaged) + "\r\n");
        EXPECT_SQL_OK(u_dcTypes::ImportDcTypes(*ctx, false));
        // For equal values the key refuses the second line, which is reported as an error while
        // the first line stays: one row. Different values are both staged: two rows.
        EXPECT_EQ(ui.results.contains("ERROR: Insert dcTypes record to temporary table."), c.serverMatches);
        EXPECT_EQ(count("SELECT COUNT(*) FROM _DOCIMPTEMP_dcTypes"), c.serverMatches ? 1 : 2);
        break;
    }
    }
}

// Each meeting point gets the same four questions: trailing spaces are ignored, the case of
// accented letters is ignored, accents count, and leading spaces count. The extra tab case shows
// that only spaces are ignored at the end. The letters Œ, Š, Ž and Ÿ are there because they lie
// outside Latin-1, and Ÿ and ÿ are not the usual 32 code points apart, so simple case folding
// would miss them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerComparisonTest,
    testing::Values(
        MeetingCase{"TemplateNameTrailingSpaces", Meeting::TemplateName, "Letter to Executor", "Letter to Executor  ",
                    true},
        MeetingCase{"TypeTrailingSpace", Meeting::Type, "Lettre", "Lettre ", true},
        MeetingCase{"UdfNameTrailingSpace", Meeting::UdfName, "Estate UDF", "Estate UDF ", true},
        MeetingCase{"StagingKeyTrailingSpace", Meeting::StagingKey, "X", "X ", true},
        MeetingCase{"TemplateNameAccentedCase", Meeting::TemplateName, QStringLiteral("Déclaration d'Œuvre"),
                    QStringLiteral("DÉCLARATION D'œUVRE"), true},
        MeetingCase{"TypeAccentedCase", Meeting::Type, QStringLiteral("Øvrig Ÿ"), QStringLiteral("øVRIG ÿ"), true},
        MeetingCase{"UdfNameAccentedCase", Meeting::UdfName, QStringLiteral("Šablona Žena"),
                    QStringLiteral("šABLONA žENA"), true},
        MeetingCase{"StagingKeyAccentedCase", Meeting::StagingKey, QStringLiteral("Ébauche"), QStringLiteral("éBAUCHE"),
                    true},
        MeetingCase{"TemplateNameAccentAgainstNone", Meeting::TemplateName, QStringLiteral("Résumé"), "Resume", false},
        MeetingCase{"TypeAccentAgainstNone", Meeting::Type, QStringLiteral("Café"), "Cafe", false},
        MeetingCase{"UdfNameAccentAgainstNone", Meeting::UdfName, QStringLiteral("Naïve"), "Naive", false},
        MeetingCase{"StagingKeyAccentAgainstNone", Meeting::StagingKey, "e", QStringLiteral("é"), false},
        MeetingCase{"TemplateNameLeadingSpace", Meeting::TemplateName, "Letter to Executor", " Letter to Executor",
                    false},
        MeetingCase{"TypeLeadingSpace", Meeting::Type, "Lettre", " Lettre", false},
        MeetingCase{"UdfNameLeadingSpace", Meeting::UdfName, "Estate UDF", " Estate UDF", false},
        MeetingCase{"StagingKeyLeadingSpace", Meeting::StagingKey, "X", " X", false},
        MeetingCase{"TypeTrailingTab", Meeting::Type, "Lettre", "Lettre\t", false}),
    caseName);

// Every text column of every table the embedded engine holds, the practice's
// and the program's own, has its length and the server's comparison.
class ServerTextColumnsTest : public DemoFixture {
protected:
    // The tests read columns from the database itself, so this staging table must exist before
    // they start.
    void SetUp() override
    {
        DemoFixture::SetUp();
        connectQuietly();
        runStagingAction(*ctx, profTemplatesStagingTable(), QStringLiteral("create"));
    }

    struct Column {
        QString name;
        int length = 0; // 0: not text
        bool notNull = false;
    };

    // Reads the declared types back from the database, not from the program's definitions.
    // VARCHAR(50) gives length 50, an integer type gives 0. An unknown table gives an empty list.
    QList<Column> columns(const QString &table)
    {
        static const QRegularExpression varchar(QStringLiteral("^VARCHAR\\((\\d+)\\)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        QList<Column> result;
        // The column name notnull is quoted because NOTNULL is also an SQLite keyword.
        for (const QString &row :
             rows("SELECT name, type, \"notnull\" FROM pragma_table_info(" + QuotedStr(table) + ")")) {
            // A row arrives as its fields joined by bars, such as NAME|VARCHAR(50)|1.
            const QStringList f = row.split('|');
            Column c{f[0], 0, f[2] == "1"};
            const QRegularExpressionMatch m = varchar.match(f[1]);
            // A type that is neither VARCHAR with a length nor some kind of integer fails the test
            // here. Otherwise a text column declared without a length would pass for a number and
            // be skipped.
            if (m.hasMatch())
                c.length = m.captured(1).toInt();
            else
                EXPECT_TRUE(f[1].contains("INT", Qt::CaseInsensitive)) << qPrintable(table + "." + row);
            result << c;
        }
        return result;
    }

    // An insert giving the tested column its value and every other NOT NULL
    // column a short one.
    QString insert(const QString &table, const QList<Column> &all, const QString &tested, const QString &text)
    {
        return insertLiteral(table, all, tested, QuotedStr(text));
    }
    // The number stays text all the way into the statement, so values beyond a C++ int reach the
    // engine unchanged.
    QString insertNumber(const QString &table, const QList<Column> &all, const QString &tested, const QString &number)
    {
        return insertLiteral(table, all, tested, number);
    }
    // The literal goes in as it is, so text must already be quoted. Nullable columns other than
    // the tested one are left out.
    QString insertLiteral(const QString &table, const QList<Column> &all, const QString &tested, const QString &literal)
    {
        QStringList names;
        QStringList values;
        for (const Column &c : all) {
            if (c.name == tested) {
                names << "[" + c.name + "]";
                values << literal;
            } else if (c.notNull) {
                names << "[" + c.name + "]";
                // The filler must itself be acceptable: one character fits every text length, and
                // 1 fits both int and tinyint.
                values << (c.length > 0 ? QStringLiteral("'k'") : QStringLiteral("1"));
            }
        }
        // The three-argument form replaces all markers in one pass, so a percent sign inside a
        // value is not taken for a marker.
        return QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)").arg(table, names.join(", "), values.join(", "));
    }
};

TEST_F(ServerTextColumnsTest, EveryTextColumnRefusesLongerValuesAndComparesAsTheServer)
{
    QStringList checked;
    // SQLite's internal tables are left out. The order by name matters for the comparison with the
    // fixed list at the end.
    for (const QString &table : rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                     "'sqlite_%' ORDER BY name")) {
        const QList<Column> all = columns(table);
        for (const Column &c : all) {
            if (c.length == 0)
                continue;
            SCOPED_TRACE((table + "." + c.name).toStdString());
            checked << table + "." + c.name;
            // Characters, not bytes: é takes two bytes in the file.
            const QString full = QStringLiteral("É") + QString(c.length - 1, QChar(0xE9));
            // A value of exactly the permitted length must be stored. For length 50 that is one É
            // and 49 é: 50 characters, but 100 bytes in UTF-8.
            EXPECT_SQL_OK(RunSQL(*ctx, insert(table, all, c.name, full)));
            // Searches with a small é in first place and two spaces at the end, so the row is
            // found only if case and trailing spaces are both ignored. The search value may exceed
            // the column's length because it is compared, not stored.
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE [%2] = %3")
                                .arg(table, c.name, QuotedStr(QString(c.length, QChar(0xE9)) + "  "))),
                      "1");
            // The same number of plain e must find nothing, since accents count.
            EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE [%2] = %3")
                                .arg(table, c.name, QuotedStr(QString(c.length, QLatin1Char('e'))))),
                      "0");
            // The next insert repeats the same fillers in the other columns and could otherwise
            // fail on a key instead of on the length.
            EXPECT_SQL_OK(RunSQL(*ctx, "DELETE FROM [" + table + "]"));
            try {
                RunSQL(*ctx, insert(table, all, c.name, full + QLatin1Char('x')));
                ADD_FAILURE() << "a value of " << c.length + 1 << " characters was stored";
            } catch (const DataAccessError &e) {
                // The message must name the tested column, so a refusal for another reason, such
                // as a key, does not pass as the length check.
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
                    "String or binary data would be truncated in column '" + c.name + "'"))
                    << e.what();
            }
        }
    }
    // The tables with text, so a table that lost its columns' form shows here.
    QStringList tables;
    for (const QString &column : checked)
        tables << column.section('.', 0, 0);
    // Keeps the first of each name and so the query's order, which is by character code: capitals,
    // then the underscore, then small letters.
    tables.removeDuplicates();
    EXPECT_EQ(tables,
              QStringList({"FileCalcLabel", "MatterTypes", "MatterUDFTemplate", "ProfTemplates",
                           "_DOCIMPTEMP_MatterUDFTemplate", "_DOCIMPTEMP_ProfTemplates",
                           "_DOCIMPTEMP_dcTemplateMergeFields", "_DOCIMPTEMP_dcTemplates", "_DOCIMPTEMP_dcTypes",
                           "dcTemplateMergeFields", "dcTemplates", "dcTypes", "tpType"}));
}

// The staging tables' integer columns hold what the server's int and tinyint
// hold, and refuse the rest, as the server does.
TEST_F(ServerTextColumnsTest, StagingIntegersHoldTheServersRange)
{
    struct Range {
        const char *type;
        QStringList held, refused;
    };
    // The outermost values on each side and their nearest neighbours outside: int is signed with
    // 32 bits, tinyint is unsigned with 8.
    const QList<Range> ranges{{"int", {"-2147483648", "2147483647"}, {"-2147483649", "2147483648"}},
                              {"tinyint", {"0", "255"}, {"-1", "256"}}};
    int checked = 0;
    // Goes by the program's definitions because they tell int from tinyint, which the column list
    // read from the database does not keep. That list is still needed to fill the NOT NULL
    // columns.
    for (const TableDef *table : {&udfTemplateStagingTable(), &dcTypesStagingTable(), &mergeFieldsStagingTable(),
                                  &templatesStagingTable(), &profTemplatesStagingTable()}) {
        const QList<Column> all = columns(table->name);
        for (const ColumnDef &c : table->columns) {
            for (const Range &range : ranges) {
                if (c.type != QLatin1String(range.type))
                    continue;
                SCOPED_TRACE((table->name + "." + c.name + " " + range.type).toStdString());
                ++checked;
                for (const QString &number : range.held) {
                    EXPECT_SQL_OK(RunSQL(*ctx, insertNumber(table->name, all, c.name, number)));
                    EXPECT_SQL_OK(RunSQL(*ctx, "DELETE FROM [" + table->name + "]"));
                }
                for (const QString &number : range.refused) {
                    try {
                        RunSQL(*ctx, insertNumber(table->name, all, c.name, number));
                        ADD_FAILURE() << qPrintable(number) << " was stored";
                    } catch (const DataAccessError &e) {
                        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Arithmetic overflow error")) << e.what();
                    }
                }
            }
        }
    }
    // A type name that no longer equals "int" or "tinyint" would skip its column silently, and the
    // test would pass with less checked. The total prevents that.
    EXPECT_EQ(checked, 11); // 7 in the template list, 2 in the merge fields, 2 in the profile links
}

// The installer's lookups by name still find their rows through an index:
// an index serves a comparison only under the same collation.
TEST_F(ServerTextColumnsTest, InstallerLookupsUseTheNameIndex)
{
    using namespace DocImportStatements;
    // Without a matter type the name alone limits the statement; the second scope adds FAM.
    const TemplateScope nameOnly{"Letter to Client", std::nullopt};
    const TemplateScope nameAndType{"Letter to Client", QStringLiteral("FAM")};
    for (const QString &statement :
         {findTemplates("Letter to Client", "FAM", false), templateNamesAmong({"Letter to Client", "Memo"}),
          deleteTemplates(ctx->dialect(), nameOnly), deleteMergeFields(ctx->dialect(), nameAndType)}) {
        // SQLite only describes how it would run the statement, so the two deletes remove nothing.
        const QString plan = rows("EXPLAIN QUERY PLAN " + statement).join('\n');
        // A full scan of the table would not mention the index. The delete of merge fields is held
        // to this too, so it must also find its templates by name through the index.
        EXPECT_TRUE(plan.contains("INDEX dcTemplates_NAME")) << qPrintable(statement + "\n" + plan);
    }
}

} // namespace

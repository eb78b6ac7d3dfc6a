/*
 * Runs the imports of UDF and calc templates, which write straight to MatterUDFTemplate and
 * FileCalcLabel and ask the user before replacing a template that exists. A test queues answers in
 * ui.answers, writes or extends the CSV file, runs the import and then checks ui.log, which holds
 * questions and messages in the order they occurred, and the table rows. The two imports handle
 * failure differently: a refused UDF line is reported and the next one is read, while a failing
 * calc line ends the import with an exception.
 */
#include "DemoFixture.h"

#include "data/PackageSchema.h"
#include "import/u_UDFTemplate.h"
#include "site/Errors.h"

namespace {

using u_UDFTemplate::ImportCalcTemplates;
using u_UDFTemplate::ImportUDFTemplates;

// A template-dialect file: the header, then the lines as given.
QByteArray templateFile(const QStringList &header, const QStringList &lines)
{
    // Fields are joined as they stand, so a caller must quote a value that contains a comma. Text
    // goes out as Latin-1, which limits the characters a test can use.
    QByteArray bytes = header.join(',').toLatin1() + "\r\n";
    for (const QString &line : lines)
        bytes += line.toLatin1() + "\r\n";
    return bytes;
}

// Shared by the UDF and the calc tests, so that both imports face the same answers.
struct AnswerCase {
    const char *name;
    // Answers handed out in turn. An empty queue stands for a box closed without an answer, which
    // has to act like No.
    std::deque<Ui::Answer> answers;
    // Goes to ImportUDFTemplates; the calc import is called without such a flag, so its test
    // leaves this unread.
    bool overwrite;
    bool written;
};
void PrintTo(const AnswerCase &c, std::ostream *os)
{
    *os << c.name;
}

// The flag is set against the expected outcome in each case, which proves that the answer decides
// and the flag does not.
const auto kAnswers = testing::Values(AnswerCase{"yes_with_flag_clear", {Ui::Answer::Yes}, false, true},
                                      AnswerCase{"no_with_flag_set", {Ui::Answer::No}, true, false},
                                      AnswerCase{"box_closed", {}, true, false});

class ImportTemplatesTest : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        connectQuietly();
    }
};

// DB1 holds "Family UDF": labels Husband, Wife, Date of Marriage; page 1 Parties.

TEST_F(ImportTemplatesTest, NewUdfTemplatesTakeFileValuesAndDefaults)
{
    QByteArray file = fs.readAll(dataFolder() + "/MatterUDFTemplate.csv");
    // Adds a line with a single label and then an empty line to the package's own file.
    file += "Short UDF,Only\r\n\r\n";
    writeDataFile("MatterUDFTemplate.csv", file);

    EXPECT_SQL_OK(ImportUDFTemplates(*ctx, false));

    // The empty line is imported as a template with an empty name and counts as the third row.
    EXPECT_EQ(ui.log, QStringList({"result: Found: Data\\MatterUDFTemplate.csv...",
                                   "result: Inserted UDF Template: Probate UDF...",
                                   "result: Inserted UDF Template: Short UDF...", "result: Inserted UDF Template: ...",
                                   "result: UDF Template import complete... (3 rows)"}));
    // Columns the file leaves blank get defaults built from their number: label 4 becomes "UDF_4"
    // and page 3 "UDF 21-30", the tens it covers. "Family UDF" was not in the file and keeps its
    // NULLs.
    EXPECT_EQ(rows("SELECT UDF_NAME, UDF_LABEL_1, UDF_LABEL_2, UDF_LABEL_4, UDF_LABEL_50, UDF_PAGE_1, UDF_PAGE_3, "
                   "UDF_LABEL_51, UDF_LABEL_70, UDF_PAGE_6, UDF_PAGE_7 FROM MatterUDFTemplate ORDER BY UDF_NAME"),
              QStringList({"|UDF_1|UDF_2|UDF_4|UDF_50|UDF 1-10|UDF 21-30|UDF_51|UDF_70|UDF 51-60|UDF 61-70",
                           "Family UDF|Husband|Wife|<null>|<null>|Parties|<null>|<null>|<null>|<null>|<null>",
                           "Probate UDF|Deceased|Date of Death|UDF_4|UDF_50|Estate|UDF 21-30|UDF_51|UDF_70|"
                           "UDF 51-60|UDF 61-70",
                           "Short UDF|Only|UDF_2|UDF_4|UDF_50|UDF 1-10|UDF 21-30|UDF_51|UDF_70|UDF 51-60|"
                           "UDF 61-70"}));
}

// Names are compared without regard to case, so "NEW UDF" clashes with the line before it and is
// refused even with the flag set. It is reported as an error and not counted.
TEST_F(ImportTemplatesTest, SameUdfNameTwiceKeepsTheFirstLine)
{
    writeDataFile("MatterUDFTemplate.csv", templateFile(udfTemplateHeaderNames(), {"New UDF,First", "NEW UDF,Second"}));

    EXPECT_SQL_OK(ImportUDFTemplates(*ctx, true));

    EXPECT_EQ(ui.results, QStringList({"Found: Data\\MatterUDFTemplate.csv...", "Inserted UDF Template: New UDF...",
                                       "ERROR: Insert UDF template record to temporary table.",
                                       "UDF Template import complete... (1 rows)"}));
    EXPECT_EQ(rows("SELECT UDF_NAME, UDF_LABEL_1 FROM MatterUDFTemplate WHERE UDF_NAME = 'new udf'"),
              QStringList({"New UDF|First"}));
}

// A question left open inside a transaction would hold the database's locks
// until the user answers.
TEST_F(ImportTemplatesTest, AsksAboutAnExistingTemplateOutsideATransaction)
{
    writeDataFile("MatterUDFTemplate.csv", templateFile(udfTemplateHeaderNames(), {"Family UDF,Spouse A"}));
    QList<bool> inTransaction;
    // Called while a question is open. The single false expected below proves both that one
    // question was asked and that no transaction was active then.
    ui.whileAsking = [&] { inTransaction << ctx->conDestination.inTransaction(); };
    ui.answers = {Ui::Answer::Yes};

    EXPECT_SQL_OK(ImportUDFTemplates(*ctx, false));

    EXPECT_EQ(inTransaction, QList<bool>({false}));
}

class UdfAnswerTest : public ImportTemplatesTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(UdfAnswerTest, ExistingTemplateIsPutToTheUser)
{
    const AnswerCase &c = GetParam();
    ui.answers = c.answers;
    writeDataFile("MatterUDFTemplate.csv",
                  templateFile(udfTemplateHeaderNames(), {"Family UDF,Spouse A", "Other UDF,Party"}));

    EXPECT_SQL_OK(ImportUDFTemplates(*ctx, c.overwrite));

    QStringList log{"result: Found: Data\\MatterUDFTemplate.csv...",
                    "yesno: UDF Template 'Family UDF' already exists.\rDo you want to overwrite it?"};
    if (c.written)
        log << "result: Inserted UDF Template: Family UDF...";
    // A template DB1 lacks is written without a question, whatever was answered for the one before
    // it.
    log << "result: Inserted UDF Template: Other UDF..."
        << QStringLiteral("result: UDF Template import complete... (%1 rows)").arg(c.written ? 2 : 1);
    EXPECT_EQ(ui.log, log);
    // Overwriting replaces the whole template: the line gives just the first label, so "Wife"
    // turns into the default "UDF_2" and "Parties" into "UDF 1-10".
    EXPECT_EQ(value("SELECT UDF_LABEL_1 || '|' || UDF_LABEL_2 || '|' || UDF_PAGE_1 FROM MatterUDFTemplate WHERE "
                    "UDF_NAME = 'Family UDF'"),
              c.written ? QStringLiteral("Spouse A|UDF_2|UDF 1-10") : QStringLiteral("Husband|Wife|Parties"));
    EXPECT_EQ(value("SELECT UDF_LABEL_1 FROM MatterUDFTemplate WHERE UDF_NAME = 'Other UDF'"), QStringLiteral("Party"));
}

INSTANTIATE_TEST_SUITE_P(Answers, UdfAnswerTest, kAnswers, caseName);

// DB1 holds "Property Settlement": UDF_TEXT_01 Asset pool, UDF_AMOUNT_01 0,
// CALC_01 Net pool, CALC_PAGE_1 Assets, every other value NULL.

TEST_F(ImportTemplatesTest, NewCalcTemplatesAreWrittenWithoutAQuestion)
{
    QByteArray file = fs.readAll(dataFolder() + "/MatterCalcTemplate.csv");
    file += "\r\n";
    writeDataFile("MatterCalcTemplate.csv", file);

    EXPECT_SQL_OK(ImportCalcTemplates(*ctx));

    // This import announces neither the file nor the single templates; the closing message is its
    // whole output. The empty line appended above counts as a row.
    EXPECT_EQ(ui.log, QStringList({"result: Calc Template import complete... (2 rows)"}));
    // Blank columns are written as empty texts, unlike the NULLs in the existing template, and no
    // defaults are made up for them.
    EXPECT_EQ(rows("SELECT TYPE, UDF_TEXT_01, UDF_AMOUNT_01, CALC_01, CALC_PAGE_1, CALC_10_DAYS2 FROM FileCalcLabel "
                   "ORDER BY TYPE"),
              QStringList({"|||||", "Probate Calc|Gross estate|0|Net estate|Estate|",
                           "Property Settlement|Asset pool|0|Net pool|Assets|<null>"}));
}

TEST_F(ImportTemplatesTest, FailingCalcLineEndsTheImport)
{
    // The header names one column but the lines hold two values. The second still lands in
    // UDF_TEXT_01, so values are placed by position.
    writeDataFile("MatterCalcTemplate.csv", templateFile({"TYPE"}, {"First,one", "Second,two", "Third,three"}));
    ctx->conDestination.setStatementHook([](const QString &sql) {
        // Fails the UPDATE for "Second" alone. By then the row has been inserted with its TYPE, so
        // it stays behind with NULL in UDF_TEXT_01.
        if (sql.startsWith(QLatin1String("UPDATE FileCalcLabel")) && sql.endsWith(QLatin1String("'Second'")))
            throw DataAccessError("Error converting data type varchar to numeric.");
    });

    EXPECT_THROW(ImportCalcTemplates(*ctx), DataAccessError);
    ctx->conDestination.setStatementHook({});

    // No closing message appears, since the exception leaves the import before it.
    EXPECT_TRUE(ui.results.isEmpty());
    // What was written before the failure is kept, and "Third" is never reached.
    EXPECT_EQ(rows("SELECT TYPE, UDF_TEXT_01 FROM FileCalcLabel WHERE TYPE <> 'Property Settlement' ORDER BY TYPE"),
              QStringList({"First|one", "Second|<null>"}));
}

class CalcAnswerTest : public ImportTemplatesTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(CalcAnswerTest, ExistingTemplateIsPutToTheUser)
{
    ui.answers = GetParam().answers;
    // The quoted comma and the apostrophe must both reach the table unchanged.
    writeDataFile("MatterCalcTemplate.csv",
                  templateFile(calcTemplateColumns(), {"Property Settlement,\"New pool, net\",O'Brien"}));

    EXPECT_SQL_OK(ImportCalcTemplates(*ctx));

    EXPECT_EQ(
        ui.log,
        QStringList(
            {"yesno: Calc Template 'Property Settlement' already exists.\rDo you want to "
             "overwrite it?",
             QStringLiteral("result: Calc Template import complete... (%1 rows)").arg(GetParam().written ? 1 : 0)}));
    // There is no WHERE clause, so this also proves that overwriting leaves one row and not a
    // second copy. The line has three values; the columns after them are emptied, including the
    // amount that was 0.
    EXPECT_EQ(rows("SELECT UDF_TEXT_01, UDF_TEXT_02, UDF_AMOUNT_01, CALC_01, CALC_PAGE_1 FROM FileCalcLabel"),
              QStringList({GetParam().written ? "New pool, net|O'Brien|||" : "Asset pool|<null>|0|Net pool|Assets"}));
}

INSTANTIATE_TEST_SUITE_P(Answers, CalcAnswerTest, kAnswers, caseName);

} // namespace

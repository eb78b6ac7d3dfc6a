/*
 * Runs the imports of templates and merge fields on the demo database and checks what they report
 * and what they leave behind. A test may first replace the CSV file in the data folder or change a
 * row in DB1. It then calls the import and compares the recorded messages in ui.results with the
 * expected list. After that it reads the _DOCIMPTEMP_ staging tables and the type tables back as
 * text, one string per row. A recurring point is that staging and reporting differ: a line can be
 * stored without being announced or counted.
 */
#include "DemoFixture.h"

#include "import/u_dcTemplateMergeFields.h"
#include "import/u_dcTemplates.h"
#include "site/Errors.h"
#include "site/lib_General.h"

namespace {

using u_dcTemplateMergeFields::ImportDcTemplateMergeFields;
using u_dcTemplates::ImportDcTemplates;

// Sorting by IDSEQ gives the rows in the order of the file's own numbering. IDSEQ itself is not
// selected, so an expected row starts with TYPE. In the expected strings columns are parted by "|"
// and a NULL reads "<null>", which keeps it distinct from an empty text.
const QString kStagedTemplates =
    QStringLiteral("SELECT TYPE, NAME, MERGE, GENERAL, MERGE_ID, MATT_TYPE, DOC_PATH, DOC_EXTENSION, doc_temp, "
                   "FAMLAW_FLAG, TX_MERGE FROM _DOCIMPTEMP_dcTemplates ORDER BY IDSEQ");
// Rows come back by template and field name, not in file order, so an expected list can differ in
// order from the messages of the same import.
const QString kStagedFields = QStringLiteral("SELECT * FROM _DOCIMPTEMP_dcTemplateMergeFields ORDER BY "
                                             "dcTemplates_IDSEQ, MERGE_NAME");
// DB1's document and contact types.
const QString kNewTypes = QStringLiteral("SELECT TYPE FROM dcTypes WHERE TYPE NOT IN ('Letter', 'Agreement', "
                                         "'Court Form', 'Memo') ORDER BY TYPE");
// Leaving out the contact types DB1 starts with means that whatever this returns was added by the
// import under test.
const QString kNewContactTypes = QStringLiteral("SELECT TP_TYPE FROM tpType WHERE TP_TYPE NOT IN ('Client', "
                                                "'Other Side', 'Solicitor') ORDER BY TP_TYPE");

// Shared base of the tests here, both the plain ones and those that run over a table of cases.
class TemplateListTest : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        // Connecting must leave nothing in ui.results, because the tests compare that list from
        // its very first entry, "Found: ...".
        connectQuietly();
    }
};

// The template list ----------------------------------------------------------

struct SampleCase {
    const char *name;
    // Passed to ImportDcTemplates. In these cases it changes what is announced, not what is
    // staged.
    bool overwrite;
    bool installed; // DB1 already holds the package's template 101
    // Names expected in the "Inserting to temp table" messages, in file order. The size of this
    // list is also the row count expected in the closing message.
    QStringList reported;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name when a
// test fails, instead of dumping the bytes of the struct.
void PrintTo(const SampleCase &c, std::ostream *os)
{
    *os << c.name;
}

class TemplateListSampleTest : public TemplateListTest, public testing::WithParamInterface<SampleCase> {};

// The staged rows are the same four in each case, while the messages and the closing count follow
// c.reported. With template 101 installed and overwrite clear, the import announces three
// templates and says "(3 rows)", yet the table holds four.
TEST_P(TemplateListSampleTest, StagesEveryLineAndReportsByOverwrite)
{
    const SampleCase &c = GetParam();
    if (c.installed) {
        // The import looks a template up by doc_temp, so this row has to carry 101, the number of
        // the package's "Letter to Executor".
        EXPECT_SQL_OK(RunSQL(*ctx, "INSERT INTO dcTemplates (TYPE, NAME, MATT_TYPE, doc_temp) VALUES ('Letter', "
                                   "'Letter to Executor', 'PROB', 101)"));
    }

    EXPECT_SQL_OK(ImportDcTemplates(*ctx, c.overwrite));

    QStringList expected{"Found: Data\\dcTemplates.csv..."};
    for (const QString &name : c.reported)
        expected << "Inserting to temp table: " + name + "...";
    expected << "Updating Document Types..."
             << QStringLiteral("dcTemplates temp import complete... (%1 rows)").arg(c.reported.size());
    EXPECT_EQ(ui.results, expected);
    // This list does not depend on the case: a template that is already installed is still staged,
    // even when no message names it. The blank MERGE_ID comes through as NULL.
    EXPECT_EQ(rows(kStagedTemplates),
              QStringList({"Letter|Letter to Executor|1|0|<null>|PROB|\\Data\\Templates\\PROB\\Letter to "
                           "Executor.doc|doc|101|0|0",
                           "Court Form|Application for Probate|1|0|<null>|PROB|\\Data\\Templates\\PROB\\Application "
                           "for Probate.doc|doc|102|0|0",
                           "Letter|Letter to Client|1|0|<null>|PROB|\\Data\\Templates\\PROB\\Letter to "
                           "Client.doc|doc|103|0|0",
                           "Estate Schedule|Schedule of Assets|0|1|<null>|PROB|\\Data\\Templates\\PROB\\Schedule of "
                           "Assets.xls|xls|104|0|1"}));
    // Of the types in the sample file, "Estate Schedule" is the one DB1 lacks, so it is the single
    // type the import has to add.
    EXPECT_EQ(rows(kNewTypes), QStringList({"Estate Schedule"}));
}

// Kept in the order of the file's lines, since the expected messages are built from it in
// sequence.
const QStringList kAllFour{"Letter to Executor", "Application for Probate", "Letter to Client", "Schedule of Assets"};

// The two installed cases differ in nothing but the flag. Clear, it silences "Letter to Executor";
// set, it brings that message back and the count returns to four.
INSTANTIATE_TEST_SUITE_P(Flags, TemplateListSampleTest,
                         testing::Values(SampleCase{"new_templates", false, false, kAllFour},
                                         SampleCase{
                                             "installed_flag_clear",
                                             false,
                                             true,
                                             {"Application for Probate", "Letter to Client", "Schedule of Assets"}},
                                         SampleCase{"installed_flag_set", true, true, kAllFour}),
                         caseName);

// One data file and the complete outcome expected from it: messages, closing count, staged rows
// and added document types.
struct LineCase {
    const char *name;
    // Raw bytes of the whole file, with CRLF line ends. No header line is put in front, because
    // the import treats a header as a data line like the others.
    QByteArray file;
    QStringList messages; // between "Found: ..." and the closing messages
    int count;
    QStringList staged;
    // Document types expected beyond the four DB1 starts with; empty when the lines bring nothing
    // new.
    QStringList newTypes;
};
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class TemplateListLineTest : public TemplateListTest, public testing::WithParamInterface<LineCase> {};

// None of these templates is installed in DB1, so a line that is staged is also announced, and
// c.count equals the number of rows in c.staged.
TEST_P(TemplateListLineTest, EachLineStagesOrFailsAlone)
{
    const LineCase &c = GetParam();
    writeDataFile("dcTemplates.csv", c.file);

    EXPECT_SQL_OK(ImportDcTemplates(*ctx, false));

    const QStringList expected =
        QStringList{"Found: Data\\dcTemplates.csv..."} + c.messages +
        QStringList{"Updating Document Types...",
                    QStringLiteral("dcTemplates temp import complete... (%1 rows)").arg(c.count)};
    EXPECT_EQ(ui.results, expected);
    EXPECT_EQ(rows(kStagedTemplates), c.staged);
    EXPECT_EQ(rows(kNewTypes), c.newTypes);
}

// Placed after the line under test to prove that the import carries on after a failure. Its type
// "Memo" is already known to DB1, so it never adds to newTypes, and its IDSEQ of 9 sorts it behind
// a tested line numbered 1.
const QByteArray kGoodLine = "\"9\",\"Memo\",\"After\",\"0\",\"1\",,\"PROB\",\"p\",\"doc\",\"9\",\"1\",\"1\"\r\n";
const QString kGoodMessage = QStringLiteral("Inserting to temp table: After...");
const QString kGoodStaged = QStringLiteral("Memo|After|0|1|<null>|PROB|p|doc|9|1|1");
const QString kFailed = QStringLiteral("ERROR: Insert dcTemplates record to temporary table.");

// Builds a case whose first line is refused and whose second is good. The expected result is the
// error message, then the good line's message, a count of 1 and one staged row.
LineCase failing(const char *name, const char *line)
{
    // The empty last list matters for the header line: had it been staged, its second column would
    // have turned up as a new document type called "TYPE".
    return {name, QByteArray(line) + "\r\n" + kGoodLine, {kFailed, kGoodMessage}, 1, {kGoodStaged}, {}};
}

// Builds a case in which both lines are staged. The name in the message and the stored row are
// given separately because they can differ: a name of two spaces is announced as two spaces but
// stored as an empty text.
LineCase staged(const char *name, const char *line, const QString &shown, const QString &row,
                const QStringList &newTypes = {})
{
    return {name,
            QByteArray(line) + "\r\n" + kGoodLine,
            {"Inserting to temp table: " + shown + "...", kGoodMessage},
            2,
            {row, kGoodStaged},
            newTypes};
}

// MERGE, GENERAL and doc_temp must hold an integer, so a blank or a word there fails the line. A
// blank or absent FAMLAW_FLAG or TX_MERGE becomes 0, though a word still fails. Spaces around an
// integer are accepted: " -7" is stored as -7. Doubled quotes inside a quoted text vanish, while
// its comma stays. A blank type counts as a new type and adds an empty one to dcTypes. "Deed" and
// "DEED" are staged as spelled but count as one type, which keeps the first spelling.
INSTANTIATE_TEST_SUITE_P(
    Lines, TemplateListLineTest,
    testing::Values(
        failing("header_line", "IDSEQ,TYPE,NAME,MERGE,GENERAL,MERGE_ID,MATT_TYPE,DOC_PATH,DOC_EXTENSION,doc_temp,"
                               "FAMLAW_FLAG,TX_MERGE"),
        failing("blank_merge", "\"1\",\"Letter\",\"X\",,\"0\",,\"PROB\",\"p\",\"doc\",\"1\",\"0\",\"0\""),
        failing("blank_general", "\"1\",\"Letter\",\"X\",\"1\",\" \",,\"PROB\",\"p\",\"doc\",\"1\",\"0\",\"0\""),
        failing("blank_doc_temp", "\"1\",\"Letter\",\"X\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",,\"0\",\"0\""),
        failing("word_in_doc_temp", "\"1\",\"Letter\",\"X\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"abc\",\"0\",\"0\""),
        failing("word_in_famlaw_flag", "\"1\",\"Letter\",\"X\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"1\",\"no\",\"0\""),
        staged("blank_flags_become_zero", "\"1\",\"Letter\",\"X\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"1\",,", "X",
               "Letter|X|1|0|<null>|PROB|p|doc|1|0|0"),
        staged("short_line", "\"1\",\"Letter\",\"X\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"1\"", "X",
               "Letter|X|1|0|<null>|PROB|p|doc|1|0|0"),
        staged("columns_beyond_twelve_ignored",
               "\"1\",\"Letter\",\"X\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"1\",\"1\",\"1\",\"junk\",\"more\"", "X",
               "Letter|X|1|0|<null>|PROB|p|doc|1|1|1"),
        staged("integers_with_spaces",
               "\"1\",\"Letter\",\"X\",\" 1 \",\"0 \",,\"PROB\",\"p\",\"doc\",\" -7\",\"0\",\"0\"", "X",
               "Letter|X|1|0|<null>|PROB|p|doc|-7|0|0"),
        staged("quoted_comma_and_dropped_quotes",
               "\"1\",\"Letter\",\"Smith, Jones "
               "\"\"Deed\"\"\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"1\",\"0\",\"0\"",
               "Smith, Jones Deed", "Letter|Smith, Jones Deed|1|0|<null>|PROB|p|doc|1|0|0"),
        staged("apostrophe", "\"1\",\"Letter\",\"O'Brien\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"1\",\"0\",\"0\"",
               "O'Brien", "Letter|O'Brien|1|0|<null>|PROB|p|doc|1|0|0"),
        staged("blank_texts_become_empty", "\"1\",\" \",\"  \",\"1\",\"0\",,\"\t\",,,\"1\",\"0\",\"0\"", "  ",
               "||1|0|<null>||||1|0|0", {""}),
        LineCase{"new_type_added_once",
                 "\"1\",\"Deed\",\"X\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"1\",\"0\",\"0\"\r\n"
                 "\"2\",\"DEED\",\"Y\",\"1\",\"0\",,\"PROB\",\"p\",\"doc\",\"2\",\"0\",\"0\"\r\n",
                 {"Inserting to temp table: X...", "Inserting to temp table: Y..."},
                 2,
                 {"Deed|X|1|0|<null>|PROB|p|doc|1|0|0", "DEED|Y|1|0|<null>|PROB|p|doc|2|0|0"},
                 {"Deed"}}),
    caseName);

// The row is written before the lookup in dcTemplates runs. When that lookup fails for template
// 102, the line is reported as an error and not counted, but its staged row remains: four rows in
// the table, three in the closing message.
TEST_F(TemplateListTest, StagedRowStaysWhenItsLookupFails)
{
    ctx->conDestination.setStatementHook([](const QString &sql) {
        // The space after 102 ends the number, so the hook fails the lookup of this one template
        // and lets the other three through.
        if (sql.startsWith(QLatin1String("SELECT * FROM dcTemplates WHERE doc_temp = 102 ")))
            throw DataAccessError("connection lost");
    });
    EXPECT_SQL_OK(ImportDcTemplates(*ctx, false));
    ctx->conDestination.setStatementHook({});

    // Skips "Found: ..." and takes one message per line of the sample. The error stands where the
    // message for "Application for Probate" would have been.
    EXPECT_EQ(ui.results.mid(1, 4), QStringList({"Inserting to temp table: Letter to Executor...", kFailed,
                                                 "Inserting to temp table: Letter to Client...",
                                                 "Inserting to temp table: Schedule of Assets..."}));
    EXPECT_EQ(ui.lastResult(), QStringLiteral("dcTemplates temp import complete... (3 rows)"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM _DOCIMPTEMP_dcTemplates"), QStringLiteral("4"));
}

// The merge fields -----------------------------------------------------------

TEST_F(TemplateListTest, SampleMergeFieldsAreStagedAndContactTypesAdded)
{
    EXPECT_SQL_OK(ImportDcTemplateMergeFields(*ctx));

    // The running number starts at 0. The value after it is the field's merge_temp, not the
    // template key, as the blank_merge_temp_is_null case further down shows by printing NULL
    // there.
    EXPECT_EQ(
        ui.results,
        QStringList(
            {"Found: Data\\dcTemplateMergeFields.csv...", "Inserted temp Merge Field 0: 101:Executor Name...",
             "Inserted temp Merge Field 1: 101:Deceased Name...", "Inserted temp Merge Field 2: 102:Deceased Name...",
             "Inserted temp Merge Field 3: 102:Date of Death...", "Inserted temp Merge Field 4: 103:Client's Name...",
             "Inserted temp Merge Field 5: 104:Estate Value...", "Updating Contact Types...",
             "Temp Merge Fields import complete... (6 rows)"}));
    // The user interface gets one chance to process events per line, here six for six lines.
    EXPECT_EQ(ui.processEventsCalls, 6);
    // "Deceased Name" comes first because the query sorts by name, although the file lists
    // "Executor Name" before it. Blank text columns are stored as empty texts, not as NULL.
    EXPECT_EQ(rows(kStagedFields).first(), QStringLiteral("101|Deceased Name|Matter||DECEASED||101"));
    EXPECT_EQ(rows(kStagedFields).size(), 6);
    EXPECT_EQ(rows(kNewContactTypes), QStringList({"Executor"}));
}

// A field that DB1 already holds with the same merge_temp is staged but neither announced nor
// counted. It takes no running number either, so "Other", the second line, is reported as field 0.
TEST_F(TemplateListTest, FieldAlreadyMarkedInThePracticeIsNotReported)
{
    // Relies on DB1 having a field named "Deponent". If no row were updated, the import would
    // announce the field and the messages below would not match.
    EXPECT_SQL_OK(RunSQL(*ctx, "UPDATE dcTemplateMergeFields SET merge_temp = 101 WHERE MERGE_NAME = 'Deponent'"));
    writeDataFile("dcTemplateMergeFields.csv", "\"101\",\"Deponent\",\"Matter\",,\"F\",,\"101\"\r\n"
                                               "\"101\",\"Other\",\"Matter\",,\"F\",,\"101\"\r\n");

    EXPECT_SQL_OK(ImportDcTemplateMergeFields(*ctx));

    EXPECT_EQ(ui.results.mid(1), QStringList({"Inserted temp Merge Field 0: 101:Other...", "Updating Contact Types...",
                                              "Temp Merge Fields import complete... (1 rows)"}));
    // Both lines are in the staging table, against the one row the closing message counts.
    EXPECT_EQ(rows(kStagedFields).size(), 2);
}

// Good line that follows a faulty one. It is a "Matter" field without a contact type, so it leaves
// tpType alone, and its key 9 sorts it last.
const QByteArray kGoodField = "\"9\",\"After\",\"Matter\",,\"F\",,\"9\"\r\n";
const QString kFieldFailed = QStringLiteral("ERROR: Insert dcTemplateMergeFields record to temporary table.");

// Counterpart of LineCase for merge fields, with contact types in place of document types.
struct FieldCase {
    const char *name;
    QByteArray file;
    QStringList messages; // between "Found: ..." and the closing messages
    int count;
    // Listed by template key and then name, as kStagedFields sorts them, and not in file order.
    QStringList staged;
    QStringList newContactTypes;
};
void PrintTo(const FieldCase &c, std::ostream *os)
{
    *os << c.name;
}

class MergeFieldLineTest : public TemplateListTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(MergeFieldLineTest, EachLineStagesOrFailsAlone)
{
    const FieldCase &c = GetParam();
    writeDataFile("dcTemplateMergeFields.csv", c.file);

    EXPECT_SQL_OK(ImportDcTemplateMergeFields(*ctx));

    const QStringList expected =
        QStringList{"Found: Data\\dcTemplateMergeFields.csv..."} + c.messages +
        QStringList{"Updating Contact Types...",
                    QStringLiteral("Temp Merge Fields import complete... (%1 rows)").arg(c.count)};
    EXPECT_EQ(ui.results, expected);
    EXPECT_EQ(rows(kStagedFields), c.staged);
    EXPECT_EQ(rows(kNewContactTypes), c.newContactTypes);
    // In these cases a line gives exactly one message, good or bad, so the number of messages is
    // the number of lines. A failed line must process events too.
    EXPECT_EQ(ui.processEventsCalls, int(c.messages.size()));
}

// A blank key or a word in merge_temp fails the line, but a blank merge_temp is stored as NULL.
// "After" and "AFTER" under key 9 clash, since names are compared without regard to case; the
// later line is refused, and its contact type "Judge" is not added. A contact type on a "Matter"
// field is staged without reaching tpType, a "Contacts" field with a blank type adds nothing, and
// "Witness" is added once although two lines name it.
INSTANTIATE_TEST_SUITE_P(
    Lines, MergeFieldLineTest,
    testing::Values(FieldCase{"blank_key",
                              ",\"X\",\"Matter\",,\"F\",,\"1\"\r\n" + kGoodField,
                              {kFieldFailed, "Inserted temp Merge Field 0: 9:After..."},
                              1,
                              {"9|After|Matter||F||9"},
                              {}},
                    FieldCase{"word_in_merge_temp",
                              "\"1\",\"X\",\"Matter\",,\"F\",,\"x1\"\r\n" + kGoodField,
                              {kFieldFailed, "Inserted temp Merge Field 0: 9:After..."},
                              1,
                              {"9|After|Matter||F||9"},
                              {}},
                    FieldCase{"blank_merge_temp_is_null",
                              "\"1\",\"X\",\"Matter\",,\"F\",,\r\n" + kGoodField,
                              {"Inserted temp Merge Field 0: NULL:X...", "Inserted temp Merge Field 1: 9:After..."},
                              2,
                              {"1|X|Matter||F||<null>", "9|After|Matter||F||9"},
                              {}},
                    FieldCase{"same_template_and_name_twice",
                              kGoodField + "\"9\",\"AFTER\",\"Contacts\",\"Judge\",,,\r\n",
                              {"Inserted temp Merge Field 0: 9:After...", kFieldFailed},
                              1,
                              {"9|After|Matter||F||9"},
                              {}},
                    FieldCase{"apostrophe",
                              "\"1\",\"Client's Name\",\"Contacts\",\"Client\",\"F\",\"AND\",\"1\"\r\n",
                              {"Inserted temp Merge Field 0: 1:Client's Name..."},
                              1,
                              {"1|Client's Name|Contacts|Client|F|AND|1"},
                              {}},
                    FieldCase{"contact_types_only_from_contact_fields",
                              "\"1\",\"A\",\"Matter\",\"Judge\",,,\"1\"\r\n"
                              "\"1\",\"B\",\"Contacts\",,,,\"1\"\r\n"
                              "\"1\",\"C\",\"contacts\",\"Witness\",,,\"1\"\r\n"
                              "\"1\",\"D\",\"Contacts\",\"Witness\",,,\"1\"\r\n",
                              {"Inserted temp Merge Field 0: 1:A...", "Inserted temp Merge Field 1: 1:B...",
                               "Inserted temp Merge Field 2: 1:C...", "Inserted temp Merge Field 3: 1:D..."},
                              4,
                              {"1|A|Matter|Judge|||1", "1|B|Contacts||||1", "1|C|contacts|Witness|||1",
                               "1|D|Contacts|Witness|||1"},
                              {"Witness"}}),
    caseName);

// A long file goes in blocks no larger than the server takes; a line the
// database refuses in the middle of one is reported in its place, and the
// rest of its block is kept.
TEST_F(TemplateListTest, LongFileIsStagedInBlocksThatKeepEachLinesPlace)
{
    // With at most 1000 rows to a block, 2500 lines need three blocks or more.
    const int lines = 2500;
    const int refused = 1500; // a second line of its template and name
    QByteArray file;
    for (int line = 1; line <= lines; ++line)
        file += QStringLiteral("\"%1\",\"F%2\",\"Matter\",,,,\"1\"\r\n")
                    .arg(line == refused ? 1 : line)
                    .arg(line == refused ? 1 : line)
                    .toUtf8();
    writeDataFile("dcTemplateMergeFields.csv", file);
    int largestBlock = 0;
    ctx->conDestination.setStatementHook([&](const QString &sql) {
        // Rows of one INSERT are separated by "), (", so the separators plus one give the size of
        // the block. The data written above never contains that sequence.
        if (sql.startsWith(QLatin1String("INSERT INTO [_DOCIMPTEMP_dcTemplateMergeFields]")))
            largestBlock = std::max(largestBlock, int(sql.count(QLatin1String("), (")) + 1));
    });
    EXPECT_SQL_OK(ImportDcTemplateMergeFields(*ctx, true));
    // The hook refers to the local largestBlock, so it has to be gone before the test body ends.
    ctx->conDestination.setStatementHook({});

    EXPECT_LE(largestBlock, 1000);
    EXPECT_EQ(value("SELECT COUNT(*) FROM _DOCIMPTEMP_dcTemplateMergeFields"), QString::number(lines - 1));
    EXPECT_EQ(ui.results.at(refused), kFieldFailed); // after "Found: ..."
    EXPECT_EQ(ui.results.at(refused - 1), QStringLiteral("Inserted temp Merge Field 1498: 1:F1499..."));
    EXPECT_EQ(ui.results.at(refused + 1), QStringLiteral("Inserted temp Merge Field 1499: 1:F1501..."));
    EXPECT_EQ(ui.lastResult(), QStringLiteral("Temp Merge Fields import complete... (%1 rows)").arg(lines - 1));
}

} // namespace

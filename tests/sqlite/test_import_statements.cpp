/*
 * Pins the exact SQL that the import routines send, in order, for small files written by each
 * test. The fixture connects, statementsOf() puts a hook on the destination connection, runs one
 * import and returns the texts it saw, and the test compares them with literals. The files hold
 * apostrophes and commas, so the texts also show quoting and field splitting. Whole strings are
 * compared, so a change of spacing or column order fails as well.
 */
#include "DemoFixture.h"

#include "import/u_UDFTemplate.h"
#include "import/u_dcTemplateMergeFields.h"
#include "import/u_dcTemplates.h"
#include "import/u_dcTypes.h"
#include "site/db/Dialect.h"

// The statements each import sends, compared with the texts the practice
// servers are given. Every statement but the UDF update reads the same on
// both engines, so those are captured as sent to the demo database.

namespace {

// Expected for a file row with just a name and one label. The rest is filled with defaults: label
// N becomes UDF_N, and page N gets its range of ten labels, so page 6 reads UDF 51-60. The columns
// go labels 1 to 50, pages 1 to 5, labels 51 to 70, pages 6 and 7, and the values follow the same
// order; moving one without the other would put labels into pages. Apostrophes are doubled, as in
// O''Brien UDF.
const QString kUdfStagingInsert = QStringLiteral(
    R"(INSERT INTO [_DOCIMPTEMP_MatterUDFTemplate]([UDF_NAME], [UDF_LABEL_1], [UDF_LABEL_2], [UDF_LABEL_3], [UDF_LABEL_4], [UDF_LABEL_5], [UDF_LABEL_6], [UDF_LABEL_7], [UDF_LABEL_8], [UDF_LABEL_9], [UDF_LABEL_10], [UDF_LABEL_11], [UDF_LABEL_12], [UDF_LABEL_13], [UDF_LABEL_14], [UDF_LABEL_15], [UDF_LABEL_16], [UDF_LABEL_17], [UDF_LABEL_18], [UDF_LABEL_19], [UDF_LABEL_20], [UDF_LABEL_21], [UDF_LABEL_22], [UDF_LABEL_23], [UDF_LABEL_24], [UDF_LABEL_25], [UDF_LABEL_26], [UDF_LABEL_27], [UDF_LABEL_28], [UDF_LABEL_29], [UDF_LABEL_30], [UDF_LABEL_31], [UDF_LABEL_32], [UDF_LABEL_33], [UDF_LABEL_34], [UDF_LABEL_35], [UDF_LABEL_36], [UDF_LABEL_37], [UDF_LABEL_38], [UDF_LABEL_39], [UDF_LABEL_40], [UDF_LABEL_41], [UDF_LABEL_42], [UDF_LABEL_43], [UDF_LABEL_44], [UDF_LABEL_45], [UDF_LABEL_46], [UDF_LABEL_47], [UDF_LABEL_48], [UDF_LABEL_49], [UDF_LABEL_50], [UDF_PAGE_1], [UDF_PAGE_2], [UDF_PAGE_3], [UDF_PAGE_4], [UDF_PAGE_5], [UDF_LABEL_51], [UDF_LABEL_52], [UDF_LABEL_53], [UDF_LABEL_54], [UDF_LABEL_55], [UDF_LABEL_56], [UDF_LABEL_57], [UDF_LABEL_58], [UDF_LABEL_59], [UDF_LABEL_60], [UDF_LABEL_61], [UDF_LABEL_62], [UDF_LABEL_63], [UDF_LABEL_64], [UDF_LABEL_65], [UDF_LABEL_66], [UDF_LABEL_67], [UDF_LABEL_68], [UDF_LABEL_69], [UDF_LABEL_70], [UDF_PAGE_6], [UDF_PAGE_7]) VALUES('O''Brien UDF', 'Husband''s', 'UDF_2', 'UDF_3', 'UDF_4', 'UDF_5', 'UDF_6', 'UDF_7', 'UDF_8', 'UDF_9', 'UDF_10', 'UDF_11', 'UDF_12', 'UDF_13', 'UDF_14', 'UDF_15', 'UDF_16', 'UDF_17', 'UDF_18', 'UDF_19', 'UDF_20', 'UDF_21', 'UDF_22', 'UDF_23', 'UDF_24', 'UDF_25', 'UDF_26', 'UDF_27', 'UDF_28', 'UDF_29', 'UDF_30', 'UDF_31', 'UDF_32', 'UDF_33', 'UDF_34', 'UDF_35', 'UDF_36', 'UDF_37', 'UDF_38', 'UDF_39', 'UDF_40', 'UDF_41', 'UDF_42', 'UDF_43', 'UDF_44', 'UDF_45', 'UDF_46', 'UDF_47', 'UDF_48', 'UDF_49', 'UDF_50', 'UDF 1-10', 'UDF 11-20', 'UDF 21-30', 'UDF 31-40', 'UDF 41-50', 'UDF_51', 'UDF_52', 'UDF_53', 'UDF_54', 'UDF_55', 'UDF_56', 'UDF_57', 'UDF_58', 'UDF_59', 'UDF_60', 'UDF_61', 'UDF_62', 'UDF_63', 'UDF_64', 'UDF_65', 'UDF_66', 'UDF_67', 'UDF_68', 'UDF_69', 'UDF_70', 'UDF 51-60', 'UDF 61-70'))");

// SQL Server form, with the target table aliased as u in the FROM clause. Each of the 77 columns,
// 70 labels and then 7 pages, is read by its own subselect that finds the staged row of the same
// name. Inside a subselect the plain UDF_Name means the staging table's column, and only
// u.UDF_Name means the practice row. A subselect used as a value may return one row at most, so a
// name must be staged once only. The last WHERE keeps templates that were not staged from being
// set to NULL.
const QString kUdfUpdate = QStringLiteral(
    R"(UPDATE MatterUDFTemplate SET UDF_Label_1 = (SELECT UDF_Label_1 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_2 = (SELECT UDF_Label_2 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_3 = (SELECT UDF_Label_3 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_4 = (SELECT UDF_Label_4 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_5 = (SELECT UDF_Label_5 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_6 = (SELECT UDF_Label_6 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_7 = (SELECT UDF_Label_7 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_8 = (SELECT UDF_Label_8 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_9 = (SELECT UDF_Label_9 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_10 = (SELECT UDF_Label_10 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_11 = (SELECT UDF_Label_11 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_12 = (SELECT UDF_Label_12 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_13 = (SELECT UDF_Label_13 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_14 = (SELECT UDF_Label_14 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_15 = (SELECT UDF_Label_15 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_16 = (SELECT UDF_Label_16 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_17 = (SELECT UDF_Label_17 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_18 = (SELECT UDF_Label_18 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_19 = (SELECT UDF_Label_19 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_20 = (SELECT UDF_Label_20 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_21 = (SELECT UDF_Label_21 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_22 = (SELECT UDF_Label_22 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_23 = (SELECT UDF_Label_23 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_24 = (SELECT UDF_Label_24 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_25 = (SELECT UDF_Label_25 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_26 = (SELECT UDF_Label_26 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_27 = (SELECT UDF_Label_27 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_28 = (SELECT UDF_Label_28 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_29 = (SELECT UDF_Label_29 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_30 = (SELECT UDF_Label_30 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_31 = (SELECT UDF_Label_31 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_32 = (SELECT UDF_Label_32 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_33 = (SELECT UDF_Label_33 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_34 = (SELECT UDF_Label_34 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_35 = (SELECT UDF_Label_35 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_36 = (SELECT UDF_Label_36 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_37 = (SELECT UDF_Label_37 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_38 = (SELECT UDF_Label_38 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_39 = (SELECT UDF_Label_39 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_40 = (SELECT UDF_Label_40 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_41 = (SELECT UDF_Label_41 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_42 = (SELECT UDF_Label_42 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_43 = (SELECT UDF_Label_43 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_44 = (SELECT UDF_Label_44 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_45 = (SELECT UDF_Label_45 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_46 = (SELECT UDF_Label_46 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_47 = (SELECT UDF_Label_47 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_48 = (SELECT UDF_Label_48 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_49 = (SELECT UDF_Label_49 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_50 = (SELECT UDF_Label_50 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_51 = (SELECT UDF_Label_51 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_52 = (SELECT UDF_Label_52 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_53 = (SELECT UDF_Label_53 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_54 = (SELECT UDF_Label_54 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_55 = (SELECT UDF_Label_55 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_56 = (SELECT UDF_Label_56 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_57 = (SELECT UDF_Label_57 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_58 = (SELECT UDF_Label_58 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_59 = (SELECT UDF_Label_59 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_60 = (SELECT UDF_Label_60 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_61 = (SELECT UDF_Label_61 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_62 = (SELECT UDF_Label_62 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_63 = (SELECT UDF_Label_63 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_64 = (SELECT UDF_Label_64 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_65 = (SELECT UDF_Label_65 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_66 = (SELECT UDF_Label_66 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_67 = (SELECT UDF_Label_67 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_68 = (SELECT UDF_Label_68 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_69 = (SELECT UDF_Label_69 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_Label_70 = (SELECT UDF_Label_70 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_PAGE_1 = (SELECT UDF_PAGE_1 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_PAGE_2 = (SELECT UDF_PAGE_2 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_PAGE_3 = (SELECT UDF_PAGE_3 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_PAGE_4 = (SELECT UDF_PAGE_4 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_PAGE_5 = (SELECT UDF_PAGE_5 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_PAGE_6 = (SELECT UDF_PAGE_6 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name), UDF_PAGE_7 = (SELECT UDF_PAGE_7 FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name = u.UDF_Name) FROM MatterUDFTemplate u WHERE UDF_Name IN (SELECT UDF_Name FROM _DOCIMPTEMP_MatterUDFTemplate))");

// Expected for the line built in CalcTemplates: 188 assignments, one for each column but TYPE,
// which picks the row. Fields 2 and 3 carry text, and the 30 in field 189 must come out at
// CALC_10_DAYS2, so a column missing or misplaced on the way shifts it and fails the comparison.
// Empty fields are sent as '', not NULL, and the amounts and dates are quoted as text too. The
// DAYS columns stand at the end, after the pages, not beside the other columns of their CALC
// group.
const QString kCalcUpdate = QStringLiteral(
    R"(UPDATE FileCalcLabel SET UDF_TEXT_01 = 'Gross, estate', UDF_TEXT_02 = 'Widow''s share', UDF_TEXT_03 = '', UDF_TEXT_04 = '', UDF_TEXT_05 = '', UDF_TEXT_06 = '', UDF_TEXT_07 = '', UDF_TEXT_08 = '', UDF_TEXT_09 = '', UDF_TEXT_10 = '', UDF_TEXT_11 = '', UDF_TEXT_12 = '', UDF_TEXT_13 = '', UDF_TEXT_14 = '', UDF_TEXT_15 = '', UDF_TEXT_16 = '', UDF_TEXT_17 = '', UDF_TEXT_18 = '', UDF_TEXT_19 = '', UDF_TEXT_20 = '', UDF_AMOUNT_01 = '', UDF_AMOUNT_02 = '', UDF_AMOUNT_03 = '', UDF_AMOUNT_04 = '', UDF_AMOUNT_05 = '', UDF_AMOUNT_06 = '', UDF_AMOUNT_07 = '', UDF_AMOUNT_08 = '', UDF_AMOUNT_09 = '', UDF_AMOUNT_10 = '', UDF_AMOUNT_11 = '', UDF_AMOUNT_12 = '', UDF_AMOUNT_13 = '', UDF_AMOUNT_14 = '', UDF_AMOUNT_15 = '', UDF_AMOUNT_16 = '', UDF_AMOUNT_17 = '', UDF_AMOUNT_18 = '', UDF_AMOUNT_19 = '', UDF_AMOUNT_20 = '', UDF_AMOUNT_21 = '', UDF_AMOUNT_22 = '', UDF_AMOUNT_23 = '', UDF_AMOUNT_24 = '', UDF_AMOUNT_25 = '', UDF_AMOUNT_26 = '', UDF_AMOUNT_27 = '', UDF_AMOUNT_28 = '', UDF_AMOUNT_29 = '', UDF_AMOUNT_30 = '', UDF_AMOUNT_31 = '', UDF_AMOUNT_32 = '', UDF_AMOUNT_33 = '', UDF_AMOUNT_34 = '', UDF_AMOUNT_35 = '', UDF_AMOUNT_36 = '', UDF_AMOUNT_37 = '', UDF_AMOUNT_38 = '', UDF_AMOUNT_39 = '', UDF_AMOUNT_40 = '', UDF_COND_01 = '', UDF_COND_02 = '', UDF_COND_03 = '', UDF_COND_04 = '', UDF_COND_05 = '', UDF_COND_06 = '', UDF_COND_07 = '', UDF_COND_08 = '', UDF_COND_09 = '', UDF_COND_10 = '', UDF_DATE_01 = '', UDF_DATE_02 = '', UDF_DATE_03 = '', UDF_DATE_04 = '', UDF_DATE_05 = '', UDF_DATE_06 = '', UDF_DATE_07 = '', UDF_DATE_08 = '', UDF_DATE_09 = '', UDF_DATE_10 = '', CALC_01 = '', CALC_01_DATE1 = '', CALC_01_DATE2 = '', CALC_01_AMOUNT = '', CALC_01_FLAG = '', CALC_01_RESULT1 = '', CALC_01_RESULT2 = '', CALC_01_DESCRIPTION = '', CALC_02 = '', CALC_02_DATE1 = '', CALC_02_DATE2 = '', CALC_02_AMOUNT = '', CALC_02_FLAG = '', CALC_02_RESULT1 = '', CALC_02_RESULT2 = '', CALC_02_DESCRIPTION = '', CALC_03 = '', CALC_03_DATE1 = '', CALC_03_DATE2 = '', CALC_03_AMOUNT = '', CALC_03_FLAG = '', CALC_03_RESULT1 = '', CALC_03_RESULT2 = '', CALC_03_DESCRIPTION = '', CALC_04 = '', CALC_04_DATE1 = '', CALC_04_DATE2 = '', CALC_04_AMOUNT = '', CALC_04_FLAG = '', CALC_04_RESULT1 = '', CALC_04_RESULT2 = '', CALC_04_DESCRIPTION = '', CALC_05 = '', CALC_05_DATE1 = '', CALC_05_DATE2 = '', CALC_05_AMOUNT = '', CALC_05_FLAG = '', CALC_05_RESULT1 = '', CALC_05_RESULT2 = '', CALC_05_DESCRIPTION = '', CALC_06 = '', CALC_06_DATE1 = '', CALC_06_DATE2 = '', CALC_06_AMOUNT = '', CALC_06_FLAG = '', CALC_06_RESULT1 = '', CALC_06_RESULT2 = '', CALC_06_DESCRIPTION = '', CALC_07 = '', CALC_07_DATE1 = '', CALC_07_DATE2 = '', CALC_07_AMOUNT = '', CALC_07_FLAG = '', CALC_07_RESULT1 = '', CALC_07_RESULT2 = '', CALC_07_DESCRIPTION = '', CALC_08 = '', CALC_08_DATE1 = '', CALC_08_DATE2 = '', CALC_08_AMOUNT = '', CALC_08_FLAG = '', CALC_08_RESULT1 = '', CALC_08_RESULT2 = '', CALC_08_DESCRIPTION = '', CALC_09 = '', CALC_09_DATE1 = '', CALC_09_DATE2 = '', CALC_09_AMOUNT = '', CALC_09_FLAG = '', CALC_09_RESULT1 = '', CALC_09_RESULT2 = '', CALC_09_DESCRIPTION = '', CALC_10 = '', CALC_10_DATE1 = '', CALC_10_DATE2 = '', CALC_10_AMOUNT = '', CALC_10_FLAG = '', CALC_10_RESULT1 = '', CALC_10_RESULT2 = '', CALC_10_DESCRIPTION = '', UDF_NOTES_01 = '', UDF_NOTES_02 = '', CALC_PAGE_1 = '', CALC_PAGE_2 = '', CALC_PAGE_3 = '', CALC_PAGE_4 = '', CALC_PAGE_5 = '', CALC_PAGE_6 = '', CALC_01_DAYS1 = '', CALC_01_DAYS2 = '', CALC_02_DAYS1 = '', CALC_02_DAYS2 = '', CALC_03_DAYS1 = '', CALC_03_DAYS2 = '', CALC_04_DAYS1 = '', CALC_04_DAYS2 = '', CALC_05_DAYS1 = '', CALC_05_DAYS2 = '', CALC_06_DAYS1 = '', CALC_06_DAYS2 = '', CALC_07_DAYS1 = '', CALC_07_DAYS2 = '', CALC_08_DAYS1 = '', CALC_08_DAYS2 = '', CALC_09_DAYS1 = '', CALC_09_DAYS2 = '', CALC_10_DAYS1 = '', CALC_10_DAYS2 = '30' WHERE TYPE = 'O''Brien Calc')");

class ImportStatementsTest : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        // Connects before a test sets its hook, so whatever connecting sends is not in the
        // captured list.
        connect();
    }

    // Runs an import and gives back every statement it sent.
    // The statement texts sent, without the transaction markers around the
    // staging rows (on SQL Server those are connection attributes, not texts).
    template <typename Run> QStringList statementsOf(Run run)
    {
        QStringList sent;
        // The hook holds a reference to the local list, so it has to be taken off before the
        // function returns.
        ctx->conDestination.setStatementHook([&sent](const QString &sql) {
            // Both texts are matched whole, so other statements that reach the hook, a rollback
            // for example, would stay in the list.
            if (sql != QLatin1String("BEGIN TRANSACTION") && sql != QLatin1String("COMMIT"))
                sent << sql;
        });
        run();
        ctx->conDestination.setStatementHook({});
        return sent;
    }
};

// The four statements are the whole course of this import: empty the staging table, stage the row,
// look the type up, merge. Emptying comes first because the merge copies whatever is staged, and
// rows from an earlier run would go in too.
TEST_F(ImportStatementsTest, DocumentTypes)
{
    // The single apostrophe in the file must come out doubled in the insert and in the lookup, or
    // it would end the SQL literal early.
    writeDataFile("dcTypes.csv", "TYPE\r\nO'Brien\r\n");
    const QStringList sent = statementsOf([this] { u_dcTypes::ImportDcTypes(*ctx, false); });
    // The merge takes over only types that dcTypes lacks; SELECT * pairs the columns by position,
    // so both tables need the same layout.
    EXPECT_EQ(
        sent,
        QStringList({
            "DELETE FROM _DOCIMPTEMP_dcTypes",
            "INSERT INTO [_DOCIMPTEMP_dcTypes]([TYPE]) VALUES('O''Brien')",
            "SELECT * FROM dcTypes WHERE TYPE = 'O''Brien'",
            R"(INSERT INTO dcTypes SELECT * FROM _DOCIMPTEMP_dcTypes WHERE TYPE NOT IN (SELECT TYPE FROM dcTypes))",
        }));
}

// No statement here touches dcTemplates except to look a row up: the rows end in staging, and only
// the missing document types are written to a practice table.
TEST_F(ImportStatementsTest, TemplateList)
{
    // Twelve fields, of which ten are staged. The first, 7, and the empty sixth have no column in
    // the insert, and the two empty fields at the end become 0 for FAMLAW_FLAG and TX_MERGE. The
    // comma inside the quoted name must not split it, and the path keeps its backslashes as they
    // are.
    writeDataFile("dcTemplates.csv", "\"7\",\"Letter\",\"O'Brien, Smith\",\"1\",\"0\",,\"PROB\","
                                     "\"\\Data\\Templates\\PROB\\O'Brien, Smith.doc\",\"doc\",\"101\",,\r\n");
    const QStringList sent = statementsOf([this] { u_dcTemplates::ImportDcTemplates(*ctx, false); });
    // Values for MERGE, GENERAL and doc_temp go in unquoted as numbers. The lookup uses doc_temp
    // together with MATT_TYPE, 101 and PROB here, and not the name. DISTINCT matters in the last
    // statement because many templates can share a type that dcTypes lacks.
    EXPECT_EQ(
        sent,
        QStringList({
            "DELETE FROM _DOCIMPTEMP_dcTemplates",
            R"(INSERT INTO [_DOCIMPTEMP_dcTemplates]([TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_PATH], [DOC_EXTENSION], [doc_temp], [FAMLAW_FLAG], [TX_MERGE]) VALUES('Letter', 'O''Brien, Smith', 1, 0, 'PROB', '\Data\Templates\PROB\O''Brien, Smith.doc', 'doc', 101, 0, 0))",
            "SELECT * FROM dcTemplates WHERE doc_temp = 101 AND MATT_TYPE = 'PROB'",
            R"(INSERT INTO dcTypes SELECT DISTINCT Type FROM _DOCIMPTEMP_dcTemplates WHERE TYPE NOT IN (SELECT Type FROM dcTypes))",
        }));
}

// Covers two rows in one run: they are staged by a single INSERT, and each is then looked up by
// its own SELECT.
TEST_F(ImportStatementsTest, MergeFields)
{
    // The first row leaves fields 6 and 7 empty, the second leaves field 4 empty. An empty text
    // field is staged as '', as with AND_OR and TP_TYPE, while the empty number in merge_temp
    // becomes NULL.
    writeDataFile("dcTemplateMergeFields.csv", "\"101\",\"Client's Name\",\"Contacts\",\"Client\",\"FULL_NAME\",,\r\n"
                                               "\"101\",\"Date\",\"Matter\",,\"DOD\",\"AND\",\"101\"\r\n");
    const QStringList sent = statementsOf([this] { u_dcTemplateMergeFields::ImportDcTemplateMergeFields(*ctx); });
    // The last statement adds contact types from rows whose table is Contacts and whose TP_TYPE is
    // filled in. Of the two rows here, Client qualifies and the Matter row does not. The text is
    // compared to the last character, including the space before the closing bracket.
    EXPECT_EQ(
        sent,
        QStringList({
            "DELETE FROM _DOCIMPTEMP_dcTemplateMergeFields",
            R"(INSERT INTO [_DOCIMPTEMP_dcTemplateMergeFields]([dcTemplates_IDSEQ], [MERGE_NAME], [TABLE_NAME], [TP_TYPE], [FIELD_NAME], [AND_OR], [merge_temp]) VALUES(101, 'Client''s Name', 'Contacts', 'Client', 'FULL_NAME', '', NULL), (101, 'Date', 'Matter', '', 'DOD', 'AND', 101))",
            R"(SELECT * FROM dcTemplateMergeFields WHERE merge_temp = NULL AND MERGE_NAME = 'Client''s Name')",
            "SELECT * FROM dcTemplateMergeFields WHERE merge_temp = 101 AND MERGE_NAME = 'Date'",
            R"(INSERT INTO tpType (TP_TYPE) SELECT DISTINCT TP_TYPE FROM _DOCIMPTEMP_dcTemplateMergeFields WHERE TP_TYPE NOT IN (SELECT TP_TYPE FROM tpType) AND (TP_TYPE IS NOT NULL AND TP_TYPE <> '') AND (TABLE_NAME = 'Contacts') )",
        }));
}

// With the overwrite flag set, this import sends both an insert for new templates and an update
// for stored ones.
TEST_F(ImportStatementsTest, UdfTemplates)
{
    // The header and the row have two fields, while the table has 78 columns; the rest comes from
    // the defaults seen in kUdfStagingInsert.
    writeDataFile("MatterUDFTemplate.csv", "UDF_NAME,UDF_1\r\nO'Brien UDF,Husband's\r\n");
    const QStringList sent = statementsOf([this] { u_UDFTemplate::ImportUDFTemplates(*ctx, true); });
    // An ASSERT, because the indexes 0 to 4 below would run past the end of a shorter list.
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[0], QStringLiteral("DELETE FROM _DOCIMPTEMP_MatterUDFTemplate"));
    // The lookup comes before the staging insert here, the other way round from the dcTypes
    // import.
    EXPECT_EQ(sent[1], QStringLiteral("SELECT * FROM MatterUDFTemplate WHERE UDF_NAME = 'O''Brien UDF'"));
    EXPECT_EQ(sent[2], kUdfStagingInsert);
    EXPECT_EQ(
        sent[3],
        QStringLiteral(
            R"(INSERT INTO MatterUDFTemplate SELECT * FROM _DOCIMPTEMP_MatterUDFTemplate WHERE UDF_Name NOT IN (SELECT UDF_Name FROM MatterUDFTemplate))"));
    // Runs after the insert, so it also matches the template just added and sets it to the values
    // it already has. The text comes from the builder with the dialect of the open connection,
    // because this statement differs by engine.
    EXPECT_EQ(sent[4], u_UDFTemplate::updateUdfTemplatesSQL(ctx->dialect()));
    EXPECT_EQ(u_UDFTemplate::updateUdfTemplatesSQL(*makeSqlServerDialect()), kUdfUpdate);
}

// This import uses no staging table: here it looks the type up, adds a row that holds only TYPE,
// then fills that row with the update.
TEST_F(ImportStatementsTest, CalcTemplates)
{
    // Gross, estate is quoted in the file because of its comma; the other two can stand bare.
    QStringList values{"O'Brien Calc", "\"Gross, estate\"", "Widow's share"};
    // Pads to 188 fields, so that the 30 appended next is field 189, the last one. With a wrong
    // count it would land in another column or be missed.
    while (values.size() < 188)
        values << QString();
    values << "30";
    // The header names only two columns, yet the update sets 188: fields are placed by position,
    // not by header name.
    writeDataFile("MatterCalcTemplate.csv", "TYPE, UDF_TEXT_01\r\n" + values.join(',').toLatin1() + "\r\n");
    const QStringList sent = statementsOf([this] { u_UDFTemplate::ImportCalcTemplates(*ctx); });
    // The insert has to precede the update, whose WHERE would otherwise find no row for this type.
    EXPECT_EQ(sent, QStringList({
                        "SELECT * FROM FileCalcLabel WHERE TYPE = 'O''Brien Calc'",
                        "INSERT INTO FileCalcLabel (TYPE) VALUES ('O''Brien Calc')",
                        kCalcUpdate,
                    }));
}

} // namespace

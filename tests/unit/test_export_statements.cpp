// The SQL Server texts of the export window and the export run, character for
// character. The code O'B shows the quote doubling wherever the code stands.
#include "TestHelpers.h"
#include "data/ExportStatements.h"
#include "site/db/Dialect.h"

#include <gtest/gtest.h>

namespace {

using namespace ExportStatements;

// Pairs a text that the export statement builders return with the text expected of it;
// goldenTexts() lists the cases and GoldenExportTest compares each one. The unnamed namespace
// keeps this type apart from a Golden in another test source linked into the same program.
struct Golden {
    const char *label;
    QString actual;
    QString expected;
};

// Prints the label alone, which caseName then uses as the case's name, so labels need to be unique
// and free of spaces and punctuation.
void PrintTo(const Golden &golden, std::ostream *os)
{
    *os << golden.label;
}

const QString kCode = QStringLiteral("O'B");

// The select list of both template selects, up to the TX_MERGE column.
const char *const kTemplateColumns =
    R"(SELECT IDSEQ, TYPE, NAME, [MERGE], GENERAL, MERGE_ID, MATT_TYPE, '\Data\Templates\O''B\' + REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(NAME,'/','_'),'\','_'),'?','_'),'*','_'),'!','_') + '.' + DOC_EXTENSION AS DOC_PATH, DOC_EXTENSION, doc_temp, )";

std::vector<Golden> goldenTexts()
{
    const auto server = makeSqlServerDialect();
    const Dialect &d = *server;
    const QString columns = QString::fromUtf8(kTemplateColumns);
    // The list, merge field and document selects repeat the same conditions and the same range, so
    // they cover the same templates; BETWEEN includes both 7 and 42. Without the FAMLAW_FLAG
    // column the select returns 0 under that name, which keeps the result's columns the same.
    // TemplateLookup goes by IDSEQ alone, whether or not the template is ticked.
    return {
        {"ClearTicks", allTicksUpdate(false), "UPDATE dcTemplates SET CHECKED = 0"},
        {"CheckAll", allTicksUpdate(true), "UPDATE dcTemplates SET CHECKED = 1"},
        {"FindMatterType", findMatterType(kCode), "SELECT * FROM MatterTypes WHERE MATT_TYPE = 'O''B'"},
        {"Selector", templateSelector(d, kCode),
         R"(SELECT IDSEQ, Name, CHECKED FROM dcTemplates WITH (NOLOCK) WHERE ISNULL(DELETED_TEMPLATE,'0') = 0 AND Matt_Type = 'O''B')"},
        {"TemplateKeys", setTemplateKeys(d, kCode),
         R"(UPDATE dcTemplates SET doc_Temp = IDSEQ WHERE ISNULL(DELETED_TEMPLATE,'0') = 0 AND Matt_Type = 'O''B')"},
        {"MergeFieldKeys", setMergeFieldKeys(kCode),
         R"(UPDATE dcTemplateMergeFields SET merge_temp = dcTemplates_IDSEQ WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE Matt_Type = 'O''B'))"},
        {"TickUpdate", tickUpdate(), "update dcTemplates set CHECKED=:CHECKED\r\nwhere \r\nIDSEQ=:OLD_IDSEQ\r\n\r\n"},
        {"FindUdfTemplate", findUdfTemplate(QStringLiteral("Smith's UDF")),
         "SELECT * FROM MatterUDFTemplate WHERE UDF_NAME = 'Smith''s UDF'"},
        {"FindCalcTemplate", findCalcTemplate(QStringLiteral("Smith's Calc")),
         "SELECT * FROM FileCalcLabel WHERE TYPE = 'Smith''s Calc'"},
        {"ExportedTemplateIds", exportedTemplateIds(d, kCode),
         R"(SELECT IDSEQ FROM dcTemplates WHERE CHECKED = 1 AND Matt_Type = 'O''B' AND ISNULL(DELETED_TEMPLATE,'0') = 0 ORDER BY IDSEQ)"},
        {"TemplateList", templateList(d, kCode, true, 7, 42),
         columns +
             R"(ISNULL(FAMLAW_FLAG,0) AS FAMLAW_FLAG, ISNULL(TX_MERGE,0) AS TX_MERGE FROM dcTemplates WHERE CHECKED = 1 AND Matt_Type = 'O''B' AND ISNULL(DELETED_TEMPLATE,'0') = 0 AND IDSEQ BETWEEN 7 AND 42 ORDER BY IDSEQ)"},
        {"TemplateListWithoutFamlaw", templateList(d, kCode, false, 7, 42),
         columns +
             R"(0 AS FAMLAW_FLAG, ISNULL(TX_MERGE,0) AS TX_MERGE FROM dcTemplates WHERE CHECKED = 1 AND Matt_Type = 'O''B' AND ISNULL(DELETED_TEMPLATE,'0') = 0 AND IDSEQ BETWEEN 7 AND 42 ORDER BY IDSEQ)"},
        {"TemplateLookup", templateLookup(d, kCode, true, 42),
         columns + "ISNULL(FAMLAW_FLAG,0) AS FAMLAW_FLAG, TX_MERGE FROM dcTemplates WHERE IDSEQ = 42"},
        {"MergeFieldList", mergeFieldList(d, kCode, 7, 42),
         R"(SELECT dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR, merge_temp FROM dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE CHECKED = 1 AND Matt_Type = 'O''B' AND ISNULL(DELETED_TEMPLATE,'0') = 0 AND IDSEQ BETWEEN 7 AND 42))"},
        {"TemplateDocuments", templateDocuments(d, kCode, 7, 42),
         R"(SELECT IDSEQ, NAME, DOC_PATH FROM dctemplates WHERE CHECKED = 1 AND Matt_Type = 'O''B' AND ISNULL(DELETED_TEMPLATE,'0') = 0 AND IDSEQ BETWEEN 7 AND 42 ORDER BY IDSEQ)"},
    };
}

class GoldenExportTest : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenExportTest, MatchesTheServerText)
{
    // Compares every character, so the \r\n breaks and the lower case of TickUpdate count as well.
    EXPECT_EQ(GetParam().actual.toStdString(), GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Export, GoldenExportTest, ::testing::ValuesIn(goldenTexts()), caseName);

TEST(ExportStatements, ValuesHoldingArgMarkersStayAsTyped)
{
    // Were the texts filled by chained QString::arg calls, a %1 or %2 brought in by the code would
    // be taken for a marker and replaced by a later value, such as the 1 of the range.
    const QString code = QStringLiteral("%1%2");
    // Checks the code inside the path literal, and the next line checks it in the matter type
    // condition. The backslash before the closing quote is plain text in SQL Server, so the quote
    // still ends the literal.
    EXPECT_TRUE(templateList(*makeSqlServerDialect(), code, true, 1, 1).contains(R"('\Data\Templates\%1%2\')"));
    EXPECT_TRUE(mergeFieldList(*makeSqlServerDialect(), code, 1, 1).contains("Matt_Type = '%1%2'"));
}

} // namespace

// The SQL Server texts of the installation and the install chain, character
// for character.
#include "TestHelpers.h"
#include "import/DocImportStatements.h"
#include "site/db/Dialect.h"

#include <gtest/gtest.h>

namespace {

using namespace DocImportStatements;

// Pairs a text that the install statement builders return with the text expected of it.
// goldenTexts() makes one Golden per case, GoldenStatementTest runs once for each, and the label
// ends up in the test's name. These texts show per-template values only as placeholders such as
// :docTemp, so BoundInstallStatements checks the values that travel beside them.
struct Golden {
    // Becomes part of the gtest name by way of PrintTo and caseName, so it has to be unique within
    // the list and hold only letters, digits and underscores; gtest aborts the run on a duplicate
    // or a space.
    const char *label;
    QString actual;
    QString expected;
};
// gtest finds this overload through the namespace of its argument, so it has to stay beside
// Golden. Without it the case would be printed as the raw bytes of the struct, which cannot serve
// as a test name.
void PrintTo(const Golden &c, std::ostream *os)
{
    *os << c.label;
}

// A name with a quote shows the doubling; the matter type scope adds its condition.
const TemplateScope kByName{QStringLiteral("Client's Letter"), std::nullopt};
// The added condition, AND MATT_TYPE = 'FAM', keeps a template of the same name under another
// matter type out of the saves and deletes.
const TemplateScope kByNameAndType{QStringLiteral("Client's Letter"), QStringLiteral("FAM")};

// gtest calls this while it registers the parameterised tests, before a test body runs. Of
// completeTemplate's three flags, the first adds the ProfTemplates insert, the second that
// insert's NODE_ID column and the third the closing SELECT. CompleteNew passes true for the second
// and still gets no such insert, since links are saved only when a template is replaced.
std::vector<Golden> goldenTexts()
{
    // Has to live as long as d is used below. The returned cases hold QStrings of their own, so
    // the dialect may go when the function ends.
    const auto server = makeSqlServerDialect();
    const Dialect &d = *server;
    // ReplaceAndInsert shows the order a replacement needs: links are saved and merge fields
    // deleted while dcTemplates still holds the old row, because both look it up there by name.
    // Deleting the template first would leave them nothing to match. TOP 1 with ORDER BY IDSEQ
    // saves the links of the lowest IDSEQ, while the deletes take every match: with rows 5 and 9
    // in scope, the links of 5 are kept and both rows go. Line breaks stand in ordinary literals,
    // since \n inside a raw string would be two characters.
    return {
        {"TimeStamp", d.timeStamp(),
         "SELECT\r\n(SELECT  CAST(CAST(DATEPART(yyyy,getdate()) as int) as varchar)) AS 'YEAR',\r\n"
         "(SELECT  CAST(CAST(DATEPART(mm,getdate()) as int) as varchar)) AS 'MONTH'"},
        {"StagedTemplates", stagedTemplates(), "SELECT * FROM _DOCIMPTEMP_dcTemplates ORDER BY DOC_TEMP"},
        {"FindByName", findTemplates(QStringLiteral("Client's Letter"), QStringLiteral("FAM"), false),
         "SELECT *, CASE WHEN MATT_TYPE = 'FAM' THEN 1 ELSE 0 END AS SAME_TYPE FROM dcTemplates WHERE NAME = "
         "'Client''s Letter'"},
        {"FindByNameWithRelatedRows", findTemplates(QStringLiteral("Client's Letter"), QStringLiteral("FAM"), true),
         "SELECT *, CASE WHEN MATT_TYPE = 'FAM' THEN 1 ELSE 0 END AS SAME_TYPE FROM dcTemplates WHERE NAME = "
         "'Client''s Letter';\n"
         "SELECT * FROM dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE NAME = "
         "'Client''s Letter');\n"
         "SELECT * FROM ProfTemplates WHERE IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter')"},
        {"SaveLinksByNameWithNodeId", saveProfileLinks(d, kByName, true),
         R"(INSERT INTO _DOCIMPTEMP_ProfTemplates (PROF_TYPE, IDSEQ, NODE_ID) SELECT PROF_TYPE, IDSEQ, NODE_ID FROM ProfTemplates WHERE IDSEQ IN (SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' ORDER BY IDSEQ))"},
        {"SaveLinksByNameWithoutNodeId", saveProfileLinks(d, kByName, false),
         R"(INSERT INTO _DOCIMPTEMP_ProfTemplates (PROF_TYPE, IDSEQ) SELECT PROF_TYPE, IDSEQ FROM ProfTemplates WHERE IDSEQ IN (SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' ORDER BY IDSEQ))"},
        {"SaveLinksByNameAndType", saveProfileLinks(d, kByNameAndType, true),
         R"(INSERT INTO _DOCIMPTEMP_ProfTemplates (PROF_TYPE, IDSEQ, NODE_ID) SELECT PROF_TYPE, IDSEQ, NODE_ID FROM ProfTemplates WHERE IDSEQ IN (SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM' ORDER BY IDSEQ))"},
        {"DeleteMergeFieldsByName", deleteMergeFields(d, kByName),
         R"(DELETE dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter'))"},
        {"DeleteMergeFieldsByNameAndType", deleteMergeFields(d, kByNameAndType),
         R"(DELETE dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM'))"},
        {"DeleteTemplatesByName", deleteTemplates(d, kByName), "DELETE dcTemplates WHERE NAME = 'Client''s Letter'"},
        {"DeleteTemplatesByNameAndType", deleteTemplates(d, kByNameAndType),
         "DELETE dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM'"},
        {"NamesAmong", templateNamesAmong({QStringLiteral("Client's Letter"), QStringLiteral("Memo")}),
         "SELECT NAME FROM dcTemplates WHERE NAME IN ('Client''s Letter', 'Memo')"},
        {"InsertWithFamlawFlag", insertTemplate(d, std::nullopt, 101, true, true).text,
         R"(INSERT INTO dcTemplates ([TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [FAMLAW_FLAG], [TX_MERGE])SELECT [TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [FAMLAW_FLAG], [TX_MERGE] FROM _DOCIMPTEMP_dcTemplates WHERE doc_temp = :docTemp SELECT CAST(SCOPE_IDENTITY() AS int) AS NewID)"},
        {"InsertWithoutFamlawFlag", insertTemplate(d, std::nullopt, -7, false, true).text,
         R"(INSERT INTO dcTemplates ([TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [TX_MERGE])SELECT [TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [TX_MERGE] FROM _DOCIMPTEMP_dcTemplates WHERE doc_temp = :docTemp SELECT CAST(SCOPE_IDENTITY() AS int) AS NewID)"},
        {"ReplaceAndInsert", insertTemplate(d, kByNameAndType, 101, true, false).text,
         "DELETE _DOCIMPTEMP_ProfTemplates;\n"
         R"(INSERT INTO _DOCIMPTEMP_ProfTemplates (PROF_TYPE, IDSEQ) SELECT PROF_TYPE, IDSEQ FROM ProfTemplates WHERE IDSEQ IN (SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM' ORDER BY IDSEQ);)"
         "\n"
         R"(DELETE dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM');)"
         "\nDELETE dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM';\n"
         R"(INSERT INTO dcTemplates ([TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [FAMLAW_FLAG], [TX_MERGE])SELECT [TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [FAMLAW_FLAG], [TX_MERGE] FROM _DOCIMPTEMP_dcTemplates WHERE doc_temp = :docTemp SELECT CAST(SCOPE_IDENTITY() AS int) AS NewID)"},
        {"CompleteNew",
         completeTemplate(1234, 101, QStringLiteral("\\DB1\\2024\\3\\Templates\\1234.o'c%1"), false, true, false).text,
         R"(UPDATE dcTemplates SET DOC_PATH = :docPath WHERE IDSEQ = :id;)"
         "\n"
         R"(INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR)SELECT :id, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR FROM _DOCIMPTEMP_dcTemplateMergeFields WHERE dcTemplates_IDSEQ = :docTemp)"},
        {"CompleteReplacementWithNodeIdReadBack",
         completeTemplate(1234, 101, QStringLiteral("\\x\\1234.doc"), true, true, true).text,
         R"(UPDATE dcTemplates SET DOC_PATH = :docPath WHERE IDSEQ = :id;)"
         "\n"
         R"(INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR)SELECT :id, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR FROM _DOCIMPTEMP_dcTemplateMergeFields WHERE dcTemplates_IDSEQ = :docTemp;)"
         "\nINSERT INTO ProfTemplates (PROF_TYPE, IDSEQ, NODE_ID) SELECT PROF_TYPE, :id, NODE_ID FROM "
         "_DOCIMPTEMP_ProfTemplates;\n"
         "SELECT * FROM dcTemplates WHERE IDSEQ = :id"},
        {"CompleteReplacementWithoutNodeId",
         completeTemplate(1234, 101, QStringLiteral("\\x\\1234.doc"), true, false, false).text,
         R"(UPDATE dcTemplates SET DOC_PATH = :docPath WHERE IDSEQ = :id;)"
         "\n"
         R"(INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR)SELECT :id, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR FROM _DOCIMPTEMP_dcTemplateMergeFields WHERE dcTemplates_IDSEQ = :docTemp;)"
         "\nINSERT INTO ProfTemplates (PROF_TYPE, IDSEQ) SELECT PROF_TYPE, :id FROM _DOCIMPTEMP_ProfTemplates"},
        {"ClearMergeMarkers", clearMergeMarkers(),
         "UPDATE dcTemplateMergeFields SET merge_temp = NULL WHERE merge_temp is not null"},
        {"EnsureMatterType", ensureMatterType(QStringLiteral("O'B%2"), QStringLiteral("O'Brien %1")),
         R"(INSERT INTO MatterTypes SELECT 'O''B%2', 'O''Brien %1' WHERE NOT EXISTS (SELECT * FROM MatterTypes WHERE Matt_Type = 'O''B%2'))"},
    };
}

class GoldenStatementTest : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenStatementTest, MatchesTheServerText)
{
    // Compares the whole text as UTF-8, so a changed space, letter case or line break (\r\n in
    // TimeStamp, \n between joined statements) fails the case.
    EXPECT_EQ(GetParam().actual.toStdString(), GetParam().expected.toStdString());
}

// A case is then named like Install/GoldenStatementTest.MatchesTheServerText/NamesAmong, and a
// filter can pick it by its label.
INSTANTIATE_TEST_SUITE_P(Install, GoldenStatementTest, ::testing::ValuesIn(goldenTexts()), caseName);

// The per-template statements carry their values bound, a path as it stands.
TEST(BoundInstallStatements, CarryTheTemplatesValues)
{
    const auto server = makeSqlServerDialect();
    const QString path = QStringLiteral("\\DB1\\2024\\3\\Templates\\1234.o'c%1");
    // The template name from kByName is quoted into the text and so must not appear among the
    // values. The outer parentheses keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(insertTemplate(*server, kByName, -7, true, true).values, (QVariantMap{{":docTemp", -7}}));
    // The path is expected with its single quote undoubled and its %1 untouched, because a bound
    // value is not part of the SQL text. The statements use :id four times here, yet the map holds
    // it once.
    EXPECT_EQ(completeTemplate(1234, 101, path, true, true, true).values,
              (QVariantMap{{":id", 1234}, {":docTemp", 101}, {":docPath", path}}));
}

} // namespace

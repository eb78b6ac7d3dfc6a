// The SQL Server texts of the installation and the install chain, character
// for character.
#include "TestHelpers.h"
#include "import/DocImportStatements.h"
#include "site/db/Dialect.h"

#include <gtest/gtest.h>

namespace {

using namespace DocImportStatements;

struct Golden {
    const char *label;
    QString actual;
    QString expected;
};
void PrintTo(const Golden &c, std::ostream *os)
{
    *os << c.label;
}

// A name with a quote shows the doubling; the matter type scope adds its condition.
const TemplateScope kByName{QStringLiteral("Client's Letter"), std::nullopt};
const TemplateScope kByNameAndType{QStringLiteral("Client's Letter"), QStringLiteral("FAM")};

std::vector<Golden> goldenTexts()
{
    const auto server = makeSqlServerDialect();
    const Dialect &d = *server;
    return {
        {"TimeStamp", d.timeStamp(),
         "SELECT\r\n(SELECT  CAST(CAST(DATEPART(yyyy,getdate()) as int) as varchar)) AS 'YEAR',\r\n"
         "(SELECT  CAST(CAST(DATEPART(mm,getdate()) as int) as varchar)) AS 'MONTH'"},
        {"StagedTemplates", stagedTemplates(), "SELECT * FROM _DOCIMPTEMP_dcTemplates ORDER BY DOC_TEMP"},
        {"FindByName", findTemplates(kByName), "SELECT * FROM dcTemplates WHERE NAME = 'Client''s Letter'"},
        {"FindByNameAndType", findTemplates(kByNameAndType),
         "SELECT * FROM dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM'"},
        {"SaveLinksByNameWithNodeId", saveProfileLinks(d, kByName, true),
         R"(INSERT INTO _DOCIMPTEMP_ProfTemplates (PROF_TYPE, IDSEQ, NODE_ID) SELECT PROF_TYPE, IDSEQ, NODE_ID FROM ProfTemplates WHERE IDSEQ IN (SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' ORDER BY IDSEQ))"},
        {"SaveLinksByNameWithoutNodeId", saveProfileLinks(d, kByName, false),
         R"(INSERT INTO _DOCIMPTEMP_ProfTemplates (PROF_TYPE, IDSEQ) SELECT PROF_TYPE, IDSEQ FROM ProfTemplates WHERE IDSEQ IN (SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' ORDER BY IDSEQ))"},
        {"SaveLinksByNameAndType", saveProfileLinks(d, kByNameAndType, true),
         R"(INSERT INTO _DOCIMPTEMP_ProfTemplates (PROF_TYPE, IDSEQ, NODE_ID) SELECT PROF_TYPE, IDSEQ, NODE_ID FROM ProfTemplates WHERE IDSEQ IN (SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM' ORDER BY IDSEQ))"},
        {"FirstIdByName", selectFirstTemplateId(d, kByName),
         "SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' ORDER BY IDSEQ"},
        {"FirstIdByNameAndType", selectFirstTemplateId(d, kByNameAndType),
         "SELECT TOP 1 IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM' ORDER BY IDSEQ"},
        {"DeleteMergeFieldsByName", deleteMergeFields(d, kByName),
         R"(DELETE dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter'))"},
        {"DeleteMergeFieldsByNameAndType", deleteMergeFields(d, kByNameAndType),
         R"(DELETE dcTemplateMergeFields WHERE dcTemplates_IDSEQ IN (SELECT IDSEQ FROM dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM'))"},
        {"DeleteTemplatesByName", deleteTemplates(d, kByName), "DELETE dcTemplates WHERE NAME = 'Client''s Letter'"},
        {"DeleteTemplatesByNameAndType", deleteTemplates(d, kByNameAndType),
         "DELETE dcTemplates WHERE NAME = 'Client''s Letter' AND MATT_TYPE = 'FAM'"},
        {"InsertWithFamlawFlag", insertStagedTemplate(d, 101, true),
         R"(INSERT INTO dcTemplates ([TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [FAMLAW_FLAG], [TX_MERGE])SELECT [TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [FAMLAW_FLAG], [TX_MERGE] FROM _DOCIMPTEMP_dcTemplates WHERE doc_temp = 101 SELECT CAST(SCOPE_IDENTITY() AS int) AS NewID)"},
        {"InsertWithoutFamlawFlag", insertStagedTemplate(d, -7, false),
         R"(INSERT INTO dcTemplates ([TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [TX_MERGE])SELECT [TYPE], [NAME], [MERGE], [GENERAL], [MATT_TYPE], [DOC_EXTENSION], [TX_MERGE] FROM _DOCIMPTEMP_dcTemplates WHERE doc_temp = -7 SELECT CAST(SCOPE_IDENTITY() AS int) AS NewID)"},
        {"SetDocPath", setDocPath(1234, QStringLiteral("\\DB1\\2024\\3\\Templates\\1234.o'c%1")),
         R"(UPDATE dcTemplates SET DOC_PATH = '\DB1\2024\3\Templates\1234.o''c%1' WHERE IDSEQ = 1234)"},
        {"AttachMergeFields", attachMergeFields(1234, 101),
         R"(INSERT INTO dcTemplateMergeFields (dcTemplates_IDSEQ, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR)SELECT 1234, MERGE_NAME, TABLE_NAME, TP_TYPE, FIELD_NAME, AND_OR FROM _DOCIMPTEMP_dcTemplateMergeFields WHERE dcTemplates_IDSEQ = 101)"},
        {"CarryLinksWithNodeId", carryProfileLinks(1234, 7, true),
         R"(INSERT INTO ProfTemplates (PROF_TYPE, IDSEQ, NODE_ID) SELECT PROF_TYPE, 1234, NODE_ID FROM _DOCIMPTEMP_ProfTemplates WHERE IDSEQ = 7)"},
        {"CarryLinksWithoutNodeId", carryProfileLinks(1234, 7, false),
         R"(INSERT INTO ProfTemplates (PROF_TYPE, IDSEQ) SELECT PROF_TYPE, 1234 FROM _DOCIMPTEMP_ProfTemplates WHERE IDSEQ = 7)"},
        {"ClearMergeMarkers", clearMergeMarkers(),
         "UPDATE dcTemplateMergeFields SET merge_temp = NULL WHERE merge_temp is not null"},
        {"EnsureMatterType", ensureMatterType(QStringLiteral("O'B%2"), QStringLiteral("O'Brien %1")),
         R"(INSERT INTO MatterTypes SELECT 'O''B%2', 'O''Brien %1' WHERE NOT EXISTS (SELECT * FROM MatterTypes WHERE Matt_Type = 'O''B%2'))"},
    };
}

class GoldenStatementTest : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenStatementTest, MatchesTheServerText)
{
    EXPECT_EQ(GetParam().actual.toStdString(), GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Install, GoldenStatementTest, ::testing::ValuesIn(goldenTexts()), caseName);

} // namespace

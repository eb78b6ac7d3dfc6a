// The SQL Server texts of the undo, character for character: a replaced
// template comes back under its own IDSEQ through IDENTITY_INSERT.
#include "TestHelpers.h"
#include "import/UndoStatements.h"
#include "site/db/Dialect.h"

#include <gtest/gtest.h>

namespace {

using namespace UndoStatements;

// Compares SQL texts built for SQL Server with the texts expected, without running any of them.
// goldenTexts() calls the statement builders and pairs each result with its literal, and the one
// parameterised test checks the pair for equality, so even a changed space fails. Bound values are
// not compared, only the text.
struct Golden {
    const char *label;
    QString actual;
    QString expected;
};
// GoogleTest finds this by argument type and prints the label where it would otherwise dump the
// struct's bytes.
void PrintTo(const Golden &c, std::ostream *os)
{
    *os << c.label;
}

std::vector<Golden> goldenTexts()
{
    const auto server = makeSqlServerDialect();
    const Dialect &d = *server;
    // The null AND_OR becomes IS NULL and uses up no placeholder, so MERGE_NAME gets :v0. The 7
    // never shows in the text: merge_temp is matched as NULL and set through :marker.
    const QVariantMap marked{{QStringLiteral("AND_OR"), QVariant()},
                             {QStringLiteral("MERGE_NAME"), QStringLiteral("Client")},
                             {QStringLiteral("merge_temp"), 7}};
    // Placeholders count on across rows: with 2 columns, row 2 (from 0) starts at 2 * 2, giving
    // :v4 and :v5.
    return {
        {"PutBackTemplate",
         insertRows(d, QStringLiteral("dcTemplates"), {QStringLiteral("IDSEQ"), QStringLiteral("NAME")}, 1),
         "SET IDENTITY_INSERT dcTemplates ON; INSERT INTO dcTemplates ([IDSEQ], [NAME]) VALUES (:v0, :v1); SET "
         "IDENTITY_INSERT dcTemplates OFF"},
        {"PutBackLink", insertRows(d, QStringLiteral("ProfTemplates"), {QStringLiteral("PROF]TYPE")}, 1),
         "INSERT INTO ProfTemplates ([PROF]]TYPE]) VALUES (:v0)"},
        {"PutBackMergeFields",
         insertRows(d, QStringLiteral("dcTemplateMergeFields"),
                    {QStringLiteral("dcTemplates_IDSEQ"), QStringLiteral("MERGE_NAME")}, 3),
         "INSERT INTO dcTemplateMergeFields ([dcTemplates_IDSEQ], [MERGE_NAME]) VALUES (:v0, :v1), (:v2, :v3), "
         "(:v4, :v5)"},
        {"RemoveTemplate", deleteTemplate(d, 57), "DELETE dcTemplates WHERE IDSEQ = 57"},
        {"RemoveMergeFields", deleteMergeFieldsOf(d, 57), "DELETE dcTemplateMergeFields WHERE dcTemplates_IDSEQ = 57"},
        {"RemoveLinks", deleteProfileLinksOf(d, 57), "DELETE ProfTemplates WHERE IDSEQ = 57"},
        {"RestoreType", restoreTemplateType(5), "UPDATE dcTemplates SET TYPE = :type WHERE IDSEQ = 5"},
        {"RemoveLabel", deleteByKey(d, QStringLiteral("FileCalcLabel"), QStringLiteral("TYPE"), QStringLiteral("It's")),
         "DELETE FileCalcLabel WHERE TYPE = 'It''s'"},
        {"RestoreMarker", restoreMarker(marked).text,
         "UPDATE dcTemplateMergeFields SET merge_temp = :marker WHERE merge_temp IS NULL AND [AND_OR] IS NULL AND "
         "[MERGE_NAME] = :v0"},
    };
}

class UndoStatementsTest : public ::testing::TestWithParam<Golden> {};

TEST_P(UndoStatementsTest, MatchesTheServerText)
{
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

// goldenTexts() runs while the tests are registered, so the builders are called outside the test
// body.
INSTANTIATE_TEST_SUITE_P(Texts, UndoStatementsTest, ::testing::ValuesIn(goldenTexts()), caseName);

} // namespace

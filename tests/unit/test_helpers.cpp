/*
 * Checks the text helpers against fixed inputs: doubling single quotes, replacing characters in
 * file names, telling blank and integer text, and cutting a batch of SQL into statements. The
 * quote and file name tests share one case type and run once for each row of their own table. The
 * others keep their inputs in the test body, and no state passes between tests.
 */
#include "TestHelpers.h"
#include "site/db/Query.h"
#include "site/lib_General.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char *name;
    QString input;
    QString expected;
};
// GoogleTest finds this overload through the namespace of TextCase and prints the case name on a
// failure; without it the message would show the struct's raw bytes.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class DoubleQuotesTest : public testing::TestWithParam<TextCase> {};

TEST_P(DoubleQuotesTest, DoublesSingleQuotesOnly)
{
    EXPECT_EQ(DoubleQuotes(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, DoubleQuotesTest,
                         testing::Values(TextCase{"empty", "", ""}, TextCase{"plain", "Letter", "Letter"},
                                         TextCase{"apostrophe", "O'Brien", "O''Brien"},
                                         TextCase{"two_quotes", "''", "''''"},
                                         TextCase{"double_quotes_untouched", "say \"hi\"", "say \"hi\""},
                                         TextCase{"injection", "x'); DROP TABLE t; --", "x''); DROP TABLE t; --"}),
                         caseName);

class CleanFileNameTest : public testing::TestWithParam<TextCase> {};

TEST_P(CleanFileNameTest, ReplacesTheFiveCharacters)
{
    EXPECT_EQ(CleanFileName(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, CleanFileNameTest,
                         testing::Values(TextCase{"all_five", "a/b\\c?d*e!f", "a_b_c_d_e_f"},
                                         TextCase{"none", "Letter to Client.doc", "Letter to Client.doc"},
                                         TextCase{"consecutive", "a//b", "a__b"},
                                         TextCase{"others_kept", "a:b<c>d|e\"f", "a:b<c>d|e\"f"}),
                         caseName);

TEST(TextRules, BlankMeansOnlySpacesAndControls)
{
    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank(" \t\r\n\x01 "));
    EXPECT_FALSE(isBlank(" a "));
    EXPECT_EQ(trimBlanks(" \ta b\x02 "), QStringLiteral("a b"));
}

TEST(TextRules, IntegerTextIsAnOptionalMinusAndDigits)
{
    // Blanks around the number are accepted, so text that passes may still need trimming before
    // use.
    for (const char *good : {"0", "12", "-7", " 42 ", "\t-1\t"})
        EXPECT_TRUE(isIntegerText(good)) << good;
    for (const char *bad : {"", " ", "-", "1.5", "1e3", "+1", "12a", "1 2", "0x10", "1;DROP TABLE x"})
        EXPECT_FALSE(isIntegerText(bad)) << bad;
}

TEST(SplitBatch, SplitsOnlyAtTopLevelSemicolons)
{
    // Statements come back trimmed and without their semicolon, and empty ones are dropped: "A;
    // B;" gives two and " ; ;" gives none. A semicolon within quotes, brackets or a comment does
    // not cut, and comments stay in their statement.
    const struct {
        QString batch;
        QStringList statements;
    } cases[] = {
        {"SELECT 1", {"SELECT 1"}},
        {"A; B;", {"A", "B"}},
        {"INSERT INTO t VALUES('a;b'); SELECT 2", {"INSERT INTO t VALUES('a;b')", "SELECT 2"}},
        {"INSERT INTO t VALUES('it''s; fine')", {"INSERT INTO t VALUES('it''s; fine')"}},
        {"SELECT [a;b] FROM t; SELECT \"c;d\"", {"SELECT [a;b] FROM t", "SELECT \"c;d\""}},
        {"SELECT 1 -- a; b\n; SELECT 2", {"SELECT 1 -- a; b", "SELECT 2"}},
        {"SELECT 1 /* ; */; SELECT 2", {"SELECT 1 /* ; */", "SELECT 2"}},
        {" ; ;", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.batch.toStdString());
        EXPECT_EQ(splitBatch(c.batch), c.statements);
    }
}

} // namespace

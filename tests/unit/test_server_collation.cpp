/*
 * Checks that compareAsServer orders text by the intended collation: case and trailing spaces do
 * not count, accents do. Most tests go through a small wrapper that encodes both texts as UTF-8
 * and reduces the result to its sign, and they also compare in swapped order to show that the
 * ordering is consistent. The last test calls the function directly, since it needs bytes that are
 * not valid UTF-8.
 */
#include "TestHelpers.h"
#include "site/db/ServerTypes.h"
#include "site/platform/Cp1252.h"

#include <gtest/gtest.h>

namespace {

// The lengths are counted in UTF-8 bytes, not characters. The result is reduced to -1, 0 or 1, so
// tests can compare it with a sign and negate it.
int compare(const QString &a, const QString &b)
{
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    const int result = compareAsServer(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()));
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// Every character of Windows-1252 against every other: equal exactly when
// they are one letter in two cases, and each pair ordered one way only.
TEST(ServerCollation, CaseOverEveryWindows1252LetterAndNothingElse)
{
    QString characters;
    // Starts at 1, which leaves NUL out, and gives 255 characters to pair with one another.
    for (int byte = 1; byte < 256; ++byte)
        characters += fromCp1252(QByteArray(1, char(byte)));
    for (const QChar x : characters) {
        for (const QChar y : characters) {
            // Lower case is taken from Unicode, so pairs that lie far apart in the code page count
            // too, such as 0x9F and 0xFF, the two cases of y with diaeresis.
            const bool partners = x == y || x.toLower() == y.toLower();
            SCOPED_TRACE(QStringLiteral("U+%1 U+%2").arg(x.unicode(), 4, 16).arg(y.unicode(), 4, 16).toStdString());
            EXPECT_EQ(compare(x, y) == 0, partners);
            EXPECT_EQ(compare(x, y), -compare(y, x));
        }
    }
}

struct CompareCase {
    const char *name;
    QString a, b;
    int expected; // sign
};
void PrintTo(const CompareCase &c, std::ostream *os)
{
    *os << c.name;
}

class ServerCollationCase : public testing::TestWithParam<CompareCase> {};

TEST_P(ServerCollationCase, ComparesAsTheServer)
{
    const CompareCase &c = GetParam();
    EXPECT_EQ(compare(c.a, c.b), c.expected);
    EXPECT_EQ(compare(c.b, c.a), -c.expected);
}

// The shorter text compares as if filled up with spaces. "Letter\t" therefore sets a tab against a
// space and comes first, while "Letters" sets an "s" against the space and comes last. An accent
// decides between otherwise equal letters but still sorts before the next letter. The two cases of
// omega lie outside Windows-1252 and are not folded.
INSTANTIATE_TEST_SUITE_P(
    Texts, ServerCollationCase,
    testing::Values(CompareCase{"trailing_spaces_ignored", "Letter ", "Letter", 0},
                    CompareCase{"only_spaces_equal_empty", "   ", "", 0},
                    CompareCase{"leading_space_counts", " Letter", "Letter", -1},
                    CompareCase{"inner_space_counts", "Let ter", "Letter", -1},
                    CompareCase{"trailing_tab_counts", "Letter\t", "Letter", -1}, // below the padding space
                    CompareCase{"trailing_letter_counts", "Letters", "Letter ", 1},
                    CompareCase{"accented_case", QStringLiteral("ÉTAT ŒUVRE ŸES ŠŽ ØÆ"),
                                QStringLiteral("état œuvre ÿes šž øæ"), 0},
                    CompareCase{"accent_counts", QStringLiteral("etat"), QStringLiteral("état"), -1},
                    CompareCase{"accent_sorts_before_the_next_letter", QStringLiteral("éz"), QStringLiteral("fa"), -1},
                    CompareCase{"sharp_s_is_not_ss", QStringLiteral("ß"), "ss", 1},
                    CompareCase{"outside_the_code_page_exact", QStringLiteral("Ω"), QStringLiteral("ω"), -1},
                    CompareCase{"underscore_before_letters", "a_", "ab", -1},
                    CompareCase{"prefix_first", "Letter", "Letter to Client", -1}),
    caseName);

// Bytes SQLite may hold that are not UTF-8 compare without reading past the
// value, each byte as a character of its own.
TEST(ServerCollation, InvalidUtf8StaysWithinTheValue)
{
    // 0xC3 announces a sequence of two bytes and 0xE2 one of three, and both values end before the
    // sequence is complete. The lengths passed below leave out the literal's closing NUL.
    const char broken[] = "a\xC3";
    const char truncated[] = "a\xE2\x82";
    EXPECT_EQ(compareAsServer(broken, 2, broken, 2), 0);
    EXPECT_NE(compareAsServer(broken, 2, "a", 1), 0);
    EXPECT_NE(compareAsServer(truncated, 3, broken, 2), 0);
    EXPECT_EQ(compareAsServer(truncated, 3, truncated, 3), 0);
}

} // namespace

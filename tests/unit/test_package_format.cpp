/*
 * Checks the rules of the package text format from both sides: how bytes become lines and lines
 * become columns, and how two writers turn values back into bytes. The round trip tests pass a
 * writer's output through packageLines and then splitPackageLine, and compare the result with what
 * the matching "carries" function promised. Further tests cover the value rules for integers and
 * text and the building of a package path. The last group feeds the reader odd and random bytes
 * and checks properties that hold for whatever comes in.
 */
#include "TestHelpers.h"
#include "data/PackageFormat.h"
#include "site/Errors.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// The size is given because a plain conversion from a C string would stop at the first NUL:
// "a\0b\r\n" with size 5 keeps all five bytes.
QByteArray bytes(const char *text, int size)
{
    return QByteArray(text, size);
}

// The line rule ------------------------------------------------------------

struct LinesCase {
    const char *name;
    QByteArray input;
    QStringList expected;
};
void PrintTo(const LinesCase &c, std::ostream *os)
{
    *os << c.name;
}

class PackageLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(PackageLinesTest, SplitsAtCarriageReturns)
{
    EXPECT_EQ(packageLines(GetParam().input), GetParam().expected);
}

// A carriage return ends a line and takes a line feed right after it along; a line feed elsewhere
// is an ordinary character. So "a\r\r\nb" ends "a" at the first CR, ends an empty line at the
// second, and leaves "b". A line end at the very end opens no further line. The literals are
// broken after \x1A because a hex escape would otherwise swallow a following letter such as "c".
INSTANTIATE_TEST_SUITE_P(
    Texts, PackageLinesTest,
    testing::Values(LinesCase{"empty", "", {}}, LinesCase{"no_line_end", "abc", {"abc"}},
                    LinesCase{"crlf", "a\r\nb\r\n", {"a", "b"}}, LinesCase{"lone_cr", "a\rb", {"a", "b"}},
                    LinesCase{"lone_lf_is_a_character", "a\nb\r\n", {"a\nb"}},
                    LinesCase{"only_lf", "a\nb\nc\n", {"a\nb\nc\n"}},
                    LinesCase{"blank_line", "a\r\n\r\nb", {"a", "", "b"}},
                    LinesCase{"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}},
                    LinesCase{"lf_before_cr", "a\n\r\nb", {"a\n", "b"}}, LinesCase{"one_empty_line", "\r\n", {""}},
                    LinesCase{"eof_byte_ends_the_text",
                              "a\r\nb\x1A"
                              "c\r\nd",
                              {"a", "b"}},
                    LinesCase{"eof_byte_first",
                              "\x1A"
                              "a\r\n",
                              {}},
                    LinesCase{"nul_is_a_character", bytes("a\0b\r\n", 5), {QString::fromLatin1("a\0b", 3)}},
                    LinesCase{"windows_1252", "\x80\xE9\x81\r\n", {QStringLiteral("\u20AC\u00E9\u0081")}}),
    caseName);

// The splitter --------------------------------------------------------------

struct SplitCase {
    const char *name;
    QString line;
    // The number K of columns wanted, which is also the exact size of the result: missing columns
    // come back empty and surplus ones are dropped.
    int keep;
    QStringList expected;
};
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplitPackageLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPackageLineTest, KeepsColumnsUpToK)
{
    EXPECT_EQ(splitPackageLine(GetParam().line, GetParam().keep), GetParam().expected);
}

// A double quote only switches quoting on or off and is never kept. In "a"b",c,d"e,f the third
// quote opens again, so ,c,d is plain text until the fourth; the first column is therefore
// ab,c,de, the second is f, and the third is filled up empty. A quote left open runs to the end of
// the line.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitPackageLineTest,
    testing::Values(SplitCase{"plain", "a,b,c", 3, {"a", "b", "c"}},
                    SplitCase{"short_line_fills_empty", "a,b", 4, {"a", "b", "", ""}},
                    SplitCase{"columns_beyond_k_dropped", "a,b,c,d", 2, {"a", "b"}},
                    SplitCase{"quoted_comma_beyond_k", "a,b,\"c,d\"", 2, {"a", "b"}},
                    SplitCase{"comma_in_quotes", "\"a,b\",c", 2, {"a,b", "c"}},
                    SplitCase{"quotes_dropped_inside_value", "a\"b\"c", 1, {"abc"}},
                    SplitCase{"doubled_quotes_vanish", "\"x\"\"y\",z", 2, {"xy", "z"}},
                    SplitCase{"odd_quotes_swallow_separators", "\"a\"b\",c,d\"e,f", 3, {"ab,c,de", "f", ""}},
                    SplitCase{"unclosed_quote_runs_to_the_end", "\"a,b,c", 3, {"a,b,c", "", ""}},
                    SplitCase{"spaces_kept", " a , b ", 2, {" a ", " b "}}, SplitCase{"empty_line", "", 2, {"", ""}},
                    SplitCase{"only_separators", ",,,", 2, {"", ""}},
                    SplitCase{"lone_lf_stays_in_value", "a\nb,c", 2, {"a\nb", "c"}},
                    SplitCase{"control_characters_kept", "\x01\t,x", 2, {"\x01\t", "x"}},
                    SplitCase{"single_quotes_kept", "O'Brien", 1, {"O'Brien"}}),
    caseName);

// The list dialect writer and the reader ------------------------------------

// The lines that begin after the end-of-file byte are the ones the reader drops.
TEST(LinesAfterEndOfFile, CountsTheLinesBegunAfterTheByte)
{
    // The line in which the byte stands counts only if the byte is its first character. In
    // "a\x1A\r\nb\r\nc\r\n" the line of "a" began before the byte, so b and c make 2; in
    // "\x1Aa\r\n" the line of "a" begins after it and makes 1. With no text behind the byte the
    // count is 0, and a second such byte changes nothing.
    const std::vector<std::pair<QByteArray, int>> cases{{"a\r\nb\r\n", 0},
                                                        {"a\r\nb\r\n\x1A", 0},
                                                        {"a\x1A\r\nb\r\nc\r\n", 2},
                                                        {"a\r\n\x1A"
                                                         "b\r\nc",
                                                         2},
                                                        {"\x1A"
                                                         "a\r\n",
                                                         1},
                                                        {"a\x1A"
                                                         "b\r\nc\x1A"
                                                         "d\r\n",
                                                         1},
                                                        {"a\x1A"
                                                         "b",
                                                         0}};
    for (const auto &[bytes, lines] : cases) {
        // Percent encoding makes control bytes visible in the failure message.
        EXPECT_EQ(linesAfterEndOfFile(bytes), lines) << bytes.toPercentEncoding().constData();
    }
}

TEST(ListDialectLine, QuotesNonEmptyValuesOnly)
{
    // An empty value is written as nothing between its commas, without quotes, so an empty last
    // column shows as a trailing comma.
    EXPECT_EQ(listDialectLine({"a", "", "b,c"}), QByteArray("\"a\",,\"b,c\"\r\n"));
    EXPECT_EQ(listDialectLine({"x", ""}), QByteArray("\"x\",\r\n"));
    EXPECT_EQ(listDialectLine({"", ""}), QByteArray(",\r\n"));
    // The line is written in Windows-1252, where the euro sign is the single byte 0x80.
    EXPECT_EQ(listDialectLine({QStringLiteral("\u20AC")}), QByteArray("\"\x80\"\r\n"));
}

struct RoundTripCase {
    const char *name;
    QStringList values;
    // Whether the whole row is expected to survive the round trip. Both dialects use this type,
    // each with its own rule, so the same values can differ here: a row with a blank value is
    // false for the list dialect and true for the template dialect.
    bool carried;
};
void PrintTo(const RoundTripCase &c, std::ostream *os)
{
    *os << c.name;
}

class ListDialectRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// What the readers take from a split value: a value made only of blanks is empty.
QStringList asRead(QStringList values)
{
    // The list was passed by value, so this changes a copy and leaves the caller's values alone.
    for (QString &value : values)
        value = packageText(value);
    return values;
}

// What the writer writes, the reader gives back exactly when every value is
// one listDialectCarries accepts.
TEST_P(ListDialectRoundTripTest, ReadsBackWhatItCarries)
{
    const QStringList &values = GetParam().values;
    // One refused value spoils the row, since a stray quote or line end can also move the values
    // after it.
    bool carried = true;
    for (const QString &v : values)
        carried = carried && listDialectCarries(v);
    // Holds the acceptance rule to the table first; the comparison below then holds it to what the
    // reader really gives back.
    EXPECT_EQ(carried, GetParam().carried);

    const QStringList lines = packageLines(listDialectLine(values));
    // A row that does not come back as one line is not split, and its raw lines stand for what was
    // read. For {"a\rb", "x"} the lines are "a and b","x", which differ from the values as the
    // refusal demands.
    const QStringList read = lines.size() == 1 ? asRead(splitPackageLine(lines.first(), int(values.size()))) : lines;
    if (carried) {
        EXPECT_EQ(read, values);
    } else {
        // A refused row must really be damaged, otherwise the rule would be stricter than needed.
        // For example, say "hi", ok is written with its inner quotes as they are and comes back as
        // say hi, ok.
        EXPECT_NE(read, values);
    }
}

// The blank value is refused because asRead turns it into an empty one, while " a " keeps its
// spaces. The row with the end-of-file byte still gives one line, but it is cut after "a", so the
// second value comes back empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, ListDialectRoundTripTest,
    testing::Values(RoundTripCase{"plain", {"101", "Letter", "Letter to Client"}, true},
                    RoundTripCase{"comma_inside", {"a,b", "c"}, true},
                    RoundTripCase{"empty_values", {"", "x", "", ""}, true},
                    RoundTripCase{"spaces_kept", {" a ", "x"}, true},
                    RoundTripCase{"only_blanks", {"x", " \t "}, false},
                    RoundTripCase{"line_feed_inside", {"two\nlines", "x"}, true},
                    RoundTripCase{"single_quotes", {"O'Brien", "'"}, true},
                    RoundTripCase{"windows_1252", {QStringLiteral("\u20AC caf\u00E9 \u0081"), "x"}, true},
                    RoundTripCase{"control_characters", {QString::fromLatin1("a\x01\t\0", 4), "x"}, true},
                    RoundTripCase{"double_quote", {"say \"hi\", ok", "x"}, false},
                    RoundTripCase{"carriage_return", {"a\rb", "x"}, false},
                    RoundTripCase{"eof_byte",
                                  {"a\x1A"
                                   "b",
                                   "x"},
                                  false},
                    RoundTripCase{"outside_code_page", {QStringLiteral("\u03A9"), "x"}, false}),
    caseName);

// The template dialect writer and the reader --------------------------------

TEST(TemplateDialectFile, HeaderLineThenOneValueLine)
{
    // The header is passed as finished text and written as it stands. Values are written bare,
    // without quotes, which is why this dialect cannot hold a comma inside a value.
    const QByteArray file = templateDialectFile("UDF_NAME,UDF_1", {"Probate", "", "x y"});
    EXPECT_EQ(file, QByteArray("UDF_NAME,UDF_1\r\nProbate,,x y\r\n"));

    const QStringList lines = packageLines(file);
    // An assertion rather than an expectation, because lines.at(1) needs the second line to exist.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(splitPackageLine(lines.at(1), 3), QStringList({"Probate", "", "x y"}));
}

class TemplateDialectRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// The template dialect's reader keeps blank values; it gives back exactly the
// values templateDialectCarries accepts.
TEST_P(TemplateDialectRoundTripTest, ReadsBackWhatItCarries)
{
    const QStringList &values = GetParam().values;
    bool carried = true;
    for (const QString &v : values)
        carried = carried && templateDialectCarries(v, true);
    EXPECT_EQ(carried, GetParam().carried);

    const QStringList lines = packageLines(templateDialectFile("A,B", values));
    // Two lines are expected, the header and the values. A carriage return in a value makes three,
    // and then the lines themselves stand for what was read and cannot equal the values.
    const QStringList read = lines.size() == 2 ? splitPackageLine(lines.at(1), int(values.size())) : lines;
    // Tests both directions at once: accepted values must come back equal, and refused ones must
    // not.
    EXPECT_EQ(read == values, carried);
    // Does not depend on the row: with false as second argument a blank value is refused.
    EXPECT_FALSE(templateDialectCarries(" ", false));
}

INSTANTIATE_TEST_SUITE_P(Rows, TemplateDialectRoundTripTest,
                         testing::Values(RoundTripCase{"plain", {"Family UDF", "Husband"}, true},
                                         RoundTripCase{"blanks_kept", {"x", "  "}, true},
                                         RoundTripCase{"comma", {"Husband, Wife", "x"}, false},
                                         RoundTripCase{"double_quote", {"say \"hi\"", "x"}, false},
                                         RoundTripCase{"carriage_return", {"a\rb", "x"}, false},
                                         RoundTripCase{"outside_code_page", {QStringLiteral("\u2192"), "x"}, false}),
                         caseName);

TEST(TemplateDialectFile, ValueWithACommaShiftsTheLaterColumns)
{
    // The value line becomes x,a,b,c. Read with three columns it gives x, a and b, so the real
    // third value is lost without any error from the reader.
    const QStringList lines = packageLines(templateDialectFile("A,B,C", {"x", "a,b", "c"}));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(splitPackageLine(lines.at(1), 3), QStringList({"x", "a", "b"}));
}

TEST(PackagePath, CleansTheNameOnly)
{
    // Both kinds of slash in the name become underscores, so a name cannot add a folder level.
    // Dots and spaces stay, and the extension is joined on after a dot.
    EXPECT_EQ(packagePath("PROB", "a/b\\c?d*e!f. g", "doc"),
              QStringLiteral("\\Data\\Templates\\PROB\\a_b_c_d_e_f. g.doc"));
}

// The imports' value rules ---------------------------------------------------

struct IntegerCase {
    const char *name;
    QString value;
    // What a blank value turns into, handed back as it is, so it may also be a word such as NULL.
    // Empty means there is no default, and a blank value is then refused.
    QString whenBlank;
    QString expected; // empty: the value is refused
};
void PrintTo(const IntegerCase &c, std::ostream *os)
{
    *os << c.name;
}

class PackageIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(PackageIntegerTest, GivesDigitsOrRefuses)
{
    const IntegerCase &c = GetParam();
    // An empty expectation can stand for a refusal because no accepted value in the table gives
    // empty text.
    if (c.expected.isEmpty()) {
        EXPECT_THROW(packageInteger(c.value, c.whenBlank), ConversionError);
    } else {
        EXPECT_EQ(packageInteger(c.value, c.whenBlank), c.expected);
    }
}

// The default replaces a blank value, never a wrong one: "abc" is refused even with "0" to fall
// back on. Blanks and control characters are dropped at the ends, so " \t7\x01 " gives 7, but a
// control character between two digits is refused.
INSTANTIATE_TEST_SUITE_P(Values, PackageIntegerTest,
                         testing::Values(IntegerCase{"digits", "12", "", "12"}, IntegerCase{"negative", "-3", "", "-3"},
                                         IntegerCase{"blanks_around_dropped", " \t7\x01 ", "", "7"},
                                         IntegerCase{"blank_takes_default", "  ", "0", "0"},
                                         IntegerCase{"blank_takes_null", "", "NULL", "NULL"},
                                         IntegerCase{"blank_without_default", " ", "", ""},
                                         IntegerCase{"word_despite_default", "abc", "0", ""},
                                         IntegerCase{"decimal", "1.5", "", ""}, IntegerCase{"minus_alone", "-", "", ""},
                                         IntegerCase{"space_after_minus", "- 1", "", ""},
                                         IntegerCase{"injection", "1); DROP TABLE dcTypes; --", "", ""},
                                         IntegerCase{"inner_control_character",
                                                     "1\x01"
                                                     "2",
                                                     "", ""}),
                         caseName);

TEST(PackageText, BlankBecomesEmptyOtherwiseAsRead)
{
    // QString compares null and empty as equal, so this does not fix which of the two comes back.
    EXPECT_EQ(packageText(" \t\x01 "), QString());
    EXPECT_EQ(packageText(" a "), QStringLiteral(" a "));
}

// Hostile bytes --------------------------------------------------------------

struct HostileCase {
    const char *name;
    QByteArray input;
    int lines; // -1: not checked
};
void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray randomBytes(int size)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    // The bytes start out uninitialized, and the loop below writes every one of them before they
    // are read.
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = char(random.bounded(256));
    return b;
}

QByteArray repeated(const QByteArray &unit, int times)
{
    return unit.repeated(times);
}

class HostileBytesTest : public testing::TestWithParam<HostileCase> {};

// Any bytes give lines without CR and rows of exactly K quote-free values,
// and never more text than was read.
TEST_P(HostileBytesTest, ReaderNeitherCrashesNorInvents)
{
    const QByteArray &input = GetParam().input;
    const QStringList lines = packageLines(input);
    if (GetParam().lines >= 0) {
        EXPECT_EQ(lines.size(), GetParam().lines);
    }
    // Each byte yields at most one character, and line ends and the end-of-file byte yield none,
    // so the sum over all lines cannot pass the input's size.
    qsizetype characters = 0;
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QLatin1Char('\r')));
        characters += line.size();
        // Twelve columns cover both directions: the line of 500 fields is cut down, and "1,2,3" is
        // filled up with nine empty values.
        const QStringList values = splitPackageLine(line, 12);
        ASSERT_EQ(values.size(), 12);
        for (const QString &v : values)
            EXPECT_FALSE(v.contains(QLatin1Char('"')));
    }
    EXPECT_LE(characters, input.size());
}

// The line counts follow from the line rule: 1000 carriage returns end 1000 empty lines, while
// 1000 line feeds are the characters of a single line. In the NUL case the two bytes after the
// line end form a second line. Random bytes have no count worked out, so only the general
// properties are checked.
INSTANTIATE_TEST_SUITE_P(Files, HostileBytesTest,
                         testing::Values(HostileCase{"empty", "", 0}, HostileCase{"no_line_end", "1,2,3", 1},
                                         HostileCase{"megabyte_line", repeated("x", 1 << 20), 1},
                                         HostileCase{"megabyte_of_quotes_and_commas", repeated("\",", 1 << 19), 1},
                                         HostileCase{"nul_bytes", bytes("a\0b\r\n\0\0", 7), 2},
                                         HostileCase{"eof_byte_in_the_middle",
                                                     "a\r\n\x1A"
                                                     "b\r\n",
                                                     1},
                                         HostileCase{"only_line_feeds", repeated("\n", 1000), 1},
                                         HostileCase{"only_carriage_returns", repeated("\r", 1000), 1000},
                                         HostileCase{"five_hundred_fields", repeated("9,", 500) + "\r\n", 1},
                                         HostileCase{"random_bytes", randomBytes(1 << 16), -1}),
                         caseName);

} // namespace

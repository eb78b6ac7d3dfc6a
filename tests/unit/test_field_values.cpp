// Field values read as integers: a value an int cannot hold is an error, never
// another number (a wrapped key would name another row).
#include "TestHelpers.h"
#include "site/Errors.h"
#include "site/db/Query.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct IntegerCase {
    const char *name;
    QVariant value;
    std::optional<int> expected; // none: ConversionError
};
void PrintTo(const IntegerCase &c, std::ostream *os)
{
    *os << c.name;
}

class FieldAsIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(FieldAsIntegerTest, GivesTheNumberOrRefuses)
{
    const Field field(GetParam().value);
    // Asks whether a number is present, not what it is: the expected 0 of null_is_zero still takes
    // this branch.
    if (GetParam().expected) {
        EXPECT_EQ(field.asInteger(), *GetParam().expected);
    } else {
        EXPECT_THROW(field.asInteger(), ConversionError);
    }
}

// Both limits are tried from each side. Cut to 32 bits, 2147483648 would become -2147483648 and
// -2147483649 would become 2147483647, so both must throw. 1e20 is past even a 64-bit integer,
// which ends near 9.2e18. The minimum is written as -2147483647 - 1 because 2147483648 does not
// fit an int before the minus sign is applied. Digits held as text meet the same upper limit.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldAsIntegerTest,
    testing::Values(IntegerCase{"null_is_zero", QVariant(), 0}, IntegerCase{"integer", QVariant(42), 42},
                    IntegerCase{"int_minimum", QVariant(qlonglong(-2147483648LL)), -2147483647 - 1},
                    IntegerCase{"int_maximum", QVariant(qlonglong(2147483647LL)), 2147483647},
                    IntegerCase{"above_int", QVariant(qlonglong(2147483648LL)), std::nullopt},
                    IntegerCase{"below_int", QVariant(qlonglong(-2147483649LL)), std::nullopt},
                    IntegerCase{"real_beyond_int64", QVariant(1e20), std::nullopt},
                    IntegerCase{"whole_real", QVariant(7.0), 7},
                    IntegerCase{"text_digits", QVariant(QStringLiteral("12")), 12},
                    IntegerCase{"text_above_int", QVariant(QStringLiteral("2147483648")), std::nullopt},
                    IntegerCase{"text_word", QVariant(QStringLiteral("abc")), std::nullopt}),
    caseName);

} // namespace

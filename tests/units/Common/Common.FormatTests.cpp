#include <gtest/gtest.h>

#include "Common.Format.h"
#include "Common.Math.h"

namespace
{
struct TFormatCase
{
    const char* Format;
    TFormatArgs Args;
    const char* Expected;
};

class FormatTable : public ::testing::TestWithParam<TFormatCase>
{
};

TEST_P(FormatTable, FormatsWithInvariantSeparators)
{
    const TFormatCase& c = GetParam();
    EXPECT_EQ(Format(TFormatSettings::Invariant(), QString::fromUtf8(c.Format), c.Args).toStdString(), c.Expected)
        << c.Format;
}

const void* const Address = reinterpret_cast<const void*>(uintptr_t(0x1234ABCD));

INSTANTIATE_TEST_SUITE_P(
    Common, FormatTable,
    ::testing::Values(
        TFormatCase{"plain", {}, "plain"}, TFormatCase{"100%%", {}, "100%"},
        TFormatCase{"%d items", {42}, "42 items"}, TFormatCase{"%d", {-7}, "-7"},
        TFormatCase{"%.3d", {7}, "007"}, TFormatCase{"%.3d", {-7}, "-007"},
        TFormatCase{"%5d|", {42}, "   42|"}, TFormatCase{"%-5d|", {42}, "42   |"},
        TFormatCase{"%u", {uint32_t(4000000000u)}, "4000000000"}, TFormatCase{"%u", {-1}, "4294967295"},
        TFormatCase{"%x", {255}, "FF"}, TFormatCase{"%.2x", {5}, "05"}, TFormatCase{"%.4x", {0xABC}, "0ABC"},
        TFormatCase{"%x", {-1}, "FFFFFFFF"}, TFormatCase{"%x", {int64_t(-1)}, "FFFFFFFFFFFFFFFF"},
        TFormatCase{"$%p", {Address}, "$000000001234ABCD"},
        TFormatCase{"%s", {QStringLiteral("abc")}, "abc"}, TFormatCase{"%.2s", {"abcdef"}, "ab"},
        TFormatCase{"[%6s]", {"ab"}, "[    ab]"}, TFormatCase{"[%-6s]", {"ab"}, "[ab    ]"},
        TFormatCase{"%1:s %0:s %s", {"a", "b"}, "b a b"},
        TFormatCase{"%f", {3.14159}, "3.14"}, TFormatCase{"%.1f", {1.25}, "1.3"},
        TFormatCase{"%.1f", {1280.0 / 1024.0}, "1.3"}, TFormatCase{"%.2f", {2.675}, "2.68"},
        TFormatCase{"%.0f", {0.5}, "1"}, TFormatCase{"%.1f", {-1.25}, "-1.3"},
        TFormatCase{"%.2f", {-0.001}, "0.00"}, TFormatCase{"%.1f", {9.96}, "10.0"},
        TFormatCase{"%.3f", {0.0}, "0.000"}, TFormatCase{"%8.2f|", {3.14159}, "    3.14|"},
        TFormatCase{"%n", {1234567.891}, "1,234,567.89"}, TFormatCase{"%.0n", {999.5}, "1,000"},
        TFormatCase{"%e", {1234.5}, "1.23450000000000E+003"}, TFormatCase{"%.3e", {1234.5}, "1.23E+003"},
        TFormatCase{"%.3e", {-0.000123}, "-1.23E-004"},
        TFormatCase{"%g", {0.5}, "0.5"}, TFormatCase{"%g", {100.0}, "100"}, TFormatCase{"%g", {1e20}, "1E+020"},
        TFormatCase{"%m", {1234.5}, "$1,234.50"}, TFormatCase{"%D|%S", {1, "x"}, "1|x"}));

TEST(Format, RaisesOnMismatches)
{
    EXPECT_THROW(Format(QStringLiteral("%d"), {QStringLiteral("x")}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%s"), {42}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%f"), {42}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%p"), {"text"}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%z"), {1}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("trailing %"), {}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%5"), {1}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%d %d"), {1}), EFormatError);
    try
    {
        Format(QStringLiteral("%d"), {"x"});
    }
    catch (const EFormatError& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Format '%d' invalid or incompatible with argument"));
    }
}

TEST(Format, UsesTheLocaleSeparators)
{
    TFormatSettings german = TFormatSettings::Invariant();
    german.DecimalSeparator = u',';
    german.ThousandSeparator = u'.';
    EXPECT_EQ(Format(german, QStringLiteral("%.1f|%n"), {1.25, 1234.5}), QStringLiteral("1,3|1.234,50"));
}

TEST(Rounding, HalvesGoToEvenAndMulDivAwayFromZero)
{
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(96, 144, 96), 144);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
}
} // namespace

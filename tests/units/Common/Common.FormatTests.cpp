/*
 * Pins down the Delphi-style Format family: the text each specifier gives, the errors for bad
 * formats, the fallback to the template, the argument classes read from a format, and the two
 * rounding helpers. Most format cases are tables, with the format streamed into the failure
 * message so that a broken row can be found. Tests that depend on separators either pass their
 * settings explicitly or set the default locale and put it back.
 */
#include <gtest/gtest.h>

#include "Common.Format.h"
#include "Common.Math.h"

#include <QLocale>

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
    // toStdString makes this a comparison of contents with the const char* in the table.
    EXPECT_EQ(Format(TFormatSettings::Invariant(), QString::fromUtf8(c.Format), c.Args).toStdString(), c.Expected)
        << c.Format;
}

// A fixed value in place of a real object's address, so that the padded upper-case hex text is the
// same in each run; it is never dereferenced.
const void* const Address = reinterpret_cast<const void*>(uintptr_t(0x1234ABCD));

// Floats round on their decimal digits with halves away from zero: 2.675 gives 2.68 although the
// nearest double lies slightly below it, and a negative value that rounds to zero loses its sign.
// For %e the precision counts significant digits, at least two, so %.3e of 1234.5 is 1.23E+003. An
// explicit index also moves the running position: in "%1:s %0:s %s" the last %s follows index 0
// and reads argument 1. With %x the argument's own size decides, so -1 gives 8 digits as int and
// 16 as int64_t.
INSTANTIATE_TEST_SUITE_P(
    Common, FormatTable,
    ::testing::Values(
        TFormatCase{"plain", {}, "plain"}, TFormatCase{"100%%", {}, "100%"}, TFormatCase{"%d items", {42}, "42 items"},
        TFormatCase{"%d", {-7}, "-7"}, TFormatCase{"%.3d", {7}, "007"}, TFormatCase{"%.3d", {-7}, "-007"},
        TFormatCase{"%5d|", {42}, "   42|"}, TFormatCase{"%-5d|", {42}, "42   |"},
        TFormatCase{"%u", {uint32_t(4000000000u)}, "4000000000"}, TFormatCase{"%u", {-1}, "4294967295"},
        TFormatCase{"%x", {255}, "FF"}, TFormatCase{"%.2x", {5}, "05"}, TFormatCase{"%.4x", {0xABC}, "0ABC"},
        TFormatCase{"%x", {-1}, "FFFFFFFF"}, TFormatCase{"%x", {int64_t(-1)}, "FFFFFFFFFFFFFFFF"},
        TFormatCase{"$%p", {Address}, "$000000001234ABCD"}, TFormatCase{"%s", {QStringLiteral("abc")}, "abc"},
        TFormatCase{"%.2s", {"abcdef"}, "ab"}, TFormatCase{"[%6s]", {"ab"}, "[    ab]"},
        TFormatCase{"[%-6s]", {"ab"}, "[ab    ]"}, TFormatCase{"%1:s %0:s %s", {"a", "b"}, "b a b"},
        TFormatCase{"%f", {3.14159}, "3.14"}, TFormatCase{"%.1f", {1.25}, "1.3"},
        TFormatCase{"%.1f", {1280.0 / 1024.0}, "1.3"}, TFormatCase{"%.2f", {2.675}, "2.68"},
        TFormatCase{"%.0f", {0.5}, "1"}, TFormatCase{"%.1f", {-1.25}, "-1.3"}, TFormatCase{"%.2f", {-0.001}, "0.00"},
        TFormatCase{"%.1f", {9.96}, "10.0"}, TFormatCase{"%.3f", {0.0}, "0.000"},
        TFormatCase{"%8.2f|", {3.14159}, "    3.14|"}, TFormatCase{"%n", {1234567.891}, "1,234,567.89"},
        TFormatCase{"%.0n", {999.5}, "1,000"}, TFormatCase{"%e", {1234.5}, "1.23450000000000E+003"},
        TFormatCase{"%.3e", {1234.5}, "1.23E+003"}, TFormatCase{"%.3e", {-0.000123}, "-1.23E-004"},
        TFormatCase{"%.1e", {12.0}, "1.2E+001"}, TFormatCase{"%.0e", {12.0}, "1.2E+001"},
        TFormatCase{"%g", {0.5}, "0.5"}, TFormatCase{"%g", {100.0}, "100"}, TFormatCase{"%g", {1e20}, "1E20"},
        TFormatCase{"%.3g", {12345.678}, "1.23E4"}, TFormatCase{"%g", {0.000001}, "1E-6"},
        TFormatCase{"%g", {0.00001}, "0.00001"}, TFormatCase{"%g", {-2.5e-300}, "-2.5E-300"},
        TFormatCase{"[%*d]", {uint32_t(3), 7}, "[  7]"}, TFormatCase{"%.*x", {int64_t(4), 255}, "00FF"},
        TFormatCase{"%m", {1234.5}, "$1,234.50"}, TFormatCase{"%D|%S", {1, "x"}, "1|x"}));

TEST(Format, RaisesOnMismatches)
{
    EXPECT_THROW(Format(QStringLiteral("%d"), {QStringLiteral("x")}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%s"), {42}), EFormatError);
    // Kinds are not converted into each other: an integer is refused by %f just as it is by %s.
    EXPECT_THROW(Format(QStringLiteral("%f"), {42}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%p"), {"text"}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%z"), {1}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("trailing %"), {}), EFormatError);
    // The format ends after the width, before any conversion letter.
    EXPECT_THROW(Format(QStringLiteral("%5"), {1}), EFormatError);
    EXPECT_THROW(Format(QStringLiteral("%d %d"), {1}), EFormatError);
    try
    {
        // Caught by hand because the message is checked too; it quotes the whole format, not just
        // the failing specifier.
        Format(QStringLiteral("%d"), {"x"});
    }
    catch (const EFormatError& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Format '%d' invalid or incompatible with argument"));
    }
}

// Formats come from language files too: an index, width or precision from an argument is checked at
// both ends, and widths and precisions are capped, so a bad one raises instead of reading outside the
// arguments or filling gigabytes.
TEST(Format, RaisesOnIndexesWidthsAndPrecisionsOutOfBounds)
{
    // Each row breaks one bound. In the first, %d uses 5 and the star then reads -10 as an index
    // before the first argument. The index 1 << 40 has 32 zero low bits, so narrowing it to int
    // would turn it into a valid 0. The width 1 << 63 would become negative as a signed value. The
    // rows with 4097 are one past the cap, and the last index has more digits than 64 bits can
    // hold.
    const struct
    {
        const char* Format;
        TFormatArgs Args;
    } cases[] = {
        {"%d%*:d", {5, -10}}, // a translation of "Range start (%d) is greater than end (%d)" with [5--10]
        {"%*:d", {-1}},
        {"%*:d", {int64_t(1) << 40}},
        {"%*d", {2147483647, 1}},
        {"%.*d", {2147483647, 1}},
        {"%.*f", {2147483647, 1.5}},
        {"%-*s", {uint64_t(1) << 63, "x"}},
        {"%*d", {-5, 1}},
        {"%*d", {"5", 1}},
        {"%4097d", {1}},
        {"%.4097s", {"x"}},
        {"%99999999999999999999:d", {1}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(Format(TFormatSettings::Invariant(), QString::fromLatin1(c.Format), c.Args), EFormatError)
            << c.Format;
    // The cap itself is still allowed: 4095 blanks and one digit.
    EXPECT_EQ(Format(QStringLiteral("%4096d"), {1}).size(), MaxFormatWidth);
}

TEST(Format, OrTemplateNeverThrows)
{
    // On a mismatch the caller gets the raw template back, specifiers included, so there is still
    // a text to show.
    EXPECT_EQ(FormatOrTemplate(QStringLiteral("%d items"), {QStringLiteral("x")}), QStringLiteral("%d items"));
    EXPECT_EQ(FormatOrTemplate(QStringLiteral("%d%*:d"), {5, -10}), QStringLiteral("%d%*:d"));
    EXPECT_EQ(FormatOrTemplate(QStringLiteral("%d items"), {3}), QStringLiteral("3 items"));
}

TEST(Format, ArgumentClassesOfAFormat)
{
    using C = TFormatArgClass;
    using TClasses = QMap<int, TFormatArgClass>;
    EXPECT_EQ(FormatArgumentClasses(QStringLiteral("Range start (%d) is greater than end (%d)")),
              (TClasses{{0, C::facInteger}, {1, C::facInteger}}));
    // The unindexed %x continues after the last explicit index, 2, and so reads argument 3.
    EXPECT_EQ(FormatArgumentClasses(QStringLiteral("%1:s then %0:.2f, %2:p and %x")),
              (TClasses{{0, C::facFloat}, {1, C::facString}, {2, C::facPointer}, {3, C::facInteger}}));
    // Each star takes an argument of its own before the value does, so the string is argument 2.
    // The later %0:d reads argument 0 as an integer, which agrees with its use as a width and
    // leaves the class unchanged.
    EXPECT_EQ(FormatArgumentClasses(QStringLiteral("[%*.*s] %0:d")),
              (TClasses{{0, C::facWidth}, {1, C::facWidth}, {2, C::facString}}));
    // A valid format without arguments gives an empty map, which callers must tell apart from the
    // nullopt of the formats below.
    EXPECT_EQ(FormatArgumentClasses(QStringLiteral("100%% done")), TClasses());
    // Not valid, an index taken from an argument, or one argument read as two kinds.
    for (const char* format : {"%d%*:d", "%z", "50%", "%0:d %0:s", "%5"})
        EXPECT_EQ(FormatArgumentClasses(QString::fromLatin1(format)), std::nullopt) << format;
}

// Format without settings follows the default locale, also after it changes.
TEST(Format, FollowsTheDefaultLocale)
{
    // A default-constructed QLocale copies the current default, so it has to be taken before the
    // first setDefault. The default is shared by the whole process and is put back at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Format(QStringLiteral("%.1f|%.0n"), {1.5, 1234.0}), QStringLiteral("1,5|1.234"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(Format(QStringLiteral("%.1f|%.0n"), {1.5, 1234.0}), QStringLiteral("1.5|1,234"));
    QLocale::setDefault(previous);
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
    // With ties to even, 2.5 goes down to 2 while 3.5 goes up to 4; 2.51 is no tie and goes to the
    // nearest.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
    // 3 * 1 / 2 is 1.5 and goes to 2; the negative case mirrors it.
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(96, 144, 96), 144);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    // The result does not fit in 32 bits and gives -1, the same value as a division by zero, so a
    // caller cannot tell either from a true -1.
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 1), -1);
}
} // namespace

/*
 * Checks the value rules underneath filtering: how units convert, which texts count as numbers or
 * valid values, how ids map to enum values, when two conditions are equal, and how a condition
 * reads as text. Conditions, queries and field definitions are built in memory and passed straight
 * to the functions under test, so no window is involved. The one piece of global state is Qt's
 * default locale, which the parsing test switches through a scope object that puts it back.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "Filter.Engine.h"
#include "Filter.Types.h"
#include "Filter.Units.h"

namespace
{
using O = TFilterOperator;
using FT = TFilterFieldType;

// Switches the default locale for one test.
class TLocaleScope
{
public:
    // The initialiser runs before the body, so FPrevious captures the old default before
    // setDefault replaces it.
    explicit TLocaleScope(const QLocale& locale) : FPrevious(QLocale()) { QLocale::setDefault(locale); }
    // Restoring in the destructor keeps a switched locale from leaking into tests that run later
    // in the same process.
    ~TLocaleScope() { QLocale::setDefault(FPrevious); }

private:
    QLocale FPrevious;
};

TEST(FilterUnitsTest, MultipliersAndConversionFactors)
{
    // Multipliers are relative to one base per category. For sizes the base is KB, so MB is 1024
    // and B is 1/1024; for times it is the second, so h is 3600. Letter case does not matter.
    EXPECT_EQ(GetUnitMultiplier(u"mb"), 1024);
    EXPECT_EQ(GetUnitMultiplier(u"mB"), 1024);
    EXPECT_EQ(GetUnitMultiplier(u"B"), 1.0 / 1024); // hidden, still converts
    EXPECT_EQ(GetUnitMultiplier(u"h"), 3600);
    EXPECT_EQ(GetUnitMultiplier(u""), 1);
    EXPECT_EQ(GetUnitMultiplier(u"furlong"), 1);

    EXPECT_EQ(GetUnitConversionFactor(u"GB", u"MB"), 1024);
    // The factor is the source multiplier over the target one. Bit rates are decimal and eight
    // bits make a byte: 1,000,000 / 8 = 125,000 B/s.
    EXPECT_EQ(GetUnitConversionFactor(u"Mbps", u"B/s"), 125000);
    EXPECT_EQ(GetUnitConversionFactor(u"min", u"sec"), 60);
    EXPECT_EQ(GetUnitConversionFactor(u"ms", u"sec"), 0.001);
    // An unknown unit has multiplier 1 like the base, so converting it to MB gives 1/1024. An
    // empty unit is treated differently: it means no conversion, and the factor stays 1.
    EXPECT_EQ(GetUnitConversionFactor(u"furlong", u"MB"), 1.0 / 1024);
    EXPECT_EQ(GetUnitConversionFactor(u"", u"MB"), 1);
    EXPECT_EQ(GetUnitConversionFactor(u"gb", u"GB"), 1);
}

TEST(FilterUnitsTest, OfferedUnitsLeaveHiddenRowsOut)
{
    using C = TFilterUnitCategory;
    EXPECT_EQ(GetUnitNamesForCategory(C::fucSize), QStringList({"KB", "MB", "GB", "TB"}));
    EXPECT_EQ(GetUnitNamesForCategory(C::fucSpeed),
              QStringList({"B/s", "KB/s", "MB/s", "GB/s", "bps", "Kbps", "Mbps", "Gbps"}));
    EXPECT_EQ(GetUnitNamesForCategory(C::fucTime), QStringList({"ms", "sec", "min", "hr", "day"}));
    // No category still yields a list of one empty name, not an empty list.
    EXPECT_EQ(GetUnitNamesForCategory(C::fucNone), QStringList({""}));
    EXPECT_EQ(GetCategoryDefaultUnit(C::fucSpeed), "MB/s");
    EXPECT_EQ(GetCategoryDefaultUnit(C::fucNone), "");
}

TEST(FilterTypesTest, NumbersParseUnderAPointAndACommaLocale)
{
    struct TCase
    {
        const char* Text;
        bool Ok;
        double Value;
    };
    // Both separators must work in both locales, so "1,5" is 1.5 even where the comma groups
    // thousands. Surrounding blanks, trailing letters, an exponent without digits and "inf" are
    // refused.
    const TCase cases[] = {{"1.5", true, 1.5}, {"1,5", true, 1.5}, {"1,2,3", false, 0}, {"-2.5e3", true, -2500},
                           {" 1.5", false, 0}, {"1.5x", false, 0}, {"", false, 0},      {"inf", false, 0},
                           {".5", true, 0.5},  {"1e", false, 0},   {"1.2.3", false, 0}};
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)})
    {
        TLocaleScope scope(locale);
        for (const TCase& c : cases)
        {
            double v = 0;
            EXPECT_EQ(TryParseFilterFloat(QString::fromUtf8(c.Text), v), c.Ok)
                << c.Text << " " << locale.name().toStdString();
            // The value is compared only after a successful parse; the zeros in the failing rows
            // are fillers.
            if (c.Ok)
            {
                EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
            }
        }
    }
}

TEST(FilterTypesTest, ValueValidityByFieldType)
{
    EXPECT_TRUE(IsValidFilterValue(" 42 ", FT::ftInteger));
    // The value is above 2,147,483,647, so integers have to fit 32 signed bits.
    EXPECT_FALSE(IsValidFilterValue("3000000000", FT::ftInteger));
    EXPECT_FALSE(IsValidFilterValue("4.5", FT::ftInteger));
    EXPECT_TRUE(IsValidFilterValue(" 4,5 ", FT::ftDouble));
    EXPECT_FALSE(IsValidFilterValue("abc", FT::ftDouble));
    EXPECT_TRUE(IsValidFilterValue("TRUE", FT::ftBoolean));
    // Numbers may have blanks around them, but a Boolean text may not.
    EXPECT_FALSE(IsValidFilterValue(" true", FT::ftBoolean));
    EXPECT_TRUE(IsValidFilterValue("", FT::ftString));
}

TEST(FilterTypesTest, IdsReadIgnoringAsciiCaseWithTheirDefaults)
{
    EXPECT_EQ(OperatorFromID("BEGINSWITH"), O::foBeginsWith);
    EXPECT_EQ(OperatorFromID("like"), O::foContains);
    EXPECT_EQ(OperatorToID(O::foNotEquals), "notEquals");
    EXPECT_EQ(FieldTypeFromID("Boolean"), FT::ftBoolean);
    // An id such as "float" or "xor" still gives a usable value, here string and And, so the
    // caller sees no error.
    EXPECT_EQ(FieldTypeFromID("float"), FT::ftString);
    EXPECT_EQ(LogicalOperatorFromID("OR"), TFilterLogicalOperator::flOr);
    EXPECT_EQ(LogicalOperatorFromID("xor"), TFilterLogicalOperator::flAnd);
    EXPECT_EQ(FilterTypeFromID("Server"), TFilterType::ftServer);
    EXPECT_EQ(FilterTypeFromID("printer"), TFilterType::ftProcess);
    EXPECT_EQ(OperatorToSymbol(O::foNotEquals), "<>");
    EXPECT_EQ(OperatorToSymbol(O::foBetween), "between");
}

TEST(FilterTypesTest, EmptinessEqualityAndOperatorsOffered)
{
    TFilterCondition c;
    c.Operator = O::foBetween;
    c.Value = "5";
    EXPECT_TRUE(c.IsEmpty()); // the upper bound is missing
    c.ValueMax = "9";
    EXPECT_FALSE(c.IsEmpty());

    TFilterCondition d = c;
    // Neither the enabled flag nor the cached values take part in equality, while the unit does.
    d.Enabled = false;
    d.PrepareCachedValues();
    EXPECT_TRUE(c.Equals(d));
    d.ValueUnit = "min";
    EXPECT_FALSE(c.Equals(d));

    TFilterQuery q;
    q.AddCondition(c);
    q.AddCondition(d);                  // disabled
    q.AddCondition(TFilterCondition()); // empty
    EXPECT_FALSE(q.IsEmpty());
    // Of the three conditions only c is both enabled and filled in.
    EXPECT_EQ(q.GetActiveConditionCount(), 1);

    EXPECT_EQ(TFilterCondition::GetOperatorsForFieldType(FT::ftBoolean), QList<O>({O::foEquals}));
    EXPECT_EQ(TFilterCondition::GetOperatorsForFieldType(FT::ftDouble).last(), O::foBetween);
    EXPECT_EQ(TFilterCondition::GetDefaultOperator(FT::ftInteger), O::foGreaterThan);
}

TEST(FilterTypesTest, DisplayTextOfEachKindOfCondition)
{
    TFilterFieldDef memory;
    memory.Name = "Memory usage";
    memory.ValueUnit = "MB";
    TFilterFieldDef name;
    name.Name = "Process name";
    TFilterFieldDef locked;
    locked.Name = "Locked";

    // The unit comes before the upper bound, so a between condition without a unit has to pass an
    // empty one.
    auto make = [](FT type, O op, const char* value, const char* unit = "", const char* max = "")
    {
        TFilterCondition c;
        c.FieldType = type;
        c.Operator = op;
        c.Value = value;
        c.ValueMax = max;
        c.ValueUnit = unit;
        return c;
    };
    // The condition names no unit, so the field's own MB is shown; a unit in the condition takes
    // precedence over it.
    EXPECT_EQ(ConditionToDisplayText(memory, make(FT::ftInteger, O::foGreaterThan, "500")), "Memory usage > 500 MB");
    EXPECT_EQ(ConditionToDisplayText(memory, make(FT::ftInteger, O::foGreaterThan, "500", "GB")),
              "Memory usage > 500 GB");
    EXPECT_EQ(ConditionToDisplayText(memory, make(FT::ftInteger, O::foBetween, "1", "GB", "2")),
              "Memory usage between 1 and 2 GB");
    EXPECT_EQ(ConditionToDisplayText(name, make(FT::ftString, O::foBetween, "a", "", "b")),
              "Process name between a and b");
    // Text values are quoted, except in a between condition, where both bounds stand bare.
    EXPECT_EQ(ConditionToDisplayText(name, make(FT::ftString, O::foBeginsWith, "svc")),
              "Process name begins with \"svc\"");
    // The condition's type decides the format: this definition sets no type, yet the number
    // appears without quotes.
    EXPECT_EQ(ConditionToDisplayText(name, make(FT::ftDouble, O::foLessThan, "3")), "Process name < 3");
    EXPECT_EQ(ConditionToDisplayText(locked, make(FT::ftBoolean, O::foEquals, "TRUE")), "Locked equals Yes");
    // Anything but "true" in some letter case reads as No, even the word "yes".
    EXPECT_EQ(ConditionToDisplayText(locked, make(FT::ftBoolean, O::foEquals, "yes")), "Locked equals No");
}
} // namespace

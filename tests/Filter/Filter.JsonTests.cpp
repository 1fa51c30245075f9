/*
 * Checks how a filter query becomes JSON text and is read back, and how a list's filter is kept in
 * an ini file. One sample query and its exact text serve as the two ends: writing must give the
 * text, reading must give an equivalent query, and the ini test carries the same text through the
 * settings storage. With a catalogue, fields are written by ID; without one, by index. Other tests
 * feed in incomplete or malformed input, unknown fields and a catalogue that throws.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "Common.Exception.h"
#include "Filter.Engine.h"
#include "Filter.Options.h"
#include "Settings.Storage.h"
#include "TestSupport.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.User.h"

namespace
{
using O = TFilterOperator;
using FT = TFilterFieldType;

// By default the condition is enabled and has no upper bound or unit. Nothing checks the field
// against a catalogue, which lets a test build one that lies outside it, such as field 40.
TFilterCondition Make(int32_t field, FT type, O op, const QString& value, const QString& max = {},
                      const QString& unit = {}, bool enabled = true)
{
    TFilterCondition c;
    c.Field = field;
    c.FieldType = type;
    c.Operator = op;
    c.Value = value;
    c.ValueMax = max;
    c.ValueUnit = unit;
    c.Enabled = enabled;
    return c;
}

// Memory above 1.5 GB, a name with a quote, a tab and non-ASCII letters, CPU between 1,5 and 2, and a
// disabled Boolean, on the session catalogue's indexes.
TFilterQuery SampleQuery()
{
    TFilterQuery q;
    q.AddCondition(Make(9, FT::ftInteger, O::foGreaterThan, "1.5", "", "GB"));
    q.AddCondition(Make(0, FT::ftString, O::foContains, QString::fromUtf8("\"Jörg\"\t\x01€")));
    q.AddCondition(Make(8, FT::ftDouble, O::foBetween, "1,5", "2"));
    q.AddCondition(Make(32, FT::ftBoolean, O::foEquals, "true", "", "", false));
    // The text is no number although the field type is an integer, so it is written as null and
    // cannot come back.
    q.AddCondition(Make(2, FT::ftInteger, O::foEquals, "12abc"));
    return q;
}

// Numeric conditions write JSON numbers, so "1,5" becomes 1.5 and a missing upper bound becomes
// null; strings and Booleans stay quoted and use "" instead. Characters beyond ASCII are escaped,
// and valueUnit is written only for the condition that has a unit. Without a catalogue the field
// is its index, in quotes.
const char* const SampleSettingsJson =
    R"({"logicalOp":"and","conditions":[)"
    R"({"field":"9","fieldType":"integer","operator":"greaterThan","value":1.5,"valueMax":null,"enabled":true,"valueUnit":"GB"},)"
    R"({"field":"0","fieldType":"string","operator":"contains","value":"\"J\u00F6rg\"\t\u0001\u20AC","valueMax":"","enabled":true},)"
    R"({"field":"8","fieldType":"double","operator":"between","value":1.5,"valueMax":2,"enabled":true},)"
    R"({"field":"32","fieldType":"boolean","operator":"equals","value":"true","valueMax":"","enabled":false},)"
    R"({"field":"2","fieldType":"integer","operator":"equals","value":null,"valueMax":null,"enabled":true}]})";

// Whole texts are compared, not parsed values, so member order, spacing and escapes count as part
// of the format.
TEST(FilterJsonTest, WritesTheSettingsAndPresetFormsByteForByte)
{
    EXPECT_EQ(FilterQueryToJSON(SampleQuery()), QString::fromUtf8(SampleSettingsJson));

    TUserFilterFieldsProvider users;
    TFilterQuery q;
    q.LogicalOperator = TFilterLogicalOperator::flOr;
    q.AddCondition(Make(12, FT::ftInteger, O::foBetween, "5", "5", "min"));
    q.AddCondition(Make(40, FT::ftString, O::foEquals, "x")); // outside the catalogue
    // Index 12 is written as its ID "idle". Index 40 has no ID and gets an empty one, but the
    // condition itself is still written.
    EXPECT_EQ(
        FilterQueryToJSON(q, &users),
        R"({"logicalOp":"or","conditions":[)"
        R"({"field":"idle","fieldType":"integer","operator":"between","value":5,"valueMax":5,"enabled":true,"valueUnit":"min"},)"
        R"({"field":"","fieldType":"string","operator":"equals","value":"x","valueMax":"","enabled":true}]})");
    // An empty query becomes an empty text, not an object with an empty list.
    EXPECT_EQ(FilterQueryToJSON(TFilterQuery()), "");
}

TEST(FilterJsonTest, ReadsBackWhatItWrote)
{
    const TFilterQuery read = FilterQueryFromJSON(QString::fromUtf8(SampleSettingsJson));
    const TFilterQuery sample = SampleQuery();
    // The lines below index into the list, so a wrong size has to end the test here.
    ASSERT_EQ(read.Conditions.size(), sample.Conditions.size());
    // A fractional value on an integer field survives as a number (it was once lost as null).
    EXPECT_EQ(read.Conditions[0].Value, "1.5");
    EXPECT_TRUE(read.Conditions[1].Equals(sample.Conditions[1]));
    EXPECT_EQ(read.Conditions[2].Value, "1.5"); // the comma form comes back as the number's text
    EXPECT_EQ(read.Conditions[2].ValueMax, "2");
    EXPECT_FALSE(read.Conditions[3].Enabled);
    // Not a number at all: null, which reads back empty and so takes no part.
    EXPECT_TRUE(read.Conditions[4].IsEmpty());
    // Although the second bound was "1,5" and is now "1.5", both are written as the number 1.5, so
    // a read and a write leave the text unchanged.
    EXPECT_EQ(FilterQueryToJSON(read), QString::fromUtf8(SampleSettingsJson));
}

TEST(FilterJsonTest, MissingMembersAndOddKindsReadWithTheirDefaults)
{
    // The operator is matched without regard to case, and a field may be given as a number or as
    // text. The first element has only a field, so it shows the defaults for the rest.
    const TFilterQuery q = FilterQueryFromJSON(
        R"({"logicalOp":"OR","conditions":[{"field":3},7,{"field":"4","value":true,"valueMax":250}, {"field":1.9}]})");
    EXPECT_EQ(q.LogicalOperator, TFilterLogicalOperator::flOr);
    ASSERT_EQ(q.Conditions.size(), 3); // the number element is skipped
    EXPECT_EQ(q.Conditions[0].Field, 3);
    EXPECT_EQ(q.Conditions[0].Operator, O::foContains);
    EXPECT_EQ(q.Conditions[0].FieldType, FT::ftString);
    EXPECT_TRUE(q.Conditions[0].Enabled);
    // Values of other JSON kinds are turned into text: true becomes "true" and 250 becomes "250".
    EXPECT_EQ(q.Conditions[1].Value, "true");
    EXPECT_EQ(q.Conditions[1].ValueMax, "250");
    // The fraction is cut off, not rounded: 1.9 gives 1, not 2.
    EXPECT_EQ(q.Conditions[2].Field, 1);

    // None of these is an object with a conditions array, and each must read as an empty query
    // instead of raising.
    for (const char* bad : {"", "[]", "{", "null", R"({"logicalOp":"or"})", R"({"conditions":{}})"})
        EXPECT_TRUE(FilterQueryFromJSON(QString::fromUtf8(bad)).IsEmpty()) << bad;
    EXPECT_EQ(FilterQueryFromJSON(R"({"logicalOp":5,"conditions":[]})").LogicalOperator, TFilterLogicalOperator::flAnd);
}

TEST(FilterJsonTest, FieldsResolveThroughTheCatalogueAndUnknownOnesAreDroppedNotMoved)
{
    TProcessFilterFieldsProvider processes;
    // Starts at -1 to show that the reader sets the count and does not add to it, which would give
    // 1 here.
    int dropped = -1;
    const TFilterQuery q = FilterQueryFromJSON(
        R"({"conditions":[{"field":"MEMORY"},{"field":"nosuchfield","operator":"equals","value":"x"},)"
        R"({"field":"99"},{"field":"13"}]})",
        &processes, &dropped);
    // "MEMORY" resolves by ID to 8, and "13" is a valid index. "nosuchfield" and "99" fit nothing
    // and are dropped; falling back to field 0 would silently filter on another column.
    ASSERT_EQ(q.Conditions.size(), 2);
    EXPECT_EQ(q.Conditions[0].Field, 8);
    EXPECT_EQ(q.Conditions[1].Field, 13);
    EXPECT_EQ(dropped, 2);

    // Without a catalogue indexes are taken as they are; an id cannot be resolved and is dropped too.
    const TFilterQuery raw = FilterQueryFromJSON(R"({"conditions":[{"field":"99"},{"field":"memory"}]})");
    ASSERT_EQ(raw.Conditions.size(), 1);
    EXPECT_EQ(raw.Conditions[0].Field, 99);

    bool unknown = false;
    const TFilterCondition c =
        JSONToCondition(QJsonDocument::fromJson(R"({"field":"gone"})").object(), &processes, &unknown);
    EXPECT_TRUE(unknown);
    // A condition read by itself cannot be dropped, so its unknown field is marked with -1, which
    // is no valid index, and reported through the flag.
    EXPECT_EQ(c.Field, -1);
}

// A catalogue that raises while a query is read: the condition comes back cleared, the query empty, and the
// failure is logged with its text.
TEST(FilterJsonTest, AFailingCatalogueLeavesAClearedConditionOrAnEmptyQueryAndIsLogged)
{
    // With both switches off this behaves as the process catalogue. Each switch makes a different
    // step fail: FailIDs the lookup of an ID, FailChecks the check of an index.
    class TFailingCatalogue : public TProcessFilterFieldsProvider
    {
    public:
        bool FailIDs = false;
        bool FailChecks = false;
        int GetFieldIndexByID(const QString& fieldID) const override
        {
            if (FailIDs)
                throw Exception(QStringLiteral("no ids"));
            return TProcessFilterFieldsProvider::GetFieldIndexByID(fieldID);
        }
        bool IsValidField(int index) const override
        {
            if (FailChecks)
                throw Exception(QStringLiteral("no fields"));
            return TProcessFilterFieldsProvider::IsValidField(index);
        }
    };
    TFailingCatalogue catalogue;
    const char* const json = R"({"logicalOp":"or","conditions":[{"field":"memory","operator":"equals","value":"5"}]})";
    // Created before the first failure so that its message is captured, and at debug level because
    // the expected lines are debug messages.
    TestSupport::TLogCapture log(TLogLevel::llDebug);

    catalogue.FailIDs = true;
    const TFilterCondition cleared = JSONToCondition(
        QJsonDocument::fromJson(R"({"field":"memory","operator":"equals","value":"5"})").object(), &catalogue);
    // The JSON asked for memory, equals and 5, yet the defaults come back, so nothing half-read is
    // left in the condition.
    EXPECT_EQ(cleared.Field, 0);
    EXPECT_EQ(cleared.Operator, O::foContains);
    EXPECT_TRUE(cleared.Value.isEmpty());

    // The ID must resolve again, or the failure would come from the lookup and not from the
    // validity check.
    catalogue.FailIDs = false;
    catalogue.FailChecks = true;
    const TFilterQuery query = FilterQueryFromJSON(QString::fromUtf8(json), &catalogue);
    EXPECT_TRUE(query.IsEmpty());
    // The text says "or", so getting the default "and" shows that the operator already read was
    // thrown away with the conditions.
    EXPECT_EQ(query.LogicalOperator, TFilterLogicalOperator::flAnd);

    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG filter_types Error parsing condition JSON: no ids")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG filter_types Error parsing filter query JSON: no fields")))
        << lines.join(u'\n').toStdString();
}

TEST(FilterJsonTest, JsonValueTexts)
{
    const QJsonObject o =
        QJsonDocument::fromJson(R"({"a":500,"b":1.5,"c":"x","d":false,"e":null,"f":[1],"g":9007199254740993})")
            .object();
    EXPECT_EQ(GetJSONValueText(o, "a"), "500");
    EXPECT_EQ(GetJSONValueText(o, "b"), "1.5");
    EXPECT_EQ(GetJSONValueText(o, "c"), "x");
    EXPECT_EQ(GetJSONValueText(o, "d"), "false");
    // Null, an array and a missing member all give an empty text, so a caller cannot tell them
    // apart by it.
    EXPECT_EQ(GetJSONValueText(o, "e"), "");
    EXPECT_EQ(GetJSONValueText(o, "f"), "");
    EXPECT_EQ(GetJSONValueText(o, "missing"), "");
    // This is 2^53 + 1, which a double cannot hold; passing through one would turn the last digits
    // into 992.
    EXPECT_EQ(GetJSONValueText(o, "g"), "9007199254740993");
}

// The three keys of a list's filter in "options.ini", read and written back unchanged.
TEST(FilterOptionsTest, RoundTripThroughAnIniFixture)
{
    // Declared first and so destroyed last, after the storages that use files in it; the folder is
    // deleted with it.
    QTemporaryDir dir;
    const QString path = dir.filePath("options.ini");
    {
        // The inner block closes the file, so its bytes are written out before the storage opens
        // the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Defaults]\r\nUserFilterActivePresetIDs=3,7\r\nUserFilterQuickSearch=jörg\r\nUserFilterQuery=");
        file.write(SampleSettingsJson);
        file.write("\r\nProcessFilterQuery=\r\n");
    }
    TIniSettingsStorage storage(path);
    TFilterOptionsBase users;
    // The prefix is joined to each key name, as in "UserFilterQuickSearch", which lets several
    // lists share one section.
    users.LoadFromStorage(storage, "UserFilter", "Defaults");
    EXPECT_EQ(users.ActivePresetIDs, "3,7");
    EXPECT_EQ(users.QuickSearch, QString::fromUtf8("jörg"));
    // All five conditions are loaded, including the disabled one and the one without a value.
    EXPECT_EQ(users.CurrentQuery.Conditions.size(), 5);
    EXPECT_TRUE(users.HasActiveFilter());

    TFilterOptionsBase processes;
    processes.LoadFromStorage(storage, "ProcessFilter", "Defaults");
    EXPECT_TRUE(processes.CurrentQuery.IsEmpty());
    EXPECT_FALSE(processes.HasActiveFilter());

    const QString copyPath = dir.filePath("copy.ini");
    {
        TIniSettingsStorage copy(copyPath);
        users.SaveToStorage(copy, "UserFilter", "Defaults");
        processes.SaveToStorage(copy, "ProcessFilter", "Defaults");
        copy.Flush();
    }
    TIniSettingsStorage reread(copyPath);
    // The default "-" tells a missing key from one stored as empty: an empty result can only have
    // come from the file.
    EXPECT_EQ(reread.ReadString("Defaults", "UserFilterQuery", "-"), QString::fromUtf8(SampleSettingsJson));
    EXPECT_EQ(reread.ReadString("Defaults", "UserFilterQuickSearch", "-"), QString::fromUtf8("jörg"));
    EXPECT_EQ(reread.ReadString("Defaults", "ProcessFilterQuery", "-"), ""); // written, empty
    EXPECT_EQ(reread.ReadString("Defaults", "ProcessFilterActivePresetIDs", "-"), "");
}
} // namespace

// The strict JSON reader: what is JSON and what is not, strings as their escapes say, and nesting of any depth
// skipped without recursion.
#include <gtest/gtest.h>

#include "Serializers.JsonReader.h"

#include <QByteArray>
#include <QString>

namespace
{
// True when the text is one JSON value and nothing else.
bool IsJson(const QByteArray& text)
{
    try
    {
        TJsonReader reader(text);
        reader.SkipValue();
        reader.ExpectEnd();
        return true;
    }
    catch (const EJsonSyntaxError&)
    {
        return false;
    }
}

TEST(JsonReader, TakesJsonAndRefusesWhatIsNot)
{
    const struct
    {
        const char* Text;
        bool Json;
    } cases[] = {
        {"{}", true},
        {" \t\r\n[ ] ", true},
        {R"({"a": [1, -0, 2.5e-3, 1E+2, true, false, null, "x", {"b": {}}]})", true},
        {R"(["\"\\\/\b\f\n\r\t\u00e9"])", true},
        {"", false},
        {"{} {}", false},
        {"[1,]", false},
        {R"({"a": 1,})", false},
        {"[,1]", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[-]", false},
        {"[1e]", false},
        {"[tru]", false},
        {"[nul]", false},
        {R"({"a" 1})", false},
        {"{1: 2}", false},
        {"[\"a\tb\"]", false}, // a control character must be escaped
        {R"(["\x"])", false},
        {R"(["\u12g4"])", false},
        {R"(["\u12"])", false},
        {R"(["open)", false},
        {"[1}", false},
        {"{\"a\": 1]", false},
        {"[[]", false},
        {"'a'", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsJson(c.Text), c.Json) << c.Text;
}

// Escapes resolve to what they name: a pair of escaped surrogates is one character, a lone one stays (the
// caller decides about it), and text is taken as UTF-8, a leading byte-order mark included.
TEST(JsonReader, StringsAreWhatTheirEscapesSay)
{
    const QByteArray text = "[\"a\\u00e9\\ud83d\\ude00|\\ud800x|\\udc00\xEF\xBB\xBF"
                            "b\\n\", \"\xE2\x82\xAC\"]";
    TJsonReader reader(text);
    reader.BeginArray();
    ASSERT_TRUE(reader.NextElement());
    const QString first = reader.ReadString();
    EXPECT_EQ(first, QStringLiteral("a\u00e9\U0001F600|") + QChar(0xD800) + QStringLiteral("x|") + QChar(0xDC00) +
                         QStringLiteral("\uFEFFb\n"));
    ASSERT_TRUE(reader.NextElement());
    EXPECT_EQ(reader.ReadString(), QStringLiteral("\u20AC"));
    EXPECT_FALSE(reader.NextElement());
    EXPECT_NO_THROW(reader.ExpectEnd());

    // Member names come unescaped, in UTF-8: an escaped pair of surrogates as the one character it is.
    TJsonReader object(R"({"n\u0061me": 1, "\ud83d\ude00": 2})");
    object.BeginObject();
    QByteArray key;
    ASSERT_TRUE(object.NextMember(key));
    EXPECT_EQ(key, QByteArray("name"));
    object.SkipValue();
    ASSERT_TRUE(object.NextMember(key));
    EXPECT_EQ(key, QByteArray("\xF0\x9F\x98\x80"));
    object.SkipValue();
    EXPECT_FALSE(object.NextMember(key));
}

// Nesting a million levels deep is skipped (or refused when it is not closed) without a recursion that would
// exhaust the stack.
TEST(JsonReader, SkipsNestingOfAnyDepth)
{
    const int depth = 1000000;
    EXPECT_TRUE(IsJson(QByteArray(depth, '[') + QByteArray(depth, ']')));
    EXPECT_FALSE(IsJson(QByteArray(depth, '[') + QByteArray(depth - 1, ']')));
}
} // namespace

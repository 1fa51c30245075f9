// Whole JSON values built from the pull reader: the values Qt's parser builds from the same text, the reader's
// reasons and offsets for text that is no JSON, a depth limit, and a checkpoint that can stop a long read.
#include <gtest/gtest.h>

#include "Serializers.JsonDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace
{
QJsonValue QtParsed(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

TEST(JsonDocument, BuildsTheValuesQtsParserBuilds)
{
    for (const char* text : {
             R"({"a": [1, -2, 2.5e-3, 1E+2, true, false, null, "x", {"b": {}}], "c": []})",
             R"({"name": "first", "name": "last", "n": {"x": 1, "x": [2]}})",
             R"([9007199254740993, -9223372036854775808, 9223372036854775808, 0.1, 1e300])",
             R"(["a\u00e9\ud83d\ude00|\ud800|\"\\\/\b\f\n\r\t"])",
             R"({"\ud800": 1, "": 2})",
             "\"text\"",
             " 42 ",
             "null",
         })
    {
        SCOPED_TRACE(text);
        const QJsonValue built = ParseJsonDocument(text);
        EXPECT_EQ(built, QtParsed(text));
        EXPECT_FALSE(built.isUndefined());
    }
    // Integers that fit 64 bits keep every digit.
    EXPECT_EQ(ParseJsonDocument("[9007199254740993]").toArray().at(0).toInteger(), 9007199254740993LL);
    // Past a double's range: an infinity, not a fault (a zero below it).
    EXPECT_EQ(ParseJsonDocument("-1e400").toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseJsonDocument("1e-400").toDouble(), 0.0);
}

TEST(JsonDocument, RefusesWhatIsNoJsonWithTheReasonAndTheByte)
{
    const struct
    {
        QByteArray Text;
        const char* Reason;
        int64_t Offset;
    } cases[] = {
        {"", "illegal value", 0},
        {"  ", "illegal value", 2},
        {"[1,]", "illegal value", 3},
        {"[1 2]", "missing value separator", 3},
        {R"({"a" 1})", "missing name separator", 5},
        {"{1: 2}", "missing name", 1},
        {"[1", "unterminated array", 2},
        {R"({"a": 1)", "unterminated object", 7},
        {R"(["abc)", "unterminated string", 5},
        {R"(["\x"])", "illegal escape sequence", 3},
        {"[1.]", "illegal number", 3},
        {"[tru]", "illegal value", 4},
        {"{} x", "garbage at the end of the document", 3},
        {"[\"a\tb\"]", "illegal value", 3},
        {"[\"ok\", \"\xC3\x28\"]", "illegal UTF8 string", 8},
        {"\xEF\xBB\xBF[]", "illegal value", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Text.toStdString());
        try
        {
            ParseJsonDocument(c.Text);
            ADD_FAILURE() << "read";
        }
        catch (const EJsonSyntaxError& e)
        {
            EXPECT_EQ(e.Reason(), QLatin1StringView(c.Reason));
            EXPECT_EQ(e.Offset(), c.Offset);
        }
        EXPECT_TRUE(ParseJsonOrNull(c.Text).isNull());
    }
}

// The depth limit counts the value's own container as the first level, in arrays and objects alike.
TEST(JsonDocument, RefusesNestingPastTheLimit)
{
    const auto nested = [](int depth, bool objects)
    {
        QByteArray text;
        for (int i = 0; i < depth; ++i)
            text += objects ? "{\"a\":" : "[";
        text += "1";
        for (int i = 0; i < depth; ++i)
            text += objects ? "}" : "]";
        return text;
    };
    for (const bool objects : {false, true})
    {
        SCOPED_TRACE(objects ? "objects" : "arrays");
        EXPECT_NO_THROW(ParseJsonDocument(nested(DefaultMaxJsonDepth, objects)));
        try
        {
            ParseJsonDocument(nested(DefaultMaxJsonDepth + 1, objects));
            ADD_FAILURE() << "read";
        }
        catch (const EJsonSyntaxError& e)
        {
            EXPECT_EQ(e.Reason(), QStringLiteral("too deeply nested"));
            EXPECT_EQ(e.Offset(), objects ? 5 * DefaultMaxJsonDepth : DefaultMaxJsonDepth);
        }
        EXPECT_NO_THROW(ParseJsonDocument(nested(3, objects), 3));
        EXPECT_THROW(ParseJsonDocument(nested(4, objects), 3), EJsonSyntaxError);
    }
}

// The checkpoint runs as the reader moves on; what it throws ends the reading there, not at the end.
TEST(JsonDocument, ACheckpointCanStopALongRead)
{
    QByteArray text = "[";
    for (int i = 0; i < 100000; ++i)
        text += "\"element\",";
    text += "broken";
    int runs = 0;
    struct TStop
    {
    };
    EXPECT_THROW(ParseJsonDocument(text, DefaultMaxJsonDepth,
                                   [&]
                                   {
                                       if (++runs == 3)
                                           throw TStop();
                                   }),
                 TStop);
    EXPECT_EQ(runs, 3);
    runs = 0;
    EXPECT_THROW(ParseJsonDocument(text, DefaultMaxJsonDepth, [&] { ++runs; }), EJsonSyntaxError);
    EXPECT_GT(runs, 3); // about one run per 64 KB of the 1 MB
}
} // namespace

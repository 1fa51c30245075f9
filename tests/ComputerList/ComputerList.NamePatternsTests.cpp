/*
 * Checks how a pattern such as srv[1-3]{a,b} becomes a list of names. Most tests expand a pattern
 * and compare the names in order, or the error text. One looks at the tokens that stand between
 * text and names, and the last loads a language file to see that a bad translation does not spoil
 * an error. The language changer is a single instance shared by the whole process, so the test
 * that sets a file must also take it away again.
 */
#include <gtest/gtest.h>

#include "ComputerList.NamePatterns.h"
#include "LangChanger.Core.h"

#include <QFile>
#include <QTemporaryDir>

namespace
{
struct TPatternCase
{
    const char* Pattern;
    QStringList Names;
};

// Builds long expected lists. The number is padded with zeros to the given width, and width 0
// leaves it as it is: prefix "server" from 1 to 15 with width 3 gives server001 to server015.
QStringList Numbered(const QString& prefix, int first, int last, int width = 0)
{
    QStringList names;
    for (int i = first; i <= last; ++i)
        names << prefix + QStringLiteral("%1").arg(i, width, 10, QChar(u'0'));
    return names;
}
} // namespace

TEST(ComputerListNamePatterns, ExpandsRangesAlternativesAndLetters)
{
    // The start of a range sets the form of its names: [001-15] pads to three digits, while
    // [1-010] does not pad at all, and [aA-aC] gives small letters because the first letter is
    // small. A step of 0 or one that is no number counts as 1. In braces the blanks around an
    // entry are dropped, but an empty entry stays, so {a,,b}x also yields a plain x.
    const QList<TPatternCase> cases = {
        {"srv[1-3]", {"srv1", "srv2", "srv3"}},
        {"srv[01-03]", {"srv01", "srv02", "srv03"}},
        {"srv[1-010]", Numbered(QStringLiteral("srv"), 1, 10)},
        {"server[001-15]", Numbered(QStringLiteral("server"), 1, 15, 3)},
        {"[1-10:3]", {"1", "4", "7", "10"}},
        {"[1-10:0]", Numbered(QString(), 1, 10)},
        {"[1-10:x]", Numbered(QString(), 1, 10)},
        {"[5-5]", {"5"}},
        {"[ba-bc]", {"ba", "bb", "bc"}},
        {"[A-C]", {"A", "B", "C"}},
        {"[aA-aC]", {"aa", "ab", "ac"}},
        {"{a,,b}x", {"ax", "x", "bx"}},
        {"{ a , b }-{c}", {"a-c", "b-c"}},
        {"web{1,2}{a,b}", {"web1a", "web1b", "web2a", "web2b"}},
        {"rack[A-B][1-2]", {"rackA1", "rackA2", "rackB1", "rackB2"}},
        {"192.168.1.[1-3]", {"192.168.1.1", "192.168.1.2", "192.168.1.3"}},
        {"plain", {"plain"}},
    };
    for (const TPatternCase& c : cases)
    {
        const TPatternExpansionResult result = ExpandNamePatternText(QString::fromUtf8(c.Pattern));
        EXPECT_TRUE(result.Success) << c.Pattern << ": " << result.ErrorMessage.toStdString();
        EXPECT_EQ(result.Names, c.Names) << c.Pattern << " gave " << result.Names.join(u',').toStdString();
    }
}

TEST(ComputerListNamePatterns, LettersRunAsFixedWidthBase26)
{
    const TPatternExpansionResult result = ExpandNamePatternText(QStringLiteral("[aa-zz]"));
    ASSERT_TRUE(result.Success);
    // 26 * 26 = 676 names. The last letter runs fastest, so the first 26 names are aa to az and
    // index 26 starts over with ba.
    ASSERT_EQ(result.Names.size(), 676);
    EXPECT_EQ(result.Names[25], QStringLiteral("az"));
    EXPECT_EQ(result.Names[26], QStringLiteral("ba"));
    EXPECT_EQ(result.Names.last(), QStringLiteral("zz"));
}

TEST(ComputerListNamePatterns, ReportsEachErrorWithItsText)
{
    // One numeric side makes a range numeric, so [a-10] blames its start and [1-z] its end. {,} is
    // well formed but yields only empty names, which are dropped until nothing is left. For the
    // long letter runs, 26^6 = 308915776 fits a signed 32-bit number, while 26^7 = 8031810176 does
    // not.
    const QList<QPair<const char*, const char*>> cases = {
        {"[b-a]", "Range start (b) is greater than end (a)"},
        {"[10-1]", "Range start (10) is greater than end (1)"},
        {"[a-10]", "Invalid range start value \"a\""},
        {"[1-z]", "Invalid range end value \"z\""},
        {"[5]", "Invalid range format \"[5]\". Expected [start-end] or [start-end:step]"},
        {"srv[1-3", "Unclosed bracket \"[\""},
        {"x{a", "Unclosed brace \"{\""},
        {"x{}", "Empty iteration pattern \"{}\""},
        {"a]b", "Unexpected closing bracket \"]\""},
        {"a}b", "Unexpected closing bracket \"}\""},
        {"   ", "Pattern can't be empty"},
        {"{,}", "Pattern produced no results"},
        // 2^40 empty names are not walked one by one.
        {"{,}{ , }{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}{,}"
         "{,}{,}{,}{,}{,}",
         "Pattern produced no results"},
        // Longer letter runs would not fit the range's index.
        {"[aaaaaaa-zzzzzzz]", "Invalid range format \"[aaaaaaa-zzzzzzz]\". Expected [start-end] or [start-end:step]"},
    };
    for (const auto& [pattern, message] : cases)
    {
        const TPatternExpansionResult result = ExpandNamePatternText(QString::fromUtf8(pattern));
        EXPECT_FALSE(result.Success) << pattern;
        // A failure hands back no names at all, not the ones made before the error.
        EXPECT_TRUE(result.Names.isEmpty()) << pattern;
        EXPECT_EQ(result.ErrorMessage, QString::fromUtf8(message)) << pattern;
    }
}

TEST(ComputerListNamePatterns, StopsAtTheNameLimit)
{
    TPatternExpansionResult result = ExpandNamePatternText(QStringLiteral("n[1-20000]"));
    // Reaching the limit is not an error: the call succeeds and the list just ends after 10000
    // names.
    ASSERT_TRUE(result.Success);
    EXPECT_EQ(result.Names.size(), MaxPatternNames);
    EXPECT_EQ(result.Names.last(), QStringLiteral("n10000"));

    // Two ranges together stop at the limit too, the first varying slowest.
    result = ExpandNamePatternText(QStringLiteral("[1-200]-[1-100]"));
    ASSERT_EQ(result.Names.size(), MaxPatternNames);
    // The first 100 names are 1-1 to 1-100, so index 100 is 2-1. Of the 200 * 100 = 20000
    // combinations, the first hundred starts fill the limit.
    EXPECT_EQ(result.Names[100], QStringLiteral("2-1"));
    EXPECT_EQ(result.Names.last(), QStringLiteral("100-100"));
}

TEST(ComputerListNamePatterns, RangeEndingAtTheIntegerLimitEnds)
{
    // 2147483640 + 5 = 2147483645 is still in range. The next step would be 2147483650, past the
    // largest signed 32-bit value 2147483647, so the loop must end without relying on a counter of
    // that size going beyond the end.
    const TPatternExpansionResult result = ExpandNamePatternText(QStringLiteral("[2147483640-2147483647:5]"));
    ASSERT_TRUE(result.Success);
    EXPECT_EQ(result.Names, (QStringList{"2147483640", "2147483645"}));
}

TEST(ComputerListNamePatterns, TokenizerKeepsTheTokenFields)
{
    QList<TPatternToken> tokens;
    QString error;
    ASSERT_TRUE(TokenizeNamePattern(QStringLiteral("web[007-20:4]{x,y}[Ab-Cd]"), tokens, error));
    ASSERT_EQ(tokens.size(), 4);
    EXPECT_EQ(tokens[0].TokenType, TPatternTokenType::ttLiteral);
    EXPECT_EQ(tokens[0].Value, QStringLiteral("web"));
    EXPECT_EQ(tokens[1].TokenType, TPatternTokenType::ttRange);
    EXPECT_EQ(tokens[1].RangeStart, 7);
    EXPECT_EQ(tokens[1].RangeEnd, 20);
    // The width is the digit count of "007", leading zeros included, although the value itself is
    // 7.
    EXPECT_EQ(tokens[1].MinWidth, 3);
    EXPECT_EQ(tokens[1].Step, 4);
    EXPECT_EQ(tokens[2].TokenType, TPatternTokenType::ttIteration);
    // The text between the braces is kept whole here; it is split at the commas later, during
    // expansion.
    EXPECT_EQ(tokens[2].Value, QStringLiteral("x,y"));
    EXPECT_EQ(tokens[3].TokenType, TPatternTokenType::ttAlphaRange);
    // Only the first letter decides the case: "Ab" counts as upper case despite its small b.
    EXPECT_TRUE(tokens[3].IsUpperCase);
    // Letters count from zero in base 26: Ab is 0 * 26 + 1 = 1 and Cd is 2 * 26 + 3 = 55.
    EXPECT_EQ(tokens[3].RangeStart, 1);
    EXPECT_EQ(tokens[3].RangeEnd, 2 * 26 + 3);
}

// A translated error text comes from a language file: one whose placeholders read an argument index from
// an argument ("%*:d" with the end -10 of [5--10]) is not used, and the English text is filled instead.
TEST(ComputerListNamePatterns, AMisfitTranslationOfAnErrorFallsBackToEnglish)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Broken.lng"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Messages]\nRange start (%d) is greater than end (%d)=Bereich %d%*:d\n");
    // Closing writes the buffered text to disk, so the language changer finds the full file when
    // it opens it.
    file.close();
    TLangChanger::Instance().SetLangFile(path);
    // The second dash is a minus sign, so the range runs from 5 to -10 and fails as a reversed
    // one.
    const TPatternExpansionResult result = ExpandNamePatternText(QStringLiteral("[5--10]"));
    // Reset before the checks, so that whatever they find, later tests in this process see the
    // English texts again.
    TLangChanger::Instance().SetLangFile(QString());
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.ErrorMessage, QStringLiteral("Range start (5) is greater than end (-10)"));
}

/*
 * Checks the regular expression wrapper from the caller's side: groups and positions, options,
 * errors for bad patterns, limits on costly matches, and stepping through all matches. Positions
 * are counted in UTF-16 units throughout, which matters for the tests with surrogates. Expressions
 * are used both as objects and through the static calls, which take the text first and the pattern
 * second.
 */
#include <gtest/gtest.h>

#include "Common.RegEx.h"
#include "TestSupport.h"

namespace
{
TEST(RegExTest, MatchesWithGroupsAndReportsUnsetOnes)
{
    const TRegEx expression(QStringLiteral("(\\w+)@(\\w+)(\\.net)?"));
    EXPECT_EQ(expression.GroupCount(), 3);
    const TRegExMatch match = expression.Match(QStringLiteral("mail: admin@corp now"));
    ASSERT_TRUE(match.Success);
    // "mail: " takes positions 0 to 5, so the match starts at 6, and admin@corp is 5 + 1 + 4 = 10
    // long.
    EXPECT_EQ(match.Index(), 6);
    EXPECT_EQ(match.Length(), 10);
    EXPECT_EQ(match.Value(), QStringLiteral("admin@corp"));
    EXPECT_EQ(match.Group(1), QStringLiteral("admin"));
    EXPECT_EQ(match.Group(2), QStringLiteral("corp"));
    // Entry 0 is the whole match, followed by the three groups. The optional third one took no
    // part, yet it keeps its entry, with index -1, so group numbers can be used without checking
    // the size.
    ASSERT_EQ(match.Groups.size(), 4);
    EXPECT_EQ(match.Groups[3].Index, -1);
    EXPECT_FALSE(expression.Match(QStringLiteral("nothing here")).Success);
    EXPECT_FALSE(expression.Match(QStringLiteral("a@b"), 4).Success); // start beyond the end
}

TEST(RegExTest, OptionsChangeCaseAndLineHandling)
{
    EXPECT_FALSE(TRegEx::IsMatch(QStringLiteral("AUDIT"), QStringLiteral("^audit$")));
    EXPECT_TRUE(TRegEx::IsMatch(QStringLiteral("AUDIT"), QStringLiteral("^audit$"), roIgnoreCase));
    // Case folding beyond ASCII.
    EXPECT_TRUE(TRegEx::IsMatch(QStringLiteral("\u00c4NDERUNG"), QStringLiteral("\u00e4nderung"), roIgnoreCase));
    // The two options are independent: roMultiLine lets ^ match after a line break, and
    // roSingleLine lets the dot match the break itself.
    EXPECT_FALSE(TRegEx::IsMatch(QStringLiteral("a\nb"), QStringLiteral("^b")));
    EXPECT_TRUE(TRegEx::IsMatch(QStringLiteral("a\nb"), QStringLiteral("^b"), roMultiLine));
    EXPECT_FALSE(TRegEx::IsMatch(QStringLiteral("a\nb"), QStringLiteral("a.b")));
    EXPECT_TRUE(TRegEx::IsMatch(QStringLiteral("a\nb"), QStringLiteral("a.b"), roSingleLine));
}

TEST(RegExTest, InvalidPatternThrowsOrTestsFalse)
{
    EXPECT_FALSE(TRegEx::IsValid(QStringLiteral("[Net")));
    EXPECT_TRUE(TRegEx::IsValid(QStringLiteral("Net.*")));
    // Caught by hand because the message is checked as well: it must name the pattern and the
    // place. Offset 3 is the end of a(b, where the closing parenthesis was still missing.
    try
    {
        TRegEx expression(QStringLiteral("a(b"));
        FAIL() << "no error";
    }
    catch (const ERegExError& e)
    {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("a(b"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("offset 3"))) << e.Message().toStdString();
    }
}

// Patterns typed by the user run under match and depth limits: a text on which the expression would
// backtrack for seconds counts as not matching, and the expression is reported once.
TEST(RegExTest, RunawayMatchesCountAsNoMatchWithOneWarning)
{
    TestSupport::TLogCapture log(TLogLevel::llWarning);
    // As \s? may match nothing, a run of n word characters can be split between rounds of the
    // group in 2^(n-1) ways. Forty letters allow 2^39 of them from the first letter alone, and the
    // final ! keeps $ from matching after any.
    const TRegEx exponential(QStringLiteral("(\\w+\\s?)*$"));
    const QString record = QString(40, u'a') + u'!';
    EXPECT_FALSE(exponential.IsMatch(record));
    // The same text again: still no match, but no second warning in the log.
    EXPECT_FALSE(exponential.IsMatch(record));
    // Strains depth rather than the number of splits: each of the 20000 rounds leaves a point to
    // go back to, and no digit ever follows.
    const TRegEx deep(QStringLiteral("(?:(a)|b)*\\d"));
    EXPECT_FALSE(deep.IsMatch(QString(20000, u'a')));
    // Ordinary work stays well inside the limits.
    EXPECT_TRUE(exponential.IsMatch(QStringLiteral("two words")));
    // 4000 rounds over 8000 characters, to show that a long text alone does not reach the limits.
    EXPECT_TRUE(TRegEx(QStringLiteral("^(?:ab)*$")).IsMatch(QStringLiteral("ab").repeated(4000)));
    EXPECT_EQ(log.Finish(),
              (QStringList{QStringLiteral("WARNING RegEx The regular expression \"(\\w+\\s?)*$\" takes too many steps "
                                          "on some texts; they count as not matching"),
                           QStringLiteral("WARNING RegEx The regular expression \"(?:(a)|b)*\\d\" takes too many steps "
                                          "on some texts; they count as not matching")}));
}

TEST(RegExTest, AllMatchesStepOverEmptyMatchesAndSurrogatePairs)
{
    QStringList found;
    // In baab the search finds nothing before the b at 0, then aa at 1, then an empty match at 3
    // right where aa ended, and a last one at 4, the end of the text. An empty match has to move
    // the search on by itself, or the loop would never end.
    for (const TRegExMatch& match : TRegEx(QStringLiteral("a*")).Matches(QStringLiteral("baab")))
        found.append(QStringLiteral("%1:%2").arg(match.Index()).arg(match.Value()));
    EXPECT_EQ(found,
              (QStringList{QStringLiteral("0:"), QStringLiteral("1:aa"), QStringLiteral("3:"), QStringLiteral("4:")}));

    // An empty match before a character outside the basic plane moves on by the whole pair.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The character takes two UTF-16 units, so the matches lie at 0 and 2; an index of 1 would
    // split the pair.
    QList<qsizetype> indexes;
    for (const TRegExMatch& match : TRegEx(QStringLiteral("x*")).Matches(emoji))
        indexes.append(match.Index());
    EXPECT_EQ(indexes, (QList<qsizetype>{0, 2}));
}

TEST(RegExTest, LoneSurrogatesInTheSubjectDoNotStopTheMatch)
{
    QString subject = QStringLiteral("?x-srv");
    // Set afterwards because a literal cannot hold a lone surrogate; the ? only keeps its place.
    // It counts as one unit, so srv is still found at 3.
    subject[0] = QChar(0xD800);
    const TRegExMatch match = TRegEx(QStringLiteral("srv")).Match(subject);
    ASSERT_TRUE(match.Success);
    EXPECT_EQ(match.Index(), 3);
}
} // namespace

/*
 * Runs a table of texts through IsValidHostName and IsValidHostNameOrAddress and compares both
 * answers with the pair expected in the row. The rows come in three groups: names, addresses, and
 * texts that both checks must refuse. A mismatch does not stop the loop, so one run shows every
 * row that fails, each with its text in escaped form.
 */
#include <gtest/gtest.h>

#include "Common.HostNames.h"

#include <QString>

namespace
{
struct THostNameCase
{
    QString Text;
    bool Name;    // IsValidHostName
    bool Address; // IsValidHostNameOrAddress
};

QString HostNameCaseText(const THostNameCase& c)
{
    QString shown;
    for (QChar ch : c.Text)
        shown += ch.unicode() >= 0x20 && ch.unicode() < 0x7F
                     ? QString(ch)
                     : QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QChar(u'0'));
    return shown;
}
} // namespace

TEST(HostNames, NamesFromTheNetworkAreCheckedBeforeUse)
{
    const QString label63(63, u'a');
    // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253. The refused
    // row with one more b has a last label of only 62, so it is the total of 254 that rules it
    // out.
    const QString name253 = label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(61, u'b');
    const THostNameCase cases[] = {
        // names as name services and directories hand them out
        {QStringLiteral("SERVER01"), true, true},
        {QStringLiteral("ts-01.corp.example.com"), true, true},
        {QStringLiteral("ts-01.corp.example.com."), true, true}, // absolute form
        {QStringLiteral("WIN_SRV"), true, true},
        {QStringLiteral("K\u00dcCHE24"), true, true},       // NetBIOS name decoded from code page 850
        {QStringLiteral("K\u00fcche-Drucker"), true, true}, // UTF-8 sysName
        {QStringLiteral("\u043f\u0440\u0438\u043d\u0442\u0435\u0440.\u0440\u0444"), true, true},
        {QStringLiteral("cafe\u0301"), true, true},  // a combining mark after its letter
        {QStringLiteral("\U0001D400x"), true, true}, // a letter outside the basic plane
        {QStringLiteral("123"), true, true},
        {label63, true, true},
        {name253, true, true},
        // addresses
        {QStringLiteral("10.1.2.3"), true, true},
        {QStringLiteral("::1"), false, true},
        {QStringLiteral("fe80::1%eth0"), false, true},
        {QStringLiteral("::ffff:10.1.2.3"), false, true},
        // what must never reach the list or a command line
        {QString(), false, false},
        {QStringLiteral("."), false, false},
        {QStringLiteral("host..example"), false, false},
        {QStringLiteral("host.example.."), false, false},
        {QStringLiteral(".host"), false, false},
        {QStringLiteral("my host"), false, false},
        {QStringLiteral("host\t"), false, false},
        {QStringLiteral("host\nx"), false, false},
        {QStringLiteral("host\u0007"), false, false},
        {QString::fromUtf16(u"ho\u0000st", 5), false, false},
        {QStringLiteral("host\u00a0x"), false, false}, // no-break space
        {QStringLiteral("host\u202ex"), false, false}, // right-to-left override
        {QStringLiteral("\"host\""), false, false},
        {QStringLiteral("it's"), false, false},
        {QStringLiteral("a/b"), false, false},
        {QStringLiteral("a\\b"), false, false},
        {QStringLiteral("host;rm"), false, false},
        {QStringLiteral("$(id)"), false, false},
        {QStringLiteral("a:b"), false, false},
        {QStringLiteral("-o"), false, false}, // would read as a switch
        {QStringLiteral("/v:evil"), false, false},
        {QStringLiteral("host-"), false, false},
        {QStringLiteral("a.-b"), false, false},
        {QStringLiteral("\u0301e"), false, false},     // a mark with nothing to combine with
        {QString(QChar(0xD800)) + u'x', false, false}, // lone high surrogate
        {u'x' + QString(QChar(0xDC00)), false, false}, // lone low surrogate
        {QString(64, u'a'), false, false},
        {name253 + u'b', false, false},
        {QStringLiteral("[::1]"), false, false},
        {QStringLiteral("::1%"), false, false},
        {QStringLiteral("::1%a b"), false, false},
        {QStringLiteral("1::2::3"), false, false},
    };
    for (const THostNameCase& c : cases)
    {
        EXPECT_EQ(IsValidHostName(c.Text), c.Name) << HostNameCaseText(c).toStdString();
        EXPECT_EQ(IsValidHostNameOrAddress(c.Text), c.Address) << HostNameCaseText(c).toStdString();
    }
}

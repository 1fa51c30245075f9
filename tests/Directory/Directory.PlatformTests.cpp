// The directory facet's own parsers: paths, generalized times and (in the farm's directory) search filters.
#include "Platform.Directory.h"
#include "sim/Sim.Directory.h"

#include <gtest/gtest.h>

TEST(DirectoryPlatform, PathsNameAServerAndADnOrAreRefused)
{
    struct Case
    {
        const char16_t* Path;
        bool Valid;
        const char16_t* Server;
        const char16_t* Dn;
        bool RootDse;
        bool Catalog;
    };
    const Case cases[] = {
        {u"LDAP://RootDSE", true, u"", u"", true, false},
        {u"LDAP://ad.test/RootDSE", true, u"ad.test", u"", true, false},
        {u"LDAP://ad.test:389/DC=ad,DC=test", true, u"ad.test:389", u"DC=ad,DC=test", false, false},
        {u"LDAP://DC=ad,DC=test", true, u"", u"DC=ad,DC=test", false, false},
        {u"LDAP://ad.test/CN=a\\/b,DC=ad", true, u"ad.test", u"CN=a/b,DC=ad", false, false},
        {u"GC://dc1.ad.test", true, u"dc1.ad.test", u"", false, true},
        {u"LDAP://[::1]:3268/DC=x", true, u"[::1]:3268", u"DC=x", false, false},
        {u"LDAP://ad.test", false, u"", u"", false, false},
        {u"LDAP://evil host/DC=x", false, u"", u"", false, false},
        {u"LDAP://a@b/DC=x", false, u"", u"", false, false},
        {u"LDAP://host:0/DC=x", false, u"", u"", false, false},
        {u"LDAP://host:99999/DC=x", false, u"", u"", false, false},
        {u"http://ad.test/DC=x", false, u"", u"", false, false},
        {u"LDAP://", false, u"", u"", false, false},
    };
    for (const Case& c : cases)
    {
        platform::DirectoryPath parts;
        const bool valid = platform::ParseDirectoryPath(c.Path, parts);
        EXPECT_EQ(valid, c.Valid) << platform::DirectoryTextToUtf8(c.Path);
        // The parts are compared only when the path was accepted both in fact and by the table; a
        // wrong verdict has already been reported above.
        if (!valid || !c.Valid)
            continue;
        EXPECT_EQ(parts.Server, c.Server);
        EXPECT_EQ(parts.Dn, c.Dn);
        EXPECT_EQ(parts.RootDse, c.RootDse);
        EXPECT_EQ(parts.GlobalCatalog, c.Catalog);
    }
}

TEST(DirectoryPlatform, GeneralizedTimes)
{
    platform::DirectoryTime time;
    ASSERT_TRUE(platform::ParseGeneralizedTime("20240115123045.5Z", time));
    EXPECT_EQ(time.Year, 2024);
    EXPECT_EQ(time.Second, 45);
    // The fraction is part of a second, so .5 becomes 500 milliseconds.
    EXPECT_EQ(time.Milliseconds, 500);
    ASSERT_TRUE(platform::ParseGeneralizedTime("20240115123045Z", time));
    // In order: nothing, a year alone, month 13, no zone, a point without digits, a letter in the
    // seconds, and text after the zone.
    for (const char* bad : {"", "2024", "20241315123045Z", "20240115123045", "20240115123045.Z", "2024011512304aZ",
                            "20240115123045.0Zjunk"})
        EXPECT_FALSE(platform::ParseGeneralizedTime(bad, time)) << bad;
    // The parse before the loop succeeded and left 2024 here, so a zero year shows that a failed
    // parse resets its output.
    EXPECT_EQ(time.Year, 0);
}

TEST(DirectoryPlatform, FiltersOfTheFarmsDirectory)
{
    for (const char16_t* good : {u"(cn=*)", u"(&(objectCategory=person)(|(sAMAccountName=a\\2ab)(cn=x)))",
                                 u"(!(cn=a*b*c))", u"(member:1.2.840.113556.1.4.1941:=CN=x,DC=y)", u"(uac>=5)"})
        EXPECT_TRUE(platform::sim::ParseDirectoryFilter(good)) << platform::DirectoryTextToUtf8(good);
    // The refusals cover missing or surplus parentheses, an empty conjunction, a negation with two
    // operands, a missing attribute name, a backslash without two hex digits, and a bare
    // parenthesis in a value.
    for (const char16_t* bad : {u"", u"cn=x", u"(cn=x", u"(cn=x))", u"(&)", u"(!(a=1)(b=2))", u"(=x)", u"(cn=a\\zz)",
                                u"(cn=a(b)", u"(member:1.2.3:=x)"})
        EXPECT_FALSE(platform::sim::ParseDirectoryFilter(bad)) << platform::DirectoryTextToUtf8(bad);
    // Builds a well-formed filter of 100 nested negations, so depth is the only reason to refuse
    // it.
    std::u16string deep;
    for (int i = 0; i < 100; ++i)
        deep += u"(!";
    deep += u"(cn=x)";
    for (int i = 0; i < 100; ++i)
        deep += u")";
    EXPECT_FALSE(platform::sim::ParseDirectoryFilter(deep)); // nesting is bounded
}

TEST(DirectoryPlatform, TextConversionsKeepValidAndReplaceBrokenUtf8)
{
    EXPECT_EQ(platform::DirectoryTextFromUtf8("J\xC3\xB6rg \xF0\x9F\x98\x80"), u"Jörg \U0001F600");
    // A sequence cut short gives one replacement character, while each byte of the overlong pair
    // gives its own.
    EXPECT_EQ(platform::DirectoryTextFromUtf8("a\xC3"), u"a\xFFFD");
    EXPECT_EQ(platform::DirectoryTextFromUtf8("\xC0\xAF"), u"\xFFFD\xFFFD"); // overlong
    EXPECT_EQ(platform::DirectoryTextToUtf8(u"Jörg \U0001F600"), "J\xC3\xB6rg \xF0\x9F\x98\x80");
}

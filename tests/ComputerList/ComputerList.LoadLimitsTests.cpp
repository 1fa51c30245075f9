// What a list file's load takes and tells: damaged text skipped and counted (plain text) or refused (JSON),
// files past the limits refused with the limit named, a load stopped by its cancellation, and the readers
// that build the list as they read reporting failures in the order the document holds them.
#include "ComputerList.SerializersTestSupport.h"

#include "Common.CancellationToken.h"
#include "TestSupport.h"

#include <QFile>

namespace
{
using namespace ComputerListSerializersTestSupport;
using namespace Qt::StringLiterals;

QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text)
    {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

class ComputerListLoad : public ComputerListFilesTest
{
protected:
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        QString path = TempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Loads with the watch; the serializer stays for its damage report.
    static std::shared_ptr<IComputerListSerializer> LoadWatched(TComputerList& list, const QString& path,
                                                                TListLoadWatch watch)
    {
        auto serializer = TComputerListSerializerFactory::CreateSerializerByExtension(path);
        serializer->SetLoadWatch(std::move(watch));
        serializer->LoadFromFile(&list, path, true);
        return serializer;
    }
    static QStringList Names(const TGroupObject& group)
    {
        QStringList names;
        for (const TComputerListItem* child : group)
            names << child->Name();
        return names;
    }
};

// A text list keeps the lines it can read and says how many it skipped and where: invalid UTF-8, NUL lines,
// lone surrogates, a doubled byte-order mark, an odd UTF-16 length. (Before, these loaded silently with names
// changed to U+FFFD or lines dropped.) Comments, blank lines and a line without a name are no damage.
TEST_F(ComputerListLoad, TextListsSkipDamagedLinesAndSayHowManyAndWhere)
{
    const QByteArray utf8Mark("\xEF\xBB\xBF");
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        QStringList Loaded;
        int Skipped;
        int First;
    } cases[] = {
        {"invalid UTF-8",
         "srv-ok\r\nsrv-\xFF\r\nsrv-\xED\xA0\x80\r\nsrv-\xC0\xAF|overlong\r\nsrv-end\r\n",
         {u"srv-ok"_s, u"srv-end"_s},
         3,
         2},
        {"NUL lines",
         QByteArray("srv-ok\n\0\0\0\0\nsrv\0x\nsrv-end\n", 26) + QByteArray(64, '\0'),
         {u"srv-ok"_s, u"srv-end"_s},
         3,
         2},
        {"lone surrogate",
         "\xFF\xFE" + Utf16(u"srv-a\r\ns\xD800x\r\nsrv-c\r\n\xDC00\r\n"_s, false),
         {u"srv-a"_s, u"srv-c"_s},
         2,
         2},
        {"doubled byte-order mark",
         utf8Mark + utf8Mark + "srv-first\r\nsrv-second\r\n" + utf8Mark + "srv-third",
         {u"srv-second"_s},
         2,
         1},
        {"odd UTF-16 length", "\xFE\xFF" + Utf16(u"srv-a\r\nsrv-b"_s, true) + "X", {u"srv-a"_s}, 1, 2},
        {"odd UTF-16 length after the last line", "\xFF\xFE" + Utf16(u"srv-a\r\n"_s, false) + "X", {u"srv-a"_s}, 1, 2},
        {"no damage", utf8Mark + "# comment\r\n\r\n|description only\r\n  srv \t\r\n// more", {u"srv"_s}, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TComputerList list;
        const auto serializer = LoadWatched(list, Write(u"damaged.txt"_s, c.Bytes), {});
        EXPECT_EQ(Names(list), c.Loaded);
        EXPECT_EQ(serializer->LoadDamage().SkippedLines, c.Skipped);
        EXPECT_EQ(serializer->LoadDamage().FirstSkippedLine, c.First);
    }
}

// A JSON list with the same damage is refused, as the XML formats refuse it, and says what and where.
// (Before, invalid UTF-8 loaded as U+FFFD and a doubled mark loaded silently.)
TEST_F(ComputerListLoad, JsonListsWithDamagedTextAreRefused)
{
    const QByteArray head("{\"items\": [\n  {\"type\": \"computer\", \"name\": \"");
    const QByteArray tail("\"}\n]}");
    const QByteArray utf8Mark("\xEF\xBB\xBF");
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        QString Error;
    } cases[] = {
        {"invalid UTF-8", head + "srv-\xFF" + tail, u"Invalid data format: Line 2 is not valid UTF-8 text"_s},
        {"encoded surrogate", utf8Mark + head + "srv-\xED\xA0\x80" + tail,
         u"Invalid data format: Line 2 is not valid UTF-8 text"_s},
        {"raw NUL", head + QByteArray("srv-\0", 5) + tail, u"Invalid data format: Invalid JSON format"_s},
        {"lone surrogate in UTF-16",
         "\xFF\xFE" + Utf16(QString::fromUtf8(head) + u"srv-\xD800"_s, false) + Utf16(QString::fromUtf8(tail), false),
         u"Invalid data format: Line 2 holds a broken UTF-16 character"_s},
        {"doubled byte-order mark", utf8Mark + utf8Mark + head + "srv" + tail,
         u"Invalid data format: The file begins with a second byte-order mark"_s},
        {"doubled byte-order mark in UTF-16",
         "\xFE\xFF" + Utf16(u"\xFEFF"_s + QString::fromUtf8(head + "s" + tail), true),
         u"Invalid data format: The file begins with a second byte-order mark"_s},
        {"odd UTF-16 length", "\xFF\xFE" + Utf16(QString::fromUtf8(head + "srv" + tail), false) + "}",
         u"Invalid data format: The file ends in the middle of a UTF-16 character"_s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TComputerList list;
        try
        {
            Load(list, Write(u"damaged.json"_s, c.Bytes));
            ADD_FAILURE() << "loaded";
        }
        catch (const ESerializerException& e)
        {
            EXPECT_EQ(e.Message().toStdString(), c.Error.toStdString());
        }
        EXPECT_EQ(list.ChildCount(), 0);
    }
    // The same list without the damage loads.
    TComputerList list;
    Load(list, Write(u"clean.json"_s, utf8Mark + head + "srv" + tail));
    EXPECT_EQ(Names(list), QStringList{u"srv"_s});
}

// A file past a limit is refused with the limit named and the list left as it was; one at the limit loads.
// The size is checked before anything is read: a 10 GB file is refused at once, in no memory to speak of.
TEST_F(ComputerListLoad, FilesPastTheLimitsAreRefusedWithTheLimitNamed)
{
    // 1,000 entries: 10 groups of 98 computers each, and 10 computers at the top.
    TComputerList source;
    for (int g = 0; g < 10; ++g)
    {
        TGroupObject* group = AddGroup(source, u"group-%1"_s.arg(g));
        for (int c = 0; c < 98; ++c)
            AddComputer(*group, u"srv-%1-%2"_s.arg(g).arg(c), u"Session host"_s);
        AddComputer(source, u"top-%1"_s.arg(g));
    }
    for (const char* extension : {"json", "xml", "zqf", "txt"})
    {
        SCOPED_TRACE(extension);
        const QString path = TempPath(u"list."_s + QLatin1StringView(extension));
        Save(source, path);
        // The text format keeps the computers only.
        const int entries = QLatin1StringView(extension) == u"txt"_s ? 990 : 1000;

        TListLoadWatch atLimit;
        atLimit.MaxItems = entries;
        TComputerList loaded;
        LoadWatched(loaded, path, atLimit);
        EXPECT_FALSE(loaded.ChildCount() == 0);

        TListLoadWatch pastLimit;
        pastLimit.MaxItems = entries - 1;
        TComputerList refused;
        AddComputer(refused, u"before"_s);
        try
        {
            LoadWatched(refused, path, pastLimit);
            ADD_FAILURE() << "loaded";
        }
        catch (const ESerializerLimitException& e)
        {
            EXPECT_EQ(e.Message(),
                      u"The file holds more computers and groups than the %1 a computer list may have"_s.arg(
                          QString::number(entries - 1)));
            EXPECT_EQ(e.FilePath(), path);
        }
        EXPECT_EQ(Names(refused), QStringList{u"before"_s});

        TListLoadWatch smaller;
        smaller.MaxFileBytes = QFileInfo(path).size() - 1;
        EXPECT_THROW(LoadWatched(refused, path, smaller), ESerializerLimitException);
        EXPECT_EQ(Names(refused), QStringList{u"before"_s});
    }

    QFile huge(TempPath(u"huge.json"_s));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    if (!huge.resize(int64_t(10) * 1024 * 1024 * 1024)) // sparse: nothing is written
        GTEST_SKIP() << "this file system cannot hold a sparse file of 10 GB";
    huge.close();
    TComputerList list;
    try
    {
        Load(list, huge.fileName());
        ADD_FAILURE() << "loaded";
    }
    catch (const ESerializerLimitException& e)
    {
        EXPECT_EQ(e.Message(), u"The file is 10.0 GB, more than the 32.0 MB a computer list may have"_s);
    }
}

// Only the entries the list keeps count toward the limit: not those below a computer, in a skipped element or in
// an array a later member of the same name replaces, even when each of these parts alone passes the limit. A file
// of exactly the limit's kept entries loads whatever else it holds, one more kept entry is refused.
TEST_F(ComputerListLoad, OnlyTheEntriesTheListKeepsCountTowardTheLimit)
{
    const int limit = DefaultMaxListItems;
    const int skipped = limit + 1; // in each part the list drops
    const auto repeat = [](int count, const QString& pattern, const QString& separator = {})
    {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << pattern.arg(i);
        return parts.join(separator);
    };
    // The kept entries: that many computers at the top, one of them ("c") holding entries the list drops.
    const struct
    {
        const char* Extension;
        std::function<QString(int kept)> Text;
    } formats[] = {
        {"json",
         [&](int kept)
         {
             const QString computer = u"{\"type\": \"computer\", \"name\": \"%1\"}"_s;
             return u"{\"items\": [%1],\n\"items\": [%2, {\"items\": [%1], \"type\": \"computerList\"},\n"
                    u"{\"type\": \"computer\", \"name\": \"c\", \"items\": [%1]}]}"_s.arg(
                        repeat(skipped, computer, u","_s), repeat(kept - 1, computer, u",\n"_s));
         }},
        {"xml",
         [&](int kept)
         {
             const QString computer = u"<Computer Name=\"%1\"/>"_s;
             return u"<ComputerList>%2<Computer Name=\"c\">%1</Computer><ComputerList>%1</ComputerList>"
                    u"</ComputerList>"_s.arg(repeat(skipped, computer), repeat(kept - 1, computer, u"\n"_s));
         }},
        {"zqf",
         [&](int kept)
         {
             // A group without a name is dropped with everything in it.
             const QString computer = u"<Computer><Name>%1</Name></Computer>"_s;
             return u"<List>%2<Computer><Name>c</Name></Computer><Group><List>%1</List></Group></List>"_s.arg(
                 repeat(skipped, computer), repeat(kept - 1, computer, u"\n"_s));
         }},
    };
    for (const auto& format : formats)
    {
        SCOPED_TRACE(format.Extension);
        const QString extension = QLatin1StringView(format.Extension);
        TComputerList atLimit;
        EXPECT_NO_THROW(Load(atLimit, Write(u"at-limit."_s + extension, format.Text(limit).toUtf8())));
        EXPECT_EQ(atLimit.ChildCount(), limit);

        TComputerList pastLimit;
        try
        {
            Load(pastLimit, Write(u"past-limit."_s + extension, format.Text(limit + 1).toUtf8()));
            ADD_FAILURE() << "loaded";
        }
        catch (const ESerializerLimitException& e)
        {
            EXPECT_EQ(e.Message(), u"The file holds more computers and groups than the 25,000 a computer list may "
                                   u"have"_s);
        }
        EXPECT_EQ(pastLimit.ChildCount(), 0);
    }
}

// A cancel stops a load of any format at its next item: the load ends with the cancel, unlogged as an error,
// and the list stays as it was. Progress is told as the file is read.
TEST_F(ComputerListLoad, ACancelStopsTheLoadAndKeepsTheList)
{
    TComputerList source;
    TGroupObject* group = AddGroup(source, u"group"_s);
    for (int c = 0; c < 5000; ++c)
        AddComputer(*group, u"srv-%1"_s.arg(c), u"Session host %1"_s.arg(c));
    for (const char* extension : {"json", "xml", "zqf", "txt"})
    {
        SCOPED_TRACE(extension);
        const QString path = TempPath(u"list."_s + QLatin1StringView(extension));
        Save(source, path);
        TCancellationTokenSource cancel;
        TListLoadWatch watch;
        watch.Token = cancel.GetToken();
        int64_t lastDone = -1;
        int64_t lastTotal = 0;
        watch.OnProgress = [&](int64_t done, int64_t total)
        {
            lastDone = done;
            lastTotal = total;
            cancel.Cancel();
        };
        TComputerList list;
        AddComputer(list, u"before"_s);
        TestSupport::TLogCapture log(TLogLevel::llWarning);
        EXPECT_THROW(LoadWatched(list, path, watch), EOperationCancelledException);
        EXPECT_TRUE(log.Finish().isEmpty());
        EXPECT_EQ(Names(list), QStringList{u"before"_s});
        EXPECT_GE(lastDone, 0);
        EXPECT_LE(lastDone, lastTotal);
        EXPECT_EQ(lastTotal, QFileInfo(path).size());
    }
}

// The readers build the list while they read, yet fail as a reader of the whole document would: a syntax
// error anywhere comes first, an element's own failure before those below it, and what a skipped element holds
// does not count (nor an array a later member of the same name replaces).
TEST_F(ComputerListLoad, FailuresComeInTheOrderOfTheDocument)
{
    const struct
    {
        const char* File;
        QByteArray Bytes;
        QString Error; // empty: loads
        QStringList Loaded;
    } cases[] = {
        {"skipped.json",
         R"({"items": [{"items": [{"name": "no type"}], "type": "computerList"},
                       {"items": [{"type": "computer", "name": "in"}], "name": "g", "type": "group"}]})",
         {},
         {u"g"_s}},
        {"replaced.json",
         R"({"items": [{"type": "server"}], "items": [{"type": "computer", "name": "c"}]})",
         {},
         {u"c"_s}},
        {"own-first.json",
         R"({"items": [{"items": [{"name": "no type"}], "type": "server"}]})",
         u"Unknown item type: server"_s,
         {}},
        {"syntax-last.json",
         R"({"items": [{"type": "server"}, {"type": "computer", "name": "c",}]})",
         u"Invalid data format: Invalid JSON format"_s,
         {}},
        {"version-first.json",
         R"({"items": [{"type": "server"}], "schemaVersion": "2.0"})",
         u"Unsupported schema version: 2.0. Expected: 1.0"_s,
         {}},
        {"syntax-last.xml",
         "<ComputerList><Server/><Computer Name=\"c\"></ComputerList>",
         u"Opening and ending tag mismatch. (line 1, column 57)"_s,
         {}},
        {"syntax-last.zqf",
         "<ComputerList><Computer><Name>c</Name></Computer>",
         u"Premature end of document. (line 1, column 49)"_s,
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.File);
        TComputerList list;
        try
        {
            Load(list, Write(QString::fromLatin1(c.File), c.Bytes));
            EXPECT_TRUE(c.Error.isEmpty()) << "loaded";
            EXPECT_EQ(Names(list), c.Loaded);
        }
        catch (const ESerializerException& e)
        {
            EXPECT_EQ(e.Message().toStdString(), c.Error.toStdString());
        }
    }
}
} // namespace

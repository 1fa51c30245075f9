/*
 * Checks loading and saving of computer lists as json, xml, zqf and txt, using fixture files and
 * files written to a temporary place. Trees are compared as text: a dump starts with ROOT and has
 * one line per item, indented by depth, with name, description, flags and, after "as=", the
 * credentials. Several tests load, save and load again, so that a loss in the writer shows as well
 * as one in the reader. Others read the log or the exception text to see how unusable input is
 * reported.
 */
#include "ComputerList.SerializersTestSupport.h"

#include "TestSupport.h"

#include <QFileInfo>

namespace
{
using namespace ComputerListSerializersTestSupport;
using namespace Qt::StringLiterals;

class ComputerListFormats : public ComputerListFilesTest
{
protected:
    // The first child of a group, or null.
    static const TComputerListItem* GetDeepest(const TComputerListItem* item)
    {
        // The cast gives null for a computer, so a walk down the first children ends at a computer
        // as well as at an empty group.
        const auto* group = dynamic_cast<const TGroupObject*>(item);
        return group && group->ChildCount() > 0 ? group->GetChild(0) : nullptr;
    }
};

TEST_F(ComputerListFormats, AnEmptyListSavesAsTheBareFrameAndLoadsBackEmpty)
{
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray xmlDeclaration("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // Whole files are compared byte by byte, so a change in indent or line ends fails too. Json
    // and txt start with the byte-order mark, xml and zqf with an XML declaration instead. The
    // root's connect mode is written by json and xml, and only when credentials are asked for; zqf
    // leaves it out even then.
    const struct
    {
        QString Extension;
        bool Credentials;
        QByteArray Expected;
    } cases[] = {
        {u"json"_s, false, bom + "{\n  \"type\": \"computerList\",\n  \"schemaVersion\": \"1.0\",\n  \"items\": []\n}"},
        {u"json"_s, true,
         bom + "{\n  \"type\": \"computerList\",\n  \"schemaVersion\": \"1.0\",\n  \"userConnectAs\": \"Inherited\",\n"
               "  \"items\": []\n}"},
        {u"xml"_s, false, xmlDeclaration + "<ComputerList SchemaVersion=\"1.0\"/>\n"},
        {u"xml"_s, true, xmlDeclaration + "<ComputerList SchemaVersion=\"1.0\" UserConnectAs=\"Inherited\"/>\n"},
        {u"zqf"_s, true, xmlDeclaration + "<List/>\n"},
        {u"txt"_s, true, bom},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Extension.toStdString() + (c.Credentials ? " with credentials" : ""));
        const QString path = TempPath(u"empty."_s + c.Extension);
        Save(TComputerList(), path, c.Credentials);
        EXPECT_EQ(ReadBytes(path), c.Expected);
        EXPECT_EQ(LoadDump(path, c.Credentials), QStringList({u"ROOT"_s}));
    }
    EXPECT_EQ(LoadDump(FixturePath(u"json/empty-object.json"_s)), QStringList({u"ROOT"_s}));
}

TEST_F(ComputerListFormats, JsonToleratesWhatTheFormatAllows)
{
    // Not an object, wrong member types, a nested list entry, entries below a computer, unknown
    // connect-as texts; no "schemaVersion" and no root credentials, so the root keeps its own.
    for (const bool credentials : {true, false})
    {
        SCOPED_TRACE(credentials ? "with credentials" : "without credentials");
        TComputerList list;
        // Gives the root a mode that is not the default, so that a load which resets it would show
        // in the dump.
        SetCredentials(list, TUserConnectAs::Current);
        Load(list, FixturePath(u"json/edge-cases.json"_s), credentials);
        // Without credentials the "as=" part disappears from the items, while ROOT keeps
        // "as=Current" because that was set before the load and not read from the file.
        const QString host = credentials ? u" as=Specified:ops/secret"_s : QString();
        const QString deep = credentials ? u" as=Current"_s : QString();
        EXPECT_EQ(Dump(list), QStringList({u"ROOT as=Current"_s, u"C  | "_s, u"C bad|name |  padded "_s,
                                           u"C bad|name | "_s, u"G No members |  checked"_s, u"G Site |  notes=n"_s,
                                           u"C host |  checked favorite"_s + host, u"G Deep |  expanded"_s + deep,
                                           u"  G Deeper | "_s, u"    C leaf | "_s}));
    }
}

TEST_F(ComputerListFormats, XmlReadsMissingAttributesAsDefaultsAndSkipsNestedLists)
{
    const QStringList withCredentials = LoadDump(FixturePath(u"xml/edge-cases.xml"_s));
    EXPECT_EQ(withCredentials, QStringList({u"ROOT as=Prompt"_s, u"C plain | "_s, u"C upper |  checked favorite"_s,
                                            u"C numeric | one checked"_s, u"C zero |  notes=first\\r\\nsecond"_s,
                                            u"G Collapsed | "_s, u"  G Open |  expanded"_s, u"    C bad|name | dup"_s,
                                            u"    C bad|name | dup"_s, u"C holder |  as=Specified:ops/secret"_s,
                                            u"G Mode |  as=Current"_s, u"C no password |  as=Specified:ops/"_s}));

    // Loading without credentials must give the same tree, just without the "as=" parts. These
    // come last in a line, so cutting there is enough. For a line without one, indexOf gives -1,
    // and left with a negative length returns the whole line.
    QStringList withoutCredentials = withCredentials;
    for (QString& line : withoutCredentials)
        line = line.left(line.indexOf(u" as="_s));
    EXPECT_EQ(LoadDump(FixturePath(u"xml/edge-cases.xml"_s), false), withoutCredentials);
}

TEST_F(ComputerListFormats, PlainTextSkipsCommentsBlanksAndLinesWithoutAName)
{
    // The messages checked below are logged at debug level, so the capture has to start that low.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    const QString path = FixturePath(u"txt/edge-cases.txt"_s);
    // The item a has the description "b|c": a further bar stays in the text. The name srv-crlf
    // comes twice, as duplicates are kept and not merged.
    EXPECT_EQ(LoadDump(path),
              QStringList({u"ROOT"_s, u"C srv-crlf | first"_s, u"C srv-lf | Mail server"_s, u"C srv-cr | "_s,
                           u"C a | b|c"_s, u"C srv-tab | "_s, u"C srv-crlf | "_s, u"C \u00e9t\u00e9 | caf\u00e9"_s}));
    const QStringList lines = log.Finish();
    // The logged size is that of the file on disk in bytes, not the number of characters after
    // decoding.
    EXPECT_TRUE(lines.contains(u"DEBUG ComputerListSerializer File read successfully. Size: "_s +
                               QString::number(QFileInfo(path).size()) + u" bytes"_s));
    EXPECT_TRUE(lines.contains(u"DEBUG ComputerListSerializer Import completed: 7 imported, 1 skipped"_s));

    EXPECT_EQ(LoadDump(FixturePath(u"txt/utf16be-bom.txt"_s)),
              QStringList({u"ROOT"_s, u"C srv1 | Mail server"_s, u"C \u00e9t\u00e9 | caf\u00e9"_s}));
}

TEST_F(ComputerListFormats, ZqfSkipsWhatItCannotUseAndKeepsOldConnectModes)
{
    TestSupport::TLogCapture log(TLogLevel::llWarning);
    const QStringList withCredentials = LoadDump(FixturePath(u"zqf/legacy.zqf"_s));
    // Item srv-b carries the mode number 5, for which there is no name, and keeps it through the
    // load. A carriage return or backslash in a text appears in the dump in escaped form.
    EXPECT_EQ(withCredentials,
              QStringList({u"ROOT"_s, u"G Office | Head office expanded as=Specified:CORP\\\\admin/legacy-pw"_s,
                           u"  C srv-a | File server checked as=Prompt"_s, u"  C srv-b |  as=5"_s,
                           u"  C srv-c |  as=Prompt"_s, u"  C srv-d |  checked"_s, u"G Closed | "_s,
                           u"G Lone list | "_s, u"  C inside | "_s, u"C top | "_s}));
    const QStringList warnings = log.Finish();
    // The unnamed mode of srv-b is no cause for a warning; the only one concerns srv-c, which is
    // still loaded, with Prompt.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(u"\"srv-c\""_s)) << warnings[0].toStdString();

    QStringList withoutCredentials = withCredentials;
    for (QString& line : withoutCredentials)
        line = line.left(line.indexOf(u" as="_s));
    EXPECT_EQ(LoadDump(FixturePath(u"zqf/legacy.zqf"_s), false), withoutCredentials);
}

// Zqf keeps a carriage return through a save (a raw one would read back as a line feed) and, like
// the other whitespace-only text, drops whitespace-only CDATA at once: a group named by it is skipped
// on the first load, not lost on the next one.
TEST_F(ComputerListFormats, ZqfTextSurvivesItsOwnSave)
{
    // The texts are chosen for what XML reading tends to alter: leading blanks, a tab at the end,
    // carriage returns, and a character outside the 16-bit range that takes two UTF-16 units.
    const QStringList expected{u"ROOT"_s, u"C  a\\r\\nb  | x\\t checked as=Specified:u\\r/"_s, u"G g |  expanded"_s,
                               u"  C \U0001F600 | "_s};
    TComputerList list;
    Load(list, FixturePath(u"zqf/text-escapes.zqf"_s));
    EXPECT_EQ(Dump(list), expected);
    Save(list, TempPath(u"again.zqf"_s));
    // Compared with the same fixed list as the first load, so both the reader and the writer have
    // to keep the text.
    EXPECT_EQ(LoadDump(TempPath(u"again.zqf"_s)), expected);
}

// A long password's stored text holds line breaks; every format must keep them readable.
TEST_F(ComputerListFormats, LongPasswordsSurviveEveryFormatWithCredentials)
{
    TComputerList list;
    // Besides its length, the password ends in a non-ASCII letter, a quote and markup characters,
    // which the formats must encode or escape.
    const QString password = QString(150, u'x') + u"\u00e9\"<&>"_s;
    SetCredentials(*AddComputer(list, u"srv1"_s), TUserConnectAs::Specified, u"ops"_s, password);
    for (const QString& extension : {u"json"_s, u"xml"_s, u"zqf"_s})
    {
        SCOPED_TRACE(extension.toStdString());
        const QString path = TempPath(u"long."_s + extension);
        Save(list, path);
        // The password must not stand in the file as plain text. Its first 20 letters are enough
        // to look for, whatever line breaks the stored form has.
        EXPECT_FALSE(QString::fromUtf8(ReadBytes(path)).contains(password.left(20)));
        TComputerList loaded;
        Load(loaded, path);
        EXPECT_EQ(static_cast<TComputerObject*>(loaded.GetChild(0))->UserPassword(), password);
    }
}
// A text file keeps the lines it can store and skips the others like any line it cannot import: a
// byte-order mark inside the text, a lone surrogate, a NUL, U+FFFF. What loads saves and loads back.
TEST_F(ComputerListFormats, PlainTextSkipsLinesWithUnstorableCharacters)
{
    const struct
    {
        QString File;
        QStringList Expected;
        QString Summary;
    } cases[] = {
        {u"txt/unstorable-utf16le.txt"_s, {u"ROOT"_s, u"C srv-ok | desc"_s}, u"1 imported, 4 skipped"_s},
        {u"txt/second-bom-utf8.txt"_s, {u"ROOT"_s, u"C srv-ok | "_s}, u"1 imported, 1 skipped"_s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.File.toStdString());
        // A new capture for each file, so the summary of the file before cannot satisfy the check.
        TestSupport::TLogCapture log(TLogLevel::llDebug);
        EXPECT_EQ(LoadDump(FixturePath(c.File)), c.Expected);
        const QStringList lines = log.Finish();
        EXPECT_TRUE(lines.contains(u"DEBUG ComputerListSerializer Import completed: "_s + c.Summary))
            << lines.join(u'\n').toStdString();

        // LoadDump hands back only text, so the file is loaded once more to have a tree that can
        // be saved.
        TComputerList list;
        Load(list, FixturePath(c.File));
        Save(list, TempPath(u"again.txt"_s));
        EXPECT_EQ(LoadDump(TempPath(u"again.txt"_s)), c.Expected);
    }
}

// Deeply nested groups: the readers refuse more than 256 levels with a clear error instead of running
// out of stack (20,000 levels of XML or Zqf did, also in the start-up conversion of "default.zqf").
TEST_F(ComputerListFormats, GroupsNestAtMost256LevelsDeep)
{
    const auto nested = [](const QString& extension, int depth) -> QByteArray
    {
        QByteArray open;
        QByteArray close;
        if (extension == u"json"_s)
        {
            open = "{\"type\": \"group\", \"name\": \"g\", \"items\": [";
            close = "]}";
        }
        else if (extension == u"xml"_s)
        {
            open = "<Group Name=\"g\">";
            close = "</Group>";
        }
        else
        {
            open = "<Group><Name>g</Name><List>";
            close = "</List></Group>";
        }
        const QByteArray body = open.repeated(depth) + close.repeated(depth);
        if (extension == u"json"_s)
            return "{\"items\": [" + body + "]}";
        if (extension == u"xml"_s)
            return "<?xml version=\"1.0\"?><ComputerList>" + body + "</ComputerList>";
        return "<?xml version=\"1.0\"?><List>" + body + "</List>";
    };
    const QString tooDeep = u"Invalid data format: Groups are nested deeper than 256 levels"_s;
    // A group is one element in xml and two in zqf, Group and List. With the root, 257 groups make
    // 1 + 257 = 258 and 1 + 2 * 257 = 515 elements, so one group too many still gets the group
    // error, and only deeper files hit the element limit. The xml column follows from 21
    // characters of declaration, 14 of root tag and 258 group tags of 16: 35 + 4128 = 4163.
    const struct
    {
        QString Extension;
        int Depth;
        QString Error; // empty: loads
    } cases[] = {
        {u"json"_s, 256, {}},
        {u"xml"_s, 256, {}},
        {u"zqf"_s, 256, {}},
        {u"json"_s, 257, tooDeep},
        {u"xml"_s, 257, tooDeep},
        {u"zqf"_s, 257, tooDeep},
        {u"json"_s, 20000, tooDeep}, // refused as it goes down, before anything deeper is read
        {u"xml"_s, 20000, u"Elements are nested deeper than 258 levels (line 1, column 4163)"_s},
        {u"zqf"_s, 20000, u"Elements are nested deeper than 515 levels (line 1, column 6973)"_s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Extension.toStdString() + " " + std::to_string(c.Depth));
        const QString path = TempPath(u"nested."_s + c.Extension);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(nested(c.Extension, c.Depth));
        // Closed before the load, so that the reader finds all the bytes on disk.
        file.close();
        TComputerList list;
        try
        {
            Load(list, path);
            // Reached only when nothing was thrown, so this fails for a case that should have been
            // refused.
            EXPECT_TRUE(c.Error.isEmpty()) << "loaded";
            // Counts the steps from the list down to the innermost group. As the list itself is
            // not counted, the result equals the number of groups written.
            int depth = 0;
            for (const TComputerListItem* item = &list; GetDeepest(item); item = GetDeepest(item))
                ++depth;
            EXPECT_EQ(depth, c.Depth);
        }
        catch (const ESerializerException& e)
        {
            // Compared as standard strings so that a mismatch prints readable text.
            EXPECT_EQ(e.Message().toStdString(), c.Error.toStdString());
            // A refused file leaves the list empty, not filled with the levels read before the
            // error.
            EXPECT_EQ(list.ChildCount(), 0);
        }
    }
}
} // namespace

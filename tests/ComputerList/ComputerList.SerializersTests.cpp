/*
 * Checks the loading and saving of computer lists in the JSON, XML, text and ZQF formats. The
 * tests build a list, pass it through the serializer that the factory picks by file extension, and
 * compare the result with golden files, line dumps, error texts or captured log lines. The fixed
 * data protection installed by the fixture makes encrypted passwords repeatable, which the byte
 * comparisons depend on. The error tests run their calls through one helper that turns an
 * exception into its class name and a copy of its details.
 */
#include "ComputerList.SerializersTestSupport.h"

#include "ComputerList.Serializers.PlainText.h"
#include "TestSupport.h"

#include <QFileInfo>

namespace
{
using namespace ComputerListSerializersTestSupport;
using namespace Qt::StringLiterals;

class ComputerListSerializers : public ComputerListFilesTest
{
};

// The sample list, as each format keeps it.
const QStringList SampleDumpFull = {
    QStringLiteral("ROOT as=Specified:CORP\\\\admin/r00t-pw"),
    QStringLiteral("G Europe | EU sites checked expanded image=flag-eu notes=Line one\\nLine \"two\" <&> "
                   "'three'\\ttab"),
    QStringLiteral("  C srv-paris | Mail server checked favorite as=Specified:paris\\\\ops/P\u00e4ssw\u00f6rd \u20ac"),
    QStringLiteral("  G Empty |  as=Current"),
    QStringLiteral("  C 10.0.0.2 |  image=server-rack as=Prompt"),
    QStringLiteral("C ws-b\u00fcro | B\u00fcro | Flur as=Specified:u/"),
    QStringLiteral("C fs1 | C:\\\\Shares\\\\\"q\"/x checked notes=Backup at 02:00"),
};
// This format drops the credentials of the list itself and every image name, note and favorite
// mark. Groups, checked and expanded states and the credentials of the items remain.
const QStringList SampleDumpZqf = {
    QStringLiteral("ROOT"),
    QStringLiteral("G Europe | EU sites checked expanded"),
    QStringLiteral("  C srv-paris | Mail server checked as=Specified:paris\\\\ops/P\u00e4ssw\u00f6rd \u20ac"),
    QStringLiteral("  G Empty |  as=Current"),
    QStringLiteral("  C 10.0.0.2 |  as=Prompt"),
    QStringLiteral("C ws-b\u00fcro | B\u00fcro | Flur as=Specified:u/"),
    QStringLiteral("C fs1 | C:\\\\Shares\\\\\"q\"/x checked"),
};
// The text format keeps only the names and descriptions of computers. The groups "Europe" and
// "Empty" disappear, and the two computers inside "Europe" move to the top level, ahead of the
// ones that followed the group.
const QStringList SampleDumpText = {
    QStringLiteral("ROOT"),
    QStringLiteral("C srv-paris | Mail server"),
    QStringLiteral("C 10.0.0.2 | "),
    QStringLiteral("C ws-b\u00fcro | B\u00fcro | Flur"),
    QStringLiteral("C fs1 | C:\\\\Shares\\\\\"q\"/x"),
};

TEST_F(ComputerListSerializers, RegistryKnowsTheFourFormats)
{
    // The order is part of the expectation: extensions come back in alphabetical order, lower case
    // and with their dot.
    EXPECT_EQ(TComputerListSerializerFactory::GetSupportedExtensions(),
              QStringList({u".json"_s, u".txt"_s, u".xml"_s, u".zqf"_s}));
    const struct
    {
        // The file names mix upper and lower case and one has a folder in front, so the lookup
        // must ignore both: "lists/Default.JSON" has to find the ".json" serializer.
        QString FileName, Extension, FormatName;
    } cases[] = {
        {u"lists/Default.JSON"_s, u".json"_s, u"JSON Format"_s},
        {u"a.xml"_s, u".xml"_s, u"XML Format"_s},
        {u"names.txt"_s, u".txt"_s, u"Text Format"_s},
        {u"old.Zqf"_s, u".zqf"_s, u"ZQF Format (deprecated)"_s},
    };
    for (const auto& c : cases)
    {
        const auto serializer = TComputerListSerializerFactory::CreateSerializerByExtension(c.FileName);
        ASSERT_TRUE(serializer);
        EXPECT_EQ(serializer->GetExtension(), c.Extension);
        EXPECT_EQ(serializer->FormatName(), c.FormatName);
        EXPECT_TRUE(serializer->SupportsMode(TSerializerMode::smLoad));
        EXPECT_TRUE(serializer->SupportsMode(TSerializerMode::smSave));
    }
    // The delimiter belongs to the concrete text serializer, so the shared pointer from the
    // factory is cast down to reach it. The cast gives null if another class is registered for
    // ".txt".
    const auto text = std::dynamic_pointer_cast<TPlainTextComputerListSerializer>(
        TComputerListSerializerFactory::CreateSerializerByExtension(u"x.txt"_s));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Delimiter(), QChar(u'|'));
    // The filter alternates caption and pattern, separated by "|". After the single formats come
    // one entry that joins all their patterns with semicolons and one for all files.
    EXPECT_EQ(TComputerListSerializerFactory::GetFileDialogFilter(TSerializerMode::smSave),
              u"JSON Format (*.json)|*.json|Text Format (*.txt)|*.txt|XML Format (*.xml)|*.xml|"
              "ZQF Format (deprecated) (*.zqf)|*.zqf|All supported formats (*.json;*.txt;*.xml;*.zqf)|"
              "*.json;*.txt;*.xml;*.zqf|All files (*.*)|*.*"_s);
}

// The comparison is byte for byte, so any change in encoding, key order, indentation or line ends
// shows up here, even if the file would still load to the same list.
TEST_F(ComputerListSerializers, SavingTheSampleGivesTheGoldenFiles)
{
    TComputerList list;
    BuildSampleList(list);
    for (const QString& extension : {u"json"_s, u"xml"_s, u"txt"_s, u"zqf"_s})
    {
        SCOPED_TRACE(extension.toStdString());
        const QString path = TempPath(u"sample."_s + extension);
        Save(list, path);
        EXPECT_EQ(ReadBytes(path), ReadBytes(FixturePath(u"golden/sample."_s + extension)));
    }
}

// Loads fixed files instead of freshly saved ones, so an error made in the same way by writer and
// reader cannot cancel out. Several JSON and XML variants must all give the same full dump as the
// golden files.
TEST_F(ComputerListSerializers, GoldenFilesLoadBackAsEachFormatKeepsThem)
{
    const struct
    {
        QString File;
        QStringList Expected;
    } cases[] = {
        {u"golden/sample.json"_s, SampleDumpFull},
        {u"golden/sample.xml"_s, SampleDumpFull},
        {u"golden/sample.zqf"_s, SampleDumpZqf},
        {u"golden/sample.txt"_s, SampleDumpText},
        {u"json/sample-utf16le-bom.json"_s, SampleDumpFull},
        {u"json/sample-utf16be-bom.json"_s, SampleDumpFull},
        {u"json/sample-no-bom.json"_s, SampleDumpFull},
        {u"xml/sample-utf16le-bom.xml"_s, SampleDumpFull},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.File.toStdString());
        EXPECT_EQ(LoadDump(FixturePath(c.File)), c.Expected);
    }
}

// Tests the flag in both directions: first a save without credentials, then a load without
// credentials from golden files that do contain them. The text format is left out because it
// stores none in any case.
TEST_F(ComputerListSerializers, WithoutCredentialsNothingOfThemIsWrittenOrRead)
{
    TComputerList list;
    BuildSampleList(list);
    for (const QString& extension : {u"json"_s, u"xml"_s, u"zqf"_s})
    {
        SCOPED_TRACE(extension.toStdString());
        const QString path = TempPath(u"nocreds."_s + extension);
        Save(list, path, false);
        const QString text = QString::fromUtf8(ReadBytes(path));
        // The first letter is left out so that one check covers both spellings of a key:
        // "userName" and "UserName" both contain "serName".
        EXPECT_FALSE(text.contains(u"serConnectAs"_s));
        EXPECT_FALSE(text.contains(u"serName"_s));
        EXPECT_FALSE(text.contains(u"serPassword"_s));

        const QStringList dump = LoadDump(FixturePath(u"golden/sample."_s + extension), false);
        EXPECT_EQ(dump.first(), u"ROOT"_s);
        // The dump writes " as=" for every mode except Inherited, so its absence shows that each
        // item was left on inherited credentials.
        for (const QString& line : dump)
            EXPECT_FALSE(line.contains(u" as="_s)) << line.toStdString();
    }
}

TEST_F(ComputerListSerializers, LoadingAddsToTheListAndRaisesOneEventPerTopLevelItem)
{
    TComputerList list;
    AddComputer(list, u"existing"_s);
    QStringList added;
    // The handler is attached after "existing" was added, so that item is not in the record. The
    // children of "Europe" must not appear either, since they arrive inside their group.
    list.OnItemAdded = [&](TComputerListItem*, const TItemEventArgs& args) { added.append(args.Item->Name()); };
    Load(list, FixturePath(u"golden/sample.json"_s), false);
    EXPECT_EQ(added, QStringList({u"Europe"_s, u"ws-b\u00fcro"_s, u"fs1"_s}));
    // One item was there before and the file brings three at the top level, which makes four. The
    // loaded ones go behind the existing one.
    EXPECT_EQ(list.ChildCount(), 4);
    EXPECT_EQ(list.GetChild(0)->Name(), u"existing"_s);
    // Loaded items must point to their new owner: top-level ones to this list, nested ones to
    // their group, and not to any object used while reading.
    EXPECT_EQ(list.GetChild(1)->Parent(), &list);
    EXPECT_EQ(static_cast<TGroupObject*>(list.GetChild(1))->GetChild(0)->Parent(), list.GetChild(1));
}

// Runs the action and returns the class name of what it threw, or "<no error>". Only errors of the
// serializer family fill the copy; in the other cases it keeps its old content, so the class name
// has to be checked along with the details.
QString ErrorClassOf(const std::function<void()>& action, ESerializerException* copy = nullptr)
{
    try
    {
        action();
    }
    catch (const ESerializerException& e)
    {
        // The assignment keeps only the base part of a derived exception. That is enough for
        // message, path and operation, but the class name must be taken from the caught object.
        if (copy)
            *copy = e;
        return ClassNameOf(e);
    }
    catch (const std::exception& e)
    {
        // The prefix keeps an exception from outside the family from ever matching an expected
        // class name.
        return u"outside the family: "_s + ClassNameOf(e);
    }
    return u"<no error>"_s;
}

// Bad arguments and missing files must be refused before the serializer logs its first line or
// touches the disk. The two checks at the end cover all the calls above them.
TEST_F(ComputerListSerializers, ArgumentsAreCheckedBeforeAnythingIsLoggedOrWritten)
{
    // Captures from the debug level up, so that even a debug line written too early would break
    // the check for an empty log.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TComputerList list;
    const auto serializer = TComputerListSerializerFactory::CreateSerializerByExtension(u"x.json"_s);
    ESerializerException error(u""_s);

    EXPECT_EQ(ErrorClassOf([&] { serializer->SaveToFile(nullptr, TempPath(u"a.json"_s), true); }, &error),
              u"ESerializerValidationException"_s);
    EXPECT_EQ(error.Message(), u"Validation failed for \"AList\": Computer list cannot be nil"_s);
    EXPECT_EQ(ErrorClassOf([&] { serializer->LoadFromFile(nullptr, TempPath(u"a.json"_s), true); }, &error),
              u"ESerializerValidationException"_s);

    // A null string and one made only of blanks count as the same mistake. The error then carries
    // neither path nor operation, unlike the one for a missing file below.
    for (const QString& blank : {QString(), u" \t "_s})
    {
        EXPECT_EQ(ErrorClassOf([&] { serializer->SaveToFile(&list, blank, true); }, &error),
                  u"ESerializerValidationException"_s);
        EXPECT_EQ(error.Message(), u"Validation failed for \"AFileName\": File name can't be empty"_s);
        EXPECT_EQ(error.FilePath(), QString());
        EXPECT_EQ(error.Operation(), QString());
        EXPECT_EQ(ErrorClassOf([&] { serializer->LoadFromFile(&list, blank, true); }, &error),
                  u"ESerializerValidationException"_s);
    }

    const QString missing = TempPath(u"missing.json"_s);
    EXPECT_EQ(ErrorClassOf([&] { serializer->LoadFromFile(&list, missing, true); }, &error),
              u"ESerializerFileNotFoundException"_s);
    EXPECT_EQ(error.Message(), u"File not found: "_s + missing);
    EXPECT_EQ(error.FilePath(), missing);
    EXPECT_EQ(error.Operation(), u"Load"_s);
    EXPECT_EQ(ErrorClassOf([&] { serializer->LoadFromFile(&list, TempPath(QString()), true); }),
              u"ESerializerFileNotFoundException"_s); // a folder is no list file

    EXPECT_EQ(log.Finish(), QStringList());
    // None of the refused saves may leave a file behind, not even an empty one.
    EXPECT_EQ(QDir(TempPath(QString())).entryList(QDir::Files), QStringList());
}

// The first save has to create three nested folders, while the second goes into one that already
// exists. The list stays empty throughout, so the sizes in the log are those of files without
// items; a change to the fixed parts of either format changes these numbers.
TEST_F(ComputerListSerializers, SavingCreatesTheFolderChainAndLogs)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TComputerList list;
    const QString path = TempPath(u"a/b/c/list.json"_s);
    Save(list, path);
    EXPECT_TRUE(QFileInfo(path).isFile());
    Load(list, path);
    const QString txt = TempPath(u"a/list.txt"_s);
    Save(list, txt);
    EXPECT_EQ(log.Finish(),
              QStringList({u"INFO ComputerListSerializer Saving computer list to file: "_s + path,
                           u"DEBUG ComputerListSerializer Computer list saved successfully. Size: 104 bytes"_s,
                           u"INFO ComputerListSerializer Loading computer list from file: "_s + path,
                           u"DEBUG ComputerListSerializer File read successfully. Size: 104 bytes"_s,
                           u"INFO ComputerListSerializer Computer list loaded successfully from: "_s + path,
                           u"INFO ComputerListSerializer Saving computer list to file: "_s + txt,
                           u"DEBUG ComputerListSerializer Computer list saved successfully. Size: 3 bytes"_s}));
}

TEST_F(ComputerListSerializers, AWriteFailureBecomesAPlainSerializerErrorOfTheSave)
{
    // The "folder" is a file: neither the folder nor the list file can be made.
    QFile blocker(TempPath(u"blocker"_s));
    // Opening for writing and closing at once is enough to create the empty file that blocks the
    // folder name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = TempPath(u"blocker/list.xml"_s);

    TestSupport::TLogCapture log;
    TComputerList list;
    BuildSampleList(list);
    ESerializerException error(u""_s);
    // The name must be that of the base class itself, so callers see a failed write as a general
    // serializer error and not as invalid data or a missing file.
    EXPECT_EQ(ErrorClassOf([&] { Save(list, path); }, &error), u"ESerializerException"_s);
    // The text comes from the failed file operation and can differ between systems, so it is only
    // required to be non-empty. The log line is then compared with whatever text was reported.
    EXPECT_FALSE(error.Message().isEmpty());
    EXPECT_EQ(error.FilePath(), path);
    EXPECT_EQ(error.Operation(), u"Save"_s);
    const QStringList lines = log.Finish();
    // A fatal check, because the next one reads the second line and must not run on a shorter
    // list.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QString(u"ERROR ComputerListSerializer Serializer error during Save of \""_s + path +
                                u"\": "_s + error.Message()));
}

// Files that fail to load: the class and text of the error, and a list left exactly as it was.
TEST_F(ComputerListSerializers, MalformedFilesFailWithTheirErrorAndLeaveTheListAsItWas)
{
    const struct
    {
        // Messages are compared whole. Those from the XML parser include line and column, so
        // moving text inside a fixture changes the expected message as well.
        QString File, ClassName, Message;
    } cases[] = {
        {u"json/top-array.json"_s, u"ESerializerInvalidDataException"_s, u"Invalid data format: Invalid JSON format"_s},
        {u"json/truncated.json"_s, u"ESerializerInvalidDataException"_s, u"Invalid data format: Invalid JSON format"_s},
        {u"json/schema-1.1.json"_s, u"ESerializerSchemaVersionException"_s,
         u"Unsupported schema version: 1.1. Expected: 1.0"_s},
        {u"json/missing-type.json"_s, u"ESerializerInvalidDataException"_s,
         u"Invalid data format: Missing required field: type"_s},
        {u"json/unknown-type.json"_s, u"ESerializerInvalidDataException"_s, u"Unknown item type: server"_s},
        {u"json/bad-below-computer.json"_s, u"ESerializerInvalidDataException"_s,
         u"Invalid data format: Missing required field: type"_s},
        {u"xml/root-list.xml"_s, u"ESerializerInvalidDataException"_s,
         u"Invalid root node: List. Expected: ComputerList"_s},
        {u"xml/schema-2.0.xml"_s, u"ESerializerSchemaVersionException"_s,
         u"Unsupported schema version: 2.0. Expected: 1.0"_s},
        {u"xml/checked-yes.xml"_s, u"ESerializerException"_s, u"'yes' is not a valid boolean value"_s},
        {u"xml/unknown-node.xml"_s, u"ESerializerInvalidDataException"_s, u"Unknown XML node type: Server"_s},
        {u"xml/comment.xml"_s, u"ESerializerInvalidDataException"_s, u"Unknown XML node type: #comment"_s},
        {u"xml/malformed.xml"_s, u"ESerializerException"_s, u"Opening and ending tag mismatch. (line 4, column 15)"_s},
        {u"xml/doctype.xml"_s, u"ESerializerException"_s,
         u"Document type definitions are not allowed (line 5, column 2)"_s},
        {u"xml/undeclared-entity.xml"_s, u"ESerializerException"_s,
         u"Entity 'lol' not declared. (line 3, column 23)"_s},
        {u"zqf/root-computerlist.zqf"_s, u"ESerializerInvalidDataException"_s,
         u"Invalid data format: Invalid root node: ComputerList. Expected: List"_s},
        {u"zqf/malformed.zqf"_s, u"ESerializerException"_s, u"Opening and ending tag mismatch. (line 4, column 33)"_s},
        // Texts that would not survive a save: refused, so every list that loads saves into one that loads.
        {u"xml/lone-surrogate-utf16le.xml"_s, u"ESerializerInvalidDataException"_s,
         u"Invalid data format: Item \"srv-\uFFFD\", name: character U+D800 cannot be stored in a list file"_s},
        {u"zqf/lone-surrogate-utf16le.zqf"_s, u"ESerializerInvalidDataException"_s,
         u"Invalid data format: Item \"Office\", description: character U+DC00 cannot be stored in a list file"_s},
        {u"json/lone-surrogate-escape.json"_s, u"ESerializerInvalidDataException"_s,
         u"Invalid data format: Item \"srv-\uFFFD\", name: character U+D800 cannot be stored in a list file"_s},
        {u"json/nul-in-notes.json"_s, u"ESerializerInvalidDataException"_s,
         u"Invalid data format: Item \"srv\", notes: character U+0000 cannot be stored in a list file"_s},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.File.toStdString());
        TComputerList list;
        // The list starts with a mode of its own and one checked item, so a load that changes the
        // root credentials or adds an item before failing shows up in the dump.
        SetCredentials(list, TUserConnectAs::Prompt);
        AddComputer(list, u"before"_s)->SetChecked(true);
        const QStringList before = Dump(list);
        int events = 0;
        list.OnItemAdded = [&](TComputerListItem*, const TItemEventArgs&) { ++events; };

        TestSupport::TLogCapture log;
        const QString path = FixturePath(c.File);
        ESerializerException error(u""_s);
        EXPECT_EQ(ErrorClassOf([&] { Load(list, path); }, &error), c.ClassName);
        EXPECT_EQ(error.Message(), c.Message);
        EXPECT_EQ(error.FilePath(), path);
        EXPECT_EQ(error.Operation(), u"Load"_s);
        // An unchanged dump and no events mean that a load must read and check the whole file
        // before it changes the target list. In "bad-below-computer.json", for example, nothing
        // read ahead of the bad entry may have been added.
        EXPECT_EQ(Dump(list), before);
        EXPECT_EQ(events, 0);
        // Only the last line is compared, since the load may log its progress before it fails. The
        // error is logged with the same text that the exception carries.
        EXPECT_EQ(log.Finish().last(), QString(u"ERROR ComputerListSerializer Serializer error during Load of \""_s +
                                               path + u"\": "_s + c.Message));
    }
}

// A password that cannot be decrypted does not end the load. The item is switched to Prompt, a
// warning names it, and reading goes on, which the untouched "srv-after" shows.
TEST_F(ComputerListSerializers, AnUnreadablePasswordPromptsForThatItemAndTheRestLoads)
{
    TestSupport::TLogCapture log(TLogLevel::llWarning);
    // The plain "as=Prompt" says more than the mode: the dump would add ":user/password" if either
    // were set, so both must be empty on the affected items.
    EXPECT_EQ(
        LoadDump(FixturePath(u"json/passwords.json"_s)),
        QStringList({u"ROOT as=Prompt"_s, u"C srv-good |  as=Specified:ops/secret"_s, u"C srv-foreign |  as=Prompt"_s,
                     u"C srv-damaged |  as=Prompt"_s, u"C srv-after |  checked"_s}));
    const QStringList lines = log.Finish();
    ASSERT_EQ(lines.size(), 3);
    const QString prefix = u"WARNING ComputerListSerializer The stored password of \""_s;
    const QString middle = u"\" cannot be decrypted; the item will prompt for credentials: "_s;
    // The password of the list itself fails too and is reported under the name "Computer list".
    // Only the start is compared, as more text may follow the error code.
    EXPECT_TRUE(lines[0].startsWith(prefix + u"Computer list"_s + middle + u"System Error.  Code: 13."_s))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(prefix + u"srv-foreign"_s + middle + u"System Error.  Code: 13."_s))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2],
              prefix + u"srv-damaged"_s + middle + u"Invalid encrypted data format: Base64 data ends inside a group"_s);
    // Joins all the warnings to make sure that the password which could be decrypted does not
    // appear in the log.
    EXPECT_FALSE(lines.join(u'\n').contains(u"secret"_s));
}
} // namespace

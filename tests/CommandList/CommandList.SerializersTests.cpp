// The exchange files: exports of a fixture match the golden JSON, XML and text byte for byte, JSON and XML
// read back what they wrote, and the readers' refusals and skips.
#include "CommandList.Serializers.Json.h"
#include "CommandList.Serializers.PlainText.h"
#include "CommandList.Serializers.Xml.h"
#include "Common.CancellationToken.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace SerializersTestsUnit
{
// Handed to every export that is compared with a golden file, so the bytes do not depend on the
// clock. The golden files have to carry this same date.
const QString ExportDate = QStringLiteral("2026-12-15 03:00:00");

QByteArray Golden(const char* name)
{

    // The fixture folder is joined to the slash at compile time, so the build has to define the
    // macro as a string literal.
    QFile file(QStringLiteral(KORVANE_COMMANDLIST_FIXTURES "/") + QString::fromLatin1(name));
    // An EXPECT, because an ASSERT returns without a value and would not compile in a function
    // that returns bytes. If the open fails, the name is reported and the empty result then fails
    // the caller's comparison too. No text mode is asked for, so line endings count as they stand
    // on disk.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Any change here changes what the three golden files must hold, and also what the read-back test
// compares.
void Fill(TCommandCategories& categories)
{
    TCommandCategory* rds = categories.AddCategory(QStringLiteral("Remote Desktop"));
    rds->SetImageName(QStringLiteral("rds"));
    TCommand* connect = rds->AddCommand(QStringLiteral("Connect"), QStringLiteral("open"), QStringLiteral("mstsc.exe"),
                                        QStringLiteral("/v:%computer_name%"), {}, QStringLiteral("remote_desktop"));
    connect->SetMultiTarget(TCommandMultiTarget::mtAll);
    // The name and parameters hold the characters a writer has to escape: quotes for JSON, the
    // ampersand and angle brackets for XML. The ü pins the encoding of the exported bytes, and the
    // backslash in the folder needs escaping in JSON as well.
    TCommand* quser = rds->AddCommand(
        QStringLiteral("Wer & \"wo\" <ü>"), QStringLiteral("runas"), QStringLiteral("powershell.exe"),
        QStringLiteral("-Command \"quser %session_user%\""), QStringLiteral("C:\\Temp"), QStringLiteral("powershell"));
    quser->SetLevel(TCommandLevel::lvSession);
    quser->SetMultiTarget(TCommandMultiTarget::mtFocused);
    // A tool with no file name. The golden exports include it; the read-back test takes the whole
    // category out before it writes.
    TCommandCategory* broken = categories.AddCategory(QStringLiteral("Broken"));
    broken->AddCommand(QStringLiteral("no file"), {}, QString(), {}, {}, {});
    TCommandCategory* processes = categories.AddCategory(QStringLiteral("Processes"));
    processes
        ->AddCommand(QStringLiteral("Kill"), {}, QStringLiteral("cmd.exe"), QStringLiteral("/k taskkill /PID %pid%"),
                     {}, {})
        ->SetLevel(TCommandLevel::lvProcess);
    // A category without tools still gives Describe a line of its own, so a reader that dropped it
    // would fail the comparison.
    categories.AddCategory(QStringLiteral("Empty"));
}

// Categories and tools as text, ids aside.
QString Describe(const TCommandCategories& categories)
{
    // A null and an empty text join to the same line, so an operation that was left unset compares
    // equal when it is read back as empty.
    QStringList lines;
    for (const auto& category : categories)
    {
        lines << category->Name() + u'|' + category->ImageName() + u'|' + QString::number(category->DisplayOrder());
        for (const auto& tool : category->Items())
            lines << QStringList{tool->Name(),
                                 tool->Operation(),
                                 tool->FileName(),
                                 tool->Parameters(),
                                 tool->Directory(),
                                 tool->ImageName(),
                                 QString::number(tool->DisplayOrder()),
                                 CommandLevel::ToText(tool->Level()),
                                 CommandMultiTarget::ToText(tool->MultiTarget())}
                         .join(u'|');
    }
    return lines.join(u'\n');
}
} // namespace SerializersTestsUnit

using namespace SerializersTestsUnit;

TEST(CommandSerializers, ExportsMatchTheGoldenFiles)
{
    TCommandCategories categories;
    Fill(categories);
    // Bytes are compared, not parsed content, so member order, indentation and line ends are all
    // part of what the golden files fix.
    EXPECT_EQ(TCommandCategoriesJsonSerializer().SaveCategoriesToBytes(categories, ExportDate),
              Golden("tools.golden.json"));
    EXPECT_EQ(TCommandCategoriesXmlSerializer().SaveCategoriesToBytes(categories, ExportDate),
              Golden("tools.golden.xml"));
    EXPECT_EQ(TCommandCategoriesPlainTextSerializer::ToBytes(categories, ExportDate), Golden("tools.golden.txt"));
}

TEST(CommandSerializers, JsonAndXmlReadBackWhatTheyWrote)
{
    // Comes before the lookups by extension and the dialog filter further down, which all go
    // through TCommandSerializers.
    RegisterCommandSerializers();
    QTemporaryDir dir;
    TCommandCategories categories;
    Fill(categories);
    // Leaves Remote Desktop, Processes and Empty; the removed category holds the tool without a
    // file name. Both sides of the comparison below are taken after this removal.
    categories.RemoveCategory(QStringLiteral("Broken"));
    for (const char* extension : {".json", ".xml"})
    {
        const QString path = dir.filePath(QStringLiteral("tools") + QString::fromLatin1(extension));
        auto serializer = TCommandSerializers::CreateSerializerByExtension(path);
        serializer->SaveToFile(categories, path);
        TCommandCategories loaded;
        // Equality after the load then also proves that loading replaces the content of the
        // collection and does not add to it.
        loaded.AddCategory(QStringLiteral("stale"));
        serializer->LoadFromFile(loaded, path);
        EXPECT_EQ(Describe(loaded), Describe(categories)) << extension;
        // A cancelled import stops the reading at its checkpoint, before the next tool, and keeps nothing.
        int read = 0;
        // The first checkpoint passes and the second throws. The lambda refers to the counter of
        // this loop pass, so it must not be called once the pass is over.
        serializer->SetReadCheckpoint(
            [&]
            {
                if (++read == 2)
                    throw EOperationCancelledException();
            });
        EXPECT_THROW(serializer->LoadFromFile(loaded, path), EOperationCancelledException) << extension;
        // The collection still held the categories of the successful load above, so a count of
        // zero shows that a cancelled read drops the earlier content as well as the partial one.
        EXPECT_EQ(loaded.Count(), 0) << extension;
    }
    // The filter for loading offers JSON, XML, the two combined and all files. The text format is
    // absent although a serializer for it can be created, as the next step does.
    EXPECT_EQ(TCommandSerializers::GetFileDialogFilter(TSerializerMode::smLoad),
              QStringLiteral("JSON Format (*.json)|*.json|XML Format (*.xml)|*.xml|All supported formats "
                             "(*.json;*.xml)|*.json;*.xml|All files (*.*)|*.*"));
    // The text listing is written only; reading one is refused with the not-supported message.
    const QString text = dir.filePath(QStringLiteral("tools.txt"));
    auto plain = TCommandSerializers::CreateSerializerByExtension(text);
    plain->SaveToFile(categories, text);
    TCommandCategories loaded;
    try
    {
        plain->LoadFromFile(loaded, text);
        // Reached when the load returns normally; without it a missing refusal would let the test
        // pass.
        ADD_FAILURE();
    }
    catch (const Exception& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Loading from plain text format is not supported")));
    }
}

TEST(CommandSerializers, ReadersSkipWhatIsNotATool)
{
    TCommandCategories categories;
    TCommandCategoriesJsonSerializer json;
    // Traced through: "x" and 3 are no objects and are skipped; A stays, its order read from the
    // text "7"; of its three commands the one with an empty name and the number 5 are dropped; the
    // category named with blanks is dropped; B stays without a commands array, and its order "abc"
    // becomes 0. That leaves two categories and one tool.
    json.LoadCategoriesFromBytes(categories, R"({"categories": ["x", 3, {"name": "A", "displayOrder": "7",
        "commands": [{"name": "t", "fileName": "f"}, {"name": "", "fileName": "f"}, 5]},
        {"name": "  ", "commands": []}, {"name": "B", "displayOrder": "abc"}]})");
    // ASSERT and not EXPECT, since the lines below index into the collection and must not run on a
    // shorter one.
    ASSERT_EQ(categories.Count(), 2);
    EXPECT_EQ(categories[0]->DisplayOrder(), 7);
    ASSERT_EQ(categories[0]->ItemCount(), 1);
    // The document names neither a level nor a multi-target mode for this tool, so these two
    // checks pin the defaults.
    EXPECT_EQ(categories[0]->Item(0)->Level(), TCommandLevel::lvComputer);
    EXPECT_EQ(categories[0]->Item(0)->MultiTarget(), TCommandMultiTarget::mtAsk);
    EXPECT_EQ(categories[1]->DisplayOrder(), 0);

    struct TRefusal
    {
        bool Xml;
        QByteArray Bytes;
        const char* Message;
    };
    // Blank input counts as empty, not as malformed. "[1]" is well-formed JSON but its root is no
    // object, and it gets the same message as the truncated document. A missing categories member
    // and one of the wrong type have different messages.
    const TRefusal refusals[] = {
        {false, "  \n", "JSON file is empty"},
        {false, "[1]", "Invalid JSON format"},
        {false, "{\"x\": 1", "Invalid JSON format"},
        {false, "{\"x\": 1}", "Categories array not found in JSON"},
        {false, "{\"categories\": {}}", "Categories is not an array"},
        {true, " ", "XML document is empty"},
        {true, "<Tools/>", "Invalid XML root node"},
        {true, "<commandcategories><Other/></commandcategories>", "Categories node not found in XML"},
    };
    for (const TRefusal& refusal : refusals)
    {
        TCommandCategories target;
        try
        {
            // One JSON reader serves all its cases, so a refusal must not leave anything behind
            // that changes the next result; the XML reader is made anew each time.
            if (refusal.Xml)
                TCommandCategoriesXmlSerializer().LoadCategoriesFromBytes(target, refusal.Bytes);
            else
                json.LoadCategoriesFromBytes(target, refusal.Bytes);
            ADD_FAILURE() << refusal.Message;
        }
        catch (const Exception& e)
        {
            EXPECT_EQ(e.Message(), QString::fromLatin1(refusal.Message));
        }
    }
    TCommandCategories xml;
    // The level is written in capitals and must still be recognised. The image, order and
    // multi-target elements are left out, which must not cost the category or its tool.
    TCommandCategoriesXmlSerializer().LoadCategoriesFromBytes(
        xml, "<commandcategories><Categories><Category><Name>X</Name><Commands><Command><Name>t</Name>"
             "<FileName>f</FileName><Level>PROCESS</Level></Command></Commands></Category></Categories>"
             "</commandcategories>");
    ASSERT_EQ(xml.Count(), 1);
    EXPECT_EQ(xml[0]->Item(0)->Level(), TCommandLevel::lvProcess);
}

TEST(CommandSerializers, AnEmptyFileGivesTheFormatsMessageAndClearsTheCollection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.json"));
    // Opening for writing creates the file with no bytes, and the temporary closes it at the end
    // of the statement.
    QFile(path).open(QIODevice::WriteOnly);
    TCommandCategories categories;
    // Puts something in the collection, so that the zero count below proves the failed load
    // cleared it.
    categories.AddCategory(QStringLiteral("old"));
    try
    {
        TCommandCategoriesJsonSerializer().LoadFromFile(categories, path);
        ADD_FAILURE();
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("JSON file is empty"));
    }
    EXPECT_EQ(categories.Count(), 0);
    EXPECT_THROW(TCommandCategoriesJsonSerializer().LoadFromFile(categories, dir.filePath(QStringLiteral("none.json"))),
                 Exception);
}

// XML keeps every text it can carry as it was (carriage returns, texts of blanks) and refuses, naming the
// tool, one it cannot (a lone surrogate used to make the writer emit nameless elements and lose the rest).
TEST(CommandSerializers, XmlKeepsEveryTextOrRefusesTheExport)
{
    TCommandCategoriesXmlSerializer xml;
    TCommandCategories categories;
    TCommandCategory* category = categories.AddCategory(QStringLiteral("Lines"));
    // An XML parser turns a literal CR LF or CR into LF, so "a\r\nb\rc" would come back as
    // "a\nb\nc" unless the writer escapes the carriage returns. The folder of two blanks would
    // vanish in a reader that trims or skips blank text.
    category->AddCommand(QStringLiteral("crlf"), {}, QStringLiteral("x.exe"), QStringLiteral("a\r\nb\rc"),
                         QStringLiteral("  "), {});
    category->AddCommand(QStringLiteral("tab"), {}, QStringLiteral("x.exe"), QStringLiteral("\t"), {}, {});
    TCommandCategories again;
    xml.LoadCategoriesFromBytes(again, xml.SaveCategoriesToBytes(categories, ExportDate));
    EXPECT_EQ(Describe(again), Describe(categories));

    // XML 1.0 allows neither a lone surrogate nor the control character 1. The second literal is
    // split because a hex escape takes every hex digit after it: unsplit, the b would join the
    // escape and give the single character 0x1B.
    for (const QString& bad : {QString(QChar(0xD800)), QStringLiteral("a\x01"
                                                                      "b")})
    {
        TCommandCategories broken;
        broken.AddCategory(QStringLiteral("C"))
            ->AddCommand(QStringLiteral("Bad tool"), {}, QStringLiteral("x.exe"), bad, {}, {});
        try
        {
            xml.SaveCategoriesToBytes(broken, ExportDate);
            ADD_FAILURE() << "exported";
        }
        catch (const Exception& e)
        {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Bad tool"))) << e.Message().toStdString();
        }
    }
}

// A NUL would cut the tool short in the menu and at the start; a lone surrogate cannot be stored: the import
// refuses both, naming the tool.
TEST(CommandSerializers, ImportsRefuseTextsTheToolsCannotKeep)
{
    TCommandCategoriesJsonSerializer json;
    // The doubled backslash puts the escape itself into the document, for the JSON reader to
    // decode; a real NUL would end the C string early.
    for (const char* field : {"fileName", "parameters", "name"})
        for (const char* bad : {"run\\u0000 -rf", "x\\ud800y"})
        {
            SCOPED_TRACE(std::string(field) + " " + bad);
            const QByteArray document =
                QByteArray(
                    R"({"version":"1.0","categories":[{"name":"C","commands":[{"name":"Tool","fileName":"x.exe",")") +
                field + "\":\"" + bad + "\"}]}]}";
            TCommandCategories categories;
            try
            {
                json.LoadCategoriesFromBytes(categories, document);
                ADD_FAILURE() << "imported";
            }
            catch (const Exception& e)
            {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("cannot be stored"))) << e.Message().toStdString();
            }
        }
}

// The JSON reader takes the document a value at a time but still refuses it whole for a fault anywhere: of a
// repeated name the last counts; the file may begin with one byte-order mark, a second one is no JSON.
TEST(CommandSerializers, TheJsonReaderRefusesAFaultAnywhereAndReadsAsTheParser)
{
    // The faults sit between commands, between categories, after the root, in a member the import
    // does not use, and inside a category's image. In the "B/u" case the array follows the text
    // "no", name B follows A, and the commands with u follow those with t, so each later value
    // wins. The last case holds the byte C3 followed by 28, which is not valid UTF-8.
    const struct
    {
        const char* Text;
        const char* Read; // "category/tool ..." or the message
    } cases[] = {
        {R"({"categories":[{"name":"A","commands":[0 {"name":"t","fileName":"f"}]}]})", "Invalid JSON format"},
        {R"({"categories":[{"name":"A","commands":[]} {"name":"B"}]})", "Invalid JSON format"},
        {R"({"categories":[{"name":"A","commands":[{"name":"t","fileName":"f"}]}]} x)", "Invalid JSON format"},
        {R"({"other":[1,},"categories":[{"name":"A"}]})", "Invalid JSON format"},
        {R"({"categories":[{"name":"A","image":{"x":]}}]})", "Invalid JSON format"},
        {R"({"categories":[{"name":"A"}],"categories":"no"})", "Categories is not an array"},
        {R"({"categories":"no","categories":[{"name":"A","name":"B","commands":[{"name":"t","fileName":"f"}],)"
         R"("commands":[{"name":"u","fileName":"g"}]}]})",
         "B/u"},
        {"\xEF\xBB\xBF"
         R"({"categories":[{"name":"A"}]})",
         "A/"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         R"({"categories":[{"name":"A"}]})",
         "Invalid JSON format"},
        {"{\"categories\":[{\"name\":\"\xC3\x28\"}]}", "Invalid JSON format"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Text);
        TCommandCategories categories;
        QString read;
        try
        {
            TCommandCategoriesJsonSerializer().LoadCategoriesFromBytes(categories, QByteArray(c.Text));
            for (const auto& category : categories)
            {
                read += category->Name() + u'/';
                for (const auto& tool : category->Items())
                    read += tool->Name();
            }
        }
        catch (const Exception& e)
        {
            // Whatever was gathered gives way to the message, so one string comparison serves both
            // accepted and refused documents.
            read = e.Message();
        }
        EXPECT_EQ(read, QString::fromUtf8(c.Read));
    }
}

// A cancel stops the reading of a large document part-way: a document whose fault sits at its very end is not
// read to that end when the reader is cancelled at its first checkpoint. (Before, the JSON and XML readers
// parsed the whole document before their first checkpoint, so a cancel waited for that.)
TEST(CommandSerializers, ACancelStopsTheReadingBeforeTheEndOfTheDocument)
{
    using namespace SerializersTestsUnit;
    QTemporaryDir dir;
    TCommandCategories many;
    TCommandCategory* bulk = many.AddCategory(QStringLiteral("Bulk"));
    // Large enough for a few thousand parser steps, small enough to be read in one piece (the read's own
    // checkpoint comes first).
    for (int i = 0; i < 8000; ++i)
        bulk->AddCommand(QStringLiteral("Tool %1").arg(i), {}, QStringLiteral("prog.exe"), {}, {}, {});
    const struct
    {
        std::shared_ptr<TCommandCategoriesSerializerBase> Serializer;
        const char* File;
    } formats[] = {{std::make_shared<TCommandCategoriesJsonSerializer>(), "bulk.json"},
                   {std::make_shared<TCommandCategoriesXmlSerializer>(), "bulk.xml"}};
    for (const auto& format : formats)
    {
        SCOPED_TRACE(format.File);
        const QString path = dir.filePath(QString::fromLatin1(format.File));
        format.Serializer->SaveToFile(many, path);
        QFile file(path);
        // The limit is 4194304 bytes. It guards the assumption that the file is read in one piece:
        // with more pieces the second checkpoint could still belong to the file read and would
        // prove nothing about the parser.
        ASSERT_LT(file.size(), qint64(1) << 22);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("<broken"); // the document ends in a fault
        // Closing flushes the appended bytes, so the load below sees the fault.
        file.close();

        TCommandCategories loaded;
        int checkpoints = 0;
        format.Serializer->SetReadCheckpoint(
            [&]
            {
                // The second checkpoint is the first one inside the parser. A reader that parsed
                // everything beforehand would meet the fault first and throw a different
                // exception, which fails the check below.
                if (++checkpoints == 2)
                    throw EOperationCancelledException();
            });
        EXPECT_THROW(format.Serializer->LoadFromFile(loaded, path), EOperationCancelledException);
        EXPECT_EQ(loaded.Count(), 0);
        // Removes the callback, so the exception expected next cannot be a cancellation and must
        // come from the fault itself.
        format.Serializer->SetReadCheckpoint({});
        EXPECT_THROW(format.Serializer->LoadFromFile(loaded, path), Exception); // the fault, read to the end
    }
}

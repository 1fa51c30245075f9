/*
 * Checks the JSON, XML and plain text forms of preset categories from the outside: export texts
 * against full literals, files against what a fresh load returns, and bad input against its error
 * message. FillFixture builds the categories that the export and read-back tests share, including
 * one that must not appear in any output. The fixture class puts raw bytes into a temporary
 * directory, and LoadError turns a load that throws into a string, so that a reading rule becomes
 * one comparison. Reading goes through the IPresetCategoriesSerializer interface in the helpers,
 * which lets the formats share the same steps.
 */
#include "SendMessage.Presets.Serializers.Json.h"
#include "SendMessage.Presets.Serializers.PlainText.h"
#include "SendMessage.Presets.Serializers.Xml.h"
#include "SendMessageTextOutput.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// ToText takes the export date as an argument, so a constant lets the expected texts be plain
// literals.
const QString FixedDate = QStringLiteral("2026-03-04 05:06:07");

// R&D with a two-line preset; "Broken" holds a preset without text and is never written.
void FillFixture(TPresetCategories& categories)
{
    // The ampersand, quotes, angle brackets and line break are the characters that the formats
    // have to escape, each in its own way.
    TPresetCategory* rd = categories.AddCategory(QStringLiteral("R&D"));
    rd->AddPreset(QStringLiteral("Restart"), QStringLiteral("Server \"A\""), QStringLiteral("Line one\nLine <two>"),
                  TMsgType::msgtWarning);
    // This category still takes display order 1, although it is left out of the exports. That is
    // why the next category is exported with order 2.
    TPresetCategory* broken = categories.AddCategory(QStringLiteral("Broken"));
    broken->AddPreset(QStringLiteral("Empty"), QString(), QStringLiteral("  "), TMsgType::msgtInfo);
    TPresetCategory* empty = categories.AddCategory(QStringLiteral("Empty category"));
    // A category with no presets at all is written, unlike one whose presets are invalid. It also
    // carries the fixture's one image name, so both the filled and the empty form of that field
    // are covered.
    empty->SetImageName(QStringLiteral("folder"));
}

// Returns the message of the Exception thrown by the load, or an empty string when the load
// succeeds, so isEmpty() on the result means success. The categories are local and discarded:
// tests that look at loaded data call LoadFromFile themselves.
QString LoadError(IPresetCategoriesSerializer& serializer, const QString& fileName)
{
    TPresetCategories categories;
    try
    {
        serializer.LoadFromFile(categories, fileName);
    }
    catch (const Exception& e)
    {
        return e.Message();
    }
    return QString();
}

} // namespace

// GoogleTest builds a new fixture object for each test, so each one starts with an empty
// directory, and QTemporaryDir deletes it with its files afterwards.
class PresetFiles : public ::testing::Test
{
protected:
    // WriteOnly truncates, so a loop can reuse one file name for case after case. The local QFile
    // is closed when the method returns, which flushes the bytes before the caller opens the path.
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        QString path = FDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir FDir;
};

// Works on ToText alone, without a file, so the expected texts hold neither a byte-order mark nor
// anything else that SaveToFile adds.
TEST(PresetExports, JsonXmlAndPlainTextAreByteExact)
{
    TPresetCategories categories;
    FillFixture(categories);
    // Pins the key order, the indent of four blanks, and the absence of a line break after the
    // last brace. The line break in the message becomes the two characters \n, and a category
    // without presets gets an array on one line.
    EXPECT_EQ(TPresetCategoriesJsonSerializer().ToText(categories, FixedDate),
              QStringLiteral("{\n"
                             "    \"version\": \"1.0\",\n"
                             "    \"exportDate\": \"2026-03-04 05:06:07\",\n"
                             "    \"categories\": [\n"
                             "        {\n"
                             "            \"name\": \"R&D\",\n"
                             "            \"imageName\": \"\",\n"
                             "            \"displayOrder\": 0,\n"
                             "            \"presets\": [\n"
                             "                {\n"
                             "                    \"name\": \"Restart\",\n"
                             "                    \"messageTitle\": \"Server \\\"A\\\"\",\n"
                             "                    \"messageText\": \"Line one\\nLine <two>\",\n"
                             "                    \"messageType\": \"Warning\",\n"
                             "                    \"displayOrder\": 0\n"
                             "                }\n"
                             "            ]\n"
                             "        },\n"
                             "        {\n"
                             "            \"name\": \"Empty category\",\n"
                             "            \"imageName\": \"folder\",\n"
                             "            \"displayOrder\": 2,\n"
                             "            \"presets\": []\n"
                             "        }\n"
                             "    ]\n"
                             "}"));
    // Quotes are escaped even though this is element text, while the line break in the message
    // stays raw. An empty image name is written as a start and end tag, a category without presets
    // as the self-closing <Presets/>, and the text ends with a line break.
    EXPECT_EQ(TPresetCategoriesXmlSerializer().ToText(categories, FixedDate),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<PresetCategories version=\"1.0\" exportDate=\"2026-03-04 05:06:07\">\n"
                             "  <Categories>\n"
                             "    <Category>\n"
                             "      <Name>R&amp;D</Name>\n"
                             "      <ImageName></ImageName>\n"
                             "      <DisplayOrder>0</DisplayOrder>\n"
                             "      <Presets>\n"
                             "        <Preset>\n"
                             "          <Name>Restart</Name>\n"
                             "          <MessageTitle>Server &quot;A&quot;</MessageTitle>\n"
                             "          <MessageText>Line one\nLine &lt;two&gt;</MessageText>\n"
                             "          <MessageType>Warning</MessageType>\n"
                             "          <DisplayOrder>0</DisplayOrder>\n"
                             "        </Preset>\n"
                             "      </Presets>\n"
                             "    </Category>\n"
                             "    <Category>\n"
                             "      <Name>Empty category</Name>\n"
                             "      <ImageName>folder</ImageName>\n"
                             "      <DisplayOrder>2</DisplayOrder>\n"
                             "      <Presets/>\n"
                             "    </Category>\n"
                             "  </Categories>\n"
                             "</PresetCategories>\n"));
    // Both rulers are 55 characters wide.
    const QString equals(55, u'=');
    const QString dashes(55, u'-');
    // A message of several lines is split here and each line indented by two blanks, so "Line
    // one\nLine <two>" gives two list entries. Nothing is escaped in this format, and neither
    // image names nor display orders appear.
    const QStringList expectedLines{equals,
                                    "  PRESET CATEGORIES",
                                    "  Exported: 2026-03-04 05:06:07",
                                    equals,
                                    "",
                                    "",
                                    dashes,
                                    "CATEGORY: R&D",
                                    dashes,
                                    "",
                                    "  [PRESET]",
                                    "  Name: Restart",
                                    "  Message Title: Server \"A\"",
                                    "  Message Type: Warning",
                                    "  Message Text:",
                                    "  ---",
                                    "  Line one",
                                    "  Line <two>",
                                    "  ---",
                                    "",
                                    "",
                                    dashes,
                                    "CATEGORY: Empty category",
                                    dashes,
                                    "",
                                    equals,
                                    "  END OF FILE",
                                    equals,
                                    ""};
    // Lines are joined with CR LF. The empty last entry makes the text end with a line break after
    // the closing ruler.
    EXPECT_EQ(TPresetCategoriesPlainTextSerializer().ToText(categories, FixedDate), expectedLines.join("\r\n"));
}

// Runs the same steps over both formats that can be loaded: save, inspect the first bytes, then
// load into categories that already hold something.
TEST_F(PresetFiles, FilesCarryAByteOrderMarkAndReadBack)
{
    TPresetCategories categories;
    FillFixture(categories);
    // The list creates both serializers before the first round starts, and each round takes
    // ownership of its own.
    for (IPresetCategoriesSerializer* serializer : std::initializer_list<IPresetCategoriesSerializer*>{
             new TPresetCategoriesJsonSerializer, new TPresetCategoriesXmlSerializer})
    {
        // Owns the serializer from here on, so it is also deleted when an ASSERT below leaves the
        // test early.
        std::unique_ptr<IPresetCategoriesSerializer> owner(serializer);
        const QString path = FDir.filePath(QStringLiteral("out") + serializer->GetExtension());
        serializer->SaveToFile(categories, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // EF BB BF is the byte-order mark in UTF-8. The ToText results above start with the brace
        // or the XML declaration, so the mark comes from writing the file.
        EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF"));

        TPresetCategories loaded;
        // Shows that a load replaces what was there: if it appended, the count below would be 3
        // instead of 2.
        loaded.AddCategory(QStringLiteral("replaced"));
        serializer->LoadFromFile(loaded, path);
        // Three categories went in and two come back, because "Broken" was not written.
        ASSERT_EQ(loaded.Count(), 2);
        EXPECT_EQ(loaded[0]->Name(), QStringLiteral("R&D"));
        EXPECT_EQ(loaded[0]->Item(0)->MessageText(), QStringLiteral("Line one\nLine <two>"));
        EXPECT_EQ(loaded[0]->Item(0)->MessageType(), TMsgType::msgtWarning);
        // The stored order is kept as it is. Renumbering by position would give 1 here.
        EXPECT_EQ(loaded[1]->DisplayOrder(), 2);
        EXPECT_EQ(loaded[1]->ItemCount(), 0);
    }
}

// First the contents that make the whole load fail, then one file whose odd entries are skipped or
// given defaults.
TEST_F(PresetFiles, JsonReadingRulesAndErrors)
{
    TPresetCategoriesJsonSerializer json;
    // One file content with the exact message that loading it must give.
    struct TCase
    {
        const char* Content;
        const char* Error;
    };
    // The cases get further into the reader one by one: blanks count as empty, the root must be an
    // object, "categories" must exist, and it must be an array. The last case shows that a display
    // order given as a string rejects the file instead of falling back to 0.
    for (const TCase& c : {TCase{"  \n", "JSON file is empty"}, TCase{"[1]", "Invalid JSON format"},
                           TCase{"{\"version\":\"1.0\"}", "Categories array not found in JSON"},
                           TCase{"{\"categories\":{}}", "Categories is not an array"},
                           TCase{"{\"categories\":[{\"name\":\"A\",\"displayOrder\":\"1\"}]}", "Invalid JSON format"}})
        EXPECT_EQ(LoadError(json, Write(QStringLiteral("bad.json"), c.Content)), QString::fromLatin1(c.Error))
            << c.Content;
    // A missing file is reported as such, not as empty. Only the start of the message is compared.
    EXPECT_TRUE(
        LoadError(json, FDir.filePath(QStringLiteral("none.json"))).startsWith(QStringLiteral("File not found: ")));
    // For text that is not complete JSON, the test requires some error but does not pin its
    // wording.
    EXPECT_FALSE(LoadError(json, Write(QStringLiteral("bad.json"), "{\"categories\": [")).isEmpty());

    TPresetCategories loaded;
    // The byte-order mark is accepted, and the numbers 5 and 1, standing where objects belong, are
    // passed over without an error. Category A has no display order, one type name is in lower
    // case and the other is unknown.
    json.LoadFromFile(loaded,
                      Write(QStringLiteral("ok.json"),
                            "\xEF\xBB\xBF{\"categories\":[5,{\"name\":\"A\",\"presets\":[1,"
                            "{\"name\":\"p\",\"messageText\":\"t\",\"messageType\":\"error\",\"displayOrder\":4},"
                            "{\"name\":\"q\",\"messageText\":\"t\",\"messageType\":\"Critical\"}]},"
                            "{\"name\":\"B\",\"presets\":[{\"name\":\"bad\"}]}]}"));
    ASSERT_EQ(loaded.Count(), 1); // B holds an invalid preset
    // A missing display order reads as 0, whereas one of the wrong type is an error, as the cases
    // above show.
    EXPECT_EQ(loaded[0]->DisplayOrder(), 0);
    // "error" matches although the export writes type names with a capital, so case does not
    // matter when reading.
    EXPECT_EQ(loaded[0]->Item(0)->MessageType(), TMsgType::msgtError);
    EXPECT_EQ(loaded[0]->Item(0)->DisplayOrder(), 4);
    // An unknown type name such as "Critical" falls back to msgtNone and does not cost the preset.
    EXPECT_EQ(loaded[0]->Item(1)->MessageType(), TMsgType::msgtNone);
}

// The counterpart of the JSON rules. The reader is looser in one respect: a display order that is
// no number is tolerated.
TEST_F(PresetFiles, XmlReadingRulesAndErrors)
{
    TPresetCategoriesXmlSerializer xml;
    struct TCase
    {
        const char* Content;
        const char* Error;
    };
    // The same kind of progression as for JSON: no content, a wrong root element, then a correct
    // root without its Categories child.
    for (const TCase& c : {TCase{"", "XML document is empty"}, TCase{"<Other/>", "Invalid XML root node"},
                           TCase{"<PresetCategories/>", "Categories node not found in XML"}})
        EXPECT_EQ(LoadError(xml, Write(QStringLiteral("bad.xml"), c.Content)), QString::fromLatin1(c.Error))
            << c.Content;
    // No document type declaration, so no entity of any kind is expanded.
    EXPECT_FALSE(LoadError(xml, Write(QStringLiteral("dtd.xml"),
                                      "<!DOCTYPE p [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                      "<presetcategories><Categories><Category><Name>&e;</Name></Category>"
                                      "</Categories></presetcategories>"))
                     .isEmpty());

    TPresetCategories loaded;
    // Element names match in either case. The lower-case root accepted here also shows that the
    // file above is not refused because of its root name. The first category has an unreadable
    // display order and no Presets element, and the second has an unknown element among its
    // presets.
    xml.LoadFromFile(loaded, Write(QStringLiteral("ok.xml"),
                                   "<presetcategories><categories>"
                                   "<category><name>Empty</name><DisplayOrder>x</DisplayOrder></category>"
                                   "<Category><Name>A</Name><Presets><Preset><Name>p</Name><MessageText>t</MessageText>"
                                   "</Preset><Other/></Presets></Category>"
                                   "</categories></presetcategories>"));
    // Both categories are kept: having no presets does not make a category invalid, while a preset
    // without text does.
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded[0]->ItemCount(), 0);
    // The "x" reads as 0.
    EXPECT_EQ(loaded[0]->DisplayOrder(), 0);
    // The unknown <Other/> element is skipped and not counted as a preset.
    ASSERT_EQ(loaded[1]->ItemCount(), 1);
    EXPECT_EQ(loaded[1]->Item(0)->MessageType(), TMsgType::msgtNone);
}

// Texts a careless export loses: a carriage return, blanks only, a byte-order mark inside a text.
TEST_F(PresetFiles, OddTextsReadBackAsTheyWere)
{
    // An XML parser turns a raw CR or CR LF into a single LF, and blank text is easily dropped as
    // mere layout. These values therefore come back unchanged only if the writer encodes them and
    // the reader keeps blanks.
    const QString texts[] = {QStringLiteral("one\r\ntwo\rthree"), QStringLiteral("   "),
                             QStringLiteral("a") + QChar(0xFEFF) + QStringLiteral("b"), QStringLiteral("\t\n")};
    TPresetCategories categories;
    TPresetCategory* category = categories.AddCategory(QStringLiteral("C"));
    // Each text is used bare as the title, but with a leading "x" as the message. Two of the four
    // consist of blanks only, and a preset whose message is blank would be left out of the export.
    for (const QString& text : texts)
        category->AddPreset(QStringLiteral("p"), text, QStringLiteral("x") + text, TMsgType::msgtInfo);
    for (IPresetCategoriesSerializer* serializer : std::initializer_list<IPresetCategoriesSerializer*>{
             new TPresetCategoriesJsonSerializer, new TPresetCategoriesXmlSerializer})
    {
        std::unique_ptr<IPresetCategoriesSerializer> owner(serializer);
        const QString path = FDir.filePath(QStringLiteral("odd") + serializer->GetExtension());
        serializer->SaveToFile(categories, path);
        TPresetCategories loaded;
        serializer->LoadFromFile(loaded, path);
        // Both formats share this loop, so the extension in the failure output tells which one
        // lost the data.
        ASSERT_EQ(loaded.Count(), 1) << serializer->GetExtension().toStdString();
        ASSERT_EQ(loaded[0]->ItemCount(), int(std::size(texts)));
        for (int i = 0; i < int(std::size(texts)); ++i)
        {
            // The index is printed as well, since the odd characters themselves would be hard to
            // tell apart in the output.
            EXPECT_EQ(loaded[0]->Item(i)->MessageTitle(), texts[i]) << serializer->GetExtension().toStdString() << i;
            EXPECT_EQ(loaded[0]->Item(i)->MessageText(), QStringLiteral("x") + texts[i]);
        }
    }
}

// What a file cannot carry, or the database would hand back changed, fails loudly instead of vanishing.
TEST_F(PresetFiles, TextsThatCannotBeKeptAreRefused)
{
    // U+0007 is a control character that XML 1.0 does not allow, not even as a character
    // reference, so the writer cannot escape its way out.
    TPresetCategories categories;
    categories.AddCategory(QStringLiteral("C"))
        ->AddPreset(QStringLiteral("Bell"), QString(), QStringLiteral("ring") + QChar(7), TMsgType::msgtInfo);
    TPresetCategoriesXmlSerializer xml;
    const QString xmlPath = FDir.filePath(QStringLiteral("bell.xml"));
    try
    {
        xml.SaveToFile(categories, xmlPath);
        // Reached only when SaveToFile returns without throwing.
        ADD_FAILURE() << "a control character was dropped silently";
    }
    catch (const Exception& e)
    {
        // The message names the preset, so a user with many presets can find the one to change.
        EXPECT_EQ(e.Message(), QStringLiteral("\"Bell\" holds a character that XML cannot store"));
    }
    // The refused save leaves no file behind, not even an empty or partial one.
    EXPECT_FALSE(QFile::exists(xmlPath));

    TPresetCategoriesJsonSerializer json;
    EXPECT_EQ(
        LoadError(json, Write(QStringLiteral("s.json"),
                              R"({"categories":[{"name":"A","presets":[{"name":"p\ud800","messageText":"t"}]}]})")),
        QStringLiteral("\"p\uFFFD\" holds a character that cannot be stored"));
    // The XML reader itself refuses a non-character.
    EXPECT_FALSE(
        LoadError(xml, Write(QStringLiteral("s.xml"), "<PresetCategories><Categories><Category><Name>A\xEF\xBF\xBF"
                                                      "</Name></Category></Categories></PresetCategories>"))
            .isEmpty());
}

// The format takes part in the common interface but refuses to load, both when asked through
// SupportsMode and when LoadFromFile is called anyway.
TEST_F(PresetFiles, PlainTextIsExportOnly)
{
    TPresetCategoriesPlainTextSerializer text;
    EXPECT_FALSE(text.SupportsMode(TSerializerMode::smLoad));
    EXPECT_EQ(
        LoadError(text, Write(QStringLiteral("in.txt"), "x")),
        QStringLiteral("Loading from plain text format is not supported. Use JSON or XML format for import/export."));
    // A missing file gives its own message even here, so the check for existence comes before the
    // refusal of the format.
    EXPECT_TRUE(
        LoadError(text, FDir.filePath(QStringLiteral("none.txt"))).startsWith(QStringLiteral("File not found: ")));
}

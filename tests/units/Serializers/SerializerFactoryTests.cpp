/*
 * Tests a registry that maps file extensions to functions creating serializers, and the file
 * dialog filters built from it. The registry is a template over the file kind, so the interface
 * declared here gives these tests one that no other file kind shares. It is reached through static
 * functions and outlives each test, so the fixture empties it afterwards. Tests register small
 * fake formats, then look them up by extension, file name or mode; a tag shows which registration
 * produced a serializer.
 */
#include <gtest/gtest.h>

#include "SerializerFactory.h"

namespace
{
using namespace Qt::StringLiterals;

// A file kind of its own, so these tests own their registry.
class ISerializerFactoryTestFile : public ISerializer
{
public:
    virtual QString Tag() const = 0;
};

// A format that reads and writes nothing: it only returns the values it was built with, so the
// answers of the base class and the registry can be compared with known ones.
class TSerializerFactoryTestFormat : public TSerializer<ISerializerFactoryTestFile>
{
public:
    TSerializerFactoryTestFormat(QString extension, QString name, QString tag, TSerializerModes modes)
        : FExtension(std::move(extension)), FName(std::move(name)), FTag(std::move(tag)), FModes(modes)
    {
    }
    QString Tag() const override { return FTag; }
    TSerializerModes GetSupportedModes() const override { return FModes; }

protected:
    // The base class's public GetExtension and FormatName get their answers from these two
    // protected overrides.
    QString DoGetExtension() const override { return FExtension; }
    QString DoFormatName() const override { return FName; }

private:
    QString FExtension, FName, FTag;
    TSerializerModes FModes;
};

using TSerializerFactoryTestRegistry = TSerializerFactory<ISerializerFactoryTestFile>;

class SerializerFactory : public ::testing::Test
{
protected:
    // Runs after a failed test as well, so its formats don't leak into the next one. The test that
    // expects an empty registry depends on this.
    void TearDown() override
    {
        for (const QString& key : TSerializerFactoryTestRegistry::GetSupportedExtensions())
            TSerializerFactoryTestRegistry::UnregisterSerializer(key);
    }

    // The lambda copies the strings, because it is called long after the caller's temporaries are
    // gone. Each call builds a new serializer.
    static void Register(const QString& key, const QString& ext, const QString& name, const QString& tag,
                         TSerializerModes modes = TSerializerModes::All())
    {
        TSerializerFactoryTestRegistry::RegisterSerializer(
            key, [=] { return std::make_shared<TSerializerFactoryTestFormat>(ext, name, tag, modes); });
    }

    // Turns the outcome into a text that can be compared. The marker returned when nothing is
    // thrown makes a missing error readable in the failure message; other exception types are not
    // caught here and fail the test.
    static QString ErrorOf(const QString& fileName)
    {
        try
        {
            TSerializerFactoryTestRegistry::CreateSerializerByExtension(fileName);
        }
        catch (const ESerializerFactoryError& e)
        {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    }
};

TEST_F(SerializerFactory, BaseClassAnswersThroughTheFormat)
{
    const TSerializerFactoryTestFormat saveOnly(u".txt"_s, u"Text Format"_s, u"t"_s, {TSerializerMode::smSave});
    // Asked through the base interface, as code that knows nothing of the concrete format would
    // do.
    const ISerializer& serializer = saveOnly;
    EXPECT_EQ(serializer.GetExtension(), u".txt"_s);
    EXPECT_EQ(serializer.FormatName(), u"Text Format"_s);
    EXPECT_TRUE(serializer.SupportsMode(TSerializerMode::smSave));
    EXPECT_FALSE(serializer.SupportsMode(TSerializerMode::smLoad));
    // Pins the enumerator's numeric value, so reordering the enum shows up here.
    EXPECT_EQ(static_cast<int>(TSerializerMode::smSave), 1);
}

TEST_F(SerializerFactory, KeysAreNormalizedAndLaterRegistrationReplaces)
{
    // "JSON" and ".json" are the same key once the dot is added and the case folded. One entry
    // remains, and the second registration wins.
    Register(u"JSON"_s, u".json"_s, u"JSON Format"_s, u"first"_s);
    Register(u".json"_s, u".json"_s, u"JSON Format"_s, u"second"_s);
    EXPECT_EQ(TSerializerFactoryTestRegistry::GetSupportedExtensions(), QStringList{u".json"_s});
    EXPECT_TRUE(TSerializerFactoryTestRegistry::IsExtensionSupported(u"Json"_s));
    EXPECT_TRUE(TSerializerFactoryTestRegistry::IsExtensionSupported(u".JSON"_s));
    // The extension taken from a file name is folded in the same way.
    EXPECT_EQ(TSerializerFactoryTestRegistry::CreateSerializerByExtension(u"/data/List.JSON"_s)->Tag(), u"second"_s);

    TSerializerFactoryTestRegistry::UnregisterSerializer(u"JsOn"_s);
    EXPECT_FALSE(TSerializerFactoryTestRegistry::IsExtensionSupported(u".json"_s));
    TSerializerFactoryTestRegistry::UnregisterSerializer(u".json"_s); // absent: nothing happens
}

TEST_F(SerializerFactory, CreateByFileNameMatchesTheLastExtensionOfTheNamePart)
{
    Register(u".json"_s, u".json"_s, u"JSON Format"_s, u"json"_s);
    Register(u".xml"_s, u".xml"_s, u"XML Format"_s, u"xml"_s);
    // Only the part after the last dot decides, so the inner ".xml" is ignored.
    EXPECT_EQ(TSerializerFactoryTestRegistry::CreateSerializerByExtension(u"list.xml.json"_s)->Tag(), u"json"_s);
    EXPECT_EQ(TSerializerFactoryTestRegistry::CreateSerializerByExtension(u"dir.xml/list.Xml"_s)->Tag(), u"xml"_s);

    EXPECT_EQ(ErrorOf(u"servers"_s), u"File has no extension"_s);
    // The dot belongs to the folder, not to the file name, so this is the same error as for a bare
    // name.
    EXPECT_EQ(ErrorOf(u"folder.json/servers"_s), u"File has no extension"_s);
    // The message shows the extension after folding, in lower case.
    EXPECT_EQ(ErrorOf(u"C:/lists/servers.CSV"_s), u"Unsupported file format: .csv"_s);
    // Only ASCII letters fold: a Kelvin sign is not a "k".
    EXPECT_EQ(ErrorOf(u"a.\u212Aml"_s), u"Unsupported file format: .\u212Aml"_s);
}

TEST_F(SerializerFactory, ModeQueriesAskAFreshSerializer)
{
    Register(u".json"_s, u".json"_s, u"JSON Format"_s, u"json"_s);
    Register(u".txt"_s, u".txt"_s, u"Text Format"_s, u"txt"_s, {TSerializerMode::smSave});
    // Without a mode, being registered is enough. With one, the format's own modes decide, so the
    // save-only .txt is refused for loading.
    EXPECT_TRUE(TSerializerFactoryTestRegistry::IsExtensionSupported(u".txt"_s));
    EXPECT_FALSE(TSerializerFactoryTestRegistry::IsExtensionSupported(u".txt"_s, TSerializerMode::smLoad));
    EXPECT_TRUE(TSerializerFactoryTestRegistry::IsExtensionSupported(u"TXT"_s, TSerializerMode::smSave));
    // An unknown extension is answered with false here, not with the error that creating a
    // serializer raises.
    EXPECT_FALSE(TSerializerFactoryTestRegistry::IsExtensionSupported(u".csv"_s, TSerializerMode::smSave));
    EXPECT_EQ(TSerializerFactoryTestRegistry::GetSupportedExtensions(TSerializerMode::smLoad), QStringList{u".json"_s});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(TSerializerFactoryTestRegistry::GetSupportedExtensions(TSerializerMode::smSave),
              (QStringList{u".json"_s, u".txt"_s}));
}

TEST_F(SerializerFactory, DialogFilterListsFormatsInKeyOrderThenCombinedThenAllFiles)
{
    // Registered out of order: the filter follows the sorted keys.
    Register(u".zqf"_s, u".zqf"_s, u"ZQF Format (deprecated)"_s, u"zqf"_s);
    Register(u".txt"_s, u".txt"_s, u"Text Format"_s, u"txt"_s, {TSerializerMode::smSave});
    Register(u".json"_s, u".json"_s, u"JSON Format"_s, u"json"_s);
    Register(u".xml"_s, u".xml"_s, u"XML Format"_s, u"xml"_s);

    // .zqf was registered first but comes last, as the keys are sorted. Each item is the format's
    // name with its pattern in brackets, a bar, then the pattern alone.
    EXPECT_EQ(TSerializerFactoryTestRegistry::GetFileDialogFilter(TSerializerMode::smSave),
              u"JSON Format (*.json)|*.json|Text Format (*.txt)|*.txt|XML Format (*.xml)|*.xml|"
              u"ZQF Format (deprecated) (*.zqf)|*.zqf|"
              u"All supported formats (*.json;*.txt;*.xml;*.zqf)|*.json;*.txt;*.xml;*.zqf|All files (*.*)|*.*"_s);
    // The save-only .txt is missing twice: as an item of its own and in the combined pattern.
    EXPECT_EQ(TSerializerFactoryTestRegistry::GetFileDialogFilter(TSerializerMode::smLoad),
              u"JSON Format (*.json)|*.json|XML Format (*.xml)|*.xml|ZQF Format (deprecated) (*.zqf)|*.zqf|"
              u"All supported formats (*.json;*.xml;*.zqf)|*.json;*.xml;*.zqf|All files (*.*)|*.*"_s);
}

TEST_F(SerializerFactory, DialogFilterWithOneOrNoFormatHasNoCombinedItem)
{
    // With nothing registered, only the entry for all files is left.
    EXPECT_EQ(TSerializerFactoryTestRegistry::GetFileDialogFilter(TSerializerMode::smLoad), u"All files (*.*)|*.*"_s);
    Register(u".txt"_s, u".txt"_s, u"Text Format"_s, u"txt"_s, {TSerializerMode::smSave});
    Register(u".json"_s, u".json"_s, u"JSON Format"_s, u"json"_s);
    // Two formats are registered but only .json can load. The formats are counted after filtering
    // by mode, so there is no combined item, which would only repeat the single one.
    EXPECT_EQ(TSerializerFactoryTestRegistry::GetFileDialogFilter(TSerializerMode::smLoad),
              u"JSON Format (*.json)|*.json|All files (*.*)|*.*"_s);
}
} // namespace

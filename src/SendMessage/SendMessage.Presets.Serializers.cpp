/*
 * Reads and writes the files through which message presets are exchanged, leaving the text layout
 * to the format classes. Saving takes the text from ToText and puts it on disk in one atomic
 * write. Loading reads the bytes, clears the collection, lets FromBytes fill it and then checks
 * its texts. The helpers in PresetSerializers keep no state of their own, and failures reach the
 * caller as Exception with a message fit for display.
 */
#include "SendMessage.Presets.Serializers.h"

#include "Common.AtomicFile.h"
#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "SendMessage.Presets.Serializers.Json.h"
#include "SendMessage.Presets.Serializers.PlainText.h"
#include "SendMessage.Presets.Serializers.Xml.h"

#include <QFile>
#include <QFileInfo>

// The factories run only when a serializer is asked for, and each call hands out a new object.
void RegisterPresetSerializers()
{
    TPresetSerializers::RegisterSerializer(QStringLiteral(".json"),
                                           [] { return std::make_shared<TPresetCategoriesJsonSerializer>(); });
    TPresetSerializers::RegisterSerializer(QStringLiteral(".xml"),
                                           [] { return std::make_shared<TPresetCategoriesXmlSerializer>(); });
    TPresetSerializers::RegisterSerializer(QStringLiteral(".txt"),
                                           [] { return std::make_shared<TPresetCategoriesPlainTextSerializer>(); });
}

namespace PresetSerializers
{
QString ExportDate()
{
    return LocalNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void WriteTextFile(const QString& fileName, const QString& text)
{
    try
    {
        WriteFileAtomically(fileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    }
    catch (const EFileWriteError& e)
    {
        throw Exception(e.Message()); // it names the file
    }
}

QByteArray ReadExistingFile(const QString& fileName)
{
    QFile file(fileName);
    // Tested before open() so that a missing file gets the translated message instead of the
    // system's error text.
    if (!QFileInfo::exists(fileName))
        throw Exception(TLangChanger::T(QStringLiteral("File not found")) + QStringLiteral(": ") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString() + QStringLiteral(": ") + fileName);
    return file.readAll();
}

namespace
{
// The name with every character the store cannot keep shown as U+FFFD, for a message.
QString Printable(QString name)
{
    // One character is replaced per pass. The loop ends because U+FFFD is itself storable, so each
    // pass leaves one bad character fewer.
    for (qsizetype bad = FindUnstorableChar(name); bad >= 0; bad = FindUnstorableChar(name))
        name[bad] = QChar(0xFFFD);
    return name;
}

void CheckStorable(const QString& text, const QString& owner)
{
    if (FindUnstorableChar(text) >= 0)
        throw Exception(Format(TLangChanger::T(QStringLiteral("\"%s\" holds a character that cannot be stored")),
                               {Printable(owner)}));
}
} // namespace

void CheckStorableTexts(const TPresetCategories& categories)
{
    for (const auto& category : categories)
    {
        // The name is checked first; errors about the image name can then quote the category by a
        // name known to be storable.
        CheckStorable(category->Name(), category->Name());
        CheckStorable(category->ImageName(), category->Name());
        for (const auto& preset : category->Items())
        {
            CheckStorable(preset->Name(), preset->Name());
            CheckStorable(preset->MessageTitle(), preset->Name());
            CheckStorable(preset->MessageText(), preset->Name());
        }
    }
}

void AppendIfValid(TPresetCategories& categories, std::unique_ptr<TPresetCategory> category)
{
    // A category that fails the test is destroyed with the unique_ptr when the function returns.
    if (category->IsValid())
        categories.Add(std::move(category));
}
} // namespace PresetSerializers

void TPresetCategoriesSerializerBase::SaveToFile(const TPresetCategories& categories, const QString& fileName)
{
    PresetSerializers::WriteTextFile(fileName, ToText(categories, PresetSerializers::ExportDate()));
}

void TPresetCategoriesSerializerBase::LoadFromFile(TPresetCategories& categories, const QString& fileName)
{
    // Read before Clear(), so a missing or unreadable file throws while the collection still has
    // its old content.
    const QByteArray bytes = PresetSerializers::ReadExistingFile(fileName);
    categories.Clear();
    FromBytes(categories, bytes);
    PresetSerializers::CheckStorableTexts(categories);
}

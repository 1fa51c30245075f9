// The exchange formats of message presets (".json", ".xml", ".txt" for export only) and their registry.
// Writers put out only valid categories (a category with one invalid preset is left out), in collection order,
// the type by its fixed name, as UTF-8 with a byte-order mark. Readers replace the collection's content with
// the file's valid categories.
#pragma once

#include "CategorizedItems.Serializers.h"
#include "SendMessage.Presets.Model.h"

#include <QByteArray>
#include <QString>

using IPresetCategoriesSerializer = ICategoriesSerializer<TPresetCategories>;
using TPresetSerializers = TSerializerFactory<IPresetCategoriesSerializer>;

// Registers the three formats (again: replaces the factories).
void RegisterPresetSerializers();

namespace PresetSerializers
{
// The export date, local time "yyyy-mm-dd hh:nn:ss".
QString ExportDate();
// Replaces the file with the text as UTF-8 behind a byte-order mark, in one go.
void WriteTextFile(const QString& fileName, const QString& text);
// The file's bytes; "File not found: <path>" when it is missing.
QByteArray ReadExistingFile(const QString& fileName);
// Throws when a name or text holds a character the presets database would change (a lone surrogate,
// U+FFFE, U+FFFF): an imported preset must read the same after a restart.
void CheckStorableTexts(const TPresetCategories& categories);
// Appends the category when it is valid; drops it otherwise.
void AppendIfValid(TPresetCategories& categories, std::unique_ptr<TPresetCategory> category);
} // namespace PresetSerializers

// The shared part of the formats: a file is the format's text behind a byte-order mark, written in one go;
// loading reads the whole file, empties the collection, fills it from the bytes and refuses texts the
// database cannot keep.
class TPresetCategoriesSerializerBase : public TSerializer<IPresetCategoriesSerializer>
{
public:
    void SaveToFile(const TPresetCategories& categories, const QString& fileName) override;
    void LoadFromFile(TPresetCategories& categories, const QString& fileName) override;
    // The file's text for an export date.
    virtual QString ToText(const TPresetCategories& categories, const QString& exportDate) const = 0;
    // Fills the (emptied) collection from a file's bytes.
    virtual void FromBytes(TPresetCategories& categories, const QByteArray& bytes) const = 0;
};

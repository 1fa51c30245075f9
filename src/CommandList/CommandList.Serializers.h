// The exchange formats of user tools (".json" and ".xml" read and written, ".txt" written only) and their
// registry. Writers put out only valid categories, in collection order; readers empty the collection and fill
// it with the file's categories that have a name, dropping invalid tools one by one.
#pragma once

#include "CategorizedItems.Serializers.h"
#include "CommandList.Model.h"

#include <QByteArray>
#include <QString>

#include <functional>

using ICommandCategoriesSerializer = ICategoriesSerializer<TCommandCategories>;
using TCommandSerializers = TSerializerFactory<ICommandCategoriesSerializer>;
// Called after each category written or read: (current, total, category name).
using TSerializationProgressProc = std::function<void(int current, int total, const QString& name)>;

// Registers the three formats (again: replaces the factories).
void RegisterCommandSerializers();

namespace CommandSerializers
{
// Local time as "yyyy-mm-dd hh:nn:ss".
QString ExportDate();
// Appends the tool to the category when it is valid; logs and drops it otherwise.
void AppendIfValid(TCommandCategory& category, std::unique_ptr<TCommand> command);
// Appends the category when it is valid; logs and drops it otherwise.
void AppendIfValid(TCommandCategories& categories, std::unique_ptr<TCommandCategory> category);
// Refuses a read file whose texts the program cannot keep: a NUL (the menus and the start would see only the
// text before it), a lone surrogate, U+FFFE or U+FFFF (the database cannot store them). Names the owner.
void CheckStorableTexts(const TCommandCategories& categories);
} // namespace CommandSerializers

class TCommandCategoriesSerializerBase : public TSerializer<ICommandCategoriesSerializer>
{
public:
    void SaveToFile(const TCommandCategories& categories, const QString& fileName) override;
    void LoadFromFile(TCommandCategories& categories, const QString& fileName) override;

    // The document for an export date.
    virtual QByteArray SaveCategoriesToBytes(const TCommandCategories& categories, const QString& exportDate) = 0;
    // Fills the collection from a file's bytes; a refused document raises the format's message.
    virtual void LoadCategoriesFromBytes(TCommandCategories& categories, const QByteArray& bytes) = 0;
    virtual QString GetEmptyFileMessage() const = 0;
    virtual QString GetInvalidFormatMessage() const = 0;

    TSerializationProgressProc OnProgress;

protected:
    void ReportProgress(int current, int total, const QString& name) const;
};

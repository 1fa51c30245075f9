/*
 * Does the shared work of exporting and importing user tools: registering the formats, handling
 * the files and checking what was read. A save lets the format build all its bytes and then
 * replaces the file in one step. A load clears the collection, reads the file in pieces, hands the
 * bytes to the format and clears the collection again if reading or parsing fails. Failures there
 * are logged and passed on, while a cancel is passed on without an error entry.
 */
#include "CommandList.Serializers.h"

#include "CommandList.Serializers.Json.h"
#include "CommandList.Serializers.PlainText.h"
#include "CommandList.Serializers.Xml.h"
#include "Common.AtomicFile.h"
#include "Common.CancellationToken.h"
#include "Common.DateTime.h"
#include "Common.Format.h"
#include "Common.UnicodeText.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"

#include <QFile>
#include <QFileInfo>

namespace CommandSerializersDetail
{
const QString Category = QStringLiteral("CommandList.Serializers");
} // namespace CommandSerializersDetail

using CommandSerializersDetail::Category;

void RegisterCommandSerializers()
{
    // Each call of a factory makes a new serializer, so an OnProgress handler set on one object
    // does not reach another.
    TCommandSerializers::RegisterSerializer(QStringLiteral(".json"),
                                            [] { return std::make_shared<TCommandCategoriesJsonSerializer>(); });
    TCommandSerializers::RegisterSerializer(QStringLiteral(".xml"),
                                            [] { return std::make_shared<TCommandCategoriesXmlSerializer>(); });
    TCommandSerializers::RegisterSerializer(QStringLiteral(".txt"),
                                            [] { return std::make_shared<TCommandCategoriesPlainTextSerializer>(); });
}

QString CommandSerializers::ExportDate()
{
    return LocalNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void CommandSerializers::AppendIfValid(TCommandCategory& category, std::unique_ptr<TCommand> command)
{
    // The pointer must not be null. A dropped command is destroyed on return, since this function
    // owns it.
    if (!command->IsValid())
    {
        LogDebug(Category, QStringLiteral("Skipped invalid command: %s"), {command->Name()});
        return;
    }
    category.MutableItems().push_back(std::move(command));
}

void CommandSerializers::AppendIfValid(TCommandCategories& categories, std::unique_ptr<TCommandCategory> category)
{
    if (!category->IsValid())
    {
        LogDebug(Category, QStringLiteral("Skipped invalid category: %s"), {category->Name()});
        return;
    }
    // Logged before the move, after which category is null.
    LogDebug(Category, QStringLiteral("Added category: %s with %d commands"),
             {category->Name(), category->ItemCount()});
    categories.Add(std::move(category));
}

namespace CommandSerializersDetail
{
// Index of the first character that is a NUL or unstorable, negative if there is none. With a NUL
// at 5 and a lone surrogate at 2 the result is 2; if just one kind occurs, its index is taken.
qsizetype FindUnkeepableChar(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const qsizetype other = FindUnstorableChar(text);
    return nul < 0 ? other : (other < 0 ? nul : std::min(nul, other));
}

// The name with every such character shown as U+FFFD, for the message.
QString Printable(QString name)
{
    // Each pass replaces one character and searches again from the start. The loop ends because
    // U+FFFD is not among the characters searched for.
    for (qsizetype bad = FindUnkeepableChar(name); bad >= 0; bad = FindUnkeepableChar(name))
        name[bad] = QChar(0xFFFD);
    return name;
}

void CheckKeepable(const QString& text, const QString& owner)
{
    if (FindUnkeepableChar(text) >= 0)
        throw Exception(Format(TLangChanger::T(QStringLiteral("\"%s\" holds a character that cannot be stored")),
                               {Printable(owner)}));
}
} // namespace CommandSerializersDetail

void CommandSerializers::CheckStorableTexts(const TCommandCategories& categories)
{
    using CommandSerializersDetail::CheckKeepable;
    for (const auto& category : categories)
    {
        // The first bad text ends the check with an exception. A category is named for its own two
        // texts, a command for its six.
        CheckKeepable(category->Name(), category->Name());
        CheckKeepable(category->ImageName(), category->Name());
        for (const auto& command : category->Items())
            for (const QString& text : {command->Name(), command->Operation(), command->FileName(),
                                        command->Parameters(), command->Directory(), command->ImageName()})
                CheckKeepable(text, command->Name());
    }
}

void TCommandCategoriesSerializerBase::ReportProgress(int current, int total, const QString& name) const
{
    // Calling an empty std::function throws std::bad_function_call, so a missing handler has to be
    // skipped.
    if (OnProgress)
        OnProgress(current, total, name);
}

void TCommandCategoriesSerializerBase::SaveToFile(const TCommandCategories& categories, const QString& fileName)
{
    LogDebug(Category, QStringLiteral("Saving to file: %s"), {fileName});
    const int valid =
        int(std::count_if(categories.begin(), categories.end(), [](const auto& c) { return c->IsValid(); }));
    LogDebug(Category, QStringLiteral("Valid categories to save: %d"), {valid});
    try
    {
        // The bytes are complete before the file is touched, so a text the format refuses leaves
        // an existing file as it was.
        const QByteArray bytes = SaveCategoriesToBytes(categories, CommandSerializers::ExportDate());
        try
        {
            WriteFileAtomically(fileName, bytes);
        }
        catch (const EFileWriteError& e)
        {
            throw Exception(e.Message()); // it names the file
        }
        LogDebug(Category, QStringLiteral("Successfully saved %d categories"), {valid});
    }
    catch (const std::exception& e)
    {
        LogError(Category, TLangChanger::T(QStringLiteral("Couldn't save file: %s. Error: %s")),
                 {fileName, ExceptionMessage(e)});
        // A bare throw passes on the caught object itself, so its exact type survives for the
        // caller.
        throw;
    }
}

void TCommandCategoriesSerializerBase::LoadFromFile(TCommandCategories& categories, const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        throw Exception(Format(TLangChanger::T(QStringLiteral("File not found: %s")), {fileName}));
    LogDebug(Category, QStringLiteral("Loading from file: %s"), {fileName});
    // The old contents are given up only after the file was found: a wrong path leaves the
    // collection alone, a later failure leaves it empty.
    categories.Clear();
    try
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(file.errorString() + QStringLiteral(": ") + fileName);
        // In pieces, so a cancel stops a long read too.
        QByteArray bytes;
        // The size just saves reallocations; the loop goes by atEnd, not by this number.
        bytes.reserve(file.size());
        while (!file.atEnd())
        {
            ReadCheckpoint();
            // One piece is at most 4,194,304 bytes, so a file of 10,000,000 bytes takes three
            // reads, with a checkpoint before each. An empty piece ends the loop, which could
            // otherwise spin without progress.
            const QByteArray piece = file.read(qint64(1) << 22);
            if (piece.isEmpty())
                break;
            bytes += piece;
        }
        if (bytes.isEmpty())
            throw Exception(GetEmptyFileMessage());
        LoadCategoriesFromBytes(categories, bytes);
        LogDebug(Category, QStringLiteral("Successfully loaded %d categories"), {categories.Count()});
    }
    catch (const EOperationCancelledException&)
    {
        categories.Clear(); // stopped by the caller: no failure to log
        throw;
    }
    catch (const std::exception& e)
    {
        LogError(Category, TLangChanger::T(QStringLiteral("Couldn't load file: %s. Error: %s")),
                 {fileName, ExceptionMessage(e)});
        categories.Clear();
        throw;
    }
}

// A data folder's stores filled as a user fills them through the Import commands, to the size a test or a
// benchmark asks for: the tools, the message presets and one live list's filter presets (every one of them
// shown as a button on that list's filter bar). The files are generated, imported through each store's own
// manager and saved, so the database holds what an import would have left there.
#pragma once

#include "CommandList.Manager.h"
#include "Filter.Presets.Manager.h"
#include "SendMessage.Presets.Manager.h"
#include "SendMessage.Presets.Serializers.h"
#include "WTS.Filter.Fields.Process.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace BigStores
{
struct TSizes
{
    int Tools = 0;
    int MessagePresets = 0;
    int FilterPresets = 0; // of the processes list, each with its button
};

// What the stores hold afterwards; -1 where a store could not be filled.
struct TFilled
{
    int Tools = -1;
    int MessagePresets = -1;
    int FilterPresets = -1;
};

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

inline QByteArray ToolsFile(int count)
{
    QByteArray bytes = "{\"version\": \"1.0\", \"categories\": [{\"name\": \"Bulk\", \"commands\": [";
    bytes.reserve(qsizetype(count) * 220 + 128);
    for (int i = 0; i < count; ++i)
        bytes += (i ? ",\n  " : "\n  ") +
                 QStringLiteral("{\"name\": \"Tool %1\", \"operation\": \"open\", \"fileName\": \"prog.exe\", "
                                "\"parameters\": \"-n %1 %computer_name%\", \"directory\": \"\", \"imageName\": \"\", "
                                "\"displayOrder\": %1, \"level\": \"computer\", \"multiTarget\": \"ask\"}")
                     .arg(i)
                     .toUtf8();
    bytes += "\n]}]}\n";
    return bytes;
}

inline QByteArray MessagePresetsFile(int count)
{
    QByteArray bytes = "{\"version\": \"1.0\", \"categories\": [{\"name\": \"Bulk\", \"imageName\": \"\", "
                       "\"displayOrder\": 9, \"presets\": [";
    bytes.reserve(qsizetype(count) * 180 + 128);
    for (int i = 0; i < count; ++i)
        bytes += (i ? ",\n  " : "\n  ") +
                 QStringLiteral("{\"name\": \"Message %1\", \"messageTitle\": \"Notice %1\", \"messageText\": "
                                "\"Please save your work (%1).\", \"messageType\": \"Info\", \"displayOrder\": %1}")
                     .arg(i)
                     .toUtf8();
    bytes += "\n]}]}\n";
    return bytes;
}

inline QByteArray FilterPresetsFile(int count)
{
    QByteArray bytes = "[";
    bytes.reserve(qsizetype(count) * 220 + 16);
    for (int i = 0; i < count; ++i)
        bytes += (i ? ",\n  " : "\n  ") +
                 QStringLiteral("{\"name\": \"Preset %1\", \"description\": \"Processes of user %1\", "
                                "\"showButton\": true, \"query\": {\"logicalOp\": \"and\", \"conditions\": "
                                "[{\"field\": \"user\", \"operator\": \"equals\", \"value\": \"user%1\"}]}}")
                     .arg(i)
                     .toUtf8();
    bytes += "\n]\n";
    return bytes;
}

// Fills the stores of the database (made with the seed rows first when it does not exist yet) from the seed
// scripts of defaultDir. Raises what a manager raises.
inline TFilled Fill(const QString& databasePath, const QString& defaultDir, const TSizes& sizes)
{
    TFilled filled;
    QTemporaryDir files;
    if (!files.isValid())
        return filled;
    const QString seed = defaultDir.endsWith(u'/') ? defaultDir : defaultDir + u'/';
    {
        RegisterCommandSerializers();
        TCommandsManager tools(databasePath, seed + QStringLiteral("commands.sql"));
        const QString path = files.filePath(QStringLiteral("tools.json"));
        TCategorizedImportStats stats;
        if (sizes.Tools > 0 && WriteFile(path, ToolsFile(sizes.Tools)) && tools.ImportCategoriesFromFile(path, stats))
            tools.SaveToDatabase();
        filled.Tools = int(tools.GetAllCommands().size());
    }
    {
        RegisterPresetSerializers();
        TPresetsManager messages(databasePath, seed + QStringLiteral("message_presets.sql"));
        const QString path = files.filePath(QStringLiteral("messages.json"));
        TCategorizedImportStats stats;
        if (sizes.MessagePresets > 0 && WriteFile(path, MessagePresetsFile(sizes.MessagePresets)) &&
            messages.ImportCategoriesFromFile(path, stats))
            messages.SaveToDatabase();
        int count = 0;
        for (const auto& category : messages.Categories())
            count += int(category->Items().size());
        filled.MessagePresets = count;
    }
    {
        TFilterPresetsManager presets(TFilterType::ftProcess, std::make_shared<TProcessFilterFieldsProvider>());
        presets.InitializeWithDatabase(databasePath, seed + QStringLiteral("filter_presets.sql"));
        const QString path = files.filePath(QStringLiteral("presets.json"));
        TPresetImportStatistics stats;
        if (sizes.FilterPresets > 0 && WriteFile(path, FilterPresetsFile(sizes.FilterPresets)))
            presets.ImportFromFile(path, TPresetImportAction::piaSkip, stats);
        filled.FilterPresets = presets.GetPresetCount();
    }
    return filled;
}
} // namespace BigStores

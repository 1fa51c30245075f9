// A preset exchange file as the import reads it, into a list without a database; the list is then exported
// and the export imported again, which must read.
#include "Filter.Presets.Manager.h"
#include "WTS.Filter.Fields.Process.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.json"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const auto fields = std::make_shared<TProcessFilterFieldsProvider>();
    TFilterPresetsManager manager(TFilterType::ftProcess, fields);
    manager.Initialize();
    TPresetImportStatistics statistics;
    manager.ImportFromFile(input, TPresetImportAction::piaRename, statistics);
    if (statistics.Imported + statistics.Renamed > statistics.TotalInFile)
        abort();

    const QString output = dir.filePath(QStringLiteral("out.json"));
    manager.ExportToFile(output);
    TFilterPresetsManager copy(TFilterType::ftProcess, fields);
    copy.Initialize();
    if (!copy.ImportFromFile(output, TPresetImportAction::piaSkip, statistics) ||
        copy.GetPresetCount() > manager.GetPresetCount())
        abort();
    return 0;
}

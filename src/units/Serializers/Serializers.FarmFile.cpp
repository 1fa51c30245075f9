/*
 * Turns farm JSON, from a string or a file, into a simulated farm. Loading reads the whole file
 * and hands its text to the parsing function, which builds a JSON document and passes that to the
 * farm builder. The optional stop flag is looked at along the way, and a stop or failure noticed
 * here gives nullptr with a message in error.
 */
#include "Serializers.FarmFile.h"

#include "Serializers.JsonDocument.h"

#include <QFile>

namespace FarmFileDetail
{
// Thrown by the reader's checkpoint once the stop flag is set.
struct TStopped
{
};
} // namespace FarmFileDetail

namespace FarmFile
{
std::shared_ptr<platform::sim::SimFarm> ParseFarm(const std::string& json, std::string& error,
                                                  std::shared_ptr<platform::ITimeSource> time,
                                                  const std::atomic<bool>* stop)
{
    QByteArrayView text(json.data(), qsizetype(json.size()));
    // Byte offsets in syntax errors count from after a dropped mark.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QJsonValue document;
    try
    {
        document = ParseJsonDocument(text, DefaultMaxJsonDepth,
                                     [stop]
                                     {
                                         // The flag is loaded anew at each checkpoint; throwing is
                                         // what gets out of the reader midway.
                                         if (stop && stop->load())
                                             throw FarmFileDetail::TStopped();
                                     });
    }
    catch (const FarmFileDetail::TStopped&)
    {
        error = platform::sim::FarmLoadStopped;
        return nullptr;
    }
    catch (const EJsonSyntaxError& e)
    {
        error = ExceptionMessage(e).toStdString();
        return nullptr;
    }
    return platform::sim::BuildFarm(document, error, std::move(time), stop);
}

std::shared_ptr<platform::sim::SimFarm> LoadFarmFile(const std::string& path, std::string& error,
                                                     std::shared_ptr<platform::ITimeSource> time,
                                                     const std::atomic<bool>* stop)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
    {
        error = file.errorString().toStdString();
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    // Catches a stop that came during the read, before the text is copied and parsed.
    if (stop && stop->load())
    {
        error = platform::sim::FarmLoadStopped;
        return nullptr;
    }
    return ParseFarm(bytes.toStdString(), error, std::move(time), stop);
}
} // namespace FarmFile

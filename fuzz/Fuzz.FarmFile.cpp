// The farm file reader (servers, sessions, processes, roles and the browse list). A file is refused with
// a message, or it builds a farm whose servers then run for a simulated minute and answer the calls the
// collector makes, so that numbers the reader accepts are also safe in the farm's arithmetic.
#include "Platform.Clock.h"
#include "Serializers.FarmFile.h"
#include "Serializers.JsonDocument.h"
#include "sim/Sim.FarmBuilder.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string json(reinterpret_cast<const char*>(data), size);
    auto time = std::make_shared<platform::ManualTimeSource>();
    std::string error;
    const auto farm = FarmFile::ParseFarm(json, error, time);
    if (!farm)
    {
        if (error.empty())
            abort();
        return 0;
    }
    time->Advance(60000);
    QByteArrayView text(json.data(), qsizetype(json.size()));
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const QJsonArray servers = ParseJsonOrNull(text).toObject().value(QLatin1String("servers")).toArray();
    for (const auto& server : servers)
    {
        const std::u16string name = server.toObject().value(QLatin1String("name")).toString().toStdU16String();
        std::vector<platform::WtsSessionInfo1> sessions;
        farm->EnumerateSessions(name, sessions);
        for (const platform::WtsSessionInfo1& session : sessions)
        {
            platform::WtsInfoExLevel1 info;
            farm->QuerySessionInfoEx(name, session.SessionId, info);
            std::vector<platform::WtsProcessInfoEx> processes;
            farm->EnumerateProcesses(name, session.SessionId, processes);
        }
    }
    return 0;
}

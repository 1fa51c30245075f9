// The profile folder URL built from a server name and the "LocalPath" a server reported (the input's first
// line and the rest, as UTF-8): a URL is either refused or an smb:// URL of that host whose path climbs nowhere.
#include "Tools.UserProfiles.Types.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = text.indexOf(u'\n');
    const QString server = split < 0 ? QStringLiteral("SRV1") : text.left(split);
    const QString path = split < 0 ? text : text.mid(split + 1);
    const QUrl url = ProfileFolderUrl(server, path);
    if (url.isEmpty())
        return 0;
    const QStringList segments = url.path().split(u'/');
    if (url.scheme() != QStringLiteral("smb") || url.host().isEmpty() || !url.query().isEmpty() ||
        !url.fragment().isEmpty() || segments.contains(QStringLiteral("..")) || segments.contains(QStringLiteral(".")))
        std::abort();
    return 0;
}

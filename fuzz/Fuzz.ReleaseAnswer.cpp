// The release service's answer: the release list, each release's fields and change log, the choice of
// the release to offer, and the notes as the dialog shows them.
#include "AutoUpdate.Types.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<TReleaseInfo> releases = ParseReleaseList(bytes);
    for (const TReleaseInfo& release : releases)
    {
        (void)release.IsValid();
        (void)release.IsNewerThan(QStringLiteral("01.00"));
        (void)release.Changes.ToDisplayText();
        (void)release.Changes.TotalItemCount();
        TDownloadProgress progress;
        progress.TotalBytes = release.InstallerSize;
        progress.DownloadedBytes = release.InstallerSize / 2;
        (void)progress.FormatProgress();
        (void)progress.PercentComplete();
    }
    // The version comparison over raw text.
    (void)CompareVersions(QString::fromUtf8(bytes), QStringLiteral("26.02.1"));
    return 0;
}

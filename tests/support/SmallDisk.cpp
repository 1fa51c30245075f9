// The small tmpfs of the full-disk tests. Apart from TestSupport.cpp: <sys/mount.h> and <linux/fs.h> do not
// mix.
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace TestSupport
{
TSmallDisk::TSmallDisk()
{
    if (!FDir.isValid())
    {
        FProblem = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray path = QFile::encodeName(FDir.path());
    // The mount covers the temporary folder, so paths from FilePath() land on the small disk.
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
    {
        FProblem = QStringLiteral("mounting a tmpfs is not permitted here: ") + qt_error_string(errno);
        return;
    }
    FMounted = true;
}

TSmallDisk::~TSmallDisk()
{
    // This body runs before FDir is destroyed, so the mount is gone before the folder is deleted;
    // MNT_DETACH works even while files on it are open.
    if (FMounted)
        ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
}

void TSmallDisk::Fill(qint64 spare)
{
    const QByteArray path = QFile::encodeName(FilePath(QStringLiteral(".filler")));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    const QByteArray page(4096, 'f');
    qint64 size = 0;
    for (ssize_t n = 0; (n = ::write(fd, page.constData(), size_t(page.size()))) > 0;)
        size += n;
    // tmpfs frees whole pages: with 61440 bytes written and a spare of 5000, the remaining 56440
    // still take 14 pages of 4096, so one page becomes free. A spare above size empties the
    // filler.
    if (spare > 0 && ::ftruncate(fd, std::max<qint64>(0, size - spare)) != 0)
        FProblem = QStringLiteral("the filler could not be shortened");
    ::close(fd);
}

void TSmallDisk::Free()
{
    QFile::remove(FilePath(QStringLiteral(".filler")));
}

QStringList TSmallDisk::Names() const
{
    // Hidden lets names starting with a dot through; the pattern then drops exactly .filler and
    // would keep .filler2.
    return QDir(FDir.path())
        .entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
        .filter(QRegularExpression(QStringLiteral("^(?!\\.filler$)")));
}
} // namespace TestSupport

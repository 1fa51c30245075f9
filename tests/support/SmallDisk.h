// A small tmpfs for tests of writes on a full disk.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport
{
// A 64 KiB tmpfs mounted over a temporary folder, for writes on a full disk (tests run as root here and in
// CI). Mounted() is false where mounting is not permitted: the test then skips with Problem() as reason.
class TSmallDisk
{
public:
    TSmallDisk();
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    QString Problem() const { return FProblem; }
    QString FilePath(const QString& name) const { return FDir.filePath(name); }
    // Takes the free room with a filler file until at most `spare` bytes (whole pages) are left.
    void Fill(qint64 spare = 0);
    // Removes the filler.
    void Free();
    // The names in the folder besides the filler (left-over temporary files show here).
    QStringList Names() const;

private:
    QTemporaryDir FDir;
    bool FMounted = false;
    QString FProblem;
};
} // namespace TestSupport

// One writer per data folder: the running program holds a lock file there, so a second program on the
// same folder finds it taken and opens read-only, or not at all, instead of writing over the first's files.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

class TInstanceLock
{
public:
    // Takes the lock in the folder at once, or finds who holds it. A folder where no lock file can be
    // made (read-only) counts as free: nothing can be written there anyway.
    explicit TInstanceLock(const QString& folder);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // False when another running program holds the folder.
    bool Acquired() const { return FAcquired; }
    // The process that holds the folder, when another one does; 0 when unknown.
    qint64 HolderProcessId() const { return FHolder; }
    const QString& Folder() const { return FFolder; }

private:
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    bool FAcquired = false;
    qint64 FHolder = 0;
};

// The question a second program asks when the folder is held: true when the user opens it read-only.
bool AskOpenReadOnly(const TInstanceLock& lock);

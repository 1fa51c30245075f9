/*
 * Tries once to lock a file in the data folder and keeps the outcome, then lets the user choose
 * when another process holds it. The constructor does all the locking, so the accessors only
 * report what it found. The question takes the holder and the folder from that same object, and
 * the lock is held as long as the object lives.
 */
#include "App.InstanceLock.h"

#include "Common.Dialogs.TaskPrompt.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "LangChanger.h"
#include "Logging.Logger.h"

#include <QDir>
#include <QLockFile>

namespace AppInstanceLock
{
const QString LockFileName = QStringLiteral("korvane.lock");
// Has to differ from mrCancel, or quitting would read as opening read-only.
constexpr int ReadOnlyResult = 100;
} // namespace AppInstanceLock

TInstanceLock::TInstanceLock(const QString& folder)
    : FFolder(folder), FLock(std::make_unique<QLockFile>(QDir(folder).filePath(AppInstanceLock::LockFileName)))
{
    // The lock lives as long as this program: a lock whose process is gone is stale and taken over.
    FLock->setStaleLockTime(0);
    // A timeout of 0 makes a single attempt, so a held folder doesn't delay the start.
    FAcquired = FLock->tryLock(0);
    if (FAcquired || FLock->error() != QLockFile::LockFailedError)
    {
        // Only LockFailedError means another holder; after a permission error, for example, this
        // is true though no lock is held.
        FAcquired = true;
        return;
    }
    QString host;
    QString application;
    if (!FLock->getLockInfo(&FHolder, &host, &application))
        FHolder = 0;
    LogWarning(QStringLiteral("Application"), QStringLiteral("The data folder %s is in use by process %d"),
               {FFolder, FHolder});
}

TInstanceLock::~TInstanceLock() = default;

bool AskOpenReadOnly(const TInstanceLock& lock)
{
    TTaskPrompt prompt;
    prompt.SetCaption(TLangChanger::T(QStringLiteral("Application")));
    prompt.SetTitle(TLangChanger::T(QStringLiteral("Korvane is already running")));
    prompt.SetText(Format(TLangChanger::T(QStringLiteral("Another Korvane (process %d) uses the data folder \"%s\". A "
                                                         "second one would write over its settings and lists.")),
                          {lock.HolderProcessId(), QDir::toNativeSeparators(lock.Folder())}));
    prompt.SetIcon(TTaskPromptIcon::tpiWarning);
    prompt.AddLink(TLangChanger::T(QStringLiteral("Open read-only")),
                   TLangChanger::T(QStringLiteral("Its settings and computer list are not saved. Tools and presets it "
                                                  "changes are stored beside the other's.")),
                   AppInstanceLock::ReadOnlyResult);
    prompt.AddLink(TLangChanger::T(QStringLiteral("Quit")), QString(), mrCancel, true);
    return prompt.Execute() == AppInstanceLock::ReadOnlyResult;
}

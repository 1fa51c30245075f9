// The process-wide owner of the settings storage; also stores and restores tree column layouts.
#pragma once

#include "Settings.Storage.h"

#include <QString>

#include <atomic>
#include <memory>

struct TColumnStateList;

class TSettingsManager
{
public:
    // Created on first use (double-checked under a lock).
    static TSettingsManager& GetInstance();
    // Frees the instance; called once at program end after the last flush, in a defined order.
    static void ReleaseInstance();

    // Keeps the storage; may be called again to replace it.
    void Initialize(std::shared_ptr<ISettingsStorage> storage);
    bool Initialized() const { return FInitialized; }
    const std::shared_ptr<ISettingsStorage>& Storage() const { return FStorage; }

    // Writes the storage's pending changes; its errors reach the caller. While flushes are held it only
    // notes that one is owed.
    void Flush();
    // From the window's close on, the options still being saved go into the storage only; the program's
    // last save writes them once with FlushHeld. EndHold ends the hold without writing.
    void HoldFlushes() { FFlushesHeld = true; }
    void EndHold() { FFlushesHeld = false; }
    bool FlushesHeld() const { return FFlushesHeld; }
    // Ends the hold and writes the file; its errors reach the caller.
    void FlushHeld();
    // Fills the list from the section; true when a stored layout (compact or per-column) was found.
    bool LoadColumns(const QString& section, TColumnStateList& columns);
    // Writes the list into the section in the compact keys; does not flush.
    void SaveColumns(const QString& section, const TColumnStateList& columns);

private:
    TSettingsManager() = default;

    bool LoadCompactColumns(const QString& section, TColumnStateList& columns);
    void LoadPerColumnKeys(const QString& section, TColumnStateList& columns);

    std::shared_ptr<ISettingsStorage> FStorage;
    bool FInitialized = false;
    bool FFlushesHeld = false;

    static std::atomic<TSettingsManager*> FInstance;
};

TSettingsManager& SettingsManager();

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

    // Writes the storage's pending changes; its errors reach the caller.
    void Flush();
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

    static std::atomic<TSettingsManager*> FInstance;
};

TSettingsManager& SettingsManager();

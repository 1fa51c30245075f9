/*
 * Records uses, hidden entries and queries in the palette's options, and passes the base class's
 * default, load, save and validation hooks on to TPaletteOptions. The recording methods give
 * Change a lambda that edits a copy and returns whether to keep it.
 */
#include "Commands.Palette.Manager.h"

// When the lambda returns false the edited copy is dropped, and neither ApplyOptions nor Persist
// runs.
template <typename TChange> void TPaletteManager::Change(TChange change)
{
    TPaletteOptions options = GetOptions();
    if (!change(options))
        return;
    ApplyOptions(options);
    Persist();
}

void TPaletteManager::RecordUse(const QString& key)
{
    Change(
        [&](TPaletteOptions& options)
        {
            options.RecordUse(key);
            return TPaletteOptions::CanStoreKey(key);
        });
}

void TPaletteManager::HideEntry(const QString& key)
{
    Change(
        [&](TPaletteOptions& options)
        {
            options.Hide(key);
            return TPaletteOptions::CanStoreKey(key);
        });
}

void TPaletteManager::NoteQuery(const QString& query)
{
    Change(
        [&](TPaletteOptions& options)
        {
            // An unchanged query returns false, so closing the palette with the same text writes
            // nothing.
            if (!options.RememberQuery || options.LastQuery == query)
                return false;
            options.LastQuery = query;
            return true;
        });
}

void TPaletteManager::DoSetDefaults()
{
    FOptions.SetDefaults();
}

void TPaletteManager::DoLoadFromStorage(ISettingsStorage& storage)
{
    FOptions.LoadFromStorage(storage);
}

void TPaletteManager::DoSaveToStorage(ISettingsStorage& storage)
{
    FOptions.SaveToStorage(storage);
}

void TPaletteManager::DoValidate(TPaletteOptions& options)
{
    options.Normalize();
}

TPaletteManager& GetPaletteManager()
{
    return TPaletteManager::GetInstance();
}

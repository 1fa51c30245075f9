// The one keeper of the command palette's options: every use, hidden entry and remembered query is
// applied and written to the settings at once.
#pragma once

#include "Commands.Palette.Options.h"
#include "Common.OptionsManager.h"

class TPaletteManager : public TOptionsManager<TPaletteOptions, TPaletteManager>
{
public:
    void RecordUse(const QString& key);
    void HideEntry(const QString& key);
    // Kept only while the options ask to remember the query.
    void NoteQuery(const QString& query);

protected:
    void DoSetDefaults() override;
    void DoLoadFromStorage(ISettingsStorage& storage) override;
    void DoSaveToStorage(ISettingsStorage& storage) override;
    void DoValidate(TPaletteOptions& options) override;

private:
    template <typename TChange> void Change(TChange change);
};

TPaletteManager& GetPaletteManager();

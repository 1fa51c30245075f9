/*
 * Builds the palette's window feature: two actions that open it and a preferences page tied to the
 * palette manager. The menu entry with its shortcut and the rail button both end in OpenPalette,
 * which asks the calling window to show the palette. The preferences page is handed over as a
 * factory, so nothing is created until that is called.
 */
#include "Commands.Palette.Feature.h"

#include "Commands.Palette.Manager.h"
#include "Commands.Palette.Options.Frame.h"
#include "LangChanger.h"

namespace CommandsPaletteFeatureUnit
{
class TPalettePreferences : public TManagerFramePreferences<TPaletteOptionsFrame, TPaletteManager, GetPaletteManager>
{
public:
    TPalettePreferences() : TManagerFramePreferences(ppCommandPalette) {}
    // A page that cannot be taken is brought forward before its message.
    bool Validate(QString& message, int& showPage) override
    {
        if (Frame()->Validate(message))
            return true;
        // Set on failure alone; a valid page leaves the caller's showPage as it was.
        showPage = ppCommandPalette;
        return false;
    }
};

void OpenPalette(const TFeatureCall& call)
{
    // The cast gives null for a window that does not implement IPaletteWindow, or for no window,
    // and the action then does nothing.
    if (auto* window = dynamic_cast<IPaletteWindow*>(call.Window))
        window->ShowPalette();
}
} // namespace CommandsPaletteFeatureUnit

std::unique_ptr<TWindowFeature> PaletteFeature()
{
    using namespace FeaturePlaces;
    // The palette does not list these two: they are what opens it.
    std::vector<TFeatureAction> actions = {
        {"actCommandPalette",
         LANG_TEXT("&View"),
         LANG_TEXT("Command palette..."),
         LANG_TEXT("Command palette..."),
         nullptr,
         "Ctrl+Shift+P",
         TFeatureScope::fsWindow,
         {ViewPalette},
         -1,
         CommandsPaletteFeatureUnit::OpenPalette},
        {"actCommandPaletteSidebar",
         nullptr,
         LANG_TEXT("Command palette"),
         LANG_TEXT("Command palette (Ctrl+Shift+P)"),
         "command-palette",
         nullptr,
         TFeatureScope::fsWindow,
         {Rail},
         CommandPaletteRailTag,
         CommandsPaletteFeatureUnit::OpenPalette},
    };
    auto feature = ManagerFeature<TPaletteManager, GetPaletteManager>("Command palette");
    feature->SetActions(std::move(actions));
    feature->SetPreferences([] { return std::make_unique<CommandsPaletteFeatureUnit::TPalettePreferences>(); });
    return feature;
}

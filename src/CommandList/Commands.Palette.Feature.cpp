#include "Commands.Palette.Feature.h"

#include "Commands.Palette.Manager.h"
#include "Commands.Palette.Options.Frame.h"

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
        showPage = ppCommandPalette;
        return false;
    }
};
} // namespace CommandsPaletteFeatureUnit

std::unique_ptr<TWindowFeature> PaletteFeature()
{
    auto feature = ManagerFeature<TPaletteManager, GetPaletteManager>("Command palette");
    feature->SetPreferences([] { return std::make_unique<CommandsPaletteFeatureUnit::TPalettePreferences>(); });
    return feature;
}

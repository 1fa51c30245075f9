/*
 * Holds the program's one list of features in a function-local static, which the accessors read,
 * replace or empty, and saves the options of those features that ask for it.
 */
#include "Common.Features.h"

#include <utility>

namespace CommonFeaturesUnit
{
TWindowFeatureList& Features()
{
    static TWindowFeatureList features;
    return features;
}
} // namespace CommonFeaturesUnit

const TWindowFeatureList& WindowFeatures()
{
    return CommonFeaturesUnit::Features();
}

void SetWindowFeatures(TWindowFeatureList features)
{
    // The features held before are destroyed here.
    CommonFeaturesUnit::Features() = std::move(features);
}

TWindowFeatureList TakeWindowFeatures()
{
    return std::exchange(CommonFeaturesUnit::Features(), {});
}

void SaveWindowFeatureOptions(ISettingsStorage& storage)
{
    for (const std::unique_ptr<TWindowFeature>& feature : WindowFeatures())
        if (feature->SavesOptions())
            feature->SaveOptions(storage);
}

// What a charted entity needs of the series styles: an opaque line style and the generator that
// hands out the same style for the same series name.
#pragma once

#include <QString>

#include <memory>

class ISeriesStyle
{
public:
    virtual ~ISeriesStyle() = default;
};

class ISeriesStyleGenerator
{
public:
    virtual ~ISeriesStyleGenerator() = default;
    // The same name always yields the same style.
    virtual std::shared_ptr<ISeriesStyle> GetSeriesStyleForObject(const QString& seriesName) = 0;
};

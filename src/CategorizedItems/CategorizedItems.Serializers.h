// The file formats through which a categorized-items manager imports and exports whole collections.
// Each item kind has its own registry, TSerializerFactory<ICategoriesSerializer<TCategories>>, keyed by the
// lower-case extension with its dot; the format units register themselves at start-up.
#pragma once

#include "SerializerFactory.h"

#include <QString>

#include <functional>

template <typename TCategories> class ICategoriesSerializer : public ISerializer
{
public:
    // Writes the whole collection to the file.
    virtual void SaveToFile(const TCategories& categories, const QString& fileName) = 0;
    // Fills the given, empty collection from the file.
    virtual void LoadFromFile(TCategories& categories, const QString& fileName) = 0;

    // Runs before each item is read, in the formats that read item by item; what it throws (a cancelled
    // import's EOperationCancelledException) stops the reading.
    void SetReadCheckpoint(std::function<void()> checkpoint) { FReadCheckpoint = std::move(checkpoint); }

protected:
    void ReadCheckpoint() const
    {
        if (FReadCheckpoint)
            FReadCheckpoint();
    }

private:
    std::function<void()> FReadCheckpoint;
};

// Message presets as JSON: {"version", "exportDate", "categories": [...]}, indented by 4 spaces.
#pragma once

#include "SendMessage.Presets.Serializers.h"

class TPresetCategoriesJsonSerializer : public TSerializer<IPresetCategoriesSerializer>
{
public:
    void SaveToFile(const TPresetCategories& categories, const QString& fileName) override;
    void LoadFromFile(TPresetCategories& categories, const QString& fileName) override;
    QString ToText(const TPresetCategories& categories, const QString& exportDate) const;
    // Fills the (emptied) collection from the file's bytes.
    void FromBytes(TPresetCategories& categories, const QByteArray& bytes) const;

protected:
    QString DoGetExtension() const override { return QStringLiteral(".json"); }
    QString DoFormatName() const override;
};

// Message presets as JSON: {"version", "exportDate", "categories": [...]}, indented by 4 spaces.
#pragma once

#include "SendMessage.Presets.Serializers.h"

// Keeps no state of its own. FromBytes doesn't clear the collection it is given, so what it reads
// is added to the categories already there.
class TPresetCategoriesJsonSerializer : public TPresetCategoriesSerializerBase
{
public:
    QString ToText(const TPresetCategories& categories, const QString& exportDate) const override;
    void FromBytes(TPresetCategories& categories, const QByteArray& bytes) const override;

protected:
    QString DoGetExtension() const override { return QStringLiteral(".json"); }
    QString DoFormatName() const override;
};

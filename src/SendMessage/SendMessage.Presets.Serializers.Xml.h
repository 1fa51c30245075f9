// Message presets as XML: PresetCategories / Categories / Category / Presets / Preset, element texts only.
#pragma once

#include "SendMessage.Presets.Serializers.h"

class TPresetCategoriesXmlSerializer : public TPresetCategoriesSerializerBase
{
public:
    QString ToText(const TPresetCategories& categories, const QString& exportDate) const override;
    void FromBytes(TPresetCategories& categories, const QByteArray& bytes) const override;

protected:
    QString DoGetExtension() const override { return QStringLiteral(".xml"); }
    QString DoFormatName() const override;
};

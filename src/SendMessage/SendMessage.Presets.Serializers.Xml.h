// Message presets as XML: PresetCategories / Categories / Category / Presets / Preset, element texts only.
#pragma once

#include "SendMessage.Presets.Serializers.h"

class TPresetCategoriesXmlSerializer : public TSerializer<IPresetCategoriesSerializer>
{
public:
    void SaveToFile(const TPresetCategories& categories, const QString& fileName) override;
    void LoadFromFile(TPresetCategories& categories, const QString& fileName) override;
    QString ToText(const TPresetCategories& categories, const QString& exportDate) const;
    void FromBytes(TPresetCategories& categories, const QByteArray& bytes) const;

protected:
    QString DoGetExtension() const override { return QStringLiteral(".xml"); }
    QString DoFormatName() const override;
};

// Message presets as a plain-text listing (CR LF lines); export only.
#pragma once

#include "SendMessage.Presets.Serializers.h"

class TPresetCategoriesPlainTextSerializer : public TPresetCategoriesSerializerBase
{
public:
    TSerializerModes GetSupportedModes() const override { return {TSerializerMode::smSave}; }
    // Refuses: the listing is for reading by people.
    void LoadFromFile(TPresetCategories& categories, const QString& fileName) override;
    QString ToText(const TPresetCategories& categories, const QString& exportDate) const override;
    void FromBytes(TPresetCategories& categories, const QByteArray& bytes) const override;

protected:
    QString DoGetExtension() const override { return QStringLiteral(".txt"); }
    QString DoFormatName() const override;
};

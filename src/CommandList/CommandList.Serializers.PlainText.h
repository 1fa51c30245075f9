// User tools as a plain-text listing for people (UTF-8 with byte-order mark, CR LF lines); export only.
#pragma once

#include "CommandList.Serializers.h"

class TCommandCategoriesPlainTextSerializer : public TSerializer<ICommandCategoriesSerializer>
{
public:
    TSerializerModes GetSupportedModes() const override { return {TSerializerMode::smSave}; }
    void SaveToFile(const TCommandCategories& categories, const QString& fileName) override;
    // Refuses: the listing is not meant to be read back.
    void LoadFromFile(TCommandCategories& categories, const QString& fileName) override;
    static QByteArray ToBytes(const TCommandCategories& categories, const QString& exportDate);

protected:
    QString DoGetExtension() const override { return QStringLiteral(".txt"); }
    QString DoFormatName() const override;
};

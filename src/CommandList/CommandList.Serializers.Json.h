// User tools as JSON: {"version", "exportDate", "categories": [...]}, indented by four blanks, UTF-8.
#pragma once

#include "CommandList.Serializers.h"

// Converts the user tools to one JSON document and back. The base class reads and writes the files
// and clears the collection after a failed load, so just the format and its messages are handled
// here.
class TCommandCategoriesJsonSerializer : public TCommandCategoriesSerializerBase
{
public:
    QByteArray SaveCategoriesToBytes(const TCommandCategories& categories, const QString& exportDate) override;
    void LoadCategoriesFromBytes(TCommandCategories& categories, const QByteArray& bytes) override;
    QString GetEmptyFileMessage() const override;
    QString GetInvalidFormatMessage() const override;

protected:
    QString DoGetExtension() const override { return QStringLiteral(".json"); }
    QString DoFormatName() const override;
};

// User tools as XML: CommandCategories/Categories/Category/Commands/Command, indented, UTF-8.
#pragma once

#include "CommandList.Serializers.h"

// Supplies the XML side of saving and loading: the conversion between categories and bytes, and
// the messages for an empty or foreign document. File access, logging and clearing after a failure
// come from the base class.
class TCommandCategoriesXmlSerializer : public TCommandCategoriesSerializerBase
{
public:
    QByteArray SaveCategoriesToBytes(const TCommandCategories& categories, const QString& exportDate) override;
    void LoadCategoriesFromBytes(TCommandCategories& categories, const QByteArray& bytes) override;
    QString GetEmptyFileMessage() const override;
    QString GetInvalidFormatMessage() const override;

protected:
    QString DoGetExtension() const override { return QStringLiteral(".xml"); }
    QString DoFormatName() const override;
};

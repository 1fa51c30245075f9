// The XML list file: the same tree and properties as the JSON file, every item an element and every
// property an attribute, for exchange with other tools.
#pragma once

#include "ComputerList.Serializers.Base.h"

#include <memory>

class QXmlStreamAttributes;
class QXmlStreamWriter;

class TXmlComputerListSerializer : public TComputerListSerializerBase
{
protected:
    QString DoGetExtension() const override;
    QString DoFormatName() const override;
    void DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds) override;
    void DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds) override;

private:
    void WriteCredentials(QXmlStreamWriter& writer, const TComputerListItem& item, bool supportsAltCreds) const;
    void WriteItem(QXmlStreamWriter& writer, const TComputerListItem& item, bool supportsAltCreds) const;
    void ReadCredentials(const QXmlStreamAttributes& attributes, TComputerListItem& item, bool supportsAltCreds) const;
    // The item of a "Computer" or "Group" element; another name, or a property that cannot be read, fails.
    std::unique_ptr<TComputerListItem> ReadItem(const QString& elementName, const QXmlStreamAttributes& attributes,
                                                bool supportsAltCreds);
};

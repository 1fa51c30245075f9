// The XML list file: the same tree and properties as the JSON file, every item an element and every
// property an attribute, for exchange with other tools.
#pragma once

#include "ComputerList.Serializers.Base.h"

class QXmlStreamWriter;
struct TXmlNode;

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
    void ReadCredentials(const TXmlNode& element, TComputerListItem& item, bool supportsAltCreds) const;
    void ReadChildNodes(const TXmlNode& element, TComputerListItem* parent, bool supportsAltCreds) const;
};

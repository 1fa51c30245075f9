// The JSON list file, the main storage of a computer list: the whole tree with every item property,
// and the credentials when they are on. UTF-8 with a byte-order mark, two-space indentation.
#pragma once

#include "ComputerList.Serializers.Base.h"

class QJsonArray;
class QJsonObject;
class TJsonValue;

class TJsonComputerListSerializer : public TComputerListSerializerBase
{
protected:
    QString DoGetExtension() const override;
    QString DoFormatName() const override;
    void DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds) override;
    void DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds) override;

private:
    void AddCredentials(TJsonValue& object, const TComputerListItem& item, bool supportsAltCreds) const;
    TJsonValue ItemToJson(const TComputerListItem& item, bool supportsAltCreds) const;
    void ReadCredentials(const QJsonObject& object, TComputerListItem& item, bool supportsAltCreds) const;
    void ReadItems(const QJsonArray& items, TComputerListItem* parent, bool supportsAltCreds) const;
};

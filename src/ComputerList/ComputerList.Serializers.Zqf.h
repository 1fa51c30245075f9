// The older XML list file (".zqf"), kept to read lists of earlier versions and to write them on
// request: names, descriptions, check states, group expansion and credentials, each property a
// child element with text. Image names, notes and favourites are not stored.
#pragma once

#include "ComputerList.Serializers.Base.h"

#include <memory>

class QXmlStreamWriter;

namespace ComputerListSerializersZqf
{
struct TPendingItem;
}

class TZqfComputerListSerializer : public TComputerListSerializerBase
{
protected:
    QString DoGetExtension() const override;
    QString DoFormatName() const override;
    void DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds) override;
    void DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds) override;

private:
    void WriteItem(QXmlStreamWriter& writer, const TComputerListItem& item, bool supportsAltCreds) const;
    // The item an element read whole makes: none without a name or of another kind than "Computer" or "Group".
    std::unique_ptr<TComputerListItem> MakeItem(ComputerListSerializersZqf::TPendingItem& pending,
                                                bool supportsAltCreds);
};

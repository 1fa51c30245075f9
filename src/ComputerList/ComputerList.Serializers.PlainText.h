// The plain-text list file: one computer a line, "name<delimiter>description" or the name alone.
// Groups, states and credentials are not stored; loading puts every computer under the root.
#pragma once

#include "ComputerList.Serializers.Base.h"

#include <QChar>

class TPlainTextComputerListSerializer : public TComputerListSerializerBase
{
public:
    explicit TPlainTextComputerListSerializer(QChar delimiter) : FDelimiter(delimiter) {}

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar value) { FDelimiter = value; }

protected:
    QString DoGetExtension() const override;
    QString DoFormatName() const override;
    void DoSave(const TComputerList& list, const QString& fileName, bool supportsAltCreds) override;
    void DoLoad(TComputerList& list, const QString& fileName, bool supportsAltCreds) override;

private:
    QChar FDelimiter;
};

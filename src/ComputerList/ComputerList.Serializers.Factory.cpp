/*
 * Ties each file extension of the computer list to a function that makes its serializer. A call of
 * such a function makes a new object, so state like the load watch belongs to that object alone.
 */
#include "ComputerList.Serializers.Factory.h"

#include "ComputerList.Serializers.Json.h"
#include "ComputerList.Serializers.PlainText.h"
#include "ComputerList.Serializers.Xml.h"
#include "ComputerList.Serializers.Zqf.h"

void RegisterComputerListSerializers()
{
    TComputerListSerializerFactory::RegisterSerializer(QStringLiteral(".json"),
                                                       [] { return std::make_shared<TJsonComputerListSerializer>(); });
    TComputerListSerializerFactory::RegisterSerializer(QStringLiteral(".xml"),
                                                       [] { return std::make_shared<TXmlComputerListSerializer>(); });
    // The delimiter is fixed here: a serializer made for this extension gets '|' without the
    // caller choosing it.
    TComputerListSerializerFactory::RegisterSerializer(
        QStringLiteral(".txt"), [] { return std::make_shared<TPlainTextComputerListSerializer>(u'|'); });
    TComputerListSerializerFactory::RegisterSerializer(QStringLiteral(".zqf"),
                                                       [] { return std::make_shared<TZqfComputerListSerializer>(); });
}

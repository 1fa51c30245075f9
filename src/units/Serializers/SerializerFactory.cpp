/*
 * Turns extensions and file names into the lower-case, dot-led keys under which serializer
 * factories are registered and found, so spelling differences do not matter.
 */
#include "SerializerFactory.h"

namespace SerializerRegistry
{

QString NormalizeExtension(const QString& extension)
{
    QString key = LowerAscii(extension);
    if (!key.startsWith(u'.'))
        key.prepend(u'.');
    return key;
}

QString FileExtension(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : LowerAscii(QStringView(name).mid(dot));
}

} // namespace SerializerRegistry

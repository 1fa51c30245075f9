/*
 * Lists and reads the SVG icons compiled in as Qt resources and puts chosen ones into an image
 * collection, with the bare file name as the icon's key.
 */
#include "Shell.Icons.h"

#include "SVGIconImageCollection.h"

#include <QDir>
#include <QFile>

namespace ShellIconsUnit
{
// The SVG files of src/main/icons, compiled into the program.
const QString Folder = QStringLiteral(":/icons/");
const QString Extension = QStringLiteral(".svg");
} // namespace ShellIconsUnit

QStringList ShellIconNames()
{
    QStringList names;
    const QStringList files =
        QDir(ShellIconsUnit::Folder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    // Cuts the four characters of ".svg", so "copy.svg" becomes "copy".
    for (const QString& file : files)
        names << file.chopped(ShellIconsUnit::Extension.size());
    return names;
}

QByteArray ShellIconSvg(const QString& name)
{
    // A slash would turn the name into a path to another folder, so such names count as unknown.
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    QFile file(ShellIconsUnit::Folder + name + ShellIconsUnit::Extension);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void AddShellIcons(TSVGIconImageCollection& collection, const QStringList& names)
{
    collection.BeginUpdate();
    for (const QString& name : names)
        collection.Add(name, ShellIconSvg(name));
    collection.EndUpdate();
}

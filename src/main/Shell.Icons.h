// The program's own icons: the SVG files of src/main/icons compiled in as Qt resources (":/icons/"), 24 x 24
// line drawings (2-unit strokes on whole units, so they stay sharp at scale 1.0 and 2.0) drawn in
// "currentColor" and tinted with the theme by whoever shows them; state marks keep their own colours.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TSVGIconImageCollection;

// Every icon name of the set (the file names without ".svg"), sorted.
QStringList ShellIconNames();
// The SVG source of a named icon; empty for an unknown name.
QByteArray ShellIconSvg(const QString& name);
// Adds the named icons to the collection in the given order (unknown names as entries without a
// document, so the indexes stay as listed).
void AddShellIcons(TSVGIconImageCollection& collection, const QStringList& names);

// The program's own icons: one small set of 24 x 24 line drawings (2-unit strokes on whole units, so
// they stay sharp at scale 1.0 and 2.0), drawn in "currentColor" and tinted by whoever shows them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class TSVGIconImageCollection;

// Every icon name of the set.
QStringList ShellIconNames();
// The SVG source of a named icon; empty for an unknown name.
QByteArray ShellIconSvg(const QString& name);
// Adds the named icons to the collection in the given order (unknown names as entries without a
// document, so the indexes stay as listed).
void AddShellIcons(TSVGIconImageCollection& collection, const QStringList& names);

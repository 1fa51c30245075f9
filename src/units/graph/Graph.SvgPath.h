// SVG path data ("M 0 -0.5 L 0.5 0.5 Z") read into a painter path: the commands M, L, H, V, C, S,
// Q, T, A and Z in absolute and relative form. Marker shapes of "series-styles.json" come this way.
#pragma once

#include <QPainterPath>
#include <QString>

// False, and an empty path, when the text is not valid path data.
bool ParseSvgPathData(const QString& text, QPainterPath& path);

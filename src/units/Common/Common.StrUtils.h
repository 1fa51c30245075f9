// Small text routines shared by the parsers of the program's files.
#pragma once

#include <QList>
#include <QStringView>

// Removes blanks and control characters (everything up to U+0020) at both ends; a no-break space or
// another Unicode blank belongs to the text.
QStringView TrimBlanks(QStringView text);
// Lines split at CRLF, LF or a lone CR; a final line break adds no empty line.
QList<QStringView> SplitLines(QStringView text);

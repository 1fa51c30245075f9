// Reading double-quoted items of delimited text: "a ""b""" is the item a "b".
#pragma once

#include <QString>

// The item of the quoted text that starts at text[index] (a '"'): the text up to the closing quote, each doubled
// quote read as one. index ends past the closing quote (or at the end of an unclosed item).
QString ReadQuotedItem(const QString& text, qsizetype& index);

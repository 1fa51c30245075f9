// The process-wide translation engine: every text shown to the user passes through T.
#pragma once

#include <QString>

class TLangChanger
{
public:
    // Translates one English text; "{ENTER}" becomes a line break whether or not it is translated.
    static QString T(const QString& text);
};

#include "LangChanger.Core.h"

QString TLangChanger::T(const QString& text)
{
    QString result = text;
    result.replace(QStringLiteral("{ENTER}"), QStringLiteral("\n"));
    return result;
}

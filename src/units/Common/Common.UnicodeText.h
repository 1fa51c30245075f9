// Texts that a store cannot keep as they are. SQLite hands UTF-16 back through UTF-8 and turns a lone
// surrogate, U+FFFE and U+FFFF into U+FFFD (a lone surrogate may also swallow the next character), so a
// text holding one differs after a restart; importers refuse such texts instead of changing them.
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <string>

// The index of the first lone surrogate, U+FFFE or U+FFFF in the text, or -1.
qsizetype FindUnstorableChar(QStringView text);

// True when a string or a member name anywhere in the value holds such a character.
bool JsonHoldsUnstorableText(const QJsonValue& value);

// UTF-16 code units taken as they are. QString::fromUtf16 and fromStdU16String read a leading U+FEFF or
// U+FFFE as a byte-order mark (dropping it or swapping every unit), which turns a stored or remote text that
// starts with one into another text; every conversion of UTF-16 from outside goes through these.
inline QString Utf16Text(const char16_t* units, qsizetype count)
{
    return units && count > 0 ? QString(reinterpret_cast<const QChar*>(units), count) : QString();
}
// A NUL-terminated text.
inline QString Utf16Text(const char16_t* units)
{
    return units ? Utf16Text(units, qsizetype(std::char_traits<char16_t>::length(units))) : QString();
}
inline QString Utf16Text(const std::u16string& text)
{
    return Utf16Text(text.data(), qsizetype(text.size()));
}

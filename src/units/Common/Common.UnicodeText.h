// Texts that a store cannot keep as they are. SQLite hands UTF-16 back through UTF-8 and turns a lone
// surrogate, U+FFFE and U+FFFF into U+FFFD (a lone surrogate may also swallow the next character), so a
// text holding one differs after a restart; importers refuse such texts instead of changing them.
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

// The index of the first lone surrogate, U+FFFE or U+FFFF in the text, or -1.
qsizetype FindUnstorableChar(QStringView text);

// True when a string or a member name anywhere in the value holds such a character.
bool JsonHoldsUnstorableText(const QJsonValue& value);

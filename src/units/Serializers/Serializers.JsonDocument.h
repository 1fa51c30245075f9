// Whole JSON values as Qt's JSON types, built from the events of the pull reader (Serializers.JsonReader), for
// code that looks at an object or an array whole: every JSON input of the program is then judged by the one
// reader's rules, whether it is read a value at a time or whole.
#pragma once

#include "Serializers.JsonReader.h"

#include <QByteArrayView>
#include <QJsonValue>

#include <functional>

// Containers nested deeper than this are refused unless a format passes a limit of its own; no format of the
// program nests half as deep.
constexpr int DefaultMaxJsonDepth = 256;

// The value at the reader, which moves past it. Containers are built with a stack of their own (no recursion);
// one nested deeper than maxDepth below the value (the value's own container is at depth 1) is refused while
// reading. Of repeated names the last one counts. An integer without fraction or exponent that fits 64 bits
// keeps every digit; any other number is a double (one past its range is an infinity). A syntax error or a
// value too deep throws EJsonSyntaxError.
QJsonValue ReadJsonValue(TJsonReader& reader, int maxDepth = DefaultMaxJsonDepth);

// A whole document: one value and nothing but white space around it. The text must be UTF-8 without a
// byte-order mark (a format that allows one drops it first); a byte that is no valid UTF-8 is refused at its
// offset, as "illegal UTF8 string". checkpoint, when given, runs as the reader moves on; what it throws ends the
// reading. Throws EJsonSyntaxError.
QJsonValue ParseJsonDocument(QByteArrayView utf8, int maxDepth = DefaultMaxJsonDepth,
                             const std::function<void()>& checkpoint = {});

// ParseJsonDocument's answer for code that wants nothing but the value: null when the text is no JSON.
QJsonValue ParseJsonOrNull(QByteArrayView utf8, int maxDepth = DefaultMaxJsonDepth);

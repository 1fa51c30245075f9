// A strict JSON reader (RFC 8259) that hands out one value at a time, for file formats that build what they
// need while they read instead of keeping a whole document: a large file then costs its own bytes and what is
// built from it, nothing more, and the reader can stop, count or tell its progress between any two values.
// Nesting is kept in a stack of its own (no recursion), so no file can exhaust the stack while it is skipped.
// It is the one judge of what is JSON in the program: code that wants a whole value builds it from this reader
// (Serializers.JsonDocument), never with another parser.
#pragma once

#include "Common.Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <functional>
#include <vector>

// Where the text is not JSON; Offset() is the byte at which the reader found it, Reason() what it found there, in
// the words JSON parsers commonly use ("illegal value", "unterminated string", "missing value separator", ...).
class EJsonSyntaxError : public Exception
{
public:
    EJsonSyntaxError(int64_t offset, const char* reason);
    int64_t Offset() const { return FOffset; }
    const QString& Reason() const { return FReason; }

private:
    int64_t FOffset;
    QString FReason;
};

class TJsonReader
{
public:
    enum class TKind
    {
        jkObject,
        jkArray,
        jkString,
        jkNumber,
        jkTrue,
        jkFalse,
        jkNull
    };

    // The text must be valid UTF-8 without a byte-order mark (the caller checks the encoding: it knows what
    // to tell about it); the bytes must outlive the reader.
    explicit TJsonReader(QByteArrayView utf8);

    // The kind of the next value, after any whitespace.
    TKind PeekKind();

    // An object: BeginObject, then NextMember for each member, which answers false once the object ended;
    // after true the member's value is next, to be read or skipped.
    void BeginObject();
    // key: the member's name, unescaped, in UTF-8 (an escaped lone surrogate as U+FFFD).
    bool NextMember(QByteArray& key);
    // key: the member's name as a string value is read (an escaped lone surrogate is kept).
    bool NextMember(QString& key);
    // An array: BeginArray, then NextElement before each element, which answers false once the array ended.
    void BeginArray();
    bool NextElement();

    // A string value (escapes resolved; an escaped lone surrogate is kept as it is).
    QString ReadString();
    // true or false.
    bool ReadBool();
    // A number's text as the file has it (checked to be a JSON number); the caller converts it.
    QByteArrayView ReadNumberText();
    // Any value, however deeply nested.
    void SkipValue();
    // Nothing but whitespace may follow the value read last.
    void ExpectEnd();

    // The byte the reader is at.
    int64_t Offset() const { return FPos - FBegin; }
    // Runs between two values whenever the reader has moved on some 64 KB since its last run, so a long read can
    // be cancelled: what it throws ends the reading.
    void SetCheckpoint(std::function<void()> checkpoint);

private:
    [[noreturn]] void Fail(const char* reason) const;
    void SkipWhitespace();
    char PeekByte();
    void Expect(char c, const char* reason);
    bool NextInContainer(char close);
    // Appends the string at the reader to text (a QString) or key (UTF-8); exactly one is not null.
    void ReadStringInto(QString* text, QByteArray* key);
    void SkipString() { ReadStringInto(nullptr, nullptr); }
    char32_t ReadEscapedUnit();
    void SkipNumber();
    void SkipLiteral(const char* literal);

    // Keeps a byte-order mark that begins a string's text (QString::fromUtf8 would drop it).
    QStringDecoder FDecoder{QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
    const char* FBegin;
    const char* FPos;
    const char* FEnd;
    // Open containers: the closing byte of each and whether a value was read in it yet.
    struct TOpen
    {
        char Close;
        bool First;
    };
    std::vector<TOpen> FOpen;
    std::function<void()> FCheckpoint;
    int64_t FNextCheckpoint = 0; // the offset at which the checkpoint runs next
};

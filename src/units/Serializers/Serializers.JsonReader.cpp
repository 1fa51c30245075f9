/*
 * Walks UTF-8 JSON text with one position, checking syntax on the way and handing out each value
 * on request. A stack of open containers remembers which closing byte is awaited and whether the
 * first item is still to come, so the member and element steps can judge commas and closings.
 * Peeking skips whitespace and stops on the value; reading or skipping then consumes it. After a
 * step answers true, the caller must consume exactly one value before the next step. String
 * values, names and skipped strings share one scanner, and errors carry the current byte offset.
 */
#include "Serializers.JsonReader.h"

#include <QChar>

namespace SerializersJsonReader
{
// How far the reader moves between two runs of its checkpoint.
constexpr qsizetype CheckpointBytes = qsizetype(64) * 1024;

bool IsJsonWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A code point as UTF-8; a lone surrogate (only a key can hold one) as the replacement character.
void AppendUtf8(QByteArray& bytes, char32_t c)
{
    if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
    if (c < 0x80)
        bytes += char(c);
    else if (c < 0x800)
    {
        // U+00E9 becomes C3 A9: its upper bits (3) are joined to C0, its lower six (29 hex) to 80.
        bytes += char(0xC0 | (c >> 6));
        bytes += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        bytes += char(0xE0 | (c >> 12));
        bytes += char(0x80 | ((c >> 6) & 0x3F));
        bytes += char(0x80 | (c & 0x3F));
    }
    else
    {
        bytes += char(0xF0 | (c >> 18));
        bytes += char(0x80 | ((c >> 12) & 0x3F));
        bytes += char(0x80 | ((c >> 6) & 0x3F));
        bytes += char(0x80 | (c & 0x3F));
    }
}
} // namespace SerializersJsonReader

EJsonSyntaxError::EJsonSyntaxError(int64_t offset, const char* reason)
    : Exception(QStringLiteral("JSON syntax error at byte %1: %2").arg(offset).arg(QLatin1StringView(reason))),
      FOffset(offset), FReason(QLatin1StringView(reason))
{
}

TJsonReader::TJsonReader(QByteArrayView utf8) : FBegin(utf8.data()), FPos(utf8.data()), FEnd(utf8.data() + utf8.size())
{
}

void TJsonReader::Fail(const char* reason) const
{
    // The error points at the current position, which is why Expect and SkipLiteral compare a byte
    // before they step past it.
    throw EJsonSyntaxError(Offset(), reason);
}

void TJsonReader::SetCheckpoint(std::function<void()> checkpoint)
{
    FCheckpoint = std::move(checkpoint);
    // This offset is already reached, so the next container step runs the checkpoint at once.
    FNextCheckpoint = Offset();
}

void TJsonReader::SkipWhitespace()
{
    while (FPos < FEnd && SerializersJsonReader::IsJsonWhitespace(*FPos))
        ++FPos;
}

char TJsonReader::PeekByte()
{
    SkipWhitespace();
    // The innermost open container decides how an early end of the text is reported. Past this
    // test the position is on a readable byte.
    if (FPos == FEnd)
        Fail(FOpen.empty()               ? "illegal value"
             : FOpen.back().Close == '}' ? "unterminated object"
                                         : "unterminated array");
    return *FPos;
}

void TJsonReader::Expect(char c, const char* reason)
{
    if (PeekByte() != c)
        Fail(reason);
    ++FPos;
}

// Judges by the first byte alone: "tree" answers jkTrue here and fails later in SkipLiteral. The
// position stays on that byte, where the reading methods expect it.
TJsonReader::TKind TJsonReader::PeekKind()
{
    switch (PeekByte())
    {
    case '{':
        return TKind::jkObject;
    case '[':
        return TKind::jkArray;
    case '"':
        return TKind::jkString;
    case 't':
        return TKind::jkTrue;
    case 'f':
        return TKind::jkFalse;
    case 'n':
        return TKind::jkNull;
    default:
        if (*FPos == '-' || SerializersJsonReader::IsDigit(*FPos))
            return TKind::jkNumber;
        Fail("illegal value");
    }
}

void TJsonReader::BeginObject()
{
    Expect('{', "illegal value");
    FOpen.push_back({'}', true});
}

void TJsonReader::BeginArray()
{
    Expect('[', "illegal value");
    FOpen.push_back({']', true});
}

// Consumes the comma or closing byte that stands before the next item. For [1,2] the first call
// clears First, the second steps over the comma, and the third meets the bracket, pops the
// container and answers false. A trailing comma, as in [1,], still answers true here; the caller's
// PeekKind then rejects the bracket, and in an object NextMember misses the opening quote.
bool TJsonReader::NextInContainer(char close)
{
    if (FOpen.empty() || FOpen.back().Close != close)
        Fail("illegal value");
    // Every container step passes here: a long read can be stopped between two values.
    if (FCheckpoint && Offset() >= FNextCheckpoint)
    {
        // Set before the call: after a run at offset 1, the next one is due at the first step at
        // or beyond offset 65537.
        FNextCheckpoint = Offset() + SerializersJsonReader::CheckpointBytes;
        FCheckpoint();
    }
    const char c = PeekByte();
    if (c == close)
    {
        ++FPos;
        FOpen.pop_back();
        return false;
    }
    if (FOpen.back().First)
        FOpen.back().First = false;
    else if (c == ',')
        ++FPos;
    else
        Fail("missing value separator");
    return true;
}

bool TJsonReader::NextMember(QByteArray& key)
{
    if (!NextInContainer('}'))
        return false;
    // ReadStringInto appends, so a name left from the previous member must go first. When the
    // object has ended, key is left untouched.
    key.clear();
    if (PeekByte() != '"')
        Fail("missing name");
    ReadStringInto(nullptr, &key);
    Expect(':', "missing name separator");
    return true;
}

bool TJsonReader::NextMember(QString& key)
{
    if (!NextInContainer('}'))
        return false;
    key.clear();
    if (PeekByte() != '"')
        Fail("missing name");
    ReadStringInto(&key, nullptr);
    Expect(':', "missing name separator");
    return true;
}

bool TJsonReader::NextElement()
{
    return NextInContainer(']');
}

char32_t TJsonReader::ReadEscapedUnit()
{
    // At the "u" of "\u": four hexadecimal digits.
    if (FEnd - FPos < 5)
        Fail("illegal escape sequence");
    char32_t unit = 0;
    for (int i = 1; i <= 4; ++i)
    {
        const int digit = SerializersJsonReader::HexValue(FPos[i]);
        if (digit < 0)
            Fail("illegal escape sequence");
        // For the digits 00e9 the unit grows 0, 0, 14, 233.
        unit = unit * 16 + char32_t(digit);
    }
    FPos += 5;
    return unit;
}

// Alternates between runs of plain bytes and single escapes until the closing quote. With both
// targets null the string is checked just as strictly, but nothing is stored.
void TJsonReader::ReadStringInto(QString* text, QByteArray* key)
{
    using namespace SerializersJsonReader;
    Expect('"', "illegal value");
    for (;;)
    {
        // A run of plain bytes, taken in one piece.
        const char* run = FPos;
        // A run stops only at ASCII bytes or the end of the text, so it never cuts a UTF-8
        // sequence in two and can be decoded on its own. The cast matters where char is signed:
        // bytes from 0x80 up would otherwise be negative and count as control characters.
        while (FPos < FEnd && *FPos != '"' && *FPos != '\\' && uint8_t(*FPos) >= 0x20)
            ++FPos;
        if (FPos > run)
        {
            if (text)
                text->append(QString(FDecoder.decode(QByteArrayView(run, FPos - run))));
            else if (key)
                key->append(run, FPos - run);
        }
        if (FPos == FEnd)
            Fail("unterminated string");
        if (uint8_t(*FPos) < 0x20)
            Fail("illegal value"); // a control character must be escaped
        if (*FPos == '"')
        {
            ++FPos;
            return;
        }
        // An escape.
        if (FEnd - FPos < 2)
            Fail("unterminated string");
        ++FPos;
        char32_t c = 0;
        switch (*FPos)
        {
        case '"':
        case '\\':
        case '/':
            c = char32_t(*FPos);
            break;
        case 'b':
            c = u'\b';
            break;
        case 'f':
            c = u'\f';
            break;
        case 'n':
            c = u'\n';
            break;
        case 'r':
            c = u'\r';
            break;
        case 't':
            c = u'\t';
            break;
        case 'u':
            c = ReadEscapedUnit();
            // A high surrogate with its low one escaped right after is one character.
            if (QChar::isHighSurrogate(c) && FEnd - FPos >= 6 && FPos[0] == '\\' && FPos[1] == 'u')
            {
                const char* rewind = FPos;
                ++FPos;
                const char32_t low = ReadEscapedUnit();
                if (QChar::isLowSurrogate(low))
                    c = QChar::surrogateToUcs4(char16_t(c), char16_t(low));
                else
                    FPos = rewind;
            }
            if (text)
            {
                // QString holds UTF-16, so a combined character goes in as two units; a lone
                // surrogate takes the other branch unchanged.
                if (QChar::requiresSurrogates(c))
                {
                    text->append(QChar(QChar::highSurrogate(c)));
                    text->append(QChar(QChar::lowSurrogate(c)));
                }
                else
                    text->append(QChar(char16_t(c)));
            }
            else if (key)
                AppendUtf8(*key, c);
            // ReadEscapedUnit has already moved past the digits; the step after the switch would
            // swallow one more byte.
            continue;
        default:
            Fail("illegal escape sequence");
        }
        // Moves past the escape letter. The escapes that get here all stand for ASCII characters,
        // so one byte is enough for a name.
        ++FPos;
        if (text)
            text->append(QChar(char16_t(c)));
        else if (key)
            key->append(char(c));
    }
}

QString TJsonReader::ReadString()
{
    QString text;
    if (PeekByte() != '"')
        Fail("illegal value");
    ReadStringInto(&text, nullptr);
    return text;
}

// Does not look at what follows the word: in [truex] the literal passes, and the next element step
// rejects the x.
void TJsonReader::SkipLiteral(const char* literal)
{
    for (const char* c = literal; *c; ++c, ++FPos)
        if (FPos == FEnd || *FPos != *c)
            Fail("illegal value");
}

bool TJsonReader::ReadBool()
{
    switch (PeekKind())
    {
    case TKind::jkTrue:
        SkipLiteral("true");
        return true;
    case TKind::jkFalse:
        SkipLiteral("false");
        return false;
    default:
        Fail("illegal value");
    }
}

// The view points into the text given to the constructor, so it is valid only as long as those
// bytes are.
QByteArrayView TJsonReader::ReadNumberText()
{
    if (PeekKind() != TKind::jkNumber)
        Fail("illegal value");
    const char* start = FPos;
    SkipNumber();
    return QByteArrayView(start, FPos - start);
}

// Must start on a minus or a digit, as PeekKind leaves it, because the first test reads without
// checking for the end. Digits are required after a point and after an exponent mark, so "1." and
// "1e" fail as illegal numbers.
void TJsonReader::SkipNumber()
{
    using SerializersJsonReader::IsDigit;
    const auto digits = [this]
    {
        if (FPos == FEnd || !IsDigit(*FPos))
            Fail("illegal number");
        while (FPos < FEnd && IsDigit(*FPos))
            ++FPos;
    };
    if (*FPos == '-')
        ++FPos;
    if (FPos < FEnd && *FPos == '0')
        ++FPos; // no digit may follow a leading zero: the next byte is then no part of a value
    else
        digits();
    if (FPos < FEnd && *FPos == '.')
    {
        ++FPos;
        digits();
    }
    if (FPos < FEnd && (*FPos == 'e' || *FPos == 'E'))
    {
        ++FPos;
        if (FPos < FEnd && (*FPos == '+' || *FPos == '-'))
            ++FPos;
        digits();
    }
}

void TJsonReader::SkipValue()
{
    // Nested containers are walked with a stack of their own; the containers opened here are closed here.
    const size_t base = FOpen.size();
    // The first pass takes the value itself; later passes step through whatever it opened. For
    // {"a":[1]} the stack grows by two, then shrinks as each container ends. A continue goes to
    // the loop condition, so closing the outermost container ends the walk without touching what
    // follows it.
    do
    {
        if (FOpen.size() > base)
        {
            const char close = FOpen.back().Close;
            if (close == '}')
            {
                QByteArray key;
                if (!NextMember(key))
                    continue;
            }
            else if (!NextElement())
                continue;
        }
        switch (PeekKind())
        {
        case TKind::jkObject:
            BeginObject();
            break;
        case TKind::jkArray:
            BeginArray();
            break;
        case TKind::jkString:
            SkipString();
            break;
        case TKind::jkNumber:
            SkipNumber();
            break;
        case TKind::jkTrue:
            SkipLiteral("true");
            break;
        case TKind::jkFalse:
            SkipLiteral("false");
            break;
        case TKind::jkNull:
            SkipLiteral("null");
            break;
        }
    } while (FOpen.size() > base);
}

void TJsonReader::ExpectEnd()
{
    SkipWhitespace();
    // Tested before leftover text, so a container still open is what gets reported even when more
    // bytes follow.
    if (!FOpen.empty())
        Fail(FOpen.back().Close == '}' ? "unterminated object" : "unterminated array");
    if (FPos != FEnd)
        Fail("garbage at the end of the document");
}

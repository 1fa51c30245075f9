// The JSON pull reader and the values built from it: whatever the bytes, the document reader accepts exactly the
// documents the pull reader skips as one value (a value nested past the depth limit aside, which is refused as
// such), and what both the builder and Qt's parser read is the same value. Every JSON input of the program goes
// through this reader; the formats' own targets check what each builds from it.
#include "Serializers.JsonDocument.h"
#include "Serializers.JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// Whether the pull reader takes the text as one value and nothing more.
bool Skips(QByteArrayView text)
{
    try
    {
        TJsonReader reader(text);
        reader.SkipValue();
        reader.ExpectEnd();
        return true;
    }
    catch (const EJsonSyntaxError&)
    {
        return false;
    }
}

// Whether a number in the value is an infinity (the depth is small: the document reader's limit).
bool HasInfinity(const QJsonValue& value)
{
    if (value.isDouble())
        return std::isinf(value.toDouble());
    if (value.isArray())
    {
        for (const QJsonValue element : value.toArray())
            if (HasInfinity(element))
                return true;
    }
    else if (value.isObject())
    {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (HasInfinity(it.value()))
                return true;
    }
    return false;
}

// Whether two values read the same. Inside an array or an object Qt keeps a whole number written with a fraction
// or an exponent as a double, while a value made from a double holds it as an integer; such containers compare
// unequal though every number in them reads the same, so numbers are compared by what they read as.
bool Same(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble() && a.toInteger() == b.toInteger();
    if (a.type() != b.type())
        return false;
    if (a.isArray())
    {
        const QJsonArray left = a.toArray();
        const QJsonArray right = b.toArray();
        if (left.size() != right.size())
            return false;
        for (qsizetype i = 0; i < left.size(); ++i)
            if (!Same(left.at(i), right.at(i)))
                return false;
        return true;
    }
    if (a.isObject())
    {
        const QJsonObject left = a.toObject();
        const QJsonObject right = b.toObject();
        if (left.keys() != right.keys())
            return false;
        for (auto it = left.begin(); it != left.end(); ++it)
            if (!Same(it.value(), right.value(it.key())))
                return false;
        return true;
    }
    return a == b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool valid = QByteArrayView(bytes).isValidUtf8();
    QJsonValue built;
    try
    {
        // A small limit, so that inputs of a fuzzer's size reach it.
        built = ParseJsonDocument(bytes, 8);
    }
    catch (const EJsonSyntaxError& e)
    {
        // Refused: no UTF-8, no JSON (which the pull reader refuses too), or too deep (found before any fault that
        // comes after it).
        if (valid && e.Reason() != QStringLiteral("too deeply nested") && Skips(bytes))
            abort();
        if (!valid && e.Reason() != QStringLiteral("illegal UTF8 string"))
            abort();
        return 0;
    }
    if (!valid || !Skips(bytes))
        abort();
    // Qt's parser keeps a name's leading U+FEFF inside its objects but drops it from the names it hands out, and it
    // refuses numbers past the range of a double: values with either are not compared.
    if (bytes.contains("\xEF\xBB\xBF") || HasInfinity(built))
        return 0;
    QJsonParseError error{};
    const QJsonDocument whole = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error == QJsonParseError::NoError && whole.array().size() == 1 && !Same(whole.array().at(0), built))
        abort();
    return 0;
}

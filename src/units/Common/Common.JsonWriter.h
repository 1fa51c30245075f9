// An ordered JSON value for writing: members keep their insertion order and a key may repeat,
// which QJsonObject (sorted, unique keys) cannot do. Read JSON with TJsonReader or ParseJsonDocument (Serializers).
#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TJsonValue
{
public:
    enum class TType
    {
        jtNull,
        jtBool,
        jtNumber,
        jtInteger,
        jtString,
        jtArray,
        jtObject
    };

    TJsonValue() = default;
    TJsonValue(bool v) : FType(TType::jtBool), FBool(v) {}
    TJsonValue(int v) : FType(TType::jtInteger), FInteger(v) {}
    TJsonValue(int64_t v) : FType(TType::jtInteger), FInteger(v) {}
    TJsonValue(uint32_t v) : FType(TType::jtInteger), FInteger(v) {}
    TJsonValue(double v) : FType(TType::jtNumber), FNumber(v) {}
    TJsonValue(const QString& v) : FType(TType::jtString), FString(v) {}
    TJsonValue(const char* v) : FType(TType::jtString), FString(QString::fromUtf8(v)) {}

    static TJsonValue Object() { return TJsonValue(TType::jtObject); }
    static TJsonValue Array() { return TJsonValue(TType::jtArray); }

    TType Type() const { return FType; }
    bool Bool() const { return FBool; }
    int64_t Integer() const { return FInteger; }
    double Number() const { return FNumber; }
    const QString& String() const { return FString; }
    // Object: appends a member (a repeated key is appended again). Returns the new member's value.
    TJsonValue& Add(const QString& key, TJsonValue value);
    // Array: appends an element.
    TJsonValue& Append(TJsonValue value);

    const std::vector<std::pair<QString, TJsonValue>>& Members() const { return FMembers; }
    const std::vector<TJsonValue>& Elements() const { return FElements; }

private:
    explicit TJsonValue(TType type) : FType(type) {}

    TType FType = TType::jtNull;
    bool FBool = false;
    int64_t FInteger = 0;
    double FNumber = 0;
    QString FString;
    std::vector<std::pair<QString, TJsonValue>> FMembers;
    std::vector<TJsonValue> FElements;
};

struct TJsonWriteOptions
{
    int IndentWidth = 0;           // 0: compact, no blanks at all
    bool EscapeNonAscii = false;   // write characters above LastPlainChar as \uXXXX
    char16_t LastPlainChar = 0x7E; // with EscapeNonAscii: the highest character written as it is
    bool UpperCaseHex = false;     // \uXXXX with upper-case hexadecimal digits
    bool EscapeSlash = false;      // write "/" as "\/"
    bool SpaceAfterColon = true;   // only when indenting: "key": value
};

QString JsonToString(const TJsonValue& value, const TJsonWriteOptions& options = {});
QString JsonQuote(const QString& text, const TJsonWriteOptions& options = {});

// The program's format routine: "%" [index ":"] ["-"] [width] ["." precision] type, with the
// types d u x e f g n m p s and "%%". A format that does not fit its arguments throws EFormatError.
// Formats may come from language files, so every index is checked at both ends and widths and
// precisions (written or taken from an argument with "*") are capped at MaxFormatWidth.
#pragma once

#include "Common.Exception.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>

KORVANE_DECLARE_EXCEPTION(EFormatError, Exception)

// One argument of Format: an integer, a floating-point number, a text or a pointer.
class TFormatArg
{
public:
    enum class TKind
    {
        fkSigned,
        fkUnsigned,
        fkFloat,
        fkString,
        fkPointer
    };

    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>, int> = 0>
    TFormatArg(T v) : FKind(TKind::fkSigned), FSigned(v), FBits(int(sizeof(T) * 8))
    {
    }
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>, int> = 0>
    TFormatArg(T v) : FKind(TKind::fkUnsigned), FUnsigned(v), FBits(int(sizeof(T) * 8))
    {
    }
    template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    TFormatArg(T v) : TFormatArg(static_cast<std::underlying_type_t<T>>(v))
    {
    }
    TFormatArg(bool v) : FKind(TKind::fkSigned), FSigned(v ? 1 : 0) {}
    TFormatArg(double v) : FKind(TKind::fkFloat), FFloat(v) {}
    TFormatArg(float v) : FKind(TKind::fkFloat), FFloat(v) {}
    TFormatArg(const QString& v) : FKind(TKind::fkString), FString(v) {}
    TFormatArg(const char* v) : FKind(TKind::fkString), FString(QString::fromUtf8(v)) {}
    TFormatArg(const char16_t* v) : FKind(TKind::fkString), FString(QString::fromUtf16(v)) {}
    TFormatArg(QChar v) : FKind(TKind::fkString), FString(v) {}
    TFormatArg(const void* v) : FKind(TKind::fkPointer), FUnsigned(reinterpret_cast<uintptr_t>(v)) {}

    TKind Kind() const { return FKind; }
    int64_t Signed() const { return FSigned; }
    uint64_t Unsigned() const { return FUnsigned; }
    double Float() const { return FFloat; }
    const QString& String() const { return FString; }
    int Bits() const { return FBits; } // width of the original integer type

private:
    TKind FKind;
    int64_t FSigned = 0;
    uint64_t FUnsigned = 0;
    double FFloat = 0;
    QString FString;
    int FBits = 64;
};

using TFormatArgs = QList<TFormatArg>;

// The separators Format uses for numbers; by default those of the user's locale.
struct TFormatSettings
{
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QString CurrencySymbol = QStringLiteral("$");
    bool CurrencySymbolFirst = true;
    int CurrencyDecimals = 2;

    static TFormatSettings Invariant();  // '.', ',' and "$": files and reports that fix en-US
    static TFormatSettings FromLocale(); // the current default QLocale
    // FromLocale, made again only when the default QLocale has changed since the last call on this
    // thread (QLocale::setDefault), so that Format without settings costs no locale look-ups.
    static const TFormatSettings& CurrentLocale();
};

constexpr int MaxFormatWidth = 4096;

// Without settings: TFormatSettings::CurrentLocale().
QString Format(const QString& format, const TFormatArgs& args);
QString Format(const QString& format, std::initializer_list<TFormatArg> args);
QString Format(const TFormatSettings& settings, const QString& format, const TFormatArgs& args);
// For texts that must never fail, such as log records and the messages of errors being raised: a
// format that does not fit its arguments gives the format itself, unfilled.
QString FormatOrTemplate(const QString& format, const TFormatArgs& args) noexcept;

// How a format uses its arguments, for checking one format against another (a translation against
// its English text): for each argument index the kind of value its directives take. An argument read
// by "*" is a width (a width or precision, never negative), also when a directive formats it as an
// integer too. Empty optional when the format is not valid, reads an argument as two kinds, or takes
// an argument index from an argument ("%*:d"), so that what it reads cannot be known without the
// arguments.
enum class TFormatArgClass
{
    facInteger,
    facWidth,
    facFloat,
    facString,
    facPointer
};
std::optional<QMap<int, TFormatArgClass>> FormatArgumentClasses(const QString& format);

// Decimal digits of a double rounded half away from zero to `decimals` places ("%.Nf" without
// binary tie artefacts: 1.25 gives "1.3" with one place). Uses '.' and no grouping.
QString FormatFixedHalfUp(double value, int decimals);

#include "Common.Format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace CommonFormat
{

// A finite double as decimal digits: value = 0.d1d2d3... x 10^Exponent (Digits empty for zero).
struct TDecimal
{
    bool Negative = false;
    QString Digits;
    int Exponent = 0;

    static TDecimal FromDouble(double value)
    {
        TDecimal d;
        d.Negative = std::signbit(value);
        if (value == 0)
            return d;
        // Shortest round-trip digits, so that ties are decided on the decimal text the user sees.
        const QString text = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
        const qsizetype ePos = text.indexOf(u'e');
        QString mantissa = text.left(ePos);
        mantissa.remove(u'.');
        d.Digits = mantissa;
        d.Exponent = text.mid(ePos + 1).toInt() + 1;
        d.StripTrailingZeros();
        return d;
    }

    void StripTrailingZeros()
    {
        while (!Digits.isEmpty() && Digits.back() == u'0')
            Digits.chop(1);
        if (Digits.isEmpty())
            Exponent = 0;
    }

    // Keeps `keep` leading digits, rounding half away from zero.
    void RoundToDigits(int keep)
    {
        if (keep >= Digits.size())
            return;
        if (keep < 0)
        {
            Digits.clear();
            Exponent = 0;
            return;
        }
        const bool up = Digits.at(keep) >= u'5';
        Digits.truncate(keep);
        if (up)
        {
            int i = keep - 1;
            while (i >= 0 && Digits.at(i) == u'9')
            {
                Digits[i] = u'0';
                --i;
            }
            if (i >= 0)
                Digits[i] = QChar(Digits.at(i).unicode() + 1);
            else
            {
                Digits.prepend(u'1');
                ++Exponent;
            }
        }
        StripTrailingZeros();
    }

    QChar DigitAt(int i) const { return (i >= 0 && i < Digits.size()) ? Digits.at(i) : u'0'; }
    bool IsZero() const { return Digits.isEmpty(); }
};

QString GroupThousands(const QString& integer, QChar separator)
{
    if (separator.isNull())
        return integer;
    QString out;
    const qsizetype n = integer.size();
    for (qsizetype i = 0; i < n; ++i)
    {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += integer.at(i);
    }
    return out;
}

// Fixed notation of the magnitude with `decimals` places (no sign).
QString FixedMagnitude(TDecimal d, int decimals, QChar decimalSep, QChar thousandSep)
{
    d.RoundToDigits(d.Exponent + decimals);
    QString integer;
    if (d.Exponent <= 0)
        integer = QStringLiteral("0");
    else
        for (int i = 0; i < d.Exponent; ++i)
            integer += d.DigitAt(i);
    integer = GroupThousands(integer, thousandSep);
    if (decimals <= 0)
        return integer;
    QString fraction;
    for (int i = 0; i < decimals; ++i)
        fraction += d.DigitAt(d.Exponent + i);
    return integer + decimalSep + fraction;
}

QString ExponentText(int exponent, int minDigits, bool plusSign)
{
    QString digits = QString::number(std::abs(exponent));
    while (digits.size() < minDigits)
        digits.prepend(u'0');
    if (exponent < 0)
        return u'-' + digits;
    return plusSign ? u'+' + digits : digits;
}

QString ScientificMagnitude(TDecimal d, int precision, QChar decimalSep)
{
    precision = std::clamp(precision, 1, 18);
    d.RoundToDigits(precision);
    QString mantissa = d.DigitAt(0);
    mantissa += decimalSep;
    for (int i = 1; i < precision; ++i)
        mantissa += d.DigitAt(i);
    return mantissa + u'E' + ExponentText(d.IsZero() ? 0 : d.Exponent - 1, 3, true);
}

QString GeneralMagnitude(TDecimal d, int precision, QChar decimalSep)
{
    precision = std::clamp(precision, 1, 18);
    d.RoundToDigits(precision);
    if (d.IsZero())
        return QStringLiteral("0");
    if (d.Exponent > precision || d.Exponent < -4)
    {
        QString mantissa = d.DigitAt(0);
        if (d.Digits.size() > 1)
            mantissa += decimalSep + d.Digits.mid(1);
        return mantissa + u'E' + ExponentText(d.Exponent - 1, 3, true);
    }
    const int decimals = std::max<int>(0, int(d.Digits.size()) - d.Exponent);
    return FixedMagnitude(d, decimals, decimalSep, QChar());
}

QString HexDigits(uint64_t value, int precision)
{
    QString text = QString::number(value, 16).toUpper();
    while (text.size() < precision)
        text.prepend(u'0');
    return text;
}

QString ZeroPad(QString digits, int precision)
{
    while (digits.size() < precision)
        digits.prepend(u'0');
    return digits;
}

[[noreturn]] void InvalidFormat(const QString& format)
{
    throw EFormatError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

[[noreturn]] void MissingArgument(const QString& format)
{
    throw EFormatError(QStringLiteral("No argument for format '%1'").arg(format));
}

bool IsInteger(const TFormatArg& a)
{
    return a.Kind() == TFormatArg::TKind::fkSigned || a.Kind() == TFormatArg::TKind::fkUnsigned;
}

// The argument's bits as an unsigned number, in the width of its original type (-1 as int is FFFFFFFF).
uint64_t UnsignedBits(const TFormatArg& a)
{
    if (a.Kind() == TFormatArg::TKind::fkUnsigned || a.Kind() == TFormatArg::TKind::fkPointer)
        return a.Unsigned();
    const uint64_t bits = static_cast<uint64_t>(a.Signed());
    return a.Bits() >= 64 ? bits : bits & ((uint64_t(1) << a.Bits()) - 1);
}

} // namespace CommonFormat

using namespace CommonFormat;

TFormatSettings TFormatSettings::Invariant()
{
    return TFormatSettings{};
}

TFormatSettings TFormatSettings::FromLocale()
{
    const QLocale locale;
    TFormatSettings s;
    s.DecimalSeparator = locale.decimalPoint().isEmpty() ? u'.' : locale.decimalPoint().at(0);
    s.ThousandSeparator = locale.groupSeparator().isEmpty() ? QChar() : locale.groupSeparator().at(0);
    s.CurrencySymbol = locale.currencySymbol();
    const QString sample = locale.toCurrencyString(1.0);
    s.CurrencySymbolFirst = sample.startsWith(s.CurrencySymbol);
    return s;
}

QString Format(const QString& format, const TFormatArgs& args)
{
    return Format(TFormatSettings::FromLocale(), format, args);
}

QString Format(const QString& format, std::initializer_list<TFormatArg> args)
{
    return Format(TFormatSettings::FromLocale(), format, TFormatArgs(args));
}

QString FormatFixedHalfUp(double value, int decimals)
{
    TDecimal d = TDecimal::FromDouble(value);
    QString text = FixedMagnitude(d, decimals, u'.', QChar());
    d.RoundToDigits(d.Exponent + decimals);
    return (d.Negative && !d.IsZero()) ? u'-' + text : text;
}

QString Format(const TFormatSettings& settings, const QString& format, const TFormatArgs& args)
{
    QString out;
    out.reserve(format.size() + 16);
    qsizetype argIndex = 0;
    const qsizetype n = format.size();
    qsizetype i = 0;

    auto readNumber = [&](int& value) -> bool {
        if (i < n && format.at(i) == u'*')
        {
            if (argIndex >= args.size())
                MissingArgument(format);
            if (!IsInteger(args.at(argIndex)))
                InvalidFormat(format);
            value = int(args.at(argIndex++).Signed());
            ++i;
            return true;
        }
        bool any = false;
        value = 0;
        while (i < n && format.at(i).isDigit() && format.at(i).unicode() < 128)
        {
            value = value * 10 + (format.at(i).unicode() - '0');
            if (value > 100000)
                InvalidFormat(format);
            ++i;
            any = true;
        }
        return any;
    };

    while (i < n)
    {
        const QChar c = format.at(i++);
        if (c != u'%')
        {
            out += c;
            continue;
        }
        if (i >= n)
            InvalidFormat(format);
        if (format.at(i) == u'%')
        {
            out += u'%';
            ++i;
            continue;
        }

        int number = 0;
        bool hasNumber = readNumber(number);
        if (hasNumber && i < n && format.at(i) == u':')
        {
            argIndex = number;
            ++i;
            hasNumber = false;
        }
        bool leftJustify = false;
        if (i < n && format.at(i) == u'-')
        {
            leftJustify = true;
            ++i;
        }
        int width = 0;
        if (!hasNumber)
            hasNumber = readNumber(width);
        else
            width = number;
        int precision = -1;
        if (i < n && format.at(i) == u'.')
        {
            ++i;
            if (!readNumber(precision))
                precision = 0;
        }
        if (i >= n)
            InvalidFormat(format);
        const char16_t type = QChar(format.at(i++)).toLower().unicode();
        if (argIndex >= args.size())
            MissingArgument(format);
        const TFormatArg& arg = args.at(argIndex++);

        QString text;
        switch (type)
        {
        case u'd':
            if (!IsInteger(arg))
                InvalidFormat(format);
            if (arg.Kind() == TFormatArg::TKind::fkUnsigned)
                text = ZeroPad(QString::number(arg.Unsigned()), precision);
            else
            {
                const int64_t v = arg.Signed();
                const uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
                text = ZeroPad(QString::number(magnitude), precision);
                if (v < 0)
                    text.prepend(u'-');
            }
            break;
        case u'u':
            if (!IsInteger(arg))
                InvalidFormat(format);
            text = ZeroPad(QString::number(UnsignedBits(arg)), precision);
            break;
        case u'x':
            if (!IsInteger(arg))
                InvalidFormat(format);
            text = HexDigits(UnsignedBits(arg), precision);
            break;
        case u'p':
            if (arg.Kind() != TFormatArg::TKind::fkPointer && !IsInteger(arg))
                InvalidFormat(format);
            text = HexDigits(UnsignedBits(arg), 16);
            break;
        case u's':
            if (arg.Kind() != TFormatArg::TKind::fkString)
                InvalidFormat(format);
            text = precision >= 0 ? arg.String().left(precision) : arg.String();
            break;
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm':
        {
            if (arg.Kind() != TFormatArg::TKind::fkFloat)
                InvalidFormat(format);
            const double v = arg.Float();
            if (std::isnan(v))
            {
                text = QStringLiteral("NAN");
                break;
            }
            if (std::isinf(v))
            {
                text = v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
                break;
            }
            TDecimal d = TDecimal::FromDouble(v);
            QString magnitude;
            TDecimal rounded = d;
            if (type == u'e')
            {
                const int p = precision < 0 ? 15 : precision;
                magnitude = ScientificMagnitude(d, p, settings.DecimalSeparator);
                rounded.RoundToDigits(std::clamp(p, 1, 18));
            }
            else if (type == u'g')
            {
                const int p = precision < 0 ? 15 : precision;
                magnitude = GeneralMagnitude(d, p, settings.DecimalSeparator);
                rounded.RoundToDigits(std::clamp(p, 1, 18));
            }
            else
            {
                const int p = precision < 0 ? (type == u'm' ? settings.CurrencyDecimals : 2) : std::min(precision, 18);
                const QChar group = type == u'f' ? QChar() : settings.ThousandSeparator;
                magnitude = FixedMagnitude(d, p, settings.DecimalSeparator, group);
                rounded.RoundToDigits(rounded.Exponent + p);
            }
            if (type == u'm')
                magnitude = settings.CurrencySymbolFirst ? QString(settings.CurrencySymbol + magnitude)
                                                         : QString(magnitude + u' ' + settings.CurrencySymbol);
            // A value that rounds to zero prints without a sign.
            text = (d.Negative && !rounded.IsZero()) ? u'-' + magnitude : magnitude;
            break;
        }
        default:
            InvalidFormat(format);
        }

        if (text.size() < width)
        {
            const QString pad(width - text.size(), u' ');
            text = leftJustify ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

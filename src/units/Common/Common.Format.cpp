/*
 * Formats text from a template of "%" directives and typed arguments, in the syntax % [index:] [-]
 * [width] [.precision] type. Format drives a TFormatReader, which copies literal text and parses
 * each directive; DirectiveText then turns the argument into text and Format pads it.
 * Floating-point values go through TDecimal, so rounding works on decimal digits and not on the
 * binary value. FormatArgumentClasses runs the same reader without arguments to learn which kind
 * each one must be. Faults are thrown as EFormatError, which FormatOrTemplate answers with the
 * template itself.
 */
#include "Common.Format.h"

#include <QLocale>

#include <optional>

#include <algorithm>
#include <cmath>

namespace CommonFormat
{

// A finite double as decimal digits: value = 0.d1d2d3... x 10^Exponent (Digits empty for zero).
struct TDecimal
{
    // Outside a rounding step Digits neither starts nor ends with a zero, so an empty string is
    // the one form of zero. 1234.5 is "12345" with Exponent 4; 0.05 is "5" with Exponent -1.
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
        // The e notation has one digit before the point and TDecimal none, hence the + 1: 1234.5
        // is "1.2345e+03", giving 4.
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
        // A negative keep comes from a value below a tenth of the last place, such as 0.004 at one
        // decimal (Exponent -2, keep -1); it rounds to zero.
        if (keep < 0)
        {
            Digits.clear();
            Exponent = 0;
            return;
        }
        // The first dropped digit alone decides. A keep of 0 is valid: 0.5 at no decimals drops
        // its 5, keeps nothing and carries into "1" below.
        const bool up = Digits.at(keep) >= u'5';
        Digits.truncate(keep);
        if (up)
        {
            // The carry runs left over nines. If it passes the first digit, a new 1 goes in front
            // and the exponent grows: 9.996 kept to three digits goes from "999" to "1000" with
            // Exponent 2, then is stripped to "1".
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

    // Positions outside Digits read as 0, which supplies both the zero after the point of 0.05 and
    // the last one of 1.50.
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
    // Exponent counts the digits before the point, so this keeps them plus the decimals. It must
    // be read again afterwards, as rounding can raise it: 9.996 at two places ends with Exponent 2
    // and prints 10.00.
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
    precision = std::clamp(precision, 2, 18);
    d.RoundToDigits(precision);
    QString mantissa = d.DigitAt(0);
    mantissa += decimalSep;
    for (int i = 1; i < precision; ++i)
        mantissa += d.DigitAt(i);
    // The mantissa has one digit before the point, so the exponent is one less than TDecimal's;
    // zero has no leading digit and prints E+000.
    return mantissa + u'E' + ExponentText(d.IsZero() ? 0 : d.Exponent - 1, 3, true);
}

QString GeneralMagnitude(TDecimal d, int precision, QChar decimalSep)
{
    precision = std::clamp(precision, 1, 18);
    d.RoundToDigits(precision);
    if (d.IsZero())
        return QStringLiteral("0");
    // Rounding comes before this test, so 999.9 at three digits is 1000 here (Exponent 4) and
    // prints as 1E3. At the lower end 0.00001 (Exponent -4) is still written out.
    if (d.Exponent > precision || d.Exponent < -4)
    {
        QString mantissa = d.DigitAt(0);
        if (d.Digits.size() > 1)
            mantissa += decimalSep + d.Digits.mid(1);
        // The general format writes its exponent bare: 1.23E4, 1E-6.
        return mantissa + u'E' + ExponentText(d.Exponent - 1, 0, false);
    }
    // Just enough places for the digits that remain: 12.5 is "125" with Exponent 2, so one; 100 is
    // "1" with Exponent 3, so none.
    const int decimals = std::max<int>(0, int(d.Digits.size()) - d.Exponent);
    return FixedMagnitude(d, decimals, decimalSep, QChar());
}

QString ZeroPad(const QString& digits, int precision)
{
    return digits.size() < precision ? QString(precision - digits.size(), u'0') + digits : digits;
}

QString HexDigits(uint64_t value, int precision)
{
    return ZeroPad(QString::number(value, 16).toUpper(), precision);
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
    // Sign extension has set the upper bits of a negative int, and the mask takes them off. The
    // 64-bit case is kept apart because shifting a 64-bit value by 64 is undefined.
    return a.Bits() >= 64 ? bits : bits & ((uint64_t(1) << a.Bits()) - 1);
}

// What a "*" stands for.
enum class TStarUse
{
    suIndex,
    suWidth,
    suPrecision
};

// One directive: the argument index it formats and how.
struct TDirective
{
    qsizetype Index = 0;
    bool LeftJustify = false;
    int Width = 0;
    int Precision = -1; // none
    char16_t Type = 0;  // lower case
};

// Reads a format directive by directive. A "*" is answered by Star(use, argument index), which
// checks the argument; the reader only checks the syntax and the caps.
template <typename StarSource> class TFormatReader
{
public:
    TFormatReader(const QString& format, StarSource star) : FFormat(format), FStar(std::move(star)) {}

    // Appends the literal text up to the next directive to out; false when the format has ended.
    bool Next(QString& out, TDirective& directive)
    {
        const qsizetype n = FFormat.size();
        while (FPos < n)
        {
            const QChar c = FFormat.at(FPos++);
            if (c != u'%')
            {
                out += c;
                continue;
            }
            if (FPos >= n)
                InvalidFormat(FFormat);
            if (FFormat.at(FPos) == u'%')
            {
                out += u'%';
                ++FPos;
                continue;
            }
            ReadDirective(directive);
            return true;
        }
        // The text after the last directive is already in out by now, so the caller must keep out
        // even on false.
        return false;
    }

private:
    // Each argument read, by a star or by the directive itself, moves FArgIndex on, and a written
    // index resets it. "%*d" takes argument 0 as the width and argument 1 as the number; "%1:s %s"
    // prints arguments 1 and 2.
    void ReadDirective(TDirective& d)
    {
        d = TDirective();
        // A leading number (or "*") is the argument index when ":" follows, else the width.
        int leading = 0;
        bool hasLeading = false;
        if (At(u'*'))
        {
            ++FPos;
            const TStarUse use = At(u':') ? TStarUse::suIndex : TStarUse::suWidth;
            leading = CheckedNumber(FStar(use, FArgIndex++));
            hasLeading = true;
        }
        else
            hasLeading = ReadDigits(leading);
        if (hasLeading && At(u':'))
        {
            ++FPos;
            FArgIndex = leading;
            // The leading number is used up as the index, so a width may still follow, as in
            // "%1:-8s".
            hasLeading = false;
        }
        if (At(u'-'))
        {
            d.LeftJustify = true;
            ++FPos;
        }
        if (hasLeading)
            d.Width = leading;
        else
            ReadNumberOrStar(d.Width, TStarUse::suWidth);
        if (At(u'.'))
        {
            ++FPos;
            // A point without a number means precision 0, which differs from -1 for none: "%.s"
            // prints nothing.
            if (!ReadNumberOrStar(d.Precision, TStarUse::suPrecision))
                d.Precision = 0;
        }
        if (FPos >= FFormat.size())
            InvalidFormat(FFormat);
        d.Type = QChar(FFormat.at(FPos++)).toLower().unicode();
        d.Index = FArgIndex++;
    }

    bool At(char16_t c) const { return FPos < FFormat.size() && FFormat.at(FPos) == c; }

    // Decimal digits, at most MaxFormatWidth.
    bool ReadDigits(int& value)
    {
        bool any = false;
        value = 0;
        while (FPos < FFormat.size() && FFormat.at(FPos).unicode() >= u'0' && FFormat.at(FPos).unicode() <= u'9')
        {
            value = value * 10 + (FFormat.at(FPos).unicode() - u'0');
            // Checked at each digit, so a long run of digits is refused before the value can grow
            // on.
            if (value > MaxFormatWidth)
                InvalidFormat(FFormat);
            ++FPos;
            any = true;
        }
        return any;
    }

    bool ReadNumberOrStar(int& value, TStarUse use)
    {
        if (At(u'*'))
        {
            ++FPos;
            value = CheckedNumber(FStar(use, FArgIndex++));
            return true;
        }
        return ReadDigits(value);
    }

    // An index, width or precision taken from an argument: the same bounds as a written one.
    int CheckedNumber(int64_t value) const
    {
        // Compared while still 64 bits wide; narrowing first could turn a large value into a small
        // one.
        if (value < 0 || value > MaxFormatWidth)
            InvalidFormat(FFormat);
        return int(value);
    }

    // Only a reference is kept, so the format string must outlive the reader.
    const QString& FFormat;
    StarSource FStar;
    qsizetype FPos = 0;
    qsizetype FArgIndex = 0;
};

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

const TFormatSettings& TFormatSettings::CurrentLocale()
{
    // One cache per thread, so the hot path takes no lock; comparing two QLocale objects compares
    // two pointers and the number options.
    struct TCache
    {
        std::optional<QLocale> Locale;
        TFormatSettings Settings;
    };
    // The returned reference points into this thread's cache; a call after a change of the default
    // locale overwrites it in place.
    thread_local TCache cache;
    const QLocale current;
    if (!cache.Locale || *cache.Locale != current)
    {
        // Settings come first: if FromLocale throws, cache.Locale stays as it was and the next
        // call tries again.
        cache.Settings = FromLocale();
        cache.Locale = current;
    }
    return cache.Settings;
}

QString Format(const QString& format, const TFormatArgs& args)
{
    return Format(TFormatSettings::CurrentLocale(), format, args);
}

QString Format(const QString& format, std::initializer_list<TFormatArg> args)
{
    return Format(TFormatSettings::CurrentLocale(), format, TFormatArgs(args));
}

QString FormatOrTemplate(const QString& format, const TFormatArgs& args) noexcept
{
    // The function is noexcept, so everything must be caught here; an escaping exception would end
    // the program.
    try
    {
        return Format(format, args);
    }
    catch (...)
    {
        return format;
    }
}

QString FormatFixedHalfUp(double value, int decimals)
{
    // Ties are judged on the decimal text: 1.005 at two places gives 1.01, although the stored
    // binary value lies just below it.
    TDecimal d = TDecimal::FromDouble(value);
    QString text = FixedMagnitude(d, decimals, u'.', QChar());
    // FixedMagnitude rounded its own copy, so d is rounded again to see whether anything is left
    // to carry a sign: -0.004 at two places gives 0.00, -0.005 gives -0.01.
    d.RoundToDigits(d.Exponent + decimals);
    return (d.Negative && !d.IsZero()) ? u'-' + text : text;
}

namespace CommonFormat
{
QString FloatText(const TFormatSettings& settings, const TDirective& d, double v)
{
    // NaN and infinities have no decimal digits, so they must leave before FromDouble.
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const TDecimal decimal = TDecimal::FromDouble(v);
    QString magnitude;
    // This copy goes through the same rounding as the magnitude, only to learn whether it ends as
    // zero. In each branch both must be given the same number of digits or places.
    TDecimal rounded = decimal;
    if (d.Type == u'e')
    {
        // The precision counts every digit of the mantissa, two at least: "%.1e" of 12 is 1.2E+001.
        const int digits = std::clamp(d.Precision < 0 ? 15 : d.Precision, 2, 18);
        magnitude = ScientificMagnitude(decimal, digits, settings.DecimalSeparator);
        rounded.RoundToDigits(digits);
    }
    else if (d.Type == u'g')
    {
        const int digits = std::clamp(d.Precision < 0 ? 15 : d.Precision, 1, 18);
        magnitude = GeneralMagnitude(decimal, digits, settings.DecimalSeparator);
        rounded.RoundToDigits(digits);
    }
    else
    {
        const int places =
            d.Precision < 0 ? (d.Type == u'm' ? settings.CurrencyDecimals : 2) : std::min(d.Precision, 18);
        const QChar group = d.Type == u'f' ? QChar() : settings.ThousandSeparator;
        magnitude = FixedMagnitude(decimal, places, settings.DecimalSeparator, group);
        rounded.RoundToDigits(rounded.Exponent + places);
    }
    // The symbol goes on before the sign, so with "$" first, -5 at two places reads -$5.00.
    if (d.Type == u'm')
        magnitude = settings.CurrencySymbolFirst ? QString(settings.CurrencySymbol + magnitude)
                                                 : QString(magnitude + u' ' + settings.CurrencySymbol);
    // A value that rounds to zero prints without a sign.
    return (decimal.Negative && !rounded.IsZero()) ? u'-' + magnitude : magnitude;
}

// The text of one directive without its padding.
QString DirectiveText(const TFormatSettings& settings, const QString& format, const TDirective& d,
                      const TFormatArg& arg)
{
    switch (d.Type)
    {
    case u'd':
        if (!IsInteger(arg))
            InvalidFormat(format);
        if (arg.Kind() == TFormatArg::TKind::fkUnsigned)
            return ZeroPad(QString::number(arg.Unsigned()), d.Precision);
        else
        {
            const int64_t v = arg.Signed();
            // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude int64_t
            // cannot hold. The sign is added after the padding, so "%.4d" of -5 is -0005.
            const uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            const QString digits = ZeroPad(QString::number(magnitude), d.Precision);
            return v < 0 ? u'-' + digits : digits;
        }
    case u'u':
        if (!IsInteger(arg))
            InvalidFormat(format);
        return ZeroPad(QString::number(UnsignedBits(arg)), d.Precision);
    case u'x':
        if (!IsInteger(arg))
            InvalidFormat(format);
        return HexDigits(UnsignedBits(arg), d.Precision);
    case u'p':
        if (arg.Kind() != TFormatArg::TKind::fkPointer && !IsInteger(arg))
            InvalidFormat(format);
        return HexDigits(UnsignedBits(arg), 16);
    case u's':
        if (arg.Kind() != TFormatArg::TKind::fkString)
            InvalidFormat(format);
        // For strings the precision is a maximum length: "%.2s" of "abc" gives "ab".
        return d.Precision >= 0 ? arg.String().left(d.Precision) : arg.String();
    case u'e':
    case u'f':
    case u'g':
    case u'n':
    case u'm':
        if (arg.Kind() != TFormatArg::TKind::fkFloat)
            InvalidFormat(format);
        return FloatText(settings, d, arg.Float());
    default:
        InvalidFormat(format);
    }
}

// The value of an integer argument as a signed number; unsigned values beyond its range saturate.
int64_t IntegerValue(const TFormatArg& arg)
{
    if (arg.Kind() == TFormatArg::TKind::fkUnsigned)
        return arg.Unsigned() > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(arg.Unsigned());
    return arg.Signed();
}

TFormatArgClass ClassOfType(const QString& format, char16_t type)
{
    // The letters must match those in DirectiveText, or a template could pass
    // FormatArgumentClasses and still fail in Format. For p, DirectiveText takes integers as well
    // as pointers.
    switch (type)
    {
    case u'd':
    case u'u':
    case u'x':
        return TFormatArgClass::facInteger;
    case u'e':
    case u'f':
    case u'g':
    case u'n':
    case u'm':
        return TFormatArgClass::facFloat;
    case u's':
        return TFormatArgClass::facString;
    case u'p':
        return TFormatArgClass::facPointer;
    default:
        InvalidFormat(format);
    }
}
} // namespace CommonFormat

QString Format(const TFormatSettings& settings, const QString& format, const TFormatArgs& args)
{
    const auto argument = [&](qsizetype index) -> const TFormatArg&
    {
        if (index < 0 || index >= args.size())
            MissingArgument(format);
        return args.at(index);
    };
    const auto star = [&](TStarUse, qsizetype index) -> int64_t
    {
        const TFormatArg& arg = argument(index);
        if (!IsInteger(arg))
            InvalidFormat(format);
        return IntegerValue(arg);
    };
    TFormatReader reader(format, star);
    QString out;
    out.reserve(format.size() + 16);
    TDirective directive;
    while (reader.Next(out, directive))
    {
        const QString text = DirectiveText(settings, format, directive, argument(directive.Index));
        // Width is a minimum: a longer text gives a negative pad and is not cut.
        const qsizetype pad = directive.Width - text.size();
        if (pad > 0 && !directive.LeftJustify)
            out += QString(pad, u' ');
        out += text;
        if (pad > 0 && directive.LeftJustify)
            out += QString(pad, u' ');
    }
    return out;
}

std::optional<QMap<int, TFormatArgClass>> FormatArgumentClasses(const QString& format)
{
    QMap<int, TFormatArgClass> classes;
    bool conflict = false;
    const auto use = [&](qsizetype index, TFormatArgClass kind)
    {
        // The first use of an argument fixes its class. Integer and width together become width,
        // in either order, since a width is an integer with a limited range. Another mix, as in
        // "%0:d %0:s", is a conflict.
        const auto found = classes.constFind(int(index));
        if (found == classes.constEnd() || found.value() == kind)
            classes.insert(int(index), kind);
        else if ((found.value() == TFormatArgClass::facInteger && kind == TFormatArgClass::facWidth) ||
                 (found.value() == TFormatArgClass::facWidth && kind == TFormatArgClass::facInteger))
            classes.insert(int(index), TFormatArgClass::facWidth);
        else
            conflict = true;
    };
    const auto star = [&](TStarUse starUse, qsizetype index) -> int64_t
    {
        // Which argument such a star picks is known only once values are given, so the template
        // gets no answer.
        if (starUse == TStarUse::suIndex)
            throw EFormatError(QStringLiteral("An argument index taken from an argument"));
        use(index, TFormatArgClass::facWidth);
        // 0 passes the reader's bounds check, so parsing goes on without a real value.
        return 0;
    };
    try
    {
        TFormatReader reader(format, star);
        QString literal;
        TDirective directive;
        while (reader.Next(literal, directive))
            use(directive.Index, ClassOfType(format, directive.Type));
    }
    catch (const EFormatError&)
    {
        return std::nullopt;
    }
    if (conflict)
        return std::nullopt;
    // A template without directives gives an empty map, not nullopt. "%*d" gives a width at 0 and
    // an integer at 1; arguments the template skips have no entry.
    return classes;
}

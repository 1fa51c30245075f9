/*
 * Turns a tree of JSON values into text, with members in the order they were added. Add and Append
 * build the tree; JsonToString then starts Write at depth 0, which recurses through arrays and
 * objects and appends to one shared string. JsonQuote makes both string values and member names,
 * so the same escape options reach both.
 */
#include "Common.JsonWriter.h"

#include <QLocale>

#include <cmath>

// Adding a member makes the value an object whatever it was before; elements appended earlier stay
// in FElements, but Write no longer looks at them. The returned reference lasts until the next
// Add, which may move the members.
TJsonValue& TJsonValue::Add(const QString& key, TJsonValue value)
{
    FType = TType::jtObject;
    FMembers.emplace_back(key, std::move(value));
    return FMembers.back().second;
}

// The counterpart of Add: the value becomes an array, and the next Append may move the element
// returned here.
TJsonValue& TJsonValue::Append(TJsonValue value)
{
    FType = TType::jtArray;
    FElements.push_back(std::move(value));
    return FElements.back();
}

namespace CommonJsonWriter
{
// A character a JSON reader would lose or alter when written as it is: a lone surrogate (it cannot be
// encoded as UTF-8), a byte-order mark (readers drop it) and the non-characters U+FFFE and U+FFFF.
bool MustEscape(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    // A high surrogate must stand directly before a low one, and a low one directly after a high
    // one. In D83D DE00 neither half needs an escape; D83D at the end of the text does.
    if (QChar::isHighSurrogate(c))
        return i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(c))
        return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
    return c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}
} // namespace CommonJsonWriter

QString JsonQuote(const QString& text, const TJsonWriteOptions& options)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar ch = text[i];
        const char16_t c = ch.unicode();
        switch (c)
        {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'/':
            out += options.EscapeSlash ? QStringLiteral("\\/") : QStringLiteral("/");
            break;
        default:
            if (c < 0x20 || (options.EscapeNonAscii && c > options.LastPlainChar) ||
                CommonJsonWriter::MustEscape(text, i))
            {
                const QString hex = QStringLiteral("%1").arg(int(c), 4, 16, QChar(u'0'));
                out += QStringLiteral("\\u") + (options.UpperCaseHex ? hex.toUpper() : hex);
            }
            else
                out += ch;
        }
    }
    out += u'"';
    return out;
}

namespace CommonJsonWriter
{
QString NumberText(double v)
{
    // JSON has no NaN or infinity, so these become null.
    if (!std::isfinite(v))
        return QStringLiteral("null");
    // Whole numbers below 1e15 go through an integer, so 3.0 gives 3 without an exponent; the
    // limit also keeps the cast within int64_t. Other numbers get the shortest digits that read
    // back as the same double.
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<int64_t>(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// depth is the level of the value's own brackets; its contents go one level deeper. With
// IndentWidth 2, the elements of an array at depth 1 start after 4 blanks and its closing bracket
// after 2.
void Write(QString& out, const TJsonValue& value, const TJsonWriteOptions& options, int depth)
{
    const bool indent = options.IndentWidth > 0;
    auto newline = [&](int level)
    {
        if (indent)
        {
            out += u'\n';
            out += QString(level * options.IndentWidth, u' ');
        }
    };
    switch (value.Type())
    {
    case TJsonValue::TType::jtNull:
        out += QStringLiteral("null");
        break;
    case TJsonValue::TType::jtBool:
        out += value.Bool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case TJsonValue::TType::jtInteger:
        out += QString::number(value.Integer());
        break;
    case TJsonValue::TType::jtNumber:
        out += NumberText(value.Number());
        break;
    case TJsonValue::TType::jtString:
        out += JsonQuote(value.String(), options);
        break;
    case TJsonValue::TType::jtArray:
        if (value.Elements().empty())
        {
            out += QStringLiteral("[]");
            break;
        }
        out += u'[';
        for (size_t i = 0; i < value.Elements().size(); ++i)
        {
            if (i > 0)
                out += u',';
            newline(depth + 1);
            Write(out, value.Elements()[i], options, depth + 1);
        }
        newline(depth);
        out += u']';
        break;
    case TJsonValue::TType::jtObject:
        if (value.Members().empty())
        {
            out += QStringLiteral("{}");
            break;
        }
        out += u'{';
        for (size_t i = 0; i < value.Members().size(); ++i)
        {
            if (i > 0)
                out += u',';
            newline(depth + 1);
            out += JsonQuote(value.Members()[i].first, options);
            out += (indent && options.SpaceAfterColon) ? QStringLiteral(": ") : QStringLiteral(":");
            Write(out, value.Members()[i].second, options, depth + 1);
        }
        newline(depth);
        out += u'}';
        break;
    }
}
} // namespace CommonJsonWriter

QString JsonToString(const TJsonValue& value, const TJsonWriteOptions& options)
{
    QString out;
    CommonJsonWriter::Write(out, value, options, 0);
    return out;
}

#include "Common.Report.Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "Common.Defaults.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "LangChanger.Core.h"

namespace CommonReportExport
{
const QString PlaceholderOpen = QStringLiteral("{{");
const QString PlaceholderClose = QStringLiteral("}}");

QString Attr(const char* name, const QString& value)
{
    return u' ' + QLatin1String(name) + QStringLiteral("=\"") + value + u'"';
}

QString Attr(const char* name, int64_t value)
{
    return Attr(name, QString::number(value));
}

bool SectionBitSet(int32_t mask, int index)
{
    return (uint32_t(mask) >> (uint32_t(index) % 32u)) & 1u;
}
} // namespace CommonReportExport

TReportSectionDef TReportSectionDef::Create(const QString& tag, const QString& caption, bool inCompact, bool inStandard)
{
    TReportSectionDef def;
    def.Tag = tag;
    def.Caption = caption;
    def.InCompact = inCompact;
    def.InStandard = inStandard;
    return def;
}

QString HtmlEscape(const QString& text)
{
    qsizetype first = 0;
    while (first < text.size())
    {
        const QChar c = text[first];
        if (c == u'"' || c == u'&' || c == u'<' || c == u'>')
            break;
        ++first;
    }
    if (first == text.size())
        return text;
    QString result;
    result.reserve(text.size() + 16);
    result.append(QStringView(text).left(first));
    for (qsizetype i = first; i < text.size(); ++i)
    {
        const QChar c = text[i];
        switch (c.unicode())
        {
        case u'"':
            result += QLatin1String("&quot;");
            break;
        case u'&':
            result += QLatin1String("&amp;");
            break;
        case u'<':
            result += QLatin1String("&lt;");
            break;
        case u'>':
            result += QLatin1String("&gt;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString JsonEscape(const QString& text)
{
    auto needsEscape = [](QChar c) { return c.unicode() < 32 || c == u'"' || c == u'\\'; };
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString result;
    result.reserve(text.size() + 16);
    for (const QChar c : text)
    {
        switch (c.unicode())
        {
        case u'\b':
            result += QLatin1String("\\b");
            break;
        case u'\t':
            result += QLatin1String("\\t");
            break;
        case u'\n':
            result += QLatin1String("\\n");
            break;
        case u'\f':
            result += QLatin1String("\\f");
            break;
        case u'\r':
            result += QLatin1String("\\r");
            break;
        case u'"':
        case u'\\':
            result += u'\\';
            result += c;
            break;
        default:
            if (c.unicode() < 32)
                result += Format(QStringLiteral("\\u%4.4x"), {int(c.unicode())});
            else
                result += c;
        }
    }
    return result;
}

QString RemoveReportSection(const QString& text, const QString& tag)
{
    const QString open = QStringLiteral("{{#") + tag + CommonReportExport::PlaceholderClose;
    const QString close = QStringLiteral("{{/") + tag + CommonReportExport::PlaceholderClose;
    const qsizetype i = text.indexOf(open);
    if (i < 0)
        return text;
    const qsizetype j = text.indexOf(close);
    if (j <= i)
        return text;
    QString result = text;
    result.remove(i, j + close.size() - i);
    return result;
}

QString KeepReportSection(const QString& text, const QString& tag)
{
    QString result = text;
    result.remove(QStringLiteral("{{#") + tag + CommonReportExport::PlaceholderClose);
    result.remove(QStringLiteral("{{/") + tag + CommonReportExport::PlaceholderClose);
    return result;
}

QStringList SectionTags(const TReportSectionDefs& definitions)
{
    QStringList tags;
    for (const TReportSectionDef& def : definitions)
        tags << def.Tag;
    return tags;
}

QStringList ReportSectionCaptions(const TReportSectionDefs& definitions)
{
    QStringList captions;
    for (const TReportSectionDef& def : definitions)
        captions << def.Caption;
    return captions;
}

std::array<int32_t, 3> SectionPresetMasks(const TReportSectionDefs& definitions)
{
    uint32_t compact = 0;
    uint32_t standard = 0;
    uint32_t all = 0;
    for (int i = 0; i < definitions.size(); ++i)
    {
        const uint32_t bit = 1u << (uint32_t(i) % 32u);
        if (definitions[i].InCompact)
            compact |= bit;
        if (definitions[i].InStandard)
            standard |= bit;
        all |= bit;
    }
    return {int32_t(compact), int32_t(standard), int32_t(all)};
}

QString ReadTemplateFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(Format(TLangChanger::T(QStringLiteral("Couldn't read the report template %s: %s")),
                               {path, file.errorString()}));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

QString LoadReportTemplate(const QString& path, int32_t enabledMask, const QStringList& tags)
{
    if (!QFileInfo::exists(path))
        throw Exception(Format(TLangChanger::T(QStringLiteral("Report template not found: %s")), {path}));
    QString text = ReadTemplateFile(path);
    for (int i = 0; i < tags.size(); ++i)
        text = CommonReportExport::SectionBitSet(enabledMask, i) ? KeepReportSection(text, tags[i])
                                                                 : RemoveReportSection(text, tags[i]);
    return text;
}

QString ReplacePlaceholders(const QString& templateText, const TReportValues& values)
{
    using namespace CommonReportExport;
    QString result;
    result.reserve(templateText.size() * 2);
    qsizetype pos = 0;
    while (true)
    {
        const qsizetype open = templateText.indexOf(PlaceholderOpen, pos);
        const qsizetype close = open < 0 ? -1 : templateText.indexOf(PlaceholderClose, open + 2);
        if (close < 0)
        {
            result.append(QStringView(templateText).mid(pos));
            break;
        }
        result.append(QStringView(templateText).mid(pos, open - pos));
        const QString name = templateText.mid(open + 2, close - open - 2);
        const auto found = values.constFind(name);
        if (found != values.constEnd())
            result.append(found.value());
        else
            result.append(QStringView(templateText).mid(open, close + 2 - open));
        pos = close + 2;
    }
    return result;
}

void SaveReport(const QString& path, const QString& text)
{
    try
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(file.errorString());
        QByteArray bytes("\xEF\xBB\xBF");
        bytes += text.toUtf8();
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw Exception(file.errorString());
    }
    catch (const Exception& e)
    {
        throw Exception(Format(TLangChanger::T(QStringLiteral("Couldn't save the report. %s")), {e.Message()}));
    }
}

QString ReportTemplateDirectory(const QString& kind)
{
    return ExecutableDir() + QStringLiteral("Default/templates/") + kind;
}

QString SvgOpenTag(int width, int height)
{
    using CommonReportExport::Attr;
    return QStringLiteral("<svg") + Attr("viewBox", QStringLiteral("0 0 %1 %2").arg(width).arg(height)) +
           Attr("xmlns", QStringLiteral("http://www.w3.org/2000/svg")) +
           Attr("style", QStringLiteral("width:100%;max-width:%1px;height:auto").arg(width)) + u'>';
}

QString SvgGridLines(int left, int height, int bottom, int width, int maxValue)
{
    using CommonReportExport::Attr;
    QString result;
    for (int i = 0; i <= 4; ++i)
    {
        const int64_t y = 8 + RoundHalfEven(double(height - bottom - 16) * (1.0 - i / 4.0));
        const int64_t label = RoundHalfEven(double(int64_t(maxValue) * i) / 4.0);
        result += QStringLiteral("<line") + Attr("x1", left) + Attr("y1", y) + Attr("x2", width - 4) + Attr("y2", y) +
                  Attr("stroke", QStringLiteral("#e2e8f0")) + Attr("stroke-width", QStringLiteral("0.5")) +
                  QStringLiteral("/>");
        result += QStringLiteral("<text") + Attr("x", left - 4) + Attr("y", y + 3) +
                  Attr("text-anchor", QStringLiteral("end")) + Attr("font-size", QStringLiteral("9")) +
                  Attr("fill", QStringLiteral("#94a3b8")) + u'>' + QString::number(label) + QStringLiteral("</text>");
    }
    return result;
}

QString SvgBarChart(const QStringList& labels, const QList<int>& values, const QString& color, int width, int height,
                    bool rotateLabels)
{
    using CommonReportExport::Attr;
    const int n = int(values.size());
    if (n == 0)
        return {};
    const int left = 36;
    const int bottom = rotateLabels ? 36 : 28;
    const int max = std::max(1, *std::max_element(values.begin(), values.end()));
    const int stepWidth = (width - left - 8) / n;
    const int barWidth = std::max(2, stepWidth - 2);
    const int labelStep = n > 24 ? std::max(1, n / 12) : 1;
    // The colour comes from the writer, but it lands inside an attribute: keep it from closing one.
    const QString fill = HtmlEscape(color);

    QString result = SvgOpenTag(width, height) + SvgGridLines(left, height, bottom, width, max);
    for (int j = 0; j < n; ++j)
    {
        const int x = stepWidth * j + left + 1;
        const int value = values[j];
        const QString label = HtmlEscape(j < labels.size() ? labels[j] : QString());
        if (value == -1)
        {
            result += QStringLiteral("<rect") + Attr("x", x) + Attr("y", height - bottom - 8) +
                      Attr("width", barWidth) + Attr("height", 8) + Attr("fill", QStringLiteral("none")) +
                      Attr("stroke", QStringLiteral("#94a3b8")) + Attr("stroke-width", QStringLiteral("1")) +
                      Attr("stroke-dasharray", QStringLiteral("2 2")) + Attr("rx", QStringLiteral("2")) +
                      QStringLiteral("><title>") + label + QStringLiteral(": ") +
                      HtmlEscape(TLangChanger::T(QStringLiteral("no reading"))) + QStringLiteral("</title></rect>");
        }
        else if (value > 0)
        {
            const int64_t h = RoundHalfEven(double(int64_t(height - bottom - 16) * value) / max);
            result += QStringLiteral("<rect") + Attr("x", x) + Attr("y", height - bottom - h) +
                      Attr("width", barWidth) + Attr("height", h) + Attr("fill", fill) +
                      Attr("rx", QStringLiteral("2")) + QStringLiteral("><title>") + label + QStringLiteral(": ") +
                      QString::number(value) + QStringLiteral("</title></rect>");
        }
        if (j % labelStep != 0)
            continue;
        const int labelX = x + barWidth / 2;
        if (rotateLabels)
        {
            const int labelY = height - bottom + 12;
            result += QStringLiteral("<text") + Attr("x", labelX) + Attr("y", labelY) +
                      Attr("text-anchor", QStringLiteral("end")) + Attr("font-size", QStringLiteral("8")) +
                      Attr("fill", QStringLiteral("#94a3b8")) +
                      Attr("transform", QStringLiteral("rotate(-45 %1 %2)").arg(labelX).arg(labelY)) + u'>' + label +
                      QStringLiteral("</text>");
        }
        else
        {
            result += QStringLiteral("<text") + Attr("x", labelX) + Attr("y", height - bottom + 14) +
                      Attr("text-anchor", QStringLiteral("middle")) + Attr("font-size", QStringLiteral("9")) +
                      Attr("fill", QStringLiteral("#94a3b8")) + u'>' + label + QStringLiteral("</text>");
        }
    }
    return result + QStringLiteral("</svg>");
}

/*
 * Builds report text from templates and draws small SVG charts for it. A template is read, its
 * optional sections are kept or cut by a bit mask, and then its {{name}} placeholders are filled
 * from TReportValues, either into a string or straight into a file. FillPlaceholders does the
 * filling for both, handing over one piece at a time, and TReportFileWriter turns the pieces into
 * UTF-8. Texts are escaped when they are set as values, while markup goes in as given, so whoever
 * supplies it has to have escaped it.
 */
#include "Common.Report.Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common.AtomicFile.h"
#include "Common.Defaults.h"
#include "Common.Exception.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "LangChanger.Core.h"

namespace CommonReportExport
{
// FillPlaceholders steps over these marks by a fixed two characters, so a change of their length
// has to be made there too.
const QString PlaceholderOpen = QStringLiteral("{{");
const QString PlaceholderClose = QStringLiteral("}}");

// The value is not escaped here: one that may hold a quote has to go through HtmlEscape first, or
// it would end the attribute early.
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
    // The mask is shifted as unsigned, so bit 31 of a negative mask reads like the others. Indexes
    // wrap at 32: section 33 shares the bit of section 1, just as SectionPresetMasks assigns them.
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

TReportValues::TReportValues(std::initializer_list<std::pair<QString, QString>> texts)
{
    // Going through SetText escapes each text and lets a later duplicate name replace the earlier
    // one.
    for (const auto& [name, text] : texts)
        SetText(name, text);
}

void TReportValues::SetText(const QString& name, const QString& text)
{
    SetMarkup(name, HtmlEscape(text));
}

void TReportValues::SetMarkup(const QString& name, const QString& markup)
{
    // A name lives in only one of the two maps, so the last setter wins. Without this removal an
    // older source would stay behind under the same name.
    FSources.remove(name);
    FInserted.insert(name, markup);
}

void TReportValues::SetMarkupSource(const QString& name, const TReportMarkupSource& source)
{
    FInserted.remove(name);
    FSources.insert(name, source);
}

const TReportMarkupSource* TReportValues::FindSource(const QString& name) const
{
    // The pointer refers into the map, so it must not be kept across a later change of the values.
    const auto found = FSources.constFind(name);
    return found == FSources.constEnd() ? nullptr : &found.value();
}

const QString* TReportValues::Find(const QString& name) const
{
    const auto found = FInserted.constFind(name);
    return found == FInserted.constEnd() ? nullptr : &found.value();
}

namespace CommonReportExport
{
// Copies text, replacing each character that escape() answers with a non-empty replacement; a text
// without any is returned without copying.
template <typename Escape> QString EscapeEach(const QString& text, Escape escape)
{
    // Finds the first character that needs replacing. The part before it is then copied in one go,
    // and only the rest is built character by character.
    qsizetype first = 0;
    while (first < text.size() && escape(text[first]).isEmpty())
        ++first;
    if (first == text.size())
        return text;
    QString result;
    result.reserve(text.size() + 16);
    result.append(QStringView(text).left(first));
    for (qsizetype i = first; i < text.size(); ++i)
    {
        const QLatin1StringView replacement = escape(text[i]);
        if (replacement.isEmpty())
            result += text[i];
        else
            result += replacement;
    }
    return result;
}

QLatin1StringView HtmlEntity(QChar c)
{
    // Both kinds of quote are covered, so the escaped text fits in element content as well as in
    // an attribute quoted either way.
    switch (c.unicode())
    {
    case u'"':
        return QLatin1StringView("&quot;");
    case u'&':
        return QLatin1StringView("&amp;");
    case u'\'':
        return QLatin1StringView("&#39;");
    case u'<':
        return QLatin1StringView("&lt;");
    case u'>':
        return QLatin1StringView("&gt;");
    default:
        return {};
    }
}

QLatin1StringView JsonStringEscape(QChar c)
{
    static const char* const controls[32] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000B", "\\f",     "\\r",     "\\u000E", "\\u000F",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001A", "\\u001B", "\\u001C", "\\u001D", "\\u001E", "\\u001F"};
    // JSON forbids raw control characters in strings. The table is indexed by the code itself, so
    // its 32 entries must stay in code order.
    if (c.unicode() < 32)
        return QLatin1StringView(controls[c.unicode()]);
    switch (c.unicode())
    {
    case u'"':
        return QLatin1StringView("\\\"");
    case u'\\':
        return QLatin1StringView("\\\\");
    // JSON itself allows these three. Escaped, they keep a text such as "</script>" from ending a
    // script element that the JSON is embedded in, and a JSON parser still reads back the same
    // characters.
    case u'<':
        return QLatin1StringView("\\u003C");
    case u'>':
        return QLatin1StringView("\\u003E");
    case u'&':
        return QLatin1StringView("\\u0026");
    // Line and paragraph separators end a line in older script engines.
    case 0x2028:
        return QLatin1StringView("\\u2028");
    case 0x2029:
        return QLatin1StringView("\\u2029");
    default:
        return {};
    }
}

// Calls piece(text) for the parts of the filled template in order: the text between placeholders, the
// values (what their sources write, unless skipped), and the placeholders without a value as they are written.
template <typename Piece>
void FillPlaceholders(const QString& templateText, const TReportValues& values, Piece piece, bool runSources = true)
{
    const QStringView text(templateText);
    qsizetype pos = 0;
    while (true)
    {
        // The search runs over the template only, never over inserted values, so a value that
        // itself contains "{{x}}" is not expanded again. For "a{{x}}b" with x set to 1 the pieces
        // are "a", "1" and "b".
        const qsizetype open = templateText.indexOf(PlaceholderOpen, pos);
        const qsizetype close = open < 0 ? -1 : templateText.indexOf(PlaceholderClose, open + 2);
        // No further complete placeholder: the rest goes out as it is, including an opening mark
        // that is never closed.
        if (close < 0)
        {
            piece(text.mid(pos));
            return;
        }
        piece(text.mid(pos, open - pos));
        // The name is taken exactly as written between the marks; spaces inside them would be part
        // of it.
        const QString name = text.mid(open + 2, close - open - 2).toString();
        if (const QString* value = values.Find(name))
            piece(QStringView(*value));
        else if (const TReportMarkupSource* source = values.FindSource(name))
        {
            // The measuring pass of ReplacePlaceholders turns this off, so that each source does
            // its work once, in the pass that really writes.
            if (runSources)
                (*source)([&piece](QStringView part) { piece(part); });
        }
        else
            piece(text.mid(open, close + 2 - open));
        pos = close + 2;
    }
}

// A report file written as a UTF-8 byte-order mark and the text, encoded and written in blocks, so a long
// report is never held whole in its encoded form. The file replaces the old one only at Commit.
class TReportFileWriter
{
public:
    explicit TReportFileWriter(const QString& path) : FFile(path)
    {
        // Encode flushes as soon as the buffer reaches BlockSize, so it holds less than that
        // before a chunk is added. A UTF-16 unit takes at most three bytes in UTF-8, so this
        // capacity is enough without growing.
        FBuffer.reserve(BlockSize + 3 * ChunkSize);
        FBuffer.append("\xEF\xBB\xBF");
    }

    // A high surrogate that ends a text waits for the next one, which may start with its other half: the file
    // holds what QString::toUtf8 makes of all the texts joined.
    void Append(QStringView text)
    {
        // An empty text must leave a held-back surrogate waiting, and front() below needs at least
        // one character.
        if (text.isEmpty())
            return;
        if (FPending)
        {
            // With D83D held back and a text starting with DE00, both are encoded together as one
            // character and DE00 is dropped from the text. With any other start, the held-back
            // half is encoded alone and the text stays whole.
            const char16_t pair[2] = {FPending, text.front().unicode()};
            FPending = 0;
            const bool joined = text.front().isLowSurrogate();
            Encode(QStringView(pair, joined ? 2 : 1));
            if (joined)
                text = text.sliced(1);
        }
        // The text can have become empty just above, when it consisted only of the second half.
        if (!text.isEmpty() && text.back().isHighSurrogate())
        {
            FPending = text.back().unicode();
            text.chop(1);
        }
        Encode(text);
    }

    void Commit()
    {
        // The order matters: no further text can complete a held-back half now, so it is encoded
        // alone, then the buffer is written out, and only then is the file committed. Text
        // appended without a Commit never reaches the final file.
        if (FPending)
        {
            const char16_t alone = FPending;
            FPending = 0;
            Encode(QStringView(&alone, 1));
        }
        Flush();
        FFile.Commit();
    }

private:
    static constexpr qsizetype BlockSize = 1 << 20;
    static constexpr qsizetype ChunkSize = 1 << 14; // characters, encoded in at most 48 KiB

    void Encode(QStringView text)
    {
        while (!text.isEmpty())
        {
            // Chunks end between the two halves of a surrogate pair only where the text itself does.
            qsizetype length = std::min(text.size(), ChunkSize);
            // A full chunk of 16384 characters that would end on a high surrogate is cut to 16383,
            // and the pair moves to the next chunk. The length stays above zero, so the loop
            // always advances.
            if (length < text.size() && text[length - 1].isHighSurrogate())
                --length;
            // As QString::toUtf8 encodes a whole text (a lone surrogate becomes '?').
            FBuffer.append(text.first(length).toUtf8());
            if (FBuffer.size() >= BlockSize)
                Flush();
            text = text.sliced(length);
        }
    }

    void Flush()
    {
        FFile.Write(FBuffer);
        FBuffer.truncate(0); // keeps the capacity
    }

    TAtomicFile FFile;
    QByteArray FBuffer;
    char16_t FPending = 0; // a high surrogate held back
};

// Opens the file, lets write(writer) append the text and commits it; every failure raises the report's
// "Couldn't save" message.
template <typename Write> void SaveReportWith(const QString& path, Write write)
{
    // An Exception thrown by a markup source while it writes is reported in the same way as a file
    // error. It leaves before Commit, so the old file is not replaced.
    try
    {
        TReportFileWriter writer(path);
        write(writer);
        writer.Commit();
    }
    catch (const Exception& e)
    {
        throw Exception(Format(TLangChanger::T(QStringLiteral("Couldn't save the report. %s")), {e.Message()}));
    }
}
} // namespace CommonReportExport

QString HtmlEscape(const QString& text)
{
    return CommonReportExport::EscapeEach(text, CommonReportExport::HtmlEntity);
}

QString JsonEscape(const QString& text)
{
    return CommonReportExport::EscapeEach(text, CommonReportExport::JsonStringEscape);
}

QString RemoveReportSection(const QString& text, const QString& tag)
{
    // Works on the first opening and the first closing marker of the tag and removes both along
    // with the text between them: "a{{#x}}b{{/x}}c" becomes "ac". If either is absent, or they
    // stand in the wrong order, the text is returned unchanged.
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
    // Only the markers go; the text between them stays, placeholders included, to be filled later.
    QString result = text;
    result.remove(QStringLiteral("{{#") + tag + CommonReportExport::PlaceholderClose);
    result.remove(QStringLiteral("{{/") + tag + CommonReportExport::PlaceholderClose);
    return result;
}

QStringList SectionTags(const TReportSectionDefs& definitions)
{
    // The order of the definitions is kept, because LoadReportTemplate matches each tag to a mask
    // bit by its position.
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
        // Bit i stands for definition i, so reordering the definitions changes the meaning of
        // stored masks. With three sections, the first in the compact preset and the first two in
        // the standard one, the masks are 1, 3 and 7.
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
    // The byte-order mark is not part of the text; a saved report gets its own from
    // TReportFileWriter.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

QString LoadReportTemplate(const QString& path, int32_t enabledMask, const QStringList& tags)
{
    if (!QFileInfo::exists(path))
        throw Exception(Format(TLangChanger::T(QStringLiteral("Report template not found: %s")), {path}));
    QString text = ReadTemplateFile(path);
    // Mask 5 with three tags keeps the first and third sections and removes the second. Sections
    // may nest: once an outer one is removed, the markers of the inner one are gone and its own
    // turn changes nothing.
    for (int i = 0; i < tags.size(); ++i)
        text = CommonReportExport::SectionBitSet(enabledMask, i) ? KeepReportSection(text, tags[i])
                                                                 : RemoveReportSection(text, tags[i]);
    return text;
}

QString ReplacePlaceholders(const QString& templateText, const TReportValues& values)
{
    using namespace CommonReportExport;
    // Measured first (all but what sources write), so the result is allocated once however long the
    // inserted rows are.
    qsizetype size = 0;
    FillPlaceholders(
        templateText, values, [&size](QStringView piece) { size += piece.size(); }, false);
    QString result;
    // A lower bound when there are sources: what they write is added on top and may make the
    // string grow.
    result.reserve(size);
    FillPlaceholders(templateText, values, [&result](QStringView piece) { result.append(piece); });
    return result;
}

void SaveReport(const QString& path, const QString& text)
{
    CommonReportExport::SaveReportWith(path,
                                       [&text](CommonReportExport::TReportFileWriter& writer) { writer.Append(text); });
}

void SaveFilledReport(const QString& path, const QString& templateText, const TReportValues& values)
{
    using namespace CommonReportExport;
    // The filled text is never built in memory as a whole; each piece goes straight to the writer.
    // A surrogate pair split between two pieces is joined again by Append.
    SaveReportWith(path, [&](TReportFileWriter& writer)
                   { FillPlaceholders(templateText, values, [&writer](QStringView piece) { writer.Append(piece); }); });
}

QString ReportTemplateDirectory(const QString& kind)
{
    // No separator is added after the program's directory, so ExecutableDir has to end with one.
    // The result itself ends without a slash.
    return ExecutableDir() + QStringLiteral("Default/templates/") + kind;
}

QString SvgOpenTag(int width, int height)
{
    using CommonReportExport::Attr;
    // The view box fixes the coordinate system, while the style lets the picture shrink with the
    // page, keep its proportions and never grow beyond one pixel per unit.
    return QStringLiteral("<svg") + Attr("viewBox", QStringLiteral("0 0 %1 %2").arg(width).arg(height)) +
           Attr("xmlns", QStringLiteral("http://www.w3.org/2000/svg")) +
           Attr("style", QStringLiteral("width:100%;max-width:%1px;height:auto").arg(width)) + u'>';
}

QString SvgOpenTag(int width, int height, int left, int below)
{
    using CommonReportExport::Attr;
    // Negative margins count as none. The extra room on the left comes from a negative start of
    // the view box, so drawing coordinates stay as they were: 600 by 200 with 10 left and 20 below
    // gives "-10 0 610 220".
    left = std::max(0, left);
    below = std::max(0, below);
    if (left == 0 && below == 0)
        return SvgOpenTag(width, height);
    const int shownWidth = width + left;
    return QStringLiteral("<svg") +
           Attr("viewBox", QStringLiteral("%1 0 %2 %3").arg(-left).arg(shownWidth).arg(height + below)) +
           Attr("xmlns", QStringLiteral("http://www.w3.org/2000/svg")) +
           Attr("style", QStringLiteral("width:100%;max-width:%1px;height:auto").arg(shownWidth)) + u'>';
}

int SvgTextWidth(const QString& text, int fontSize)
{
    // Six tenths of the size per character: the common sans-serif faces average about 0.55 over mixed
    // words, digits and brackets.
    return int(std::ceil(double(text.size()) * fontSize * 0.6));
}

QString SvgFittedText(const QString& text, int fontSize, int room)
{
    // The width is the estimate of SvgTextWidth, not a measurement, and so is the fit.
    if (SvgTextWidth(text, fontSize) <= room)
        return text;
    // One place is given up for the ellipsis: 20 characters at size 10 in a room of 60 have space
    // for 10, so 9 are kept. At least one is asked for, so in a very small room the result can be
    // wider than the room.
    qsizetype keep = std::max<qsizetype>(1, qsizetype(room / (fontSize * 0.6)) - 1);
    if (keep < text.size() && text[keep - 1].isHighSurrogate())
        --keep; // never half a character
    return text.left(keep) + QChar(0x2026);
}

QString SvgGridLines(int left, int height, int bottom, int width, int maxValue)
{
    using CommonReportExport::Attr;
    // The counts drawn are whole, so the lines are too: the smallest whole step that needs at most four
    // steps up to the maximum, each line at its own value. A maximum divisible by four gives the
    // quarters; a small one a line per count (quarters of 2 would round to 0, 0, 1, 2, 2).
    const int64_t top = std::max<int64_t>(1, maxValue);
    // Rounds a quarter of the maximum up: 10 gives step 3 and lines at 0, 3, 6 and 9; 2 gives step
    // 1 and lines at 0, 1 and 2. Because top is at least 1, the step is never 0 and the loop ends.
    // The 64-bit type keeps the additions from overflowing near the largest int.
    const int64_t step = (top + 3) / 4;
    QString result;
    for (int64_t label = 0; label <= top; label += step)
    {
        // SVG's y grows downwards, so the maximum lands at 8 and zero at height - bottom - 8. With
        // height 160 and bottom 28 that is 8 and 124.
        const int64_t y = 8 + RoundHalfEven(double(height - bottom - 16) * (1.0 - double(label) / double(top)));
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
    // The values decide how many columns there are: missing labels are drawn empty and surplus
    // ones ignored. No values give an empty string, which also protects the maximum and the
    // division by n below.
    const int n = int(values.size());
    if (n == 0)
        return {};
    const int left = 36;
    const int bottom = rotateLabels ? 36 : 28;
    // At least 1, so that a chart holding only zeros and missing readings does not divide by zero.
    const int max = std::max(1, *std::max_element(values.begin(), values.end()));
    // Whole units per column, after 36 on the left and 8 on the right: 24 values in a width of 600
    // get (600 - 44) / 24 = 23 each and bars of 21. Bars stay 2 wide even where the columns are
    // narrower.
    const int stepWidth = (width - left - 8) / n;
    const int barWidth = std::max(2, stepWidth - 2);
    // Up to 24 columns are all labelled. Beyond that labels are thinned out: 48 values give step
    // 4, so 12 labels.
    const int labelStep = n > 24 ? std::max(1, n / 12) : 1;
    // The colour comes from the writer, but it lands inside an attribute: keep it from closing one.
    const QString fill = HtmlEscape(color);

    // Turned labels hang down and to the left of the bar's middle by their length over the square root of two
    // (plus the font's descent); the view box grows to hold them rather than cut them.
    int reachLeft = 0;
    int reachBelow = 0;
    if (rotateLabels)
        for (int j = 0; j < n && j < labels.size(); j += labelStep)
        {
            // Measured on the raw label, since entities such as "&amp;" would count as several
            // characters. A label of 20 characters is estimated at 96 wide and reaches 68 + 3 = 71
            // both ways. Under a first bar centred at 47 that needs 24 more on the left, and with
            // bottom 36 it needs 12 + 71 - 36 = 47 more below.
            const int along = int(std::ceil(SvgTextWidth(labels[j], 8) / std::numbers::sqrt2)) + 3;
            reachLeft = std::max(reachLeft, along - (stepWidth * j + left + 1 + barWidth / 2));
            reachBelow = std::max(reachBelow, 12 + along - bottom);
        }

    // The grid comes first because SVG paints in document order, which puts the bars on top of it.
    QString result = SvgOpenTag(width, height, reachLeft, reachBelow) + SvgGridLines(left, height, bottom, width, max);
    for (int j = 0; j < n; ++j)
    {
        const int x = stepWidth * j + left + 1;
        const int value = values[j];
        const QString label = HtmlEscape(j < labels.size() ? labels[j] : QString());
        // -1 marks a missing reading and gets a dashed box, to tell it from a real zero. Zero and
        // other negative values draw no bar, but their column keeps its place and its label.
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
            // The product is formed in 64 bits because height times a large count can exceed an
            // int.
            const int64_t h = RoundHalfEven(double(int64_t(height - bottom - 16) * value) / max);
            result += QStringLiteral("<rect") + Attr("x", x) + Attr("y", height - bottom - h) +
                      Attr("width", barWidth) + Attr("height", h) + Attr("fill", fill) +
                      Attr("rx", QStringLiteral("2")) + QStringLiteral("><title>") + label + QStringLiteral(": ") +
                      QString::number(value) + QStringLiteral("</title></rect>");
        }
        // This skips only the label, so it has to stay after the bar has been drawn.
        if (j % labelStep != 0)
            continue;
        const int labelX = x + barWidth / 2;
        if (rotateLabels)
        {
            const int labelY = height - bottom + 12;
            // The text ends at its anchor and turns around that same point, so its end stays under
            // the middle of the bar while the rest runs down to the left, into the room reserved
            // above.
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

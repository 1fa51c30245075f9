#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include "Common.Exception.h"
#include "Common.Report.Export.h"

namespace
{
QByteArray ReportTestBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ReportTestWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(ReportEscaping, HtmlAndJsonTables)
{
    struct TCase
    {
        QString Input;
        QString Html;
        QString Json;
    };
    const TCase cases[] = {
        {QStringLiteral("plain text / ok"), QStringLiteral("plain text / ok"), QStringLiteral("plain text / ok")},
        // Inside a script element, JSON text must not end it ("</script>") nor open a comment ("<!--").
        {QStringLiteral("<script>alert(\"x\")</script>"),
         QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"),
         QStringLiteral("\\u003Cscript\\u003Ealert(\\\"x\\\")\\u003C/script\\u003E")},
        {QStringLiteral("<!-- x"), QStringLiteral("&lt;!-- x"), QStringLiteral("\\u003C!-- x")},
        // The apostrophe too, so a text cannot end an attribute value in single quotes.
        {QStringLiteral("O'Brien & Co"), QStringLiteral("O&#39;Brien &amp; Co"), QStringLiteral("O'Brien \\u0026 Co")},
        {QStringLiteral("x' onmouseover='y()"), QStringLiteral("x&#39; onmouseover=&#39;y()"),
         QStringLiteral("x' onmouseover='y()")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;"), QStringLiteral("\\u0026amp;")},
        {QStringLiteral("a\\b\b\t\n\f\r"), QStringLiteral("a\\b\b\t\n\f\r"), QStringLiteral("a\\\\b\\b\\t\\n\\f\\r")},
        {QString(QChar(1)) + QChar(31) + QChar(0x7F) + QStringLiteral("\u00e9\u20ac"),
         QString(QChar(1)) + QChar(31) + QChar(0x7F) + QStringLiteral("\u00e9\u20ac"),
         QStringLiteral("\\u0001\\u001F") + QChar(0x7F) + QStringLiteral("\u00e9\u20ac")},
        {QStringLiteral("a\u2028b\u2029"), QStringLiteral("a\u2028b\u2029"), QStringLiteral("a\\u2028b\\u2029")},
        {QString(), QString(), QString()},
    };
    for (const TCase& c : cases)
    {
        EXPECT_EQ(HtmlEscape(c.Input), c.Html) << c.Input.toStdString();
        EXPECT_EQ(JsonEscape(c.Input), c.Json) << c.Input.toStdString();
    }
}

TEST(ReportTemplate, PlaceholdersAreReplacedInOnePass)
{
    const TReportValues values{{QStringLiteral("A"), QStringLiteral("{{B}}")},
                               {QStringLiteral("B"), QStringLiteral("bee")},
                               {QStringLiteral("EMPTY"), QString()},
                               {QStringLiteral("name with spaces"), QStringLiteral("spaced")}};
    struct TCase
    {
        QString Template;
        QString Expected;
    };
    const TCase cases[] = {
        {QStringLiteral("x{{A}}y{{B}}z"), QStringLiteral("x{{B}}ybeez")}, // a value is never scanned again
        {QStringLiteral("{{ B }}|{{b}}|{{UNKNOWN}}"), QStringLiteral("{{ B }}|{{b}}|{{UNKNOWN}}")},
        {QStringLiteral("[{{EMPTY}}]"), QStringLiteral("[]")},
        {QStringLiteral("{{name with spaces}}"), QStringLiteral("spaced")},
        {QStringLiteral("open {{B and never closed"), QStringLiteral("open {{B and never closed")},
        {QStringLiteral("{{{B}}}"), QStringLiteral("{{{B}}}")}, // the name is "{B"
        {QStringLiteral("{{B}}}}{{"), QStringLiteral("bee}}{{")},
        {QStringLiteral("}} {{B}}"), QStringLiteral("}} bee")},
        {QString(), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReplacePlaceholders(c.Template, values), c.Expected) << c.Template.toStdString();
}

// Values are texts unless the writer says otherwise: escaped on insertion, so a server-supplied text
// cannot add mark-up; mark-up the writer built goes in unchanged.
TEST(ReportTemplate, ValuesAreEscapedUnlessSetAsMarkup)
{
    TReportValues values{{QStringLiteral("V"), QStringLiteral("</td><script>x()</script>{{SECRET}}")},
                         {QStringLiteral("SECRET"), QStringLiteral("leak")}};
    values.SetMarkup(QStringLiteral("ROWS"),
                     QStringLiteral("<tr><td>") + HtmlEscape(QStringLiteral("a<b")) + QStringLiteral("</td></tr>"));
    values.SetMarkup(QStringLiteral("DATA"),
                     u'"' + JsonEscape(QStringLiteral("</script><script>alert(1)</script>")) + u'"');
    EXPECT_EQ(ReplacePlaceholders(QStringLiteral("<td>{{V}}</td>{{ROWS}}<script>var d = {{DATA}};</script>"), values),
              QStringLiteral("<td>&lt;/td&gt;&lt;script&gt;x()&lt;/script&gt;{{SECRET}}</td><tr><td>a&lt;b</td></tr>"
                             "<script>var d = \"\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)"
                             "\\u003C/script\\u003E\";</script>"));
}

TEST(ReportTemplate, SectionBlocks)
{
    const QString text = QStringLiteral("a{{#S1}}one{{/S1}}b{{#S2}}two{{/S2}}c{{#S1}}again{{/S1}}");
    // Only the first block of a switched-off section goes; every marker of a kept one goes.
    EXPECT_EQ(RemoveReportSection(text, QStringLiteral("S1")),
              QStringLiteral("ab{{#S2}}two{{/S2}}c{{#S1}}again{{/S1}}"));
    EXPECT_EQ(KeepReportSection(text, QStringLiteral("S1")), QStringLiteral("aoneb{{#S2}}two{{/S2}}cagain"));
    // A closing marker before the opening one, or none at all, leaves the text alone.
    const QString reversed = QStringLiteral("x{{/S}}y{{#S}}z");
    EXPECT_EQ(RemoveReportSection(reversed, QStringLiteral("S")), reversed);
    EXPECT_EQ(RemoveReportSection(QStringLiteral("x{{#S}}y"), QStringLiteral("S")), QStringLiteral("x{{#S}}y"));
    // Tags are case-sensitive.
    EXPECT_EQ(RemoveReportSection(QStringLiteral("{{#s}}y{{/s}}"), QStringLiteral("S")),
              QStringLiteral("{{#s}}y{{/s}}"));

    const TReportSectionDefs defs{
        TReportSectionDef::Create(QStringLiteral("S1"), QStringLiteral("One"), true, true),
        TReportSectionDef::Create(QStringLiteral("S2"), QStringLiteral("Two"), false, true),
        TReportSectionDef::Create(QStringLiteral("S3"), QStringLiteral("Three"), false, false)};
    EXPECT_EQ(SectionTags(defs), (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}));
    EXPECT_EQ(ReportSectionCaptions(defs),
              (QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")}));
    EXPECT_EQ(SectionPresetMasks(defs), (std::array<int32_t, 3>{1, 3, 7}));
    EXPECT_EQ(SectionPresetMasks({}), (std::array<int32_t, 3>{0, 0, 0}));
}

TEST(ReportTemplate, LoadAppliesTheMaskAndSaveWritesUtf8WithBom)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("default.html"));
    ReportTestWrite(path, QByteArray("\xEF\xBB\xBF<p>{{#HEAD}}head {{TITLE}}{{/HEAD}}|{{#BODY}}body{{/BODY}}|"
                                     "{{#FOOT}}foot{{/FOOT}}</p>\xC3\xA9"));
    const QStringList tags{QStringLiteral("HEAD"), QStringLiteral("BODY"), QStringLiteral("FOOT")};

    // Bit 0 clear: the first tag's block goes, the blocks of set bits stay without markers.
    const QString loaded = LoadReportTemplate(path, 0b110, tags);
    EXPECT_EQ(loaded, QStringLiteral("<p>|body|foot</p>\u00e9"));
    EXPECT_EQ(LoadReportTemplate(path, 0b001, tags), QStringLiteral("<p>head {{TITLE}}||</p>\u00e9"));

    const QString out = dir.filePath(QStringLiteral("report.html"));
    ReportTestWrite(out, QByteArray("an older and much longer report file"));
    // The previous report is replaced as a whole, not rewritten in place: a reader of the old file keeps
    // reading it, and a failed save would have left it untouched.
    QFile previous(out);
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    SaveReport(out, ReplacePlaceholders(LoadReportTemplate(path, 1, tags),
                                        {{QStringLiteral("TITLE"), QStringLiteral("<T\u00fc>")}}));
    EXPECT_EQ(ReportTestBytes(out), QByteArray("\xEF\xBB\xBF<p>head &lt;T\xC3\xBC&gt;||</p>\xC3\xA9"));
    EXPECT_EQ(ReadTemplateFile(out), QStringLiteral("<p>head &lt;T\u00fc&gt;||</p>\u00e9"));
    EXPECT_EQ(previous.readAll(), QByteArray("an older and much longer report file"));
}

// A long report is written in encoded blocks: the file must hold the very bytes of the whole filled text,
// also where a block or chunk ends inside a multi-byte character or between the halves of a surrogate pair.
TEST(ReportTemplate, AFilledReportIsWrittenAsTheWholeText)
{
    // "xy" puts a high surrogate on the last character of some 16,384-character chunks of the value.
    QString rows = QStringLiteral("xy");
    for (int i = 0; i < 300000; ++i)
        rows += QStringLiteral("a\u00e9\u20ac\U0001F600");
    TReportValues values{{QStringLiteral("TITLE"), QStringLiteral("<\u00fc>")}};
    values.SetMarkup(QStringLiteral("ROWS"), rows);
    // Ends with half a surrogate pair, which stays alone.
    const QString templateText =
        QStringLiteral("\u00e9{{TITLE}}<table>{{ROWS}}</table>{{UNKNOWN}}{{") + QChar(char16_t(0xD83D));
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.html"));
    const QString filled = dir.filePath(QStringLiteral("filled.html"));
    SaveReport(whole, ReplacePlaceholders(templateText, values));
    SaveFilledReport(filled, templateText, values);
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") + ReplacePlaceholders(templateText, values).toUtf8();
    EXPECT_GT(expected.size(), 2 << 20) << "more than one block";
    EXPECT_TRUE(ReportTestBytes(whole) == expected);
    EXPECT_TRUE(ReportTestBytes(filled) == expected);

    // The same rows from a source that writes them in pieces, as long tables are written.
    TReportValues sourced = values;
    sourced.SetMarkupSource(QStringLiteral("ROWS"),
                            [&rows](const TReportPieceSink& sink)
                            {
                                const QStringView view(rows);
                                sink(view.first(100001));
                                sink(QStringView());
                                sink(view.sliced(100001));
                            });
    EXPECT_EQ(sourced.Find(QStringLiteral("ROWS")), nullptr);
    const QString sourcedFile = dir.filePath(QStringLiteral("sourced.html"));
    SaveFilledReport(sourcedFile, templateText, sourced);
    EXPECT_TRUE(ReportTestBytes(sourcedFile) == expected);
    EXPECT_EQ(ReplacePlaceholders(templateText, sourced), ReplacePlaceholders(templateText, values));
    // A later value of the same name replaces the source.
    sourced.SetText(QStringLiteral("ROWS"), QStringLiteral("<none>"));
    EXPECT_EQ(sourced.FindSource(QStringLiteral("ROWS")), nullptr);
    EXPECT_EQ(ReplacePlaceholders(QStringLiteral("{{ROWS}}"), sourced), QStringLiteral("&lt;none&gt;"));
    EXPECT_THROW(SaveFilledReport(dir.filePath(QStringLiteral("no/such/folder/r.html")), templateText, values),
                 Exception);
}

TEST(ReportTemplate, MissingTemplateAndFailedSaveRaise)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.html"));
    try
    {
        LoadReportTemplate(missing, -1, {});
        FAIL() << "no error";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), QStringLiteral("Report template not found: ") + missing);
    }
    try
    {
        SaveReport(dir.filePath(QStringLiteral("no/such/folder/r.html")), QStringLiteral("x"));
        FAIL() << "no error";
    }
    catch (const Exception& e)
    {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Couldn't save the report. "))) << e.Message().toStdString();
        EXPECT_GT(e.Message().size(), QStringLiteral("Couldn't save the report. ").size());
    }
}

TEST(ReportTemplate, TemplateDirectoryIsBesideTheProgram)
{
    EXPECT_TRUE(
        ReportTemplateDirectory(QStringLiteral("status")).endsWith(QStringLiteral("/Default/templates/status")));
}

TEST(ReportSvg, OpenTagAndGridLinesRoundHalvesToEven)
{
    EXPECT_EQ(SvgOpenTag(320, 120), QStringLiteral("<svg viewBox=\"0 0 320 120\" xmlns=\"http://www.w3.org/2000/svg\" "
                                                   "style=\"width:100%;max-width:320px;height:auto\">"));
    // Height 82 - bottom 28 - 16 = 38 for a maximum of 6: a line every 2, at 38, 25.33, 12.67 and 0 above the
    // bottom, rounded.
    const QString grid = SvgGridLines(36, 82, 28, 100, 6);
    const QString expected =
        QStringLiteral("<line x1=\"36\" y1=\"46\" x2=\"96\" y2=\"46\" stroke=\"#e2e8f0\" stroke-width=\"0.5\"/>"
                       "<text x=\"32\" y=\"49\" text-anchor=\"end\" font-size=\"9\" fill=\"#94a3b8\">0</text>"
                       "<line x1=\"36\" y1=\"33\" x2=\"96\" y2=\"33\" stroke=\"#e2e8f0\" stroke-width=\"0.5\"/>"
                       "<text x=\"32\" y=\"36\" text-anchor=\"end\" font-size=\"9\" fill=\"#94a3b8\">2</text>"
                       "<line x1=\"36\" y1=\"21\" x2=\"96\" y2=\"21\" stroke=\"#e2e8f0\" stroke-width=\"0.5\"/>"
                       "<text x=\"32\" y=\"24\" text-anchor=\"end\" font-size=\"9\" fill=\"#94a3b8\">4</text>"
                       "<line x1=\"36\" y1=\"8\" x2=\"96\" y2=\"8\" stroke=\"#e2e8f0\" stroke-width=\"0.5\"/>"
                       "<text x=\"32\" y=\"11\" text-anchor=\"end\" font-size=\"9\" fill=\"#94a3b8\">6</text>");
    EXPECT_EQ(grid, expected);
}

// The grid's labels are whole, distinct and each stands at its own value: the quarters when the maximum divides
// by four, else the smallest whole step that reaches the top in at most four.
TEST(ReportSvg, GridLabelsAreWholeDistinctCountsAtTheirOwnHeights)
{
    const struct
    {
        int Max;
        const char* Labels;
    } cases[] = {{0, "0 1"},     {1, "0 1"},       {2, "0 1 2"},    {3, "0 1 2 3"},       {5, "0 2 4"},
                 {7, "0 2 4 6"}, {8, "0 2 4 6 8"}, {10, "0 3 6 9"}, {24, "0 6 12 18 24"}, {100, "0 25 50 75 100"}};
    static const QRegularExpression line(
        QStringLiteral("<line x1=\"36\" y1=\"(\\d+)\"[^>]*/><text[^>]*>(\\d+)</text>"));
    for (const auto& c : cases)
    {
        const QString grid = SvgGridLines(36, 216, 28, 700, c.Max);
        QStringList labels;
        for (const QRegularExpressionMatch& m : line.globalMatch(grid))
        {
            labels << m.captured(2);
            // Plot height 216 - 28 - 16 = 172 from y 8 down to 180.
            const double exact = 180 - 172.0 * m.captured(2).toInt() / std::max(1, c.Max);
            EXPECT_NEAR(m.captured(1).toInt(), exact, 0.5) << c.Max << " " << m.captured(2).toStdString();
        }
        EXPECT_EQ(labels.join(u' '), QString::fromLatin1(c.Labels)) << "maximum " << c.Max;
    }
}

TEST(ReportSvg, BarChartSmallInput)
{
    const QString svg =
        SvgBarChart({QStringLiteral("a"), QStringLiteral("b<"), QStringLiteral("c"), QStringLiteral("d")},
                    {6, -1, 3, 0}, QStringLiteral("#123456"), 116, 82, false);
    // Step width (116 - 36 - 8) div 4 = 18, bars 16 wide; 38 pixels of height for the maximum 6.
    const QString expected =
        SvgOpenTag(116, 82) + SvgGridLines(36, 82, 28, 116, 6) +
        QStringLiteral(
            "<rect x=\"37\" y=\"16\" width=\"16\" height=\"38\" fill=\"#123456\" rx=\"2\"><title>a: 6</title></rect>"
            "<text x=\"45\" y=\"68\" text-anchor=\"middle\" font-size=\"9\" fill=\"#94a3b8\">a</text>"
            "<rect x=\"55\" y=\"46\" width=\"16\" height=\"8\" fill=\"none\" stroke=\"#94a3b8\" stroke-width=\"1\" "
            "stroke-dasharray=\"2 2\" rx=\"2\"><title>b&lt;: no reading</title></rect>"
            "<text x=\"63\" y=\"68\" text-anchor=\"middle\" font-size=\"9\" fill=\"#94a3b8\">b&lt;</text>"
            "<rect x=\"73\" y=\"35\" width=\"16\" height=\"19\" fill=\"#123456\" rx=\"2\"><title>c: 3</title></rect>"
            "<text x=\"81\" y=\"68\" text-anchor=\"middle\" font-size=\"9\" fill=\"#94a3b8\">c</text>"
            "<text x=\"99\" y=\"68\" text-anchor=\"middle\" font-size=\"9\" fill=\"#94a3b8\">d</text>"
            "</svg>");
    EXPECT_EQ(svg, expected);
}

TEST(ReportSvg, BarChartRotatedLabelsNoValuesAndColourInAttribute)
{
    EXPECT_EQ(SvgBarChart({}, {}, QStringLiteral("#000"), 100, 80, true), QString());

    // One bar, rotated label: bottom margin 36, bar width (100 - 44) - 2 = 54; max 1 at least.
    const QString svg = SvgBarChart({QStringLiteral("x&y")}, {0}, QStringLiteral("red\" onload=\"x()"), 100, 80, true);
    EXPECT_EQ(svg, SvgOpenTag(100, 80) + SvgGridLines(36, 80, 36, 100, 1) +
                       QStringLiteral("<text x=\"64\" y=\"56\" text-anchor=\"end\" font-size=\"8\" fill=\"#94a3b8\" "
                                      "transform=\"rotate(-45 64 56)\">x&amp;y</text></svg>"));
    const QString bar = SvgBarChart({QStringLiteral("x")}, {1}, QStringLiteral("red\" onload=\"x()"), 100, 80, true);
    EXPECT_TRUE(bar.contains(QStringLiteral("fill=\"red&quot; onload=&quot;x()\""))) << bar.toStdString();
}

TEST(ReportSvg, TurnedLabelsGetRoomBelowAndLeftInsteadOfBeingCut)
{
    // 32 characters at 8 pixels: about 154 long, 109 down and left once turned, plus 3 for the descent.
    const QString name = QStringLiteral("rdsh-session-host-42.branch.corp");
    const QString one = SvgBarChart({name}, {5}, QStringLiteral("#000"), 200, 100, true);
    EXPECT_TRUE(one.startsWith(QStringLiteral("<svg viewBox=\"0 0 200 188\""))) << one.left(80).toStdString();
    EXPECT_EQ(SvgOpenTag(200, 100, 0, 88),
              SvgOpenTag(200, 100).replace(QStringLiteral("0 0 200 100"), QStringLiteral("0 0 200 188")));
    // Ten bars 15 apart: the first label's middle at x 43 reaches 69 past the left edge.
    QStringList labels;
    QList<int> values;
    for (int i = 0; i < 10; ++i)
    {
        labels << name;
        values << i;
    }
    const QString ten = SvgBarChart(labels, values, QStringLiteral("#000"), 200, 100, true);
    EXPECT_TRUE(ten.startsWith(QStringLiteral("<svg viewBox=\"-69 0 269 188\" xmlns=\"http://www.w3.org/2000/svg\" "
                                              "style=\"width:100%;max-width:269px;height:auto\">")))
        << ten.left(140).toStdString();
    EXPECT_TRUE(ten.contains(QStringLiteral("transform=\"rotate(-45 43 76)\""))) << "the drawing itself stays";
    // Short labels, or labels not turned, keep the plain box.
    EXPECT_TRUE(SvgBarChart({QStringLiteral("03/04")}, {1}, QStringLiteral("#000"), 200, 100, true)
                    .startsWith(SvgOpenTag(200, 100)));
    EXPECT_TRUE(SvgBarChart({name}, {1}, QStringLiteral("#000"), 200, 100, false).startsWith(SvgOpenTag(200, 100)));
}

TEST(ReportSvg, BarChartThinsLabelsBeyond24Bars)
{
    auto labelCount = [](int n)
    {
        QStringList labels;
        QList<int> values;
        for (int i = 0; i < n; ++i)
        {
            labels << QStringLiteral("L%1").arg(i);
            values << i + 1;
        }
        const QString svg = SvgBarChart(labels, values, QStringLiteral("#000"), 600, 120, false);
        QStringList found;
        for (int i = 0; i < n; ++i)
            if (svg.contains(QStringLiteral(">L%1</text>").arg(i)))
                found << QString::number(i);
        return found;
    };
    EXPECT_EQ(labelCount(24).size(), 24);
    const QStringList thirty = labelCount(30);
    EXPECT_EQ(thirty.size(), 15);
    EXPECT_EQ(thirty.first(), QStringLiteral("0"));
    EXPECT_EQ(thirty[1], QStringLiteral("2"));
    EXPECT_EQ(labelCount(40).size(), 14); // step 40 div 12 = 3: 0, 3, ..., 39
}

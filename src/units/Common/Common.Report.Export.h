// HTML reports from template files: section blocks, one-pass placeholder replacement, escaping,
// saving, and the small SVG pieces that the report writers embed.
//
// A template is UTF-8 text with placeholders "{{NAME}}" and section blocks "{{#TAG}}...{{/TAG}}".
// Blocks are applied first (LoadReportTemplate), then placeholders are filled in one pass
// (ReplacePlaceholders). A value is a text, escaped for HTML when it is inserted, unless the writer
// sets it as mark-up it built itself (rows, SVG, script data whose strings went through JsonEscape).
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>

struct TReportSectionDef
{
    QString Tag;     // block name in templates
    QString Caption; // shown in the options dialog
    bool InCompact = false;
    bool InStandard = false;

    static TReportSectionDef Create(const QString& tag, const QString& caption, bool inCompact, bool inStandard);
};

using TReportSectionDefs = QList<TReportSectionDef>;

enum class TReportDetailLevel
{
    rdlCompact,
    rdlStandard,
    rdlFull,
};

struct TReportExportResult
{
    QString TemplatePath;
    QString OutputPath;
    int32_t EnabledSections = 0; // bit i = section definition i
    TReportDetailLevel DetailLevel = TReportDetailLevel::rdlStandard;
    bool OpenAfterExport = false;
    bool Accepted = false;
};

using TReportPieceSink = std::function<void(QStringView)>;
using TReportMarkupSource = std::function<void(const TReportPieceSink& sink)>;

// The placeholder values of a report, kept in the form they are inserted in.
class TReportValues
{
public:
    TReportValues() = default;
    // Texts (SetText) by placeholder name.
    TReportValues(std::initializer_list<std::pair<QString, QString>> texts);

    // A text shown as it is: escaped with HtmlEscape.
    void SetText(const QString& name, const QString& text);
    // Mark-up the writer built from escaped parts; inserted unchanged.
    void SetMarkup(const QString& name, const QString& markup);
    // Mark-up that source writes piece by piece (as sink(piece), each inserted unchanged) when the report is
    // filled, for long tables: their text is made while the file is written and never held whole. The source
    // runs on the thread that fills the report, each time it is filled.
    void SetMarkupSource(const QString& name, const TReportMarkupSource& source);
    // What replaces the placeholder; null when the name has no value or a source.
    const QString* Find(const QString& name) const;
    // The source set for the placeholder; null when it has none.
    const TReportMarkupSource* FindSource(const QString& name) const;

private:
    QHash<QString, QString> FInserted;
    QHash<QString, TReportMarkupSource> FSources;
};

// '"', '&', '\'', '<' and '>' as entities, so the text is safe in element content and in attribute
// values in either quote.
QString HtmlEscape(const QString& text);
// Text for the inside of a JSON string ("\n", "\"", "\\", "\u001F", ...) that may stand inside an
// HTML script element: '<', '>' and '&' are written as \u003C, \u003E and \u0026, so no text can end
// the script ("</script>") or open a comment; U+2028 and U+2029 are escaped too. The slash and other
// non-ASCII characters are copied.
QString JsonEscape(const QString& text);

// Deletes the first block of the tag, markers included, when both markers exist in that order.
QString RemoveReportSection(const QString& text, const QString& tag);
// Deletes every marker of the tag and keeps the content.
QString KeepReportSection(const QString& text, const QString& tag);

QStringList SectionTags(const TReportSectionDefs& definitions);
QStringList ReportSectionCaptions(const TReportSectionDefs& definitions);
// [compact mask, standard mask, all-sections mask].
std::array<int32_t, 3> SectionPresetMasks(const TReportSectionDefs& definitions);

// The whole file as UTF-8 text without a leading byte-order mark; an unreadable file raises Exception.
QString ReadTemplateFile(const QString& path);
// The template with the blocks of set bits kept and the others removed. A missing file raises Exception.
QString LoadReportTemplate(const QString& path, int32_t enabledMask, const QStringList& tags);
// Replaces every "{{NAME}}" whose NAME is in values, in one left-to-right pass: inserted values are
// never scanned again, unknown placeholders stay as written.
QString ReplacePlaceholders(const QString& templateText, const TReportValues& values);
// Writes a UTF-8 byte-order mark and the text, replacing the file only once everything is written (a
// failed save keeps the previous report); failures raise Exception.
void SaveReport(const QString& path, const QString& text);
// SaveReport(path, ReplacePlaceholders(templateText, values)) without the filled text ever held whole: the
// pieces, mark-up sources' pieces included, are encoded and written as they come, which is what a report of
// many thousand rows wants.
void SaveFilledReport(const QString& path, const QString& templateText, const TReportValues& values);
// The executable's folder + "Default/templates/" + kind (no trailing separator).
QString ReportTemplateDirectory(const QString& kind);

// The opening svg element; the caller closes it with "</svg>".
QString SvgOpenTag(int width, int height);
// The same over a drawing that reaches left of 0 by left and below height by below (labels that would
// otherwise be cut at the edge): the view box and the width grow, the coordinates inside stay.
QString SvgOpenTag(int width, int height, int left, int below);
// A generous estimate of a text's width in an SVG's sans-serif font of the size (no font is measured
// where the report is written), for room that labels need.
int SvgTextWidth(const QString& text, int fontSize);
// The text, or as much of it as fits the room by that estimate followed by an ellipsis (not escaped).
QString SvgFittedText(const QString& text, int fontSize, int room);
// Horizontal grid lines with their value labels from 0 up, a whole step apart, at most five (the
// quarters of M when M divides by four).
QString SvgGridLines(int left, int height, int bottom, int width, int maxValue);
// A vertical bar chart, one bar per value (-1 = no reading); empty text without values.
QString SvgBarChart(const QStringList& labels, const QList<int>& values, const QString& color, int width, int height,
                    bool rotateLabels);

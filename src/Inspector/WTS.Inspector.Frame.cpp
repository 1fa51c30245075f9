/*
 * Shows one terminal-services entity as a painted card above a tab with a two-column property tree
 * and a second tab for its directory data. The frame holds the entity and a model built from it;
 * the tree model, the delegate and the card read that model directly and keep no copy of its
 * texts, so it has to change first and the views be told afterwards. A new subject builds the
 * model and then either refreshes texts in place or resets the tree, while a periodic refresh
 * touches changed cells where it can. Each path ends by fitting the value column and then the row
 * heights, which the delegate reads from a table the frame fills. The card is repainted after a
 * refresh when a signature of its contents differs.
 */
#include "WTS.Inspector.Frame.h"

#include "Common.DpiUtils.h"
#include "Common.Graphics.h"
#include "Inspector.Plate.h"
#include "Inspector.Tree.h"
#include "LangChanger.h"
#include "WTS.Inspector.Advanced.Frame.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace InspectorFrameUnit
{
// DefaultNodeHeightDIP and HeroHeightDIP are design units and go through ScaleFromDesign before
// use. MarkSize is used as it stands, in the painter's own coordinates.
constexpr int DefaultNodeHeightDIP = 19;
constexpr int HeroHeightDIP = 100;
constexpr int MarkSize = 16;
// Joins name and owner in the display text. The delegate draws the two apart, so the gap is seen
// where the plain text is used, as in the hint of a shortened cell.
const QString OwnerGap = QStringLiteral("   ");

// The key is read as Latin-1, so a literal with characters beyond that set would not match its
// entry.
QString T(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

QColor TextColor()
{
    return SystemAlphaColor(QPalette::WindowText);
}

QColor MutedColor()
{
    return MutedTextColor(SystemAlphaColor(QPalette::Window));
}

QColor VerdictColor(TKPIVerdict verdict)
{
    switch (verdict)
    {
    case TKPIVerdict::kvOk:
        return StatusGoodColor();
    case TKPIVerdict::kvWarn:
        return StatusWarningColor();
    case TKPIVerdict::kvBad:
        return StatusBadColor();
    case TKPIVerdict::kvUnjudged:
        // Leaves the switch without a default, so a compiler can still warn about a new verdict.
        // The colour after the switch serves unjudged values and any value outside the list.
        break;
    }
    return StatusInfoColor();
}

QColor PillColor(TInspectorPillKind kind)
{
    switch (kind)
    {
    case TInspectorPillKind::ipkOk:
        return StatusGoodColor();
    case TInspectorPillKind::ipkWarn:
        return StatusWarningColor();
    case TInspectorPillKind::ipkBad:
        return StatusBadColor();
    case TInspectorPillKind::ipkAccent:
        return StatusInfoColor();
    case TInspectorPillKind::ipkNeutral:
        break;
    }
    return MutedColor();
}

// The verdict marks: a warning triangle and a fatal disc, drawn at 32 x 32 pixels.
QImage MakeMark(bool fatal)
{
    // Twice MarkSize in each direction, so the mark keeps its detail when it is drawn on a scaled
    // display.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = fatal ? StatusBadColor() : StatusWarningColor();
    QPainterPath shape;
    if (fatal)
        shape.addEllipse(QRectF(2, 2, 28, 28));
    else
    {
        shape.moveTo(16, 2);
        shape.lineTo(30, 29);
        shape.lineTo(2, 29);
        shape.closeSubpath();
    }
    p.fillPath(shape, color);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    if (fatal)
    {
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    }
    else
    {
        p.drawLine(QPointF(16, 11), QPointF(16, 19));
        // With a round cap a single point comes out as a dot as wide as the pen, which makes the
        // dot of the exclamation mark.
        p.drawPoint(QPointF(16, 24.5));
    }
    return image;
}

// Packs a row's position into one hash key, the section in the upper 32 bits and the row in the
// lower: section 2, row 5 gives 0x200000005. The casts to 32 bits keep a negative row from
// spilling its sign into the section half. UpdateRowHeights takes the key apart again, so both
// must change together.
quint64 RowKey(int section, int row)
{
    return (quint64(uint32_t(section)) << 32) | uint32_t(row);
}
} // namespace InspectorFrameUnit

using namespace InspectorFrameUnit;

// ---- details model

TInspectorDetailsModel::TInspectorDetailsModel(const TInspectorModel* model, QObject* parent)
    : QAbstractItemModel(parent), FModel(model)
{
}

// Call it after the inspector model has its new sections: nothing is stored here, and the reset
// makes the view read them afresh. The view also forgets which sections were expanded, which is
// why RebuildTree applies the folding next.
void TInspectorDetailsModel::Rebuild()
{
    beginResetModel();
    endResetModel();
}

// For new texts in an unchanged structure; indexes, selection and folding survive. If the number
// of sections or rows may differ, Rebuild is needed instead.
void TInspectorDetailsModel::TextsChanged()
{
    const int sections = rowCount();
    if (sections == 0)
        return;
    // One dataChanged signal covers cells under a single parent, so the section lines get one
    // signal and the rows of each section another.
    emit dataChanged(index(0, 0), index(sections - 1, 1), {Qt::DisplayRole, Qt::ToolTipRole});
    for (int s = 0; s < sections; ++s)
    {
        const QModelIndex parent = index(s, 0);
        const int rows = rowCount(parent);
        if (rows > 0)
            emit dataChanged(index(0, 0, parent), index(rows - 1, 1, parent), {Qt::DisplayRole, Qt::ToolTipRole});
    }
}

void TInspectorDetailsModel::CellsChanged(const QList<TInspectorChange>& changes)
{
    static const QList<int> roles{Qt::DisplayRole, Qt::ToolTipRole};
    for (const TInspectorChange& change : changes)
    {
        const QModelIndex section = index(change.Section, 0);
        // A negative row stands for the section's own line.
        if (change.Row < 0)
        {
            emit dataChanged(section, section, roles);
            continue;
        }
        if (change.Label)
        {
            const QModelIndex label = index(change.Row, 0, section);
            emit dataChanged(label, label, roles);
        }
        if (change.Value)
        {
            const QModelIndex value = index(change.Row, 1, section);
            emit dataChanged(value, value, roles);
        }
    }
}

// Emits no signal, so rows show new marks at their next repaint. Until the first call both images
// are null and rows are drawn without marks.
void TInspectorDetailsModel::SetMarkImages(const QImage& warning, const QImage& fatal)
{
    FWarningMark = warning;
    FFatalMark = fatal;
}

// A null image means the verdict has no mark. The delegate relies on this to choose between its
// own painting and the standard one.
QImage TInspectorDetailsModel::MarkImage(TKPIVerdict verdict) const
{
    return verdict == TKPIVerdict::kvWarn ? FWarningMark : verdict == TKPIVerdict::kvBad ? FFatalMark : QImage();
}

// Null for section lines, invalid nodes and positions the model no longer has. The pointer leads
// into the model's own list, so use it before the sections are built again and do not keep it.
const TInspectorRow* TInspectorDetailsModel::RowAt(const QModelIndex& node) const
{
    int section = -1, row = -1;
    if (!TryGetRowIndex(node, section, row))
        return nullptr;
    // The view may show a structure older than the model for one paint.
    const QList<TInspectorSection>& sections = FModel->Sections();
    if (section >= sections.size() || row >= sections[section].Rows.size())
        return nullptr;
    return &sections[section].Rows[row];
}

// The internal id tells the two levels apart: 0 for a section line, the section's number plus 1
// for a row below it. Row 4 of section 2 carries id 3, and parent() gets back 3 - 1 = 2. Without
// the 1 added, the rows of section 0 would look like section lines.
QModelIndex TInspectorDetailsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column > 1)
        return QModelIndex();
    if (!parent.isValid())
        return row < FModel->Sections().size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // A parent with a non-zero id is itself a row, and rows have no children.
    if (parent.internalId() != 0 || parent.row() >= FModel->Sections().size() ||
        row >= FModel->Sections()[parent.row()].Rows.size())
        return QModelIndex();
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex TInspectorDetailsModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    // Always column 0: by Qt's convention children hang on the first column, and rowCount reports
    // none for column 1.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int TInspectorDetailsModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(FModel->Sections().size());
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= FModel->Sections().size())
        return 0;
    return int(FModel->Sections()[parent.row()].Rows.size());
}

int TInspectorDetailsModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant TInspectorDetailsModel::data(const QModelIndex& node, int role) const
{
    if (!node.isValid())
        return QVariant();
    int section = -1;
    if (TryGetSectionIndex(node, section))
    {
        if (section >= FModel->Sections().size())
            return QVariant();
        // A section line has a name and an empty value cell. Other roles than text and font get
        // nothing, so section lines have no hint.
        if (role == Qt::DisplayRole)
            return node.column() == 0 ? FModel->Sections()[section].Name : QString();
        if (role == Qt::FontRole)
        {
            // Only the bold attribute is set on this font; the delegate resolves the rest against
            // the view's font, so size and family still follow the tree.
            QFont font;
            font.setBold(true);
            return font;
        }
        return QVariant();
    }
    const TInspectorRow* row = RowAt(node);
    if (!row)
        return QVariant();
    switch (role)
    {
    case Qt::DisplayRole:
        if (node.column() == 1)
            return row->CachedValue;
        // Name "Sessions" with owner "Host" gives "Sessions   Host". The standard size hint and
        // the hint of a cut cell use this joined text, while paint clears it and draws the two
        // parts itself.
        return row->Owner.isEmpty() ? row->Name : row->Name + OwnerGap + row->Owner;
    case Qt::ToolTipRole:
        // Both columns answer with the same hint, since it belongs to the row and not to the cell.
        return FModel->RangeHint(node.parent().row(), node.row());
    case Qt::TextAlignmentRole:
        return node.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ForegroundRole:
        // Values of a server that stopped answering are its last ones, greyed as in the lists.
        return node.column() == 1 && FModel->ShowsOldValues() ? QVariant(QBrush(MutedColor())) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TInspectorDetailsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 1)
        return QVariant();
    if (role == Qt::DisplayRole)
        return FHeader[size_t(section)];
    if (role == Qt::TextAlignmentRole && section == 1)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

// The base class stores nothing and returns false, so this override is what lets a header text be
// set at all. Only the edit role is accepted; headerData gives the text back under the display
// role.
bool TInspectorDetailsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section > 1 || role != Qt::EditRole)
        return false;
    FHeader[size_t(section)] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// ---- the delegate: marks, and names with their owner on as many lines as they need

namespace InspectorFrameDetail
{
// The width a text needs to be drawn whole: the advance is rounded to whole pixels, while the text layout that
// elides a cell's text works in fractions of one, so a text within half a pixel of its room was cut. One pixel
// more covers the rounding.
int NeededWidth(const QFontMetrics& metrics, const QString& text)
{
    return text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + 1;
}
} // namespace InspectorFrameDetail
using InspectorFrameDetail::NeededWidth;

// The lines a row's first cell shows: its name, then its owner (right-aligned) on lines of their own, or both on one
// line when they fit side by side. Every text is whole: a name or owner too long for its line goes on to the next.
struct TDetailsRowLines
{
    QStringList Name;
    QStringList Owner;
    // Also true for a name without an owner that fits. Count is then 1 although both lists may
    // hold an entry; otherwise a name of 2 lines and an owner of 1 give 3.
    bool SideBySide = true;
    int Count() const { return SideBySide ? 1 : int(Name.size() + Owner.size()); }
};

// Draws the first column's rows with mark, name and owner, and leaves section lines and the value
// column to the standard delegate. It does not work out row heights itself: the frame fills
// RowLineCounts from the column width and then calls SizeHintChanged for the rows that differ. A
// row missing from the table counts as one line.
class TInspectorDetailsDelegate : public QStyledItemDelegate
{
public:
    TInspectorDetailsDelegate(TInspectorDetailsModel* model, QObject* parent)
        : QStyledItemDelegate(parent), FModel(model)
    {
    }
    // Rows of more than one line, by row key, with their number of lines.
    QHash<quint64, int> RowLineCounts;

    int DefaultHeight() const { return ScaleFromDesign(DefaultNodeHeightDIP); }

    // Whether a name and its owner fit side by side in a cell's text area: the name keeps its own width, then
    // two margins, then the owner, right-aligned. Painting and the choice of row heights both ask this.
    static bool FitsOnOneLine(int textWidth, int margin, int nameWidth, int ownerWidth)
    {
        // With a margin of 3, a name of 100 and an owner of 50 need 100 + 6 + 50 = 156 pixels.
        return nameWidth + 2 * margin + ownerWidth <= textWidth;
    }

    // A text on as many lines as its width needs: broken after the last word that fits a line, and a word longer
    // than a whole line after the last of its characters that fit (after a hyphen in it where there is one).
    static QStringList WrapLines(const QString& text, const QFontMetrics& metrics, int width)
    {
        // An empty text gives no lines at all, so it adds nothing to a row's count.
        QStringList lines;
        QString rest = text;
        while (!rest.isEmpty())
        {
            if (NeededWidth(metrics, rest) <= width)
            {
                lines << rest;
                break;
            }
            qsizetype cut = -1;
            // Tries the blanks from the last one back, so the first that fits gives the longest
            // line. The search stops above position 0: a cut there would give an empty line, and a
            // start position of -1 would make lastIndexOf begin again at the end.
            for (qsizetype blank = rest.lastIndexOf(u' '); blank > 0; blank = rest.lastIndexOf(u' ', blank - 1))
                if (NeededWidth(metrics, rest.left(blank)) <= width)
                {
                    cut = blank;
                    break;
                }
            if (cut > 0)
            {
                // The blank at the cut is dropped. If "Available memory bytes" has room for 16
                // characters, the cut is at 16, the line is "Available memory" and the rest is
                // "bytes".
                lines << rest.left(cut);
                rest = rest.mid(cut + 1);
                continue;
            }
            // Not even the first word fits, so it is cut inside. A blank at position 0 does not
            // count as the end of a word; the whole rest is then treated as one.
            const qsizetype word = rest.indexOf(u' ') > 0 ? rest.indexOf(u' ') : rest.size();
            // Starts at one character whatever its width, so a very narrow cell still gets a line
            // on each pass.
            qsizetype fit = 1;
            while (fit < word && NeededWidth(metrics, rest.left(fit + 1)) <= width)
                ++fit;
            // The hyphen stays on the upper line. For "long-hostname" with 8 characters fitting,
            // the hyphen is at 4, so the line is "long-" and "hostname" goes on below. A piece
            // that already ends in its hyphen needs no change.
            if (const qsizetype hyphen = rest.left(fit).lastIndexOf(u'-'); hyphen > 0 && hyphen + 1 < fit)
                fit = hyphen + 1;
            // A pair of UTF-16 units is one character: never split it.
            if (fit < rest.size() && rest.at(fit - 1).isHighSurrogate())
                fit = fit > 1 ? fit - 1 : fit + 1;
            // At least one unit leaves the rest on each pass, so the loop ends. A surrogate pair
            // at the very start goes out whole, even if it is wider than the line.
            lines << rest.left(fit);
            rest = rest.mid(fit);
        }
        return lines;
    }

    // The one place that decides how a row's first cell is broken up. Painting, the row heights
    // and the check for a cut text all come here, so with the same width and margin they reach the
    // same lines.
    static TDetailsRowLines LinesOf(const QString& name, const QString& owner, const QFontMetrics& metrics,
                                    int textWidth, int margin)
    {
        TDetailsRowLines lines;
        const int nameWidth = NeededWidth(metrics, name);
        if (owner.isEmpty() ? nameWidth <= textWidth
                            : FitsOnOneLine(textWidth, margin, nameWidth, NeededWidth(metrics, owner)))
        {
            lines.Name = QStringList{name};
            if (!owner.isEmpty())
                lines.Owner = QStringList{owner};
            return lines;
        }
        // Once they do not fit side by side, name and owner each get the full width. With room for
        // 200 and a margin of 3, a name of 120 and an owner of 90 need 216, so they take two lines
        // of their own.
        lines.SideBySide = false;
        // A column narrower than its indentation and margins gives zero or less; the wrapping then
        // falls back to one character a line.
        const int width = std::max(1, textWidth);
        lines.Name = WrapLines(name, metrics, width);
        if (!owner.isEmpty())
            lines.Owner = WrapLines(owner, metrics, width);
        return lines;
    }

    // Returns the count the row was last laid out for, not what its texts need now. IsCut compares
    // the two.
    int LineCount(const QModelIndex& node) const
    {
        int section = -1, row = -1;
        return TryGetRowIndex(node, section, row) ? RowLineCounts.value(RowKey(section, row), 1) : 1;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& node) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, node);
        const int lines = LineCount(node);
        // A row of several lines is an exact multiple of the default height, because paint puts
        // each line in a band of that height: 3 lines at an unscaled 19 make 57. A single line may
        // be taller if the style asks for it.
        size.setHeight(lines > 1 ? lines * DefaultHeight() : std::max(size.height(), DefaultHeight()));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& node) const override
    {
        const TInspectorRow* row = node.column() == 0 ? FModel->RowAt(node) : nullptr;
        const int lineCount = row ? LineCount(node) : 1;
        // The standard painting is enough when there is no owner, no mark and one line. Section
        // lines and the value column have no row here and take this way too.
        if (!row || (row->Owner.isEmpty() && FModel->MarkImage(row->Verdict).isNull() && lineCount == 1))
        {
            QStyledItemDelegate::paint(painter, option, node);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, node);
        // The style still draws background, selection and focus, but no text, which would
        // otherwise lie under the lines drawn below.
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QImage mark = FModel->MarkImage(row->Verdict);
        if (!mark.isNull())
        {
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            // Centred in the first line's band rather than in the whole row, so the mark stays
            // beside the name when the row has several lines. It lies left of the cell, in the
            // indentation.
            const int top = opt.rect.top() + (DefaultHeight() - MarkSize) / 2;
            painter->drawImage(QRect(opt.rect.left() - MarkSize, top, MarkSize, MarkSize), mark);
            painter->restore();
        }
        // The same margin as in IsCut and UpdateRowHeights. If one of them differed, a row could
        // be given fewer lines than painting then needs.
        const int margin = style ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1 : 3;
        const QRect cell = opt.rect.adjusted(margin, 0, -margin, 0);
        const QFontMetrics metrics(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor normal = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On a selected row the muted colour gives way to the highlight's text colour, so the
        // owner stays readable there.
        const QColor muted = selected ? normal : MutedColor();
        // Broken for the width the cell has at this moment, which may differ from the one the row
        // height was computed for.
        const TDetailsRowLines lines = LinesOf(row->Name, row->Owner, metrics, cell.width(), margin);
        painter->save();
        painter->setFont(opt.font);
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        if (lines.SideBySide)
        {
            // The row's height was laid out for a narrower cell, or no row height yet: one line, centred.
            painter->setPen(normal);
            painter->drawText(cell, Qt::AlignLeft | flags, row->Name);
            if (!row->Owner.isEmpty())
            {
                painter->setPen(muted);
                painter->drawText(cell, Qt::AlignRight | flags, row->Owner);
            }
        }
        else
        {
            // One band of the default row height per line, from the top; lines beyond the row's height wait for the
            // row to be laid out again.
            int top = cell.top();
            // Captures top by reference, so the owner's lines go on below the last line of the
            // name.
            const auto drawLines = [&](const QStringList& texts, Qt::Alignment alignment, const QColor& colour)
            {
                painter->setPen(colour);
                for (const QString& text : texts)
                {
                    // QRect's bottom is the last pixel inside, hence the 1. In a cell 38 high from
                    // 0, with bands of 19, the second line ends at 38 and is drawn; a third would
                    // end at 57 and is left out.
                    if (top + DefaultHeight() > cell.bottom() + 1)
                        return;
                    painter->drawText(QRect(cell.left(), top, cell.width(), DefaultHeight()), int(alignment) | flags,
                                      text);
                    top += DefaultHeight();
                }
            };
            drawLines(lines.Name, Qt::AlignLeft, normal);
            drawLines(lines.Owner, Qt::AlignRight, muted);
        }
        painter->restore();
    }

    // Makes the view lay out its items again. RowLineCounts must already hold the new count, since
    // the view then asks sizeHint.
    void SizeHintChanged(const QModelIndex& node) { emit sizeHintChanged(node); }

    // A name or value shortened in its cell shows in full as the cell's hint, above the range hint.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& node) override
    {
        // A cell that is not cut goes to the base class, which shows the range hint alone.
        if (event && view && event->type() == QEvent::ToolTip && IsCut(option, node))
        {
            const QString range = node.data(Qt::ToolTipRole).toString();
            const QString whole = node.data(Qt::DisplayRole).toString();
            QToolTip::showText(event->globalPos(), range.isEmpty() ? whole : QString(whole + u'\n' + range), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, node);
    }

private:
    // In the first column a row is cut when its texts now need more lines than its height was laid
    // out for. Any other cell has one line, so its text is measured against the width between the
    // margins.
    bool IsCut(const QStyleOptionViewItem& option, const QModelIndex& node) const
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, node);
        const QWidget* widget = opt.widget;
        const QStyle* style = widget ? widget->style() : nullptr;
        const int margin = style ? style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1 : 3;
        const int room = opt.rect.width() - 2 * margin;
        const QFontMetrics metrics(opt.font);
        const TInspectorRow* row = node.column() == 0 ? FModel->RowAt(node) : nullptr;
        // A row's first cell shows its texts whole on as many lines as they need, once its height has them all.
        if (row)
            return LinesOf(row->Name, row->Owner, metrics, room, margin).Count() > LineCount(node);
        return NeededWidth(metrics, opt.text) > room;
    }

    TInspectorDetailsModel* FModel;
};

// ---- the hero paint box

namespace InspectorFrameUnit
{
// The widget behind the card. It holds nothing but a pointer to the frame, whose PaintHero does
// the drawing, so the frame must outlive it or delete it first.
class THeroBox : public QWidget
{
public:
    THeroBox(TWTSInspectorFrame* frame, QWidget* parent) : QWidget(parent), FFrame(frame)
    {
        setObjectName(QStringLiteral("pbHero"));
        // Qt does not clear the background for this widget, so PaintHero must cover the whole
        // rectangle, also when there is no subject.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The card is laid out in 96-dpi units.
        const double scale = double(LogicalPixelsPerInch()) / 96.0;
        // At 144 dpi the scale is 1.5, and a box 540 pixels wide is handed on as 360 units.
        painter.scale(scale, scale);
        FFrame->PaintHero(painter, QRectF(0, 0, width() / scale, height() / scale));
    }

private:
    TWTSInspectorFrame* FFrame;
};
} // namespace InspectorFrameUnit

// ---- the frame

TWTSInspectorFrame::TWTSInspectorFrame(QWidget* parent) : QWidget(parent)
{
    resize(ScaleFromDesign(360), ScaleFromDesign(640));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ScaleFromDesign(6));

    FHeroPanel = new QWidget(this);
    FHeroPanel->setObjectName(QStringLiteral("pnlHero"));
    FHeroPanel->setFixedHeight(ScaleFromDesign(HeroHeightDIP));
    auto* heroLayout = new QVBoxLayout(FHeroPanel);
    heroLayout->setContentsMargins(0, 0, 0, 0);
    FHeroBox = new THeroBox(this, FHeroPanel);
    heroLayout->addWidget(FHeroBox);
    layout->addWidget(FHeroPanel);

    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pcInspector"));
    FOverviewPage = new QWidget(FPages);
    FOverviewPage->setObjectName(QStringLiteral("tsOverview"));
    auto* overviewLayout = new QVBoxLayout(FOverviewPage);
    overviewLayout->setContentsMargins(0, 0, 0, 0);
    FDetails = new QTreeView(FOverviewPage);
    FDetails->setObjectName(QStringLiteral("vstDetails"));
    FDetails->setFrameShape(QFrame::NoFrame);
    // The model reads FModel through this pointer, though it is owned by the tree; the destructor
    // therefore has to delete the widgets while FModel still exists.
    FDetailsModel = new TInspectorDetailsModel(&FModel, FDetails);
    FDetails->setModel(FDetailsModel);
    FDelegate = new TInspectorDetailsDelegate(FDetailsModel, FDetails);
    FDetails->setItemDelegate(FDelegate);
    FDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FDetails->setSelectionBehavior(QAbstractItemView::SelectRows);
    FDetails->setIndentation(ScaleFromDesign(16));
    // Rows differ in height, as long names go on over several lines. With uniform heights the view
    // would measure one row and use it for all.
    FDetails->setUniformRowHeights(false);
    FDetails->setMouseTracking(true);
    FDetails->setContextMenuPolicy(Qt::CustomContextMenu);
    FDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The value column is the last one and would otherwise be stretched by the header, which would
    // undo both FitValueColumn and the user's dragging. The name column takes the remaining room
    // instead.
    FDetails->header()->setStretchLastSection(false);
    FDetails->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FDetails->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    FDetails->header()->resizeSection(1, ScaleFromDesign(130));
    FDetails->installEventFilter(this);
    // The value column and the rows of several lines follow the room the tree has, also room it got while hidden.
    FDetails->viewport()->installEventFilter(this);
    FDetailsViewport = FDetails->viewport();
    overviewLayout->addWidget(FDetails);
    FPages->addTab(FOverviewPage, QString());
    FAdvancedPage = new QWidget(FPages);
    FAdvancedPage->setObjectName(QStringLiteral("tsAdvanced"));
    auto* advancedLayout = new QVBoxLayout(FAdvancedPage);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    FAdvanced = new TWTSInspectorAdvancedFrame(FAdvancedPage);
    advancedLayout->addWidget(FAdvanced);
    FPages->addTab(FAdvancedPage, QString());
    // Set before the signal is connected and before UpdatePages reads it.
    FChosenPage = FOverviewPage;
    connect(FPages, &QTabWidget::currentChanged, this,
            [this](int index)
            {
                // The user's choice survives subjects for which the directory page does not apply.
                if (FPages->isTabVisible(index) && FPages->widget(index))
                    FChosenPage = FPages->widget(index);
                FAdvanced->SetActive(FPages->currentWidget() == FAdvancedPage);
            });
    layout->addWidget(FPages, 1);

    FDetailsMenu = new QMenu(this);
    FDetailsMenu->setObjectName(QStringLiteral("pmDetails"));
    miCopyValue = FDetailsMenu->addAction(QString());
    miCopyValue->setObjectName(QStringLiteral("miCopyValue"));
    miCopyValue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    miCopyNameValue = FDetailsMenu->addAction(QString());
    miCopyNameValue->setObjectName(QStringLiteral("miCopyNameValue"));
    miCopyAll = FDetailsMenu->addAction(QString());
    miCopyAll->setObjectName(QStringLiteral("miCopyAll"));
    connect(miCopyValue, &QAction::triggered, this,
            [this] { CopyPropertyTreeSelection(FDetails->selectionModel(), false); });
    connect(miCopyNameValue, &QAction::triggered, this,
            [this] { CopyPropertyTreeSelection(FDetails->selectionModel(), true); });
    connect(miCopyAll, &QAction::triggered, this, [this] { CopyPropertyTreeAll(FDetailsModel); });
    connect(FDetails, &QWidget::customContextMenuRequested, this, &TWTSInspectorFrame::ShowDetailsMenu);
    connect(FDetails, &QTreeView::clicked, this, &TWTSInspectorFrame::DetailsClicked);
    // Reports folding by the section's key, so it can be recognised when its position changes.
    // ApplyFolding blocks the tree's signals, so what it expands or folds itself does not arrive
    // here.
    connect(FDetails, &QTreeView::expanded, this,
            [this](const QModelIndex& node)
            {
                int s = -1;
                if (TryGetSectionIndex(node, s) && s < FModel.Sections().size() && FoldSection)
                    FoldSection(FModel.Sections()[s].FoldKey, false);
            });
    connect(FDetails, &QTreeView::collapsed, this,
            [this](const QModelIndex& node)
            {
                int s = -1;
                if (TryGetSectionIndex(node, s) && s < FModel.Sections().size() && FoldSection)
                    FoldSection(FModel.Sections()[s].FoldKey, true);
            });
    connect(FDetails->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int)
            {
                // FitValueColumn raises the flag around its own resizing. A change without it
                // comes from outside, and from then on the column is no longer fitted
                // automatically.
                if (column == 1 && !FSizingValueColumn)
                    FValueColumnPinned = true; // the user dragged it
                // A hidden tree is left alone; the show event of its viewport lays it out again.
                if (column == 0 && FDetails->isVisible())
                    UpdateRowHeights();
            });

    // These come last because they use the tree, the pages, the menu actions and the delegate made
    // above.
    Localize();
    UpdatePages();
    RebuildTree();
}

void TWTSInspectorFrame::SetOnOpenSettings(std::function<void(QObject* sender)> handler)
{
    FAdvanced->OnOpenSettings = std::move(handler);
}

void TWTSInspectorFrame::UpdatePages()
{
    const bool applies = TWTSInspectorAdvancedFrame::Applies(FEntity);
    // Hiding a tab or switching pages emits currentChanged, and the handler would then record a
    // page forced by the subject as the user's choice.
    const QSignalBlocker blocker(FPages);
    FPages->setTabVisible(FPages->indexOf(FAdvancedPage), applies);
    FPages->setCurrentWidget(applies ? FChosenPage : FOverviewPage);
    // The blocked signal has not told the directory page whether it is in front, so that is done
    // directly.
    FAdvanced->SetActive(FPages->currentWidget() == FAdvancedPage);
}

TWTSInspectorFrame::~TWTSInspectorFrame()
{
    // Must come first: it takes the frame's handler off the entity, which may live on, and still
    // needs the directory page that goes with FPages.
    ReleaseSubject();
    // The tree and the card read the model, which goes before the base class frees the children.
    delete FPages;
    delete FHeroPanel;
}

void TWTSInspectorFrame::SetOverviewSource(TWTSKPIScope scope, TInspectorFetchReadings fetch)
{
    FModel.SetOverviewSource(scope, std::move(fetch));
}

void TWTSInspectorFrame::SetSubject(TWTSEntity* entity)
{
    if (entity == FEntity)
        return;
    const bool hadSubject = FEntity != nullptr;
    // Read before ReleaseSubject, which sets FEntity to null. The server kind without a subject is
    // only a placeholder, as hadSubject is tested along with it.
    const TEntityKind oldKind = hadSubject ? FEntity->Kind() : TEntityKind::ekServer;
    ReleaseSubject();
    FEntity = entity;
    // The entity has a single handler, so one frame at a time can follow it; setting it replaces
    // whatever was there.
    if (FEntity)
        FEntity->OnDestroying = [this](TWTSEntity*) { SubjectDestroyed(); };
    // Built before the pages, the tree and the card are updated, because all of them show what the
    // model or the entity holds now.
    FModel.Build(FEntity);
    FAdvanced->SetSubject(FEntity);
    UpdatePages();
    if (FEntity && hadSubject && FEntity->Kind() == oldKind)
    {
        // Same kind of subject: the same sections and rows, so the items and their folding stay.
        FDetailsModel->TextsChanged();
        // The structure is the same but the texts are not, so the value column and the wrapped
        // names may need other sizes.
        Relayout();
    }
    else
        RebuildTree();
    UpdateHero();
}

// Lets go of the entity without touching the model, which still holds the old texts. The caller
// has to build or clear it next, or be on its way out.
void TWTSInspectorFrame::ReleaseSubject()
{
    if (FAdvanced)
        FAdvanced->SetSubject(nullptr);
    // Setting null again is harmless to the handler: without an entity there is none to take off.
    if (FEntity)
    {
        FEntity->OnDestroying = nullptr;
        FEntity = nullptr;
    }
}

// Does not go through ReleaseSubject, which would clear the entity's handler while that very
// handler is running.
void TWTSInspectorFrame::SubjectDestroyed()
{
    // Called from the entity's destructor: forget it before anything reads it again.
    FEntity = nullptr;
    // Emptied before the reset, since the view reads the model again as soon as it is told.
    FModel.Clear();
    FDetailsModel->Rebuild();
    ++FTreeRebuilds;
    FAdvanced->Clear();
    UpdatePages();
    UpdateHero();
    // Called last, when the frame is already empty, so the handler finds a finished state and may
    // set another subject.
    if (OnSubjectGone)
        OnSubjectGone(this);
}

// Changed values signal just their cells, while added or removed rows need the whole tree reset,
// because indexes are made from positions.
void TWTSInspectorFrame::RefreshValues()
{
    switch (FModel.Refresh())
    {
    case TInspectorRefresh::irValues:
        FDetailsModel->CellsChanged(FModel.Changes());
        Relayout();
        break;
    case TInspectorRefresh::irRows:
        RebuildTree();
        break;
    case TInspectorRefresh::irNone:
        break;
    }
    // Compared whatever Refresh returned, as the card has contents of its own beside the rows. An
    // equal signature saves the repaint.
    const QString signature = HeroSignature();
    if (signature != FPlateSignature)
    {
        FPlateSignature = signature;
        RepaintHero();
    }
}

void TWTSInspectorFrame::ThemeChanged()
{
    // The marks have the old theme's colours drawn into them, so the next painting of the card
    // makes them anew. Text colours are looked up while painting and need nothing here.
    FMarksMade = false;
    UpdateHero();
    FDetails->viewport()->update();
}

void TWTSInspectorFrame::LanguageChanged()
{
    Localize();
    FAdvanced->LanguageChanged();
    // Row and section names are texts inside the model, so it is built again in the new language
    // before the tree is reset.
    FModel.Build(FEntity);
    RebuildTree();
    UpdateHero();
}

void TWTSInspectorFrame::DirectoryOptionsChanged()
{
    FAdvanced->DirectoryOptionsChanged();
}

void TWTSInspectorFrame::Localize()
{
    LocalizePropertyTreeHeader(FDetailsModel);
    FPages->setTabText(FPages->indexOf(FOverviewPage), T("Overview"));
    FPages->setTabText(FPages->indexOf(FAdvancedPage), T("Active Directory"));
    miCopyValue->setText(T("Copy value"));
    miCopyNameValue->setText(T("Copy name and value"));
    miCopyAll->setText(T("Copy all"));
}

void TWTSInspectorFrame::RebuildTree()
{
    ++FTreeRebuilds;
    // After the reset every section is folded; without this, that state could be painted before
    // ApplyFolding opens them.
    FDetails->setUpdatesEnabled(false);
    FDetailsModel->Rebuild();
    ApplyFolding();
    FDetails->setUpdatesEnabled(true);
    Relayout();
}

void TWTSInspectorFrame::ApplyFolding()
{
    // Blocks the tree's expanded and collapsed signals, which would otherwise report the restored
    // folding as a choice of the user.
    const QSignalBlocker blocker(FDetails);
    for (int s = 0; s < FModel.Sections().size(); ++s)
    {
        // Without a handler to ask, every section is shown open.
        const bool folded = SectionFolded && SectionFolded(FModel.Sections()[s].FoldKey);
        FDetails->setExpanded(FDetailsModel->index(s, 0), !folded);
    }
}

// The order matters: the row heights depend on the width the value column leaves for the names.
void TWTSInspectorFrame::Relayout()
{
    FitValueColumn();
    UpdateRowHeights();
}

void TWTSInspectorFrame::FitValueColumn()
{
    if (FValueColumnPinned)
        return;
    const QFontMetrics metrics(FDetails->font());
    int widest = 0;
    // Includes rows of folded sections, so opening one does not shift the column.
    for (const TInspectorSection& section : FModel.Sections())
        for (const TInspectorRow& row : section.Rows)
            widest = std::max(widest, TextWidth(metrics, row.CachedValue));
    const int w = metrics.horizontalAdvance(QStringLiteral("00"));
    const int lo = 3 * w;
    // At most half the tree, but never below the lower bound, since std::clamp needs its limits in
    // order.
    const int hi = std::max(lo, FDetails->viewport()->width() / 2);
    const int target = std::clamp(widest + 2 * w, lo, hi);
    const int current = FDetails->header()->sectionSize(1);
    // Grows at once but shrinks only by a full step of two digits, so the column does not jitter
    // as values change length. With w = 14 and a widest value of 100 the target is 128: a column
    // of 120 grows, one of 135 stays and one of 142 shrinks.
    if (target > current || target <= current - w)
    {
        // Keeps the header's handler from taking this resize for the user's.
        FSizingValueColumn = true;
        FDetails->header()->resizeSection(1, target);
        FSizingValueColumn = false;
    }
}

// Works out which rows need more than one line at the present width, compares them with the
// delegate's table and has the view lay out again only if something differs.
void TWTSInspectorFrame::UpdateRowHeights()
{
    const QFontMetrics metrics(FDetails->font());
    const int margin = FDetails->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FDetails) + 1;
    // A row's cell starts after its section's branch column and its own indentation; the delegate draws its texts
    // inside the cell less a margin on each side.
    const int offset = FDetails->indentation() * (FDetails->rootIsDecorated() ? 2 : 1);
    // Column 0 stretches over what the value column leaves of the viewport; its own size follows only once the
    // header has laid itself out again, which may come after this.
    const QHeaderView* header = FDetails->header();
    const int column0 = std::max(header->minimumSectionSize(), FDetails->viewport()->width() - header->sectionSize(1));
    // A viewport of 360 with a value column of 130, an indentation of 16 and a margin of 3 leaves
    // 230 - 32 - 6 = 192.
    const int textWidth = column0 - offset - 2 * margin;
    QHash<quint64, int> wanted;
    for (int s = 0; s < FModel.Sections().size(); ++s)
    {
        const QList<TInspectorRow>& rows = FModel.Sections()[s].Rows;
        for (int r = 0; r < rows.size(); ++r)
        {
            const TInspectorRow& row = rows[r];
            // Most rows fit one line, which the cached widths tell without laying out their lines.
            const bool oneLine =
                row.Owner.isEmpty()
                    ? TextWidth(metrics, row.Name) <= textWidth
                    : TInspectorDetailsDelegate::FitsOnOneLine(textWidth, margin, TextWidth(metrics, row.Name),
                                                               TextWidth(metrics, row.Owner));
            // This shortcut must follow the same rule as LinesOf. If it accepted more, a row would
            // be laid out with one line and painted with several.
            if (oneLine)
                continue;
            const int lines =
                TInspectorDetailsDelegate::LinesOf(row.Name, row.Owner, metrics, textWidth, margin).Count();
            // A lone character wider than the cell still makes a single line and needs no entry.
            if (lines > 1)
                wanted.insert(RowKey(s, r), lines);
        }
    }
    // Most resizing changes no row, and leaving here spares the view a new layout.
    if (wanted == FDelegate->RowLineCounts)
        return;
    // Collects rows with a new or different count, then those that were in the table and are back
    // to one line.
    QSet<quint64> changed;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (FDelegate->RowLineCounts.value(it.key(), 1) != it.value())
            changed.insert(it.key());
    for (auto it = FDelegate->RowLineCounts.cbegin(); it != FDelegate->RowLineCounts.cend(); ++it)
        if (!wanted.contains(it.key()))
            changed.insert(it.key());
    // Stored before the signals, because the view asks the delegate for heights in answer to them.
    FDelegate->RowLineCounts = wanted;
    for (quint64 key : changed)
        FDelegate->SizeHintChanged(
            FDetailsModel->index(int(key & 0xFFFFFFFF), 0, FDetailsModel->index(int(key >> 32), 0)));
}

// The cache is keyed by the text alone, so metrics must belong to the tree's current font; widths
// for another font would be mixed in unnoticed.
int TWTSInspectorFrame::TextWidth(const QFontMetrics& metrics, const QString& text)
{
    // The limit keeps a long session from collecting widths of values that no longer appear.
    // Clearing costs no more than measuring again.
    if (FTextWidthsFont != FDetails->font() || FTextWidths.size() > 2000)
    {
        FTextWidths.clear();
        FTextWidthsFont = FDetails->font();
    }
    auto it = FTextWidths.constFind(text);
    if (it == FTextWidths.constEnd())
        it = FTextWidths.insert(text, NeededWidth(metrics, text));
    return *it;
}

// Joins what PaintHero takes from the model. Anything new the card is to show has to be added here
// too, or RefreshValues will not notice when it changes. Colours are left out, since ThemeChanged
// repaints without comparing.
QString TWTSInspectorFrame::HeroSignature() const
{
    const TInspectorHero& hero = FModel.Hero();
    QString s = hero.Title + QLatin1Char('|') + hero.Subtitle +
                (FModel.ShowsOldValues() ? QStringLiteral("|old") : QStringLiteral("|"));
    for (const TInspectorMetric& m : hero.Metrics)
        s += QLatin1Char('|') + m.Caption + QLatin1Char('|') + m.ValueText + QLatin1Char('|') +
             QString::number(int(m.Verdict)) + QLatin1Char('|') + QString::number(TrendSignature(m.Trend));
    for (const TInspectorPill& p : hero.Pills)
        s += QLatin1Char('|') + p.Text + QLatin1Char('|') + QString::number(int(p.Kind)) + QLatin1Char('|') +
             QString::number(p.Count);
    return s;
}

// Repaints without comparing and stores the signature, so the next RefreshValues does not repaint
// the same contents.
void TWTSInspectorFrame::UpdateHero()
{
    FPlateSignature = HeroSignature();
    RepaintHero();
}

void TWTSInspectorFrame::RepaintHero()
{
    // Counts requests, not paintings: Qt may merge several update calls into one paint event.
    ++FHeroRepaints;
    FHeroBox->update();
}

void TWTSInspectorFrame::EnsureMarkImages()
{
    if (FMarksMade)
        return;
    // Warning first, fatal second; PaintHero picks from the list by these positions.
    FMarkImages = {MakeMark(false), MakeMark(true)};
    FDetailsModel->SetMarkImages(FMarkImages[0], FMarkImages[1]);
    FMarksMade = true;
}

void TWTSInspectorFrame::PaintHero(QPainter& painter, const QRectF& rect)
{
    EnsureMarkImages();
    // Comes before the check for an empty title, since the widget relies on the whole card being
    // covered.
    const double right = PaintPlateBackground(painter, rect);
    const TInspectorHero& hero = FModel.Hero();
    if (hero.Title.isEmpty())
    {
        FHeroBox->setToolTip(QString());
        return;
    }
    const QFont titleFont = PlateFont(true, 15);
    const QFont subtitleFont = PlateFont(false, 12);
    const QFont bodyFont = PlateFont(false, 11.5);
    const QFont bodyBold = PlateFont(true, 11.5);
    const QColor text = TextColor();
    const QColor muted = MutedColor();
    const double left = rect.left() + 14;

    QList<THeroMetric> metrics;
    for (const TInspectorMetric& m : hero.Metrics)
    {
        THeroMetric h;
        h.Caption = m.Caption;
        // The model writes "-" where it has no reading; the drawing code gets an empty value
        // instead.
        h.Value = m.ValueText == QLatin1String("-") ? QString() : m.ValueText;
        h.Trend = m.Trend;
        h.CaptionColor = muted;
        h.ValueColor = FModel.ShowsOldValues() ? muted : text;
        h.TrendColor = VerdictColor(m.Verdict);
        if (m.Verdict == TKPIVerdict::kvWarn)
            h.MarkImage = FMarkImages[0];
        else if (m.Verdict == TKPIVerdict::kvBad)
            h.MarkImage = FMarkImages[1];
        metrics << h;
    }
    // The metrics are drawn before the title, because they decide how far to the right the title
    // and subtitle may reach.
    const double titleLimit = DrawMetricRows(painter, rect, left, right, metrics);
    double width = 0;
    const QString title = EllipsizeText(hero.Title, QFontMetricsF(titleFont), titleLimit - left, width);
    DrawTextAtTop(painter, title, left, rect.top() + 14, titleFont, text);
    const QString subtitle = EllipsizeText(hero.Subtitle, QFontMetricsF(subtitleFont), titleLimit - left, width);
    if (!hero.Subtitle.isEmpty())
        DrawTextAtTop(painter, subtitle, left, rect.top() + 38, subtitleFont, muted);
    // A shortened title or subtitle shows in full as the card's hint.
    const bool cut = title != hero.Title || (!hero.Subtitle.isEmpty() && subtitle != hero.Subtitle);
    QString hint;
    if (cut)
        hint = hero.Subtitle.isEmpty() ? hero.Title : QString(hero.Title + u'\n' + hero.Subtitle);
    // setToolTip sends a change event to the widget, so a repaint with the same hint leaves it
    // alone.
    if (FHeroBox->toolTip() != hint)
        FHeroBox->setToolTip(hint);
    double x = left;
    const double y = PillRowCenterY(rect);
    if (hero.Pills.isEmpty())
    {
        // std::all_of is true for an empty list, so a card without metrics has to be excluded
        // first.
        const bool noData = !hero.Metrics.isEmpty() &&
                            std::all_of(hero.Metrics.begin(), hero.Metrics.end(),
                                        [](const TInspectorMetric& m) { return m.ValueText == QLatin1String("-"); });
        if (noData)
            DrawSkeletonPills(painter, x, y, bodyFont, right);
        return;
    }
    for (const TInspectorPill& pill : hero.Pills)
    {
        const double next =
            pill.Count < 0
                ? DrawPill(painter, x, y, pill.Text, PillColor(pill.Kind), bodyFont, right, true)
                : DrawCountPill(painter, x, y, pill.Text, pill.Count, PillColor(pill.Kind), bodyFont, bodyBold, right);
        // An unchanged position means the pill took no room, and the row ends there. Later pills
        // are not tried, so their order decides which ones remain on a narrow card.
        if (next == x)
            break;
        x = next;
    }
}

void TWTSInspectorFrame::DetailsClicked(const QModelIndex& node)
{
    const TInspectorRow* row = FDetailsModel->RowAt(node);
    // Section lines give no row, and rows without a metric name have nothing to pick; clicks on
    // them do nothing. Either column of a row will do.
    if (row && !row->MetricName.isEmpty() && OnMetricPicked)
        OnMetricPicked(this, FModel.EntityType(), row->MetricName);
}

void TWTSInspectorFrame::ShowDetailsMenu(const QPoint& pos)
{
    // For a scroll area the position comes in the viewport's coordinates, which do not include the
    // header.
    FDetailsMenu->popup(FDetails->viewport()->mapToGlobal(pos));
}

bool TWTSInspectorFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport is compared by the pointer kept at start: while the tree is being destroyed it still sends
    // events, and the tree is no longer a scroll area to ask.
    if (watched == FDetailsViewport && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        Relayout();
    // Key presses go to the tree and not to its viewport, hence the second filter. Returning true
    // keeps the key from the tree, whose own copy would put just the current cell on the
    // clipboard.
    if (watched == FDetails && event->type() == QEvent::KeyPress)
    {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        if (HandlePropertyTreeCopyKey(FDetails->selectionModel(), code, key->modifiers()))
            return true;
    }
    // The viewport's resize and show events are passed on, since the tree still has to handle them
    // itself.
    return QWidget::eventFilter(watched, event);
}

void TWTSInspectorFrame::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        ThemeChanged();
}

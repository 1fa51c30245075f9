// Paints the cells of the three live lists (servers, sessions, processes) on a TListTree that shows
// a TLiveListModel, directly or through proxies: a percent bar in the CPU and memory columns, the
// chart line style of a charted entity before its name, and every hit of the quick search on a
// coloured background. Images and state images come from the model's decoration role. Everything
// is asked of the entity behind the painted cell, so only visible cells cost anything.
#pragma once

#include "Tree.ListTree.h"
#include "WTS.Entity.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QPainter;
class QStyle;
class TCellBarRenderer;

// The percent bar of one cell. The program's cell-bar renderer takes this place once the user can
// choose a look; TFlatCellBars draws the default one.
class ILiveCellBars
{
public:
    virtual ~ILiveCellBars() = default;
    // True when the bar covers the whole cell; otherwise it goes beside the cell's number.
    virtual bool TakesWholeCell() const = 0;
    // The bar goes under the cell's text, over its background.
    virtual bool DrawsBehindText() const { return false; }
    virtual bool DrawsNothing() const { return false; }
    // percent is 0..100 (clamped); with invertColors a high value gets the colour of a bad one.
    virtual void Draw(QPainter& painter, const QRect& rect, float percent, int pixelsPerInch, bool invertColors,
                      int textInset) const = 0;
};

// The default look: a thin line along the bottom of the cell over the button face, coloured by
// value, blended at 80 % opacity.
class TFlatCellBars : public ILiveCellBars
{
public:
    bool TakesWholeCell() const override { return true; }
    void Draw(QPainter& painter, const QRect& rect, float percent, int pixelsPerInch, bool invertColors,
              int textInset) const override;
};

// The look the user chose: the program's shared cell-bar renderer.
class TRendererCellBars : public ILiveCellBars
{
public:
    explicit TRendererCellBars(std::shared_ptr<const TCellBarRenderer> renderer) : FRenderer(std::move(renderer)) {}
    bool TakesWholeCell() const override;
    bool DrawsBehindText() const override;
    bool DrawsNothing() const override;
    void Draw(QPainter& painter, const QRect& rect, float percent, int pixelsPerInch, bool invertColors,
              int textInset) const override;

private:
    std::shared_ptr<const TCellBarRenderer> FRenderer;
};

// Cell texts laid out once and drawn from here while they stay the same: laying out a text is most
// of a cell's paint, and most cells show the same text from one tick to the next.
class TCellTextCache
{
public:
    // The text laid out in the font; the whole cache is dropped when the font changes or it is full.
    QStaticText Get(const QString& text, const QFont& font);
    // The text laid out, elided to the width when it is wider; the elided forms are kept too, so a
    // narrow column does not measure its texts again on every paint.
    QStaticText Fitted(const QString& text, const QFont& font, Qt::TextElideMode mode, int width);
    int Count() const { return int(FTexts.size()); }

private:
    static constexpr int MaxTexts = 8192;
    QFont FFont;
    QHash<QString, QStaticText> FTexts;
    QHash<std::pair<QString, int>, QStaticText> FElided; // (text, width and elide mode)
};

// What one cell of a row drew last: its text laid out and elided, where it went, and the room its bar
// leaves for the text. Kept per row and column, and taken again while the cell shows the same text in the
// same size, state and look, so an unchanged cell skips the style's layout, the text look-ups and the
// measuring; a cell whose text or width changed is laid out afresh.
struct TCellLayout
{
    // What the layout was made for.
    QString Text;
    bool Valid = false;
    QSize Size;
    int Features = 0;
    QSize DecorationSize;
    int DecorationPosition = 0;
    int Alignment = 0;
    int Direction = 0;
    int ElideMode = 0;
    // The layout, relative to the cell's top left corner.
    QString Display; // the text as drawn (blanks for tabs and line breaks)
    QRect TextRect;
    QStaticText Fitted;
    QPointF TextAt;
    int BarTextWidth = -1; // measured when first asked
};

// The layouts of the cells painted lately, bounded to a few screens of cells (the visible rows), and
// dropped whole when the font or the style changes.
class TCellLayoutCache
{
public:
    // The cell's entry, empty when the row's cell has none; the cache is dropped first when the font or
    // style differs from the last one asked, or it is full.
    TCellLayout& Entry(const void* row, int column, const QFont& font, const QStyle* style);
    int Count() const { return int(FCells.size()); }

private:
    static constexpr int MaxCells = 8192;
    QFont FFont;
    const QStyle* FStyle = nullptr;
    QHash<std::pair<const void*, int>, TCellLayout> FCells;
};

class TLiveCellPainter : public TTreeItemDelegate
{
    Q_OBJECT

public:
    TLiveCellPainter(int cpuColumn, int memoryColumn, QObject* parent = nullptr);

    int CPUColumn() const { return FCPUColumn; }
    int MemoryColumn() const { return FMemoryColumn; }

    // The quick-search text whose hits are marked; empty marks the hits of the model's own quick
    // search, if it has one.
    void UpdateQuickSearch(const QString& text) { FQuickSearch = text; }
    const QString& QuickSearch() const { return FQuickSearch; }
    // The chart line style before each name (the main column keeps room for it while on).
    void SetShowSeriesIcon(bool on) { FShowSeriesIcon = on; }
    bool ShowSeriesIcon() const { return FShowSeriesIcon; }
    // The bar look; null goes back to TFlatCellBars.
    void SetBars(std::shared_ptr<const ILiveCellBars> bars);
    const ILiveCellBars& Bars() const { return *FBars; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The cell of the live model under the index (through any proxies); invalid for another model.
    static QModelIndex LiveIndex(const QModelIndex& index);
    bool IsSeriesIconCell(const QModelIndex& liveIndex) const;
    int SeriesIconSize(const QWidget* widget) const;
    QString SearchTextFor(const QModelIndex& liveIndex) const;
    // underText paints between the cell's background and its text; layout, when given, is the cell's
    // entry in the layout cache.
    void PaintCell(QPainter& painter, const QStyleOptionViewItem& option, const QString& searchText,
                   TCellLayout* layout, const std::function<void()>& underText = {}) const;
    // The cell's cached layout, made afresh unless it was made for this text, size, state and look.
    TCellLayout* CellLayout(const TWTSEntity& entity, int column, const QStyleOptionViewItem& option) const;
    // The text in its rectangle as the style would draw it: aligned, elided, in the cell's colour.
    void DrawPlainText(QPainter& painter, const QStyleOptionViewItem& option, const QRect& textRect,
                       const QString& text, const QColor& colour) const;
    void PaintBar(QPainter& painter, const QStyleOptionViewItem& option, const TWTSEntity& entity, bool cpu,
                  TCellLayout* layout) const;
    void PaintSeriesIcon(QPainter& painter, const QStyleOptionViewItem& option, const TWTSEntity& entity) const;

    int FCPUColumn;
    int FMemoryColumn;
    QString FQuickSearch;
    bool FShowSeriesIcon = false;
    std::shared_ptr<const ILiveCellBars> FBars;
    mutable TCellTextCache FTexts;
    mutable TCellLayoutCache FLayouts;
};

// The CPU and memory columns that carry bars in each kind's list.
void LiveBarColumns(TEntityKind kind, int& cpuColumn, int& memoryColumn);
// Installs a painter on a tree that shows a list of the given kind; the tree owns it. With it comes
// a timer that repaints the visible cells of the model's time columns every TimeColumnsRepaintMs.
TLiveCellPainter* InstallLiveCellPainter(TListTree& tree, TEntityKind kind);
constexpr int TimeColumnsRepaintMs = 1000;
// The part of the tree's viewport that shows the time columns of its live model (directly shown);
// empty when there is none or no row.
QRect TimeColumnsRect(const TListTree& tree);
// Repaints that part when the tree is visible.
void RepaintTimeColumns(TListTree& tree);

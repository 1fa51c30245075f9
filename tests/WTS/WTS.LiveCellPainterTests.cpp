#include <gtest/gtest.h>

#include "Common.Graphics.h"
#include "ProgressBar.Renderer.h"
#include "Tree.Highlight.h"
#include "Tree.Utils.h"
#include "WTS.Columns.h"
#include "WTS.LiveCellPainter.h"
#include "WTS.LiveListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <climits>

namespace LiveCellPainterTest
{
constexpr int NameColumn = 0;
constexpr int CPUColumn = 1;
constexpr int MemoryColumn = 2;

// A row with a name, a CPU and a memory percentage.
class TRow : public TWTSEntity
{
public:
    TRow(QString name, double cpu, double memory, bool bars = true)
        : Name(std::move(name)), CPU(cpu), Memory(memory), Bars(bars)
    {
    }
    QString Name;
    double CPU;
    double Memory;
    bool Bars;
    bool Stale = false;

    TEntityKind Kind() const override { return TEntityKind::ekProcess; }
    bool IsStale() const override { return Stale; }
    QString GetColumnImageName(int) const override { return QString(); }
    double CPUUsage() const override { return CPU; }
    double MemoryUsagePercent() const override { return Memory; }
    bool ShowsBars() const override { return Bars; }
    void UpdateSeriesValues(TDateTime) override {}
    QString GetTextForColumn(int column) const override
    {
        return column == NameColumn ? Name : QString::number(column == CPUColumn ? CPU : Memory, 'f', 2) + u'%';
    }
    QString DisplayName() const override { return Name; }
    int Compare(const TWTSEntity&, int) const override { return 0; }
    QVariant SortValue(int) const override { return QVariant(); }

protected:
    QString BuildSearchText() const override { return SearchFold(Name); }
};

// A line style that fills its legend icon in one colour and remembers where.
class TFlatStyle : public ISeriesStyle
{
public:
    static QColor Colour() { return QColor(255, 0, 255); }
    mutable std::vector<QRectF> Drawn;
    void DrawLegendIcon(QPainter& painter, const QRectF& rect, bool) const override
    {
        Drawn.push_back(rect);
        painter.fillRect(rect, Colour());
    }
};

class TOneStyle : public ISeriesStyleGenerator
{
public:
    std::shared_ptr<TFlatStyle> Style = std::make_shared<TFlatStyle>();
    std::shared_ptr<ISeriesStyle> GetSeriesStyleForObject(const QString&) override { return Style; }
};

struct TFixture
{
    TLiveListModel Model;
    TListTree Tree;
    std::vector<std::unique_ptr<TRow>> Rows;
    TLiveCellPainter* Painter = nullptr;
    int Dumps = 0;

    TFixture()
    {
        Model.SetColumnCaptions({"Name", "CPU", "Memory"});
        Model.SetCheckBoxes(true);
        Tree.SetListModel(&Model, &Model);
        Tree.setRootIsDecorated(false);
        Tree.setSelectionBehavior(QAbstractItemView::SelectRows);
        Tree.setUniformRowHeights(true);
        Tree.resize(600, 200);
        Tree.setColumnWidth(NameColumn, 200);
        Tree.setColumnWidth(CPUColumn, 200);
        Tree.setColumnWidth(MemoryColumn, 150);
        Painter = new TLiveCellPainter(CPUColumn, MemoryColumn, &Tree);
        Tree.setItemDelegate(Painter);
    }
    ~TFixture()
    {
        for (auto& row : Rows)
            Model.Detach(row.get());
    }
    TRow* Add(const QString& name, double cpu, double memory, bool bars = true)
    {
        Rows.push_back(std::make_unique<TRow>(name, cpu, memory, bars));
        Model.Add(Rows.back().get());
        return Rows.back().get();
    }
    QRect Cell(const TRow* row, int column) const { return Tree.visualRect(Model.IndexOf(row, column)); }
    QImage Grab()
    {
        Tree.show();
        Tree.clearSelection();
        Tree.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        QApplication::processEvents();
        QImage image = Tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (qEnvironmentVariableIsSet("LIVE_PAINTER_DUMP"))
            image.save(QStringLiteral("/tmp/live-painter-%1.png").arg(++Dumps));
        return image;
    }
};

// Pixels of the colour family: the row's own colours (window, selection tint, text) are none of them.
bool IsRed(const QColor& c)
{
    return c.red() - c.green() > 80 && c.red() - c.blue() > 80;
}
bool IsYellow(const QColor& c)
{
    return c.red() - c.blue() > 60 && c.green() - c.blue() > 50 && std::abs(c.red() - c.green()) < 60;
}
bool IsMagenta(const QColor& c)
{
    return c.red() - c.green() > 100 && c.blue() - c.green() > 100;
}

template <class TIs> int PixelsIn(const QImage& image, int y, int left, int right, TIs is)
{
    int count = 0;
    for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
        count += is(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// The leftmost and the rightmost column with a pixel of the family in the rectangle; (INT_MAX, INT_MIN) for none.
template <class TIs> std::pair<int, int> BoundsIn(const QImage& image, const QRect& rect, TIs is)
{
    int first = INT_MAX;
    int last = INT_MIN;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (is(image.pixelColor(x, y)))
            {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// From the leftmost to the rightmost pixel of the family anywhere in the rectangle; 0 for none.
template <class TIs> int SpanIn(const QImage& image, const QRect& rect, TIs is)
{
    const auto [first, last] = BoundsIn(image, rect, is);
    return first <= last ? last - first + 1 : 0;
}
} // namespace LiveCellPainterTest

using namespace LiveCellPainterTest;

TEST(LiveCellPainter, BarRectangleBesideTheTextAndHeatColours)
{
    struct TCase
    {
        QRect Cell;
        bool ReserveRight;
        QRect Expected;
    };
    // Margin 4, text 50: the bar keeps one margin outside, two on the text side, and needs two margins.
    const TCase cases[] = {
        {QRect(0, 0, 100, 20), true, QRect(4, 0, 38, 20)},    // right-aligned text: bar on the left
        {QRect(10, 5, 100, 20), false, QRect(68, 5, 38, 20)}, // left-aligned text: bar on the right
        {QRect(0, 0, 70, 20), true, QRect(4, 0, 8, 20)},      // exactly two margins wide
        {QRect(0, 0, 69, 20), true, QRect()},                 // narrower than 5 margins + text: none
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CellBarRect(c.Cell, 4, 50, c.ReserveRight), c.Expected) << c.Cell.width();

    EXPECT_EQ(HeatColorForPercent(75), QColor("#22C55E"));
    EXPECT_EQ(HeatColorForPercent(74.9), QColor("#EAB308"));
    EXPECT_EQ(HeatColorForPercent(25), QColor("#F97316"));
    EXPECT_EQ(HeatColorForPercent(0), QColor("#EF4444"));
}

// The last values of a server that stopped answering are greyed, yet keep 4.5:1 with their row, also where the
// style's grey is fainter than that (the dark style's #888888 on #272727, 4.2:1).
TEST(LiveCellPainter, GreyedRowsKeepTheContrastOfText)
{
    TFixture f;
    const QColor base(0x272727);
    QPalette palette = f.Tree.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, group == QPalette::Disabled ? QColor(0x888888) : QColor(Qt::white));
    }
    f.Tree.setPalette(palette);
    // Large glyphs: their stems are drawn in the text's own colour, not only in antialiased shades.
    QFont font = f.Tree.font();
    font.setPixelSize(28);
    f.Tree.setFont(font);
    f.Add("answering", 10, 88.8, false);
    TRow* stale = f.Add("stale", 10, 88.8, false);
    stale->Stale = true;
    const QImage image = f.Grab();
    const QRect cell = f.Cell(stale, MemoryColumn) & image.rect();
    ASSERT_EQ(image.pixelColor(cell.topLeft()), base);
    double strongest = 1;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), base));
    EXPECT_GE(strongest, MinTextContrast);
    EXPECT_LT(strongest, 10.0) << "still greyed, not in the text's own white";
}

TEST(LiveCellPainter, DrawsInvertedBarsByValueOnlyForRowsThatShowThem)
{
    TFixture f;
    const TRow* busy = f.Add("busy", 100, 50);
    const TRow* idle = f.Add("idle", 0, 0);
    const TRow* offline = f.Add("offline", 100, 100, false);
    const QImage image = f.Grab();

    // The bar runs along the bottom of the cell: 3 pixels high, 1 above the bottom (at 96 dpi).
    const auto barRow = [&](const TRow* row) { return f.Cell(row, NameColumn).bottom() - 2; };
    const QRect cpu = f.Cell(busy, CPUColumn);
    const QRect memory = f.Cell(busy, MemoryColumn);
    EXPECT_GE(PixelsIn(image, barRow(busy), cpu.left(), cpu.right() + 1, IsRed), cpu.width() - 1)
        << "100 % CPU: the whole width in the colour of a bad value";
    EXPECT_NEAR(PixelsIn(image, barRow(busy), memory.left(), memory.right() + 1, IsYellow), memory.width() / 2.0, 1)
        << "50 %: half the width, in yellow";
    EXPECT_EQ(PixelsIn(image, barRow(busy) - 4, cpu.left(), cpu.right() + 1, IsRed), 0) << "only at the bottom";
    EXPECT_EQ(PixelsIn(image, barRow(idle), cpu.left(), memory.right() + 1, IsRed), 0) << "0 %: an empty track";
    EXPECT_EQ(PixelsIn(image, barRow(offline), cpu.left(), memory.right() + 1, IsRed), 0) << "a row without bars";
    EXPECT_EQ(PixelsIn(image, barRow(busy), 0, cpu.left(), IsRed), 0) << "no bar in the name column";
}

TEST(LiveCellPainter, SeriesIconKeepsItsRoomAndDrawsOnlyACheckedRowsStyle)
{
    TFixture f;
    auto styles = std::make_shared<TOneStyle>();
    TRow* charted = f.Add("charted", 10, 10);
    TRow* plain = f.Add("plain", 10, 10);
    charted->SetSeriesStyleGenerator(styles);
    charted->SetChecked(true);
    plain->SetSeriesStyleGenerator(styles);

    const auto textLeft = [&](const TRow* row)
    {
        QStyleOptionViewItem option;
        option.rect = f.Cell(row, NameColumn);
        option.widget = &f.Tree;
        f.Painter->InitOption(&option, f.Model.IndexOf(row, NameColumn));
        return f.Tree.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &f.Tree).left();
    };
    const int plainTextLeft = textLeft(plain);
    QImage image = f.Grab();
    EXPECT_TRUE(styles->Style->Drawn.empty()) << "option off: no icon";
    EXPECT_EQ(PixelsIn(image, f.Cell(charted, NameColumn).center().y(), 0, 200, IsMagenta), 0);

    f.Painter->SetShowSeriesIcon(true);
    const int size = f.Tree.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &f.Tree);
    EXPECT_GE(textLeft(plain) - plainTextLeft, size) << "the text moves right by the icon's room, checked or not";
    image = f.Grab();
    ASSERT_FALSE(styles->Style->Drawn.empty());
    const QRect cell = f.Cell(charted, NameColumn);
    for (const QRectF& drawn : styles->Style->Drawn)
        EXPECT_EQ(drawn, QRectF(0, 0, 16, 16)) << "the style draws in 16 x 16 units, scaled to the icon";
    EXPECT_EQ(PixelsIn(image, cell.center().y(), 0, 200, IsMagenta), size);
    int iconLeft = 0;
    while (iconLeft < 200 && !IsMagenta(image.pixelColor(iconLeft, cell.center().y())))
        ++iconLeft;
    EXPECT_GT(iconLeft, cell.left()) << "after the check box";
    EXPECT_LT(iconLeft + size - 1, textLeft(charted));
    EXPECT_EQ(PixelsIn(image, f.Cell(plain, NameColumn).center().y(), 0, 200, IsMagenta), 0)
        << "an unchecked row has no style: its room stays empty";
}

TEST(LiveCellPainter, MarksQuickSearchHitsOfTheModelOrOfTheGivenText)
{
    TFixture f;
    const TRow* chrome = f.Add("Chrome.exe", 0, 0);
    f.Add("explorer.exe", 0, 0);
    const auto marked = [&](const TRow* row, int column, const QImage& image)
    { return SpanIn(image, f.Cell(row, column), IsYellow); };
    EXPECT_EQ(marked(chrome, NameColumn, f.Grab()), 0) << "no quick search, no marks";

    f.Model.SetQuickSearch("CHR");
    ASSERT_EQ(f.Model.rowCount(), 1);
    const QImage image = f.Grab();
    const QFontMetrics metrics(f.Tree.font());
    EXPECT_NEAR(marked(chrome, NameColumn, image), metrics.horizontalAdvance("Chr"), 1)
        << "the model's quick search marks its hit";
    EXPECT_EQ(marked(chrome, CPUColumn, image), 0) << "cells without a hit";

    f.Painter->UpdateQuickSearch(".exe");
    EXPECT_NEAR(marked(chrome, NameColumn, f.Grab()), metrics.horizontalAdvance(".exe"), 1)
        << "a given text wins over the model's";
}

TEST(LiveCellPainter, DrawsTextsWhereTheStyleWouldAlignedAndElided)
{
    const auto isInk = [](const QColor& c) { return c.lightness() < 128; };
    // The ink of a cell, left to right, painted by the plain delegate and by the painter.
    const auto inkSpan = [&](bool painted, const QString& name, Qt::Alignment alignment)
    {
        TFixture f;
        f.Model.SetColumn(NameColumn, TTreeColumn{"Name", QString(), alignment});
        f.Model.SetColumn(CPUColumn, TTreeColumn{"CPU", QString(), alignment});
        if (!painted)
            f.Tree.setItemDelegate(new TTreeItemDelegate(&f.Tree));
        const TRow* row = f.Add(name, 12.5, 0);
        const QImage image = f.Grab();
        QRect cell = f.Cell(row, CPUColumn);
        cell.setBottom(cell.bottom() - 5); // above the bar
        const QRect name_ = f.Cell(row, NameColumn);
        return std::make_pair(BoundsIn(image, cell, isInk), BoundsIn(image, name_.adjusted(30, 0, 0, -5), isInk));
    };
    const QString longName = QString(60, u'W');
    for (Qt::Alignment alignment :
         {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter, Qt::AlignHCenter | Qt::AlignVCenter})
    {
        const auto styled = inkSpan(false, longName, alignment);
        const auto painted = inkSpan(true, longName, alignment);
        EXPECT_NEAR(painted.first.first, styled.first.first, 1) << "the number, alignment " << int(alignment);
        EXPECT_NEAR(painted.first.second, styled.first.second, 1) << "the number, alignment " << int(alignment);
        EXPECT_NEAR(painted.second.first, styled.second.first, 2) << "the elided name, alignment " << int(alignment);
        EXPECT_NEAR(painted.second.second, styled.second.second, 2) << "the elided name, alignment " << int(alignment);
    }
}

// A cell's kept layout is taken again only while it shows the same text at the same width: a longer
// name, then a narrower column, then a shorter name each draw what a fresh painter draws.
TEST(LiveCellPainter, KeptCellLayoutsFollowTheTextAndTheWidth)
{
    const auto isInk = [](const QColor& c) { return c.lightness() < 128; };
    const auto inkOf = [&](TFixture& f, const TRow* row)
    {
        const QImage image = f.Grab();
        return BoundsIn(image, f.Cell(row, NameColumn).adjusted(30, 0, 0, -5), isInk);
    };
    TFixture kept;
    TRow* row = kept.Add(QStringLiteral("WW"), 1, 1);
    const auto shortInk = inkOf(kept, row);
    const auto step = [&](const QString& name, int width)
    {
        row->Name = name;
        kept.Model.Changed(row, ColumnBit(NameColumn));
        kept.Tree.setColumnWidth(NameColumn, width);
        TFixture fresh;
        fresh.Tree.setColumnWidth(NameColumn, width);
        const TRow* same = fresh.Add(name, 1, 1);
        EXPECT_EQ(inkOf(kept, row), inkOf(fresh, same)) << name.size() << " letters in " << width;
    };
    step(QString(40, u'W'), 200);
    EXPECT_GT(inkOf(kept, row).second, shortInk.second + 50);
    step(QString(40, u'W'), 120);
    step(QStringLiteral("WW"), 120);
    EXPECT_EQ(inkOf(kept, row), shortInk);
}

TEST(LiveCellPainter, InstallsOnATreeWithTheColumnsOfItsKind)
{
    TListTree tree;
    struct TCase
    {
        TEntityKind Kind;
        int CPU;
        int Memory;
    };
    for (const TCase& c :
         {TCase{TEntityKind::ekServer, 1, 3}, TCase{TEntityKind::ekUser, 3, 5}, TCase{TEntityKind::ekProcess, 6, 9}})
    {
        TLiveCellPainter* painter = InstallLiveCellPainter(tree, c.Kind);
        EXPECT_EQ(tree.itemDelegate(), painter);
        EXPECT_EQ(painter->CPUColumn(), c.CPU);
        EXPECT_EQ(painter->MemoryColumn(), c.Memory);
    }
}

// The clock-driven columns are repainted on a timer over what the tree shows of them, whatever the
// number of rows; a hidden column and an empty list need nothing.
TEST(LiveCellPainter, RepaintsTheVisibleTimeColumnsOnItsTimer)
{
    TFixture f;
    InstallLiveCellPainter(f.Tree, TEntityKind::ekProcess);
    auto* clock = f.Tree.itemDelegate()->findChild<QTimer*>(QStringLiteral("TimeColumnsRepaint"));
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isActive());
    EXPECT_EQ(clock->interval(), TimeColumnsRepaintMs);
    EXPECT_TRUE(TimeColumnsRect(f.Tree).isEmpty()) << "no time columns";
    f.Model.SetTimeColumns(ColumnBit(CPUColumn));
    EXPECT_TRUE(TimeColumnsRect(f.Tree).isEmpty()) << "no rows";
    for (int i = 0; i < 1000; ++i)
        f.Add(QStringLiteral("p%1").arg(i), i % 100, 1);
    f.Tree.show();
    QApplication::processEvents();
    const QHeaderView* header = f.Tree.header();
    EXPECT_EQ(TimeColumnsRect(f.Tree), QRect(header->sectionViewportPosition(CPUColumn), 0,
                                             header->sectionSize(CPUColumn), f.Tree.viewport()->height()));
    f.Tree.setColumnHidden(CPUColumn, true);
    EXPECT_TRUE(TimeColumnsRect(f.Tree).isEmpty());
}

// The live lists' copies read what the view shows: a cell that starts like a formula keeps its text when
// pasted into a spreadsheet (the CSV export's apostrophe).
TEST(LiveListCopy, PutsAFormulaCellOnTheClipboardAsText)
{
    TFixture f;
    const TRow* hostile = f.Add(QStringLiteral("=cmd|' /C calc'!A0"), 5, 7);
    f.Add(QStringLiteral("plain"), 1, 2);
    f.Tree.selectionModel()->setCurrentIndex(f.Model.IndexOf(hostile),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QString sep = ListSeparator();
    CopySelectedRowsToClipboard(&f.Tree);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringList({QStringLiteral("'=cmd|' /C calc'!A0"), QStringLiteral("5.00%"), QStringLiteral("7.00%")})
                  .join(sep));
    CopyFocusedCellToClipboard(&f.Tree, NameColumn);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("'=cmd|' /C calc'!A0"));
    CopyAllRowsToClipboard(&f.Tree);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("'=cmd|"))) << "all rows too";
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("\r\nplain"))) << "all rows too";
}

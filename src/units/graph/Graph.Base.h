// The chart control: a painted widget holding a data snapshot, a horizontal and a vertical axis, a
// legend, an interaction controller and the current theme. It lays out legend, axis titles, label
// gutters and the plot, and paints in a fixed pipeline of virtual steps that descendants fill with
// their series. The same pipeline paints the screen, the clipboard and PNG export.
#pragma once

#include "Graph.Axis.h"
#include "Graph.Interaction.h"
#include "Graph.Legend.h"
#include "Graph.Options.h"
#include "Graph.Snapshot.h"
#include "Graph.Theme.h"

#include <QWidget>

#include <limits>
#include <memory>

class QMenu;

struct TGraphLayout
{
    QRectF Outer;
    QRectF Plot;
    float LabelWidth = 0;
    float Gutter = 0;
    float BottomGutter = 0;
    int32_t FontSize = 0;
};

class TGraph : public QWidget, public ICoordinateTransformer
{
    Q_OBJECT

public:
    explicit TGraph(QWidget* parent = nullptr);
    ~TGraph() override;

    std::shared_ptr<IGraphTheme> Theme();
    virtual void Update(TGraphDataSnapshot& snapshot);
    virtual TSeriesStats GetStatsInRange(double xMin, double xMax) const;
    virtual int32_t VisibleSeriesCount() const;
    virtual QString FormatYValue(double value) const;
    virtual QString AxisXName() const { return AxisXTitle; }
    virtual QString AxisYName() const { return AxisYTitle; }
    virtual void ApplyBaseOptions(const TGraphOptionsBase& options);
    virtual void PopulateContextMenu(QMenu* menu) { (void)menu; }

    void CopyToClipboard();
    // Throws Exception with the reason.
    void ExportToFile(const QString& fileName, int32_t height, int32_t width);
    void ExportToFile(const QString& fileName);
    void ExportToFile();
    // Runs the whole paint pipeline on the painter (screen, clipboard and export).
    void PaintChart(QPainter& painter, const QRectF& rect);
    float MeasureAxisGutter();
    // Lines up the plots of stacked charts: the widest gutter of the visible ones, or -1 for each
    // when fewer than two are visible.
    static void SyncPlotGutters(const QList<TGraph*>& charts);

    // ICoordinateTransformer
    double ScreenToDataX(float x) const override;
    double ScreenToDataY(float y) const override;
    float DataToScreenX(double value) const override;
    float DataToScreenY(double value) const override;
    QRectF GetPlotRect() const override { return FPlotRect; }

    TDataPointInfo FindNearestDataPoint(const QPointF& point, float radius) const;

    TGraphLegend* Legend() const { return FLegend.get(); }
    TGraphInteractionController* Interaction() const { return FInteraction.get(); }
    TAxis* AxisX() const { return FAxisX.get(); }
    TAxis* AxisY() const { return FAxisY.get(); }
    TGraphDataSnapshot& Snapshot() { return *FSnapshot; }
    const TGraphDataSnapshot& Snapshot() const { return *FSnapshot; }

    double YMin() const { return FYMin; }
    double YMax() const { return FYMax; }
    double XMin() const { return FXMin; }
    double XMax() const { return FXMax; }
    // Throw EArgumentException for a reversed range against a finite other end.
    void SetYMin(double value);
    void SetYMax(double value);
    void SetXMin(double value);
    void SetXMax(double value);
    float PlotGutterWidth() const { return FPlotGutterWidth; }
    void SetPlotGutterWidth(float value);
    bool MirrorYLabels() const { return FMirrorYLabels; }
    void SetMirrorYLabels(bool value);
    bool ShowXLabels() const { return FShowXLabels; }
    void SetShowXLabels(bool value);
    bool ChromeLocked() const { return FChromeLocked; }
    void SetChromeLocked(bool value);
    float AxisTickDensity() const { return FAxisTickDensity; }
    void SetAxisTickDensity(float value);
    // The drawing scale of the paint in progress (device pixels per logical pixel).
    float ScaleFactor() const { return FScaleFactor; }

    bool ShowYGrid = true;
    bool ShowXGrid = true;
    bool ShowYAxisName = false;
    bool ShowXAxisName = false;
    float YPaddingPercent = 0.05f;
    QString AxisXTitle;
    QString AxisYTitle;
    bool ShowSeriesMarkers = true;
    bool ShowSeriesFill = true;
    bool ShowAllLabels = true;
    int32_t GraphDataType = 0;
    bool InteractionEnabled = true;
    bool Autoscale = false;
    bool FixedScale = false;
    double FixedMin = 0;
    double FixedMax = 1.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    virtual void DrawAxisTitles(QRectF& rect, QPainter& painter);
    virtual void DrawAxes(const QRectF& plot, QPainter& painter);
    virtual void DrawGrids(const QRectF& plot, QPainter& painter);
    virtual bool XAxisScrollsWithSeries() const { return false; }
    virtual void DrawSeriesLayer(const QRectF& plot, const QRectF& band, QPainter& painter);
    virtual void DrawSeriesContent(const QRectF& plot, QPainter& painter);
    virtual void InvalidateSeriesCache() {}
    virtual void DrawAllSeries(const QRectF& plot, QPainter& painter) = 0;
    virtual void RecalculateRanges() = 0;
    virtual void CreateAxes();
    virtual void ApplyAxisSettings();
    virtual double DefaultYMin() const { return 0; }
    virtual double DefaultYMax() const { return 1; }
    virtual float PlotTopInset() const { return 0; }
    virtual void RefreshStyles();
    virtual void DrawOverlays(QPainter& painter, const QRectF& rect);
    // True while the chart paints for the clipboard or a file: what follows the mouse stays out.
    bool PaintingForExport() const { return FPaintingForExport; }
    // True while the paint event paints the widget (not an export, nor a paint called on another device).
    bool PaintingOnScreen() const { return FPaintingOnScreen; }

    void DrawPlotArea(const QRectF& rect, QPainter& painter);
    void ApplyYPadding();
    void ApplyTickDensity(TAxis* axis) const;
    TGraphLayout ComputeLayout(const QRectF& rect);
    float YLabelWidth(float height);
    float YGutterWidth(float height) { return YLabelWidth(height) + TickGutterExtra(); }
    float TickGutterExtra();
    static QRectF InsetPlotRect(const QRectF& plot) { return plot.adjusted(1, 1, 0, 0); }
    void Redraw() { update(); }

    std::unique_ptr<TGraphDataSnapshot> FSnapshot;
    std::unique_ptr<TAxis> FAxisX;
    std::unique_ptr<TAxis> FAxisY;
    double FYMin = std::numeric_limits<double>::infinity();
    double FYMax = -std::numeric_limits<double>::infinity();
    double FXMin = 0;
    double FXMax = 0;
    QRectF FPlotRect;
    bool FStylesDirty = true;
    float FScaleFactor = 1;

private:
    // PaintChart with the mouse-following overlays left out.
    void PaintForExport(QPainter& painter, const QRectF& rect);

    std::unique_ptr<TGraphLegend> FLegend;
    std::unique_ptr<TGraphInteractionController> FInteraction;
    bool FMirrorYLabels = false;
    bool FShowXLabels = true;
    bool FChromeLocked = false;
    bool FPaintingForExport = false;
    bool FPaintingOnScreen = false;
    float FAxisTickDensity = 1.0f;
    float FPlotGutterWidth = -1;
    double FLastPaddedYMin = 0;
    double FLastPaddedYMax = 0;
    std::shared_ptr<IGraphTheme> FTheme;
    int32_t FThemeRevision = 0;
    float FLabelWidth = 0;
    float FLabelWidthHeight = 0;
    int32_t FLabelWidthRevision = 0;
    int32_t FLabelWidthThemeRevision = 0;
    bool FLabelWidthValid = false;
};

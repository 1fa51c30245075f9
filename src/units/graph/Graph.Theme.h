// Chart themes: background, plot area, grid and axis lines, fonts, selection, tooltip and crosshair
// colours. Five themes are registered by name; "System" follows the application palette and is
// the current one.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPen>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

struct TGraphFontSettings
{
    QString Name = QStringLiteral("Segoe UI");
    float Size = 10;
    QRgb Color = 0xFF000000;
    bool Bold = false;
    bool Italic = false;

    static TGraphFontSettings Default() { return {}; }
    // The font at Size pixels (the family resolved for the language by GetUIFontName by callers).
    QFont ToFont() const;
    QColor ToColor() const { return QColor::fromRgba(Color); }
};

struct TGraphLineSettings
{
    QRgb Color = 0;
    float Width = 1;
    QList<qreal> Dashes; // pixels, drawn and skipped; empty for a solid line

    static TGraphLineSettings Solid(QRgb color, float width) { return {color, width, {}}; }
    static TGraphLineSettings Dashed(QRgb color, float width) { return {color, width, {6, 4}}; }
    static TGraphLineSettings Dotted(QRgb color, float width) { return {color, width, {2, 2}}; }
    QPen ToPen() const;
};

class IGraphTheme
{
public:
    virtual ~IGraphTheme() = default;
    virtual QRgb GetBackgroundColor() const = 0;
    virtual QRgb GetPlotAreaColor() const = 0;
    virtual TGraphLineSettings GetMajorGridLine() const = 0;
    virtual TGraphLineSettings GetAxisLine() const = 0;
    virtual TGraphFontSettings GetAxisFont() const = 0;
    virtual TGraphFontSettings GetLegendFont() const = 0;
    virtual QRgb GetLegendHeaderFontColor() const = 0;
    virtual QRgb GetSelectionColor() const = 0;
    virtual QRgb GetSelectionBorderColor() const = 0;
    virtual int32_t GetGap() const = 0;
    virtual float GetMajorTickSize() const = 0;
    virtual float GetGridLineWidth() const = 0;
    virtual QList<QRgb> GetSeriesColors() const = 0;
    virtual QRgb GetSeriesColor(int32_t index) const = 0;
    virtual QRgb GetTooltipBackgroundColor() const = 0;
    virtual QRgb GetTooltipBorderColor() const = 0;
    virtual TGraphFontSettings GetTooltipFont() const = 0;
    virtual QRgb GetTooltipDimmedFontColor() const = 0;
    virtual QRgb GetTooltipShadowColor() const = 0;
    virtual TGraphLineSettings GetCrosshairLine() const = 0;
    virtual QString GetName() const = 0;
};

class TGraphThemeBase : public IGraphTheme
{
public:
    QRgb GetBackgroundColor() const override { return FBackgroundColor; }
    QRgb GetPlotAreaColor() const override { return FPlotAreaColor; }
    TGraphLineSettings GetMajorGridLine() const override { return FMajorGridLine; }
    TGraphLineSettings GetAxisLine() const override { return FAxisLine; }
    TGraphFontSettings GetAxisFont() const override { return FAxisFont; }
    TGraphFontSettings GetLegendFont() const override { return FLegendFont; }
    QRgb GetLegendHeaderFontColor() const override { return FLegendHeaderFontColor; }
    QRgb GetSelectionColor() const override { return FSelectionColor; }
    QRgb GetSelectionBorderColor() const override { return FSelectionBorderColor; }
    int32_t GetGap() const override { return FGap; }
    float GetMajorTickSize() const override { return FMajorTickSize; }
    float GetGridLineWidth() const override { return FGridLineWidth; }
    QList<QRgb> GetSeriesColors() const override { return FSeriesColors; }
    QRgb GetSeriesColor(int32_t index) const override;
    QRgb GetTooltipBackgroundColor() const override { return FTooltipBackgroundColor; }
    QRgb GetTooltipBorderColor() const override { return FTooltipBorderColor; }
    TGraphFontSettings GetTooltipFont() const override { return FTooltipFont; }
    QRgb GetTooltipDimmedFontColor() const override { return FTooltipDimmedFontColor; }
    QRgb GetTooltipShadowColor() const override { return FTooltipShadowColor; }
    TGraphLineSettings GetCrosshairLine() const override { return FCrosshairLine; }
    QString GetName() const override { return FName; }

protected:
    // The fixed themes share this shape: legend and tooltip fonts equal the axis font.
    void SetFixed(const QString& name, QRgb background, QRgb plot, TGraphLineSettings grid, TGraphLineSettings axis,
                  float fontSize, QRgb fontColor, QRgb legendHeader, QRgb selection, QRgb selectionBorder,
                  QRgb tooltipBackground, QRgb tooltipBorder, QRgb tooltipDimmed, QRgb tooltipShadow,
                  TGraphLineSettings crosshair, QList<QRgb> seriesColors);

    QString FName;
    QRgb FBackgroundColor = 0;
    QRgb FPlotAreaColor = 0;
    TGraphLineSettings FMajorGridLine;
    TGraphLineSettings FAxisLine;
    TGraphFontSettings FAxisFont;
    TGraphFontSettings FLegendFont;
    QRgb FLegendHeaderFontColor = 0;
    QRgb FSelectionColor = 0;
    QRgb FSelectionBorderColor = 0;
    int32_t FGap = 8;
    float FMajorTickSize = 0;
    float FGridLineWidth = 0.8f;
    QList<QRgb> FSeriesColors;
    QRgb FTooltipBackgroundColor = 0;
    QRgb FTooltipBorderColor = 0;
    TGraphFontSettings FTooltipFont;
    QRgb FTooltipDimmedFontColor = 0;
    QRgb FTooltipShadowColor = 0;
    TGraphLineSettings FCrosshairLine;
};

class TGraphThemeLight : public TGraphThemeBase
{
public:
    TGraphThemeLight();
};
class TGraphThemeDark : public TGraphThemeBase
{
public:
    TGraphThemeDark();
};
class TGraphThemeHighContrastDark : public TGraphThemeBase
{
public:
    TGraphThemeHighContrastDark();
};
class TGraphThemeHighContrastLight : public TGraphThemeBase
{
public:
    TGraphThemeHighContrastLight();
};
class TGraphThemeSystem : public TGraphThemeBase
{
public:
    TGraphThemeSystem();
    // Recomputes every setting from the application palette.
    void Refresh();
};

// The registered themes and the current one; every operation holds one process-wide lock.
class TGraphThemeRegistry
{
public:
    static void Register(const QString& name, const std::shared_ptr<IGraphTheme>& theme);
    static std::shared_ptr<IGraphTheme> Get(const QString& name);
    static QStringList GetNames();
    // An unknown name makes "System" current.
    static void SetCurrent(const QString& name);
    static std::shared_ptr<IGraphTheme> Current();
    // Counts changes of the current theme (switching it, or replacing it by Register), so charts
    // notice when to fetch it again.
    static int32_t ThemeRevision();
    // Back to the five built-in themes with "System" current (program end and tests).
    static void Reset();
};

// The chart font family of the user-interface language: the East Asian UI fonts for "zh", "ja"
// and "ko", else the default (or "Segoe UI").
QString GetUIFontName(const QString& defaultName);
// The family actually used on this system for a font name: the name itself when installed, else
// the system's sans-serif family (Qt substitutes when a family is missing).
QFont GraphFont(const QString& family, float pixelSize, bool bold = false, bool italic = false);

/*
 * Supplies the colours, fonts and line styles charts are drawn with. Four themes have fixed values
 * set through one shared method, and one derives its values from the application palette. A
 * process-wide registry keeps themes by name, creates the built-in ones on first use and guards
 * its data with a lock. A separate counter rises when the current theme is switched or replaced,
 * so a reader can compare numbers instead of asking for the theme. The font helpers at the end
 * serve the themes as well.
 */
#include "Graph.Theme.h"

#include "Common.Graphics.h"
#include "LangChanger.Manager.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>

#include <atomic>
#include <mutex>

// The font carries no colour; whoever draws the text takes Color from the settings separately.
QFont TGraphFontSettings::ToFont() const
{
    return GraphFont(Name, Size, Bold, Italic);
}

QPen TGraphLineSettings::ToPen() const
{
    QPen pen(QColor::fromRgba(Color), Width);
    // Qt measures dash patterns in pen widths, so the lengths are divided by the width: a dash of
    // 4 with a width of 2 is passed as 2. At width 0 this would divide by zero, and the pen stays
    // solid.
    if (!Dashes.isEmpty() && Width > 0)
    {
        QList<qreal> pattern;
        for (qreal dash : Dashes)
            pattern.append(dash / Width);
        pen.setDashPattern(pattern);
    }
    return pen;
}

QRgb TGraphThemeBase::GetSeriesColor(int32_t index) const
{
    if (FSeriesColors.isEmpty())
        return 0xFF0000FF;
    // Colours repeat after the last one: index 12 in a list of 10 gives entry 2. A negative index
    // gives the first colour, and an empty list the opaque blue above.
    return FSeriesColors[std::max(index, 0) % FSeriesColors.size()];
}

void TGraphThemeBase::SetFixed(const QString& name, QRgb background, QRgb plot, TGraphLineSettings grid,
                               TGraphLineSettings axis, float fontSize, QRgb fontColor, QRgb legendHeader,
                               QRgb selection, QRgb selectionBorder, QRgb tooltipBackground, QRgb tooltipBorder,
                               QRgb tooltipDimmed, QRgb tooltipShadow, TGraphLineSettings crosshair,
                               QList<QRgb> seriesColors)
{
    FName = name;
    FBackgroundColor = background;
    FPlotAreaColor = plot;
    FMajorGridLine = std::move(grid);
    FAxisLine = std::move(axis);
    FAxisFont = TGraphFontSettings{QStringLiteral("Segoe UI"), fontSize, fontColor};
    // Legend and tooltip text start from the finished axis font, so the axis font has to be set
    // first.
    FLegendFont = FAxisFont;
    FTooltipFont = FAxisFont;
    FLegendHeaderFontColor = legendHeader;
    FSelectionColor = selection;
    FSelectionBorderColor = selectionBorder;
    FTooltipBackgroundColor = tooltipBackground;
    FTooltipBorderColor = tooltipBorder;
    FTooltipDimmedFontColor = tooltipDimmed;
    FTooltipShadowColor = tooltipShadow;
    FCrosshairLine = std::move(crosshair);
    FSeriesColors = std::move(seriesColors);
    // Spacing, tick size and grid line width are the same for all themes filled through this
    // method.
    FGap = 8;
    FMajorTickSize = 0;
    FGridLineWidth = 0.8f;
}

namespace GraphTheme
{
// Colours are written as 0xAARRGGBB. Position matters, since GetSeriesColor picks by index, and
// the lists differ in length: ten colours here, eight in the high-contrast ones, so those repeat
// sooner.
const QList<QRgb> LightSeries = {0xFF4E79A7, 0xFFF28E2B, 0xFFE15759, 0xFF76B7B2, 0xFF59A14F,
                                 0xFFEDC948, 0xFFB07AA1, 0xFFFF9DA7, 0xFF9C755F, 0xFFBAB0AC};
const QList<QRgb> DarkSeries = {0xFF5B9BD5, 0xFFED7D31, 0xFFFF6B6B, 0xFF70C1B3, 0xFF6BCB77,
                                0xFFFFD93D, 0xFFC77DFF, 0xFFFF8FAB, 0xFFBB8B6C, 0xFFC9C9C9};
const QList<QRgb> HighContrastDarkSeries = {0xFFFFFFFF, 0xFFC0C0C0, 0xFFA0A0A0, 0xFF808080,
                                            0xFF606060, 0xFFD0D0D0, 0xFFB0B0B0, 0xFF909090};
const QList<QRgb> HighContrastLightSeries = {0xFF000000, 0xFF404040, 0xFF606060, 0xFF808080,
                                             0xFFA0A0A0, 0xFF303030, 0xFF505050, 0xFF707070};

QRgb Blend(QRgb from, QRgb to, double factor)
{
    return BlendColors(QColor::fromRgba(from), QColor::fromRgba(to), factor).rgba();
}

QRgb WithAlpha(QRgb color, int alpha)
{
    // Replaces the top byte and keeps the colour: 0xFF112233 with alpha 0x40 becomes 0x40112233.
    // Alpha must lie within 0..255.
    return (color & 0x00FFFFFFu) | (QRgb(alpha) << 24);
}

QRgb PaletteColor(QPalette::ColorRole role)
{
    // Reads the active colour group whatever window has the focus, and forces full opacity so that
    // blends and WithAlpha start from a solid colour.
    return QGuiApplication::palette().color(QPalette::Active, role).rgba() | 0xFF000000u;
}
} // namespace GraphTheme

using namespace GraphTheme;

TGraphThemeLight::TGraphThemeLight()
{
    // A top byte below FF makes a colour translucent: the selection fill has 0x40, about a quarter
    // opaque, so the plot shows through it.
    SetFixed(QStringLiteral("Light"), 0xFFFFFFFF, 0xFFFFFFFF, TGraphLineSettings::Solid(0xFFE0E0E0, 1),
             TGraphLineSettings::Solid(0xFF808080, 1), 9, 0xFF606060, 0x80606060, 0x40007ACC, 0xC86495ED, 0xF0FFFFFF,
             0xFF808080, 0xFF909090, 0x40000000, TGraphLineSettings::Dashed(0xFF808080, 1), LightSeries);
}

TGraphThemeDark::TGraphThemeDark()
{
    SetFixed(QStringLiteral("Dark"), 0xFF1E1E1E, 0xFF252526, TGraphLineSettings::Solid(0xFF3E3E42, 1),
             TGraphLineSettings::Solid(0xFF6E6E6E, 1), 9, 0xFFB0B0B0, 0x80B0B0B0, 0x40007ACC, 0xC0007ACC, 0xF02D2D30,
             0xFF505050, 0xFF707070, 0x70000000, TGraphLineSettings::Dashed(0xFF6E6E6E, 1), DarkSeries);
}

TGraphThemeHighContrastDark::TGraphThemeHighContrastDark()
{
    // Differs from the ordinary themes in more than colour: the axis line is 2 wide, the text size
    // is 10 instead of 9 and the crosshair is solid instead of dashed.
    SetFixed(QStringLiteral("HighContrastDark"), 0xFF000000, 0xFF000000, TGraphLineSettings::Solid(0xFF404040, 1),
             TGraphLineSettings::Solid(0xFFFFFFFF, 2), 10, 0xFFFFFFFF, 0xFF808080, 0x40FFFFFF, 0xFFFFFFFF, 0xF0000000,
             0xFFFFFFFF, 0xFF808080, 0x40FFFFFF, TGraphLineSettings::Solid(0xFFFFFFFF, 1), HighContrastDarkSeries);
}

TGraphThemeHighContrastLight::TGraphThemeHighContrastLight()
{
    SetFixed(QStringLiteral("HighContrastLight"), 0xFFFFFFFF, 0xFFFFFFFF, TGraphLineSettings::Solid(0xFFC0C0C0, 1),
             TGraphLineSettings::Solid(0xFF000000, 2), 10, 0xFF000000, 0xFF606060, 0x40000000, 0xFF000000, 0xF0FFFFFF,
             0xFF000000, 0xFF808080, 0x40000000, TGraphLineSettings::Solid(0xFF000000, 1), HighContrastLightSeries);
}

TGraphThemeSystem::TGraphThemeSystem()
{
    FName = QStringLiteral("System");
    // Refresh leaves the name and the series colours alone, so they are set once here and stay the
    // same for light and dark palettes.
    FSeriesColors = LightSeries;
    Refresh();
}

// Takes the palette as it is at the time of the call, so it has to run again after the palette
// changes. It does not raise ThemeRevision itself.
void TGraphThemeSystem::Refresh()
{
    const QRgb text = PaletteColor(QPalette::WindowText);
    const QRgb highlight = PaletteColor(QPalette::Highlight);
    const bool dark = IsDarkTheme();
    const QRgb background = ContrastBackgroundColor(QColor::fromRgba(PaletteColor(QPalette::Button))).rgba();
    // Depends on the background worked out just before, not on the palette's own text colour.
    const QRgb muted = MutedTextColor(QColor::fromRgba(background)).rgba();
    FBackgroundColor = background;
    FPlotAreaColor = background;
    FMajorGridLine = TGraphLineSettings::Solid(Blend(background, text, 0.10), 0.8f);
    FAxisLine = TGraphLineSettings::Solid(WithAlpha(text, 0xA0), 1);
    FAxisFont = TGraphFontSettings{QStringLiteral("Segoe UI"), 11, muted};
    // The legend starts as a copy of the axis font and then gets its own size and the full text
    // colour.
    FLegendFont = FAxisFont;
    FLegendFont.Size = 12;
    FLegendFont.Color = text;
    FLegendHeaderFontColor = muted;
    FSelectionColor = WithAlpha(highlight, 0x40);
    FSelectionBorderColor = WithAlpha(highlight, 0xC0);
    FGap = 8;
    FMajorTickSize = 0;
    FGridLineWidth = 0.8f;
    // Must precede the dimmed tooltip text colour, which is derived from this background. On a
    // dark theme the background is mixed with white to set the tooltip apart from the plot.
    FTooltipBackgroundColor = dark ? Blend(background, 0xFFFFFFFF, 0.10) : background;
    FTooltipBorderColor = Blend(background, text, 0.18);
    FTooltipFont = TGraphFontSettings{QStringLiteral("Segoe UI"), 12, text};
    FTooltipDimmedFontColor = MutedTextColor(QColor::fromRgba(FTooltipBackgroundColor)).rgba();
    FTooltipShadowColor = dark ? 0x60000000 : 0x30000000;
    FCrosshairLine = TGraphLineSettings::Solid(Blend(background, text, 0.35), 1);
}

// ---------------------------------------------------------------------------------------------------------------------
// TGraphThemeRegistry

namespace GraphTheme
{
// Lock guards every member except Revision, which is atomic so that it can be read without
// waiting.
struct TRegistryState
{
    std::recursive_mutex Lock;
    bool Started = false;
    QList<QString> Names; // registration order
    QHash<QString, std::shared_ptr<IGraphTheme>> Themes;
    std::shared_ptr<IGraphTheme> Current;
    std::atomic<int32_t> Revision{0};
};

TRegistryState& Registry()
{
    static TRegistryState state; // never freed before the charts: it lives to the process end
    return state;
}

// The caller must hold Lock. Each registry method that reads or changes themes calls this first,
// so the built-in themes exist before any lookup.
void EnsureStarted(TRegistryState& state)
{
    if (state.Started)
        return;
    state.Started = true;
    const auto add = [&state](const std::shared_ptr<IGraphTheme>& theme)
    {
        state.Names.append(theme->GetName());
        state.Themes.insert(theme->GetName(), theme);
    };
    // The order here is the order GetNames reports, with "System" first.
    add(std::make_shared<TGraphThemeSystem>());
    add(std::make_shared<TGraphThemeLight>());
    add(std::make_shared<TGraphThemeDark>());
    add(std::make_shared<TGraphThemeHighContrastDark>());
    add(std::make_shared<TGraphThemeHighContrastLight>());
    state.Current = state.Themes.value(QStringLiteral("System"));
}
} // namespace GraphTheme

// The theme is filed under the name given here, not under its own GetName. Registering an existing
// name replaces the theme but keeps its place in the list.
void TGraphThemeRegistry::Register(const QString& name, const std::shared_ptr<IGraphTheme>& theme)
{
    TRegistryState& state = Registry();
    std::lock_guard guard(state.Lock);
    EnsureStarted(state);
    if (!state.Themes.contains(name))
        state.Names.append(name);
    // Has to be decided before the insert, which overwrites the entry compared with the current
    // theme. Replacing any other theme leaves the revision unchanged.
    const bool replacesCurrent = state.Current && state.Themes.value(name) == state.Current;
    state.Themes.insert(name, theme);
    if (replacesCurrent)
    {
        state.Current = theme;
        ++state.Revision;
    }
}

// An unknown name gives an empty pointer. The shared pointer keeps a returned theme alive even if
// it is replaced or the registry is reset.
std::shared_ptr<IGraphTheme> TGraphThemeRegistry::Get(const QString& name)
{
    TRegistryState& state = Registry();
    std::lock_guard guard(state.Lock);
    EnsureStarted(state);
    return state.Themes.value(name);
}

QStringList TGraphThemeRegistry::GetNames()
{
    TRegistryState& state = Registry();
    std::lock_guard guard(state.Lock);
    EnsureStarted(state);
    // Returns a copy of the list, which the caller can walk through without the lock.
    return state.Names;
}

void TGraphThemeRegistry::SetCurrent(const QString& name)
{
    TRegistryState& state = Registry();
    std::lock_guard guard(state.Lock);
    EnsureStarted(state);
    std::shared_ptr<IGraphTheme> theme = state.Themes.value(name);
    // An unknown name selects "System" and is not reported to the caller.
    if (!theme)
        theme = state.Themes.value(QStringLiteral("System"));
    // Choosing the theme already in use does not raise the revision, so caches built for it stay
    // valid.
    if (theme != state.Current)
    {
        state.Current = theme;
        ++state.Revision;
    }
}

std::shared_ptr<IGraphTheme> TGraphThemeRegistry::Current()
{
    TRegistryState& state = Registry();
    std::lock_guard guard(state.Lock);
    EnsureStarted(state);
    return state.Current;
}

// Takes no lock and does not create the built-in themes. The value is 0 until the first switch,
// replacement of the current theme, or reset.
int32_t TGraphThemeRegistry::ThemeRevision()
{
    return Registry().Revision.load();
}

// Drops themes added through Register and creates new built-in ones, with "System" current again.
// The revision goes on counting, so the new theme objects are noticed.
void TGraphThemeRegistry::Reset()
{
    TRegistryState& state = Registry();
    std::lock_guard guard(state.Lock);
    // Without this EnsureStarted would return at once and leave the registry empty.
    state.Started = false;
    state.Names.clear();
    state.Themes.clear();
    state.Current.reset();
    EnsureStarted(state);
    ++state.Revision;
}

QString GetUIFontName(const QString& defaultName)
{
    QString code;
    // The language manager is asked only while it exists; otherwise the code stays empty and the
    // default name is used.
    if (TLanguageManager::IsInstanceAlive())
        code = LanguageManager().CurrentLanguageInfo().LanguageCode;
    // The code is compared as a whole, so "zh" matches while a longer form such as "zh-CN" would
    // get the default.
    if (code == u"zh")
        return QStringLiteral("Microsoft YaHei UI");
    if (code == u"ja")
        return QStringLiteral("Yu Gothic UI");
    if (code == u"ko")
        return QStringLiteral("Malgun Gothic");
    return defaultName.isEmpty() ? QStringLiteral("Segoe UI") : defaultName;
}

QFont GraphFont(const QString& family, float pixelSize, bool bold, bool italic)
{
    QFont font(family);
    // The family may not be installed (these hosts have DejaVu): Qt then picks the sans-serif one.
    font.setStyleHint(QFont::SansSerif);
    // Qt takes whole pixel sizes above zero: 9.5 is rounded to 10, and 0.3 would round to 0 and is
    // raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    return font;
}

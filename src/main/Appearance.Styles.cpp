/*
 * Keeps a list of named four-colour styles and turns one of them into the application's palette.
 * The single manager instance fills its list from the built-in table when it is constructed, and
 * RegisterStyle and UnregisterStyle change that list afterwards. Lookups by name go through Find,
 * which ignores ASCII case. TrySetStyle sends the colours it found through StylePalette, which
 * derives the remaining roles by blending, and hands the result to QGuiApplication. The list is
 * not locked, so it belongs to one thread.
 */
#include "Appearance.Styles.h"

#include "Common.AsciiText.h"
#include "Common.Graphics.h"

#include <QGuiApplication>

namespace AppearanceStylesUnit
{
// The name stays a Latin-1 literal here and becomes a QString in the manager's constructor. QColor
// ignores the alpha byte of a QRgb, so the six-digit values in the table below are opaque.
struct TBuiltInStyle
{
    const char* Name;
    TStyleColors Colors;
};

// Window, list background, text, accent.
const TBuiltInStyle BuiltInStyles[] = {
    {"Windows", {QColor(QRgb(0xf0f0f0)), QColor(QRgb(0xffffff)), QColor(QRgb(0x000000)), QColor(QRgb(0x0078d7))}},
    {"Windows Modern",
     {QColor(QRgb(0xf3f3f3)), QColor(QRgb(0xffffff)), QColor(QRgb(0x1b1b1b)), QColor(QRgb(0x0067c0))}},
    {"Windows Modern MountainMist",
     {QColor(QRgb(0xe8ebef)), QColor(QRgb(0xf7f8fa)), QColor(QRgb(0x1f2933)), QColor(QRgb(0x4a6d8c))}},
    {"Windows11 Modern Light",
     {QColor(QRgb(0xf3f3f3)), QColor(QRgb(0xfbfbfb)), QColor(QRgb(0x1a1a1a)), QColor(QRgb(0x005fb8))}},
    {"Windows11 White Smoke",
     {QColor(QRgb(0xf5f5f5)), QColor(QRgb(0xffffff)), QColor(QRgb(0x202020)), QColor(QRgb(0x3a70c0))}},
    {"Windows11 Impressive Light",
     {QColor(QRgb(0xeef2f8)), QColor(QRgb(0xffffff)), QColor(QRgb(0x10233d)), QColor(QRgb(0x2563eb))}},
    {"Windows11 Impressive Light SE",
     {QColor(QRgb(0xf1eef8)), QColor(QRgb(0xfdfcff)), QColor(QRgb(0x241a3a)), QColor(QRgb(0x7c3aed))}},
    {"Windows11 Polar Light",
     {QColor(QRgb(0xeceff4)), QColor(QRgb(0xf8f9fb)), QColor(QRgb(0x2e3440)), QColor(QRgb(0x5e81ac))}},
    {"Windows Modern Dark",
     {QColor(QRgb(0x202020)), QColor(QRgb(0x2b2b2b)), QColor(QRgb(0xf0f0f0)), QColor(QRgb(0x4cc2ff))}},
    {"Windows Modern SlateGray",
     {QColor(QRgb(0x2a3139)), QColor(QRgb(0x323a44)), QColor(QRgb(0xe6e9ed)), QColor(QRgb(0x6fa8dc))}},
    {"Windows11 MineShaft",
     {QColor(QRgb(0x262626)), QColor(QRgb(0x303030)), QColor(QRgb(0xededed)), QColor(QRgb(0x5fb2f2))}},
    {"Windows11 Modern Dark",
     {QColor(QRgb(0x1f1f1f)), QColor(QRgb(0x272727)), QColor(QRgb(0xffffff)), QColor(QRgb(0x60cdff))}},
    {"Windows11 Impressive Dark",
     {QColor(QRgb(0x151b26)), QColor(QRgb(0x1c2433)), QColor(QRgb(0xe8edf5)), QColor(QRgb(0x3b82f6))}},
    {"Windows11 Impressive Dark SE",
     {QColor(QRgb(0x1b1626)), QColor(QRgb(0x231d31)), QColor(QRgb(0xeee8f8)), QColor(QRgb(0xa78bfa))}},
    {"Windows11 Polar Dark",
     {QColor(QRgb(0x2e3440)), QColor(QRgb(0x3b4252)), QColor(QRgb(0xeceff4)), QColor(QRgb(0x88c0d0))}},
};
} // namespace AppearanceStylesUnit

// The luminance of the window colour alone decides whether the style counts as dark: 0xf0f0f0
// takes the light branch, 0x202020 the dark one. Order matters: the constructor and the setColor
// calls without a group write the active, inactive and disabled groups alike, so the Disabled
// overrides have to come last or they would be overwritten.
QPalette StylePalette(const TStyleColors& colors)
{
    const bool dark = GetLuminance(colors.Window) < 0.5f;
    const QColor button = BlendColors(colors.Window, colors.Base, 0.5);
    // The two bevel edges move away from the button colour in opposite directions. A dark style
    // lightens with a little of its text colour and darkens with black; a light style lightens
    // with white and darkens with its text colour.
    const QColor light = BlendColors(button, dark ? colors.Text : QColor(Qt::white), dark ? 0.15 : 0.6);
    const QColor shadow = BlendColors(button, dark ? QColor(Qt::black) : colors.Text, dark ? 0.6 : 0.35);
    // The arguments are positional: window text, button, light, dark, mid, text, bright text,
    // base, window. Swapping two of them still compiles.
    QPalette palette(colors.Text, button, light, shadow, BlendColors(button, shadow, 0.5), colors.Text,
                     dark ? colors.Text : QColor(Qt::white), colors.Base, colors.Window);
    palette.setColor(QPalette::Midlight, BlendColors(button, light, 0.5));
    palette.setColor(QPalette::AlternateBase, BlendColors(colors.Base, colors.Text, 0.04));
    palette.setColor(QPalette::Highlight, colors.Highlight);
    // Accents range from dark blues to light ones such as 0x4cc2ff, so the text on a selection is
    // chosen from the accent and not from the style's text colour.
    palette.setColor(QPalette::HighlightedText, ContrastTextColor(colors.Highlight));
    palette.setColor(QPalette::Link, colors.Highlight);
    palette.setColor(QPalette::LinkVisited, BlendColors(colors.Highlight, colors.Text, 0.3));
    palette.setColor(QPalette::ToolTipBase, BlendColors(colors.Base, colors.Text, dark ? 0.08 : 0.02));
    palette.setColor(QPalette::ToolTipText, colors.Text);
    // Cue texts and grey captions read on lists and on the window alike.
    const QColor placeholder = ReadableTextColor(BlendColors(colors.Text, colors.Base, 0.5), colors.Text, colors.Base);
    // Starts from the colour already adjusted for the list background, not from the raw blend, so
    // that both backgrounds have a say in the result.
    palette.setColor(QPalette::PlaceholderText, ReadableTextColor(placeholder, colors.Text, colors.Window));
    // Disabled texts fade towards their background; an unfocused window keeps its accent.
    const QColor disabledText = BlendColors(colors.Text, colors.Base, 0.55);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, BlendColors(colors.Highlight, colors.Base, 0.5));
    // A disabled input field takes the window colour and so no longer stands out as an editable
    // area.
    palette.setColor(QPalette::Disabled, QPalette::Base, colors.Window);
    return palette;
}

TStyleManager& TStyleManager::Instance()
{
    static TStyleManager instance;
    return instance;
}

TStyleManager::TStyleManager()
{
    for (const auto& style : AppearanceStylesUnit::BuiltInStyles)
        FStyles.push_back({QString::fromLatin1(style.Name), style.Colors});
}

QStringList TStyleManager::StyleNames() const
{
    QStringList names;
    for (const TStyle& style : FStyles)
        names << style.Name;
    return names;
}

// The pointer leads into FStyles, so it is valid only until the next RegisterStyle or
// UnregisterStyle. The callers here use it at once and do not keep it.
const TStyleManager::TStyle* TStyleManager::Find(const QString& name) const
{
    for (const TStyle& style : FStyles)
        if (SameTextAscii(style.Name, name))
            return &style;
    return nullptr;
}

bool TStyleManager::IsRegistered(const QString& name) const
{
    return Find(name) != nullptr;
}

// For an unknown name the colours passed in stay untouched.
bool TStyleManager::TryGetColors(const QString& name, TStyleColors& colors) const
{
    const TStyle* style = Find(name);
    if (style)
        colors = style->Colors;
    return style != nullptr;
}

// Removing first keeps one entry per name, ASCII case ignored: registering "windows" drops
// "Windows", and the new entry stands last in StyleNames. Replacing the active style does not
// repaint anything; the palette changes with the next TrySetStyle.
void TStyleManager::RegisterStyle(const QString& name, const TStyleColors& colors)
{
    UnregisterStyle(name);
    FStyles.push_back({name, colors});
}

void TStyleManager::UnregisterStyle(const QString& name)
{
    std::erase_if(FStyles, [&](const TStyle& style) { return SameTextAscii(style.Name, name); });
}

bool TStyleManager::TrySetStyle(const QString& name)
{
    const TStyle* style = Find(name);
    // A palette needs a GUI application. With no application object, or a plain QCoreApplication,
    // the call fails just as for an unknown name.
    if (!style || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // Stores the registered spelling, not the caller's: "windows11 polar dark" becomes "Windows11
    // Polar Dark". It is set before the palette, so code that reacts to the palette change already
    // reads the new name.
    FActive = style->Name;
    QGuiApplication::setPalette(StylePalette(style->Colors));
    return true;
}

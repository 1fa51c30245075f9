// The program's visual styles: each named style is a palette over Qt's Fusion style. The style manager
// knows the registered styles and makes one of them the application's palette; every window restyles
// itself from the palette change.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <vector>

// The few colours a style is made from; the palette derives the rest.
struct TStyleColors
{
    QColor Window;
    QColor Base;
    QColor Text;
    QColor Highlight;
};

// The whole palette of a style: the colour roles of Fusion in the active, inactive and disabled groups.
QPalette StylePalette(const TStyleColors& colors);

class TStyleManager
{
public:
    // Registers the built-in styles on first use.
    static TStyleManager& Instance();

    QStringList StyleNames() const;
    bool IsRegistered(const QString& name) const;
    // The colours of a registered style.
    bool TryGetColors(const QString& name, TStyleColors& colors) const;
    // Replaces a style of the same name.
    void RegisterStyle(const QString& name, const TStyleColors& colors);
    void UnregisterStyle(const QString& name);
    // Makes the named style the application's palette; false (and nothing changes) for an unknown name.
    bool TrySetStyle(const QString& name);
    // The name of the style set last (empty before the first).
    QString ActiveStyleName() const { return FActive; }

private:
    TStyleManager();

    struct TStyle
    {
        QString Name;
        TStyleColors Colors;
    };
    const TStyle* Find(const QString& name) const;

    std::vector<TStyle> FStyles;
    QString FActive;
};

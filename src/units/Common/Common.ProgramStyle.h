// The program's widget style: Fusion, with the marks Fusion draws in shades of the window colour (or in fixed
// dark pixels) made readable on every palette, light and dark: the frames of check boxes and radio buttons keep
// 3:1 contrast with the window, and a tool bar's overflow chevron is drawn in the button text colour.
#pragma once

#include <QProxyStyle>

class TProgramStyle : public QProxyStyle
{
public:
    TProgramStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // The colour the frame of a check box or radio button is drawn in on that palette.
    static QColor IndicatorFrameColor(const QPalette& palette);
};

// Makes TProgramStyle the application's style.
void InstallProgramStyle();

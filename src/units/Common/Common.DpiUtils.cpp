/*
 * Converts lengths between the 96-dpi design size and a given or current resolution. The overloads
 * without a resolution ask LogicalPixelsPerInch, where a nonzero override wins over the primary
 * screen; the override is atomic, so it can be set and read from different threads.
 */
#include "Common.DpiUtils.h"

#include "Common.Math.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace CommonDpiUtils
{
std::atomic<int32_t> PixelsPerInchOverride{0};
} // namespace CommonDpiUtils

using namespace CommonDpiUtils;

int32_t ScaleFromDesign(int32_t value, int32_t pixelsPerInch)
{
    return MulDiv(value, pixelsPerInch, DesignPixelsPerInch);
}

int32_t ScaleToDesign(int32_t value, int32_t pixelsPerInch)
{
    return MulDiv(value, DesignPixelsPerInch, pixelsPerInch);
}

int32_t LogicalPixelsPerInch()
{
    if (const int32_t forced = PixelsPerInchOverride.load())
        return forced;
    // Screens exist only under a QGuiApplication; with a plain core application or none, the
    // design value is used.
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? static_cast<int32_t>(RoundHalfEven(screen->logicalDotsPerInch())) : DesignPixelsPerInch;
}

void SetLogicalPixelsPerInch(int32_t pixelsPerInch)
{
    PixelsPerInchOverride.store(pixelsPerInch > 0 ? pixelsPerInch : 0);
}

int32_t ScaleFromDesign(int32_t value)
{
    return ScaleFromDesign(value, LogicalPixelsPerInch());
}

int32_t ScaleToDesign(int32_t value)
{
    return ScaleToDesign(value, LogicalPixelsPerInch());
}

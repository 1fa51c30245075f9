// "series-styles.json" from the data folder: colours, SVG marker paths and dash patterns.
#include "Graph.SeriesStyles.h"
#include "Graph.SvgPath.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TSeriesStylesConfig config = TSeriesStylesConfig::FromJsonText(bytes);
    (void)config.GetMarkerPath(0);
    // The marker parser on its own, over the raw text.
    QPainterPath path;
    (void)ParseSvgPathData(QString::fromUtf8(bytes), path);
    return 0;
}

// Arguments that fit a format, built from how it uses its arguments (FormatArgumentClasses): numbers are
// negative where a value may be (-12), positive where a "*" reads a width (3).
#pragma once

#include "Common.Format.h"

namespace FuzzFormatArguments
{
inline TFormatArgs Fitting(const QMap<int, TFormatArgClass>& classes)
{
    static const int Anchor = 0;
    TFormatArgs args;
    const int count = classes.isEmpty() ? 0 : classes.lastKey() + 1;
    for (int i = 0; i < count; ++i)
        switch (classes.value(i, TFormatArgClass::facInteger))
        {
        case TFormatArgClass::facInteger:
            args << -12;
            break;
        case TFormatArgClass::facWidth:
            args << 3;
            break;
        case TFormatArgClass::facFloat:
            args << -1234.5;
            break;
        case TFormatArgClass::facString:
            args << QStringLiteral("text");
            break;
        case TFormatArgClass::facPointer:
            args << static_cast<const void*>(&Anchor);
            break;
        }
    return args;
}
} // namespace FuzzFormatArguments

/*
 * Gives ifkTotals its stored name and any other key an empty string.
 */
#include "Shell.Types.h"

QString InspectorFoldKeyName(TInspectorFoldKey key)
{
    return key == TInspectorFoldKey::ifkTotals ? QStringLiteral("Totals") : QString();
}

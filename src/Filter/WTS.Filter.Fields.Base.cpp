/*
 * Turns a subclass's constant table into field definitions and captions, and picks default units
 * from the user's display options. Definitions and captions are set in separate passes over the
 * same Rows, both using the row position as field index, so the table order ties them together.
 */
#include "WTS.Filter.Fields.Base.h"

#include "General.Manager.h"
#include "LangChanger.Core.h"

QString TWTSFilterFieldsProviderBase::GetDefaultUnitForCategory(TFilterUnitCategory category) const
{
    using P = TDisplayFormatPreset;
    const TGeneralOptions options = GeneralManager().GetOptions();
    if (category == TFilterUnitCategory::fucSize)
    {
        // The byte format shares "KB" with the kilobyte format, since the unit table keeps "B"
        // hidden for sizes.
        switch (options.SizeFormat)
        {
        case P::dfpAutoKMGT_1:
        case P::dfpAutoKMGT_0:
            return QStringLiteral("GB");
        case P::dfpBytes:
        case P::dfpKBytes:
            return QStringLiteral("KB");
        default:
            return QStringLiteral("MB");
        }
    }
    if (category == TFilterUnitCategory::fucSpeed)
    {
        // This flag picks the unit family and the format picks the scale: the kilobyte format with
        // bits gives "Kbps".
        const bool bits = options.SpeedUnit == TSpeedUnit::suBits;
        switch (options.SpeedFormat)
        {
        case P::dfpAutoKMGT_1:
        case P::dfpAutoKMGT_0:
            return bits ? QStringLiteral("Gbps") : QStringLiteral("GB/s");
        case P::dfpBytes:
            return bits ? QStringLiteral("bps") : QStringLiteral("B/s");
        case P::dfpKBytes:
            return bits ? QStringLiteral("Kbps") : QStringLiteral("KB/s");
        default:
            return bits ? QStringLiteral("Mbps") : QStringLiteral("MB/s");
        }
    }
    return TFilterFieldsProviderBase::GetDefaultUnitForCategory(category);
}

void TWTSFilterFieldsProviderBase::InitializeFields()
{
    int count = 0;
    const TFieldRow* rows = Rows(count);
    for (int i = 0; i < count; ++i)
        DefineField(i, QString::fromLatin1(rows[i].ID), rows[i].Type, rows[i].Category);
}

void TWTSFilterFieldsProviderBase::LocalizeFields()
{
    int count = 0;
    const TFieldRow* rows = Rows(count);
    for (int i = 0; i < count; ++i)
    {
        const QString unit = QString::fromLatin1(rows[i].Unit);
        // Starts from the table's English text each time, so a repeated call does not translate a
        // translation.
        SetFieldCaption(i, TLangChanger::T(QString::fromLatin1(rows[i].Caption)),
                        unit.isEmpty() || unit == u"%" ? unit : TLangChanger::T(unit));
    }
}

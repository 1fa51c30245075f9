/*
 * The out-of-line half of the item model: the base item's copying, comparison and validity rules,
 * plus the text test and the two throwing helpers that the category templates call. Equality and
 * the merge key both rest on the ASCII-folded name and have to stay in step.
 */
#include "CategorizedItems.Model.h"

#include "Common.Format.h"

namespace CategorizedItems
{
bool HasTrimmedText(const QString& text)
{
    // One character above 32 anywhere proves that trimming leaves something, so no trimmed copy is
    // made; a space and a tab give false.
    for (const QChar c : text)
        if (c.unicode() > 32)
            return true;
    return false;
}

void RaiseItemNil()
{
    throw Exception(TLangChanger::T(QStringLiteral("Item cannot be nil")));
}

void RaiseIndexOutOfRange(int index, int count)
{
    // The upper bound shown is the count itself, because InsertItem accepts index = count as an
    // append.
    throw EArgumentOutOfRangeException(Format(QStringLiteral("Index %d is out of range (0..%d)"), {index, count}));
}
} // namespace CategorizedItems

void TBaseCategorizedItem::CopyBaseFields(const TBaseCategorizedItem& source)
{
    FID = source.FID;
    FName = source.FName;
    FDisplayOrder = source.FDisplayOrder;
    FImageName = source.FImageName;
}

void TBaseCategorizedItem::Assign(const TBaseCategorizedItem& source)
{
    throw EConvertError(Format(QStringLiteral("Cannot assign a %s to a %s"),
                               {DemangledTypeName(typeid(source)), DemangledTypeName(typeid(*this))}));
}

bool TBaseCategorizedItem::IsValid() const
{
    return CategorizedItems::HasTrimmedText(FName);
}

std::unique_ptr<TBaseCategorizedItem> TBaseCategorizedItem::Clone() const
{
    // Builds the base class, so a derived item class needs its own Clone or CloneItem throws.
    auto clone = std::make_unique<TBaseCategorizedItem>();
    clone->SetName(Name());
    clone->SetID(ID());
    clone->SetDisplayOrder(DisplayOrder());
    clone->SetImageName(ImageName());
    return clone;
}

bool TBaseCategorizedItem::Equals(const TBaseCategorizedItem* other) const
{
    return other && SameTextAscii(FName, other->FName);
}

QString TBaseCategorizedItem::MergeKey() const
{
    return LowerAscii(FName);
}

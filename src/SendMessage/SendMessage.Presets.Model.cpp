/*
 * Gives a preset its copying, comparison, validity check and icon, and lets a category build
 * presets from plain values. ID, name and display order belong to the base item and go through its
 * accessors; title, text and type are held here.
 */
#include "SendMessage.Presets.Model.h"

TPreset::TPreset(const QString& name, const QString& title, const QString& text, TMsgType messageType)
    : FMessageTitle(title), FMessageText(text), FMessageType(messageType)
{
    SetName(name);
}

void TPreset::Assign(const TBaseCategorizedItem& source)
{
    const auto* preset = dynamic_cast<const TPreset*>(&source);
    if (!preset)
    {
        // A source that isn't a preset goes to the base version, and the return keeps the preset's
        // own fields out of it.
        TBaseCategorizedItem::Assign(source);
        return;
    }
    SetID(preset->ID());
    SetName(preset->Name());
    SetDisplayOrder(preset->DisplayOrder());
    FMessageTitle = preset->FMessageTitle;
    FMessageText = preset->FMessageText;
    FMessageType = preset->FMessageType;
}

QString TPreset::GetImageName() const
{
    return MsgTypeImageName(FMessageType);
}

bool TPreset::IsValid() const
{
    return CategorizedItems::HasTrimmedText(Name()) && CategorizedItems::HasTrimmedText(FMessageText);
}

std::unique_ptr<TBaseCategorizedItem> TPreset::Clone() const
{
    // Copies through Assign, so a new field must be added there or clones lose it. The clone keeps
    // the ID.
    auto clone = std::make_unique<TPreset>();
    clone->Assign(*this);
    return clone;
}

bool TPreset::Equals(const TBaseCategorizedItem* other) const
{
    if (!TBaseCategorizedItem::Equals(other))
        return false;
    const auto* preset = dynamic_cast<const TPreset*>(other);
    // For an item that isn't a preset the base's answer stands. Between presets, titles "Hi" and
    // "HI" count as equal, but a different type doesn't.
    return !preset || (SameTextAscii(FMessageTitle, preset->FMessageTitle) &&
                       SameTextAscii(FMessageText, preset->FMessageText) && FMessageType == preset->FMessageType);
}

TPreset* TPresetCategory::AddPreset(const QString& name, const QString& title, const QString& text,
                                    TMsgType messageType)
{
    // Ownership moves to the category; the returned pointer is only for access.
    return AddItem(std::make_unique<TPreset>(name, title, text, messageType));
}

TPreset* TPresetCategory::InsertPreset(int index, const QString& name, const QString& title, const QString& text,
                                       TMsgType messageType)
{
    return InsertItem(index, std::make_unique<TPreset>(name, title, text, messageType));
}

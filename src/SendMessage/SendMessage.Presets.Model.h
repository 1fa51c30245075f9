// Message presets: named, reusable messages (title, text, type) in named categories, an instance of the
// categorized-items framework.
#pragma once

#include "CategorizedItems.Model.h"
#include "SendMessage.Types.h"

class TPreset : public TBaseCategorizedItem
{
public:
    TPreset() = default;
    TPreset(const QString& name, const QString& title, const QString& text, TMsgType messageType);

    const QString& MessageTitle() const { return FMessageTitle; }
    void SetMessageTitle(const QString& value) { FMessageTitle = value; }
    const QString& MessageText() const { return FMessageText; }
    void SetMessageText(const QString& value) { FMessageText = value; }
    TMsgType MessageType() const { return FMessageType; }
    void SetMessageType(TMsgType value) { FMessageType = value; }

    // Copies another preset (ID included); any other source is refused.
    void Assign(const TBaseCategorizedItem& source) override;
    // A preset's icon follows its type: the value is ignored, the name is the type's in lower case.
    void SetImageName(const QString&) override {}
    QString GetImageName() const override;
    // Name and text not blank; the title may be empty.
    bool IsValid() const override;
    std::unique_ptr<TBaseCategorizedItem> Clone() const override;
    // Same name (ASCII case folded); against a preset also the same title and text (case folded) and type.
    bool Equals(const TBaseCategorizedItem* other) const override;

private:
    QString FMessageTitle;
    QString FMessageText;
    TMsgType FMessageType = TMsgType::msgtNone;
};

class TPresetCategory : public TBaseCategory<TPreset>
{
public:
    TPreset* AddPreset(const QString& name, const QString& title, const QString& text, TMsgType messageType);
    TPreset* InsertPreset(int index, const QString& name, const QString& title, const QString& text,
                          TMsgType messageType);
};

class TPresetCategories : public TBaseCategoryCollection<TPreset, TPresetCategory>
{
};

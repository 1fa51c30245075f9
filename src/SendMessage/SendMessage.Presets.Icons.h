// The icons of the message presets: the image collection icPresets ("info", "warning", "error", "folder",
// "opened-folder") and the image list vilPresets over it in that order, whose disabled images are grey.
#pragma once

#include <QObject>

class TSVGIconImageCollection;
class TVirtualImageList;

class TdmPresetIcons : public QObject
{
public:
    TdmPresetIcons();
    ~TdmPresetIcons() override;

    TSVGIconImageCollection* icPresets;
    TVirtualImageList* vilPresets;
};

// The one instance, created on first use and freed with the application object. Main thread only.
TdmPresetIcons& PresetIcons();

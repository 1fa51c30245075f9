// The "Data display" tab of Preferences: the look of the percent bars in the lists, with a preview of
// every style in its drop-down list. Each change goes to the shared renderer at once, so the lists
// show it; OK stores it, Cancel puts the stored look back (RestoreRenderer).
#pragma once

#include "ProgressBar.Options.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

class TProgressBarOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TProgressBarOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TProgressBarOptions& options);
    void SaveToOptions(TProgressBarOptions& options) const;
    // The renderer gets the stored options again (the dialog was cancelled).
    static void RestoreRenderer();

    QComboBox* cbBarStyle;
    QCheckBox* chkBarColored;
    QCheckBox* chkBarRounded;
    QSlider* tbBarOpacity;
    QLabel* lblBarOpacityValue;

private:
    void OnOptionChanged();
    bool FLoading = false;
};

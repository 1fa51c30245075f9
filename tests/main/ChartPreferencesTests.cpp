// The Charts page and the "Data display" tab of Preferences: restore defaults, the time-window list,
// the cell-bar preview in the shared renderer and what Cancel and OK leave behind.
#include <gtest/gtest.h>

#include "DialogPreferences.h"
#include "Graph.Options.Frame.h"
#include "Graph.Options.h"
#include "Graph.TimeWindowCombo.h"
#include "ProgressBar.Manager.h"
#include "ProgressBar.Options.Frame.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace ShellTests;

// Checks the shared preset list and then the chart frame built on it. A stored window of 7 minutes
// is no preset, so it comes back as 5 after one load and save.
TEST(ChartPreferences, TimeWindowListsAndRestoreDefaults)
{
    QComboBox presets;
    FillTimeWindowPresets(&presets);
    // An empty list gives -1, and the assertion stops the test before that serves as an index.
    const int session = presets.count() - 1;
    ASSERT_GE(session, 0);
    EXPECT_EQ(presets.itemText(session), QStringLiteral("Session")) << "the last preset";
    EXPECT_EQ(presets.itemData(session).toInt(), 0);
    // 7 matches no entry, so the fallback 5 is selected. The -1 passed to SelectedTimeWindow shows
    // that the 5 comes from the list and not from that call's own fallback.
    SelectComboValue(&presets, 7, 5);
    EXPECT_EQ(SelectedTimeWindow(&presets, -1), 5) << "a window that is no preset selects the fallback";
    // With nothing selected there is no value to read, and the second argument is returned.
    presets.setCurrentIndex(-1);
    EXPECT_EQ(SelectedTimeWindow(&presets, 42), 42);

    TGraphOptionsFrame frame;
    // The chart page leaves out "Session": the charts have no length for it.
    EXPECT_EQ(frame.cmbTimeWindow->count(), presets.count() - 1);
    EXPECT_EQ(frame.cmbTimeWindow->findText(QStringLiteral("Session")), -1);
    TGraphOptionsTime stored;
    stored.TimeWindowMinutes = 7;
    stored.Base.ShowXGrid = true;
    stored.Base.Autoscale = true;
    stored.Base.LegendPosition = TLegendPosition::lpBottom;
    stored.Base.LegendShowAvg = true;
    // The record has two tooltip modes. They get different values, 2 and 0, so a frame that used
    // the wrong one would be noticed.
    stored.TooltipMode = 2;
    stored.Base.TooltipMode = 0;
    stored.RefreshSpeed = TGraphRefreshSpeed::grsDataOnly;
    frame.LoadFromOptions(stored);
    EXPECT_EQ(frame.cmbTimeWindow->currentText(), QStringLiteral("Last 5 minutes"));
    // Starts as a copy, so what the frame does not write keeps its stored value.
    TGraphOptionsTime saved = stored;
    frame.SaveToOptions(saved);
    EXPECT_EQ(saved.TimeWindowMinutes, 5);
    EXPECT_EQ(saved.TooltipMode, 2);
    EXPECT_EQ(saved.Base.TooltipMode, 0) << "the base copy is left as it was";
    EXPECT_EQ(saved.Base.LegendPosition, TLegendPosition::lpBottom);
    EXPECT_EQ(saved.RefreshSpeed, TGraphRefreshSpeed::grsDataOnly);

    // The loaded record had the X grid, autoscale, the average and a legend at the bottom, so the
    // checks below fail if the button leaves the controls alone.
    frame.btnRestore->click();
    EXPECT_FALSE(frame.chkShowXGrid->isChecked());
    EXPECT_TRUE(frame.chkShowYGrid->isChecked());
    EXPECT_FALSE(frame.chkShowXAxisName->isChecked());
    EXPECT_TRUE(frame.chkShowYAxisName->isChecked());
    EXPECT_TRUE(frame.chkShowSeriesMarkers->isChecked());
    EXPECT_TRUE(frame.chkShowSeriesFill->isChecked());
    EXPECT_FALSE(frame.chkAutoscale->isChecked());
    EXPECT_TRUE(frame.chkShowAllLabels->isChecked());
    EXPECT_EQ(frame.cmbLegendPosition->currentText(), QStringLiteral("Right"));
    for (QCheckBox* box :
         {frame.chkLegendShowCurrent, frame.chkLegendShowMin, frame.chkLegendShowMax, frame.chkLegendShowAvg})
        EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(frame.cmbTimeWindow->currentText(), QStringLiteral("Last 5 minutes"));
    EXPECT_EQ(frame.cmbTooltipMode->currentText(), QStringLiteral("All series"));
    EXPECT_EQ(frame.cmbRefreshSpeed->currentText(), QStringLiteral("Normal"));

    // A shipped set wins over the record's defaults.
    TGraphOptionsTime shipped;
    // 15 differs from the 5 minutes the first restore gave, so the second click has to take its
    // value from the shipped set.
    shipped.TimeWindowMinutes = 15;
    frame.SetShippedOptions(shipped);
    frame.btnRestore->click();
    EXPECT_EQ(frame.cmbTimeWindow->currentText(), QStringLiteral("Last 15 minutes"));
}

// Runs the dialog twice over one shared renderer, first cancelled and then accepted. Changes in
// the frame reach the renderer at once, so Cancel has to bring back the stored options actively.
TEST(ChartPreferences, CellBarPagePreviewsAtOnceAndCancelPutsTheStoredLookBack)
{
    TSettingsScope settings;
    TProgressBarOptions stored;
    stored.Style = TCellBarStyle::cbsSegmented;
    stored.Opacity = 90;
    ProgressBarManagerInstance().ApplyOptions(stored);
    // A reference to the manager's own renderer, so the same object is looked at during the
    // preview and after each dialog is gone.
    TCellBarRenderer& renderer = ProgressBarManagerInstance().Renderer();
    {
        TdlgPreferences dialog;
        dialog.ShowPage(ppAppearance);
        TProgressBarOptionsFrame* frame = dialog.ProgressBarFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->cbBarStyle->currentText(), QStringLiteral("Segmented"));
        EXPECT_EQ(frame->tbBarOpacity->minimum(), 20);
        EXPECT_EQ(frame->tbBarOpacity->maximum(), 100);
        // 10 lies below the minimum, so the slider holds 20. 50 lies inside the range and reaches
        // the label and the renderer unchanged.
        frame->tbBarOpacity->setValue(10);
        EXPECT_EQ(frame->tbBarOpacity->value(), 20) << "the track bar stays in the range the options accept";
        frame->tbBarOpacity->setValue(50);
        EXPECT_EQ(frame->lblBarOpacityValue->text(), QStringLiteral("50%"));
        EXPECT_EQ(renderer.Opacity, 50) << "the lists use the new opacity at once";
        // The enum value serves as the list index, so the entries must keep the order of
        // TCellBarStyle.
        frame->cbBarStyle->setCurrentIndex(int(TCellBarStyle::cbsGradient));
        EXPECT_EQ(renderer.Style, TCellBarStyle::cbsGradient);
        // The style list draws its previews with the renderer.
        frame->cbBarStyle->showPopup();
        // grab() paints the view into a pixmap at once, which runs the preview drawing without
        // waiting for a paint event. The picture is not compared.
        frame->cbBarStyle->view()->grab();
        frame->cbBarStyle->hidePopup();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
    }
    EXPECT_EQ(renderer.Style, TCellBarStyle::cbsSegmented) << "Cancel drops the preview";
    EXPECT_EQ(renderer.Opacity, 90);
    EXPECT_EQ(ProgressBarManagerInstance().GetOptions(), stored);

    {
        TdlgPreferences dialog;
        // ShowPage is not called this time; the frame can be reached and its changes count all the
        // same.
        dialog.ProgressBarFrame()->chkBarRounded->setChecked(false);
        dialog.ProgressBarFrame()->tbBarOpacity->setValue(60);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("OKBtn")), Qt::LeftButton);
    }
    EXPECT_EQ(ProgressBarManagerInstance().GetOptions().Opacity, 60);
    EXPECT_FALSE(renderer.Rounded);
    // Loaded into a fresh record from the storage, which shows that OK saved the options and did
    // not just hand them to the manager.
    TProgressBarOptions reread;
    reread.LoadFromStorage(*settings.Storage, QStringLiteral("ProgressBar"));
    EXPECT_EQ(reread.Opacity, 60);
    EXPECT_FALSE(reread.Rounded);
    // The manager outlives the test, so the defaults go back in to keep the 60% opacity and the
    // square corners out of other tests.
    ProgressBarManagerInstance().ApplyOptions(TProgressBarOptions());
}

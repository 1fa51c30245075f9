/*
 * Checks the options page of the palette without a dialog around it: options are loaded into the
 * frame, its widgets are operated, and the result is read back with SaveToOptions. Clearing the
 * history and showing hidden entries are pending until that save, so the same loaded options are
 * saved twice, before and after pressing the buttons. Validation comes last, and pictures are
 * taken on request.
 */
#include "Appearance.System.h"
#include "Commands.Palette.Options.Frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

TEST(PaletteOptionsFrame, PendingActionsApplyOnSaveAndBothSearchKindsOffIsRefused)
{
    TPaletteOptions options;
    options.Hide(QStringLiteral("action:a"));
    options.Hide(QStringLiteral("command:2"));
    options.RecordUse(QStringLiteral("action:b"));
    options.RememberQuery = true;
    options.LastQuery = QStringLiteral("old");
    // 14 is not among the choices of the box, which shows 12 instead, and 12 is then what a save
    // writes.
    options.VisibleRows = 14;

    TPaletteOptionsFrame frame;
    frame.LoadFromOptions(options);
    // Widgets are found by object name, so a name changed in the frame has to change here too.
    auto* rows = frame.findChild<QComboBox*>(QStringLiteral("cmbRows"));
    auto* hidden = frame.findChild<QLabel*>(QStringLiteral("lblHidden"));
    auto* showHidden = frame.findChild<QPushButton*>(QStringLiteral("btnShowHidden"));
    auto* clear = frame.findChild<QPushButton*>(QStringLiteral("btnClearHistory"));
    EXPECT_EQ(rows->currentText(), QStringLiteral("12"));
    EXPECT_EQ(hidden->text(), QStringLiteral("2 hidden"));
    EXPECT_TRUE(showHidden->isEnabled());
    EXPECT_TRUE(clear->isEnabled());

    // Nothing changes before saving; saving without the buttons keeps both lists.
    TPaletteOptions kept = options;
    // Saving writes into options that already hold the lists, and leaves these alone while no
    // button was pressed.
    frame.SaveToOptions(kept);
    EXPECT_EQ(kept.HiddenKeys.size(), 2);
    EXPECT_EQ(kept.Recent.size(), 1);
    EXPECT_EQ(kept.VisibleRows, 12);
    EXPECT_EQ(kept.LastQuery, QStringLiteral("old"));

    // The labels and buttons react at once, but the options passed to LoadFromOptions are not
    // touched.
    showHidden->click();
    clear->click();
    EXPECT_EQ(hidden->text(), QStringLiteral("Nothing is hidden"));
    EXPECT_FALSE(showHidden->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("lblHistory"))->text(),
              QStringLiteral("Cleared when you press OK"));
    frame.findChild<QCheckBox*>(QStringLiteral("chkRemember"))->setChecked(false);
    // The third choice of the box stands for 16 rows.
    rows->setCurrentIndex(2);
    // Starts again from the untouched options, so whatever is missing after the save was removed
    // by the frame.
    TPaletteOptions saved = options;
    frame.SaveToOptions(saved);
    EXPECT_TRUE(saved.HiddenKeys.isEmpty());
    // The history is two lists, the recent keys and the use counts, and both must go.
    EXPECT_TRUE(saved.Recent.isEmpty() && saved.UsedKeys.isEmpty());
    EXPECT_TRUE(saved.LastQuery.isEmpty());
    EXPECT_EQ(saved.VisibleRows, 16);

    QString message;
    EXPECT_TRUE(frame.Validate(message));
    // Either kind alone would give the palette something to search, so both boxes are cleared to
    // get a refusal.
    frame.findChild<QCheckBox*>(QStringLiteral("chkActions"))->setChecked(false);
    frame.findChild<QCheckBox*>(QStringLiteral("chkCommands"))->setChecked(false);
    EXPECT_FALSE(frame.Validate(message));
    EXPECT_EQ(message, QStringLiteral("Choose at least one thing for the palette to search."));
    // A refusal also brings the second tab to the front.
    EXPECT_EQ(frame.Tabs()->currentIndex(), 1);

    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Fixes the size, so that the four pictures, two tabs in two styles, can be compared.
    frame.resize(520, 420);
    for (int tab = 0; tab < 2; ++tab)
        for (const QString& style : {QStringLiteral("Windows11 Modern Light"), QStringLiteral("Windows11 Modern Dark")})
        {
            TSystemAppearance::ApplyTheme(style);
            frame.Tabs()->setCurrentIndex(tab);
            frame.show();
            QApplication::processEvents();
            frame.grab().save(QDir(folder).filePath(
                QStringLiteral("palette-options-%1-%2.png").arg(tab).arg(style.section(u' ', -1).toLower())));
        }
    TSystemAppearance::ApplyTheme(QStringLiteral("Windows11 Modern Light"));
}

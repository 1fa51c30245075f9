/*
 * Drives the filter widgets with simulated mouse and key input and checks the conditions, queries
 * and presets that come out. Conditions pass from the editors into a query, and the bar turns a
 * query into chips and checked preset buttons. The bar and the preset dialogs work on a
 * TFilterPresetsManager that the test creates and keeps alive. Child widgets are looked up by
 * object name, so those names are part of what the tests rely on. Replies to message boxes must be
 * in place before the click that opens the box, because the click returns only after the whole
 * exchange.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Common.DpiUtils.h"
#include "Filter.Overflow.h"
#include "Filter.Presets.Manager.h"
#include "Filter.UI.Builder.h"
#include "Filter.UI.Chip.h"
#include "Filter.UI.Dropdown.h"
#include "Filter.UI.Frame.h"
#include "Filter.UI.Helpers.h"
#include "Filter.UI.ManagePresets.h"
#include "FilterTestEntity.h"
#include "TestSupport.h"
#include "WTS.Filter.Fields.Process.h"
#include "WTS.Filter.Fields.User.h"

namespace FilterUITests
{
using O = TFilterOperator;
using FT = TFilterFieldType;

using FilterTests::MakeCondition;
using FilterTests::QueryOf;

TEST(FilterChipTest, WidthsFollowTheTextAndTheCloseGlyph)
{
    TModernFilterChip chip;
    chip.SetShowCloseButton(false);
    chip.SetText(QString());
    // An empty chip without the close glyph is padding alone. Sizes are compared through
    // ScaleFromDesign so that the test holds at other display scales.
    EXPECT_EQ(chip.CalculateWidth(), ScaleFromDesign(12));
    chip.SetText("Memory usage > 500 MB");
    const int plain = chip.CalculateWidth();
    chip.SetShowCloseButton(true);
    EXPECT_EQ(chip.CalculateWidth() - plain, ScaleFromDesign(16));
    // The setters resize the chip themselves; no layout has run at this point.
    EXPECT_EQ(chip.width(), chip.CalculateWidth());
    EXPECT_EQ(chip.height(), ScaleFromDesign(24));
}

TEST(FilterChipTest, TheReleasePointDecidesBetweenRemoveAndClick)
{
    TModernFilterChip chip;
    chip.SetText("Process name contains \"svc\"");
    int removed = 0;
    int clicked = 0;
    chip.OnRemove = [&](TModernFilterChip*) { ++removed; };
    chip.OnChipClick = [&](TModernFilterChip*) { ++clicked; };
    chip.show();
    // The glyph's rectangle follows from the chip's text and size, so it is read after both are
    // settled.
    const QPoint glyph = chip.CloseButtonRect().center().toPoint();
    const QPoint body(ScaleFromDesign(8), chip.height() / 2);

    QTest::mouseClick(&chip, Qt::LeftButton, {}, glyph);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(clicked, 0);
    QTest::mousePress(&chip, Qt::LeftButton, {}, body);
    EXPECT_EQ(chip.State(), TChipState::csPressed);
    // Pressed on the body but released on the glyph, this counts as a removal and not as a click,
    // which brings the count to 2.
    QTest::mouseRelease(&chip, Qt::LeftButton, {}, glyph);
    EXPECT_EQ(removed, 2);
    QTest::mouseClick(&chip, Qt::RightButton, {}, body);
    EXPECT_EQ(clicked, 0);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, body);
    EXPECT_EQ(clicked, 1);

    chip.SetShowCloseButton(false);
    EXPECT_TRUE(chip.CloseButtonRect().isEmpty());
}

TEST(FilterOverflowTest, CountsTheLeadingItemsThatFit)
{
    // The items need exactly the 150 available, so no room is set aside for the overflow button.
    // Reserving 30 regardless would leave 120 and fit only two.
    EXPECT_EQ(CountFittingItems({50, 50, 50}, 150, 30), 3);
    // Not everything fits in 140, so 30 is reserved first: 110 is left, which holds two items of
    // 50.
    EXPECT_EQ(CountFittingItems({50, 50, 50}, 140, 30), 2);
    // After the reserve 40 is left, less than the first item, so none is shown.
    EXPECT_EQ(CountFittingItems({50, 50, 50}, 70, 30), 0);
    EXPECT_EQ(CountFittingItems({}, 100, 30), 0);
}

TEST(FilterDropdownTest, OpensAboveItsAnchorNearTheBottomAndStaysOnScreen)
{
    const QRect work(0, 0, 1000, 800);
    const QSize size(310, 140);
    EXPECT_EQ(DropdownPosition({100, 200}, size, work), QPoint(100, 200));
    // Opening downward would end at 700 + 140 = 840, below the 800 limit. The popup moves up by
    // its own height and a further 30, to 530.
    EXPECT_EQ(DropdownPosition({100, 700}, size, work), QPoint(100, 700 - 140 - 30));
    // At x 900 the popup would reach 1210, so it is pushed left until its right edge meets the
    // work area: 1000 - 310 = 690.
    EXPECT_EQ(DropdownPosition({900, 200}, size, work), QPoint(690, 200));
    EXPECT_EQ(DropdownPosition({-50, 200}, size, work), QPoint(0, 200));
}

TEST(FilterDropdownTest, ShowsABetweenConditionWithUnitsAndAppliesOnlyValidInput)
{
    auto users = std::make_shared<TUserFilterFieldsProvider>();
    TFilterDropdownForm popup(nullptr, users);
    popup.SetCondition(MakeCondition(9, FT::ftInteger, O::foBetween, "1", "GB", "2"));
    auto* value = popup.findChild<QLineEdit*>("edValue");
    auto* max = popup.findChild<QLineEdit*>("edValueMax");
    auto* unit = popup.findChild<QComboBox*>("cmbUnit");
    auto* apply = popup.findChild<QPushButton*>("btnApply");
    EXPECT_EQ(value->width(), ScaleFromDesign(60));
    // isVisibleTo tells whether the box would show if the popup did, so the popup need not be
    // opened.
    EXPECT_TRUE(max->isVisibleTo(&popup));
    EXPECT_TRUE(unit->isVisibleTo(&popup));
    EXPECT_EQ(unit->currentText(), "GB");
    EXPECT_TRUE(apply->isEnabled());

    // Each edit is validated at once. One bad bound is enough to disable Apply, and the Return key
    // obeys the same check as the button.
    max->setText("x");
    EXPECT_FALSE(apply->isEnabled());
    QTest::keyClick(max, Qt::Key_Return); // invalid: nothing happens
    EXPECT_EQ(popup.DropdownResult(), TDropdownResult::drNone);
    max->setText("3");
    QTest::keyClick(max, Qt::Key_Return);
    EXPECT_EQ(popup.DropdownResult(), TDropdownResult::drApply);
    // The field id and the unit come through unchanged although only the upper bound was edited.
    EXPECT_EQ(popup.Condition().Field, 9);
    EXPECT_EQ(popup.Condition().ValueMax, "3");
    EXPECT_EQ(popup.Condition().ValueUnit, "GB");

    // A new field empties both value boxes; a Boolean field shows Yes/No instead of the box.
    TFilterDropdownForm fresh(nullptr, users);
    auto* field = fresh.findChild<QComboBox*>("cmbField");
    fresh.findChild<QLineEdit*>("edValue")->setText("abc");
    field->setCurrentIndex(32);
    // The value box stays the place the value is read from even while the Yes/No list is displayed
    // in its stead. Choosing a Boolean field therefore replaces "abc" with "true", the starting
    // answer.
    EXPECT_EQ(fresh.findChild<QLineEdit*>("edValue")->text(), "true");
    EXPECT_TRUE(fresh.findChild<QComboBox*>("cmbBoolean")->isVisibleTo(&fresh));
}

TEST(FilterEditorsTest, ANegativeConditionOnWhatIsNowABooleanFieldReadsAsEqualsNo)
{
    auto users = std::make_shared<TUserFilterFieldsProvider>();
    // The host is declared before its children so that they are destroyed first. In the opposite
    // order the host would delete widgets that live on the stack.
    QWidget host;
    QComboBox field(&host), op(&host), yesNo(&host);
    QLineEdit value(&host), max(&host);
    // The field list has to be filled first, because writing a condition selects its field in that
    // list.
    FillFieldCombo(&field, users.get());
    // The stored condition is of type string, but field 32 is now Boolean and offers only equals.
    // The negation therefore moves into the value: not equal to "Locked" becomes equals "false".
    WriteConditionToEditors(MakeCondition(32, FT::ftString, O::foNotEquals, "Locked"), &field, &op, &value, &max,
                            users.get(), nullptr);
    EXPECT_EQ(value.text(), "false");
    UpdateBooleanEditor(&field, &value, &yesNo, users.get());
    // The second entry stands for No; the list is synchronised from the value box, so that box
    // must be written before this call.
    EXPECT_EQ(yesNo.currentIndex(), 1);
    const TFilterCondition read = ReadConditionFromEditors(&field, &op, &value, &max, users.get(), nullptr);
    EXPECT_EQ(read.Operator, O::foEquals);
    EXPECT_EQ(read.Value, "false");

    // Outside the catalogue: the first field. No operator: an empty condition.
    WriteConditionToEditors(MakeCondition(99, FT::ftString, O::foEquals, "x"), &field, &op, &value, &max, users.get(),
                            nullptr);
    EXPECT_EQ(field.currentIndex(), 0);
    op.setCurrentIndex(-1);
    EXPECT_TRUE(ReadConditionFromEditors(&field, &op, &value, &max, users.get(), nullptr).IsEmpty());
}

TEST(FilterBuilderTest, EmptyQueryRowsOkStateAndCtrlDeleteRemoval)
{
    auto processes = std::make_shared<TProcessFilterFieldsProvider>();
    TDlgFilterBuilder builder(nullptr, processes, nullptr);
    builder.SetQuery(TFilterQuery());
    // An empty query still opens with one blank row, which is why the empty-state label stays
    // hidden at first. The label appears only once the user has removed every row.
    ASSERT_EQ(builder.Rows().size(), 1u);
    auto* ok = builder.findChild<QPushButton*>("btnOK");
    auto* empty = builder.findChild<QLabel*>("lblEmptyState");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(empty->isVisibleTo(&builder));

    builder.Rows()[0]->ValueEdit()->setText("svchost");
    // A blank row does not count as a condition; OK becomes available with the first usable value.
    EXPECT_TRUE(ok->isEnabled());
    builder.findChild<QComboBox*>("cmbLogicalOp")->setCurrentIndex(1);
    TModernConditionRow* second = builder.AddConditionRow();
    second->SetCondition(MakeCondition(8, FT::ftInteger, O::foGreaterThan, "1.5", "GB"));
    // A row added after the operator was chosen picks up that choice in its label.
    EXPECT_EQ(second->findChild<QLabel*>("lblLogical")->text(), "OR");
    const TFilterQuery query = builder.GetQuery();
    EXPECT_EQ(query.LogicalOperator, TFilterLogicalOperator::flOr);
    ASSERT_EQ(query.Conditions.size(), 2);
    EXPECT_EQ(query.Conditions[1].ValueUnit, "GB");

    // Ctrl+Delete in an editor removes its row (after the key event returned); the rest renumber.
    QTest::keyClick(builder.Rows()[0]->ValueEdit(), Qt::Key_Delete, Qt::ControlModifier);
    // The row cannot be destroyed while its own editor is still handling the key, so the removal
    // is queued. Without this call Rows would still report two entries.
    QApplication::processEvents();
    ASSERT_EQ(builder.Rows().size(), 1u);
    EXPECT_EQ(builder.Rows()[0]->Index(), 0);
    // Field 8 belonged to the second row, so this proves that the right row went and the survivor
    // moved to index 0.
    EXPECT_EQ(builder.GetQuery().Conditions[0].Field, 8);
    QTest::keyClick(builder.Rows()[0]->ValueEdit(), Qt::Key_Delete, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(builder.Rows().empty());
    EXPECT_TRUE(empty->isVisibleTo(&builder));
}

TEST(FilterStyleTest, GlyphsAndGreyTextsFollowAPaletteChange)
{
    // Reports whether an icon holds a clearly red pixel. The alpha limit skips the faint pixels at
    // the edge of a glyph, whose colour is unreliable.
    auto redIn = [](const QIcon& icon)
    {
        const QImage image = icon.pixmap(ScaleFromDesign(16)).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
            {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 100 && c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    return true;
            }
        return false;
    };
    TFilterFrame frame;
    auto* add = frame.findChild<QToolButton*>("sbAddFilter");
    EXPECT_FALSE(redIn(add->icon()));
    QPalette red = frame.palette();
    red.setColor(QPalette::WindowText, Qt::red);
    // Setting a palette delivers the change event directly, so the icon must be redrawn by the
    // time this returns. An icon painted once at creation would keep its old colour.
    frame.setPalette(red);
    EXPECT_TRUE(redIn(add->icon()));

    auto users = std::make_shared<TUserFilterFieldsProvider>();
    TModernConditionRow row(nullptr, 1, users);
    QPalette grey = row.palette();
    // The grey comes from the disabled text colour of the row's palette. Green makes it obvious
    // that the children follow the new palette and did not keep a colour they copied earlier.
    grey.setColor(QPalette::Disabled, QPalette::WindowText, Qt::green);
    row.setPalette(grey);
    EXPECT_EQ(row.findChild<QLabel*>("lblLogical")->palette().color(QPalette::WindowText), QColor(Qt::green));
    EXPECT_EQ(row.findChild<QToolButton*>("btnRemove")->palette().color(QPalette::ButtonText), QColor(Qt::green));
}

// The processes catalogue with a presets manager (no database) that holds the preset "Daily".
struct TBuilderPresets
{
    // The member initialisers below have all run by now, so Query is complete when it is handed to
    // AddPreset.
    TBuilderPresets()
    {
        Presets.Initialize();
        Presets.AddPreset("Daily", "", Query);
    }
    IFilterFieldsProviderPtr Processes = std::make_shared<TProcessFilterFieldsProvider>();
    // Declared after Processes because its initialiser uses that provider; members are set up in
    // declaration order.
    TFilterPresetsManager Presets{TFilterType::ftProcess, Processes};
    const TFilterQuery Query =
        QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(0, FT::ftString, O::foContains, "a")});
};

TEST(FilterBuilderTest, PresetModeRefusesAnotherPresetsName)
{
    TBuilderPresets side;
    auto& processes = side.Processes;
    auto& presets = side.Presets;
    const TFilterQuery& q = side.Query;
    TFilterPreset* weekly = presets.AddPreset("Weekly", "", q);

    TDlgFilterBuilder builder(nullptr, processes, &presets);
    // Naming the preset being edited lets it keep its own name. Without this id, "Weekly" would
    // count as taken just as "daily" does.
    builder.SetEditingPresetID(weekly->ID);
    builder.SetPresetMode(true);
    builder.SetQuery(q);
    // Names are compared without regard to letter case, so this collides with "Daily".
    builder.SetPresetName("daily");
    int messages = 0;
    const TPromptHandler previous = TPromptService::SetHandler(
        [&](const TPromptRequest&)
        {
            ++messages;
            TPromptResult result;
            result.ModalResult = mrOk;
            return result;
        });
    auto* ok = builder.findChild<QPushButton*>("btnOK");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(messages, 1);
    // The result also starts at this value, so the check says that OK did not accept the dialog.
    EXPECT_EQ(builder.result(), QDialog::Rejected);
    builder.SetPresetName("Weekly");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(builder.result(), QDialog::Accepted);
    // The handler is shared by the whole process and the lambda refers to the local counter, so it
    // must be taken out before this function returns.
    TPromptService::SetHandler(previous);
}

TEST(FilterBuilderTest, SaveAsAsksUntilANewNameIsGivenAndKeepsTheBuilderOpen)
{
    TBuilderPresets side;
    auto& presets = side.Presets;
    TDlgFilterBuilder builder(nullptr, side.Processes, &presets);
    builder.SetQuery(TFilterQuery());
    auto* saveAs = builder.findChild<QPushButton*>("btnSaveAsPreset");
    ASSERT_NE(saveAs, nullptr);
    EXPECT_FALSE(saveAs->isEnabled()); // only an empty row
    builder.Rows()[0]->ValueEdit()->setText("svchost");
    EXPECT_TRUE(saveAs->isEnabled());
    // Shown, the rows take the width of their box.
    builder.show();
    const QWidget* box = builder.findChild<QScrollArea*>("sbConditions")->viewport();
    // Each row leaves a margin of 16 design units on the left and on the right of the visible
    // area.
    EXPECT_EQ(builder.Rows()[0]->width(), box->width() - 2 * ScaleFromDesign(16));
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    // The picture is written only when the variable names a directory; an ordinary run leaves no
    // files behind.
    if (!dir.isEmpty())
    {
        ASSERT_TRUE(builder.grab().save(QDir(dir).filePath("filter-builder.png")));
    }

    // Builds the reply of someone who fills in both boxes and presses OK.
    auto fields = [](const QString& name, const QString& description)
    {
        TPromptResult r;
        r.ModalResult = mrOk;
        r.FieldTexts = {name, description};
        return r;
    };
    // The click below runs the whole dialogue before it returns, so all six replies are queued
    // beforehand. Input boxes and message boxes alternate: a blank name, a taken name, then a name
    // that is accepted.
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(fields("  ", "kept"));
    prompts.Answer(mrOk); // "Enter a preset name."
    prompts.Answer(fields(" DAILY ", "kept"));
    prompts.Answer(mrOk); // the name is taken
    prompts.Answer(fields(" Services ", " svc hosts "));
    prompts.Answer(mrOk); // saved
    QTest::mouseClick(saveAs, Qt::LeftButton);
    // No reply is left over and six requests were made, so the loop asked exactly as often as
    // expected.
    EXPECT_EQ(prompts.Pending(), 0);
    const QList<TPromptRequest>& asked = prompts.Requests();
    ASSERT_EQ(asked.size(), 6);
    EXPECT_EQ(asked[0].FieldPrompts, QStringList({"Name:", "Description:"}));
    EXPECT_EQ(asked[1].Text, "Enter a preset name.");
    // The raw texts are offered again, blanks included; trimming affects only what is checked and
    // stored.
    EXPECT_EQ(asked[2].FieldValues, QStringList({"  ", "kept"})); // the entered texts come back
    EXPECT_EQ(asked[3].Text, "A preset with this name already exists. Choose a different name.");
    EXPECT_EQ(asked[5].Text, "Preset \"Services\" saved successfully.");
    const TFilterPreset* saved = presets.GetPresetByName("Services");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Description, "svc hosts");
    ASSERT_EQ(saved->Query.Conditions.size(), 1);
    EXPECT_EQ(saved->Query.Conditions[0].Value, "svchost");
    EXPECT_EQ(builder.result(), 0); // still open, query unchanged
    EXPECT_EQ(builder.GetQuery().Conditions.size(), 1);

    // Preset mode hides it; a cancelled box adds nothing.
    prompts.Answer(mrCancel);
    QTest::mouseClick(saveAs, Qt::LeftButton);
    // "Daily" and "Services" remain, so the cancelled attempt stored nothing.
    EXPECT_EQ(presets.GetPresetCount(), 2);
    builder.SetPresetMode(true);
    EXPECT_FALSE(saveAs->isVisibleTo(&builder));
}

// Gives each test a new manager with three button presets and a bar attached to it. "High CPU"
// holds one AND condition, "Busy" two OR conditions, and the third has an empty query because only
// its long name matters.
class FilterFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FFields = std::make_shared<TProcessFilterFieldsProvider>();
        FPresets = std::make_unique<TFilterPresetsManager>(TFilterType::ftProcess, FFields);
        FPresets->Initialize();
        FHighCpu = AddButton("High CPU", QueryOf(TFilterLogicalOperator::flAnd,
                                                 {MakeCondition(6, FT::ftDouble, O::foGreaterThan, "50")}));
        FBusy = AddButton("Busy", QueryOf(TFilterLogicalOperator::flOr,
                                          {MakeCondition(13, FT::ftInteger, O::foGreaterThan, "50"),
                                           MakeCondition(14, FT::ftInteger, O::foGreaterThan, "1000")}));
        FLong = AddButton("A preset with a long name", TFilterQuery());
        FFrame = std::make_unique<TFilterFrame>();
        FFrame->resize(1000, 80);
        FFrame->Initialize(FFields, FPresets.get());
        // Hooked up after Initialize, so notifications sent during the set-up are not counted.
        FFrame->OnFilterChanged = [this](TFilterFrame*) { ++FChanges; };
    }

    // The flag is set on the stored preset and then announced through UpdatePreset. The caption
    // test relies on this, as it adds presets to a bar that is already running and expects their
    // buttons at once.
    int32_t AddButton(const QString& name, const TFilterQuery& query)
    {
        TFilterPreset* p = FPresets->AddPreset(name, name + " description", query);
        p->ShowButton = true;
        FPresets->UpdatePreset(p);
        return p->ID;
    }

    // Looks the button up again on each call and gives null when the preset has none, which is why
    // some tests assert the pointer first.
    QToolButton* Button(int32_t id) { return FFrame->findChild<QToolButton*>(QStringLiteral("sbPreset%1").arg(id)); }
    int Chips() { return FFrame->findChildren<TModernFilterChip*>().size(); }

    IFilterFieldsProviderPtr FFields;
    std::unique_ptr<TFilterPresetsManager> FPresets;
    // Declared after the manager so that it is destroyed before it, since the bar was given a bare
    // pointer to the manager.
    std::unique_ptr<TFilterFrame> FFrame;
    int32_t FHighCpu = 0, FBusy = 0, FLong = 0;
    int FChanges = 0;
};

// A preset's caption is shortened to 20 characters only where that makes it shorter: a name at most three
// characters longer would come out longer with the dots, and shows whole.
TEST_F(FilterFrameTest, PresetCaptionsAreShortenedOnlyWhereThatSavesRoom)
{
    // The names have 21, 23 and 24 characters. Cutting to 20 and adding three dots gives 23, so
    // the second name would gain nothing and stays whole, while the third saves one character.
    const struct
    {
        const char* Name;
        const char* Caption;
    } cases[] = {
        {"Hoher Speicher (>80%)", "Hoher Speicher (>80%)"},
        {"Hohe Auslastung (>90 %)", "Hohe Auslastung (>90 %)"},
        {"Hoher Speicher (>100 MB)", "Hoher Speicher (>100..."},
    };
    for (const auto& c : cases)
    {
        const int32_t id = AddButton(QString::fromUtf8(c.Name), TFilterQuery());
        ASSERT_NE(Button(id), nullptr) << c.Name;
        EXPECT_EQ(Button(id)->text().toStdString(), c.Caption);
        // A shortened caption needs the hint for its full name; otherwise the hint is free to show
        // the description.
        const bool shortened = Button(id)->text() != QString::fromUtf8(c.Name);
        EXPECT_EQ(Button(id)->toolTip(),
                  shortened ? QString::fromUtf8(c.Name) : QString::fromUtf8(c.Name) + " description")
            << c.Name;
    }
}

TEST_F(FilterFrameTest, PresetButtonsToggleWithTheirAndOrMeaning)
{
    ASSERT_NE(Button(FHighCpu), nullptr);
    EXPECT_EQ(Button(FLong)->text(), "A preset with a long...");
    EXPECT_EQ(Button(FLong)->toolTip(), "A preset with a long name");

    // A plain condition, then an AND preset: both stay, "All match".
    FFrame->SetQuery(QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(0, FT::ftString, O::foContains, "svc")}));
    QTest::mouseClick(Button(FHighCpu), Qt::LeftButton);
    EXPECT_TRUE(Button(FHighCpu)->isChecked());
    // One condition typed by the user and one from the preset.
    EXPECT_EQ(FFrame->GetQuery().Conditions.size(), 2);
    EXPECT_EQ(Chips(), 2);
    EXPECT_EQ(FFrame->findChild<QLabel*>("lblLogicalOp")->text(), "All match");

    // An OR preset replaces everything; an AND preset after it replaces the OR preset.
    QTest::mouseClick(Button(FBusy), Qt::LeftButton);
    EXPECT_FALSE(Button(FHighCpu)->isChecked());
    // A query has a single logical operator for all its conditions, so an OR preset cannot be
    // mixed with the existing AND conditions and takes their place.
    EXPECT_EQ(FFrame->GetQuery().LogicalOperator, TFilterLogicalOperator::flOr);
    EXPECT_EQ(FFrame->findChild<QLabel*>("lblLogicalOp")->text(), "Any match");
    QTest::mouseClick(Button(FHighCpu), Qt::LeftButton);
    EXPECT_FALSE(Button(FBusy)->isChecked());
    EXPECT_EQ(FFrame->GetActivePresetIDsStr(), QString::number(FHighCpu));
    EXPECT_EQ(FFrame->GetQuery().Conditions.size(), 1);

    // Deactivating removes only the preset's own conditions.
    FFrame->SetQuery(QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(0, FT::ftString, O::foContains, "svc")}));
    // The first click must switch the preset on, although it was active before SetQuery. That
    // holds because SetQuery releases the preset buttons; otherwise these two clicks would end
    // with the preset on and two conditions.
    QTest::mouseClick(Button(FHighCpu), Qt::LeftButton);
    QTest::mouseClick(Button(FHighCpu), Qt::LeftButton);
    ASSERT_EQ(FFrame->GetQuery().Conditions.size(), 1);
    EXPECT_EQ(FFrame->GetQuery().Conditions[0].Value, "svc");

    // Removing a preset's chip releases its button; the other chips stay.
    FFrame->show();
    QTest::mouseClick(Button(FHighCpu), Qt::LeftButton);
    // Chips are numbered from 0 in the order of the conditions: chip0 is the typed "svc" and chip1
    // comes from the preset.
    TModernFilterChip* chip = FFrame->findChild<TModernFilterChip*>("chip1");
    ASSERT_NE(chip, nullptr);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->CloseButtonRect().center().toPoint());
    // The click comes from the very chip that goes away, so pending work is allowed to finish
    // before the chips are counted.
    QApplication::processEvents();
    EXPECT_FALSE(Button(FHighCpu)->isChecked());
    EXPECT_EQ(Chips(), 1);
}

TEST_F(FilterFrameTest, StatusQuickSearchAndRestoredPresetIDs)
{
    FFrame->UpdateFilterStatus(10, 10);
    EXPECT_EQ(FFrame->StatusText(), "");
    FChanges = 0;
    auto* search = FFrame->findChild<QLineEdit*>("edQuickSearch");
    auto* timer = FFrame->findChild<QTimer*>("tmrFilter");
    QTest::keyClicks(search, "svc");
    EXPECT_EQ(FChanges, 0); // debounced
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 300);
    // Return applies the text immediately and stops the timer, so the same search is not reported
    // a second time 300 ms later.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(FChanges, 1);
    EXPECT_FALSE(timer->isActive());
    FFrame->UpdateFilterStatus(3, 10);
    EXPECT_EQ(FFrame->StatusText(), "Showing 3 of 10");

    // Setting the text from code does not start the delay, unlike typing.
    FFrame->SetQuickSearchText(QString());
    EXPECT_FALSE(timer->isActive());
    FChanges = 0;
    // Saved ids are read leniently: blanks are trimmed, while the word and the zero are dropped.
    // The read-back lists just the two real ids, without blanks.
    FFrame->SetActivePresetIDsStr(QStringLiteral(" %1 , word, 0, %2 ").arg(FHighCpu).arg(FBusy));
    EXPECT_EQ(FFrame->GetActivePresetIDsStr(), QStringLiteral("%1,%2").arg(FHighCpu).arg(FBusy));
    // One condition from "High CPU" and two from "Busy". Restoring keeps both presets active,
    // whereas clicking the OR preset would have replaced the other.
    EXPECT_EQ(FFrame->GetQuery().Conditions.size(), 3);
    // The whole list is applied as one change, not one per preset.
    EXPECT_EQ(FChanges, 1);
    FFrame->ClearFilters();
    FFrame->UpdateFilterStatus(10, 10);
    EXPECT_EQ(FFrame->StatusText(), "");
}

TEST_F(FilterFrameTest, NarrowBarsHidePresetButtonsBehindTheOverflowButton)
{
    FFrame->show();
    auto* overflow = FFrame->findChild<QToolButton*>("sbOverflow");
    EXPECT_FALSE(overflow->isVisibleTo(FFrame.get()));
    // Wide enough for the smallest search box, the first button and some slack, but too narrow for
    // the remaining buttons.
    FFrame->resize(ScaleFromDesign(150) + Button(FHighCpu)->width() + ScaleFromDesign(200), 80);
    EXPECT_TRUE(overflow->isVisibleTo(FFrame.get()));
    EXPECT_FALSE(Button(FLong)->isVisibleTo(FFrame.get()));
    FFrame->resize(1200, 80);
    EXPECT_FALSE(overflow->isVisibleTo(FFrame.get()));
    EXPECT_TRUE(Button(FLong)->isVisibleTo(FFrame.get()));
    auto* search = FFrame->findChild<QLineEdit*>("edQuickSearch");
    // The search box takes up spare room within bounds of 150 and 400 design units, even on a wide
    // bar.
    EXPECT_LE(search->width(), ScaleFromDesign(400));
    EXPECT_GE(search->width(), ScaleFromDesign(150));
}

// From the narrowest width the bar allows upward, with a filter set (clear button, status text) and a
// long German-length status, no two controls of the toolbar row overlap and none leaves the bar.
TEST_F(FilterFrameTest, ToolbarControlsNeverOverlap)
{
    QWidget window;
    // The bar becomes a child so that the test can size it freely; a top-level window may be held
    // to limits set by the window system.
    FFrame->setParent(&window);
    window.show();
    FFrame->SetQuickSearchText("rds");
    QTest::mouseClick(Button(FHighCpu), Qt::LeftButton);
    FFrame->UpdateFilterStatus(4200, 120000);
    const QString status = FFrame->StatusText();
    // Read only after the filter and the status are set, because the controls they bring in have
    // to be part of the row being measured.
    const int minimum = FFrame->minimumSizeHint().width();
    EXPECT_GE(minimum, ScaleFromDesign(150)) << "the smallest quick-search box fits";
    auto* row = FFrame->findChild<QWidget*>("fpQuickFilters");
    // The first four widths sit close to the minimum, where rounding and shortening matter most;
    // the others are ordinary window sizes.
    for (const int width : {minimum, minimum + 1, minimum + 37, minimum + 120, 420, 640, 852, 1400})
    {
        FFrame->resize(width, FFrame->sizeHint().height());
        QApplication::processEvents();
        QList<QWidget*> shown;
        // Hidden controls and those squeezed to no width are left out, as their old geometry could
        // report overlaps nobody sees.
        for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(FFrame.get()) && child->width() > 0)
                shown << child;
        for (int i = 0; i < shown.size(); ++i)
        {
            // The controls' positions are relative to the row and are mapped to the bar first. The
            // right edge of a QRect is its last pixel inside, so the limit is width - 1.
            EXPECT_LE(row->mapTo(FFrame.get(), shown[i]->geometry().bottomRight()).x(), width - 1)
                << shown[i]->objectName().toStdString() << " leaves the bar at width " << width;
            // Starting at i + 1 compares each pair once and never a control with itself.
            for (int k = i + 1; k < shown.size(); ++k)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[k]->geometry()))
                    << shown[i]->objectName().toStdString() << " overlaps " << shown[k]->objectName().toStdString()
                    << " at width " << width;
        }
        auto* label = FFrame->findChild<QLabel*>("lblStatus");
        EXPECT_EQ(FFrame->StatusText(), status) << "shortening is only how it is drawn";
        if (label->text() != status)
        {
            EXPECT_EQ(label->toolTip(), status) << "a shortened status shows in full as its hint";
        }
    }
    // The window would delete its children when it goes out of scope, and the fixture's unique_ptr
    // would then delete the bar a second time.
    FFrame->setParent(nullptr);
}

TEST_F(FilterFrameTest, Screenshot)
{
    QWidget window;
    window.resize(760, 120);
    FFrame->setParent(&window);
    FFrame->resize(760, 80);
    FFrame->SetQuery(
        QueryOf(TFilterLogicalOperator::flAnd, {MakeCondition(0, FT::ftString, O::foContains, "svc"),
                                                MakeCondition(8, FT::ftInteger, O::foGreaterThan, "1.5", "GB")}));
    QTest::mouseClick(Button(FHighCpu), Qt::LeftButton);
    FFrame->SetQuickSearchText("rds");
    FFrame->UpdateFilterStatus(42, 1200);
    window.show();
    // Narrowed after the window is shown, so that the overflow button comes into use. The check at
    // the end runs even when no picture is saved.
    FFrame->resize(620, FFrame->sizeHint().height());
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!dir.isEmpty())
    {
        ASSERT_TRUE(FFrame->grab().save(QDir(dir).filePath("filter-bar.png")));
    }
    EXPECT_TRUE(FFrame->findChild<QToolButton*>("sbOverflow")->isVisibleTo(FFrame.get()));
    // Takes the bar back from the window, since the fixture still owns it.
    FFrame->setParent(nullptr);
}
TEST_F(FilterFrameTest, ManagePresetsSearchesReordersAndRemoves)
{
    // Added last, so it is the fourth row and supplies the case of a preset without conditions.
    FPresets->AddPreset("Empty one", "", TFilterQuery());
    TDlgManageFilterPresets dialog(nullptr, FFields, FPresets.get());
    auto* list = dialog.findChild<QListWidget*>("vstPresets");
    auto* up = dialog.findChild<QPushButton*>("btnMoveUp");
    auto* down = dialog.findChild<QPushButton*>("btnMoveDown");
    auto* preview = dialog.findChild<QWidget*>("pnlPreviewChips");
    ASSERT_EQ(list->count(), 4);
    EXPECT_FALSE(up->isEnabled()); // the first preset
    EXPECT_TRUE(down->isEnabled());
    // The dialog opens with the first preset selected, and "High CPU" has one condition.
    EXPECT_EQ(preview->findChildren<TModernFilterChip*>().size(), 1);

    // A search narrows by name in any letter case and stops reordering.
    dialog.findChild<QLineEdit*>("edtSearch")->setText("  BUS ");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Busy");
    // A filtered list shows only part of the order, so a move inside it would not correspond to a
    // definite place in the manager.
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
    dialog.findChild<QLineEdit*>("edtSearch")->clear();
    EXPECT_EQ(list->count(), 4);

    // Dragging the third preset to the top puts it first in the manager.
    list->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0);
    EXPECT_EQ(FPresets->Presets().At(0)->ID, FLong);
    EXPECT_TRUE(dialog.Modified());
    // The move buttons act on the current row, so the dragged preset is selected before it is
    // moved down one place.
    list->setCurrentRow(0);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(FPresets->Presets().At(1)->ID, FLong);

    // The last preset: an empty query previews as "(empty filter)"; removing it selects the row before.
    list->setCurrentRow(3);
    EXPECT_FALSE(down->isEnabled());
    EXPECT_NE(preview->findChild<QLabel*>("lblEmptyPreview"), nullptr);
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrYes);
    QTest::mouseClick(dialog.findChild<QPushButton*>("btnRemove"), Qt::LeftButton);
    EXPECT_EQ(FPresets->GetPresetCount(), 3);
    // Three rows are left and the removed one was last, so the selection falls back to index 2.
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(prompts.Requests().first().Text, "Remove the preset \"Empty one\"?");
}
} // namespace FilterUITests

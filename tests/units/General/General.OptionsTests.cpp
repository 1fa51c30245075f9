/*
 * Checks the general options from storage through the record to the options page. Values are
 * stored in a settings storage or typed into controls, pass through a load, apply or save, and are
 * then compared with exact results, including key order and file bytes. The record tests work on
 * local objects, while the text and manager tests touch process-wide state (number format, manager
 * instances), so their fixtures put that state back. Many expected values rest on enum ordinals,
 * so reordering an enum breaks stored settings as well as these tests.
 */
#include <gtest/gtest.h>

#include "Common.FormatUtils.h"
#include "General.Manager.h"
#include "General.Options.Frame.h"
#include "General.Options.h"
#include "Settings.Storage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

namespace
{
// Persist is expected to write this same section name, so the two have to change together.
const QString GeneralSection = QStringLiteral("Defaults");

// An empty store on a file that is never written (no Flush).
class TGeneralTestStorage : public TIniSettingsStorage
{
public:
    // The base class needs the path before this object exists, which works because the folder
    // comes from a static function rather than a member. Instances share one path and still start
    // empty, since no test here writes that file.
    TGeneralTestStorage() : TIniSettingsStorage(GeneralTestFolder().path() + QStringLiteral("/unused.ini")) {}

private:
    static QTemporaryDir& GeneralTestFolder()
    {
        // Created on the first call and kept until the program ends, when QTemporaryDir deletes
        // the folder.
        static QTemporaryDir folder;
        return folder;
    }
};

// Two repair rules are covered. An enum ordinal that is out of range falls back to the default
// (SizeFormat 9 gives 0), while a plain number moves to the nearest bound (port 70000 gives
// 65535).
TEST(GeneralOptions, LoadKeepsDefaultsForBadOrdinalsAndClampsRanges)
{
    struct TCase
    {
        const char* Key;
        int32_t Stored;
        // Reads back the one field that the stored key should have set, as an integer, so enums
        // and numbers can share one table.
        std::function<int32_t(const TGeneralOptions&)> Field;
        int32_t Expected;
    };
    // The pairs sit on both sides of a limit where that matters: SizeFormat 8 is the last valid
    // preset and is kept, 9 is rejected. A height of 123 shows that a value inside its range
    // passes unchanged.
    const TCase cases[] = {
        {"DefaultCheckState", 5, [](auto& o) { return int32_t(o.CheckState); }, int32_t(TCheckStateType::cstPing)},
        {"DefaultCheckState", -1, [](auto& o) { return int32_t(o.CheckState); }, int32_t(TCheckStateType::cstPing)},
        {"DefaultCheckState", 2, [](auto& o) { return int32_t(o.CheckState); }, 2},
        {"SizeFormat", 9, [](auto& o) { return int32_t(o.SizeFormat); }, 0},
        {"SizeFormat", 8, [](auto& o) { return int32_t(o.SizeFormat); }, 8},
        {"SpeedFormat", -3, [](auto& o) { return int32_t(o.SpeedFormat); }, 0},
        {"SpeedUnit", 2, [](auto& o) { return int32_t(o.SpeedUnit); }, int32_t(TSpeedUnit::suBits)},
        {"SpeedUnit", 0, [](auto& o) { return int32_t(o.SpeedUnit); }, int32_t(TSpeedUnit::suBytes)},
        {"DefaultTimeout", 0, [](auto& o) { return o.CheckTimeout; }, 1},
        {"DefaultTimeout", 100000, [](auto& o) { return o.CheckTimeout; }, 60000},
        {"DefaultTCPPort", 70000, [](auto& o) { return o.CheckTCPPort; }, 65535},
        {"DefaultTCPPort", 0, [](auto& o) { return o.CheckTCPPort; }, 1},
        {"iComputerListWidth", -5, [](auto& o) { return o.ComputerListWidth; }, 0},
        {"iPanelInfoHeight", 9000, [](auto& o) { return o.ServersGraphHeight; }, 5000},
        {"iTabProcessesGraphHeight", 123, [](auto& o) { return o.ProcessesGraphHeight; }, 123},
        {"iTabUsersGraphHeight", -1, [](auto& o) { return o.UsersGraphHeight; }, 0},
    };
    for (const TCase& c : cases)
    {
        // A new store for each row keeps the key of one row from influencing the next; the other
        // keys are absent during the load.
        TGeneralTestStorage storage;
        storage.WriteInteger(GeneralSection, QString::fromLatin1(c.Key), c.Stored);
        TGeneralOptions options;
        options.CheckTimeout = 12345; // loading starts from the defaults
        options.LoadFromStorage(storage, GeneralSection);
        // The row is printed as key=value on failure, because the line number is the same for the
        // whole table.
        EXPECT_EQ(c.Field(options), c.Expected) << c.Key << "=" << c.Stored;
    }
}

// Pins the stored form of the record first, then sends changed values through a save and a load.
TEST(GeneralOptions, SaveWritesEveryKeyInOrderWithTheWizardFlagInverted)
{
    TGeneralTestStorage storage;
    TGeneralOptions defaults;
    defaults.SaveToStorage(storage, GeneralSection);
    QStringList lines;
    storage.ReadSection(GeneralSection, lines);
    // The whole list is compared, so a renamed, added or moved key fails here. The wizard flag is
    // true by default but is stored under a "don't show" key, hence 0.
    EXPECT_EQ(lines, (QStringList{"DontShowAskWizardIfEmpty=0", "ConfirmOnExit=1", "DefaultCheckState=1",
                                  "DefaultTimeout=300", "DefaultTCPPort=139", "SizeFormat=0", "SpeedFormat=0",
                                  "SpeedUnit=1", "iComputerListWidth=200", "iPanelInfoHeight=400",
                                  "iTabProcessesGraphHeight=400", "iTabUsersGraphHeight=400", "bComputerListVisible=1",
                                  "bServersGraphVisible=1", "bUsersGraphVisible=1", "bProcessesGraphVisible=1"}));

    TGeneralOptions changed;
    changed.ShowWizardIfEmpty = false;
    changed.ServersGraphVisible = false;
    changed.SpeedFormat = TDisplayFormatPreset::dfpKBytes;
    changed.ServersGraphHeight = 321;
    // Saves into the store that already holds the defaults, so the new values must replace the old
    // entries.
    changed.SaveToStorage(storage, GeneralSection);
    TGeneralOptions loaded;
    loaded.LoadFromStorage(storage, GeneralSection);
    EXPECT_FALSE(loaded.ShowWizardIfEmpty);
    EXPECT_FALSE(loaded.ServersGraphVisible);
    EXPECT_EQ(loaded.SpeedFormat, TDisplayFormatPreset::dfpKBytes);
    EXPECT_EQ(loaded.ServersGraphHeight, 321);
    // The raw text is read as well, because a save and a load that both forgot the inversion would
    // still agree with each other.
    EXPECT_EQ(storage.ReadString(GeneralSection, QStringLiteral("DontShowAskWizardIfEmpty"), QString()),
              QStringLiteral("1"));
}

// The maximum exponent is the number of unit steps allowed: 0 stays at bytes, 2 stops at M, 3
// stops at G.
TEST(GeneralOptions, PresetTablesAndNames)
{
    EXPECT_EQ(PresetDecimals(TDisplayFormatPreset::dfpAutoKMG_2), 2);
    EXPECT_EQ(PresetMaxExponent(TDisplayFormatPreset::dfpAutoKM_0), 2);
    EXPECT_EQ(PresetMaxExponent(TDisplayFormatPreset::dfpBytes), 0);
    EXPECT_EQ(PresetDisplayName(TDisplayFormatPreset::dfpKBytes), QStringLiteral("Kilobytes"));
    // 12 lies beyond the last preset, whose ordinal is 8. The lookups must then answer like the
    // first preset instead of reading past a table.
    const auto outside = static_cast<TDisplayFormatPreset>(12);
    EXPECT_EQ(PresetDecimals(outside), 1);
    EXPECT_EQ(PresetMaxExponent(outside), 3);
    EXPECT_EQ(PresetDisplayName(outside), QStringLiteral("Dynamic (x.x K/M/G)"));
    EXPECT_EQ(CheckStateTypeName(TCheckStateType::cstTCPConnect), QStringLiteral("TCPConnect"));
    EXPECT_EQ(CheckStateTypeName(static_cast<TCheckStateType>(3)), QStringLiteral("Unknown"));
}

// The expected texts contain "." and "," literally, so the process-wide number format is fixed for
// the test and put back afterwards.
class GeneralTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current settings have to be read before they are replaced, otherwise TearDown would
        // restore the invariant ones.
        FSaved = NumberFormatSettings();
        SetNumberFormatSettings(TFormatSettings::Invariant());
    }
    void TearDown() override { SetNumberFormatSettings(FSaved); }

private:
    TFormatSettings FSaved;
};

// In SizeText the second argument overrides the preset's decimals (-1 leaves them alone), and the
// last one turns zero or negative amounts into an empty text.
TEST_F(GeneralTextsTest, SizeAndSpeedTextsFollowTheChosenFormat)
{
    TGeneralOptions options;
    EXPECT_EQ(options.SizeText(0, -1, true), QString());
    EXPECT_EQ(options.SizeText(-3, -1, true), QString());
    EXPECT_EQ(options.SizeText(0, -1, false), QStringLiteral("0 B"));
    // 1536 / 1024 = 1.5, shown with the single decimal of the default preset; the next call asks
    // for two.
    EXPECT_EQ(options.SizeText(1536, -1, false), QStringLiteral("1.5 KB"));
    EXPECT_EQ(options.SizeText(1536, 2, false), QStringLiteral("1.50 KB"));
    options.SizeFormat = TDisplayFormatPreset::dfpKBytes;
    // A fixed kilobyte preset never moves up to MB: 5 * 1024 * 1024 / 1024 = 5120, with a
    // thousands separator.
    EXPECT_EQ(options.SizeText(5.0 * 1024 * 1024, -1, false), QStringLiteral("5,120.0 KB"));
    options.SizeFormat = TDisplayFormatPreset::dfpBytes;
    EXPECT_EQ(options.SizeText(1024.5, -1, false), QStringLiteral("1024 B")); // rounded half to even

    // The default unit is bits: 125000 bytes * 8 = 1,000,000 bits, which is 1.0 Mbps only with
    // steps of 1000. The byte rate further down uses steps of 1024.
    EXPECT_EQ(options.SpeedText(125000, false), QStringLiteral("1.0 Mbps"));
    EXPECT_EQ(options.SpeedText(0, true), QString());
    EXPECT_EQ(options.SpeedText(0, false), QStringLiteral("0 bps"));
    options.SpeedUnit = TSpeedUnit::suBytes;
    options.SpeedFormat = TDisplayFormatPreset::dfpAutoKMG_0;
    EXPECT_EQ(options.SpeedText(3 * 1024 * 1024, false), QStringLiteral("3 MB/s"));
}

class GeneralManagerTest : public ::testing::Test
{
protected:
    // Drops an instance left by an earlier test, so the first access builds a manager with default
    // options.
    void SetUp() override { TGeneralManager::ReleaseInstance(); }
    void TearDown() override
    {
        TGeneralManager::ReleaseInstance();
        // The test hands the settings manager a storage on a temporary file; releasing it keeps
        // that storage from reaching later tests.
        TSettingsManager::ReleaseInstance();
    }
};

TEST_F(GeneralManagerTest, ApplyNormalizesAndPersistWritesTheDefaultsSection)
{
    EXPECT_EQ(GeneralManager().GetOptions().CheckTimeout, 300);
    // This is a copy, so the edits below have no effect on the manager until ApplyOptions takes
    // them.
    TGeneralOptions options = GeneralManager().GetOptions();
    options.CheckTimeout = 0;
    options.CheckTCPPort = 70000;
    options.ComputerListWidth = -5;
    // Applying enforces the same limits as loading: 0 becomes 1, 70000 becomes 65535 and -5
    // becomes 0.
    GeneralManager().ApplyOptions(options);
    EXPECT_EQ(GeneralManager().GetOptions().CheckTimeout, 1);
    EXPECT_EQ(GeneralManager().GetOptions().CheckTCPPort, 65535);
    EXPECT_EQ(GeneralManager().GetOptions().ComputerListWidth, 0);

    QTemporaryDir temp;
    const QString path = temp.path() + QStringLiteral("/options.ini");
    // The storage has to be in place before Persist, which writes through the settings manager.
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(path));
    GeneralManager().Persist();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file starts with a UTF-8 byte order mark, uses CRLF and holds the section as its first
    // content.
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF[Defaults]\r\nDontShowAskWizardIfEmpty=0\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\r\nDefaultTimeout=1\r\nDefaultTCPPort=65535\r\n"));
    EXPECT_TRUE(text.contains("\r\niComputerListWidth=0\r\n"));
}

// The page is reached through object names alone, so renaming a control breaks this test even if
// the page still looks right.
TEST(GeneralOptionsFrame, LoadsAndSavesTheRecordByObjectNames)
{
    TGeneralOptionsFrame frame;
    auto* wizard = frame.findChild<QCheckBox*>(QStringLiteral("cbDontShowAskWizardIfEmpty"));
    auto* confirm = frame.findChild<QCheckBox*>(QStringLiteral("cbConfirmOnExit"));
    auto* sizeFormat = frame.findChild<QComboBox*>(QStringLiteral("cbSizeFormat"));
    auto* speedFormat = frame.findChild<QComboBox*>(QStringLiteral("cbSpeedFormat"));
    auto* speedUnit = frame.findChild<QComboBox*>(QStringLiteral("cbSpeedUnit"));
    // A missing control ends the test here instead of crashing on a null pointer below.
    ASSERT_TRUE(wizard && confirm && sizeFormat && speedFormat && speedUnit);

    TGeneralOptions defaults;
    frame.LoadFromOptions(defaults);
    // The box is worded as "don't show", so ShowWizardIfEmpty = true leaves it unchecked.
    EXPECT_FALSE(wizard->isChecked());
    EXPECT_TRUE(confirm->isChecked());
    // List positions equal enum ordinals, which is why the count and the texts at both ends are
    // checked along with the index.
    ASSERT_EQ(sizeFormat->count(), 9);
    EXPECT_EQ(sizeFormat->itemText(0), QStringLiteral("Dynamic (x.x K/M/G)"));
    EXPECT_EQ(sizeFormat->itemText(8), QStringLiteral("Kilobytes"));
    EXPECT_EQ(sizeFormat->currentIndex(), 0);
    EXPECT_EQ(speedUnit->count(), 2);
    EXPECT_EQ(speedUnit->itemText(1), QStringLiteral("Bits per second (bps, Kbps, Mbps)"));
    EXPECT_EQ(speedUnit->currentIndex(), 1);

    TGeneralOptions loaded;
    loaded.ShowWizardIfEmpty = false;
    loaded.ConfirmOnExit = false;
    loaded.SizeFormat = TDisplayFormatPreset::dfpAutoKMGT_0;
    loaded.SpeedFormat = TDisplayFormatPreset::dfpBytes;
    loaded.SpeedUnit = TSpeedUnit::suBytes;
    frame.LoadFromOptions(loaded);
    EXPECT_TRUE(wizard->isChecked());
    EXPECT_FALSE(confirm->isChecked());
    EXPECT_EQ(sizeFormat->count(), 9) << "the lists are refilled, not appended to";
    EXPECT_EQ(sizeFormat->currentIndex(), 4);
    EXPECT_EQ(speedFormat->currentIndex(), 7);
    EXPECT_EQ(speedUnit->currentIndex(), 0);

    // The user edits the page; fields without a control keep their values.
    wizard->setChecked(false);
    confirm->setChecked(true);
    sizeFormat->setCurrentIndex(2);
    speedUnit->setCurrentIndex(1);
    speedFormat->setCurrentIndex(-1); // nothing selected keeps the record's value
    // Starts as a copy of the loaded record, so a field that SaveToOptions leaves alone can be
    // recognised: SpeedFormat stays at bytes and the timeout stays at 777.
    TGeneralOptions saved = loaded;
    saved.CheckTimeout = 777;
    frame.SaveToOptions(saved);
    EXPECT_TRUE(saved.ShowWizardIfEmpty);
    EXPECT_TRUE(saved.ConfirmOnExit);
    EXPECT_EQ(saved.SizeFormat, TDisplayFormatPreset::dfpAutoKMG_2);
    EXPECT_EQ(saved.SpeedFormat, TDisplayFormatPreset::dfpBytes);
    EXPECT_EQ(saved.SpeedUnit, TSpeedUnit::suBits);
    EXPECT_EQ(saved.CheckTimeout, 777);
}
} // namespace

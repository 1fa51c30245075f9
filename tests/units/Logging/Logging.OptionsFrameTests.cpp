/*
 * Checks the logging options frame from outside: a test loads a TLoggingOptions, reads or changes
 * child widgets looked up by object name, then saves back or validates and compares. Since the
 * lookup is by name, renaming a widget in the frame breaks these tests at run time, not the build.
 * The fixture builds one frame per test, so the steps inside a test build on each other and their
 * order matters. The browse test answers the folder prompt from a script that is filled before the
 * click.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "Logging.Options.Frame.h"
#include "TestSupport.h"

namespace
{
class LoggingOptionsFrameTest : public ::testing::Test
{
protected:
    // Searches all levels below the frame by type and object name. A miss is recorded with the
    // name but does not stop the test: null is returned, and a caller that uses it at once crashes
    // after the message.
    template <typename T> T* Find(const char* name) const
    {
        T* widget = FFrame.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QStringList FileLevels() const
    {
        QStringList items;
        auto* list = Find<QComboBox>("cmbFileMinLevel");
        for (int i = 0; i < list->count(); ++i)
            items.append(list->itemText(i));
        return items;
    }
    QString FileLevel() const { return Find<QComboBox>("cmbFileMinLevel")->currentText(); }

    // Fields other than these three keep what TLoggingOptions is constructed with.
    static TLoggingOptions Options(TLogLevel general, TLogLevel file, bool enabled = true)
    {
        TLoggingOptions options;
        options.MinLevel = general;
        options.FileMinLevel = file;
        options.FileEnabled = enabled;
        return options;
    }

    TLoggingOptionsFrame FFrame;
};

TEST_F(LoggingOptionsFrameTest, StartsWithTheDesignedValues)
{
    EXPECT_EQ(Find<QComboBox>("cmbMinLevel")->currentText(), QStringLiteral("Info"));
    EXPECT_EQ(Find<QComboBox>("cmbMinLevel")->count(), 5);
    EXPECT_FALSE(Find<QComboBox>("cmbMinLevel")->isEditable());
    EXPECT_EQ(Find<QComboBox>("cmbFileFormat")->currentText(), QStringLiteral("CSV"));
    EXPECT_EQ(Find<QComboBox>("cmbFileFormat")->count(), 3);
    EXPECT_EQ(Find<QSpinBox>("edtMaxFileSize")->value(), 10);
    EXPECT_EQ(Find<QSpinBox>("edtMaxFileSize")->maximum(), 1000);
    EXPECT_EQ(Find<QSpinBox>("edtMaxFiles")->minimum(), 1);
    EXPECT_EQ(Find<QSpinBox>("edtMaxFiles")->maximum(), 100);
    EXPECT_EQ(FileLevels(), (QStringList{"Info", "Warning", "Error", "Fatal"}));
    EXPECT_EQ(Find<QPushButton>("btnBrowsePath")->text(), QStringLiteral("..."));
}

TEST_F(LoggingOptionsFrameTest, FileLevelListStartsAtTheGeneralLevel)
{
    // The file level Info lies below the general level Warning and is not in the list, so the
    // first entry is selected. Saving then returns Warning, not the Info that was loaded.
    FFrame.LoadFromOptions(Options(TLogLevel::llWarning, TLogLevel::llInfo));
    EXPECT_EQ(FileLevels(), (QStringList{"Warning", "Error", "Fatal"}));
    EXPECT_EQ(FileLevel(), QStringLiteral("Warning"));
    TLoggingOptions saved;
    FFrame.SaveToOptions(saved);
    EXPECT_EQ(saved.MinLevel, TLogLevel::llWarning);
    EXPECT_EQ(saved.FileMinLevel, TLogLevel::llWarning);

    // Error is at or above Debug, so it survives the round trip. The reused object still holds
    // Warning from the first save, which shows that saving overwrites it.
    FFrame.LoadFromOptions(Options(TLogLevel::llDebug, TLogLevel::llError));
    EXPECT_EQ(FileLevel(), QStringLiteral("Error"));
    FFrame.SaveToOptions(saved);
    EXPECT_EQ(saved.FileMinLevel, TLogLevel::llError);
}

TEST_F(LoggingOptionsFrameTest, ChangingTheGeneralLevelKeepsTheFileListPosition)
{
    struct TCase
    {
        TLogLevel FromGeneral;
        TLogLevel FromFile;
        // A combo box index. The cases cast a level to it, which relies on the general list
        // holding the levels in enum order.
        int ToGeneral;
        QString Selected;
        TLogLevel Saved;
    };
    const QList<TCase> cases = {
        // Position 2 of Info..Fatal does not exist in Error, Fatal: the first entry is taken.
        {TLogLevel::llInfo, TLogLevel::llError, int(TLogLevel::llError), QStringLiteral("Error"), TLogLevel::llError},
        // Position 3 of Debug..Fatal is Fatal in Info..Fatal.
        {TLogLevel::llDebug, TLogLevel::llError, int(TLogLevel::llInfo), QStringLiteral("Fatal"), TLogLevel::llFatal},
    };
    for (const TCase& entry : cases)
    {
        // Both cases run on the same frame, so each load has to replace what the previous case
        // left behind.
        FFrame.LoadFromOptions(Options(entry.FromGeneral, entry.FromFile));
        // This alone can move the saved file level: the second case loads Error and saves Fatal,
        // though nothing touched the file combo box.
        Find<QComboBox>("cmbMinLevel")->setCurrentIndex(entry.ToGeneral);
        EXPECT_EQ(FileLevel(), entry.Selected);
        TLoggingOptions saved;
        FFrame.SaveToOptions(saved);
        EXPECT_EQ(saved.FileMinLevel, entry.Saved);
    }
}

TEST_F(LoggingOptionsFrameTest, LoadsAndSavesTheFileSettings)
{
    TLoggingOptions options = Options(TLogLevel::llInfo, TLogLevel::llWarning);
    options.FilePath = QStringLiteral("/var/log/korvane");
    options.FilePrefix = QStringLiteral("app");
    options.FileFormat = TLogFileFormat::lffJSON;
    options.FileMaxSizeMB = 25;
    options.FileMaxFiles = 7;
    FFrame.LoadFromOptions(options);
    EXPECT_TRUE(Find<QCheckBox>("chkFileEnabled")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("edtFilePath")->text(), options.FilePath);
    EXPECT_EQ(Find<QComboBox>("cmbFileFormat")->currentText(), QStringLiteral("JSON"));

    // The surrounding blanks are typed on purpose: saving trims them, in the path and in the
    // prefix alike.
    Find<QLineEdit>("edtFilePath")->setText(QStringLiteral("  /tmp/logs  "));
    Find<QLineEdit>("edtFilePrefix")->setText(QStringLiteral(" run "));
    Find<QComboBox>("cmbFileFormat")->setCurrentIndex(1);
    Find<QSpinBox>("edtMaxFileSize")->setValue(1000);
    Find<QCheckBox>("chkFileEnabled")->setChecked(false);
    // Starts as a copy of the loaded options, so an edited field that is not written back keeps
    // its old value and fails below. FileMaxFiles is 7 either way.
    TLoggingOptions saved = options;
    FFrame.SaveToOptions(saved);
    EXPECT_FALSE(saved.FileEnabled);
    EXPECT_EQ(saved.FilePath, QStringLiteral("/tmp/logs"));
    EXPECT_EQ(saved.FilePrefix, QStringLiteral("run"));
    EXPECT_EQ(saved.FileFormat, TLogFileFormat::lffText);
    EXPECT_EQ(saved.FileMaxSizeMB, 1000);
    EXPECT_EQ(saved.FileMaxFiles, 7);
}

TEST_F(LoggingOptionsFrameTest, FileControlsFollowTheCheckBoxAndValidateOnlyWhenOn)
{
    // The empty path and the prefix of blanks would both fail validation, but must not count while
    // file logging is off.
    TLoggingOptions options = Options(TLogLevel::llInfo, TLogLevel::llError, false);
    options.FilePath.clear();
    options.FilePrefix = QStringLiteral("   ");
    FFrame.LoadFromOptions(options);
    // The labels are listed too, as they grey out with their inputs. The mix of types is why the
    // lookups below ask for QWidget.
    const char* fileControls[] = {"cmbFileMinLevel", "edtFilePath",   "btnBrowsePath",
                                  "edtFilePrefix",   "cmbFileFormat", "edtMaxFileSize",
                                  "edtMaxFiles",     "lblFilePath",   "lblMaxFileSizeUnit"};
    for (const char* name : fileControls)
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QWidget>("cmbMinLevel")->isEnabled());
    // A leftover text shows that a successful Validate clears the message instead of leaving it
    // alone.
    QString error = QStringLiteral("stale");
    EXPECT_TRUE(FFrame.Validate(error));
    EXPECT_TRUE(error.isEmpty());

    // The bad values from the load now count. The path is checked before the prefix: with both bad
    // only the path is reported, and the prefix once the path is filled in.
    Find<QCheckBox>("chkFileEnabled")->click();
    for (const char* name : fileControls)
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(FFrame.Validate(error));
    EXPECT_EQ(error, QStringLiteral("Log file path can't be empty"));
    Find<QLineEdit>("edtFilePath")->setText(QStringLiteral("/tmp/logs"));
    EXPECT_FALSE(FFrame.Validate(error));
    EXPECT_EQ(error, QStringLiteral("Log file prefix can't be empty"));
    Find<QLineEdit>("edtFilePrefix")->setText(QStringLiteral("log"));
    EXPECT_TRUE(FFrame.Validate(error));
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(LoggingOptionsFrameTest, BrowseStartsAtTheEditedFolderAndTakesTheChoice)
{
    QTemporaryDir start;
    QTemporaryDir chosen;
    Find<QCheckBox>("chkFileEnabled")->setChecked(true);
    Find<QLineEdit>("edtFilePath")->setText(start.path());
    TestSupport::TScriptedPrompts prompts;
    TPromptResult answer;
    answer.ModalResult = mrOk;
    answer.Files = QStringList{chosen.path()};
    // The answers are queued in the order of the two clicks: the first accepts a folder, the
    // second cancels.
    prompts.Answer(answer);
    prompts.Answer(mrCancel);
    Find<QPushButton>("btnBrowsePath")->click();
    // ASSERT rather than EXPECT, as the next lines index the list.
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Type, TPromptType::ptSelectFolder);
    EXPECT_EQ(prompts.Requests()[0].Caption, QStringLiteral("Select log directory"));
    EXPECT_EQ(prompts.Requests()[0].InitialDir, start.path());
    EXPECT_EQ(Find<QLineEdit>("edtFilePath")->text(), chosen.path());

    // An empty edit starts at the default log folder; cancelling keeps the edit as it is.
    QDir().mkpath(GetDefaultLogPath());
    Find<QLineEdit>("edtFilePath")->clear();
    Find<QPushButton>("btnBrowsePath")->click();
    ASSERT_EQ(prompts.Requests().size(), 2);
    EXPECT_EQ(prompts.Requests()[1].InitialDir, GetDefaultLogPath());
    EXPECT_TRUE(Find<QLineEdit>("edtFilePath")->text().isEmpty());
}
} // namespace

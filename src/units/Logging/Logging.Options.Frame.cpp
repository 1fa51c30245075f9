/*
 * Builds the page's controls in code and moves values between them and a TLoggingOptions record.
 * The file level list holds only the levels from the general one upwards, so its index is an
 * offset: file level = general level + index. RebuildFileLevels must therefore run after each
 * change of the general level and before a file position is set. LoadFromOptions and SaveToOptions
 * convert in opposite directions, and Validate reads the same trimmed texts that SaveToOptions
 * stores. The file controls are enabled only while the check box is on.
 */
#include "Logging.Options.Frame.h"

#include "Common.DpiUtils.h"
#include "Common.FileDlgUtils.h"
#include "LangChanger.Core.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace LoggingOptionsFrame
{
// The index is the level's number: both lists are filled from this array and their positions are
// cast to and from TLogLevel, so the order must stay that of the enumeration.
const char* const LevelNames[LogLevelCount] = {LANG_TEXT("Debug"), LANG_TEXT("Info"), LANG_TEXT("Warning"),
                                               LANG_TEXT("Error"), LANG_TEXT("Fatal")};
// The file list's position taken when it has none selected yet.
constexpr int UnselectedFileLevel = static_cast<int>(TLogLevel::llError);

// Returns the control with its own type, so that creating, naming and storing it fit in one
// expression.
template <typename TControl> TControl* OptionNamed(TControl* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QSpinBox* NumberBox(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
    auto* box = OptionNamed(new QSpinBox(parent), name);
    // The range comes first because setValue clamps to the range in force, and a new spin box
    // stops at 99.
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}
} // namespace LoggingOptionsFrame

using namespace LoggingOptionsFrame;

TLoggingOptionsFrame::TLoggingOptionsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoggingOptionsFrame"));

    // Captions are the English source texts; the hosting dialog translates the page.
    FGeneral = OptionNamed(new QGroupBox(QStringLiteral("General"), this), "gbGeneral");
    FMinLevelLabel = OptionNamed(new QLabel(QStringLiteral("Minimum level"), FGeneral), "lblMinLevel");
    FMinLevel = OptionNamed(new QComboBox(FGeneral), "cmbMinLevel");
    for (const char* name : LevelNames)
        FMinLevel->addItem(TLangChanger::T(QString::fromLatin1(name)));
    // Set before the signals are connected, so no slot runs while controls are still being
    // created; RebuildFileLevels further down reads this index.
    FMinLevel->setCurrentIndex(static_cast<int>(TLogLevel::llInfo));
    FMinLevelLabel->setBuddy(FMinLevel);
    auto* generalLayout = new QFormLayout(FGeneral);
    generalLayout->addRow(FMinLevelLabel, FMinLevel);

    FFileLogging = OptionNamed(new QGroupBox(QStringLiteral("File logging"), this), "gbFileLogging");
    FFileEnabled = OptionNamed(new QCheckBox(QStringLiteral("Enable file logging"), FFileLogging), "chkFileEnabled");
    FFileMinLevelLabel = OptionNamed(new QLabel(QStringLiteral("Minimum level"), FFileLogging), "lblFileMinLevel");
    FFileMinLevel = OptionNamed(new QComboBox(FFileLogging), "cmbFileMinLevel");
    FFilePathLabel = OptionNamed(new QLabel(QStringLiteral("Log path"), FFileLogging), "lblFilePath");
    FFilePath = OptionNamed(new QLineEdit(FFileLogging), "edtFilePath");
    FBrowsePath = OptionNamed(new QPushButton(QStringLiteral("..."), FFileLogging), "btnBrowsePath");
    // The width of the caption plus 24 design pixels scaled to the screen's DPI, which keeps the
    // button narrow beside the path.
    FBrowsePath->setFixedWidth(FBrowsePath->fontMetrics().horizontalAdvance(FBrowsePath->text()) +
                               ScaleFromDesign(24, LogicalPixelsPerInch()));
    FFilePrefixLabel = OptionNamed(new QLabel(QStringLiteral("File prefix"), FFileLogging), "lblFilePrefix");
    FFilePrefix = OptionNamed(new QLineEdit(FFileLogging), "edtFilePrefix");
    FFileFormatLabel = OptionNamed(new QLabel(QStringLiteral("File format"), FFileLogging), "lblFileFormat");
    FFileFormat = OptionNamed(new QComboBox(FFileLogging), "cmbFileFormat");
    for (const char* format : {LANG_TEXT("CSV"), LANG_TEXT("Text"), LANG_TEXT("JSON")}) // the order of TLogFileFormat
        FFileFormat->addItem(TLangChanger::T(QString::fromLatin1(format)));
    FFileFormat->setCurrentIndex(static_cast<int>(TLogFileFormat::lffCSV));
    FMaxFileSizeLabel = OptionNamed(new QLabel(QStringLiteral("Max file size"), FFileLogging), "lblMaxFileSize");
    FMaxFileSize = NumberBox(FFileLogging, "edtMaxFileSize", TLoggingOptions::MinFileMaxSizeMB,
                             TLoggingOptions::MaxFileMaxSizeMB, 10);
    FMaxFileSizeUnit = OptionNamed(new QLabel(QStringLiteral("MB"), FFileLogging), "lblMaxFileSizeUnit");
    FMaxFilesLabel = OptionNamed(new QLabel(QStringLiteral("Max files count"), FFileLogging), "lblMaxFiles");
    FMaxFiles =
        NumberBox(FFileLogging, "edtMaxFiles", TLoggingOptions::MinFileMaxFiles, TLoggingOptions::MaxFileMaxFiles, 10);
    FFileMinLevelLabel->setBuddy(FFileMinLevel);
    FFilePathLabel->setBuddy(FFilePath);
    FFilePrefixLabel->setBuddy(FFilePrefix);
    FFileFormatLabel->setBuddy(FFileFormat);
    FMaxFileSizeLabel->setBuddy(FMaxFileSize);
    FMaxFilesLabel->setBuddy(FMaxFiles);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(FFilePath, 1);
    pathRow->addWidget(FBrowsePath);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(FMaxFileSize);
    sizeRow->addWidget(FMaxFileSizeUnit);
    sizeRow->addStretch(1);
    auto* grid = new QGridLayout(FFileLogging);
    grid->addWidget(FFileEnabled, 0, 0, 1, 2);
    grid->addWidget(FFileMinLevelLabel, 1, 0);
    grid->addWidget(FFileMinLevel, 1, 1);
    grid->addWidget(FFilePathLabel, 2, 0);
    grid->addLayout(pathRow, 2, 1);
    grid->addWidget(FFilePrefixLabel, 3, 0);
    grid->addWidget(FFilePrefix, 3, 1);
    grid->addWidget(FFileFormatLabel, 4, 0);
    grid->addWidget(FFileFormat, 4, 1);
    grid->addWidget(FMaxFileSizeLabel, 5, 0);
    grid->addLayout(sizeRow, 5, 1);
    grid->addWidget(FMaxFilesLabel, 6, 0);
    // Left alignment keeps the spin box at its own width; without it the box would fill the
    // stretching second column.
    grid->addWidget(FMaxFiles, 6, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FGeneral);
    layout->addWidget(FFileLogging);
    layout->addStretch(1);

    connect(FMinLevel, &QComboBox::currentIndexChanged, this, &TLoggingOptionsFrame::cmbMinLevelChange);
    connect(FFileEnabled, &QCheckBox::toggled, this, &TLoggingOptionsFrame::chkFileEnabledClick);
    connect(FBrowsePath, &QPushButton::clicked, this, &TLoggingOptionsFrame::btnBrowsePathClick);
    // The connections above report only later changes, so both dependent states are set once by
    // hand: the file level list, empty until now, and the enabled state of the file controls.
    RebuildFileLevels();
    chkFileEnabledClick();
}

// Refills the file level list from the general level upwards and keeps the selected position, not
// the selected level. With Info as the general level, position 2 is Error; after a change to
// Warning the same position 2 is Fatal.
void TLoggingOptionsFrame::RebuildFileLevels()
{
    // Read before clear(), which resets the index to -1.
    const int position = FFileMinLevel->currentIndex() >= 0 ? FFileMinLevel->currentIndex() : UnselectedFileLevel;
    const int first = std::max(0, FMinLevel->currentIndex());
    // Clearing and refilling change the index several times; the blocker hides these passing
    // states from anything connected to the list.
    const QSignalBlocker block(FFileMinLevel);
    FFileMinLevel->clear();
    for (int level = first; level < LogLevelCount; ++level)
        FFileMinLevel->addItem(TLangChanger::T(QString::fromLatin1(LevelNames[level])));
    // A position past the end of a shortened list falls back to the first entry, the general
    // level: position 3 does not fit when Error leaves only Error and Fatal.
    FFileMinLevel->setCurrentIndex(position < FFileMinLevel->count() ? position : 0);
}

void TLoggingOptionsFrame::LoadFromOptions(const TLoggingOptions& options)
{
    {
        // Blocked so that cmbMinLevelChange does not rebuild the list as well; the call below does
        // it once, even when the index stays the same.
        const QSignalBlocker block(FMinLevel);
        FMinLevel->setCurrentIndex(static_cast<int>(options.MinLevel));
    }
    RebuildFileLevels();
    FFileEnabled->setChecked(options.FileEnabled);
    // The list must already start at the new general level here. Warning (2) with a file level of
    // Fatal (4) gives position 2; a file level below the general one gives a negative position and
    // is shown as the general level.
    const int position = static_cast<int>(options.FileMinLevel) - static_cast<int>(options.MinLevel);
    FFileMinLevel->setCurrentIndex(position >= 0 && position < FFileMinLevel->count() ? position : 0);
    FFilePath->setText(options.FilePath);
    FFileFormat->setCurrentIndex(static_cast<int>(options.FileFormat));
    FFilePrefix->setText(options.FilePrefix);
    FMaxFileSize->setValue(options.FileMaxSizeMB);
    FMaxFiles->setValue(options.FileMaxFiles);
    // setChecked emits toggled only when the state changes, so the controls are brought in line
    // here in either case.
    chkFileEnabledClick();
}

// Checks nothing itself: Validate is the place where a bad entry is reported. The file settings
// are written even with file logging off, so they survive until it is turned on again.
void TLoggingOptionsFrame::SaveToOptions(TLoggingOptions& options) const
{
    // A list without a selection reports -1, which is taken as its first entry.
    const int general = std::max(0, FMinLevel->currentIndex());
    options.MinLevel = LogLevelFromInt(general);
    options.FileEnabled = FFileEnabled->isChecked();
    // Turns the position back into a level, the reverse of LoadFromOptions: general level 2 plus
    // position 2 is 4, Fatal.
    options.FileMinLevel = LogLevelFromInt(general + std::max(0, FFileMinLevel->currentIndex()));
    options.FilePath = FFilePath->text().trimmed();
    options.FilePrefix = FFilePrefix->text().trimmed();
    options.FileFormat = LogFileFormatFromInt(FFileFormat->currentIndex());
    options.FileMaxSizeMB = FMaxFileSize->value();
    options.FileMaxFiles = FMaxFiles->value();
}

// Stops at the first problem, in the order path, prefix, size, count, so one message is returned
// at a time. Whether the folder exists or can be created is not tested. The messages spell out the
// limits as text, so a change to the constants in TLoggingOptions needs new messages and
// translations too.
bool TLoggingOptionsFrame::Validate(QString& errorMessage) const
{
    errorMessage.clear();
    if (!FFileEnabled->isChecked())
        return true;
    if (FFilePath->text().trimmed().isEmpty())
        errorMessage = TLangChanger::T(QStringLiteral("Log file path can't be empty"));
    else if (FFilePrefix->text().trimmed().isEmpty())
        errorMessage = TLangChanger::T(QStringLiteral("Log file prefix can't be empty"));
    else if (FMaxFileSize->value() < TLoggingOptions::MinFileMaxSizeMB ||
             FMaxFileSize->value() > TLoggingOptions::MaxFileMaxSizeMB)
        errorMessage = TLangChanger::T(QStringLiteral("Max file size must be between 1 and 1000 MB"));
    else if (FMaxFiles->value() < TLoggingOptions::MinFileMaxFiles ||
             FMaxFiles->value() > TLoggingOptions::MaxFileMaxFiles)
        errorMessage = TLangChanger::T(QStringLiteral("Max files count must be between 1 and 100"));
    return errorMessage.isEmpty();
}

void TLoggingOptionsFrame::cmbMinLevelChange()
{
    RebuildFileLevels();
}

// The check box itself is not in the list, as it must stay usable to turn file logging back on.
// Disabled controls keep their contents. The list's element type is written out because the
// controls have different pointer types.
void TLoggingOptionsFrame::chkFileEnabledClick()
{
    const bool enabled = FFileEnabled->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{FFileMinLevelLabel, FFileMinLevel, FFilePathLabel, FFilePath, FBrowsePath,
                                         FFilePrefixLabel, FFilePrefix, FFileFormatLabel, FFileFormat,
                                         FMaxFileSizeLabel, FMaxFileSize, FMaxFileSizeUnit, FMaxFilesLabel, FMaxFiles})
        control->setEnabled(enabled);
}

void TLoggingOptionsFrame::btnBrowsePathClick()
{
    // The variable serves as both the starting folder and the result. The edit is changed only
    // when SelectFolder returns true, so a default used as the starting point does not slip into
    // it otherwise.
    QString folder = FFilePath->text().trimmed();
    if (folder.isEmpty())
        folder = GetDefaultLogPath();
    if (SelectFolder(TLangChanger::T(QStringLiteral("Select log directory")), folder))
        FFilePath->setText(folder);
}

#include "moc_Logging.Options.Frame.cpp"

// The Logging page of the Preferences dialog: the logger's minimum level and the file logging
// settings. The file level list starts at the general level, so the file level is never below it.
#pragma once

#include "Logging.Options.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TLoggingOptionsFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TLoggingOptionsFrame(QWidget* parent = nullptr);

    void LoadFromOptions(const TLoggingOptions& options);
    // Writes the controls into the record; fields without a control keep their values.
    void SaveToOptions(TLoggingOptions& options) const;
    // True with an empty message when file logging is off or every file setting is usable.
    bool Validate(QString& errorMessage) const;

private:
    void cmbMinLevelChange();
    void chkFileEnabledClick();
    void btnBrowsePathClick();
    void RebuildFileLevels();

    QGroupBox* FGeneral;
    QLabel* FMinLevelLabel;
    QComboBox* FMinLevel;
    QGroupBox* FFileLogging;
    QCheckBox* FFileEnabled;
    QLabel* FFileMinLevelLabel;
    QComboBox* FFileMinLevel;
    QLabel* FFilePathLabel;
    QLineEdit* FFilePath;
    QPushButton* FBrowsePath;
    QLabel* FFilePrefixLabel;
    QLineEdit* FFilePrefix;
    QLabel* FFileFormatLabel;
    QComboBox* FFileFormat;
    QLabel* FMaxFileSizeLabel;
    QSpinBox* FMaxFileSize;
    QLabel* FMaxFileSizeUnit;
    QLabel* FMaxFilesLabel;
    QSpinBox* FMaxFiles;
};

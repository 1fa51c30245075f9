// The options dialog in front of every HTML report (template, detail level, sections, open
// afterwards), the save dialog that follows it, and the opening of the finished report.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "Common.Report.Export.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

class TReportExportOptionsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReportExportOptionsForm(QWidget* owner = nullptr);

    // presetMasks: [compact, standard, full] section masks, or fewer; empty hides the detail row.
    void InitDialog(const QString& templateDir, const QStringList& sectionCaptions, const QString& settingsPrefix,
                    const QList<int32_t>& presetMasks);
    // OutputPath stays empty.
    TReportExportResult GetResult() const;
    // Writes the chosen options as dialog settings (each write flushed).
    void StoreSettings() const;
    int32_t CheckedMask() const;

    void DoDetailChange(int index);
    void DoBtnAll();
    void DoBtnNone();

private:
    void CheckSections(int32_t mask);
    QString SelectedTemplateName() const;

    QStringList FSectionCaptions;
    QList<int32_t> FPresetMasks;
    QString FTemplateDir;
    QString FSettingsPrefix;

    QWidget* pnlDetail;
    QLabel* lblDetail;
    QComboBox* cmbDetail;
    QWidget* pnlBody;
    QLabel* lblTemplate;
    QComboBox* cmbTemplate;
    QLabel* lblSections;
    QTreeWidget* vstSections;
    QPushButton* btnAll;
    QPushButton* btnNone;
    QWidget* pnlFooter;
    QCheckBox* chkOpenBrowser;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// Runs the options dialog, then the save dialog; Accepted is false when either was cancelled or
// the chosen template is missing (the user is warned). The options are stored on OK in any case.
TReportExportResult ExecuteReportExportOptions(QWidget* owner, const QString& templateDir,
                                               const QStringList& sectionCaptions, const QString& settingsPrefix,
                                               const QString& suggestedFileName,
                                               const QList<int32_t>& presetMasks = {});

// Opens the report with the user's associated program; nothing for an empty path.
void OpenReportFile(const QString& path);

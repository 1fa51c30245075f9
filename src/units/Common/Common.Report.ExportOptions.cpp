/*
 * Asks the user how an HTML report is to be exported and where to save it.
 * ExecuteReportExportOptions leads the way: InitDialog fills the controls from the caller's lists
 * and the stored settings, and after OK StoreSettings and GetResult read the same controls. The
 * chosen sections travel as a 32-bit mask in which bit i stands for caption i; CheckSections turns
 * a mask into ticks and CheckedMask turns the ticks back. InitDialog must run before StoreSettings
 * and GetResult, which rely on the prefix, folder and presets it keeps.
 */
#include "Common.Report.ExportOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "Common.AsciiText.h"
#include "Common.FileDlgUtils.h"
#include "Common.Format.h"
#include "Common.Prompts.h"
#include "LangChanger.h"
#include "Logging.Logger.h"
#include "Platform.Shell.h"
#include "Settings.Manager.h"

namespace CommonReportExportOptions
{
// Dialog settings: section "Defaults", key = the caller's prefix + name, every write flushed.
const QString DialogSection = QStringLiteral("Defaults");
const QString DefaultTemplateName = QStringLiteral("default.html");

// The store behind the helpers below, or null while the settings manager isn't initialized. On
// null the readers return their default and the writers do nothing, so the dialog works without
// settings too. The pointer is borrowed from the manager and must not be deleted.
ISettingsStorage* DialogStorage()
{
    TSettingsManager& manager = SettingsManager();
    return manager.Initialized() ? manager.Storage().get() : nullptr;
}

// A flush that raises Exception ends as a logged warning, so an export carries on when its options
// can't be saved.
void FlushDialogSettings()
{
    try
    {
        SettingsManager().Flush();
    }
    catch (const Exception& e)
    {
        LogWarning(QStringLiteral("Settings"), e.Message());
    }
}

// The key is prefix and name joined as they are: prefix "Net" and name "Sections" give
// "NetSections". The prefix is what keeps the options of different reports apart.
int32_t ReadInteger(const QString& prefix, const QString& name, int32_t defaultValue)
{
    ISettingsStorage* storage = DialogStorage();
    return storage ? storage->ReadInteger(DialogSection, prefix + name, defaultValue) : defaultValue;
}

QString ReadString(const QString& prefix, const QString& name, const QString& defaultValue)
{
    ISettingsStorage* storage = DialogStorage();
    return storage ? storage->ReadString(DialogSection, prefix + name, defaultValue) : defaultValue;
}

bool ReadBool(const QString& prefix, const QString& name, bool defaultValue)
{
    ISettingsStorage* storage = DialogStorage();
    return storage ? storage->ReadBool(DialogSection, prefix + name, defaultValue) : defaultValue;
}

void WriteInteger(const QString& prefix, const QString& name, int32_t value)
{
    if (ISettingsStorage* storage = DialogStorage())
    {
        storage->WriteInteger(DialogSection, prefix + name, value);
        FlushDialogSettings();
    }
}

void WriteString(const QString& prefix, const QString& name, const QString& value)
{
    if (ISettingsStorage* storage = DialogStorage())
    {
        storage->WriteString(DialogSection, prefix + name, value);
        FlushDialogSettings();
    }
}

void WriteBool(const QString& prefix, const QString& name, bool value)
{
    if (ISettingsStorage* storage = DialogStorage())
    {
        storage->WriteBool(DialogSection, prefix + name, value);
        FlushDialogSettings();
    }
}

// Sets the lowest count bits: 5 sections give (1 << 5) - 1 = 31, none gives 0 and 32 give -1.
// Counts from 32 up are split off because shifting a 32-bit 1 by 32 is undefined.
int32_t AllSectionsMask(int count)
{
    // Beyond 32 sections every bit is in use (bits wrap around modulo 32).
    return count >= 32 ? int32_t(-1) : int32_t((1u << count) - 1u);
}

// The modulo keeps the shift within 0 to 31, so index 33 reads bit 1, the same bit CheckedMask
// sets for it. With mask 5, index 2 gives 5 >> 2 = 1, so true; index 1 gives 2, whose lowest bit
// is 0.
bool BitSet(int32_t mask, int index)
{
    return (uint32_t(mask) >> (uint32_t(index) % 32u)) & 1u;
}

QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}
} // namespace CommonReportExportOptions

// Builds the controls without report data, which comes with InitDialog. The widgets are children
// of the form or of its panels, so Qt deletes them with the form.
TReportExportOptionsForm::TReportExportOptionsForm(QWidget* owner) : QDialog(owner)
{
    using CommonReportExportOptions::T;
    setObjectName(QStringLiteral("ReportExportOptionsForm"));
    setWindowTitle(T("Report options"));

    // Returns a plain QWidget, so each caller casts back; the cast must match the class created
    // inside the call.
    auto named = [](QWidget* widget, const char* name)
    {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };

    pnlDetail = named(new QWidget(this), "pnlDetail");
    lblDetail = static_cast<QLabel*>(named(new QLabel(T("Detail level"), pnlDetail), "lblDetail"));
    cmbDetail = static_cast<QComboBox*>(named(new QComboBox(pnlDetail), "cmbDetail"));
    auto* detailRow = new QHBoxLayout(pnlDetail);
    detailRow->setContentsMargins(0, 0, 0, 0);
    detailRow->addWidget(lblDetail);
    detailRow->addWidget(cmbDetail, 1);

    pnlBody = named(new QWidget(this), "pnlBody");
    lblTemplate = static_cast<QLabel*>(named(new QLabel(T("Template"), pnlBody), "lblTemplate"));
    cmbTemplate = static_cast<QComboBox*>(named(new QComboBox(pnlBody), "cmbTemplate"));
    lblSections = static_cast<QLabel*>(named(new QLabel(T("Include sections"), pnlBody), "lblSections"));
    vstSections = static_cast<QTreeWidget*>(named(new QTreeWidget(pnlBody), "vstSections"));
    vstSections->setHeaderHidden(true);
    vstSections->setRootIsDecorated(false);
    vstSections->setColumnCount(1);
    btnAll = static_cast<QPushButton*>(named(new QPushButton(T("Select all"), pnlBody), "btnAll"));
    btnNone = static_cast<QPushButton*>(named(new QPushButton(T("Select none"), pnlBody), "btnNone"));
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(lblTemplate);
    templateRow->addWidget(cmbTemplate, 1);
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(btnAll);
    selectRow->addWidget(btnNone);
    selectRow->addStretch(1);
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->addLayout(templateRow);
    body->addWidget(lblSections);
    body->addWidget(vstSections, 1);
    body->addLayout(selectRow);

    pnlFooter = named(new QWidget(this), "pnlFooter");
    chkOpenBrowser = static_cast<QCheckBox*>(named(new QCheckBox(T("Open in browser"), pnlFooter), "chkOpenBrowser"));
    btnOK = static_cast<QPushButton*>(named(new QPushButton(T("Export"), pnlFooter), "btnOK"));
    btnCancel = static_cast<QPushButton*>(named(new QPushButton(T("Cancel"), pnlFooter), "btnCancel"));
    btnOK->setDefault(true);
    auto* footer = new QHBoxLayout(pnlFooter);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addWidget(chkOpenBrowser);
    footer->addStretch(1);
    footer->addWidget(btnOK);
    footer->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->addWidget(pnlDetail);
    main->addWidget(pnlBody, 1);
    main->addWidget(pnlFooter);

    // Connected before InitDialog fills the list, which is why that method has to block the signal
    // meanwhile.
    connect(cmbDetail, &QComboBox::currentIndexChanged, this, &TReportExportOptionsForm::DoDetailChange);
    connect(btnAll, &QPushButton::clicked, this, &TReportExportOptionsForm::DoBtnAll);
    connect(btnNone, &QPushButton::clicked, this, &TReportExportOptionsForm::DoBtnNone);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The level is settled before the sections because it picks their default mask, and the items are
// made before CheckSections because that ticks only existing items.
void TReportExportOptionsForm::InitDialog(const QString& templateDir, const QStringList& sectionCaptions,
                                          const QString& settingsPrefix, const QList<int32_t>& presetMasks)
{
    using namespace CommonReportExportOptions;
    FTemplateDir = templateDir;
    FSectionCaptions = sectionCaptions;
    FSettingsPrefix = settingsPrefix;
    FPresetMasks = presetMasks;

    pnlDetail->setVisible(!FPresetMasks.isEmpty());
    if (!FPresetMasks.isEmpty())
    {
        // Without the blocker, filling the list would run DoDetailChange and tick preset sections
        // in a tree that isn't refilled yet.
        const QSignalBlocker blocker(cmbDetail);
        cmbDetail->clear();
        const char* levels[] = {LANG_TEXT("Compact"), LANG_TEXT("Standard"), LANG_TEXT("Full")};
        for (int i = 0; i < 3 && i < FPresetMasks.size(); ++i)
            cmbDetail->addItem(T(levels[i]));
        int level = ReadInteger(FSettingsPrefix, QStringLiteral("DetailLevel"), 1);
        // A stored level outside the list becomes the last one: with a single preset, the default
        // 1 turns into 0.
        if (level < 0 || level >= cmbDetail->count())
            level = cmbDetail->count() - 1;
        cmbDetail->setCurrentIndex(level);
    }

    chkOpenBrowser->setChecked(ReadBool(FSettingsPrefix, QStringLiteral("OpenAfterExport"), true));

    // The two drop-down lists start at one left edge: the labels take the wider label's width.
    const int labelWidth = std::max(lblDetail->sizeHint().width(), lblTemplate->sizeHint().width());
    lblDetail->setMinimumWidth(labelWidth);
    lblTemplate->setMinimumWidth(labelWidth);

    cmbTemplate->clear();
    if (QFileInfo(FTemplateDir).isDir())
    {
        QStringList paths;
        const QFileInfoList files =
            QDir(FTemplateDir).entryInfoList({QStringLiteral("*.html")}, QDir::Files | QDir::Hidden, QDir::NoSort);
        for (const QFileInfo& file : files)
            paths << file.filePath();
        // The directory is read unsorted, so this alone fixes the order. It compares character
        // codes, which puts "B.html" before "a.html".
        std::sort(paths.begin(), paths.end());
        for (const QString& path : paths)
            cmbTemplate->addItem(QFileInfo(path).fileName());
    }
    // Keeps the list from being empty when the folder is missing or has no template. The name is
    // no proof that the file exists; ExecuteReportExportOptions checks that after OK.
    if (cmbTemplate->count() == 0)
        cmbTemplate->addItem(DefaultTemplateName);
    const QString storedName = ReadString(FSettingsPrefix, QStringLiteral("TemplateName"), DefaultTemplateName);
    // The first entry stays selected when the stored template is no longer in the list.
    int selected = 0;
    for (int i = 0; i < cmbTemplate->count(); ++i)
    {
        if (SameTextAscii(cmbTemplate->itemText(i), storedName))
        {
            selected = i;
            break;
        }
    }
    cmbTemplate->setCurrentIndex(selected);

    const int level = cmbDetail->currentIndex();
    // The preset counts only while no section mask is stored. A stored mask wins, so ticks changed
    // by hand come back instead of the level's preset. Without presets the default is all
    // sections.
    const int32_t defaultMask =
        level >= 0 && level < FPresetMasks.size() ? FPresetMasks[level] : AllSectionsMask(int(FSectionCaptions.size()));
    const int32_t mask = ReadInteger(FSettingsPrefix, QStringLiteral("Sections"), defaultMask);
    vstSections->setUpdatesEnabled(false);
    vstSections->clear();
    for (int i = 0; i < FSectionCaptions.size(); ++i)
    {
        auto* item = new QTreeWidgetItem(vstSections, QStringList{FSectionCaptions[i]});
        item->setData(0, Qt::UserRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    vstSections->setUpdatesEnabled(true);
    // This also makes the check boxes appear, since Qt draws one only for an item that has a check
    // state.
    CheckSections(mask);
}

void TReportExportOptionsForm::CheckSections(int32_t mask)
{
    for (int i = 0; i < vstSections->topLevelItemCount(); ++i)
    {
        QTreeWidgetItem* item = vstSections->topLevelItem(i);
        const int index = item->data(0, Qt::UserRole).toInt();
        item->setCheckState(0, CommonReportExportOptions::BitSet(mask, index) ? Qt::Checked : Qt::Unchecked);
    }
}

// The inverse of CheckSections for up to 32 sections: ticks on items 0 and 2 give 1 | 4 = 5. The
// bits are gathered unsigned, so bit 31 can be set without signed overflow, and cast at the end.
int32_t TReportExportOptionsForm::CheckedMask() const
{
    uint32_t mask = 0;
    for (int i = 0; i < vstSections->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* item = vstSections->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            mask |= 1u << (uint32_t(item->data(0, Qt::UserRole).toInt()) % 32u);
    }
    return int32_t(mask);
}

// Picking a level replaces all ticks, also those set by hand. The reverse doesn't happen: changing
// a tick leaves the level as it is. The index -1 of an emptied list does nothing.
void TReportExportOptionsForm::DoDetailChange(int index)
{
    if (index >= 0 && index < FPresetMasks.size())
        CheckSections(FPresetMasks[index]);
}

void TReportExportOptionsForm::DoBtnAll()
{
    CheckSections(CommonReportExportOptions::AllSectionsMask(int(FSectionCaptions.size())));
}

void TReportExportOptionsForm::DoBtnNone()
{
    CheckSections(0);
}

QString TReportExportOptionsForm::SelectedTemplateName() const
{
    return cmbTemplate->currentIndex() >= 0 ? cmbTemplate->currentText()
                                            : CommonReportExportOptions::DefaultTemplateName;
}

// Sets Accepted without checking anything, so call it only after the dialog was closed with OK.
TReportExportResult TReportExportOptionsForm::GetResult() const
{
    TReportExportResult result;
    result.Accepted = true;
    result.OpenAfterExport = chkOpenBrowser->isChecked();
    const int level = cmbDetail->currentIndex();
    // The list index is the enum value: 0 compact, 1 standard, 2 full. An index of -1, as in a
    // form without presets, is reported as standard whatever sections are ticked.
    result.DetailLevel = level >= 0 && level <= 2 ? TReportDetailLevel(level) : TReportDetailLevel::rdlStandard;
    result.TemplatePath = QDir(FTemplateDir).filePath(SelectedTemplateName());
    result.EnabledSections = CheckedMask();
    return result;
}

void TReportExportOptionsForm::StoreSettings() const
{
    using namespace CommonReportExportOptions;
    WriteString(FSettingsPrefix, QStringLiteral("TemplateName"), SelectedTemplateName());
    // Without presets there is no level to keep, and the check stops an index of -1 from being
    // stored.
    if (!FPresetMasks.isEmpty())
        WriteInteger(FSettingsPrefix, QStringLiteral("DetailLevel"), cmbDetail->currentIndex());
    WriteInteger(FSettingsPrefix, QStringLiteral("Sections"), CheckedMask());
    WriteBool(FSettingsPrefix, QStringLiteral("OpenAfterExport"), chkOpenBrowser->isChecked());
}

// A cancelled options dialog returns the untouched result, whose Accepted is false. The later
// exits clear Accepted but leave the other fields filled, so callers must test it first.
// OpenAfterExport is only passed back; nothing here opens the report.
TReportExportResult ExecuteReportExportOptions(QWidget* owner, const QString& templateDir,
                                               const QStringList& sectionCaptions, const QString& settingsPrefix,
                                               const QString& suggestedFileName, const QList<int32_t>& presetMasks)
{
    using CommonReportExportOptions::T;
    TReportExportResult result;
    TReportExportOptionsForm form(owner);
    LocalizeForm(&form);
    form.InitDialog(templateDir, sectionCaptions, settingsPrefix, presetMasks);
    if (form.exec() != QDialog::Accepted)
        return result;

    form.StoreSettings();
    result = form.GetResult();
    // Checked before the save dialog, so the user isn't asked for a file name when there is no
    // template to fill.
    if (!QFileInfo::exists(result.TemplatePath))
    {
        ShowMessagePrompt(TMessageKind::mkWarning, QString(),
                          Format(T("Report template not found: %s"), {result.TemplatePath}), pbOK);
        result.Accepted = false;
        return result;
    }

    TFileDialog dialog;
    dialog.Kind = TFileDialogKind::fdkSave;
    dialog.Title = T("Save report");
    dialog.Filter = T("HTML files (*.html)") + QStringLiteral("|*.html");
    dialog.DefaultExt = QStringLiteral("html");
    dialog.FileName = suggestedFileName;
    dialog.OverwritePrompt = true;
    if (ExecuteFileDialog(dialog))
        result.OutputPath = dialog.FileName;
    else
        result.Accepted = false;
    return result;
}

// A failure to open is only logged, with the shell's error number; the caller isn't told.
void OpenReportFile(const QString& path)
{
    if (path.isEmpty())
        return;
    uint32_t error = 0;
    if (!platform::Shell()->OpenDocument(path.toStdString(), error))
        LogWarning(QStringLiteral("Report"), QStringLiteral("Couldn't open %1 (error %2)").arg(path).arg(error));
}

#include "moc_Common.Report.ExportOptions.cpp"

/*
 * Drives the report export options dialog through its real widgets and checks what it returns,
 * which prompts it raises and what it leaves in the settings file. The fixture gives each test its
 * own temporary folder, with an ini file behind the global settings manager and a path for
 * templates. A test seeds templates and settings, scripts the prompt answers, then calls Run,
 * which blocks in the modal dialog while a queued callback works the widgets and closes it. The
 * stored options are then read back through a second storage object on the same ini file. The last
 * test swaps in a recording shell to see what opening a finished report passes on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include "Common.Report.ExportOptions.h"
#include "Platform.Provider.h"
#include "Platform.Shell.h"
#include "Settings.Manager.h"
#include "TestSupport.h"

namespace
{
// Finds a widget by object name and type, so both must match the dialog's own. It uses EXPECT
// rather than ASSERT because ASSERT macros only compile in functions returning void; on a miss the
// failure is recorded and null is returned.
template <class T> T* ReportOptionsChild(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Collects captions in tree order, so comparisons with FCaptions also check the order. Only
// top-level items that are fully checked count.
QStringList CheckedCaptions(QWidget* dialog)
{
    QStringList checked;
    auto* tree = ReportOptionsChild<QTreeWidget>(dialog, "vstSections");
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            checked << tree->topLevelItem(i)->text(0);
    return checked;
}

QStringList ComboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

class ReportExportOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FIniPath = FFolder.filePath(QStringLiteral("options.ini"));
        // Only the path is set here; the folder appears with the first AddTemplate call. The
        // missing-template test relies on it being absent.
        FTemplates = FFolder.filePath(QStringLiteral("templates"));
        SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(FIniPath));
    }
    // The settings manager is global, so it is released after each test to keep one test's storage
    // from reaching the next. The temporary folder still exists at this point, because fixture
    // members are destroyed after TearDown.
    void TearDown() override { TSettingsManager::ReleaseInstance(); }

    void AddTemplate(const QString& name)
    {
        QDir().mkpath(FTemplates);
        QFile file(FTemplates + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html>{{X}}</html>");
    }

    ISettingsStorage& Storage() { return *SettingsManager().Storage(); }
    // What the flushed file holds, read afresh.
    QString Stored(const QString& key)
    {
        TIniSettingsStorage fresh(FIniPath);
        return fresh.ReadString(QStringLiteral("Defaults"), key, QStringLiteral("<none>"));
    }

    // Runs the dialog; inside is called while it is shown modally and must close it.
    TReportExportResult Run(const QList<int32_t>& presets, std::function<void(QWidget*)> inside)
    {
        bool ran = false;
        // Queued before the blocking call below, so it fires once the dialog's own event loop
        // runs. Posting it afterwards would be too late: the dialog would wait for a click that
        // never comes. Capturing locals by reference works because Run is still on the stack then.
        QTimer::singleShot(0,
                           [&]
                           {
                               QWidget* dialog = QApplication::activeModalWidget();
                               // ASSERT inside the lambda leaves only the lambda; ran then stays
                               // false and the check after the dialog fails too.
                               ASSERT_NE(dialog, nullptr);
                               ran = true;
                               inside(dialog);
                           });
        TReportExportResult result = ExecuteReportExportOptions(
            nullptr, FTemplates, FCaptions, QStringLiteral("UserReport"), QStringLiteral("report 2026.html"), presets);
        // Without this, a dialog that returned before the callback ran would skip every check
        // inside it unnoticed.
        EXPECT_TRUE(ran);
        return result;
    }

    QTemporaryDir FFolder;
    QString FIniPath;
    QString FTemplates;
    // The position of a caption is its bit in the section masks: Summary is 1, Chart 2 and Events
    // 4.
    const QStringList FCaptions{QStringLiteral("Summary"), QStringLiteral("Chart"), QStringLiteral("Events")};
};

TEST_F(ReportExportOptions, WithoutPresetsAMissingDefaultTemplateWarnsAndAsksNoFile)
{
    TestSupport::TScriptedPrompts prompts;
    // Scripted before Run, since the prompt comes up while Run is still blocked.
    prompts.Answer(mrOk);
    const TReportExportResult result =
        Run({},
            [&](QWidget* dialog)
            {
                EXPECT_FALSE(ReportOptionsChild<QWidget>(dialog, "pnlDetail")->isVisible());
                auto* templates = ReportOptionsChild<QComboBox>(dialog, "cmbTemplate");
                // Even with no template folder the combo offers default.html, which is why OK can
                // lead to the missing-file warning.
                EXPECT_EQ(ComboItems(templates), QStringList{QStringLiteral("default.html")});
                EXPECT_EQ(CheckedCaptions(dialog), FCaptions); // all by default
                EXPECT_TRUE(ReportOptionsChild<QCheckBox>(dialog, "chkOpenBrowser")->isChecked());
                ReportOptionsChild<QPushButton>(dialog, "btnOK")->click();
            });
    EXPECT_FALSE(result.Accepted);
    EXPECT_EQ(result.DetailLevel, TReportDetailLevel::rdlStandard);
    // ASSERT, because the next lines index the list. Exactly one request also proves that no save
    // dialog followed the warning.
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Type, TPromptType::ptMessage);
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkWarning);
    EXPECT_EQ(prompts.Requests()[0].Buttons, uint32_t(pbOK));
    EXPECT_EQ(prompts.Requests()[0].Text,
              QStringLiteral("Report template not found: ") + FTemplates + QStringLiteral("/default.html"));
    // The options were stored before the check; no detail level without presets.
    EXPECT_EQ(Stored(QStringLiteral("UserReportTemplateName")), QStringLiteral("default.html"));
    // All three sections are checked: 1 + 2 + 4 = 7.
    EXPECT_EQ(Stored(QStringLiteral("UserReportSections")), QStringLiteral("7"));
    EXPECT_NE(Stored(QStringLiteral("UserReportOpenAfterExport")), QStringLiteral("<none>"));
    EXPECT_EQ(Stored(QStringLiteral("UserReportDetailLevel")), QStringLiteral("<none>"));
}

TEST_F(ReportExportOptions, PresetsTemplatesAndTheSaveDialog)
{
    AddTemplate(QStringLiteral("b.html"));
    AddTemplate(QStringLiteral("a.html"));
    AddTemplate(QStringLiteral("C.html"));
    AddTemplate(QStringLiteral("notes.txt"));
    // With two presets the valid levels are 0 and 1, so 2 is out of range on purpose.
    Storage().WriteInteger(QStringLiteral("Defaults"), QStringLiteral("UserReportDetailLevel"), 2);
    // Differs from the file a.html only in case. A failed match would select the first entry,
    // C.html, so finding a.html selected proves that case is ignored.
    Storage().WriteString(QStringLiteral("Defaults"), QStringLiteral("UserReportTemplateName"),
                          QStringLiteral("A.HTML"));
    Storage().WriteBool(QStringLiteral("Defaults"), QStringLiteral("UserReportOpenAfterExport"), false);

    TestSupport::TScriptedPrompts prompts;
    TPromptResult saved;
    saved.ModalResult = mrOk;
    saved.Files = QStringList{FFolder.filePath(QStringLiteral("out.html"))};
    prompts.Answer(saved);

    const TReportExportResult result =
        Run({0b001, 0b011},
            [&](QWidget* dialog)
            {
                auto* detail = ReportOptionsChild<QComboBox>(dialog, "cmbDetail");
                EXPECT_TRUE(ReportOptionsChild<QWidget>(dialog, "pnlDetail")->isVisible());
                // Two presets offer two levels; a stored level past the end selects the last.
                EXPECT_EQ(ComboItems(detail), (QStringList{QStringLiteral("Compact"), QStringLiteral("Standard")}));
                EXPECT_EQ(detail->currentIndex(), 1);
                // No section mask was stored, so the boxes come from the preset of the selected
                // level, 0b011.
                EXPECT_EQ(CheckedCaptions(dialog), (QStringList{QStringLiteral("Summary"), QStringLiteral("Chart")}));
                auto* templates = ReportOptionsChild<QComboBox>(dialog, "cmbTemplate");
                // Upper case sorts before lower case, so C.html comes first; notes.txt is filtered
                // out.
                EXPECT_EQ(ComboItems(templates),
                          (QStringList{QStringLiteral("C.html"), QStringLiteral("a.html"), QStringLiteral("b.html")}));
                EXPECT_EQ(templates->currentText(), QStringLiteral("a.html"));
                EXPECT_FALSE(ReportOptionsChild<QCheckBox>(dialog, "chkOpenBrowser")->isChecked());

                ReportOptionsChild<QPushButton>(dialog, "btnAll")->click();
                EXPECT_EQ(CheckedCaptions(dialog), FCaptions);
                // A new detail level overwrites the manual choice.
                detail->setCurrentIndex(0);
                EXPECT_EQ(CheckedCaptions(dialog), QStringList{QStringLiteral("Summary")});
                auto* tree = ReportOptionsChild<QTreeWidget>(dialog, "vstSections");
                // Adds Events (bit 2) to the Summary left by level 0: 0b001 | 0b100 = 0b101,
                // returned below and stored as 5.
                tree->topLevelItem(2)->setCheckState(0, Qt::Checked);
                ReportOptionsChild<QCheckBox>(dialog, "chkOpenBrowser")->setChecked(true);
                ReportOptionsChild<QPushButton>(dialog, "btnOK")->click();
            });

    EXPECT_TRUE(result.Accepted);
    EXPECT_EQ(result.TemplatePath, FTemplates + QStringLiteral("/a.html"));
    EXPECT_EQ(result.OutputPath, FFolder.filePath(QStringLiteral("out.html")));
    EXPECT_EQ(result.EnabledSections, 0b101);
    // Checking a section by hand does not change the level; it stays at index 0 of the combo.
    EXPECT_EQ(result.DetailLevel, TReportDetailLevel::rdlCompact);
    EXPECT_TRUE(result.OpenAfterExport);

    ASSERT_EQ(prompts.Requests().size(), 1);
    const TPromptRequest& save = prompts.Requests()[0];
    EXPECT_EQ(save.Type, TPromptType::ptSaveFile);
    EXPECT_EQ(save.Caption, QStringLiteral("Save report"));
    EXPECT_EQ(save.Filter, QStringLiteral("HTML files (*.html)|*.html"));
    EXPECT_EQ(save.DefaultExt, QStringLiteral("html"));
    EXPECT_EQ(save.FileName, QStringLiteral("report 2026.html"));
    EXPECT_TRUE(save.OverwritePrompt);

    // The name as listed in the combo replaces the stored A.HTML.
    EXPECT_EQ(Stored(QStringLiteral("UserReportTemplateName")), QStringLiteral("a.html"));
    EXPECT_EQ(Stored(QStringLiteral("UserReportDetailLevel")), QStringLiteral("0"));
    EXPECT_EQ(Stored(QStringLiteral("UserReportSections")), QStringLiteral("5"));
}

TEST_F(ReportExportOptions, CancelledSaveKeepsTheOptionsAndUnknownTemplateSelectsTheFirst)
{
    // Both files exist, so selecting compact.html below shows that the fallback is the first entry
    // in sorted order, not default.html.
    AddTemplate(QStringLiteral("default.html"));
    AddTemplate(QStringLiteral("compact.html"));
    Storage().WriteString(QStringLiteral("Defaults"), QStringLiteral("UserReportTemplateName"),
                          QStringLiteral("gone.html"));
    // No level is stored, so the dialog starts at level 1, whose preset 0b011 would check Summary
    // and Chart. Chart alone can therefore only come from this mask.
    Storage().WriteInteger(QStringLiteral("Defaults"), QStringLiteral("UserReportSections"), 0b010);

    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrCancel);
    const TReportExportResult result = Run({0b001, 0b011, 0b111},
                                           [&](QWidget* dialog)
                                           {
                                               auto* templates = ReportOptionsChild<QComboBox>(dialog, "cmbTemplate");
                                               EXPECT_EQ(templates->currentText(), QStringLiteral("compact.html"));
                                               // The stored mask wins over the preset of the stored level.
                                               EXPECT_EQ(CheckedCaptions(dialog), QStringList{QStringLiteral("Chart")});
                                               ReportOptionsChild<QPushButton>(dialog, "btnNone")->click();
                                               ReportOptionsChild<QPushButton>(dialog, "btnOK")->click();
                                           });
    // Cancelling the save prompt rejects the export, but the options were written before it and
    // are not rolled back.
    EXPECT_FALSE(result.Accepted);
    EXPECT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(Stored(QStringLiteral("UserReportTemplateName")), QStringLiteral("compact.html"));
    // An empty selection is accepted and stored as an explicit 0, not left out.
    EXPECT_EQ(Stored(QStringLiteral("UserReportSections")), QStringLiteral("0"));
    EXPECT_EQ(Stored(QStringLiteral("UserReportDetailLevel")), QStringLiteral("1"));
}

TEST_F(ReportExportOptions, CancelledDialogStoresNothing)
{
    TestSupport::TScriptedPrompts prompts;
    const TReportExportResult result =
        Run({}, [&](QWidget* dialog) { ReportOptionsChild<QPushButton>(dialog, "btnCancel")->click(); });
    EXPECT_FALSE(result.Accepted);
    EXPECT_TRUE(prompts.Requests().isEmpty());
    // One key stands for the rest here: the other tests find it written whenever OK was clicked.
    EXPECT_EQ(Stored(QStringLiteral("UserReportTemplateName")), QStringLiteral("<none>"));
}

class TReportRecordingShell : public platform::IShell
{
public:
    bool OpenDocument(const std::string& target, uint32_t& error) override
    {
        Opened.push_back(target);
        error = Succeed ? 0 : 2;
        return Succeed;
    }
    std::vector<std::string> Opened;
    bool Succeed = true;
};

TEST(ReportOpenFile, GoesThroughTheShellFacet)
{
    auto shell = std::make_shared<TReportRecordingShell>();
    platform::ScopedProvider<platform::IShell> installed(&platform::SetShell, shell);
    // An empty path must return before reaching the shell.
    OpenReportFile(QString());
    EXPECT_TRUE(shell->Opened.empty());
    OpenReportFile(QStringLiteral("/tmp/r\u00e9port; rm -rf x.html"));
    ASSERT_EQ(shell->Opened.size(), 1u);
    EXPECT_EQ(shell->Opened[0], std::string("/tmp/r\xC3\xA9port; rm -rf x.html"));

    TestSupport::TLogCapture log(TLogLevel::llWarning);
    // A failed open must not throw; it shows up as exactly one warning line in the log.
    shell->Succeed = false;
    OpenReportFile(QStringLiteral("/tmp/x.html"));
    const QStringList lines = log.Finish();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("WARNING Report "))) << lines[0].toStdString();
}
} // namespace

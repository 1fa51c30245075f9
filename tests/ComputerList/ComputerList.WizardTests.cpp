// The discovery wizard driven through its buttons: sources against the farm, the preview tree and
// the import into the list with its duplicate handling.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <thread>

#include "ComputerList.DialogTestSupport.h"
#include "ComputerList.Dialogs.Wizard.h"
#include "ComputerList.Manager.h"
#include "ComputerList.Sources.Registration.h"
#include "ComputerList.TreeView.h"
#include "NetworkUtils.FarmResponder.h"
#include "NetworkUtils.ProbeResponder.h"
#include "Serializers.FarmFile.h"
#include "TestSupport.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

using ComputerListDialogTestSupport::Child;
using ComputerListDialogTestSupport::WaitUntil;

namespace
{
// A source that reports what the test lists, in order; it has no options frame.
class TWizardScriptSource : public TComputerSourceBase
{
public:
    // The virtual overrides return these static values, so an instance and its class cannot report
    // different identities.
    static TSourceID GetSourceID() { return static_cast<TSourceID>(99); }
    static QString GetDisplayName() { return QStringLiteral("Scripted"); }
    TSourceID SourceID() const override { return GetSourceID(); }
    QString DisplayName() const override { return GetDisplayName(); }

    void StartDiscovery() override
    {
        // The capture copies the list when discovery starts, so the callback works on its own data
        // even if a test refills the static list meanwhile.
        ExecuteDiscovery(
            [computers = Computers](TDiscoveryRun& run)
            {
                for (const TDiscoveredComputer& c : computers)
                    run.ComputerDiscovered(c);
            });
    }

    // Static because the tests never hold the source object: they only pick it by name in the
    // wizard. What is put here before the search starts is what gets reported.
    static inline std::vector<TDiscoveredComputer> Computers;
};

// Takes the group before the description, the reverse of Create, because more tests need a group
// than a description. Keep the swap in mind when adding arguments.
TDiscoveredComputer Found(const char* name, const char* group = "", const char* description = "")
{
    return TDiscoveredComputer::Create(QString::fromUtf8(name), QString::fromUtf8(description),
                                       QString::fromUtf8(group));
}

// Every computer of the list as "path" lines, depth first.
QStringList ListLines(const TComputerListController& controller)
{
    QStringList lines;
    // A path joins group and computer with a backslash, so a computer at the root shows as its
    // bare name. Descriptions are not part of it.
    for (const TComputerObject* computer : controller.GetAllComputers())
        lines << computer->Path();
    return lines;
}

// The preview tree as indented lines.
QStringList TreeLines(const QTreeWidget* tree)
{
    // Walks two levels only, groups and their computers; anything nested deeper would be missing
    // from the lines. A computer without a group appears unindented, like a group but without the
    // count in brackets.
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
    {
        const QTreeWidgetItem* node = tree->topLevelItem(i);
        lines << node->text(0);
        for (int c = 0; c < node->childCount(); ++c)
            lines << QStringLiteral("  ") + node->child(c)->text(0);
    }
    return lines;
}

} // namespace

// Gives each test a small simulated farm and an empty list, and leaves the wizard closed until
// Open is called, so a test can prepare groups first. The helpers look widgets up by object name
// inside FWizard, so they work only after Open.
class ComputerListWizardDialog : public ::testing::Test
{
protected:
    // Sources are registered through static calls, so doing it once serves the whole suite.
    static void SetUpTestSuite()
    {
        RegisterComputerSources();
        TSourceRegistry::Register(SourceClassOf<TWizardScriptSource>());
    }

    void SetUp() override
    {
        std::string error;
        // One host with three virtual machines. "VM OFF" contains a space and so is no host name,
        // which leaves two machines for the Hyper-V search to list.
        FFarm = FarmFile::ParseFarm(R"({
          "servers": [ { "name": "HV01", "address": "127.44.0.1", "users": 0, "dynamic": false,
            "roles": { "hyperV": [ { "name": "VM-WEB" }, { "name": "VM-DB" }, { "name": "VM OFF", "enabledState": 3 } ] } } ]
        })",
                                    error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // null farm; error carries the parser's reason.
        ASSERT_TRUE(FFarm) << error;
        FInstall = std::make_unique<platform::sim::SimFarmInstallation>(FFarm);
        FImages = CreateComputerListImages();
        FController = std::make_unique<TComputerListController>(nullptr, FImages.get(), false, false);
        FController->SetCheckState(TCheckStateType::cstNone);
        // The scripted list outlives the fixture. Without this, computers of an earlier test would
        // turn up in the search that is expected to find nothing.
        TWizardScriptSource::Computers.clear();
    }
    void TearDown() override
    {
        // The wizard was built on the bare controller pointer, so it goes first, then the
        // controller, and the simulated installation only when neither is left to use it.
        FWizard.reset();
        FController.reset();
        FInstall.reset();
    }

    TdlgWizardComputerList& Open()
    {
        // A second call builds the new dialog before it destroys the old one, and references from
        // the earlier call are then invalid. The dialog is shown, not executed, so control returns
        // to the test, which does the clicking.
        FWizard = std::make_unique<TdlgWizardComputerList>(FController.get());
        FWizard->show();
        return *FWizard;
    }
    void SelectSource(const QString& name)
    {
        auto* combo = Child<QComboBox>(FWizard.get(), "cmbImportFrom");
        const int index = combo->findText(name);
        // An assertion in a helper leaves only the helper; the calling test runs on with the
        // source it had before.
        ASSERT_GE(index, 0) << name.toStdString();
        combo->setCurrentIndex(index);
        // Qt emits activated only when the user picks an entry, not on setCurrentIndex, so the
        // signal is sent by hand to imitate the choice.
        emit combo->activated(index);
    }
    QWidget* Page() const { return Child<QStackedWidget>(FWizard.get(), "cpWizard")->currentWidget(); }
    QPushButton* Button(const char* name) const { return Child<QPushButton>(FWizard.get(), name); }
    QTreeWidget* Tree() const { return Child<QTreeWidget>(FWizard.get(), "vstComputerList"); }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // Runs the scripted source and moves on to the finish page.
    void SearchScripted(const std::vector<TDiscoveredComputer>& computers)
    {
        TWizardScriptSource::Computers = computers;
        SelectSource(QStringLiteral("Scripted"));
        Click("btnNext");
        // Next becomes enabled once something is found. An empty list would therefore time out
        // here, so callers have to pass at least one computer.
        ASSERT_TRUE(WaitUntil([this] { return Button("btnNext")->isEnabled(); }));
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), QStringLiteral("crdFinish"));
    }
    void Finish()
    {
        Click("btnFinish");
        // Accepting closes the dialog but keeps the object, so the imported names can still be
        // read afterwards.
        EXPECT_EQ(FWizard->result(), QDialog::Accepted);
    }

    std::shared_ptr<platform::sim::SimFarm> FFarm;
    std::unique_ptr<platform::sim::SimFarmInstallation> FInstall;
    // The controller receives only a bare pointer to the images. They stay in this member,
    // declared before the controller, so they are destroyed after it.
    std::unique_ptr<TNamedImageList> FImages;
    std::unique_ptr<TComputerListController> FController;
    std::unique_ptr<TdlgWizardComputerList> FWizard;
};

TEST_F(ComputerListWizardDialog, OpensOnTheRangeSourceAndSearchesOnlyWithAValidRange)
{
    // Takes the place of the message boxes, recording each request and giving the prepared answer,
    // so no real box stops the test.
    TestSupport::TScriptedPrompts prompts;
    TdlgWizardComputerList& wizard = Open();
    EXPECT_EQ(Child<QComboBox>(&wizard, "cmbImportFrom")->currentText(), QStringLiteral("IP Range"));
    EXPECT_TRUE(Child<QWidget>(&wizard, "IPRangeSourceFrame")->isVisible());
    EXPECT_FALSE(Button("btnBack")->isVisible());
    EXPECT_FALSE(Button("btnNext")->isEnabled());
    ComputerListDialogTestSupport::SaveScreenshot(&wizard, QStringLiteral("wizard-import.png"));

    Child<QLineEdit>(&wizard, "edtStartIP")->setText(QStringLiteral("10.0.0.9"));
    // Three parts do not make an address, so the range is still incomplete.
    Child<QLineEdit>(&wizard, "edtStopIP")->setText(QStringLiteral("10.0.0"));
    EXPECT_FALSE(Button("btnNext")->isEnabled());
    // Each end is judged by itself: a stop below the start still enables Next, and only the search
    // rejects the pair.
    Child<QLineEdit>(&wizard, "edtStopIP")->setText(QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(Button("btnNext")->isEnabled());

    // Stop before start: the source completes at once with its message; nothing to go on with.
    prompts.Answer(mrOk);
    Click("btnNext");
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("Invalid IP range"));
    EXPECT_EQ(prompts.Requests()[0].Kind, TMessageKind::mkError);
    // The wizard has moved to the search page although the search failed, so the user has to go
    // back to correct the range.
    EXPECT_EQ(Page()->objectName(), QStringLiteral("crdSearch"));
    EXPECT_FALSE(Button("btnNext")->isEnabled());
    Click("btnBack");
    EXPECT_EQ(Page()->objectName(), QStringLiteral("crdImportFrom"));

    // The other sources show their own frames.
    SelectSource(QStringLiteral("WSUS"));
    EXPECT_FALSE(Child<QWidget>(&wizard, "IPRangeSourceFrame")->isVisible());
    EXPECT_TRUE(Child<QWidget>(&wizard, "WSUSSourceFrame")->isVisible());
    EXPECT_FALSE(Button("btnNext")->isEnabled());
    SelectSource(QStringLiteral("Hyper-V"));
    // With its fields as they open, Hyper-V can be searched at once, while WSUS still waits for
    // input.
    EXPECT_TRUE(Button("btnNext")->isEnabled());
}

TEST_F(ComputerListWizardDialog, HyperVSearchFillsThePreviewAndFinishesIntoAGeneratedNewGroup)
{
    // Occupies the default group name in a different case. Names are compared without case, so the
    // generated one has to move on to "New group (2)".
    FController->AddGroupObject(QStringLiteral("new GROUP"), QString(), nullptr);
    TdlgWizardComputerList& wizard = Open();
    SelectSource(QStringLiteral("Hyper-V"));
    Child<QLineEdit>(&wizard, "edtServer")->setText(QStringLiteral("HV01"));
    Click("btnNext");
    ASSERT_TRUE(WaitUntil([this] { return Button("btnNext")->isEnabled(); }));
    // Names that are no host names stay out.
    EXPECT_EQ(TreeLines(Tree()), QStringList({"Hyper-V (HV01) (2)", "  VM-WEB", "  VM-DB"}));
    EXPECT_EQ(Child<QLabel>(&wizard, "lblSearchStatus")->text(), QStringLiteral("2 computers found"));
    EXPECT_TRUE(Tree()->topLevelItem(0)->isExpanded());
    ComputerListDialogTestSupport::SaveScreenshot(&wizard, QStringLiteral("wizard-search.png"));

    Click("btnNext");
    EXPECT_EQ(Child<QLineEdit>(&wizard, "edNewGroupName")->text(), QStringLiteral("New group (2)"));
    // The name is already filled in, but the field stays locked until the new-group option is
    // chosen.
    EXPECT_FALSE(Child<QLineEdit>(&wizard, "edNewGroupName")->isEnabled());
    EXPECT_TRUE(Button("btnFinish")->isVisible());
    EXPECT_FALSE(Button("btnNext")->isVisible());
    QTest::mouseClick(Child<QRadioButton>(&wizard, "rbAddToNewGroup"), Qt::LeftButton);
    EXPECT_TRUE(Child<QLineEdit>(&wizard, "edNewGroupName")->isEnabled());
    ComputerListDialogTestSupport::SaveScreenshot(&wizard, QStringLiteral("wizard-finish.png"));
    Finish();
    // The chosen new group replaces the group the source reported: the "Hyper-V (HV01)" node of
    // the preview does not reach the list.
    EXPECT_EQ(ListLines(*FController), QStringList({"New group (2)\\VM-WEB", "New group (2)\\VM-DB"}));
    EXPECT_EQ(wizard.GetImportedNames(), QStringList({"VM-WEB", "VM-DB"}));
}

TEST_F(ComputerListWizardDialog, TheDirectorySourceListsTheDemoFarmsComputers)
{
    // Dropped before the next one is built. A plain assignment would construct the new
    // installation first and run the old one's destructor after it.
    FInstall.reset();
    auto demo = platform::sim::DemoFarm();
    FInstall = std::make_unique<platform::sim::SimFarmInstallation>(demo);
    TdlgWizardComputerList& wizard = Open();
    SelectSource(QStringLiteral("Active Directory"));
    QCheckBox* includeDisabled = Child<QCheckBox>(&wizard, "chkIncludeDisabled");
    ASSERT_TRUE(includeDisabled->isVisible());
    EXPECT_FALSE(includeDisabled->isChecked());
    // Brings in LAB-OLD01, whose description then carries the [Disabled] mark; the total expected
    // below counts on it.
    includeDisabled->setChecked(true);
    ComputerListDialogTestSupport::SaveScreenshot(&wizard, QStringLiteral("wizard-directory-source.png"));
    Click("btnNext");
    ASSERT_TRUE(WaitUntil([this] { return Button("btnNext")->isEnabled(); }));
    // Next is enabled by the first results; the search goes on until the session hosts, DC01 and LAB-OLD01
    // are all listed (slowly under the sanitizers).
    const int expected = int(demo->ServerNames().size()) + 2;
    // These results come without groups, so each line is one computer. The wait also ends on too
    // many lines, and the exact comparison that follows then fails with the real count, not with a
    // timeout.
    EXPECT_TRUE(WaitUntil([&] { return TreeLines(Tree()).size() >= expected; }));
    const QStringList lines = TreeLines(Tree());
    EXPECT_EQ(lines.size(), expected);
    EXPECT_TRUE(lines.contains(QStringLiteral("LON-RDSH01 (Session host (London))")));
    EXPECT_TRUE(lines.contains(QStringLiteral("LAB-OLD01 ([Disabled] Old lab workstation)")));
    ComputerListDialogTestSupport::SaveScreenshot(&wizard, QStringLiteral("wizard-directory-search.png"));
    Click("btnNext");
    Finish();
    // The bare name shows that a computer found without a group is imported at the root.
    EXPECT_TRUE(ListLines(*FController).contains(QStringLiteral("DC01")));
}

// The wizard opens on the range source; a range this run cannot reach (the loopback rule the run command sets)
// finds nothing, and the result says why, with the range and how to reach it.
TEST_F(ComputerListWizardDialog, ARangeTheLoopbackRuleKeepsOutSaysWhyNothingIsFound)
{
    // The expected message names this setting, so without it the test would be checking something
    // else; it stops here before any scan starts.
    ASSERT_EQ(qgetenv("KORVANE_NETWORK"), QByteArray("loopback"));
    FController->SetCheckState(TCheckStateType::cstPing); // the program's default
    TdlgWizardComputerList& wizard = Open();
    ASSERT_TRUE(Child<QWidget>(&wizard, "IPRangeSourceFrame")->isVisible());
    // Both ends lie in a block reserved for documentation, outside the loopback network, so the
    // rule excludes the whole range.
    Child<QLineEdit>(&wizard, "edtStartIP")->setText(QStringLiteral("192.0.2.1"));
    Child<QLineEdit>(&wizard, "edtStopIP")->setText(QStringLiteral("192.0.2.6"));
    Click("btnNext");
    auto* status = Child<QLabel>(&wizard, "lblSearchStatus");
    // Waits for the opening words only. If the rest of the sentence differs, the comparison below
    // shows both texts, where a wait for the full text would just time out.
    ASSERT_TRUE(WaitUntil([status] { return status->text().startsWith(QStringLiteral("No computers found")); }))
        << status->text().toStdString();
    EXPECT_EQ(status->text(),
              QStringLiteral("No computers found. This run reaches only this computer (KORVANE_NETWORK=loopback), and "
                             "the addresses of 192.0.2.1 - 192.0.2.6 outside 127.0.0.0/8 are not on it. Scan a range "
                             "of 127.x.x.x addresses, or start Korvane without KORVANE_NETWORK=loopback."));
    ComputerListDialogTestSupport::SaveScreenshot(&wizard, QStringLiteral("wizard-range-not-reached.png"));
}

// A source that finds nothing says so, instead of leaving an empty list that looks unfinished.
TEST_F(ComputerListWizardDialog, ASearchThatFindsNothingSaysSo)
{
    TdlgWizardComputerList& wizard = Open();
    SelectSource(QStringLiteral("Scripted"));
    Click("btnNext");
    auto* status = Child<QLabel>(&wizard, "lblSearchStatus");
    // Next stays disabled when nothing is found, so the status text is the only sign that the
    // search has ended.
    ASSERT_TRUE(WaitUntil([status] { return status->text().startsWith(QStringLiteral("No computers found")); }))
        << status->text().toStdString();
    EXPECT_TRUE(status->isVisible());
    // The whole sentence fits the label, on as many lines as it needs, once the dialog has laid it out again.
    QRect room, needed;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            // Measured again on each poll, because the label gets its new height only when the
            // event loop has run the layout. Both rectangles live outside the lambda so that a
            // failure can print the last sizes.
            room = status->contentsRect();
            needed = status->fontMetrics().boundingRect(room, int(Qt::TextWordWrap), status->text());
            return room.contains(needed);
        }))
        << needed.width() << "x" << needed.height() << " in " << room.width() << "x" << room.height();
    EXPECT_FALSE(Button("btnNext")->isEnabled());
    ComputerListDialogTestSupport::SaveScreenshot(&wizard, QStringLiteral("wizard-nothing-found.png"));
    Click("btnBack");
    // Going back clears the old result, so it cannot be taken for the outcome of the next search.
    EXPECT_EQ(status->text(), QString());
}

TEST_F(ComputerListWizardDialog, GroupsMergeIgnoringCaseAtTheRootOnly)
{
    TGroupObject* outer = FController->AddGroupObject(QStringLiteral("Outer"), QString(), nullptr);
    // A decoy: this nested group has the same name as the reported one but must not receive the
    // computers, since only root groups are matched.
    FController->AddGroupObject(QStringLiteral("Hyper-V"), QString(), outer);
    FController->AddGroupObject(QStringLiteral("HYPER-v"), QString(), nullptr);
    Open();
    // The two spellings join under the first one seen, "Hyper-V", with vm2 placed there although
    // pc1 was reported in between. On import the root group's own spelling, "HYPER-v", wins.
    SearchScripted({Found("vm1", "Hyper-V"), Found("pc1"), Found("vm2", "hyper-V", "second")});
    EXPECT_EQ(TreeLines(Tree()), QStringList({"Hyper-V (2)", "  vm1", "  vm2 (second)", "pc1"}));
    Finish();
    EXPECT_EQ(ListLines(*FController), QStringList({"HYPER-v\\vm1", "HYPER-v\\vm2", "pc1"}));
    // Outer, its nested group and the root group: the import has added none.
    EXPECT_EQ(FController->GetAllGroups().size(), 3);
}

TEST_F(ComputerListWizardDialog, DuplicateHandling)
{
    // Each case starts with SRV1 and srv1 in Site and imports srv1, pc2 and PC2 into Target.
    // Computers added earlier in the same import count as existing: when skipping, PC2 is dropped
    // because of pc2; when deleting, srv1 removes both entries in Site and PC2 removes the new
    // pc2.
    const struct
    {
        const char* Radio;
        QStringList List;
        // Names that were added, in order, even if a later one displaced them: with
        // rbDupDeleteOld, pc2 is listed here but is gone from List.
        QStringList Imported;
    } cases[] = {
        {"rbDupNotAddNew", {"Site\\SRV1", "Site\\srv1", "Target\\pc2"}, {"pc2"}},
        {"rbDupAddNew",
         {"Site\\SRV1", "Site\\srv1", "Target\\srv1", "Target\\pc2", "Target\\PC2"},
         {"srv1", "pc2", "PC2"}},
        {"rbDupDeleteOld", {"Target\\srv1", "Target\\PC2"}, {"srv1", "pc2", "PC2"}},
    };
    for (const auto& c : cases)
    {
        // Restores the same starting list, since the previous case has changed it.
        FController->Clear();
        TGroupObject* site = FController->AddGroupObject(QStringLiteral("Site"), QString(), nullptr);
        FController->AddComputerObject(QStringLiteral("SRV1"), QString(), site);
        FController->AddComputerObject(QStringLiteral("srv1"), QString(), site);
        FController->AddGroupObject(QStringLiteral("Target"), QString(), nullptr);
        Open();
        SearchScripted({Found("srv1", "Any"), Found("pc2", "Any"), Found("PC2", "Any")});
        auto* groups = Child<QComboBox>(FWizard.get(), "cmbGroup");
        // Only Site and Target are offered. The reported group "Any" does not exist in the list,
        // and choosing an existing target sets it aside.
        EXPECT_EQ(groups->count(), 2);
        QTest::mouseClick(Child<QRadioButton>(FWizard.get(), "rbAddToExisting"), Qt::LeftButton);
        EXPECT_TRUE(groups->isEnabled());
        groups->setCurrentIndex(groups->findText(QStringLiteral("Target")));
        Child<QRadioButton>(FWizard.get(), c.Radio)->click();
        Finish();
        EXPECT_EQ(ListLines(*FController), c.List) << c.Radio;
        EXPECT_EQ(FWizard->GetImportedNames(), c.Imported) << c.Radio;
    }
}

TEST_F(ComputerListWizardDialog, ANewGroupIsCreatedEvenWhenEverythingIsSkipped)
{
    FController->AddComputerObject(QStringLiteral("PC1"), QString(), nullptr);
    Open();
    // Differs from PC1 only in case, so it is a duplicate; with no duplicate option touched, the
    // default leaves it out.
    SearchScripted({Found("pc1")});
    QTest::mouseClick(Child<QRadioButton>(FWizard.get(), "rbAddToNewGroup"), Qt::LeftButton);
    Child<QLineEdit>(FWizard.get(), "edNewGroupName")->setText(QStringLiteral("Imported"));
    Finish();
    EXPECT_EQ(ListLines(*FController), QStringList({"PC1"}));
    // The group is made for the user's choice, not for its contents, so it exists although no
    // computer went into it.
    ASSERT_EQ(FController->GetAllGroups().size(), 1);
    EXPECT_EQ(FController->GetAllGroups()[0]->Name(), QStringLiteral("Imported"));
    EXPECT_TRUE(FWizard->GetImportedNames().isEmpty());
}

TEST_F(ComputerListWizardDialog, AGeneratedNameFollowsTheGroupsButATypedOneStays)
{
    FController->AddGroupObject(QStringLiteral("New group"), QString(), nullptr);
    // Taken in spite of its lower case, so numbering skips 2 and arrives at "New group (3)".
    FController->AddGroupObject(QStringLiteral("new group (2)"), QString(), nullptr);
    Open();
    SearchScripted({Found("pc1")});
    auto* name = Child<QLineEdit>(FWizard.get(), "edNewGroupName");
    EXPECT_EQ(name->text(), QStringLiteral("New group (3)"));
    Click("btnBack");
    // Takes the proposed name while the wizard is on an earlier page; the proposal must be worked
    // out again on the way back to the finish page.
    FController->AddGroupObject(QStringLiteral("New group (3)"), QString(), nullptr);
    Click("btnNext");
    EXPECT_EQ(name->text(), QStringLiteral("New group (4)"));
    // A text other than the generated one counts as typed, and entering the page again no longer
    // replaces it.
    name->setText(QStringLiteral("Mine"));
    Click("btnBack");
    Click("btnNext");
    EXPECT_EQ(name->text(), QStringLiteral("Mine"));
}

TEST_F(ComputerListWizardDialog, CancellingARunningSearchStopsTheSourceAndChangesNothing)
{
    // Makes the WMI query to this host hang until it is released, which keeps the search running
    // for as long as the test needs.
    FFarm->InjectFault(u"HV01", {platform::sim::SimCall::WmiQuery, 0, 0, true});
    // The held call ends with the test, also when an assertion ends it early.
    const auto unblock = qScopeGuard(
        [this]
        {
            // The fault is removed before the held call is let go, so a following query is not
            // caught in turn. The guard runs before TearDown destroys the wizard.
            FFarm->ClearFaults(u"HV01");
            FFarm->StopBlocking(u"HV01");
        });
    TdlgWizardComputerList& wizard = Open();
    SelectSource(QStringLiteral("Hyper-V"));
    Child<QLineEdit>(&wizard, "edtServer")->setText(QStringLiteral("HV01"));
    Click("btnNext");
    // Makes sure the source is really inside the call; otherwise Cancel could come before the
    // search has begun and prove nothing.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"HV01", 10000));
    EXPECT_FALSE(Button("btnNext")->isEnabled());
    // The blocked call returns while the wizard is being cancelled; its answer must not arrive.
    std::thread release([this] { FFarm->ReleaseBlocked(u"HV01"); });
    Click("btnCancel");
    // Joined before any check, since destroying a thread that is still joinable ends the process.
    release.join();
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    // Runs the event loop for a moment, so that a late result still in the queue would reach the
    // tree and be noticed.
    QTest::qWait(20);
    EXPECT_TRUE(Tree()->topLevelItemCount() == 0);
    EXPECT_TRUE(ListLines(*FController).isEmpty());
}

TEST_F(ComputerListWizardDialog, TheControllerChecksTheImportedNames)
{
    TWizardScriptSource::Computers = {Found("pc7", "Lab")};
    // ShowWizardDialog returns only when its dialog has closed, so the clicks are set up
    // beforehand and run while it is open. FWizard stays null in this test, which is why the
    // fixture's helpers are not used.
    ComputerListDialogTestSupport::OnNextDialog(
        [](QDialog* dialog)
        {
            auto* combo = Child<QComboBox>(dialog, "cmbImportFrom");
            combo->setCurrentIndex(combo->findText(QStringLiteral("Scripted")));
            emit combo->activated(combo->currentIndex());
            auto* next = Child<QPushButton>(dialog, "btnNext");
            QTest::mouseClick(next, Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([next] { return next->isEnabled(); }));
            QTest::mouseClick(next, Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(dialog, "btnFinish"), Qt::LeftButton);
        });
    EXPECT_TRUE(FController->ShowWizardDialog());
    // With the finish page left at its defaults, the reported group is created and keeps its
    // computer.
    EXPECT_EQ(ListLines(*FController), QStringList({"Lab\\pc7"}));
    EXPECT_TRUE(FController->Modified());
}

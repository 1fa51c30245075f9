/*
 * Drives a computer list controller through real widgets, files in a temporary folder and scripted
 * dialog answers, then compares the list, the tree and the written files. The fixture writes a
 * small base list to disk, and many tests begin by loading it. Text dumps of the list are the
 * usual yardstick: one taken from the model is set against one read back from a file or noted
 * earlier. Opening and importing through the dialogs end on a worker, so those tests queue their
 * answers first, start the command, wait for the load and only then look at the prompts that were
 * shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include "Common.Defaults.h"
#include "Common.Dialogs.Progress.h"
#include "ComputerList.GatedSerializer.h"
#include "ComputerList.Manager.h"
#include "ComputerList.SerializersTestSupport.h"
#include "ComputerList.Settings.h"
#include "ComputerList.TreeView.h"
#include "TestSupport.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

namespace
{
using namespace ComputerListSerializersTestSupport;

// An item the import cannot process: it fails when asked what it is.
class TDamagedItem : public TComputerListItem
{
public:
    TDamagedItem() : TComputerListItem(QStringLiteral("damaged"), QString()) {}
    // ExpectTreeShowsModel asks each item for its type as well, so a damaged item that got into
    // the model would make that check throw too.
    TComputerListItemType ItemType() const override { throw Exception(QStringLiteral("damaged item")); }
};

// A format whose files hold a computer "new1" followed by a damaged item; saving writes an empty file.
class TDamagingSerializer : public TSerializer<IComputerListSerializer>
{
public:
    // The extension is a parameter so that one class can serve both ".damaged" and ".q"; the
    // leading dot is part of it.
    explicit TDamagingSerializer(QString extension) : FExtension(std::move(extension)) {}
    void SaveToFile(const TComputerList*, const QString& fileName, bool) override
    {
        // Opening for writing creates the file or empties an existing one, which is all a test
        // needs that only wants a current file with this extension.
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("cannot write"));
    }
    void LoadFromFile(TComputerList* list, const QString&, bool) override
    {
        // The order matters: "new1" comes first so that an import has already added something when
        // it meets the damaged item. The file's content is not read, so an empty file will do.
        list->AddChild(std::make_unique<TComputerObject>(QStringLiteral("new1"), QString()));
        list->AddChild(std::make_unique<TDamagedItem>());
    }

protected:
    QString DoGetExtension() const override { return FExtension; }
    QString DoFormatName() const override { return QStringLiteral("Damaging"); }

private:
    QString FExtension;
};

// Builds the answer of a file dialog that was accepted with exactly one file. A dialog that is to
// be cancelled gets a plain mrCancel instead.
TPromptResult ChooseFile(const QString& path)
{
    TPromptResult result;
    result.ModalResult = mrOk;
    result.Files = QStringList{path};
    return result;
}

// Gives each test a shown tree, a controller working on it, counters for its two list-wide events
// and a base list on disk. The base list is saved but not loaded, so a test that uses Item("ws1")
// or ChangeStructure has to load FBasePath first.
class ComputerListControllerTest : public ComputerListFilesTest
{
protected:
    void SetUp() override
    {
        ComputerListFilesTest::SetUp();
        // AppDataDir outlives the test, so its value is kept here and put back in TearDown;
        // otherwise later tests would work in this test's temporary folder.
        FSavedAppData = AppDataDir;
        // The closing slash is needed because file names are appended directly, as in AppDataDir +
        // "default.json".
        AppDataDir = TempPath(QStringLiteral("data")) + u'/';
        QDir().mkpath(AppDataDir);
        // Clicks and drops are aimed at cell rectangles inside the viewport, so the tree needs a
        // real size and must be shown before they can land.
        FTree.resize(320, 500);
        FTree.show();
        // The controller gets plain pointers to the tree and the images, which stay the fixture's
        // property and have to outlive it.
        FController = std::make_unique<TComputerListController>(&FTree, FImages.get(), true, false);
        // The counters run from the start of the test. A test that checks one later step notes the
        // value first and expects it to grow by a given number.
        FController->OnChanged = [this](TComputerListController*) { ++FChanged; };
        FController->OnCleared = [this](TComputerListController*) { ++FCleared; };

        // Base list: Europe (srv1 checked, srv2) and ws1.
        TComputerList base;
        TGroupObject* europe = AddGroup(base, QStringLiteral("Europe"));
        // Expanded state and check marks are part of the dump, so the base list reads "G Europe |
        // expanded", "  C srv1 |  checked", "  C srv2 | " and "C ws1 | " below ROOT. Expansion
        // also makes srv2 visible, which clicking its check box relies on.
        europe->SetExpanded(true);
        AddComputer(*europe, QStringLiteral("srv1"))->SetChecked(true);
        AddComputer(*europe, QStringLiteral("srv2"));
        AddComputer(base, QStringLiteral("ws1"));
        FBasePath = TempPath(QStringLiteral("base.json"));
        Save(base, FBasePath, false);
    }

    void TearDown() override
    {
        // The controller ends first, while the tree, the images and the test's data folder are all
        // still in place. A test that has already reset it does no harm, since resetting an empty
        // pointer does nothing.
        FController.reset();
        AppDataDir = FSavedAppData;
        ComputerListFilesTest::TearDown();
    }

    // Asks the controller on each call instead of keeping a reference, so a test gets the list
    // that is current after a load.
    TComputerList& List() const { return *FController->ComputerList(); }
    // Open and Import read their file on a worker; their end comes back through the event loop.
    ::testing::AssertionResult WaitForLoad() const
    {
        // qWaitFor keeps processing events while it polls. A plain sleep would never let the
        // worker's result arrive, because it is delivered on this thread.
        if (QTest::qWaitFor([this] { return !FController->IsLoading(); }, 20000))
            return ::testing::AssertionSuccess();
        // On a timeout the load is cancelled before the failure is reported, so that it does not
        // go on while the test returns and its local variables disappear.
        FController->CancelLoad();
        return ::testing::AssertionFailure() << "the load did not end";
    }
    QStringList ModelDump() const { return Dump(List()); }
    TComputerListItem* Item(const QString& name) const
    {
        // Computers are searched before groups, so a computer hides a group of the same name.
        // Callers that need a group cast the result themselves and must pass a name only a group
        // has, such as "Europe".
        if (TComputerListItem* computer = List().FindComputerByName(name, nullptr, true, true))
            return computer;
        return List().FindGroupByName(name, nullptr, true, true);
    }

    // Every node shows a live item of the model and every item has its node.
    void ExpectTreeShowsModel()
    {
        // Only addresses are collected. A node left over from a freed item is then found by
        // comparing its pointer, without ever reading through it.
        QSet<const void*> items;
        // The lambda calls itself for nested groups, which is why it is held in a named
        // std::function captured by reference.
        std::function<void(const TGroupObject&)> collect = [&](const TGroupObject& group)
        {
            for (TComputerListItem* child : group)
            {
                items.insert(child);
                if (child->ItemType() == TComputerListItemType::itGroup)
                    collect(static_cast<const TGroupObject&>(*child));
            }
        };
        // The list itself is the root and is not put into the set, so the tree is expected to have
        // nodes for its descendants only.
        collect(List());
        const TTreeModel* model = FTree.Model();
        int nodes = 0;
        // GetNext also steps into child nodes, so nested computers are counted. With the base list
        // this gives 4 nodes for Europe, srv1, srv2 and ws1.
        for (const TTreeNode* node = model->GetFirst(); node; node = model->GetNext(node), ++nodes)
            EXPECT_TRUE(items.contains(node->Data)) << "a node shows an item the model no longer has";
        EXPECT_EQ(nodes, items.size());
        // Grabbing the widget paints it, which makes the drawing code use the items behind the
        // visible nodes.
        EXPECT_FALSE(FTree.grab().isNull());
    }

    // Moves ws1 into Europe through the controller, the standard way here to make a change that
    // sets Modified. The cast holds because the base list has Europe as a group.
    void ChangeStructure()
    {
        FController->MoveItem(Item(QStringLiteral("ws1")), static_cast<TGroupObject*>(Item("Europe")));
    }

    // Goes through a real mouse click rather than SetChecked, so the tree and the controller
    // handle it as they would a user's. The node must be in view, since its rectangle is taken
    // from the viewport.
    void ClickCheckBox(const QString& name)
    {
        TTreeNode* node = FController->TreeView()->FindNodeByItem(Item(name));
        QTest::mouseClick(FTree.viewport(), Qt::LeftButton, {}, FTree.CheckBoxRect(node).center());
    }

    QString FSavedAppData;
    QString FBasePath;
    // The images and the tree are declared before the controller, so they are also destroyed after
    // it.
    std::unique_ptr<TNamedImageList> FImages = CreateComputerListImages();
    TListTree FTree;
    std::unique_ptr<TComputerListController> FController;
    int FChanged = 0;
    int FCleared = 0;
};

// Loading and SaveAs both make their path the current file and the one opened at the next start;
// an export does neither. Loading fires OnCleared and OnChanged once each.
TEST_F(ComputerListControllerTest, LoadShowsTheFileAndSaveAsWritesItWhereverAsked)
{
    FController->LoadFromFile(FBasePath);
    EXPECT_EQ(FController->FileName(), FBasePath);
    EXPECT_FALSE(FController->Modified());
    EXPECT_EQ(FCleared, 1);
    EXPECT_EQ(FChanged, 1);
    EXPECT_EQ(ModelDump(), LoadDump(FBasePath, false));
    EXPECT_EQ(DefaultHostsFilePath(), FBasePath) << "the file opens again at the next start";
    ExpectTreeShowsModel();
    EXPECT_TRUE(FTree.IsExpanded(FController->TreeView()->FindNodeByItem(Item("Europe"))));

    // Neither "two" nor "levels" exists yet, and the .xml ending differs from the base file's
    // .json, so the save has to create folders and change the format too.
    const QString nested = TempPath(QStringLiteral("two/levels/list.xml"));
    ChangeStructure();
    EXPECT_TRUE(FController->Modified());
    FController->SaveAs(nested);
    EXPECT_EQ(FController->FileName(), nested);
    EXPECT_FALSE(FController->Modified());
    EXPECT_EQ(LoadDump(nested, false), ModelDump()) << "both missing folders were created";
    EXPECT_EQ(DefaultHostsFilePath(), nested);

    // An export writes the file and changes nothing else.
    TestSupport::TScriptedPrompts prompts;
    const QString exported = TempPath(QStringLiteral("export.txt"));
    prompts.Answer(ChooseFile(exported));
    Item("srv2")->SetDescription(QStringLiteral("changed"));
    EXPECT_TRUE(FController->ShowExportDialog());
    EXPECT_TRUE(QFileInfo(exported).isFile());
    EXPECT_EQ(FController->FileName(), nested);
    EXPECT_EQ(DefaultHostsFilePath(), nested);
    EXPECT_EQ(prompts.Requests()[0].Caption, QStringLiteral("Export computer list to file"));
    EXPECT_EQ(prompts.Requests()[0].Filter,
              TComputerListSerializerFactory::GetFileDialogFilter(TSerializerMode::smSave));
}

// A file that fails to load leaves the list, its file and its flags as they were.
TEST_F(ComputerListControllerTest, FailedOpenKeepsTheCurrentListAndFile)
{
    FController->LoadFromFile(FBasePath);
    // The address is kept, not just the name: a failed load that put an equal copy in place would
    // pass the dump comparison but not this one.
    TComputerListItem* srv1 = Item("srv1");
    const QStringList before = ModelDump();
    const QString truncated = FixturePath(QStringLiteral("json/truncated.json"));

    // The direct call reports a bad file by throwing. The same file opened through the dialog
    // below ends in an error message instead.
    EXPECT_THROW(FController->LoadFromFile(truncated), ESerializerException);
    EXPECT_EQ(FController->FileName(), FBasePath);
    EXPECT_FALSE(FController->Modified());
    EXPECT_EQ(ModelDump(), before);
    EXPECT_EQ(Item("srv1"), srv1) << "not even replaced by equal items";
    EXPECT_EQ(FCleared, 1) << "nothing was cleared";
    ExpectTreeShowsModel();

    // Through the open command, with unsaved changes the user chose not to save.
    ChangeStructure();
    const QStringList changed = ModelDump();
    TestSupport::TScriptedPrompts prompts;
    // Answers are used up in the order they are queued: No to the save question, the file for the
    // open dialog, OK for the error. Requests()[0] to [2] follow the same order.
    prompts.Answer(mrNo);
    prompts.Answer(ChooseFile(truncated));
    prompts.Answer(mrOk);
    // True only says that a load was started. Its failure is known after WaitForLoad, so the third
    // prompt must not be checked before that.
    EXPECT_TRUE(FController->ShowOpenDialog()) << "started";
    ASSERT_TRUE(WaitForLoad());
    ASSERT_EQ(prompts.Requests().size(), 3);
    EXPECT_EQ(prompts.Requests()[2].Kind, TMessageKind::mkError);
    EXPECT_EQ(prompts.Requests()[2].Text,
              QStringLiteral("Error loading file: Invalid data format: Invalid JSON format"));
    EXPECT_EQ(prompts.Requests()[1].Caption, QStringLiteral("Load computer list from file"));
    EXPECT_EQ(prompts.Requests()[1].Filter,
              QStringLiteral("JSON files (*.json)|*.json|XML files (*.xml)|*.xml|All files (*.*)|*.*"));
    EXPECT_EQ(FController->FileName(), FBasePath);
    EXPECT_TRUE(FController->Modified()) << "the changes are still there to be saved";
    EXPECT_EQ(ModelDump(), changed);
    ExpectTreeShowsModel();
}

// One way of importing: the choice made in the second prompt, the summary text expected in the
// third and the dump of the list afterwards.
struct TImportCase
{
    const char* Name;
    int Choice; // the command link's modal result
    QString Result;
    QStringList Model;
};

class ComputerListControllerImport : public ComputerListControllerTest,
                                     public ::testing::WithParamInterface<TImportCase>
{
};

TEST_P(ComputerListControllerImport, AddsMergesOrReplacesAndReportsTheCounts)
{
    // The file: EUROPE (SRV1, srv2), ws1, an invalid group with one computer, an invalid computer, ws3.
    TComputerList file;
    TGroupObject* europe = AddGroup(file, QStringLiteral("EUROPE"));
    AddComputer(*europe, QStringLiteral("SRV1"));
    AddComputer(*europe, QStringLiteral("srv3"))->SetNotes(QStringLiteral("kept"));
    AddComputer(file, QStringLiteral("ws1"));
    // An invalid group is skipped together with what it holds: "x" appears in no expected list and
    // is not counted separately. With "a:b" that makes the 2 invalid items of each summary.
    AddComputer(*AddGroup(file, QStringLiteral("bad|group")), QStringLiteral("x"));
    AddComputer(file, QStringLiteral("a:b"));
    AddComputer(file, QStringLiteral("ws3"))->SetFavorite(true);
    const QString path = TempPath(QStringLiteral("import.json"));
    Save(file, path, false);

    FController->LoadFromFile(FBasePath);
    const int changed = FChanged;
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(ChooseFile(path));
    // Answers the question about the import mode, which comes between the file dialog and the
    // closing summary.
    prompts.Answer(GetParam().Choice);
    prompts.Answer(mrOk);
    EXPECT_TRUE(FController->ShowImportDialog());
    ASSERT_TRUE(WaitForLoad());

    ASSERT_EQ(prompts.Requests().size(), 3);
    const TPromptRequest& mode = prompts.Requests()[1];
    EXPECT_EQ(mode.Type, TPromptType::ptTask);
    EXPECT_EQ(mode.Caption, QStringLiteral("Import"));
    EXPECT_EQ(mode.Instruction, QStringLiteral("How would you like to import?"));
    ASSERT_EQ(mode.Commands.size(), 3);
    EXPECT_EQ(mode.Commands[0].Caption, QStringLiteral("Add new computers only"));
    // The ids are the modal results that TImportCase::Choice uses: 6 adds new computers, 7
    // replaces the list and 4 imports all.
    EXPECT_EQ(mode.Commands[0].Id, 6);
    EXPECT_TRUE(mode.Commands[0].IsDefault);
    EXPECT_EQ(mode.Commands[1].Caption, QStringLiteral("Replace entire list"));
    EXPECT_EQ(mode.Commands[1].Id, 7);
    EXPECT_EQ(mode.Commands[2].Caption, QStringLiteral("Import all (allow duplicates)"));
    EXPECT_EQ(mode.Commands[2].Id, 4);
    EXPECT_EQ(prompts.Requests()[2].Text, GetParam().Result);

    EXPECT_EQ(ModelDump(), GetParam().Model);
    EXPECT_TRUE(FController->Modified());
    // An import takes over items, not the file: the list still belongs to the base file, now with
    // changes to save, even when it was replaced entirely.
    EXPECT_EQ(FController->FileName(), FBasePath);
    EXPECT_EQ(FChanged, changed + 1);
    EXPECT_EQ(FCleared, 1) << "a replacing import is announced by OnChanged only";
    ExpectTreeShowsModel();
}

// Names are matched without regard to case. Adding only new computers merges EUROPE into Europe,
// skips SRV1 and ws1 as 2 duplicates and adds srv3 and ws3; the existing spelling and the expanded
// state stay. Replace and Import all both take 1 group and 4 computers (SRV1, srv3, ws1, ws3), so
// their summaries are equal and only the dumps tell them apart. The last argument turns the case
// name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Modes, ComputerListControllerImport,
    ::testing::Values(
        TImportCase{"AddNewOnly",
                    6,
                    "Import completed:\n\nGroups added: 0\nGroups merged: 1\nComputers added: 2\n"
                    "Duplicates skipped: 2\nInvalid items skipped: 2",
                    {"ROOT", "G Europe |  expanded", "  C srv1 |  checked", "  C srv2 | ", "  C srv3 |  notes=kept",
                     "C ws1 | ", "C ws3 |  favorite"}},
        TImportCase{"Replace",
                    7,
                    "Import completed:\n\nGroups added: 1\nGroups merged: 0\nComputers added: 4\n"
                    "Duplicates skipped: 0\nInvalid items skipped: 2",
                    {"ROOT", "G EUROPE | ", "  C SRV1 | ", "  C srv3 |  notes=kept", "C ws1 | ", "C ws3 |  favorite"}},
        TImportCase{"ImportAll",
                    4,
                    "Import completed:\n\nGroups added: 1\nGroups merged: 0\nComputers added: 4\n"
                    "Duplicates skipped: 0\nInvalid items skipped: 2",
                    {"ROOT", "G Europe |  expanded", "  C srv1 |  checked", "  C srv2 | ", "C ws1 | ", "G EUROPE | ",
                     "  C SRV1 | ", "  C srv3 |  notes=kept", "C ws1 | ", "C ws3 |  favorite"}}),
    [](const ::testing::TestParamInfo<TImportCase>& info) { return std::string(info.param.Name); });

TEST_F(ComputerListControllerTest, CancelledImportChangesNothing)
{
    FController->LoadFromFile(FBasePath);
    TestSupport::TScriptedPrompts prompts;
    // The first call gets as far as the mode question and is cancelled there; the second is
    // cancelled in the file dialog, so it uses only one answer.
    prompts.Answer(ChooseFile(FBasePath));
    prompts.Answer(mrCancel);
    EXPECT_FALSE(FController->ShowImportDialog());
    prompts.Answer(mrCancel);
    EXPECT_FALSE(FController->ShowImportDialog());
    EXPECT_FALSE(FController->Modified());

    // A missing file is noticed before a load starts, so the error is thrown out of
    // ShowImportDialog itself and no third answer is needed.
    prompts.Answer(ChooseFile(TempPath(QStringLiteral("missing.json"))));
    prompts.Answer(6);
    try
    {
        FController->ShowImportDialog();
        ADD_FAILURE() << "a missing file fails the import";
    }
    catch (const EComputerListControllerError& error)
    {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Error importing: File not found: ") + TempPath(QStringLiteral("missing.json")));
    }
    EXPECT_FALSE(FController->Modified());
}

// An import that fails while its items are processed: a replacement never empties the list, and the tree is
// rebuilt and the change announced whatever was added before the failure.
TEST_F(ComputerListControllerTest, FailedImportLeavesTheTreeShowingTheModel)
{
    // The registration belongs to the factory, not to this test, so it has to be undone at the end
    // or other tests would see one format more.
    TComputerListSerializerFactory::RegisterSerializer(
        QStringLiteral(".damaged"), [] { return std::make_shared<TDamagingSerializer>(QStringLiteral(".damaged")); });
    const QString path = TempPath(QStringLiteral("list.damaged"));
    // The file has to exist, because a missing one ends the import before the serializer is asked.
    // It may be empty.
    QFile(path).open(QIODevice::WriteOnly);
    FController->LoadFromFile(FBasePath);
    TComputerListItem* srv1 = Item("srv1");
    const QStringList before = ModelDump();

    // Replace has to come first. It leaves the list as it was, so "before" still holds for the
    // second round, whereas adding leaves "new1" behind.
    for (int choice : {7, 6})
    {
        SCOPED_TRACE(choice == 7 ? "replace" : "add new only");
        const int changed = FChanged;
        TestSupport::TScriptedPrompts prompts;
        prompts.Answer(ChooseFile(path));
        prompts.Answer(choice);
        prompts.Answer(mrOk);
        EXPECT_TRUE(FController->ShowImportDialog()) << "started";
        ASSERT_TRUE(WaitForLoad());
        ASSERT_EQ(prompts.Requests().size(), 3);
        EXPECT_EQ(prompts.Requests()[2].Kind, TMessageKind::mkError);
        EXPECT_EQ(prompts.Requests()[2].Text, QStringLiteral("Error importing: damaged item"));
        EXPECT_EQ(FChanged, changed + 1) << "the change is announced also on failure";
        ExpectTreeShowsModel();
        if (choice == 7)
        {
            EXPECT_EQ(ModelDump(), before);
            EXPECT_EQ(Item("srv1"), srv1) << "the current items were never freed";
            EXPECT_FALSE(FController->Modified());
        }
        else
        {
            // "new1" was added before the damaged item threw, so the dump grows by that one line
            // and the list counts as modified.
            EXPECT_EQ(ModelDump(), before + QStringList{"C new1 | "}) << "what was added before the failure stays";
            EXPECT_TRUE(FController->Modified());
        }
    }
    TComputerListSerializerFactory::UnregisterSerializer(QStringLiteral(".damaged"));
}

// A list being read stays the list until the file has loaded whole: the event loop goes on meanwhile, the
// progress window's Cancel keeps the list, its file and its flags as they were (and the worker sees the cancel
// and ends), and a load read to its end makes the file's list the list.
TEST_F(ComputerListControllerTest, AFileBeingReadReplacesTheListOnlyOnceItLoaded)
{
    // Holds the worker inside its read until the test releases it or the load is cancelled, so the
    // state in the middle of a load can be checked without relying on timing.
    ComputerListGatedSerializer::TGatedFormat gated;
    FController->LoadFromFile(FBasePath);
    const QStringList before = ModelDump();
    const QString path = TempPath(QStringLiteral("list.gated"));
    QFile(path).open(QIODevice::WriteOnly);
    // Collects the outcomes of both loads, which shows that each one reported its end exactly
    // once.
    std::vector<TListLoadResult::TOutcome> outcomes;
    const auto done = [&](const TListLoadResult& result) { outcomes.push_back(result.Outcome); };

    FController->StartLoadFromFile(path, done);
    // The worker must be inside the read before anything is checked; otherwise the list might be
    // unchanged merely because nothing had begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.Gate->HasEntered(); }, 10000));
    EXPECT_TRUE(FController->IsLoading());
    EXPECT_TRUE(FController->IsReplacingList());
    EXPECT_EQ(ModelDump(), before);
    TProgressWindow* progress = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]
        {
            // The progress window is looked up among the application's top-level widgets. It has
            // to be visible as well, and it may take a moment to appear, hence the waiting.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* window = qobject_cast<TProgressWindow*>(widget); window && window->isVisible())
                    progress = window;
            return progress != nullptr;
        },
        10000))
        << "a load that takes long shows its progress";
    auto* cancel = progress->findChild<QPushButton*>(QStringLiteral("btnCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // Checked straight after the click, with no waiting: cancelling ends the load for the
    // controller at once, and the callback has already run. The worker notices later, which is why
    // HasSeenCancel is waited for below.
    EXPECT_FALSE(FController->IsLoading());
    EXPECT_EQ(outcomes, std::vector<TListLoadResult::TOutcome>{TListLoadResult::TOutcome::loCancelled});
    EXPECT_EQ(ModelDump(), before);
    EXPECT_EQ(FController->FileName(), FBasePath);
    EXPECT_FALSE(FController->Modified());
    EXPECT_TRUE(QTest::qWaitFor([&] { return gated.Gate->HasSeenCancel(); }, 10000)) << "the worker ends";

    // The gate still carries the state of the cancelled load, so it is reset before the second
    // load waits for HasEntered again.
    gated.Gate->Reset();
    const int changed = FChanged;
    FController->StartLoadFromFile(path, done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.Gate->HasEntered(); }, 10000));
    // From here the worker may finish reading. Its list takes the place of the old one while
    // WaitForLoad processes events.
    gated.Gate->Release();
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(outcomes, (std::vector<TListLoadResult::TOutcome>{TListLoadResult::TOutcome::loCancelled,
                                                                TListLoadResult::TOutcome::loDone}));
    EXPECT_EQ(ModelDump(), (QStringList{QStringLiteral("ROOT"), QStringLiteral("C gated | ")}));
    EXPECT_EQ(FController->FileName(), path);
    EXPECT_FALSE(FController->Modified());
    EXPECT_EQ(FChanged, changed + 1);
    ExpectTreeShowsModel();
}

// The controller's end cancels its load and waits for the worker: nothing of it runs afterwards.
TEST_F(ComputerListControllerTest, TheControllersEndEndsItsLoad)
{
    ComputerListGatedSerializer::TGatedFormat gated;
    gated.Gate->Linger = std::chrono::milliseconds(300);
    const QString path = TempPath(QStringLiteral("list.gated"));
    QFile(path).open(QIODevice::WriteOnly);
    bool told = false;
    FController->StartLoadFromFile(path, [&](const TListLoadResult&) { told = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.Gate->HasEntered(); }, 10000));
    // The worker is inside its read at this point. HasSeenCancel is checked right after the reset
    // without waiting, so it can hold only if the destructor waited for the worker.
    FController.reset();
    EXPECT_TRUE(gated.Gate->HasSeenCancel()) << "the worker ended before the controller did";
    // Delivers whatever might still be queued. A late result would set "told" here, while the
    // variable it refers to still exists.
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}

// A text list with damaged lines opens without them and says how many and where, and where the file as read
// will be kept; an import says it under its summary.
TEST_F(ComputerListControllerTest, ADamagedTextListSaysWhichLinesWereSkipped)
{
    const QString path = TempPath(QStringLiteral("damaged.txt"));
    {
        // The inner block closes the file, so its content is on disk before the controller reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("srv-a\r\nsrv-\xFF\r\n") + QByteArray(2, '\0') + "\r\nsrv-b\r\n");
    }
    // Opening and importing share this sentence; only what stands before or after it differs.
    const QString told = QStringLiteral("2 lines of \"") + path +
                         QStringLiteral("\" were skipped, the first is line 2: they are not valid text (broken UTF-8 "
                                        "or UTF-16) or hold characters no computer name can have, such as NUL or a "
                                        "second byte-order mark.");
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(ChooseFile(path));
    prompts.Answer(mrOk);
    EXPECT_TRUE(FController->ShowOpenDialog());
    ASSERT_TRUE(WaitForLoad());
    ASSERT_EQ(prompts.Requests().size(), 2);
    EXPECT_EQ(prompts.Requests()[1].Kind, TMessageKind::mkWarning);
    // The list became the file's: its first save there keeps the file as read.
    EXPECT_EQ(prompts.Requests()[1].Text, told +
                                              QStringLiteral(" When the list is saved to it, the file as it was "
                                                             "read is kept as \"") +
                                              path + QStringLiteral(".damaged\"."));
    EXPECT_EQ(ModelDump(),
              (QStringList{QStringLiteral("ROOT"), QStringLiteral("C srv-a | "), QStringLiteral("C srv-b | ")}));

    // The same script goes on, so the request numbers do too: 0 and 1 came from opening, 2 is the
    // file dialog, 3 the mode and 4 the summary.
    prompts.Answer(ChooseFile(path));
    prompts.Answer(4);
    prompts.Answer(mrOk);
    EXPECT_TRUE(FController->ShowImportDialog());
    ASSERT_TRUE(WaitForLoad());
    ASSERT_EQ(prompts.Requests().size(), 5);
    EXPECT_TRUE(prompts.Requests()[4].Text.startsWith(QStringLiteral("Import completed:")));
    // The text must end with the shared sentence. An import does not make this the list's file, so
    // nothing is said about keeping a copy.
    EXPECT_TRUE(prompts.Requests()[4].Text.endsWith(QStringLiteral("\n\n") + told))
        << prompts.Requests()[4].Text.toStdString();
}

// Check marks are not a change the user is asked about: Modified stays false, yet
// PromptSaveChanges writes them to the current file.
TEST_F(ComputerListControllerTest, CheckOnlyChangesAreSavedWithoutAsking)
{
    FController->LoadFromFile(FBasePath);
    QStringList checked;
    FController->OnItemCheckedChange = [&](TComputerListItem* item, bool state)
    { checked << item->Name() + (state ? u'+' : u'-'); };
    ClickCheckBox(QStringLiteral("srv2"));
    EXPECT_EQ(checked, QStringList{"srv2+"});
    EXPECT_FALSE(FController->Modified());
    EXPECT_TRUE(FController->CanClose());

    TestSupport::TScriptedPrompts prompts; // any question fails the test
    EXPECT_TRUE(FController->PromptSaveChanges());
    // Reads the file again, since the model would show the check mark even if nothing had been
    // written.
    EXPECT_TRUE(LoadDump(FBasePath, false).contains(QStringLiteral("  C srv2 |  checked")));

    // Without a file there is nowhere to save silently: nothing is asked and nothing written.
    EXPECT_TRUE(FController->ShowNewDialog());
    EXPECT_TRUE(FController->FileName().isEmpty());
    EXPECT_EQ(FTree.Model()->TotalCount(), 0);
    EXPECT_TRUE(FController->PromptSaveChanges());
    EXPECT_TRUE(prompts.Requests().isEmpty());
}

// One answer to the save question: what PromptSaveChanges returns for it, where true lets the
// caller go on, and whether the file then matches the list.
struct TSaveChangesCase
{
    const char* Name;
    int Answer;
    bool Result;
    bool Saved;
};

class ComputerListControllerSaveChanges : public ComputerListControllerTest,
                                          public ::testing::WithParamInterface<TSaveChangesCase>
{
};

TEST_P(ComputerListControllerSaveChanges, AsksOnceTheStructureChanged)
{
    FController->LoadFromFile(FBasePath);
    // A check mark alone would be saved silently. Together with a structural change it becomes
    // part of what the question covers.
    ClickCheckBox(QStringLiteral("srv2"));
    ChangeStructure();
    const QStringList changed = ModelDump();
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(GetParam().Answer);
    EXPECT_EQ(FController->PromptSaveChanges(), GetParam().Result);
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("The computer list has changed. Save your changes?"));
    EXPECT_EQ(prompts.Requests()[0].Buttons, uint32_t(pbYes | pbNo | pbCancel));
    // Reads the file back and compares it with the whole list. They are equal only after Yes;
    // otherwise the file differs and the controller stays modified.
    EXPECT_EQ(LoadDump(FBasePath, false) == changed, GetParam().Saved);
    EXPECT_EQ(FController->Modified(), !GetParam().Saved);
}

// No and Cancel both leave the file alone but differ in the result: No returns true, so the caller
// goes on without saving, while Cancel returns false. Closing the question without an answer
// (mrNone) counts as Cancel.
INSTANTIATE_TEST_SUITE_P(Answers, ComputerListControllerSaveChanges,
                         ::testing::Values(TSaveChangesCase{"Yes", mrYes, true, true},
                                           TSaveChangesCase{"No", mrNo, true, false},
                                           TSaveChangesCase{"Cancel", mrCancel, false, false},
                                           TSaveChangesCase{"Closed", mrNone, false, false}),
                         [](const ::testing::TestParamInfo<TSaveChangesCase>& info)
                         { return std::string(info.param.Name); });

TEST_F(ComputerListControllerTest, NewListAsksForAFileWhenSaving)
{
    EXPECT_TRUE(FController->ShowNewDialog());
    // The items are put straight into the model; the move that follows goes through the controller
    // and leaves the list modified, as the save question needs.
    TGroupObject* group = AddGroup(List(), QStringLiteral("G"));
    TComputerListItem* computer = AddComputer(List(), QStringLiteral("c"));
    FController->MoveItem(computer, group);
    ASSERT_TRUE(FController->Modified());

    TestSupport::TScriptedPrompts prompts;
    // Yes to the question leads to a save dialog because the list has no file yet. Cancelling that
    // dialog makes the whole prompt return false.
    prompts.Answer(mrYes);
    prompts.Answer(mrCancel);
    EXPECT_FALSE(FController->PromptSaveChanges()) << "a cancelled save dialog keeps the window open";
    EXPECT_EQ(prompts.Requests()[1].Type, TPromptType::ptSaveFile);
    EXPECT_EQ(prompts.Requests()[1].InitialDir, AppDataDir);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^computer_list_\\d{14}$")).match(prompts.Requests()[1].FileName).hasMatch())
        << prompts.Requests()[1].FileName.toStdString();

    const QString path = TempPath(QStringLiteral("new.json"));
    // The cancelled attempt left the list modified, so the question is asked again and needs its
    // own answer.
    prompts.Answer(mrYes);
    prompts.Answer(ChooseFile(path));
    EXPECT_TRUE(FController->PromptSaveChanges());
    EXPECT_EQ(FController->FileName(), path);
    EXPECT_EQ(LoadDump(path, false), ModelDump());
    EXPECT_FALSE(FController->Modified());
}

TEST_F(ComputerListControllerTest, FailedSaveIsShownAndKeepsTheWindowOpen)
{
    const QString path = TempPath(QStringLiteral("folder/list.json"));
    // The first SaveAs creates the folder. After the base list is loaded, the second makes this
    // path the current file again, so that a later save goes there without asking for a name.
    FController->SaveAs(path);
    FController->LoadFromFile(FBasePath);
    FController->SaveAs(path);
    ChangeStructure();
    // The folder becomes a file: the next save cannot write there.
    QDir(TempPath(QStringLiteral("folder"))).removeRecursively();
    // A plain file now stands where the folder was, so the path below it can neither be opened nor
    // have its folder created again.
    QFile(TempPath(QStringLiteral("folder"))).open(QIODevice::WriteOnly);

    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrYes);
    prompts.Answer(mrOk);
    EXPECT_FALSE(FController->PromptSaveChanges());
    ASSERT_EQ(prompts.Requests().size(), 2);
    EXPECT_EQ(prompts.Requests()[1].Kind, TMessageKind::mkError);
    // Only the beginning is compared, because the reason after the colon comes from the failed
    // write.
    EXPECT_TRUE(prompts.Requests()[1].Text.startsWith(QStringLiteral("Couldn't save computer list to \"") + path +
                                                      QStringLiteral("\": ")))
        << prompts.Requests()[1].Text.toStdString();
    EXPECT_TRUE(FController->Modified());
    EXPECT_EQ(FController->FileName(), path);
}

TEST_F(ComputerListControllerTest, SaveDialogProposesTheCurrentFile)
{
    // A third format is registered to show that the dialog's proposals follow the registered
    // formats and not a fixed pair.
    TComputerListSerializerFactory::RegisterSerializer(
        QStringLiteral(".q"), [] { return std::make_shared<TDamagingSerializer>(QStringLiteral(".q")); });
    struct TCase
    {
        QString File;
        QString DefaultExt;
        int FilterIndex;
    };
    // Filter positions count from 1: JSON is first, XML is 2, and the format just added comes
    // after them as 3. The default extension is given without its dot.
    for (const TCase& current : {TCase{QStringLiteral("lists/hosts.xml"), QStringLiteral("xml"), 2},
                                 TCase{QStringLiteral("lists/hosts.q"), QStringLiteral("q"), 3}})
    {
        FController->SaveAs(TempPath(current.File));
        // A new script in each round, so that Requests()[0] is this round's dialog.
        TestSupport::TScriptedPrompts prompts;
        prompts.Answer(mrCancel);
        EXPECT_FALSE(FController->ShowSaveDialog());
        const TPromptRequest& request = prompts.Requests()[0];
        EXPECT_EQ(request.Caption, QStringLiteral("Save computer list to file"));
        EXPECT_EQ(request.DefaultExt, current.DefaultExt);
        EXPECT_EQ(request.FilterIndex, current.FilterIndex);
        EXPECT_EQ(request.InitialDir, TempPath(QStringLiteral("lists")));
        EXPECT_EQ(request.FileName, QFileInfo(current.File).fileName());
        EXPECT_TRUE(request.OverwritePrompt);
    }
    // Takes the extra format out again, as the file dialog filters checked by other tests list the
    // registered formats.
    TComputerListSerializerFactory::UnregisterSerializer(QStringLiteral(".q"));
}

TEST_F(ComputerListControllerTest, BatchEndReloadsTheTreeOnce)
{
    FController->LoadFromFile(FBasePath);
    const int changed = FChanged;
    FController->BeginBatchUpdate();
    // This computer goes into the model behind the controller's back, so the tree can show it only
    // because the end of the batch rebuilds the nodes.
    AddComputer(List(), QStringLiteral("added"));
    FController->MoveItem(Item("srv2"), nullptr);
    EXPECT_EQ(FChanged, changed) << "silent inside the batch";
    FController->EndBatchUpdate();
    EXPECT_EQ(FChanged, changed + 1);
    ExpectTreeShowsModel();
    FController->EndBatchUpdate(); // without a matching begin: still reloads and announces
    EXPECT_EQ(FChanged, changed + 2);
}

TEST_F(ComputerListControllerTest, DropInTheTreeMovesTheItemsInTheModel)
{
    FController->LoadFromFile(FBasePath);
    const int changed = FChanged;
    QStringList itemChanges;
    FController->OnItemChanged = [&](TComputerListItem* item) { itemChanges << item->Name(); };
    TComputerListTreeView* view = FController->TreeView();
    // Plays a drag of one node by hand. The selection is reduced to that node first, and the drag
    // data comes from the tree's own model, as it would in a real drag.
    auto drop = [&](const QString& name, const QPoint& point)
    {
        FTree.clearSelection();
        TTreeNode* node = view->FindNodeByItem(Item(name));
        FTree.SetSelected(node, true);
        // The events keep only a plain pointer to the data, so it is owned here until both have
        // been delivered. sendEvent returns after the event has been handled.
        std::unique_ptr<QMimeData> data(FTree.Model()->mimeData({FTree.Model()->IndexOf(node)}));
        // Qt delivers a drop to the widget that accepted the drag's entry.
        QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(FTree.viewport(), &enter);
        QDropEvent event(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(FTree.viewport(), &event);
    };
    const QPoint ws1 = FTree.CellRect(view->FindNodeByItem(Item("ws1")), -1).center();
    drop(QStringLiteral("srv1"), ws1);
    // ws1 is a computer and cannot hold items, so its parent, here the list itself, becomes the
    // target.
    EXPECT_EQ(Item("srv1")->Parent(), &List()) << "dropped on a top-level computer: to the top level";
    EXPECT_EQ(itemChanges, QStringList{"srv1"});
    EXPECT_EQ(FChanged, changed + 1);
    EXPECT_TRUE(FController->Modified());
    ExpectTreeShowsModel();

    const QStringList before = ModelDump();
    // Worked out anew after the first drop, because moving srv1 shifted the rows.
    const QPoint srv2 = FTree.CellRect(view->FindNodeByItem(Item("srv2")), -1).center();
    // srv2 lies inside Europe, so by the same rule the target would be Europe itself; the drop has
    // to leave the list as it was.
    drop(QStringLiteral("Europe"), srv2);
    EXPECT_EQ(ModelDump(), before) << "a group never moves into itself";
}

// Renders the default list in a small window; with KORVANE_SCREENSHOT_DIR set the pictures are kept.
TEST_F(ComputerListControllerTest, ShowsTheDefaultListAsACheckableSortableFilterableTree)
{
    TComputerList sample;
    TGroupObject* europe = AddGroup(sample, QStringLiteral("Europe"), QStringLiteral("EU sites"));
    europe->SetExpanded(true);
    TGroupObject* paris = AddGroup(*europe, QStringLiteral("Paris"));
    AddComputer(*paris, QStringLiteral("par-rds01"))->SetChecked(true);
    AddComputer(*europe, QStringLiteral("srv10"), QStringLiteral("Mail"));
    AddComputer(*europe, QStringLiteral("srv2"))->SetChecked(true);
    AddComputer(*europe, QStringLiteral("10.0.0.5"))->SetFavorite(true);
    AddGroup(sample, QStringLiteral("Asia"));
    AddComputer(sample, QStringLiteral("rds-gateway"), QStringLiteral("Gateway"))->SetChecked(true);
    AddComputer(sample, QStringLiteral("fs1"));
    const QString path = AppDataDir + QStringLiteral("default.json");
    Save(sample, path, false);

    QWidget window;
    window.setWindowTitle(QStringLiteral("default.json"));
    // The window owns the layout, the line edit and the tree, so none of them is deleted by hand.
    auto* layout = new QVBoxLayout(&window);
    auto* filter = new QLineEdit(&window);
    filter->setPlaceholderText(QStringLiteral("Filter"));
    layout->addWidget(filter);
    auto* tree = new TListTree(&window);
    layout->addWidget(tree);
    window.resize(280, 300);
    auto controller = std::make_unique<TComputerListController>(tree, FImages.get(), true, false);
    // Filtering runs directly inside setText, so the second picture can be taken without waiting.
    QObject::connect(filter, &QLineEdit::textChanged, [&](const QString& text) { controller->SetFilterText(text); });
    // Set before loading, this puts computers that are not online after the others; fs1 is marked
    // offline below to make that visible.
    controller->SetOnlineFirst(true);
    controller->LoadFromFile(path);
    static_cast<TComputerObject*>(controller->ComputerList()->FindComputerByName("fs1", nullptr, true, true))
        ->SetIsOnline(false);
    // The online state was set on the item itself, so its node has to be redrawn and moved to its
    // new place explicitly.
    controller->TreeView()->UpdateAndSortItemNode(
        controller->ComputerList()->FindComputerByName("fs1", nullptr, true, true));
    window.show();

    const QImage full = window.grab().toImage();
    filter->setText(QStringLiteral("srv"));
    const QImage filtered = window.grab().toImage();
    EXPECT_NE(full, filtered);
    // An unset variable gives an empty string, and then no picture is written.
    const QString folder = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty())
    {
        full.save(folder + QStringLiteral("/computer-list.png"));
        filtered.save(folder + QStringLiteral("/computer-list-filtered.png"));
    }
    QStringList rows;
    // The "srv" filter is still on, yet Asia is among the expected rows: the walk also visits
    // nodes that the filter hides.
    for (const TTreeNode* node = tree->Model()->GetFirst(); node; node = tree->Model()->GetNext(node))
        rows << tree->Model()->Text(node, -1);
    // Groups come before computers, and numbers inside names sort by value, so srv2 precedes
    // srv10. rds-gateway stands before fs1 although f sorts before r, because fs1 is offline. A
    // description follows its name in brackets.
    EXPECT_EQ(rows, (QStringList{"Asia", "Europe (EU sites)", "Paris", "par-rds01", "10.0.0.5", "srv2", "srv10 (Mail)",
                                 "rds-gateway (Gateway)", "fs1"}));
    // The controller holds a plain pointer to the tree, so it ends before the window deletes it.
    controller.reset();
}
} // namespace

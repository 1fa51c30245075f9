#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tree.Model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>

#include <vector>

namespace TreeModelTest
{
// The model tester's findings, collected instead of printed (it reports through qWarning).
class TTesterFindings
{
public:
    TTesterFindings()
    {
        Messages().clear();
        FPrevious = qInstallMessageHandler(&TTesterFindings::Handle);
    }
    ~TTesterFindings() { qInstallMessageHandler(FPrevious); }
    static QStringList& Messages()
    {
        static QStringList messages;
        return messages;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            Messages().append(text);
    }
    QtMessageHandler FPrevious = nullptr;
};

// Every node of the model, parents before children.
std::vector<TTreeNode*> AllNodes(const TTreeModel& model)
{
    std::vector<TTreeNode*> nodes;
    for (TTreeNode* node = model.GetFirst(); node; node = model.GetNext(node))
        nodes.push_back(node);
    return nodes;
}
} // namespace TreeModelTest

using namespace TreeModelTest;

// The tree model under the same kind of churn as the live lists, at two levels: adds of single nodes and
// blocks, removals of single nodes, sibling runs and whole subtrees, flag and check changes, sorts, bulk
// updates and column changes, each checked by Qt's model tester.
TEST(TreeModel, PassesTheModelTesterUnderRandomChurn)
{
    const uint32_t seed = TestSupport::RandomSeed(20261215);
    SCOPED_TRACE(TestSupport::SeedTrace(seed));
    QRandomGenerator random(seed);
    TTesterFindings findings;
    TTreeModel model;
    model.SetColumnCount(3);
    std::vector<int> values; // a node's value is its Data, an index here
    model.OnGetText = [&](const TTreeNode* node, int column)
    { return QString::number(values[size_t(reinterpret_cast<quintptr>(node->Data))] * (column + 1)); };
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    const auto newData = [&]
    {
        values.push_back(int(random.bounded(1000)));
        return reinterpret_cast<void*>(quintptr(values.size() - 1));
    };

    for (int step = 0; step < 400; ++step)
    {
        std::vector<TTreeNode*> nodes = AllNodes(model);
        const auto anyNode = [&]() -> TTreeNode*
        { return nodes.empty() ? nullptr : nodes[size_t(random.bounded(int(nodes.size())))]; };
        TTreeNode* node = anyNode();
        // A parent for adds: the root, or a top-level node (two levels, as the computer list has).
        TTreeNode* parent = node && !node->Parent() && random.bounded(2) ? node : nullptr;
        switch (random.bounded(12))
        {
        case 0:
        case 1:
            model.AddChild(parent, newData());
            break;
        case 2:
        {
            std::vector<void*> block(size_t(random.bounded(1, 20)));
            for (void*& data : block)
                data = newData();
            const int children = parent ? parent->ChildCount() : model.RootNodeCount();
            model.AddChildren(parent, block, random.bounded(2) ? -1 : int(random.bounded(children + 1)));
            break;
        }
        case 3:
            if (node)
                model.DeleteNode(node);
            break;
        case 4:
            if (node)
            {
                // Every other sibling: several runs of rows in one call.
                std::vector<TTreeNode*> siblings;
                TTreeNode* under = node->Parent() ? node->Parent() : model.RootNode();
                for (int i = 0; i < under->ChildCount(); i += 2)
                    siblings.push_back(under->Child(i));
                model.DeleteNodes(siblings);
            }
            break;
        case 5:
            if (node)
                model.SetFiltered(node, !node->IsFiltered());
            break;
        case 6:
            if (node)
                model.SetVisible(node, !node->IsVisible());
            break;
        case 7:
            if (node)
            {
                model.SetCheckType(node, TCheckType::ctCheckBox);
                model.SetCheckState(node,
                                    node->IsChecked() ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal);
            }
            break;
        case 8:
            model.Sort(nullptr, int(random.bounded(3)), random.bounded(2) ? Qt::AscendingOrder : Qt::DescendingOrder);
            break;
        case 9:
        {
            model.BeginUpdate();
            for (int i = int(random.bounded(10)); i > 0; --i)
                model.AddChild(nullptr, newData());
            if (TTreeNode* gone = anyNode(); gone && random.bounded(2))
                model.DeleteChildren(gone);
            model.EndUpdate();
            break;
        }
        case 10:
            if (node)
            {
                values[size_t(reinterpret_cast<quintptr>(node->Data))] = int(random.bounded(1000));
                model.InvalidateNode(node);
            }
            break;
        default:
            if (random.bounded(20) == 0)
                model.Clear();
            else
                model.SetColumnCount(int(random.bounded(1, 5)));
            break;
        }
        ASSERT_TRUE(TTesterFindings::Messages().isEmpty())
            << "step " << step << ": " << TTesterFindings::Messages().join('\n').toStdString();
    }
}

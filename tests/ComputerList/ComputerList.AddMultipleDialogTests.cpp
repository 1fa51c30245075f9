/*
 * Sets the fields of the dialog that adds many computers from one name pattern and reads back its
 * label, preview tree and OK button. Most tests build the dialog directly through one shared form
 * struct. The entry function is tested with callbacks that must be registered before the call,
 * because they press the buttons that end it. Message boxes are answered from a script, so an
 * answer has to be queued before the step that opens one.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "ComputerList.DialogTestSupport.h"
#include "ComputerList.Dialogs.AddMultipleComputers.h"
#include "ComputerList.TreeView.h"
#include "TestSupport.h"

namespace
{
using namespace ComputerListDialogTestSupport;

// Members are initialised in declaration order, so Images must stay ahead of Dialog, which takes
// its raw pointer, and Dialog ahead of the child lookups. Destruction runs backwards, so the
// dialog goes before the images.
struct TAddMultipleForm
{
    std::unique_ptr<TNamedImageList> Images = CreateComputerListImages();
    TdlgAddMultipleComputers Dialog{nullptr, Images.get()};
    QLineEdit* Pattern = Child<QLineEdit>(&Dialog, "edPattern");
    QLineEdit* Group = Child<QLineEdit>(&Dialog, "edGroupName");
    QLabel* Count = Child<QLabel>(&Dialog, "lblPreviewCount");
    QTreeWidget* Preview = Child<QTreeWidget>(&Dialog, "vstPreview");
    QPushButton* OK = Child<QPushButton>(&Dialog, "OKBtn");
};
} // namespace

TEST(ComputerListAddMultipleDialog, PreviewFollowsThePatternAndTheGroup)
{
    TAddMultipleForm form;
    EXPECT_EQ(form.Count->text(), QStringLiteral("Enter a pattern above"));
    EXPECT_FALSE(form.OK->isEnabled());

    // Two limits apply here: the names stop at MaxPatternNames, 10000 by the label, and the tree
    // at the smaller MaxPreviewNames. Reaching them is no error, so OK stays enabled.
    form.Pattern->setText(QStringLiteral("n[1-20000]"));
    EXPECT_EQ(form.Count->text(), QStringLiteral("10000 computers (limit reached)"));
    EXPECT_EQ(form.Preview->topLevelItemCount(), TdlgAddMultipleComputers::MaxPreviewNames);
    EXPECT_EQ(form.Dialog.ExpandedNames().size(), MaxPatternNames);
    EXPECT_TRUE(form.OK->isEnabled());

    form.Pattern->setText(QStringLiteral("n[1-1500]"));
    EXPECT_EQ(form.Count->text(), QStringLiteral("1500 computer(s) will be added (showing first 1000)"));

    // The group node heads the preview, the names below it.
    form.Group->setText(QStringLiteral(" Web "));
    // The braces multiply, with the last one varying fastest: web1a, web1b, web2a, web2b. That
    // makes child 3 web2b.
    form.Pattern->setText(QStringLiteral("web{1,2}{a,b}"));
    EXPECT_EQ(form.Count->text(), QStringLiteral("4 computer(s) will be added"));
    ASSERT_EQ(form.Preview->topLevelItemCount(), 1);
    QTreeWidgetItem* group = form.Preview->topLevelItem(0);
    EXPECT_EQ(group->text(0), QStringLiteral("Web"));
    ASSERT_EQ(group->childCount(), 4);
    EXPECT_EQ(group->child(3)->text(0), QStringLiteral("web2b"));
    EXPECT_TRUE(group->isExpanded());
    EXPECT_FALSE(group->icon(0).isNull());
    EXPECT_FALSE(group->child(0)->icon(0).isNull());
    SaveScreenshot(&form.Dialog, QStringLiteral("add_multiple.png"));
}

TEST(ComputerListAddMultipleDialog, ErrorsShowInTheLabelAndKeepOkDisabled)
{
    TAddMultipleForm form;
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("srv:1"), QStringLiteral("Error: Invalid computer name: \"srv:1\"")},
        {QStringLiteral("x{a"), QStringLiteral("Error: Unclosed brace \"{\"")},
        {QStringLiteral("{,}"), QStringLiteral("Error: Pattern produced no results")},
    };
    for (const auto& [pattern, label] : cases)
    {
        form.Pattern->setText(pattern);
        EXPECT_EQ(form.Count->text(), label) << pattern.toStdString();
        EXPECT_FALSE(form.OK->isEnabled()) << pattern.toStdString();
        EXPECT_TRUE(form.Dialog.ExpandedNames().isEmpty());
        EXPECT_EQ(form.Preview->topLevelItemCount(), 0);
    }
    // The group name is looked at before the pattern.
    form.Pattern->setText(QStringLiteral("[5]"));
    form.Group->setText(QStringLiteral("a/b"));
    EXPECT_EQ(form.Count->text(), QStringLiteral("Error: Invalid group name: \"a/b\""));
    // A good pattern doesn't help while "a/b" is still in the group field.
    form.Pattern->setText(QStringLiteral("srv[1-2]"));
    EXPECT_FALSE(form.OK->isEnabled());

    // OK pressed anyway (the action) tells the error and stays.
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    // A QAction that was explicitly disabled ignores trigger(), so it is enabled by hand to reach
    // the check behind it.
    form.Dialog.findChild<QAction*>(QStringLiteral("actAdd"))->setEnabled(true);
    form.Dialog.findChild<QAction*>(QStringLiteral("actAdd"))->trigger();
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("Invalid group name: \"a/b\""));
    // Rejected is also the initial result of a QDialog, so this shows that nothing accepted it.
    EXPECT_EQ(form.Dialog.result(), QDialog::Rejected);
}

TEST(ComputerListAddMultipleDialog, EntryFunctionReturnsGroupAndNames)
{
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk); // the help text
    const auto images = CreateComputerListImages();
    // Both outputs start with a stale value, so one that is left unwritten shows up in the
    // comparisons below.
    QString groupName = QStringLiteral("stale");
    QStringList names{QStringLiteral("stale")};
    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add multiple computers..."));
            Child<QAction>(dialog, "actPatternHelp")->trigger();
            // The outer spaces are trimmed from both fields. The two ranges combine as A1, A2, B1,
            // B2.
            Child<QLineEdit>(dialog, "edPattern")->setText(QStringLiteral(" rack[A-B][1-2] "));
            Child<QLineEdit>(dialog, "edGroupName")->setText(QStringLiteral(" Racks "));
            Child<QPushButton>(dialog, "OKBtn")->click();
        });
    ASSERT_TRUE(ShowAddMultipleComputers(groupName, names, images.get()));
    EXPECT_EQ(groupName, QStringLiteral("Racks"));
    EXPECT_EQ(names, (QStringList{"rackA1", "rackA2", "rackB1", "rackB2"}));
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_TRUE(prompts.Requests()[0].Text.startsWith(QStringLiteral("SUPPORTED PATTERNS:\n \u2022 Comma list:")));

    // Group and names still hold the first call's results here, so the checks below prove that
    // cancelling empties them.
    OnNextDialog([](QDialog* dialog) { Child<QPushButton>(dialog, "CancelBtn")->click(); });
    EXPECT_FALSE(ShowAddMultipleComputers(groupName, names, images.get()));
    EXPECT_TRUE(groupName.isEmpty());
    EXPECT_TRUE(names.isEmpty());
}

// What is typed as soon as the dialog opens goes into the group field.
TEST(ComputerListAddMultipleDialog, TheGroupFieldHasTheFocusAtFirst)
{
    TAddMultipleForm form;
    form.Dialog.show();
    form.Dialog.activateWindow();
    // focusWidget() can be null until the window is active, and keyClicks needs a widget to type
    // into.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.Dialog));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Racks"));
    EXPECT_EQ(form.Group->text(), QStringLiteral("Racks"));
    EXPECT_TRUE(form.Pattern->text().isEmpty());
}

/*
 * Tests the task prompt, a question with command links, common buttons and a check box, at two
 * levels. The prompt object builds a request and passes it to the prompt service, whose handler
 * supplies the answer; scripted handlers let the tests inspect that request without a window. The
 * dialog tests call Prepare with the same kind of request and examine default button, Esc key and
 * layout directly. The last test joins both halves by installing the real handler and operating
 * the dialog from a timer. Tests that replace the service's handler themselves must put the
 * previous one back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Common.Dialogs.TaskPrompt.h"
#include "Common.Dialogs.TaskPromptForm.h"
#include "Common.PromptDialogs.h"
#include "TestSupport.h"

namespace
{
// Shared question with three links, the most a prompt takes. Just the first has a note, which
// makes it taller, and the second is the default link.
TTaskPrompt ImportQuestion()
{
    TTaskPrompt prompt;
    prompt.SetCaption(QStringLiteral("Import"));
    prompt.SetTitle(QStringLiteral("How should the list be imported?"));
    prompt.SetText(QStringLiteral("The file holds 12 computers."));
    prompt.SetIcon(TTaskPromptIcon::tpiQuestion);
    prompt.AddLink(QStringLiteral("Replace"), QStringLiteral("Remove the current computers first."), mrYes);
    prompt.AddLink(QStringLiteral("Merge"), QString(), mrNo, true);
    prompt.AddLink(QStringLiteral("Cancel"), QString(), mrCancel);
    return prompt;
}

TEST(TaskPrompt, IsAskedThroughThePromptService)
{
    TestSupport::TScriptedPrompts prompts;
    TPromptResult answer;
    // The scripted answer carries both the result and the check box state; Execute returns the
    // first and stores the second in the prompt.
    answer.ModalResult = mrNo;
    answer.VerificationChecked = true;
    prompts.Answer(answer);

    TTaskPrompt prompt = ImportQuestion();
    prompt.SetCommonButtons(pbOK | pbCancel | pbAbort);
    prompt.SetButtonCaption(pbOK, QStringLiteral("Import"));
    prompt.SetVerificationText(QStringLiteral("Don't ask again"));
    EXPECT_EQ(prompt.Execute(), mrNo);
    EXPECT_TRUE(prompt.VerificationChecked());

    ASSERT_EQ(prompts.Requests().size(), 1);
    const TPromptRequest& request = prompts.Requests()[0];
    EXPECT_EQ(request.Type, TPromptType::ptTask);
    // The kind is derived from the question icon; the prompt is given no kind of its own.
    EXPECT_EQ(request.Kind, TMessageKind::mkConfirmation);
    EXPECT_EQ(request.Instruction, QStringLiteral("How should the list be imported?"));
    EXPECT_EQ(request.Buttons, uint32_t(pbOK | pbCancel)); // only Yes, No, OK and Cancel are shown
    // The default result and the default link travel separately: this stays mrYes although the
    // default link, Merge, answers mrNo. The link is marked by its own flag in Commands.
    EXPECT_EQ(request.DefaultResult, mrYes);
    ASSERT_EQ(request.Commands.size(), 3);
    EXPECT_EQ(request.Commands[1].Id, mrNo);
    EXPECT_TRUE(request.Commands[1].IsDefault);
    EXPECT_EQ(request.ButtonCaptions.value(pbOK), QStringLiteral("Import"));
    EXPECT_EQ(request.VerificationText, QStringLiteral("Don't ask again"));
}

TEST(TaskPrompt, UnansweredPromptCountsAsCancel)
{
    // With no handler nobody can answer, so Execute falls back to mrCancel and leaves the check
    // box state as the caller set it.
    TPromptHandler previous = TPromptService::SetHandler(nullptr);
    TestSupport::TCapturedDebugOutput debug;
    TTaskPrompt prompt;
    prompt.SetVerificationChecked(true);
    EXPECT_EQ(prompt.Execute(), mrCancel);
    EXPECT_TRUE(prompt.VerificationChecked());
    TPromptService::SetHandler(previous);
}

TEST(TaskPrompt, FourthLinkIsRefused)
{
    TTaskPrompt prompt = ImportQuestion();
    // The refusal comes before the list changes, so the three existing links survive it.
    EXPECT_THROW(prompt.AddLink(QStringLiteral("More"), QString(), mrAll), EAssertionFailed);
    EXPECT_EQ(prompt.Links().size(), 3);
}

// One row of the table: what the prompt is given and the object name of the control that must
// become the default.
struct TDefaultCase
{
    const char* Name;
    uint32_t Buttons;
    TPromptButton DefaultButton;
    bool WithLinks;
    bool DefaultLink;
    const char* Expected;
};

TEST(TaskPromptDialog, PicksTheDefaultButton)
{
    // A link marked as default beats a visible named button (row 4). A named button counts if it
    // is shown (row 2). If it is hidden, the first link is taken where there are links (row 3);
    // otherwise a shown button steps in, with OK or No chosen ahead of Cancel (rows 1 and 5).
    const TDefaultCase cases[] = {
        {"hidden Yes falls back to OK", pbOK | pbCancel, pbYes, false, false, "btnOK"},
        {"named button", pbYes | pbNo, pbNo, false, false, "btnNo"},
        {"named button that is hidden, links first", pbCancel, pbOK, true, false, "btnLink1"},
        {"default link wins", pbYes | pbNo, pbNo, true, true, "btnLink2"},
        {"button that cannot be shown names none", pbNo | pbCancel, pbAbort, false, false, "btnNo"},
    };
    for (const TDefaultCase& c : cases)
    {
        TTaskPrompt prompt;
        prompt.SetText(QStringLiteral("Text"));
        prompt.SetCommonButtons(c.Buttons);
        prompt.SetDefaultButton(c.DefaultButton);
        if (c.WithLinks)
        {
            prompt.AddLink(QStringLiteral("First"), QString(), mrYes);
            prompt.AddLink(QStringLiteral("Second"), QString(), mrNo, c.DefaultLink);
        }
        TDlgTaskPrompt dialog;
        dialog.Prepare(prompt.Request());
        ASSERT_NE(dialog.DefaultControl(), nullptr) << c.Name;
        EXPECT_EQ(dialog.DefaultControl()->objectName(), QLatin1String(c.Expected)) << c.Name;
        EXPECT_TRUE(dialog.DefaultControl()->isDefault()) << c.Name;
        int defaults = 0;
        // QCommandLinkButton derives from QPushButton, so the links are counted here too. Two
        // defaults would make it unclear what Enter presses.
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            defaults += button->isDefault();
        EXPECT_EQ(defaults, 1) << c.Name;
    }
}

TEST(TaskPromptDialog, EscapeAnswersNoOrCancel)
{
    struct TCase
    {
        uint32_t Buttons;
        int Expected;
    };
    // Esc gives No as long as there is no Cancel button; once Cancel is shown it takes over.
    for (const TCase& c : {TCase{pbYes | pbNo, mrNo}, TCase{pbYes | pbNo | pbCancel, mrCancel}})
    {
        TTaskPrompt prompt;
        prompt.SetText(QStringLiteral("Exit Korvane?"));
        prompt.SetCommonButtons(c.Buttons);
        TDlgTaskPrompt dialog;
        dialog.Prepare(prompt.Request());
        dialog.show();
        QTest::keyClick(dialog.DefaultControl(), Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), c.Expected);
        EXPECT_FALSE(dialog.isVisible());
    }

    // Without any cancel button Esc does nothing; the close box still cancels.
    TTaskPrompt prompt;
    prompt.SetText(QStringLiteral("Choose"));
    prompt.AddLink(QStringLiteral("Now"), QString(), mrYes);
    prompt.SetCommonButtons(pbOK);
    TDlgTaskPrompt dialog;
    dialog.Prepare(prompt.Request());
    dialog.show();
    QTest::keyClick(dialog.DefaultControl(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    // Closing the window answers mrCancel even though neither a Cancel nor a No button exists, so
    // the caller still gets a definite result.
    dialog.close();
    EXPECT_EQ(dialog.result(), mrCancel);
}

TEST(TaskPromptDialog, SizesLinksAndFooter)
{
    TTaskPrompt prompt = ImportQuestion();
    prompt.SetVerificationText(QStringLiteral("Remember my choice"));
    TDlgTaskPrompt dialog;
    dialog.Prepare(prompt.Request());
    const int dpi = dialog.logicalDpiX();
    // Scales a 96 dpi size to the screen's dpi, rounding half up through the added 48: at 144 dpi
    // 21 becomes (3024 + 48) / 96 = 32.
    auto scaled = [dpi](int v) { return (v * dpi + 48) / 96; };

    auto* link1 = dialog.findChild<QCommandLinkButton*>(QStringLiteral("btnLink1"));
    auto* link2 = dialog.findChild<QCommandLinkButton*>(QStringLiteral("btnLink2"));
    auto* links = dialog.findChild<QWidget*>(QStringLiteral("pnlLinks"));
    auto* footer = dialog.findChild<QWidget*>(QStringLiteral("pnlFooter"));
    auto* verify = dialog.findChild<QCheckBox*>(QStringLiteral("chkVerify"));
    EXPECT_EQ(link1->height(), scaled(64)); // with a note
    EXPECT_EQ(link2->height(), scaled(40)); // without one
    EXPECT_EQ(link1->x(), scaled(56));
    EXPECT_EQ(link2->y(), link1->height() + scaled(4));
    // At 96 dpi this is 64 + 80 + 12 + 8 = 164: one link with a note, two without, a gap of 4 for
    // each of the three and 8 more. The parts are scaled one by one, because scaling the sum could
    // round differently.
    EXPECT_EQ(links->height(), scaled(64) + scaled(40) * 2 + 3 * scaled(4) + scaled(8));
    // No common buttons: the footer only holds the check box, 48 high, centred.
    EXPECT_EQ(footer->height(), scaled(48));
    // At 96 dpi (48 - 21) / 2 puts the box at 13.
    EXPECT_EQ(verify->y(), (scaled(48) - scaled(21)) / 2);
    // Body, links and footer fill the dialog's height with no gap between them.
    EXPECT_EQ(dialog.height(),
              dialog.findChild<QWidget*>(QStringLiteral("pnlBody"))->height() + links->height() + footer->height());

    // With neither buttons nor a check box the footer collapses to nothing. The first dialog keeps
    // the request it was prepared with, so a second one is needed.
    prompt.SetVerificationText(QString());
    TDlgTaskPrompt bare;
    bare.Prepare(prompt.Request());
    EXPECT_EQ(bare.findChild<QWidget*>(QStringLiteral("pnlFooter"))->height(), 0);
}

TEST(TaskPromptDialog, FooterWidensTheFormForLongCaptions)
{
    TTaskPrompt prompt;
    prompt.SetText(QStringLiteral("Text"));
    prompt.SetCommonButtons(pbYes | pbNo | pbOK | pbCancel);
    prompt.SetButtonCaption(pbYes, QStringLiteral("Yes, remove every computer of this group and its subgroups"));
    prompt.SetVerificationText(QStringLiteral("Don't ask again for the rest of this session"));
    TDlgTaskPrompt dialog;
    dialog.Prepare(prompt.Request());
    auto* yes = dialog.findChild<QPushButton*>(QStringLiteral("btnYes"));
    auto* no = dialog.findChild<QPushButton*>(QStringLiteral("btnNo"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"));
    auto* verify = dialog.findChild<QCheckBox*>(QStringLiteral("chkVerify"));
    // The pixel figures in this test are unscaled, unlike those in the test before. The long Yes
    // caption and the check box do not fit side by side in 480, so the form has to grow.
    EXPECT_GT(dialog.width(), 480);
    // A short caption keeps the minimum width of 75; a long one gets its text width plus 32.
    EXPECT_EQ(no->width(), 75);
    EXPECT_EQ(yes->width(), yes->fontMetrics().horizontalAdvance(yes->text()) + 32);
    // Right to left: Cancel is right-most, Yes left-most, none overlapping the check box.
    const QPoint cancelPos = cancel->mapTo(&dialog, QPoint(0, 0));
    const QPoint yesPos = yes->mapTo(&dialog, QPoint(0, 0));
    // The positions are mapped to the dialog first, since a button's own x() is relative to its
    // parent. The right-hand gap is 12 + 4 = 16.
    EXPECT_EQ(cancelPos.x() + cancel->width(), dialog.width() - 12 - 4);
    EXPECT_LT(yesPos.x(), cancelPos.x());
    EXPECT_GE(yesPos.x(), verify->x() + verify->width());
}

TEST(TaskPromptDialog, InstalledHandlerShowsTheDialog)
{
    TPromptHandler previous = TPromptService::SetHandler(nullptr);
    InstallPromptDialogs();
    bool seen = false;
    // Execute blocks until the dialog closes, so the clicks must be scheduled beforehand. The zero
    // timer fires once the modal dialog runs its event loop.
    QTimer::singleShot(0,
                       [&]
                       {
                           auto* dialog = qobject_cast<TDlgTaskPrompt*>(QApplication::activeModalWidget());
                           if (!dialog)
                               return;
                           seen = true;
                           // The box has to be ticked before the link is clicked, because the
                           // click ends the dialog and fixes the answer.
                           dialog->findChild<QCheckBox*>(QStringLiteral("chkVerify"))->setChecked(true);
                           dialog->findChild<QPushButton*>(QStringLiteral("btnLink1"))->click();
                       });
    TTaskPrompt prompt = ImportQuestion();
    prompt.SetVerificationText(QStringLiteral("Don't ask again"));
    EXPECT_EQ(prompt.Execute(), mrYes);
    // Shows that the answer came from the real dialog and not from some other path to a result.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(prompt.VerificationChecked());
    TPromptService::SetHandler(previous);
}
} // namespace

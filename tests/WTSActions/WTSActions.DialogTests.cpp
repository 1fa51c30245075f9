/*
 * Runs the confirmation functions and the dialog class behind them without a user. A scoped guard
 * installs a hook that receives the real dialog, reads or changes its widgets by object name and
 * returns the dialog's result code, which decides what the confirmation function answers. The
 * hooks copy what they saw into locals of the test, and the checks on those locals follow once the
 * function has returned. The idle time tables skip the hook and build the dialog directly.
 * Renaming a widget in the dialog breaks the lookups here.
 */
#include "WTSActions.Dialogs.Action.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace DialogTest
{
// Answers every confirmation with the function given, on the real dialog.
class ScopedDialogAnswer
{
public:
    explicit ScopedDialogAnswer(std::function<int(TActionDialog&)> answer)
        : FPrevious(SetActionDialogHook(std::move(answer)))
    {
    }
    // Puts back the hook that was active before, so guards can be nested as long as they end in
    // reverse order of creation.
    ~ScopedDialogAnswer() { SetActionDialogHook(std::move(FPrevious)); }

private:
    TActionDialogHook FPrevious;
};

// Probes TargetLine0, TargetLine1 and so on until a name is missing, so the numbering must have no
// gaps: a line after a gap would not be returned.
QStringList TargetLines(TActionDialog& dialog)
{
    QStringList lines;
    for (int i = 0;; ++i)
    {
        auto* line = dialog.findChild<QLabel*>(QStringLiteral("TargetLine%1").arg(i));
        if (!line)
            return lines;
        lines << line->text();
    }
}

TActionTarget SevenUsers()
{
    TActionTarget target{QStringLiteral("7 users on RDS-A"), {}};
    // The session is one above the user number, user1 in session 2 up to user7 in session 8, so a
    // mix-up of the two numbers would show in the text.
    for (int i = 1; i <= 7; ++i)
        target.Lines << QStringLiteral("user%1@RDS-A (session %2)").arg(i).arg(i + 1);
    return target;
}
} // namespace DialogTest

using namespace DialogTest;

TEST(ActionDialog, ShowsFiveTargetLinesAndHowManyMore)
{
    QStringList lines;
    QString title;
    int height = 0;
    ScopedDialogAnswer answer(
        [&](TActionDialog& dialog)
        {
            lines = TargetLines(dialog);
            title = dialog.windowTitle();
            height = dialog.height();
            dialog.show();
            QTest::qWait(0);
            // Only the seven-user dialog has six lines (five users and the remainder), so the
            // later five-line call does not overwrite its picture.
            if (lines.size() == 6)
                dialog.grab().save(QDir::temp().filePath(QStringLiteral("korvane-action-dialog.png")));
            // Clicking the button, instead of returning a fixed code, also proves that the button
            // itself accepts the dialog.
            QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BtnAction")), Qt::LeftButton);
            return dialog.result();
        });
    EXPECT_TRUE(ConfirmAction(QStringLiteral("Log off"), QStringLiteral("This will log off the selected users."),
                              QStringLiteral("Log off"), SevenUsers()));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[4], QStringLiteral("user5@RDS-A (session 6)"));
    EXPECT_EQ(lines[5], QStringLiteral("and 2 more"));
    EXPECT_EQ(title, QStringLiteral("Log off - 7 users on RDS-A"));
    // The next confirmation runs the same hook and overwrites the height, so the first one is kept
    // for the comparison.
    const int sevenHeight = height;

    TActionTarget five = SevenUsers();
    // Exactly five targets is the boundary: all are listed and no remainder line appears. The
    // empty summary also drops the dash and suffix from the title.
    five.Lines = five.Lines.mid(0, 5);
    five.Summary.clear();
    EXPECT_TRUE(ConfirmAction(QStringLiteral("Log off"), QStringLiteral("x"), QStringLiteral("Log off"), five));
    EXPECT_EQ(lines.size(), 5);
    EXPECT_EQ(title, QStringLiteral("Log off"));
    EXPECT_LT(height, sevenHeight);
}

// Names come from servers: a user called "<b>BOLD</b>" is shown as those characters, in the lines, the
// message and the lines' tool tips alike. (Before, the labels read it as markup and showed it bold.)
TEST(ActionDialog, NamesFromServersAreShownAsPlainText)
{
    const QString name = QStringLiteral("<b>BOLD</b><img src=x>");
    QList<Qt::TextFormat> formats;
    QStringList shown;
    QString tip;
    ScopedDialogAnswer answer(
        [&](TActionDialog& dialog)
        {
            for (auto* label : dialog.findChildren<QLabel*>())
                if (label->objectName() == QStringLiteral("LblInfo") ||
                    label->objectName().startsWith(QStringLiteral("TargetLine")))
                {
                    formats << label->textFormat();
                    shown << label->text();
                }
            if (auto* line = dialog.findChild<QLabel*>(QStringLiteral("TargetLine0")))
                tip = line->toolTip();
            return int(QDialog::Rejected);
        });
    const TActionTarget target{name, {name + QStringLiteral("@RDS-A (session 2)")}};
    ConfirmAction(QStringLiteral("Log off"), QStringLiteral("Log off ") + name + u'?', QStringLiteral("Log off"),
                  target);
    ASSERT_EQ(formats.size(), 2);
    for (Qt::TextFormat format : formats)
        EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(shown.contains(name + QStringLiteral("@RDS-A (session 2)")));
    // Tool tips have no text format setting and Qt detects markup in them by itself. Rendering the
    // tip as HTML gives the name back only if it was escaped; raw tags would vanish from the plain
    // text.
    QTextDocument rendered;
    rendered.setHtml(tip);
    EXPECT_EQ(rendered.toPlainText(), name + QStringLiteral("@RDS-A (session 2)"));
}

TEST(ActionDialog, IdleTimeShowsTheLargestWholeUnit)
{
    struct TCase
    {
        int32_t Minutes;
        int Value;
        const char* Unit;
    };
    // 120 is 2 x 60 and 2880 is 2 x 1440, while 90 is no whole number of hours and so stays in
    // minutes.
    const TCase cases[] = {{120, 2, "hours"}, {2880, 2, "days"}, {90, 90, "minutes"}};
    for (const TCase& c : cases)
    {
        TActionDialog dialog(nullptr, TDialogMode::dmIdleTime);
        dialog.SetIdleMinutes(c.Minutes);
        EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("EdIdleTime"))->value(), c.Value);
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("CmbTimeScale"))->currentText(),
                  QString::fromUtf8(c.Unit));
        EXPECT_EQ(dialog.IdleMinutes(), c.Minutes);
    }
    // Choosing 3 hours answers 180; a cancelled dialog leaves the minutes as they were.
    int32_t minutes = 30;
    {
        ScopedDialogAnswer answer(
            [](TActionDialog& dialog)
            {
                dialog.findChild<QSpinBox*>(QStringLiteral("EdIdleTime"))->setValue(3);
                dialog.findChild<QComboBox*>(QStringLiteral("CmbTimeScale"))->setCurrentIndex(1);
                return int(QDialog::Accepted);
            });
        EXPECT_TRUE(ConfirmLogOffIdleUsers(minutes, {}));
    }
    EXPECT_EQ(minutes, 180);
    ScopedDialogAnswer cancel(
        [](TActionDialog& dialog)
        {
            // The changed value must not leak out: the caller's minutes are still 180 after the
            // rejection, not 7 of any unit.
            dialog.findChild<QSpinBox*>(QStringLiteral("EdIdleTime"))->setValue(7);
            return int(QDialog::Rejected);
        });
    EXPECT_FALSE(ConfirmDisconnectIdleUsers(minutes, {}));
    EXPECT_EQ(minutes, 180);
}

TEST(ActionDialog, IdleTimeTheBoxCannotHoldIsShownInALargerUnitRoundedUp)
{
    // The box holds 1 to 1000 of a unit. A stored time outside that is never shown as a shorter one:
    // too small becomes one minute, one that no unit holds exactly is rounded up.
    struct TCase
    {
        int32_t Minutes;
        int Value;
        const char* Unit;
        int32_t Answered;
    };
    // 1001 minutes exceed the box, and 1001 / 60 rounds up to 17 hours, or 1020 minutes. 60001
    // would need 1001 hours, so it moves on to days: 42 x 1440 = 60480. 2000000 would need 1389
    // days and stops at the box's upper end, 1000 days.
    const TCase cases[] = {{0, 1, "minutes", 1},       {-5, 1, "minutes", 1},           {1000, 1000, "minutes", 1000},
                           {1001, 17, "hours", 1020},  {1500, 25, "hours", 1500},       {1501, 26, "hours", 1560},
                           {60001, 42, "days", 60480}, {2000000, 1000, "days", 1440000}};
    for (const TCase& c : cases)
    {
        TActionDialog dialog(nullptr, TDialogMode::dmIdleTime);
        dialog.SetIdleMinutes(c.Minutes);
        EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("EdIdleTime"))->value(), c.Value) << c.Minutes;
        EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("CmbTimeScale"))->currentText(),
                  QString::fromUtf8(c.Unit))
            << c.Minutes;
        // The answer is computed from what the box shows, so a rounded time comes back changed
        // even if nobody edits it: 1001 goes in and 1020 comes out.
        EXPECT_EQ(dialog.IdleMinutes(), c.Answered) << c.Minutes;
    }
}

TEST(ActionDialog, PasswordMustBeTypedBeforeConnecting)
{
    // The non-empty start shows that the caller's old password is not filled into the box: the
    // button is still disabled at first, and the result is "pw" alone.
    QString password = QStringLiteral("unchanged");
    ScopedDialogAnswer answer(
        [](TActionDialog& dialog)
        {
            auto* button = dialog.findChild<QPushButton*>(QStringLiteral("BtnAction"));
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("EdPassword"));
            EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("EdUsername"))->text(), QStringLiteral("alice"));
            EXPECT_FALSE(button->isEnabled());
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            QTest::keyClicks(edit, QStringLiteral("pw"));
            EXPECT_TRUE(button->isEnabled());
            // The toggle is found as the edit's first action, so adding another action ahead of it
            // would break this step.
            edit->actions().first()->trigger(); // show the characters
            EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
            return int(QDialog::Accepted);
        });
    EXPECT_TRUE(ConfirmConnect(QStringLiteral("alice"), password, {}));
    EXPECT_EQ(password, QStringLiteral("pw"));
}

TEST(ActionDialog, EndTaskWideningStartsUncheckedAndCountsServers)
{
    QString caption;
    QString title;
    // Starts as true so that the check fails if the hook never runs.
    bool startedChecked = true;
    ScopedDialogAnswer answer(
        [&](TActionDialog& dialog)
        {
            auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox"));
            caption = box->text();
            title = dialog.windowTitle();
            startedChecked = box->isChecked();
            box->setChecked(true);
            return int(QDialog::Accepted);
        });
    bool widen = false;
    EXPECT_TRUE(ConfirmEndTask(1, 4, 3, widen, {}));
    EXPECT_TRUE(widen);
    EXPECT_FALSE(startedChecked);
    EXPECT_EQ(caption, QStringLiteral("End all processes with this name: 4 on 3 servers"));
    EXPECT_EQ(title, QStringLiteral("End task"));
    // The flag is still true from the first call, yet the box must start unchecked again: widening
    // has to be chosen each time. Two names and one server also cover the other singular and
    // plural forms.
    EXPECT_TRUE(ConfirmEndTask(2, 2, 1, widen, {}));
    EXPECT_FALSE(startedChecked);
    EXPECT_EQ(caption, QStringLiteral("End all processes with these names: 2 on 1 server"));
    EXPECT_EQ(title, QStringLiteral("End tasks"));
}

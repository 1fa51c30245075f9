/*
 * Drives the user-activity and failed-logon dialogs against a simulated event log and checks the
 * rows, captions, prompts and exports a user would meet. A dialog test creates the farm first,
 * fills its store, then shows the dialog, which starts loading by itself in the background.
 * WaitFor pumps the Qt event loop until ResultList turns non-null, the sign that a load has
 * delivered its outcome. Tests that need a load held halfway install a TRenderGate in the farm's
 * log and release it later. The farm is declared before the dialog and so outlives it. The period
 * presets are plain date arithmetic and need neither.
 */
#include "Common.Report.ExportOptions.h"
#include "Common.WorkerPools.h"
#include "EventLog.Constants.h"
#include "EventLog.FailedLogons.Dialogs.h"
#include "EventLog.TestFarm.h"
#include "EventLog.UserActivities.Dialogs.h"
#include "Settings.Manager.h"
#include "Settings.Storage.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>

#include <atomic>
#include <thread>

using namespace EventLogTests;

namespace
{
// Polls a condition while running the Qt event loop, since a plain sleep would block the queued
// calls and timers the dialogs depend on. The condition is tested once more after the loop, so one
// that turns true just as the deadline passes still counts as success.
template <typename Predicate> bool WaitFor(Predicate done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Holds every render until released, so a load stays busy as long as the test wants.
struct TRenderGate : TestSupport::THoldGate
{
    // The hook keeps a pointer to this gate, so the gate has to stay alive for as long as a render
    // can still call it.
    void Install(TRecordingEventLog& log)
    {
        log.OnRender = [this](int) { Pass(); };
    }
};

// Appends ten session events, oldest first and half a minute apart, starting ten minutes ago.
// Users rotate carol, alice, bob, and i % 3 == 0 picks id 24 instead of 21, so carol owns just the
// disconnects (i = 0, 3, 6, 9) and the others just the logons. That fixed pairing lets a test
// notice when sorting tears a row apart.
void AddMixedEvents(TEventLogFarm& farm)
{
    const uint64_t base = farm.Now() - 10 * MinuteTicks;
    const char16_t* users[] = {u"CORP\\carol", u"CORP\\alice", u"CORP\\bob"};
    std::vector<platform::sim::SimEvent> events;
    events.reserve(10);
    for (int i = 0; i < 10; ++i)
        events.push_back(platform::sim::SimEvent::SessionEvent(uint16_t(21 + (i % 3 == 0 ? 3 : 0)),
                                                               base + uint64_t(i) * MinuteTicks / 2, users[i % 3],
                                                               uint32_t(2 + i), u"10.0.0.7"));
    farm.Store().AppendMany(platform::sim::SimEventChannel::LocalSessionManager, std::move(events));
}

// Reads the display texts of one column in the model's current row order, so the result reflects
// the active sort.
QStringList Column(const TListTree* tree, int column)
{
    QStringList texts;
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        texts.append(tree->model()->index(row, column).data().toString());
    return texts;
}
} // namespace

TEST(UserActivitiesDialog, LoadsInTheBackgroundSortsCopiesAndExports)
{
    TEventLogFarm farm;
    AddMixedEvents(farm);
    TDlgUserActivities dialog(nullptr, QStringLiteral("RDSH01"), QString());
    dialog.show();
    auto* count = dialog.findChild<QLabel*>(QStringLiteral("lblEventCount"));
    // ResultList stays null until the load has delivered, so the label and button checks below
    // must come after this wait.
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultList() != nullptr; }));
    EXPECT_EQ(dialog.ErrorMessage(), QString());
    EXPECT_EQ(count->text(), QStringLiteral("(10 events)"));
    // The same button reads Cancel while a load runs and goes back to Close when it ends.
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->text(), QStringLiteral("Close"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("User activity - RDSH01"));

    TListTree* list = dialog.List();
    ASSERT_EQ(list->model()->rowCount(), 10);
    // Newest first: the list starts sorted by its time column, descending, and sorts by the times themselves.
    EXPECT_EQ(list->Header()->SortColumn(), 1);
    EXPECT_EQ(list->Header()->SortDirection(), Qt::DescendingOrder);
    std::vector<uint64_t> times;
    // Walks the nodes and compares raw time values instead of cell texts, because formatted dates
    // need not sort in time order.
    for (const TTreeNode* node = list->Model()->GetFirst(); node; node = list->Model()->GetNext(node))
        times.push_back(node->DataAs<TEventDataBase>()->TimeCreated.Value());
    // Reading from the back must give ascending times, which is the same as newest first from the
    // front; equal times would also pass.
    EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));
    // The newest event is i = 9, and 9 % 3 = 0 makes it one of carol's.
    EXPECT_EQ(Column(list, 2).first(), QStringLiteral("CORP\\carol"));
    // The user column sorts each record with its row.
    list->header()->setSortIndicator(2, Qt::AscendingOrder);
    const QStringList users = Column(list, 2);
    EXPECT_TRUE(std::is_sorted(users.begin(), users.end()));
    for (int row = 0; row < 10; ++row)
    {
        // After the sort by user, the event type must still fit the user beside it: Disconnected
        // for carol, Logon for alice and bob. A sort that moved one column without the other would
        // fail here.
        const QString type = list->model()->index(row, 0).data().toString();
        EXPECT_EQ(type, users[row] == QStringLiteral("CORP\\carol") ? QStringLiteral("Disconnected")
                                                                    : QStringLiteral("Logon"))
            << row;
    }

    CopyAllRowsToClipboard(list);
    // Empty parts are skipped so that a closing line break adds no row. Ten parts for ten events
    // also means that no header line is copied.
    EXPECT_EQ(QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts).size(), 10);
    const QByteArray csv = TreeToCsv(list);
    EXPECT_TRUE(csv.startsWith("\"Event\",\"Time Created\",\"User\",\"Address\"")) << csv.left(60).toStdString();

    // Screenshots are optional: with the variable unset or empty nothing is written, and the test
    // result does not depend on them.
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!dir.isEmpty())
    {
        ASSERT_TRUE(dialog.grab().save(QDir(dir).filePath(QStringLiteral("user-activities.png"))));
    }
}

TEST(UserActivitiesDialog, ReversedDatesWarnAndKeepTheRows)
{
    TEventLogFarm farm;
    farm.AddSessionEvents(4);
    // A non-empty user as third argument limits the dialog to that user and puts the name before
    // the server in the title, as in anna@RDSH01.
    TDlgUserActivities dialog(nullptr, QStringLiteral("RDSH01"), QStringLiteral("anna"));
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultList() != nullptr; }));
    ASSERT_EQ(dialog.List()->model()->rowCount(), 4);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("User activity - anna@RDSH01"));

    auto* from = dialog.findChild<QDateTimeEdit*>(QStringLiteral("dtpFrom"));
    auto* to = dialog.findChild<QDateTimeEdit*>(QStringLiteral("dtpTo"));
    // Moves the start to one day after the end, which makes the range invalid whatever dates the
    // dialog chose for itself.
    from->setDateTime(to->dateTime().addDays(1));
    // The scripted answer has to be in place before StartLoadEvents, because the warning is raised
    // inside that call and would otherwise have no one to close it.
    TestSupport::TScriptedPrompts prompts;
    prompts.Answer(mrOk);
    dialog.StartLoadEvents();
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("The start date must be before the end date"));
    // The range is checked before anything is started or cleared: no load is running and the four
    // earlier rows are still listed.
    EXPECT_FALSE(dialog.IsLoading());
    EXPECT_EQ(dialog.List()->model()->rowCount(), 4);
}

TEST(UserActivitiesDialog, CancelReturnsAtOnceAndTheLateResultNeverShows)
{
    TEventLogFarm farm;
    farm.AddSessionEvents(30);
    TRenderGate gate;
    gate.Install(farm.Log());
    TDlgUserActivities dialog(nullptr, QStringLiteral("RDSH01"), QString());
    dialog.show();
    // Once the gate has been entered, the background read is known to be in the middle of a
    // render, so the click below cancels a load that is really under way.
    ASSERT_TRUE(WaitFor([&] { return gate.Entered.load(); }));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    // The caption changes while the worker is still held at the gate, which shows that cancelling
    // does not wait for the read to finish.
    EXPECT_EQ(cancel->text(), QStringLiteral("Close"));
    EXPECT_TRUE(dialog.isVisible());
    // Until the cancelled read has ended, a new load is refused.
    dialog.StartLoadEvents();
    // An accepted load would have turned the caption back to Cancel, so an unchanged Close is the
    // evidence of the refusal.
    EXPECT_EQ(cancel->text(), QStringLiteral("Close"));

    gate.Release();
    // IsLoading remains true after the cancel until the held read has really ended, so this wait
    // needs the Release above it.
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsLoading(); }));
    // These extra rounds give a late result the chance to arrive; without them the null check
    // below could pass merely because the delivery was still queued.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(dialog.ResultList(), nullptr);
    EXPECT_EQ(dialog.List()->model()->rowCount(), 0);

    // The hook is removed only after the cancelled read has ended, so no worker is calling it at
    // that moment. The new load then runs freely and shows all 30 rows, proving that a cancel does
    // not leave the dialog stuck.
    farm.Log().OnRender = nullptr;
    dialog.StartLoadEvents();
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultList() != nullptr; }));
    EXPECT_EQ(dialog.List()->model()->rowCount(), 30);
}

TEST(UserActivitiesDialog, ClosingDuringALoadLeavesNothingBehind)
{
    TEventLogFarm farm;
    farm.AddSessionEvents(30);
    TRenderGate gate;
    gate.Install(farm.Log());
    // The capture starts before the dialog exists, because showing the dialog begins the load and
    // writes the start line that is counted at the end.
    TestSupport::TLogCapture log;
    auto dialog = std::make_unique<TDlgUserActivities>(nullptr, QStringLiteral("RDSH01"), QString());
    // QPointer turns null when its object is destroyed, so the test can ask about the dialog after
    // the reset without touching freed memory.
    const QPointer<TDlgUserActivities> watch = dialog.get();
    dialog->show();
    ASSERT_TRUE(WaitFor([&] { return gate.Entered.load(); }));
    // The worker is still held here and Release comes only later, so the destructor has to return
    // without waiting for the read.
    dialog.reset();
    EXPECT_TRUE(watch.isNull());
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TDlgUserActivities*>(widget), nullptr) << "the dialog is gone at once";

    // The read ends after the close; its result reaches no one and nothing reports it.
    gate.Release();
    // Waiting for the pool makes sure the orphaned read has finished; the event rounds after it
    // then run whatever it may have posted to this thread.
    EXPECT_TRUE(ActionPool().waitForDone(10000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const QStringList lines = log.Finish();
    // One start line proves that the load did begin. The absence of both a completed and a failed
    // line then shows that the outcome was dropped, not reported as either.
    EXPECT_EQ(lines.filter(QStringLiteral("Starting event log retrieval from: RDSH01")).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("retrieval completed")).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("retrieval failed")).isEmpty()) << lines.join(u'\n').toStdString();
}

TEST(UserActivitiesDialog, AFailedLoadShowsTheErrorInTheEmptyList)
{
    TEventLogFarm farm;
    TDlgUserActivities dialog(nullptr, QStringLiteral("NOSUCHSERVER"), QString());
    dialog.show();
    // A failed load delivers a non-null result list too, so the same wait serves both outcomes and
    // ErrorMessage tells them apart.
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultList() != nullptr; }));
    EXPECT_FALSE(dialog.ErrorMessage().isEmpty());
    EXPECT_EQ(dialog.List()->model()->rowCount(), 0);
    // After a failure the count label is blank and does not read as zero events, which would look
    // like a successful search that found nothing.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblEventCount"))->text(), QString());
}

// Checks the preset ranges against a fixed moment, so the outcome does not depend on the day the
// test runs. Periods still running end at now; finished ones end at the midnight that begins the
// next period. Weeks start on Monday: from Wednesday the 13th, this week begins on the 11th and
// last week runs from the 4th to the 11th.
TEST(EventLogDialog, PeriodPresets)
{
    // Wednesday 2024-03-13 15:30.
    const TDateTime now = QDateTimeToDateTime(QDateTime(QDate(2024, 3, 13), QTime(15, 30)));
    const auto day = [](int month, int d)
    { return QDateTimeToDateTime(QDateTime(QDate(2024, month, d), QTime(0, 0))); };
    struct TCase
    {
        int Index;
        TDateTime From;
        TDateTime To;
    } const cases[] = {
        {TDlgEventLog::pToday, day(3, 13), now},    {TDlgEventLog::pYesterday, day(3, 12), day(3, 13)},
        {TDlgEventLog::pThisWeek, day(3, 11), now}, {TDlgEventLog::pLastWeek, day(3, 4), day(3, 11)},
        {TDlgEventLog::pThisMonth, day(3, 1), now}, {TDlgEventLog::pLastMonth, day(2, 1), day(3, 1)},
    };
    for (const TCase& c : cases)
    {
        TDateTime from = 0;
        TDateTime to = 0;
        ASSERT_TRUE(TDlgEventLog::PeriodRange(c.Index, now, from, to));
        EXPECT_DOUBLE_EQ(from, c.From) << c.Index;
        EXPECT_DOUBLE_EQ(to, c.To) << c.Index;
    }
    TDateTime from = 0;
    TDateTime to = 0;
    ASSERT_TRUE(TDlgEventLog::PeriodRange(TDlgEventLog::pLastHour, now, from, to));
    // A TDateTime counts days, so the difference times 24 * 60 gives minutes. An hour is 1/24 of a
    // day, which has no exact binary form, hence the tolerance.
    EXPECT_NEAR((to - from) * 24 * 60, 60.0, 1e-6);
    // The custom entry has no range of its own, and false tells the caller to leave the chosen
    // dates alone.
    EXPECT_FALSE(TDlgEventLog::PeriodRange(TDlgEventLog::pCustom, now, from, to));
}

// Failed logons carry whatever an attacker typed: the list shows it as text and the CSV export
// neutralises the cells a spreadsheet would run as a formula.
TEST(FailedLogonsDialog, ListsAttemptsWithReasonsAndNeutralisesFormulaCells)
{
    TEventLogFarm farm;
    const uint64_t now = farm.Now();
    std::vector<platform::sim::SimEvent> events;
    events.reserve(5);
    // The first four names begin with =, +, - and @, the characters that make a spreadsheet read a
    // cell as a formula; the last carries markup instead.
    const std::u16string names[] = {u"=HYPERLINK(\"http://x\")", u"+cmd", u"-2+3", u"@SUM(A1)",
                                    u"</script><script>alert(1)</script>"};
    // Event i lies 5 - i minutes back, so the last name is the newest. With newest first, row 0
    // shows the script text and row 1 shows @SUM(A1).
    for (int i = 0; i < 5; ++i)
        events.push_back(platform::sim::SimEvent::FailedLogon(now - uint64_t(5 - i) * MinuteTicks, u"", names[i],
                                                              u"203.0.113.9", 0xC000006D, 0xC000006A));
    farm.Store().AppendMany(platform::sim::SimEventChannel::Security, std::move(events));

    TDlgFailedLogons dialog(nullptr, QStringLiteral("RDSH01"), QString());
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultList() != nullptr; }));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Failed logons - RDSH01"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblEventCount"))->text(), QStringLiteral("(5 events)"));
    TListTree* list = dialog.List();
    ASSERT_EQ(list->model()->rowCount(), 5);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Logon failed"));
    // The reason column joins the texts of the status and the sub-status with a space, in that
    // order.
    EXPECT_EQ(list->model()->index(0, 4).data().toString(),
              FailureReasonText(0xC000006D) + u' ' + FailureReasonText(0xC000006A));

    // The list keeps the name exactly as logged; the apostrophe in front of it is added only on
    // the way into the CSV.
    EXPECT_EQ(list->model()->index(1, 2).data().toString(), QStringLiteral("@SUM(A1)"));
    const QString csv = QString::fromUtf8(TreeToCsv(list));
    EXPECT_TRUE(csv.contains(QStringLiteral("\"'@SUM(A1)\""))) << csv.toStdString();
    EXPECT_TRUE(csv.startsWith(QStringLiteral("\"Event\",\"Time Created\",\"User\",\"Address\",\"Failure Reason\"")));
    // Drops the header line and splits the rest at every comma. This is no real CSV parser: a
    // quoted cell with a comma inside falls into pieces, and each piece is then held to the same
    // rule.
    for (const QString& cell : csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1).join(u',').split(u','))
    {
        // Removes the opening quote, since a spreadsheet judges a cell by the first character
        // after it.
        const QString text = cell.startsWith(u'"') ? cell.mid(1) : cell;
        EXPECT_FALSE(text.startsWith(u'=') || text.startsWith(u'+') || text.startsWith(u'-') || text.startsWith(u'@'))
            << cell.toStdString();
    }

    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!dir.isEmpty())
    {
        ASSERT_TRUE(dialog.grab().save(QDir(dir).filePath(QStringLiteral("failed-logons.png"))));
    }
}

// A stored layout opens as it was stored: a column the user narrowed stays narrow in the next dialog, though its
// cells are cut there and the table has room to spare.
TEST(FailedLogonsDialog, StoredColumnsKeepTheWidthsTheUserLeft)
{
    QTemporaryDir folder;
    // Points the settings at a file in the temporary folder, so the layout survives from the first
    // dialog to the second without touching the real settings of whoever runs the test.
    SettingsManager().Initialize(std::make_shared<TIniSettingsStorage>(folder.filePath(QStringLiteral("options.ini"))));
    // Releases the settings manager even when an ASSERT leaves the test early. Its place matters:
    // locals are destroyed in reverse order, so the dialogs go first and can still store their
    // layout, and the folder goes last.
    struct TReleaseSettings
    {
        ~TReleaseSettings() { TSettingsManager::ReleaseInstance(); }
    } releaseSettings;
    TEventLogFarm farm;
    std::vector<platform::sim::SimEvent> events;
    for (int i = 0; i < 3; ++i)
        events.push_back(platform::sim::SimEvent::FailedLogon(farm.Now() - uint64_t(3 - i) * MinuteTicks, u"",
                                                              u"administrator", u"198.51.100.7", 0xC000006A, 0));
    farm.Store().AppendMany(platform::sim::SimEventChannel::Security, std::move(events));
    const auto open = [](TDlgFailedLogons& dialog)
    {
        // The wide window leaves spare room, so a column that stays narrow does so because of its
        // stored width and not for lack of space.
        dialog.resize(1500, 550);
        dialog.show();
        return WaitFor([&] { return dialog.ResultList() != nullptr && !dialog.IsLoading(); });
    };
    int narrowed = 0;
    {
        TDlgFailedLogons first(nullptr, QStringLiteral("RDSH01"), QString());
        ASSERT_TRUE(open(first));
        TListTree* list = first.List();
        ASSERT_EQ(list->model()->rowCount(), 3);
        // Four above the minimum keeps the width clear of the lower limit, so the value compared
        // at the end is a chosen one and not a clamped one.
        narrowed = list->Header()->MinWidth(0) + 4;
        // Makes sure the cells really are cut at this width; otherwise an automatic fit could give
        // a similar result and the test would prove little. The cast is needed because QTreeView
        // redeclares sizeHintForColumn as protected, while the base class offers it publicly.
        ASSERT_LT(narrowed, static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(0));
        list->Header()->SetWidth(0, narrowed);
    } // stored as the user left it
    // The first dialog has been destroyed by now, which is when its column widths were stored;
    // this one has to start from them.
    TDlgFailedLogons dialog(nullptr, QStringLiteral("RDSH01"), QString());
    ASSERT_TRUE(open(dialog));
    ASSERT_EQ(dialog.List()->model()->rowCount(), 3);
    EXPECT_EQ(dialog.List()->Header()->Width(0), narrowed);
}

// One attempt is counted in the singular.
TEST(FailedLogonsDialog, OneEventIsCountedInTheSingular)
{
    TEventLogFarm farm;
    std::vector<platform::sim::SimEvent> events;
    events.push_back(platform::sim::SimEvent::FailedLogon(farm.Now() - MinuteTicks, u"", u"bob", u"198.51.100.7",
                                                          0xC000006D, 0xC000006A));
    farm.Store().AppendMany(platform::sim::SimEventChannel::Security, std::move(events));
    TDlgFailedLogons dialog(nullptr, QStringLiteral("RDSH01"), QString());
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultList() != nullptr; }));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblEventCount"))->text(), QStringLiteral("(1 event)"));
}

// "Report..." runs the options and save dialogs and writes the report from the shipped template:
// the attacker's names appear only as text, and the chart data cannot end its script element.
TEST(FailedLogonsDialog, ReportWritesTheShippedTemplateWithEscapedNames)
{
    TEventLogFarm farm;
    const uint64_t now = farm.Now();
    std::vector<platform::sim::SimEvent> events;
    events.push_back(platform::sim::SimEvent::FailedLogon(now - MinuteTicks, u"", u"</script><script>alert(1)</script>",
                                                          u"198.51.100.7", 0xC000006D, 0xC000006A));
    // This name brings both kinds of quote and a tag, so the escaping of ', \", < and > can be
    // read off one string.
    events.push_back(platform::sim::SimEvent::FailedLogon(now - 2 * MinuteTicks, u"", u"o'neil\"<b>", u"198.51.100.7",
                                                          0xC000006D, 0xC000006A));
    farm.Store().AppendMany(platform::sim::SimEventChannel::Security, std::move(events));
    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("report.html"));

    TDlgFailedLogons dialog(nullptr, QStringLiteral("RDSH01"), QString());
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.ResultList() != nullptr; }));
    ASSERT_EQ(dialog.ResultList()->Count(), 2);

    // Supplies the answer for the save dialog, accepted with the output path, so no file dialog
    // has to be operated by hand.
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{output};
    prompts.Answer(chosen);
    // Queued before the trigger because the options form is modal and blocks inside trigger(). The
    // timer fires in the form's own event loop and accepts it; if another widget or none is
    // active, the cast gives null and nothing happens.
    QTimer::singleShot(0, &dialog,
                       []
                       {
                           if (auto* options =
                                   qobject_cast<TReportExportOptionsForm*>(QApplication::activeModalWidget()))
                               options->accept();
                       });
    dialog.findChild<QAction*>(QStringLiteral("actExportHTML"))->trigger();
    // The file can be checked straight away, because trigger() returns only after both dialogs are
    // done and the report is written.
    ASSERT_TRUE(QFile::exists(output));
    const QString html = ReadTemplateFile(output);
    // The first user name contains a closing script tag of its own, so one unescaped copy would
    // push this count above two.
    EXPECT_EQ(html.count(QStringLiteral("</script>")), 2) << "the data element and the drawing script";
    EXPECT_EQ(html.count(QStringLiteral("<script")), 2);
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("o&#39;neil&quot;&lt;b&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)")));
    // A leftover {{ would mean a placeholder or section tag of the template that the exporter did
    // not fill in.
    EXPECT_FALSE(html.contains(QStringLiteral("{{")));
}

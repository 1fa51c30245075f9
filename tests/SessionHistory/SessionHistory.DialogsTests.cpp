/*
 * Drives the session history dialog against a simulated event log, from loading to sorting,
 * filtering, copying and export. AddSessions fills the farm's log, the dialog reads it on a
 * worker, and WaitFor turns the event loop until the result has arrived. Sessions() stays null
 * until a load has delivered its list, so the tests use it as the sign of completion. A gate in
 * the log's render callback holds the worker, which lets the tests cancel or close in the middle
 * of a load. Dialog boxes get their answers before the click that opens them.
 */
#include "Common.Report.Export.h"
#include "Common.Report.ExportOptions.h"
#include "Common.WorkerPools.h"
#include "EventLog/EventLog.TestFarm.h"
#include "SessionHistory.Dialogs.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "Tree.ListTree.h"
#include "Tree.Utils.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace SessionHistoryDialogTests
{
using namespace EventLogTests;

// Turns the event loop until the predicate holds or the time is up. Blocking instead would keep
// the worker's result from reaching the dialog, which lives on this thread. The predicate is asked
// once more at the end, so a success in the last round still counts.
template <typename Predicate> bool WaitFor(Predicate done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Stops the worker inside the log's render call until Release. Entered tells the test that the
// worker has got there, so what follows surely happens during a load.
struct TRenderGate : TestSupport::THoldGate
{
    void Install(TRecordingEventLog& log)
    {
        // The callback keeps a plain pointer to this gate, so the gate must outlive the last
        // render of the log.
        log.OnRender = [this](int) { Pass(); };
    }
};

// Sessions of several users: each logs on, some disconnect and reconnect, most log off; minutes apart
// over the last hours before the farm's now.
void AddSessions(TEventLogFarm& farm, int count)
{
    const char16_t* users[] = {u"CORP\\carol", u"CORP\\alice", u"CORP\\bob", u"CORP\\dave", u"CORP\\admin"};
    const char16_t* addresses[] = {u"10.0.0.7", u"10.0.0.8", u"10.0.1.20"};
    std::vector<platform::sim::SimEvent> events;
    events.reserve(size_t(count) * 4);
    // The last logon lies 63 minutes before now for every count above 0, and the longest session
    // lasts 49 minutes. So no event falls into the future.
    const uint64_t start = farm.Now() - uint64_t(count) * 3 * MinuteTicks - 60 * MinuteTicks;
    for (int i = 0; i < count; ++i)
    {
        const uint64_t logon = start + uint64_t(i) * 3 * MinuteTicks;
        // A session number of its own for each logon keeps two sessions of one user from being
        // joined. The count passed in is therefore the number of sessions to expect.
        const uint32_t id = uint32_t(2 + i);
        const char16_t* user = users[i % 5];
        const char16_t* address = addresses[i % 3];
        using platform::sim::SimEvent;
        events.push_back(SimEvent::SessionEvent(21, logon, user, id, address));
        // The disconnect at 5 and the reconnect at 9 minutes both come before the earliest
        // possible logoff at 10.
        if (i % 4 == 1)
        {
            events.push_back(SimEvent::SessionEvent(24, logon + 5 * MinuteTicks, user, id, address));
            events.push_back(SimEvent::SessionEvent(25, logon + 9 * MinuteTicks, user, id, address));
        }
        // Numbers 3, 10, 17 and so on get no logoff and stay open. With 10 sessions that is one of
        // them.
        if (i % 7 != 3)
            events.push_back(
                SimEvent::SessionEvent(23, logon + uint64_t(10 + i % 40) * MinuteTicks, user, id, address));
    }
    farm.Store().AppendMany(platform::sim::SimEventChannel::LocalSessionManager, std::move(events));
}

QStringList Column(const TListTree* tree, int column)
{
    QStringList texts;
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        texts.append(tree->model()->index(row, column).data().toString());
    return texts;
}

// The text beside the list that counts the sessions. It is empty when there is nothing to count.
QString Label(const QDialog& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("lblSessionCount"))->text();
}

// Call this before the click that opens the options. The click does not return while the modal
// form is up, so the timer has to be waiting already, and it fires inside the form's own event
// loop. If another window is active then, the cast gives null and nothing is accepted.
void AcceptExportOptionsSoon(QObject* context)
{
    QTimer::singleShot(0, context,
                       []
                       {
                           if (auto* options =
                                   qobject_cast<TReportExportOptionsForm*>(QApplication::activeModalWidget()))
                               options->accept();
                       });
}

// The inline charts of a report drawn one under the other, for looking at them.
QImage RenderCharts(const QString& html)
{
    // The lazy match ends at the nearest closing tag, so neighbouring charts are not taken as one.
    // The dot must match line breaks as well, since a chart may span lines.
    static const QRegularExpression svgs(QStringLiteral("<svg.*?</svg>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QList<QByteArray> charts;
    for (auto it = svgs.globalMatch(html); it.hasNext();)
        charts.append(it.next().captured(0).toUtf8());
    QImage image(760, 1500, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int y = 10;
    for (const QByteArray& svg : charts)
    {
        QSvgRenderer renderer(svg);
        const QSizeF size = renderer.viewBoxF().size();
        // Charts wider than 720 are shrunk to fit the image, smaller ones keep their size. A chart
        // without a valid width would otherwise cause a division by zero.
        const double scale = size.width() > 0 ? std::min(1.0, 720.0 / size.width()) : 1.0;
        renderer.render(&painter, QRectF(20, y, size.width() * scale, size.height() * scale));
        y += int(size.height() * scale) + 12;
    }
    return image;
}

TEST(SessionHistoryFilter, SubstringsMasksAndInvalidMasks)
{
    // A filter without * or ? is searched anywhere in the name, ignoring case, and brackets in it
    // are plain text: "[a-c]arl" does not match "carl". With * or ? the mask must cover the whole
    // name, so "adm*" rejects "sysadmin", and brackets become sets, with ! to exclude. A bracket
    // left open turns the mask back into plain text: "*[b" is found in "a*[b" but not in "ab".
    struct
    {
        const char* User;
        const char* Filter;
        bool Match;
    } const cases[] = {
        {"Administrator", "adm", true}, {"ADMIN2", "adm", true},
        {"sysadmin", "adm", true},      {"Administrator", "adm*", true},
        {"sysadmin", "adm*", false},    {"bob", "b?b", true},
        {"bobby", "b?b", false},        {"CORP\\ann", "*\\a*", true},
        {"carl", "[a-c]arl*", true},    {"earl", "[a-c]arl*", false},
        {"x[ab", "x[ab", true},         {"anything", "", true},
        {"earl", "[!a-c]arl*", true},   {"carl", "[a-c]arl", false},
        {"a*[b", "*[b", true},          {"ab", "*[b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesUserFilter(QString::fromLatin1(c.User), QString::fromLatin1(c.Filter)), c.Match)
            << c.User << " / " << c.Filter;
}

TEST(SessionHistoryDialog, LoadsSortsFiltersCopiesAndWritesTheReport)
{
    TEventLogFarm farm;
    AddSessions(farm, 10);
    TDlgSessionHistory dialog(nullptr, QStringLiteral("RDSH01"), QString());
    dialog.ApplyCaption();
    dialog.show();
    // The list appears when the load is over, whether it worked or not, so the error text is
    // checked separately.
    ASSERT_TRUE(WaitFor([&] { return dialog.Sessions() != nullptr; }));
    EXPECT_EQ(dialog.ErrorMessage(), QString());
    ASSERT_EQ(dialog.Sessions()->Count(), 10);
    EXPECT_EQ(Label(dialog), QStringLiteral("(10 sessions, 5 users)"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Session history - RDSH01"));
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("cmbPeriod"))->currentIndex(), 4);
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("btnExportHTML"))->isEnabled());

    TListTree* tree = dialog.Tree();
    // Newest first: the list starts sorted by logon time, descending.
    EXPECT_EQ(tree->Header()->SortColumn(), 3);
    EXPECT_EQ(tree->Header()->SortDirection(), Qt::DescendingOrder);
    // The view shows a sorted model, so a row is mapped back to the source before its record is
    // read. The values themselves are compared, because the displayed texts need not sort like
    // times.
    std::vector<double> logons;
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        logons.push_back(tree->Model()
                             ->NodeFromIndex(tree->ToSource(tree->model()->index(row, 0)))
                             ->DataAs<TSessionRecord>()
                             ->LogonTime);
    // Running backwards over the values turns the check for ascending order into one for
    // descending order.
    EXPECT_TRUE(std::is_sorted(logons.rbegin(), logons.rend()));

    // "Duration" twice: ascending, then descending.
    tree->header()->setSortIndicator(5, Qt::AscendingOrder);
    // Reads the durations in the order shown now, so it has to be called again after each change
    // of the sorting.
    const auto durations = [&]
    {
        std::vector<double> values;
        for (int row = 0; row < tree->model()->rowCount(); ++row)
            values.push_back(tree->Model()
                                 ->NodeFromIndex(tree->ToSource(tree->model()->index(row, 0)))
                                 ->DataAs<TSessionRecord>()
                                 ->Duration);
        return values;
    };
    std::vector<double> values = durations();
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    tree->header()->setSortIndicator(5, Qt::DescendingOrder);
    values = durations();
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));

    // The filter is applied locally: 2 of 10 sessions are carol's.
    auto* filter = dialog.findChild<QLineEdit*>(QStringLiteral("edtUserFilter"));
    filter->setText(QStringLiteral("carol"));
    // Return applies the text to the list without a new load.
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(tree->model()->rowCount(), 2);
    EXPECT_EQ(Label(dialog), QStringLiteral("(2 of 10 sessions)"));
    // These are positions in the loaded list, not rows of the view. The users repeat every five
    // sessions, so carol, the first of them, has 0 and 5.
    EXPECT_EQ(dialog.VisibleIndices(), (std::vector<int32_t>{0, 5}));
    filter->setText(QStringLiteral("nobody"));
    QTest::keyClick(filter, Qt::Key_Return);
    // With no row left the label is empty, instead of saying "0 of 10".
    EXPECT_EQ(Label(dialog), QString());
    filter->clear();
    QTest::keyClick(filter, Qt::Key_Return);
    ASSERT_EQ(tree->model()->rowCount(), 10);

    dialog.findChild<QAction*>(QStringLiteral("miCopyAll"))->trigger();
    // Ten rows give ten lines, so the copied text has no header line. The CSV text checked next
    // does start with one.
    EXPECT_EQ(QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts).size(), 10);
    EXPECT_TRUE(TreeToCsv(tree).startsWith("\"User\",\"State\",\"Session ID\",\"Logon time\""));

    QTemporaryDir folder;
    const QString output = folder.filePath(QStringLiteral("report.html"));
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{output};
    // The answer for the file prompt must be queued before the click, since the export asks for
    // the file while the click is still running.
    prompts.Answer(chosen);
    filter->setText(QStringLiteral("carol"));
    QTest::keyClick(filter, Qt::Key_Return);
    // The filter is set again first, so that the export runs with two rows visible out of ten
    // loaded.
    AcceptExportOptionsSoon(&dialog);
    dialog.findChild<QPushButton*>(QStringLiteral("btnExportHTML"))->click();
    ASSERT_TRUE(QFile::exists(output));
    const QString html = ReadTemplateFile(output);
    // A "{{" left in the page would be a template placeholder that got no value.
    EXPECT_FALSE(html.contains(QStringLiteral("{{")));
    EXPECT_EQ(html.count(QStringLiteral("<svg")), 8);
    EXPECT_EQ(html.count(QStringLiteral("<span class=\"state-")), 2) << "the filtered details table";
    // The filter narrows the details table but not the summary, which still counts all ten
    // sessions.
    EXPECT_TRUE(html.contains(QStringLiteral(">10</div><div class=\"k\">Sessions<")));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblNotice"))->text(),
              QStringLiteral("Report saved to ") + QDir::toNativeSeparators(output));

    // Pictures are written just when the environment variable names a folder. Otherwise this part
    // is skipped and the test ends here.
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOTS");
    if (!dir.isEmpty())
    {
        filter->clear();
        QTest::keyClick(filter, Qt::Key_Return);
        ASSERT_TRUE(dialog.grab().save(QDir(dir).filePath(QStringLiteral("session-history.png"))));
        ASSERT_TRUE(RenderCharts(html).save(QDir(dir).filePath(QStringLiteral("session-history-charts.png"))));
    }
}

TEST(SessionHistoryDialog, OpenedForAUserLoadsOnlyThatUser)
{
    TEventLogFarm farm;
    AddSessions(farm, 10);
    TDlgSessionHistory dialog(nullptr, QStringLiteral("RDSH01"), QStringLiteral("CORP\\bob"));
    dialog.ApplyCaption();
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.Sessions() != nullptr; }));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Session history - CORP\\bob@RDSH01"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("edtUserFilter"))->text(), QStringLiteral("CORP\\bob"));
    // bob is third of the five users, so he has sessions 2 and 7 of the ten. The label counts the
    // two that were loaded, not two out of ten, because the others were not kept.
    ASSERT_EQ(dialog.Sessions()->Count(), 2);
    EXPECT_EQ(Label(dialog), QStringLiteral("(2 sessions, 1 users)"));
}

TEST(SessionHistoryDialog, CustomPeriodAndReversedDates)
{
    TEventLogFarm farm;
    AddSessions(farm, 4);
    TDlgSessionHistory dialog(nullptr, QStringLiteral("RDSH01"), QString());
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.Sessions() != nullptr; }));
    // The number of log queries after the first load. Later differences show whether an action has
    // read the log again.
    const int queries = farm.Log().Queries;

    auto* period = dialog.findChild<QComboBox*>(QStringLiteral("cmbPeriod"));
    auto* from = dialog.findChild<QDateTimeEdit*>(QStringLiteral("dtpFrom"));
    auto* to = dialog.findChild<QDateTimeEdit*>(QStringLiteral("dtpTo"));
    const QDateTime before = from->dateTime();
    period->setCurrentIndex(0); // "Custom": neither the dates nor a load change
    EXPECT_EQ(from->dateTime(), before);
    EXPECT_FALSE(dialog.IsLoading());
    // Choosing the preset starts a load. The date edit right after it moves the period to "Custom"
    // while that load may still run, and the count below shows that no second query followed.
    period->setCurrentIndex(4);
    from->setDateTime(before.addSecs(-3600)); // a date edit switches to "Custom" without loading
    EXPECT_EQ(period->currentIndex(), 0);
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsLoading() && dialog.Sessions() != nullptr; }));
    const int afterPreset = farm.Log().Queries;
    EXPECT_EQ(afterPreset, queries + 1) << "choosing the preset loads once";

    // Puts the start one day after the end, which the fetch has to refuse.
    from->setDateTime(to->dateTime().addDays(1));
    TestSupport::TScriptedPrompts prompts;
    // The warning is modal and would stop the test at the click, so its answer is queued first.
    prompts.Answer(mrOk);
    dialog.findChild<QPushButton*>(QStringLiteral("btnFetch"))->click();
    ASSERT_EQ(prompts.Requests().size(), 1);
    EXPECT_EQ(prompts.Requests()[0].Text, QStringLiteral("The start date must be before the end date"));
    EXPECT_FALSE(dialog.IsLoading());
    // The refusal comes before the log is asked: the query count is unchanged, and the four rows
    // of the last load stay in the list.
    EXPECT_EQ(farm.Log().Queries, afterPreset);
    EXPECT_EQ(dialog.Tree()->model()->rowCount(), 4);
}

TEST(SessionHistoryDialog, CancelReturnsAtOnceAndTheLateResultNeverShows)
{
    TEventLogFarm farm;
    AddSessions(farm, 20);
    TRenderGate gate;
    gate.Install(farm.Log());
    TDlgSessionHistory dialog(nullptr, QStringLiteral("RDSH01"), QString());
    dialog.show();
    // From here on the worker is held in the middle of its read.
    ASSERT_TRUE(WaitFor([&] { return gate.Entered.load(); }));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("btnFetch"))->isEnabled());
    // The gate is still closed, so the checks below prove that the dialog does not wait for the
    // worker. The button changes from "Cancel" to "Close" and fetching is possible again, while
    // the exports stay off because nothing was loaded.
    cancel->click();
    EXPECT_EQ(cancel->text(), QStringLiteral("Close"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("btnFetch"))->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("btnExport"))->isEnabled());

    // Fetch while the cancelled read still ends neither closes the dialog nor starts a second load.
    dialog.findChild<QPushButton*>(QStringLiteral("btnFetch"))->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(cancel->text(), QStringLiteral("Close"));

    // Lets the cancelled read run to its end. The dialog counts as loading until then.
    gate.Release();
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsLoading(); }));
    // Gives results still waiting in the event queue the chance to arrive. Without these rounds a
    // late list could be missed by the checks below.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(dialog.Sessions(), nullptr);
    EXPECT_EQ(dialog.Tree()->model()->rowCount(), 0);
    EXPECT_EQ(Label(dialog), QString());
}

TEST(SessionHistoryDialog, ClosingDuringALoadLeavesNothingBehind)
{
    TEventLogFarm farm;
    AddSessions(farm, 20);
    TRenderGate gate;
    gate.Install(farm.Log());
    TestSupport::TLogCapture log;
    // Held by pointer so that the test can destroy the dialog while its worker is still reading.
    auto dialog = std::make_unique<TDlgSessionHistory>(nullptr, QStringLiteral("RDSH01"), QString());
    // Becomes null by itself when the dialog is destroyed, which makes the end of the object
    // visible to the test.
    const QPointer<TDlgSessionHistory> watch = dialog.get();
    dialog->show();
    ASSERT_TRUE(WaitFor([&] { return gate.Entered.load(); }));
    // The worker is still held at the gate, so the destructor must return without waiting for it.
    dialog.reset();
    EXPECT_TRUE(watch.isNull());
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TDlgSessionHistory*>(widget), nullptr) << "the dialog is gone at once";

    // The worker sees the close as a cancellation, drops what it read and reports nothing else.
    gate.Release();
    // The worker has to end before its log lines are checked. Whatever it queued for the dialog
    // that is gone is then delivered by the rounds below and must do no harm.
    EXPECT_TRUE(ActionPool().waitForDone(10000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const QStringList lines = log.Finish();
    // Exactly one start line and one cancel line are expected, so a load that is started or
    // reported twice fails as well.
    EXPECT_EQ(lines.filter(QStringLiteral("Loading session history from RDSH01")).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Session history loading cancelled")).size(), 1)
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("retrieval failed")).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Couldn't load")).isEmpty()) << lines.join(u'\n').toStdString();
}

TEST(SessionHistoryDialog, AFailedLoadShowsTheErrorAndKeepsExportsOff)
{
    TEventLogFarm farm;
    TDlgSessionHistory dialog(nullptr, QStringLiteral("NOSUCHSERVER"), QString());
    dialog.show();
    // A failed load also delivers a list, an empty one. Waiting for it works here just as after a
    // success, and the error text tells the two apart.
    ASSERT_TRUE(WaitFor([&] { return dialog.Sessions() != nullptr; }));
    EXPECT_FALSE(dialog.ErrorMessage().isEmpty());
    EXPECT_EQ(dialog.Sessions()->Count(), 0);
    EXPECT_EQ(Label(dialog), QString());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("btnExport"))->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("btnExportHTML"))->isEnabled());
}

TEST(SessionHistoryDialog, LoadsTheFarmsScaleInTheBackground)
{
    TEventLogFarm farm;
    AddSessions(farm, 8000); // about 20,000 events in the log
    TDlgSessionHistory dialog(nullptr, QStringLiteral("RDSH01"), QString());
    int ticks = 0;
    QTimer ticker;
    // Counts how often the event loop gets to run. If the load blocked this thread, the ticker
    // could not fire.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    // The dialog is not shown here; choosing another period starts the load by itself, as the next
    // check confirms.
    dialog.findChild<QComboBox*>(QStringLiteral("cmbPeriod"))->setCurrentIndex(10); // "Last 90 days"
    ASSERT_TRUE(dialog.IsLoading());
    // Allows two minutes instead of the usual 20 seconds because of the amount of data.
    ASSERT_TRUE(WaitFor([&] { return dialog.Sessions() != nullptr; }, 120000));
    // The event loop kept turning while the worker read and rebuilt.
    EXPECT_GT(ticks, 1);
    // The reader stops at its event limit; what it read is rebuilt and shown whole.
    const int32_t count = dialog.Sessions()->Count();
    // The exact number depends on where the reader stops, so just a lower bound is checked. The
    // rows and the label must then agree with the count that was really loaded.
    EXPECT_GT(count, 4000);
    EXPECT_EQ(dialog.Tree()->model()->rowCount(), count);
    EXPECT_EQ(Label(dialog), QStringLiteral("(%1 sessions, 5 users)").arg(count));
}
} // namespace SessionHistoryDialogTests

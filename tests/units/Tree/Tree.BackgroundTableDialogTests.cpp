// The base of the dialogs that read in the background, driven through a small dialog of its own: what
// the event, session and profile dialogs' own tests leave out (a read superseded by a newer one, a result
// freed when the dialog is closed under it, the busy display, failing cell texts and reports).
#include "Common.Exception.h"
#include "Common.Prompts.h"
#include "Common.Report.ExportOptions.h"
#include "Common.WorkerPools.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "Tree.BackgroundTableDialog.h"
#include "Tree.ListTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

namespace TreeBackgroundTableDialogTests
{
// What a read hands back; counts the copies alive so a dropped result can be seen freed.
struct TRows
{
    static inline std::atomic<int> Alive{0};
    explicit TRows(QStringList texts) : Texts(std::move(texts)) { ++Alive; }
    ~TRows() { --Alive; }
    TRows(const TRows&) = delete;
    TRows& operator=(const TRows&) = delete;
    QStringList Texts;
};

// Holds a read until released.
using TGate = TestSupport::THoldGate;

class TProbeDialog : public TBackgroundTableDialog
{
public:
    TProbeDialog() : TBackgroundTableDialog(nullptr, QStringLiteral("Probe"))
    {
        auto* layout = new QVBoxLayout(this);
        Indicator = new QProgressBar(this);
        Input = new QLineEdit(this);
        Count = new QLabel(QStringLiteral("(3 rows)"), this);
        auto* list = new TListTree(this);
        list->Header()->SetCount(1);
        Close = NewCloseButton(this);
        for (QWidget* w : std::initializer_list<QWidget*>{Indicator, Input, Count, list, Close})
            layout->addWidget(w);
        SetBusyParts(Indicator, Close, Count, {Input});
        SetTable(list);
        SetPopup(new QMenu(this), false);
        SetBusy(false);
    }
    // Reads the texts on the pool, after the gate when one is given; a text "!" makes the read fail.
    void Read(const QStringList& texts, TGate* gate = nullptr)
    {
        SetBusy(true);
        RunRead(
            NewReadToken(),
            [texts, gate]
            {
                if (gate)
                    gate->Pass();
                if (texts.contains(QStringLiteral("!")))
                    throw Exception(QStringLiteral("Access is denied"));
                return std::make_shared<TRows>(texts);
            },
            [this](std::optional<std::shared_ptr<TRows>> rows, const QString& error)
            {
                ++Completions;
                FError = error;
                FRows = rows ? *rows : nullptr;
                std::vector<void*> data;
                if (FRows)
                    for (QString& text : FRows->Texts)
                        data.push_back(&text);
                FillRows(data);
                SetBusy(false);
            });
    }
    void Report(const QString& templates, const std::function<void(const TReportExportResult&)>& write)
    {
        RunReportExport({}, templates, QStringLiteral("ProbeReport"), QStringLiteral("probe.html"), write);
    }
    TListTree* List() const { return Table(); }

    QProgressBar* Indicator;
    QLineEdit* Input;
    QLabel* Count;
    QPushButton* Close;
    int Completions = 0;
    std::shared_ptr<TRows> FRows;
    QString FError;

protected:
    void StartFirstRead() override {}
    QString CellText(const TTreeNode* node, int) const override
    {
        const QString& text = *node->DataAs<QString>();
        if (text == u"boom")
            throw std::runtime_error("no text");
        return text;
    }
    QString EmptyText() const override { return IsBusy() ? QStringLiteral("Reading...") : FError; }
};

bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 10000);
}

TEST(BackgroundTableDialog, BusyDisplayCancelAndANewerReadWins)
{
    TProbeDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.Close->text(), QStringLiteral("Close"));
    TGate gate;
    dialog.Read({QStringLiteral("old")}, &gate);
    ASSERT_TRUE(WaitFor([&] { return gate.Entered.load(); }));
    EXPECT_TRUE(dialog.IsBusy());
    EXPECT_TRUE(dialog.Indicator->isVisible());
    EXPECT_FALSE(dialog.Input->isEnabled());
    EXPECT_EQ(dialog.Count->text(), QString());
    EXPECT_EQ(dialog.Close->text(), QStringLiteral("Cancel"));

    // Escape cancels: idle at once, the dialog stays open, the read still ends in the background.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Indicator->isVisible());
    EXPECT_TRUE(dialog.Input->isEnabled());
    EXPECT_EQ(dialog.Close->text(), QStringLiteral("Close"));
    EXPECT_TRUE(dialog.IsLoading());

    // A newer read is the one shown, whichever ends first.
    TGate second;
    dialog.Read({QStringLiteral("new 1"), QStringLiteral("new 2")}, &second);
    ASSERT_TRUE(WaitFor([&] { return second.Held() == 1; }));
    gate.Release();
    ASSERT_TRUE(WaitFor([&] { return ActionPool().activeThreadCount() == 1; })); // only the held newer read
    QTest::qWait(20);
    EXPECT_EQ(dialog.Completions, 0);
    second.Release();
    ASSERT_TRUE(WaitFor([&] { return dialog.Completions == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsLoading(); }));
    QTest::qWait(20);
    EXPECT_EQ(dialog.Completions, 1);
    EXPECT_EQ(dialog.List()->model()->rowCount(), 2);
    EXPECT_EQ(TRows::Alive.load(), 1) << "the superseded result was freed";

    // Idle, Escape closes.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(BackgroundTableDialog, ClosingDuringAReadDropsAndFreesTheResult)
{
    const int aliveBefore = TRows::Alive.load();
    TGate gate;
    auto dialog = std::make_unique<TProbeDialog>();
    dialog->show();
    dialog->Read({QStringLiteral("a"), QStringLiteral("b")}, &gate);
    ASSERT_TRUE(WaitFor([&] { return gate.Entered.load(); }));
    dialog.reset();
    gate.Release();
    ASSERT_TRUE(ActionPool().waitForDone(10000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(TRows::Alive.load(), aliveBefore);
}

TEST(BackgroundTableDialog, FailuresOfReadsCellsAndReportsAreShown)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    TProbeDialog dialog;
    dialog.show();
    dialog.Read({QStringLiteral("!")});
    ASSERT_TRUE(WaitFor([&] { return dialog.Completions == 1; }));
    EXPECT_EQ(dialog.FError, QStringLiteral("Access is denied"));
    EXPECT_EQ(dialog.List()->model()->rowCount(), 0);
    EXPECT_FALSE(dialog.IsBusy());

    // A cell whose text fails is logged and left empty.
    dialog.Read({QStringLiteral("ok"), QStringLiteral("boom")});
    ASSERT_TRUE(WaitFor([&] { return dialog.Completions == 2; }));
    ASSERT_EQ(dialog.List()->model()->rowCount(), 2);
    QStringList cells;
    for (int row = 0; row < 2; ++row)
        cells << dialog.List()->model()->index(row, 0).data().toString();
    EXPECT_TRUE(cells.contains(QStringLiteral("ok")));
    EXPECT_TRUE(cells.contains(QString()));

    // A report whose writing fails, with an error not of the program's own kind, says why in an error box.
    QTemporaryDir folder;
    const QString templates = folder.filePath(QStringLiteral("templates"));
    QDir().mkpath(templates);
    QFile file(templates + QStringLiteral("/Default.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    TestSupport::TScriptedPrompts prompts;
    TPromptResult chosen;
    chosen.ModalResult = mrOk;
    chosen.Files = QStringList{folder.filePath(QStringLiteral("report.html"))};
    prompts.Answer(chosen);
    prompts.Answer(mrOk);
    QTimer::singleShot(0, &dialog,
                       []
                       {
                           if (auto* options =
                                   qobject_cast<TReportExportOptionsForm*>(QApplication::activeModalWidget()))
                               options->accept();
                       });
    dialog.Report(templates, [](const TReportExportResult&) { throw std::runtime_error("disk full"); });
    ASSERT_EQ(prompts.Requests().size(), 2);
    EXPECT_EQ(prompts.Requests()[1].Kind, TMessageKind::mkError);
    EXPECT_EQ(prompts.Requests()[1].Text, QStringLiteral("Couldn't export report: disk full"));
    EXPECT_FALSE(log.Finish().filter(QStringLiteral("Probe TreeGetText exception: no text")).isEmpty());
}
} // namespace TreeBackgroundTableDialogTests

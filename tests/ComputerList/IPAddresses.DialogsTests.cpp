/*
 * Checks how the local address range is found: each usable adapter address and its mask give a
 * range of hosts, and a dialog asks only when there are several to choose from. A fake host source
 * supplies the adapters, so the results do not depend on the machine running the tests. Tests that
 * expect the dialog set up its handler before the call, because the call does not return until the
 * dialog closes.
 */
#include <gtest/gtest.h>

#include "ComputerList.DialogTestSupport.h"
#include "IPAddresses.Dialogs.h"
#include "NetworkUtils.LocalHost.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QPushButton>

using namespace ComputerListDialogTestSupport;

// Reports whatever adapters the test has put in; the names stay empty because these tests look
// only at addresses.
class TRangeDialogFakeHost : public ILocalHostSource
{
public:
    QList<TAdapterAddress> Adapters;
    TLocalHostNames ReadNames() override { return {}; }
    QList<TAdapterAddress> ReadAdapterAddresses() override { return Adapters; }
};

class LocalIPRangeDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FHost = std::make_shared<TRangeDialogFakeHost>();
        // The source is global, so the one replaced here is kept and put back in TearDown;
        // otherwise later tests would go on reading the fake.
        FPrevious = SetLocalHostSource(FHost);
    }
    void TearDown() override { SetLocalHostSource(FPrevious); }

    void Describe(QList<TAdapterAddress> adapters)
    {
        // Change the adapters first, then invalidate: the local host information is cached, and
        // without the second step the next detection could still see the previous adapters.
        FHost->Adapters = std::move(adapters);
        InvalidateLocalHostInfo();
    }

    std::shared_ptr<TRangeDialogFakeHost> FHost;
    std::shared_ptr<ILocalHostSource> FPrevious;
};

namespace
{
const QList<TAdapterAddress> TwoAdapters = {
    {QStringLiteral("192.168.1.23"), QStringLiteral("255.255.255.0"), QStringLiteral("eth0")},
    {QStringLiteral("10.20.30.40"), QStringLiteral("255.255.240.0"), QStringLiteral("eth1")}};
} // namespace

TEST(IPRangeResult, TextsOnlyWhenBothEndsAreSet)
{
    // The ends are deliberately in descending order: ToString keeps them as given, while
    // ToFormattedString puts the lower one first.
    TIPRangeResult result{QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.2"), true};
    EXPECT_TRUE(result.IsValid());
    EXPECT_EQ(result.ToString(), QStringLiteral("10.0.0.9 - 10.0.0.2"));
    EXPECT_EQ(result.ToFormattedString(), QStringLiteral("10.0.0.2-10.0.0.9"));
    // With one end missing, both texts are empty instead of showing half a range.
    result.StopIP.clear();
    EXPECT_FALSE(result.IsValid());
    EXPECT_EQ(result.ToString(), QString());
    EXPECT_EQ(result.ToFormattedString(), QString());
    // Empty resets the result; it is not a query.
    result.Empty();
    EXPECT_TRUE(result.StartIP.isEmpty() && !result.Found);
}

TEST_F(LocalIPRangeDialog, OneAddressGivesItsHostRangeWithoutADialog)
{
    // The second adapter has no real address and is not counted, which leaves a single choice and
    // no reason to ask.
    Describe({{QStringLiteral("192.168.1.23"), QStringLiteral("255.255.255.0"), QStringLiteral("eth0")},
              {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0"), QStringLiteral("eth1")}});
    bool asked = false;
    // If a dialog does open, the timer fires inside its event loop and closes it, so the test
    // fails instead of hanging.
    QTimer::singleShot(0, qApp,
                       [&asked]
                       {
                           if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                           {
                               asked = true;
                               dialog->reject();
                           }
                       });
    const TIPRangeResult result = DetectLocalIPRange(false);
    // Lets the timer fire now if no dialog has run it. It refers to the local variable asked, so
    // it must not stay pending after the test returns.
    QApplication::processEvents();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(result.Found);
    EXPECT_EQ(result.StartIP, QStringLiteral("192.168.1.1"));
    EXPECT_EQ(result.StopIP, QStringLiteral("192.168.1.254"));
}

TEST_F(LocalIPRangeDialog, NoAddressIsNotFound)
{
    Describe({});
    EXPECT_FALSE(DetectLocalIPRange(false).Found);
}

TEST_F(LocalIPRangeDialog, OnlyFirstSkipsTheDialog)
{
    Describe(TwoAdapters);
    const TIPRangeResult result = DetectLocalIPRange(true);
    EXPECT_TRUE(result.Found);
    EXPECT_EQ(result.ToString(), QStringLiteral("192.168.1.1 - 192.168.1.254"));
}

TEST_F(LocalIPRangeDialog, SeveralAddressesAskTheUser)
{
    Describe(TwoAdapters);
    OnNextDialog(
        [](QDialog* dialog)
        {
            EXPECT_EQ(dialog->objectName(), QStringLiteral("dlgDetectLocalIPRange"));
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Local IP address"));
            auto* list = Child<QComboBox>(dialog, "cmbIPAddressIndex");
            ASSERT_TRUE(list);
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->itemText(0), QStringLiteral("192.168.1.23 (eth0)"));
            EXPECT_EQ(list->itemText(1), QStringLiteral("10.20.30.40 (eth1)"));
            EXPECT_EQ(list->currentIndex(), 0);
            list->setCurrentIndex(1);
            Child<QPushButton>(dialog, "btnOK")->click();
        });
    const TIPRangeResult result = DetectLocalIPRange(false);
    EXPECT_TRUE(result.Found);
    // The mask's third part is 240: 30 & 240 = 16, and the block reaches up to 16 + 15 = 31.
    // Without its first and last address it runs from 16.1 to 31.254.
    EXPECT_EQ(result.StartIP, QStringLiteral("10.20.16.1"));
    EXPECT_EQ(result.StopIP, QStringLiteral("10.20.31.254"));
}

TEST_F(LocalIPRangeDialog, CancelLeavesTheOutputsUntouched)
{
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    OnNextDialog([](QDialog* dialog) { Child<QPushButton>(dialog, "btnCancel")->click(); });
    // Two addresses on the same adapter are two options; the choice is per address, not per
    // adapter.
    QList<TIPAddressInfo> addresses = {
        {QStringLiteral("eth0"), QStringLiteral("192.168.1.23"), QStringLiteral("255.255.255.0"), 0},
        {QStringLiteral("eth0"), QStringLiteral("192.168.2.23"), QStringLiteral("255.255.255.0"), 0}};
    QString start = QStringLiteral("10.0.0.1");
    QString stop = QStringLiteral("10.0.0.9");
    EXPECT_FALSE(ShowDlgDetectLocalIPRange(addresses, start, stop));
    EXPECT_EQ(start, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(stop, QStringLiteral("10.0.0.9"));
    // An empty list returns false without opening a dialog, so the single handler set up above is
    // enough for both calls.
    EXPECT_FALSE(ShowDlgDetectLocalIPRange({}, start, stop));
    const QStringList lines = log.Finish();
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG IPAddresses Showing IP range selection dialog with 2 options")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DEBUG IPAddresses User cancelled IP range selection dialog")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("DEBUG IPAddresses ShowDlgDetectLocalIPRange called with empty address list")));
}

TEST_F(LocalIPRangeDialog, UnusableSelectionIsNotFound)
{
    OnNextDialog([](QDialog* dialog) { Child<QPushButton>(dialog, "btnOK")->click(); });
    QString start;
    QString stop;
    // Confirming is not enough: no range can be worked out from the mask "bad", so the call
    // reports failure and both outputs stay empty.
    EXPECT_FALSE(ShowDlgDetectLocalIPRange({{QString(), QStringLiteral("192.168.1.23"), QStringLiteral("bad"), 0}},
                                           start, stop));
    EXPECT_TRUE(start.isEmpty() && stop.isEmpty());
}

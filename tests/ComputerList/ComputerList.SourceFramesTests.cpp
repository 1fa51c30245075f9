// The option frames of the discovery sources, driven through their controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ComputerList.DialogTestSupport.h"
#include "ComputerList.Sources.HyperV.Frame.h"
#include "ComputerList.Sources.HyperV.h"
#include "ComputerList.Sources.IPRange.Frame.h"
#include "ComputerList.Sources.IPRange.h"
#include "ComputerList.Sources.Network.Frame.h"
#include "ComputerList.Sources.Network.h"
#include "ComputerList.Sources.RDS.Frame.h"
#include "ComputerList.Sources.RDS.h"
#include "ComputerList.Sources.SCCM.Frame.h"
#include "ComputerList.Sources.SCCM.h"
#include "ComputerList.Sources.WSUS.Frame.h"
#include "ComputerList.Sources.WSUS.h"
#include "TestSupport.h"

using ComputerListDialogTestSupport::Child;

TEST(ComputerListSourceFrames, NetworkTypesFollowTheRadioButtonsAndCheckBoxes)
{
    TNetworkSourceFrame frame;
    auto* only = Child<QRadioButton>(&frame, "rbOnlyTypes");
    auto* dcs = Child<QCheckBox>(&frame, "chkDomainControllers");
    EXPECT_FALSE(dcs->isEnabled());
    TComputerSourceNetwork source;
    // The source starts with an empty set, so the All() expected below can only have been put
    // there by the frame.
    source.SetServerTypes({});
    frame.ApplyToSource(source);
    EXPECT_EQ(source.ServerTypes(), TNetworkServerTypes::All());

    QTest::mouseClick(only, Qt::LeftButton);
    EXPECT_TRUE(dcs->isEnabled());
    for (const char* name : {"chkServers", "chkTerminalServers", "chkSQLServers", "chkWorkstations"})
        Child<QCheckBox>(&frame, name)->setChecked(false);
    frame.ApplyToSource(source);
    // One box can stand for more than one type. With the other four cleared, only the domain
    // controller box is left; it was checked from the start and yields both nstDomainController
    // and nstBackupDC.
    EXPECT_EQ(source.ServerTypes(),
              TNetworkServerTypes({TNetworkServerType::nstDomainController, TNetworkServerType::nstBackupDC}));
    dcs->setChecked(false);
    frame.ApplyToSource(source);
    EXPECT_TRUE(source.ServerTypes().IsEmpty()); // the source lists every type for it

    // Going back to all types must disable the boxes again, not just leave them out of the result.
    QTest::mouseClick(Child<QRadioButton>(&frame, "rbAllTypes"), Qt::LeftButton);
    EXPECT_FALSE(dcs->isEnabled());
}

TEST(ComputerListSourceFrames, IPRangeMaskButtonsValidationAndOptions)
{
    TIPRangeSourceFrame frame;
    auto* start = Child<QLineEdit>(&frame, "edtStartIP");
    auto* stop = Child<QLineEdit>(&frame, "edtStopIP");
    auto* mask16 = Child<QPushButton>(&frame, "btnMask16");
    auto* mask24 = Child<QPushButton>(&frame, "btnMask24");

    QTest::mouseClick(mask24, Qt::LeftButton); // nothing to widen
    EXPECT_EQ(start->text(), QString());
    EXPECT_EQ(stop->text(), QString());
    start->setText(QStringLiteral("10.1.2.3"));
    QTest::mouseClick(mask24, Qt::LeftButton);
    EXPECT_EQ(start->text() + u' ' + stop->text(), QStringLiteral("10.1.2.1 10.1.2.254"));
    start->setText(QStringLiteral("10.1.2.3"));
    QTest::mouseClick(mask16, Qt::LeftButton);
    EXPECT_EQ(start->text() + u' ' + stop->text(), QStringLiteral("10.1.0.1 10.1.255.254"));

    const struct
    {
        const char *Start, *Stop;
        bool Valid;
    } cases[] = {{"10.0.0.1", "10.0.0.9", true}, {"10.0.0", "10.0.0.9", false},  {"10.0.0.1", "10.0.0.256", false},
                 {"", "10.0.0.9", false},        {"10.0.0.9", "10.0.0.1", true}, {"a.b.c.d", "10.0.0.1", false}};
    for (const auto& c : cases)
    {
        start->setText(QString::fromUtf8(c.Start));
        stop->setText(QString::fromUtf8(c.Stop));
        EXPECT_EQ(frame.Validate(), c.Valid) << c.Start << " - " << c.Stop;
    }

    // The mask matters only for grouping by subnet, so the combo box follows the radio buttons:
    // enabled at first, disabled for a single range.
    auto* mask = Child<QComboBox>(&frame, "cmbSubnetMask");
    EXPECT_TRUE(mask->isEnabled());
    Child<QRadioButton>(&frame, "rbSingleRange")->click();
    EXPECT_FALSE(mask->isEnabled());
    Child<QCheckBox>(&frame, "chkOnlyLive")->setChecked(false);
    TComputerSourceIPRange source;
    frame.ApplyToSource(source);
    EXPECT_EQ(source.StartIP(), QStringLiteral("a.b.c.d")); // as typed; the wizard does not start with it
    EXPECT_EQ(source.StopIP(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(source.GroupNaming(), TIPRangeGroupNaming::gnRange);
    EXPECT_FALSE(source.OnlyLive());
    EXPECT_TRUE(source.ResolveNames());

    Child<QRadioButton>(&frame, "rbBySubnet")->click();
    // Entries are picked by position: index 1 is the /16 mask here and CIDR in the format box
    // below. Reordering the entries of either box breaks the expectations that follow.
    mask->setCurrentIndex(1);
    Child<QComboBox>(&frame, "cmbSubnetFormat")->setCurrentIndex(1);
    // The same source is filled a second time, so its group naming has to change from gnRange to
    // gnSubnet; a frame that only filled in blank settings would fail here.
    frame.ApplyToSource(source);
    EXPECT_EQ(source.GroupNaming(), TIPRangeGroupNaming::gnSubnet);
    EXPECT_EQ(source.SubnetMask(), TIPRangeSubnetMask::smClass16);
    EXPECT_EQ(source.SubnetFormat(), TIPRangeSubnetFormat::sfCIDR);
}

TEST(ComputerListSourceFrames, WmiFramesPassTheirTextsUntrimmedAndRefuseOtherSources)
{
    THyperVSourceFrame hyperV;
    // The blanks at both ends have to arrive in the source as typed; the frame hands the text over
    // without trimming it.
    Child<QLineEdit>(&hyperV, "edtServer")->setText(QStringLiteral(" HV01 "));
    Child<QCheckBox>(&hyperV, "chkIncludeOff")->setChecked(false);
    TComputerSourceHyperV hyperVSource;
    hyperV.ApplyToSource(hyperVSource);
    EXPECT_EQ(hyperVSource.Server(), QStringLiteral(" HV01 "));
    EXPECT_FALSE(hyperVSource.IncludeOff());

    TRDSSourceFrame rds;
    Child<QLineEdit>(&rds, "edtBroker")->setText(QStringLiteral("BROKER"));
    TComputerSourceRDS rdsSource;
    rds.ApplyToSource(rdsSource);
    EXPECT_EQ(rdsSource.Server(), QStringLiteral("BROKER"));
    EXPECT_TRUE(rdsSource.IncludeOffline());

    TSCCMSourceFrame sccm;
    Child<QLineEdit>(&sccm, "edtSiteCode")->setText(QStringLiteral("PS1"));
    Child<QCheckBox>(&sccm, "chkIncludeInactive")->setChecked(true);
    TComputerSourceSCCM sccmSource;
    sccm.ApplyToSource(sccmSource);
    EXPECT_EQ(sccmSource.SiteCode(), QStringLiteral("PS1"));
    EXPECT_EQ(sccmSource.Server(), QString());
    EXPECT_TRUE(sccmSource.IncludeInactive());

    // ApplyToSource accepts a source of any kind at compile time, so a mismatch shows only at run
    // time. It has to throw, and not pass over the settings silently.
    EXPECT_THROW(sccm.ApplyToSource(rdsSource), EInvalidCast);
    // The server field is still empty here, so this frame does not insist on a server.
    EXPECT_TRUE(sccm.Validate());
}

TEST(ComputerListSourceFrames, WsusDaysConnectionStringAndHelp)
{
    TWSUSSourceFrame frame;
    auto* connection = Child<QLineEdit>(&frame, "edtConnectionString");
    auto* days = Child<QLineEdit>(&frame, "edtLastContactDays");
    // Only the connection string decides: Validate turns true once it is filled, with the days
    // field left as it was.
    EXPECT_FALSE(frame.Validate());
    connection->setText(QStringLiteral("Server=WSUS01;Database=SUSDB"));
    EXPECT_TRUE(frame.Validate());
    TComputerSourceWSUS source;
    // Text that is not a whole number as it stands counts as 0, so "7x" gives 0 and not 7, while a
    // negative number passes unchanged. One source serves all cases, so the 0 for "abc" also shows
    // that the 30 before it was overwritten.
    const struct
    {
        const char* Text;
        int32_t Days;
    } cases[] = {{"30", 30}, {"abc", 0}, {"", 0}, {"-5", -5}, {"7x", 0}};
    for (const auto& c : cases)
    {
        days->setText(QString::fromUtf8(c.Text));
        frame.ApplyToSource(source);
        EXPECT_EQ(source.LastContactDays(), c.Days) << c.Text;
    }
    EXPECT_EQ(source.SQLConnectionString(), QStringLiteral("Server=WSUS01;Database=SUSDB"));

    auto* help = Child<QAction>(&frame, "actConnectionStringHelp");
    EXPECT_FALSE(help->isVisible());
    // The help action stays hidden until SetImages is called; even an empty icon is enough to show
    // it.
    frame.SetImages(QIcon());
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->toolTip().endsWith(QStringLiteral("Click to see examples.")));
    TestSupport::TScriptedPrompts prompts;
    // The answer has to be in place before the trigger, because the prompt has already been asked
    // and answered when trigger() returns.
    prompts.Answer(mrOk);
    help->trigger();
    ASSERT_EQ(prompts.Requests().size(), 1);
    const QStringList lines = prompts.Requests()[0].Text.split(u'\n');
    EXPECT_EQ(lines.first(), QStringLiteral("CONNECTION STRING PARAMETERS"));
    EXPECT_TRUE(lines.contains(QStringLiteral("EXAMPLES")));
    EXPECT_EQ(lines.last(),
              QStringLiteral("    Provider=SQLOLEDB; Server=SQLSERVER01; Database=SUSDB; User ID=wsususer; "
                             "Password=wombat"));
    // filter() keeps the lines that contain the bullet with its blanks, so this counts nine
    // bulleted lines.
    EXPECT_EQ(lines.filter(QStringLiteral(" \u2022 ")).size(), 9);
}

template <class TFrame> QString DescriptionOf()
{
    // A new frame is built for each call, so the label shows the language in use at that moment.
    TFrame frame;
    return Child<QLabel>(&frame, "lblDescription")->text();
}

// Every source's page says what the source does in the language shown, German too.
TEST(ComputerListSourceFrames, DescriptionsFollowTheLanguage)
{
    const auto descriptions = []
    {
        return QStringList{DescriptionOf<TNetworkSourceFrame>(), DescriptionOf<TIPRangeSourceFrame>(),
                           DescriptionOf<TRDSSourceFrame>(),     DescriptionOf<THyperVSourceFrame>(),
                           DescriptionOf<TSCCMSourceFrame>(),    DescriptionOf<TWSUSSourceFrame>()};
    };
    const QStringList english = descriptions();
    // The order matters: the frames of the first list are built before this object exists, those
    // of the second while it does. The lists are then compared index by index, frame against the
    // same frame.
    TestSupport::TGermanInUse german;
    const QStringList shown = descriptions();
    ASSERT_EQ(shown.size(), english.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        EXPECT_NE(shown[i], english[i]) << english[i].toStdString();
}

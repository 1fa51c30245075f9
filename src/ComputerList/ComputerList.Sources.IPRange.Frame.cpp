/*
 * Lets the user enter an address range and choose how it is probed, named and grouped. The two
 * addresses can be typed, filled from the detected local range, or rewritten by the mask buttons,
 * which work from the start address alone. The grouping buttons switch the mask and format boxes
 * on and off. Nothing reaches the source until ApplyToSource copies the controls into it.
 */
#include "ComputerList.Sources.IPRange.Frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ComputerList.Sources.IPRange.h"
#include "IPAddresses.Dialogs.h"
#include "LangChanger.Core.h"
#include "NetworkUtils.Winsock.h"

namespace ComputerListSourcesIPRangeFrame
{
// Lets the constructor pass plain literals, read as UTF-8, to the translation lookup.
QString T(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

QPushButton* SmallButton(QWidget* owner, const QString& caption, const char* objectName)
{
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QString::fromLatin1(objectName));
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter in an address
    // edit could then press it.
    button->setAutoDefault(false);
    return button;
}
} // namespace ComputerListSourcesIPRangeFrame

TIPRangeSourceFrame::TIPRangeSourceFrame(QWidget* owner)
    : TSourceFrameBase(owner, QStringLiteral("Scan IP range using parallel ping. Use \"Detect\" for auto-fill, "
                                             "/16 and /24 for subnet masks."))
{
    using namespace ComputerListSourcesIPRangeFrame;
    setObjectName(QStringLiteral("IPRangeSourceFrame"));
    FStartIP = new QLineEdit(this);
    FStartIP->setObjectName(QStringLiteral("edtStartIP"));
    FStopIP = new QLineEdit(this);
    FStopIP->setObjectName(QStringLiteral("edtStopIP"));
    auto* detect = SmallButton(this, T("Detect"), "btnDetect");
    auto* mask16 = SmallButton(this, QStringLiteral("/16"), "btnMask16");
    auto* mask24 = SmallButton(this, QStringLiteral("/24"), "btnMask24");
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(FStartIP, 1);
    startRow->addWidget(detect);
    auto* stopRow = new QHBoxLayout;
    stopRow->addWidget(FStopIP, 1);
    stopRow->addWidget(mask16);
    stopRow->addWidget(mask24);
    Form()->addRow(T("Start IP"), startRow);
    Form()->addRow(T("Stop IP"), stopRow);
    FResolveNames = AddCheck(QStringLiteral("Resolve computer names"), QStringLiteral("chkResolveNames"), true);
    FOnlyLive = AddCheck(QStringLiteral("Add only responding hosts"), QStringLiteral("chkOnlyLive"), true);

    auto* grouping = new QGroupBox(T("Group naming"), this);
    grouping->setObjectName(QStringLiteral("gbGroupNaming"));
    // The three radio buttons share the group box as parent, which makes Qt keep them exclusive.
    FNoGroups = new QRadioButton(T("No groups"), grouping);
    FNoGroups->setObjectName(QStringLiteral("rbNoGroups"));
    FSingleRange = new QRadioButton(T("Single range (192.168.1.1 - 192.168.1.254)"), grouping);
    FSingleRange->setObjectName(QStringLiteral("rbSingleRange"));
    FBySubnet = new QRadioButton(T("By subnet"), grouping);
    FBySubnet->setObjectName(QStringLiteral("rbBySubnet"));
    FBySubnet->setChecked(true);
    FMaskLabel = new QLabel(T("Mask"), grouping);
    FSubnetMask = new QComboBox(grouping);
    FSubnetMask->setObjectName(QStringLiteral("cmbSubnetMask"));
    // ApplyToSource casts the row number to TIPRangeSubnetMask, so these items must stay in the
    // order of that enum.
    FSubnetMask->addItems(
        {QStringLiteral("/24 (255.255.255.0)"), QStringLiteral("/16 (255.255.0.0)"), QStringLiteral("/8 (255.0.0.0)")});
    FFormatLabel = new QLabel(T("Format"), grouping);
    FSubnetFormat = new QComboBox(grouping);
    FSubnetFormat->setObjectName(QStringLiteral("cmbSubnetFormat"));
    // The same tie holds here: the row number becomes a TIPRangeSubnetFormat.
    FSubnetFormat->addItems({T("Wildcard (192.168.1.x)"), T("CIDR (192.168.1.0/24)")});
    auto* groupLayout = new QGridLayout(grouping);
    groupLayout->addWidget(FNoGroups, 0, 0, 1, 4);
    groupLayout->addWidget(FSingleRange, 1, 0, 1, 4);
    groupLayout->addWidget(FBySubnet, 2, 0, 1, 4);
    groupLayout->addWidget(FMaskLabel, 3, 0);
    groupLayout->addWidget(FSubnetMask, 3, 1);
    groupLayout->addWidget(FFormatLabel, 3, 2);
    groupLayout->addWidget(FSubnetFormat, 3, 3);
    groupLayout->setColumnStretch(3, 1);
    FrameLayout()->addWidget(grouping);
    FrameLayout()->addStretch();

    connect(detect, &QPushButton::clicked, this, [this] { btnDetectClick(); });
    connect(mask16, &QPushButton::clicked, this, [this] { SetRangeFromMask(0xFFFF0000u); });
    connect(mask24, &QPushButton::clicked, this, [this] { SetRangeFromMask(0xFFFFFF00u); });
    for (QRadioButton* radio : {FNoGroups, FSingleRange, FBySubnet})
        connect(radio, &QRadioButton::clicked, this, [this] { rbGroupingClick(); });
    // Sets the first state of the mask and format boxes by hand, since setChecked above does not
    // emit clicked.
    rbGroupingClick();
}

void TIPRangeSourceFrame::btnDetectClick()
{
    const TIPRangeResult range = DetectLocalIPRange(false);
    // When nothing is detected, both edits keep what the user typed.
    if (!range.Found)
        return;
    FStartIP->setText(range.StartIP);
    FStopIP->setText(range.StopIP);
}

void TIPRangeSourceFrame::SetRangeFromMask(uint32_t mask)
{
    const uint32_t address = IPv4ToCardinal(FStartIP->text());
    // Zero is taken as no address to work from, and the edits are left alone.
    if (address == 0)
        return;
    const uint32_t network = address & mask;
    FStartIP->setText(CardinalToIPv4(network | 1u));
    FStopIP->setText(CardinalToIPv4(network | (~mask - 1u)));
}

void TIPRangeSourceFrame::rbGroupingClick()
{
    const bool bySubnet = FBySubnet->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(FMaskLabel), static_cast<QWidget*>(FSubnetMask),
                             static_cast<QWidget*>(FFormatLabel), static_cast<QWidget*>(FSubnetFormat)})
        control->setEnabled(bySubnet);
}

void TIPRangeSourceFrame::ApplyToSource(TComputerSourceBase& source) const
{
    // The cast comes first, so a source of another class raises before any option is changed.
    auto& range = SourceAs<TComputerSourceIPRange>(source);
    range.SetStartIP(FStartIP->text());
    range.SetStopIP(FStopIP->text());
    range.SetResolveNames(FResolveNames->isChecked());
    range.SetOnlyLive(FOnlyLive->isChecked());
    // Subnet grouping is what remains when neither of the first two buttons is checked.
    range.SetGroupNaming(FNoGroups->isChecked()      ? TIPRangeGroupNaming::gnNone
                         : FSingleRange->isChecked() ? TIPRangeGroupNaming::gnRange
                                                     : TIPRangeGroupNaming::gnSubnet);
    // currentIndex is -1 when no row is selected; max turns that into row 0, here the /24 mask.
    range.SetSubnetMask(static_cast<TIPRangeSubnetMask>(std::max(0, FSubnetMask->currentIndex())));
    range.SetSubnetFormat(static_cast<TIPRangeSubnetFormat>(std::max(0, FSubnetFormat->currentIndex())));
}

// Looks at each address by itself. A start above the stop passes here and is answered by
// StartDiscovery, which completes with an error.
bool TIPRangeSourceFrame::Validate() const
{
    return IsValidIPv4(FStartIP->text()) && IsValidIPv4(FStopIP->text());
}

#include "moc_ComputerList.Sources.IPRange.Frame.cpp"

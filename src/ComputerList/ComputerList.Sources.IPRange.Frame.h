// Options of the address-range source: the range (typed, detected or widened to /24 or /16), probing
// and naming, and how the found addresses are grouped.
#pragma once

#include "ComputerList.Sources.FrameBase.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TIPRangeSourceFrame : public TSourceFrameBase
{
    Q_OBJECT

public:
    explicit TIPRangeSourceFrame(QWidget* owner = nullptr);

    void ApplyToSource(TComputerSourceBase& source) const override;
    // Both edits hold IPv4 addresses.
    bool Validate() const override;

private:
    void btnDetectClick();
    // Widens the start address to the host range of its /24 or /16 network.
    void SetRangeFromMask(uint32_t mask);
    void rbGroupingClick();

    QLineEdit* FStartIP;
    QLineEdit* FStopIP;
    QCheckBox* FResolveNames;
    QCheckBox* FOnlyLive;
    QRadioButton* FNoGroups;
    QRadioButton* FSingleRange;
    QRadioButton* FBySubnet;
    QLabel* FMaskLabel;
    QComboBox* FSubnetMask;
    QLabel* FFormatLabel;
    QComboBox* FSubnetFormat;
};

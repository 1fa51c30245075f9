// Options of the network browse source: every server type, or only the checked ones.
#pragma once

#include "ComputerList.Sources.FrameBase.h"

class QCheckBox;
class QRadioButton;

class TNetworkSourceFrame : public TSourceFrameBase
{
    Q_OBJECT

public:
    explicit TNetworkSourceFrame(QWidget* owner = nullptr);

    void ApplyToSource(TComputerSourceBase& source) const override;

private:
    void UpdateTypeChecks();

    QRadioButton* FAllTypes;
    QRadioButton* FOnlyTypes;
    QCheckBox* FDomainControllers;
    QCheckBox* FServers;
    QCheckBox* FTerminalServers;
    QCheckBox* FSQLServers;
    QCheckBox* FWorkstations;
};

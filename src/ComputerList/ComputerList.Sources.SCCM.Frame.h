// Options of the configuration-manager source: site server, site code and inactive clients.
#pragma once

#include "ComputerList.Sources.FrameBase.h"

class TSCCMSourceFrame : public TSourceFrameBase
{
    Q_OBJECT

public:
    explicit TSCCMSourceFrame(QWidget* owner = nullptr);

    void ApplyToSource(TComputerSourceBase& source) const override;

private:
    QLineEdit* FServer;
    QLineEdit* FSiteCode;
    QCheckBox* FIncludeInactive;
};

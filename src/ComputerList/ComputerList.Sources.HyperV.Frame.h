// Options of the Hyper-V source: the host and whether powered-off machines count.
#pragma once

#include "ComputerList.Sources.FrameBase.h"

class THyperVSourceFrame : public TSourceFrameBase
{
    Q_OBJECT

public:
    explicit THyperVSourceFrame(QWidget* owner = nullptr);

    void ApplyToSource(TComputerSourceBase& source) const override;

private:
    QLineEdit* FServer;
    QCheckBox* FIncludeOff;
};

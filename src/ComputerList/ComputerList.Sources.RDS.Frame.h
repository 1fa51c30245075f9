// Options of the connection-broker source: the broker and whether offline session hosts count.
#pragma once

#include "ComputerList.Sources.FrameBase.h"

class TRDSSourceFrame : public TSourceFrameBase
{
    Q_OBJECT

public:
    explicit TRDSSourceFrame(QWidget* owner = nullptr);

    void ApplyToSource(TComputerSourceBase& source) const override;

private:
    QLineEdit* FBroker;
    QCheckBox* FIncludeOffline;
};

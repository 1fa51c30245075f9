// Options of the Active Directory source: whether disabled computer accounts are listed.
#pragma once

#include "ComputerList.Sources.FrameBase.h"

class TActiveDirectorySourceFrame : public TSourceFrameBase
{
    Q_OBJECT

public:
    explicit TActiveDirectorySourceFrame(QWidget* owner = nullptr);

    void ApplyToSource(TComputerSourceBase& source) const override;

private:
    QCheckBox* FIncludeDisabled;
};

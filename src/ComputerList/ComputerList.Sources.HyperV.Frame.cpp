/*
 * Shows the two Hyper-V options and copies them into the source on request; the inherited Validate
 * accepts whatever server text is entered.
 */
#include "ComputerList.Sources.HyperV.Frame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ComputerList.Sources.HyperV.h"

THyperVSourceFrame::THyperVSourceFrame(QWidget* owner)
    : TSourceFrameBase(owner, QStringLiteral("Enumerate VMs from Hyper-V server via WMI. Requires admin rights."))
{
    setObjectName(QStringLiteral("HyperVSourceFrame"));
    FServer = AddEdit(QStringLiteral("Server"), QStringLiteral("edtServer"), QStringLiteral("localhost"));
    FIncludeOff = AddCheck(QStringLiteral("Include powered-off VMs"), QStringLiteral("chkIncludeOff"), true);
    // Takes the spare height, which keeps the rows together at the top.
    FrameLayout()->addStretch();
}

void THyperVSourceFrame::ApplyToSource(TComputerSourceBase& source) const
{
    // Raises EInvalidCast before either option is set.
    auto& hyperV = SourceAs<TComputerSourceHyperV>(source);
    hyperV.SetServer(FServer->text());
    hyperV.SetIncludeOff(FIncludeOff->isChecked());
}

#include "moc_ComputerList.Sources.HyperV.Frame.cpp"

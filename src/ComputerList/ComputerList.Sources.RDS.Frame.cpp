/*
 * Collects the broker name and the offline option and copies them into a TComputerSourceRDS when
 * ApplyToSource is called.
 */
#include "ComputerList.Sources.RDS.Frame.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ComputerList.Sources.RDS.h"

TRDSSourceFrame::TRDSSourceFrame(QWidget* owner)
    : TSourceFrameBase(owner, QStringLiteral("Query RDS Connection Broker for session hosts. Requires RDS deployment."))
{
    setObjectName(QStringLiteral("RDSSourceFrame"));
    FBroker = AddEdit(QStringLiteral("Broker"), QStringLiteral("edtBroker"), QStringLiteral("localhost"));
    FIncludeOffline =
        AddCheck(QStringLiteral("Include offline session hosts"), QStringLiteral("chkIncludeOffline"), true);
    FrameLayout()->addStretch();
}

void TRDSSourceFrame::ApplyToSource(TComputerSourceBase& source) const
{
    auto& rds = SourceAs<TComputerSourceRDS>(source);
    // The text is passed on untrimmed, and an empty one is allowed: the source then queries this
    // machine and names the group plain "RDS".
    rds.SetServer(FBroker->text());
    rds.SetIncludeOffline(FIncludeOffline->isChecked());
}

#include "moc_ComputerList.Sources.RDS.Frame.cpp"

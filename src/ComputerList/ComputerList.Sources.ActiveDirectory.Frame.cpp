#include "ComputerList.Sources.ActiveDirectory.Frame.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "ComputerList.Sources.ActiveDirectory.h"

TActiveDirectorySourceFrame::TActiveDirectorySourceFrame(QWidget* owner)
    : TSourceFrameBase(owner, QStringLiteral("Query Active Directory via LDAP. Requires domain membership."))
{
    setObjectName(QStringLiteral("ActiveDirectorySourceFrame"));
    FIncludeDisabled =
        AddCheck(QStringLiteral("Include disabled computer accounts"), QStringLiteral("chkIncludeDisabled"), false);
    FrameLayout()->addStretch();
}

void TActiveDirectorySourceFrame::ApplyToSource(TComputerSourceBase& source) const
{
    SourceAs<TComputerSourceActiveDirectory>(source).SetIncludeDisabled(FIncludeDisabled->isChecked());
}

#include "moc_ComputerList.Sources.ActiveDirectory.Frame.cpp"

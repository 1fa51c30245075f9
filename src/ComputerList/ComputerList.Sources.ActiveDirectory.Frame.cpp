/*
 * Shows one check box, clear at first, whose state reaches the source only through ApplyToSource.
 */
#include "ComputerList.Sources.ActiveDirectory.Frame.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "ComputerList.Sources.ActiveDirectory.h"
#include "LangChanger.Core.h"

TActiveDirectorySourceFrame::TActiveDirectorySourceFrame(QWidget* owner)
    : TSourceFrameBase(owner, QStringLiteral(LANG_TEXT("Query Active Directory via LDAP. Requires domain membership.")))
{
    setObjectName(QStringLiteral("ActiveDirectorySourceFrame"));
    FIncludeDisabled =
        AddCheck(QStringLiteral("Include disabled computer accounts"), QStringLiteral("chkIncludeDisabled"), false);
    // Takes the spare height, so the check box stays at the top.
    FrameLayout()->addStretch();
}

void TActiveDirectorySourceFrame::ApplyToSource(TComputerSourceBase& source) const
{
    // Call before StartDiscovery, which copies the flag when it begins; a later change leaves that
    // run as it was.
    SourceAs<TComputerSourceActiveDirectory>(source).SetIncludeDisabled(FIncludeDisabled->isChecked());
}

#include "moc_ComputerList.Sources.ActiveDirectory.Frame.cpp"

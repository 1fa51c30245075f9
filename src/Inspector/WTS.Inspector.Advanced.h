// The directory answers about an account or a computer as titled sections of name/value rows for the
// inspector's "Active Directory" page. Formatting only: nothing here asks the directory or keeps state.
// Rows without a value and sections without rows are left out; list-valued attributes become sections of
// their own with one row per entry (the entry as the name, an empty value).
#pragma once

#include "Common.DateTime.h"
#include "Directory.Types.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TAdvancedRow
{
    QString Name;
    QString Value;
};

struct TAdvancedSection
{
    QString Name;
    QList<TAdvancedRow> Rows;
};

using TAdvancedSections = QList<TAdvancedSection>;

// Nothing unless the account was found; the advanced answer counts only when it was found too.
TAdvancedSections AccountSections(const TDirectoryUser& user, const TDirectoryAdvanced& advanced);
// Nothing unless the computer was found.
TAdvancedSections ComputerSections(const TDirectoryComputer& computer);

// The building blocks: a section of the rows that have a value (none when no row has one); a section of
// one row per value in the order given (none for no values); a copy sorted case-insensitively in the user's
// locale. A section is appended to sections when it is produced.
void AddFilledSection(TAdvancedSections& sections, const QString& name, const QList<TAdvancedRow>& rows);
void AddListSection(TAdvancedSections& sections, const QString& name, const QStringList& values);
QStringList Sorted(const QStringList& values);

// Texts of directory dates (0 or below: empty). The expiry text names the last day the account is valid:
// the day before the stored value's day, which is the first moment it is expired.
QString DirectoryDateTimeText(TDateTime value);
QString DirectoryDateText(TDateTime value);
QString DirectoryExpiryDateText(TDateTime value);

// "Enabled" or "Disabled" with the account's conditions; empty when its flags are not known.
QString AccountStatusText(const TDirectoryUser& user, const TDirectoryAdvanced& advanced);
// "Read-only domain controller", "Domain controller", "Workstation" or "Member server"; empty when the
// flags are not known.
QString ComputerRoleText(const TDirectoryComputer& computer);
QString DelegationText(TComputerDelegation delegation);
// The Kerberos encryption types of the bit mask, strongest first.
QString EncryptionTypesText(uint32_t types);
// The services the service principal names reveal, each once, in a fixed order.
QString ServicesText(const QStringList& servicePrincipalNames);

/*
 * Holds the value side of the directory look-ups: keys and life times for cached results, the
 * saved options, and conversions between directory formats and readable text. Result records start
 * from Make with just their identity and state, and their Key methods give the lower-case text
 * under which they can be found again. Distinguished names are split at unescaped commas first and
 * unescaped afterwards, part by part; the reverse order would confuse a comma inside a name with a
 * separator. Malformed or missing input mostly gives an empty text or 0, not an exception.
 */
#include "Directory.Types.h"

#include "Common.AsciiText.h"
#include "Common.SidCache.h"
#include "Common.TimeUtils.h"
#include "NetworkUtils.AD.h"
#include "Settings.Storage.h"

#include <algorithm>
#include <limits>

namespace DirectoryTypes
{
// These names identify the saved settings; renaming one makes values saved earlier unreachable.
const QString EnabledKey = QStringLiteral("bEnabled");
const QString TTLHoursKey = QStringLiteral("iTTLHours");
const QString NegativeTTLKey = QStringLiteral("iNegativeTTLMinutes");

// The position of the first comma not escaped by a backslash, or -1.
qsizetype FirstUnescapedComma(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        // Steps over the character after a backslash, whatever it is. In "CN=a\,b,OU=x" the comma
        // at position 5 is passed over and the result is 7.
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u',')
            return i;
    }
    return -1;
}

bool StartsWithKey(const QString& part, QStringView key)
{
    const QString trimmed = part.trimmed();
    // The length is tested first, because a part shorter than the key cannot match. Callers
    // include the equals sign in the key, so "OUT=x" is not taken for an "OU=" part.
    return trimmed.size() >= key.size() && SameTextAscii(QStringView(trimmed).left(key.size()), key);
}

bool IsDomainLabelChar(QChar c)
{
    const char16_t u = c.unicode();
    // Plain ASCII ranges on purpose: QChar's own letter test would also admit accented and
    // non-Latin letters. Dots are not accepted, as the caller splits at them beforehand.
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
}
} // namespace DirectoryTypes

// Fills in only who was asked for and how the look-up stands; the other fields keep their defaults
// until an answer is read.
TDirectoryUser TDirectoryUser::Make(const QString& domain, const QString& account, TDirectoryLookupState state)
{
    TDirectoryUser user;
    user.State = state;
    user.DomainName = domain;
    user.AccountName = account;
    return user;
}

QString TDirectoryUser::Key() const
{
    return AccountKey(DomainName, AccountName);
}

QString TDirectoryUser::OrganizationalUnit() const
{
    // Worked out from the distinguished name at each call, so it cannot disagree with that name.
    return OUPathOfDN(DistinguishedName);
}

TDirectoryAdvanced TDirectoryAdvanced::Make(const QString& domain, const QString& account, TDirectoryLookupState state)
{
    TDirectoryAdvanced advanced;
    advanced.State = state;
    advanced.DomainName = domain;
    advanced.AccountName = account;
    return advanced;
}

QString TDirectoryAdvanced::Key() const
{
    return AccountKey(DomainName, AccountName);
}

TDirectoryComputer TDirectoryComputer::Make(const QString& host, TDirectoryLookupState state)
{
    TDirectoryComputer computer;
    computer.State = state;
    computer.HostName = host;
    return computer;
}

QString TDirectoryComputer::Key() const
{
    return HostKey(HostName);
}

QString TDirectoryComputer::OrganizationalUnit() const
{
    return OUPathOfDN(DistinguishedName);
}

TComputerDelegation TDirectoryComputer::Delegation() const
{
    // A value of 0 is taken as "not read", not as "no flags set"; ReadIntegerColumn also gives 0
    // for a missing attribute.
    if (UserAccountControl == 0)
        return TComputerDelegation::cdUnknown;
    // This bit decides before the list of targets is looked at. 0x1080000 is therefore
    // unconstrained although the other bit is set too, while 0x1000000 with an empty list gives
    // cdNone.
    if (UserAccountControl & 0x80000)
        return TComputerDelegation::cdUnconstrained;
    if (AllowedToDelegateTo.isEmpty())
        return TComputerDelegation::cdNone;
    return (UserAccountControl & 0x1000000) ? TComputerDelegation::cdConstrainedAnyProtocol
                                            : TComputerDelegation::cdConstrainedKerberos;
}

// Assigns a newly constructed object, so the defaults need not be repeated here.
void TDirectoryOptions::SetDefaults()
{
    *this = TDirectoryOptions();
}

void TDirectoryOptions::Normalize()
{
    // Limits a found entry to between one hour and one week, and a negative one to between one
    // minute and one day. The lower limits keep a life time from being zero or negative.
    TTLHours = std::clamp(TTLHours, 1, 168);
    NegativeTTLMinutes = std::clamp(NegativeTTLMinutes, 1, 1440);
}

// The life is in days, so that it can be added to a TDateTime: 12 hours give 0.5, and 30 minutes
// give about 0.0208. Every state but "found" gets the negative life, so missing and failed entries
// are asked for again on the same schedule.
double TDirectoryOptions::LifeFor(TDirectoryLookupState state) const
{
    if (state == TDirectoryLookupState::dlsFound)
        return TTLHours / 24.0;
    return NegativeTTLMinutes / 1440.0;
}

void TDirectoryOptions::LoadFromStorage(ISettingsStorage& storage, const QString& section)
{
    using namespace DirectoryTypes;
    // The current value is passed as the fallback for each setting. Call SetDefaults first if the
    // object may hold other values that should not show through.
    Enabled = storage.ReadBool(section, EnabledKey, Enabled);
    TTLHours = storage.ReadInteger(section, TTLHoursKey, TTLHours);
    NegativeTTLMinutes = storage.ReadInteger(section, NegativeTTLKey, NegativeTTLMinutes);
    // Stored numbers may be out of range, so they are limited before anything uses them.
    Normalize();
}

void TDirectoryOptions::SaveToStorage(ISettingsStorage& storage, const QString& section) const
{
    using namespace DirectoryTypes;
    // Writes the values as they stand; limiting them happens on loading.
    storage.WriteBool(section, EnabledKey, Enabled);
    storage.WriteInteger(section, TTLHoursKey, TTLHours);
    storage.WriteInteger(section, NegativeTTLKey, NegativeTTLMinutes);
}

QString AccountKey(const QString& domain, const QString& account)
{
    return (domain + u'\\' + account).toLower();
}

QString HostKey(const QString& host)
{
    return host.toLower();
}

QString LookupStateName(TDirectoryLookupState state)
{
    switch (state)
    {
    case TDirectoryLookupState::dlsPending:
        return QStringLiteral("pending");
    case TDirectoryLookupState::dlsFound:
        return QStringLiteral("found");
    case TDirectoryLookupState::dlsMissing:
        return QStringLiteral("not found");
    case TDirectoryLookupState::dlsFailed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("unknown");
    }
}

TDateTime DirectoryTimeToLocal(int64_t value)
{
    // Zero and the largest 64-bit number are how the directory writes "never" or "not set";
    // neither is a moment that could be shown.
    if (value <= 0 || value == std::numeric_limits<int64_t>::max())
        return 0;
    // Beyond 9999-12-31 no date-time is valid (2650467743999999999 is its last 100 ns interval).
    if (value > 2650467743999999999LL)
        return 0;
    return FileTimeToLocalDateTime(value);
}

// Escapes are left in the parts for RDNValue to remove: "CN=a\,b,OU=x" gives "CN=a\,b" and "OU=x".
// An empty part between two commas is kept.
QStringList SplitDN(const QString& dn)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < dn.size(); ++i)
    {
        if (dn[i] == u'\\')
            ++i;
        else if (dn[i] == u',')
        {
            parts.append(dn.mid(start, i - start));
            start = i + 1;
        }
    }
    // Adds the last part, which no comma ends. An empty name gives an empty list, and a trailing
    // comma adds no empty part.
    if (start < dn.size())
        parts.append(dn.mid(start));
    return parts;
}

QString RDNValue(const QString& part)
{
    // Only the first equals sign separates, so later ones belong to the value. Text without one is
    // taken as a value as a whole.
    const qsizetype equal = part.indexOf(u'=');
    // Trimmed before unescaping, so that a leading blank protected by a backslash stays part of
    // the value.
    const QString value = (equal < 0 ? part : part.mid(equal + 1)).trimmed();
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i)
    {
        // A backslash as the very last character has nothing to protect and is kept as it is.
        if (value[i] == u'\\' && i + 1 < value.size())
        {
            result += value[i + 1];
            ++i;
        }
        else
            result += value[i];
    }
    return result;
}

QString FirstRDNValue(const QString& dn)
{
    // The comma is looked for in the escaped text, so "CN=a\,b,OU=x" gives "a,b".
    const qsizetype comma = DirectoryTypes::FirstUnescapedComma(dn);
    return RDNValue(comma < 0 ? dn : dn.left(comma));
}

QString OUPathOfDN(const QString& dn)
{
    const QStringList parts = SplitDN(dn);
    QStringList units;
    // A distinguished name starts at the object and ends at the root, so going backwards puts the
    // outermost unit first: "CN=pc,OU=B,OU=A,DC=x" becomes "A / B". Parts other than units are
    // skipped.
    for (qsizetype i = parts.size() - 1; i >= 0; --i)
        if (DirectoryTypes::StartsWithKey(parts[i], u"OU="))
            units.append(RDNValue(parts[i]));
    return units.join(QStringLiteral(" / "));
}

QString DomainOfDN(const QString& dn)
{
    QStringList labels;
    // Labels keep their order here, so "OU=A,DC=corp,DC=local" gives "corp.local".
    // DomainToNamingContext goes the opposite way.
    for (const QString& part : SplitDN(dn))
        if (DirectoryTypes::StartsWithKey(part, u"DC="))
            labels.append(RDNValue(part));
    return labels.join(u'.');
}

QString EscapeLDAPFilter(const QString& value)
{
    return EscapeLdapFilterValue(value); // RFC 4515, shared with the name look-ups' directory search
}

bool IsValidDirectoryDomainName(const QString& domain)
{
    if (domain.isEmpty() || domain.size() > 255 || domain.startsWith(u'.') || domain.endsWith(u'.'))
        return false;
    for (const QString& label : domain.split(u'.'))
    {
        // Splitting "a..b" gives an empty label in the middle, which the check of the first and
        // last character of the whole name would miss.
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (QChar c : label)
            if (!DirectoryTypes::IsDomainLabelChar(c))
                return false;
    }
    return true;
}

QString EscapeDNValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 4);
    for (qsizetype i = 0; i < value.size(); ++i)
    {
        const QChar c = value[i];
        const bool edgeBlank = c == u' ' && (i == 0 || i == value.size() - 1);
        // Control characters are written as a backslash and two hexadecimal digits, so a line feed
        // becomes "\0A"; the rest just get a backslash in front.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            escaped += u'\\' + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else if (c == u',' || c == u'+' || c == u'"' || c == u'\\' || c == u'<' || c == u'>' || c == u';' ||
                 c == u'=' || edgeBlank || (c == u'#' && i == 0))
        {
            escaped += u'\\';
            escaped += c;
        }
        else
            escaped += c;
    }
    return escaped;
}

QString DomainToNamingContext(const QString& domain)
{
    // An invalid domain gives an empty text, which the caller must not use as a search base.
    if (!IsValidDirectoryDomainName(domain))
        return QString();
    QStringList parts;
    for (const QString& label : domain.split(u'.'))
        parts.append(QStringLiteral("DC=") + EscapeDNValue(label));
    return parts.join(u',');
}

QString SidBytesToString(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    return SidToString(TSidBytes(bytes.begin(), bytes.end()));
}

// The bytes 00 to 0F in order give "03020100-0504-0706-0809-0A0B0C0D0E0F". Any length other than
// 16 gives an empty text, including the empty array of a missing attribute.
QString GuidBytesToString(const QByteArray& bytes)
{
    if (bytes.size() != 16)
        return QString();
    const auto b = [&](int i) { return uint8_t(bytes[i]); };
    // The padding keeps two digits for small bytes, so 10 is written "0A" and the groups keep
    // their fixed width.
    const auto hex = [](uint8_t v) { return QString::number(v, 16).rightJustified(2, u'0').toUpper(); };
    QString text;
    // The first three fields are little-endian.
    for (int i : {3, 2, 1, 0})
        text += hex(b(i));
    text += u'-';
    for (int i : {5, 4})
        text += hex(b(i));
    text += u'-';
    for (int i : {7, 6})
        text += hex(b(i));
    text += u'-';
    // From here on the bytes are written in stored order, unlike the three fields before.
    for (int i : {8, 9})
        text += hex(b(i));
    text += u'-';
    for (int i = 10; i < 16; ++i)
        text += hex(b(i));
    return text;
}

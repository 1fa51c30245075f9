// Domains and the identity of remote hosts: this machine's domain join, host and domain parts of names,
// the name and DNS domain of the computer behind an address, and the directory's name of that computer.
// None of these functions throws; every failure gives False or an empty text.
#pragma once

#include <QString>

#include <functional>

// This machine's join information, read once for the process.
bool IsDomainJoined();
// False when the join information could not be read (IsDomainJoined then answers false without knowing).
bool IsJoinInformationKnown();
QString GetJoinedDomainName();
// Forgets the join information, so the next call reads it again (after a platform provider changed).
void ForgetJoinInformation();

// The machine is joined and name is its domain or its own non-empty DNS domain (ASCII case ignored).
bool IsLocalDomainName(const QString& name);
// name equals the NetBIOS short name of host, and neither that short name nor host is a local domain.
bool MatchesNetBIOSName(const QString& name, const QString& host);
// The text before the first dot; an IP address unchanged.
QString GetHostPart(const QString& host);
// The text after the first dot; empty for an address or a single label.
QString GetDomainPart(const QString& host);
// "\\host"; an IPv6 literal in its UNC form ("fe80--1s12.ipv6-literal.net").
QString MakeUncHostName(const QString& host);
// The host name and DNS domain behind an address: reverse DNS first, else the workstation look-up
// over SMB. True when a host name was found.
bool GetRemoteNameAndDomain(const QString& address, QString& hostName, QString& dnsDomain);

// The directory search the computer look-ups run: base, filter, attributes (subtree scope); the first
// value of the first attribute of the first entry, or empty. The program installs the directory's search
// (over the directory facet); without one the look-ups answer empty. A joined domain whose name is not
// plain labels of letters, digits and "-" is not searched.
using TDirectorySearch = std::function<QString(const QString& base, const QString& filter, const QString& attributes)>;
TDirectorySearch SetDirectorySearch(TDirectorySearch search);

// "DC=corp,DC=example" for "corp.example".
QString DomainToLdapBase(const QString& domain);
// A value escaped for an LDAP filter: "*", "(", ")", "\" and NUL as "\2a", "\28", "\29", "\5c", "\00".
QString EscapeLdapFilterValue(const QString& value);
QString FindADComputerByDnsName(const QString& dnsHostName);
QString FindADComputerByCN(const QString& shortName);
QString ResolveViaAD(const QString& ip);
// The same through the network result cache, key "ad:" + address.
QString ResolveViaADCached(const QString& ip);

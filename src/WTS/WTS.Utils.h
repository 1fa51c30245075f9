// Texts of a session's client (address, display, protocol version), DOMAIN\user splitting and
// joining, and the program's own privileges.
#pragma once

#include "Platform.Wts.h"

#include <QString>

#include <cstdint>

// Splits at the last backslash; without one the domain is empty and the user is the whole text.
void SplitDomainUser(const QString& text, QString& domain, QString& user);
// domain\user, or the user alone when the domain is empty.
QString JoinDomainUser(const QString& domain, const QString& user);
// Enables (or disables) a privilege of the program's own token; true only when it was adjusted.
bool EnableProcessPrivilege(const QString& privilegeName, bool enable);
// "10.1.2.3" or "2001:db8::1"; empty for an unset address or another family.
QString GetFormattedIPAddress(const platform::WtsClientInfo& client);
// "24 bits" for the codes 8 and 24, ...; empty for an unknown code.
QString ColorDepthToStr(uint16_t code);
// "RDP 7.1, Windows 7 SP1 / Server 2008 R2 SP1" for a known build, "Build %d (%s)" for the others.
QString ClientBuildToProtocolText(uint32_t build);

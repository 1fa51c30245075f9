// Socket start-up and the IPv4/IPv6 address texts every network probe works with.
// None of these functions throws: an unusable text gives False, 0 or an empty text.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// Prepares the process for socket use once; a failed start-up is tried again by the next caller.
void EnsureWinsock();

// True when the numeric-host lookup of the IPv6 family accepts the text (zone suffixes included).
bool IsIPv6Literal(const QString& text);
// Four dot-separated integers of 0 to 255 each, in the settings integer syntax (sign, "$" and "0x" hex).
bool IsValidIPv4(const QString& text);
// IsValidIPv4, or an IPv6 literal when the text holds a colon.
bool IsIPAddress(const QString& text);
// a*2^24 + b*2^16 + c*2^8 + d of a text that passes IsValidIPv4; 0 otherwise.
uint32_t IPv4ToCardinal(const QString& text);
// Dotted text of a host-order address, the most significant byte first.
QString CardinalToIPv4(uint32_t value);
// Dotted text of an address in network byte order as held in a socket address (least significant byte first).
QString InAddrToText(uint32_t networkOrder);
// Strict dotted-decimal parsing (no leading zeros, no hex) of the trimmed text; value is host order, 0 on failure.
bool TryParseIPv4(QStringView text, uint32_t& value);
// Four parts converted without range check, non-numbers counting 0; 0 unless there are exactly four parts.
uint32_t ParseIPv4Loose(const QString& text);
// First and last host of the subnet of address and mask (network + 1, broadcast - 1), with no special case
// for /31 and /32. False with both outputs empty when either text is not a strict address.
bool GetSubnetHostRange(const QString& address, const QString& mask, QString& first, QString& last);
// "a-b" with the numerically smaller address first; a text that does not parse counts as 0.0.0.0.
QString FormatIPRange(const QString& a, const QString& b);

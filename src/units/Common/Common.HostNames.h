// The one check for a host name that came from outside (a name service answer, a directory entry, a file)
// before it becomes a computer in the list or an argument on a command line. A name passes when it is a
// DNS or NetBIOS name: one label or several separated by dots, each label 1 to 63 characters of letters
// (any script, so internationalised names pass in their Unicode form), combining marks, decimal digits,
// "-" and "_", no label starting or ending with "-", 253 characters at most plus one optional final dot.
// Control and format characters, blanks, quotes, slashes and every other punctuation fail, and so does a
// name that starts with "-" (it would read as a switch on a command line).
#pragma once

#include <QStringView>

bool IsValidHostName(QStringView name);
// IsValidHostName (a dotted IPv4 address has the form of a name), or an IPv6 address with an optional zone
// suffix ("%" followed by letters, digits, ".", "-" or "_").
bool IsValidHostNameOrAddress(QStringView text);

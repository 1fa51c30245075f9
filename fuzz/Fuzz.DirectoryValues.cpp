// What a directory server sends and what names from it become: the first byte picks an attribute whose
// syntax types the rest (integers, large integers, generalized times, SIDs, GUIDs, text); the rest is also
// read as a DN, a path and a search filter of the simulated directory.
#include "Directory.Search.h"
#include "Directory.Types.h"
#include "Platform.Directory.h"
#include "sim/Sim.Directory.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    static const char16_t* const Names[] = {u"userAccountControl", u"pwdLastSet",          u"whenCreated",
                                            u"objectSid",          u"objectGUID",          u"cn",
                                            u"memberOf",           u"defaultNamingContext"};
    const std::u16string name = Names[data[0] % 8];
    const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    platform::DirectoryRow row;
    row.Dn = platform::DirectoryTextFromUtf8(raw);
    row.Attributes.push_back({name, {raw, raw.substr(0, raw.size() / 2)}});
    const QString column = QString::fromStdU16String(name);
    ReadStringColumn(row, column);
    ReadStringsColumn(row, column);
    ReadIntegerColumn(row, column);
    ReadTimeColumn(row, column);
    ReadUtcTimeColumn(row, column);
    ReadSidColumn(row, column);
    ReadGuidColumn(row, column);
    DirectoryRowLogText(1, row, {column, QStringLiteral("missing")});

    const QString text = QString::fromStdU16String(row.Dn);
    SplitDN(text);
    FirstRDNValue(text);
    OUPathOfDN(text);
    DomainOfDN(text);
    EscapeLDAPFilter(text);
    IsValidDirectoryDomainName(text);
    DomainToNamingContext(text);
    DirectoryLogValue(text);
    platform::DirectoryPath path;
    platform::ParseDirectoryPath(row.Dn, path);
    platform::sim::ParseDirectoryFilter(row.Dn);
    platform::DirectoryTextToUtf8(row.Dn);
    return 0;
}

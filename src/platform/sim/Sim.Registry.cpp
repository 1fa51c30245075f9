/*
 * Serves a simulated server's registry, whose one value is the physical-memory resource list,
 * built from the server's memory size. Connecting and opening record each remote key in FKeys as a
 * server name and a normalized path; queries start from that record. Handles not found there go to
 * LocalRegistryApi, so local and remote keys work through the same methods. Remote calls other
 * than closing pass through the farm's ServeCall, where an injected error code can replace the
 * normal answer.
 */
#include "Sim.Registry.h"

#include "Platform.Errors.h"

#include <algorithm>

namespace platform::sim
{
namespace SimRegistryDetail
{
// Has to stay in the form NormalKey produces, lower case with single backslashes, because paths
// are compared with it directly.
const char16_t PhysicalMemoryKey[] = u"hardware\\resourcemap\\system resources\\physical memory";
const char16_t TranslatedValue[] = u".translated";

constexpr uint8_t MemoryType = 3;
constexpr uint8_t LargeMemoryType = 7;
constexpr uint16_t Large40 = 0x200; // length in units of 2^8 bytes
constexpr uint16_t Large48 = 0x400; // 2^16
constexpr uint16_t Large64 = 0x800; // 2^32
constexpr uint64_t FourGiB = 1ull << 32;

// Length has 32 bits, so a range of 4 GiB or more needs a flag that scales it: with Large64, a
// Length of 1 means 4 GiB.
struct Range
{
    uint8_t Type;
    uint16_t Flags;
    uint64_t Start;
    uint32_t Length;
};

// Writes the lowest byte first and drops what lies above the given width: 0x1234 in 2 bytes
// becomes 34 12.
void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The keys of a server's hive: the physical-memory key and every key above it.
bool IsKnownKey(const std::u16string& folded)
{
    // A parent has to end where a backslash follows in the full path: "hardware" is known, "hard"
    // is not. The index stays in range because a longer path already fails the comparison.
    const std::u16string full = PhysicalMemoryKey;
    return folded.empty() || folded == full ||
           (full.compare(0, folded.size(), folded) == 0 && full[folded.size()] == u'\\');
}

// Separators as single backslashes, none at either end, ASCII letters folded.
std::u16string NormalKey(const std::u16string& path)
{
    std::u16string out;
    for (const char16_t c : FoldAscii(path))
    {
        // Skips leading and repeated separators, so at most one can be left at the end for the
        // check below.
        if (c == u'\\' && (out.empty() || out.back() == u'\\'))
            continue;
        out += c;
    }
    if (!out.empty() && out.back() == u'\\')
        out.pop_back();
    return out;
}

uint32_t RegistryAnswer(uint32_t code)
{
    SetLastError(code);
    return code;
}
} // namespace SimRegistryDetail

using namespace SimRegistryDetail;

// The ranges add up to exactly the given size. For 8 GiB, 0x140162000 bytes remain above the two
// low ranges: one Large64 range of length 1, then 0x40162000 bytes as a Large40 range of length
// 0x401620. A size of 0 gives a header with no ranges.
std::vector<uint8_t> PhysicalMemoryResourceList(uint64_t bytes)
{
    // Memory below 4 GiB as a PC lays it out: the first 632 KiB, then from 1 MiB up to the hole
    // below 4 GiB; the rest lies above 4 GiB.
    std::vector<Range> ranges;
    uint64_t left = bytes;
    const uint64_t firstLength = std::min<uint64_t>(left, 0x9E000);
    if (firstLength > 0)
        ranges.push_back({MemoryType, 0, 0x1000, uint32_t(firstLength)});
    left -= firstLength;
    // The range starts at 1 MiB and ends at 0xBFF00000 at the latest, so its length fits 32 bits
    // unscaled.
    const uint64_t lowLength = std::min<uint64_t>(left, 0xBFF00000ull - 0x100000);
    if (lowLength > 0)
        ranges.push_back({MemoryType, 0, 0x100000, uint32_t(lowLength)});
    left -= lowLength;
    uint64_t start = FourGiB;
    if (left >> 32)
    {
        ranges.push_back({LargeMemoryType, Large64, start, uint32_t(left >> 32)});
        // The mask keeps the whole 4 GiB units just listed, so the remainder starts right behind
        // them and is itself below 4 GiB.
        start += left & ~(FourGiB - 1);
        left &= FourGiB - 1;
    }
    if (left > 0)
    {
        // Picks the largest unit that divides the remainder, so that the shift loses no bytes. The
        // unscaled case still fits 32 bits.
        if (left % 65536 == 0)
            ranges.push_back({LargeMemoryType, Large48, start, uint32_t(left >> 16)});
        else if (left % 256 == 0)
            ranges.push_back({LargeMemoryType, Large40, start, uint32_t(left >> 8)});
        else
            ranges.push_back({LargeMemoryType, 0, start, uint32_t(left)});
    }

    std::vector<uint8_t> out;
    // The header takes 20 bytes and each range another 20, so the four ranges of an 8 GiB server
    // make 100 bytes.
    PutLE(out, 1, 4); // one full descriptor
    PutLE(out, 0, 4); // interface type: internal
    PutLE(out, 0, 4); // bus number
    PutLE(out, 1, 2); // version
    PutLE(out, 1, 2); // revision
    PutLE(out, ranges.size(), 4);
    for (const Range& r : ranges)
    {
        out.push_back(r.Type);
        out.push_back(1); // share disposition: device exclusive
        PutLE(out, r.Flags, 2);
        PutLE(out, r.Start, 8);
        PutLE(out, r.Length, 4);
        PutLE(out, 0, 4); // the rest of the descriptor's union
    }
    return out;
}

// False means that the handle is not a remote key, which sends OpenKey and QueryValue to the local
// registry. The entry is copied, so the lock is free again before the farm is called.
bool SimRegistryApi::Find(RegKey key, RemoteKey& remote) const
{
    std::lock_guard guard(FLock);
    auto found = FKeys.find(key);
    if (found == FKeys.end())
        return false;
    remote = found->second;
    return true;
}

uint32_t SimRegistryApi::ConnectRegistry(const std::u16string& machine, RegKey hive, RegKey& key)
{
    size_t start = 0;
    while (start < machine.size() && machine[start] == u'\\')
        ++start;
    const std::u16string server = machine.substr(start);
    // Without a machine name, or for another hive, the local registry answers.
    if (server.empty() || hive != HKEY_LOCAL_MACHINE)
        return LocalRegistryApi::ConnectRegistry(server, hive, key);
    key = 0;
    std::u16string canonical;
    const uint32_t code = FFarm->ServeCall(server, SimCall::RegistryConnect, ERROR_BAD_NETPATH,
                                           [&](SimServer& s, uint32_t injected)
                                           {
                                               // Keeps the farm's own spelling of the name for the
                                               // later calls on this key.
                                               canonical = s.Name;
                                               return injected;
                                           });
    if (code != ERROR_SUCCESS)
        return RegistryAnswer(code);
    key = NewHandle();
    std::lock_guard guard(FLock);
    // The empty path stands for the root of the hive.
    FKeys[key] = RemoteKey{canonical, std::u16string()};
    return RegistryAnswer(ERROR_SUCCESS);
}

uint32_t SimRegistryApi::OpenKey(RegKey parent, const std::u16string& subKey, uint32_t access, RegKey& key)
{
    RemoteKey remote;
    if (!Find(parent, remote))
        return LocalRegistryApi::OpenKey(parent, subKey, access, key);
    key = 0;
    // Under the root this begins with a backslash, which NormalKey removes. An empty subkey opens
    // the parent's path again.
    const std::u16string path = NormalKey(remote.Path + u"\\" + subKey);
    const uint32_t code = FFarm->ServeCall(remote.Server, SimCall::RegistryOpenKey, ERROR_BAD_NETPATH,
                                           [&](SimServer&, uint32_t injected)
                                           {
                                               if (injected != 0)
                                                   return injected;
                                               return IsKnownKey(path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
                                           });
    if (code != ERROR_SUCCESS)
        return RegistryAnswer(code);
    key = NewHandle();
    std::lock_guard guard(FLock);
    // The entry holds its own server and path, so it stays usable after the parent key is closed.
    FKeys[key] = RemoteKey{remote.Server, path};
    return RegistryAnswer(ERROR_SUCCESS);
}

uint32_t SimRegistryApi::QueryValue(RegKey key, const std::u16string& valueName, uint32_t& type,
                                    std::vector<uint8_t>* data, uint32_t& size)
{
    RemoteKey remote;
    if (!Find(key, remote))
        return LocalRegistryApi::QueryValue(key, valueName, type, data, size);
    // Reset before the farm is asked, so a failed remote query leaves REG_NONE and size 0.
    type = REG_NONE;
    size = 0;
    std::vector<uint8_t> value;
    const uint32_t code =
        FFarm->ServeCall(remote.Server, SimCall::RegistryQueryValue, ERROR_BAD_NETPATH,
                         [&](SimServer& s, uint32_t injected)
                         {
                             if (injected != 0)
                                 return injected;
                             if (remote.Path != PhysicalMemoryKey || FoldAscii(valueName) != TranslatedValue)
                                 return ERROR_FILE_NOT_FOUND;
                             // Built anew from the server's current memory size on every query.
                             value = PhysicalMemoryResourceList(s.PhysicalMemory);
                             return ERROR_SUCCESS;
                         });
    if (code != ERROR_SUCCESS)
        return RegistryAnswer(code);
    return AnswerValue(REG_RESOURCE_LIST, value, type, data, size);
}

uint32_t SimRegistryApi::CloseKey(RegKey key)
{
    {
        std::lock_guard guard(FLock);
        if (FKeys.erase(key))
            return RegistryAnswer(ERROR_SUCCESS);
    }
    return LocalRegistryApi::CloseKey(key);
}

// Counts the remote keys alone; keys opened through the local registry are not in this table.
size_t SimRegistryApi::OpenKeyCount() const
{
    std::lock_guard guard(FLock);
    return FKeys.size();
}
} // namespace platform::sim

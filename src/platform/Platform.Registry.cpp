#include "Platform.Registry.h"

namespace platform
{
namespace PlatformRegistry
{
// Lower-cased ASCII letters, single separators, no leading or trailing backslash.
std::string FoldedPath(const std::string& path)
{
    std::string folded;
    folded.reserve(path.size());
    for (const char c : path)
    {
        if (c == '\\' && (folded.empty() || folded.back() == '\\'))
            continue;
        folded += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    if (!folded.empty() && folded.back() == '\\')
        folded.pop_back();
    return folded;
}

std::string FoldedName(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return folded;
}
} // namespace PlatformRegistry

using namespace PlatformRegistry;

bool TLocalRegistry::KeyExists(TRegistryHive hive, const std::string& keyPath) const
{
    const std::string folded = FoldedPath(keyPath);
    std::lock_guard lock(FLock);
    if (FKeys.count({hive, folded}))
        return true;
    // A key that only has sub-keys exists too.
    const std::string prefix = folded + '\\';
    const auto next = FKeys.lower_bound({hive, prefix});
    return next != FKeys.end() && next->first.first == hive &&
           next->first.second.compare(0, prefix.size(), prefix) == 0;
}

const TLocalRegistry::TValue* TLocalRegistry::Find(TRegistryHive hive, const std::string& keyPath,
                                                   const std::string& valueName) const
{
    const auto key = FKeys.find({hive, FoldedPath(keyPath)});
    if (key == FKeys.end())
        return nullptr;
    const auto value = key->second.find(FoldedName(valueName));
    return value == key->second.end() ? nullptr : &value->second;
}

std::optional<std::string> TLocalRegistry::ReadString(TRegistryHive hive, const std::string& keyPath,
                                                      const std::string& valueName) const
{
    std::lock_guard lock(FLock);
    const TValue* value = Find(hive, keyPath, valueName);
    if (!value || !std::holds_alternative<std::string>(*value))
        return std::nullopt;
    return std::get<std::string>(*value);
}

std::optional<uint32_t> TLocalRegistry::ReadDword(TRegistryHive hive, const std::string& keyPath,
                                                  const std::string& valueName) const
{
    std::lock_guard lock(FLock);
    const TValue* value = Find(hive, keyPath, valueName);
    if (!value || !std::holds_alternative<uint32_t>(*value))
        return std::nullopt;
    return std::get<uint32_t>(*value);
}

void TLocalRegistry::WriteString(TRegistryHive hive, const std::string& keyPath, const std::string& valueName,
                                 const std::string& value)
{
    std::lock_guard lock(FLock);
    FKeys[{hive, FoldedPath(keyPath)}][FoldedName(valueName)] = value;
}

void TLocalRegistry::WriteDword(TRegistryHive hive, const std::string& keyPath, const std::string& valueName,
                                uint32_t value)
{
    std::lock_guard lock(FLock);
    FKeys[{hive, FoldedPath(keyPath)}][FoldedName(valueName)] = value;
}

void TLocalRegistry::DeleteKey(TRegistryHive hive, const std::string& keyPath)
{
    const std::string folded = FoldedPath(keyPath);
    const std::string prefix = folded + '\\';
    std::lock_guard lock(FLock);
    for (auto it = FKeys.begin(); it != FKeys.end();)
    {
        const bool inside = it->first.first == hive &&
                            (it->first.second == folded || it->first.second.compare(0, prefix.size(), prefix) == 0);
        it = inside ? FKeys.erase(it) : std::next(it);
    }
}

void TLocalRegistry::Clear()
{
    std::lock_guard lock(FLock);
    FKeys.clear();
}

TLocalRegistry& LocalRegistry()
{
    static TLocalRegistry registry;
    return registry;
}
} // namespace platform

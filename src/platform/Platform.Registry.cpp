/*
 * Keeps an in-memory registry of texts and 32-bit numbers, and serves its machine hive a second
 * time through key handles that answer Windows error codes. A handle stands for a UTF-8 path; a
 * query turns handle into path, reads the typed value from the store and converts it to the bytes
 * a registry call delivers. The store folds paths and names itself, so the handle layer passes
 * them on as given. The store and each handle table have their own lock, and the handle calls drop
 * theirs before they ask the store.
 */
#include "Platform.Registry.h"

#include "Platform.Errors.h"
#include "Platform.Provider.h"

#include <atomic>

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
        // Skips a leading backslash and the repeats in a run: "\SOFTWARE\\Acme\" becomes
        // "software\acme" once the last one is removed below.
        if (c == '\\' && (folded.empty() || folded.back() == '\\'))
            continue;
        folded += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    // Runs are already collapsed, so at most one backslash is left to remove.
    if (!folded.empty() && folded.back() == '\\')
        folded.pop_back();
    return folded;
}

// Folds case only. A backslash in a value name is kept, since it separates nothing there.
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
    // Keys are sorted by hive, then path, so the first entry at or after the prefix is a sub-key
    // if there is one. With only "software\acme\app" stored, a question for "software\acme" lands
    // on it, while "software\acmetools" would not match because the prefix ends in a backslash.
    const auto next = FKeys.lower_bound({hive, prefix});
    return next != FKeys.end() && next->first.first == hive &&
           next->first.second.compare(0, prefix.size(), prefix) == 0;
}

// The caller must hold FLock, and may use the returned pointer only as long as it does: a later
// write or delete can change or free the value. The readers therefore copy it out under the lock.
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
    // Nothing is converted: a number read as text counts as missing.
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
    // Creates the key and the value when they are missing. An existing value is replaced even if
    // it held a number, so its type can change.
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
        // The exact match takes the key itself and the prefix its sub-keys at any depth; a sibling
        // that merely begins with the same letters stays.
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

// ---------------------------------------------------------------- registry calls by key handle

namespace platform
{
namespace PlatformRegistry
{
// UTF-16 to UTF-8 (the local hive's paths and texts); an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // Joins a surrogate pair and steps over its second half. D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600, written below as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A REG_SZ value: UTF-16LE with its terminating zero.
std::vector<uint8_t> StringValue(const std::string& utf8)
{
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t unit)
    {
        bytes.push_back(uint8_t(unit & 0xFF));
        bytes.push_back(uint8_t(unit >> 8));
    };
    for (size_t i = 0; i < utf8.size();)
    {
        const unsigned char lead = utf8[i];
        uint32_t c = lead;
        size_t length = 1;
        // The tests must run from the highest lead byte down, because a four-byte lead would also
        // pass the lower ones.
        if (lead >= 0xF0)
            c = lead & 0x07, length = 4;
        else if (lead >= 0xE0)
            c = lead & 0x0F, length = 3;
        else if (lead >= 0xC0)
            c = lead & 0x1F, length = 2;
        // The second condition stops a sequence cut off by the end of the text from reading past
        // it.
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += length;
        if (c >= 0x10000)
        {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        }
        else
            put(c);
    }
    put(0);
    return bytes;
}

// The Remote kind makes RegistryApi wait while the providers are held, even though the fallback
// itself answers from this machine.
ProviderSlot<IRegistryApi>& Slot()
{
    // Never destroyed: a thread still running while the process exits may ask for it.
    static auto* const slot =
        new ProviderSlot<IRegistryApi>([] { return std::make_shared<LocalRegistryApi>(); }, ProviderKind::Remote);
    return *slot;
}
} // namespace PlatformRegistry

RegKey LocalRegistryApi::NewHandle()
{
    // One atomic counter serves all objects, so two of them do not give out the same handle.
    // Handles are multiples of 4, which keeps them apart from HKEY_LOCAL_MACHINE (0x80000002).
    static std::atomic<RegKey> next{0x1000};
    return next.fetch_add(4);
}

uint32_t LocalRegistryApi::Answer(uint32_t code)
{
    SetLastError(code);
    return code;
}

uint32_t LocalRegistryApi::AnswerValue(uint32_t valueType, const std::vector<uint8_t>& value, uint32_t& type,
                                       std::vector<uint8_t>* data, uint32_t& size)
{
    // Type and size are set before the buffer is looked at, so a size query and a short buffer
    // both learn what is needed.
    type = valueType;
    size = uint32_t(value.size());
    if (!data)
        return Answer(ERROR_SUCCESS);
    // The vector's size counts, not its capacity. For a REG_DWORD a buffer of 2 bytes answers
    // ERROR_MORE_DATA with size 4 and stays as it was; one of 10 bytes is cut to 4.
    if (data->size() < value.size())
        return Answer(ERROR_MORE_DATA);
    *data = value;
    return Answer(ERROR_SUCCESS);
}

uint32_t LocalRegistryApi::ConnectRegistry(const std::u16string& machine, RegKey hive, RegKey& key)
{
    key = 0;
    if (hive != HKEY_LOCAL_MACHINE)
        return Answer(ERROR_INVALID_HANDLE);
    if (!machine.empty())
        return Answer(ERROR_NOT_SUPPORTED);
    const RegKey handle = NewHandle();
    std::lock_guard guard(FLock);
    // The empty path stands for the root of the hive.
    FKeys[handle] = std::string();
    key = handle;
    return Answer(ERROR_SUCCESS);
}

uint32_t LocalRegistryApi::OpenKey(RegKey parent, const std::u16string& subKey, uint32_t, RegKey& key)
{
    key = 0;
    std::string path;
    // The predefined key is not in the table; its path is simply left empty.
    if (parent != HKEY_LOCAL_MACHINE)
    {
        std::lock_guard guard(FLock);
        auto found = FKeys.find(parent);
        if (found == FKeys.end())
            return Answer(ERROR_INVALID_HANDLE);
        path = found->second;
    }
    const std::string sub = PlatformRegistry::ToUtf8(subKey);
    // An empty sub-key gives a second handle to the parent's path, to be closed on its own.
    if (!sub.empty())
        path = path.empty() ? sub : path + '\\' + sub;
    // The root opens even while the store is empty; any other path must exist.
    if (!path.empty() && !LocalRegistry().KeyExists(TRegistryHive::rhLocalMachine, path))
        return Answer(ERROR_FILE_NOT_FOUND);
    const RegKey handle = NewHandle();
    std::lock_guard guard(FLock);
    // Only the path is remembered. If the key is deleted later, the handle stays open and its
    // queries answer ERROR_FILE_NOT_FOUND.
    FKeys[handle] = path;
    key = handle;
    return Answer(ERROR_SUCCESS);
}

uint32_t LocalRegistryApi::QueryValue(RegKey key, const std::u16string& valueName, uint32_t& type,
                                      std::vector<uint8_t>* data, uint32_t& size)
{
    type = REG_NONE;
    size = 0;
    std::string path;
    if (key != HKEY_LOCAL_MACHINE)
    {
        std::lock_guard guard(FLock);
        auto found = FKeys.find(key);
        if (found == FKeys.end())
            return Answer(ERROR_INVALID_HANDLE);
        path = found->second;
    }
    const std::string name = PlatformRegistry::ToUtf8(valueName);
    // A stored value has one type, so the text is tried first and the number next.
    if (const auto text = LocalRegistry().ReadString(TRegistryHive::rhLocalMachine, path, name))
        return AnswerValue(REG_SZ, PlatformRegistry::StringValue(*text), type, data, size);
    if (const auto number = LocalRegistry().ReadDword(TRegistryHive::rhLocalMachine, path, name))
    {
        const uint32_t n = *number;
        // Low byte first: 0x12345678 is delivered as 78 56 34 12.
        const std::vector<uint8_t> bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        return AnswerValue(REG_DWORD, bytes, type, data, size);
    }
    return Answer(ERROR_FILE_NOT_FOUND);
}

uint32_t LocalRegistryApi::CloseKey(RegKey key)
{
    if (key == HKEY_LOCAL_MACHINE)
        return Answer(ERROR_SUCCESS);
    std::lock_guard guard(FLock);
    // The erase count tells whether the handle was open, so closing it twice answers
    // ERROR_INVALID_HANDLE.
    return Answer(FKeys.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

// A local handle is known only to the object that issued it, so keep one reference from opening a
// key to closing it.
std::shared_ptr<IRegistryApi> RegistryApi()
{
    return PlatformRegistry::Slot().Get();
}

std::shared_ptr<IRegistryApi> SetRegistryApi(std::shared_ptr<IRegistryApi> api)
{
    return PlatformRegistry::Slot().Set(std::move(api));
}
} // namespace platform

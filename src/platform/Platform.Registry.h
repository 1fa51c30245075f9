// The registry as the program reads it: typed values under hive, key path and value name.
// On this platform the "machine" is the local hive below, which holds nothing until the
// simulated farm (or a test) writes into it. Key paths and value names ignore ASCII case.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform
{
enum class TRegistryHive
{
    rhLocalMachine,
    rhCurrentUser,
};

class IRegistry
{
public:
    virtual ~IRegistry() = default;
    // False when the key cannot be opened for reading.
    virtual bool KeyExists(TRegistryHive hive, const std::string& keyPath) const = 0;
    // Empty when the key or the value is missing or the value is not of that type. Texts are UTF-8.
    virtual std::optional<std::string> ReadString(TRegistryHive hive, const std::string& keyPath,
                                                  const std::string& valueName) const = 0;
    virtual std::optional<uint32_t> ReadDword(TRegistryHive hive, const std::string& keyPath,
                                              const std::string& valueName) const = 0;
};

// An in-memory registry; writing a value creates its key. Safe to use from any thread.
class TLocalRegistry : public IRegistry
{
public:
    bool KeyExists(TRegistryHive hive, const std::string& keyPath) const override;
    std::optional<std::string> ReadString(TRegistryHive hive, const std::string& keyPath,
                                          const std::string& valueName) const override;
    std::optional<uint32_t> ReadDword(TRegistryHive hive, const std::string& keyPath,
                                      const std::string& valueName) const override;

    void WriteString(TRegistryHive hive, const std::string& keyPath, const std::string& valueName,
                     const std::string& value);
    void WriteDword(TRegistryHive hive, const std::string& keyPath, const std::string& valueName, uint32_t value);
    // Removes the key with its values and its sub-keys.
    void DeleteKey(TRegistryHive hive, const std::string& keyPath);
    void Clear();

private:
    using TValue = std::variant<std::string, uint32_t>;
    using TValues = std::map<std::string, TValue>;        // by folded value name
    using TKeyId = std::pair<TRegistryHive, std::string>; // folded key path

    const TValue* Find(TRegistryHive hive, const std::string& keyPath, const std::string& valueName) const;

    mutable std::mutex FLock;
    std::map<TKeyId, TValues> FKeys;
};

// The local machine's registry.
TLocalRegistry& LocalRegistry();

// ---------------------------------------------------------------- registry calls by key handle
//
// The registry as a program reads another machine's: connect to its HKEY_LOCAL_MACHINE, open a
// key, query a value (its size first, then its data), close the keys. Built like the Remote
// Desktop Services facet (Platform.Wts.h): every call answers a Windows error code and leaves it
// as the thread's last error. The predefined HKEY_LOCAL_MACHINE stands for this machine's hive
// (LocalRegistry()); closing it does nothing.

using RegKey = uint64_t;
constexpr RegKey HKEY_LOCAL_MACHINE = 0x80000002;

constexpr uint32_t KEY_READ = 0x20019;

// Value types.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_RESOURCE_LIST = 8;

class IRegistryApi
{
public:
    virtual ~IRegistryApi() = default;
    // Connects to a hive of a machine ("\\name"; empty: this machine). Only HKEY_LOCAL_MACHINE
    // is served. The key answered must be closed.
    virtual uint32_t ConnectRegistry(const std::u16string& machine, RegKey hive, RegKey& key) = 0;
    virtual uint32_t OpenKey(RegKey parent, const std::u16string& subKey, uint32_t access, RegKey& key) = 0;
    // data nullptr: answers the value's type and size. A buffer (data->size()) smaller than the
    // value: ERROR_MORE_DATA with the size. Otherwise data holds exactly the value.
    virtual uint32_t QueryValue(RegKey key, const std::u16string& valueName, uint32_t& type, std::vector<uint8_t>* data,
                                uint32_t& size) = 0;
    virtual uint32_t CloseKey(RegKey key) = 0;
};

// This machine's registry by key handle: HKEY_LOCAL_MACHINE and the keys below it come from
// LocalRegistry() (texts as REG_SZ, numbers as REG_DWORD); other machines cannot be reached
// (ERROR_NOT_SUPPORTED). It is the fallback while nothing else is installed.
class LocalRegistryApi : public IRegistryApi
{
public:
    uint32_t ConnectRegistry(const std::u16string& machine, RegKey hive, RegKey& key) override;
    uint32_t OpenKey(RegKey parent, const std::u16string& subKey, uint32_t access, RegKey& key) override;
    uint32_t QueryValue(RegKey key, const std::u16string& valueName, uint32_t& type, std::vector<uint8_t>* data,
                        uint32_t& size) override;
    uint32_t CloseKey(RegKey key) override;

protected:
    // A handle no key of any registry object has had (both local and derived keys draw from it).
    static RegKey NewHandle();
    // Sets the last error and answers the code.
    static uint32_t Answer(uint32_t code);
    // Copies a value out as QueryValue describes.
    static uint32_t AnswerValue(uint32_t valueType, const std::vector<uint8_t>& value, uint32_t& type,
                                std::vector<uint8_t>* data, uint32_t& size);

private:
    std::mutex FLock;
    std::map<RegKey, std::string> FKeys; // open local keys: UTF-8 path below HKEY_LOCAL_MACHINE
};

std::shared_ptr<IRegistryApi> RegistryApi();
// Installs an implementation (nullptr puts the fallback back); returns the previous one.
std::shared_ptr<IRegistryApi> SetRegistryApi(std::shared_ptr<IRegistryApi> api);
} // namespace platform

// The registry as the program reads it: typed values under hive, key path and value name.
// On this platform the "machine" is the local hive below, which holds nothing until the
// simulated farm (or a test) writes into it. Key paths and value names ignore ASCII case.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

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
} // namespace platform

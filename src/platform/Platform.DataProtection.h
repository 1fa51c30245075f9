// Per-user and per-machine data protection: a blob that only the same user (or, for the machine
// scope, the same machine) can turn back into the data. Results are Windows-style: false with an
// error code whose text platform::SystemErrorMessage gives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
enum class TDataProtectionScope
{
    dpsCurrentUser,
    dpsLocalMachine
};

class IDataProtection
{
public:
    virtual ~IDataProtection() = default;
    // Every call makes a new blob, also for the same data.
    virtual bool Protect(const std::vector<uint8_t>& data, TDataProtectionScope scope, std::vector<uint8_t>& blob,
                         uint32_t& error) = 0;
    // Reads blobs of either scope. A blob made under another key, or damaged, fails with ERROR_INVALID_DATA.
    virtual bool Unprotect(const std::vector<uint8_t>& blob, std::vector<uint8_t>& data, uint32_t& error) = 0;
};

// Name of the key file in each scope's folder.
constexpr const char* DataProtectionKeyFileName = "dataprotection.key";

// The user's data folder (XDG data home) and the machine's common folder (first XDG data folder),
// each with "/Velmora/Korvane/".
std::string UserDataProtectionFolder();
std::string MachineDataProtectionFolder();

// Authenticated encryption with a random 256-bit key per scope, kept in a key file of mode 0600 that
// the first use creates. A key file that is a symbolic link, belongs to another user or is open to
// group or others is refused with ERROR_ACCESS_DENIED and left alone. An empty folder means the
// default folder of that scope, looked up at each call.
std::shared_ptr<IDataProtection> CreateKeyFileDataProtection(std::string userFolder = {},
                                                             std::string machineFolder = {});

// The process-wide provider (by default the key-file one on the default folders).
std::shared_ptr<IDataProtection> DataProtection();
// Replaces it (nullptr: the default again); returns the previous one.
std::shared_ptr<IDataProtection> SetDataProtection(std::shared_ptr<IDataProtection> provider);
} // namespace platform

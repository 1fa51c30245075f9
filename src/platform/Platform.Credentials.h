// The credential store the Remote Desktop client reads its logon from: records by target name and
// type. The program keeps it in memory only (nothing is written to disk); tests inspect it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace platform
{
constexpr uint32_t CredTypeGeneric = 1;

struct CredentialRecord
{
    uint32_t Type = CredTypeGeneric;
    std::u16string TargetName;
    std::u16string UserName;
    std::u16string Comment;
    std::u16string Secret;    // the password as text
    uint32_t Persist = 2;     // 1 session, 2 local machine, 3 enterprise
    uint64_t LastWritten = 0; // FILETIME; set by Write
};

class ICredentialStore
{
public:
    virtual ~ICredentialStore() = default;
    // Each answers false with the last error set: ERROR_NOT_FOUND for a missing target.
    virtual bool Write(const CredentialRecord& record) = 0;
    virtual bool Read(const std::u16string& target, uint32_t type, CredentialRecord& record) = 0;
    virtual bool Delete(const std::u16string& target, uint32_t type) = 0;
};

// Records in memory; targets compared without regard to ASCII case. Secrets are overwritten when a
// record is replaced or deleted.
class MemoryCredentialStore : public ICredentialStore
{
public:
    ~MemoryCredentialStore() override;
    bool Write(const CredentialRecord& record) override;
    bool Read(const std::u16string& target, uint32_t type, CredentialRecord& record) override;
    bool Delete(const std::u16string& target, uint32_t type) override;
    size_t Count() const;

private:
    mutable std::mutex FLock;
    std::map<std::pair<uint32_t, std::u16string>, CredentialRecord> FRecords;
};

// Overwrites every character of a text with zero, then empties it.
void WipeText(std::u16string& text);
void WipeText(std::string& text);

std::shared_ptr<ICredentialStore> CredentialStore();
// Installs a store (nullptr: a fresh in-memory one); returns the previous one.
std::shared_ptr<ICredentialStore> SetCredentialStore(std::shared_ptr<ICredentialStore> store);
} // namespace platform

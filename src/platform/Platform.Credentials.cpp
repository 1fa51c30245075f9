/*
 * Keeps logon records in memory, keyed by type and case-folded target name, and overwrites secrets
 * before their memory is released. Write, Read and Delete look records up under one lock and
 * report through the last error. A replaceable slot gives the program its store.
 */
#include "Platform.Credentials.h"

#include "Platform.Clock.h"
#include "Platform.Errors.h"
#include "Platform.Provider.h"

#include <algorithm>

namespace platform
{
namespace PlatformCredentials
{
// Folds A to Z only, so other letters must match exactly.
std::u16string FoldTarget(const std::u16string& text)
{
    std::u16string folded = text;
    for (char16_t& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return folded;
}

ProviderSlot<ICredentialStore>& Slot()
{
    static ProviderSlot<ICredentialStore> slot([] { return std::make_shared<MemoryCredentialStore>(); });
    return slot;
}
} // namespace PlatformCredentials

void WipeText(std::u16string& text)
{
    // Writing through volatile keeps the compiler from dropping stores to memory that is about to
    // be discarded. The loop must precede clear, which sets the size to 0.
    volatile char16_t* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

void WipeText(std::string& text)
{
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

MemoryCredentialStore::~MemoryCredentialStore()
{
    for (auto& [key, record] : FRecords)
        WipeText(record.Secret);
}

bool MemoryCredentialStore::Write(const CredentialRecord& record)
{
    if (record.TargetName.empty())
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard guard(FLock);
    const auto key = std::make_pair(record.Type, PlatformCredentials::FoldTarget(record.TargetName));
    // The old secret is wiped first, because the assignment below may release its buffer with the
    // characters still in it.
    auto found = FRecords.find(key);
    if (found != FRecords.end())
        WipeText(found->second.Secret);
    CredentialRecord& stored = FRecords[key];
    stored = record;
    // Set after the copy, which would otherwise bring in the caller's value.
    stored.LastWritten = TimeSource()->SystemTimeAsFileTime();
    return Succeed();
}

bool MemoryCredentialStore::Read(const std::u16string& target, uint32_t type, CredentialRecord& record)
{
    std::lock_guard guard(FLock);
    auto found = FRecords.find(std::make_pair(type, PlatformCredentials::FoldTarget(target)));
    if (found == FRecords.end())
        return Fail(ERROR_NOT_FOUND);
    // The caller receives a copy of the secret too, and on failure its record stays as it was.
    record = found->second;
    return Succeed();
}

bool MemoryCredentialStore::Delete(const std::u16string& target, uint32_t type)
{
    std::lock_guard guard(FLock);
    auto found = FRecords.find(std::make_pair(type, PlatformCredentials::FoldTarget(target)));
    if (found == FRecords.end())
        return Fail(ERROR_NOT_FOUND);
    WipeText(found->second.Secret);
    FRecords.erase(found);
    return Succeed();
}

size_t MemoryCredentialStore::Count() const
{
    std::lock_guard guard(FLock);
    return FRecords.size();
}

std::shared_ptr<ICredentialStore> CredentialStore()
{
    return PlatformCredentials::Slot().Get();
}

std::shared_ptr<ICredentialStore> SetCredentialStore(std::shared_ptr<ICredentialStore> store)
{
    return PlatformCredentials::Slot().Set(std::move(store));
}
} // namespace platform

#include "Platform.DataProtection.h"

#include "Platform.Errors.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform
{
namespace DataProtectionDetail
{
// Blob layout: format, scope, nonce, then the secretbox (tag and cipher text).
constexpr uint8_t BlobFormat = 1;
constexpr size_t HeaderSize = 2 + crypto_secretbox_NONCEBYTES;

using TKey = std::array<uint8_t, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct TKeyHolder
{
    TKey Key{};
    ~TKeyHolder() { sodium_memzero(Key.data(), Key.size()); }
};

uint32_t ErrorOfErrno(int code)
{
    switch (code)
    {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

std::string EnvironmentFolder(const char* name)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program changes its environment
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool ReadExactly(int fd, uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool WriteExactly(int fd, const uint8_t* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = write(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A key only this user could have written: a regular file of ours that no one else may read or write.
// A key planted by someone else would make every blob readable to them.
bool IsTrustedKeyFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Reads the key file. A symbolic link, or a file another user owns or could have written, is refused
// with access denied; a file of another size is damaged. Neither is ever replaced: every blob made
// with the key would be lost.
bool ReadKey(const std::string& path, TKey& key, uint32_t& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
    {
        error = errno == ELOOP ? ERROR_ACCESS_DENIED : ErrorOfErrno(errno);
        return false;
    }
    struct stat info
    {
    };
    bool ok = fstat(fd, &info) == 0 && IsTrustedKeyFile(info);
    if (!ok)
        error = ERROR_ACCESS_DENIED;
    else
    {
        ok = size_t(info.st_size) == key.size() && ReadExactly(fd, key.data(), key.size());
        if (!ok)
            error = ERROR_INVALID_DATA;
    }
    close(fd);
    return ok;
}

// Writes a fresh key to a private temporary file and links it under the final name, so that a
// reader never sees a partial key and two first users agree on one key.
bool CreateKey(const std::string& folder, const std::string& path, uint32_t& error)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string pattern = folder + "/.dataprotection-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
    {
        error = ErrorOfErrno(errno);
        return false;
    }
    TKeyHolder fresh;
    randombytes_buf(fresh.Key.data(), fresh.Key.size());
    const bool written =
        fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteExactly(fd, fresh.Key.data(), fresh.Key.size()) && fsync(fd) == 0;
    const int writeErrno = errno;
    close(fd);
    bool ok = written;
    if (ok && link(pattern.c_str(), path.c_str()) != 0 && errno != EEXIST)
    {
        error = ErrorOfErrno(errno);
        ok = false;
    }
    else if (!written)
        error = ErrorOfErrno(writeErrno);
    unlink(pattern.c_str());
    return ok;
}

class TKeyFileDataProtection : public IDataProtection
{
public:
    TKeyFileDataProtection(std::string userFolder, std::string machineFolder)
        : FUserFolder(std::move(userFolder)), FMachineFolder(std::move(machineFolder))
    {
    }

    bool Protect(const std::vector<uint8_t>& data, TDataProtectionScope scope, std::vector<uint8_t>& blob,
                 uint32_t& error) override
    {
        blob.clear();
        TKeyHolder key;
        if (!LoadKey(scope, true, key.Key, error))
            return false;
        std::vector<uint8_t> result(HeaderSize + crypto_secretbox_MACBYTES + data.size());
        result[0] = BlobFormat;
        result[1] = ScopeByte(scope);
        uint8_t* nonce = result.data() + 2;
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        if (crypto_secretbox_easy(result.data() + HeaderSize, data.data(), data.size(), nonce, key.Key.data()) != 0)
        {
            error = ERROR_INVALID_DATA;
            return false;
        }
        blob = std::move(result);
        error = ERROR_SUCCESS;
        return true;
    }

    bool Unprotect(const std::vector<uint8_t>& blob, std::vector<uint8_t>& data, uint32_t& error) override
    {
        data.clear();
        if (blob.size() < HeaderSize + crypto_secretbox_MACBYTES || blob[0] != BlobFormat ||
            (blob[1] != ScopeByte(TDataProtectionScope::dpsCurrentUser) &&
             blob[1] != ScopeByte(TDataProtectionScope::dpsLocalMachine)))
        {
            error = ERROR_INVALID_DATA;
            return false;
        }
        const auto scope = blob[1] == ScopeByte(TDataProtectionScope::dpsCurrentUser)
                               ? TDataProtectionScope::dpsCurrentUser
                               : TDataProtectionScope::dpsLocalMachine;
        TKeyHolder key;
        if (!LoadKey(scope, false, key.Key, error))
        {
            if (error == ERROR_FILE_NOT_FOUND) // no key yet: the blob was made elsewhere
                error = ERROR_INVALID_DATA;
            return false;
        }
        std::vector<uint8_t> clear(blob.size() - HeaderSize - crypto_secretbox_MACBYTES);
        if (crypto_secretbox_open_easy(clear.data(), blob.data() + HeaderSize, blob.size() - HeaderSize,
                                       blob.data() + 2, key.Key.data()) != 0)
        {
            error = ERROR_INVALID_DATA;
            return false;
        }
        data = std::move(clear);
        error = ERROR_SUCCESS;
        return true;
    }

private:
    static uint8_t ScopeByte(TDataProtectionScope scope)
    {
        return scope == TDataProtectionScope::dpsCurrentUser ? 1 : 2;
    }

    std::string FolderOf(TDataProtectionScope scope) const
    {
        if (scope == TDataProtectionScope::dpsCurrentUser)
            return FUserFolder.empty() ? UserDataProtectionFolder() : FUserFolder;
        return FMachineFolder.empty() ? MachineDataProtectionFolder() : FMachineFolder;
    }

    bool LoadKey(TDataProtectionScope scope, bool create, TKey& key, uint32_t& error)
    {
        if (!SodiumReady())
        {
            error = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        const std::string folder = FolderOf(scope);
        const std::string path = folder + "/" + DataProtectionKeyFileName;
        std::lock_guard guard(FLock);
        if (ReadKey(path, key, error))
            return true;
        if (!create || error != ERROR_FILE_NOT_FOUND)
            return false;
        return CreateKey(folder, path, error) && ReadKey(path, key, error);
    }

    std::string FUserFolder;
    std::string FMachineFolder;
    std::mutex FLock;
};

std::mutex ProviderLock;
// Never destroyed: a thread still running while the process exits may ask for it.
std::shared_ptr<IDataProtection>& Provider()
{
    static auto* const provider = new std::shared_ptr<IDataProtection>();
    return *provider;
}
} // namespace DataProtectionDetail

std::string UserDataProtectionFolder()
{
    std::string base = DataProtectionDetail::EnvironmentFolder("XDG_DATA_HOME");
    if (base.empty())
    {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program changes its environment
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/Velmora/Korvane/";
}

std::string MachineDataProtectionFolder()
{
    std::string base;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program changes its environment
    if (const char* dirs = std::getenv("XDG_DATA_DIRS"))
    {
        const std::string list(dirs);
        const std::string first = list.substr(0, list.find(':'));
        if (!first.empty() && first[0] == '/')
            base = first;
    }
    if (base.empty())
        base = "/usr/local/share";
    return base + "/Velmora/Korvane/";
}

std::shared_ptr<IDataProtection> CreateKeyFileDataProtection(std::string userFolder, std::string machineFolder)
{
    return std::make_shared<DataProtectionDetail::TKeyFileDataProtection>(std::move(userFolder),
                                                                          std::move(machineFolder));
}

std::shared_ptr<IDataProtection> DataProtection()
{
    std::lock_guard guard(DataProtectionDetail::ProviderLock);
    if (!DataProtectionDetail::Provider())
        DataProtectionDetail::Provider() = CreateKeyFileDataProtection();
    return DataProtectionDetail::Provider();
}

std::shared_ptr<IDataProtection> SetDataProtection(std::shared_ptr<IDataProtection> provider)
{
    std::lock_guard guard(DataProtectionDetail::ProviderLock);
    auto previous = std::move(DataProtectionDetail::Provider());
    DataProtectionDetail::Provider() = std::move(provider);
    return previous;
}
} // namespace platform

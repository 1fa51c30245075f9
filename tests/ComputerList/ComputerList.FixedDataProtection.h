// A deterministic stand-in for the data protection, for the computer-list file tests and fuzz targets:
// it "protects" by a fixed XOR behind a marker, so the same password always gives the same text (files
// with passwords compare byte for byte), and a blob without the marker is refused like data protected
// under another key.
#pragma once

#include "Platform.DataProtection.h"
#include "Platform.Errors.h"

#include <cstdint>
#include <vector>

namespace ComputerListSerializersTestSupport
{
class TFixedDataProtection : public platform::IDataProtection
{
public:
    bool Protect(const std::vector<uint8_t>& data, platform::TDataProtectionScope, std::vector<uint8_t>& blob,
                 uint32_t&) override
    {
        blob = {'K', 'T'};
        for (uint8_t b : data)
            blob.push_back(uint8_t(b ^ 0x5A));
        return true;
    }
    bool Unprotect(const std::vector<uint8_t>& blob, std::vector<uint8_t>& data, uint32_t& error) override
    {
        if (blob.size() < 2 || blob[0] != 'K' || blob[1] != 'T')
        {
            error = platform::ERROR_INVALID_DATA;
            return false;
        }
        data.clear();
        for (size_t i = 2; i < blob.size(); ++i)
            data.push_back(uint8_t(blob[i] ^ 0x5A));
        return true;
    }
};
} // namespace ComputerListSerializersTestSupport

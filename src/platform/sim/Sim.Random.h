// The farm's random numbers: a small generator whose sequence is fixed by its seed on every
// platform and library (std distributions are not), so a farm is the same for the same seed.
#pragma once

#include <cstdint>
#include <string>

namespace platform::sim
{
class SimRandom
{
public:
    explicit SimRandom(uint64_t seed = 0) : FState(seed) {}

    uint64_t Next()
    {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double low, double high) { return low + (high - low) * Uniform(); }
    // [0, n); 0 when n is 0
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : uint32_t(Next() % n); }
    // [low, high]
    int32_t Between(int32_t low, int32_t high) { return low + int32_t(Below(uint32_t(high - low + 1))); }
    bool Chance(double probability) { return Uniform() < probability; }

private:
    uint64_t FState;
};

// FNV-1a over UTF-16 code units: a stable hash for seeds and SIDs.
inline uint64_t StableHash(const std::u16string& text, uint64_t seed = 0xCBF29CE484222325ull)
{
    uint64_t h = seed;
    for (char16_t c : text)
    {
        h ^= uint64_t(c);
        h *= 0x100000001B3ull;
    }
    return h;
}
} // namespace platform::sim

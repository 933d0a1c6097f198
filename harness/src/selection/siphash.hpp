#pragma once
// SipHash (Aumasson and Bernstein), generic in its round counts: the
// shuffle uses SipHash-1-3; SipHash-2-4 is kept to check the implementation
// against the published test vectors.

#include <cstdint>
#include <string_view>

namespace harness {

struct siphash_key {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

std::uint64_t siphash(int compression_rounds, int finalization_rounds, siphash_key key, std::string_view bytes);

inline std::uint64_t siphash13(std::string_view bytes, siphash_key key = {}) {
    return siphash(1, 3, key, bytes);
}
inline std::uint64_t siphash24(std::string_view bytes, siphash_key key = {}) {
    return siphash(2, 4, key, bytes);
}

}  // namespace harness

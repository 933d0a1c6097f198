#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "selection/siphash.hpp"

namespace {

std::string bytes_up_to(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

// The reference implementation's vectors (key 00 01 .. 0f, message 00 01 ..
// of growing length), read as little-endian words. Round counts are a
// parameter of the one implementation, so these vouch for the rounds,
// padding and finalisation that SipHash-1-3 shares.
TEST(siphash, matches_published_siphash_2_4_vectors) {
    const harness::siphash_key key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
    struct vector {
        std::size_t length;
        std::uint64_t hash;
    };
    const vector vectors[] = {
        {0, 0x726fdb47dd0e0e31ULL},  {1, 0x74f839c593dc67fdULL},
        {2, 0x0d6c8009d9a94f5aULL},  {15, 0xa129ca6149be45e5ULL},  // the example of the SipHash paper
        {63, 0x958a324ceb064572ULL},
    };
    for (const auto& [length, hash] : vectors)
        EXPECT_EQ(harness::siphash24(bytes_up_to(length), key), hash) << "length " << length;
}

// SipHash-1-3 under a zero key, as computed by CPython's independent
// implementation (its string hash is SipHash-1-3; PYTHONHASHSEED=0 makes
// the key zero): hash(b"...") & (2**64 - 1).
TEST(siphash, matches_an_independent_siphash_1_3_with_zero_key) {
    struct vector {
        std::string message;
        std::uint64_t hash;
    };
    const vector vectors[] = {
        {"a", 0x407448d2b89b1813ULL},
        {"abcdefg", 0x6db12aae9070f506ULL},
        {"abcdefgh", 0x3f7b849c0b8e35eaULL},
        {bytes_up_to(15), 0xf30eb725bb91c9eaULL},
        {bytes_up_to(64), 0x75e05fd5bbc870c6ULL},
    };
    for (const auto& [message, hash] : vectors)
        EXPECT_EQ(harness::siphash13(message), hash) << "length " << message.size();
}

}  // namespace

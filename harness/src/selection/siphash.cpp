/*
 * Hashes a run of bytes under a 128-bit key into 64 bits with add-rotate-xor rounds. The state is
 * seeded from the key, takes in the input one 8-byte word at a time, then a closing word, and is
 * mixed further before its four words fold into one.
 */
#include "selection/siphash.hpp"

#include <bit>

namespace harness {

namespace {

struct sip_state {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(std::uint64_t word, int rounds) {
        v3 ^= word;
        for (int i = 0; i < rounds; ++i) round();
        v0 ^= word;
    }
};

// Words are read little-endian whatever the host's byte order.
std::uint64_t load_le(const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the bytes
    // above it.
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return word;
}

}  // namespace

std::uint64_t siphash(int compression_rounds, int finalization_rounds, siphash_key key, std::string_view bytes) {
    sip_state s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
                key.k1 ^ 0x7465646279746573ULL};
    // Rounded down to whole words: 13 bytes give 8, leaving 5.
    const std::size_t full = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < full; at += 8) s.compress(load_le(bytes.data() + at, 8), compression_rounds);
    // The last word carries the remaining bytes and the length's low byte.
    const std::uint64_t last =
        load_le(bytes.data() + full, bytes.size() - full) | (std::uint64_t(bytes.size() & 0xff) << 56);
    // Compressed even when no bytes remain, so empty input also goes through one word.
    s.compress(last, compression_rounds);
    s.v2 ^= 0xff;
    for (int i = 0; i < finalization_rounds; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace harness

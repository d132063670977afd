#pragma once
// Writes PAR archives for tests and tools: stored and run-length members, a directory scrambled
// with a running key, data keys, and the packer's optional trailing byte. Every field can be
// overridden so a test can damage exactly what it needs.

#include "app/main.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::test {

using vesk::portable::Bytes;

constexpr std::uint16_t kParRunLength = 0x9595;
constexpr std::uint16_t kParStored = 0xF388;

struct ParMember {
    std::string name = {};                // up to 13 bytes; a 13-byte name has no terminating 0
    Bytes data = {};                      // the member's unpacked bytes
    std::uint16_t method = kParStored;    // 0x9595 packs with run_length_pack, anything else stores
    std::uint8_t data_key = 0;
    // Packs one byte more than the directory records (the reader drops it).
    bool trailing_byte = false;
    // The plain packed bytes, before the data key, in place of packing `data`.
    std::optional<Bytes> packed = std::nullopt;
    std::optional<std::uint16_t> unpacked_size = std::nullopt;  // in place of the size of `data`
    std::optional<std::uint32_t> offset = std::nullopt;       // in place of the real data offset
    std::optional<std::uint16_t> packed_size = std::nullopt;  // in place of the real packed size
};

struct ParOptions {
    std::uint16_t directory_key = 0x5A;
    std::optional<std::uint16_t> directory_size = std::nullopt;  // in place of (N + 1) x 32
    std::optional<std::uint16_t> entry_count = std::nullopt;  // in place of N
    // XORed into the plain terminal record before scrambling, at this byte.
    std::optional<std::size_t> damage_terminal_byte = std::nullopt;
};

// Run-length packing as the reader expects it: a byte equal to the previous one is followed by
// a count of further copies.
Bytes run_length_pack(const Bytes& data);

Bytes write_par(const std::vector<ParMember>& members, const ParOptions& options = {});

// A small OP archive: "OP1.PI" (640x400), "TINY.PI" (4x1), "SLB1.PI" (32x8), the title sheets
// "SL.CD2", "CAR.CD2", "SFT1.CD2", "SFT2.CD2" (placeholder bytes), a few sound files, and the logo
// pictures "QIM00.PI", "OP0B.PI" to "OP5B.PI" (8x4) with the sheets "QIM01.BFT" to "QIM04.BFT". Members
// alternate between stored and run-length coded, with data keys.
Bytes small_op_archive();

// Scrambles (or, with the same key, can be undone by the reader's) running-key directory cipher.
Bytes scramble_directory(const Bytes& plain, std::uint8_t key);

}  // namespace vesk::test

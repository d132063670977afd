/*
 * Hashes captured byte streams with 64-bit FNV-1a (xor each byte, then multiply by the prime). It
 * gives either one hash per fixed-size record, written as hex lines, or one hash for the whole
 * stream. Both read in 64 KiB chunks, so the result does not depend on how the reads split the
 * input.
 */
#include "support/capture_digest.hpp"

#include <array>
#include <cstdio>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace vesk::test {

namespace {

constexpr std::uint64_t kBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

std::string hex(std::uint64_t hash) {
    // Sixteen hex digits plus the terminator fit in 20 chars.
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

// The hash restarts at the basis after each complete record, and filled carries across reads, so a
// record may span two chunks. E.g. record_bytes 4 with 10 bytes of input writes two lines and then
// throws "2 of 4 bytes". Empty input returns 0 and writes nothing.
std::uint64_t digest_records(std::istream& in, std::ostream& out, std::size_t record_bytes) {
    if (record_bytes == 0) throw std::invalid_argument("capture record size must be positive");
    std::array<char, 1 << 16> buffer{};
    std::uint64_t records = 0;
    std::uint64_t hash = kBasis;
    std::size_t filled = 0;  // bytes of the current record seen so far
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * kPrime;
            if (++filled < record_bytes) continue;
            out << hex(hash) << '\n';
            ++records;
            filled = 0;
            hash = kBasis;
        }
    }
    if (filled != 0) {
        throw std::runtime_error("partial capture record: " + std::to_string(filled) + " of " +
                                 std::to_string(record_bytes) + " bytes");
    }
    out.flush();
    return records;
}

std::string digest_stream(std::istream& in) {
    std::array<char, 1 << 16> buffer{};
    std::uint64_t hash = kBasis;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) hash = (hash ^ static_cast<unsigned char>(buffer[i])) * kPrime;
    }
    // Reaching the end of input sets eof and fail, which is normal here, so only bad() counts as a
    // failure. Empty input returns the basis in hex.
    if (in.bad()) throw std::runtime_error("digest read failed");
    return hex(hash);
}

}  // namespace vesk::test

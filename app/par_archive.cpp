/*
 * Finds and unpacks members of a PAR archive held in memory. archive_member checks the 16-byte
 * header, descrambles the directory that follows it with a running key, and walks its entries,
 * each 32 bytes long. unpack decodes one entry's data, XORed with that entry's own key, as stored
 * bytes or as run-length pairs, and checks its length against the directory. Given a
 * SoundResources map, repeated calls can gather from several archives into one map; a name
 * gathered twice must have identical bytes.
 */
#include "app/par_archive.hpp"

#include <algorithm>
#include <cstdint>

namespace vesk::portable {

namespace {

constexpr std::uint16_t run_length_method = 0x9595;
constexpr std::uint16_t stored_method = 0xF388;
constexpr std::size_t header_size = 16;
constexpr std::size_t entry_size = 32;

// Little-endian, read from the already descrambled directory.
std::uint16_t plain16(const Bytes& directory, std::size_t offset) {
    return static_cast<std::uint16_t>(directory[offset] | (directory[offset + 1] << 8));
}

bool is_sound_resource(const std::string& name) {
    if (name.size() < 4) return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - 4);
    return tail == ".M26" || tail == ".M86" || tail == ".EFC" || tail == ".EFS";
}

// Entry layout: method at 0, key at 2, a name of up to 13 bytes at 3, packed size at 16, unpacked
// size at 18, and the data offset as a low half at 20 and a high half at 22.
Bytes unpack(const Bytes& archive, std::size_t directory_size, const Bytes& directory, std::size_t entry) {
    const std::uint16_t method = plain16(directory, entry);
    const std::uint8_t key = directory[entry + 2];
    const std::size_t packed = plain16(directory, entry + 16);
    const std::size_t unpacked = plain16(directory, entry + 18);
    // For example, halves 0x0010 (low) and 0x0001 (high) give offset 0x10010.
    const std::size_t offset =
        (std::size_t{plain16(directory, entry + 22)} << 16) | plain16(directory, entry + 20);
    // The data must start past the header and directory; comparing packed with size - offset keeps
    // the end test from overflowing.
    require(offset >= directory_size + header_size && offset <= archive.size() &&
                packed <= archive.size() - offset,
            "PAR member outside archive");

    const std::uint8_t* data = archive.data() + offset;
    // One byte beyond the recorded size is tolerated and dropped at the end.
    const std::size_t limit = unpacked + 1;
    Bytes out;
    out.reserve(limit);
    if (method != run_length_method) {
        for (std::size_t i = 0; i < packed; ++i) {
            out.push_back(static_cast<std::uint8_t>(data[i] ^ key));
            require(out.size() <= limit, "PAR expansion exceeds length");
        }
        // The method is tested only after decoding, so any other value than run-length is decoded
        // as stored first and then refused unless it is the stored one.
        require(method == stored_method, "unknown PAR compression");
    } else {
        // -1 equals no byte, so the first byte never starts a run.
        int previous = -1;  // none yet
        std::size_t i = 0;
        while (i < packed) {
            const std::uint8_t x = static_cast<std::uint8_t>(data[i++] ^ key);
            out.push_back(x);
            // Two equal bytes in a row are followed by a count of further copies: A A 3 gives A A
            // A A A. previous stays A, so a further A at once reads another count.
            if (x == previous) {
                require(i < packed, "PAR repeat count missing");
                const std::uint8_t count = static_cast<std::uint8_t>(data[i++] ^ key);
                out.insert(out.end(), count, x);
            }
            require(out.size() <= limit, "PAR expansion exceeds length");
            previous = x;
        }
    }
    // Exactly unpacked + 1 bytes drops the extra byte; any other length must equal unpacked.
    if (out.size() == limit) {
        out.pop_back();  // the packer's trailing byte beyond the recorded size
    } else {
        require(out.size() == unpacked, "PAR expanded size disagrees with directory");
    }
    return out;
}

}  // namespace

Bytes archive_member(const Bytes& archive, std::string_view name, SoundResources* gathered) {
    require(archive.size() >= header_size, "short PAR archive");
    const std::size_t directory_size = le16(archive, 0);
    const std::size_t count = le16(archive, 4);
    const std::uint16_t directory_key = le16(archive, 6);
    // The directory holds count entries plus one terminal record, so 3 entries need 128 bytes and
    // an archive of at least 144; the key must fit one byte.
    require(count != 0 && directory_size == (count + 1) * entry_size &&
                archive.size() >= directory_size + header_size && directory_key <= 255,
            "invalid PAR directory");

    // The directory is scrambled with a running key that follows the plain bytes.
    Bytes directory(archive.begin() + header_size,
                    archive.begin() + static_cast<std::ptrdiff_t>(header_size + directory_size));
    // Each plain byte is subtracted from the key (mod 256): key 0x10 and stored byte 0x12 give
    // plain 0x02 and next key 0x0E.
    std::uint8_t k = static_cast<std::uint8_t>(directory_key);
    for (auto& byte : directory) {
        const std::uint8_t plain = byte ^ k;
        byte = plain;
        k = static_cast<std::uint8_t>(k - plain);
    }
    // The record after the last entry must descramble to all zeros.
    require(std::all_of(directory.end() - entry_size, directory.end(), [](std::uint8_t b) { return b == 0; }),
            "PAR terminal record changed");

    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t entry = index * entry_size;
        const auto name_begin = directory.begin() + static_cast<std::ptrdiff_t>(entry + 3);
        // The name ends at its first NUL, or after all 13 bytes when there is none.
        const std::string entry_name(name_begin, std::find(name_begin, name_begin + 13, std::uint8_t{0}));
        // Without a map the first matching entry is returned and later ones are never read.
        if (gathered == nullptr) {
            if (entry_name == name) return unpack(archive, directory_size, directory, entry);
            continue;
        }
        // With a map, every entry is scanned: the named member and every sound resource are
        // unpacked, and a name already in the map must match byte for byte.
        if (entry_name != name && !is_sound_resource(entry_name)) continue;
        Bytes bytes = unpack(archive, directory_size, directory, entry);
        const auto found = gathered->find(entry_name);
        if (found == gathered->end()) {
            gathered->emplace(entry_name, std::move(bytes));
        } else {
            require(found->second == bytes, "conflicting sound resource across archives");
        }
    }
    // Reached without a map only when no entry matched; with a map the result is always empty.
    require(gathered != nullptr, "PAR member missing: " + std::string(name));
    return {};
}

}  // namespace vesk::portable

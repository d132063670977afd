/*
 * Builds PAR archive images byte by byte: a 16-byte header, a directory of 32-byte records closed
 * by a zero terminal record, then each member's data in member order. write_par packs each member
 * (run_length_pack for the run-length method), XORs it with its data key and fills its record.
 * Only after every record is filled does it scramble the whole directory with scramble_directory
 * and join the three parts. small_op_archive feeds it PI pictures and patterned sheets. Each
 * override in the member and option structs replaces one derived field, so a test can write an
 * inconsistent archive on purpose.
 */
#include "support/par_writer.hpp"

#include "support/pi_encoder.hpp"

#include <stdexcept>

namespace vesk::test {

namespace {

// Stores value little-endian, low byte first; the caller keeps offset + 1 inside bytes.
void put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

Bytes run_length_pack(const Bytes& data) {
    Bytes out;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint8_t x = data[i];
        std::size_t run = 1;
        while (i + run < data.size() && data[i + run] == x) ++run;
        i += run;
        // Runs are maximal, so the previous token differs from x: the first copy goes alone.
        out.push_back(x);
        std::size_t left = run - 1;
        // Each further copy goes out as the byte again plus a count of up to 255 more, so one pair
        // covers at most 256. Example: a run of five 0x41 gives 0x41, 0x41, 0x03; a run of 300
        // gives 0x41, then 0x41 0xFF, then 0x41 0x2A (1 + 256 + 43).
        while (left > 0) {
            const std::size_t more = std::min<std::size_t>(left - 1, 255);
            out.push_back(x);
            out.push_back(static_cast<std::uint8_t>(more));
            left -= 1 + more;
        }
    }
    return out;
}

// Each output byte is the plain byte XOR the running key, and the key then drops by that plain
// byte mod 256, so a reader that recovers the plain byte first can track the same key. Example
// with key 0x5A: plain 0x03 gives 0x59 and the key becomes 0x57.
Bytes scramble_directory(const Bytes& plain, std::uint8_t key) {
    Bytes out(plain.size());
    std::uint8_t k = key;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        out[i] = plain[i] ^ k;
        k = static_cast<std::uint8_t>(k - plain[i]);
    }
    return out;
}

Bytes write_par(const std::vector<ParMember>& members, const ParOptions& options) {
    const std::size_t count = members.size();
    // One record per member plus the zero terminal record; the header holds this size in 16 bits,
    // so at most 2046 members fit.
    const std::size_t directory_size = (count + 1) * 32;
    if (directory_size > 0xFFFF) throw std::invalid_argument("too many PAR members");

    Bytes plain(directory_size, 0);
    Bytes data_area;
    // Data starts after the 16-byte header and the directory, and members follow each other in
    // order; an offset override changes only the recorded field, not where the bytes land.
    std::size_t next_offset = 16 + directory_size;
    for (std::size_t index = 0; index < count; ++index) {
        const ParMember& m = members[index];
        if (m.name.size() > 13) throw std::invalid_argument("PAR name longer than 13 bytes");
        Bytes unpacked = m.data;
        // The extra 0xEE is packed with the member, but the unpacked size below still records only
        // data, so the packed stream yields one byte more than the record states.
        if (m.trailing_byte) unpacked.push_back(0xEE);
        // A packed override skips packing; any method other than run-length stores the bytes
        // unchanged.
        Bytes packed = m.packed ? *m.packed : (m.method == kParRunLength ? run_length_pack(unpacked) : unpacked);
        for (auto& byte : packed) byte ^= m.data_key;
        // Both sizes must fit 16-bit record fields; this comes after packing because only then is
        // the packed length known.
        if (packed.size() > 0xFFFF || m.data.size() > 0xFFFF) throw std::invalid_argument("PAR member too large");

        // Record layout: method at 0, data key at 2, up to 13 name bytes from 3, packed size at
        // 16, unpacked size at 18, the 32-bit offset as low and high words at 20 and 22; other
        // bytes stay 0, so a shorter name ends in a 0.
        const std::size_t entry = index * 32;
        put16(plain, entry, m.method);
        plain[entry + 2] = m.data_key;
        for (std::size_t c = 0; c < m.name.size(); ++c) plain[entry + 3 + c] = static_cast<std::uint8_t>(m.name[c]);
        put16(plain, entry + 16, m.packed_size.value_or(static_cast<std::uint16_t>(packed.size())));
        put16(plain, entry + 18, m.unpacked_size.value_or(static_cast<std::uint16_t>(m.data.size())));
        const std::uint32_t offset = m.offset.value_or(static_cast<std::uint32_t>(next_offset));
        put16(plain, entry + 20, static_cast<std::uint16_t>(offset));
        put16(plain, entry + 22, static_cast<std::uint16_t>(offset >> 16));
        data_area.insert(data_area.end(), packed.begin(), packed.end());
        next_offset += packed.size();
    }
    // Flips bit 0 of one terminal-record byte (index taken mod 32) before scrambling; since the
    // key follows the plain bytes, the rest of that record also scrambles differently.
    if (options.damage_terminal_byte) plain[count * 32 + *options.damage_terminal_byte % 32] ^= 0x01;

    // Header: directory size at 0, entry count at 4, directory key at 6, all 16-bit little-endian;
    // bytes 2, 3 and 8 to 15 stay 0.
    Bytes archive(16, 0);
    put16(archive, 0, options.directory_size.value_or(static_cast<std::uint16_t>(directory_size)));
    put16(archive, 4, options.entry_count.value_or(static_cast<std::uint16_t>(count)));
    put16(archive, 6, options.directory_key);
    // Only the low byte of directory_key drives the cipher, though the header keeps all 16 bits.
    const Bytes scrambled = scramble_directory(plain, static_cast<std::uint8_t>(options.directory_key));
    archive.insert(archive.end(), scrambled.begin(), scrambled.end());
    archive.insert(archive.end(), data_area.begin(), data_area.end());
    return archive;
}

// Fixed seeds make the archive the same on every call.
Bytes small_op_archive() {
    const Bytes op1 = encode_pi(make_picture(640, 400, 101, PictureStyle::diagonal));
    const Bytes tiny = encode_pi(make_picture(4, 1, 102, PictureStyle::noise));
    const Bytes slb1 = encode_pi(make_picture(32, 8, 103, PictureStyle::blocks));
    auto small = [](std::uint32_t seed) { return encode_pi(make_picture(8, 4, seed, PictureStyle::noise)); };
    // A sheet is eight runs of eight equal bytes, each run one above the last, so a run-length
    // member packs each run to three bytes (value, value, 6) and a whole sheet to 24.
    auto sheet = [](std::uint8_t seed) {
        Bytes bytes(64);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i / 8);
        return bytes;
    };
    return write_par({
        {.name = "OP1.PI", .data = op1, .method = kParStored, .data_key = 0x21},
        {.name = "TINY.PI", .data = tiny, .method = kParRunLength},
        {.name = "SL.CD2", .data = sheet(1), .method = kParRunLength, .data_key = 0x90},
        {.name = "SLB1.PI", .data = slb1, .method = kParStored, .trailing_byte = true},
        {.name = "CAR.CD2", .data = sheet(2), .method = kParRunLength, .trailing_byte = true},
        {.name = "SFT2.CD2", .data = sheet(3), .method = kParStored, .data_key = 0x0F},
        {.name = "SFT1.CD2", .data = sheet(4), .method = kParRunLength},
        {.name = "OP.M86", .data = sheet(5), .method = kParRunLength},
        {.name = "OP.EFC", .data = sheet(6), .method = kParStored},
        // The logo and title pictures and sheets a start-up loads.
        {.name = "QIM00.PI", .data = small(110), .method = kParRunLength},
        {.name = "OP0B.PI", .data = small(111), .method = kParRunLength},
        {.name = "OP1B.PI", .data = small(112), .method = kParRunLength},
        {.name = "OP2B.PI", .data = small(113), .method = kParRunLength},
        {.name = "OP3B.PI", .data = small(114), .method = kParRunLength},
        {.name = "OP4B.PI", .data = small(115), .method = kParRunLength},
        {.name = "OP5B.PI", .data = small(116), .method = kParRunLength},
        {.name = "QIM01.BFT", .data = sheet(7), .method = kParStored},
        {.name = "QIM02.BFT", .data = sheet(8), .method = kParStored},
        {.name = "QIM03.BFT", .data = sheet(9), .method = kParStored},
        {.name = "QIM04.BFT", .data = sheet(10), .method = kParStored},
    });
}

}  // namespace vesk::test

/*
 * This file parses a stage program out of STD bytes and hands out its spawn waves frame by frame.
 * The layout is read in order: a little-endian extent word, a counted run of order bytes, a
 * counted run of speed bytes (skipped here), a script count with length-prefixed scripts, one
 * marker byte, then waves. Each wave is a frame word, a spawn count and 8-byte spawn records, and
 * a frame word of 0 ends the list. Every read is checked against the extent, and the first fault
 * throws std::invalid_argument. After parsing, `run` walks the waves with `wave_cursor` and sets
 * `finished` once the last wave is out.
 */
#include "main/stage_program.hpp"

#include <stdexcept>

namespace vesk::portable::stage {

namespace {

[[noreturn]] void fault(const char* message) { throw std::invalid_argument(message); }

}  // namespace

Program::Program(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) fault("short STD word");
    // For example, first bytes 0x10, 0x00 give extent 16 and end 18. Bytes past `end` are never
    // read.
    const std::size_t extent = bytes[0] | (bytes[1] << 8);
    const std::size_t end = extent + 2;  // every bound below is the end of the extent
    if (end <= 4 || bytes.size() < end) fault("short STD extent");
    const auto data = bytes.first(end);

    const std::size_t order_count = data[2];
    // The order bytes sit at 3 to 2 + order_count. The speed count that follows them must still
    // lie inside the extent.
    if (order_count + 3 >= end) fault("STD order exceeds extent");
    const std::size_t speed_count = data[3 + order_count];
    const std::size_t count_at = 4 + order_count + speed_count;
    if (count_at >= end) fault("STD speeds exceed extent");
    const std::size_t count = data[count_at];
    if (count == 0 || count > kMaxScripts) fault("STD script count exceeds capacity");
    std::size_t p = count_at + 1;
    if (p >= end) fault("short STD script header");

    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = data[p];
        if (length == 0 || p + 1 + length > end) fault("short STD script");
        scripts[i].assign(data.begin() + static_cast<std::ptrdiff_t>(p + 1),
                          data.begin() + static_cast<std::ptrdiff_t>(p + 1 + length));
        // p - 2 is the position of the script's length byte in the in-memory copy, which starts
        // after the extent word.
        original_script_offsets[i] = static_cast<std::uint32_t>(p - 2);
        p += 1 + length;
        if (i + 1 < count && p >= end) fault("short STD script header");
    }
    script_count = static_cast<std::uint32_t>(count);

    if (p >= end) fault("missing STD wave marker");
    std::size_t j = p + 1;  // the marker byte's value is not read
    for (;;) {
        if (j + 2 > end) fault("short STD word");
        const std::uint16_t frame = static_cast<std::uint16_t>(data[j] | (data[j + 1] << 8));
        if (frame == 0) {
            // j - 3 is one byte before the terminating frame word, in in-memory coordinates.
            end_offset = static_cast<std::uint32_t>(j - 3);
            // A list that ends at once leaves the program finished, so `run` never returns spawns.
            finished = waves.empty();
            break;
        }
        Wave wave;
        wave.frame = frame;
        wave.original_offset = static_cast<std::int32_t>(j) - 3;
        if (j + 2 >= end) fault("short STD spawn count");
        const std::size_t records = data[j + 2];
        // j < extent here, so extent - 1 - j cannot go below zero.
        if (records == 0 || 8 * records > extent - 1 - j) fault("invalid STD spawn extent");
        wave.spawns.reserve(records);
        for (std::size_t r = 0; r < records; ++r) {
            const std::size_t at = j + 3 + 8 * r;
            Spawn spawn;
            spawn.script_id = data[at];
            if (spawn.script_id >= count) fault("STD spawn references missing script");
            // Coordinates are little-endian and signed. Bytes 0x70, 0x3E give 0x3E70 = 15984,
            // which is kRandomCoordinate.
            spawn.x = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[at + 1] | (data[at + 2] << 8)));
            spawn.y = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[at + 3] | (data[at + 4] << 8)));
            spawn.drop_value = data[at + 5];
            wave.spawns.push_back(spawn);
        }
        waves.push_back(std::move(wave));
        j += 3 + 8 * records;
    }
}

const Bytes& Program::script(unsigned id) const {
    if (id >= script_count) throw std::out_of_range("STD script ID");
    return scripts[id];
}

std::uint32_t Program::original_script_offset(unsigned id) const {
    if (id >= script_count) throw std::out_of_range("STD script ID");
    return original_script_offsets[id];
}

std::uint32_t Program::original_cursor() const {
    if (wave_cursor < waves.size()) return static_cast<std::uint32_t>(waves[wave_cursor].original_offset);
    return end_offset;
}

std::vector<Spawn> Program::run(std::uint16_t frame, bool suppress) {
    // Frames are compared for equality, so the cursor moves only on a call made with the next
    // wave's own frame number.
    if (finished || wave_cursor >= waves.size() || waves[wave_cursor].frame != frame) return {};
    const Wave& wave = waves[wave_cursor];
    ++wave_cursor;
    if (wave_cursor >= waves.size()) finished = true;
    // A suppressed wave still advances the cursor and can set `finished`.
    if (suppress) return {};
    return wave.spawns;
}

}  // namespace vesk::portable::stage

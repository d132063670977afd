// Fuzzes the FAT12 reader on damaged copies of one valid image. The image is built once; each
// input is a list of byte patches applied to the parts of the volume the reader looks at (boot
// sector, FATs, root directory, game directory), undone after the run so that runs stay fast.

#include "app/fat12.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using vesk::portable::Bytes;

constexpr std::size_t kVolume = 38912;
constexpr std::size_t kFat = kVolume + 1024;
constexpr std::size_t kRoot = kFat + 2 * 4096;
constexpr std::size_t kData = kRoot + 1536 * 32;
constexpr std::size_t kCluster = 8192;
constexpr std::size_t kImageSize = kVolume + 20706 * 1024;

void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void set_fat(Bytes& b, unsigned cluster, unsigned next) {
    for (std::size_t copy = 0; copy < 2; ++copy) {
        const std::size_t at = kFat + copy * 4096 + cluster + cluster / 2;
        const unsigned old = b[at] | (b[at + 1] << 8);
        put16(b, at, cluster % 2 ? ((old & 0x000F) | (next << 4)) : ((old & 0xF000) | (next & 0x0FFF)));
    }
}

void entry(Bytes& b, std::size_t at, const char* name, std::uint8_t attributes, unsigned cluster, std::uint32_t size) {
    for (std::size_t i = 0; i < 11; ++i) b[at + i] = static_cast<std::uint8_t>(name[i]);
    b[at + 11] = attributes;
    put16(b, at + 26, cluster);
    put16(b, at + 28, size & 0xFFFF);
    put16(b, at + 30, size >> 16);
}

// The game directory in clusters 2 and 3, the three game files in clusters 4 to 9.
Bytes& image() {
    static Bytes bytes = [] {
        Bytes b(kImageSize, 0);
        put16(b, kVolume + 11, 1024);
        b[kVolume + 13] = 8;
        put16(b, kVolume + 14, 1);
        b[kVolume + 16] = 2;
        put16(b, kVolume + 17, 1536);
        put16(b, kVolume + 19, 20706);
        put16(b, kVolume + 22, 4);
        set_fat(b, 0, 0xFF8);
        set_fat(b, 1, 0xFFF);
        entry(b, kRoot, "ZEPHR      ", 0x10, 2, 0);
        set_fat(b, 2, 3);
        set_fat(b, 3, 0xFFF);
        const std::size_t dir = kData;
        entry(b, dir, "ZEPHRAEDDAT", 0x20, 4, 9000);
        set_fat(b, 4, 5);
        set_fat(b, 5, 0xFFF);
        entry(b, dir + 32, "\xE5OVAZEPHRA ", 0x20, 6, 100);
        entry(b, dir + kCluster, "KOVAZEPHRA ", 0x20, 6, 100);
        set_fat(b, 6, 0xFFF);
        entry(b, dir + kCluster + 32, "MAIN    EXE", 0x20, 7, 20000);
        set_fat(b, 7, 8);
        set_fat(b, 8, 9);
        set_fat(b, 9, 0xFFF);
        for (std::size_t i = 0; i < 8 * kCluster; ++i) b[kData + 2 * kCluster + i] = static_cast<std::uint8_t>(i * 7);
        return b;
    }();
    return bytes;
}

// Where a patch may land: the fields the reader uses.
struct Region {
    std::size_t start, length;
};
constexpr std::array<Region, 5> kRegions = {{
    {kVolume, 32},                // parameter block
    {kFat, 32},                   // FAT entries of the used clusters
    {kRoot, 128},                 // first root entries
    {kData, 96},                  // first entries of the game directory
    {kData + kCluster, 96},       // its second cluster
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes& b = image();
    std::vector<std::pair<std::size_t, std::uint8_t>> undo;
    // Three bytes per patch: region and mirror flag, offset in the region, value.
    for (std::size_t i = 0; i + 3 <= size && undo.size() < 64; i += 3) {
        const Region& region = kRegions[(data[i] & 0x7F) % kRegions.size()];
        const std::size_t at = region.start + data[i + 1] % region.length;
        undo.emplace_back(at, b[at]);
        b[at] = data[i + 2];
        // FAT patches go to both copies unless the top bit asks for a disagreement.
        if (region.start == kFat && !(data[i] & 0x80)) {
            undo.emplace_back(at + 4096, b[at + 4096]);
            b[at + 4096] = data[i + 2];
        }
    }
    try {
        const vesk::portable::Fat12 volume(b);
        for (const char* name : {"ZEPHRAEDDAT", "KOVAZEPHRA ", "MAIN    EXE", "ZEPHRAEDDA"}) {
            try {
                const Bytes file = volume.game_file(name);
                if (file.size() > 21 * 1024 * 1024) __builtin_trap();
            } catch (const std::runtime_error&) {
            }
        }
        try {
            (void)volume.file_bytes(static_cast<std::uint16_t>(size > 0 ? data[0] * 17 : 2), size * 1000);
        } catch (const std::runtime_error&) {
        }
    } catch (const std::runtime_error&) {
    }
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) b[it->first] = it->second;
    return 0;
}

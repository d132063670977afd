#pragma once
// Builds PC-98 HDI images holding the game's FAT12 volume in memory, for tests and tools.
// `build_hdi` makes a complete image with the game directory and its files; `Fat12Builder` gives
// the lower-level steps so a test can damage what it needs (FAT links, entries, mirrors).

#include "app/main.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

using vesk::portable::Bytes;

// One file of the game directory: its 11-byte directory name (8 + 3, blank-padded) and bytes.
struct HdiFile {
    std::string name;
    Bytes bytes;
};

// A whole HDI image (21,241,856 bytes) whose volume holds the game directory "ZEPHR      " with
// the files in order, each in consecutive clusters.
Bytes build_hdi(const std::vector<HdiFile>& files);

// One 32-byte directory entry.
struct DirEntry {
    std::string name;  // the 11 bytes written at offset 0 (shorter names are blank-padded)
    std::uint8_t attributes = 0x20;
    std::uint16_t first_cluster = 0;
    std::uint32_t size = 0;
};

class Fat12Builder {
public:
    static constexpr std::size_t kVolumeOffset = 38912;
    static constexpr std::size_t kSectorBytes = 1024;
    static constexpr std::size_t kFatOffset = kVolumeOffset + kSectorBytes;
    static constexpr std::size_t kFatBytes = 4096;
    static constexpr std::size_t kRootOffset = kFatOffset + 2 * kFatBytes;
    static constexpr std::size_t kRootEntries = 1536;
    static constexpr std::size_t kDataOffset = kRootOffset + kRootEntries * 32;
    static constexpr std::size_t kClusterBytes = 8192;
    static constexpr std::uint16_t kLastCluster = 2582;
    static constexpr std::size_t kImageBytes = kVolumeOffset + 20706 * kSectorBytes;
    static constexpr std::uint16_t kEndOfChain = 0xFFF;

    // An empty volume of the game's geometry, after 38,912 bytes of disk header.
    Fat12Builder();

    Bytes& image() { return image_; }
    Bytes take() { return std::move(image_); }

    // The FAT entry of a cluster in both copies, or in one copy (0 or 1) to make them disagree.
    void set_fat(std::uint16_t cluster, std::uint16_t next);
    void set_fat_copy(int copy, std::uint16_t cluster, std::uint16_t next);
    std::uint16_t fat(std::uint16_t cluster) const;

    // Links the clusters in order and ends the chain with 0xFFF.
    void link(const std::vector<std::uint16_t>& chain);
    // Takes the next free clusters (consecutive, never reused) and links them.
    std::vector<std::uint16_t> allocate(std::size_t clusters);
    // Stores the bytes in freshly allocated clusters (at least `min_clusters`, at least one)
    // and returns the first cluster.
    std::uint16_t store(const Bytes& bytes, std::size_t min_clusters = 1);

    std::size_t cluster_offset(std::uint16_t cluster) const;
    std::size_t root_entry_offset(std::size_t index) const;
    std::size_t directory_entry_offset(std::uint16_t cluster, std::size_t index) const;
    void write_entry(std::size_t offset, const DirEntry& entry);

private:
    Bytes image_;
    std::uint16_t next_free_ = 2;
};

}  // namespace vesk::test

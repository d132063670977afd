/*
 * Lays out a FAT12 volume inside a zeroed buffer the size of an HDI image. The constructor writes
 * the boot sector and the two reserved FAT entries, set_fat_copy packs 12-bit entries, allocate
 * hands out clusters from a counter that only grows, and write_entry fills 32-byte directory
 * entries. build_hdi combines these: a root entry points to the game directory, whose first
 * entries are "." and "..", then one entry per file, each stored in fresh consecutive clusters.
 */
#include "support/fat12_builder.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::test {

namespace {

// Little-endian; at() throws std::out_of_range past the end of the image.
void put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

Fat12Builder::Fat12Builder() : image_(kImageBytes, 0) {
    Bytes& b = image_;
    const std::size_t boot = kVolumeOffset;
    // The boot sector fields at their standard offsets: jump, OEM name, 1024 bytes per sector, 8
    // sectors per cluster (8192 bytes), 1 reserved sector, 2 FATs, 1536 root entries, 20706
    // sectors, media byte F8, 4 sectors per FAT (kFatBytes), and the 55 AA signature.
    b[boot + 0] = 0xEB;
    b[boot + 1] = 0x3C;
    b[boot + 2] = 0x90;
    std::copy_n("VESKTEST", 8, b.begin() + boot + 3);
    put16(b, boot + 11, 1024);
    b[boot + 13] = 8;
    put16(b, boot + 14, 1);
    b[boot + 16] = 2;
    put16(b, boot + 17, 1536);
    put16(b, boot + 19, 20706);
    b[boot + 21] = 0xF8;
    put16(b, boot + 22, 4);
    b[boot + 510] = 0x55;
    b[boot + 511] = 0xAA;
    // Entries 0 and 1 of the FAT hold the media byte and an end mark, as a formatted volume has.
    set_fat(0, 0xFF8);
    set_fat(1, 0xFFF);
}

void Fat12Builder::set_fat_copy(int copy, std::uint16_t cluster, std::uint16_t next) {
    if (copy != 0 && copy != 1) throw std::invalid_argument("FAT copy is 0 or 1");
    // Entry n starts at byte n + n/2, e.g. cluster 2 at byte 3 and cluster 3 at byte 4. An odd
    // cluster takes the high 12 bits of the 16-bit word there and an even cluster the low 12; the
    // neighbour's nibble is kept.
    const std::size_t within = std::size_t{cluster} + cluster / 2;
    // Both bytes of the word must lie within one FAT copy.
    if (within + 2 > kFatBytes) throw std::out_of_range("cluster beyond the FAT");
    const std::size_t at = kFatOffset + static_cast<std::size_t>(copy) * kFatBytes + within;
    const std::uint16_t old = static_cast<std::uint16_t>(image_[at] | (image_[at + 1] << 8));
    const std::uint16_t value = (cluster % 2 != 0) ? static_cast<std::uint16_t>((old & 0x000F) | (next << 4))
                                                   : static_cast<std::uint16_t>((old & 0xF000) | (next & 0x0FFF));
    put16(image_, at, value);
}

void Fat12Builder::set_fat(std::uint16_t cluster, std::uint16_t next) {
    set_fat_copy(0, cluster, next);
    set_fat_copy(1, cluster, next);
}

std::uint16_t Fat12Builder::fat(std::uint16_t cluster) const {
    // Reads copy 0 only; a mismatch made with set_fat_copy shows only in the image bytes.
    const std::size_t at = kFatOffset + cluster + cluster / 2;
    const unsigned value = image_.at(at) | (image_.at(at + 1) << 8);
    return static_cast<std::uint16_t>((cluster % 2 != 0) ? (value >> 4) : (value & 0x0FFF));
}

void Fat12Builder::link(const std::vector<std::uint16_t>& chain) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // The last cluster gets kEndOfChain; an empty chain writes nothing.
        set_fat(chain[i], i + 1 < chain.size() ? chain[i + 1] : kEndOfChain);
    }
}

std::vector<std::uint16_t> Fat12Builder::allocate(std::size_t clusters) {
    // Clusters 2 to kLastCluster are usable, so a fresh builder has 2582 + 1 - 2 = 2581 free; a
    // refused request leaves next_free_ unchanged.
    if (clusters > static_cast<std::size_t>(kLastCluster + 1 - next_free_)) throw std::length_error("volume full");
    std::vector<std::uint16_t> chain;
    for (std::size_t i = 0; i < clusters; ++i) chain.push_back(next_free_++);
    link(chain);
    return chain;
}

std::uint16_t Fat12Builder::store(const Bytes& bytes, std::size_t min_clusters) {
    // Rounds up to whole clusters: 8193 bytes need 2, and empty bytes still take one.
    const std::size_t needed = (bytes.size() + kClusterBytes - 1) / kClusterBytes;
    // Because clusters are never reused, the part of the chain past the data stays zero.
    const std::vector<std::uint16_t> chain = allocate(std::max({needed, min_clusters, std::size_t{1}}));
    // Consecutive clusters lie one after another in the data area.
    std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(cluster_offset(chain[0])));
    return chain[0];
}

std::size_t Fat12Builder::cluster_offset(std::uint16_t cluster) const {
    if (cluster < 2 || cluster > kLastCluster) throw std::out_of_range("cluster outside the data area");
    // Cluster 2 is the first of the data area, so cluster n begins n - 2 clusters after
    // kDataOffset.
    return kDataOffset + (cluster - 2u) * kClusterBytes;
}

std::size_t Fat12Builder::root_entry_offset(std::size_t index) const {
    if (index >= kRootEntries) throw std::out_of_range("root entry index");
    return kRootOffset + index * 32;
}

std::size_t Fat12Builder::directory_entry_offset(std::uint16_t cluster, std::size_t index) const {
    // A directory cluster holds 8192 / 32 = 256 entries.
    if (index >= kClusterBytes / 32) throw std::out_of_range("directory entry index");
    return cluster_offset(cluster) + index * 32;
}

void Fat12Builder::write_entry(std::size_t offset, const DirEntry& entry) {
    if (entry.name.size() > 11) throw std::invalid_argument("directory name longer than 11 bytes");
    std::string name = entry.name;
    name.resize(11, ' ');
    // Zeroing the whole entry first leaves the time, date and reserved fields 0; the size is then
    // split into 16-bit halves at offsets 28 and 30.
    std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), 32, std::uint8_t{0});
    std::copy(name.begin(), name.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset));
    image_.at(offset + 11) = entry.attributes;
    put16(image_, offset + 26, entry.first_cluster);
    put16(image_, offset + 28, static_cast<std::uint16_t>(entry.size));
    put16(image_, offset + 30, static_cast<std::uint16_t>(entry.size >> 16));
}

Bytes build_hdi(const std::vector<HdiFile>& files) {
    Fat12Builder builder;
    // Two more entries for "." and ".."; 300 files need 302 * 32 = 9664 bytes, so two clusters.
    const std::size_t entries = files.size() + 2;
    const std::size_t directory_clusters = (entries * 32 + Fat12Builder::kClusterBytes - 1) / Fat12Builder::kClusterBytes;
    const std::vector<std::uint16_t> directory = builder.allocate(directory_clusters);
    // The directory takes the first clusters, from cluster 2, and root entry 0 names it with the
    // directory attribute 0x10.
    builder.write_entry(builder.root_entry_offset(0), {"ZEPHR", 0x10, directory[0], 0});

    const std::size_t per_cluster = Fat12Builder::kClusterBytes / 32;
    auto entry_offset = [&](std::size_t index) {
        return builder.directory_entry_offset(directory[index / per_cluster], index % per_cluster);
    };
    builder.write_entry(entry_offset(0), {".", 0x10, directory[0], 0});
    // ".." with first cluster 0 refers to the root directory.
    builder.write_entry(entry_offset(1), {"..", 0x10, 0, 0});
    for (std::size_t i = 0; i < files.size(); ++i) {
        const HdiFile& file = files[i];
        // A bad name throws before that file takes any cluster; earlier files are already stored.
        if (file.name.size() != 11) throw std::invalid_argument("HDI file name must be 11 bytes");
        const std::uint16_t first = builder.store(file.bytes);
        builder.write_entry(entry_offset(i + 2), {file.name, 0x20, first, static_cast<std::uint32_t>(file.bytes.size())});
    }
    return builder.take();
}

}  // namespace vesk::test

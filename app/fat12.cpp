/*
 * Reads files of the game's FAT12 volume directly from the HDI bytes. The constructor accepts only
 * the fixed geometry, checks that the image reaches the volume's end and that the two FAT copies
 * match, then derives the FAT, root directory and data offsets. game_file finds the game directory
 * in the root, walks that directory's cluster chain for the named entry, and passes its first
 * cluster and size to file_bytes. file_bytes follows the chain through chain and cluster_offset.
 * Any malformed structure ends in an exception from require, never in a partial result.
 */
#include "app/fat12.hpp"

#include <algorithm>
#include <stdexcept>

namespace vesk::portable {

namespace {

// Where the volume starts in the image, and the only geometry the game's disk has.
constexpr std::uint64_t kVolumeOffset = 38912;
constexpr std::uint64_t kBytesPerSector = 1024;
constexpr std::uint64_t kSectorsPerCluster = 8;
constexpr std::uint64_t kReservedSectors = 1;
constexpr std::uint64_t kFatCount = 2;
constexpr std::uint64_t kRootEntries = 1536;
constexpr std::uint64_t kTotalSectors = 20706;
constexpr std::uint64_t kSectorsPerFat = 4;

constexpr std::uint64_t kEntryBytes = 32;
constexpr std::uint64_t kRootBytes = kRootEntries * kEntryBytes;
constexpr std::uint64_t kFatBytes = kSectorsPerFat * kBytesPerSector;
// These asserts tie the header's limits to the geometry: 38,912 + 20,706 x 1,024 = 21,241,856, and
// (20,706 - 1 - 8 - 48) / 8 = 2,581 whole clusters of 8,192 bytes.
static_assert(kHdiVolumeEnd == kVolumeOffset + kTotalSectors * kBytesPerSector);
static_assert(kLargestVolumeFile == (kTotalSectors - kReservedSectors - kFatCount * kSectorsPerFat -
                                     kRootEntries * kEntryBytes / kBytesPerSector) / kSectorsPerCluster *
                                        kSectorsPerCluster * kBytesPerSector);

// A link above this value ends a chain. A link of exactly 0xFF7 is followed and then fails the
// range check in chain, since it exceeds last_cluster.
constexpr std::uint64_t kLastChainLink = 0xFF7;
constexpr std::uint8_t kEndOfDirectory = 0x00;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kLongName = 0x0F;
constexpr std::string_view kGameDirectory = "ZEPHR      ";
constexpr const char* kMissing = "ZEPHR or OP archive missing from HDI";

// Written as a subtraction so that offset + length cannot overflow. It is true when all length
// bytes from offset lie inside the image.
bool span_inside(const Bytes& image, std::uint64_t offset, std::uint64_t length) {
    return offset <= image.size() && image.size() - offset >= length;
}

// An entry that names a file or directory: not deleted and not part of a long name.
bool ordinary_entry(const Bytes& image, std::uint64_t entry) {
    return image[entry] != kDeleted && image[entry + 11] != kLongName;
}

// Compares only name.size() bytes from the start of the entry. Callers pass 11-byte names, the
// whole name-and-extension field.
bool name_is(const Bytes& image, std::uint64_t entry, std::string_view name) {
    return std::equal(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(entry),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

Fat12::Fat12(const Bytes& image_bytes) : image(image_bytes) {
    // The whole 512-byte boot sector at kVolumeOffset must exist before any of its fields is read.
    require(image.size() > kVolumeOffset + 511, "short PC-98 HDI");
    const std::size_t boot = kVolumeOffset;
    const bool geometry = le16(image, boot + 11) == kBytesPerSector && image[boot + 13] == kSectorsPerCluster &&
                          le16(image, boot + 14) == kReservedSectors && image[boot + 16] == kFatCount &&
                          le16(image, boot + 17) == kRootEntries && le16(image, boot + 19) == kTotalSectors &&
                          le16(image, boot + 22) == kSectorsPerFat;
    require(geometry, "unexpected VESK FAT12 geometry");
    // Every structure read afterwards lies below kHdiVolumeEnd. That includes the FATs, the root
    // directory and every cluster up to last_cluster.
    require(image.size() > kHdiVolumeEnd - 1, "FAT12 volume truncated");

    bytes_per_sector = kBytesPerSector;
    sectors_per_cluster = kSectorsPerCluster;
    fat_offset = kVolumeOffset + kReservedSectors * bytes_per_sector;
    const auto first_fat = image.begin() + static_cast<std::ptrdiff_t>(fat_offset);
    // The first FAT is compared byte for byte with the second, which follows it directly. A
    // mismatch stops the load instead of choosing one copy.
    require(std::equal(first_fat, first_fat + kFatBytes, first_fat + kFatBytes), "FAT mirrors disagree");

    root_offset = fat_offset + kFatCount * kFatBytes;
    // 1,536 entries x 32 bytes = 49,152 bytes = 48 sectors. The data area therefore starts at
    // 38,912 + 1,024 + 8,192 + 49,152 = 97,280.
    const std::uint64_t root_sectors = (kRootBytes + bytes_per_sector - 1) / bytes_per_sector;
    data_offset = root_offset + root_sectors * bytes_per_sector;
    const std::uint64_t after_fats = kTotalSectors - kReservedSectors - kFatCount * kSectorsPerFat;
    // Clusters are numbered from 2, so 2,581 data clusters give last_cluster = 2,581 + 1 = 2,582.
    last_cluster = (after_fats - root_sectors) / sectors_per_cluster + 1;
}

std::vector<std::uint16_t> Fat12::chain(std::uint64_t first_cluster) const {
    // A first cluster that is already an end mark names no chain. A first cluster of 0 passes here
    // but is rejected as invalid below.
    require(first_cluster <= kLastChainLink, "empty FAT chain");
    // seen catches loops: a cluster reached twice throws instead of repeating forever. This also
    // caps the chain at last_cluster - 1 clusters.
    std::vector<bool> seen(last_cluster + 1, false);
    std::vector<std::uint16_t> clusters;
    std::uint64_t cluster = first_cluster;
    for (;;) {
        require(cluster >= 2 && cluster <= last_cluster && !seen[cluster], "invalid FAT chain");
        seen[cluster] = true;
        clusters.push_back(static_cast<std::uint16_t>(cluster));
        // Each entry is 12 bits, so cluster n starts at byte n + n/2. Cluster 3 reads bytes 4 and
        // 5 and keeps the upper 12 bits; cluster 4 reads bytes 6 and 7 and keeps the lower 12
        // bits.
        const std::uint16_t entry = le16(image, fat_offset + cluster + cluster / 2);
        const std::uint64_t next = (cluster % 2 != 0) ? (entry >> 4) : (entry & 0x0FFFu);
        if (next > kLastChainLink) return clusters;
        cluster = next;
    }
}

std::uint64_t Fat12::cluster_offset(std::uint64_t cluster) const {
    require(cluster >= 2 && cluster <= last_cluster, "cluster out of range");
    const std::uint64_t cluster_bytes = bytes_per_sector * sectors_per_cluster;
    const std::uint64_t offset = data_offset + (cluster - 2) * cluster_bytes;
    require(span_inside(image, offset, cluster_bytes), "cluster outside image");
    return offset;
}

Bytes Fat12::file_bytes(std::uint16_t first_cluster, std::uint64_t size) const {
    const std::vector<std::uint16_t> clusters = chain(first_cluster);
    const std::uint64_t cluster_bytes = bytes_per_sector * sectors_per_cluster;
    // The chain is at most last_cluster long, so this product cannot overflow.
    require(cluster_bytes * clusters.size() >= size, "file exceeds FAT chain");
    Bytes out;
    out.reserve(static_cast<std::size_t>(size));
    for (const std::uint16_t cluster : clusters) {
        // Stops once size bytes are taken, so clusters beyond the file's size are never read.
        if (out.size() == size) break;
        const std::uint64_t offset = cluster_offset(cluster);
        // Only the remainder comes from the last cluster. For example, a 10,000-byte file takes
        // 8,192 bytes from its first cluster and 1,808 from its second.
        const std::uint64_t take = std::min<std::uint64_t>(cluster_bytes, size - out.size());
        const auto from = image.begin() + static_cast<std::ptrdiff_t>(offset);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(take));
    }
    return out;
}

Bytes Fat12::game_file(std::string_view name) const {
    require(span_inside(image, root_offset, kRootBytes), "directory outside image");
    std::uint64_t directory_entry = 0;
    bool found = false;
    // The root directory is a fixed area after the FATs, not a cluster chain, so it is scanned by
    // offset.
    for (std::uint64_t entry = root_offset; entry < root_offset + kRootBytes; entry += kEntryBytes) {
        // A first byte of 0 marks the end of the used entries, so the search stops there.
        if (image[entry] == kEndOfDirectory) break;
        if (!ordinary_entry(image, entry)) continue;
        if (name_is(image, entry, kGameDirectory)) {
            directory_entry = entry;
            found = true;
            break;
        }
    }
    require(found, kMissing);

    // Offset 26 of an entry is its first cluster. Every cluster of the game directory is located
    // and range-checked before any entry is compared.
    const std::vector<std::uint16_t> clusters = chain(le16(image, directory_entry + 26));
    std::vector<std::uint64_t> offsets;
    offsets.reserve(clusters.size());
    for (const std::uint16_t cluster : clusters) offsets.push_back(cluster_offset(cluster));

    // Checked only after the directory was found, so a missing directory is reported first.
    require(name.size() == 11, "FAT name must be 11 bytes");

    const std::uint64_t cluster_bytes = bytes_per_sector * sectors_per_cluster;
    for (const std::uint64_t start : offsets) {
        require(span_inside(image, start, cluster_bytes), "directory outside image");
        // A zero entry ends only this cluster: the next cluster of the directory is still read.
        for (std::uint64_t entry = start; entry < start + cluster_bytes; entry += kEntryBytes) {
            if (image[entry] == kEndOfDirectory) break;
            if (!ordinary_entry(image, entry)) continue;
            if (!name_is(image, entry, name)) continue;
            // The size is the 32-bit little-endian value at offsets 28 to 31, joined from two
            // 16-bit reads.
            const std::uint64_t size = le16(image, entry + 28) | (std::uint64_t{le16(image, entry + 30)} << 16);
            return file_bytes(le16(image, entry + 26), size);
        }
    }
    // No entry in any cluster of the directory carries the name. This is the same message as for a
    // missing directory.
    throw std::runtime_error(kMissing);
}

}  // namespace vesk::portable

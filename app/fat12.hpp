#pragma once
// The FAT12 volume of the game's PC-98 HDI hard-disk image, read from the image bytes in memory.
// Only the exact geometry of the game's disk is accepted, so every position below is fixed.

#include "app/main.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vesk::portable {

// The image bytes a volume of the game's geometry occupies: every read of the volume lies in
// them, so a larger image (a whole hard disk) is read only this far and behaves as this prefix.
inline constexpr std::uint64_t kHdiVolumeEnd = 21'241'856;
// The largest file such a volume holds: its data area of 2,581 clusters of 8,192 bytes. The OP
// archive is one of its files, so an archive named on its own is read no further either.
inline constexpr std::uint64_t kLargestVolumeFile = 2'581 * 8'192;

class Fat12 {
public:
    // Checks the image and sets the fields; the image must outlive the volume.
    explicit Fat12(const Bytes& image);
    // The volume only refers to the image: a temporary would be gone before the first read.
    explicit Fat12(Bytes&&) = delete;

    // The first `size` bytes of the cluster chain that starts at `first_cluster`.
    Bytes file_bytes(std::uint16_t first_cluster, std::uint64_t size) const;

    // The whole file of the given 11-byte directory name from the game directory "ZEPHR      ".
    Bytes game_file(std::string_view name) const;

    const Bytes& image;
    std::uint64_t bytes_per_sector = 0;
    std::uint64_t sectors_per_cluster = 0;
    std::uint64_t fat_offset = 0;
    std::uint64_t root_offset = 0;
    std::uint64_t data_offset = 0;
    std::uint64_t last_cluster = 0;

private:
    std::vector<std::uint16_t> chain(std::uint64_t first_cluster) const;
    std::uint64_t cluster_offset(std::uint64_t cluster) const;
};

}  // namespace vesk::portable

/*
 * Checks the FAT12 reader of a PC-98 HDI against volumes assembled in memory by Fat12Builder: the
 * size and geometry checks of the vp::Fat12 constructor, the walking of cluster chains through
 * game_file and file_bytes, and the search for the ZEPHR directory and the entries inside it. Each
 * case builds an image, constructs vp::Fat12 over it and compares either the returned bytes or the
 * runtime_error message that error_of captures. GameVolume sets up the shared layout, ZEPHR in
 * root entry 0, and appends directory entries in order, so a case only adds the file it tests.
 * pattern gives seeded bytes, so data read from the wrong clusters fails the comparison.
 */
#include "app/fat12.hpp"

#include "support/fat12_builder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace vp = vesk::portable;
using vesk::test::build_hdi;
using vesk::test::DirEntry;
using vesk::test::Fat12Builder;
using vesk::test::HdiFile;

namespace {

// The one message for any game file not found, whether the ZEPHR directory or the file inside it
// is absent.
constexpr const char* kMissing = "ZEPHR or OP archive missing from HDI";

// Deterministic bytes from a linear congruential generator, taking the top byte of each state;
// different seeds give different contents, so bytes read from the wrong clusters or the wrong file
// fail the comparison.
vp::Bytes pattern(std::size_t size, unsigned seed) {
    vp::Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Runs `action` and returns the runtime_error message, or "(no error)" when it returns normally;
// exceptions of any other type propagate and fail the test.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// A volume with the game directory in `directory_clusters` clusters, filled entry by entry.
struct GameVolume {
    // Allocates the directory clusters and makes root entry 0 the ZEPHR directory (attribute 0x10)
    // starting at the first of them; the later root entries stay zero, which ends the root scan.
    explicit GameVolume(std::size_t directory_clusters = 1) {
        directory = builder.allocate(directory_clusters);
        builder.write_entry(builder.root_entry_offset(0), {"ZEPHR", 0x10, directory[0], 0});
    }
    // An 8,192-byte cluster holds 256 entries of 32 bytes, so index 300 is slot 44 of the second
    // directory cluster.
    std::size_t entry_offset(std::size_t index) {
        return builder.directory_entry_offset(directory[index / 256], index % 256);
    }
    // Writes entries in order from slot 0; tests move next_entry to leave gaps or to reach a later
    // cluster.
    void add_entry(const DirEntry& entry) { builder.write_entry(entry_offset(next_entry++), entry); }
    // Stores the bytes in at least min_clusters clusters and adds a normal file entry (0x20) with
    // their size; returns the first cluster.
    std::uint16_t add_file(const std::string& name, const vp::Bytes& bytes, std::size_t min_clusters = 1) {
        const std::uint16_t first = builder.store(bytes, min_clusters);
        add_entry({name, 0x20, first, static_cast<std::uint32_t>(bytes.size())});
        return first;
    }
    Fat12Builder builder;
    std::vector<std::uint16_t> directory;
    std::size_t next_entry = 0;
};

}  // namespace

TEST(Fat12, ReadsEveryFileOfABuiltImage) {
    const vp::Bytes op = pattern(20000, 1);
    const vp::Bytes main_archive = pattern(3 * 8192, 2);
    const vp::Bytes exe = pattern(65536 + 100, 3);  // the size needs the entry's high half
    const vp::Bytes image = build_hdi({{"ZEPHRAEDDAT", op}, {"KOVAZEPHRA ", main_archive}, {"MAIN    EXE", exe}});
    // 20,706 sectors of 1,024 bytes after the 38,912-byte disk header: 38,912 + 21,202,944 =
    // 21,241,856.
    ASSERT_EQ(image.size(), 21241856u);

    const vp::Fat12 volume(image);
    // The offsets follow from the geometry: the volume starts at 38,912, one reserved sector puts
    // the FAT at 39,936, two 4,096-byte FATs put the root at 48,128, and 1,536 entries of 32 bytes
    // put the data at 97,280.
    EXPECT_EQ(volume.bytes_per_sector, 1024u);
    EXPECT_EQ(volume.sectors_per_cluster, 8u);
    EXPECT_EQ(volume.fat_offset, 39936u);
    EXPECT_EQ(volume.root_offset, 48128u);
    EXPECT_EQ(volume.data_offset, 97280u);
    // 20,706 - 1 - 8 - 48 = 20,649 data sectors make 2,581 whole clusters numbered from 2, so the
    // last is 2582; the one sector left over belongs to no cluster.
    EXPECT_EQ(volume.last_cluster, 2582u);
    EXPECT_EQ(volume.game_file("ZEPHRAEDDAT"), op);
    EXPECT_EQ(volume.game_file(std::string("KOVAZEPHRA ")), main_archive);
    EXPECT_EQ(volume.game_file("MAIN    EXE"), exe);
    // The name must be exactly 11 bytes, space padding included, and is checked before any lookup;
    // the lookup itself is case-sensitive.
    EXPECT_EQ(error_of([&] { volume.game_file("KOVAZEPHRA"); }), "FAT name must be 11 bytes");
    EXPECT_EQ(error_of([&] { volume.game_file("KOVAZEPHRA  "); }), "FAT name must be 11 bytes");
    EXPECT_EQ(error_of([&] { volume.game_file("main    exe"); }), kMissing);
    EXPECT_EQ(error_of([&] { volume.game_file("PAVO    BFT"); }), kMissing);
}

TEST(Fat12, ImageSizeAndGeometryChecks) {
    struct Case {
        const char* what;
        std::function<vp::Bytes()> make;
        const char* message;  // nullptr: accepted
    };
    // The builder's image cut or padded to `size`.
    auto resized = [](std::size_t size) {
        Fat12Builder builder;
        vp::Bytes image = builder.take();
        image.resize(size);
        return image;
    };
    // Overwrites one boot-sector field, at its offset from the volume's start at 38,912, with one
    // byte or a little-endian 16-bit value.
    auto patched = [](std::size_t field, std::uint16_t value, bool wide) {
        Fat12Builder builder;
        vp::Bytes& image = builder.image();
        image[38912 + field] = static_cast<std::uint8_t>(value);
        if (wide) image[38912 + field + 1] = static_cast<std::uint8_t>(value >> 8);
        return builder.take();
    };
    // 38,912 + 512 = 39,424 bytes are needed for the boot sector; below that the image is too
    // short, from there up to 21,241,856 the volume is truncated, and trailing bytes are accepted.
    // Every field of the expected geometry is checked, even the high byte of the sectors per FAT
    // on its own.
    const Case cases[] = {
        {"empty", [&] { return vp::Bytes{}; }, "short PC-98 HDI"},
        {"one byte short of the boot sector", [&] { return resized(39423); }, "short PC-98 HDI"},
        {"whole boot sector only", [&] { return resized(39424); }, "FAT12 volume truncated"},
        {"one byte short of the volume", [&] { return resized(21241855); }, "FAT12 volume truncated"},
        {"exact volume", [&] { return resized(21241856); }, nullptr},
        {"bytes after the volume", [&] { return resized(21241856 + 4096); }, nullptr},
        {"512-byte sectors", [&] { return patched(11, 512, true); }, "unexpected VESK FAT12 geometry"},
        {"4 sectors per cluster", [&] { return patched(13, 4, false); }, "unexpected VESK FAT12 geometry"},
        {"2 reserved sectors", [&] { return patched(14, 2, true); }, "unexpected VESK FAT12 geometry"},
        {"one FAT", [&] { return patched(16, 1, false); }, "unexpected VESK FAT12 geometry"},
        {"512 root entries", [&] { return patched(17, 512, true); }, "unexpected VESK FAT12 geometry"},
        {"one more sector", [&] { return patched(19, 20707, true); }, "unexpected VESK FAT12 geometry"},
        {"3 sectors per FAT", [&] { return patched(22, 3, true); }, "unexpected VESK FAT12 geometry"},
        {"high byte of sectors per FAT", [&] { return patched(23, 1, false); }, "unexpected VESK FAT12 geometry"},
        {"geometry checked before size",
         [&] {
             // A 40,000-byte image with a wrong sector size reports the geometry and not the
             // truncation.
             vp::Bytes image = patched(11, 512, true);
             image.resize(40000);
             return image;
         },
         "unexpected VESK FAT12 geometry"},
        {"FAT copies differ in one entry",
         [&] {
             Fat12Builder builder;
             // The two FAT copies are compared, so one differing entry in the second copy is
             // refused.
             builder.set_fat_copy(1, 100, 0xFFF);
             return builder.take();
         },
         "FAT mirrors disagree"},
        {"FAT copies differ in the last byte",
         [&] {
             Fat12Builder builder;
             // The last byte of the second 4,096-byte FAT: the comparison covers each copy to its
             // end.
             builder.image()[Fat12Builder::kFatOffset + 2 * 4096 - 1] = 1;
             return builder.take();
         },
         "FAT mirrors disagree"},
        {"bytes before the volume are not read",
         [&] {
             Fat12Builder builder;
             // The disk header before the volume may hold anything.
             std::fill_n(builder.image().begin(), 38912, std::uint8_t{0xA5});
             return builder.take();
         },
         nullptr},
    };
    // Only the constructor runs on each image.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vp::Bytes image = c.make();
        const std::string result = error_of([&] { vp::Fat12 volume(image); });
        EXPECT_EQ(result, c.message ? c.message : "(no error)");
    }
}

TEST(Fat12, ClusterChains) {
    struct Case {
        const char* what;
        std::function<void(GameVolume&)> setup;  // puts "ZEPHRAEDDAT" in the game directory
        std::function<vp::Bytes()> expected;  // nullptr when `message` is expected
        const char* message;
    };
    // One byte more than an 8,192-byte cluster, so it needs two.
    const vp::Bytes two_clusters = pattern(8193, 7);
    // First clusters 0 and 1 are invalid even for an empty file, while a valid chain with size 0
    // reads as empty. Any first cluster from 0xFF8 up, even 0xFFFF outside 12 bits, is an end mark
    // and gives an empty chain; 0xFF7 and 2583, one past the last cluster, are out of range. A
    // chain longer than the size is accepted, a shorter one is not.
    const Case cases[] = {
        {"size 0 at cluster 0", [](GameVolume& v) { v.add_entry({"ZEPHRAEDDAT", 0x20, 0, 0}); }, nullptr,
         "invalid FAT chain"},
        {"size 0 at cluster 1", [](GameVolume& v) { v.add_entry({"ZEPHRAEDDAT", 0x20, 1, 0}); }, nullptr,
         "invalid FAT chain"},
        {"size 0 on a valid chain", [](GameVolume& v) { v.add_file("ZEPHRAEDDAT", {}); },
         [] { return vp::Bytes{}; }, nullptr},
        {"first cluster 0xFF8 is an empty chain", [](GameVolume& v) { v.add_entry({"ZEPHRAEDDAT", 0x20, 0xFF8, 5}); },
         nullptr, "empty FAT chain"},
        {"first cluster 0xFFFF is an empty chain",
         [](GameVolume& v) { v.add_entry({"ZEPHRAEDDAT", 0x20, 0xFFFF, 5}); }, nullptr, "empty FAT chain"},
        {"first cluster 0xFF7 is out of range", [](GameVolume& v) { v.add_entry({"ZEPHRAEDDAT", 0x20, 0xFF7, 5}); },
         nullptr, "invalid FAT chain"},
        {"first cluster above the last", [](GameVolume& v) { v.add_entry({"ZEPHRAEDDAT", 0x20, 2583, 5}); }, nullptr,
         "invalid FAT chain"},
        {"8193 bytes on one cluster",
         [&](GameVolume& v) {
             const auto chain = v.builder.allocate(1);
             // The entry claims 8,193 bytes but the chain ends after one cluster.
             v.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], 8193});
         },
         nullptr, "file exceeds FAT chain"},
        {"8193 bytes on two clusters", [&](GameVolume& v) { v.add_file("ZEPHRAEDDAT", two_clusters); },
         [&] { return two_clusters; }, nullptr},
        {"8193 bytes on three clusters", [&](GameVolume& v) { v.add_file("ZEPHRAEDDAT", two_clusters, 3); },
         [&] { return two_clusters; }, nullptr},
        {"chain looping back",
         [](GameVolume& v) {
             const auto chain = v.builder.allocate(3);
             // The third cluster links back to the first.
             v.builder.set_fat(chain[2], chain[0]);
             v.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], 100});
         },
         nullptr, "invalid FAT chain"},
        {"cluster linked to itself",
         [](GameVolume& v) {
             const auto chain = v.builder.allocate(1);
             v.builder.set_fat(chain[0], chain[0]);
             v.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], 100});
         },
         nullptr, "invalid FAT chain"},
        {"loop after the file's end is still refused",
         [](GameVolume& v) {
             const auto chain = v.builder.allocate(2);
             // The loop lies beyond the 10 bytes the file needs, yet the chain is walked to its
             // end and refused.
             v.builder.set_fat(chain[1], chain[1]);
             v.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], 10});
         },
         nullptr, "invalid FAT chain"},
        {"cluster marked 0xFF7",
         [](GameVolume& v) {
             const auto chain = v.builder.allocate(2);
             // 0xFF7 as a link is neither a cluster number in range nor an end mark.
             v.builder.set_fat(chain[1], 0xFF7);
             v.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], 10});
         },
         nullptr, "invalid FAT chain"},
        {"free cluster (0) inside a chain",
         [](GameVolume& v) {
             const auto chain = v.builder.allocate(1);
             v.builder.set_fat(chain[0], 0);
             v.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], 10});
         },
         nullptr, "invalid FAT chain"},
        {"link to cluster 1",
         [](GameVolume& v) {
             const auto chain = v.builder.allocate(1);
             v.builder.set_fat(chain[0], 1);
             v.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], 10});
         },
         nullptr, "invalid FAT chain"},
        {"link past the last cluster",
         [](GameVolume& v) {
             const auto chain = v.builder.allocate(1);
             v.builder.set_fat(chain[0], 2583);
             v.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], 10});
         },
         nullptr, "invalid FAT chain"},
        {"scattered chain read in chain order",
         [](GameVolume& v) {
             // Cluster i is filled with 0x40 + i and the chain runs clusters[4], clusters[1],
             // clusters[3], so 2 * 8192 + 3 bytes read 0x44, then 0x41, then three 0x43: chain
             // order, not disk order.
             const auto clusters = v.builder.allocate(5);
             v.builder.link({clusters[4], clusters[1], clusters[3]});
             for (std::size_t i = 0; i < clusters.size(); ++i) {
                 std::fill_n(
                     v.builder.image().begin() + static_cast<std::ptrdiff_t>(v.builder.cluster_offset(clusters[i])),
                     8192, static_cast<std::uint8_t>(0x40 + i));
             }
             v.add_entry({"ZEPHRAEDDAT", 0x20, clusters[4], 2 * 8192 + 3});
         },
         [] {
             vp::Bytes bytes(8192, 0x44);
             bytes.insert(bytes.end(), 8192, 0x41);
             bytes.insert(bytes.end(), 3, 0x43);
             return bytes;
         },
         nullptr},
        {"the last cluster of the volume",
         [](GameVolume& v) {
             // Cluster 2582 starts at 97,280 + 2,580 * 8,192 = 21,232,640, which is 8,192 + 1,024
             // bytes before the end of the image; the final 1,024 bytes are the leftover sector.
             v.builder.set_fat(Fat12Builder::kLastCluster, 0xFFF);
             std::fill_n(v.builder.image().end() - 8192 - 1024, 8192, std::uint8_t{0x5A});
             v.add_entry({"ZEPHRAEDDAT", 0x20, Fat12Builder::kLastCluster, 8192});
         },
         [] { return vp::Bytes(8192, 0x5A); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh GameVolume with ZEPHR in root entry 0, and its setup adds
        // ZEPHRAEDDAT.
        GameVolume volume;
        c.setup(volume);
        const vp::Bytes image = volume.builder.take();
        const vp::Fat12 fat(image);
        if (c.message) {
            EXPECT_EQ(error_of([&] { fat.game_file("ZEPHRAEDDAT"); }), c.message);
        } else {
            EXPECT_EQ(fat.game_file("ZEPHRAEDDAT"), c.expected());
        }
    }
}

TEST(Fat12, EveryValueFrom0xFF8EndsAChain) {
    // Every value from 0xFF8 to 0xFFF must end a chain.
    for (std::uint16_t mark = 0xFF8; mark <= 0xFFF; ++mark) {
        SCOPED_TRACE(mark);
        GameVolume volume;
        const vp::Bytes data = pattern(8192 + 1, mark);
        const auto chain = volume.builder.allocate(3);
        // The chain ends after chain[1], so chain[2]'s self-link is never followed.
        volume.builder.set_fat(chain[1], mark);
        volume.builder.set_fat(chain[2], chain[2]);  // would loop if the chain went on
        // 8,193 bytes copied from the start of chain[0] put the last byte into the next cluster on
        // disk; the expected bytes match only because chain[1] is that cluster.
        std::copy(data.begin(), data.end(),
                  volume.builder.image().begin() + static_cast<std::ptrdiff_t>(volume.builder.cluster_offset(chain[0])));
        volume.add_entry({"ZEPHRAEDDAT", 0x20, chain[0], static_cast<std::uint32_t>(data.size())});
        const vp::Bytes image = volume.builder.take();
        EXPECT_EQ(vp::Fat12(image).game_file("ZEPHRAEDDAT"), data);
    }
}

TEST(Fat12, FileBytesReadsAPrefixOfAChain) {
    Fat12Builder builder;
    const vp::Bytes data = pattern(3 * 8192, 9);
    const std::uint16_t first = builder.store(data);
    const vp::Bytes image = builder.take();
    const vp::Fat12 volume(image);
    // Any prefix of the chain can be read; one byte past its three clusters is refused.
    EXPECT_EQ(volume.file_bytes(first, 0), vp::Bytes{});
    EXPECT_EQ(volume.file_bytes(first, 8192 + 5), vp::Bytes(data.begin(), data.begin() + 8192 + 5));
    EXPECT_EQ(volume.file_bytes(first, data.size()), data);
    EXPECT_EQ(error_of([&] { volume.file_bytes(first, data.size() + 1); }), "file exceeds FAT chain");
    // The largest 64-bit size is reported as exceeding the chain too.
    EXPECT_EQ(error_of([&] { volume.file_bytes(first, 0xFFFFFFFFFFFFFFFFull); }), "file exceeds FAT chain");
    // Size 0 still needs a valid first cluster: 0 is invalid and 0xFF8 is an empty chain.
    EXPECT_EQ(error_of([&] { volume.file_bytes(0, 0); }), "invalid FAT chain");
    EXPECT_EQ(error_of([&] { volume.file_bytes(0xFF8, 0); }), "empty FAT chain");
}

TEST(Fat12, FindsTheGameDirectoryAndItsFiles) {
    struct Case {
        const char* what;
        std::function<void(Fat12Builder&)> setup;
        const char* name;
        const char* message;  // nullptr: the file holds "found"
    };
    const vp::Bytes found{'f', 'o', 'u', 'n', 'd'};
    // A directory cluster holding "ZEPHRAEDDAT" with the bytes "found"; returns its first cluster.
    auto directory_with_file = [&](Fat12Builder& b) {
        const std::uint16_t directory = b.allocate(1)[0];
        const std::uint16_t file = b.store(found);
        b.write_entry(b.directory_entry_offset(directory, 0), {"ZEPHRAEDDAT", 0x20, file, 5});
        return directory;
    };
    // Without the directory any name gives kMissing, so the 11-byte check runs only once ZEPHR has
    // been found.
    const Case cases[] = {
        {"no root entries", [](Fat12Builder&) {}, "ZEPHRAEDDAT", kMissing},
        {"name checked after the directory is found", [](Fat12Builder&) {}, "SHORT", kMissing},
        {"directory found", [&](Fat12Builder& b) {
             b.write_entry(b.root_entry_offset(0), {"ZEPHR", 0x10, directory_with_file(b), 0});
         },
         "ZEPHRAEDDAT", nullptr},
        {"too short a name once the directory is found", [&](Fat12Builder& b) {
             b.write_entry(b.root_entry_offset(0), {"ZEPHR", 0x10, directory_with_file(b), 0});
         },
         "ZEPHRAEDDA", "FAT name must be 11 bytes"},
        {"directory after other root entries", [&](Fat12Builder& b) {
             // Other root entries before it are skipped; the bad ZEPHR in entry 1535 is never
             // reached because the scan takes the first match, entry 2.
             b.write_entry(b.root_entry_offset(0), {"VOLUME", 0x08, 0, 0});
             b.write_entry(b.root_entry_offset(1), {"AUTOEXECBAT", 0x20, 0, 0});
             b.write_entry(b.root_entry_offset(1535), {"ZEPHR", 0x10, 0, 0});
             b.write_entry(b.root_entry_offset(2), {"ZEPHR", 0x10, directory_with_file(b), 0});
         },
         "ZEPHRAEDDAT", nullptr},
        {"in the last root entry", [&](Fat12Builder& b) {
             // Entries 0 to 1534 are fillers, so ZEPHR sits in the last of the 1,536 root entries.
             for (std::size_t i = 0; i < 1535; ++i) b.write_entry(b.root_entry_offset(i), {"FILLER", 0x20, 0, 0});
             b.write_entry(b.root_entry_offset(1535), {"ZEPHR", 0x10, directory_with_file(b), 0});
         },
         "ZEPHRAEDDAT", nullptr},
        {"a zero entry ends the root", [&](Fat12Builder& b) {
             // Root entry 0 stays zero, which ends the scan before entry 1.
             b.write_entry(b.root_entry_offset(1), {"ZEPHR", 0x10, directory_with_file(b), 0});
         },
         "ZEPHRAEDDAT", kMissing},
        {"deleted and long-name entries of the same name are skipped", [&](Fat12Builder& b) {
             // A long-name entry (attribute 0x0F) and an entry whose first byte is 0xE5 (deleted)
             // are skipped; entry 3, after the match, is never read.
             b.write_entry(b.root_entry_offset(0), {"ZEPHR", 0x0F, 0, 0});
             b.write_entry(b.root_entry_offset(1), {"\xE5" "EPHR", 0x10, 0, 0});
             b.write_entry(b.root_entry_offset(2), {"ZEPHR", 0x10, directory_with_file(b), 0});
             b.write_entry(b.root_entry_offset(3), {"ZEPHR", 0x10, 0, 0});
         },
         "ZEPHRAEDDAT", nullptr},
        {"a name differing in case is not the directory", [&](Fat12Builder& b) {
             // Names compare byte for byte, so lower case does not match.
             b.write_entry(b.root_entry_offset(0), {"zephr", 0x10, directory_with_file(b), 0});
         },
         "ZEPHRAEDDAT", kMissing},
        {"a longer name is not the directory", [&](Fat12Builder& b) {
             // ZEPHR1 padded to 11 bytes differs from ZEPHR padded to 11 bytes.
             b.write_entry(b.root_entry_offset(0), {"ZEPHR1", 0x10, directory_with_file(b), 0});
         },
         "ZEPHRAEDDAT", kMissing},
        {"directory without clusters", [&](Fat12Builder& b) {
             b.write_entry(b.root_entry_offset(0), {"ZEPHR", 0x10, 0, 0});
         },
         "ZEPHRAEDDAT", "invalid FAT chain"},
        {"directory chain checked before the name", [&](Fat12Builder& b) {
             // An end mark as the directory's first cluster fails before the short name is
             // checked.
             b.write_entry(b.root_entry_offset(0), {"ZEPHR", 0x10, 0xFFF, 0});
         },
         "SHORT", "empty FAT chain"},
        {"looping directory chain", [&](Fat12Builder& b) {
             const std::uint16_t directory = directory_with_file(b);
             b.set_fat(directory, directory);
             b.write_entry(b.root_entry_offset(0), {"ZEPHR", 0x10, directory, 0});
         },
         "ZEPHRAEDDAT", "invalid FAT chain"},
        {"a file in the root is not a game file", [&](Fat12Builder& b) {
             // No entry is written into the directory, and the root file of the same name is
             // ignored, since game files are looked up only inside ZEPHR.
             const std::uint16_t directory = b.allocate(1)[0];
             b.write_entry(b.root_entry_offset(0), {"ZEPHRAEDDAT", 0x20, b.store(found), 5});
             b.write_entry(b.root_entry_offset(1), {"ZEPHR", 0x10, directory, 0});
         },
         "ZEPHRAEDDAT", kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fat12Builder builder;
        c.setup(builder);
        const vp::Bytes image = builder.take();
        const vp::Fat12 volume(image);
        if (c.message) {
            EXPECT_EQ(error_of([&] { volume.game_file(c.name); }), c.message);
        } else {
            EXPECT_EQ(volume.game_file(c.name), found);
        }
    }
}

TEST(Fat12, ScansEveryClusterOfTheGameDirectory) {
    // Three directory clusters give 768 entry slots.
    GameVolume volume(3);
    const vp::Bytes early = pattern(40, 1);
    const vp::Bytes late = pattern(9000, 2);
    const vp::Bytes deleted = pattern(70, 3);
    const vp::Bytes shadowed = pattern(80, 4);
    volume.add_file("EARLY   BIN", early);
    // A deleted entry and a long-name entry spelling the same 11 bytes come before the live file.
    const std::uint16_t deleted_cluster = volume.builder.store(deleted);
    volume.add_entry({"\xE5" "ATE    BIN", 0x20, deleted_cluster, 70});
    volume.add_entry({"LATE    BIN", 0x0F, deleted_cluster, 70});
    volume.next_entry = 3;  // a zero entry ends the scan of the first cluster only
    volume.builder.image()[volume.entry_offset(3)] = 0;
    volume.next_entry = 256 + 10;  // second cluster, after free entries
    // A zero first byte at slot 256 ends the second cluster at once.
    volume.builder.image()[volume.entry_offset(256)] = 0;
    // LATE becomes the first entry of the third cluster, so it is found only if the scan goes on
    // past both zero entries.
    volume.next_entry = 512;
    volume.add_file("LATE    BIN", late);
    volume.add_file("LATE    BIN", shadowed);  // the first match is taken
    // An entry after the zero entry of the first cluster is never seen.
    volume.builder.write_entry(volume.entry_offset(4), {"HIDDEN  BIN", 0x20, volume.builder.store(early), 40});

    const vp::Bytes image = volume.builder.take();
    const vp::Fat12 fat(image);
    EXPECT_EQ(fat.game_file("EARLY   BIN"), early);
    EXPECT_EQ(fat.game_file("LATE    BIN"), late);
    // Deleted entries never match, even when searched by their exact bytes.
    EXPECT_EQ(error_of([&] { fat.game_file("\xE5" "ATE    BIN"); }), kMissing);
    EXPECT_EQ(error_of([&] { fat.game_file("HIDDEN  BIN"); }), kMissing);
    EXPECT_EQ(error_of([&] { fat.game_file("late    bin"); }), kMissing);
}

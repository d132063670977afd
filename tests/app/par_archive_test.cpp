/*
 * Tests archive_member, which reads one named member from PAR archive bytes built by the test
 * writer write_par. With a SoundResources map it also gathers every music and effect member into
 * the map. member_error turns a refusal into its message, so the tables compare strings. The tests
 * cover round trips under several directory keys, run-length decoding, directory and member
 * validation, first-match lookup, and gathering across archives. The last test pins the writer's
 * own scrambling and packing with worked bytes, since every other test depends on that encoding.
 */
#include "app/par_archive.hpp"

#include "support/par_writer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Returns "(read)" on success, a text that matches no failure message, so an unexpected success
// still fails the comparison.
std::string member_error(const vp::Bytes& archive, const std::string& name, vp::SoundResources* map = nullptr) {
    try {
        vp::archive_member(archive, name, map);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(read)";
}

// Deterministic for a given seed. run_chance is the percent chance that a value repeats 1 to 700
// times; runs are cut to the space left, so the result is exactly size bytes. A value of 0 gives
// runs only by chance, and 90 gives mostly long runs for the run-length packer.
vp::Bytes random_bytes(std::size_t size, std::uint32_t seed, unsigned run_chance) {
    std::mt19937 random(seed);
    vp::Bytes out;
    while (out.size() < size) {
        const auto value = static_cast<std::uint8_t>(random());
        const std::size_t run = random() % 100 < run_chance ? 1 + random() % 700 : 1;
        out.insert(out.end(), std::min(run, size - out.size()), value);
    }
    return out;
}

// Writes little-endian, low byte first: 0x0161 becomes 0x61 at offset and 0x01 at offset + 1.
void put16(vp::Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

TEST(ParArchive, RoundTripsWrittenMembers) {
    // The members cover both methods, an empty member, a 13-character name, a trailing byte, and
    // 65,535 bytes, the largest size that fits the 16-bit size field.
    const std::vector<vt::ParMember> members = {
        {.name = "OP1.PI", .data = random_bytes(3000, 1, 30), .method = vt::kParRunLength, .data_key = 0x3C},
        {.name = "ST00.STD", .data = random_bytes(5000, 2, 0), .method = vt::kParStored, .data_key = 0xFF},
        {.name = "RUNS.BIN", .data = random_bytes(65535, 3, 90), .method = vt::kParRunLength, .data_key = 7},
        {.name = "TRAIL.M26", .data = random_bytes(100, 4, 50), .method = vt::kParRunLength, .trailing_byte = true},
        {.name = "TRAIL2.BIN", .data = random_bytes(10, 5, 0), .method = vt::kParStored, .trailing_byte = true},
        {.name = "EMPTY", .data = {}, .method = vt::kParStored},
        {.name = "THIRTEENCHARS", .data = {1, 2, 3}, .method = vt::kParRunLength},
        {.name = "ALLSAME", .data = vp::Bytes(1000, 0x42), .method = vt::kParRunLength, .data_key = 0x42},
    };
    // Key 0 and 0xFF are the extremes of the one-byte key that the directory accepts; 256 is
    // refused below.
    for (const std::uint16_t key : {0, 1, 0x5A, 0xFF}) {
        const vp::Bytes archive = vt::write_par(members, {.directory_key = key});
        for (const auto& m : members) {
            EXPECT_EQ(vp::archive_member(archive, m.name), m.data) << m.name << " key " << key;
        }
    }
}

TEST(ParArchive, RunLengthRules) {
    constexpr std::uint8_t x = 0x61;
    struct Case {
        const char* what;
        vp::Bytes packed;
        std::uint16_t unpacked;
        std::uint8_t key;
        std::string result;  // the bytes as text, or the failure
    };
    // Worked rows: a byte equal to the one before is followed by a count of further copies, so x x
    // 3 gives 2 + 3 = 5 bytes and x x 255 gives 257. Then x x 0 x 2 gives 2, then x again with
    // count 2 gives 3 more, 5 in all. Output one byte longer than the size is cut back, so x x 3
    // 'z' with size 5 is accepted, but with size 4 it is refused.
    const Case cases[] = {
        {"pair with count 3", {x, x, 3}, 5, 0, "aaaaa"},
        {"same byte after a run takes a count again", {x, x, 0, x, 2}, 5, 0, "aaaaa"},
        {"counts are keyed too", {x, x, 3}, 5, 0x99, "aaaaa"},
        {"different bytes", {x, 'b', x}, 3, 0, "aba"},
        {"count missing", {x, 'b', 'b'}, 4, 0, "PAR repeat count missing"},
        {"size one below the output drops the last byte", {x, x, 3, 'z'}, 5, 0, "aaaaa"},
        {"size two below the output", {x, x, 3, 'z'}, 4, 0, "PAR expansion exceeds length"},
        {"output shorter than the size", {x, x, 3}, 7, 0, "PAR expanded size disagrees with directory"},
        {"count 255", {x, x, 255}, 257, 0, std::string(257, 'a')},
        {"empty data and size", {}, 0, 0, ""},
        {"empty data, size 1", {}, 1, 0, "PAR expanded size disagrees with directory"},
    };
    for (const auto& c : cases) {
        const vp::Bytes archive = vt::write_par(
            {{.name = "M", .method = vt::kParRunLength, .data_key = c.key, .packed = c.packed, .unpacked_size = c.unpacked}});
        try {
            const vp::Bytes out = vp::archive_member(archive, "M");
            EXPECT_EQ(std::string(out.begin(), out.end()), c.result) << c.what;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.result) << c.what;
        }
    }
}

TEST(ParArchive, DirectoryAndMemberFailures) {
    const vt::ParMember good{.name = "OP1.PI", .data = {1, 2, 3, 4}};
    const vp::Bytes base = vt::write_par({good, {.name = "B", .data = {9}}});
    // A 16-byte header, then three 32-byte records: the two members and the terminal record, so
    // data starts at 112. The offsets that put16 changes are 0 for the directory size, 4 for the
    // record count (3, terminal included) and 6 for the key.
    const std::size_t data_start = 16 + 3 * 32;

    auto truncated = [](vp::Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto zero_count = vp::Bytes(16, 0);
    auto with_header = [&](std::size_t offset, std::uint16_t value) {
        vp::Bytes bytes = base;
        put16(bytes, offset, value);
        return bytes;
    };
    // The extra member "B" keeps OP1.PI from being the only member, so each refusal comes from
    // OP1.PI's own record.
    auto member = [](vt::ParMember m) { return vt::write_par({m, {.name = "B", .data = {9}}}); };

    struct Case {
        const char* what;
        vp::Bytes archive;
        const char* message;
    };
    // Length is checked before the method: an unknown method with data beyond its size is refused
    // as too long, not as unknown. Stored data one byte over the size is allowed, as the
    // trailing-byte members show, but two over is refused. Offset 111 places data inside the
    // directory.
    const Case cases[] = {
        {"15 bytes", truncated(base, 15), "short PAR archive"},
        {"16 bytes with no entries", zero_count, "invalid PAR directory"},
        {"directory size disagrees with the count", with_header(0, 3 * 32 + 1), "invalid PAR directory"},
        {"count disagrees with the directory size", with_header(4, 3), "invalid PAR directory"},
        {"archive shorter than the directory", truncated(base, data_start - 1), "invalid PAR directory"},
        {"directory key 256", with_header(6, 256), "invalid PAR directory"},
        {"terminal record damaged", vt::write_par({good}, {.damage_terminal_byte = 31}), "PAR terminal record changed"},
        {"terminal record damaged at its first byte", vt::write_par({good}, {.damage_terminal_byte = 0}),
         "PAR terminal record changed"},
        {"data inside the directory", member({.name = "OP1.PI", .data = {1}, .offset = 16 + 3 * 32 - 1}),
         "PAR member outside archive"},
        {"data past the end", member({.name = "OP1.PI", .data = {}, .offset = 1000}), "PAR member outside archive"},
        {"data running past the end", member({.name = "OP1.PI", .data = {1}, .packed_size = 3}),
         "PAR member outside archive"},
        {"unknown method, short data", member({.name = "OP1.PI", .data = {1, 2}, .method = 0x1234}),
         "unknown PAR compression"},
        {"unknown method, data beyond the size",
         member({.name = "OP1.PI", .data = {1, 2, 3}, .method = 0x1234, .unpacked_size = 1}),
         "PAR expansion exceeds length"},
        {"stored data two beyond the size", member({.name = "OP1.PI", .data = {1, 2, 3}, .unpacked_size = 1}),
         "PAR expansion exceeds length"},
        {"stored data short of the size", member({.name = "OP1.PI", .data = {1, 2, 3}, .unpacked_size = 5}),
         "PAR expanded size disagrees with directory"},
        {"names are compared by case", vt::write_par({{.name = "op1.pi", .data = {1}}}),
         "PAR member missing: OP1.PI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(member_error(c.archive, "OP1.PI"), c.message) << c.what;
    }
}

TEST(ParArchive, FindsTheFirstMatchOnlyAndUnpacksNothingElse) {
    // BROKEN and AFTER would both fail to unpack, so reading OP1.PI proves that only the first
    // matching record is unpacked and the lookup stops there.
    const vp::Bytes archive = vt::write_par({
        {.name = "BROKEN", .data = {1, 2}, .method = 0x1111},
        {.name = "OP1.PI", .data = {1}},
        {.name = "OP1.PI", .data = {2}},
        {.name = "AFTER", .data = {1, 2, 3}, .unpacked_size = 9},
    });
    EXPECT_EQ(vp::archive_member(archive, "OP1.PI"), vp::Bytes{1});
    EXPECT_EQ(member_error(archive, "BROKEN"), "unknown PAR compression");
    // Names must match whole: a prefix or an empty name is a missing member, and the message
    // repeats the name as given.
    EXPECT_EQ(member_error(archive, "OP1"), "PAR member missing: OP1");
    EXPECT_EQ(member_error(archive, ""), "PAR member missing: ");
}

TEST(ParArchive, MemberAtTheVeryEndWithNoData) {
    // A zero-length member may sit exactly at the archive's end without counting as outside it.
    vp::Bytes archive = vt::write_par({{.name = "A", .data = {5}}, {.name = "E", .data = {}}});
    // "E" has no bytes and its offset is the archive's size.
    EXPECT_EQ(vp::archive_member(archive, "E"), vp::Bytes{});
}

TEST(ParArchive, GathersMusicAndEffectsIntoAMap) {
    // Gathered names end in exactly ".M26", ".M86", ".EFC" or ".EFS", upper case. ".M26" alone
    // counts, while "M26", ".M26X" and "E.m26" do not. E.m26's unknown method never surfaces
    // because it is not unpacked, and G.EFS's trailing byte is dropped, leaving {10}.
    const vp::Bytes archive = vt::write_par({
        {.name = "A.M26", .data = {1}},
        {.name = "B.M86", .data = {2}, .method = vt::kParRunLength},
        {.name = "C.EFC", .data = {3}},
        {.name = "D.EFS", .data = {4}},
        {.name = ".M26", .data = {5}},
        {.name = "E.m26", .data = {1, 2}, .method = 0x1111},  // not gathered, so never unpacked
        {.name = "M26", .data = {7}},
        {.name = "F.M26X", .data = {8}},
        {.name = "OP1.PI", .data = {9}},
        {.name = "G.EFS", .data = {10}, .trailing_byte = true},
    });
    vp::SoundResources map;
    // With an empty name and a map, the return value is empty bytes and the gathering is the only
    // effect.
    EXPECT_EQ(vp::archive_member(archive, "", &map), vp::Bytes{});
    const vp::SoundResources expected = {{"A.M26", {1}}, {"B.M86", {2}}, {"C.EFC", {3}},
                                         {"D.EFS", {4}}, {".M26", {5}},  {"G.EFS", {10}}};
    EXPECT_EQ(map, expected);

    // A named member is gathered too, and a missing name is no failure in this mode.
    vp::SoundResources named;
    // The named member is added to the map even without a sound suffix; the return value is not
    // checked here.
    vp::archive_member(archive, "OP1.PI", &named);
    EXPECT_EQ(named.at("OP1.PI"), vp::Bytes{9});
    vp::SoundResources none;
    EXPECT_NO_THROW(vp::archive_member(archive, "NOPE", &none));
}

TEST(ParArchive, GatheringTwoArchivesKeepsOneCopyAndRefusesConflicts) {
    const vp::Bytes main_archive =
        vt::write_par({{.name = "PAVO.EFS", .data = {1, 2, 3}}, {.name = "S1.M86", .data = {4}}});
    // PAVO.EFS is packed differently but unpacks to the same bytes, so equality is judged on
    // unpacked bytes and the map keeps a single entry.
    const vp::Bytes same = vt::write_par(
        {{.name = "OP.M86", .data = {5}}, {.name = "PAVO.EFS", .data = {1, 2, 3}, .method = vt::kParRunLength}});
    const vp::Bytes differs = vt::write_par(
        {{.name = "OP.M86", .data = {5}}, {.name = "PAVO.EFS", .data = {1, 2}}, {.name = "Z.M26", .data = {6}}});

    vp::SoundResources map;
    vp::archive_member(main_archive, "", &map);
    vp::archive_member(same, "", &map);
    // Three entries: PAVO.EFS and S1.M86 from the first archive, and OP.M86 from the second.
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at("PAVO.EFS"), (vp::Bytes{1, 2, 3}));

    vp::SoundResources conflict;
    vp::archive_member(main_archive, "", &conflict);
    // PAVO.EFS unpacks to {1, 2} here against {1, 2, 3} already in the map, so the second archive
    // is refused midway through its directory.
    EXPECT_EQ(member_error(differs, "", &conflict), "conflicting sound resource across archives");
    // What was gathered before the conflict stays; nothing after it is added.
    EXPECT_EQ(conflict.count("OP.M86"), 1u);
    EXPECT_EQ(conflict.count("Z.M26"), 0u);
    EXPECT_EQ(conflict.at("PAVO.EFS"), (vp::Bytes{1, 2, 3}));
}

TEST(ParWriter, ScramblesTheDirectoryWithARunningKey) {
    // Plain 0x10, 0x20 with key 0x05: 0x10 ^ 0x05, then key 0x05 - 0x10 = 0xF5, 0x20 ^ 0xF5.
    EXPECT_EQ(vt::scramble_directory({0x10, 0x20}, 0x05), (vp::Bytes{0x15, 0xD5}));
    // Runs: a byte equal to the one before is followed by its count of further copies.
    EXPECT_EQ(vt::run_length_pack({7, 7, 7, 7, 7, 8}), (vp::Bytes{7, 7, 3, 8}));
    // 258 ones pack as 1 1 255, which gives 257. The 258th 1 equals the byte before it, so it must
    // carry a count of its own, 0.
    EXPECT_EQ(vt::run_length_pack(vp::Bytes(258, 1)), (vp::Bytes{1, 1, 255, 1, 0}));
}

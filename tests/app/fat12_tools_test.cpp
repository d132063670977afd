// Reads volumes made by the standard FAT tools (mkfs.fat from dosfstools, mmd/mcopy/mdel from
// mtools), so the reader is checked against a FAT12 layout it did not write itself.

#include "app/fat12.hpp"
#include "app/par_archive.hpp"
#include "data/pi_image.hpp"

#include "support/par_writer.hpp"
#include "support/pi_encoder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace fs = std::filesystem;
using vesk::test::run_command;
using vesk::test::TempDir;
using vesk::test::write_bytes;

namespace {

std::optional<std::string> find_tool(const std::string& name) {
    const auto found = run_command("command -v " + name);
    if (found.status == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/local/sbin/"}) {
        if (fs::exists(std::string(dir) + name)) return std::string(dir) + name;
    }
    return std::nullopt;
}

vp::Bytes pattern(std::size_t size, unsigned seed) {
    vp::Bytes bytes(size);
    std::uint32_t state = seed * 2246822519u + 7;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

// One read of the whole file: the volume is 21 MB, too large to read byte by byte in a debug build.
vp::Bytes read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    vp::Bytes bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class Fat12Tools : public ::testing::Test {
protected:
    void SetUp() override {
        mkfs_ = find_tool("mkfs.fat");
        const auto mmd = find_tool("mmd");
        const auto mcopy = find_tool("mcopy");
        const auto mdel = find_tool("mdel");
        if (!mkfs_ || !mmd || !mcopy || !mdel) GTEST_SKIP() << "dosfstools (mkfs.fat) and mtools (mmd, mcopy, mdel) are needed";
        mmd_ = *mmd;
        mcopy_ = *mcopy;
        mdel_ = *mdel;
        volume_ = dir_ / "volume.img";
        // The game disk's geometry: 1,024-byte sectors, 8 per cluster, one reserved sector, two FATs
        // of 4 sectors, 1,536 root entries, 20,706 sectors; -a keeps mkfs.fat from aligning clusters.
        run("'" + *mkfs_ + "' -C -F 12 -S 1024 -s 8 -R 1 -f 2 -r 1536 -a --invariant " + quoted(volume_) + " 20706");
    }

    void run(const std::string& command) {
        const auto result = run_command("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 " + command);
        ASSERT_EQ(result.status, 0) << command << "\n" << result.out << result.err;
    }
    void mmd(const std::string& path) { run("'" + mmd_ + "' -i " + quoted(volume_) + " ::" + path); }
    void mcopy(const vp::Bytes& bytes, const std::string& path) {
        const fs::path source = dir_ / ("src" + std::to_string(sources_++));
        write_bytes(source, bytes);
        run("'" + mcopy_ + "' -i " + quoted(volume_) + " " + quoted(source) + " ::" + path);
    }
    void mdel(const std::string& path) { run("'" + mdel_ + "' -i " + quoted(volume_) + " ::" + path); }

    // The volume placed after 38,912 bytes of disk header, as the HDI holds it.
    vp::Bytes hdi() {
        vp::Bytes image(38912, 0xC3);
        const vp::Bytes volume = read_whole(volume_);
        image.insert(image.end(), volume.begin(), volume.end());
        return image;
    }

    TempDir dir_;
    fs::path volume_;
    std::optional<std::string> mkfs_;
    std::string mmd_, mcopy_, mdel_;
    int sources_ = 0;
};

}  // namespace

TEST_F(Fat12Tools, ReadsTheGameFilesOfAToolMadeVolume) {
    const vp::Bytes op = pattern(20000, 1);
    const vp::Bytes main_archive = pattern(3 * 8192, 2);
    const vp::Bytes exe = pattern(70001, 3);
    mcopy(pattern(100, 4), "ZEPHRAED.DAT");  // a root file of the same name is not a game file
    mmd("ZEPHR");
    // A file deleted before the main archive leaves a one-cluster hole that the archive's chain
    // fills first, so that chain is scattered (clusters 4, 8, 9).
    mcopy(pattern(8192, 5), "ZEPHR/GAP.BIN");
    mcopy(op, "ZEPHR/ZEPHRAED.DAT");
    mdel("ZEPHR/GAP.BIN");
    mcopy(main_archive, "ZEPHR/KOVAZEPH.RA");
    mcopy(exe, "ZEPHR/MAIN.EXE");

    const vp::Bytes image = hdi();
    ASSERT_EQ(image.size(), 21241856u);
    const vp::Fat12 volume(image);
    EXPECT_EQ(volume.game_file("ZEPHRAEDDAT"), op);
    EXPECT_EQ(volume.game_file("KOVAZEPHRA "), main_archive);
    EXPECT_EQ(volume.game_file("MAIN    EXE"), exe);
    try {
        volume.game_file("GAP     BIN");
        FAIL() << "a deleted file was found";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ZEPHR or OP archive missing from HDI");
    }
}

TEST_F(Fat12Tools, FindsAFileInTheSecondClusterOfTheDirectory) {
    mmd("ZEPHR");
    // 300 entries (with "." and "..") take two directory clusters of 256 entries each.
    std::vector<fs::path> sources;
    std::string command = "'" + mcopy_ + "' -i " + quoted(volume_);
    for (int i = 0; i < 298; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.BIN", i);
        const fs::path source = dir_ / name;
        write_bytes(source, vp::Bytes{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
        command += " " + quoted(source);
    }
    run(command + " ::ZEPHR/");
    const vp::Bytes op = pattern(5000, 8);
    mcopy(op, "ZEPHR/ZEPHRAED.DAT");

    const vp::Bytes image = hdi();
    const vp::Fat12 volume(image);
    EXPECT_EQ(volume.game_file("ZEPHRAEDDAT"), op);
    EXPECT_EQ(volume.game_file("F0000   BIN"), (vp::Bytes{0, 0}));
    EXPECT_EQ(volume.game_file("F0297   BIN"), (vp::Bytes{0x29, 0x01}));
}

TEST_F(Fat12Tools, AnEmptyFileHasNoChain) {
    mmd("ZEPHR");
    run("touch " + quoted(dir_ / "empty"));
    run("'" + mcopy_ + "' -i " + quoted(volume_) + " " + quoted(dir_ / "empty") + " ::ZEPHR/MAIN.EXE");
    const vp::Bytes image = hdi();
    const vp::Fat12 volume(image);
    try {
        volume.game_file("MAIN    EXE");
        FAIL() << "an empty file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid FAT chain");
    }
}

TEST_F(Fat12Tools, RefusesTheSameFilesOnA512ByteSectorVolume) {
    const fs::path other = dir_ / "small.img";
    run("'" + *mkfs_ + "' -C -F 12 -S 512 -s 16 -R 2 -f 2 -r 1536 -a --invariant " + quoted(other) + " 20706");
    vp::Bytes image(38912, 0);
    const vp::Bytes volume = read_whole(other);
    image.insert(image.end(), volume.begin(), volume.end());
    try {
        vp::Fat12 fat(image);
        FAIL() << "a 512-byte sector volume was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unexpected VESK FAT12 geometry");
    }
}

#ifdef VESK_EXE
TEST_F(Fat12Tools, TheProgramExtractsAPictureFromAToolMadeImage) {
    // The OP archive's chain of three clusters is scattered around the main archive (clusters 3, 6
    // and 7), through the hole a deleted file left, as on a well-used disk.
    namespace vt = vesk::test;
    const vp::Bytes tiny = vt::encode_pi(vt::make_picture(32, 8, 3, vt::PictureStyle::mixed));
    const vp::Bytes op = vt::write_par({{"TINY.PI", tiny}, {"FILLER.BIN", pattern(20000, 9)}});
    ASSERT_GT(op.size(), 2u * 8192);
    mmd("ZEPHR");
    mcopy(pattern(3000, 1), "ZEPHR/GAP.BIN");
    mcopy(pattern(9000, 2), "ZEPHR/KOVAZEPH.RA");
    mdel("ZEPHR/GAP.BIN");
    mcopy(op, "ZEPHR/ZEPHRAED.DAT");
    const fs::path hdi_path = dir_ / "game.hdi";
    write_bytes(hdi_path, hdi());
    const fs::path bmp = dir_ / "tiny.bmp";

    const auto result = run_command("'" + std::string(VESK_EXE) + "' --hdi " + quoted(hdi_path) +
                                    " --member TINY.PI --output " + quoted(bmp));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const vp::PiImage picture = vp::decode_pi(vp::archive_member(op, "TINY.PI"));
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08X", static_cast<unsigned>(vp::fnv1a32(picture.pixels)));
    EXPECT_EQ(result.out, "TINY.PI " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                              " FNV32=" + hash + "\n");
    EXPECT_GT(fs::file_size(bmp), 54u);
}
#endif

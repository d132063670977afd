// The command line through the real executable: exit status, both output streams and the BMP.

#include "app/main.hpp"
#include "app/options.hpp"
#include "app/par_archive.hpp"
#include "data/pi_image.hpp"
#include "support/fat12_builder.hpp"
#include "support/par_writer.hpp"
#include "support/pi_encoder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

// Quotes a path or the executable as one shell word for run_command, so a temporary directory with
// spaces stays a single argument.
std::string shell_word(const std::string& text) { return "'" + text + "'"; }

// Runs the built program through the shell; `arguments` are passed unquoted, so callers wrap each
// path in shell_word themselves.
vt::CommandResult exe(const std::string& arguments) { return vt::run_command(shell_word(VESK_EXE) + " " + arguments); }

// The exact stdout line the program prints for an extracted picture, built in-process as the
// expectation. The buffer holds eight hex digits plus the terminator, and %08X pads with zeros, so
// a hash of 0x0ABCDEF0 prints as 0ABCDEF0 and not ABCDEF0.
std::string summary(const std::string& name, const vp::PiImage& image) {
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08X", vp::fnv1a32(image.pixels));
    return name + " " + std::to_string(image.width) + "x" + std::to_string(image.height) + " FNV32=" + hash + "\n";
}

// Each test gets a fresh temporary directory holding op.par; op_ keeps the same bytes, so expected
// pictures are decoded in-process from exactly what the program reads.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        op_ = vt::small_op_archive();
        archive_ = (dir_ / "op.par").string();
        vt::write_bytes(archive_, op_);
    }
    vt::TempDir dir_;
    vp::Bytes op_;
    std::string archive_;
};

}  // namespace

// With no arguments the usage text goes to stderr behind the program-name prefix, and the status
// is 1.
TEST_F(Cli, NoArgumentsPrintsTheUsage) {
    const auto r = exe("");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("vesk-rodu64: ") + vp::usage_text + "\n");
}

TEST_F(Cli, ExtractsPicturesAsBmp) {
    // Each member is decoded in-process first, then extracted by the program; stdout, stderr and
    // the written file are all compared.
    for (const char* name : {"TINY.PI", "OP1.PI", "SLB1.PI"}) {
        const vp::PiImage image = vp::decode_pi(vp::archive_member(op_, name));
        const std::string bmp = (dir_ / (std::string(name) + ".bmp")).string();
        const auto r = exe("--archive " + shell_word(archive_) + " --member " + name + " --output " + shell_word(bmp));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, summary(name, image));
        const vp::Bytes written = vt::read_bytes(bmp);
        EXPECT_EQ(written, vp::bmp_file(image)) << name;
        // A 54-byte header plus one padded row per line: the stride is 3 bytes per pixel rounded
        // up to a multiple of 4, so a 640-pixel row takes (1920 + 3) / 4 * 4 = 1920 bytes.
        EXPECT_EQ(written.size(), 54 + image.height * ((3 * image.width + 3) / 4 * 4));
    }
    // The smallest picture: a row stride of 12 and a 66-byte file.
    EXPECT_EQ(vt::read_bytes(dir_ / "TINY.PI.bmp").size(), 66u);
    // 400 rows of 1920 bytes after the 54-byte header, 768,054 bytes in all.
    EXPECT_EQ(vt::read_bytes(dir_ / "OP1.PI.bmp").size(), 54u + 400 * 1920);
}

TEST_F(Cli, ExtractionWithoutOutputOnlyPrints) {
    const auto r = exe("--archive " + shell_word(archive_) + " --member TINY.PI");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary("TINY.PI", vp::decode_pi(vp::archive_member(op_, "TINY.PI"))));
    // Without --output nothing is written: the temporary directory still holds only op.par.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "only the archive";
}

// A hash with a zero top nibble is the case where unpadded hex would print only seven digits.
TEST_F(Cli, SmallHashKeepsItsLeadingZeros) {
    // Find a 4x1 picture whose hash is below 0x10000000.
    vp::PiImage image = vt::make_picture(4, 1, 1, vt::PictureStyle::noise);
    // Each try replaces the pixels with two bytes taken from the counter until the hash falls
    // below 0x10000000.
    for (unsigned v = 0; vp::fnv1a32(image.pixels) >= 0x10000000u; ++v) {
        image.pixels = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    }
    const std::string archive = (dir_ / "small.par").string();
    vt::write_bytes(archive, vt::write_par({{.name = "Z.PI", .data = vt::encode_pi(image)}}));
    const auto r = exe("--archive " + shell_word(archive) + " --member Z.PI");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary("Z.PI", image));
    // 16 characters: "Z.PI" (4), a space, "4x1" (3), a space, "FNV32=" (6) and the first hex
    // digit, which must be 0.
    EXPECT_EQ(r.out.substr(0, 16), "Z.PI 4x1 FNV32=0");
    // 4 + 1 + 3 + 1 + 6 + 8 digits + newline = 24, so all eight digits are printed.
    EXPECT_EQ(r.out.size(), 24u);
}

TEST_F(Cli, FailuresGoToStandardErrorWithStatusOne) {
    struct Case {
        std::string args;
        std::string message;
    };
    // Member names match case-sensitively, /dev/full fails the write after the open has succeeded,
    // a missing parent folder fails the open, and --main-screenshot is refused when the input is a
    // plain archive.
    const Case cases[] = {
        {"--archive " + shell_word(archive_) + " --member NOPE.PI", "PAR member missing: NOPE.PI"},
        {"--archive " + shell_word(archive_) + " --member op1.pi", "PAR member missing: op1.pi"},
        {"--archive " + shell_word(archive_) + " --member TINY.PI --output /dev/full", "cannot write output file"},
        {"--archive " + shell_word(archive_) + " --member TINY.PI --output " + shell_word((dir_ / "no/x.bmp").string()),
         "cannot open output file"},
        {"--archive " + shell_word(archive_) + " --member TINY.PI --title", vp::usage_text},
        {"--hdi", "each option needs a value"},
        {"--frobnicate now", "unknown option: --frobnicate"},
        {"--archive " + shell_word(archive_) + " --main-screenshot m.bmp", "MAIN screenshots require a complete VESK HDI"},
    };
    // Every failure prints only the prefixed message on stderr, nothing on stdout, and exits with
    // 1.
    for (const auto& c : cases) {
        const auto r = exe(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, "vesk-rodu64: " + c.message + "\n") << c.args;
    }
}

TEST_F(Cli, FullDiskLeavesNoSuccess) {
    // The summary line must not appear when the picture did not reach the disk.
    const auto r = exe("--archive " + shell_word(archive_) + " --member OP1.PI --output /dev/full");
    // Status 1 with an empty stdout shows the summary is printed only after the BMP has been
    // written.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vesk-rodu64: cannot write output file\n");
}

TEST_F(Cli, ExtractsFromTheOpArchiveOfAnHdiImage) {
    const std::string hdi = (dir_ / "game.hdi").string();
    // The HDI holds the OP archive as ZEPHRAEDDAT next to another game file; --hdi reads the
    // member from that file alone.
    vt::write_bytes(hdi, vt::build_hdi({{"ZEPHRAEDDAT", op_}, {"KOVAZEPHRA ", {1, 2, 3}}}));
    const auto r = exe("--hdi " + shell_word(hdi) + " --member TINY.PI");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, summary("TINY.PI", vp::decode_pi(vp::archive_member(op_, "TINY.PI"))));

    // The same archive bytes under another name are not taken, so the run fails with the HDI
    // message.
    vt::write_bytes(hdi, vt::build_hdi({{"KOVAZEPHRA ", op_}}));
    const auto missing = exe("--hdi " + shell_word(hdi) + " --member TINY.PI");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vesk-rodu64: ZEPHR or OP archive missing from HDI\n");
}

// The image alone, from a working directory without a font and with the per-user save folder in
// a temporary place: the one line of a missing image, and of a missing font with the places as the
// program found them (its own folder from the system).
TEST_F(Cli, TheImageAloneGivesOneLineForAMissingImageOrFont) {
    std::filesystem::create_directories(dir_ / "cwd");
    std::filesystem::create_directories(dir_ / "game");
    // The working directory and the image's folder hold no FREECG98.bmp, and XDG_DATA_HOME points
    // at a folder that does not exist yet.
    const std::string start = "cd " + shell_word((dir_ / "cwd").string()) + " && XDG_DATA_HOME=" +
                              shell_word((dir_ / "data").string()) + " " + shell_word(VESK_EXE) + " ";
    const std::string missing = (dir_ / "missing.hdi").string();
    // A lone positional argument is the image path; a missing file gives the open error with the
    // path as given.
    const auto no_image = vt::run_command(start + shell_word(missing));
    EXPECT_EQ(no_image.status, 1);
    EXPECT_EQ(no_image.out, "");
    EXPECT_EQ(no_image.err, "vesk-rodu64: cannot open input file: " + missing + "\n");

    const std::string image = (dir_ / "game" / "GAME.hdi").string();
    vt::write_bytes(image, vt::build_hdi({{"ZEPHRAEDDAT", op_}}));
    const auto no_font = vt::run_command(start + shell_word(image));
    EXPECT_EQ(no_font.status, 1);
    // The three places are listed in search order; the program's own folder is compared as the
    // canonical path of the executable, since the message reports the folder as the system
    // resolved it.
    EXPECT_EQ(no_font.err, "vesk-rodu64: FREECG98.bmp not found in the image's folder (" + (dir_ / "game").string() +
                               "), the program's folder (" +
                               std::filesystem::canonical(VESK_EXE).parent_path().string() +
                               ") or the working directory\n");
    // A failed start creates nothing under the per-user save folder.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "data"));
}

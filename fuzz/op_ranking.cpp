// Fuzzes the high-score ranking on any score file: the first 1960 bytes of the input (padded with
// zeros) are the file, read by op_score::State::read as at OP start, then the ranking scene and
// its renderer show it at all five difficulties, stepping right from Easy to Extra and one step
// back left, and leave. Once OP's reading has repaired the file, every load of the ranking must
// find it good: nothing may fail, the file is never written again and the scene reaches its end.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "op/op_score.hpp"
#include "op/ranking_render.hpp"
#include "op/ranking_scene.hpp"
#include "pc98/random_lcg.hpp"

namespace {

using namespace vesk::portable;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

// A blank 2048x2048 one-bit font bitmap (every pixel background).
Bytes blank_font() {
    Bytes bmp(62 + 0x80000, 0xFF);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp, 10, 62);
    put32(bmp, 14, 40);
    put32(bmp, 18, 2048);
    put32(bmp, 22, 2048);
    put16(bmp, 26, 1);
    put16(bmp, 28, 1);
    put32(bmp, 30, 0);
    return bmp;
}

// A BFNT sheet of `count` cels whose pixels all have the colour of their cel number + 1.
Bytes sheet(std::uint32_t width, std::uint32_t height, std::uint32_t count) {
    Bytes file(32, 0);
    std::memcpy(file.data(), "BFNT\x1A", 5);
    file[5] = 3;
    put16(file, 8, width);
    put16(file, 10, height);
    put16(file, 12, 0);
    put16(file, 14, count - 1);
    for (std::uint32_t cel = 0; cel < count; ++cel) {
        const auto colour = static_cast<std::uint8_t>(cel % 15 + 1);
        file.insert(file.end(), width * height / 2, static_cast<std::uint8_t>(colour << 4 | colour));
    }
    return file;
}

// Small pictures keep the fuzzing fast; the ranking draws them at (0, 0) whatever their size.
PiImage picture(std::uint8_t colour) {
    PiImage image;
    image.width = 32;
    image.height = 8;
    for (std::size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = static_cast<std::uint8_t>(i * 5);
    image.pixels.assign(128, static_cast<std::uint8_t>(colour << 4 | (colour + 1)));
    return image;
}

const op_ranking::Assets& assets() {
    static const op_ranking::Assets shared = [] {
        op_ranking::Assets a;
        a.scene.font = blank_font();
        // A gaiji bank of every code: a 32-byte header and 256 glyphs of 32 bytes.
        a.scene.gaiji.assign(32 + 256 * 32, 0x5A);
        std::fill_n(a.scene.gaiji.begin(), 32, 0);
        a.scene.pictures["HI01.PI"] = picture(2);
        a.scene.pictures["OP1.PI"] = picture(5);
        a.score_digits = sheet(16, 16, 10);
        a.ranking_sheet = sheet(64, 16, 10);
        return a;
    }();
    return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    score_file::File file;
    file.present = true;
    file.image.assign(score_file::file_size, 0);
    std::memcpy(file.image.data(), data, std::min(size, score_file::file_size));
    rng::Lcg32 generator{static_cast<std::uint32_t>(size), 0};
    const score_file::RandomSource random = [&generator] { return generator.next15(); };

    op_score::State scores{};
    scores.read(file, 0, random);
    const std::size_t after_reading = file.operations.size();

    // One renderer for every input: building its canvas and font each time would dominate.
    static op_ranking::Renderer renderer(assets(), {}, 0);
    std::size_t loads = 0;
    op_ranking::Scene scene(scores, file, 0, random, {}, [&](const op_ranking::Event& event) {
        renderer.apply(event);
        if (event.kind == op_ranking::Kind::file && event.a == static_cast<std::int32_t>(score_file::op_close)) ++loads;
    });
    // Right to Extra and one step back; a key is acted on the refresh after its poll.
    const std::uint16_t steps[] = {op_ranking::key_right, op_ranking::key_right, op_ranking::key_right,
                                   op_ranking::key_right, op_ranking::key_left,  0x0020};
    for (const std::uint16_t keys : steps) {
        for (int i = 0; i < 40 && scene.phase != op_ranking::Phase::browsing; ++i) scene.advance(0);
        check(scene.phase == op_ranking::Phase::browsing);
        scene.advance(keys);
        scene.advance(0);
    }
    for (int i = 0; i < 80 && scene.phase != op_ranking::Phase::done; ++i) scene.advance(0);
    check(scene.phase == op_ranking::Phase::done);
    check(loads == 6);
    for (std::size_t i = after_reading; i < file.operations.size(); ++i) {
        check(file.operations[i].kind != score_file::op_write);
    }
    return 0;
}

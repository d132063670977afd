// Fuzzes the high-score name entry over arbitrary score files: the scene's start-up loads both
// tables through the score store (a damaged file is recreated), inserts the run and draws both
// tables, numerals included; then a key script from the input edits the name until the end key.
// Nothing may fail, every operation reaches the store, and the saved section must load back good
// with the run's clear bit.
//
// The last nine bytes choose the run: rank, character, turbo, stage, end sequence, shot, the top
// score digit and two more digits; the rest (with them) is the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/memory_disk.hpp"
#include "maine/registration_scene.hpp"
#include "pc98/random_lcg.hpp"
#include "save/host_score.hpp"

namespace {

using namespace vesk::portable;
using vesk::fuzz::check;
using vesk::fuzz::committed;

const std::filesystem::path& directory() { return vesk::fuzz::scratch_directory("vesk-fuzz-registration"); }

void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value);
    put16(bytes, at + 2, value >> 16);
}

// A blank 2048x2048 monochrome font, a gaiji bank of striped glyphs, a small picture and 20
// numerals: enough for every drawing path of the entry.
registration::GraphicsAssets make_assets() {
    registration::GraphicsAssets assets;
    Bytes font(62 + 2048 * 2048 / 8, 0xFF);  // a set bit is background
    std::fill(font.begin(), font.begin() + 62, 0);
    font[0] = 'B';
    font[1] = 'M';
    put32(font, 10, 62);
    put32(font, 14, 40);
    put32(font, 18, 2048);
    put32(font, 22, 2048);
    put16(font, 26, 1);
    put16(font, 28, 1);
    assets.scene.font = font;

    Bytes gaiji(32 + 256 * 32, 0);
    for (std::size_t n = 0; n < 256; ++n)
        for (std::size_t row = 0; row < 16; ++row) gaiji[32 + 32 * n + 2 * row] = static_cast<std::uint8_t>(n ^ row);
    assets.scene.gaiji = gaiji;

    PiImage picture;
    picture.width = 64;  // small: the page draws dominate a run otherwise
    picture.height = 16;
    picture.pixels.resize(512);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t i = 0; i < 48; ++i) picture.palette[i] = static_cast<std::uint8_t>((i * 5 % 16) << 4);
    assets.scene.pictures["HI01.PI"] = picture;

    Bytes numerals{'B', 'F', 'N', 'T', 0x1A, 0x03};
    numerals.resize(32 + 20 * 128, 0);
    put16(numerals, 8, 16);
    put16(numerals, 10, 16);
    put16(numerals, 14, 19);
    for (std::size_t i = 32; i < numerals.size(); ++i) numerals[i] = static_cast<std::uint8_t>((i * 37) % 256);
    assets.score_digits = numerals;
    assets.notice = registration::slow_mode_notice;
    return assets;
}

const registration::GraphicsAssets& assets() {
    static const registration::GraphicsAssets shared = make_assets();
    return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vesk::fuzz::write_input(directory() / "ZEPHRA.SCR", data, size);
    const auto pick = [&](std::size_t k) -> std::uint8_t { return size > k ? data[size - 1 - k] : 0; };
    registration::Run run;
    run.rank = pick(0) % 4;
    run.character = static_cast<std::uint8_t>('0' + (pick(1) & 1));
    run.turbo = pick(2) & 1;
    run.stage = pick(3) % 7;
    const std::uint8_t ends[] = {0, 253, 254, 255};
    run.end_sequence = ends[pick(4) % 4];
    run.shot_type = pick(5) & 1;
    run.score[7] = pick(6) % 96;
    run.score[6] = pick(7) % 10;
    run.score[5] = pick(8) % 10;

    committed.clear();
    score_file::HostStore store(directory(), vesk::fuzz::memory_api());
    rng::Lcg32 generator{static_cast<std::uint32_t>(size), 0};
    const score_file::RandomSource random = [&generator] { return generator.next15(); };

    registration::Scene scene(assets(), run, store.file, random, 0,
                              [&store](const score_file::Operation& op) { store.apply(op); }, nullptr, nullptr);
    check(store.image() == store.file.image);

    // Up to 600 frames of keys from the input, then the end key until the scene is done.
    std::uint32_t keys = pick(0) * 0x01000193u + size;
    for (int frame = 0; frame < 2000 && scene.state != registration::Scene::state_done; ++frame) {
        keys = keys * 1103515245u + 12345u;
        std::uint16_t input = static_cast<std::uint16_t>((keys >> 16) & 0x203F);
        if (frame >= 600) input = frame % 4 == 0 ? registration::input_end : 0;  // pressed, then released
        scene.advance(input);
    }
    check(scene.state == registration::Scene::state_done);
    check(store.image() == store.file.image && committed == store.image() && !store.open());

    score_file::Section section{};
    const std::uint8_t rank = run.stage == 6 ? 4 : run.rank;
    check(score_file::load_for(section, store.file, scene.menu.character, rank, random) == 0);
    const bool marked = run.end_sequence == 253 || run.end_sequence == 255 || rank == 0;
    if (marked) check((section[score_file::clear_offset] & (run.shot_type == 0 ? 1 : 2)) != 0);
    return 0;
}

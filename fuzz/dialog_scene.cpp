// Fuzzes the dialogue scene: random dialogue texts (or raw event records) run on sprite banks of
// the stage-1 shape, with faces, sprite files to load and the MAIN palette, and the dialogue
// picture is composed from what they leave. Failures must be exceptions with their messages;
// nothing may read or write outside the page, the banks or the fonts.
//
// Input: byte 0 picks the character (bit 0), key-word or sampled advances (bit 1), script text or
// raw events (bit 2) and the key pattern (bits 3-7); the rest is the dialogue text, or records of
// 13 bytes (kind, then a, b and c as little-endian 32-bit values).
//
// The banks are built here from generated files, since the fuzz targets link the library alone:
// every sheet has the geometry the bank construction checks, and the named sprite files have those
// of the game's first boss dialogue.

#include "frontend/view_banks.hpp"
#include "frontend/view_dialog.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace vp = vesk::portable;
using vp::Bytes;

void put_word(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// A BFNT sheet of `count` cels, each a filled square of its cel number's colour in a clear frame.
Bytes fuzz_bfnt(std::uint32_t width, std::uint32_t height, std::uint32_t count, bool palette) {
    Bytes file{'B', 'F', 'N', 'T', 0x1A, static_cast<std::uint8_t>(palette ? 0x83 : 0x03)};
    file.resize(32, 0);
    put_word(file, 8, width);
    put_word(file, 10, height);
    put_word(file, 14, count - 1);
    for (std::uint32_t entry = 0; palette && entry < 48; ++entry)
        file.push_back(entry < 3 ? 0 : static_cast<std::uint8_t>((entry * 37) & 0xF0));
    for (std::uint32_t cel = 0; cel < count; ++cel)
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; x += 2) {
                const bool inside = y > 1 && y + 2 < height && x > 1 && x + 2 < width;
                const auto colour = static_cast<std::uint8_t>(inside ? 1 + cel % 15 : 0);
                file.push_back(static_cast<std::uint8_t>(colour << 4 | colour));
            }
    return file;
}

// A CD2/CDG sheet (width a multiple of 32) whose planes carry a stripe pattern.
Bytes fuzz_cdg(std::uint32_t width, std::uint32_t height, std::uint32_t layout, std::uint32_t count) {
    const std::uint32_t row_bytes = width / 8;
    const std::uint32_t plane_bytes = row_bytes * height;
    const std::uint32_t planes = layout == 0 ? 4 : layout == 1 ? 5 : 1;
    Bytes file(16, 0);
    put_word(file, 0, plane_bytes);
    put_word(file, 2, width);
    put_word(file, 4, height);
    put_word(file, 8, row_bytes / 4);
    file[10] = static_cast<std::uint8_t>(count);
    file[11] = static_cast<std::uint8_t>(layout);
    for (std::uint32_t i = 0; i < count * planes * plane_bytes; ++i)
        file.push_back(static_cast<std::uint8_t>((i / row_bytes) % 3 == 0 ? 0xF0 : 0x3C));
    return file;
}

Bytes fuzz_mpn(std::uint32_t count) {
    Bytes file(54 + 128 * std::size_t{count}, 0x55);
    file[0] = 'M', file[1] = 'P', file[2] = 'T', file[3] = 'N';
    file[4] = static_cast<std::uint8_t>(count - 1);
    for (std::size_t i = 6; i < 54; ++i) file[i] = i < 9 ? 0 : static_cast<std::uint8_t>((i * 23) & 0xF0);
    return file;
}

vp::MainAssets fuzz_assets() {
    vp::MainAssets a;
    a.pavo_bft = fuzz_bfnt(32, 48, 3, false);
    a.kess_bft = fuzz_bfnt(32, 48, 3, false);
    a.pavo16_bft = fuzz_bfnt(16, 16, 100, false);
    a.pavo32_bft = fuzz_bfnt(32, 32, 24, false);
    a.pavod_bft = fuzz_bfnt(48, 48, 1, false);
    a.stage0_bft = fuzz_bfnt(32, 32, 12, false);
    a.stage0_bmt = fuzz_bfnt(64, 32, 12, true);
    // The point-number font: the program's size and marker words, blank glyphs.
    a.main_exe.assign(vp::pointnum::Font::kFileSize, 0);
    put_word(a.main_exe, 0, 23117);
    put_word(a.main_exe, 6, 1136);
    put_word(a.main_exe, 8, 384);
    put_word(a.main_exe, 6145, 8500);
    a.stage0_bk_cdg = fuzz_cdg(384, 128, 0, 1);
    a.stage0_bb.assign(2048, 0x81);
    a.kao_sheets = {fuzz_cdg(128, 128, 1, 4), fuzz_cdg(128, 128, 1, 4)};
    a.stage0_bss_cd2 = fuzz_cdg(128, 128, 1, 4);
    a.stage0_dialogs = {Bytes{'\\', '#'}, Bytes{'\\', '#'}};
    a.gameft_bft.assign(32 + 32 * 256, 0x5A);
    a.txt_bb.assign(2048, 0x18);
    a.txt2_bb.assign(2048, 0x24);
    a.stage_bitmaps = {{"ST00.BB1", fuzz_bfnt(32, 48, 4, true)}, {"ST00.BB2", fuzz_bfnt(64, 80, 8, false)},
                       {"ST06.BB1", fuzz_bfnt(64, 64, 10, true)}};
    a.stage0_mpn = fuzz_mpn(4);
    a.stage0_mpn2 = fuzz_mpn(4);
    // One map section of tile 0 and a program that scrolls through it.
    a.stage0_map.assign(8 + 320, 0);
    put_word(a.stage0_map, 0, 320);
    for (std::size_t at = 8; at < a.stage0_map.size(); at += 2) put_word(a.stage0_map, at, 72);
    a.stage0_std = {13, 0, 5, 0, 0, 0, 0, 0, 6, 1, 1, 1, 1, 1, 0};
    for (std::size_t c = 0; c < 2; ++c) {
        a.bb_bitmaps[c].assign(2048, 0x42);
        a.bb_sheets[c] = fuzz_cdg(384, 274, 0, 1);
    }
    a.bss7_bss8 = {fuzz_cdg(128, 128, 1, 3), fuzz_cdg(128, 128, 1, 1)};
    return a;
}

const vp::MainAssets& assets() {
    static const vp::MainAssets built = fuzz_assets();
    return built;
}

constexpr std::uint32_t kRefreshes = 1500;
constexpr std::size_t kRecordBytes = 13;

std::int32_t record_value(const std::uint8_t* at) {
    return static_cast<std::int32_t>(std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
                                     std::uint32_t{at[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    const Bytes text(data + 1, data + size);

    vp::MainSprites sprites(assets());
    vp::dialog::Script script(text);
    vp::DialogScene scene;
    scene.sprites = &sprites;
    scene.script = &script;
    scene.playchar = mode & 1u;
    std::uint32_t sounds = 0;
    scene.on_sound = [&](const vp::sound::Action&) { ++sounds; };
    scene.on_palette_loaded = [&] { ++sounds; };
    scene.page.assign(640 * 400, vp::DialogScene::kNoPicture);
    for (std::size_t y = 16; y < 384; ++y)
        for (std::size_t x = 32; x < 416; ++x) scene.page[y * 640 + x] = static_cast<std::uint8_t>((x ^ y) & 15);

    try {
        std::uint32_t refresh = 0;
        for (; refresh < vp::DialogScene::kOpeningFrames; ++refresh) scene.advance(0);
        if ((mode & 4u) != 0) {
            // Raw event records straight into the scene.
            for (std::size_t at = 0; at + kRecordBytes <= text.size(); at += kRecordBytes) {
                const std::uint8_t* record = text.data() + at;
                vp::dialog::Event event{record[0] % 20, record_value(record + 1), record_value(record + 5),
                                        record_value(record + 9), 0, {}};
                if (event.kind == vp::dialog::event_load_sprites) event.text = record[1] % 2 ? "st00.bb1" : "ST06.BB1";
                scene.apply(event);
            }
        } else {
            const std::uint32_t pattern = mode >> 3;
            const vp::dialog::Sampler sampler = [&](vp::pc98_input::Operation) {
                return vp::pc98_input::Snapshot{static_cast<std::uint16_t>((refresh >> (pattern & 3)) & 1 ? 0x20 : 0), 0};
            };
            for (int dialogue = 0; dialogue < 4 && !scene.ended(); ++dialogue) {
                for (; refresh < kRefreshes && !scene.ended(); ++refresh) {
                    if ((mode & 2u) != 0) {
                        scene.advance_sampled(sampler);
                    } else {
                        scene.advance(static_cast<std::uint16_t>((refresh + pattern) % 5 == 0 ? 0x20 : 0));
                    }
                }
                if (scene.ended() && dialogue < 3) script.begin();
            }
        }
        const vp::Frame picture = vp::dialog_picture(scene, nullptr, 0, (mode & 8u) != 0);
        if (picture.pixels.size() != 640u * 400u) __builtin_trap();
    } catch (const std::exception&) {
        // A refused event or text ends the dialogue with its message; only the way it fails counts.
    }
    if (sprites.pattern_count > vp::MainSprites::kBankEntries) __builtin_trap();
    return 0;
}

#include "support/stage_writer.hpp"

#include <algorithm>
#include <stdexcept>

#include "support/enemy_assembler.hpp"

namespace vesk::test {

namespace stage = vesk::portable::stage;

namespace {

void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The synthetic stages' enemy scripts. Together they use every defined instruction; each one ends
// or leaves the playfield on its own, with or without a scrolling background.
constexpr const char* kScripts[] = {
    // 0: popcorn that drifts down, aims once and fires on its own.
    R"(appear 10 20 100
       animate 2 4
       leave
       bullet 1 0 128 65 64 32 0 1
       auto_fire_interval 60
       auto_fire_on
       set_motion_mirrored 40 24
       move 40
       aim 0 32
       fire
       sound 5
       move_speed 48 200
       end)",
    // 1: a weaver through every turning and wave movement.
    R"(appear 12 40 200
       leave
       turn 64 16 2 20
       turn_drift 64 16 254 1 -1 20
       keep_turning 10
       keep_turning_drift 2 2 10
       wave_x 32 4 16 40
       wave_y 32 4 8 40
       rotate 16
       accelerate 8
       set_speed 40
       set_motion 64 40
       move 255
       end)",
    // 2: an immune turret that rides the background, marks a tile and fires volleys in loops.
    R"(appear 20 -2 0
       leave_y
       bullet_mode 1
       bullet_origin 0 64
       bullet_pattern 66
       bullet_count 3
       bullet_sprite 76
       bullet_spread 16
       bullet_angle 64
       bullet_speed 32
       bullet_speed_add 4
       bullet_angle_add 8
       tile 72
       volley: ride 12
       bullet_random_angle
       fire
       loop volley 3
       wait 6
       again: ride 4
       loop_back again 2
       set_motion 64 32
       move 255
       end)",
    // 3: appears hidden, warps, shows itself and flies off.
    R"(appear 24 60 300
       no_contact
       hide
       warp 3072 512
       wait 8
       show
       contact
       cel 25
       cel_add 1
       shift 16 0
       random_angle
       set_speed 0
       set_motion 64 24
       auto_fire_on
       auto_fire_interval 30
       auto_fire_off
       leave_x
       leave_y
       move 255
       end)",
    // 4: a diagonal dive, mirrored for the right half.
    R"(appear 14 30 150
       leave
       move_to 32 40 30
       set_motion_mirrored 96 40
       move 255
       end)",
    // 5: scenery that is never hit, drifting down through the field.
    R"(appear 16 -1 0
       leave
       set_motion 64 16
       move 255
       move 255
       end)",
};

}  // namespace

Bytes write_std(const StdFile& layout) {
    Bytes content;
    content.push_back(static_cast<std::uint8_t>(layout.map_order.size()));
    content.insert(content.end(), layout.map_order.begin(), layout.map_order.end());
    content.push_back(static_cast<std::uint8_t>(layout.speeds.size()));
    content.insert(content.end(), layout.speeds.begin(), layout.speeds.end());
    content.push_back(static_cast<std::uint8_t>(layout.scripts.size()));
    for (const Bytes& script : layout.scripts) {
        content.push_back(static_cast<std::uint8_t>(script.size()));
        content.insert(content.end(), script.begin(), script.end());
    }
    content.push_back(layout.wave_marker);
    for (const StdWave& wave : layout.waves) {
        put16(content, wave.frame);
        content.push_back(static_cast<std::uint8_t>(wave.spawns.size()));
        for (const stage::Spawn& spawn : wave.spawns) {
            content.push_back(spawn.script_id);
            put16(content, static_cast<std::uint16_t>(spawn.x));
            put16(content, static_cast<std::uint16_t>(spawn.y));
            content.push_back(spawn.drop_value);
            put16(content, 0);
        }
    }
    put16(content, 0);
    content.insert(content.end(), layout.tail.begin(), layout.tail.end());

    // Sized up front and filled by index (growing a small vector by insert trips a false
    // -Warray-bounds in optimised builds).
    const std::uint16_t extent = layout.extent.value_or(static_cast<std::uint16_t>(content.size()));
    Bytes out(2 + content.size() + layout.after_extent.size(), 0);
    out[0] = static_cast<std::uint8_t>(extent & 0xFF);
    out[1] = static_cast<std::uint8_t>(extent >> 8);
    std::copy(content.begin(), content.end(), out.begin() + 2);
    std::copy(layout.after_extent.begin(), layout.after_extent.end(),
              out.begin() + 2 + static_cast<std::ptrdiff_t>(content.size()));
    return out;
}

std::uint16_t tile_word(std::uint32_t index) {
    if (index >= 100) throw std::out_of_range("tile index above 99");
    return static_cast<std::uint16_t>(72 + 1280 * (index % 25) + 2 * (index / 25));
}

Bytes write_map(const std::vector<stage::Section>& sections) {
    Bytes out(8 + 320 * sections.size(), 0);
    const std::size_t extent = 320 * sections.size();
    out[0] = static_cast<std::uint8_t>(extent & 0xFF);
    out[1] = static_cast<std::uint8_t>((extent >> 8) & 0xFF);
    std::size_t at = 8;
    for (const stage::Section& section : sections) {
        for (const stage::TileRow& row : section) {
            for (std::size_t k = 0; k < row.size(); ++k) {
                const std::uint16_t word = tile_word(row[k]);
                out[at + 2 * k] = static_cast<std::uint8_t>(word & 0xFF);
                out[at + 2 * k + 1] = static_cast<std::uint8_t>(word >> 8);
            }
            at += 64;  // the last 16 bytes of each row are not read
        }
    }
    return out;
}

Bytes write_mpn(const std::vector<TilePixels>& images, const std::array<std::uint8_t, 48>& palette) {
    if (images.empty() || images.size() > 256) throw std::invalid_argument("MPN image count must be 1..256");
    Bytes out;
    out.reserve(54 + 128 * images.size());
    for (std::uint8_t byte : {std::uint8_t{'M'}, std::uint8_t{'P'}, std::uint8_t{'T'}, std::uint8_t{'N'},
                              static_cast<std::uint8_t>(images.size() - 1), std::uint8_t{0}})
        out.push_back(byte);
    for (std::uint8_t byte : palette) out.push_back(byte);
    for (const TilePixels& image : images) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int y = 0; y < 16; ++y) {
                std::uint8_t left = 0;
                std::uint8_t right = 0;
                for (int x = 0; x < 8; ++x) {
                    left |= static_cast<std::uint8_t>(((image[y * 16 + x] >> plane) & 1) << (7 - x));
                    right |= static_cast<std::uint8_t>(((image[y * 16 + 8 + x] >> plane) & 1) << (7 - x));
                }
                out.push_back(left);
                out.push_back(right);
            }
        }
    }
    return out;
}

std::uint16_t last_wave_frame(unsigned stage) {
    switch (stage) {
    case 1:
        return 2610;  // the stage-2 midboss starts at 2600
    case 3:
        return 5610;  // the stage-4 midboss comes at 2800 and again at 5600
    case 6:
        return 5410;  // the Extra midboss starts at 5400
    default:
        return 0;
    }
}

StageFiles synthetic_stage_files(unsigned stage_number) {
    if (stage_number > 6) throw std::out_of_range("synthetic stage number above 6");
    const unsigned n = stage_number;

    // Tiles: a few patterned images with a grey-ramp palette.
    const unsigned image_count = 8 + n;
    std::vector<TilePixels> images(image_count);
    for (unsigned i = 0; i < image_count; ++i)
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x)
                images[i][y * 16 + x] = static_cast<std::uint8_t>((x / 4 + y / 4 + i) & 15);
    std::array<std::uint8_t, 48> palette{};
    for (unsigned c = 0; c < 16; ++c) palette[3 * c] = palette[3 * c + 1] = palette[3 * c + 2] = static_cast<std::uint8_t>(c);

    // Background sections.
    const unsigned section_count = 4 + n % 3;
    std::vector<stage::Section> sections(section_count);
    for (unsigned s = 0; s < section_count; ++s)
        for (unsigned r = 0; r < 5; ++r)
            for (unsigned k = 0; k < 24; ++k) sections[s][r][k] = (s * 7 + r * 3 + k + n) % image_count;

    StdFile layout;
    if (n == 0) {
        // Stage 1 has its midboss at frame 3100: 18 sections at speed 8 bring the stage there
        // (frame 2889), two sections at speed 2 (a sixteenth of a pixel a frame is the midboss's
        // own sinking speed) hold it while it fights, two at speed 16 end a midboss still fighting
        // (frame 4169), and the scrolling stops at frame 4329.
        for (unsigned i = 0; i < 5; ++i) layout.speeds.push_back(16);  // the first five sections are laid at once
        for (unsigned i = 0; i < 18; ++i) layout.speeds.push_back(8);
        for (unsigned i = 0; i < 2; ++i) layout.speeds.push_back(2);
        for (unsigned i = 0; i < 2; ++i) layout.speeds.push_back(16);
        const auto order_count = static_cast<unsigned>(layout.speeds.size());
        for (unsigned i = 0; i < order_count; ++i) layout.map_order.push_back(static_cast<std::uint8_t>(i % section_count));
        layout.speeds.push_back(0);  // ends the scrolling; S = 28 is the first speed
    } else if (n == 2) {
        // The stage-3 boss may start while waves still run, once the scrolling is over: 11
        // sections at speed 8 after the first five keep it scrolling past the midboss's frame 1600.
        const unsigned order_count = 16;
        for (unsigned i = 0; i < order_count; ++i) layout.map_order.push_back(static_cast<std::uint8_t>((i + n) % section_count));
        for (unsigned i = 0; i < order_count; ++i) layout.speeds.push_back(static_cast<std::uint8_t>(i < 5 ? 16 : 8));
        layout.speeds.push_back(0);  // ends the scrolling; S = 17 is the first speed
    } else {
        const unsigned order_count = 16;
        for (unsigned i = 0; i < order_count; ++i) layout.map_order.push_back(static_cast<std::uint8_t>((i + n) % section_count));
        for (unsigned i = 0; i < order_count; ++i) layout.speeds.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 16 : 24));
        layout.speeds.push_back(0);  // ends the scrolling; S = 17 is the first speed
    }
    for (const char* source : kScripts) layout.scripts.push_back(assemble_enemy_script(source));

    const auto x_of = [n](int x) { return static_cast<std::int16_t>(x + 64 * static_cast<int>(n)); };
    const std::int16_t random = stage::kRandomCoordinate;
    const std::uint16_t base = static_cast<std::uint16_t>(40 + 10 * n);
    layout.waves = {
        {base, {{0, x_of(1024), 256, 255}, {0, x_of(3072), 256, 255}, {0, x_of(5120), 256, 0}}},
        {static_cast<std::uint16_t>(base + 60), {{1, random, 128, 0}, {4, x_of(1500), 200, 255}, {4, x_of(4500), 200, 6}}},
        {static_cast<std::uint16_t>(base + 120), {{2, x_of(2048), 384, 1}, {5, x_of(600), 64, 7}}},
        {static_cast<std::uint16_t>(base + 180), {{3, random, random, 2}}},
        {static_cast<std::uint16_t>(base + 240), {{0, x_of(2000), 256, 255}, {1, x_of(4000), 128, 3}, {2, x_of(3500), 300, 4}}},
        {static_cast<std::uint16_t>(base + 300), {{4, random, 256, 5}, {3, x_of(1200), random, 255}}},
    };
    if (n == 0) {
        // A wave due while the midboss fights is used up unseen; the last one comes after the
        // midboss has gone in any case, so the boss waits for it.
        layout.waves.push_back({3200, {{0, x_of(1024), 256, 255}}});
        layout.waves.push_back({4400, {{1, x_of(2048), 128, 0}, {0, x_of(4096), 256, 255}}});
    } else if (const std::uint16_t last = last_wave_frame(n); last != 0) {
        // The boss waits for the end of the program: a last wave just after the midboss's (last)
        // start frame is used up unseen while it fights, and the boss waits for it to be gone.
        layout.waves.push_back({last, {{0, x_of(1024), 256, 255}}});
    }

    return {write_std(layout), write_map(sections), write_mpn(images, palette)};
}

}  // namespace vesk::test

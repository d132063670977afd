#include "support/stage_writer.hpp"

#include <algorithm>
#include <cstdlib>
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
    // 6: comes straight down the centre column onto the player's start point and on out.
    R"(appear 10 40 100
       leave
       set_motion 64 24
       move 255
       end)",
};

// Stage 2 only: an immune, harmless block that stands in the centre column below the midboss
// through its attacks, taking the centre shooter's shots, and then flies off the top. Without it
// a low-power shooter destroys the midboss, which then leaves before the moments the stage-2
// checks picture. It never fires, not even at Lunatic, and never touches the player.
constexpr const char* kStage2Shield = R"(appear 20 -2 0
       auto_fire_off
       leave_y
       hold: wait 250
       loop hold 8
       set_motion 192 32
       move 255
       end)";
constexpr std::uint16_t kStage2ShieldFrame = 2600;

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

StdFile read_std(const Bytes& bytes) {
    const stage::Program program(bytes);
    StdFile layout;
    // Map order and speeds lead the file; the program has checked that they fit.
    std::size_t at = 2;
    layout.map_order.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + bytes[at]));
    at += 1 + bytes[at];
    layout.speeds.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + bytes[at]));
    at += 1 + bytes[at];
    at += 1;
    for (std::uint32_t n = 0; n < program.script_count; ++n) {
        layout.scripts.push_back(program.script(n));
        at += 1 + bytes.at(at);
    }
    layout.wave_marker = bytes.at(at);
    for (const stage::Program::Wave& wave : program.waves) layout.waves.push_back({wave.frame, wave.spawns});
    return layout;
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

namespace {

// A background that runs the speed stream over one plain section.
stage::Background scroll_probe(const Bytes& speeds) {
    if (speeds.size() < 6 || speeds.size() > 255) throw std::invalid_argument("speed stream length");
    StdFile layout;
    layout.map_order.assign(speeds.size() - 1, 0);
    layout.speeds = speeds;
    const std::vector<stage::Section> one(1);
    return stage::Background(write_map(one), write_std(layout));
}

// Updates `bg` until the speed cursor is about to pass `cursor` (the update that reads
// speeds[cursor + 1] has not run) or the scrolling ends; returns the updates made.
std::uint32_t scroll_until_read(stage::Background& bg, std::uint32_t cursor) {
    std::uint32_t updates = 0;
    for (;;) {
        if (bg.speed == 0) return updates;
        stage::Background next = bg;
        next.update(true);
        if (next.speed_cursor > cursor) return updates;
        bg = std::move(next);
        if (++updates > 60000) throw std::invalid_argument("speed stream never ends");
    }
}

}  // namespace

std::uint32_t scroll_end_frame(const Bytes& speeds) {
    stage::Background bg = scroll_probe(speeds);
    std::uint32_t updates = 0;
    while (bg.speed != 0) {
        bg.update(true);
        if (++updates > 60000) throw std::invalid_argument("speed stream never ends");
    }
    return updates;
}

Bytes speed_stream_ending_at(const std::vector<ScrollRun>& runs, std::uint32_t end_frame, std::uint8_t filler) {
    if (filler == 0) throw std::invalid_argument("filler speed 0");
    Bytes speeds(5, filler);  // never read: the first five sections are laid at once
    for (const ScrollRun& run : runs) speeds.insert(speeds.end(), run.sections, run.speed);
    Bytes probe = speeds;
    probe.push_back(0);
    const std::uint32_t lead_end = scroll_end_frame(probe);
    if (lead_end >= end_frame) throw std::invalid_argument("scroll runs pass the end frame");
    // Filler sections until two more, near the filler speed, can close the gap.
    const std::uint32_t section_frames = 1280u / filler;
    const std::uint32_t gap = end_frame - lead_end;
    const std::uint32_t fillers = gap / section_frames > 2 ? gap / section_frames - 2 : 0;
    speeds.insert(speeds.end(), fillers, filler);
    const auto first = static_cast<std::uint32_t>(speeds.size());
    speeds.insert(speeds.end(), {filler, filler, 0});

    // The speeds tried, nearest to the filler first.
    std::vector<std::uint8_t> order;
    for (int v = 1; v <= 255; ++v) order.push_back(static_cast<std::uint8_t>(v));
    std::stable_sort(order.begin(), order.end(), [filler](std::uint8_t a, std::uint8_t b) {
        return std::abs(a - filler) < std::abs(b - filler);
    });
    stage::Background base = scroll_probe(speeds);
    const std::uint32_t base_updates = scroll_until_read(base, first - 1);
    for (const std::uint8_t a : order) {
        stage::Background after_a = base;
        after_a.speeds[first] = a;
        const std::uint32_t a_updates = base_updates + scroll_until_read(after_a, first);
        if (a_updates >= end_frame) continue;
        for (const std::uint8_t b : order) {
            stage::Background bg = after_a;
            bg.speeds[first + 1] = b;
            std::uint32_t updates = a_updates;
            while (bg.speed != 0 && updates <= end_frame) {
                bg.update(true);
                ++updates;
            }
            if (updates == end_frame) {
                speeds[first] = a;
                speeds[first + 1] = b;
                return speeds;
            }
        }
    }
    throw std::invalid_argument("no speed stream ends at the frame");
}

StageTimeline synthetic_stage_timeline(unsigned stage_number) {
    switch (stage_number) {
    case 0:
        return {4215, 4727, 4728};
    case 1:
        return {6982, 6980, 6982};
    case 2:
        return {4000, 360, 4000};
    case 3:
        return {7800, 7798, 7800};
    case 4:
    case 5:
        return {900, 898, 900};
    case 6:
        return {11196, 11194, 11196};
    default:
        throw std::out_of_range("synthetic stage number above 6");
    }
}

namespace {

StageFiles build_stage_files(unsigned n) {
    const StageTimeline timeline = synthetic_stage_timeline(n);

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
        // Stage 1's midboss starts at frame 3100 and attacks from about 3508; it explodes as soon
        // as the scroll speed exceeds 2 while it attacks. 21 sections at speed 8 and one at 11
        // bring the stage to frame 3485, one section at speed 2 (a sixteenth of a pixel a frame,
        // its own sinking speed) holds it while the shooter fights it, and a section at speed 16
        // from frame 4113 blows it up when it still fights. Its explosion sets the speed to 4 for
        // the rest of that section, and a last quick section ends the scroll before the last wave
        // whether it was shot down or not.
        layout.speeds = Bytes(5, 16);
        const ScrollRun runs[] = {{21, 8}, {1, 11}, {1, 2}, {1, 16}, {1, 64}};
        for (const ScrollRun run : runs) layout.speeds.insert(layout.speeds.end(), run.sections, run.speed);
        layout.speeds.push_back(0);
    } else {
        layout.speeds = speed_stream_ending_at({}, timeline.scroll_end);
    }
    for (std::size_t i = 0; i + 1 < layout.speeds.size(); ++i)
        layout.map_order.push_back(static_cast<std::uint8_t>((i + n) % section_count));
    for (const char* source : kScripts) layout.scripts.push_back(assemble_enemy_script(source));
    const auto shield_script = static_cast<std::uint8_t>(layout.scripts.size());
    if (n == 1) layout.scripts.push_back(assemble_enemy_script(kStage2Shield));

    const auto x_of = [n](int x) { return static_cast<std::int16_t>(x + 64 * static_cast<int>(n)); };
    // Stages 1 and 2 drop no power: the stage-2 midboss must outlast a low-power shooter.
    const auto drop = [n](std::uint8_t value) {
        const bool power = value == 0 || value == 3 || value == 6 || value == 255;
        return n <= 1 && power ? std::uint8_t{1} : value;
    };
    const std::int16_t random = stage::kRandomCoordinate;
    const std::uint16_t base = static_cast<std::uint16_t>(40 + 10 * n);
    const auto at = [base](int offset) { return static_cast<std::uint16_t>(base + offset); };
    layout.waves = {
        {base, {{0, x_of(1024), 256, drop(255)}, {0, x_of(3072), 256, drop(255)}, {0, x_of(5120), 256, drop(0)}}},
        {at(60), {{1, random, 128, drop(0)}, {4, x_of(1500), 200, drop(255)}, {4, x_of(4500), 200, drop(6)}}},
        {at(120), {{2, x_of(2048), 384, 1}, {5, x_of(600), 64, 7}}},
        {at(180), {{3, random, random, 2}}},
        {at(240), {{0, x_of(2000), 256, drop(255)}, {1, x_of(4000), 128, drop(3)}, {2, x_of(3500), 300, 4}}},
        {at(300), {{4, random, 256, 5}, {3, x_of(1200), random, drop(255)}}},
    };
    if (n == 2 || n == 6) {
        // Full power for what follows: an enemy that comes down the centre column onto the
        // player's start point, dying (and dropping its item) when shot or touched.
        const auto later = std::find_if(layout.waves.begin(), layout.waves.end(),
                                        [](const StdWave& wave) { return wave.frame > 200; });
        layout.waves.insert(later, StdWave{200, {{6, 3072, 256, 6}}});
    }
    if (n == 0) {
        // Popcorn that fires around frame 900, and waves for after the midboss.
        layout.waves.push_back({780, {{0, x_of(1024), 256, 1}, {0, x_of(5120), 256, 7}}});
        layout.waves.push_back({3200, {{0, x_of(1024), 256, 1}}});
        layout.waves.push_back({4400, {{1, x_of(2048), 128, 7}, {0, x_of(4096), 256, 1}}});
    }
    if (n == 1) layout.waves.push_back({kStage2ShieldFrame, {{shield_script, 3072, 2560, 1}}});
    if (timeline.last_wave > layout.waves.back().frame) {
        // The program ends here: a wave the midboss may use up unseen.
        layout.waves.push_back({timeline.last_wave, {{0, x_of(1024), 256, drop(255)}}});
    }

    return {write_std(layout), write_map(sections), write_mpn(images, palette)};
}

}  // namespace

StageFiles synthetic_stage_files(unsigned stage_number) {
    if (stage_number > 6) throw std::out_of_range("synthetic stage number above 6");
    static const std::array<StageFiles, 7> stages = [] {
        std::array<StageFiles, 7> built;
        for (unsigned n = 0; n < 7; ++n) built[n] = build_stage_files(n);
        return built;
    }();
    return stages[stage_number];
}

}  // namespace vesk::test

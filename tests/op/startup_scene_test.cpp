#include "op/startup_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/sprite_sheet.hpp"
#include "pc98/motion.hpp"
#include "support/expect_throw.hpp"
#include "support/synthetic_game.hpp"

namespace vesk::portable::op_startup {
namespace {

using vesk::test::expect_throw_message;

const Assets& assets() {
    static const Assets shared = vesk::test::synthetic_startup_assets(vesk::test::synthetic_game());
    return shared;
}

constexpr std::array<std::uint8_t, 48> start_palette{0x10, 0x20, 0x30};

// One refresh of the emulated display in whole nanoseconds (440 lines of 106/2,631,575 s, rounded
// up); every call of that length on an owning clock from time 0 passes exactly one VSYNC event.
constexpr std::uint64_t refresh_ns = 17'723'228;

struct Recorder {
    std::vector<Event> events;
    Sink sink() {
        return [this](const Event& event) { events.push_back(event); };
    }
    std::vector<Event> of(Kind kind) const {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.kind == kind) found.push_back(e);
        return found;
    }
    const Event& first(Kind kind) const {
        return *std::find_if(events.begin(), events.end(), [kind](const Event& e) { return e.kind == kind; });
    }
};

std::string name_of(const Event& event) { return std::string(event.payload.begin(), event.payload.end()); }

std::string describe(const Event& e) {
    return std::string(kind_name(e.kind)) + "@" + std::to_string(e.frame) + "(" + std::to_string(e.a) + "," +
           std::to_string(e.b) + "," + std::to_string(e.c) + ")" + (e.payload.size() == 48 ? "" : name_of(e));
}

// Advances frame-driven until complete; returns the number of advance calls.
int run_frames(Scene& scene, std::uint16_t input = 0, int limit = 2000) {
    int calls = 0;
    while (!scene.complete && calls < limit) {
        scene.advance(input);
        ++calls;
    }
    return calls;
}

TEST(StartupScene, KindNames) {
    EXPECT_EQ(kind_name(Kind::access), "access");
    EXPECT_EQ(kind_name(Kind::bg_free), "bg_free");
    EXPECT_EQ(kind_name(Kind::super_load), "super_load");
    EXPECT_EQ(kind_name(Kind::palette_show), "palette_show");
    EXPECT_EQ(kind_name(Kind::se_update), "se_update");
    EXPECT_EQ(kind_name(Kind::logo_complete), "logo_complete");
    EXPECT_EQ(kind_name(Kind::complete), "complete");
}

TEST(StartupScene, LogoStartsDuringConstruction) {
    Recorder rec;
    Scene scene(assets(), true, false, rec.sink(), {}, 7, 0, start_palette, nullptr);
    std::vector<std::string> seen;
    for (const Event& e : rec.events) {
        EXPECT_EQ(e.frame, 0);
        if (e.kind != Kind::sprite) seen.push_back(describe(e));
    }
    const std::vector<std::string> expected = {
        "palette_show@0(0,0,0)", "access@0(1,0,0)",      "load@0(0,0,0)qim00.pi", "palette@0(0,0,0)",
        "palette_show@0(0,0,0)", "picture@0(0,0,0)",     "free@0(0,0,0)",         "copy@0(0,0,0)",
        "snap@0(0,0,0)",         "access@0(1,0,0)",      "clear@0(0,0,0)",        "access@0(0,0,0)",
        "clear@0(0,0,0)",        "song@0(1536,0,0)logo", "command@0(0,0,0)",      "measure@0(2,0,0)",
        "palette_show@0(100,0,0)", "super_load@0(0,0,0)qim02.bft", "super_load@0(1,0,0)qim04.bft",
        "super_load@0(2,0,0)qim01.bft", "super_load@0(3,0,0)qim03.bft", "access@0(1,0,0)", "show@0(0,0,0)",
        "reset@0(0,0,0)",        "sense@0(0,0,0)",       "restore@0(0,0,0)",      "reset@0(0,0,0)",
        "wait@0(2,0,0)",
    };
    EXPECT_EQ(seen, expected);
    // The first palette is the start palette; the logo's colours 0 to 14 are then blacked out
    // and shown at tone 100, and only then does the last sheet with a palette replace the palette.
    const std::vector<Event> shows = rec.of(Kind::palette_show);
    ASSERT_EQ(shows.size(), 3u);
    EXPECT_EQ(shows[0].payload, Bytes(start_palette.begin(), start_palette.end()));
    EXPECT_EQ(shows[1].payload, Bytes(assets().logo.palette.begin(), assets().logo.palette.end()));
    EXPECT_EQ(scene.target_palette, assets().logo.palette);
    Bytes blacked(assets().logo.palette.begin(), assets().logo.palette.end());
    std::fill(blacked.begin(), blacked.begin() + 45, 0);
    EXPECT_EQ(shows[2].payload, blacked);
    const sprite::Sheet last_sheet(assets().sheets[3]);
    EXPECT_EQ(scene.palette, last_sheet.palette);
    // Logo frame 0 launches 20 particles at (180, 180), drawn at the centre.
    const std::vector<Event> sprites = rec.of(Kind::sprite);
    ASSERT_EQ(sprites.size(), 20u);
    for (const Event& s : sprites) EXPECT_EQ(describe(s), "sprite@0(172,172,0)");
    EXPECT_EQ(scene.rng.steps, 40u);
    EXPECT_EQ(scene.pending_wait, 2u);
}

TEST(StartupScene, FrameDrivenWithoutMusicCompletesInThe533rdAdvance) {
    Recorder rec;
    Scene scene(assets(), true, false, rec.sink(), {}, 7, 0, start_palette, nullptr);
    for (int call = 1; call <= 532; ++call) {
        scene.advance(0);
        ASSERT_FALSE(scene.complete) << call;
    }
    scene.advance(0);
    EXPECT_TRUE(scene.complete);
    EXPECT_EQ(rec.events.back().kind, Kind::complete);
    EXPECT_EQ(rec.events.back().frame, 533);
    EXPECT_EQ(rec.first(Kind::logo_complete).frame, 358);
    EXPECT_EQ(scene.logo_frame, 170u);
    EXPECT_EQ(scene.slides_drawn, 6u);

    // Once complete nothing counts and nothing is emitted.
    const std::size_t count = rec.events.size();
    scene.advance(0);
    EXPECT_EQ(scene.frame, 533);
    EXPECT_EQ(rec.events.size(), count);

    // The closing fade after logo frame 170: tone 100 down to 4 one refresh apart, then 0.
    std::vector<std::int32_t> closing;
    std::int32_t last_frame = 0;
    for (const Event& e : rec.of(Kind::palette_show))
        if (e.frame >= 341 && e.frame <= 358 && e.frame != last_frame) {
            closing.push_back(e.a);  // the first of each refresh; the title starts in refresh 358
            last_frame = e.frame;
        }
    std::vector<std::int32_t> expected;
    for (int k = 0; k < 17; ++k) expected.push_back(100 - 6 * k);
    expected.push_back(0);
    EXPECT_EQ(closing, expected);

    // Six slides at steps 0, 4, ... 20 at y 38, slide step 0 drawn at refresh 427.
    std::vector<std::string> slides;
    for (const Event& e : rec.of(Kind::picture))
        if (e.b == 38) slides.push_back(describe(e));
    EXPECT_EQ(slides, (std::vector<std::string>{"picture@427(0,38,0)", "picture@431(0,38,1)", "picture@435(0,38,2)",
                                                 "picture@439(0,38,3)", "picture@443(0,38,4)", "picture@447(0,38,5)"}));
    // The title's sound: stop at the end of the logo, "op" at the flash.
    std::vector<std::string> sound;
    for (const Event& e : rec.events)
        if (e.kind == Kind::song || e.kind == Kind::command) sound.push_back(describe(e));
    EXPECT_EQ(sound, (std::vector<std::string>{"song@0(1536,0,0)logo", "command@0(0,0,0)", "command@358(256,0,0)",
                                                "song@455(1536,0,0)op", "command@455(0,0,0)"}));
    // The final palette is the title picture's.
    EXPECT_EQ(rec.of(Kind::palette_show).back().payload,
              Bytes(assets().title.palette.begin(), assets().title.palette.end()));
    EXPECT_EQ(rec.of(Kind::palette_show).back().a, 100);
}

TEST(StartupScene, LogoFadeInRescalesColoursZeroToFourteen) {
    Recorder rec;
    Scene scene(assets(), true, false, rec.sink(), {}, 7, 0, start_palette, nullptr);
    for (int call = 0; call < 340; ++call) scene.advance(0);
    // Logo frame k ends at refresh 2k + 2 with one palette_show.
    const Bytes sheet_palette = [] {
        const sprite::Sheet sheet(assets().sheets[3]);
        return Bytes(sheet.palette.begin(), sheet.palette.end());
    }();
    for (const Event& e : rec.of(Kind::palette_show)) {
        if (e.frame == 0) continue;
        ASSERT_EQ(e.frame % 2, 0);
        const int k = e.frame / 2 - 1;
        const int level = k <= 15 ? 0 : std::min(100, 2 * (k - 15));
        for (std::size_t i = 0; i < 45; ++i)
            ASSERT_EQ(e.payload[i], assets().logo.palette[i] * level / 100) << "logo frame " << k << " byte " << i;
        for (std::size_t i = 45; i < 48; ++i) ASSERT_EQ(e.payload[i], sheet_palette[i]);
        ASSERT_EQ(e.a, 100);
    }
    EXPECT_EQ(scene.fade_in_level, 100);
}

TEST(StartupScene, KeyHeldFromTheStartEndsTheLogoAtThe51stFrameEnd) {
    Recorder rec;
    Scene scene(assets(), true, false, rec.sink(), {}, 7, 0x20, start_palette, nullptr);
    EXPECT_TRUE(scene.skip_requested);
    for (int call = 0; call < 102; ++call) scene.advance(0x20);
    std::vector<std::int32_t> tones;
    const sprite::Sheet last_sheet(assets().sheets[3]);
    const Bytes sheet_palette(last_sheet.palette.begin(), last_sheet.palette.end());
    for (const Event& e : rec.of(Kind::palette_show)) {
        if (e.frame == 0 || e.frame > 100) continue;  // the title begins at refresh 102
        tones.push_back(e.a);
        EXPECT_EQ(e.payload, sheet_palette);  // never rescaled by the fade-in
    }
    std::vector<std::int32_t> expected;
    for (int t = 98; t >= 0; t -= 2) expected.push_back(t);
    EXPECT_EQ(tones, expected);
    EXPECT_EQ(rec.first(Kind::logo_complete).frame, 102);
    // The 51st frame end runs finish_logo instead of the frame's sound update.
    EXPECT_EQ(rec.of(Kind::se_update).size(), 50u);
    EXPECT_EQ(rec.first(Kind::super_free).frame, 102);
    EXPECT_EQ(run_frames(scene, 0x20), 175);
}

TEST(StartupScene, KeyFirstSeenInLogoFrame119EndsTheLogoButIn120TheClosingFadeRuns) {
    for (const std::uint32_t key_frame : {119u, 120u}) {
        Recorder rec;
        Scene scene(assets(), true, false, rec.sink(), {}, 7, 0, start_palette, nullptr);
        int call = 0;
        while (!scene.complete) {
            ++call;
            scene.advance(call == static_cast<int>(2 * key_frame) ? 0x01 : 0);
        }
        const std::vector<Event> senses = rec.of(Kind::sense);
        ASSERT_EQ(senses[key_frame].a, 1) << key_frame;
        ASSERT_EQ(senses[key_frame - 1].a, 0) << key_frame;
        if (key_frame == 119) {
            EXPECT_EQ(rec.first(Kind::logo_complete).frame, 340);
            EXPECT_EQ(scene.logo_frame, 169u);
            EXPECT_EQ(call, 340 + 175);
        } else {
            EXPECT_EQ(rec.first(Kind::logo_complete).frame, 358);
            EXPECT_EQ(scene.logo_frame, 170u);
            EXPECT_EQ(call, 533);
            // The key fade reached 0 at the last frame end; the closing fade starts again at 100.
            std::vector<std::int32_t> tones;
            for (const Event& e : rec.of(Kind::palette_show))
                if (e.frame >= 338 && e.frame <= 342) tones.push_back(e.a);
            EXPECT_EQ(tones, (std::vector<std::int32_t>{2, 0, 100, 94}));
        }
    }
}

// The events of a run with the title's three music events taken out.
std::vector<Event> without_title_music(std::vector<Event> events) {
    std::vector<Event> kept;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.kind == Kind::command && e.a == command_stop) continue;
        if (e.kind == Kind::song && name_of(e) == "op") {
            ++i;  // and its start command
            continue;
        }
        kept.push_back(e);
    }
    return kept;
}

TEST(StartupScene, AfterDemoLacksOnlyTheThreeMusicEvents) {
    Recorder normal;
    Recorder demo;
    Scene a(assets(), true, false, normal.sink(), {}, 99, 0, start_palette, nullptr);
    Scene b(assets(), true, true, demo.sink(), {}, 99, 0, start_palette, nullptr);
    EXPECT_EQ(run_frames(a), 533);
    EXPECT_EQ(run_frames(b), 533);
    EXPECT_EQ(normal.events.size(), demo.events.size() + 3);
    EXPECT_EQ(without_title_music(normal.events), demo.events);
    EXPECT_EQ(a.rng, b.rng);
}

TEST(StartupScene, WithoutASinkTheRunIsTheSame) {
    Recorder rec;
    Scene with(assets(), true, false, rec.sink(), {}, 1234, 0, start_palette, nullptr);
    Scene without(assets(), true, false, {}, {}, 1234, 0, start_palette, nullptr);
    EXPECT_EQ(run_frames(with), 533);
    EXPECT_EQ(run_frames(without), 533);
    EXPECT_EQ(with.rng, without.rng);
    EXPECT_EQ(with.pyros, without.pyros);
    EXPECT_EQ(with.palette, without.palette);
    // 12 launches: ten of 20, then 64 and, with only 52 slots free at logo frame 68, 52.
    EXPECT_EQ(with.rng.steps, 2u * (10 * 20 + 64 + 52));
}

TEST(StartupScene, TitleOnlyTakes175Refreshes) {
    Recorder rec;
    Scene scene(assets(), false, false, rec.sink(), {}, 5, 0, start_palette, nullptr);
    EXPECT_EQ(describe(rec.events[0]), "command@0(256,0,0)");
    EXPECT_EQ(run_frames(scene), 175);
    EXPECT_TRUE(rec.of(Kind::logo_complete).empty());
    EXPECT_TRUE(rec.of(Kind::sprite).empty());
    EXPECT_EQ(scene.rng.steps, 0u);
    // The flash: colour 0 steps down from 240 by 16 while the others stay white.
    // The last palette of each refresh from the flash (refresh 97) on.
    std::vector<int> flash;
    const std::vector<Event> shows = rec.of(Kind::palette_show);
    for (std::size_t i = 0; i < shows.size(); ++i) {
        const Event& e = shows[i];
        const bool last_of_refresh = i + 1 == shows.size() || shows[i + 1].frame != e.frame;
        if (e.frame >= 97 && e.frame < 112 && last_of_refresh) {
            flash.push_back(e.payload[0]);
            EXPECT_EQ(e.payload[3], 0xFF);
        }
    }
    std::vector<int> expected;
    for (int level = 240; level >= 16; level -= 16) expected.push_back(level);
    EXPECT_EQ(flash, expected);
}

TEST(StartupScene, SpawnPlacesOnlyAsManyAsSlotsAreFree) {
    Scene scene(assets(), false, false, {}, {}, 77, 0, start_palette, nullptr);
    for (std::size_t i = 0; i < 253; ++i) scene.pyros[i].active = 1;
    rng::Lcg32 expected{77, 0};
    scene.spawn(100, -3000, 20, 10);
    EXPECT_EQ(scene.rng.steps, 6u);
    for (std::size_t i = 253; i < 256; ++i) {
        const Pyro& p = scene.pyros[i];
        EXPECT_EQ(p.active, 1);
        EXPECT_EQ(p.x, 1600);
        EXPECT_EQ(p.y, motion::wrap(-48000));  // 16-bit wrap of y x 16
        EXPECT_EQ(p.pattern, 10);
        EXPECT_EQ(p.speed, expected.next15() % 224 + 64);  // speed first, then angle
        EXPECT_EQ(p.angle, expected.next15() & 0xFF);
    }
    scene.spawn(0, 0, 5, 0);  // no slot left
    EXPECT_EQ(scene.rng.steps, 6u);

    // A count of 0 still places one particle.
    Scene fresh(assets(), false, false, {}, {}, 77, 0, start_palette, nullptr);
    fresh.spawn(1, 1, 0, 0);
    EXPECT_EQ(fresh.pyros[0].active, 1);
    EXPECT_EQ(fresh.pyros[1].active, 0);
    EXPECT_EQ(fresh.rng.steps, 2u);
}

TEST(StartupScene, ParticlesBurstAtAge16AndAreFreedAt40) {
    Recorder rec;
    Scene scene(assets(), false, false, rec.sink(), {}, 1, 0, start_palette, nullptr);
    Pyro down;
    down.active = 1;
    down.x = 320 * 16;
    down.y = 200 * 16;
    down.speed = 100;
    down.angle = 64;  // straight down
    down.pattern = 10;
    Pyro left = down;
    left.x = 0;
    left.angle = 128;  // straight left, from column 0: the drawn column is negative
    scene.pyros[0] = down;
    scene.pyros[1] = left;
    rec.events.clear();
    std::vector<std::vector<std::string>> frames;
    for (int age = 1; age <= 40; ++age) {
        rec.events.clear();
        scene.update_pyros();
        std::vector<std::string> seen;
        for (const Event& e : rec.events) seen.push_back(describe(e));
        frames.push_back(seen);
    }
    EXPECT_EQ(frames[0], (std::vector<std::string>{"sprite@0(312,192,10)", "sprite@0(-8,192,10)"}));
    EXPECT_EQ(frames[14], (std::vector<std::string>{"sprite@0(312,192,13)", "sprite@0(-8,192,13)"}));
    // Age 16: the sound first, then the first step out, offset 128 (8 pixels) toward the top left.
    // (5120 - 128) / 16 = 312; (3200 + 100 - 128) / 16 = 198; (0 - 100 - 128) / 16 = -14 (toward 0).
    EXPECT_EQ(frames[15], (std::vector<std::string>{"se@0(15,0,0)", "sprite@0(312,198,14)", "se@0(15,0,0)",
                                                    "sprite@0(-14,192,14)"}));
    // Age 32: radius 17 x 100, offset 256. (3200 + 1700 - 256) / 16 = 290.
    EXPECT_EQ(frames[31], (std::vector<std::string>{"sprite@0(304,290,18)", "sprite@0(-122,184,18)"}));
    EXPECT_EQ(frames[38], (std::vector<std::string>{"sprite@0(304,334,19)", "sprite@0(-166,184,19)"}));
    EXPECT_TRUE(frames[39].empty());
    for (const Pyro& p : {scene.pyros[0], scene.pyros[1]}) {
        EXPECT_EQ(p.active, 0);
        EXPECT_EQ(p.age, 0);
    }
}

TEST(StartupScene, MusicHoldsTheLogoUntilMeasureTwo) {
    Recorder rec;
    int asked = 0;
    const SongMeasure measure = [&asked]() -> std::optional<std::uint16_t> {
        ++asked;
        return asked < 5 ? 1 : 2;  // measure 2 from the fifth question on
    };
    Scene scene(assets(), true, false, rec.sink(), measure, 7, 0, start_palette, nullptr);
    EXPECT_TRUE(scene.measure_wait);
    EXPECT_EQ(rec.events.back().kind, Kind::measure);
    for (int call = 1; call <= 3; ++call) scene.advance(0);
    EXPECT_TRUE(scene.measure_wait);
    EXPECT_TRUE(rec.of(Kind::super_load).empty());
    scene.advance(0);
    EXPECT_FALSE(scene.measure_wait);
    EXPECT_EQ(rec.first(Kind::super_load).frame, 4);
    EXPECT_EQ(rec.first(Kind::sprite).frame, 4);
    EXPECT_EQ(run_frames(scene), 533);  // the four waiting refreshes come before the usual 533

    // A driver that stops answering releases the wait as well.
    Recorder gone;
    bool answering = true;
    Scene silent(assets(), true, false, gone.sink(),
                 [&answering]() -> std::optional<std::uint16_t> {
                     if (answering) return 0;
                     return std::nullopt;
                 },
                 7, 0, start_palette, nullptr);
    silent.advance(0);
    EXPECT_TRUE(silent.measure_wait);
    answering = false;
    silent.advance(0);
    EXPECT_FALSE(silent.measure_wait);
    EXPECT_EQ(gone.first(Kind::super_load).frame, 2);
}

// --- Time-driven ---

vsync::RasterClock owning_clock() {
    vsync::RasterClock clock;
    clock.install_irq();
    return clock;
}

const AdvanceSound no_sound = [](std::uint64_t) {};
const TimerDeadline no_driver = [] { return std::uint64_t{0}; };

TEST(StartupScene, OneRefreshPerCallMatchesFrameDriven) {
    Recorder frames;
    Scene reference(assets(), true, false, frames.sink(), {}, 4321, 0, start_palette, nullptr);
    std::vector<std::uint16_t> inputs(600, 0);
    inputs[300] = 0x10;  // a key in logo frame 150 cuts the logo short
    int calls = 0;
    while (!reference.complete) {
        reference.advance(inputs[static_cast<std::size_t>(++calls)]);
    }

    Recorder timed;
    vsync::RasterClock clock = owning_clock();
    std::uint64_t sound_ns = 0;
    Scene scene(assets(), true, false, timed.sink(), {}, 4321, 0, start_palette, &clock);
    for (int call = 1; call <= calls; ++call) {
        ASSERT_FALSE(scene.complete) << call;
        scene.advance_elapsed(refresh_ns, inputs[static_cast<std::size_t>(call)],
                              [&sound_ns](std::uint64_t ns) { sound_ns += ns; }, no_driver);
    }
    EXPECT_TRUE(scene.complete);
    EXPECT_EQ(timed.events, frames.events);
    EXPECT_EQ(scene.rng, reference.rng);
    EXPECT_EQ(sound_ns, refresh_ns * static_cast<std::uint64_t>(calls));
    EXPECT_EQ(clock.now_ns, sound_ns);

    // Once complete the admission is still checked, and nothing else happens.
    expect_throw_message<std::invalid_argument>([&] { scene.advance_elapsed(refresh_ns, 0, {}, no_driver); },
                                                "startup elapsed admission");
    scene.advance_elapsed(refresh_ns, 0, no_sound, no_driver);
    EXPECT_EQ(scene.frame, calls);
    EXPECT_EQ(clock.now_ns, sound_ns);
}

// A music driver whose timer fires every 2.5 ms and whose song moves one measure every 40 timer
// events; the measure counts from 1.
struct FakeDriver {
    static constexpr std::uint64_t tick_ns = 2'500'000;
    static constexpr std::uint64_t measure_ticks = 40;
    std::uint64_t sound_ns = 0;
    std::vector<std::uint64_t> pieces;

    AdvanceSound advance() {
        return [this](std::uint64_t ns) {
            pieces.push_back(ns);
            sound_ns += ns;
        };
    }
    TimerDeadline deadline() {
        return [this] { return tick_ns - sound_ns % tick_ns; };
    }
    SongMeasure measure() {
        return [this]() -> std::optional<std::uint16_t> {
            return static_cast<std::uint16_t>(1 + sound_ns / tick_ns / measure_ticks);
        };
    }
};

TEST(StartupScene, MeasureWaitCutsTimeAtTheDriversDeadlines) {
    FakeDriver driver;
    Recorder rec;
    vsync::RasterClock clock = owning_clock();
    std::uint64_t ready_at = 0;
    Scene scene(assets(), true, false,
                [&](const Event& e) {
                    rec.events.push_back(e);
                    if (e.kind == Kind::super_load && e.a == 0) ready_at = clock.now_ns;
                },
                driver.measure(), 1, 0, start_palette, &clock);
    ASSERT_TRUE(scene.measure_wait);
    // Measure 2 begins after 40 timer events: 100 ms, in the sixth refresh-long call.
    for (int call = 1; call <= 5; ++call) {
        scene.advance_elapsed(refresh_ns, 0, driver.advance(), driver.deadline());
        ASSERT_TRUE(scene.measure_wait) << call;
    }
    // Every piece so far ends on a timer event or at the end of a call.
    std::uint64_t at = 0;
    std::uint64_t call_end = refresh_ns;
    for (const std::uint64_t piece : driver.pieces) {
        ASSERT_GT(piece, 0u);
        ASSERT_LE(piece, FakeDriver::tick_ns);
        at += piece;
        ASSERT_TRUE(at % FakeDriver::tick_ns == 0 || at == call_end) << at;
        if (at == call_end) call_end += refresh_ns;
    }
    EXPECT_EQ(at, 5 * refresh_ns);
    EXPECT_EQ(driver.pieces.size(), 5u + 35u);  // 35 timer events passed, plus 5 call ends

    const std::size_t before = driver.pieces.size();
    scene.advance_elapsed(refresh_ns, 0, driver.advance(), driver.deadline());
    EXPECT_FALSE(scene.measure_wait);
    EXPECT_EQ(ready_at, 100'000'000u);  // the logo went on at exactly the 40th timer event
    EXPECT_EQ(rec.first(Kind::super_load).frame, 6);
    // After the measure wait the time is cut at VSYNC events, still one sound piece each.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < driver.pieces.size(); ++i) sum += driver.pieces[i];
    EXPECT_EQ(sum, 6 * refresh_ns);
    EXPECT_GT(driver.pieces.size(), before + 1);
    EXPECT_EQ(clock.now_ns, sum);
}

TEST(StartupScene, ElapsedAdmissionAndProgressErrors) {
    vsync::RasterClock clock = owning_clock();
    {
        Scene frame_driven(assets(), false, false, {}, {}, 1, 0, start_palette, nullptr);
        expect_throw_message<std::invalid_argument>(
            [&] { frame_driven.advance_elapsed(1, 0, no_sound, no_driver); }, "startup elapsed admission");
        Scene timed(assets(), false, false, {}, {}, 1, 0, start_palette, &clock);
        expect_throw_message<std::logic_error>([&] { timed.advance(0); }, "timed startup requires elapsed admission");
        expect_throw_message<std::invalid_argument>([&] { timed.advance_elapsed(1, 0, {}, no_driver); },
                                                    "startup elapsed admission");
        expect_throw_message<std::invalid_argument>([&] { timed.advance_elapsed(1, 0, no_sound, {}); },
                                                    "startup elapsed admission");
        expect_throw_message<std::invalid_argument>(
            [&] { timed.advance_elapsed(1'000'000'001, 0, no_sound, no_driver); }, "startup elapsed admission");
        EXPECT_EQ(timed.frame, 0);
        timed.advance_elapsed(1'000'000'000, 0, no_sound, no_driver);  // a whole second is admitted
        EXPECT_EQ(timed.frame, 1);
    }
    {
        // A measure wait needs the driver's next timer event.
        vsync::RasterClock c = owning_clock();
        Scene scene(assets(), true, false, {}, [] { return std::optional<std::uint16_t>(1); }, 1, 0, start_palette,
                    &c);
        expect_throw_message<std::logic_error>([&] { scene.advance_elapsed(refresh_ns, 0, no_sound, no_driver); },
                                               "active PMD wait has no timer deadline");
    }
    {
        // Counted waits need the clock to own the VSYNC interrupt.
        vsync::RasterClock c;
        Scene scene(assets(), true, false, {}, {}, 1, 0, start_palette, &c);
        ASSERT_EQ(scene.pending_wait, 2u);
        scene.advance_elapsed(0, 0, no_sound, no_driver);  // no time to spend, no question asked
        expect_throw_message<std::logic_error>([&] { scene.advance_elapsed(refresh_ns, 0, no_sound, no_driver); },
                                               "VSYNC wait has no IRQ owner");
    }
    {
        // A refresh wait whose next event is already due cannot advance.
        vsync::RasterClock c = owning_clock();
        Scene scene(assets(), false, false, {}, {}, 1, 0, start_palette, &c);
        ASSERT_TRUE(scene.vsync_wait.armed);
        c.now_ns = c.event_time(c.vsync_events);
        expect_throw_message<std::logic_error>([&] { scene.advance_elapsed(refresh_ns, 0, no_sound, no_driver); },
                                               "startup elapsed wait made no progress");
    }
    {
        // The clock's own failures pass through.
        vsync::RasterClock c = owning_clock();
        Scene scene(assets(), false, false, {}, {}, 1, 0, start_palette, &c);
        c.now_ns = std::numeric_limits<std::uint64_t>::max() - 5;
        c.vsync_events = std::numeric_limits<std::uint64_t>::max() / 440;
        EXPECT_THROW(scene.advance_elapsed(refresh_ns, 0, no_sound, no_driver), std::overflow_error);
    }
}

TEST(StartupScene, CountedWaitThresholdIsOneTo65535) {
    // The scene's own waits are all in range; the bound itself is checked on its edges.
    for (const std::uint32_t n : {0u, 65536u, 0xFFFFFFFFu})
        expect_throw_message<std::logic_error>([n] { detail::check_wait_threshold(n); },
                                               "startup wait threshold");
    for (const std::uint32_t n : {1u, 2u, 65535u}) EXPECT_NO_THROW(detail::check_wait_threshold(n));
}

TEST(StartupScene, NonOwningClockRunsTheFadeOnEventTimesOnly) {
    // Without an interrupt owner the refresh waits of the fade end at the raster's event times,
    // but the first counted wait (the first slide) has nothing to count with.
    vsync::RasterClock clock;
    Recorder rec;
    Scene scene(assets(), false, false, rec.sink(), {}, 1, 0, start_palette, &clock);
    for (int call = 1; call < 69; ++call) {
        scene.advance_elapsed(refresh_ns, 0, no_sound, no_driver);
    }
    EXPECT_EQ(rec.of(Kind::palette_show).back().a, 96);
    EXPECT_TRUE(rec.of(Kind::picture).size() == 0 || rec.of(Kind::picture).back().b != 38);
    expect_throw_message<std::logic_error>([&] { scene.advance_elapsed(refresh_ns, 0, no_sound, no_driver); },
                                           "VSYNC wait has no IRQ owner");
    EXPECT_EQ(rec.of(Kind::picture).back().b, 38);  // the first slide was drawn before the wait
}

TEST(StartupScene, ZeroElapsedStillCountsAFrameAndDrainsWhatIsDue) {
    vsync::RasterClock clock = owning_clock();
    Recorder rec;
    Scene scene(assets(), false, false, rec.sink(), {}, 1, 0, start_palette, &clock);
    const std::size_t before = rec.events.size();
    scene.advance_elapsed(0, 0, no_sound, no_driver);
    EXPECT_EQ(scene.frame, 1);
    EXPECT_EQ(rec.events.size(), before);  // the refresh has not come yet
    clock.advance(refresh_ns);             // time passed outside the scene
    scene.advance_elapsed(0, 0, no_sound, no_driver);
    EXPECT_EQ(scene.frame, 2);
    ASSERT_GT(rec.events.size(), before);
    EXPECT_EQ(describe(rec.events[before]), "palette_show@2(0,0,0)");
}

}  // namespace
}  // namespace vesk::portable::op_startup

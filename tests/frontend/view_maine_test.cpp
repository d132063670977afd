// MAINE inside the front end: the hand-offs from MAIN, the refresh of the Ending (with its gates),
// the score route and the Extra route, their pictures on screen 3, and the teardown of MAIN.
// The routes are built from a resident state set by hand, as the route tests do, on the synthetic
// game's MAINE data and a real score store in a temporary directory.
#include "frontend/view_state.hpp"

#include "frontend/view_main_picture.hpp"
#include "frontend/view_render.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/maine_route_rig.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;

namespace {

using Program = vp::application::Program;
using EndSequence = vp::application::EndSequence;
constexpr std::uint64_t P = vp::refresh_period_ns;

// A front end at the end of a MAIN run, ready for the hand-off: the resident state in MAIN with
// the run's statistics, MAIN's sound entered, a score store over a file with the default tables,
// and, when asked, a game state over the front end's sprites.
struct MaineFront {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    std::unique_ptr<vp::FrontEnd> front = vt::front_end(&assets);
    vt::Bytes disk_before;

    explicit MaineFront(EndSequence sequence, bool with_game = false) {
        vt::write_bytes(dir / "ZEPHRA.SCR", vt::score_file_image(vt::default_sections()));
        disk_before = vt::read_bytes(dir / "ZEPHRA.SCR");
        front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path());
        vt::prepare_route_state(front->application, {.sequence = sequence});
        front->application.statistics = vt::route_statistics();
        front->timeline->enter(Program::main, front->application.generation, front->application.options);
        if (with_game) {
            front->game = std::make_unique<vp::gameplay::State>(front->application, vp::gameplay::Mode::ordinary,
                                                                vp::player::LifeState{}, nullptr);
            // The game starts running; a Game Over quit asks for the score route again.
            if (sequence == EndSequence::score_route) front->application.prepare_main_score();
        }
    }

    // Refreshes with the scripted keys until `done` holds; returns how many ran.
    std::uint64_t refreshes(const std::function<bool()>& done, std::uint64_t limit, bool repaint = false) {
        std::uint64_t n = 0;
        while (n < limit && !done()) {
            front->advance(vt::RouteRig::key(n), repaint);
            ++n;
        }
        return n;
    }

    // One refresh; returns how far the clock moved.
    std::uint64_t refresh(std::uint16_t host = 0, bool repaint = false) {
        const std::uint64_t before = front->clock.now_ns;
        front->advance(host, repaint);
        return front->clock.now_ns - before;
    }
};

// The picture of a MAINE canvas, worked out pixel by pixel: row y shows row (y + s) mod 400 of
// the shown page through the palette at the tone.
vp::Frame expected_canvas(const std::array<vt::Bytes, 2>& pages, std::uint32_t shown, std::uint32_t scroll,
                          const std::array<std::uint8_t, 48>& palette, int tone) {
    const std::array<std::uint8_t, 48> shown_palette = vp::pc98_palette::shown_palette(palette, tone);
    vp::Frame frame;
    frame.width = 640;
    frame.height = 400;
    frame.pixels.resize(640 * 400);
    for (std::uint32_t y = 0; y < 400; ++y) {
        for (std::uint32_t x = 0; x < 640; ++x) {
            const std::uint8_t k = pages[shown][((y + scroll) % 400) * 640 + x];
            const std::uint8_t* e = &shown_palette[3 * k];
            const auto widen = [](std::uint8_t v) { return std::uint32_t{16u * (v >> 4) + 5u * (v >> 6)}; };
            frame.pixels[y * 640 + x] = 0xFF000000u | widen(e[0]) << 16 | widen(e[1]) << 8 | widen(e[2]);
        }
    }
    return frame;
}

vp::Frame expected_canvas(const vp::cutscene::Canvas& canvas, int tone) {
    return expected_canvas(canvas.pages, canvas.shown_page, canvas.scroll, canvas.palette, tone);
}

vp::Frame expected_name_entry(const vp::registration::Scene& scene) {
    return vp::rgb_frame(scene.renderer.rgb(0, scene.tone), nullptr);
}

bool opaque_black(const vp::Frame& frame) {
    if (frame.width != 640 || frame.height != 400 || !frame.indices.empty()) return false;
    for (const std::uint32_t p : frame.pixels) {
        if (p != 0xFF000000u) return false;
    }
    return frame.pixels.size() == 640u * 400u;
}

vp::Frame live_main(const vp::FrontEnd& front, int tone) {
    vp::Frame picture = front.render_live_main(tone);
    vp::put_main_text(picture, *front.sprites, *front.game, front.application.demo_number,
                      (front.text_refreshes & 0x60) != 0);
    return picture;
}

// Back in a fresh OP after MAINE: generation raised, process generator restarted, title shown,
// the score saved on disk and read back by a store of its own.
void expect_fresh_op(MaineFront& t, std::uint32_t maine_generation) {
    vp::FrontEnd& front = *t.front;
    EXPECT_EQ(front.application.program, Program::op);
    EXPECT_EQ(front.application.generation, maine_generation + 1);
    EXPECT_EQ(front.application.random, (vp::rng::Lcg32{1, 0}));
    EXPECT_EQ(front.screen, 0u);
    EXPECT_EQ(front.ending, nullptr);
    EXPECT_EQ(front.registration, nullptr);
    EXPECT_EQ(front.score_route, nullptr);
    EXPECT_EQ(front.extra_route, nullptr);
    const vt::Bytes disk = vt::read_bytes(t.dir / "ZEPHRA.SCR");
    EXPECT_NE(disk, t.disk_before);
    const vp::score_file::HostStore reader(t.dir.path());
    EXPECT_EQ(reader.image(), disk);
    ASSERT_NE(front.score_store, nullptr);
    EXPECT_EQ(front.score_store->image(), disk);
}

}  // namespace

TEST(FrontEndMaine, EachHandOffBuildsItsRouteOnScreenThree) {
    {
        MaineFront t(EndSequence::score_route, true);
        t.front->begin_score_route();
        // The score route hands over while it is built: MAIN is gone at once.
        ASSERT_NE(t.front->score_route, nullptr);
        EXPECT_EQ(t.front->screen, 3u);
        EXPECT_EQ(t.front->game, nullptr);
        EXPECT_EQ(t.front->sprites, nullptr);
        EXPECT_EQ(t.front->runtime, t.front->timeline->runtime);
        EXPECT_EQ(t.front->application.program, Program::maine);
        EXPECT_EQ(t.front->timeline->program, Program::maine);
        EXPECT_EQ(t.front->score_route->clock, &t.front->clock);
        EXPECT_TRUE(t.front->time_driven());
        EXPECT_TRUE(t.front->animated());
    }
    for (const EndSequence sequence : {EndSequence::good_ending, EndSequence::bad_ending, EndSequence::extra_cleared}) {
        MaineFront t(sequence, true);
        if (sequence == EndSequence::extra_cleared) {
            t.front->begin_extra_route();
            ASSERT_NE(t.front->extra_route, nullptr);
            EXPECT_EQ(t.front->extra_route->clock, &t.front->clock);
        } else {
            t.front->begin_ending(sequence);
            ASSERT_NE(t.front->ending, nullptr);
            EXPECT_EQ(t.front->ending->sequence, sequence);
            EXPECT_EQ(t.front->ending->clock, &t.front->clock);
            EXPECT_EQ(t.front->ending->timeline, t.front->timeline.get());
            EXPECT_FALSE(t.front->ending->music);
        }
        // MAIN lives on until the fade out of it has ended.
        EXPECT_EQ(t.front->screen, 3u);
        EXPECT_NE(t.front->game, nullptr);
        EXPECT_NE(t.front->sprites, nullptr);
        EXPECT_EQ(t.front->application.program, Program::main);
        EXPECT_TRUE(t.front->time_driven());
        EXPECT_TRUE(t.front->animated());
        EXPECT_EQ(t.front->slowdown(), 1);
    }
}

// Which phases of the routes run on elapsed time; a route without an elapsed owner never does.
TEST(FrontEndMaine, TheRefreshKindFollowsTheRoutePhases) {
    {
        MaineFront t(EndSequence::good_ending);
        t.front->begin_ending(EndSequence::good_ending);
        for (std::int32_t phase = 0; phase <= 9; ++phase) {
            t.front->ending->phase = phase;
            EXPECT_EQ(t.front->time_driven(), ((0x1AB >> phase) & 1) != 0) << phase;
        }
        t.front->ending = std::make_unique<vp::maine::Ending>(t.front->application, vt::route_statistics(),
                                                              EndSequence::good_ending, t.assets.ending, nullptr,
                                                              false, t.front->timeline.get(), nullptr);
        EXPECT_FALSE(t.front->time_driven());
    }
    {
        MaineFront t(EndSequence::score_route);
        t.front->begin_score_route();
        for (std::uint32_t phase = 0; phase <= 3; ++phase) {
            t.front->score_route->phase = phase;
            EXPECT_EQ(t.front->time_driven(), phase <= 2) << phase;
        }
        t.front->score_route->clock = nullptr;
        t.front->score_route->phase = 0;
        EXPECT_FALSE(t.front->time_driven());
    }
    {
        MaineFront t(EndSequence::extra_cleared);
        t.front->begin_extra_route();
        for (std::uint32_t phase = 0; phase <= 5; ++phase) {
            t.front->extra_route->phase = phase;
            EXPECT_EQ(t.front->time_driven(), phase <= 4) << phase;
        }
        t.front->extra_route->clock = nullptr;
        t.front->extra_route->phase = 0;
        EXPECT_FALSE(t.front->time_driven());
    }
}

TEST(FrontEndMaine, AHandOffWithoutItsDataChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(MaineFront&)> spoil;
        std::function<void(vp::FrontEnd&)> begin;
        const char* message;
    };
    const std::vector<Case> cases{
        {"ending without scripts", [](MaineFront& t) { t.assets.ending.files.clear(); },
         [](vp::FrontEnd& f) { f.begin_ending(EndSequence::good_ending); }, "MAINE resources missing"},
        {"score route without a store", [](MaineFront& t) { t.front->score_store.reset(); },
         [](vp::FrontEnd& f) { f.begin_score_route(); }, "MAINE route requires the score store"},
        {"extra route without a store", [](MaineFront& t) { t.front->score_store.reset(); },
         [](vp::FrontEnd& f) { f.begin_extra_route(); }, "MAINE route requires the score store"},
        {"extra route without assets", [](MaineFront& t) { t.front->assets = nullptr; },
         [](vp::FrontEnd& f) { f.begin_extra_route(); }, "MAINE resources missing"},
        {"score route without assets", [](MaineFront& t) { t.front->assets = nullptr; },
         [](vp::FrontEnd& f) { f.begin_score_route(); }, "MAINE resources missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaineFront t(EndSequence::score_route, true);
        c.spoil(t);
        const vp::application::State before = t.front->application;
        vt::expect_throw_message<std::runtime_error>([&] { c.begin(*t.front); }, c.message);
        EXPECT_EQ(t.front->application, before);
        EXPECT_NE(t.front->game, nullptr);
        EXPECT_EQ(t.front->screen, 0u);
        EXPECT_EQ(t.front->ending, nullptr);
        EXPECT_EQ(t.front->score_route, nullptr);
        EXPECT_EQ(t.front->extra_route, nullptr);
    }
}

TEST(FrontEndMaine, TheExtraRouteShowsTheFadingMainThenBlackThenItsNameEntryAndEndsInAFreshOp) {
    MaineFront t(EndSequence::extra_cleared, true);
    vp::FrontEnd& front = *t.front;
    front.begin_extra_route();
    const vp::maine::ExtraRoute* route = front.extra_route.get();

    // The fade out of MAIN: the live picture at the route's tone, time-driven, one period a refresh.
    EXPECT_EQ(t.refresh(0, true), P);
    ASSERT_EQ(route->phase, vp::maine::ExtraRoute::phase_main_fade);
    EXPECT_EQ(front.frame, live_main(front, route->tone()));
    while (route->tone() == 100) EXPECT_EQ(t.refresh(0, true), P);
    ASSERT_EQ(route->phase, vp::maine::ExtraRoute::phase_main_fade);
    EXPECT_EQ(front.frame, live_main(front, route->tone()));
    EXPECT_NE(front.frame, live_main(front, 100));
    t.refreshes([&] { return route->phase != vp::maine::ExtraRoute::phase_main_fade; }, 1000);
    ASSERT_EQ(route->phase, vp::maine::ExtraRoute::phase_delay);
    // The hand-over tore MAIN down.
    EXPECT_EQ(front.game, nullptr);
    EXPECT_EQ(front.sprites, nullptr);
    EXPECT_EQ(front.application.program, Program::maine);
    const std::uint32_t generation = front.application.generation;

    // Between the fade and the name entry: opaque black.
    std::uint64_t black = 0;
    while (route->phase == vp::maine::ExtraRoute::phase_delay && black < 200) {
        EXPECT_EQ(t.refresh(0, true), P);
        if (route->phase == vp::maine::ExtraRoute::phase_delay) {
            EXPECT_TRUE(opaque_black(front.frame));
            ++black;
        }
    }
    EXPECT_GT(black, 90u);
    ASSERT_EQ(route->phase, vp::maine::ExtraRoute::phase_registration);
    EXPECT_EQ(front.registration_scene(), route->registration_scene.get());
    t.refresh(0, true);
    ASSERT_NE(route->registration_scene, nullptr);
    EXPECT_EQ(front.frame, expected_name_entry(*route->registration_scene));

    t.refreshes([&] { return route->phase != vp::maine::ExtraRoute::phase_registration; }, 20000);
    ASSERT_EQ(route->phase, vp::maine::ExtraRoute::phase_congratulations);
    t.refresh(0, true);
    ASSERT_NE(route->congratulations, nullptr);
    EXPECT_EQ(front.frame, expected_canvas(route->congratulations->canvas, route->congratulations->animation.tone));
    t.refreshes([&] { return route->phase != vp::maine::ExtraRoute::phase_congratulations; }, 20000);
    ASSERT_EQ(route->phase, vp::maine::ExtraRoute::phase_verdict);
    t.refresh(0, true);
    ASSERT_NE(front.extra_route, nullptr);
    EXPECT_EQ(front.frame, expected_canvas(route->verdict_scene->canvas, route->verdict_scene->animation.tone));

    const std::vector<vp::maine::ExtraBoundary> boundaries_before = route->boundaries;
    t.refreshes([&] { return front.extra_route == nullptr; }, 20000);
    ASSERT_EQ(front.extra_route, nullptr);
    EXPECT_EQ(front.extra_boundaries.size(), 10u);
    EXPECT_EQ(front.extra_boundaries.front(), (vp::maine::ExtraBoundary{0, 0}));
    expect_fresh_op(t, generation);
    EXPECT_FALSE(front.animated());
}

TEST(FrontEndMaine, TheScoreRouteRunsItsNameEntryAndVerdictIntoAFreshOp) {
    MaineFront t(EndSequence::score_route);
    vp::FrontEnd& front = *t.front;
    front.begin_score_route();
    const vp::maine::ScoreRoute* route = front.score_route.get();
    const std::uint32_t generation = front.application.generation;
    EXPECT_EQ(t.refresh(0, true), P);
    EXPECT_TRUE(opaque_black(front.frame));
    t.refreshes([&] { return route->phase != vp::maine::ScoreRoute::phase_delay; }, 200);
    t.refresh(0, true);
    ASSERT_NE(route->registration_scene, nullptr);
    EXPECT_EQ(front.registration_scene(), route->registration_scene.get());
    EXPECT_EQ(front.frame, expected_name_entry(*route->registration_scene));
    t.refreshes([&] { return route->phase != vp::maine::ScoreRoute::phase_registration; }, 20000);
    t.refresh(0, true);
    ASSERT_NE(front.score_route, nullptr);
    ASSERT_NE(route->verdict_scene, nullptr);
    EXPECT_EQ(front.frame, expected_canvas(route->verdict_scene->canvas, route->verdict_scene->animation.tone));
    t.refreshes([&] { return front.score_route == nullptr; }, 20000);
    ASSERT_EQ(front.score_route, nullptr);
    ASSERT_EQ(front.score_boundaries.size(), 5u);
    EXPECT_EQ(front.score_boundaries[1], (vp::maine::ScoreBoundary{1, 100}));
    expect_fresh_op(t, generation);
}

// The Ending stops at each of its gates while the gate is closed, refreshing frame-driven, and
// moves on in the refresh after the gate opened; at the end, a time-driven refresh in which it
// reaches its last phase begins the name entry and spends the rest of the time on it.
TEST(FrontEndMaine, TheEndingWaitsAtEachClosedGateAndHandsOverToTheNameEntry) {
    MaineFront t(EndSequence::good_ending, true);
    vp::FrontEnd& front = *t.front;
    front.begin_ending(EndSequence::good_ending);
    const vp::maine::Ending* ending = front.ending.get();
    std::vector<const char*> seen;

    t.refresh(0, true);
    EXPECT_EQ(front.frame, live_main(front, ending->tone()));
    t.refreshes([&] { return ending->phase != 0; }, 1000);
    EXPECT_EQ(front.game, nullptr);
    EXPECT_EQ(front.sprites, nullptr);
    EXPECT_EQ(front.application.program, Program::maine);

    struct Gate {
        std::int32_t wait;
        bool vp::FrontEnd::*gate;
        std::int32_t next;
    };
    for (const Gate& g : {Gate{2, &vp::FrontEnd::staff_roll_gate, 3}, Gate{4, &vp::FrontEnd::verdict_gate, 5},
                          Gate{6, &vp::FrontEnd::congratulations_gate, 7}}) {
        SCOPED_TRACE(g.wait);
        t.refreshes([&] { return ending->phase == g.wait; }, 40000);
        ASSERT_EQ(ending->phase, g.wait);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(front.time_driven());
            EXPECT_EQ(t.refresh(0x20), P);  // frame-driven: the front end moves the clock
            EXPECT_EQ(ending->phase, g.wait);
        }
        // The picture waits with the scene that finished.
        const vp::Frame shown = front.render();
        if (g.wait == 2) {
            EXPECT_EQ(shown, expected_canvas(ending->scene->canvas, ending->scene->script.tone));
        } else if (g.wait == 4) {
            EXPECT_EQ(shown, expected_canvas(ending->staff_scene->pages, ending->staff_scene->shown_page, 0,
                                             ending->staff_scene->palette, ending->staff_scene->tone));
        } else {
            EXPECT_EQ(shown, expected_canvas(ending->verdict_scene->canvas, ending->verdict_scene->animation.tone));
        }
        if (g.wait == 2) {
            // The staff roll needs its assets once its gate is open.
            front.staff_roll_gate = true;
            const vp::staff::Assets staff = t.assets.staff;
            t.assets.staff = {};
            vt::expect_throw_message<std::runtime_error>([&] { front.advance(0, false); }, "Staff Roll assets missing");
            EXPECT_EQ(ending->phase, 2);
            t.assets.staff = staff;
        }
        front.*g.gate = true;
        t.refresh();
        EXPECT_GE(ending->phase, g.next);
    }

    t.refreshes([&] { return ending->phase == 9; }, 40000);
    ASSERT_EQ(ending->phase, 9);
    EXPECT_EQ(front.registration, nullptr);
    // Without the registration gate the Ending stays there, showing its last picture.
    EXPECT_FALSE(front.time_driven());
    EXPECT_EQ(t.refresh(0x20, true), P);
    EXPECT_EQ(ending->phase, 9);
    EXPECT_EQ(front.registration, nullptr);
    ASSERT_NE(ending->congratulations, nullptr);
    EXPECT_EQ(front.frame, expected_canvas(ending->congratulations->canvas, ending->congratulations->animation.tone));

    // Now with the registration gate open, from the delay before the last phase.
    MaineFront u(EndSequence::good_ending, true);
    vp::FrontEnd& other = *u.front;
    other.ending_gate = other.staff_roll_gate = other.verdict_gate = other.congratulations_gate = true;
    other.registration_gate = true;
    other.begin_ending(EndSequence::good_ending);
    const vp::maine::Ending* second = other.ending.get();
    u.refreshes([&] { return second->phase == 8; }, 80000);
    ASSERT_EQ(second->phase, 8);
    std::uint64_t moved = 0;
    while (second->phase == 8) {
        EXPECT_EQ(other.registration, nullptr);
        moved = u.refresh();
    }
    // The refresh in which the Ending reached its last phase began the name entry, which spent
    // the rest of the refresh.
    EXPECT_EQ(second->phase, 9);
    EXPECT_EQ(moved, P);
    ASSERT_NE(other.registration, nullptr);
    EXPECT_EQ(other.registration->clock, &other.clock);
    // It ran in that refresh: its fade-in is under way, waiting on the clock.
    ASSERT_TRUE(other.registration->animation);
    EXPECT_EQ(other.registration->animation->state, vp::maine::Animation::state_timed);
    EXPECT_TRUE(other.registration->animation->refresh_wait.armed);
    EXPECT_EQ(other.registration_scene(), other.registration.get());
    EXPECT_EQ(other.registration_assets.notice_effect, second->text_effect);
    other.repaint();
    EXPECT_EQ(other.frame, expected_name_entry(*other.registration));

    const std::uint32_t maine_generation = other.application.generation;
    u.refreshes([&] { return other.registration == nullptr; }, 20000);
    expect_fresh_op(u, maine_generation);
}

TEST(FrontEndMaine, WithAnEndingANameEntryAndEveryObserverItIsDestroyedCleanly) {
    std::uint64_t events = 0;
    {
        MaineFront t(EndSequence::good_ending, true);
        vp::FrontEnd& front = *t.front;
        front.sound_scene_observer = [&](const vp::sound::SceneEvent&) { ++events; };
        front.mono_observer = [&](Program, std::uint32_t, const std::vector<std::int16_t>&) { ++events; };
        front.stereo_observer = [&](Program, std::uint32_t, const std::vector<vp::pmd::StereoSample>&) { ++events; };
        front.main_action_observer = [&](const vp::sound::Action&) { ++events; };
        front.main_beep_observer = [&](const std::vector<std::int16_t>&) { ++events; };
        front.startup_observer = [&](const vp::op_startup::Event&) { ++events; };
        front.setup_observer = [&](const vp::op_setup::Event&) { ++events; };
        front.ranking_observer = [&](const vp::op_ranking::Event&) { ++events; };
        front.music_observer = [&](const vp::op_music::Event&) { ++events; };
        front.gameover_observer = [&](const vp::gameover::Event&) { ++events; };
        front.ending_observer = [&](const vp::cutscene::Event&) { ++events; };
        front.stage_installed_hook = [&](vp::gameplay::State&) { ++events; };
        front.audio_output = std::make_unique<vp::audio::Output>(true, nullptr, nullptr);
        front.begin_ending(EndSequence::good_ending);
        t.refreshes([&] { return front.ending->phase == 1; }, 2000);
        for (int i = 0; i < 10; ++i) front.advance(0x20, true);
        ASSERT_EQ(front.ending->phase, 1);
        front.begin_registration(0, 2);
        ASSERT_NE(front.registration, nullptr);
        front.advance(0, true);
    }
    EXPECT_GT(events, 0u);
}

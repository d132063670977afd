// MAINE inside the front end: the hand-offs that build the Ending, the score route and the Extra
// route at the end of MAIN, the MAIN teardown they call, their refresh step and their picture.
//
// A route is built while MAIN still owns the sound and the picture; the route itself moves the
// application from MAIN to MAINE (calling `teardown_main` in between) and, at its end, back to OP.
// The score route does so while it is built; the Ending and the Extra route once the last MAIN
// picture has faded to black, so until then screen 3 shows the live MAIN picture at their tone.
//
// Order in a refresh (the order is behaviour): the Ending's gates are applied before the refresh
// kind is decided, so that a scene begun by a gate already runs in this refresh; then the first
// existing of the Extra route, the score route, the name entry and the Ending runs.

#include "frontend/view_main_picture.hpp"
#include "frontend/view_render.hpp"
#include "frontend/view_state.hpp"

#include <stdexcept>
#include <utility>

namespace vesk::portable {

namespace {

constexpr std::uint32_t maine_width = 640;
constexpr std::uint32_t maine_height = 400;

// A MAINE scene's two index pages shown through its palette at its tone: row y shows row
// (y + scroll) mod 400 of the shown page. "MAINE canvas page is incomplete" (std::out_of_range)
// for a shown page above 1 or a page of another size.
Frame maine_canvas_frame(const std::array<Bytes, 2>& pages, std::uint32_t shown, std::uint32_t scroll,
                         const std::array<std::uint8_t, 48>& palette, int tone) {
    const Bytes& page = pages.at(shown);
    if (page.size() != std::size_t{maine_width} * maine_height) {
        throw std::out_of_range("MAINE canvas page is incomplete");
    }
    const std::array<std::uint32_t, 16> colors = palette_colors(pc98_palette::shown_palette(palette, tone));
    Frame frame;
    frame.width = maine_width;
    frame.height = maine_height;
    frame.pixels.resize(page.size());
    std::uint32_t* out = frame.pixels.data();
    for (std::uint32_t y = 0; y < maine_height; ++y) {
        const std::uint8_t* row = page.data() + std::size_t{(y + scroll) % maine_height} * maine_width;
        for (std::uint32_t x = 0; x < maine_width; ++x) *out++ = colors[row[x] & 0x0F];
    }
    return frame;
}

Frame maine_canvas_frame(const cutscene::Canvas& canvas, int tone) {
    return maine_canvas_frame(canvas.pages, canvas.shown_page, canvas.scroll, canvas.palette, tone);
}

Frame maine_name_entry_frame(const registration::Scene& scene) {
    return rgb_frame(scene.renderer.rgb(0, scene.tone), nullptr);
}

// Phases of the Ending that run on elapsed time: 0, 1, 3, 5, 7 and 8; the others wait for gates.
constexpr std::uint32_t ending_timed_phases = 0x1AB;

}  // namespace

// ---------------------------------------------------------------- hand-offs

application::RunStatistics FrontEnd::main_statistics() const {
    // Fixtures may hand over a resident state without a game; the state then holds the run.
    return game ? game->run_statistics() : application.statistics;
}

void FrontEnd::teardown_main() {
    gameover_renderer.reset();
    dialog.reset();
    dialog_script.reset();
    game.reset();
    timeline->leave();
    runtime.reset();
    sprites.reset();
}

void FrontEnd::begin_extra_route() {
    require_view(assets != nullptr, "MAINE resources missing");
    require_view(score_store != nullptr, "MAINE route requires the score store");
    auto route = std::make_unique<maine::ExtraRoute>(application, main_statistics(), assets->registration,
                                                     assets->ending, *score_store, [this] { teardown_main(); },
                                                     timeline.get(), &clock);
    extra_route = std::move(route);
    screen = 3;
}

void FrontEnd::begin_score_route() {
    require_view(assets != nullptr, "MAINE resources missing");
    require_view(score_store != nullptr, "MAINE route requires the score store");
    auto route = std::make_unique<maine::ScoreRoute>(application, main_statistics(), assets->registration,
                                                     assets->ending, *score_store, [this] { teardown_main(); },
                                                     timeline.get(), &clock);
    score_route = std::move(route);
    screen = 3;
}

void FrontEnd::begin_ending(application::EndSequence sequence) {
    require_view(assets != nullptr && !assets->ending.files.empty(), "MAINE resources missing");
    auto route = std::make_unique<maine::Ending>(application, main_statistics(), sequence, assets->ending,
                                                 [this] { teardown_main(); }, false, timeline.get(), &clock);
    ending = std::move(route);
    screen = 3;
}

// ---------------------------------------------------------------- the refresh

bool FrontEnd::maine_time_driven() const {
    if (ending && ending->clock != nullptr && ending->phase >= 0 && ending->phase <= 9 &&
        ((ending_timed_phases >> ending->phase) & 1) != 0) {
        return true;
    }
    if (score_route && score_route->clock != nullptr && score_route->phase <= maine::ScoreRoute::phase_verdict) {
        return true;
    }
    if (extra_route && extra_route->clock != nullptr && extra_route->phase <= maine::ExtraRoute::phase_verdict) {
        return true;
    }
    return registration && registration->clock != nullptr;
}

void FrontEnd::apply_ending_gates(std::uint16_t host, bool with_registration) {
    if (staff_roll_gate && ending->phase == maine::Ending::phase_await_staff) {
        require_view(assets != nullptr && !assets->staff.pictures.empty(), "Staff Roll assets missing");
        ending->start_staff_roll(assets->staff);
    }
    if (verdict_gate && ending->phase == maine::Ending::phase_await_verdict) ending->start_verdict();
    if (congratulations_gate && ending->phase == maine::Ending::phase_await_congratulations) {
        ending->start_congratulations();
    }
    if (with_registration && registration_gate && ending->phase == maine::Ending::phase_done && !registration) {
        begin_registration(host, ending->text_effect);
    }
}

bool FrontEnd::advance_maine(std::uint16_t host, std::uint64_t span, bool elapsed) {
    if (extra_route) {
        std::uint64_t left = 0;
        if (elapsed) {
            left = extra_route->advance_elapsed(span, host, {});
        } else {
            extra_route->advance(host);
        }
        if (extra_route->phase == maine::ExtraRoute::phase_done) {
            extra_boundaries = extra_route->boundaries;
            extra_route.reset();
            restore_fresh_op();
        }
        advance_tail(left, host);
        return true;
    }
    if (score_route) {
        std::uint64_t left = 0;
        if (elapsed) {
            left = score_route->advance_elapsed(span, host);
        } else {
            score_route->advance(host);
        }
        if (score_route->phase == maine::ScoreRoute::phase_done) {
            score_boundaries = score_route->boundaries;
            score_route.reset();
            restore_fresh_op();
        }
        advance_tail(left, host);
        return true;
    }
    if (registration) {
        advance_tail(advance_registration(span, host), host);
        return true;
    }
    if (!ending) return false;

    if (registration_gate && ending->phase == maine::Ending::phase_done) {
        begin_registration(host, ending->text_effect);
        return true;
    }
    apply_ending_gates(host, false);
    const std::uint16_t word = ending_input(host);
    if (!elapsed) {
        ending->advance(word, ending_observer);
        return true;
    }
    std::uint64_t left = ending->advance_elapsed(span, [word] { return word; }, ending_observer, {});
    if (registration_gate && ending->phase == maine::Ending::phase_done) {
        // The name entry follows in the same refresh with the time the Ending left.
        begin_registration(host, ending->text_effect);
        left = advance_registration(left, host);
    }
    advance_tail(left, host);
    return true;
}

// ---------------------------------------------------------------- the picture

Frame FrontEnd::render_maine() const {
    const bool blink = (text_refreshes & 0x60) != 0;
    const auto live_main = [&](int tone) {
        Frame picture = render_live_main(tone);
        put_main_text(picture, *sprites, *game, application.demo_number, blink);
        return picture;
    };
    if (extra_route) {
        if (extra_route->phase == maine::ExtraRoute::phase_main_fade) return live_main(extra_route->tone());
        if (extra_route->registration_scene) return maine_name_entry_frame(*extra_route->registration_scene);
        if (const maine::Congratulations* picture = extra_route->congratulations.get()) {
            return maine_canvas_frame(picture->canvas, picture->animation.tone);
        }
        if (extra_route->verdict_scene) {
            return maine_canvas_frame(extra_route->verdict_scene->canvas, extra_route->verdict_scene->animation.tone);
        }
        return blank_frame(maine_width, maine_height, false);
    }
    if (score_route) {
        if (score_route->registration_scene) return maine_name_entry_frame(*score_route->registration_scene);
        if (score_route->verdict_scene) {
            return maine_canvas_frame(score_route->verdict_scene->canvas, score_route->verdict_scene->animation.tone);
        }
        return blank_frame(maine_width, maine_height, false);
    }
    if (registration) return maine_name_entry_frame(*registration);
    if (!ending) return blank_frame(maine_width, maine_height, false);
    if (ending->phase == maine::Ending::phase_main_fade) return live_main(ending->tone());
    if (ending->staff_scene) {
        const staff::Scene& staff_scene = *ending->staff_scene;
        return maine_canvas_frame(staff_scene.pages, staff_scene.shown_page, 0, staff_scene.palette, staff_scene.tone);
    }
    if (ending->congratulations) {
        return maine_canvas_frame(ending->congratulations->canvas, ending->congratulations->animation.tone);
    }
    if (ending->verdict_scene) {
        return maine_canvas_frame(ending->verdict_scene->canvas, ending->verdict_scene->animation.tone);
    }
    if (ending->scene) return maine_canvas_frame(ending->scene->canvas, ending->scene->script.tone);
    return blank_frame(maine_width, maine_height, false);
}

}  // namespace vesk::portable

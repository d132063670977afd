/*
 * Runs the opening's logo and title sequences as a queue of continuations, reporting every
 * drawing, palette, sound, input and timing action as an event to the sink. The logo part restores
 * a snapped background each frame, draws firework particles from a fixed launch table and fades
 * the logo in, or out early once any key is seen; the title part brightens six slides, then shows
 * the title through an all-0xFF palette, a monochrome and a colour fade. Steps halt at refresh
 * waits and at the song-measure wait, which advance resolves by counting refreshes without a
 * raster clock and advance_elapsed by stepping clock, sound and timers through elapsed
 * nanoseconds.
 */
#include "op/startup_scene.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

#include "data/sprite_sheet.hpp"
#include "pc98/motion.hpp"

namespace vesk::portable::op_startup {

namespace {

// One name per kind, indexed by the Kind value, so the order must follow the enumeration; at()
// throws past the end.
constexpr std::array<std::string_view, kind_count> kind_names{
    "access",  "show",      "load",       "palette", "picture", "free",  "copy",         "clear", "fill",
    "snap",    "restore",   "bg_free",    "super_load", "super_free", "sprite", "song",  "command",
    "measure", "reset",     "sense",      "wait",    "palette_show", "se", "se_update", "logo_complete",
    "complete"};

// The fireworks of the logo, by the logo frame that launches them.
struct Launch {
    std::uint32_t logo_frame;
    std::int32_t x;
    std::int32_t y;
    // Cel = pattern + age / 4, and particles are drawn at ages 1 to 39, so pattern 0 uses cels 0
    // to 9 and pattern 10 cels 10 to 19.
    std::uint8_t pattern;
    // How many free pool slots spawn tries to fill; fewer start when the pool runs short.
    std::uint32_t particles;
};

constexpr std::array<Launch, 12> launches{{
    {0, 180, 180, 0, 20},
    {16, 460, 220, 10, 20},
    {24, 220, 160, 0, 20},
    {32, 380, 240, 10, 20},
    {40, 200, 190, 0, 20},
    {44, 340, 200, 10, 20},
    {48, 280, 170, 0, 20},
    {52, 380, 260, 10, 20},
    {56, 200, 190, 0, 20},
    {60, 440, 210, 10, 20},
    {64, 320, 200, 0, 64},
    {68, 320, 200, 10, 64},
}};

constexpr std::uint8_t kAgeBurst = 16;    // the particle leaves the centre with a sound
constexpr std::uint8_t kAgeFar = 32;      // the drawing offset doubles
// A particle is freed on reaching this age, before being drawn.
constexpr std::uint8_t kAgeFreed = 40;
constexpr std::int32_t kBurstEffect = 15;
constexpr std::size_t kFadedBytes = 45;   // colours 0 to 14; colour 15 is left as it is
constexpr std::uint32_t kFadeSteps = 17;
// Fading in, 17 steps of 6 give tones 0 to 96 before the closing 100; fading out, 100 down to 4,
// then 0.
constexpr std::int32_t kFadeTone = 6;
// slide_frame's tone climbs from 100 at step 0 to 154 at step 27.
constexpr std::uint32_t kSlideSteps = 28;
constexpr std::uint32_t kFlashSteps = 15;
constexpr std::uint32_t kColourSteps = 63;

std::span<const std::uint8_t> bytes_of(std::string_view name) {
    return {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
}

}  // namespace

std::string_view kind_name(Kind kind) { return kind_names.at(static_cast<std::uint32_t>(kind)); }

Bytes text(std::string_view name) {
    const auto bytes = bytes_of(name);
    return Bytes(bytes.begin(), bytes.end());
}

// Runs the queue up to its first wait, so the first events reach the sink during construction.
Scene::Scene(const Assets& startup_assets, bool show_logo, bool demo_before, Sink event_sink,
             SongMeasure measure_source, std::uint32_t seed, std::uint16_t input_word,
             const std::array<std::uint8_t, 48>& start_palette, vsync::RasterClock* raster_clock)
    : assets(startup_assets),
      sink(std::move(event_sink)),
      song_measure(std::move(measure_source)),
      rng{seed, 0},
      clock(raster_clock),
      palette(start_palette),
      input(input_word),
      after_demo(demo_before) {
    if (show_logo) {
        queue([this] { start_logo(); });
    } else {
        queue([this] { start_title(); });
    }
    drain();
}

// --- The queue, events and waits ---

void Scene::queue(continuation::Step step) { steps.push(std::move(step)); }

// The condition holds only while no refresh wait is pending and no measure wait is active; a step
// arming either makes it false.
void Scene::drain() {
    steps.drain([this] { return pending_wait == 0 && !measure_wait; });
}

void Scene::emit(Kind kind, std::int32_t a, std::int32_t b, std::int32_t c, std::string_view payload) {
    if (!sink) {
        return;
    }
    sink(Event{kind, frame, a, b, c, text(payload)});
}

void Scene::palette_show() {
    if (!sink) {
        return;
    }
    sink(Event{Kind::palette_show, frame, tone, 0, 0, Bytes(palette.begin(), palette.end())});
}

void Scene::apply_palette(const PiImage& picture, std::int32_t a) {
    palette = picture.palette;
    emit(Kind::palette, a);
    palette_show();
}

// The count must fit the 16-bit range until_count is given, and zero is refused.
void detail::check_wait_threshold(std::uint32_t n) {
    if (n < 1 || n > 65535) {
        throw std::logic_error("startup wait threshold");
    }
}

// An unpaced wait counts n refreshes from now; a paced wait counts from the last reset, so a frame
// that already took n refreshes is not held longer, and the count restarts when it ends. Without a
// clock, advance counts pending_wait down once per refresh.
void Scene::wait(std::uint32_t n, bool paced) {
    detail::check_wait_threshold(n);
    paced_wait = paced;
    vsync_wait.armed = false;
    if (clock != nullptr && !paced) {
        clock->vsync_count = 0;
    }
    emit(Kind::wait, static_cast<std::int32_t>(n));
    pending_wait = n;
    if (clock != nullptr && clock->vsync_count >= n) {
        if (paced) {
            clock->vsync_count = 0;
        }
        pending_wait = 0;
    }
}

void Scene::wait_vsync() {
    paced_wait = false;
    if (clock == nullptr) {
        emit(Kind::wait, 1);
        pending_wait = 1;
        return;
    }
    vsync_wait.arm(*clock);
    emit(Kind::wait, 1);
    pending_wait = 1;
    if (vsync_wait.met()) {
        vsync_wait.armed = false;
        pending_wait = 0;
    }
}

// The starting tone is set now, not when the queue reaches the fade. fade(true, 4, ...) spends 1 +
// 17 x 4 = 69 refreshes before the final tone 100 and then.
void Scene::fade(bool in, std::uint32_t n, continuation::Step then) {
    tone = in ? 0 : 100;
    queue([this] { wait_vsync(); });
    for (std::uint32_t k = 0; k < kFadeSteps; ++k) {
        const std::int32_t level = in ? kFadeTone * static_cast<std::int32_t>(k)
                                      : 100 - kFadeTone * static_cast<std::int32_t>(k);
        queue([this, level] {
            tone = level;
            palette_show();
        });
        for (std::uint32_t r = 0; r < n; ++r) {
            queue([this] { wait_vsync(); });
        }
    }
    queue([this, in, then = std::move(then)] {
        tone = in ? 100 : 0;
        palette_show();
        then();
    });
}

// --- The two forms of driving ---

void Scene::advance(std::uint16_t input_word) {
    // Refresh-count driving is only for scenes without a raster clock.
    if (clock != nullptr) {
        throw std::logic_error("timed startup requires elapsed admission");
    }
    if (complete) {
        return;
    }
    frame += 1;
    input = input_word;
    // While the logo waits for its song, refresh waits are not counted; the wait ends on measure 2
    // or above, or at once with no source or no measure.
    if (measure_wait) {
        if (song_measure) {
            const std::optional<std::uint16_t> measure = song_measure();
            if (measure && *measure <= 1) {
                return;
            }
        }
        measure_wait = false;
        logo_ready();
        drain();
        return;
    }
    if (pending_wait > 0) {
        pending_wait -= 1;
    }
    drain();
}

bool Scene::wait_met() const {
    if (vsync_wait.armed) {
        return vsync_wait.met();
    }
    return clock->vsync_count >= pending_wait;
}

// The step stops where something can change: the song timer's deadline during the measure wait,
// the awaited refresh, or all the remaining time when nothing waits. A zero step could never
// progress, so it throws.
std::uint64_t Scene::elapsed_step(std::uint64_t remaining, const TimerDeadline& timer_deadline) const {
    std::uint64_t until = remaining;
    if (measure_wait) {
        until = timer_deadline();
        if (until == 0) {
            throw std::logic_error("active PMD wait has no timer deadline");
        }
    } else if (pending_wait != 0) {
        if (vsync_wait.armed) {
            if (vsync_wait.met()) {
                throw std::logic_error("startup elapsed wait made no progress");
            }
            until = vsync_wait.until();
        } else {
            if (clock->irq_owned == 0) {
                throw std::logic_error("VSYNC wait has no IRQ owner");
            }
            until = clock->until_count(static_cast<std::uint16_t>(pending_wait));
        }
    }
    const std::uint64_t step = std::min(until, remaining);
    if (step == 0) {
        throw std::logic_error("startup elapsed wait made no progress");
    }
    return step;
}

void Scene::advance_elapsed(std::uint64_t elapsed_ns, std::uint16_t input_word, const AdvanceSound& advance_sound,
                            const TimerDeadline& timer_deadline) {
    // Arguments are checked before completion, so bad ones throw even after the scene ends.
    if (clock == nullptr || !advance_sound || !timer_deadline || elapsed_ns > max_elapsed_ns) {
        throw std::invalid_argument("startup elapsed admission");
    }
    if (complete) {
        return;
    }
    frame += 1;
    input = input_word;
    std::uint64_t remaining = elapsed_ns;
    // Each pass first settles met waits and runs the queue, so an elapsed time of 0 still runs due
    // steps; clock and sound then move together by one step.
    for (;;) {
        if (measure_wait) {
            const std::optional<std::uint16_t> measure = song_measure ? song_measure() : std::nullopt;
            // No measure ends the wait with a fresh refresh count, as start_logo does; measure 0
            // or 1 keeps waiting.
            if (!measure) {
                clock->vsync_count = 0;
                measure_wait = false;
                logo_ready();
            } else if (*measure >= 2) {
                measure_wait = false;
                logo_ready();
            }
        }
        if (pending_wait > 0 && wait_met()) {
            if (paced_wait) {
                clock->vsync_count = 0;
            }
            vsync_wait.armed = false;
            pending_wait = 0;
        }
        drain();
        if (remaining == 0) {
            return;
        }
        const std::uint64_t step = elapsed_step(remaining, timer_deadline);
        clock->advance(step);
        advance_sound(step);
        remaining -= step;
    }
}

// --- The fireworks ---

void Scene::spawn(std::int32_t x, std::int32_t y, std::uint32_t count, std::uint8_t pattern) {
    // Inactive slots are filled in pool order; once the pool is full the rest of the launch is
    // dropped.
    std::uint32_t placed = 0;
    for (Pyro& pyro : pyros) {
        if (pyro.active != 0) {
            continue;
        }
        pyro.active = 1;
        pyro.age = 0;
        // Positions and radius are kept in sixteenths of a pixel.
        pyro.x = motion::wrap(x * 16);
        pyro.y = motion::wrap(y * 16);
        pyro.previous_radius = 0;
        pyro.radius = 0;
        // Speed 64 to 287 sixteenths per frame, angle 0 to 255.
        pyro.speed = static_cast<std::int16_t>(rng.next15() % 224 + 64);
        pyro.angle = static_cast<std::uint8_t>(rng.next15() & 0xFF);
        pyro.pattern = pattern;
        placed += 1;
        if (placed >= count) {
            return;
        }
    }
}

void Scene::update_pyros() {
    for (Pyro& pyro : pyros) {
        if (pyro.active != 1) {
            continue;
        }
        pyro.age += 1;
        if (pyro.age == kAgeFreed) {
            pyro.active = 0;
            pyro.age = 0;
            continue;
        }
        std::int32_t x = 0;
        std::int32_t y = 0;
        // Before the burst the particle sits at its launch point, drawn 8 pixels up and left of
        // it.
        if (pyro.age < kAgeBurst) {
            x = pyro.x / 16 - 8;
            y = pyro.y / 16 - 8;
        } else {
            if (pyro.age == kAgeBurst) {
                emit(Kind::se, kBurstEffect);
            }
            pyro.previous_radius = pyro.radius;
            pyro.radius = motion::wrap(pyro.radius + pyro.speed);
            const motion::Point d = motion::polar(pyro.angle, pyro.radius);
            // 8 pixels before age 32, then 16, in sixteenths like the position.
            const std::int32_t offset = pyro.age < kAgeFar ? 128 : 256;
            x = motion::wrap(pyro.x + d.x - offset) / 16;
            y = motion::wrap(pyro.y + d.y - offset) / 16;
        }
        // Pattern 10 at age 17 draws cel 14.
        emit(Kind::sprite, x, y, pyro.pattern + pyro.age / 4);
    }
}

// --- The logo ---

void Scene::start_logo() {
    // The logo is drawn on page 1, copied to page 0 and snapped there as the background each frame
    // restores; both pages are then cleared. Colours 0 to 14 start black while target_palette
    // keeps the logo's.
    tone = 0;
    palette_show();
    emit(Kind::access, 1);
    emit(Kind::load, 0, 0, 0, logo_name);
    apply_palette(assets.logo, 0);
    emit(Kind::picture, 0, 0, 0);
    emit(Kind::free, 0);
    emit(Kind::copy, 0);
    emit(Kind::snap);
    emit(Kind::access, 1);
    emit(Kind::clear);
    emit(Kind::access, 0);
    emit(Kind::clear);
    target_palette = palette;
    std::fill(palette.begin(), palette.begin() + kFadedBytes, 0);
    emit(Kind::song, song_buffer, 0, 0, "logo");
    emit(Kind::command, command_start);
    pyros.fill(Pyro{});
    emit(Kind::measure, 2);
    const std::optional<std::uint16_t> measure = song_measure ? song_measure() : std::nullopt;
    // A song still in measure 0 or 1 holds the logo until measure 2 is seen.
    if (measure && *measure <= 1) {
        measure_wait = true;
        return;
    }
    if (!measure && clock != nullptr) {
        clock->vsync_count = 0;
    }
    logo_ready();
}

void Scene::logo_ready() {
    tone = 100;
    palette_show();
    // A sheet with a palette replaces the working one; frames without a skip then rewrite colours
    // 0 to 14 from target_palette.
    for (std::size_t i = 0; i < assets.sheets.size(); ++i) {
        emit(Kind::super_load, static_cast<std::int32_t>(i), 0, 0, sheet_names[i]);
        if (!assets.sheets[i].empty()) {
            const sprite::Sheet sheet(assets.sheets[i]);
            if (sheet.has_palette) {
                palette = sheet.palette;
            }
        }
    }
    page = 0;
    emit(Kind::access, 1);
    emit(Kind::show, 0);
    emit(Kind::reset);
    queue([this] { run_logo_frame(); });
}

void Scene::run_logo_frame() {
    // Any non-zero input sets skip_requested, which no step clears.
    emit(Kind::sense, input);
    if (input != 0) {
        skip_requested = true;
    }
    for (const Launch& launch : launches) {
        if (launch.logo_frame == logo_frame) {
            spawn(launch.x, launch.y, launch.particles, launch.pattern);
        }
    }
    emit(Kind::restore);
    update_pyros();
    emit(Kind::reset);
    // Queued before the wait, so the page swap runs after the two paced refreshes.
    queue([this] { end_logo_frame(); });
    wait(2, true);
}

void Scene::end_logo_frame() {
    // With page = 0: access page 0, show the just-drawn page 1, and draw the next frame on page 0.
    emit(Kind::access, static_cast<std::int32_t>(page));
    page = 1 - page;
    emit(Kind::show, static_cast<std::int32_t>(page));
    if (!skip_requested) {
        // After frame 15 the level rises 2 per frame to 100; a target of 240 at level 50 gives
        // 120.
        if (logo_frame > 15 && fade_in_level < 100) {
            fade_in_level += 2;
        }
        for (std::size_t i = 0; i < kFadedBytes; ++i) {
            palette[i] = static_cast<std::uint8_t>(target_palette[i] * fade_in_level / 100);
        }
        palette_show();
    } else {
        // A skip lowers the tone 2 per frame and, at 0, ends the logo with no closing fade.
        if (skip_level == 0) {
            finish_logo();
            return;
        }
        skip_level -= 2;
        tone = skip_level;
        palette_show();
    }
    emit(Kind::se_update);
    logo_frame += 1;
    if (logo_frame < logo_frames) {
        queue([this] { run_logo_frame(); });
        return;
    }
    tone = 100;
    fade(false, 1, [this] { finish_logo(); });
}

void Scene::finish_logo() {
    emit(Kind::super_free);
    emit(Kind::bg_free);
    emit(Kind::logo_complete);
    queue([this] { start_title(); });
}

// --- The title ---

void Scene::start_title() {
    // After the demo, no stop is sent here and title_flash starts no new song.
    if (!after_demo) {
        emit(Kind::command, command_stop);
    }
    tone = 0;
    palette_show();
    emit(Kind::access, 1);
    emit(Kind::fill, 15);
    emit(Kind::copy, 0);
    for (std::size_t i = 0; i < slide_names.size(); ++i) {
        emit(Kind::load, static_cast<std::int32_t>(i), 0, 0, slide_names[i]);
    }
    apply_palette(assets.slides[0], 0);
    fade(true, 4, [this] {
        emit(Kind::show, 0);
        emit(Kind::access, 1);
        page = 0;
        queue([this] { slide_frame(); });
    });
}

void Scene::slide_frame() {
    // Slides go out on steps 0, 4, ..., 20, slots 0 to 5, each flipped into view at once; the
    // other steps only raise the tone.
    if (slide_step % 4 == 0 && slides_drawn < slide_names.size()) {
        emit(Kind::picture, 0, 38, static_cast<std::int32_t>(slides_drawn));
        slides_drawn += 1;
        emit(Kind::access, static_cast<std::int32_t>(page));
        page = 1 - page;
        emit(Kind::show, static_cast<std::int32_t>(page));
    }
    tone = 100 + 2 * static_cast<std::int32_t>(slide_step);
    palette_show();
    queue([this] {
        slide_step += 1;
        if (slide_step < kSlideSteps) {
            queue([this] { slide_frame(); });
        } else {
            title_flash();
        }
    });
    wait(1, false);
}

void Scene::title_flash() {
    tone = 200;
    palette_show();
    emit(Kind::show, 0);
    emit(Kind::access, 0);
    for (std::int32_t slot = 0; slot < 6; ++slot) {
        emit(Kind::free, slot);
    }
    if (!after_demo) {
        emit(Kind::song, song_buffer, 0, 0, "op");
        emit(Kind::command, command_start);
    }
    emit(Kind::access, 1);
    emit(Kind::load, 0, 0, 0, title_name);
    apply_palette(assets.title, 0);
    emit(Kind::picture, 0, 0, 0);
    emit(Kind::free, 0);
    emit(Kind::copy, 0);
    palette.fill(0xFF);
    palette_show();
    tone = 100;
    palette_show();
    flash_level = 240;
    flash_step = 0;
    queue([this] { monochrome_frame(); });
}

void Scene::monochrome_frame() {
    // Only colour 0 moves: 240 down to 16 over 15 refreshes.
    palette[0] = palette[1] = palette[2] = flash_level;
    palette_show();
    queue([this] {
        flash_level = static_cast<std::uint8_t>(flash_level - 16);
        flash_step += 1;
        if (flash_step >= kFlashSteps) {
            flash_level = 252;
            flash_step = 0;
            queue([this] { color_frame(); });
        } else {
            queue([this] { monochrome_frame(); });
        }
    });
    wait(1, false);
}

void Scene::color_frame() {
    // Colours 1 to 15 follow the falling cap until reaching their title values: a component of 119
    // drops through 120 to 116 and stays there. Colour 0 stays at 16.
    for (std::size_t i = 3; i < palette.size(); ++i) {
        if (assets.title.palette[i] < palette[i]) {
            palette[i] = flash_level;
        }
    }
    palette_show();
    queue([this] {
        flash_level = static_cast<std::uint8_t>(flash_level - 4);
        flash_step += 1;
        if (flash_step < kColourSteps) {
            queue([this] { color_frame(); });
            return;
        }
        // After 63 frames the exact title palette returns and the scene completes; both advance
        // forms then do nothing.
        palette = assets.title.palette;
        emit(Kind::palette, 0);
        palette_show();
        complete = true;
        emit(Kind::complete);
    });
    wait(1, false);
}

}  // namespace vesk::portable::op_startup

/*
 * Runs a gameplay::State headless. new_game and demo build an application::State and a
 * gameplay::State over the synthetic stage files. frame first does the front-end duties in
 * between_frames, then scrolls the background, then calls update once. After update, it feeds
 * display-line events back into the background. run repeats frame under a script and a stop test.
 * The free helpers compute scripted input, demo recordings, busy-pool counts and one trace line
 * from a state.
 */
#include "support/main_runner.hpp"

#include <cstdio>
#include <stdexcept>

#include "support/stage_writer.hpp"

namespace vesk::test {

namespace gameplay = portable::gameplay;
namespace application = portable::application;

std::unique_ptr<MainRun> MainRun::new_game(const MainRunOptions& options) {
    auto run = std::make_unique<MainRun>();
    run->options = options;
    // apply_options runs before the start call, so the start sees the chosen rank, lives, bombs
    // and turbo.
    run->resident.apply_options({options.rank, options.lives, options.bombs, 2, 1, options.turbo});
    const auto playchar = static_cast<application::Playchar>(options.playchar);
    const application::ShotType shot{options.shot_type};
    const bool extra = options.stage == gameplay::kExtraStage;
    if (extra) {
        run->resident.start_extra(playchar, shot);
    } else {
        run->resident.start_normal(playchar, shot);
    }
    // The hooks capture the raw MainRun pointer. That stays valid because the object lives on the
    // heap behind the returned unique_ptr.
    run->state = std::make_unique<gameplay::State>(run->resident, options.mode, portable::player::LifeState{}, nullptr);
    gameplay::State& state = *run->state;
    state.sound_hook = [r = run.get()](const portable::sound::Action& action) { r->sounds.push_back(action); };
    state.continue_score_hook = [](const std::array<std::uint8_t, 8>&) {};

    // The Extra game loads its own stage directly. A normal game always loads stage 0 first.
    const unsigned first = extra ? gameplay::kExtraStage : 0;
    state.load_stage(synthetic_stage_files(first).std);
    // Later stages are reached by preparing each one in turn, with no update calls in between. For
    // example, stage 3 loads 0, then prepares 1, 2 and 3 while advancing the resident stage each
    // time. The Extra game skips the loop.
    for (unsigned next = 1; !extra && next <= options.stage; ++next) {
        state.next_stage_ready = true;
        run->resident.advance_main_stage();
        state.prepare_next_stage_actors(synthetic_stage_files(next).std);
    }
    if (options.background) run->load_background(options.stage);
    return run;
}

std::unique_ptr<MainRun> MainRun::demo(std::uint8_t number, const portable::Bytes& recording, bool background) {
    // Demo numbers are 1-based at the interface and 0-based in the resident state. For example,
    // demo 3 stores demo_number 2 before start_next_demo.
    if (number < 1 || number > 4) throw std::out_of_range("demo number 1..4");
    auto run = std::make_unique<MainRun>();
    run->resident.demo_number = static_cast<std::uint8_t>(number - 1);
    run->resident.start_next_demo();
    run->options.background = background;
    run->state =
        std::make_unique<gameplay::State>(run->resident, gameplay::Mode::ordinary, portable::player::LifeState{}, nullptr);
    gameplay::State& state = *run->state;
    state.sound_hook = [r = run.get()](const portable::sound::Action& action) { r->sounds.push_back(action); };
    state.set_demo_replay(recording);
    // The stage and character are read back from the state after the replay is installed, so the
    // options match what the demo actually plays.
    run->options.stage = state.stage;
    run->options.playchar = state.playchar;
    state.load_stage(synthetic_stage_files(state.stage).std);
    if (background) run->load_background(state.stage);
    return run;
}

void MainRun::load_background(unsigned stage) {
    const StageFiles files = synthetic_stage_files(stage);
    background.emplace(files.map, files.std);
}

void MainRun::note(const std::string& what) {
    log.push_back("frame " + std::to_string(state->frame) + ": " + what);
}

// Handles at most one duty per call, in priority order: a pending next stage, then a closing
// dialogue while suspended without resume, then a boss start. Each branch returns or breaks, so
// only one duty runs per frame.
void MainRun::between_frames() {
    gameplay::State& s = *state;
    if (s.next_stage_ready) {
        // The log uses 1-based stage numbers. For example, s.stage 0 prepares stage index 1 and
        // logs "stage 2".
        const unsigned next = s.stage + 1u;
        s.prepare_next_stage_actors(synthetic_stage_files(next).std);
        if (options.background) load_background(next);
        note("stage " + std::to_string(next + 1));
        return;
    }
    if (s.suspended && !s.resume_allowed) {
        if (s.post_boss_dialog_pending) {
            s.finish_post_boss_dialog();
            note("closing dialogue");
        } else if (s.extra_second_dialog_wanted) {
            s.start_sorlane_after_dialog();
            note("second Extra boss");
        } else if (s.extra_departure && s.extra_departure->waiting) {
            s.finish_extra_final_dialog();
            note("third Extra dialogue");
        }
        return;
    }
    // Boss starts need the background, so a run without one never starts a boss here.
    if (!background) return;
    // A value-initialised DialogResult is passed to every boss start that takes one.
    const gameplay::DialogResult result{};
    const portable::stage::Background& bg = *background;
    switch (s.stage) {
    case 0:
        if (s.stage1_dialog_ready(bg)) {
            s.start_caddel_after_dialog();
            note("boss 1");
        }
        break;
    case 1:
        if (s.stage2_dialog_ready(bg)) {
            s.start_sevrin_after_dialog(result);
            note("boss 2");
        }
        break;
    case 2:
        if (s.stage3_dialog_ready(bg)) {
            s.start_tova_after_dialog(result);
            note("boss 3");
        }
        break;
    case 3:
        if (s.stage4_dialog_ready(bg)) {
            // Stage 4 starts a different boss depending on the character: character 0 gets one
            // branch, every other character gets the other.
            if (s.playchar == 0) {
                s.start_kessla_after_dialog(result);
            } else {
                s.start_tarin_after_dialog(result);
            }
            note("boss 4");
        }
        break;
    case 4:
        if (s.stage5_dialog_ready(bg)) {
            s.start_ilvane5_after_dialog(result);
            note("boss 5");
        }
        break;
    case 5:
        if (s.stage6_dialog_ready(bg)) {
            // Stages 6 and Extra (the default branch) start their dialogue on the background
            // before starting the boss.
            s.begin_stage6_dialog(*background);
            s.start_ilvane6_after_dialog(result);
            note("boss 6");
        }
        break;
    default:
        if (s.extra_dialog_ready(bg)) {
            s.begin_extra_dialog(*background);
            s.start_vorlane_after_dialog(result);
            note("first Extra boss");
        }
        break;
    }
}

void MainRun::frame(std::uint16_t host_actions, bool slow) {
    // between_frames is skipped entirely when options.front_end is off, so no boss starts and no
    // stage loads happen.
    if (options.front_end) between_frames();
    gameplay::State& s = *state;
    portable::stage::Background* bg = nullptr;
    std::int16_t displacement = 0;
    if (background) {
        bg = &*background;
        // A released background is no longer stepped, but its last step is still passed as the
        // displacement.
        if (!bg->released) bg->update(s.lifecycle.life.scrolling != 0);
        displacement = bg->last_step16;
    }
    s.update(host_actions, slow, false, displacement, bg);
    ++calls;
    if (bg != nullptr) {
        for (const portable::player::LifeEvent& event : s.life_events) {
            // Only display-line events with a value in 0..399 are forwarded. Values outside that
            // range are ignored.
            if (event.kind == portable::player::LifeEventKind::display_line && event.value >= 0 && event.value < 400) {
                bg->set_display_line(static_cast<unsigned>(event.value));
            }
        }
    }
}

std::uint32_t MainRun::run(const Script& script, const Stop& stop, std::uint32_t limit) {
    std::uint32_t count = 0;
    // stop is checked before every frame, including the first. If it already holds, run returns 0
    // without running any frame.
    while (count < limit && !(stop && stop(*this))) {
        // The script gets the state's frame counter, not count. A null script sends no keys.
        frame(script ? script(state->frame) : 0);
        ++count;
    }
    return count;
}

std::uint16_t chase_input(const gameplay::State& state) {
    std::uint16_t keys = kHostShot;
    int target = 0;
    // A boss takes precedence over a midboss. With neither active, the player only shoots.
    if (state.boss_active() != 0) {
        target = state.boss_snapshot().motion.current.x;
    } else if (state.midboss_state().active != 0) {
        target = state.midboss_state().motion.current.x;
    } else {
        return keys;
    }
    const int x = state.movement.motion.current.x;
    // Steering happens only outside a ±64 window. For example, at x = 100 with target 200, 100 <
    // 136, so Right is added. At x = 180, neither Right nor Left is added.
    if (x < target - 64) {
        keys |= kHostRight;
    } else if (x > target + 64) {
        keys |= kHostLeft;
    }
    return keys;
}

portable::Bytes demo_recording(const std::function<std::uint8_t(unsigned)>& key,
                               const std::function<std::uint8_t(unsigned)>& flag) {
    // Frames 0..3999 hold the key bytes at offset 0 and the flag bytes at offset 4000. A null
    // function leaves its bank zero.
    portable::Bytes bytes(8000);
    for (unsigned frame = 0; frame < 4000; ++frame) {
        bytes[frame] = key ? key(frame) : 0;
        bytes[4000 + frame] = flag ? flag(frame) : 0;
    }
    return bytes;
}

unsigned active_enemies(const gameplay::State& state) {
    unsigned n = 0;
    // An entity counts as busy when its state is non-zero. The three helpers below use the same
    // rule.
    for (const auto& entity : state.enemies.entities) n += entity.state != 0 ? 1 : 0;
    return n;
}

unsigned active_bullets(const gameplay::State& state) {
    unsigned n = 0;
    for (const auto& entity : state.bullets.entities) n += entity.state != 0 ? 1 : 0;
    return n;
}

unsigned active_items(const gameplay::State& state) {
    unsigned n = 0;
    for (const auto& item : state.items.items) n += item.state != 0 ? 1 : 0;
    return n;
}

unsigned active_sparks(const gameplay::State& state) {
    unsigned n = 0;
    for (const auto& slot : state.sparks.slots) n += slot.state != 0 ? 1 : 0;
    return n;
}

std::string trace_line(const gameplay::State& state) {
    std::string score;
    // Reads digits from index 7 down to 0. The % 10 keeps each character in '0'..'9' even if a
    // digit value is 10 or more.
    for (int i = 7; i >= 0; --i) score.push_back(static_cast<char>('0' + state.score.score_digits[static_cast<std::size_t>(i)] % 10));
    char line[256];
    // snprintf truncates at 255 characters, so a very long line is cut rather than overflowing.
    std::snprintf(line, sizeof line,
                  "frame=%u score=%s lives=%u bombs=%u power=%u rank=%u enemies=%u bullets=%u items=%u sparks=%u "
                  "ring=%u boss=%u phase=%u",
                  static_cast<unsigned>(state.frame), score.c_str(), state.score_state.lives, state.score_state.bombs,
                  state.score_state.power, state.play_rank, active_enemies(state), active_bullets(state),
                  active_items(state), active_sparks(state), static_cast<unsigned>(state.ring.position & 0xFF),
                  state.boss_active(), state.boss_snapshot().phase);
    return line;
}

}  // namespace vesk::test

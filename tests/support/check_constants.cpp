/*
 * Drives the game library frame by frame and records the facts the check modes compare against.
 * play_to_gate and play_to_next_stage feed MainRun::frame the word that actor_input picks for the
 * chosen player. play_to_gate stops as soon as dialog_ready says the current stage's dialogue may
 * begin, and it folds each played frame into one StageFacts. play_front does the same on a
 * FrontEnd: it switches to dialog_key's word while a dialogue scene is open and opens one
 * DialogFacts per scene. measure_times stands apart: it ticks the FM player's timer-B interrupt
 * and adds up periods between measure changes.
 */
#include "support/check_constants.hpp"

#include "support/maine_route_rig.hpp"
#include "support/pmd_rig.hpp"
#include "support/synthetic_sound.hpp"

namespace vesk::test {

namespace gameplay = portable::gameplay;

constexpr std::uint16_t kDialogKey = 0x1000;

// Only the two shooters give input; the idle player, and any value that matches no case, falls
// through to 0.
std::uint16_t actor_input(Actor actor, const gameplay::State& state) {
    switch (actor) {
    case Actor::centre_shooter:
        return kHostShot;
    case Actor::steering_shooter:
        return chase_input(state);
    case Actor::idle:
        break;
    }
    return 0;
}

MainRunOptions route_options(std::uint8_t stage, std::uint8_t rank, std::uint8_t playchar) {
    MainRunOptions options;
    options.stage = stage;
    options.rank = rank;
    options.playchar = playchar;
    options.mode = gameplay::Mode::actor_control;
    return options;
}

bool dialog_ready(const MainRun& run) {
    // A missing background or a next stage already flagged ready both answer false before any
    // per-stage test is consulted.
    if (!run.background || run.state->next_stage_ready) return false;
    const gameplay::State& s = *run.state;
    const portable::stage::Background& bg = *run.background;
    switch (s.stage) {
    case 0:
        return s.stage1_dialog_ready(bg);
    case 1:
        return s.stage2_dialog_ready(bg);
    case 2:
        return s.stage3_dialog_ready(bg);
    case 3:
        return s.stage4_dialog_ready(bg);
    case 4:
        return s.stage5_dialog_ready(bg);
    case 5:
        return s.stage6_dialog_ready(bg);
    // Any stage byte above 5 takes the Extra stage's test.
    default:
        return s.extra_dialog_ready(bg);
    }
}

StageFacts play_to_gate(MainRun& run, Actor actor, std::uint32_t limit) {
    gameplay::State& s = *run.state;
    StageFacts facts;
    facts.stage = s.stage;
    facts.power_before = s.score_state.power;
    facts.highest_power = s.score_state.power;
    // Kills are counted relative to this value, so kills already on the counter when the stage is
    // entered are left out.
    const std::uint32_t killed_before = s.enemies.killed;
    bool was_active = false;
    for (std::uint32_t n = 0; n < limit; ++n) {
        // The test runs before each frame is played, so if it already holds on entry no frame is
        // played and gate_frame is the current frame; if limit runs out first, gate_frame stays 0.
        if (dialog_ready(run)) {
            facts.gate_frame = s.frame;
            break;
        }
        const std::uint32_t before = s.frame;
        run.frame(actor_input(actor, s));
        const std::uint32_t frame = s.frame;  // the frame just played is frame - 1
        if (frame == before) continue;        // a held call plays nothing
        const portable::midboss::Snapshot& midboss = s.midboss_state();
        const std::uint8_t power = s.score_state.power;
        if (midboss.active != 0) {
            // An activation is counted only on an idle-to-active edge against the previous played
            // frame, so a midboss that goes idle and returns counts twice; only the first
            // activation sets first_active and power_at_start.
            if (!was_active) {
                ++facts.midboss.activations;
                if (facts.midboss.activations == 1) {
                    facts.midboss.first_active = frame - 1;
                    facts.midboss.power_at_start = power;
                }
            }
            facts.midboss.last_active = frame - 1;
            ++facts.midboss.active_frames;
            facts.midboss.phases.set(midboss.phase);
            if (!s.midboss_draws().empty()) ++facts.midboss.drawn_frames;
        }
        // Item events are collected whether or not the midboss is active on this frame, in the
        // order the event list holds them.
        for (const portable::midboss::Event& event : s.midboss_events)
            if (event.kind == portable::midboss::kItem) facts.midboss.items.push_back(event.value);
        was_active = midboss.active != 0;
        // This is overwritten on every played frame numbered up to 1,200, so it ends with the
        // count as of the last such frame; e.g. s.frame going from 1200 to 1201 records the kills
        // for frame 1200.
        if (frame - 1 <= 1200) facts.kills_at_1200 = s.enemies.killed - killed_before;
        // The value is taken only when the frame just played is exactly 900; if that frame is
        // never played, the field stays 0.
        if (frame - 1 == 900) facts.bullets_at_900 = active_bullets(s);
        facts.enemy_frames += active_enemies(s) != 0 ? 1 : 0;
        facts.bullet_frames += active_bullets(s) != 0 ? 1 : 0;
        facts.full_power_frames += power >= 128 ? 1 : 0;
        if (power > facts.highest_power) facts.highest_power = power;
    }
    return facts;
}

std::uint32_t play_to_next_stage(MainRun& run, Actor actor, std::uint32_t limit) {
    const std::uint8_t stage = run.state->stage;
    std::uint32_t n = 0;
    // The loop ends on the first frame after which the stage byte differs from the one on entry,
    // so the count includes that loading frame; a held call that plays nothing still counts toward
    // limit.
    while (n < limit && run.state->stage == stage) {
        run.frame(actor_input(actor, *run.state));
        ++n;
    }
    return n;
}

std::vector<double> measure_times(const std::string& stem, bool opna, unsigned measures, double limit) {
    namespace pmd = portable::pmd;
    PlayerRig rig(synthetic_song_source(stem, opna), opna ? pmd::Board::opna_b2 : pmd::Board::opn, synthetic_efc());
    const pmd::State& state = rig.fm.sequence.state;
    // A timer-B period is 16 x (256 - value) x 72 clocks of 3,993,600 Hz on every board (the
    // OPNA doubles both clock and prescaler); the first tick comes one full period after start.
    const auto period = [](std::uint8_t value) { return 16.0 * (256 - value) * 72 / 3'993'600.0; };
    // The first tick is stamped at one period with timer value 0: 16 x 256 x 72 / 3,993,600, about
    // 0.0738 s.
    double seconds = period(0);
    std::vector<double> times;
    while (times.size() < measures && seconds < limit) {
        const std::uint16_t before = state.measure;
        // Each call is one tick, and a measure change seen after it is stamped with that tick's
        // time. The next time then adds a period from the timer_b value the tick left, so a tempo
        // change takes effect from the following tick.
        rig.interrupt(3);
        if (state.measure != before) times.push_back(seconds);
        seconds += period(state.timer_b);
    }
    return times;
}

std::uint16_t dialog_key(const portable::FrontEnd& front) {
    const portable::DialogScene* scene = front.dialog.get();
    // No scene, a scene still within its opening frames, or a scene without a script all give 0.
    if (scene == nullptr || scene->phase < portable::DialogScene::kOpeningFrames || scene->script == nullptr) return 0;
    return scene->script->state == portable::dialog::Script::state_key_press ? kDialogKey : 0;
}

std::vector<BankSheet> dialog_bank(const portable::MainSprites& sprites) {
    std::vector<BankSheet> sheets;
    const portable::sprite::Sheet* previous = nullptr;
    // Entries below kStageEntries are skipped, and consecutive entries on one sheet collapse into
    // one BankSheet holding the first of them. A sheet that reappears after a different sheet or a
    // null entry is listed again.
    for (std::uint32_t entry = portable::MainSprites::kStageEntries; entry < sprites.pattern_count; ++entry) {
        const portable::sprite::Sheet* sheet = sprites.patterns[entry].sheet;
        if (sheet != nullptr && sheet != previous) sheets.push_back({entry, sheet->width, sheet->height, sheet->count});
        previous = sheet;
    }
    return sheets;
}

std::unique_ptr<LiveMain> route_front_end(std::uint8_t rank) {
    // The callback fills only the ending, staff and registration assets from the synthetic MAINE
    // data.
    auto m = std::make_unique<LiveMain>(gameplay::Mode::actor_control, [](portable::MainAssets& a) {
        const MaineData& maine = synthetic_maine_data();
        a.ending = maine.ending;
        a.staff = maine.staff;
        a.registration = maine.registration;
    });
    m->open_score_store();
    m->open_gates();
    m->front->application.options.rank = rank;
    return m;
}

FrontFacts play_front(portable::FrontEnd& f, Actor actor, const std::function<bool(const portable::FrontEnd&)>& stop,
                      std::uint32_t limit) {
    FrontFacts facts;
    DialogFacts* open = nullptr;
    bool released = false;
    bool vorlane_seen = false;
    bool sorlane_seen = false;
    // stop is tested before each refresh, and the counter rises only after a refresh has run, so
    // refreshes ends as the number of advance calls made.
    for (; facts.refreshes < limit && !stop(f); ++facts.refreshes) {
        const gameplay::State* g = f.game.get();
        portable::DialogScene* scene = f.dialog.get();
        // A DialogFacts is opened on the first refresh that finds a scene while none is open; its
        // stage falls back to 0 without a game, and released is reset so each dialogue's release
        // check starts fresh.
        if (scene != nullptr && open == nullptr) {
            facts.dialogs.emplace_back();
            open = &facts.dialogs.back();
            open->stage = g != nullptr ? g->stage : 0;
            open->closing = f.closing_dialog;
            released = false;
        }
        if (scene != nullptr) {
            ++open->refreshes;
            if (scene->phase >= portable::DialogScene::kOpeningFrames && scene->script != nullptr) {
                const std::uint32_t state = scene->script->state;
                if (state == portable::dialog::Script::state_key_release) released = true;
                // A wait is counted only when dialog_key also presses on this refresh. If no key
                // release was seen since the previous press, release_before_press drops to false
                // for good, and clearing released makes each press need its own release.
                if (state == portable::dialog::Script::state_key_press && dialog_key(f) != 0) {
                    ++open->waits;
                    if (!released) open->release_before_press = false;
                    released = false;
                    // Each wait lands in at most one subcount: the portrait takes precedence, and
                    // a wait with neither portrait nor text counts in neither.
                    const bool portrait = scene->boss_portrait_visible();
                    if (portrait) ++open->waits_with_portrait;
                    else if (!scene->texts.empty()) ++open->waits_after_text;
                }
            }
        }
        // This is recorded once, as the number of refreshes already run, when the Extra stage is
        // playing outside a dialogue, dialog_done[5] is unset and the Extra ready test holds.
        if (g != nullptr && g->stage == gameplay::kExtraStage && scene == nullptr && facts.extra_frontier == 0 &&
            !f.dialog_done[5] && g->extra_dialog_ready(f.sprites->background))
            facts.extra_frontier = facts.refreshes;
        // The word inside a dialogue follows the dialogue key rule, outside it the actor's word,
        // and with no game it is 0.
        const std::uint16_t word = scene != nullptr ? dialog_key(f) : (g != nullptr ? actor_input(actor, *g) : 0);
        f.advance(word, false);
        // The open dialogue is closed on the first refresh after which the front end holds no
        // scene; a missing script or missing sprites leave 0 or an empty bank.
        if (open != nullptr && !f.dialog) {
            open->end_offset = f.dialog_script ? f.dialog_script->position : 0;
            open->slot_end = f.sprites ? f.sprites->pattern_count : 0;
            if (f.sprites) open->bank = dialog_bank(*f.sprites);
            open = nullptr;
        }
        const gameplay::State* after = f.game.get();
        if (after == nullptr) continue;
        // Vorlane's first battle refresh is the first one after which the flag is set and no
        // dialogue is open; the frame counter and script offset are taken then, once.
        if (after->vorlane && !vorlane_seen && !f.dialog) {
            vorlane_seen = true;
            facts.vorlane_first_frame = after->frame;
            facts.offset_at_vorlane = f.dialog_script ? f.dialog_script->position : 0;
        }
        // The ends store refreshes + 1 because the counter has not yet been incremented for the
        // refresh just run, which gives that refresh's 1-based number; Sorlane's end also needs
        // phase_frame 0.
        if (after->vorlane && facts.vorlane_end == 0 && after->boss_snapshot().phase == 255)
            facts.vorlane_end = facts.refreshes + 1;
        if (after->sorlane && !sorlane_seen && !f.dialog) {
            sorlane_seen = true;
            facts.offset_at_sorlane = f.dialog_script ? f.dialog_script->position : 0;
        }
        if (after->sorlane && facts.sorlane_end == 0 && after->boss_snapshot().phase == 255 &&
            after->boss_snapshot().phase_frame == 0)
            facts.sorlane_end = facts.refreshes + 1;
    }
    return facts;
}

}  // namespace vesk::test

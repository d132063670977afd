#include "support/check_constants.hpp"

#include "support/pmd_rig.hpp"
#include "support/synthetic_sound.hpp"

namespace vesk::test {

namespace gameplay = portable::gameplay;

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
    const std::uint32_t killed_before = s.enemies.killed;
    bool was_active = false;
    for (std::uint32_t n = 0; n < limit; ++n) {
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
        for (const portable::midboss::Event& event : s.midboss_events)
            if (event.kind == portable::midboss::kItem) facts.midboss.items.push_back(event.value);
        was_active = midboss.active != 0;
        if (frame - 1 <= 1200) facts.kills_at_1200 = s.enemies.killed - killed_before;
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
    double seconds = period(0);
    std::vector<double> times;
    while (times.size() < measures && seconds < limit) {
        const std::uint16_t before = state.measure;
        rig.interrupt(3);
        if (state.measure != before) times.push_back(seconds);
        seconds += period(state.timer_b);
    }
    return times;
}

}  // namespace vesk::test

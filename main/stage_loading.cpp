// Installing the first stage of a run and each following stage: the stage program from the STD
// bytes, the actor pools reset or carried over, and the stage's midboss and boss records prepared
// from the previous stage's records.

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "main/main_state.hpp"
#include "main/stage_session.hpp"

namespace vesk::portable::gameplay {

namespace {

// The stage's boss records start from a head record of this shape.
const caddel::Snapshot kDefaultBossRecord{};

// What every boss head record gets when a following stage prepares it.
void ready_for_next_stage(caddel::Snapshot& record) {
    record.bullet_mode = 64;
    record.shake_mode = 2;
    record.shake = {0, 0};
    record.slowdown = 1;
    record.exploded = 0;
    record.tone = 100;
}

}  // namespace

// Only the stage program is replaced from the argument. The actor pools are rebuilt from
// default-constructed systems, unlike prepare_next_stage_actors, which resets them in place. The
// midboss and boss records for the current `stage` are derived from default records, never from a
// previous stage's.
void State::load_stage(const Bytes& std_bytes) {
    // A malformed stage program is refused before anything of the run is dropped or reset.
    auto first_program = std::make_unique<stage::Program>(std_bytes);

    // The Extra and stage-6 state is dropped first, so no record or gate from an earlier run
    // survives into the new stage.
    bomb_view = BombView{};
    extra_record.reset();
    midbossx.reset();
    vorlane.reset();
    sorlane.reset();
    extra_departure.reset();
    ilvane6.reset();
    extra_dialog_gate = false;
    extra_second_dialog_wanted = false;
    sorlane_entry_pending = false;
    extra_third_dialog_done = false;
    extra_end_ready = false;
    ilvane6_active = false;
    final_clear_ready = false;
    stage6_dialog_gate = false;
    bullet_guard_view = 0;
    ilvane6_background = ilvane6::Background{};
    ilvane6_foreground = ilvane6::Foreground{};
    ilvane6_entities = ilvane6::Entities{};

    program = std::move(first_program);

    // Each pool is replaced by a fresh default object, so totals and counters that
    // session::initialize_actors would keep are zeroed here as well.
    enemies = enemy::System{};
    bullets = bullet::System{};
    gathers = gather::System{};
    point_numbers = pointnum::System{};
    midboss1 = midboss::System{};
    caddel = caddel::System{};
    circles = circle::System{};
    midboss2.reset();
    midboss3.reset();
    midboss4.reset();
    stage5_record.reset();
    stage6_record.reset();
    ilvane5.reset();
    kessla.reset();
    tarin.reset();
    sevrin.reset();
    tova.reset();
    ilvane_midboss_draws.clear();
    ilvane5_active = false;
    ending_ready = false;
    kessla_active = false;
    tarin_active = false;
    sevrin_active = false;
    tova_active = false;
    caddel_active = false;
    post_boss_dialog_pending = false;
    // The laser system is rebuilt and then initialized, the same initialize call that the
    // next-stage path makes without rebuilding.
    lasers = laser::System{};
    lasers.initialize();
    lifecycle.prepare_stage();

    // `stage` is not changed by this method, so it must already hold the stage to load. Case 1
    // prepares the stage-2 midboss and boss records, matching `next == 1` in the next-stage switch
    // below. A stage with no case here gets no record.
    switch (stage) {
    case 1:
        // midboss1 was reset a few lines above, so each stage's midboss record starts from a
        // default snapshot.
        midboss2.emplace(session::prepare_stage2_midboss(midboss1.snapshot));
        sevrin = sevrin::prepare_stage2(kDefaultBossRecord, difficulty);
        break;
    case 2:
        midboss3.emplace(session::prepare_stage3_midboss(midboss1.snapshot));
        tova.emplace(tova::prepare_stage3(kDefaultBossRecord));
        break;
    case 3:
        midboss4.emplace(session::prepare_stage4_midboss(midboss1.snapshot));
        // The stage-4 rival is always the other character.
        if (playchar == 1) {
            tarin = tarin::prepare_stage4(kDefaultBossRecord, difficulty);
        } else {
            kessla = kessla::prepare_stage4(kDefaultBossRecord);
        }
        break;
    case kExtraStage:
        // The Extra midboss is built on the Extra record, so the record comes first.
        extra_record = stagex::prepare(caddel.snapshot, midboss1.snapshot);
        midbossx.emplace(extra_record->midboss);
        break;
    default:
        break;
    }

    clear_bonus_events.reset();
    departure.reset();
    // Counter 0 and mode 1 mean update_overlay starts uncovering. It dissolves the playfield text
    // on counts 8 to 64 and fills it with attribute 0xE1 on count 72.
    overlay = {0, 1};
    title_draws.clear();
    popup.pending = false;
    suspended = false;
    resume_allowed = false;
    next_stage_ready = false;
    overlay_closed = false;
    // These are the same five values as the first cell of the covering fill that update_overlay
    // writes: kind 0, column 4, row 1, character 0x20, attribute 5.
    last_overlay_text = {0, 4, 1, 32, 5};
    homing_target.reset();

    // `frame` is not reset in this method, so the player's draw phase follows the frame count the
    // run already has.
    player_draws = stage_start_player_draws(static_cast<std::uint8_t>(frame % 4), scroll_line);
    initialize_hud();
}

// The guard throws before any state changes. Two conditions hold only after a departure has asked
// for the next stage: next_stage_ready is set and resident.stage already holds stage + 1. No stage
// above 4 is accepted, so `next` is at most 5.
void State::prepare_next_stage_actors(const Bytes& std_bytes) {
    if (!next_stage_ready || stage > 4 || resident.stage != static_cast<std::uint8_t>(stage + 1)) {
        throw std::logic_error("actor preparation requires the actual next-stage departure request");
    }

    // Parsing comes before the previous records are read and before the actors are reset, so a
    // malformed program leaves the stage as it was.
    auto next_program = std::make_unique<stage::Program>(std_bytes);
    const std::uint8_t next = static_cast<std::uint8_t>(stage + 1);
    // The previous stage's midboss and boss records are copied now, before the switch below resets
    // or replaces the systems they come from.
    const midboss::Snapshot previous_midboss = midboss_state();
    const caddel::Snapshot previous_boss = boss_snapshot();
    std::optional<sevrin::System> stage2_boss;
    // The stage-2 boss is built from the current caddel record before the actors are reset. It is
    // moved into sevrin in case 1.
    if (next == 1) stage2_boss = sevrin::prepare_stage2(caddel.snapshot, difficulty);

    session::Actors actors{movement, shots,       enemies, bullets, sparks, gathers,      circles,
                           items,    point_numbers, score_state, score, ring,  drop_sequence};
    // Resetting in place keeps whatever initialize_actors carries over, such as shot counters and
    // enemy totals. The random ring, drop sequence and spark angles are drawn again from
    // process_random_byte.
    session::initialize_actors(actors, process_random_byte());

    lasers.initialize();
    program = std::move(next_program);
    stage = next;
    // With frame set to 0, the player draws below always start at phase 0.
    frame = 0;

    // Each boss record is prepared from the previous stage's boss record: Sevrin to Tova, then
    // Tova to Tarin or Kessla. Stages 5 and 6 take the snapshots captured above. Midboss records
    // of earlier stages are dropped as the chain moves on.
    switch (next) {
    case 1:
        midboss2.emplace(session::prepare_stage2_midboss(previous_midboss));
        sevrin = std::move(stage2_boss);
        ready_for_next_stage(sevrin->snapshot);
        break;
    case 2:
        midboss3.emplace(session::prepare_stage3_midboss(previous_midboss));
        if (!sevrin) throw std::logic_error("Stage3 requires preceding Sevrin metadata");
        midboss2.reset();
        tova.emplace(tova::prepare_stage3(sevrin->snapshot));
        ready_for_next_stage(tova->snapshot);
        break;
    case 3:
        midboss4.emplace(session::prepare_stage4_midboss(previous_midboss));
        if (!tova) throw std::logic_error("Stage4 requires preceding Tova metadata");
        midboss3.reset();
        midboss2.reset();
        if (playchar == 1) {
            tarin = tarin::prepare_stage4(tova->snapshot, difficulty);
            ready_for_next_stage(tarin->snapshot);
        } else {
            kessla = kessla::prepare_stage4(tova->snapshot);
            ready_for_next_stage(kessla->snapshot);
        }
        break;
    case 4:
        // The stage-5 record combines the previous boss and midboss snapshots. Its boss part is
        // given the same head fields as the other bosses.
        stage5_record = stage5::prepare(previous_boss, previous_midboss, difficulty);
        ready_for_next_stage(stage5_record->boss);
        midboss4.reset();
        midboss3.reset();
        midboss2.reset();
        ilvane_midboss_draws.clear();
        break;
    default:  // 5
        stage6_record = stage6::prepare(previous_boss, previous_midboss, difficulty);
        ready_for_next_stage(stage6_record->boss);
        stage5_record.reset();
        midboss4.reset();
        midboss3.reset();
        midboss2.reset();
        ilvane_midboss_draws.clear();
        break;
    }

    stage6_dialog_gate = false;
    ilvane5_active = false;
    ending_ready = false;
    lifecycle.prepare_stage();
    sevrin_active = false;
    tova_active = false;
    tarin_active = false;
    kessla_active = false;
    caddel_active = false;
    post_boss_dialog_pending = false;
    clear_bonus_events.reset();
    departure.reset();
    overlay = {0, 1};
    title_draws.clear();
    popup.pending = false;
    // Both bonus fields take the new stage number. For example, moving from stage 3 to 4 gives
    // both the value 4.
    bonus_context.stage = next;
    bonus_context.allowance = next;
    last_overlay_text = {0, 4, 1, 32, 5};
    suspended = false;
    resume_allowed = false;
    next_stage_ready = false;
    overlay_closed = false;
    // The tone of 100 matches what ready_for_next_stage writes into every boss head record.
    boss_view.tone = 100;
    score_events.clear();
    enemy_events.clear();
    bullet_events.clear();
    midboss_events.clear();
    boss_events.clear();
    item_results = item::UpdateResult{};
    shake_offset = playfield::Shift{};
    shake.offset = {};
    shake.frames = 0;

    player_draws = stage_start_player_draws(static_cast<std::uint8_t>(frame % 4), scroll_line);
    initialize_hud();
    lifecycle.life.tone = 100;
}

}  // namespace vesk::portable::gameplay

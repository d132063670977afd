/*
 * Builds one MAIN run from the resident application state and answers which boss and midboss
 * records are current. The constructor checks that the resident program is MAIN and that the rank
 * option fits the tables, then lets the resident state initialize gameplay and copies the run's
 * stage, character, lives and bombs. It chooses difficulty, play rank and turbo for a demo, Extra
 * or ordinary run, and draws process random values in a fixed order before blanking the text plane
 * and writing the HUD. The accessors pick among optional boss members by a fixed priority, falling
 * back to the plain members caddel and midboss1.
 */
#include "main/main_state.hpp"

#include <stdexcept>
#include <utility>

#include "main/hud.hpp"

namespace vesk::portable::gameplay {

namespace {

// Rows are indexed by difficulty 0..4, with 4 being Extra. Example: difficulty 1 starts at play
// rank 16, has floor 11 and ceiling 24, and graze score 250.
constexpr std::array<std::uint8_t, 5> kPlayRankStart = {16, 16, 20, 22, 16};
constexpr std::array<std::uint8_t, 5> kPlayRankFloor = {4, 11, 20, 22, 16};
constexpr std::array<std::uint8_t, 5> kPlayRankCeiling = {16, 24, 32, 34, 20};
constexpr std::array<std::uint16_t, 5> kGrazeScore = {100, 250, 400, 500, 2560};

template <typename T, std::size_t N>
T by_difficulty(const std::array<T, N>& table, std::uint8_t difficulty) {
    // N is 5 for every table, so a difficulty of 5 or more throws and nothing reads past the end.
    if (difficulty >= N) throw std::out_of_range("MAIN difficulty outside rank tables");
    return table[difficulty];
}

// The contexts a frozen frame would resume with before anything froze: difficulty 1 at play rank 16.
FrozenContexts initial_frozen_contexts() {
    // These match row 1 of the tables: rank 16 is kPlayRankStart[1] and 250 is kGrazeScore[1].
    FrozenContexts frozen;
    frozen.enemy.player = {0, 0};
    frozen.enemy.scroll_displacement = 0;
    frozen.enemy.rank = 16;
    frozen.enemy.difficulty = 1;
    frozen.enemy.frame_parity = 0;
    frozen.enemy.frame_mod4 = 0;
    frozen.enemy.bombing = 0;
    frozen.bullet.player = {0, 0};
    frozen.bullet.difficulty = 1;
    frozen.bullet.play_rank = 16;
    frozen.bullet.frame_parity = 0;
    frozen.bullet.no_contact = 0;
    frozen.bullet.no_slowdown = 0;
    frozen.bullet.graze_score = 250;
    frozen.collect_all = false;
    return frozen;
}

constexpr std::uint16_t kSpace = 0x20;
constexpr std::uint16_t kBlankAttribute = 5;

}  // namespace

std::uint8_t play_rank_start(std::uint8_t difficulty) { return by_difficulty(kPlayRankStart, difficulty); }
std::uint8_t play_rank_floor(std::uint8_t difficulty) { return by_difficulty(kPlayRankFloor, difficulty); }
std::uint8_t play_rank_ceiling(std::uint8_t difficulty) { return by_difficulty(kPlayRankCeiling, difficulty); }
std::uint16_t graze_score(std::uint8_t difficulty) { return by_difficulty(kGrazeScore, difficulty); }

State::State(application::State& resident_state, Mode run_mode, const player::LifeState& life,
             score_file::HostStore* store)
    : resident(resident_state),
      frozen_contexts(initial_frozen_contexts()),
      lifecycle{life, false},
      mode(run_mode) {
    if (resident.program != application::Program::main) {
        throw std::logic_error("live MAIN requires a completed OP handoff");
    }

    // The rank option comes from the configuration file: refuse a value outside the rank tables
    // before the resident state is touched.
    const bool demo_run = resident.demo_number != 0;
    // A demo takes precedence, so a demo started on resource stage 6 is still a demo and not an
    // Extra run.
    const bool extra_run = !demo_run && resident.resource_stage == kExtraStage;
    std::uint8_t run_difficulty = kDemoDifficulty;
    if (extra_run) {
        run_difficulty = kExtraDifficulty;
    } else if (!demo_run) {
        // Only an ordinary run reads the rank option. Values 0..3 pass, and 4 or more throws even
        // though 4 is a valid table row, because that row belongs to Extra.
        run_difficulty = resident.options.rank;
        if (run_difficulty >= kExtraDifficulty) throw std::out_of_range("MAIN difficulty outside rank tables");
    }

    // The run values below are copied from the resident state after this call, so they read what
    // it leaves.
    resident.initialize_main_gameplay();

    score_state.power = 1;
    stage = resident.resource_stage;
    playchar = static_cast<std::uint8_t>(resident.playchar);
    shot_type = static_cast<std::uint8_t>(resident.shot_type);
    score_state.lives = resident.start_lives;
    score_state.bombs = resident.start_bombs;
    bonus_context.stage = resident.stage;
    bonus_context.allowance = resident.resource_stage;
    bonus_context.difficulty = run_difficulty;
    bonus_context.start_lives = resident.start_lives;

    difficulty = run_difficulty;
    // Play rank and its limits: a demo uses difficulty 2 with rank 20, floor 20 and ceiling 32;
    // Extra starts at 16 with floor 16 and ceiling 20. Turbo comes from the options only in an
    // ordinary run.
    if (demo_run) {
        play_rank = kDemoPlayRank;
        turbo = 1;
    } else if (extra_run) {
        play_rank = play_rank_start(kExtraDifficulty);
        turbo = 1;
    } else {
        play_rank = play_rank_start(difficulty);
        turbo = resident.options.turbo;
    }

    resident.publish_main_resources(resident.start_lives, resident.start_bombs);

    score.lives = resident.start_lives;
    score.play_rank = play_rank;
    score.play_rank_floor = play_rank_floor(difficulty);
    score.play_rank_max = play_rank_ceiling(difficulty);
    score.score_digits = {};

    // From here on the order of the process random draws is behaviour: the high score (only with
    // a store), then the demo reseed, the ring, the drop sequence and the spark angles.
    if (store != nullptr) {
        // The store draws process random values through this callback, so whether a store is given
        // shifts every later draw.
        score.hiscore_digits = store->read_main_highscore(playchar, difficulty,
                                                          [this] { return resident.next_process_random(); });
    }

    if (demo_run) {
        resident.initialize_demo_stage();
        score_state.power = 128;
        bonus_context.stage = resident.stage;
    }

    score_events = score::render(score);

    // Filled from the top down: the first random value lands in byte 255 and the 256th in byte 0.
    for (int index = 255; index >= 0; --index) {
        ring.bytes[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(resident.next_process_random());
    }
    ring.position = 0;
    ring.samples = 0;

    // Only the low four bits are kept, so the counter starts somewhere in 0..15.
    drop_sequence.counter = static_cast<std::uint8_t>(resident.next_process_random() & 15);

    sparks.initialize(process_random_byte());

    // Blanks the whole text plane; initialize_hud then writes the HUD over it and blanks the
    // playfield again.
    for (int row = 0; row < registration::text_rows; ++row) {
        for (int column = 0; column < registration::text_columns; ++column) {
            text.put_character(column, row, kSpace, kBlankAttribute);
        }
    }

    initialize_hud();

    player_draws = stage_start_player_draws(0, 0);
}

std::function<std::uint8_t()> State::process_random_byte() {
    // The returned function keeps this State's address and draws from the resident generator on
    // each call, so it must not outlive the State.
    return [this] { return static_cast<std::uint8_t>(resident.next_process_random()); };
}

std::vector<player::RenderDraw> State::stage_start_player_draws(std::uint8_t blink_phase, std::uint16_t line) const {
    return player::render_requests(lifecycle.life, movement.motion, shot::level_for_power(score_state.power),
                                   playchar == 0 ? 38 : 39, blink_phase, line);
}

void State::set_demo_replay(const Bytes& bytes) {
    if (resident.demo_number == 0 || frame != 0 || replay.has_value()) {
        throw std::logic_error("replay belongs to first demo session before gameplay");
    }
    replay.emplace(Bytes(bytes));
}

void State::initialize_hud() {
    hud::Values values;
    values.character = playchar;
    values.rank = difficulty;
    values.lives = score_state.lives;
    values.bombs = score_state.bombs;
    values.points = score_state.point_items;
    values.power = score_state.power;
    values.shot_level = shot::level_for_power(score_state.power);
    values.dream = score_state.dream_value;
    values.graze = bullets.graze_count;
    values.score = score;

    const std::vector<hud::Request> requests = hud::initialize(values);
    hud::apply(text, requests);
    // The score text is taken back from values after the HUD calls, so any text they set in
    // values.score is kept in score.
    score.text = values.score.text;

    // The playfield area, rows 1..23 by columns 4..51 (23 by 48 cells), is blanked after the HUD
    // is written.
    for (int row = 1; row <= 23; ++row) {
        for (int column = 4; column <= 51; ++column) {
            text.put_character(column, row, kSpace, kBlankAttribute);
        }
    }
}

std::uint8_t State::boss_active() const {
    // Nine sources count: the two Extra bosses by presence, and the rest by their active flags.
    return (sorlane.has_value() || vorlane.has_value() || ilvane6_active || ilvane5_active || kessla_active ||
            tarin_active || caddel_active || sevrin_active || tova_active)
               ? 1
               : 0;
}

const caddel::Snapshot& State::boss_snapshot() const {
    // Priority runs from the Extra bosses through the stage records to the single bosses. The
    // stage 6 and 5 records are used only when ilvane6 or ilvane5 is not active. caddel.snapshot
    // is the fallback, so a reference is always returned.
    if (sorlane) return sorlane->snapshot.head;
    if (vorlane) return vorlane->snapshot;
    if (extra_record) return extra_record->boss;
    if (ilvane6_active && ilvane6) return ilvane6->snapshot;
    if (stage6_record) return stage6_record->boss;
    if (ilvane5_active && ilvane5) return ilvane5->snapshot;
    if (stage5_record) return stage5_record->boss;
    if (kessla) return kessla->snapshot;
    if (tarin) return tarin->snapshot;
    if (tova) return tova->snapshot;
    if (sevrin) return sevrin->snapshot;
    return caddel.snapshot;
}

const std::vector<caddel::Draw>& State::boss_draws() const {
    // Unlike the snapshot, kessla, tarin, tova and sevrin give their draws only while active.
    // sorlane and the stage records are not checked here, so they fall through to caddel.draws.
    if (vorlane) return vorlane->draws;
    if (kessla_active && kessla) return kessla->draws;
    if (tarin_active && tarin) return tarin->draws;
    if (tova_active && tova) return tova->draws;
    if (sevrin_active && sevrin) return sevrin->draws;
    return caddel.draws;
}

const std::vector<midboss::Draw>& State::midboss_draws() const {
    // The stage 5 and 6 records share ilvane_midboss_draws, and midbossx outranks both.
    if (midbossx) return midbossx->draws;
    if (stage5_record || stage6_record) return ilvane_midboss_draws;
    if (midboss4) return midboss4->draws;
    if (midboss3) return midboss3->draws;
    if (midboss2) return midboss2->draws;
    return midboss1.draws;
}

const midboss::Snapshot& State::midboss_state() const {
    if (midbossx) return midbossx->snapshot;
    if (stage6_record) return stage6_record->midboss;
    if (stage5_record) return stage5_record->midboss;
    if (midboss4) return midboss4->snapshot;
    if (midboss3) return midboss3->snapshot;
    if (midboss2) return midboss2->snapshot;
    return midboss1.snapshot;
}

bool State::midboss_idle() const { return midboss_state().active == 0; }

}  // namespace vesk::portable::gameplay

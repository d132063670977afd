#pragma once
// One MAIN run: everything the game keeps in memory while the player flies from the first stage to
// the end of the run, the demo or the Extra stage. It is one value object of fixed size that owns
// every actor pool, the stage program, the midbosses and bosses of all stages, the player, the
// score and the HUD text plane. It never calls the front end: it leaves hand-over flags and records
// in its members, which the front end reads between frames, and reports through its hooks.
//
// The members are public and in a fixed order: construction order is behaviour (which process
// random values go where), and the front end, the renderers and the diagnostics read them directly.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/main.hpp"
#include "bosses/caddel.hpp"
#include "bosses/circles.hpp"
#include "bosses/ilvane5.hpp"
#include "bosses/ilvane6.hpp"
#include "bosses/kessla.hpp"
#include "bosses/midboss.hpp"
#include "bosses/midboss2.hpp"
#include "bosses/midboss3.hpp"
#include "bosses/midboss4.hpp"
#include "bosses/midbossx.hpp"
#include "bosses/playfield_shake.hpp"
#include "bosses/sevrin.hpp"
#include "bosses/sorlane.hpp"
#include "bosses/stage5.hpp"
#include "bosses/stage6.hpp"
#include "bosses/stagex.hpp"
#include "bosses/tarin.hpp"
#include "bosses/tova.hpp"
#include "bosses/vorlane.hpp"
#include "main/effects.hpp"
#include "main/enemy_bullets.hpp"
#include "main/enemy_system.hpp"
#include "main/gameover.hpp"
#include "main/hud_popup.hpp"
#include "main/hud_titles.hpp"
#include "main/item_pool.hpp"
#include "main/item_system.hpp"
#include "main/main_pause.hpp"
#include "main/player_bomb.hpp"
#include "main/player_lifecycle.hpp"
#include "main/player_motion.hpp"
#include "main/player_render.hpp"
#include "main/player_shots.hpp"
#include "main/point_numbers.hpp"
#include "main/score.hpp"
#include "main/stage_background.hpp"
#include "main/stage_bonus.hpp"
#include "main/stage_program.hpp"
#include "main/stage_transition.hpp"
#include "op/demo_replay.hpp"
#include "pc98/application_state.hpp"
#include "pc98/motion.hpp"
#include "pc98/pc98_input.hpp"
#include "pc98/random_ring.hpp"
#include "pc98/registration_render.hpp"
#include "pc98/vsync_clock.hpp"
#include "save/host_score.hpp"
#include "sound/sound_action.hpp"

// Hits against the player are not taken while bit 0 is set. Process-wide with C linkage so that a
// debugger or an outside tool can flip it; nothing in the system writes it. Starts at 0xA4.
extern "C" unsigned char vesk_suppress_player_hits;

namespace vesk::portable::gameplay {

enum class Mode : std::uint32_t {
    ordinary = 0,
    actor_control = 1,  // fixture mode: hits against the player are not consumed
};

// The frame statistics of a run; never reset during it.
struct FrameCounts {
    std::uint16_t stage_frames = 0;    // frames with a stage program and no boss fight
    std::uint32_t slow_frames = 0;     // frames counted as slow
    std::uint32_t frames = 0;          // frames updated
    std::uint32_t observed_frame = 0;  // `frames` at the last counting observe_refreshes

    friend bool operator==(const FrameCounts&, const FrameCounts&) = default;
};

// Difficulty 0..3 is the chosen rank, 4 the Extra stage.
inline constexpr std::uint8_t kExtraDifficulty = 4;
inline constexpr std::uint8_t kDemoDifficulty = 2;
inline constexpr std::uint8_t kDemoPlayRank = 20;
inline constexpr std::uint8_t kExtraStage = 6;

// Per-difficulty play-rank tables (start, floor, ceiling) and the graze score of the bullet
// context. The difficulty of a new game comes from the configuration file, so every lookup checks
// it: std::out_of_range "MAIN difficulty outside rank tables" above 4.
std::uint8_t play_rank_start(std::uint8_t difficulty);
std::uint8_t play_rank_floor(std::uint8_t difficulty);
std::uint8_t play_rank_ceiling(std::uint8_t difficulty);
std::uint16_t graze_score(std::uint8_t difficulty);

// The counts of a run as MAINE and OP receive them: the score digits, the stage frames, the items
// made, the score state's items collected, point items total and full-value point items, the
// enemies gone and killed, a 0, then the slow frames and all frames.
application::RunStatistics run_statistics(const score::Snapshot& score, const item::ScoreState& score_state,
                                          std::uint16_t items_made, std::uint16_t enemies_gone,
                                          std::uint16_t enemies_killed, const FrameCounts& counts);

// The three result bytes of a finished dialogue scene.
using DialogResult = std::array<std::uint8_t, 3>;

// What a frozen frame keeps for its resumption.
struct FrozenContexts {
    enemy::Context enemy;
    bullet::Context bullet;  // its own graze callback stays empty; the next member is the one kept
    std::function<void(std::uint16_t)> graze_display;
    bool collect_all = false;
};

// What the renderer needs of the running bomb.
struct BombView {
    std::uint8_t mode = 0;  // 0 none, 1 ring, 2 picture
    std::uint8_t ring_radius = 0;
    std::uint16_t line = 0;
    std::uint8_t bomb_frame = 0;
    bool bombing = false;
    bool shot_type_flag = false;

    friend bool operator==(const BombView&, const BombView&) = default;
};

// Copies of the active boss's tone, phase and phase frame for the renderer.
struct BossView {
    std::uint16_t tone = 100;
    std::uint8_t phase = 0;
    std::int16_t value = 0;

    friend bool operator==(const BossView&, const BossView&) = default;
};

struct ClearBonusAmounts {
    std::uint32_t total = 0;
    std::uint32_t awarded = 0;

    friend bool operator==(const ClearBonusAmounts&, const ClearBonusAmounts&) = default;
};

class State {
public:
    // Builds the run from the resident state (which must already run MAIN). `store` may be null:
    // the high score then stays 0 and no process random is drawn for it.
    // std::logic_error "live MAIN requires a completed OP handoff" when the resident program is not
    // MAIN; std::out_of_range "MAIN difficulty outside rank tables" for a rank option above 3.
    State(application::State& resident_state, Mode run_mode, const player::LifeState& life,
          score_file::HostStore* store);
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() = default;

    // --- Construction, HUD and accessors ---

    // Installs the demo recording (8000 bytes). std::logic_error
    // "replay belongs to first demo session before gameplay" outside a demo, after the first frame
    // or a second time; the size check of demo::Replay throws std::invalid_argument.
    void set_demo_replay(const Bytes& bytes);
    // Writes the whole HUD and clears the playfield part of the text plane.
    void initialize_hud();

    std::uint8_t boss_active() const;
    const caddel::Snapshot& boss_snapshot() const;
    const std::vector<caddel::Draw>& boss_draws() const;
    const std::vector<midboss::Draw>& midboss_draws() const;
    const midboss::Snapshot& midboss_state() const;

    // --- Stage loading ---

    // Installs the first stage of the run from its STD bytes; once, before the first update.
    void load_stage(const Bytes& std_bytes);
    // Installs the next stage after the departure asked for it. std::logic_error
    // "actor preparation requires the actual next-stage departure request" (nothing changed),
    // "Stage3 requires preceding Sevrin metadata", "Stage4 requires preceding Tova metadata".
    void prepare_next_stage_actors(const Bytes& std_bytes);

    // --- Dialogue tests, gates, boss starts and finishes ---

    bool stage1_dialog_ready(const stage::Background& background) const;
    bool stage2_dialog_ready(const stage::Background& background) const;
    bool stage3_dialog_ready(const stage::Background& background) const;
    bool stage4_dialog_ready(const stage::Background& background) const;
    bool stage5_dialog_ready(const stage::Background& background) const;
    bool stage6_dialog_ready(const stage::Background& background) const;
    bool extra_dialog_ready(const stage::Background& background) const;

    void start_caddel_after_dialog();
    void start_sevrin_after_dialog(DialogResult result);
    void start_tova_after_dialog(DialogResult result);
    void start_kessla_after_dialog(DialogResult result);
    void start_tarin_after_dialog(DialogResult result);
    void start_ilvane5_after_dialog(DialogResult result);
    void begin_stage6_dialog(stage::Background& background);
    void start_ilvane6_after_dialog(DialogResult result);
    void begin_extra_dialog(stage::Background& background);
    void start_vorlane_after_dialog(DialogResult result);
    void start_sorlane_after_dialog();
    void finish_extra_final_dialog();
    void finish_post_boss_dialog();
    // Hands the player's palette tone to the fighting boss; nothing without a boss fight.
    void publish_boss_graphics();

    // --- The frame ---

    // One frame of MAIN. `background` may be null (no background steps; the values read from it
    // are replaced). Exceptions of the components pass through unchanged.
    void update(pc98_input::Snapshot input, bool collect_all, std::int16_t scroll_displacement,
                stage::Background* background);
    // The same from a host action word: mapped for the player; while a demo replay is installed
    // the quit bit 0x4000 is kept, so that it ends the demo.
    void update(std::uint16_t host_actions, bool slow, bool collect_all, std::int16_t scroll_displacement,
                stage::Background* background);
    // The display refreshes the last frame lasts: the larger of the bullets' slowdown and, while a
    // boss fights, the boss record's.
    std::uint16_t frame_slowdown() const;

    // --- Life, Game Over, pause and score wiring ---

    // The life cycle's context for one call; it holds the address of this State.
    player::LifeContext life_context();
    // The time-driven Game Over scene. std::logic_error "Game Over has no elapsed owner" without a
    // scene that has a clock.
    std::uint64_t advance_gameover_elapsed(std::uint64_t budget_ns, std::uint16_t host_actions,
                                           const std::function<void(unsigned long long)>& on_spent);
    // std::logic_error "sampled Game Over requires clock and input" without a scene that has a
    // clock, or with an empty sampler.
    std::uint64_t advance_gameover_sampled(std::uint64_t budget_ns,
                                           const std::function<pc98_input::Snapshot(pc98_input::Operation)>& sampler,
                                           const std::function<void(unsigned long long)>& on_spent);
    void apply_pause_text(const pause::Event& event);
    // Scatters the miss items at the player as a miss does.
    item::MissLayout add_miss_items();
    application::RunStatistics run_statistics() const;
    // Counts the last frame as slow when the host spent at least its slowdown in refreshes; each
    // frame once.
    void observe_refreshes(std::uint16_t refreshes);
    void apply_score_hud(const std::vector<score::Event>& events);
    // The stage clear bonus (false) or the all-clear bonus (true), once per stage.
    // std::logic_error "repeated stage-clear bonus".
    void apply_clear_bonus(bool all_clear);

    // --- Members, in construction order ---

    // Frame values and hooks
    std::uint16_t scroll_line = 0;
    std::function<void(const sound::Action&)> sound_hook;
    FrameCounts frame_counts;
    application::State& resident;
    popup::Snapshot popup;
    std::uint32_t bullet_popup_value = 0;
    transition::Overlay overlay{0, 1};
    titles::Snapshot titles;
    std::vector<titles::Draw> title_draws;
    transition::Text last_overlay_text{0, 4, 1, 32, 5};
    std::optional<transition::Departure> departure;
    bool suspended = false;
    bool resume_allowed = false;
    bool next_stage_ready = false;
    bool overlay_closed = false;
    FrozenContexts frozen_contexts;

    // Actors
    player::Movement movement;
    shot::System shots;
    enemy::System enemies;
    bullet::System bullets;
    spark::System sparks;
    gather::System gathers;
    pointnum::System point_numbers;
    playfield::Shake shake;
    playfield::Shift shake_offset;

    // Midbosses, stage records and bosses
    midboss::System midboss1;
    std::optional<midboss2::System> midboss2;
    std::optional<midboss3::System> midboss3;
    std::optional<midboss4::System> midboss4;
    std::optional<stage5::Record> stage5_record;
    std::optional<stage6::Record> stage6_record;
    std::optional<stagex::Record> extra_record;
    std::optional<midbossx::System> midbossx;
    std::uint16_t bullet_guard_view = 0;
    bool stage6_dialog_gate = false;
    bool extra_dialog_gate = false;
    std::optional<vorlane::System> vorlane;
    std::optional<sorlane::System> sorlane;
    bool extra_second_dialog_wanted = false;
    bool sorlane_entry_pending = false;
    bool extra_third_dialog_done = false;
    bool extra_end_ready = false;
    std::optional<transition::Departure> extra_departure;
    std::optional<ilvane6::System> ilvane6;
    ilvane6::Background ilvane6_background;
    ilvane6::Foreground ilvane6_foreground;
    ilvane6::Entities ilvane6_entities;
    bool ilvane6_active = false;
    bool final_clear_ready = false;
    std::optional<ilvane5::System> ilvane5;
    laser::System lasers;
    bool ilvane5_active = false;
    bool ending_ready = false;
    std::vector<midboss::Draw> ilvane_midboss_draws;
    caddel::System caddel;
    std::optional<sevrin::System> sevrin;
    std::optional<tova::System> tova;
    bool tova_active = false;
    std::optional<kessla::System> kessla;
    bool kessla_active = false;
    std::optional<tarin::System> tarin;
    bool tarin_active = false;
    circle::System circles;
    bool caddel_active = false;
    bool post_boss_dialog_pending = false;
    bool sevrin_active = false;

    // Player
    player::Lifecycle lifecycle;
    std::vector<player::RenderDraw> player_draws;
    bomb::Effect bomb;
    BombView bomb_view;

    // Hooks
    std::function<void(const player::LifeState&, const randring::SharedRandomRing&, const bomb::Effect&,
                       const circle::System&, std::uint16_t)>
        bomb_hook;
    std::function<void(pc98_input::Snapshot)> demo_sample_hook;
    std::function<std::optional<pc98_input::Snapshot>()> input_override;
    std::function<void(const State&)> frame_hook;

    // Run
    Mode mode = Mode::ordinary;
    std::optional<demo::Replay> replay;
    demo::Sample demo_sample;
    bool demo_finished = false;
    std::uint16_t last_input = 0;
    std::uint16_t lifecycle_input = 0;
    bool gameover_frozen = false;
    bool score_route_ready = false;
    std::vector<player::LifeEvent> life_events;
    std::vector<gameover::Event> gameover_events;
    std::function<void(const gameover::Event&)> gameover_hook;
    std::function<void(const std::array<std::uint8_t, 8>&)> continue_score_hook;
    bonus::Context bonus_context;
    ClearBonusAmounts clear_bonus_amounts;
    std::optional<std::vector<bonus::Event>> clear_bonus_events;
    BossView boss_view;
    std::vector<caddel::Event> boss_events;
    std::vector<midboss::Event> midboss_events;
    std::optional<motion::Point> homing_target;
    std::vector<bullet::Event> bullet_events;
    std::uint8_t turbo = 1;
    std::unique_ptr<stage::Program> program;
    std::vector<enemy::Event> enemy_events;
    std::uint8_t difficulty = 0;
    std::uint8_t play_rank = 0;
    std::uint8_t stage = 0;
    std::uint8_t playchar = 0;
    std::uint8_t shot_type = 0;
    item::Pool items;
    item::ScoreState score_state;
    score::Snapshot score;
    registration::TextPlane text;
    std::int16_t hud_hp = 0;
    std::vector<score::Event> score_events;
    randring::SharedRandomRing ring;
    item::EnemyDropSequence drop_sequence;
    item::UpdateResult item_results{};
    std::uint32_t frame = 0;
    std::optional<gameover::Context> gameover_context;
    std::unique_ptr<gameover::Scene> gameover;
    vsync::RasterClock* clock = nullptr;

    // --- The callbacks one frame hands its components ---
    // Built afresh every frame; public so that fixtures can feed them records directly.

    // The values of the running frame that its handlers and the boss step share.
    struct FrameValues {
        enemy::Context enemy;
        bullet::Context bullet;
        std::function<void(std::uint16_t)> graze_display;
        bool collect_all = false;
        stage::Background* background = nullptr;
        bullet::EventCallback bullet_handler;
    };

    // Event handlers and the callbacks the frame hands its components.
    enemy::EventCallback enemy_handler(FrameValues& values);
    bullet::EventCallback bullet_handler();
    midboss::EventCallback midboss_handler(stage::Background* background);
    caddel::EventCallback boss_handler();
    transition::EventCallback departure_handler();
    transition::EventCallback final_departure_handler(const transition::Departure& departure);
    transition::EventCallback extra_departure_handler();
    std::function<void(std::uint16_t)> graze_display();
    item::SoundCallback item_sound();
    gather::ReleaseCallback bullet_release(FrameValues& values);
    caddel::Damage shot_hit_test(std::uint8_t quartered, const enemy::Context& enemy_context);
    gameover::InputFunction gameover_input();
    gameover::Sampler gameover_sampler(const gameover::Sampler& sampler);
    void play(std::uint16_t effect);
    void command(std::uint16_t word);
    void record_boss_event(std::int32_t kind, std::uint16_t value);

    // Life wiring.
    void on_life_event(const player::LifeEvent& event);
    std::optional<std::uint8_t> on_last_life();
    void on_gameover_event(const gameover::Event& event);
    void persist_score();
    void on_bomb_picture(player::LifeState& life);
    void on_collection(const item::CollectionEffects& effects, const item::ScoreState& after);
    void redraw_power();
    void redraw_lives(std::uint8_t lives);
    void redraw_bombs(std::uint8_t bombs);

private:
    // The frame.
    void take_hits(bool clear_flags);
    caddel::Snapshot& boss_record() { return const_cast<caddel::Snapshot&>(boss_snapshot()); }
    void raise_play_rank(unsigned amount);
    void freeze(const FrameValues& values);
    // The boss step: true when the frame ends there.
    bool boss_step(FrameValues& values, bool resuming);
    caddel::Context boss_context(const FrameValues& values);
    // The midboss context of the frame: for its update and again for its render preparation.
    midboss::Context midboss_context(FrameValues& values);
    void drop_homing_target() { homing_target.reset(); }

    // The player's sprite requests as at a stage start.
    std::vector<player::RenderDraw> stage_start_player_draws(std::uint8_t blink_phase, std::uint16_t line) const;
    // The process generator's low byte, as the actor set-up and the sparks draw it.
    std::function<std::uint8_t()> process_random_byte();
    // Boss starts share these tests.
    bool no_boss_fight() const { return boss_active() == 0; }
    bool midboss_idle() const;
    bool program_finished() const { return program != nullptr && program->finished; }
};

}  // namespace vesk::portable::gameplay

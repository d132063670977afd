#pragma once
// The front end: the one object that runs the PC-98 game's three programs (OP, MAIN, MAINE) as
// scenes of a single process. It owns every live scene, renderer, store and sound object, the
// emulated raster clock and the resident application state the programs share, and keeps the
// `frame` the window paints. The window builds exactly one and drives it one emulated display
// refresh at a time (`advance`); every headless check builds its own.
//
// Time: one refresh is 17,723,227 ns (440 raster lines of 106 / 2,631,575 s, rounded up). A
// refresh is frame-driven (the front end moves the clock by slowdown refreshes and opens a sound
// window of that length before the scene runs) or time-driven (the scene moves clock and sound
// itself and hands back what it did not use, which `advance_tail` spends).
//
// Which scene runs is decided by which scene object exists, checked in a fixed order (start-up,
// setup, fade, Music Room, ranking, Extra route, score route, name entry, Ending, then MAIN or
// the idle title by screen); `screen` only selects the picture. The name entry may exist beside
// the Ending, which then waits in its last phase.
//
// Addresses: scenes keep the addresses of `clock`, `timeline` and `application`, and callbacks
// capture `this`, so a FrontEnd is never copied or moved. Members are in a fixed order: what keeps
// an address of the clock or the timeline is declared before them, so it dies first; the
// observers are declared before the timeline, and the destructor drops every scene, the game, the
// timeline and the runtime while observers and audio output still live.
//
// Gates are all closed after construction; the window opens all of them and the checks single
// ones. An observer is called only when set. Failures are exceptions (`require_view` messages and
// those of the parts); a failing refresh leaves the record as the failing scene left it.
//
// MAIN is wired to the record only through the hooks `install_main_scene` sets on the game state
// and the request flags the MAIN step reads each refresh (view_main_step.cpp): Game Over and the
// pause on host time, the dialogues, the stage changes, the fade out of MAIN and the hand-overs to
// MAINE or a fresh OP. Without a game the MAIN step does nothing.
//
// One thread (the window's or a check's) uses the record; the audio callback never touches it.

#include "app/assets.hpp"
#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "frontend/view_banks.hpp"
#include "frontend/view_dialog.hpp"
#include "frontend/view_frame.hpp"
#include "main/dialog_script.hpp"
#include "main/gameover_render.hpp"
#include "main/main_pause.hpp"
#include "main/main_state.hpp"
#include "maine/maine_ending.hpp"
#include "maine/maine_extra_route.hpp"
#include "maine/maine_score_route.hpp"
#include "maine/registration_scene.hpp"
#include "op/demo_replay.hpp"
#include "op/menu.hpp"
#include "op/music_render.hpp"
#include "op/music_scene.hpp"
#include "op/music_state.hpp"
#include "op/op_score.hpp"
#include "op/ranking_render.hpp"
#include "op/ranking_scene.hpp"
#include "op/selection.hpp"
#include "op/setup_render.hpp"
#include "op/setup_scene.hpp"
#include "op/startup_render.hpp"
#include "op/startup_scene.hpp"
#include "pc98/application_state.hpp"
#include "pc98/cutscene_scene.hpp"
#include "pc98/pc98_input.hpp"
#include "pc98/registration_render.hpp"
#include "pc98/vsync_clock.hpp"
#include "save/configuration.hpp"
#include "save/host_score.hpp"
#include "sound/audio_output.hpp"
#include "sound/sound_runtime.hpp"
#include "sound/sound_scenes.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::portable {

namespace host_window {
struct Snapshot;
}

// One emulated display refresh in nanoseconds.
inline constexpr std::uint64_t refresh_period_ns = 17'723'227;

// The Ending's input word for a host word: 0x20 for any bit other than Esc (0x2000), plus 0x10
// for Esc.
std::uint16_t ending_input(std::uint16_t host);

class FrontEnd {
public:
    // The title pictures the menu and selection screens draw from, rebuilt after the Music Room.
    // The sheets point into the byte copies beside them, so a TitleResources is never copied or moved.
    struct TitleResources {
        TitleResources(Bytes sft1_file, Bytes sft2_file, Bytes car_file, Bytes sl_file, PiImage title);
        TitleResources(const TitleResources&) = delete;
        TitleResources& operator=(const TitleResources&) = delete;

        Bytes sft1_bytes, sft2_bytes, car_bytes, sl_bytes;
        CdgSheet sft1, sft2, car, sl;
        PiImage op1;
    };

    using InputSampler = std::function<pc98_input::Sample(pc98_input::Operation)>;

    // The six title references (OP1.PI, SFT1, SFT2, CAR, SLB1.PI, SL) must outlive the front end;
    // `assets` may be null (fixtures without game data) and must outlive it too.
    FrontEnd(const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2, const CdgSheet& car,
             const PiImage& slb1, const CdgSheet& sl, const MainAssets* assets,
             gameplay::Mode mode = gameplay::Mode::ordinary);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // --- The refresh step ---
    void advance(std::uint16_t host, bool shift, bool repaint);
    void advance(std::uint16_t host, bool repaint) { advance(host, false, repaint); }
    // Spends left-over time: on the start-up scene while it runs, else on the clock and (when a
    // process is entered) the sound.
    void advance_tail(std::uint64_t ns, std::uint16_t host);
    // Refreshes per game frame, at least 1.
    std::uint16_t slowdown() const;
    // The shown picture changes every refresh.
    bool animated() const;
    // Moves the blink clock to host time T; true (and `frame` re-rendered) when the blink phase
    // changed. "text refresh clock moved backwards", "text refresh counter moved backwards".
    bool observe_text_time(std::int64_t host_ns);
    void update_main(std::uint16_t host, bool shift, std::int16_t scroll);
    // Whether this refresh runs on elapsed time (decided before the scene runs).
    bool time_driven() const;

    // --- Title sound and the fresh title process ---
    void ensure_op_sound();
    void restore_fresh_op();
    void release_sound();

    // --- Configuration, setup and title scores ---
    void enable_configuration();
    void begin_setup();
    void read_op_scores(bool reread);

    // --- Hand-offs from MAIN to MAINE (the MAIN step calls them once its gate and request hold) ---
    // Each builds its route from the current state and the run statistics of `game`, with the
    // MAIN teardown hook, `timeline` and `clock`, and shows screen 3. The score route hands over
    // (and so tears MAIN down) while it is built; the Ending and the Extra route when their fade
    // out of MAIN has ended. The routes need the MAINE data of `assets` ("MAINE resources
    // missing") and the score routes `score_store` ("MAINE route requires the score store").
    void begin_extra_route();
    void begin_score_route();
    // `sequence` is 255 (all clear) or 254.
    void begin_ending(application::EndSequence sequence);
    // The MAIN teardown hook the routes call as the application moves from MAIN to MAINE: the
    // Game Over renderer, the dialogue script and the game go, the timeline leaves MAIN, the
    // sprites go.
    void teardown_main();

    // --- Name registration and the MAINE gates ---
    // Opens (or, with the start-up scene, schedules) the score store in the save directory,
    // brings the title up to date, repaints and opens every MAINE, registration and stage gate.
    // "registration assets missing".
    void enable_registration();
    // The front end's own name entry after an Ending, with the host word and the Ending's text
    // effect; screen 3, nothing rendered. "registration requires MAINE and native storage".
    void begin_registration(std::uint16_t host, std::uint32_t text_effect);
    // Runs the name entry for up to `ns`; once it is done, hands back to a fresh OP. Returns the
    // time it did not use.
    std::uint64_t advance_registration(std::uint64_t ns, std::uint16_t host);
    // The name entry in use: the Extra route's, else the score route's, else `registration`; may
    // be null.
    registration::Scene* registration_scene() const;
    // A finished run seeded straight into the name entry, for the checks: character c, difficulty
    // d (0..3, 4 the Extra stage), entry variant k (2: Turbo off). Applies the options (rank d, or
    // 1 for the Extra stage), counts 318 OP menu frames, starts the run (the Extra stage, or a
    // normal run moved on to stage 6), finishes MAIN with 100000 points and end sequence 253 or
    // 255, begins the name entry with word 0 and value 2 and renders it. Refused, changing
    // nothing, unless registration is enabled and the program is OP: "registration fixture
    // requires fresh OP".
    void seed_registration_fixture(std::uint32_t c, std::uint32_t d, std::uint32_t k);

    // --- The window ---
    // Makes the audio output: "audio output requires one application owner" without assets or
    // when one exists. A device failure prints one "Audio output disabled: " line to standard
    // error and the output goes on silent.
    void enable_audio_output(audio::DeviceFactory factory);
    // Seeds a still inspection screen named by VESK_UI_TEST_SCENE in a muted traced window.
    void seed_ui_window(const std::string& scene);
    // Closing the window in OP: the options saved as a full record, OP left, the sound released.
    void close_window();

    // --- Pictures ---
    Frame render() const;
    void repaint() { frame = render(); }
    // The MAIN picture of the running game at a fade level (none: the game's own tone), with the
    // closing dialogue's page while it belongs to the current game frame.
    Frame render_live_main(std::optional<int> level) const;
    // Back from the Music Room: the title pictures and sheets are rebuilt from copies and the title
    // menu shown. "Music return requires retained OP" without assets or outside OP (then nothing
    // changes).
    void restore_music_menu();

    // --- MAIN: installation, input, pause and the refresh step ---
    // Builds the game state for the resident first stage and wires it into the front end; without
    // MAIN data only the MAIN-side members are reset. The caller has made the application enter
    // MAIN and sets screen 2 afterwards. "invalid MPN palette header",
    // "first MAIN stage resources missing".
    void install_main_scene();
    // Loads and starts the installed stage's song ("ST" + character or '0' + stage digit); nothing
    // without a runtime or in a demo.
    void load_stage_song();
    // Opens the pause over a frozen copy of the live picture when the game allows it and a pause
    // was asked for (the menu's cancel, or Esc 0x2000 in `word`).
    void try_begin_pause(std::uint16_t word);
    // One read of the installed MAIN input: operation 0 starts a fresh word, others add to it.
    // Returns `main_input` | (`main_input_extra` << 16). "MAIN input source missing".
    std::uint32_t poll_main(pc98_input::Operation operation);
    // The read at the start of a refresh of live MAIN (see view_main_input.cpp for when).
    void begin_main_input();
    // `poll_main` as the sampler the pause, Game Over and the dialogue read through.
    std::function<pc98_input::Snapshot(pc98_input::Operation)> main_poll();
    // Builds `gameover_renderer` from the live picture at the last frame of the last miss; once.
    void capture_gameover_graphics();

    // --- Dialogues ---
    // Replaces `dialog` with a new scene over `dialog_script`. The frozen picture is a copy of
    // `picture` or, without one, the live MAIN picture, taken first; then on the Extra stage the
    // start list of the Extra resources is applied, and a closing dialogue of the Easy stage-5
    // fight runs that character's own text. Messages in view_dialog.hpp.
    void begin_dialog(bool closing, const Frame* picture);
    // Applies the records to `sprites` (releases, the Extra boss's faces, re-opened slots) and
    // appends them to `extra_dialog_resources`. "invalid CDG release slot" for a slot above 31.
    void apply_extra_dialog_resources(const std::vector<extra_dialog::Resource>& list);
    // Applies the end list of the Extra resources; the finished count goes up by one.
    void finish_extra_dialog_resources();
    // What the resource checks of the banks read besides the banks.
    BankFacts bank_facts() const;
    // The bank checks of view_banks.hpp on this front end's MAIN sprites; false without them.
    bool stage4_battle_resources_valid() const;
    bool stage5_battle_resources_valid() const;
    bool stage6_battle_resources_valid() const;
    bool extra_resources_valid() const;
    bool vorlane_resources_valid() const;
    bool sorlane_resources_valid() const;
    // The stage-5 star centres; "Stage5 stars are absent" without a star plane.
    std::array<std::int16_t, 3> stage5_stars() const;

    // --- Menu input and the window's record ---
    // One key press of the title screens (or cancel in MAIN, which asks for the pause); renders
    // `frame` again afterwards. True when the title menu quit. Callers include view_menu_input.hpp.
    bool input(menu::Input x);
    // What the window trace records of the current refresh; reads only. Callers include
    // host/host_window.hpp.
    host_window::Snapshot window_snapshot() const;

    // The callbacks the title scenes are built with.
    void setup_event(const op_setup::Event& event);
    void startup_event(const op_startup::Event& event);
    std::optional<std::uint16_t> song_measure() const;

    // --- The record, in declaration order (the reverse of destruction) ---
    std::optional<pause::Scene> pause;
    bool pause_requested = false;
    bool pause_quit = false;
    Frame pause_frame;
    registration::TextPlane pause_text;
    Bytes dialog_backdrop;
    std::uint32_t dialog_backdrop_frame = 0;
    InputSampler* input_sampler = nullptr;
    pc98_input::ByteSource* input_source = nullptr;
    std::function<void(const pc98_input::Observation&)>* input_observer = nullptr;
    std::uint16_t main_input = 0;
    std::uint8_t main_input_extra = 0;
    bool main_input_primed = false;
    bool main_input_polled = false;
    const MainAssets* assets = nullptr;
    demo::Idle demo_idle;
    bool idle_menu_override_value = false;
    bool idle_menu_override = false;
    std::optional<demo::Fade> fade;
    Frame fade_frame;
    std::array<std::uint8_t, 48> fade_palette{};
    std::array<std::uint32_t, 16> fade_colors{};
    gameplay::Mode mode = gameplay::Mode::ordinary;
    bool ending_gate = false;
    bool staff_roll_gate = false;
    bool verdict_gate = false;
    bool congratulations_gate = false;
    bool real_time_gate = false;
    // Steady host time in nanoseconds for the real-time report; empty: std::chrono::steady_clock.
    std::function<std::int64_t()> host_clock;
    std::uint64_t text_refreshes = 1;  // blink state: bits 5 and 6 (mask 0x60)
    std::uint64_t text_refreshes_base = 0;
    std::uint64_t text_remainder_ns = 0;
    std::uint64_t text_remainder_base = 0;
    std::int64_t text_host_origin_ns = 0;
    bool text_host_driven = false;
    std::unique_ptr<maine::Ending> ending;
    std::unique_ptr<registration::Scene> registration;
    registration::GraphicsAssets registration_assets;
    std::unique_ptr<score_file::HostStore> score_store;
    op_score::State op_scores;
    std::unique_ptr<op_ranking::Renderer> ranking_renderer;
    std::unique_ptr<op_ranking::Scene> ranking;
    std::function<void(const op_ranking::Event&)> ranking_observer;
    op_music::State music_state;
    std::unique_ptr<op_music::Renderer> music_renderer;
    std::unique_ptr<op_music::Scene> music;
    std::function<void(const op_music::Event&)> music_observer;
    std::uint32_t music_random_draws = 0;
    std::unique_ptr<TitleResources> title_resources;
    std::vector<std::string> title_lines;
    bool extra_choices_unlocked = false;
    bool registration_gate = false;
    std::function<void(const cutscene::Event&)> ending_observer;
    std::function<void(gameplay::State&)> stage_installed_hook;
    // Next-stage gates of stage indices 0..4, boss gates of indices 1 and 2, the two stage-4
    // rival gates (by application::Playchar) and the boss gate of index 4.
    std::array<bool, 10> stage_gates{};
    std::array<bool, 7> dialog_done{};  // stage indices 1..5, then the two Extra dialogues
    std::array<bool, 3> extra_halts{};
    ExtraDialogResources extra_dialog_resources;
    std::vector<dialog::Event> dialog_events;
    std::int32_t main_stage = 0;
    const PiImage& op1_picture;
    const CdgSheet& sft1_sheet;
    const CdgSheet& sft2_sheet;
    const CdgSheet& car_sheet;
    const PiImage& slb1_picture;
    const CdgSheet& sl_sheet;
    menu::State menu{false, menu::Options{}};
    selection::State selection;
    application::State application;
    std::unique_ptr<configuration::HostStore> configuration_store;
    std::uint32_t screen = 0;  // 0 title .. 9 start-up
    bool extra_chosen = false;
    std::unique_ptr<MainSprites> sprites;
    std::unique_ptr<gameplay::State> game;
    std::unique_ptr<audio::Output> audio_output;
    std::function<void(const sound::SceneEvent&)> sound_scene_observer;
    std::function<void(application::Program, std::uint32_t, const std::vector<std::int16_t>&)> mono_observer;
    std::function<void(application::Program, std::uint32_t, const std::vector<pmd::StereoSample>&)>
        stereo_observer;
    std::function<void(const sound::Action&)> main_action_observer;
    std::function<void(const std::vector<std::int16_t>&)> main_beep_observer;
    std::function<void(const gameover::Event&)> gameover_observer;
    std::function<void(const op_startup::Event&)> startup_observer;
    std::function<void(const op_setup::Event&)> setup_observer;
    std::shared_ptr<sound::Runtime> runtime;
    std::unique_ptr<sound::Timeline> timeline;
    std::unique_ptr<gameover::Renderer> gameover_renderer;
    std::unique_ptr<maine::ScoreRoute> score_route;
    std::unique_ptr<maine::ExtraRoute> extra_route;
    std::vector<maine::ExtraBoundary> extra_boundaries;
    std::vector<maine::ScoreBoundary> score_boundaries;
    bool score_route_suppressed = false;
    std::unique_ptr<op_setup::Scene> setup;
    std::unique_ptr<op_setup::Renderer> setup_renderer;
    vsync::RasterClock clock;
    std::unique_ptr<op_startup::Renderer> startup_renderer;
    std::unique_ptr<op_startup::Scene> startup;
    bool startup_shows_logo = false;
    bool reopen_score_store = false;
    std::array<std::uint8_t, 48> start_palette{};
    std::unique_ptr<dialog::Script> dialog_script;
    std::unique_ptr<DialogScene> dialog;
    bool dialogs_suppressed = false;
    bool closing_dialog = false;
    bool closing_dialog_done = false;
    Frame frame;

private:
    void replay_sound_work(const std::vector<sound::ElapsedWork>& works);
    void count_emulated_time(std::uint64_t ns);
    // The title menu's idle count; true when the demo-entry fade began.
    bool idle_title(std::uint16_t host, std::uint16_t input);
    void begin_demo_entry();
    std::filesystem::path save_directory() const;
    // Branch 9 of the refresh in MAIN and on the idle title: Game Over, pause, then by screen.
    // Returns whether the caller repaints.
    bool main_branch(std::uint16_t host, bool shift, bool repaint, std::uint64_t span);
    bool main_step(std::uint16_t host, bool shift, bool repaint, std::uint64_t gameover_left,
                   std::uint64_t pause_left, std::int64_t start_ns);
    void install_next_stage();
    // The stage dialogues of step 6 (`updated`: the closing dialogue's frame was played).
    void open_stage_dialog(std::uint16_t host, bool shift, bool& updated);
    // A finished dialogue starts its boss or lets the stage's departure go on.
    void hand_over_after_dialog();
    void per_frame_background(std::uint32_t frame_before);
    // A MAINE route began (screen 3).
    bool hand_over_to_maine();
    std::int64_t host_now() const;
    // The MAINE scenes: the Ending's gates, one refresh of a route, the name entry or the Ending,
    // and the screen-3 picture.
    bool maine_time_driven() const;
    void apply_ending_gates(std::uint16_t host, bool with_registration);
    // False when no MAINE scene exists.
    bool advance_maine(std::uint16_t host, std::uint64_t span, bool elapsed);
    Frame render_maine() const;
    application::RunStatistics main_statistics() const;
};

}  // namespace vesk::portable

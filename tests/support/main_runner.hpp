#pragma once
// Drives a MAIN game state headless over the synthetic stages, doing between frames what the front
// end does: it scrolls the stage background, starts each boss when its dialogue may begin (as if
// the dialogue had run and returned zero result bytes), finishes the closing dialogues, and loads
// the next stage when the departure asks for it. Every such step is logged with its frame number.
//
//     auto run = vesk::test::MainRun::new_game({});
//     run->run([](std::uint32_t) { return vesk::test::kHostShot; },
//              [](const vesk::test::MainRun& r) { return r.state->next_stage_ready; }, 10000);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "main/main_state.hpp"
#include "main/stage_background.hpp"
#include "pc98/application_state.hpp"
#include "sound/sound_action.hpp"

namespace vesk::test {

// Host action bits the scripts press.
inline constexpr std::uint16_t kHostUp = 0x0001;
inline constexpr std::uint16_t kHostDown = 0x0002;
inline constexpr std::uint16_t kHostLeft = 0x0004;
inline constexpr std::uint16_t kHostRight = 0x0008;
inline constexpr std::uint16_t kHostShot = 0x0020;
inline constexpr std::uint16_t kHostBomb = 0x0800;
inline constexpr std::uint16_t kHostQuit = 0x4000;

struct MainRunOptions {
    std::uint8_t stage = 0;  // 0..5, or 6 for the Extra stage; later stages are reached through the earlier
    std::uint8_t rank = 1;
    std::uint8_t lives = 3;
    std::uint8_t bombs = 2;
    std::uint8_t playchar = 0;
    std::uint8_t shot_type = 0;
    std::uint8_t turbo = 1;
    bool background = true;
    bool front_end = true;  // start bosses, finish dialogues and load next stages between frames
    portable::gameplay::Mode mode = portable::gameplay::Mode::ordinary;
};

class MainRun {
public:
    using Script = std::function<std::uint16_t(std::uint32_t frame)>;
    using Stop = std::function<bool(const MainRun&)>;

    // A new game (or Extra game) standing before its first frame.
    static std::unique_ptr<MainRun> new_game(const MainRunOptions& options);
    // Demo `number` (1..4) with the given recording installed.
    static std::unique_ptr<MainRun> demo(std::uint8_t number, const portable::Bytes& recording,
                                         bool background = true);

    // The front end's duties between frames, then one call of update with the host action word.
    void frame(std::uint16_t host_actions, bool slow = false);
    // Frames from the script until `stop` holds (checked before each frame) or `limit` frames ran;
    // returns the frames run.
    std::uint32_t run(const Script& script, const Stop& stop, std::uint32_t limit);

    portable::application::State resident;
    std::unique_ptr<portable::gameplay::State> state;
    std::optional<portable::stage::Background> background;
    MainRunOptions options;
    std::vector<portable::sound::Action> sounds;  // every action the sound hook received
    std::vector<std::string> log;                 // "frame N: what the front end did"
    std::uint32_t calls = 0;                      // update calls made

private:
    void between_frames();
    void note(const std::string& what);
    void load_background(unsigned stage);
};

// The input of a player who shoots all the time and, while a boss or midboss is active, steers
// left or right to stay below it (within 64 subpixels); otherwise only shoots.
std::uint16_t chase_input(const portable::gameplay::State& state);

// A recording of 8000 bytes: key byte k(frame) in the first bank, flag byte f(frame) in the second.
portable::Bytes demo_recording(const std::function<std::uint8_t(unsigned)>& key,
                               const std::function<std::uint8_t(unsigned)>& flag);

// Counts of the busy pools.
unsigned active_enemies(const portable::gameplay::State& state);
unsigned active_bullets(const portable::gameplay::State& state);
unsigned active_items(const portable::gameplay::State& state);
unsigned active_sparks(const portable::gameplay::State& state);

// One line of the trace: frame, score digits (most significant first), lives, bombs, power, play
// rank, pool counts, ring position and the boss phase.
std::string trace_line(const portable::gameplay::State& state);

}  // namespace vesk::test

/*
 * Runs twelve sound fixtures, one SoundCase per character (0–1), input pattern (0–2) and paint
 * flag, each on a stage whose script is replaced by the bomb script and with SE set to the beeper
 * through the option menu. A case drives the FrontEnd refresh by refresh. The observers from
 * attach_sound_log fill a SoundLog, and drain() moves that log into the case's actions, states and
 * samples files. Checks after each refresh, on every 17th refresh and at the end stop the run with
 * a fixed message. SoundTrace points std::cout at trace.txt, so each case's summary line lands
 * there.
 */
#include "diagnostics/checks/sound_checks.hpp"

#include "diagnostics/checks/check_streams.hpp"
#include "diagnostics/finite_stage.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vesk::portable::sound_checks {

namespace {

namespace fsys = std::filesystem;

// Fixed stop messages: each check below raises exactly one, so the message alone tells which
// expectation broke.
constexpr const char* kGuard = "use fresh muted sound controls";
constexpr const char* kHandoff = "MAIN EFS actual resource/options handoff";
constexpr const char* kNoMain = "MAIN scene is not active";
constexpr const char* kLeftMain = "bounded sound fixture left MAIN";
constexpr const char* kFreeze = "Game Over must freeze ordinary SE while IRQ time continues";
constexpr const char* kRepaint = "repaint changed sound state";
constexpr const char* kEventsMissing = "ordinary sound events missing";
constexpr const char* kContinue = "ordinary sound Game Over/Continue did not finish";

constexpr std::uint32_t kBeeperEffects = 15;
constexpr std::uint8_t kBeeperMode = 2;
// Pattern 1 holds bomb on refreshes 1..179, yet the end check demands exactly one bomb used.
constexpr int kBombRefreshes = 179;
// Repaint check after refresh 17, 34, 51 and so on.
constexpr int kRepaintEvery = 17;
// Pattern 2 presses shot only on refreshes divisible by 8, and only while Game Over is at step 5
// or 6.
constexpr int kContinueEvery = 8;
// Pattern 2 must count more than 100 frozen refreshes, not merely reach 100.
constexpr int kMinimumWaits = 100;

// 24 chars hold any uint64_t, whose largest value has 20 digits, so to_chars cannot fail here.
void append_number(std::string& out, std::uint64_t value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// Appends "a b c ...\n": blank-separated decimal fields.
void append_fields(std::string& out, std::initializer_list<std::uint64_t> fields) {
    // A blank goes before every field but the first: {3, 0, 12} gives "3 0 12\n", and an empty
    // list gives "\n".
    bool first = true;
    for (const std::uint64_t field : fields) {
        if (!first) out += ' ';
        first = false;
        append_number(out, field);
    }
    out += '\n';
}

// The control's state as the freeze test compares it: six bytes, then the 13 name bytes.
std::array<std::uint8_t, 19> control_bytes(const sound::Control& control) {
    // Bytes 0..5 are the narrowed scalar fields; the freeze check reads current at index 4 and
    // count at index 5.
    std::array<std::uint8_t, 19> bytes{control.music_mode, control.effect_mode, control.midi,
                                       control.vector,     control.current,     control.count};
    std::memcpy(bytes.data() + 6, control.file_name.data(), control.file_name.size());
    return bytes;
}

// Throws directly rather than through require_view, since every later read of the game depends on
// it.
const gameplay::State& live_game(const FrontEnd& front) {
    if (front.game == nullptr) throw std::runtime_error(kNoMain);
    return *front.game;
}

const sound::Runtime& main_runtime(const FrontEnd& front) {
    require_view(front.runtime != nullptr, kHandoff);
    return *front.runtime;
}

// Members initialise in declaration order: name_ before dir_, which uses it, and dir_ before the
// writers, which open files inside it.
class SoundCase {
public:
    // c=1, pattern=2, paint=0 gives the name "c1-p2-paint0" and the directory DIR/c1-p2-paint0.
    SoundCase(const TitleRun& run, const fsys::path& dir, const Bytes& script, unsigned c, unsigned pattern,
              unsigned paint)
        : run_(run),
          name_("c" + std::to_string(c) + "-p" + std::to_string(pattern) + "-paint" + std::to_string(paint)),
          dir_(created(dir / name_)),
          c_(c),
          pattern_(pattern),
          paint_(paint != 0),
          actions_(dir_ / "actions.txt", kOutputWrite, kOutputWrite),
          states_(dir_ / "states.txt", kOutputWrite, kOutputWrite),
          samples_(dir_ / "samples.pcm", kOutputWrite, kOutputWrite) {
        // The case's own copy of the assets: the stage 0 script is swapped, and saves go under the
        // case directory only.
        assets_ = run.assets;
        assets_.stage0_std = script;
        assets_.save_dir = dir_ / "save";
    }

    void run() {
        const TitleInputs& in = run_.inputs;
        // The FrontEnd keeps a pointer to assets_, which outlives it because front_ is destroyed
        // first.
        front_ = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets_);
        FrontEnd& f = *front_;
        // Observers go on before the menu input so that navigation actions are logged too.
        attach_sound_log(f, log_);
        start_sound_case(f, c_, pattern_);
        drain();
        // The hand-off is only accepted in MAIN with SE at 2 and 15 beeper effects loaded.
        require_view(f.application.program == application::Program::main && f.game != nullptr &&
                         f.application.options.se == kBeeperMode && main_runtime(f).beeper.loaded == kBeeperEffects,
                     kHandoff);
        // Row 0 records the state before any refresh.
        state_line(0);

        for (int n = 1; n <= kRefreshes; ++n) refresh(static_cast<std::uint32_t>(n));

        // Pattern 1 must have used one bomb, pattern 2 none; pattern 0 only needs plays and
        // updates.
        const std::uint8_t bombs_used = live_game(f).lifecycle.life.bombs_used;
        require_view(log_.plays > 0 && log_.updates > 0 && (pattern_ != 1 || bombs_used == 1) &&
                         (pattern_ != 2 || bombs_used == 0),
                     kEventsMissing);
        if (pattern_ == 2) require_view(waits_ > kMinimumWaits && gameover_ended_, kContinue);

        // Files are flushed before the summary line, so a case listed in the trace has its output
        // handed to its files.
        actions_.flush();
        states_.flush();
        samples_.flush();
        std::string summary = name_ + " updates=";
        append_number(summary, log_.updates);
        summary += " plays=";
        append_number(summary, log_.plays);
        summary += " waits=";
        append_number(summary, waits_);
        summary += " samples=";
        append_number(summary, main_runtime(f).beep_pcm.produced);
        std::cout << summary << '\n';
        // The trace keeps every finished case should a later one fail; it is tested at the end.
        std::cout.flush();

        // Whatever the front end's teardown reports still belongs to the case.
        front_.reset();
        drain();
        actions_.close();
        states_.close();
        samples_.close();
    }

private:
    // Creates the directory before returning it, so the writers initialised after dir_ can open
    // files in it.
    static fsys::path created(const fsys::path& dir) {
        fsys::create_directories(dir);
        return dir;
    }

    void refresh(std::uint32_t n) {
        FrontEnd& f = *front_;
        const gameplay::State& before = live_game(f);
        const std::uint32_t frame = before.frame;
        // Snapshot taken before the advance: frame, Game Over step, control bytes, samples and
        // update count, all compared afterwards.
        const bool over = before.gameover != nullptr && before.gameover->step <= 9;
        const bool over_keys = over && (before.gameover->step == 5 || before.gameover->step == 6);
        const std::array<std::uint8_t, 19> control = control_bytes(main_runtime(f).control);
        const std::uint64_t produced = main_runtime(f).beep_pcm.produced;
        const std::uint32_t updates = log_.updates;

        // Pattern 2 example: during steps 5–6, refreshes 16 and 24 press shot, 20 does not.
        std::uint16_t word = 0;
        if (pattern_ == 0) word = harness::kHostShot;
        if (pattern_ == 1 && n <= kBombRefreshes) word = harness::kHostBomb;
        if (pattern_ == 2 && over_keys && n % kContinueEvery == 0) word = harness::kHostShot;

        // The action observer tags each logged action with this refresh number.
        log_.refresh = n;
        // Timing row "n T ns -": slowdown times refresh_period_ns.
        append_number(log_.actions, n);
        log_.actions += " T ";
        append_number(log_.actions, std::uint64_t{f.slowdown()} * refresh_period_ns);
        log_.actions += " -\n";
        f.advance(word, false, paint_);
        drain();
        // Any refresh that leaves MAIN ends the case with an exception.
        if (f.application.program != application::Program::main || f.game == nullptr) {
            throw std::runtime_error(kLeftMain);
        }

        const gameplay::State& after = *f.game;
        const sound::Runtime& runtime = main_runtime(f);
        // A Game Over refresh whose frame did not move counts as a wait. It must log no frame
        // update and leave control current/count as they were, while the beeper still produces
        // samples.
        if (over && after.frame == frame) {
            ++waits_;
            require_view(log_.updates == updates && runtime.control.current == control[4] &&
                             runtime.control.count == control[5] && runtime.beep_pcm.produced > produced,
                         kFreeze);
        }
        // Set only after at least one wait, so a run that never reached Game Over cannot pass the
        // pattern 2 check.
        if (pattern_ == 2 && after.gameover == nullptr && waits_ > 0) gameover_ended_ = true;

        state_line(n);
        std::string end;
        append_number(end, n);
        end += " E 0 -\n";
        actions_.write(end);

        if (n % kRepaintEvery == 0) repaint_check();
    }

    // Two repaints: the beeper, the action counts and the picture stay as they were.
    void repaint_check() {
        FrontEnd& f = *front_;
        const std::uint64_t produced = main_runtime(f).beep_pcm.produced;
        const std::uint64_t actions = std::uint64_t{log_.plays} + log_.updates;
        f.repaint();
        const Frame first = f.frame;
        f.repaint();
        require_view(main_runtime(f).beep_pcm.produced == produced && std::uint64_t{log_.plays} + log_.updates == actions &&
                         first.width == f.frame.width && first.height == f.frame.height &&
                         first.pixels == f.frame.pixels,
                     kRepaint);
    }

    // Row fields: n, frame, effect mode, control current and count, samples produced, beeper
    // ticks, beeper current and playing.
    void state_line(std::uint32_t n) {
        const gameplay::State& game = live_game(*front_);
        const sound::Runtime& runtime = main_runtime(*front_);
        std::string line;
        append_fields(line, {n, game.frame, runtime.control.effect_mode, runtime.control.current, runtime.control.count,
                             runtime.beep_pcm.produced, runtime.beeper.ticks, runtime.beeper.current,
                             runtime.beeper.playing});
        states_.write(line);
    }

    // Clearing after each write keeps any action or sample from reaching the files twice.
    void drain() {
        actions_.write(log_.actions);
        log_.actions.clear();
        samples_.write(log_.samples);
        log_.samples.clear();
    }

    // Reference: the TitleRun must outlive the case.
    const TitleRun& run_;
    std::string name_;
    fsys::path dir_;
    unsigned c_;
    unsigned pattern_;
    bool paint_;
    harness::CheckedWriter actions_;
    harness::CheckedWriter states_;
    harness::CheckedWriter samples_;
    MainAssets assets_;
    SoundLog log_;
    std::uint32_t waits_ = 0;
    bool gameover_ended_ = false;
    std::unique_ptr<FrontEnd> front_;  // dies first: its hooks write into the log
};

}  // namespace

// Row "number kind value name", with "-" for an empty name.
void append_action_line(std::string& out, std::uint64_t number, const sound::Action& action) {
    append_number(out, number);
    out += ' ';
    append_number(out, action.kind);
    out += ' ';
    append_number(out, action.value);
    out += ' ';
    out += action.name.empty() ? std::string_view("-") : std::string_view(action.name);
    out += '\n';
}

void attach_sound_log(FrontEnd& front, SoundLog& log) {
    // Both observers capture the log by reference, so the log must outlive the FrontEnd holding
    // them.
    front.main_action_observer = [&log](const sound::Action& action) {
        append_action_line(log.actions, log.refresh, action);
        if (action.kind == sound::Action::frame_update) ++log.updates;
        if (action.kind == sound::Action::play) ++log.plays;
    };
    // Each 16-bit sample goes out low byte first: -2 becomes 0xFFFE, written as 0xFE then 0xFF.
    front.main_beep_observer = [&log](const std::vector<std::int16_t>& block) {
        const std::size_t at = log.samples.size();
        log.samples.resize(at + 2 * block.size());
        std::uint8_t* out = log.samples.data() + at;
        for (const std::int16_t sample : block) {
            const auto bits = static_cast<std::uint16_t>(sample);
            *out++ = static_cast<std::uint8_t>(bits);
            *out++ = static_cast<std::uint8_t>(bits >> 8);
        }
    };
}

// Fixed key sequence from the title menu; pattern 2 also lowers lives from 3 to 1, so three downs
// rather than four reach SE.
void start_sound_case(FrontEnd& front, unsigned c, unsigned pattern) {
    using menu::Input;
    const auto press = [&front](Input input, int times) {
        for (int n = 0; n < times; ++n) front.input(input);
    };
    if (pattern == 2) front.enable_registration();
    press(Input::down, 3);
    front.input(Input::confirm);  // the option menu
    if (pattern == 2) {
        front.input(Input::down);  // lives
        press(Input::left, 2);     // 3 -> 1
        press(Input::down, 3);     // SE
    } else {
        press(Input::down, 4);  // SE
    }
    front.input(Input::left);  // SE 1 -> 2, the beeper
    front.input(Input::cancel);
    press(Input::up, 3);  // Start
    front.input(Input::confirm);
    // Character 1 takes one right before the two confirms; character 0 takes none.
    if (c == 1) front.input(Input::right);
    front.input(Input::confirm);
    front.input(Input::confirm);
}

// The file opens before the redirect is put on its buffer.
SoundTrace::SoundTrace(const std::filesystem::path& path) : file_(path, kOutputWrite, kOutputWrite) {
    redirect_.emplace(file_.buffer());
}

void SoundTrace::finish() {
    std::cout.flush();
    // Stream state is read while the redirect still stands, so a failed trace write is caught
    // before the file closes.
    const bool written = std::cout.good();
    redirect_.reset();
    require_view(written, kOutputWrite);
    file_.close();
}

void run_sound_checks(const TitleRun& run, const std::filesystem::path& path) {
    const fsys::path dir(path);
    // Refuses an existing path, unmuted assets or empty effects before anything is created.
    require_view(check_streams::path_absent(dir) && run.assets.muted && !run.assets.effects.empty(), kGuard);
    fsys::create_directories(dir);
    SoundTrace trace(dir / "trace.txt");
    const Bytes script = finite_stage::bomb_script();
    // Run order: c, then pattern, then paint fastest, from c0-p0-paint0 through c1-p2-paint1; the
    // first failure ends the run before finish().
    for (unsigned c = 0; c < 2; ++c) {
        for (unsigned p = 0; p < 3; ++p) {
            for (unsigned paint = 0; paint < 2; ++paint) SoundCase(run, dir, script, c, p, paint).run();
        }
    }
    trace.finish();
}

void register_sound_checks(TitleModes& modes) { modes["--sound-checks"] = run_sound_checks; }

}  // namespace vesk::portable::sound_checks

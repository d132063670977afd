// The fixtures install their source into the front end only for the length of one advance, and
// take it out again even when the advance throws: a source or observer left behind would point
// into a fixture that no longer exists.

#include "diagnostics/checks/sampled_input.hpp"

#include "diagnostics/check_harness.hpp"
#include "frontend/view_menu_input.hpp"
#include "frontend/view_state.hpp"
#include "host/host_joystick.hpp"
#include "host/host_window.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::portable::sampled_input {

namespace {

// Serves as both the open and the write refusal for every text file of the mode, so any output
// failure reports this one message.
constexpr const char* kSampledUnavailable = "sampled frontend output unavailable";

// The joystick script of fixtures 3 and 4 (active low: right, nothing, nothing, down, nothing,
// shot, nothing) and the input word the front end must hold after each of the nine polls.
constexpr std::array<std::uint8_t, 7> kJoystickScript{0xF7, 0xFF, 0xFF, 0xFD, 0xFF, 0xDF, 0xFF};
// Entry p is the word after poll p. Entry 1 stays 8 although byte 1 is 0xFF: the Right from poll 0
// survives the poll after release and is cleared at poll 2. Entries 7 and 8 belong to the polls
// after the joystick is reported absent.
constexpr std::array<std::uint16_t, 9> kJoystickLatches{8, 8, 0, 2, 0, 32, 0, 0, 0};
// The keyboard groups a poll must request, in exactly this order; eight reads per poll, and any
// other group or a ninth group read throws.
constexpr std::array<std::uint32_t, 8> kGroupOrder{7, 9, 8, 5, 2, 0, 3, 6};

// What a run leaves in the game and the process that an observer must not change.
struct SampledRecord {
    shot::Snapshot shots;
    std::array<enemy::Entity, enemy::System::kSlots> enemies{};
    std::array<bullet::Entity, bullet::System::kSlots> bullets{};
    spark::System sparks;
    gather::System gathers;
    circle::System circles;
    item::Pool items;
    pointnum::System point_numbers;
    std::uint32_t random_state = 0;
    std::uint64_t random_steps = 0;
    std::uint32_t frame = 0;
    std::uint16_t player_word = 0;
    std::uint16_t tail_word = 0;
    randring::SharedRandomRing ring;
    // Polls answered during the run, so an observed and an unobserved run must also agree on how
    // often input was read.
    std::uint64_t polls = 0;

    // The defaulted comparison checks every member, so two runs are equal only if all pools,
    // words, the process generator, the ring and the poll count match.
    friend bool operator==(const SampledRecord&, const SampledRecord&) = default;
};

// Every read of game state goes through here, so a fixture that has left MAIN fails with a check
// message instead of dereferencing a null game.
const gameplay::State& sampled_game(const FrontEnd& front) {
    require_view(front.game != nullptr, "MAIN scene is not active");
    return *front.game;
}

// The word MAIN moved the player with in its last frame, and the word it read at the end of it.
std::uint16_t player_word(const FrontEnd& front) { return sampled_game(front).lifecycle_input; }
std::uint16_t tail_word(const FrontEnd& front) { return sampled_game(front).last_input; }

// Copies taken after a run finishes; the comparison in run_sampled_frontend_checks needs values,
// not references into a front end that is about to be destroyed.
SampledRecord sampled_record(const FrontEnd& front, std::uint64_t polls) {
    const gameplay::State& g = sampled_game(front);
    SampledRecord r;
    r.shots = g.shots.snapshot();
    r.enemies = g.enemies.entities;
    r.bullets = g.bullets.entities;
    r.sparks = g.sparks;
    r.gathers = g.gathers;
    r.circles = g.circles;
    r.items = g.items;
    r.point_numbers = g.point_numbers;
    r.random_state = front.application.random.state;
    r.random_steps = front.application.random.steps;
    r.frame = g.frame;
    r.player_word = g.lifecycle_input;
    r.tail_word = g.last_input;
    r.ring = g.ring;
    r.polls = polls;
    return r;
}

// A text file of the mode; every open and write checked.
struct SampledText {
    harness::CheckedWriter file;
    explicit SampledText(const std::filesystem::path& path) : file(path, kSampledUnavailable, kSampledUnavailable) {}
    // Each line is two checked writes, the text and then the newline, so a partial line still
    // fails with kSampledUnavailable.
    void line(const std::string& text) {
        file.write(text);
        file.write(std::string_view("\n"));
    }
};

// Writes a one-line result and closes the file explicitly before returning.
void sampled_result(const std::filesystem::path& path, const std::string& line) {
    SampledText out(path);
    out.line(line);
    out.file.close();
}

// A front end over the mode's assets that entered MAIN through the title and selection menus.
std::unique_ptr<FrontEnd> sampled_front(const TitleInputs& in, const MainAssets& assets, const char* not_in_main) {
    auto front = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets);
    front->enable_registration();
    for (int n = 0; n < 3; ++n) front->input(menu::Input::confirm);
    require_view(front->screen == 2 && front->game != nullptr, not_in_main);
    return front;
}

// The source and observer of one advance, removed on every exit.
class InstalledInput {
public:
    InstalledInput(FrontEnd& front, FrontEnd::InputSampler* sampler, pc98_input::ByteSource* source,
                   std::function<void(const pc98_input::Observation&)>* observer)
        : front_(front) {
        front_.input_sampler = sampler;
        front_.input_source = source;
        front_.input_observer = observer;
    }
    ~InstalledInput() {
        front_.input_sampler = nullptr;
        front_.input_source = nullptr;
        front_.input_observer = nullptr;
    }
    InstalledInput(const InstalledInput&) = delete;
    InstalledInput& operator=(const InstalledInput&) = delete;

private:
    FrontEnd& front_;
};

// Requires the operation and group callbacks, requires the joystick presence and byte callbacks to
// be both set or both empty, and requires that no sampler or source is still installed from an
// earlier advance.
void require_byte_source(const FrontEnd& front, const pc98_input::ByteSource& source) {
    require_view(source.operation && source.group &&
                     static_cast<bool>(source.joystick_present) == static_cast<bool>(source.joystick_byte) &&
                     front.input_sampler == nullptr && front.input_source == nullptr,
                 "invalid frontend byte source");
}

// Two lowercase digits per byte, high nibble first: 0x1F becomes "1f", so the ten groups give a
// 20-character field.
std::string sampled_hex(const std::array<std::uint8_t, 10>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A poll row of the joystick files.
std::string joystick_row(const pc98_input::Observation& o) {
    return std::string(o.operation != 0 ? "S" : "R") + " " + sampled_hex(o.sample.groups) + " " +
           std::to_string(o.sample.shift) + " " + (o.sample.joystick_present ? "1" : "0") + " " +
           std::to_string(o.sample.joystick) + " " + std::to_string(o.after.word) + " " +
           std::to_string(o.after.shift);
}

// --- 1. Sampled keyboard ---

struct SampledRun {
    SampledRecord record;
    std::uint64_t polls = 0;
};

// The observed run writes its window trace under dir/trace and polls.txt; the unobserved run gets
// an empty trace path and unobserved-polls.txt, so the two runs never share an output file.
SampledRun sampled_keyboard(const TitleInputs& in, const MainAssets& assets, const std::filesystem::path& dir,
                            bool observed) {
    host_window::Trace trace(observed ? dir / "trace" : std::filesystem::path(), true);
    SampledText polls_txt(dir / (observed ? "polls.txt" : "unobserved-polls.txt"));
    std::unique_ptr<FrontEnd> front = sampled_front(in, assets, "sampled frontend did not enter MAIN");

    // Counts every sampler answer; each poll line reads "index operation frame".
    std::uint64_t answered = 0;
    const auto log_poll = [&](pc98_input::Operation operation) {
        polls_txt.line(std::to_string(answered) + " " + std::to_string(operation) + " " +
                       std::to_string(sampled_game(*front).frame));
        ++answered;
    };

    std::uint64_t observations = 0;
    // Holds the previous observation's latch so each new observation must begin from exactly what
    // the last one left.
    std::optional<pc98_input::Snapshot> previous_after;
    // Reset by refresh at the start of each advance, so each poll's trace entry is timed from the
    // start of its refresh.
    std::int64_t poll_begin = host_window::now_ns();
    std::function<void(const pc98_input::Observation&)> observer = [&](const pc98_input::Observation& o) {
        require_view(!previous_after || o.before == *previous_after, "observer lost actual latch continuity");
        // The first three observations match the scripted refresh: the keypad sample latches
        // 0x200; the Shift-only sample has no group bits yet keeps 0x200; the cursor sample moves
        // the word from 0x200 to 0x04 with Shift 0.
        if (observations == 0) {
            require_view(o.after.word == 0x200 && o.sample.groups[8] == 0x10, "observer initial keypad sample");
        } else if (observations == 1) {
            bool any = false;
            for (const std::uint8_t g : o.sample.groups) any = any || g != 0;
            require_view(!any && o.after.word == 0x200, "observer must record retained high action after physical release");
        } else if (observations == 2) {
            require_view(o.before.word == 0x200 && o.after.word == 0x04 && o.after.shift == 0,
                         "observer tail reset must record both latch values");
        }
        previous_after = o.after;
        ++observations;
        // Logged after counting, so trace poll numbers start at 1.
        trace.input_poll(observations, poll_begin, host_window::now_ns(), o, true, front->window_snapshot());
    };

    std::uint64_t refreshes = 0;
    // One advance per call. The observer is installed only in the observed run; the window trace
    // entry is written after the source has been removed.
    const auto refresh = [&](FrontEnd::InputSampler& sampler) {
        ++refreshes;
        const std::int64_t begin = host_window::now_ns();
        poll_begin = begin;
        const std::uint16_t before = front->slowdown();
        require_view(front->input_sampler == nullptr && front->input_source == nullptr, "invalid frontend input source");
        {
            InstalledInput installed(*front, &sampler, nullptr, observed ? &observer : nullptr);
            front->advance(0, false, false);
        }
        if (observed) {
            const host_window::Snapshot snapshot = front->window_snapshot();
            const std::uint16_t after = front->slowdown();
            trace.refresh(refreshes, begin, host_window::now_ns(), begin + host_window::refresh_period_ns,
                          host_window::Input{}, true, before, after, snapshot);
        }
    };

    // First refresh: three scripted samples, keypad 9 with Shift, Shift alone, cursor Left.
    std::array<pc98_input::Sample, 3> script{};
    script[0].groups[8] = 0x10;
    script[0].shift = 1;
    script[1].shift = 1;
    script[2].groups[7] = 0x08;
    std::vector<std::uint32_t> frames_seen;
    // Operations must arrive as 0, 1, 0; a fourth poll or a different operation fails because n
    // indexes both order and script.
    FrontEnd::InputSampler scripted = [&](pc98_input::Operation operation) {
        static constexpr std::array<pc98_input::Operation, 3> order{0, 1, 0};
        const std::size_t n = frames_seen.size();
        require_view(n < order.size() && operation == order[n], "initial sampled frontend poll order");
        frames_seen.push_back(sampled_game(*front).frame);
        log_poll(operation);
        return script[n];
    };
    refresh(scripted);
    // All three polls saw frame 0 and the frame is 1 afterwards, so the tail poll precedes the
    // frame counter increment.
    require_view(frames_seen == std::vector<std::uint32_t>{0, 0, 0} && sampled_game(*front).frame == 1,
                 "tail sample must precede frame counter increment");
    require_view(player_word(*front) == 0x200 && tail_word(*front) == 0x04 && front->main_input == 0x04,
                 "frontend uses sampled player and tail words separately");
    require_view(sampled_game(*front).movement.motion.current == motion::Point{3096, 5096},
                 "sampled frontend keypad/Shift movement");

    // From here one sample answers every poll.
    pc98_input::Sample fixed;
    // fixed is captured by reference, so each later assignment to it changes what the next refresh
    // reads.
    FrontEnd::InputSampler steady = [&](pc98_input::Operation operation) {
        log_poll(operation);
        return fixed;
    };
    const std::int16_t x = sampled_game(*front).movement.motion.current.x;
    refresh(steady);
    // The player word is the previous tail (0x04) and the tail is the new empty sample, giving a
    // move of exactly 64 in x in one frame.
    require_view(player_word(*front) == 0x04 && tail_word(*front) == 0, "head OR preserves the previous actual tail sample");
    require_view(sampled_game(*front).movement.motion.current.x == x - 64,
                 "tail/head retention must reach the real frontend player");

    // Frame, process generator state and steps and ring bytes at pause entry; unchanged() compares
    // against all four.
    const std::uint32_t frame = sampled_game(*front).frame;
    const rng::Lcg32 random = front->application.random;
    const randring::SharedRandomRing ring = sampled_game(*front).ring;
    const auto unchanged = [&] {
        return sampled_game(*front).frame == frame && front->application.random.state == random.state &&
               front->application.random.steps == random.steps && sampled_game(*front).ring.bytes == ring.bytes;
    };
    fixed.groups[0] = 0x01;  // Esc
    refresh(steady);
    require_view(front->pause.has_value() && sampled_game(*front).frame == frame,
                 "sampled Cancel must own pause entry without a host cancel argument");
    fixed = pc98_input::Sample{};
    // Eight empty refreshes while paused must leave actors and random state untouched.
    for (int n = 0; n < 8; ++n) refresh(steady);
    require_view(front->pause.has_value() && unchanged(), "sampled pause changed actors or RNG");
    fixed.groups[5] = 0x02;  // Z
    for (int n = 0; n < 4; ++n) refresh(steady);
    require_view(front->pause.has_value(), "sampled pause skipped final release");
    fixed = pc98_input::Sample{};
    // Stops as soon as the pause closes, at most four refreshes; the interrupted frame then runs
    // exactly once, giving frame + 1.
    for (int n = 0; n < 4 && front->pause.has_value(); ++n) refresh(steady);
    require_view(!front->pause.has_value() && sampled_game(*front).frame == frame + 1,
                 "sampled pause must resume its original frame once");
    require_view(player_word(*front) == 0 && front->main_input == 0, "sampled pause result must reach MAIN and its tail");

    if (observed) {
        // Every sampler answer must have reached the observer once.
        require_view(observations == answered, "observer omitted a real frontend sample");
        trace.finish(front->window_snapshot());
    }
    polls_txt.file.close();
    return SampledRun{sampled_record(*front, answered), answered};
}

// --- 2. Elapsed keyboard ---

void elapsed_keyboard(const TitleInputs& in, const MainAssets& assets, const std::filesystem::path& dir) {
    // Z is pressed at time 0, before the front end exists, so the first poll already finds it
    // held.
    host_window::Keyboard keyboard(0, host_window::Keyboard::available_cpu);
    keyboard.key(host_window::HostKey::z, true, 0);
    std::unique_ptr<FrontEnd> front = sampled_front(in, assets, "elapsed keyboard frontend did not enter MAIN");

    std::uint64_t operations = 0;  // operations begun; the current one is operations - 1
    std::int64_t base = 0;
    std::uint64_t reads = 0;        // clock reads of the current operation
    std::uint64_t clock_reads = 0;  // all clock reads
    // Within a poll the time is constant, except while the poll with index 2 is current
    // (operations == 3): each read then adds 100'000, so its nine reads span 500'600'000 to
    // 501'400'000.
    const auto clock = [&]() -> std::int64_t {
        const std::int64_t t = base + (operations == 3 ? 100'000 * static_cast<std::int64_t>(reads) : 0);
        ++reads;
        ++clock_reads;
        return t;
    };
    const auto sink = [&](pc98_input::Operation) {
        const std::uint64_t n = operations++;
        // Poll bases: indices 0 and 1 at 600'000, 2 at 500'600'000, 3 and 4 at 501'500'000, 5 and
        // later at 503'000'000; the focus loss at 502'000'000 falls between polls 4 and 5.
        base = n < 2 ? 600'000 : n == 2 ? 500'600'000 : n < 5 ? 501'500'000 : 503'000'000;
        reads = 0;
    };
    pc98_input::ByteSource source = keyboard.elapsed_source(clock, sink);

    std::vector<std::uint16_t> latches;
    std::function<void(const pc98_input::Observation&)> observer = [&](const pc98_input::Observation& o) {
        // Nine clock reads per poll (eight bytes, then Shift); with nine polls this gives the 81
        // reads required at the end.
        require_view(reads == 9, "live frontend must consume eight bytes then Shift");
        // In poll index 2 the group-5 byte read during the poll is 0 while the device already
        // holds 0x02 when the observer runs, and the latched word for that poll is 0.
        if (latches.size() == 2) {
            require_view(o.sample.groups[5] == 0 && keyboard.device().key_state[5] == 0x02,
                         "tail must retain its actual Shot read across a later make");
        }
        latches.push_back(o.after.word);
    };

    const auto refresh = [&] {
        require_byte_source(*front, source);
        {
            InstalledInput installed(*front, nullptr, &source, &observer);
            front->advance(0, false, false);
        }
        // Called only for its check that MAIN is still active after the advance.
        sampled_game(*front);
    };
    refresh();
    require_view(player_word(*front) == 0x20 && tail_word(*front) == 0, "elapsed keyboard player/tail distinction");
    refresh();
    require_view(player_word(*front) == 0x20 && tail_word(*front) == 0x20, "elapsed keyboard later make");
    keyboard.focus(false, 502'000'000);
    refresh();
    require_view(player_word(*front) == 0x20 && tail_word(*front) == 0,
                 "focus release must preserve Sense until the game resets");
    refresh();
    require_view(player_word(*front) == 0 && front->main_input == 0,
                 "focus release must reach the next actual player update");
    require_view(latches == std::vector<std::uint16_t>{32, 32, 0, 32, 32, 32, 0, 0, 0} && clock_reads == 81,
                 "complete elapsed frontend poll witness");
    // operations equals the nine polls at this point.
    sampled_result(dir / "elapsed-result.txt", "elapsed_frontend=pass frames=4 polls=" + std::to_string(operations) +
                                                   " scalar_and_shift_reads=" + std::to_string(clock_reads) +
                                                   " final_matrix_shortcut_rejected=1 focus_release=1");
}

// --- 3. Joystick byte source ---

SampledRecord joystick_source(const TitleInputs& in, const MainAssets& assets, const std::filesystem::path& dir,
                              bool observed) {
    std::unique_ptr<FrontEnd> front = sampled_front(in, assets, "live joystick frontend did not enter MAIN");
    std::unique_ptr<SampledText> rows;
    if (observed) rows = std::make_unique<SampledText>(dir / "joystick-polls.txt");

    std::uint32_t polls = 0;  // polls begun; the current one is polls - 1
    std::uint32_t reads = 0;  // reads of the current poll
    std::uint32_t enable_reads = 0, pin_reads = 0;
    // True for poll indices 0 through 6. Before the first poll, polls - 1 wraps to the largest
    // unsigned value, so present() is false.
    const auto present = [&] { return polls - 1 < 7; };
    // Each poll must read in order: operation, eight groups in kGroupOrder, Shift as read 9,
    // enable as read 10, and the pin byte as read 11 only while present; out-of-order reads throw.
    pc98_input::ByteSource source{
        [&](pc98_input::Operation) {
            if (polls >= 9) throw std::runtime_error("unexpected live joystick poll");
            ++polls;
            reads = 0;
        },
        [&](std::uint32_t group) -> std::uint8_t {
            if (reads >= kGroupOrder.size() || kGroupOrder[reads] != group) {
                throw std::runtime_error("live joystick keyboard byte order");
            }
            ++reads;
            return 0;
        },
        [&] {
            if (++reads != 9) throw std::runtime_error("Shift must precede the joystick transaction");
            return false;
        },
        [&] {
            if (++reads != 10) throw std::runtime_error("joystick enable query order");
            ++enable_reads;
            return present();
        },
        [&]() -> std::uint8_t {
            if (++reads != 11 || !present()) throw std::runtime_error("disabled joystick performed a bus transaction");
            ++pin_reads;
            return kJoystickScript[polls - 1];
        }};

    std::vector<std::uint16_t> latches;
    std::function<void(const pc98_input::Observation&)> observer = [&](const pc98_input::Observation& o) {
        const std::uint32_t p = polls - 1;
        // The observer runs after the whole poll: 11 reads with the joystick, 10 without.
        require_view(reads == (present() ? 11u : 10u), "joystick observer poll boundary");
        bool keys = o.sample.shift != 0;
        for (const std::uint8_t g : o.sample.groups) keys = keys || g != 0;
        require_view(!keys && o.sample.joystick_present == present() &&
                         o.sample.joystick == (present() ? kJoystickScript[p] : 0xFF),
                     "joystick physical observation");
        require_view(o.after.word == kJoystickLatches[p], "joystick actual frontend latch");
        latches.push_back(o.after.word);
        // rows exists here because this observer is installed only in the observed run.
        rows->line(joystick_row(o));
    };

    const auto refresh = [&] {
        require_byte_source(*front, source);
        {
            InstalledInput installed(*front, nullptr, &source, observed ? &observer : nullptr);
            front->advance(0, false, false);
        }
        sampled_game(*front);
    };
    refresh();
    require_view(player_word(*front) == 8 && tail_word(*front) == 0,
                 "live joystick Right must survive release until the tail Reset");
    require_view(sampled_game(*front).movement.motion.current == motion::Point{3136, 5120},
                 "live joystick Right player movement");
    const std::int16_t y = sampled_game(*front).movement.motion.current.y;
    refresh();
    require_view(player_word(*front) == 2 && sampled_game(*front).movement.motion.current.y == y + 64,
                 "live joystick Down player movement");
    refresh();
    require_view(player_word(*front) == 32, "live joystick Shot reaches MAIN");
    refresh();
    require_view(player_word(*front) == 0 && front->main_input == 0, "disabled live joystick leaves no pending game action");
    // Four refreshes use nine polls in all; the pin is read only for the seven polls with the
    // joystick present, while enable is queried on all nine.
    require_view(polls == 9 && enable_reads == 9 && pin_reads == 7 &&
                     (!observed || latches == std::vector<std::uint16_t>(kJoystickLatches.begin(), kJoystickLatches.end())),
                 "complete live joystick read witness");
    if (rows) rows->file.close();
    return sampled_record(*front, polls);
}

// --- 4. Host controller ---

// A controller whose every read answers its current index and byte.
class ScriptedController final : public host_joystick::Device {
public:
    // Returns whatever index and byte the fixture last set, counting each call.
    host_joystick::Reading read() override {
        ++reads;
        return host_joystick::Reading{index, byte};
    }
    std::int64_t index = 31;
    std::uint8_t byte = 0xFF;
    std::uint32_t reads = 0;
};

SampledRecord host_controller(const TitleInputs& in, const MainAssets& assets, const std::filesystem::path& dir,
                              bool observed) {
    auto owned = std::make_unique<ScriptedController>();
    // The reference is taken before ownership moves into the Joystick, so the fixture can keep
    // scripting the device.
    ScriptedController& controller = *owned;
    host_joystick::Joystick joystick(std::move(owned));

    auto front = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets);
    front->enable_registration();
    joystick.update(true);
    // Each menu confirm is a 0xDF byte followed by 0xFF; three of them must reach MAIN without the
    // menu reporting an exit.
    for (int n = 0; n < 3; ++n) {
        controller.byte = 0xDF;
        joystick.update(true);
        require_view(!joystick_menu(*front, joystick), "controller menu unexpectedly exited");
        controller.byte = 0xFF;
        joystick.update(true);
    }
    require_view(front->screen == 2 && front->game != nullptr, "host controller did not enter MAIN through menus");

    std::unique_ptr<SampledText> rows;
    if (observed) rows = std::make_unique<SampledText>(dir / "host-joystick-polls.txt");
    // Cleared so only reads made while in MAIN are counted; eight are expected.
    controller.reads = 0;
    std::uint32_t polls = 0;
    // Poll p scripts the controller before the read: p < 7 answers index 31 with the script byte,
    // later polls answer index -1 and 0xFF. The keyboard parts report no keys; the joystick parts
    // are left empty for joystick.source to supply.
    pc98_input::ByteSource keys{
        [&](pc98_input::Operation) {
            if (polls >= 9) throw std::runtime_error("unexpected host controller poll");
            const std::uint32_t p = polls++;
            controller.index = p < 7 ? 31 : -1;
            controller.byte = p < 7 ? kJoystickScript[p] : 0xFF;
        },
        [](std::uint32_t) -> std::uint8_t { return 0; }, [] { return false; }, {}, {}};
    pc98_input::ByteSource source = joystick.source(keys, [] { return true; });

    std::uint32_t observations = 0;
    std::function<void(const pc98_input::Observation&)> observer = [&](const pc98_input::Observation& o) {
        const std::uint32_t p = observations++;
        // The joystick is still reported present on poll 7 with 0xFF, one poll after the device
        // first answers index -1, and absent only from poll 8.
        require_view(p + 1 == polls && o.after.word == kJoystickLatches[p], "host controller actual latch");
        require_view(o.sample.joystick_present == (p < 8) && o.sample.joystick == (p < 7 ? kJoystickScript[p] : 0xFF),
                     "host unplug transaction boundary");
        rows->line(joystick_row(o));
    };

    const auto refresh = [&] {
        require_byte_source(*front, source);
        const std::uint8_t buttons = joystick.held;
        // Keeps bits 0x2F and moves bit 0x10 up by seven to 0x800: held 0x30 gives 0x820, which is
        // passed as the host word of the advance.
        const auto host = static_cast<std::uint16_t>((buttons & 0x2F) | ((buttons & 0x10) << 7));
        {
            InstalledInput installed(*front, nullptr, &source, observed ? &observer : nullptr);
            front->advance(host, false, false);
        }
        sampled_game(*front);
    };
    refresh();
    require_view(player_word(*front) == 8, "host controller Right did not reach player");
    require_view(sampled_game(*front).movement.motion.current == motion::Point{3136, 5120},
                 "host controller Right movement");
    const std::int16_t y = sampled_game(*front).movement.motion.current.y;
    refresh();
    require_view(player_word(*front) == 2 && sampled_game(*front).movement.motion.current.y == y + 64,
                 "host controller Down movement");
    refresh();
    require_view(player_word(*front) == 32, "host controller Shot did not reach MAIN");
    refresh();
    require_view(player_word(*front) == 0 && front->main_input == 0, "unplugged host controller retained action");
    require_view(polls == 9 && controller.reads == 8 && (!observed || observations == 9),
                 "host controller complete read extent");
    if (rows) rows->file.close();
    return sampled_record(*front, polls);
}

}  // namespace

void run_sampled_frontend_checks(const TitleInputs& inputs, const MainAssets& assets,
                                 const std::filesystem::path& dir) {
    constexpr const char* fresh = "sampled frontend checks need fresh muted outputs";
    // Refuses before anything is written unless the run is muted and the directory passes the
    // fresh-directory check.
    require_view(assets.muted, fresh);
    harness::prepare_check_directory(dir, fresh);
    // Every fixture saves into dir/save through this copy; the caller's assets are not changed.
    MainAssets copy = assets;
    copy.save_dir = dir / "save";
    std::filesystem::create_directories(dir / "save");

    // Unobserved first, then observed; they write differently named poll files, so both runs share
    // only the save directory.
    const SampledRun unobserved = sampled_keyboard(inputs, copy, dir, false);
    const SampledRun observed = sampled_keyboard(inputs, copy, dir, true);
    require_view(unobserved.record == observed.record && unobserved.polls == observed.polls,
                 "read-only input observer changed complete pools,frame, input or RNG");
    sampled_result(dir / "result.txt",
                   "sampled_frontend=pass polls=" + std::to_string(observed.polls) + " frames=3 observer_equal=1");

    elapsed_keyboard(inputs, copy, dir);

    // Both runs are built in full before the records are compared.
    require_view(joystick_source(inputs, copy, dir, false) == joystick_source(inputs, copy, dir, true),
                 "joystick observer changed complete pools/frame/RNG");
    sampled_result(dir / "joystick-result.txt",
                   "joystick_frontend=pass frames=4 polls=9 enable_reads=9 pin_reads=7 observer_equal=1");

    require_view(host_controller(inputs, copy, dir, false) == host_controller(inputs, copy, dir, true),
                 "host controller observer changed pools/frame/RNG");
    sampled_result(dir / "host-joystick-result.txt",
                   "host_joystick_frontend=pass menu_confirms=3 frames=4 polls=9 pin_reads=8 observer_equal=1");
}

void register_sampled_input(TitleModes& modes) {
    // Adapts the TitleRun signature of the mode table to the function's arguments.
    modes["--sampled-input-checks"] = [](const TitleRun& run, const std::filesystem::path& dir) {
        run_sampled_frontend_checks(run.inputs, run.assets, dir);
    };
}

}  // namespace vesk::portable::sampled_input

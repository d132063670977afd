// --bomb-checks: the bomb variant of the finite stage, once per character, bomb route and
// repaint flag. A bomb lasts 227 game frames and costs one bomb from stock; a bomb pressed while
// the miss countdown is above 32 cancels the miss, one pressed at 32 is refused and the miss
// stands; repainting during a bomb changes neither the picture, the captured bomb drawing, the
// random state nor the player. Every bomb frame is one "frames.txt" line; at fixed bomb timers
// the drawing is captured to the real standard output with one "snapshots.txt" line.
//
// Fixtures: character c (0, 1), route p (0 ordinary bomb on refresh 32, 1 deathbomb, 2 late bomb
// after the refused one), paint (the repaint flag of every refresh): c0-p0-paint0 .. c1-p2-paint1.

#include "diagnostics/checks/check_streams.hpp"
#include "diagnostics/checks/flow_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/finite_stage.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace vesk::portable::flow_checks {

namespace {

namespace fsys = std::filesystem;

// The same open and write texts serve the trace, frames.txt and snapshots.txt, so any journal
// failure reads the same.
constexpr const char* kBombJournalOpen = "Bomb journal cannot open";
constexpr const char* kBombJournalWrite = "Bomb journal write failed";
// An upper bound on refreshes per fixture; a fixture whose bomb never reaches timer 226 runs out
// here and then fails the final requirement with steps below 227.
constexpr int kBombRefreshes = 650;
// Bomb timers at which snapshot() runs; a timer missing from this list gets a frames.txt line but
// no capture.
constexpr std::array<std::uint8_t, 21> kSnapshotTimers = {0,  1,  7,  31,  32,  47,  48,  49,  50,  80, 81,
                                                           84, 119, 120, 160, 175, 176, 177, 178, 225, 226};

// Low byte first: −2 (0xFFFE) is written as FE FF.
void put16(Bytes& out, std::int16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
}

// 48 six-byte records: x, y (little-endian), angle, speed.
Bytes effect_bytes(const bomb::Effect& effect) {
    Bytes out;
    // Room for 48 records of 6 bytes; the loop itself writes one record for each element of
    // effect.stars.
    out.reserve(48 * 6);
    for (const bomb::Star& star : effect.stars) {
        put16(out, star.x);
        put16(out, star.y);
        out.push_back(star.angle);
        out.push_back(star.speed);
    }
    return out;
}

// 16 ten-byte records: state, age, centre x, centre y, radius, step.
Bytes circle_bytes(const circle::System& circles) {
    Bytes out;
    // Ten bytes per circle: two single bytes and four 16-bit values.
    out.reserve(16 * 10);
    for (const circle::Circle& c : circles.circles) {
        out.push_back(c.state);
        out.push_back(c.age);
        put16(out, c.centre.x);
        put16(out, c.centre.y);
        put16(out, c.radius);
        put16(out, c.step);
    }
    return out;
}

// What the bomb observer saw at its last call.
struct BombRecord {
    player::LifeState life;
    std::uint16_t ring_position = 0;
    std::uint16_t frame = 0;
    Bytes ring;
    Bytes effect;
    Bytes circles;
};

// References shared by every fixture of one mode run; the writers, the script and the run must
// outlive all fixtures.
struct BombRun {
    const TitleRun& run;
    std::ostream& real;
    harness::CheckedWriter& frames;
    harness::CheckedWriter& snapshots;
    const Bytes& script;
};

class BombFixture {
public:
    // Any nonzero paint value sets the repaint flag, and the fixture name follows the pattern
    // c1-p2-paint0.
    BombFixture(BombRun& mode, unsigned c, unsigned p, unsigned paint) : mode_(mode), c_(c), p_(p), paint_(paint != 0) {
        name_ = "c" + std::to_string(c) + "-p" + std::to_string(p) + "-paint" + std::to_string(paint);
        assets_ = mode.run.assets;
        // Each fixture's assets carry the bomb script as the stage-0 script, so all of them play
        // the same finite stage.
        assets_.stage0_std = mode.script;
    }

    void run() {
        const TitleInputs& in = mode_.run.inputs;
        front_ = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets_);
        FrontEnd& f = *front_;
        f.input(menu::Input::confirm);
        // Character 1 differs from character 0 only by one Right between the first two confirms.
        if (c_ == 1) f.input(menu::Input::right);
        f.input(menu::Input::confirm);
        f.input(menu::Input::confirm);
        require_view(f.sprites != nullptr, "Bomb capture needs MAIN assets");
        // Capture must be on before the bomb starts, or snapshot() would read an empty
        // BombCapture.
        f.sprites->capture_enabled = true;
        gameplay::State& game = state();
        // The bomb stock is read before play so the end check can prove that exactly one bomb was
        // spent.
        const unsigned start_bombs = f.application.start_bombs;
        // The hook captures this and writes record_. front_ is declared last, so it is destroyed
        // first and the game holding the hook never outlives the fixture, even when a requirement
        // throws.
        game.bomb_hook = [this](const player::LifeState& life, const randring::SharedRandomRing& ring,
                                const bomb::Effect& effect, const circle::System& circles, std::uint16_t frame) {
            record_ = {life, ring.position, frame, Bytes(ring.bytes.begin(), ring.bytes.end()), effect_bytes(effect),
                       circle_bytes(circles)};
        };

        unsigned steps = 0;
        bool armed = false;
        bool seen = false;
        for (int j = 0; j < kBombRefreshes; ++j) {
            const player::LifeState& life = state().lifecycle.life;
            std::uint16_t word = 0;
            // Route 0 presses bomb only on refresh 32. Route 1 presses on every refresh while the
            // miss countdown is above 32, which is a deathbomb.
            if (p_ == 0) {
                word = j == 32 ? harness::kHostBomb : 0;
            } else if (p_ == 1) {
                word = life.miss_timer > 32 ? harness::kHostBomb : 0;
            } else if (life.miss_timer == 32) {
                armed = true;
                word = harness::kHostBomb;
            } else if (life.miss_timer == 0 && armed && !seen) {
                word = harness::kHostBomb;
            }
            if (seen) {
                // A held bomb key must not start a second bomb; Right moves the player meanwhile.
                const std::uint8_t timer = state().bomb_view.bomb_frame;
                // Up to timer 169 the key is held, and Right is added for timers 61 to 99; after
                // that the word from the route above is used.
                if (timer <= 169) word = timer >= 61 && timer <= 99 ? harness::kHostBomb | harness::kHostRight
                                                                    : harness::kHostBomb;
            }
            f.advance(word, false, paint_);
            const gameplay::State& g = state();
            // A countdown of 31 means the refresh with the press at 32 has passed, so a started
            // bomb or a spent bomb here would mean the refused press was taken.
            if (p_ == 2 && g.lifecycle.life.miss_timer == 31) {
                require_view(g.lifecycle.life.bombing == 0 && g.lifecycle.life.bombs_used == 0,
                             "late deathbomb escaped the32 boundary");
            }
            // Only refreshes during a bomb count toward steps and produce lines.
            if (!g.bomb_view.bombing) continue;
            ++steps;
            frame_line();
            const std::uint8_t timer = g.bomb_view.bomb_frame;
            if (std::find(kSnapshotTimers.begin(), kSnapshotTimers.end(), timer) != kSnapshotTimers.end()) snapshot();
            seen = true;
            // Timers 0 through 226 are 227 frames, which matches the steps == 227 requirement
            // below.
            if (timer == 226) break;
        }

        const gameplay::State& g = state();
        const player::LifeState& life = g.lifecycle.life;
        // All three routes must end with one bomb used, the stock one lower than at the start, and
        // one miss only on the late route, where the refused press let the miss stand.
        require_view(steps == 227 && seen && life.bombing == 0 && life.bomb_frame == 227 && life.bombs_used == 1 &&
                         g.score_state.bombs + 1u == start_bombs && life.misses == (p_ == 2 ? 1 : 0) && life.tone == 100 &&
                         life.scrolling != 0,
                     "ordinary Bomb/deathbomb/late-Bomb route did not complete");
        // std::cout is the trace file here, because TraceRedirect holds it for the whole mode.
        std::cout << name_ << " steps=" << steps << " misses=" << unsigned{life.misses} << " rng=" << g.ring.position
                  << " muted=1\n";
        std::cout.flush();
        require_view(std::cout.good(), kBombJournalWrite);
        // Each fixture frees its front end before the next fixture is built.
        front_.reset();
    }

private:
    // Every state access goes through this check, so leaving MAIN throws instead of dereferencing
    // a null game.
    gameplay::State& state() const {
        require_view(front_->game != nullptr, "MAIN scene is not active");
        return *front_->game;
    }

    void frame_line() {
        const gameplay::State& g = state();
        std::ostringstream line;
        // Fields in order: name, character, bomb timer, the hook's frame, the view line, the
        // hook's ring position and the shot-type flag; then the life record as the hook saw it and
        // as it is now.
        line << name_ << ' ' << c_ << ' ' << unsigned{g.bomb_view.bomb_frame} << ' ' << record_.frame << ' '
             << g.bomb_view.line << ' ' << record_.ring_position << ' ' << (g.bomb_view.shot_type_flag ? 1 : 0);
        check_streams::put_life(line, record_.life);
        check_streams::put_life(line, g.lifecycle.life);
        // The current ring position comes next, then the hook's ring, effect and circles in hex,
        // then the current effect and circles in hex for comparison.
        line << ' ' << g.ring.position << ' ' << check_streams::hex(record_.ring) << ' '
             << check_streams::hex(record_.effect) << ' ' << check_streams::hex(record_.circles) << ' '
             << check_streams::hex(effect_bytes(g.bomb)) << ' ' << check_streams::hex(circle_bytes(g.circles)) << '\n';
        mode_.frames.write(line.str());
    }

    // Two repaints around the capture: neither may change the picture, the capture, the random
    // state or the player.
    void snapshot() {
        FrontEnd& f = *front_;
        const MainSprites& sprites = *f.sprites;
        // Ring position, process random state and life are saved before any repaint, so the check
        // below covers both repaints.
        const std::uint16_t ring = state().ring.position;
        const rng::Lcg32 process = f.application.random;
        const player::LifeState life = state().lifecycle.life;
        f.repaint();
        const std::vector<std::uint32_t> pixels = f.frame.pixels;
        const BombCapture capture = sprites.capture;
        const std::array<std::uint8_t, 48> palette = sprites.capture_palette;
        const std::uint64_t tag = sprites.capture_tag;
        // A second repaint must reproduce the first one's pixels, capture, palette and tag
        // exactly.
        f.repaint();
        const gameplay::State& g = state();
        require_view(pixels == f.frame.pixels && capture.before == sprites.capture.before &&
                         capture.after == sprites.capture.after && capture.retained == sprites.capture.retained &&
                         capture.rgb == sprites.capture.rgb && palette == sprites.capture_palette &&
                         tag == sprites.capture_tag && g.ring.position == ring && f.application.random == process &&
                         g.lifecycle.life == life,
                     "Bomb repaint changed state/RNG/display");
        std::ostringstream line;
        // The 64-bit tag is written as its low 32 bits and then its high 32 bits, each in decimal.
        line << name_ << ' ' << unsigned{g.bomb_view.bomb_frame} << ' ' << (tag & 0xFFFFFFFFu) << ' ' << (tag >> 32);
        for (const std::uint8_t b : palette) line << ' ' << unsigned{b};
        line << '\n';
        mode_.snapshots.write(line.str());
        // The parts go to the real standard output in a fixed order: before, after, retained, then
        // rgb.
        check_streams::write_capture(mode_.real, {&capture.before, &capture.after, &capture.retained, &capture.rgb},
                                     "Bomb capture output failed");
    }

    BombRun& mode_;
    unsigned c_;
    unsigned p_;
    bool paint_;
    std::string name_;
    MainAssets assets_;
    BombRecord record_;
    std::unique_ptr<FrontEnd> front_;
};

}  // namespace

void run_bomb_checks(const TitleRun& run, const std::filesystem::path& path) {
    const fsys::path dir(path);
    // Both conditions are checked before anything is created, so a refused run leaves the disk
    // untouched.
    require_view(check_streams::path_absent(dir) && run.assets.muted, "use fresh muted Bomb controls");
    fsys::create_directories(dir);

    // The trace is built before the writers, so it is destroyed after them and std::cout is
    // restored last.
    check_streams::TraceRedirect trace(dir / "trace.txt", kBombJournalOpen);
    harness::CheckedWriter frames(dir / "frames.txt", kBombJournalOpen, kBombJournalWrite);
    harness::CheckedWriter snapshots(dir / "snapshots.txt", kBombJournalOpen, kBombJournalWrite);

    const Bytes script = finite_stage::bomb_script();
    // The script every fixture plays is also written into the check directory.
    finite_stage::write_finite_script(dir, script);
    BombRun mode{run, trace.real(), frames, snapshots, script};
    // 2 × 3 × 2 = 12 fixtures, with paint varying fastest, then route, then character.
    for (unsigned c = 0; c < 2; ++c) {
        for (unsigned p = 0; p < 3; ++p) {
            for (unsigned paint = 0; paint < 2; ++paint) BombFixture(mode, c, p, paint).run();
        }
    }
    frames.close();
    snapshots.close();
    // Runs after both journals are closed and fails if std::cout or the trace file went bad at any
    // point.
    trace.finish(kBombJournalWrite);
}

}  // namespace vesk::portable::flow_checks

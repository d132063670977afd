/*
 * Records the plan files for the ordinary trace by playing the game from the title menu with an
 * automatic pilot. Play owns a temporary save directory holding a six-life configuration, plus a
 * FrontEnd, and runs one update at a time. record_trace_plans bisects the update from which stage
 * 1's boss may be shot, so that the departure falls in the short tail after the recorded updates.
 * It then replays with that value, carries the same play through stage 2 and a span of stage 3,
 * and turns inputs, display times and cues into text.
 */
#include "support/trace_recorder.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/route_advice.hpp"
#include "diagnostics/traces/ordinary_trace.hpp"
#include "diagnostics/traces/trace_plans.hpp"
#include "main/player_motion.hpp"
#include "save/configuration.hpp"
#include "support/front_end_fixture.hpp"
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vesk::test {

namespace vp = vesk::portable;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRecorderWait = 37;               // idle title refreshes before the menu inputs
// This is the most tail advances tried, after stage 1's recorded updates, while waiting for the
// departure.
constexpr std::uint32_t kRecorderTailLimit = 16;
// This is the most ticks one update may take before update() reports it as blocked.
constexpr std::uint32_t kRecorderTickLimit = 9'999;

// The display time of update k: one period each, with a jitter of at most a microsecond.
std::uint64_t recorded_display_time(std::uint32_t k) {
    // The jitter runs from -1000 to +1000 ns. For k = 1, 7919 % 2001 = 1916, so the jitter is +916
    // ns.
    const auto jitter = static_cast<std::int64_t>((std::uint64_t{k} * 7'919) % 2'001) - 1'000;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(k * vp::refresh_period_ns) + jitter);
}

std::uint32_t recorder_distance(vp::motion::Point a, vp::motion::Point b) {
    // Manhattan distance.
    return static_cast<std::uint32_t>(std::abs(a.x - b.x) + std::abs(a.y - b.y));
}

// The host word that steers the player into the nearest bullet, else the nearest enemy.
std::uint16_t seek_threat(const vp::gameplay::State& g) {
    const vp::motion::Point me = g.movement.motion.current;
    std::optional<vp::motion::Point> target;
    std::uint32_t best = UINT32_MAX;
    for (const auto& b : g.bullets.entities) {
        // Only entries in state 1 count, and the strict "less than best" keeps the first of
        // equally near ones.
        if (b.state != 1 || recorder_distance(b.motion.current, me) >= best) continue;
        best = recorder_distance(b.motion.current, me);
        target = b.motion.current;
    }
    // Enemies are searched only when no bullet qualified, so best is still UINT32_MAX here.
    if (!target) {
        for (const auto& e : g.enemies.entities) {
            if (e.state != 1 || recorder_distance(e.motion.current, me) >= best) continue;
            best = recorder_distance(e.motion.current, me);
            target = e.motion.current;
        }
    }
    if (!target) return 0;
    std::uint16_t host = 0;
    // Each axis has a 32-unit dead zone: a target within 32 on an axis sets no bit for it, and a
    // target within 32 on both axes gives 0.
    if (target->x < me.x - 32) host |= vp::harness::kHostLeft;
    if (target->x > me.x + 32) host |= vp::harness::kHostRight;
    if (target->y < me.y - 32) host |= vp::harness::kHostUp;
    if (target->y > me.y + 32) host |= vp::harness::kHostDown;
    return host;
}

struct Planned {
    std::uint16_t input = 0;
    bool shift = false;
};

// One play of the game from the title menu, driven as the trace drives it.
class Play {
public:
    Play(const vp::MainAssets& base, std::uint32_t shot_from) : shot_from_(shot_from) {
        // The copy gets its own save directory, so each Play starts from the same PAVO.CFG and
        // leaves the caller's assets untouched.
        assets_ = base;
        assets_.save_dir = dir_.path().string();
        write_bytes(dir_.path() / "PAVO.CFG", [] {
            const std::string cfg = recorded_configuration();
            return vp::Bytes(cfg.begin(), cfg.end());
        }());
        // front_ keeps the address of assets_. Because dir_ and assets_ are declared before
        // front_, they outlive it when a Play is destroyed.
        front_ = front_end(&assets_);
        front_->observe_text_time(0);
        vp::ordinary_trace::start_recorded_game(*front_, kRecorderWait, false, false, true, true, true);
    }

    vp::FrontEnd& front() { return *front_; }
    vp::gameplay::State& game() {
        if (!front_->game)
            throw std::runtime_error("trace recording: MAIN ended at update " + std::to_string(last_u_) + " screen " +
                                     std::to_string(front_->screen));
        return *front_->game;
    }

    // The pilot's input for the next update of stage 1 (`boss_mask`) or a later stage.
    Planned pilot(std::uint32_t k, bool stage1) {
        const vp::gameplay::State& g = game();
        // Before any game over, the stage-1 boss fight steers the player toward threats. Once
        // gameover_seen_ is set, the pilot switches to route advice.
        if (!gameover_seen_ && stage1 && g.boss_active() != 0) return {vp::player::input_from_host_actions(seek_threat(g)), false};
        const std::uint32_t advice = vp::route_advice::observe(g);
        // The low 16 bits of the advice are the host word. The slow flag lies in the other bits
        // and is read only in stage 1.
        auto host = static_cast<std::uint16_t>(advice & 0xFFFF);
        // Before shot_from_, shot and bomb are masked out while the boss is active, which delays
        // the end of the fight.
        if (stage1 && g.boss_active() != 0 && k < shot_from_) host &= static_cast<std::uint16_t>(~(vp::harness::kHostShot | vp::harness::kHostBomb));
        return {vp::player::input_from_host_actions(host), stage1 && (advice & vp::route_advice::advice_slow) != 0};
    }

    // The ticks of one update (index u) as the trace runs them; the cue kinds met, in order.
    std::vector<std::string> update(std::uint32_t u, Planned planned) {
        const std::uint16_t translated = vp::ordinary_trace::host_word(planned.input);
        std::vector<std::string> cues;
        last_u_ = u;
        // An update ends when the game's frame counter reaches u + 1; several ticks may pass
        // first, as during dialogue or a continue screen.
        for (std::uint32_t t = 0; game().frame != u + 1; ++t) {
            // Leaving the game screen or pausing would stop the frame counter, so these cases and
            // a runaway tick count throw instead of looping.
            if (t > kRecorderTickLimit || front_->screen != 2 || front_->pause)
                throw std::runtime_error("trace recording: update " + std::to_string(u) + " blocked");
            const bool gameover_before = game().gameover != nullptr;
            const bool dialog_before = front_->dialog != nullptr;
            front_->advance(vp::ordinary_trace::tick_word(*front_, translated, t), planned.shift, false);
            const bool gameover_after = game().gameover != nullptr;
            // Only the tick where a game over appears is counted, not every tick it stays.
            if (gameover_after && !gameover_before) ++gameovers;
            if (gameover_after) gameover_seen_ = true;
            if (gameover_before || gameover_after || dialog_before || front_->dialog) {
                const std::string kind = gameover_before || gameover_after ? "continue" : "dialogue";
                // Consecutive repeats are collapsed, so a dialogue spanning ten ticks adds one
                // "dialogue".
                if (cues.empty() || cues.back() != kind) cues.push_back(kind);
            }
        }
        return cues;
    }

    std::uint32_t gameovers = 0;

private:
    TempDir dir_;
    vp::MainAssets assets_;
    std::unique_ptr<vp::FrontEnd> front_;
    std::uint32_t shot_from_ = 0;
    bool gameover_seen_ = false;
    std::uint32_t last_u_ = 0;
};

// Stage 1 with the boss shot at from `shot_from`: the plan's entries and the tail advances to the
// departure (0: no departure within the tail; UINT32_MAX: a departure before the tail).
struct Stage1 {
    std::vector<Planned> entries;
    std::uint32_t tail = 0;
    std::uint32_t gameovers = 0;
};

Stage1 play_stage1(Play& play) {
    Stage1 s;
    for (std::uint32_t k = 0; k < kRecordedUpdates; ++k) {
        try {
            // Update 0 keeps the display time set when the Play was made.
            if (k > 0) play.front().observe_text_time(static_cast<std::int64_t>(recorded_display_time(k)));
        } catch (const std::exception& e) {
            throw std::runtime_error("trace recording: update " + std::to_string(k) + ": " + e.what());
        }
        const Planned p = play.pilot(k, true);
        s.entries.push_back(p);
        play.update(k, p);
        // Any departure or stage change inside the recorded updates marks the attempt as early
        // with UINT32_MAX.
        if (play.game().next_stage_ready || play.front().application.stage != 0) {
            s.tail = UINT32_MAX;
            return s;
        }
    }
    s.entries.push_back(Planned{kRecordedTailInput, false});  // read by the trace, never applied
    const std::uint16_t tail = vp::ordinary_trace::host_word(kRecordedTailInput);
    for (std::uint32_t n = 1; n <= kRecorderTailLimit; ++n) {
        // An open dialog stops the tail and leaves tail at 0.
        if (play.front().dialog) break;
        play.front().advance(tail, false, false);
        if (play.game().next_stage_ready) {
            s.tail = n;
            break;
        }
    }
    s.gameovers = play.gameovers;
    return s;
}

std::string recorded_entries_text(const std::vector<Planned>& entries) {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        out += std::to_string(i) + " " + std::to_string(entries[i].input) + " " + (entries[i].shift ? "1" : "0") + "\n";
    return out;
}

struct Cue {
    std::uint32_t update;
    std::string kind;
};

std::string recorded_waits_text(const std::vector<Cue>& cues) {
    std::string out = "VESK_STAGE_WAITS 1 " + std::to_string(cues.size()) + "\n";
    for (const Cue& c : cues) out += std::to_string(c.update) + " " + c.kind + "\n";
    return out;
}

void add_recorded_cues(std::vector<Cue>& all, std::uint32_t u, const std::vector<std::string>& kinds) {
    for (const std::string& kind : kinds) {
        // A kind already recorded last at the same update is dropped; the same kind at a new
        // update is kept.
        if (!all.empty() && all.back().update == u && all.back().kind == kind) continue;
        all.push_back(Cue{u, kind});
    }
}

}  // namespace

std::string recorded_configuration() {
    vp::menu::Options options;
    options.lives = 6;
    // The record comes from default options with only lives changed, so every Play starts from the
    // same configuration.
    const vp::Bytes record = vp::configuration::save({}, vp::configuration::encode(options), true);
    return std::string(record.begin(), record.end());
}

TraceRecording record_trace_plans(const vp::MainAssets& assets) {
    TraceRecording r;
    const auto attempt = [&](std::uint32_t shot_from) {
        ++r.attempts;
        Play play(assets, shot_from);
        return play_stage1(play).tail;
    };
    // Shooting later ends the fight later: find the first update from which shooting still
    // leaves the departure after update 9,835.
    if (attempt(kRecordedUpdates) == UINT32_MAX)
        throw std::runtime_error("trace recording: the stage-1 departure comes before update 9,835 unshot");
    std::uint32_t lo = 0, hi = kRecordedUpdates;  // attempt(lo) early (assumed), attempt(hi) not early
    // When shooting from update 0 already departs late enough, 0 is the answer and the loop is
    // skipped.
    if (attempt(0) != UINT32_MAX) hi = 0;
    while (hi - lo > 1) {
        // Each round keeps the invariant, and the loop ends with hi as the smallest value found
        // not early. Example: with lo 0 and hi 8, mid 4 early sets lo 4, mid 6 late sets hi 6, and
        // mid 5 early sets lo 5, giving 6.
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (attempt(mid) == UINT32_MAX) lo = mid;
        else hi = mid;
    }
    r.shot_from = hi;

    // The chosen run is replayed, and this same Play continues into stages 2 and 3.
    Play play(assets, r.shot_from);
    const Stage1 stage1 = play_stage1(play);
    if (stage1.tail == 0 || stage1.tail == UINT32_MAX)
        throw std::runtime_error("trace recording: no departure within 16 updates after update 9,835 (tail " +
                                 std::to_string(stage1.tail) + ")");
    // This is the frame after the tail advances, when the departure was seen.
    r.departure_update = play.game().frame;
    r.stage1_gameovers = stage1.gameovers;
    r.pavo_cfg = recorded_configuration();
    r.ordinary_inputs = std::to_string(kRecorderWait) + " " + std::to_string(kRecordedUpdates) + " 0 0\n" +
                        recorded_entries_text(stage1.entries);
    r.display_times = "VESK_DISPLAY_NS 1 " + std::to_string(kRecordedUpdates) + " " +
                      std::to_string(vp::refresh_period_ns) + "\n";
    // The list starts at 1, matching play_stage1, which sets a display time only for k above 0.
    for (std::uint32_t k = 1; k <= kRecordedUpdates; ++k)
        r.display_times += std::to_string(k) + " " + std::to_string(recorded_display_time(k)) + "\n";

    // Stage 2 to its departure.
    std::vector<Planned> stage2;
    std::vector<Cue> cues2;
    // Stage 2 runs until next_stage_ready with no fixed length; the cap turns a stage that never
    // ends into an error.
    for (std::uint32_t i = 0;; ++i) {
        if (i >= 65'535) throw std::runtime_error("trace recording: stage 2 does not end");
        // Entries for stages 2 and 3 never use shift.
        const Planned p{play.pilot(i, false).input, false};
        stage2.push_back(p);
        add_recorded_cues(cues2, i, play.update(i, p));
        if (play.game().next_stage_ready) break;
    }
    r.stage2_updates = static_cast<std::uint32_t>(stage2.size());
    r.epoch_plan = "VESK_STAGE_EPOCH 1 " + std::to_string(stage2.size()) + " " + std::to_string(kRecordedTailInput) +
                   " 0\n" + recorded_entries_text(stage2);
    r.epoch_waits = recorded_waits_text(cues2);

    // A span of stage 3.
    std::vector<Planned> stage3;
    std::vector<Cue> cues3;
    for (std::uint32_t j = 0; j < kRecordedStage3Updates; ++j) {
        const Planned p{play.pilot(j, false).input, false};
        stage3.push_back(p);
        add_recorded_cues(cues3, j, play.update(j, p));
    }
    r.stage3_updates = kRecordedStage3Updates;
    // The header repeats the first stage-3 input word.
    r.epoch_clear = "VESK_STAGE_CLEAR 2 " + std::to_string(stage3.size()) + " " + std::to_string(stage3[0].input) +
                    " 0\n" + recorded_entries_text(stage3);
    r.stage3_waits = recorded_waits_text(cues3);
    r.epoch_pictures = "VESK_STAGE_PICTURES 1 3\n1 120\n1 " + std::to_string(stage2.size() / 2) + "\n2 300\n";
    return r;
}

void write_trace_plans(const fs::path& dir, const TraceRecording& r) {
    fs::create_directories(dir);
    const auto put = [&](const char* name, const std::string& text) {
        write_bytes(dir / name, vp::Bytes(text.begin(), text.end()));
    };
    put("PAVO.CFG", r.pavo_cfg);
    put("ordinary-inputs.txt", r.ordinary_inputs);
    put("ordinary-display-times.txt", r.display_times);
    put("stage-epoch-plan.txt", r.epoch_plan);
    put("stage-epoch-waits.txt", r.epoch_waits);
    put("stage-epoch-clear.txt", r.epoch_clear);
    put("stage3-epoch-waits.txt", r.stage3_waits);
    put("stage-epoch-pictures.txt", r.epoch_pictures);
}

void write_synthetic_trace_plans(const fs::path& dir) {
    // scratch and its files are removed on return, after the plans are recorded and written.
    TempDir scratch;
    const vp::MainAssets assets = front_end_maine_assets(scratch.path(), false);
    write_trace_plans(dir, record_trace_plans(assets));
}

}  // namespace vesk::test
